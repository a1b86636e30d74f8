// The local ANSI emulator against libvterm with its screen layer, on the
// same bytes in the same process: the drawings of the door's art, one after
// the other, fed in texts of 255 bytes and one byte per text (the way a
// screen file arrives). The door's emulator draws onto a headless console
// with the game's window (rows 1-23); libvterm onto an 80 x 25 screen.
// bench/run.sh prints the ratio of the two.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "art.h"
#include "door/ansi.h"
#include "headless_machine.h"
#include "machine/console.h"

#ifdef ASHTREK_BENCH_LIBVTERM
#include <vterm.h>
#endif

namespace {

using namespace ashtrek;

std::vector<Text> Cut(const std::string& bytes, std::size_t piece) {
  std::vector<Text> texts;
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    texts.emplace_back(std::string_view(bytes).substr(at, piece));
  return texts;
}

void Account(benchmark::State& state, const std::string& drawing) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(drawing.size()));
  state.counters["bytes"] = static_cast<double>(drawing.size());
}

void DrawWithDoor(benchmark::State& state, const std::string& drawing, std::size_t piece) {
  const std::vector<Text> texts = Cut(drawing, piece);
  headless::HeadlessMachine machine;
  for (auto _ : state) {
    machine.Install();
    ConsoleSetWindow(1, 1, 80, 23);
    for (const Text& t : texts) LocalAnsiWrite(t);
    benchmark::DoNotOptimize(TheMachine().Screen);
  }
  Account(state, drawing);
}

#ifdef ASHTREK_BENCH_LIBVTERM
void DrawWithLibvterm(benchmark::State& state, const std::string& drawing, std::size_t piece) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);  // code page bytes, as the door has them
  VTermScreen* screen = vterm_obtain_screen(vt);
  for (auto _ : state) {
    vterm_screen_reset(screen, 1);
    for (std::size_t at = 0; at < drawing.size(); at += piece) {
      const std::size_t n = drawing.size() - at < piece ? drawing.size() - at : piece;
      vterm_input_write(vt, drawing.data() + at, n);
    }
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    benchmark::DoNotOptimize(cell.chars[0]);
  }
  vterm_free(vt);
  Account(state, drawing);
}
#endif

}  // namespace

namespace ashtrek::bench {

void RegisterAnsiBenchmarks() {
  std::string all;
  for (const ArtFile& f : LoadArt()) all += Drawing(f.Bytes);
  if (all.empty()) return;
  for (std::size_t piece : {std::size_t{255}, std::size_t{1}}) {
    const std::string suffix = "/texts_of_" + std::to_string(piece);
    benchmark::RegisterBenchmark(("LocalAnsiWrite/door" + suffix).c_str(),
                                 [all, piece](benchmark::State& s) { DrawWithDoor(s, all, piece); });
#ifdef ASHTREK_BENCH_LIBVTERM
    benchmark::RegisterBenchmark(("LocalAnsiWrite/libvterm" + suffix).c_str(),
                                 [all, piece](benchmark::State& s) { DrawWithLibvterm(s, all, piece); });
#endif
  }
}

}  // namespace ashtrek::bench
