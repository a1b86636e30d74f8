/*
 * Plays the game's random encounters with their draws fixed in advance and compares what the
 * caller sees, and what the run record holds afterwards, with a table. Each scene queues its
 * draws, calls Encounter once, then checks the script of captions and pauses, the bound of every
 * draw asked for, and the run's fields. The same draw is then repeated on the same run, because an
 * encounter may show only once until NewRun. A separate test carries one run through all six
 * encounters and beyond.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "support/case_name.h"
#include "support/game_script.h"

namespace ashtrek {
namespace {

using test::Caption;
using test::GameScript;
using Lines = std::vector<std::string>;

// The first of Draws picks the encounter, counted from 0, while the run record counts from 1. A
// second value is present only for scenes that draw again, with bound 10.
struct Scene {
  const char* Name;
  std::vector<int> Draws;  // draw(6) first, then the scene's own
  Lines Expected;          // after the two line ends
  bool Kills;
};
// Listed by what it is, not as the bytes of the record.
void PrintTo(const Scene& c, std::ostream* os) { *os << c.Name; }

// The tables below are built from this one at start-up, in order of definition, so it must stay
// above them.
const Lines kRadiation = {Caption("As you stare in horror,"),
                          Caption("a human being dressed in rotten rags stumbles towards you..."),
                          Caption("...and embraces you."), Caption("He is lethally charged with radiation.")};

// Both outcomes of the puma share this opening. Captions are compared whole, line ends included,
// so the texts must match the game's letter for letter.
const Lines kPumaStart = {Caption("You hear a snarl behind you, and see a black mutant puma\r\n"),
                          Caption("ready to leap...\r\n"),
                          "pause 1000",
                          Caption("You dig your heels into your pony's sides...\r\n"),
                          Caption("And attempt to run away from it...\r\n"),
                          Caption("Will you succeed?\r\n"),
                          "pause 1000"};

// Takes the first list by value, so the shared openings stay unchanged when an ending is added.
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Lines kPumaSpares = Join(kPumaStart, {Caption("You seem to have reached saftey.\r\n")});
const Lines kPumaKills =
    Join(kPumaStart,
         {Caption("The puma leaps...and your pony goes down...\r\n"), "pause 500",
          Caption("The puma's jaw tightens around your legs as you kick\r\n"), Caption("wildly...\r\n"),
          "pause 500", Caption("You suddenly realize that this is the end...\r\n")});

// The second draws sit at the edges of each choice: the puma spares on 0 to 7 and kills on 8 and
// 9, and of the radiation victim's 0, 1 and 9 only 1 adds a line.
const Scene kScenes[] = {
    {"RadiationVictim", {0, 0}, kRadiation, false},
    {"RadiationVictimBadBreath", {0, 1}, Join(kRadiation, {Caption("He also has very bad breath.")}), false},
    {"RadiationVictimNine", {0, 9}, kRadiation, false},
    {"WindStorm",
     {1},
     {Caption("A massive wind storm sweeps down the avenue...you\r\n"),
      Caption("and your pony dash to one side in a vain bid to find\r\n"), Caption("shelter.\r\n")},
     false},
    {"ShiftingRubble",
     {2},
     {Caption("The rubble shifts beneath your feet...\r\n"), "pause 1000",
      Caption("You find yourself slipping down...\r\n"), "pause 1000",
      Caption("...and slowly drag yourself, greatly weakened, back\r\n"), Caption("to street level...\r\n")},
     false},
    {"Rattlesnake",
     {3},
     {Caption("You hear the dreadful sound of a rattlesnake...\r\n"), Caption("It strikes...\r\n"),
      "pause 1000", Caption("...but at the same time you swing out at it with\r\n"),
      Caption("   your club...\r\n"),
      Caption("In the confusion, you do not know if it has bitten you...\r\n"),
      Caption("or whether you hit it before it could strike...\r\n")},
     false},
    {"PhosphorGang",
     {4},
     {Caption("You hear the dreaded screaming of nine crazed\r\n"),
      Caption("members of the phosphor gang...\r\n"),
      Caption("They attack...and as you wheel away on your loyal\r\n"),
      Caption("pit pony, they throw a powdered white phosphorous bomb\r\n"), Caption("at you.\r\n"),
      Caption("It explodes with a fierce white glow..."),
      Caption("...and for a moment or two you are blinded.\r\n")},
     false},
    {"PumaSparesOnZero", {5, 0}, kPumaSpares, false},
    {"PumaSparesOnSeven", {5, 7}, kPumaSpares, false},
    {"PumaKillsOnEight", {5, 8}, kPumaKills, true},
    {"PumaKillsOnNine", {5, 9}, kPumaKills, true},
};

class EncounterScene : public ::testing::TestWithParam<Scene> {};

TEST_P(EncounterScene, PlaysItsCaptionsAndPausesOnce) {
  const Scene& s = GetParam();
  GameScript p;
  p.CallerSession();
  for (int d : s.Draws) p.DrawQueue.push_back(d);
  RunState run;
  // Values other than zero, so that a field cleared or changed by the encounter would show.
  run.MilesTravelled = 50;
  run.PonyFatigue = 7;
  run.PackMiles = 20;
  run.DaysToHunger = 3;
  run.Supplies = 2;
  Encounter(run);

  EXPECT_EQ(p.Script(), Join({"\r\n\r\n"}, s.Expected));
  EXPECT_EQ(run.RunEnded, s.Kills);
  EXPECT_EQ(run.LastEncounter, s.Draws[0] + 1);
  // Every draw of the scene, then the hunger cost (with bound 1) last.
  std::vector<int> bounds = {6};
  // A puma scene thus expects the bounds 6, 10, 1, and the wind storm 6, 1.
  if (s.Draws.size() > 1) bounds.push_back(10);
  bounds.push_back(1);
  EXPECT_EQ(p.DrawBounds, bounds);
  // The run's other values are untouched; the hunger cost is nothing.
  EXPECT_EQ(run.MilesTravelled, 50);
  EXPECT_EQ(run.PonyFatigue, 7);
  EXPECT_EQ(run.PackMiles, 20);
  EXPECT_EQ(run.DaysToHunger, 3);
  EXPECT_EQ(run.Supplies, 2);
  // The marks are indexed from 1: a first draw of 5 must set mark 6 and leave 1 to 5 at zero.
  for (std::size_t n = 1; n <= 6; ++n)
    EXPECT_EQ(run.EncounterSeen[n], n == static_cast<std::size_t>(s.Draws[0] + 1) ? 1 : 0) << n;

  // Drawn again in the same run, it shows nothing but the line ends.
  p.Events.clear();
  p.DrawBounds.clear();
  // A killing puma left this set, which would fail the last check on it.
  run.RunEnded = false;
  // One value is enough even for scenes with two draws: an encounter already seen asks for neither
  // the second draw nor the hunger cost.
  p.DrawQueue.push_back(s.Draws[0]);
  Encounter(run);
  EXPECT_EQ(p.Script(), Lines{"\r\n\r\n"});
  EXPECT_EQ(p.DrawBounds, std::vector<int>{6});
  EXPECT_FALSE(run.RunEnded);
  EXPECT_EQ(run.DaysToHunger, 3);
}

INSTANTIATE_TEST_SUITE_P(Encounters, EncounterScene, ::testing::ValuesIn(kScenes), test::CaseName{});

TEST(Encounter, OnceAllAreSeenOnlyTheLineEndsRemainUntilANewRun) {
  GameScript p;
  p.CallerSession();
  RunState run;
  NewRun(run);
  // All six, the puma sparing the caller.
  p.Draws({0, 0, 1, 2, 3, 4, 5, 0});
  for (int i = 0; i < 6; ++i) Encounter(run);
  // The eight values are two each for the radiation victim and the puma and one for each of the
  // other four, so an empty queue shows that none was skipped.
  EXPECT_EQ(p.DrawQueue.size(), 0u);
  EXPECT_FALSE(run.RunEnded);

  for (int n = 0; n < 6; ++n) {
    p.Events.clear();
    p.DrawBounds.clear();
    p.DrawQueue.push_back(n);
    Encounter(run);
    EXPECT_EQ(p.Script(), Lines{"\r\n\r\n"});
    EXPECT_EQ(p.DrawBounds, std::vector<int>{6});
  }

  // Clears the marks of what was seen; without it the draw of 1 below would give only the line
  // ends.
  NewRun(run);
  p.Events.clear();
  p.Draws({1});
  Encounter(run);
  EXPECT_EQ(p.Captions().size(), 3u);  // the wind storm again
}

}  // namespace
}  // namespace ashtrek
