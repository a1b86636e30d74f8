#include "platform/telnet_codec.h"

#include <libtelnet.h>

namespace ashtrek::linux_platform {
namespace {

// What the door does (us) and lets the caller do (him); every other option
// is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// More than any terminal type's name (RFC 1091 allows 40 characters) is
// not kept.
constexpr std::size_t kLongestTypeSub = 64;

}  // namespace

TelnetCodec::TelnetCodec() {
  telnet_ = telnet_init(kOptions, &TelnetCodec::OnEvent, 0, this);
  if (!telnet_) {
    broken_ = true;
    return;
  }
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
}

TelnetCodec::~TelnetCodec() {
  if (telnet_) telnet_free(telnet_);
}

std::size_t TelnetCodec::Receive(const std::uint8_t* bytes, std::size_t n, std::uint8_t* data,
                                 std::size_t capacity) {
  data_ = data;
  dataLen_ = 0;
  dataCapacity_ = capacity;
  for (std::size_t i = 0; i < n && !broken_; ++i) {
    const std::uint8_t b = bytes[i];
    switch (in_) {
      case In::Data:
        if (b == TELNET_IAC)
          in_ = In::Command;
        else
          Data(b);
        break;
      case In::Command: Command(b); break;
      case In::Option: {
        // libtelnet sees nothing but whole negotiations, so it never holds
        // a part of one or any data between calls.
        const char negotiation[] = {static_cast<char>(TELNET_IAC), static_cast<char>(verb_),
                                    static_cast<char>(b)};
        telnet_recv(telnet_, negotiation, sizeof negotiation);
        in_ = In::Data;
        break;
      }
      case In::SubOption:
        subEmpty_ = true;
        if (b == TELNET_IAC) {
          subOption_ = -1;  // no option: the IAC belongs to what comes next
          in_ = In::SubIac;
        } else {
          subOption_ = b;
          typeSub_.clear();
          in_ = In::Sub;
        }
        break;
      case In::Sub:
        if (b == TELNET_IAC)
          in_ = In::SubIac;
        else
          SubByte(b);
        break;
      case In::SubIac:
        if (b == TELNET_IAC) {  // an FFh of the contents
          SubByte(b);
          in_ = In::Sub;
        } else if (b == TELNET_SE) {
          in_ = In::Data;
          SubEnded();
        } else {
          Command(b);  // the sub-negotiation broken off by a command
        }
        break;
    }
  }
  data_ = nullptr;
  return dataLen_;
}

void TelnetCodec::SubByte(std::uint8_t b) {
  subEmpty_ = false;
  if (subOption_ == TELNET_TELOPT_TTYPE && typeAnswer_ == TypeAnswer::Awaited &&
      typeSub_.size() < kLongestTypeSub)
    typeSub_.push_back(static_cast<char>(b));
}

void TelnetCodec::SubEnded() {
  if (subOption_ == TELNET_TELOPT_COMPRESS2 && subEmpty_) broken_ = true;
  // The terminal type: IS and the name.
  if (subOption_ == TELNET_TELOPT_TTYPE && typeAnswer_ == TypeAnswer::Awaited && !typeSub_.empty() &&
      static_cast<std::uint8_t>(typeSub_[0]) == TELNET_TTYPE_IS) {
    terminalType_ = typeSub_.substr(1);
    typeAnswer_ = TypeAnswer::Given;
  }
}

void TelnetCodec::AskTerminalType() {
  if (!telnet_ || typeAnswer_ != TypeAnswer::NotAsked) return;
  typeAnswer_ = TypeAnswer::Awaited;
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
}

std::optional<std::string> TelnetCodec::TerminalType() const {
  if (typeAnswer_ == TypeAnswer::Awaited) return std::nullopt;
  return terminalType_;
}

void TelnetCodec::Send(const std::uint8_t* bytes, std::size_t n) {
  if (telnet_ && n > 0) telnet_send(telnet_, reinterpret_cast<const char*>(bytes), n);
}

void TelnetCodec::Sent(std::size_t n) {
  outHead_ += n;
  if (outHead_ >= out_.size()) {
    out_.clear();
    outHead_ = 0;
  } else if (outHead_ >= 4096 && outHead_ * 2 >= out_.size()) {
    out_.erase(0, outHead_);
    outHead_ = 0;
  }
}

void TelnetCodec::Data(std::uint8_t b) {
  if (afterCr_ && (b == 0x00 || b == 0x0A)) {
    afterCr_ = false;
    return;
  }
  afterCr_ = b == 0x0D;
  if (dataLen_ < dataCapacity_) data_[dataLen_++] = b;
}

void TelnetCodec::Command(std::uint8_t b) {
  switch (b) {
    case TELNET_IAC:
      Data(0xFF);
      in_ = In::Data;
      break;
    case TELNET_WILL:
    case TELNET_WONT:
    case TELNET_DO:
    case TELNET_DONT:
      verb_ = b;
      in_ = In::Option;
      break;
    case TELNET_SB: in_ = In::SubOption; break;
    default: in_ = In::Data; break;  // any other command is nothing for the door
  }
}

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* event, void* user) {
  // libtelnet's answers go onto the socket. Of its other events only the
  // caller's agreement to send its terminal type, when asked for, and the
  // taking back of it matter: the negotiations are settled by its rules,
  // and its warnings fill in only some of their fields (Debian's 0.21
  // never sets the error code), so none is read.
  auto* self = static_cast<TelnetCodec*>(user);
  switch (event->type) {
    case TELNET_EV_SEND: self->out_.append(event->data.buffer, event->data.size); break;
    case TELNET_EV_WILL:
      if (event->neg.telopt == TELNET_TELOPT_TTYPE && self->typeAnswer_ == TypeAnswer::Awaited)
        telnet_ttype_send(self->telnet_);
      break;
    case TELNET_EV_WONT:
      if (event->neg.telopt == TELNET_TELOPT_TTYPE && self->typeAnswer_ == TypeAnswer::Awaited)
        self->typeAnswer_ = TypeAnswer::Refused;
      break;
    default: break;
  }
}

}  // namespace ashtrek::linux_platform
