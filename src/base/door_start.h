// How the door was started: its command line and its settings in the
// environment, each worked out once at start-up, and the caller's line that
// the start, the settings and the drop file name between them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ashtrek {

struct DoorStart {
  // No argument at all sets nothing; a local session; a door start; the
  // usage or the version asked for, which start no session.
  enum class Kind { Nothing, Local, Door, Help, Version };
  Kind What = Kind::Nothing;
  // A door start's port, 1 for the first.
  std::int16_t Port = 0;
  // The line speed as given: "0" leaves it to the drop file, anything that
  // is no number is 19200.
  std::string Speed;
  // The drop file the command line names; empty when it names none.
  std::string DropFile;
  // The caller's line an option names, a setting as ASHTREK_COM<n> takes it.
  std::optional<std::string> Line;
};

// The door's start, set once at start-up (empty before).
extern DoorStart Start;

// What the board sets in the door's environment, as the door reads it.
struct DoorSettings {
  // ASHTREK_COM<n>, the caller's line of port n, for the ports 0 to 255.
  std::array<std::optional<std::string>, 256> PortLines;
  // ASHTREK_DROPFILE; empty when unset.
  std::string DropFile;
  // ASHTREK_BOARD_NAME, the board's name whatever the drop file says;
  // empty when unset.
  std::string BoardName;
  // ASHTREK_IDLE_MINUTES, a door session's inactivity limit: 0 for none,
  // kDefaultIdleMinutes when unset or no count of minutes.
  static constexpr std::int32_t kDefaultIdleMinutes = 10;
  std::int32_t IdleMinutes = kDefaultIdleMinutes;
  // ASHTREK_CHARSET as set, for the platform to read (none when unset).
  std::optional<std::string> Charset;
};

// Reads the settings from the environment: the one place the door does.
DoorSettings ReadDoorSettings();

// The door's settings, read once at start-up (the defaults before).
extern DoorSettings Settings;

// The port the line driver is asked for a port number of the start or the
// drop file: its low eight bits, as the driver's calls carry it.
std::uint8_t DriverPort(std::int32_t port);

// The line the sysop names for port n: an option's, else ASHTREK_COM<n>;
// none when neither names one.
std::optional<std::string> NamedLine(std::uint8_t port);
// The caller's line on port n: the one named, else the one the drop file
// handed over; none leaves it to the serial port of that number.
std::optional<std::string> CallerLine(std::uint8_t port);

}  // namespace ashtrek
