// The telnet protocol on a caller's socket.
//
// The door offers and asks for binary transmission both ways, suppresses
// go-ahead both ways and does the echoing itself (so the caller's terminal
// echoes nothing). Whatever the caller negotiates or sub-negotiates is
// answered by the protocol's rules and never reaches the door as data; the
// door's bytes go out with every FFh doubled, so all 256 values arrive
// unchanged. A CR from the caller followed by NUL or LF is one CR.
//
// The caller's bytes are split here: data, IAC IAC (one FFh), commands
// (IAC and one byte), negotiations (IAC, verb, option) and sub-negotiations
// (IAC SB, the option, up to IAC SE). Only the negotiations go on to
// libtelnet, whole, for its answers by the rules of RFC 1143. Broken input
// costs the caller no keys beyond itself: a sub-negotiation also ends at
// the first IAC in it that is no doubled FFh (IAC SB IAC SE has no option
// and ends there), and that IAC begins a command of its own. Whatever a
// sub-negotiation holds, and however long it runs, is dropped; one that
// never ends takes everything up to the caller's next command.
//
// Asked to, the codec also learns the caller's terminal type
// (TERMINAL-TYPE): it asks the caller to do the option and, once the
// caller agrees, to send its type, and keeps the first one sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

  // Takes bytes from the socket: the caller's data goes to data (never more
  // than came in; with less capacity the rest is lost), answers to the
  // socket queue. Returns how many data bytes were stored.
  std::size_t Receive(const std::uint8_t* bytes, std::size_t n, std::uint8_t* data, std::size_t capacity);
  // The door's bytes, queued for the socket.
  void Send(const std::uint8_t* bytes, std::size_t n);

  // What waits to go onto the socket, and the removal of what went.
  std::string_view Outgoing() const { return std::string_view(out_).substr(outHead_); }
  void Sent(std::size_t n);

  // The caller began something that was never agreed to (compressing what
  // it sends, which it starts with exactly IAC SB COMPRESS2 IAC SE):
  // nothing more it sends can be read.
  bool Broken() const { return broken_; }

  // Asks the caller's terminal for its type: DO TERMINAL-TYPE, and the
  // request to send it (SEND) once the caller will.
  void AskTerminalType();
  // The type the terminal answered with (IS); empty when it was never
  // asked or took its agreement back; none while the answer is awaited
  // (also after a plain refusal, which libtelnet takes without a word).
  std::optional<std::string> TerminalType() const;

 private:
  // Where the caller's stream stands: in data, after an IAC, before a
  // negotiation's option, before a sub-negotiation's option, in its
  // contents, after an IAC in them.
  enum class In : std::uint8_t { Data, Command, Option, SubOption, Sub, SubIac };

  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* user);
  void Data(std::uint8_t b);
  void Command(std::uint8_t b);  // the byte after an IAC in data, or after one breaking off a sub-negotiation
  void SubByte(std::uint8_t b);  // a byte of a sub-negotiation's contents
  void SubEnded();               // at its IAC SE

  telnet_t* telnet_ = nullptr;
  std::string out_;
  std::size_t outHead_ = 0;
  std::uint8_t* data_ = nullptr;  // where Receive stores the caller's data
  std::size_t dataLen_ = 0, dataCapacity_ = 0;
  In in_ = In::Data;
  std::uint8_t verb_ = 0;  // of the negotiation waiting for its option
  int subOption_ = -1;     // of the sub-negotiation under way; -1 none
  bool subEmpty_ = true;   // nothing of its contents yet
  bool afterCr_ = false;
  bool broken_ = false;
  enum class TypeAnswer : std::uint8_t { NotAsked, Awaited, Given, Refused };
  TypeAnswer typeAnswer_ = TypeAnswer::NotAsked;
  std::string typeSub_;  // the contents of a TERMINAL-TYPE sub-negotiation, while awaited
  std::string terminalType_;
};

}  // namespace ashtrek::linux_platform
