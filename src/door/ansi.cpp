// The local ANSI emulator. Each byte either starts a sequence (ESC), adds a
// parameter character to the open sequence, ends it with a final byte that
// a small handler acts on, or is plain text for the console.
//
// The emulator keeps its own idea of the cursor (Ansi.Column, Ansi.Row) on
// an 80 x 25 screen. The console may disagree with it (its window is
// smaller, it wraps on its own); the record is what the relative moves,
// save/restore and erase-line work from.
#include "door/ansi.h"

#include <string_view>

#include "base/control_bytes.h"
#include "base/numbers.h"
#include "base/pc_colours.h"
#include "machine/console.h"

namespace ashtrek {
namespace {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// Wraps a value into the record's signed 16-bit fields.
std::int16_t Low16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }
std::uint8_t Low8(int value) { return static_cast<std::uint8_t>(value); }

bool IsParamChar(std::uint8_t b) { return (b >= '0' && b <= '9') || IsParamSeparator(b); }

// A byte that plain text shows as a glyph (BEL included): anything but BS,
// TAB, LF, FF, CR and ESC.
constexpr std::uint32_t kNotGlyphs = 1u << 8 | 1u << 9 | 1u << 10 | 1u << 12 | 1u << 13 | 1u << 27;
bool IsGlyph(std::uint8_t b) { return b >= 32 || ((kNotGlyphs >> b) & 1u) == 0; }

void Put(std::string_view bytes) { ConsoleWriteBytes(bytes); }

std::uint8_t ForegroundToApply() { return Low8(Ansi.Bold ? Ansi.Foreground + 8 : Ansi.Foreground); }

// After every change of the record's colours.
void KeepAttr() { Ansi.Attr = ConsoleScreen::AttrFor(ForegroundToApply(), Low8(Ansi.Background)); }

[[gnu::noinline]] void SetConsoleColours() { ConsoleSetColours(ForegroundToApply(), Low8(Ansi.Background)); }

// Runs before every byte shown, so it leaves a console that already has
// these colours alone.
[[gnu::always_inline]] inline void ApplyColours() {
  if (TheMachine().Screen.TextAttr() != Ansi.Attr) SetConsoleColours();
}

void CursorToRecord() { ConsoleGoTo(Low8(Ansi.Column), Low8(Ansi.Row)); }

// What FieldNumber gives for a field that does not parse: no 16-bit value.
constexpr std::int32_t kNoNumber = -0x10000;

// A field of ten or more digits, through the general conversion.
[[gnu::noinline]] std::int32_t LongFieldNumber(std::string_view field) {
  if (field.empty()) return kNoNumber;
  int errorPos = 0;
  std::int32_t value = TextToInt(Text(field), errorPos);
  if (errorPos != 0) return kNoNumber;
  return Low16(value);
}

// Field i (1-based) as a 16-bit number, or kNoNumber when it does not
// parse. Fields beyond FieldCount are empty and never parse. The number
// comes back by value, so nothing of the sequence handlers lives in memory.
[[gnu::always_inline]] inline std::int32_t FieldNumber(int i) {
  if (i < 1 || i > ParamFields.FieldCount) return kNoNumber;
  const auto at = static_cast<std::size_t>(i - 1);
  // Up to nine digits cannot leave the 32-bit range: the split has read
  // them already. The general conversion takes everything else.
  if (const std::int32_t read = ParamFields.Numbers[at]; read >= 0) {
    return Low16(read);
  } else if (read == ParamFieldTable::kNoNumber) {
    return kNoNumber;
  }
  return LongFieldNumber(ParamFields.Fields[at].view());
}

// The count of a relative move: field 1, or 1 for a bare "[".
std::int32_t MoveCount() { return Ansi.ParamText.size() == 1 ? 1 : FieldNumber(1); }

// CUU: cursor up.
void CursorUp() {
  const std::int32_t n = MoveCount();
  if (n == kNoNumber || Ansi.Row - n < 1) return;
  Ansi.Row = Low16(Ansi.Row - n);
  CursorToRecord();
}

// CUD: cursor down.
void CursorDown() {
  const std::int32_t n = MoveCount();
  if (n == kNoNumber || Ansi.Row + n > kScreenRows) return;
  Ansi.Row = Low16(Ansi.Row + n);
  CursorToRecord();
}

// CUF: cursor forward.
void CursorForward() {
  const std::int32_t n = MoveCount();
  if (n == kNoNumber || Ansi.Column + n > kScreenColumns) return;
  Ansi.Column = Low16(Ansi.Column + n);
  CursorToRecord();
}

// CUB: cursor back.
void CursorBack() {
  const std::int32_t n = MoveCount();
  if (n == kNoNumber || Ansi.Column - n < 1) return;
  Ansi.Column = Low16(Ansi.Column - n);
  CursorToRecord();
}

// CUP: cursor position, row then column; both must be given.
void CursorPosition() {
  const std::int32_t row = FieldNumber(1);
  if (row == kNoNumber) return;
  const std::int32_t column = FieldNumber(2);
  if (column == kNoNumber) return;
  Ansi.Row = Low16(row);
  Ansi.Column = Low16(column);
  CursorToRecord();
}

// ED: erase display; only the whole-screen form 2 is understood.
void EraseDisplay() {
  if (FieldNumber(1) != 2) return;
  ConsoleSetColours(Low8(Ansi.Foreground), Low8(Ansi.Background));
  ConsoleClear();
  Ansi.Column = 1;
  Ansi.Row = 1;
}

// EL: erase line. From column 80 of the recorded row, BS blank BS eighty
// times walks left blanking columns 79 down to 1; column 80 is left as it
// was and the console cursor ends in column 1. Ansi.Column stays.
void EraseLine() {
  ConsoleGoTo(kScreenColumns, Low8(Ansi.Row));
  static constexpr std::string_view kSteps =
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"  // ten
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"
      "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b";
  static_assert(kSteps.size() == 3 * kScreenColumns);
  Put(kSteps);
}

// SCP / SCOSC: save cursor position.
void SaveCursor() {
  Ansi.SavedColumn = Ansi.Column;
  Ansi.SavedRow = Ansi.Row;
}

// RCP / SCORC: restore cursor position.
void RestoreCursor() {
  Ansi.Column = Ansi.SavedColumn;
  Ansi.Row = Ansi.SavedRow;
  CursorToRecord();
}

// SGR: select graphic rendition. The colours are applied after every
// field; since nothing is drawn in between and applying them sets the
// console's attribute from the record alone, applying them once after the
// last field leaves the console just the same.
void SelectGraphicRendition() {
  if (ParamFields.FieldCount == 0) return;
  for (int i = 1; i <= ParamFields.FieldCount; ++i) {
    if (const std::int32_t n = FieldNumber(i); n != kNoNumber) {
      if (n == 0) {
        Ansi.Bold = false;
        Ansi.Foreground = 7;
        Ansi.Background = 0;
      } else if (n == 1) {
        Ansi.Bold = true;
      } else if (n >= 30 && n <= 37) {
        Ansi.Foreground = kAnsiToPcColour[n - 30];
      } else if (n >= 40 && n <= 47) {
        Ansi.Background = kAnsiToPcColour[n - 40];
      }
    }
  }
  KeepAttr();
  ApplyColours();
}

// SplitParams for a sequence's parameter text, which holds nothing but
// digits and separators: only the fields' numbers are needed then, and only
// a field of ten digits or more needs the split in full.
void SplitSequenceParams(std::string_view params) {
  static_assert(kParamCapacity / 2 + 1 < kMaxParamFields, "the table never fills");
  ParamFieldTable& table = ParamFields;
  int count = 0;
  std::size_t length = 0;
  std::uint32_t value = 0;
  for (char c : params) {
    if (const auto digit = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) - '0'); digit <= 9) {
      value = value * 10 + digit;
      ++length;
      continue;
    }
    if (length == 0) continue;
    if (length > 9) return SplitParams(params);
    table.Numbers[static_cast<std::size_t>(count++)] = static_cast<std::int32_t>(value);
    length = 0;
    value = 0;
  }
  if (length > 9) return SplitParams(params);
  if (!params.empty())
    table.Numbers[static_cast<std::size_t>(count++)] =
        length > 0 ? static_cast<std::int32_t>(value) : ParamFieldTable::kNoNumber;
  table.FieldCount = count;
}

