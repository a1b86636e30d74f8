// A reference model of the local ANSI emulator's record (cursor, saved
// cursor, colours, the open sequence), written from the rules of the
// emulator without any console: what the record must hold after any byte
// stream. The console's side is checked by invariants instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reference.h"

namespace ashtrek::reference {

class AnsiRecord {
 public:
  static constexpr std::size_t kCapacity = 33;  // further parameter characters are dropped

  bool InEscape = false;
  std::string ParamText;
  std::int16_t Column = 0, Row = 0, SavedColumn = 0, SavedRow = 0;
  std::int16_t Foreground = 15, Background = 0;
  bool Bold = false;

  void Feed(std::string_view bytes) {
    for (char c : bytes) Byte(static_cast<std::uint8_t>(c));
  }

 private:
  static std::int16_t Wrap(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }
  static bool Separator(char c) { return c == ';' || c == '['; }

  void Byte(std::uint8_t b) {
    if (b == 27) {
      InEscape = true;
      ParamText.clear();
      return;
    }
    if (InEscape) {
      if ((b >= '0' && b <= '9') || Separator(static_cast<char>(b))) {
        if (ParamText.size() < kCapacity) ParamText.push_back(static_cast<char>(b));
        return;
      }
      Final(b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 32) : b);
      InEscape = false;
      ParamText.clear();
      return;
    }
    switch (b) {
      case 10:
        if (Row != 25) Row = Wrap(Row + 1);
        Column = 1;
        break;
      case 9: Column = Wrap(Column + 2); break;
      case 13: Column = 1; break;
      case 12:  // the cleared window's first cell
        Column = 1;
        Row = 1;
        break;
      case 8:
        if (Column != 1) Column = Wrap(Column - 1);
        break;
      default:
        Column = Wrap(Column + 1);
        if (Column >= 81) {
          Column = 1;
          if (Row < 25) Row = Wrap(Row + 1);
        }
        break;
    }
  }

  // The fields: every non-empty run between separators, and an empty last
  // field when the text ends in a separator or has no run at all.
  std::vector<std::string> Fields() const {
    std::vector<std::string> fields;
    if (ParamText.empty()) return fields;
    constexpr std::string_view kSeparators = ";[";
    const std::string_view t = ParamText;
    for (std::size_t at = t.find_first_not_of(kSeparators); at != std::string_view::npos;) {
      std::size_t end = t.find_first_of(kSeparators, at);
      fields.emplace_back(t.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      if (end == std::string_view::npos) break;
      at = t.find_first_not_of(kSeparators, end);
    }
    if (Separator(t.back()) || fields.empty()) fields.emplace_back();
    return fields;
  }

  static bool Number(const std::vector<std::string>& fields, std::size_t i, int& n) {
    if (i >= fields.size() || fields[i].empty()) return false;
    Converted c = TextToInt(fields[i]);
    if (c.ErrorPos != 0) return false;
    n = Wrap(c.Value);
    return true;
  }

  void Final(std::uint8_t letter) {
    // The reference keeps its own colour table, as an independent oracle.
    static constexpr std::int16_t kConsoleColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const std::vector<std::string> f = Fields();
    // The count of a relative move: 1 for a one-character parameter text
    // (the bare "[" of ESC [A), else field 1.
    int n = 0;
    bool count = true;
    if (ParamText.size() == 1)
      n = 1;
    else
      count = Number(f, 0, n);
    switch (letter) {
      case 'A':
        if (count && Row - n >= 1) Row = Wrap(Row - n);
        break;
      case 'B':
        if (count && Row + n <= 25) Row = Wrap(Row + n);
        break;
      case 'C':
        if (count && Column + n <= 80) Column = Wrap(Column + n);
        break;
      case 'D':
        if (count && Column - n >= 1) Column = Wrap(Column - n);
        break;
      case 'H': {
        int row = 0, column = 0;
        if (Number(f, 0, row) && Number(f, 1, column)) {
          Row = Wrap(row);
          Column = Wrap(column);
        }
        break;
      }
      case 'J':
        if (Number(f, 0, n) && n == 2) Column = Row = 1;
        break;
      case 'S':
        SavedColumn = Column;
        SavedRow = Row;
        break;
      case 'U':
        Column = SavedColumn;
        Row = SavedRow;
        break;
      case 'M':
        for (std::size_t i = 0; i < f.size(); ++i) {
          int v = 0;
          if (!Number(f, i, v)) continue;
          if (v == 0) {
            Bold = false;
            Foreground = 7;
            Background = 0;
          } else if (v == 1) {
            Bold = true;
          } else if (v >= 30 && v <= 37) {
            Foreground = kConsoleColour[v - 30];
          } else if (v >= 40 && v <= 47) {
            Background = kConsoleColour[v - 40];
          }
        }
        break;
      default:  // K changes nothing in the record; other finals do nothing
        break;
    }
  }
};

}  // namespace ashtrek::reference
