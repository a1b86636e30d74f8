// The Linux stand-in for the resident serial driver.
//
// Port n is the caller's line as the door's start names it (base/door_start.h):
// a line option of the command line, else the environment variable
// ASHTREK_COM<n> when that is set, else the line the drop file handed over,
// else /dev/ttyS<n-1>. The value "stdio" puts the caller on the standard input
// and output, as a board that hands over a pseudo-terminal or a socket does;
// "fd:N" is a socket (or terminal) the board left open as descriptor N,
// "tcp:HOST:PORT" a port the board opened for the door to connect to, and
// "telnet:" in front of either speaks the telnet protocol on that socket
// (line_setting.h). Port 0 has no device.
//
// Output is buffered and written in blocks; status answers come from the
// driver's own buffers and a probe of the device made at most every few
// milliseconds, so showing a large screen file costs few system calls. The
// status reports room to send while a whole text still fits, so that a
// text sent after a look at the status never waits inside the send: every
// wait for the device to take output is one the caller bounds (WaitToSend,
// Flush), and the driver keeps how long the device has taken nothing
// (StalledMs) for the caller to judge.
// Input is read in blocks, each read from the device no sooner than the
// pace of a flood allows (ReadInput), which bounds what a caller who floods
// the line costs, whatever the line and however the caller sends. Every
// wait blocks in poll(); a hang-up, a SIGHUP or (on a serial line that
// reports its modem lines) a dropped DCD loses the carrier for good.
#include "platform/line_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/door_start.h"
#include "base/text.h"
#include "machine/fossil_registers.h"
#include "platform/charset_line.h"
#include "platform/line_setting.h"
#include "platform/line_transport.h"
#include "platform/signals.h"
#include "platform/socket_lines.h"
#include "platform/steady_clock.h"

namespace ashtrek::linux_platform {
namespace {

// Status answer bits.
constexpr std::uint8_t kAlCarrier = 0x80;
constexpr std::uint8_t kAhDataReady = 0x01;
constexpr std::uint8_t kAhRoomToSend = 0x20;
constexpr std::uint8_t kAhTransmitterEmpty = 0x40;

constexpr std::size_t kTransmitCapacity = 4096;
// Room to send means room for a whole text.
constexpr std::size_t kRoomToSend = Text::kMax;
// What one write to a descriptor that blocks hands over at most.
constexpr std::size_t kBlockingPiece = 256;
constexpr std::size_t kReceiveCapacity = 4096;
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
// How old a status answer may be before the device is asked again. Output
// asks for the status three times a byte, so even the clock is read only
// every so many calls.
constexpr std::int64_t kProbeIntervalNs = 5'000'000;
constexpr int kStatusCallsPerClockCheck = 32;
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

// The moment of the door's time (steady_clock.h) a wait of timeoutMs ends
// at (-1: never).
constexpr std::int64_t kNever = INT64_MAX;
std::int64_t DeadlineAfter(int timeoutMs) {
  return timeoutMs < 0 ? kNever : DoorNs() + std::int64_t{timeoutMs} * 1'000'000;
}

// Something the host must act on (SIGTERM or another ending signal, Ctrl-C as a signal or at the
// local keyboard) is pending: no wait of ours may keep it from doing so.
bool HostNeedsAttention() { return EndingSignal() != 0 || InterruptReceived() || WatchedBreakPending(); }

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
class Line {
 public:
  // A socket is read and written through its transport without blocking,
  // whatever its flags; the other side shutting its sending half down ends
  // the connection as a hang-up does.
  //
  // A descriptor handed over that blocks (the standard output, a terminal
  // left open) can hold a write for good once the other side stops
  // reading, even after poll said it could take something: the bytes go
  // out through a descriptor of the line's own to the same file that does
  // not block, so the board's flags stay as they are (a socket is sent to
  // without waiting anyway). Only where the system will not open the file
  // again (a terminal in exclusive use) are the writes left to block, after
  // poll, in pieces small enough that a terminal that said it could take
  // something takes them whole.
  Line(int inFd, int outFd, bool owned, std::unique_ptr<LineTransport> transport = {}, bool socket = false)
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
    transport_ =
        transport ? std::move(transport) : PlainTransport(inFd, ownWriter_ >= 0 ? ownWriter_ : outFd);
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line() {
    Release();
    if (ownWriter_ >= 0) close(ownWriter_);
    if (owned_) close(inFd_);
  }

