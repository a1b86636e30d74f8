// The scripted machine for game scenarios: besides what ScriptedPlatform
// records, it keeps one ordered list of events (every piece sent to the
// caller, every pause, every drawing of the status bar) and reads it back as
// a script in which each caption is one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/scripted_platform.h"

namespace ashtrek::test {

class GameScript : public ScriptedPlatform {
 public:
  GameScript();

  // The "/L" names and 30 minutes left, no minute charged at the first
  // write, and a caller on the line: every text the door writes is sent,
  // so the script is what the caller saw.
  void CallerSession();

  // Every piece sent, pause and status-bar drawing in order. Pieces appear as
  // sent; the rest as kPause + milliseconds and kStatusBar.
  std::vector<std::string> Events;

  // Events read back: a caption's fourteen events (form feed, three copies
  // with their cursor and colour codes, the closing colour and the three
  // pauses) become "~ " + its text; a pause outside a caption is
  // "pause N"; a status-bar drawing "status bar"; other pieces stand as
  // written. A caption that does not follow the whole pattern is not
  // folded, so it shows up piece by piece.
  std::vector<std::string> Script() const;
  // Only the caption texts of Script(), in order.
  std::vector<std::string> Captions() const;

  void Delay(std::uint32_t milliseconds) override;
  void Changed(const ConsoleScreen& screen) override;

  static const std::string kPause;
  static const std::string kStatusBar;

 private:
  bool inStatusBar_ = false;
};

// "~ " + text: a caption as Script() shows it.
std::string Caption(const std::string& text);

}  // namespace ashtrek::test
