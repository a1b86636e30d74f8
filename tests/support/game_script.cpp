/*
 * Records what a scripted session sends, waits for and draws as one ordered list, and folds that
 * list into readable lines. Delay and Changed append marked entries to Events, the same list that
 * pieces_ is pointed at. Script walks it from the front and replaces each complete caption pattern
 * with one line, and Captions filters the result.
 */
#include "support/game_script.h"

#include "base/session_state.h"
#include "door/ansi_codes.h"
#include "session/startup.h"

namespace ashtrek::test {

// The leading 01h byte tells a recorded pause from a sent piece that merely reads "pause 150".
const std::string GameScript::kPause = "\x01pause ";
const std::string GameScript::kStatusBar = "\x01status bar";

std::string Caption(const std::string& text) { return "~ " + text; }

GameScript::GameScript() { pieces_ = &Events; }

void GameScript::CallerSession() {
  StartLocalSession();
  Session.LocalMode = false;
  Session.LastMinute = static_cast<std::int16_t>(TimeOfDay().Minute);
}

void GameScript::Delay(std::uint32_t milliseconds) {
  ScriptedPlatform::Delay(milliseconds);
  Events.push_back(kPause + std::to_string(milliseconds));
}

void GameScript::Changed(const ConsoleScreen& screen) {
  // The bar is the only writer that moves the window down to row 24.
  const bool inBar = screen.WindowTop() == 24;
  // Only the step into row 24 is recorded, so several changes during one drawing give one entry;
  // leaving the row arms it again.
  if (inBar && !inStatusBar_) Events.push_back(kStatusBar);
  inStatusBar_ = inBar;
}

namespace {

bool IsPause(const std::string& e) { return e.rfind(GameScript::kPause, 0) == 0; }

// The length of the caption starting at events[i], or 0 when none does.
std::size_t CaptionAt(const std::vector<std::string>& events, std::size_t i, std::string& text) {
  // The length check comes first because the reads below reach as far as events[i + 13].
  if (i + 14 > events.size() || events[i] != "\f") return 0;
  const std::string& cursor = events[i + 1];
  // Any column on row 12 will do, but the pattern below needs this same cursor string before all
  // three copies.
  if (cursor.rfind("\x1b[12;", 0) != 0 || cursor.back() != 'H') return 0;
  text = events[i + 3];
  // The first pause grows with the text: 10 bytes give 10 * 20 + 1000 = 1200 ms, so the entry must
  // end in "1200".
  const std::uint32_t firstPause = static_cast<std::uint32_t>(text.size()) * 20 + 1000;
  const std::vector<std::string> expected = {"\f",
                                             cursor,
                                             ColourCode(9).str(),
                                             text,
                                             GameScript::kPause + std::to_string(firstPause),
                                             cursor,
                                             ColourCode(1).str(),
                                             text,
                                             GameScript::kPause + "150",
                                             cursor,
                                             ColourCode(8).str(),
                                             text,
                                             ColourCode(7).str(),
                                             GameScript::kPause + "150"};
  for (std::size_t k = 0; k < expected.size(); ++k)
    if (events[i + k] != expected[k]) return 0;
  return expected.size();
}

}  // namespace

std::vector<std::string> GameScript::Script() const {
  std::vector<std::string> out;
  // The loop has no step of its own: a caption moves i on by its 14 events, anything else by one.
  for (std::size_t i = 0; i < Events.size();) {
    std::string text;
    if (std::size_t n = CaptionAt(Events, i, text)) {
      out.push_back(Caption(text));
      i += n;
      continue;
    }
    const std::string& e = Events[i++];
    if (IsPause(e))
      out.push_back("pause " + e.substr(kPause.size()));
    else if (e == kStatusBar)
      out.push_back("status bar");
    else
      out.push_back(e);
  }
  return out;
}

// Works on the folded script, so a caption that breaks the pattern is missing here and its pieces
// show only in Script().
std::vector<std::string> GameScript::Captions() const {
  std::vector<std::string> out;
  for (const std::string& e : Script())
    if (e.rfind("~ ", 0) == 0) out.push_back(e.substr(2));
  return out;
}

}  // namespace ashtrek::test
