// The ANSI art the benchmarks draw: the door's own screen files in art/,
// and screen files of any size made from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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

// ANSI art the benchmark makes itself, the same for the same seed: rows of
// block and line-drawing glyphs and plain text in runs of a colour each
// (SGR with one to three fields), cursor moves forward, to a place and up,
// saved and restored cursors, erased line ends and the odd clear, each row
// ended by CR LF. About `size` bytes.
inline std::string RandomArt(std::uint32_t seed, std::size_t size) {
  std::mt19937 random(seed);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
  static const char kText[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,:;!?-";
  std::string art;
  while (art.size() < size) {
    int column = 0;
    while (column < 79) {
      switch (below(12)) {
        case 0: art += "\x1b[" + std::to_string(30 + below(8)) + "m"; break;
        case 1:
          art += "\x1b[" + std::to_string(below(2)) + ";" + std::to_string(30 + below(8)) + ";" +
                 std::to_string(40 + below(8)) + "m";
          break;
        case 2: {
          const int n = 1 + below(8);
          art += "\x1b[" + std::to_string(n) + "C";
          column += n;
          break;
        }
        case 3: art += below(2) ? "\x1b[s" : "\x1b[u"; break;
        case 4:
          art += "\x1b[" + std::to_string(1 + below(23)) + ";" + std::to_string(1 + below(80)) + "H";
          break;
        case 5: art += below(20) ? "\x1b[K" : "\x1b[2J"; break;
        case 6: art += "\x1b[" + std::to_string(1 + below(3)) + "A"; break;
        case 7:
        case 8: {  // plain text
          const int n = 1 + below(12);
          for (int i = 0; i < n; ++i) art += kText[below(sizeof kText - 1)];
          column += n;
          break;
        }
        default: {  // a run of block and line-drawing glyphs
          const int n = 1 + below(16);
          for (int i = 0; i < n; ++i) art += static_cast<char>(0xB0 + below(0x30));
          column += n;
          break;
        }
      }
    }
    art += "\r\n";
  }
  return art;
}

}  // namespace ashtrek::bench
