// The whole output path: DoorShowFile of a screen file of about 100 KB to a
// caller on a pseudo-terminal, in door mode through the Linux line driver
// (ASHTREK_COM1 naming the terminal's slave side), the local console
// headless; beside it `cat` of the same file into a pseudo-terminal of the
// same kind. Each iteration ends when a reader thread draining the master
// side has received every byte of the file.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "art.h"
#include "base/door_start.h"
#include "base/session_state.h"
#include "door/door_io.h"
#include "drained_pty.h"
#include "link/fossil.h"
#include "machine/console.h"
#include "machine/machine.h"
#include "platform/line_driver.h"
#include "platform/linux_platform.h"

namespace {

using namespace ashtrek;

constexpr std::size_t kScreenFileSize = 100 * 1024;

using bench::DrainedPty;

// A scratch directory holding big.ans, a screen file of 100 KB made from
// the door's art. The process works in it.
class ScreenFileDir {
 public:
  ScreenFileDir() {
    bytes_ = bench::ScreenFileOfSize(kScreenFileSize);
    if (bytes_.empty()) throw std::runtime_error("no screen files in " + bench::ArtDir().string());

    char dir[] = "/tmp/ashtrek-bench.XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
    dir_ = dir;
    previous_ = std::filesystem::current_path();
    std::ofstream(dir_ / "big.ans", std::ios::binary) << bytes_;
    std::filesystem::current_path(dir_);
  }
  ~ScreenFileDir() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  std::size_t Size() const { return bytes_.size(); }
  std::string Path() const { return (dir_ / "big.ans").string(); }

 private:
  std::string bytes_;
  std::filesystem::path dir_, previous_;
};

void DoorShowFileToPty(benchmark::State& state) {
  ScreenFileDir dir;
  DrainedPty pty;
  setenv("ASHTREK_COM1", pty.SlaveName().c_str(), 1);
  Settings = ReadDoorSettings();  // as the door reads its environment at its start

  // The Linux machine as the door has it, with no local terminal.
  linux_platform::LinuxPlatform platform{linux_platform::LocalTerminal{}};
  TheMachine() = Machine{};
  platform.Install(TheMachine());
  platform.UseLineDriver(linux_platform::MakeLineDriver(nullptr, [&platform] { platform.LineActivated(); }));
  state.SetLabel("Linux platform, headless");
  Session = SessionState{};
  Session.ComPort = 1;
  Session.BaudRate = 38400;
  FossilInit(1);
  FossilSetLine(1, Session.BaudRate, 8, 'N', 1);

  for (auto _ : state) {
    Session.MinutesLeft = 30000;
    pty.Reset();
    DoorShowFile("big.ans");
    TheMachine().TheDriver->Flush();
    pty.WaitFor(dir.Size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dir.Size()));
  TheMachine() = Machine{};
}

// The same file in local mode: no line at all, for the share of the line
// driver in the figure above.
void DoorShowFileLocal(benchmark::State& state) {
  ScreenFileDir dir;
  linux_platform::LinuxPlatform platform{linux_platform::LocalTerminal{}};
  TheMachine() = Machine{};
  platform.Install(TheMachine());
  state.SetLabel("Linux platform, headless");
  Session = SessionState{};
  Session.LocalMode = true;
  for (auto _ : state) {
    Session.MinutesLeft = 30000;
    DoorShowFile("big.ans");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dir.Size()));
  TheMachine() = Machine{};
}

void CatToPty(benchmark::State& state) {
  ScreenFileDir dir;
  DrainedPty pty;
  const std::string path = dir.Path();
  for (auto _ : state) {
    pty.Reset();
    pid_t child = fork();
    if (child == 0) {
      dup2(pty.Slave(), STDOUT_FILENO);
      execlp("cat", "cat", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("cat failed");
      break;
    }
    pty.WaitFor(dir.Size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dir.Size()));
}

}  // namespace

BENCHMARK(DoorShowFileToPty)
    ->Name("OutputPath/DoorShowFile_100KB_to_pty")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DoorShowFileLocal)
    ->Name("OutputPath/DoorShowFile_100KB_local_mode")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CatToPty)->Name("OutputPath/cat_100KB_to_pty")->UseRealTime()->Unit(benchmark::kMillisecond);
