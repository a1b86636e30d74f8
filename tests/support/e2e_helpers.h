// Helpers of the end-to-end tests, which run the real door on terminals:
// a door directory holding the tree's screen files and the door started in
// it, the prompt the cursor stands behind, the way out of the menu, doors
// flooded at their menus side by side, how the door ended, and what a shell
// expects of its terminal once the door has gone. Header-only: it needs ASHTREK_ART_DIR and
// ASHTREK_DOOR_TIME_FACTOR, which the end-to-end test program is built with.
#pragma once

#ifdef ASHTREK_HAVE_VTERM

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/types.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/process_cpu.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace ashtrek::test {

// A scratch directory holding the screen files (title.ans, ashtrek.ans,
// win.ans), if the tree has them.
class ArtDir {
 public:
  ArtDir() {
    std::error_code ec;
    for (const char* name : {"title.ans", "ashtrek.ans", "win.ans"}) {
      const std::filesystem::path from = std::filesystem::path(ASHTREK_ART_DIR) / name;
      if (std::filesystem::exists(from, ec)) std::filesystem::copy_file(from, dir_.Path() / name, ec);
    }
  }
  const std::filesystem::path& Path() const { return dir_.Path(); }

  // The door started by hand in this directory with these arguments.
  PtyOptions Options(std::vector<std::string> args = {"/L"}) const {
    PtyOptions o;
    o.Args = std::move(args);
    o.WorkDir = Path();
    return o;
  }

 private:
  ScratchDir dir_;
};

// The fast-clock door (ASHTREK_BINARY) runs its time this many times as
// fast as real time: its pauses and limits last this much less.
inline constexpr int kDoorTimeFactor = ASHTREK_DOOR_TIME_FACTOR;

// F9h three times, as a UTF-8 terminal shows them around a caption.
inline const std::string kBullets = "\u2219\u2219\u2219";

// Row 24 of the status bar for this caller ("NAME on BOARD").
inline std::string StatusBarRow(const std::string& who) {
  return " Ashtrek v1.0" + std::string(21, ' ') + who;
}

// The cursor stands right behind a prompt that ends in this text (which
// may have wrapped from the row above: the prompt can follow other text).
template <class Screen>
bool AtPromptEnding(const Screen& screen, const std::string& text) {
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const int cursorRow = screen.CursorRow();
  const std::string row = trimmed(screen.Row(cursorRow));
  if (screen.CursorColumn() < static_cast<int>(row.size()) + 1) return false;
  std::string line = row;
  if (cursorRow > 1 && row.size() < text.size()) line = screen.Row(cursorRow - 1) + row;
  return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
}

inline bool WaitForPrompt(PtySession& pty, const std::string& text, int timeoutMs) {
  return pty.WaitFor([&] { return AtPromptEnding(pty, text); }, timeoutMs);
}

// From the menu towards the board on the door's own terminal: choice 4,
// the farewell prompt naming the board, Enter.
inline void LeaveTheMenu(PtySession& pty, const std::string& board = "Some BBS") {
  pty.Send("4");
  ASSERT_TRUE(WaitForPrompt(pty, "return to " + board + " by pressing <ENTER>...", 10000))
      << pty.ScreenText();
  pty.Send("\r");
}

// The most of one core a caller who floods the line may cost the door.
// Instrumented builds (the sanitizers, or no optimisation) take about ten
// times as long for each byte the door looks at (40 % of a core measured),
// while the line's pace is the same: there the bound only tells a paced
// door from one that spins.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
inline constexpr double kFloodCoreShare = 0.8;
#else
inline constexpr double kFloodCoreShare = 0.1;
#endif

// How a caller floods: writes of Chunk bytes, Unit repeated.
struct Flooding {
  const char* Name;
  std::string Unit;
  std::size_t Chunk;
};
inline void PrintTo(const Flooding& f, std::ostream* os) { *os << f.Name; }
// Bytes that are no key of the menu in big writes, and a byte at a time (a
// read then takes many small pieces: on a socket the system's part of it
// is dear).
inline const Flooding kJunkFlood{"Junk", "x", 65536};
inline const Flooding kByteFlood{"AByteAtATime", "x", 1};

// How long each flood lasts, and so the window its door's processor time
// is measured over.
inline constexpr int kFloodMs = 2000;

// A door to flood at its menu, and the caller's side of it: waiting for
// the menu, the flood (for kFloodMs: how many bytes the line took) and
// whether the door has ended. No Pid: it did not start.
struct DoorFlood {
  std::string Name;
  pid_t Pid = -1;
  std::function<bool()> AtMenu;
  std::function<std::size_t()> Flood;
  std::function<bool()> Ended;
};

// What a flood cost its door over the window, from /proc: its time on a
// processor, and its time ready to run but kept waiting for one (-1:
// unknown).
struct FloodCost {
  std::size_t Sent = 0;
  double Seconds = 0;
  ProcessCpu Cpu;
  double Share() const { return static_cast<double>(Cpu.RunNs) / 1e9 / Seconds; }
  double Waiting() const { return static_cast<double>(Cpu.WaitNs) / 1e9 / Seconds; }
};

inline FloodCost MeasureFlood(const DoorFlood& flood) {
  FloodCost cost;
  const auto start = std::chrono::steady_clock::now();
  const ProcessCpu before = ReadProcessCpu(flood.Pid);
  cost.Sent = flood.Flood();
  const ProcessCpu after = ReadProcessCpu(flood.Pid);
  cost.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto since = [](std::int64_t was, std::int64_t is) { return was < 0 || is < 0 ? -1 : is - was; };
  cost.Cpu = {since(before.RunNs, after.RunNs), since(before.WaitNs, after.WaitNs)};
  return cost;
}

// The flood cost the door at most kFloodCoreShare of one core, and the door
// was at it meanwhile: the flood reached it (it cost it 5 ms of processor
// time at least; a door at its menu by itself uses none), and it was not
// kept from the processors for half the window or more (kept off them that
// long, a door that spins could pass for one that is paced).
inline void ExpectCheapFlood(const DoorFlood& flood, const FloodCost& cost) {
  SCOPED_TRACE(flood.Name);
  EXPECT_FALSE(flood.Ended()) << "the door ended during the flood";
  ASSERT_GE(cost.Cpu.RunNs, 0) << "no processor time to be read";
  EXPECT_LE(cost.Share(), kFloodCoreShare) << cost.Sent << " bytes in " << cost.Seconds << " s";
  EXPECT_GE(cost.Cpu.RunNs, 5'000'000) << "the flood never reached the door";
  if (cost.Cpu.WaitNs >= 0) {
    EXPECT_LT(cost.Waiting(), 0.5) << "the door was kept from the processors: the flood proves nothing";
  }
  std::cout << flood.Name << ": " << cost.Sent / cost.Seconds / 1e6 << " MB/s taken, " << cost.Share() * 100
            << " % of one core, " << cost.Waiting() * 100 << " % of the time waiting for one\n";
}

// Floods doors side by side, each from a thread of its own, so that their
// windows overlap, and holds each to its bound, its cost measured alone.
// start(i) starts the i-th door (in this thread: no fork while the floods
// run). A flood may need two processors, should its door spin: the door's
// and the caller's. So as many go at once as there are pairs of
// processors this program may run on (one at least), and a door that spins
// shows as one however many others are flooded beside it; each lot of
// doors starts just before its floods, so that none waits long at its menu.
inline void FloodSideBySide(std::size_t count, const std::function<DoorFlood(std::size_t)>& start) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int processors = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  const std::size_t atOnce = static_cast<std::size_t>(std::max(1, processors / 2));
  for (std::size_t first = 0; first < count; first += atOnce) {
    std::vector<DoorFlood> floods;
    for (std::size_t i = first; i < std::min(count, first + atOnce); ++i) {
      floods.push_back(start(i));
      ASSERT_GT(floods.back().Pid, 0) << floods.back().Name << ": the door did not start";
    }
    for (const DoorFlood& flood : floods) ASSERT_TRUE(flood.AtMenu()) << flood.Name << ": no menu";
    std::vector<FloodCost> costs(floods.size());
    {
      std::vector<std::jthread> threads;
      for (std::size_t i = 0; i < floods.size(); ++i)
        threads.emplace_back([&flood = floods[i], &cost = costs[i]] { cost = MeasureFlood(flood); });
    }
    for (std::size_t i = 0; i < floods.size(); ++i) ExpectCheapFlood(floods[i], costs[i]);
  }
}

// The door ended by exit() with this code.
inline void ExpectExitCode(const std::optional<ExitStatus>& status, int code) {
  ASSERT_TRUE(status) << "the door did not end";
  EXPECT_TRUE(status->Exited) << "signal " << status->Signal;
  EXPECT_EQ(status->Code, code);
}

// The door ended by this signal.
inline void ExpectEndedBySignal(const std::optional<ExitStatus>& status, int signal) {
  ASSERT_TRUE(status) << "the door did not end";
  EXPECT_FALSE(status->Exited) << "exit code " << status->Code;
  EXPECT_EQ(status->Signal, signal);
}

// The terminal is as a shell expects it: line mode, echo, signals, output
// processing, the cursor visible, the normal screen, no colours left set.
inline void ExpectShellTerminal(const PtySession& pty) {
  termios t = pty.Modes();
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ISIG);
  EXPECT_TRUE(t.c_oflag & OPOST);
  EXPECT_TRUE(pty.CursorVisible());
  EXPECT_FALSE(pty.AltScreen());
  EXPECT_TRUE(pty.PenIsDefault());
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
