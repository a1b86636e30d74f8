// One caller's line on Linux: its device, its buffers, its waits.
#include "platform/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/charset_line.h"
#include "platform/signals.h"
#include "platform/socket_lines.h"
#include "platform/steady_clock.h"

namespace ashtrek::linux_platform {
namespace {
// What one write to a descriptor that blocks hands over at most.
constexpr std::size_t kBlockingPiece = 256;
// What taking input may cost, as time on the line's clock: each read from
// the device kReadCostNs, each byte it took kByteCostNs (telnet commands
// count as bytes, though they bring the door no data), and kReadCpuTimes
// the processor time the read itself took (a caller who sends a byte at a
// time makes the system's part of a read dear: on a local socket a read of
// a hundred such bytes takes 100 us). Reads may run up to kFloodBurstNs
// ahead of that pace, so that typing and pasting never wait; past it the
// next read waits until the pace allows it. A flood is thus taken at most
// at about 1000 reads or 1 MB a second, and the reads take at most 1/25 of
// the time, however the caller sends it: together a small part of one core.
constexpr std::int64_t kReadCostNs = 1'000'000;
constexpr std::int64_t kByteCostNs = 1'000;
constexpr std::int64_t kReadCpuTimes = 25;
constexpr std::int64_t kFloodBurstNs = 50'000'000;
// How old a status answer may be before the device is asked again.
constexpr std::int64_t kProbeIntervalNs = 5'000'000;
// DCD can drop without waking any descriptor: waits on such a line wake this
// often to look at it.
constexpr int kCarrierRecheckMs = 500;
// A send that finds the buffer full (its caller did not look at the room
// first) or a receive handing over what is queued waits this long at most
// for the device.
constexpr int kUnaskedWaitMs = 5000;

std::int64_t MonotonicNs(clockid_t clock = CLOCK_MONOTONIC_COARSE) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

constexpr std::int64_t kNever = INT64_MAX;

bool SameDevice(int a, int b) {
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// The terminal or pipe open on fd opened again for writing, on a descriptor
// of its own that does not block (and does not become a controlling
// terminal); -1 for any other file (a file on the disk never blocks, and
// opened again it would be written from its start) or when the system
// refuses.
int OpenWriterThatDoesNotBlock(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  int writer;
  do writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (writer < 0 && errno == EINTR);
  return writer;
}

bool OpenFor(int fd, bool reading) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  int mode = flags & O_ACCMODE;
  return mode == O_RDWR || mode == (reading ? O_RDONLY : O_WRONLY);
}

// Puts a terminal into raw mode with the framing of the line byte: no echo,
// no line editing, no signals, no translation of any byte in either
// direction, no software flow control. Modem control (CLOCAL, HUPCL,
// CRTSCTS) stays as the line was set up: a board that hands over a modem line
// has it hang up when the carrier drops, and we watch DCD ourselves anyway.
//
// Speed codes 000 and 001 stand for 100 and 150 but also for 19200 and 38400,
// and 000 for every speed the table lacks (57600, 115200, 0). Nobody runs
// 100 or 150 today: 001 sets 38400, and 000 leaves the speed as the line has
// it, so a line that runs faster than the table goes is never slowed down.
void ApplyLineByte(int fd, std::uint8_t lineByte) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_iflag &= ~(IXOFF | IXANY | IMAXBEL);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  t.c_cflag |= CREAD;
  static constexpr tcflag_t kDataBits[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kDataBits[lineByte & 0x03];
  if (lineByte & 0x04) t.c_cflag |= CSTOPB;
  switch (lineByte & 0x18) {
    case 0x08: t.c_cflag |= PARENB | PARODD; break;
    case 0x18: t.c_cflag |= PARENB; break;
    default: break;  // 00h none; 10h is no defined parity: none
  }
  static constexpr speed_t kKeep = 0;
  static constexpr speed_t kSpeeds[8] = {kKeep, B38400, B300, B600, B1200, B2400, B4800, B9600};
  speed_t speed = kSpeeds[lineByte >> 5];
  if (speed != kKeep) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
  }
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

// One activated port.

bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}
bool ReadyNow(int fd, short events) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & events);
}

}  // namespace

