// The local ANSI emulator's throughput on real ANSI art: each screen file's
// drawing (up to its first 1Ah) fed through LocalAnsiWrite onto a headless
// console with the game's window (rows 1-23), in texts of 255 bytes and one
// byte per text (the way a screen file arrives).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "door/ansi.h"
#include "machine/console.h"
#include "art.h"
#include "headless_machine.h"

namespace {

using namespace ashtrek;

std::vector<Text> Cut(const std::string& bytes, std::size_t piece) {
  std::vector<Text> texts;
  for (std::size_t at = 0; at < bytes.size(); at += piece) texts.emplace_back(std::string_view(bytes).substr(at, piece));
  return texts;
}

void DrawArt(benchmark::State& state, const std::string& drawing, std::size_t piece) {
  const std::vector<Text> texts = Cut(drawing, piece);
  headless::HeadlessMachine machine;
  for (auto _ : state) {
    machine.Install();
    ConsoleSetWindow(1, 1, 80, 23);
    for (const Text& t : texts) LocalAnsiWrite(t);
    benchmark::DoNotOptimize(TheMachine().Screen);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(drawing.size()));
  state.counters["bytes"] = static_cast<double>(drawing.size());
}

}  // namespace

namespace ashtrek::bench {

void RegisterAnsiBenchmarks() {
  std::string all;
  for (const ArtFile& f : LoadArt()) {
    std::string drawing = Drawing(f.Bytes);
    all += drawing;
    for (std::size_t piece : {std::size_t{255}, std::size_t{1}}) {
      benchmark::RegisterBenchmark(("LocalAnsiWrite/" + f.Name + "/texts_of_" + std::to_string(piece)).c_str(),
                                   [drawing, piece](benchmark::State& s) { DrawArt(s, drawing, piece); });
    }
  }
  if (all.empty()) return;
  for (std::size_t piece : {std::size_t{255}, std::size_t{1}}) {
    benchmark::RegisterBenchmark(("LocalAnsiWrite/all_screens/texts_of_" + std::to_string(piece)).c_str(),
                                 [all, piece](benchmark::State& s) { DrawArt(s, all, piece); });
  }
}

}  // namespace ashtrek::bench
