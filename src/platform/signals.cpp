#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "machine/machine.h"

namespace ashtrek::linux_platform {

volatile std::sig_atomic_t signal_flags::Hangup = 0;

namespace {

volatile std::sig_atomic_t gInterrupt = 0;
volatile std::sig_atomic_t gEnding = 0;  // the first ending signal's number
volatile std::sig_atomic_t gWindowSize = 0;
int gWakeRead = -1;
int gWakeWrite = -1;

void OnSignal(int sig) {
  int saved = errno;
  switch (sig) {
    case SIGINT: gInterrupt = 1; break;
    case SIGHUP: signal_flags::Hangup = 1; break;
    case SIGWINCH: gWindowSize = 1; break;
    default:
      if (gEnding == 0) gEnding = sig;
      break;
  }
  ConsoleAttention = 1;  // the next console write or key read asks the host
  if (gWakeWrite >= 0) {
    char b = static_cast<char>(sig);
    // A full pipe already wakes the waits; the byte may be dropped.
    [[maybe_unused]] ssize_t n = write(gWakeWrite, &b, 1);
  }
  errno = saved;
}

// One call sets the handler and tells what was there; a signal the parent
// ignored, and meant the door to ignore, is put back to ignored.
void Catch(int sig, bool keepIgnored) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  struct sigaction old {};
  if (sigaction(sig, &sa, &old) == 0 && keepIgnored && old.sa_handler == SIG_IGN)
    SetDisposition(sig, SIG_IGN);
}

// The signals whose default would end the process on the spot, with the
// terminal left raw: each is caught, and the door then gives the terminal
// back and dies of it. (Faults of the program itself, SIGSEGV and the like,
// cannot be acted on later and keep their defaults; SIGTRAP is left to
// debuggers.)
constexpr int kEndingSignals[] = {SIGTERM,   SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGXCPU,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

}  // namespace

void InstallSignalHandlers() {
  if (gWakeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      gWakeRead = fds[0];
      gWakeWrite = fds[1];
    }
  }
  // The set-up runs with every signal held back, so that one the parent
  // ignores, arriving while its handler is briefly ours, is dropped as its
  // disposition goes back to ignored, rather than acted on.
  sigset_t all, mask;
  sigfillset(&all);
  if (sigprocmask(SIG_BLOCK, &all, &mask) != 0) sigemptyset(&mask);
  // SIGTERM is always acted on; any other signal that the parent set to be
  // ignored is meant to be ignored by the door as well.
  Catch(SIGINT, true);
  Catch(SIGHUP, true);
  Catch(SIGWINCH, false);
  for (int sig : kEndingSignals) Catch(sig, sig != SIGTERM);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Catch(sig, true);
  // A write to a gone reader or past the file size limit is an error the
  // write itself reports (EPIPE, or a short write and EFBIG), not an end.
  SetDisposition(SIGPIPE, SIG_IGN);
  SetDisposition(SIGXFSZ, SIG_IGN);
  // A mask inherited from the parent must not hold back the signals acted on.
  for (int sig : {SIGINT, SIGHUP, SIGWINCH}) sigdelset(&mask, sig);
  for (int sig : kEndingSignals) sigdelset(&mask, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigdelset(&mask, sig);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
}

void SetDisposition(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

bool InterruptReceived() { return gInterrupt != 0; }
void ClearInterrupt() { gInterrupt = 0; }
int EndingSignal() { return gEnding; }
bool WindowSizeChanged() { return gWindowSize != 0; }
void ClearWindowSizeChanged() { gWindowSize = 0; }

namespace {
std::function<int()> gKeyboardFd;
std::function<bool()> gKeyboardBreak;
}  // namespace

void SetKeyboardWatch(std::function<int()> fd, std::function<bool()> breakPending) {
  gKeyboardFd = std::move(fd);
  gKeyboardBreak = std::move(breakPending);
}

int WatchedKeyboardFd() { return gKeyboardFd ? gKeyboardFd() : -1; }

bool WatchedBreakPending() { return gKeyboardBreak && gKeyboardBreak(); }

int SignalWakeFd() { return gWakeRead; }

void DrainSignalWake() {
  if (gWakeRead < 0) return;
  char buf[64];
  while (read(gWakeRead, buf, sizeof buf) > 0) {
  }
}

}  // namespace ashtrek::linux_platform
