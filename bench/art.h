// The sample ANSI art the benchmarks draw: the fixture files beside the
// repository (ASHTREK_SHARED_DIR overrides where they are).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ashtrek::bench {

struct ArtFile {
  std::string Name;
  std::string Bytes;  // the whole file as stored
};

inline std::filesystem::path FixtureDir() {
  const char* shared = std::getenv("ASHTREK_SHARED_DIR");
  std::filesystem::path dir = shared && *shared ? shared : ASHTREK_SHARED_DIR_DEFAULT;
  return dir / "fixtures" / "ansi";
}

// Every *.ans file of the fixture directory, by name.
inline std::vector<ArtFile> LoadArt() {
  std::vector<ArtFile> art;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(FixtureDir(), ec)) {
    if (entry.path().extension() != ".ans") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    art.push_back({entry.path().filename().string(),
                   std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  std::sort(art.begin(), art.end(), [](const ArtFile& a, const ArtFile& b) { return a.Name < b.Name; });
  return art;
}

// What a screen-file display sends of a file: the bytes before its first 1Ah.
inline std::string Drawing(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1a')); }

}  // namespace ashtrek::bench
