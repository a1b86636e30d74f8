#include "support/pty_session.h"

#ifdef ASHTREK_HAVE_VTERM

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ashtrek::test {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

ExitStatus StatusOf(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.Exited = true;
    s.Code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.Signal = WTERMSIG(raw);
  }
  return s;
}

// The child's environment: the test's, without what would change how a
// terminal program behaves, then the options.
void PrepareEnvironment(const PtyOptions& o) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "COLUMNS", "LINES",
                           "TERMINFO", "TERMINFO_DIRS", "NCURSES_NO_UTF8_ACS"})
    unsetenv(name);
  setenv("TERM", o.Term.c_str(), 1);
  setenv("LANG", "C.UTF-8", 1);
  for (const auto& [name, value] : o.Env) setenv(name.c_str(), value.c_str(), 1);
  for (const auto& name : o.Unset) unsetenv(name.c_str());
}

}  // namespace

PtySession::PtySession(const std::string& program, PtyOptions options)
    : PtyScreen({.Columns = options.Columns, .Rows = options.Rows, .Answers = true, .AltScreen = true}) {
  std::vector<std::string> args;
  args.push_back(program);
  for (const auto& a : options.Args) args.push_back(a);
  Start([&args, &program] {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), environ);
    _exit(127);
  }, options);
}

PtySession::PtySession(const std::function<int()>& body, PtyOptions options)
    : PtyScreen({.Columns = options.Columns, .Rows = options.Rows, .Answers = true, .AltScreen = true}) {
  Start([&body] {
    int code = body();
    std::fflush(nullptr);
    _exit(code);
  }, options);
}

void PtySession::Start(const std::function<void()>& inChild, const PtyOptions& options) {
  if (!Open()) return;
  const int master = MasterFd(), slave = SlaveFd();
  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(master);
    if (slave > STDERR_FILENO) close(slave);
    if (!options.WorkDir.empty() && chdir(options.WorkDir.c_str()) != 0) _exit(126);
    PrepareEnvironment(options);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGTSTP, SIGQUIT})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    inChild();
    _exit(127);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
}

void PtySession::Kill(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::optional<ExitStatus> PtySession::WaitExit(int timeoutMs) {
  if (pid_ <= 0) return std::nullopt;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!status_) {
    int raw = 0;
    pid_t r = waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      status_ = StatusOf(raw);
      break;
    }
    int left = MsLeft(deadline);
    if (left == 0) return std::nullopt;
    Pump(left < 20 ? left : 20);
  }
  Pump(0);
  return status_;
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
