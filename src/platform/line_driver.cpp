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
// (line_setting.h). Port 0 has no device. Each activated port is a Line
// (line.h), which keeps the buffers and answers status, transmit and
// receive; the driver picks the port, answers the other functions, and keeps
// its ready answers filled for the active line.
#include "platform/line_driver.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/door_start.h"
#include "machine/fossil_registers.h"
#include "platform/line.h"
#include "platform/line_setting.h"

namespace ashtrek::linux_platform {
namespace {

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
