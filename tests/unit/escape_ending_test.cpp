/*
 * Plays EscapeEnding against a scripted platform and compares the transcript, the Hall file
 * survive.txt and the code with which the run stops. The order under test is the story, the
 * picture win.ans, the caller's name, the line in the Hall and then the credits, so a stop at one
 * step must leave out what follows it. Session is shared global state, so its values are set
 * before the ending is run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "game/game.h"
#include "support/game_script.h"
#include "support/scratch_dir.h"

namespace ashtrek {
namespace {

using test::Caption;
using test::GameScript;
using test::ScratchDir;
using test::ScriptedPlatform;
using Lines = std::vector<std::string>;

const Lines kCredits = {Caption("THE END"),          "pause 1000",
                        Caption("PROGAMMER"),        Caption("Maren Oakley"),
                        Caption("ORIGINAL CONCEPT"), Caption("Tobias Wrenfield"),
                        Caption("Ida Castellane"),   Caption("BETA TESTERS"),
                        Caption("Rufus Penhallow"),  Caption("Greta Vollmer"),
                        Caption("Desmond Ashby"),    Caption("\xF9\xF9\xF9")};

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Everything up to the Hall of Survivors, the picture given as it is sent.
Lines UpToTheHall(const Lines& picture, const std::string& name) {
  Lines out = {"\f", Caption("...As you look ahead..."), Caption("...a sudden joy overcomes you..."),
               Caption("...you've reached the edge of the city alive...")};
  out = Join(out, picture);
  return Join(out, {"pause 5000", Caption("You run into the sunset, your pony beside you..."),
                    Caption("...but as you leave..."), Caption("...you stop to scratch out your name..."),
                    Caption(name), Caption("...on the side of a large, oddly placed slab of rock.")});
}

class EscapeEndingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.CallerSession();
    Session.UserName = "Ann Smith";
    DayCount = 7;
  }
  ScratchDir dir;
  GameScript p;
};

TEST_F(EscapeEndingTest, TellsTheEndShowsThePictureAndRecordsTheCaller) {
  ScratchDir::Write("win.ans", "WIN");
  EXPECT_EQ(p.Run([] { EscapeEnding(); }), std::nullopt);
  EXPECT_EQ(p.Script(), Join(UpToTheHall({"W", "I", "N"}, "Ann Smith"), kCredits));
  // Eight captions up to the Hall and eleven in the credits; the form feed, the picture's bytes
  // and the pauses do not count.
  EXPECT_EQ(p.Captions().size(), 19u);
  const std::string hall = ScratchDir::Read("survive.txt");
  EXPECT_EQ(std::count(hall.begin(), hall.end(), '\n'), 3 + 1);
  // The name is padded to 30 columns, here 9 characters and 21 spaces, and the 7 is the DayCount
  // from SetUp.
  EXPECT_NE(hall.find("Ann Smith" + std::string(21, ' ') + "on Tuesday, 3/5/1996 after 7 days.\r\n"),
            std::string::npos);
}

TEST_F(EscapeEndingTest, AMissingPictureIsReportedAndStillPaused) {
  EXPECT_EQ(p.Run([] { EscapeEnding(); }), std::nullopt);
  EXPECT_EQ(p.Script(), Join(UpToTheHall({"File win.ans not found."}, "Ann Smith"), kCredits));
}

TEST_F(EscapeEndingTest, TheNameStandsAsGivenOnScreenButMaskedInTheHall) {
  Session.UserName = "Ann\x07Smith\x1b";
  EXPECT_EQ(p.Run([] { EscapeEnding(); }), std::nullopt);
  const Lines captions = p.Captions();
  EXPECT_NE(std::find(captions.begin(), captions.end(), "Ann\x07Smith\x1b"), captions.end());
  // Each control byte becomes one question mark, so the name keeps its 10 characters and 20 spaces
  // still fill the 30 columns.
  EXPECT_NE(ScratchDir::Read("survive.txt").find("Ann?Smith?" + std::string(20, ' ') + "on "),
            std::string::npos);
}

TEST_F(EscapeEndingTest, AHallThatCannotBeWrittenEndsBeforeTheEnd) {
  ScratchDir::Write("survive.txt", "", 0444);
  EXPECT_EQ(p.Run([] { EscapeEnding(); }), 5);
  // The script stops at the slab caption with no credits, which places the Hall's write between
  // the two.
  EXPECT_EQ(p.Script(), UpToTheHall({"File win.ans not found."}, "Ann Smith"));
  EXPECT_EQ(ScratchDir::Read("survive.txt"), "");
}

// The time or the carrier ending the door before the Hall is written (at
// the caption after the name) leaves no line behind.
TEST(EscapeEndingCut, AnEndBeforeTheHallAddsNoLine) {
  struct Case {
    const char* Name;
    bool TimeUp;  // else the carrier drops
    int Code;
  } cases[] = {{"time", true, 3}, {"carrier", false, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScratchDir dir;
    ScratchDir::Write("survive.txt", "Ann\r\n");
    ScriptedPlatform p;
    Session.LocalMode = false;
    Session.ComPort = 1;
    Session.UserName = "Bo Peep";
    Session.MinutesLeft = 1;
    // Starting from the platform's own minute, no time is charged until the hook moves the clock,
    // and the one minute left then runs out.
    Session.LastMinute = static_cast<std::int16_t>(p.TimeOfDay().Minute);
    // The name's caption stands on row 12 until the next caption's first write.
    p.OnClockRead = [&] {
      if (p.RowText(12).find("Bo Peep") == std::string::npos) return;
      if (c.TimeUp)
        p.AdvanceMinutes(1);
      else
        p.Carrier = false;
      // Fires once: left in place, it would advance another minute at each later clock read with
      // the name still on row 12. It stays last because it destroys the lambda's captures.
      p.OnClockRead = nullptr;
    };
    EXPECT_EQ(p.Run([] { EscapeEnding(); }), c.Code);
    EXPECT_EQ(ScratchDir::Read("survive.txt"), "Ann\r\n");
    // Shows that the stop came at the caption after the name, not later at the Hall itself.
    EXPECT_EQ(p.Sent.find("...on the side of"), std::string::npos);
  }
}

}  // namespace
}  // namespace ashtrek