std::int64_t DeadlineAfter(int timeoutMs) {
  return timeoutMs < 0 ? kNever : DoorNs() + std::int64_t{timeoutMs} * 1'000'000;
}

bool HostNeedsAttention() { return EndingSignal() != 0 || InterruptReceived() || WatchedBreakPending(); }

Line::Line(int inFd, int outFd, bool owned, std::unique_ptr<LineTransport> transport, bool socket)
    : inFd_(inFd), outFd_(outFd), owned_(owned), socket_(socket) {
  isTty_ = isatty(inFd_) == 1;
  int bits = 0;
  modemLines_ = isTty_ && ioctl(inFd_, TIOCMGET, &bits) == 0;
  const int flags = fcntl(outFd_, F_GETFL);
  blockingOutput_ = !transport && flags >= 0 && (flags & O_NONBLOCK) == 0 && !IsSocket(outFd_);
  if (blockingOutput_) {
    ownWriter_ = OpenWriterThatDoesNotBlock(outFd_);
    blockingOutput_ = ownWriter_ < 0;
  }
  plainWrites_ = !transport && !blockingOutput_;
  transport_ = transport ? std::move(transport) : PlainTransport(inFd, ownWriter_ >= 0 ? ownWriter_ : outFd);
}

Line::~Line() {
  Release();
  if (ownWriter_ >= 0) close(ownWriter_);
  if (owned_) close(inFd_);
}

void Line::Release() {
  for (SavedModes& saved : saved_) {
    if (saved.Fd >= 0) tcsetattr(saved.Fd, TCSANOW, &saved.Modes);
    saved.Fd = -1;
  }
}

std::unique_ptr<Line> Line::OpenDevice(const std::string& path) {
  int fd;
  do fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<Line>(fd, fd, true);
}

std::unique_ptr<Line> Line::OpenStandardStreams() {
  if (!OpenFor(STDIN_FILENO, true) || !OpenFor(STDOUT_FILENO, false)) return nullptr;
  return std::make_unique<Line>(STDIN_FILENO, STDOUT_FILENO, false);
}

std::unique_ptr<Line> Line::OpenHanded(int fd, bool telnet) {
  switch (HandedDescriptor(fd)) {
    case HandedKind::Socket:
      return std::make_unique<Line>(fd, fd, false, SocketTransportFor(fd, telnet), true);
    case HandedKind::Terminal:
      if (telnet) return nullptr;
      return std::make_unique<Line>(fd, fd, false);
    case HandedKind::None: break;
  }
  return nullptr;
}

std::unique_ptr<Line> Line::Connect(const std::string& host, const std::string& port, bool telnet) {
  const int fd = ConnectTo(host, port);
  if (fd < 0) return nullptr;
  return std::make_unique<Line>(fd, fd, true, SocketTransportFor(fd, telnet), true);
}

void Line::UseCharset(Charset charset) {
  std::string typed;
  transport_ = WithCharset(std::move(transport_), charset, inFd_, rx_.size(), typed);
  plainWrites_ = false;
  std::memcpy(rx_.data(), typed.data(), typed.size());
  rxHead_ = 0;
  rxTail_ = typed.size();
}

int Line::WaitTimeoutMs() const { return WatchesDcd() && !lost_ ? kCarrierRecheckMs : -1; }

void Line::SetLine(std::uint8_t lineByte) {
  if (isTty_) SetTerminal(0, inFd_, lineByte);
  if (outFd_ != inFd_ && isatty(outFd_) == 1 && !(isTty_ && SameDevice(inFd_, outFd_)))
    SetTerminal(1, outFd_, lineByte);
}

