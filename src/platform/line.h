// One caller's line on Linux: a device (a serial line, a pseudo-terminal,
// the standard streams, a socket with or without telnet, or anything else
// that reads and writes bytes) with the driver's buffers, answering the
// driver's status, transmit and receive for it.
//
// Output is buffered and written in blocks; status answers come from the
// line's own buffers and a probe of the device made at most every few
// milliseconds, so showing a large screen file costs few system calls. The
// status reports room to send while a whole text still fits, so that a
// text sent after a look at the status never waits inside the send: every
// wait for the device to take output is one the caller bounds (WaitToSend,
// Flush), and the line keeps how long the device has taken nothing
// (StalledMs) for the caller to judge.
// Input is read in blocks, each read from the device no sooner than the
// pace of a flood allows (ReadInput), which bounds what a caller who floods
// the line costs, whatever the line and however the caller sends. Every
// wait blocks in poll(); a hang-up, a SIGHUP or (on a serial line that
// reports its modem lines) a dropped DCD loses the carrier for good.
#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/text.h"
#include "machine/fossil_registers.h"
#include "platform/charset.h"
#include "platform/line_transport.h"
#include "platform/signals.h"

namespace ashtrek::linux_platform {

// Status answer bits.
inline constexpr std::uint8_t kAlCarrier = 0x80;
inline constexpr std::uint8_t kAhDataReady = 0x01;
inline constexpr std::uint8_t kAhRoomToSend = 0x20;
inline constexpr std::uint8_t kAhTransmitterEmpty = 0x40;

// The moment of the door's time (steady_clock.h) a wait of timeoutMs ends
// at (-1: never).
std::int64_t DeadlineAfter(int timeoutMs);

// Something the host must act on (SIGTERM or another ending signal, Ctrl-C
// as a signal or at the local keyboard) is pending: no wait of ours may
// keep it from doing so.
bool HostNeedsAttention();

class Line {
 public:
  static constexpr std::size_t kTransmitCapacity = 16384;
  // Room to send means room for a whole text.
  static constexpr std::size_t kRoomToSend = Text::kMax;
  static constexpr std::size_t kReceiveCapacity = 4096;
  // Output asks for the status twice a byte, so even the clock is
  // read only every so many calls.
  static constexpr int kStatusCallsPerClockCheck = 64;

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
  Line(int inFd, int outFd, bool owned, std::unique_ptr<LineTransport> transport = {}, bool socket = false);
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line();

  // Opens a named device without becoming its controlling process and
  // without waiting for a carrier. Null when it cannot be read and written.
  static std::unique_ptr<Line> OpenDevice(const std::string& path);
  // The standard input and output as they were handed over. Their flags are
  // left alone (the board shares them); every read and write is preceded by
  // a poll, so blocking descriptors work as well.
  static std::unique_ptr<Line> OpenStandardStreams();
  // A descriptor the board left open: a connected stream socket, or a
  // terminal (telnet on sockets only). Its flags are left alone.
  static std::unique_ptr<Line> OpenHanded(int fd, bool telnet);
  // A connection to the port the board opened for the door.
  static std::unique_ptr<Line> Connect(const std::string& host, const std::string& port, bool telnet);

  // The terminals go back to the modes they had when the line was first set
  // up: a board's pseudo-terminal or the sysop's own terminal is not left raw.
  // A line with modem control (a serial port) keeps its settings, so that
  // what is still queued for the caller goes out at the speed it was sent at.
  void Release();

  // Speaks the character set of the caller's terminal (charset_line.h);
  // what the caller typed while the door asked what the terminal is waits
  // to be received.
  void UseCharset(Charset charset);

  int InputFd() const { return inFd_; }
  int WaitTimeoutMs() const;

  // Sets up whichever side is a terminal; a pipe, a socket or a file has no
  // framing to set.
  void SetLine(std::uint8_t lineByte);

  // The status word (AX): carrier, data ready, room to send, transmitter
  // empty.
  void Status(FossilRegisters& regs) {
    if (!lost_ && (stale_ || HangupReceived() || ++callsSinceClock_ >= kStatusCallsPerClockCheck)) Refresh();
    std::uint8_t al = lost_ ? 0 : kAlCarrier;
    std::uint8_t ah = 0;
    if (rxHead_ < rxTail_) ah |= kAhDataReady;
    if (RoomToSend()) ah |= kAhRoomToSend;
    if (txHead_ == txTail_) ah |= kAhTransmitterEmpty;
    regs.AX = static_cast<std::uint16_t>(ah << 8 | al);
  }

  // Queues the byte, first writing to the device while the buffer is full.
  // Without a carrier the byte is dropped, and so it is while the buffer
  // stays full for a few seconds or the host has a signal to act on.
  void Transmit(std::uint8_t byte) {
    if (lost_) return;
    if (txTail_ == kTransmitCapacity) return TransmitWhenFull(byte);
    tx_[txTail_++] = byte;
  }

  // The next received byte; waits for one. 0 once the carrier is lost, or
  // when a signal the host must act on cuts the wait short.
  std::uint8_t Receive();

  // True when nothing is left to send.
  bool Flush(std::int64_t deadlineNs);

  void WaitToSend(int timeoutMs);

  // How long the device has refused output that waits for it.
  std::int64_t StalledMs() const;

  // Fills the driver's ready answers for this line, reached as port
  // dx + 1, under the contract written at FossilReadyAnswers
  // (machine/fossil_registers.h): while the carrier is up, the device has
  // been looked at lately and no output is partly written, status,
  // transmit and receive are answered from the line's own buffers until
  // the next look at the clock is due.
  void Publish(FossilReadyAnswers& ready, std::uint16_t dx);

 private:
  enum class Wait { Ready, Lost, GaveUp };
  // What a drain writes: everything, or until there is room to send.
  enum class Until { All, Room };

  struct SavedModes {
    int Fd = -1;
    termios Modes{};
  };

  // The status is due a fresh look at the device (or the hang-up flag).
  [[gnu::noinline]] void Refresh();
  [[gnu::noinline]] void TransmitWhenFull(std::uint8_t byte);

  void SetTerminal(std::size_t side, int fd, std::uint8_t lineByte);
  bool WatchesDcd() const { return modemLines_; }
  bool RoomToSend() const {
    return lost_ || txTail_ + kRoomToSend <= kTransmitCapacity || HostNeedsAttention();
  }
  bool Pending() const { return txHead_ < txTail_ || transport_->Holding(); }
  void LoseCarrier();
  bool DcdUp() const;
  void PaceFlood();
  void ChargeRead(std::size_t taken, std::int64_t cpuNs);
  void Probe();
  short InputEvents() const;
  void ReadInput();
  void Drain(Until until, std::int64_t deadlineNs);
  void NoteRefused();
  Wait WaitFor(int fd, short events, std::int64_t deadlineNs);

  int inFd_, outFd_;
  bool owned_;
  bool socket_;
  int ownWriter_ = -1;  // the output's file opened again, not to block
  std::unique_ptr<LineTransport> transport_;
  bool isTty_ = false;
  bool modemLines_ = false;
  std::array<SavedModes, 2> saved_{};  // the input's and the output's terminal
  bool blockingOutput_ = false;
  // Written through the line's own plain transport without blocking: a
  // write takes less than it is offered only when the device is full.
  bool plainWrites_ = false;
  bool full_ = false;  // the last write, after a wait for room, filled the device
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

}  // namespace ashtrek::linux_platform
