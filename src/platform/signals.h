// Signals the Linux door acts on. The handlers only set flags and wake the
// waits through a self-pipe; the door acts on them at its next console
// write, key read or wait.
#pragma once

#include <csignal>

namespace ashtrek::linux_platform {

// SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE (ignored). Safe to call more
// than once. A SIGINT or SIGHUP that the parent set to be ignored (a job
// started in the background, nohup) stays ignored.
void InstallSignalHandlers();

// SIGINT arrived (the terminal's Ctrl-C): the door's Ctrl-Break.
bool InterruptReceived();
void ClearInterrupt();
// SIGTERM arrived.
bool TerminateReceived();
// SIGHUP arrived: in door mode the carrier is lost. Asked for every status
// of the caller's line, so it reads the handler's flag in place.
namespace signal_flags {
extern volatile std::sig_atomic_t Hangup;
}
inline bool HangupReceived() { return signal_flags::Hangup != 0; }
// SIGWINCH arrived: the terminal changed its size.
bool WindowSizeChanged();
void ClearWindowSizeChanged();
// Readable whenever a signal has arrived since the last drain.
int SignalWakeFd();
void DrainSignalWake();

}  // namespace ashtrek::linux_platform
