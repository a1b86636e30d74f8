// What a port's device setting (ASHTREK_COM<n>) names: a device to open,
// the standard streams ("stdio"), a descriptor the board left open
// ("fd:N"), or a port to connect to ("tcp:HOST:PORT"); the last two also
// with "telnet:" in front, for a socket that carries the telnet protocol.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ashtrek::linux_platform {

struct LineSetting {
  enum class Kind { Device, StandardStreams, Descriptor, Connect };
  Kind What = Kind::Device;
  bool Telnet = false;
  std::string Path;        // Device
  int Fd = -1;             // Descriptor
  std::string Host, Port;  // Connect: the host without brackets, the port's digits
};

// None when the setting names no line that could be opened at all (a
// descriptor that is no number, a port out of range, telnet on a device).
std::optional<LineSetting> ParseLineSetting(std::string_view setting);

// The line is the door's standard input or output: "stdio", or a descriptor
// of the same file as either (the socket inetd hands over as descriptor 0).
bool OnStandardStreams(const LineSetting& setting);

}  // namespace ashtrek::linux_platform
