// The telnet protocol on a caller's socket, spoken through libtelnet.
//
// The door offers and asks for binary transmission both ways, suppresses
// go-ahead both ways and does the echoing itself (so the caller's terminal
// echoes nothing). Whatever the caller negotiates or sub-negotiates is
// answered by the protocol's rules and never reaches the door as data; the
// door's bytes go out with every FFh doubled, so all 256 values arrive
// unchanged. A CR from the caller followed by NUL or LF is one CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace ashtrek::linux_platform {

class TelnetCodec {
 public:
  TelnetCodec();  // queues the door's opening negotiation
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // Takes bytes from the socket: the caller's data goes to data (at most
  // capacity bytes; never more than came in), answers to the socket queue.
  // Returns how many data bytes were stored.
  std::size_t Receive(const std::uint8_t* bytes, std::size_t n, std::uint8_t* data, std::size_t capacity);
  // The door's bytes, queued for the socket.
  void Send(const std::uint8_t* bytes, std::size_t n);

  // What waits to go onto the socket, and the removal of what went.
  std::string_view Outgoing() const { return std::string_view(out_).substr(outHead_); }
  void Sent(std::size_t n);

  // The caller began something that was never agreed to (compressing what
  // it sends): nothing more it sends can be read.
  bool Broken() const { return broken_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* user);
  void Data(const char* bytes, std::size_t n);

  telnet_t* telnet_ = nullptr;
  std::string out_;
  std::size_t outHead_ = 0;
  std::uint8_t* data_ = nullptr;  // where Receive stores the caller's data
  std::size_t dataLen_ = 0, dataCapacity_ = 0;
  bool afterCr_ = false;
  bool inLongSb_ = false;  // inside a sub-negotiation libtelnet stopped keeping
  bool broken_ = false;
};

}  // namespace ashtrek::linux_platform
