// A program started the way a board starts a door: in a session of its own
// with no controlling terminal (unless told to take its standard input as
// one), its standard streams on given descriptors (the null device by
// default), a working directory and an environment. The test collects the
// exit status; a process still running when the object goes is killed.
//
// The environment is the test's own without the door's line and drop-file
// settings (ASHTREK_COM<n>, ASHTREK_DROPFILE), then the options' settings.
#pragma once

#ifdef ASHTREK_HAVE_VTERM

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_session.h"

namespace ashtrek::test {

struct DoorProcessOptions {
  std::vector<std::string> Args;  // argv[1...]
  std::filesystem::path WorkDir;  // empty: the test's own
  std::vector<std::pair<std::string, std::string>> Env;
  // The child's standard streams; -1 is the null device.
  int Stdin = -1, Stdout = -1, Stderr = -1;
  // The standard input (a terminal) becomes the controlling terminal.
  bool StdinControls = false;
};

class DoorProcess {
 public:
  DoorProcess(const std::string& program, DoorProcessOptions options);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Kill(int signal);

  // Waits up to timeoutMs for the end; idle(ms) is called while waiting and
  // should take about that long (it reads the door's output, say).
  std::optional<ExitStatus> WaitExit(int timeoutMs, const std::function<void(int)>& idle = {});

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