void Line::Refresh() {
  if (HangupReceived()) {
    LoseCarrier();
  } else if (stale_) {
    Probe();
  } else {
    callsSinceClock_ = 0;
    if (MonotonicNs() - lastProbeNs_ >= kProbeIntervalNs) Probe();
  }
}

void Line::TransmitWhenFull(std::uint8_t byte) {
  if (!HostNeedsAttention()) Drain(Until::Room, DeadlineAfter(kUnaskedWaitMs));
  if (lost_ || txTail_ == kTransmitCapacity) return;
  tx_[txTail_++] = byte;
}

std::uint8_t Line::Receive() {
  for (;;) {
    if (rxHead_ < rxTail_) return rx_[rxHead_++];
    if (lost_) return 0;
    Drain(Until::All, DeadlineAfter(kUnaskedWaitMs));  // the caller may be waiting for what we still hold
    Probe();
    if (rxHead_ < rxTail_) continue;
    if (lost_ || WaitFor(inFd_, POLLIN, kNever) != Wait::Ready) return 0;
  }
}

bool Line::Flush(std::int64_t deadlineNs) {
  Drain(Until::All, deadlineNs);
  stale_ = true;  // the caller is about to wait: ask the device next time
  return !Pending();
}

void Line::WaitToSend(int timeoutMs) {
  if (!RoomToSend()) Drain(Until::Room, DeadlineAfter(timeoutMs));
}

std::int64_t Line::StalledMs() const {
  if (lost_ || stalledSinceNs_ == 0) return 0;
  return (DoorNs() - stalledSinceNs_) / 1'000'000;
}

void Line::Publish(FossilReadyAnswers& ready, std::uint16_t dx) {
  if (lost_ || stale_ || txHead_ != 0) {
    ready.Dx = FossilReadyAnswers::kNoPort;
    return;
  }
  const std::uint8_t ah = kAhRoomToSend | (rxHead_ < rxTail_ ? kAhDataReady : 0);
  ready.Dx = dx;
  ready.Status = static_cast<std::uint16_t>(ah << 8 | kAlCarrier);
  ready.Queue = tx_.data();
  ready.Queued = &txTail_;
  // Answered there while the status still has room to report.
  ready.Limit = kTransmitCapacity - kRoomToSend + 1;
  ready.Received = rx_.data();
  ready.Taken = &rxHead_;
  ready.Arrived = &rxTail_;
  ready.Alarm = &signal_flags::Hangup;
  // The calls answered there count towards the next look at the clock,
  // which the first status call after them makes.
  ready.CallsLeft = kStatusCallsPerClockCheck - 1 - callsSinceClock_;
  callsSinceClock_ = kStatusCallsPerClockCheck - 1;
}

// Keeps a terminal's modes the first time it is set up, then sets it.
void Line::SetTerminal(std::size_t side, int fd, std::uint8_t lineByte) {
  if (!modemLines_ && saved_[side].Fd < 0 && tcgetattr(fd, &saved_[side].Modes) == 0) saved_[side].Fd = fd;
  ApplyLineByte(fd, lineByte);
}

void Line::LoseCarrier() {
  lost_ = true;
  full_ = false;
  txHead_ = txTail_ = 0;
  rxHead_ = rxTail_ = 0;
}

bool Line::DcdUp() const {
  int bits = 0;
  return ioctl(inFd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) != 0;
}

// Sleeps until the flood's pace allows the next read (or the host has a
// signal or a key to act on). A pause lasts at most one read's cost.
void Line::PaceFlood() {
  const std::int64_t left = paceNs_ - kFloodBurstNs - MonotonicNs(CLOCK_MONOTONIC);
  if (left <= 0 || HostNeedsAttention()) return;
  pollfd fds[2] = {{SignalWakeFd(), POLLIN, 0}, {WatchedKeyboardFd(), POLLIN, 0}};
  const timespec pause{left / 1'000'000'000, static_cast<long>(left % 1'000'000'000)};
  ppoll(fds, 2, &pause, nullptr);
}