  // The terminals go back to the modes they had when the line was first set
  // up: a board's pseudo-terminal or the sysop's own terminal is not left raw.
  // A line with modem control (a serial port) keeps its settings, so that
  // what is still queued for the caller goes out at the speed it was sent at.
  void Release() {
    for (SavedModes& saved : saved_) {
      if (saved.Fd >= 0) tcsetattr(saved.Fd, TCSANOW, &saved.Modes);
      saved.Fd = -1;
    }
  }

  // Opens a named device without becoming its controlling process and
  // without waiting for a carrier. Null when it cannot be read and written.
  static std::unique_ptr<Line> OpenDevice(const std::string& path) {
    int fd;
    do fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    return std::make_unique<Line>(fd, fd, true);
  }

  // The standard input and output as they were handed over. Their flags are
  // left alone (the board shares them); every read and write is preceded by
  // a poll, so blocking descriptors work as well.
  static std::unique_ptr<Line> OpenStandardStreams() {
    if (!OpenFor(STDIN_FILENO, true) || !OpenFor(STDOUT_FILENO, false)) return nullptr;
    return std::make_unique<Line>(STDIN_FILENO, STDOUT_FILENO, false);
  }

  // A descriptor the board left open: a connected stream socket, or a
  // terminal (telnet on sockets only). Its flags are left alone.
  static std::unique_ptr<Line> OpenHanded(int fd, bool telnet) {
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

  // A connection to the port the board opened for the door.
  static std::unique_ptr<Line> Connect(const std::string& host, const std::string& port, bool telnet) {
    const int fd = ConnectTo(host, port);
    if (fd < 0) return nullptr;
    return std::make_unique<Line>(fd, fd, true, SocketTransportFor(fd, telnet), true);
  }

  // Speaks the character set of the caller's terminal (charset_line.h);
  // what the caller typed while the door asked what the terminal is waits
  // to be received.
  void UseCharset(Charset charset) {
    std::string typed;
    transport_ = WithCharset(std::move(transport_), charset, inFd_, rx_.size(), typed);
    std::memcpy(rx_.data(), typed.data(), typed.size());
    rxHead_ = 0;
    rxTail_ = typed.size();
  }

  int InputFd() const { return inFd_; }
  int WaitTimeoutMs() const { return WatchesDcd() && !lost_ ? kCarrierRecheckMs : -1; }

  // Sets up whichever side is a terminal; a pipe, a socket or a file has no
  // framing to set.
  void SetLine(std::uint8_t lineByte) {
    if (isTty_) SetTerminal(0, inFd_, lineByte);
    if (outFd_ != inFd_ && isatty(outFd_) == 1 && !(isTty_ && SameDevice(inFd_, outFd_)))
      SetTerminal(1, outFd_, lineByte);
  }

  void Status(FossilRegisters& regs) {
    if (!lost_ && (stale_ || HangupReceived() || ++callsSinceClock_ >= kStatusCallsPerClockCheck)) Refresh();
    std::uint8_t al = lost_ ? 0 : kAlCarrier;
    std::uint8_t ah = 0;
    if (rxHead_ < rxTail_) ah |= kAhDataReady;
    if (RoomToSend()) ah |= kAhRoomToSend;
    if (txHead_ == txTail_) ah |= kAhTransmitterEmpty;
    regs.AX = static_cast<std::uint16_t>(ah << 8 | al);
  }

  // The status is due a fresh look at the device (or the hang-up flag).
  [[gnu::noinline]] void Refresh() {
    if (HangupReceived()) {
      LoseCarrier();
    } else if (stale_) {
      Probe();
    } else {
      callsSinceClock_ = 0;
      if (MonotonicNs() - lastProbeNs_ >= kProbeIntervalNs) Probe();
    }
  }

  // Queues the byte, first writing to the device while the buffer is full.
  // Without a carrier the byte is dropped, and so it is while the buffer
  // stays full for kUnaskedWaitMs or the host has a signal to act on.
  void Transmit(std::uint8_t byte) {
    if (lost_) return;
    if (txTail_ == kTransmitCapacity && !HostNeedsAttention())
      Drain(Until::Room, DeadlineAfter(kUnaskedWaitMs));
    if (lost_ || txTail_ == kTransmitCapacity) return;
    tx_[txTail_++] = byte;
  }

  // The next received byte; waits for one. 0 once the carrier is lost, or
  // when a signal the host must act on cuts the wait short.
  std::uint8_t Receive() {
    for (;;) {
      if (rxHead_ < rxTail_) return rx_[rxHead_++];
      if (lost_) return 0;
      Drain(Until::All, DeadlineAfter(kUnaskedWaitMs));  // the caller may be waiting for what we still hold
      Probe();
      if (rxHead_ < rxTail_) continue;
      if (lost_ || WaitFor(inFd_, POLLIN) != Wait::Ready) return 0;
    }
  }

  // True when nothing is left to send.
  bool Flush(std::int64_t deadlineNs) {
    Drain(Until::All, deadlineNs);
    stale_ = true;  // the caller is about to wait: ask the device next time
    return !Pending();
  }

  void WaitToSend(int timeoutMs) {
    if (!RoomToSend()) Drain(Until::Room, DeadlineAfter(timeoutMs));
  }

  // How long the device has refused output that waits for it.
  std::int64_t StalledMs() const {
    if (lost_ || stalledSinceNs_ == 0) return 0;
    return (DoorNs() - stalledSinceNs_) / 1'000'000;
  }

  // Fills the driver's ready answers for this line, reached as port
  // dx + 1, under the contract written at FossilReadyAnswers
  // (machine/fossil_registers.h): while the carrier is up, the device has
  // been looked at lately and no output is partly written, status,
  // transmit and receive are answered from the line's own buffers until
  // the next look at the clock is due.
  void Publish(FossilReadyAnswers& ready, std::uint16_t dx) {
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

 private:
  enum class Wait { Ready, Lost, GaveUp };
  // What a drain writes: everything, or until there is room to send.
  enum class Until { All, Room };

  struct SavedModes {
    int Fd = -1;
    termios Modes{};
  };

  // Keeps a terminal's modes the first time it is set up, then sets it.
  void SetTerminal(std::size_t side, int fd, std::uint8_t lineByte) {
    if (!modemLines_ && saved_[side].Fd < 0 && tcgetattr(fd, &saved_[side].Modes) == 0) saved_[side].Fd = fd;
    ApplyLineByte(fd, lineByte);
  }

  bool WatchesDcd() const { return modemLines_; }

  bool RoomToSend() const {
    return lost_ || txTail_ + kRoomToSend <= kTransmitCapacity || HostNeedsAttention();
  }
  bool Pending() const { return txHead_ < txTail_ || transport_->Holding(); }

  void LoseCarrier() {
    lost_ = true;
    txHead_ = txTail_ = 0;
    rxHead_ = rxTail_ = 0;
  }

  bool DcdUp() const {
    int bits = 0;
    return ioctl(inFd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) != 0;
  }

  // Sleeps until the flood's pace allows the next read (or the host has a
  // signal or a key to act on). A pause lasts at most one read's cost.
  void PaceFlood() {
    const std::int64_t left = paceNs_ - kFloodBurstNs - MonotonicNs(CLOCK_MONOTONIC);
    if (left <= 0 || HostNeedsAttention()) return;
    pollfd fds[2] = {{SignalWakeFd(), POLLIN, 0}, {WatchedKeyboardFd(), POLLIN, 0}};
    const timespec pause{left / 1'000'000'000, static_cast<long>(left % 1'000'000'000)};
    ppoll(fds, 2, &pause, nullptr);
  }

  // Counts a read that took bytes from the device against the pace.
  void ChargeRead(std::size_t taken, std::int64_t cpuNs) {
    if (taken == 0) return;
    const std::int64_t now = MonotonicNs(CLOCK_MONOTONIC);
    paceNs_ = std::max(paceNs_, now) + kReadCostNs + static_cast<std::int64_t>(taken) * kByteCostNs +
              kReadCpuTimes * std::max<std::int64_t>(cpuNs, 0);
  }

  // Asks the device, without waiting, for received bytes and for signs that
  // the other side has gone.
  void Probe() {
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
  short InputEvents() const { return socket_ ? POLLIN | POLLRDHUP : POLLIN; }

  // Reads what the device has, once the flood's pace allows: reads are
  // made only once the door has taken every byte of the last one, so that
  // whatever way the door is waiting for input, no read goes unpaced.
  void ReadInput() {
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

  static bool HungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
  }
  static bool ReadyNow(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & events);
  }

  // Writes queued bytes: all of them, or until there is room to send.
  // Sleeps in poll while the device cannot take them, until the deadline.
  void Drain(Until until, std::int64_t deadlineNs) {
    while (!lost_ && Pending() &&
           (until == Until::All || txTail_ - txHead_ + kRoomToSend > kTransmitCapacity)) {
      // A blocking descriptor (standard output as handed over) is written
      // only once poll says it can take something.
      if (blockingOutput_ && !ReadyNow(outFd_, POLLOUT)) {
        NoteRefused();
        if (WaitFor(outFd_, POLLOUT, deadlineNs) != Wait::Ready) break;
      }
      const std::size_t piece =
          blockingOutput_ ? std::min(txTail_ - txHead_, kBlockingPiece) : txTail_ - txHead_;
      ssize_t n = transport_->Write(tx_.data() + txHead_, piece);
      if (n > 0) {
        txHead_ += static_cast<std::size_t>(n);
        stalledSinceNs_ = 0;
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
  void NoteRefused() {
    if (stalledSinceNs_ == 0) stalledSinceNs_ = DoorNs();
  }

  // Blocks until the descriptor is ready for the events. Ends early, and for
  // good, when the other side hangs up or the carrier drops; gives up when a
  // signal needs the host or at the deadline.
  Wait WaitFor(int fd, short events, std::int64_t deadlineNs = kNever) {
    bool watchSignals = true, watchKeyboard = true;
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
      const short asked = fd == inFd_ ? static_cast<short>(events | (InputEvents() & ~POLLIN)) : events;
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
      if (fds[0].revents & events) return Wait::Ready;
      // The wake pipe: a signal arrived. If it is none of ours the pipe is
      // the host's to drain; stop watching it for this wait, so that it
      // cannot keep poll from blocking.
      if (fds[1].revents) watchSignals = false;
      // Keys: the next round asks whether a break is among them. A keyboard
      // that has gone away is the host's to notice; stop watching it here.
      if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) watchKeyboard = false;
    }
  }

  int inFd_, outFd_;
  bool owned_;
  bool socket_;
  int ownWriter_ = -1;  // the output's file opened again, not to block
  std::unique_ptr<LineTransport> transport_;
  bool isTty_ = false;
  bool modemLines_ = false;
  std::array<SavedModes, 2> saved_{};  // the input's and the output's terminal
  bool blockingOutput_ = false;
  bool lost_ = false;
  bool stale_ = true;
  std::int64_t lastProbeNs_ = 0;
  int callsSinceClock_ = 0;
  std::int64_t paceNs_ = 0;          // where the flood's pace has come to
  std::int64_t stalledSinceNs_ = 0;  // the device has refused output since (0: it takes it)
  std::array<std::uint8_t, kTransmitCapacity> tx_{};
  std::size_t txHead_ = 0, txTail_ = 0;
  std::array<std::uint8_t, kReceiveCapacity> rx_{};
  std::size_t rxHead_ = 0, rxTail_ = 0;
};

class LineDriver final : public FossilDriver {
 public:
  LineDriver(std::function<void()> onStandardStreams, std::function<void()> onActivated, Charset charset)
      : onStandardStreams_(std::move(onStandardStreams)),
        onActivated_(std::move(onActivated)),
        charset_(charset) {}

  void Interrupt(FossilRegisters& regs) override {
    Answer(regs);
    Publish();
  }

  void Answer(FossilRegisters& regs) {
    std::uint8_t port = static_cast<std::uint8_t>(regs.DX + 1);
    Line* line = lines_[port].get();
    // Every byte sent costs three status calls and one transmit: those two
    // stay on a short path of their own, the rest goes the long way.
    if (line && regs.AH() == 0x03) return line->Status(regs);
    if (line && regs.AH() == 0x01) {
      line->Transmit(regs.AL());
      return line->Status(regs);
    }
    OtherFunction(regs, port, line);
  }

  [[gnu::noinline]] void OtherFunction(FossilRegisters& regs, std::uint8_t port, Line* line) {
    switch (regs.AH()) {
      case 0x00:  // set line; on a port never activated (local mode) nothing
        if (line) line->SetLine(regs.AL());
        break;
      case 0x01:  // transmit with wait; answers the status like the resident driver
        if (line) {
          line->Transmit(regs.AL());
          line->Status(regs);
        }
        break;
      case 0x02:  // receive with wait
        regs.AX = line ? line->Receive() : 0;
        break;
      case 0x03:  // status
        if (line) {
          line->Status(regs);
        } else {
          regs.AX = kAhRoomToSend << 8;  // no carrier; anything sent is dropped
        }
        break;
      case 0x04:  // activate
        if (Activate(port)) {
          regs.AX = kFossilSignature;
          if (onActivated_) onActivated_();
        }
        break;
      default:  // functions we do not offer
        break;
    }
  }

  bool Flush(int timeoutMs) override {
    const std::int64_t deadline = DeadlineAfter(timeoutMs);
    bool empty = true;
    for (auto& line : lines_)
      if (line) empty = line->Flush(deadline) && empty;
    Publish();
    return empty;
  }
  int WaitFd() const override { return current_ ? current_->InputFd() : -1; }
  int WaitTimeoutMs() const override { return current_ ? current_->WaitTimeoutMs() : -1; }
  void WaitToSend(int timeoutMs) override {
    if (current_) current_->WaitToSend(timeoutMs);
    Publish();
  }
  std::int64_t StalledMs() const override { return current_ ? current_->StalledMs() : 0; }
  void Release() override {
    for (auto& line : lines_)
      if (line) line->Release();
  }
  std::string Failure() const override { return failure_; }

 private:
  void Publish() {
    if (current_)
      current_->Publish(Ready, currentDx_);
    else
      Ready.Dx = FossilReadyAnswers::kNoPort;
  }

  bool Activate(std::uint8_t port) {
    failure_.clear();
    if (port == 0) return false;
    if (!lines_[port]) {
      const std::optional<std::string> named = CallerLine(port);
      const std::optional<LineSetting> setting = PortSetting(port);
      if (!setting) {
        failure_ = '"';
        failure_ += named.value_or(std::string());
        failure_ += "\" names no line";
        return false;
      }
      switch (setting->What) {
        case LineSetting::Kind::StandardStreams: lines_[port] = Line::OpenStandardStreams(); break;
        case LineSetting::Kind::Descriptor:
          lines_[port] = Line::OpenHanded(setting->Fd, setting->Telnet);
          break;
        case LineSetting::Kind::Connect:
          lines_[port] = Line::Connect(setting->Host, setting->Port, setting->Telnet);
          break;
        case LineSetting::Kind::Device: lines_[port] = Line::OpenDevice(setting->Path); break;
      }
      if (!lines_[port]) {
        failure_ = WhyNot(*setting, errno);
        return false;
      }
      if (charset_ != Charset::Cp437) lines_[port]->UseCharset(charset_);
      if (OnStandardStreams(*setting) && onStandardStreams_) onStandardStreams_();
    }
    current_ = lines_[port].get();
    currentDx_ = static_cast<std::uint16_t>(port - 1);
    return true;
  }

  // What the setting tried and why it is no line, the errno of its open.
  static std::string WhyNot(const LineSetting& setting, int err) {
    switch (setting.What) {
      case LineSetting::Kind::StandardStreams:
        return "the standard streams (stdio): not open for reading and writing";
      case LineSetting::Kind::Descriptor: {
        const std::string what =
            std::string(setting.Telnet ? "telnet:" : "") + "fd:" + std::to_string(setting.Fd);
        if (fcntl(setting.Fd, F_GETFD) < 0) return what + ": " + std::strerror(errno);
        if (setting.Telnet && isatty(setting.Fd) == 1)
          return what + ": a terminal, and telnet needs a socket";
        return what + ": no connected stream socket or terminal open for reading and writing";
      }
      case LineSetting::Kind::Connect:
        return std::string(setting.Telnet ? "telnet:" : "") + "tcp:" + setting.Host + ":" + setting.Port +
               ": " + std::strerror(err);
      case LineSetting::Kind::Device: return setting.Path + ": " + std::strerror(err);
    }
    return {};
  }

  // The caller's line the door's start names for the port, else the serial
  // port of that number.
  std::optional<LineSetting> PortSetting(std::uint8_t port) const {
    if (const std::optional<std::string> line = CallerLine(port)) return ParseLineSetting(*line);
    LineSetting serial;
    serial.Path = "/dev/ttyS" + std::to_string(port - 1);
    return serial;
  }

  std::function<void()> onStandardStreams_;
  std::function<void()> onActivated_;
  Charset charset_;
  std::string failure_;  // of the last activation, when it failed
  std::array<std::unique_ptr<Line>, 256> lines_;
  Line* current_ = nullptr;
  std::uint16_t currentDx_ = 0;
};

}  // namespace

std::unique_ptr<FossilDriver> MakeLineDriver(std::function<void()> onStandardStreams,
                                             std::function<void()> onActivated, Charset charset) {
  return std::make_unique<LineDriver>(std::move(onStandardStreams), std::move(onActivated), charset);
}

}  // namespace ashtrek::linux_platform
