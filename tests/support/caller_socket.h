// The caller's end of a door's line that is a socket: a connected socket
// the test holds, shown on a caller's screen like a terminal line (code
// page 437, a form feed clears). With telnet the door's bytes are read as
// the telnet protocol: the screen and Data() get its data, Telnet() keeps
// the commands, Received() every byte as it came.
#pragma once

#ifdef ASHTREK_HAVE_VTERM

#include <string>

#include "support/caller_line.h"
#include "support/telnet_peer.h"

namespace ashtrek::test {

class CallerSocket : public CallerLine {
 public:
  // Takes the descriptor over; it is closed with the object.
  CallerSocket(int fd, bool telnet);

  bool Connected() const { return MasterFd() >= 0; }
  // What the door sent, without the telnet commands.
  const std::string& Data() const { return telnet_ ? peer_.Data() : Received(); }
  const TelnetPeer& Telnet() const { return peer_; }

  // The ways the caller's end goes: the socket closed; its sending half
  // shut down (still reading); reset (closed at once, unread bytes
  // dropped: a TCP connection sends a reset, a local socket reports one).
  enum class Leave { HangUp, HalfClose, Reset };
  void LeaveBy(Leave how);

 protected:
  std::string Shown(const char* bytes, std::size_t len) override;

 private:
  bool telnet_;
  TelnetPeer peer_;
};

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