[[gnu::noinline]] void Dispatch(std::uint8_t final) {
  SplitSequenceParams(Ansi.ParamText.view());
  switch (UpCase(final)) {
    case 'A': CursorUp(); break;
    case 'B': CursorDown(); break;
    case 'C': CursorForward(); break;
    case 'D': CursorBack(); break;
    case 'H': CursorPosition(); break;
    case 'J': EraseDisplay(); break;
    case 'K': EraseLine(); break;
    case 'S': SaveCursor(); break;
    case 'U': RestoreCursor(); break;
    case 'M': SelectGraphicRendition(); break;
    default: break;  // any other final byte ends the sequence quietly
  }
  Ansi.InEscape = false;
  Ansi.ParamText.Clear();
}

// The recorded column after one glyph, wrapping after column 80. The count
// is 16-bit like the record: past 32767 it turns to -32768, which is no
// column past 80 and so wraps nothing.
void AdvanceColumn() {
  Ansi.Column = Low16(Ansi.Column + 1);
  if (Ansi.Column <= kScreenColumns) return;
  Ansi.Column = 1;
  if (Ansi.Row < kScreenRows) Ansi.Row = Low16(Ansi.Row + 1);
}

// A run of glyphs in plain text, as if each came on its own: the colours are
// applied (nothing between the glyphs of a run changes them), the bytes go
// to the console, and the recorded column moves on one per byte, wrapping
// after column 80.
void Glyphs(std::string_view run) {
  ApplyColours();
  Put(run);
  const int n = static_cast<int>(run.size());
  if (n == 1) return AdvanceColumn();
  if (Ansi.Column + n <= kScreenColumns) {
    Ansi.Column = Low16(Ansi.Column + n);
    return;
  }
  for (int i = 0; i < n; ++i) AdvanceColumn();
}