// Counts a read that took bytes from the device against the pace.
void Line::ChargeRead(std::size_t taken, std::int64_t cpuNs) {
  if (taken == 0) return;
  const std::int64_t now = MonotonicNs(CLOCK_MONOTONIC);
  paceNs_ = std::max(paceNs_, now) + kReadCostNs + static_cast<std::int64_t>(taken) * kByteCostNs +
            kReadCpuTimes * std::max<std::int64_t>(cpuNs, 0);
}

// Asks the device, without waiting, for received bytes and for signs that
// the other side has gone.
void Line::Probe() {
  lastProbeNs_ = MonotonicNs();
  callsSinceClock_ = 0;
  stale_ = false;
  if (lost_) return;
  if (HangupReceived()) return LoseCarrier();
  pollfd fds[2] = {{inFd_, InputEvents(), 0}, {outFd_, 0, 0}};
  nfds_t count = outFd_ != inFd_ ? 2 : 1;
  if (poll(fds, count, 0) < 0) return;  // EINTR or no memory: ask next time
  const short gone = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;
  if ((fds[0].revents | (count == 2 ? fds[1].revents : 0)) & gone) return LoseCarrier();
  if ((fds[0].revents & POLLIN) && rxHead_ == rxTail_) ReadInput();
  if (!lost_ && WatchesDcd() && !DcdUp()) LoseCarrier();
}

// What a wait on the input asks for: on a socket also the other side's
// end of sending.
short Line::InputEvents() const { return socket_ ? POLLIN | POLLRDHUP : POLLIN; }

// Reads what the device has, once the flood's pace allows: reads are
// made only once the door has taken every byte of the last one, so that
// whatever way the door is waiting for input, no read goes unpaced.
void Line::ReadInput() {
  rxHead_ = rxTail_ = 0;
  PaceFlood();
  const std::int64_t cpuBefore = MonotonicNs(CLOCK_THREAD_CPUTIME_ID);
  ssize_t n = transport_->Read(rx_.data(), rx_.size());
  ChargeRead(transport_->LastTaken(), MonotonicNs(CLOCK_THREAD_CPUTIME_ID) - cpuBefore);
  if (n > 0) {
    rxTail_ = static_cast<std::size_t>(n);
  } else if (n == 0) {
    // End of file; on a terminal not in raw mode a read may also come back
    // empty with the line still up, and only a hang-up says it is gone.
    if (!isTty_ || HungUp(inFd_)) LoseCarrier();
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    LoseCarrier();  // EIO from a hung-up terminal, ECONNRESET, a broken protocol, ...
  }
}

// Writes queued bytes: all of them, or until there is room to send.
// Sleeps in poll while the device cannot take them, until the deadline.
void Line::Drain(Until until, std::int64_t deadlineNs) {
  bool woke = false;  // a wait for room has come back in this drain
  while (!lost_ && Pending() &&
         (until == Until::All || txTail_ - txHead_ + kRoomToSend > kTransmitCapacity)) {
    // A blocking descriptor (standard output as handed over) is written
    // only once poll says it can take something.
    if (blockingOutput_ && !ReadyNow(outFd_, POLLOUT)) {
      NoteRefused();
      if (WaitFor(outFd_, POLLOUT, deadlineNs) != Wait::Ready) break;
    }
    // A device that woke the line for room and then took less than it was
    // offered is a slow reader, full again: the next write would only be
    // refused, so the line waits for room first (a wait that gives up
    // still makes the write, as it would for a device found full).
    if (full_) {
      NoteRefused();
      full_ = false;
      const Wait wait = WaitFor(outFd_, POLLOUT, deadlineNs);
      if (wait == Wait::Lost) break;
      woke = woke || wait == Wait::Ready;
    }
    const std::size_t piece =
        blockingOutput_ ? std::min(txTail_ - txHead_, kBlockingPiece) : txTail_ - txHead_;
    ssize_t n = transport_->Write(tx_.data() + txHead_, piece);
    if (n > 0) {
      txHead_ += static_cast<std::size_t>(n);
      stalledSinceNs_ = 0;
      full_ = plainWrites_ && woke && static_cast<std::size_t>(n) < piece;
      continue;
    }
    if (n == 0 && txHead_ == txTail_) continue;  // what the transport held has gone
    if (n < 0 && errno == EINTR) {
      if (HangupReceived()) LoseCarrier();
      if (HostNeedsAttention()) break;
      continue;
    }
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      NoteRefused();
      if (WaitFor(outFd_, POLLOUT, deadlineNs) != Wait::Ready) break;
      woke = true;
      continue;
    }
    LoseCarrier();  // EIO, EPIPE, ECONNRESET: the other side has gone
  }
  if (!Pending()) stalledSinceNs_ = 0;
  if (txHead_ == txTail_) {
    txHead_ = txTail_ = 0;
  } else if (txHead_ > 0) {
    std::memmove(tx_.data(), tx_.data() + txHead_, txTail_ - txHead_);
    txTail_ -= txHead_;
    txHead_ = 0;
  }
}

