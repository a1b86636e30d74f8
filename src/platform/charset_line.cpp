#include "platform/charset_line.h"

#include <poll.h>
#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/signals.h"

namespace ashtrek::linux_platform {
namespace {

// The door's bytes translated at a time.
constexpr std::size_t kChunk = 4096;

ssize_t Fail(int error) {
  errno = error;
  return -1;
}

bool Retry(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The line of a UTF-8 terminal: the door's bytes go out in their UTF-8
// forms, the terminal's characters come in as code page 437.
class Utf8Line final : public LineTransport {
 public:
  explicit Utf8Line(std::unique_ptr<LineTransport> line) : line_(std::move(line)) {}

  ssize_t Read(std::uint8_t* buf, std::size_t n) override {
    const ssize_t got = line_->Read(buf, n);
    if (got <= 0) return got;
    const std::size_t keys = keys_.Decode(buf, static_cast<std::size_t>(got));
    if (keys == 0) return Fail(EAGAIN);  // only parts of characters, or none the code page has
    return static_cast<ssize_t>(keys);
  }

  // One write of the line a call, as the driver asks it once it may write:
  // what is still held goes first, and the new bytes are taken at the next
  // call once it has all gone.
  ssize_t Write(const std::uint8_t* buf, std::size_t n) override {
    if (head_ < tail_) {
      if (!Push()) return -1;
      if (head_ < tail_ || n > 0) return Fail(EAGAIN);
      return line_->Holding() ? Fail(EAGAIN) : 0;
    }
    if (n == 0) return line_->Holding() ? line_->Write(buf, 0) : 0;
    const std::size_t taken = std::min(n, kChunk);
    head_ = 0;
    tail_ = ToUtf8Forms(buf, taken, out_.data());
    if (!Push() && !Retry(errno)) return -1;
    return static_cast<ssize_t>(taken);
  }

  bool Holding() const override { return head_ < tail_ || line_->Holding(); }

  void DecodeTyped(std::string& typed) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(typed.data());
    typed.resize(keys_.Decode(bytes, typed.size()));
  }

 private:
  // One write of what is held; false with errno set when nothing went.
  bool Push() {
    const ssize_t n = line_->Write(out_.data() + head_, tail_ - head_);
    if (n < 0) return false;
    if (n == 0) {
      errno = EAGAIN;
      return false;
    }
    head_ += static_cast<std::size_t>(n);
    if (head_ == tail_) head_ = tail_ = 0;
    return true;
  }

  std::unique_ptr<LineTransport> line_;
  Utf8Keys keys_;
  std::array<std::uint8_t, kChunk * 8> out_{};
  std::size_t head_ = 0, tail_ = 0;
};

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// As the line driver's own waits: the host has an ending signal, Ctrl-C or
// the local keyboard's break to act on, or the line has hung up.
bool WaitMustEnd() {
  return HangupReceived() || EndingSignal() != 0 || InterruptReceived() || WatchedBreakPending();
}

// Sends what the line holds (the question) and reads what comes until the
// terminal has answered, the time is up or the wait must end. The caller's
// data that comes meanwhile is kept in typed, up to room bytes.
std::optional<std::string> AwaitTerminalType(LineTransport& line, int fd, std::size_t room,
                                             std::string& typed) {
  const std::int64_t deadline = NowMs() + kTerminalTypeWaitMs;
  bool watchSignals = true, watchKeyboard = true;
  std::array<std::uint8_t, 1024> buf{};
  for (;;) {
    if (line.Holding() && line.Write(buf.data(), 0) < 0 && !Retry(errno)) return std::nullopt;
    bool ended = false;  // the line has gone, which the driver finds for itself
    while (typed.size() < room) {
      const ssize_t got = line.Read(buf.data(), std::min(buf.size(), room - typed.size()));
      if (got > 0) {
        typed.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      ended = got == 0 || !Retry(errno);
      break;
    }
    if (std::optional<std::string> type = line.TerminalType()) return type;
    if (ended || WaitMustEnd()) return std::nullopt;
    const std::int64_t left = deadline - NowMs();
    if (left <= 0) return std::nullopt;
    short events = POLLRDHUP;
    if (typed.size() < room) events |= POLLIN;
    if (line.Holding()) events |= POLLOUT;
    pollfd fds[3] = {{fd, events, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    if (watchSignals) fds[1].fd = SignalWakeFd();
    if (watchKeyboard) fds[2].fd = WatchedKeyboardFd();
    if (poll(fds, 3, static_cast<int>(left)) < 0 && errno != EINTR) return std::nullopt;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) return std::nullopt;
    // A signal that is none of ours leaves the wake pipe to the host; keys
    // are looked at for a break at the next round.
    if (fds[1].revents) watchSignals = false;
    if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) watchKeyboard = false;
  }
}

Charset ByTerminalType(LineTransport& line, int fd, std::size_t room, std::string& typed) {
  if (!line.AskTerminalType()) return Charset::Cp437;
  const std::optional<std::string> type = AwaitTerminalType(line, fd, room, typed);
  return type && SpeaksUtf8(*type) ? Charset::Utf8 : Charset::Cp437;
}

}  // namespace

std::unique_ptr<LineTransport> WithCharset(std::unique_ptr<LineTransport> line, Charset charset, int fd,
                                           std::size_t room, std::string& typed) {
  if (charset == Charset::Auto) charset = ByTerminalType(*line, fd, room, typed);
  if (charset != Charset::Utf8) return line;
  auto utf8 = std::make_unique<Utf8Line>(std::move(line));
  utf8->DecodeTyped(typed);
  return utf8;
}

}  // namespace ashtrek::linux_platform
