/*
 * Starts a program in a session of its own with prepared arguments, environment and streams. The
 * constructor builds the strings and pointer arrays in the parent, forks through ChildProcess, and
 * the child sets up its streams, terminal, directory and signals before execve. A step that fails
 * there ends the child with a code the test can read through WaitExit: 125 for the terminal, 126
 * for the directory, 127 for the program.
 */
#include "support/door_process.h"

#ifdef ASHTREK_HAVE_VTERM

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace ashtrek::test {
namespace {

// ASHTREK_COM is compared without an equals sign, so ASHTREK_COM1=... and ASHTREK_COM2=... both
// match; the other three must match the whole name.
bool IsDoorSetting(const char* entry) {
  return std::strncmp(entry, "ASHTREK_COM", 11) == 0 || std::strncmp(entry, "ASHTREK_DROPFILE=", 17) == 0 ||
         std::strncmp(entry, "ASHTREK_BOARD_NAME=", 19) == 0 ||
         std::strncmp(entry, "ASHTREK_CHARSET=", 16) == 0;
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
  for (char** e = environ; *e && !options.ReplaceEnvironment; ++e)
    if (!IsDoorSetting(*e)) env.emplace_back(*e);
  for (const auto& [name, value] : options.Env) {
    const std::string prefix = name + "=";
    // An earlier entry of the same name is removed, so each name occurs once and the last setting
    // wins.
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

  if (Fork() == 0) {
    // Must come before TIOCSCTTY: only a session leader without a controlling terminal can take
    // one.
    setsid();
    // Raise the descriptors above the standard ones first, so that placing
    // one cannot overwrite another still to be placed.
    const int hi_in = fcntl(in, F_DUPFD_CLOEXEC, 10);
    const int hi_out = fcntl(out, F_DUPFD_CLOEXEC, 10);
    const int hi_err = fcntl(err, F_DUPFD_CLOEXEC, 10);
    // dup2 clears close-on-exec on the copy, so the standard streams survive execve while the
    // raised descriptors close.
    dup2(hi_in, STDIN_FILENO);
    dup2(hi_out, STDOUT_FILENO);
    dup2(hi_err, STDERR_FILENO);
    if (options.StdinControls && ioctl(STDIN_FILENO, TIOCSCTTY, 0) != 0) _exit(125);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    DefaultSignals();
    if (options.InChild) options.InChild();
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(null);
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
