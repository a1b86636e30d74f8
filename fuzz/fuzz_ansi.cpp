// The local ANSI emulator fed any byte stream.
//
// Input: byte 0 picks the console window, byte 1 the way the stream is cut
// into texts, the rest is the stream. The stream goes through
// LocalAnsiWrite twice on a fresh machine each time: once in texts of up to
// 255 bytes, checking the console and the emulator's record after each
// text, and once one byte per text, the way a screen file arrives. Both
// runs must end in the same state, nothing outside the window may ever
// change, and the record must always agree with the reference model.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "check.h"
#include "door/ansi.h"
#include "headless_machine.h"
#include "machine/console.h"
#include "reference_ansi.h"

namespace {

using namespace ashtrek;

struct Window {
  int X1, Y1, X2, Y2;
};

// The whole screen, the game's window above the status bar, an odd inner
// window, and a single cell.
constexpr std::array<Window, 4> kWindows{{
    {1, 1, 80, 25},
    {1, 1, 80, 23},
    {11, 4, 50, 17},
    {80, 25, 80, 25},
}};

bool IsParamChar(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ';' || b == '['; }

bool InsideWindow(const ConsoleScreen& s, int x, int y) {
  return x >= s.WindowLeft() && x <= s.WindowRight() && y >= s.WindowTop() && y <= s.WindowBottom();
}

struct Snapshot {
  std::array<std::array<Cell, ConsoleScreen::kColumns>, ConsoleScreen::kRows> Cells;
  int CursorX, CursorY;
  std::uint8_t Attr;
  AnsiState Record;