// The device refused output: from now on it counts as taking nothing,
// unless it already did.
void Line::NoteRefused() {
  if (stalledSinceNs_ == 0) stalledSinceNs_ = DoorNs();
}

// Blocks until the descriptor is ready for the events. Ends early, and for
// good, when the other side hangs up or the carrier drops; gives up when a
// signal needs the host or at the deadline.
Line::Wait Line::WaitFor(int fd, short events, std::int64_t deadlineNs) {
  bool watchSignals = true, watchKeyboard = true;
  // A wait for room on a plain line whose input is the same descriptor
  // (and that has no DCD to look at) is a look at the device as well: it
  // also asks for input while none is held, and takes it as a probe would.
  const bool probes = events == POLLOUT && fd == inFd_ && plainWrites_ && !WatchesDcd();
  for (;;) {
    if (HangupReceived()) {
      LoseCarrier();
      return Wait::Lost;
    }
    if (HostNeedsAttention()) return Wait::GaveUp;
    int timeout = WatchesDcd() ? kCarrierRecheckMs : -1;
    if (deadlineNs != kNever) {
      const std::int64_t left = deadlineNs - DoorNs();
      if (left <= 0) return Wait::GaveUp;
      const int leftMs = RealWaitMs((left + 999'999) / 1'000'000);
      if (timeout < 0 || leftMs < timeout) timeout = leftMs;
    }
    short asked = fd == inFd_ ? static_cast<short>(events | (InputEvents() & ~POLLIN)) : events;
    if (probes && rxHead_ == rxTail_) asked = static_cast<short>(asked | POLLIN);
    pollfd fds[3] = {{fd, asked, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    if (watchSignals) fds[1].fd = SignalWakeFd();
    if (watchKeyboard) fds[2].fd = WatchedKeyboardFd();
    int ready = poll(fds, 3, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      LoseCarrier();  // cannot wait on this line at all
      return Wait::Lost;
    }
    if (ready == 0) {
      if (WatchesDcd() && !DcdUp()) {
        LoseCarrier();
        return Wait::Lost;
      }
      continue;
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) {
      LoseCarrier();
      return Wait::Lost;
    }
    if (probes && (fds[0].revents & POLLIN) && rxHead_ == rxTail_) {
      ReadInput();
      if (lost_) return Wait::Lost;
    }
    if (fds[0].revents & events) {
      if (probes) {
        lastProbeNs_ = MonotonicNs();
        callsSinceClock_ = 0;
        stale_ = false;
      }
      return Wait::Ready;
    }
    // The wake pipe: a signal arrived. If it is none of ours the pipe is
    // the host's to drain; stop watching it for this wait, so that it
    // cannot keep poll from blocking.
    if (fds[1].revents) watchSignals = false;
    // Keys: the next round asks whether a break is among them. A keyboard
    // that has gone away is the host's to notice; stop watching it here.
    if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) watchKeyboard = false;
  }
}

}  // namespace ashtrek::linux_platform
