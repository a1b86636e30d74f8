// A child process the test has forked: its end is waited for and its exit
// status kept; a child still running when the object goes is killed and
// reaped.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

namespace ashtrek::test {

struct ExitStatus {
  bool Exited = false;  // ended by exit(): Code holds the code
  int Code = -1;
  int Signal = 0;  // ended by a signal: its number
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  void Kill(int signal);

  // Waits up to timeoutMs for the end; idle(ms) is called while waiting and
  // should take about that long (it reads the child's output, say), and
  // once more with 0 after the end.
  std::optional<ExitStatus> WaitExit(int timeoutMs, const std::function<void(int)>& idle = {});

 protected:
  // Forks: 0 in the child, the child's id (or -1) in the parent.
  pid_t Fork();
  // In the child: the signals a terminal program expects at their default
  // dispositions, and none blocked.
  static void DefaultSignals();

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

}  // namespace ashtrek::test
