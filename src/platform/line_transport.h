// How a line's bytes reach its device and come back: as they are (a
// terminal, a pipe, a socket), or through the telnet protocol on a socket.
// The line driver chooses one when it opens a port and reads and writes
// only through it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ashtrek::linux_platform {

class LineTransport {
 public:
  virtual ~LineTransport() = default;
  // Like read(2), for the caller's data: the bytes read, 0 at the end of
  // the stream, or -1 with errno set (EAGAIN: nothing for the door now).
  virtual ssize_t Read(std::uint8_t* buf, std::size_t n) = 0;
  // Like write(2), for the door's bytes: how many were taken, or -1 with
  // errno set (EAGAIN: the device takes nothing now). Bytes taken may
  // still be held on their way to the device.
  virtual ssize_t Write(const std::uint8_t* buf, std::size_t n) = 0;
  // Bytes taken that are not on the device yet; Write with n = 0 moves
  // them on (0 once they are all out).
  virtual bool Holding() const { return false; }
  // Asks the caller's terminal what type it is (telnet's TERMINAL-TYPE);
  // false on a line that cannot ask.
  virtual bool AskTerminalType() { return false; }
  // The type it answered with; empty when there is none to be had; none
  // while the answer is awaited.
  virtual std::optional<std::string> TerminalType() const { return std::string(); }
  // How many bytes the last Read took from the device: its data and, on a
  // telnet line, the commands among them, which come to the door as no
  // data at all. What a caller's flood is paced by.
  std::size_t LastTaken() const { return lastTaken_; }

 protected:
  // Keeps a read's count of bytes taken from the device, and returns it.
  ssize_t Took(ssize_t n) {
    lastTaken_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
  }
  std::size_t lastTaken_ = 0;
};

// Bytes as they are, with read(2) and write(2) on the descriptors; an
// output that is a socket is sent to without blocking and raises no
// SIGPIPE.
std::unique_ptr<LineTransport> PlainTransport(int inFd, int outFd);
// Bytes as they are on a stream socket, whose flags are left as they were
// handed over: every call is made not to block and raises no SIGPIPE.
std::unique_ptr<LineTransport> SocketTransport(int fd);
// The telnet protocol on a stream socket (telnet_codec.h); the opening
// negotiation is held from the start.
std::unique_ptr<LineTransport> TelnetTransport(int fd);
// One of the two for a socket.
std::unique_ptr<LineTransport> SocketTransportFor(int fd, bool telnet);

}  // namespace ashtrek::linux_platform
