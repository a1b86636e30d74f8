/*
 * Ends a socket caller's connection in one of three ways and takes the telnet commands out of the
 * door's bytes before CallerLine turns them into glyphs.
 */
#include "support/caller_socket.h"

#ifdef ASHTREK_HAVE_VTERM

#include <sys/socket.h>

namespace ashtrek::test {

CallerSocket::CallerSocket(int fd, bool telnet) : CallerLine(ScreenOptions{.Fd = fd}), telnet_(telnet) {}

void CallerSocket::LeaveBy(Leave how) {
  switch (how) {
    case Leave::HangUp: CloseMaster(); break;
    case Leave::HalfClose: shutdown(MasterFd(), SHUT_WR); break;
    case Leave::Reset: {
      // Linger on for zero seconds makes the close drop unsent data and abort the connection, so
      // it must be set before CloseMaster.
      linger l{1, 0};
      setsockopt(MasterFd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
      CloseMaster();
      break;
    }
  }
}

std::string CallerSocket::Shown(const char* bytes, std::size_t len) {
  if (!telnet_) return CallerLine::Shown(bytes, len);
  const std::string data = peer_.Feed(std::string_view(bytes, len));
  return CallerLine::Shown(data.data(), data.size());
}

}  // namespace ashtrek::test

#endif  // ASHTREK_HAVE_VTERM
