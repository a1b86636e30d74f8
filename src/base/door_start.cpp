/*
 * Gathers the door's environment settings into one record and picks the caller's line from three
 * shared records: Start, then Settings, then Session. All three must be filled before CallerLine
 * is asked, or a later source answers.
 */
#include "base/door_start.h"

#include <cstdlib>

#include "base/numbers.h"
#include "base/session_state.h"
#include "base/text.h"

namespace ashtrek {

DoorStart Start;
DoorSettings Settings;

namespace {

// A variable set to nothing gives an empty string, not nullopt, so an empty port setting still
// counts as named and keeps CallerLine from reaching HandedLine.
std::optional<std::string> Setting(const std::string& name) {
  if (const char* value = std::getenv(name.c_str())) return std::string(value);
  return std::nullopt;
}

// "0" stays 0, while "-5" or "abc" gives 10.
std::int32_t IdleMinutes(const std::optional<std::string>& value) {
  if (!value) return DoorSettings::kDefaultIdleMinutes;
  int error = 0;
  const std::int32_t minutes = TextToInt(Text(*value), error);
  return error != 0 || minutes < 0 ? DoorSettings::kDefaultIdleMinutes : minutes;
}

}  // namespace

DoorSettings ReadDoorSettings() {
  DoorSettings settings;
  for (std::size_t port = 0; port < settings.PortLines.size(); ++port)
    settings.PortLines[port] = Setting("ASHTREK_COM" + std::to_string(port));
  settings.DropFile = Setting("ASHTREK_DROPFILE").value_or("");
  settings.BoardName = Setting("ASHTREK_BOARD_NAME").value_or("");
  settings.IdleMinutes = IdleMinutes(Setting("ASHTREK_IDLE_MINUTES"));
  settings.Charset = Setting("ASHTREK_CHARSET");
  return settings;
}

// Wraps modulo 256 (257 gives 1, -1 gives 255), so the result always fits PortLines' 256 entries.
std::uint8_t DriverPort(std::int32_t port) { return static_cast<std::uint8_t>(port); }

std::optional<std::string> NamedLine(std::uint8_t port) {
  if (Start.Line) return Start.Line;
  return Settings.PortLines[port];
}

std::optional<std::string> CallerLine(std::uint8_t port) {
  if (std::optional<std::string> named = NamedLine(port)) return named;
  return Session.HandedLine;
}

}  // namespace ashtrek
