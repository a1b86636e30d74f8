/*
 * Forks a child, polls for its end and keeps the decoded exit status, which also marks the process
 * id as spent: once status_ is set, neither Kill nor the destructor signals that id, since the
 * system may have given it to another process.
 */
#include "support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace ashtrek::test {

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
}

pid_t ChildProcess::Fork() {
  pid_ = fork();
  return pid_;
}

void ChildProcess::DefaultSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGTSTP, SIGQUIT}) signal(sig, SIG_DFL);
  // The signal mask is inherited through fork and execve, so a signal the test has blocked would
  // stay blocked in the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void ChildProcess::Kill(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::optional<ExitStatus> ChildProcess::WaitExit(int timeoutMs, const std::function<void(int)>& idle) {
  if (pid_ <= 0) return std::nullopt;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!status_) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      ExitStatus s;
      if (WIFEXITED(raw)) {
        s.Exited = true;
        s.Code = WEXITSTATUS(raw);
      } else if (WIFSIGNALED(raw)) {
        s.Signal = WTERMSIG(raw);
      }
      status_ = s;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    // With 50 ms left the waits are about 20, 20 and 10 ms, so the deadline is not overshot by a
    // whole step.
    const int ms = left < 20 ? static_cast<int>(left) : 20;
    if (idle)
      idle(ms);
    else
      poll(nullptr, 0, ms);
  }
  if (idle) idle(0);
  return status_;
}

}  // namespace ashtrek::test
