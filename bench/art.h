// The ANSI art the benchmarks draw: the door's own screen files in art/,
// and screen files of any size made from them.
#pragma once

#include <algorithm>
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

inline std::filesystem::path ArtDir() { return ASHTREK_ART_DIR; }

// Every *.ans file of the art directory, by name.
inline std::vector<ArtFile> LoadArt() {
  std::vector<ArtFile> art;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(ArtDir(), ec)) {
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

// A screen file of exactly `size` bytes: the drawings of the art files in
// name order, one after the other, over and over, cut at `size`. The same
// every time (bench/doors.py makes its files the same way).
inline std::string ScreenFileOfSize(std::size_t size) {
  std::string art;
  for (const ArtFile& f : LoadArt()) art += Drawing(f.Bytes);
  std::string bytes;
  if (art.empty()) return bytes;
  while (bytes.size() < size) bytes += art;
  bytes.resize(size);
  return bytes;
}

}  // namespace ashtrek::bench
