// How the door was started: its command line, worked out once at start-up,
// and the caller's line that the start, the environment and the drop file
// name between them.
#pragma once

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

// The line the sysop names for port n: an option's, else ASHTREK_COM<n>;
// none when neither names one.
std::optional<std::string> NamedLine(std::uint8_t port);
// The caller's line on port n: the one named, else the one the drop file
// handed over; none leaves it to the serial port of that number.
std::optional<std::string> CallerLine(std::uint8_t port);

}  // namespace ashtrek
