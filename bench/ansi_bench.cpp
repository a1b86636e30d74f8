// The local ANSI emulator against libvterm with its screen layer, on the
// same bytes in the same process, fed in texts of 255 bytes and one byte
// per text (the way a screen file arrives), on two corpora: the drawings of
// the door's art one after the other, and ANSI art the benchmark makes
// itself (RandomArt, seeded). The door's emulator draws through the Linux
// platform the door runs on, with its keyboard, display and host checks:
// headless, and with the sysop's local screen (and keyboard) on a
// pseudo-terminal whose other side a thread drains; the game's window is
// rows 1-23. libvterm draws onto an 80 x 25 screen. bench/run.sh prints the
// ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "art.h"
#include "door/ansi.h"
#include "drained_pty.h"
#include "machine/console.h"
#include "machine/machine.h"
#include "platform/linux_platform.h"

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

void DrawWithDoor(benchmark::State& state, const std::string& drawing, std::size_t piece, bool localScreen) {
  const std::vector<Text> texts = Cut(drawing, piece);
  std::unique_ptr<bench::DrainedPty> pty;
  linux_platform::LocalTerminal local;
  if (localScreen) {
    setenv("TERM", "xterm", 0);
    pty = std::make_unique<bench::DrainedPty>();
    local.ScreenFd = local.KeyboardFd = pty->Slave();
  }
  {
    linux_platform::LinuxPlatform platform{local};
    TheMachine() = Machine{};
    platform.Install(TheMachine());
    Ansi = AnsiState{};
    ParamFields = ParamFieldTable{};
    AnsiReset();
    LocalAnsiWrite(Text::Char(0x0C));  // the door's first clear: the session's screen is up
    for (auto _ : state) {
      ConsoleSetWindow(1, 1, 80, 23);
      for (const Text& t : texts) LocalAnsiWrite(t);
      benchmark::DoNotOptimize(TheMachine().Screen);
    }
    TheMachine() = Machine{};
  }
  state.SetLabel(localScreen ? "Linux platform, local screen on a pty" : "Linux platform, headless");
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
  std::string art;
  for (const ArtFile& f : LoadArt()) art += Drawing(f.Bytes);
  if (art.empty()) return;
  const struct {
    const char* name;
    std::string bytes;
  } corpora[] = {{"art", art}, {"random", RandomArt(19, art.size())}};
  for (const auto& corpus : corpora) {
    for (std::size_t piece : {std::size_t{255}, std::size_t{1}}) {
      const std::string suffix = std::string("/") + corpus.name + "/texts_of_" + std::to_string(piece);
      const std::string& bytes = corpus.bytes;
      benchmark::RegisterBenchmark(
          ("LocalAnsiWrite/door_headless" + suffix).c_str(),
          [bytes, piece](benchmark::State& s) { DrawWithDoor(s, bytes, piece, false); });
      benchmark::RegisterBenchmark(
          ("LocalAnsiWrite/door_local_pty" + suffix).c_str(),
          [bytes, piece](benchmark::State& s) { DrawWithDoor(s, bytes, piece, true); });
#ifdef ASHTREK_BENCH_LIBVTERM
      benchmark::RegisterBenchmark(
          ("LocalAnsiWrite/libvterm" + suffix).c_str(),
          [bytes, piece](benchmark::State& s) { DrawWithLibvterm(s, bytes, piece); });
#endif
    }
  }
}

}  // namespace ashtrek::bench
