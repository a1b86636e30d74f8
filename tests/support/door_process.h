// A program started the way a board starts a door: in a session of its own
// with no controlling terminal (unless told to take its standard input as
// one), its standard streams on given descriptors (the null device by
// default), a working directory and an environment. The test collects the
// exit status; a process still running when the object goes is killed.
//
// The environment is the test's own without the door's line, drop-file,
// board and character-set settings (ASHTREK_COM<n>, ASHTREK_DROPFILE,
// ASHTREK_BOARD_NAME, ASHTREK_CHARSET), then the options' settings; or,
// for a board that replaces the whole environment, those alone.
#pragma once

#ifdef ASHTREK_HAVE_VTERM

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace ashtrek::test {

struct DoorProcessOptions {
  std::vector<std::string> Args;  // argv[1...]
  std::filesystem::path WorkDir;  // empty: the test's own
  std::vector<std::pair<std::string, std::string>> Env;
  // The child's standard streams; -1 is the null device.
  int Stdin = -1, Stdout = -1, Stderr = -1;
  // The standard input (a terminal) becomes the controlling terminal.
  bool StdinControls = false;
  // The environment is Env alone.
  bool ReplaceEnvironment = false;
  // Run in the child just before the program starts (its standard streams,
  // controlling terminal and working directory in place).
  std::function<void()> InChild;
};

// Started, Pid, Kill and WaitExit(timeoutMs, idle) are a child process's.
class DoorProcess : public ChildProcess {
 public:
  DoorProcess(const std::string& program, DoorProcessOptions options);
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;
};

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