  static Snapshot Take() {
    Snapshot s;
    const ConsoleScreen& screen = TheMachine().Screen;
    for (int y = 1; y <= ConsoleScreen::kRows; ++y)
      for (int x = 1; x <= ConsoleScreen::kColumns; ++x) s.Cells[y - 1][x - 1] = screen.At(x, y);
    s.CursorX = screen.CursorX();
    s.CursorY = screen.CursorY();
    s.Attr = screen.TextAttr();
    s.Record = Ansi;
    return s;
  }
};

void CheckInvariants(const Window& w, const Snapshot& before, bool& colourSet) {
  const ConsoleScreen& s = TheMachine().Screen;
  FUZZ_CHECK(
      s.WindowLeft() == w.X1 && s.WindowTop() == w.Y1 && s.WindowRight() == w.X2 && s.WindowBottom() == w.Y2,
      "window moved to %d,%d-%d,%d", s.WindowLeft(), s.WindowTop(), s.WindowRight(), s.WindowBottom());
  FUZZ_CHECK(1 <= s.WindowLeft() && s.WindowLeft() <= s.WindowRight() &&
                 s.WindowRight() <= ConsoleScreen::kColumns && 1 <= s.WindowTop() &&
                 s.WindowTop() <= s.WindowBottom() && s.WindowBottom() <= ConsoleScreen::kRows,
             "window %d,%d-%d,%d off the screen", s.WindowLeft(), s.WindowTop(), s.WindowRight(),
             s.WindowBottom());
  FUZZ_CHECK(InsideWindow(s, s.CursorX(), s.CursorY()), "cursor %d,%d outside the window", s.CursorX(),
             s.CursorY());
  FUZZ_CHECK(s.Column() == s.CursorX() - s.WindowLeft() + 1 && s.Row() == s.CursorY() - s.WindowTop() + 1,
             "window-relative cursor %d,%d disagrees with %d,%d", s.Column(), s.Row(), s.CursorX(),
             s.CursorY());
  for (int y = 1; y <= ConsoleScreen::kRows; ++y)
    for (int x = 1; x <= ConsoleScreen::kColumns; ++x)
      if (!InsideWindow(s, x, y))
        FUZZ_CHECK(s.At(x, y) == before.Cells[y - 1][x - 1], "cell %d,%d outside the window changed", x, y);

  FUZZ_CHECK(Ansi.ParamText.size() <= kParamCapacity, "ParamText of %zu bytes", Ansi.ParamText.size());
  FUZZ_CHECK(Ansi.InEscape || Ansi.ParamText.empty(), "ParamText \"%s\" outside a sequence",
             Ansi.ParamText.str().c_str());
  for (std::size_t i = 0; i < Ansi.ParamText.size(); ++i)
    FUZZ_CHECK(IsParamChar(Ansi.ParamText[i]), "ParamText holds byte %u", Ansi.ParamText[i]);
  // 15 from the reset until a colour code sets one of 0-7; never 15 again.
  FUZZ_CHECK((Ansi.Foreground >= 0 && Ansi.Foreground <= 7) || (!colourSet && Ansi.Foreground == 15),
             "Foreground %d", Ansi.Foreground);
  if (Ansi.Foreground != 15) colourSet = true;
  FUZZ_CHECK(Ansi.Background >= 0 && Ansi.Background <= 7, "Background %d", Ansi.Background);
  unsigned char boldByte;
  std::memcpy(&boldByte, &Ansi.Bold, 1);
  FUZZ_CHECK(boldByte <= 1, "Bold holds %u", boldByte);
}

void CheckRecord(const reference::AnsiRecord& model, std::size_t fed) {
  FUZZ_CHECK(Ansi.InEscape == model.InEscape && Ansi.ParamText.str() == model.ParamText,
             "after %zu bytes: sequence open %d \"%s\", the model %d \"%s\"", fed, Ansi.InEscape,
             Ansi.ParamText.str().c_str(), model.InEscape, model.ParamText.c_str());
  FUZZ_CHECK(Ansi.Column == model.Column && Ansi.Row == model.Row,
             "after %zu bytes: column %d row %d, the model %d %d", fed, Ansi.Column, Ansi.Row, model.Column,
             model.Row);
  FUZZ_CHECK(Ansi.SavedColumn == model.SavedColumn && Ansi.SavedRow == model.SavedRow,
             "after %zu bytes: saved column %d row %d, the model %d %d", fed, Ansi.SavedColumn, Ansi.SavedRow,
             model.SavedColumn, model.SavedRow);
  FUZZ_CHECK(
      Ansi.Foreground == model.Foreground && Ansi.Background == model.Background && Ansi.Bold == model.Bold,
      "after %zu bytes: colours %d/%d bold %d, the model %d/%d bold %d", fed, Ansi.Foreground,
      Ansi.Background, Ansi.Bold, model.Foreground, model.Background, model.Bold);
}

// One run on a fresh machine; `pieceSeed` 0 means one byte per text.
Snapshot Feed(const Window& w, std::string_view stream, std::uint8_t pieceSeed) {
  headless::HeadlessMachine machine;
  ConsoleSetWindow(w.X1, w.Y1, w.X2, w.Y2);
  const Snapshot start = Snapshot::Take();
  bool colourSet = false;
  reference::AnsiRecord model;
  std::size_t at = 0;
  for (std::size_t k = 0; at < stream.size(); ++k) {
    std::size_t size = 1;
    if (pieceSeed != 0) size = 1 + (static_cast<std::size_t>(pieceSeed) * (k + 1) * 37) % Text::kMax;
    size = std::min(size, stream.size() - at);
    const std::string_view piece = stream.substr(at, size);
    LocalAnsiWrite(Text(piece));
    model.Feed(piece);
    at += size;
    if (pieceSeed != 0 || at == stream.size()) {
      CheckInvariants(w, start, colourSet);
      CheckRecord(model, at);
    }
  }
  return Snapshot::Take();
}

bool SameRecord(const AnsiState& a, const AnsiState& b) {
  return a.InEscape == b.InEscape && a.ParamText == b.ParamText && a.Column == b.Column && a.Row == b.Row &&
         a.SavedColumn == b.SavedColumn && a.SavedRow == b.SavedRow && a.Foreground == b.Foreground &&
         a.Background == b.Background && a.Bold == b.Bold;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Window& w = kWindows[data[0] % kWindows.size()];
  const std::uint8_t pieceSeed = static_cast<std::uint8_t>(data[1] | 1);
  const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

  const Snapshot pieces = Feed(w, stream, pieceSeed);
  const Snapshot bytes = Feed(w, stream, 0);

  FUZZ_CHECK(SameRecord(pieces.Record, bytes.Record),
             "record differs between texts of up to 255 bytes and one byte per text: "
             "column %d/%d row %d/%d",
             pieces.Record.Column, bytes.Record.Column, pieces.Record.Row, bytes.Record.Row);
  FUZZ_CHECK(pieces.CursorX == bytes.CursorX && pieces.CursorY == bytes.CursorY && pieces.Attr == bytes.Attr,
             "console cursor or colours differ with the cut of the stream");
  for (int y = 0; y < ConsoleScreen::kRows; ++y)
    for (int x = 0; x < ConsoleScreen::kColumns; ++x)
      FUZZ_CHECK(pieces.Cells[y][x] == bytes.Cells[y][x], "cell %d,%d differs with the cut of the stream",
                 x + 1, y + 1);
  return 0;
}
