#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace ashtrek::linux_platform {

volatile std::sig_atomic_t signal_flags::Hangup = 0;

namespace {

volatile std::sig_atomic_t gInterrupt = 0;
volatile std::sig_atomic_t gTerminate = 0;
volatile std::sig_atomic_t gWindowSize = 0;
int gWakeRead = -1;
int gWakeWrite = -1;

void OnSignal(int sig) {
  int saved = errno;
  switch (sig) {
    case SIGINT: gInterrupt = 1; break;
    case SIGTERM: gTerminate = 1; break;
    case SIGHUP: signal_flags::Hangup = 1; break;
    case SIGWINCH: gWindowSize = 1; break;
    default: break;
  }
  if (gWakeWrite >= 0) {
    char b = static_cast<char>(sig);
    // A full pipe already wakes the waits; the byte may be dropped.
    [[maybe_unused]] ssize_t n = write(gWakeWrite, &b, 1);
  }
  errno = saved;
}

void Catch(int sig, bool keepIgnored) {
  struct sigaction old {};
  if (keepIgnored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  if (gWakeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      gWakeRead = fds[0];
      gWakeWrite = fds[1];
    }
  }
  Catch(SIGINT, true);
  Catch(SIGHUP, true);
  Catch(SIGTERM, false);
  Catch(SIGWINCH, false);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A mask inherited from the parent must not hold back the signals acted on.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGWINCH}) sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool InterruptReceived() { return gInterrupt != 0; }
void ClearInterrupt() { gInterrupt = 0; }
bool TerminateReceived() { return gTerminate != 0; }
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