// A printable byte outside a sequence, straight to the console's cell.
[[gnu::noinline]] void Glyph(std::uint8_t b) {
  ApplyColours();
  ConsoleWriteGlyph(static_cast<char>(b));
  AdvanceColumn();
}

// Bytes outside a sequence.
[[gnu::noinline]] void Plain(std::uint8_t b) {
  switch (b) {
    case kLineFeed:
      Put("\r\n");
      if (Ansi.Row != kScreenRows) Ansi.Row = Low16(Ansi.Row + 1);
      Ansi.Column = 1;
      return;
    case kTab:
      Ansi.Column = Low16(Ansi.Column + 2);
      Put("  ");
      return;
    case kReturn:
      Ansi.Column = 1;
      Put("\r");
      return;
    case kFormFeedByte:
      ApplyColours();
      ConsoleClear();
      Ansi.Column = Low16(ConsoleColumn());
      Ansi.Row = Low16(ConsoleRow());
      return;
    case kBackspace:
      if (Ansi.Column == 1) return;
      Ansi.Column = Low16(Ansi.Column - 1);
      Put("\b");
      return;
    default: {
      const char c = static_cast<char>(b);
      Glyphs(std::string_view(&c, 1));
      return;
    }
  }
}

// A text of more than one byte, byte by byte, except that each run of
// glyphs goes to the console whole and each run of parameter characters to
// the parameter text.
[[gnu::noinline]] void WriteBytes(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const bool glyphs = !Ansi.InEscape;
    std::size_t end = i;
    if (glyphs) {
      while (end < n && IsGlyph(static_cast<std::uint8_t>(bytes[end]))) ++end;
    } else {
      while (end < n && IsParamChar(static_cast<std::uint8_t>(bytes[end]))) ++end;
    }
    if (end > i) {
      if (glyphs)
        Glyphs(bytes.substr(i, end - i));
      else
        Ansi.ParamText.Append(bytes.substr(i, end - i));  // past the capacity dropped
      i = end;
      continue;
    }
    LocalAnsiChar(static_cast<std::uint8_t>(bytes[i++]));
  }
}

