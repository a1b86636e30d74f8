#include "game/caption.h"

#include <cstdint>

#include "door/ansi_codes.h"
#include "door/door_io.h"
#include "machine/console.h"

namespace ashtrek {

namespace {

constexpr std::int16_t kCaptionRow = 12;

// One copy of the sentence at its place, in one colour.
void DrawCopy(const Text& text, std::int16_t column, std::int16_t colour) {
  DoorWrite(CursorCode(column, kCaptionRow));
  DoorWrite(ColourCode(colour));
  DoorWrite(text);
}

}  // namespace

void ShowCaption(const Text& text) {
  const auto length = static_cast<std::int16_t>(text.size());
  auto column = static_cast<std::int16_t>(40 - length / 2);
  // A sentence as wide as the screen or wider starts at its left edge.
  if (column < 1) column = 1;

  DoorWrite(kFormFeed);
  DrawCopy(text, column, 9);
  ClockDelay(static_cast<std::uint32_t>(length) * 20 + 1000);
  DrawCopy(text, column, 1);
  ClockDelay(150);
  DrawCopy(text, column, 8);
  DoorWrite(ColourCode(7));
  ClockDelay(150);
}

}  // namespace ashtrek
