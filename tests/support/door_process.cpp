#include "support/door_process.h"

#ifdef ASHTREK_HAVE_VTERM

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace ashtrek::test {
namespace {

bool IsDoorSetting(const char* entry) {
  return std::strncmp(entry, "ASHTREK_COM", 11) == 0 ||
         std::strncmp(entry, "ASHTREK_DROPFILE=", 17) == 0;
}

}  // namespace

DoorProcess::DoorProcess(const std::string& program, DoorProcessOptions options) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> args{program};
  for (const auto& a : options.Args) args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!IsDoorSetting(*e)) env.emplace_back(*e);
  for (const auto& [name, value] : options.Env) {
    const std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    env.push_back(prefix + value);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  const int in = options.Stdin >= 0 ? options.Stdin : null;
  const int out = options.Stdout >= 0 ? options.Stdout : null;
  const int err = options.Stderr >= 0 ? options.Stderr : null;
  const std::string workDir = options.WorkDir.string();

  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    // Raise the descriptors above the standard ones first, so that placing
    // one cannot overwrite another still to be placed.
    const int hi_in = fcntl(in, F_DUPFD_CLOEXEC, 10);
    const int hi_out = fcntl(out, F_DUPFD_CLOEXEC, 10);
    const int hi_err = fcntl(err, F_DUPFD_CLOEXEC, 10);
    dup2(hi_in, STDIN_FILENO);
    dup2(hi_out, STDOUT_FILENO);
    dup2(hi_err, STDERR_FILENO);
    if (options.StdinControls && ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0) _exit(125);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGWINCH, SIGTSTP, SIGQUIT})
      signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(null);
}

DoorProcess::~DoorProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
}

void DoorProcess::Kill(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::optional<ExitStatus> DoorProcess::WaitExit(int timeoutMs, const std::function<void(int)>& idle) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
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
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    if (idle)
      idle(20);
    else
      poll(nullptr, 0, 20);
  }
  if (idle) idle(0);
  return status_;
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
