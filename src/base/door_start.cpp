#include "base/door_start.h"

#include <cstdlib>

#include "base/session_state.h"

namespace ashtrek {

DoorStart Start;

std::optional<std::string> NamedLine(std::uint8_t port) {
  if (Start.Line) return Start.Line;
  const std::string name = "ASHTREK_COM" + std::to_string(port);
  if (const char* setting = std::getenv(name.c_str())) return std::string(setting);
  return std::nullopt;
}

std::optional<std::string> CallerLine(std::uint8_t port) {
  if (std::optional<std::string> named = NamedLine(port)) return named;
  return Session.HandedLine;
}

}  // namespace ashtrek
