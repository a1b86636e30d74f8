#include "platform/telnet_codec.h"

#include <libtelnet.h>

#include <cstring>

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
  if (broken_ || n == 0) return 0;
  data_ = data;
  dataLen_ = 0;
  dataCapacity_ = capacity;
  telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), n);
  data_ = nullptr;
  return dataLen_;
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

void TelnetCodec::Data(const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (afterCr_ && (b == 0x00 || b == 0x0A)) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = b == 0x0D;
    if (!data_ || dataLen_ == dataCapacity_) {
      broken_ = true;  // more data than bytes came in: only a compressed stream does that
      return;
    }
    data_[dataLen_++] = b;
  }
}

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* event, void* user) {
  auto* self = static_cast<TelnetCodec*>(user);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (!self->broken_ && !self->inLongSb_) self->Data(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WARNING:
      // libtelnet gives up on a sub-negotiation longer than it keeps and
      // reads the rest as data: that rest is dropped up to its IAC SE.
      // (Debian's libtelnet 0.21 leaves the error code 0; the warning comes
      // from its buffer function.)
      if (event->error.errcode == TELNET_EOVERFLOW ||
          (event->error.func && std::strcmp(event->error.func, "_buffer_byte") == 0))
        self->inLongSb_ = true;
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_SE) self->inLongSb_ = false;
      break;
    case TELNET_EV_SEND: self->out_.append(event->data.buffer, event->data.size); break;
    case TELNET_EV_COMPRESS:
      if (event->compress.state) self->broken_ = true;
      break;
    default:
      // Commands, negotiations, sub-negotiations, warnings: nothing for the
      // door. libtelnet has answered what needs an answer.
      break;
  }
}

}  // namespace ashtrek::linux_platform
