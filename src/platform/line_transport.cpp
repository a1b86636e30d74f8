#include "platform/line_transport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "platform/telnet_codec.h"

namespace ashtrek::linux_platform {
namespace {

constexpr int kSocketFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
// The door's bytes taken into telnet at a time: doubled, they still fit
// what one send moves.
constexpr std::size_t kTelnetChunk = 2048;
// Answers the caller's negotiation may pile up to before its bytes wait
// in the system's buffers until they have gone.
constexpr std::size_t kTelnetHoldLimit = 8192;

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

class Plain final : public LineTransport {
 public:
  Plain(int inFd, int outFd) : inFd_(inFd), outFd_(outFd), socket_(IsSocket(outFd)) {}
  ssize_t Read(std::uint8_t* buf, std::size_t n) override { return Took(read(inFd_, buf, n)); }
  // A socket (the standard output of a door started by inetd, say) is sent
  // to without waiting, whatever its flags.
  ssize_t Write(const std::uint8_t* buf, std::size_t n) override {
    return socket_ ? send(outFd_, buf, n, kSocketFlags) : write(outFd_, buf, n);
  }

 private:
  int inFd_, outFd_;
  bool socket_;
};

class Socket final : public LineTransport {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ssize_t Read(std::uint8_t* buf, std::size_t n) override { return Took(recv(fd_, buf, n, MSG_DONTWAIT)); }
  ssize_t Write(const std::uint8_t* buf, std::size_t n) override { return send(fd_, buf, n, kSocketFlags); }

 private:
  int fd_;
};

class Telnet final : public LineTransport {
 public:
  explicit Telnet(int fd) : fd_(fd) {}

  ssize_t Read(std::uint8_t* buf, std::size_t n) override {
    lastTaken_ = 0;
    if (codec_.Broken()) return Fail(EPROTO);
    // The caller's data waits while our answers to it cannot go.
    if (codec_.Outgoing().size() > kTelnetHoldLimit) return Fail(EAGAIN);
    // No more is read than the door can take: data never outgrows what came.
    ssize_t got = Took(recv(fd_, raw_.data(), std::min(n, raw_.size()), MSG_DONTWAIT));
    if (got <= 0) return got;
    const std::size_t data = codec_.Receive(raw_.data(), static_cast<std::size_t>(got), buf, n);
    if (codec_.Broken()) return Fail(EPROTO);
    if (data == 0) return Fail(EAGAIN);  // negotiation only
    return static_cast<ssize_t>(data);
  }

  ssize_t Write(const std::uint8_t* buf, std::size_t n) override {
    if (Holding()) {
      if (!Push()) return -1;
      if (Holding()) return Fail(EAGAIN);
    }
    if (n == 0) return 0;
    const std::size_t taken = n < kTelnetChunk ? n : kTelnetChunk;
    codec_.Send(buf, taken);
    if (!Push() && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    return static_cast<ssize_t>(taken);
  }

  bool Holding() const override { return !codec_.Outgoing().empty(); }
  bool AskTerminalType() override {
    codec_.AskTerminalType();
    return true;
  }
  std::optional<std::string> TerminalType() const override { return codec_.TerminalType(); }

 private:
  static ssize_t Fail(int error) {
    errno = error;
    return -1;
  }

  // One send of what is held; false with errno set when it failed.
  bool Push() {
    const std::string_view out = codec_.Outgoing();
    ssize_t n = send(fd_, out.data(), out.size(), kSocketFlags);
    if (n < 0) return false;
    codec_.Sent(static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  TelnetCodec codec_;
  std::array<std::uint8_t, 1024> raw_{};
};

}  // namespace

std::unique_ptr<LineTransport> PlainTransport(int inFd, int outFd) {
  return std::make_unique<Plain>(inFd, outFd);
}
std::unique_ptr<LineTransport> SocketTransport(int fd) { return std::make_unique<Socket>(fd); }
std::unique_ptr<LineTransport> TelnetTransport(int fd) { return std::make_unique<Telnet>(fd); }
std::unique_ptr<LineTransport> SocketTransportFor(int fd, bool telnet) {
  return telnet ? TelnetTransport(fd) : SocketTransport(fd);
}

}  // namespace ashtrek::linux_platform