// One byte. Each kind of byte goes its own way; the parameter characters
// and the escape, the most frequent after the glyphs, without a call.
[[gnu::always_inline]] inline void AnsiByte(std::uint8_t byte) {
  if (Ansi.InEscape) {
    if (IsParamChar(byte)) {
      // Characters past the capacity are dropped; the sequence goes on to
      // its final byte.
      Ansi.ParamText.Append(byte);
      return;
    }
    if (byte != kEscape) return Dispatch(byte);
  } else if (byte >= ' ') {
    return Glyph(byte);
  } else if (byte != kEscape) {
    return Plain(byte);  // control bytes, those shown as glyphs included
  }
  // A sequence still open is dropped and a new one starts.
  Ansi.InEscape = true;
  Ansi.ParamText.Clear();
}

}  // namespace

void AnsiReset() {
  Ansi.InEscape = false;
  Ansi.ParamText.Clear();
  Ansi.Bold = false;
  Ansi.Foreground = 15;
  Ansi.Background = 0;
  KeepAttr();
}

void LocalAnsiWrite(const Text& text) {
  // A screen file comes one byte per text.
  if (text.size() == 1) return AnsiByte(text[0]);
  WriteBytes(text.view());
}

void LocalAnsiChar(std::uint8_t byte) { AnsiByte(byte); }

bool IsParamSeparator(std::uint8_t byte) { return byte == ';' || byte == '['; }

// Fields are the runs between separators. Every run followed by a separator
// is a field; whatever follows the last such run (possibly nothing) is the
// last field. An empty text has no fields.
void SplitParams(std::string_view params) {
  ParamFieldTable& table = ParamFields;
  table.FieldCount = 0;
  if (params.empty()) return;
  // One pass: the field being collected is filled in place, upper-cased,
  // and its number read on the way for when it is one to nine digits.
  int count = 0;
  std::uint8_t* out = table.Fields[0].Buffer();
  std::size_t length = 0;
  std::uint32_t value = 0;
  bool digits = true;
  auto finish = [&] {
    const auto at = static_cast<std::size_t>(count);
    table.Fields[at].SetSize(length);
    table.Numbers[at] = length == 0             ? ParamFieldTable::kNoNumber
                        : digits && length <= 9 ? static_cast<std::int32_t>(value)
                                                : -1;
    if (++count < kMaxParamFields) out = table.Fields[static_cast<std::size_t>(count)].Buffer();
    length = 0;
    value = 0;
    digits = true;
  };
  for (char c : params) {
    const auto b = static_cast<std::uint8_t>(c);
    if (const auto digit = static_cast<std::uint8_t>(b - '0'); digit <= 9) {
      // The usual character: upper-casing leaves it as it is.
      if (length < kMaxFieldLength) out[length++] = b;
      value = value * 10 + digit;
      continue;
    }
    if (IsParamSeparator(b)) {
      if (length == 0) continue;
      finish();
      if (count == kMaxParamFields) break;  // the table is full: nothing more is kept
      continue;
    }
    if (length < kMaxFieldLength) out[length++] = UpCase(b);
    digits = false;
  }
  if (count < kMaxParamFields) finish();  // the last field, perhaps empty
  table.FieldCount = count;
}

}  // namespace ashtrek
