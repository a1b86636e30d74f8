/*
 * Runs a program, or a function in a forked child, on the slave side of the pseudo-terminal that
 * PtyScreen opened. Both constructors build the screen first and hand Start the last step to take
 * in the child; the parent returns at once and follows the child through the screen.
 */
#include "support/pty_session.h"

#ifdef ASHTREK_HAVE_VTERM

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace ashtrek::test {
namespace {

// The child's environment: the test's, without what would change how a
// terminal program behaves, then the options.
void PrepareEnvironment(const PtyOptions& o) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "COLUMNS", "LINES", "TERMINFO",
                           "TERMINFO_DIRS", "NCURSES_NO_UTF8_ACS"})
    unsetenv(name);
  setenv("TERM", o.Term.c_str(), 1);
  setenv("LANG", "C.UTF-8", 1);
  for (const auto& [name, value] : o.Env) setenv(name.c_str(), value.c_str(), 1);
  // Removal comes last, so it wins over the defaults and Env alike.
  for (const auto& name : o.Unset) unsetenv(name.c_str());
}

}  // namespace

PtySession::PtySession(const std::string& program, PtyOptions options)
    : PtyScreen({.Columns = options.Columns, .Rows = options.Rows, .Answers = true, .AltScreen = true}) {
  std::vector<std::string> args;
  args.push_back(program);
  for (const auto& a : options.Args) args.push_back(a);
  Start(
      [&args, &program] {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
      },
      options);
}

PtySession::PtySession(const std::function<int()>& body, PtyOptions options)
    : PtyScreen({.Columns = options.Columns, .Rows = options.Rows, .Answers = true, .AltScreen = true}) {
  Start(
      [&body] {
        int code = body();
        // _exit does not flush stdio, so buffered output would be lost without this.
        std::fflush(nullptr);
        _exit(code);
      },
      options);
}

void PtySession::Start(const std::function<void()>& inChild, const PtyOptions& options) {
  if (!Open()) return;
  const int master = MasterFd(), slave = SlaveFd();
  if (Fork() == 0) {
    // Only a session leader without a terminal can take one, so this must come before TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(master);
    // A slave numbered 0 to 2 is itself a standard stream now and must stay open.
    if (slave > STDERR_FILENO) close(slave);
    if (!options.WorkDir.empty() && chdir(options.WorkDir.c_str()) != 0) _exit(126);
    PrepareEnvironment(options);
    DefaultSignals();
    inChild();
    // Keeps the child from ever returning into the test's own code.
    _exit(127);
  }
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
