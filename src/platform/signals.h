// Signals the Linux door acts on. The handlers only set flags and wake the
// waits through a self-pipe; the door acts on them at its next console
// write, key read or wait.
#pragma once

#include <csignal>
#include <functional>

namespace ashtrek::linux_platform {

// SIGINT, SIGHUP, SIGWINCH, the ending signals (SIGTERM, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT
// and the real-time signals), SIGPIPE and SIGXFSZ (both ignored). Safe to
// call more than once. A signal other than SIGTERM that the parent set to
// be ignored (a job started in the background, nohup) stays ignored.
void InstallSignalHandlers();

// Gives the signal this disposition (SIG_DFL, SIG_IGN or a handler).
void SetDisposition(int sig, void (*handler)(int));

// SIGINT arrived (the terminal's Ctrl-C): the door's Ctrl-Break.
bool InterruptReceived();
void ClearInterrupt();
// The first ending signal that arrived (SIGTERM and the others above whose
// default ends the process), or 0: the door gives the terminal back and
// dies of it.
int EndingSignal();
// SIGHUP arrived: in door mode the carrier is lost. Asked for every status
// of the caller's line, so it reads the handler's flag in place.
namespace signal_flags {
extern volatile std::sig_atomic_t Hangup;
}
inline bool HangupReceived() { return signal_flags::Hangup != 0; }
// SIGWINCH arrived: the terminal changed its size.
bool WindowSizeChanged();
void ClearWindowSizeChanged();
// The local keyboard as waits outside the host see it. The line driver
// blocks in waits of its own while the caller will not take output; it
// watches the keyboard too, so that Ctrl-C at the sysop's keyboard (a byte
// on a raw terminal, not a signal) still ends the door. breakPending reads
// what the keyboard has and tells whether a break is among it.
void SetKeyboardWatch(std::function<int()> fd, std::function<bool()> breakPending);
int WatchedKeyboardFd();
bool WatchedBreakPending();

// Readable whenever a signal has arrived since the last drain.
int SignalWakeFd();
void DrainSignalWake();

}  // namespace ashtrek::linux_platform
