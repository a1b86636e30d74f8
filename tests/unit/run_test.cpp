#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/session_state.h"
#include "door/ansi_codes.h"
#include "game/game.h"
#include "support/case_name.h"
#include "support/game_script.h"
#include "support/scratch_dir.h"

namespace ashtrek {
namespace {

using test::Caption;
using test::GameScript;
using test::ScratchDir;
using Lines = std::vector<std::string>;

const std::string kOpeningFF = "\f";

constexpr int kFind = 6;  // the daily find's winning draw(12)

// The keys of a run and the draws whose values matter, in the order the run
// makes them: the encounter draw, the choice's own draws, the daily find's
// draw(12); draws with bound 1 take nothing. A hunger-crisis turn takes
// neither keys nor draws, so it needs no entry.
struct Plan {
  std::vector<int> Draws;
  std::string Keys;

  Plan& Start(int miles) { return Raw({miles - 21}); }
  Plan& Raw(std::vector<int> draws) {
    Draws.insert(Draws.end(), draws.begin(), draws.end());
    return *this;
  }
  // An ordinary turn without an encounter, choosing 1 to 4.
  Plan& Turn(char key, int daily = 0) {
    Keys += key;
    return Raw({0, daily});
  }
  Plan& Turns(int count, char key, int daily = 0) {
    for (int i = 0; i < count; ++i) Turn(key, daily);
    return *this;
  }
  Plan& Search(std::vector<int> draws, int daily = 0) {
    Keys += '5';
    Raw({0});
    Raw(std::move(draws));
    return Raw({daily});
  }
  Plan& GiveUp(int draw5 = 0, int daily = 0) {
    Keys += '6';
    return Raw({0, draw5, daily});
  }
  Plan& Closing(int draw = 0) { return Raw({draw}); }
  Plan& Then(const Plan& more) {
    Keys += more.Keys;
    return Raw(more.Draws);
  }
};

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { p.CallerSession(); }

  std::optional<int> Play(const Plan& plan) {
    for (int d : plan.Draws) p.DrawQueue.push_back(d);
    p.Keys(plan.Keys);
    auto code = p.Run([] { PlayRun(); });
    EXPECT_TRUE(p.DrawQueue.empty()) << "draws left over: " << p.DrawQueue.size();
    EXPECT_FALSE(p.KeyWaiting()) << "keys left over";
    return code;
  }

  // How many day menus were answered before the caption first appears; -1
  // when it does not.
  int ChoicesBefore(const std::string& caption) const {
    int choices = 0;
    for (const std::string& e : p.Script()) {
      if (e == Caption(caption)) return choices;
      if (e == "  Choice: ") ++choices;
    }
    return -1;
  }

  // The last piece of the day screens that begins so.
  std::string Last(const std::string& prefix) const {
    const Lines days = DayLines();
    for (auto it = days.rbegin(); it != days.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return {};
  }

  std::vector<std::string> DayLines() const {
    Lines out;
    for (const std::string& e : p.Script())
      if (e.rfind("\r\nNumber of days", 0) == 0 || e.rfind("You have travelled", 0) == 0 ||
          e.rfind("The dog pack has covered", 0) == 0 || e.rfind(">>>", 0) == 0)
        out.push_back(e);
    return out;
  }

  // The run as a short diary: one entry per day screen, "day: miles/pack"
  // followed by " S" for the supplies warning and " H" for the hunger
  // warning, and one entry per event that changes the run's course.
  Lines Diary() const {
    const std::vector<std::pair<std::string, std::string>> events = {
        {"...you force yourself to eat, before it's too late...", "fed"},
        {"You slump down and die.", "starved"},
        {"You have no food left.\r\n", "no food"},
        {"...and you find a small supply!", "search find"},
        {"You find a supply of uncontaminated food!", "find"},
        {"Your pony dies. You should have rested it more.", "pony dies"},
        {"The dog pack has gotten you!", "caught"}};
    auto number = [](const std::string& e, const std::string& prefix) {
      return std::to_string(std::stoi(e.substr(prefix.size())));
    };
    Lines out;
    for (const std::string& e : p.Script()) {
      if (e.rfind("\r\nNumber of days elapsed: ", 0) == 0)
        out.push_back(number(e, "\r\nNumber of days elapsed: ") + ":");
      else if (e.rfind("You have travelled ", 0) == 0)
        out.back() += " " + number(e, "You have travelled ");
      else if (e.rfind("The dog pack has covered ", 0) == 0)
        out.back() += "/" + number(e, "The dog pack has covered ");
      else if (e == ">>> You should look for supplies <<<\r\n")
        out.back() += " S";
      else if (e == ">>> You are getting hungry <<<\r\n\r\n")
        out.back() += " H";
      for (const auto& [caption, entry] : events)
        if (e == Caption(caption)) out.push_back(entry);
    }
    return out;
  }

  GameScript p;
};

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Lines kGiveUp = {"\f", Caption("You give up.")};
const Lines kDevoured = {Caption("The dog pack approaches..."),
                         Caption("and seeing that your will has been broken..."),
                         Caption("...they quickly devour you.")};
const std::string kOnlyAGame = "...Of course, this is only a game...";

TEST(NewRun, GivesTheStartingValuesAndLeavesTheRest) {
  GameScript p;
  RunState run;
  run.LastChoice = '3';
  run.RunEnded = true;
  run.LastEncounter = 4;
  run.EncounterSeen = {9, 1, 1, 1, 1, 1, 1};
  run.PonyFatigue = -8;
  run.PackMiles = 40;
  DayCount = 17;
  p.Draws({19});
  NewRun(run);
  EXPECT_EQ(p.DrawBounds, std::vector<int>{20});
  EXPECT_EQ(run.MilesTravelled, 40);
  EXPECT_EQ(DayCount, 0);
  EXPECT_EQ(run.PonyFatigue, 0);
  EXPECT_EQ(run.PackMiles, 0);
  EXPECT_EQ(run.DaysToHunger, 4);
  EXPECT_EQ(run.Supplies, 4);
  for (std::size_t n = 1; n <= 6; ++n) EXPECT_EQ(run.EncounterSeen[n], 0);
  EXPECT_EQ(run.LastChoice, '3');
  EXPECT_TRUE(run.RunEnded);
  EXPECT_EQ(run.LastEncounter, 4);
}

TEST_F(RunTest, GivingUpOnTheFirstDayStillEndsTheDay) {
  // The day screen as it stands while the caller chooses.
  std::vector<std::string> rows;
  std::vector<std::uint8_t> colours;
  p.OnIdle = [&] {
    for (int row = 1; row <= 15; ++row) {
      const std::string text = p.RowText(row);
      rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
      colours.push_back(p.CellAt(3, row).Attr);
    }
    p.Keys("6");
    p.OnIdle = nullptr;
  };
  Plan plan = Plan().Start(30).GiveUp().Closing();
  plan.Keys.clear();
  EXPECT_EQ(Play(plan), std::nullopt);  // back to the title menu

  EXPECT_EQ(rows,
            (Lines{"", "Number of days elapsed: 1", "You have travelled 30 miles.",
                   "The dog pack has covered 0 miles...", "It is 30 miles behind you...", "",
                   "  Select one of the following:", "    [1] Eat from your supplies",
                   "    [2] Proceed cautiously", "    [3] Make a run for it", "    [4] Take a rest stop",
                   "    [5] Search for food", "    [6] Give up", "  Choice:", ""}));
  // Bold yellow distances, the red heading and prompt, the bold red choices.
  EXPECT_EQ(colours, (std::vector<std::uint8_t>{0x07, 0x0E, 0x0E, 0x0E, 0x0E, 0x07, 0x04, 0x0C, 0x0C, 0x0C,
                                                0x0C, 0x0C, 0x0C, 0x04, 0x07}));

  const Lines script = p.Script();
  EXPECT_EQ(Lines(script.begin(), script.begin() + 4),
            (Lines{kOpeningFF, ColourCode(7).str(), "Ashtrek v1.0 by Cinderfall Software\r\n",
                   "Written by Maren Oakley and Tobias Wrenfield\r\n\r\n"}));
  const auto menuEnd = std::find(script.begin(), script.end(), "  Choice: ");
  ASSERT_NE(menuEnd, script.end());
  EXPECT_EQ(Lines(menuEnd + 1, script.end()),
            Join(Join(kGiveUp, kDevoured), {"pause 500", Caption(kOnlyAGame)}));
  EXPECT_EQ(p.DrawBounds, (std::vector<int>{20, 10, 5, 12, 1, 10}));
  EXPECT_EQ(DayCount, 1);
}

struct GiveUpCase {
  const char* Name;
  int Draw5;
  bool Find;
  int ClosingDraw;
  Lines Tail;  // everything after the choice
};
// Listed by what it is, not as the bytes of the record.
void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.Name; }

class GiveUpTest : public RunTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUpTest, OptionalCaptionsFollowTheirDraws) {
  const GiveUpCase& c = GetParam();
  Play(Plan().Start(30).GiveUp(c.Draw5, c.Find ? kFind : 0).Closing(c.ClosingDraw));
  const Lines script = p.Script();
  const auto menuEnd = std::find(script.begin(), script.end(), "  Choice: ");
  ASSERT_NE(menuEnd, script.end());
  EXPECT_EQ(Lines(menuEnd + 1, script.end()), c.Tail);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, GiveUpTest,
    ::testing::Values(GiveUpCase{"Looser", 2, false, 0,
                                 Join(Join(Join(kGiveUp, {Caption("You looser.")}), kDevoured),
                                      {"pause 500", Caption(kOnlyAGame)})},
                      GiveUpCase{"NoLooserOnFour", 4, false, 9,
                                 Join(Join(kGiveUp, kDevoured), {"pause 500", Caption(kOnlyAGame)})},
                      GiveUpCase{"FindAfterDeathAndOrIsIt", 0, true, 2,
                                 Join(Join(kGiveUp, kDevoured),
                                      {Caption("You find a supply of uncontaminated food!"), "pause 500",
                                       Caption(kOnlyAGame), Caption("...or is it...")})},
                      GiveUpCase{"NoSecondRemarkOnOne", 0, false, 1,
                                 Join(Join(kGiveUp, kDevoured), {"pause 500", Caption(kOnlyAGame)})}),
    test::CaseName{});

struct ChoiceCase {
  const char* Name;
  Plan Day1;
  Lines Captions;           // shown on day 1 after the choice
  std::vector<int> Bounds;  // the draws of day 1
  int Miles2, Pack2;
  bool Hungry2;
};
// Listed by what it is, not as the bytes of the record.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.Name; }

class ChoiceTest : public RunTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceTest, ActsAndDrawsInOrder) {
  const ChoiceCase& c = GetParam();
  Play(Plan().Start(30).Then(c.Day1).GiveUp().Closing());

  const Lines script = p.Script();
  const auto day1 = std::find(script.begin(), script.end(), "  Choice: ");
  const auto day2 = std::find(day1 + 1, script.end(), "\f");
  Lines captions;
  for (auto it = day1 + 1; it != day2; ++it)
    if (it->rfind("~ ", 0) == 0) captions.push_back(*it);
  EXPECT_EQ(captions, c.Captions);
  EXPECT_EQ(*(day2 - 1), "pause 500");

  std::vector<int> bounds(p.DrawBounds.begin() + 1, p.DrawBounds.end() - 5);
  EXPECT_EQ(bounds, c.Bounds);
  const Lines days = DayLines();
  Lines day2Lines = {"\r\nNumber of days elapsed: 2\r\n",
                     "You have travelled " + std::to_string(c.Miles2) + " miles.\r\n",
                     "The dog pack has covered " + std::to_string(c.Pack2) + " miles...\r\n"};
  if (c.Hungry2) day2Lines.push_back(">>> You are getting hungry <<<\r\n\r\n");
  EXPECT_EQ(Lines(days.begin() + 3, days.end()), day2Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ChoiceTest,
    ::testing::Values(
        ChoiceCase{"Eat", Plan().Turn('1'), {}, {10, 12, 1}, 30, 5, false},
        ChoiceCase{"Proceed", Plan().Turn('2'), {}, {10, 1, 12, 1}, 34, 5, true},
        ChoiceCase{"Run", Plan().Turn('3'), {}, {10, 1, 12, 1}, 36, 5, true},
        ChoiceCase{"Rest",
                   Plan().Turn('4'),
                   {Caption("You and your mutant pit pony spend a few fitful hours in sleep...")},
                   {10, 12, 1},
                   30,
                   5,
                   true},
        ChoiceCase{"SearchFinds",
                   Plan().Search({6}),
                   {Caption("You search the area for uncontaminated food..."),
                    Caption("...and you find a small supply!")},
                   {10, 10, 1, 12, 1},
                   30,
                   5,
                   true},
        ChoiceCase{"SearchFindsNoneBeltLooser",
                   Plan().Search({5, 2}),
                   {Caption("You search the area for uncontaminated food..."),
                    Caption("...but you find none."), Caption("Is your belt getting looser?")},
                   {10, 10, 10, 12, 1},
                   30,
                   5,
                   true},
        // Only draw(10) = 6 finds food, and only draw(12) = 6 is a daily find.
        ChoiceCase{
            "SearchFindsNone",
            Plan().Search({7, 3}),
            {Caption("You search the area for uncontaminated food..."), Caption("...but you find none.")},
            {10, 10, 10, 12, 1},
            30,
            5,
            true},
        ChoiceCase{"DailyFiveMovesThePack",
                   Plan().Turn('4', 5),
                   {Caption("You and your mutant pit pony spend a few fitful hours in sleep...")},
                   {10, 12, 1},
                   30,
                   5,
                   true},
        ChoiceCase{"DailySevenMovesThePack",
                   Plan().Turn('4', 7),
                   {Caption("You and your mutant pit pony spend a few fitful hours in sleep...")},
                   {10, 12, 1},
                   30,
                   5,
                   true},
        ChoiceCase{"DailyFindHoldsThePack",
                   Plan().Turn('2', kFind),
                   {Caption("You find a supply of uncontaminated food!")},
                   {10, 1, 12, 1},
                   34,
                   0,
                   true}),
    test::CaseName{});

TEST_F(RunTest, ACallerWhoNeverEatsIsFedByTheCrisis) {
  // Days 1-3 and 5 are ordinary; day 4 is taken up by hunger.
  Play(Plan().Start(30).Turns(3, '2').GiveUp().Closing());
  EXPECT_EQ(DayLines(),
            (Lines{"\r\nNumber of days elapsed: 1\r\n", "You have travelled 30 miles.\r\n",
                   "The dog pack has covered 0 miles...\r\n", "\r\nNumber of days elapsed: 2\r\n",
                   "You have travelled 34 miles.\r\n", "The dog pack has covered 5 miles...\r\n",
                   ">>> You are getting hungry <<<\r\n\r\n", "\r\nNumber of days elapsed: 3\r\n",
                   "You have travelled 38 miles.\r\n", "The dog pack has covered 10 miles...\r\n",
                   ">>> You are getting hungry <<<\r\n\r\n", "\r\nNumber of days elapsed: 5\r\n",
                   "You have travelled 42 miles.\r\n", "The dog pack has covered 15 miles...\r\n"}));
  // The crisis follows day 3's pause directly and makes no draw.
  const Lines script = p.Script();
  const auto crisis = std::find(script.begin(), script.end(), Caption("Your stomache turns..."));
  ASSERT_NE(crisis, script.end());
  EXPECT_EQ(*(crisis - 1), "pause 500");
  EXPECT_EQ(Lines(crisis, crisis + 4),
            (Lines{Caption("Your stomache turns..."), Caption("...but thankfully..."),
                   Caption("...you force yourself to eat, before it's too late..."), "\f"}));
  EXPECT_EQ(std::count(p.DrawBounds.begin(), p.DrawBounds.end(), 10), 4 + 1);
  EXPECT_EQ(DayCount, 5);
}

TEST_F(RunTest, HungerWithNothingLeftKills) {
  // Four meals empty the pack: day 4 warns of supplies, day 5 finds no food.
  Play(Plan().Start(40).Turns(5, '1').Turns(3, '2').Closing());
  EXPECT_EQ(ChoicesBefore("You have no food left.\r\n"), 5);
  const Lines days = DayLines();
  EXPECT_NE(std::find(days.begin(), days.end(), ">>> You should look for supplies <<<\r\n"), days.end());
  // Day 5's failed meal left the hunger count alone: 4 days after day 4's meal
  // the crisis comes on day 9.
  const Lines script = p.Script();
  const Lines tail(script.end() - 6, script.end());
  EXPECT_EQ(tail, (Lines{Caption("Your stomache turns..."), Caption("...the hunger eating away at you."),
                         Caption("You slump down and die."), Caption("The dog pack sniffs the air..."),
                         Caption("and advances rapidly..."), Caption(kOnlyAGame)}));
  EXPECT_EQ(*(script.end() - 7), "pause 500");
  EXPECT_EQ(DayCount, 9);
}

// What eating, a crisis and a find do to the rations and the hunger clock,
// read from the warnings (supplies below 2, hunger clock below 3) and from
// the day the next crisis comes.
struct LedgerCase {
  const char* Name;
  Plan Days;
  Lines Diary;
};
// Listed by what it is, not as the bytes of the record.
void PrintTo(const LedgerCase& c, std::ostream* os) { *os << c.Name; }

class LedgerTest : public RunTest, public ::testing::WithParamInterface<LedgerCase> {};

TEST_P(LedgerTest, RationsAndHungerFollowTheChoices) {
  const LedgerCase& c = GetParam();
  Play(Plan().Start(40).Then(c.Days).Closing());
  EXPECT_EQ(Diary(), c.Diary);
}

INSTANTIATE_TEST_SUITE_P(
    Ledger, LedgerTest,
    ::testing::Values(
        // Each meal takes one of the four rations and sets the clock to 5:
        // no warning at 2 rations, one at 1; the clock shows no warning at
        // 3 days and one at 2. The failed meal leaves the clock alone.
        LedgerCase{"EatingEmptiesThePack",
                   Plan().Turns(5, '1').Turns(3, '2'),
                   {"1: 40/0", "2: 40/5", "3: 40/10", "4: 40/15 S", "5: 40/20 S", "no food", "6: 40/25 S",
                    "7: 44/30 S H", "8: 48/35 S H", "starved"}},
        // A crisis eats one ration and sets the clock to 5, every fifth day.
        LedgerCase{"TheCrisisEatsOneRationEachTime",
                   Plan().Turns(3, '3').Turn('4').Turns(3, '3').Turn('4').Turns(3, '3').Turn('4').GiveUp(),
                   {"1: 40/0", "2: 46/5 H", "3: 52/10 H", "fed", "5: 58/15", "6: 58/20", "7: 64/25 H",
                    "8: 70/30 H", "fed", "10: 76/35", "11: 76/40", "12: 82/45 H", "13: 88/50 H", "fed",
                    "15: 94/55 S", "16: 94/60 S"}},
        // With one ration left the crisis still feeds; with none it kills.
        LedgerCase{
            "TheLastRationFeedsACrisis",
            Plan().Turns(3, '1').Turn('2').Turn('4').Turn('2').Turn('4').Turn('2').Turn('4').Turn('2').Turn(
                '4'),
            {"1: 40/0", "2: 40/5", "3: 40/10", "4: 40/15 S", "5: 44/20 S", "6: 44/25 S H", "7: 48/30 S H",
             "fed", "9: 48/35 S", "10: 52/40 S", "11: 52/45 S H", "12: 56/50 S H", "starved"}},
        // A find brings two rations: from none to two, no warning; after the
        // next meal one, a warning again.
        LedgerCase{"AFindBringsTwoRations",
                   Plan().Turns(3, '1').Turn('1', kFind).Turns(2, '1').GiveUp(),
                   {"1: 40/0", "2: 40/5", "3: 40/10", "4: 40/15 S", "find", "5: 40/15", "6: 40/20 S",
                    "7: 40/25 S"}}),
    test::CaseName{});

struct CatchCase {
  int StartMiles;
  int CaughtDay;
  Lines CaughtScreen;
};
// Listed by what it is, not as the bytes of the record.
void PrintTo(const CatchCase& c, std::ostream* os) { *os << "from " << c.StartMiles << " miles"; }

class CatchTest : public RunTest, public ::testing::WithParamInterface<CatchCase> {};

TEST_P(CatchTest, ThePackCatchesUpWhenItDrawsLevel) {
  const CatchCase& c = GetParam();
  // Resting every day: the pack gains 5 miles a day; day 4 is a crisis.
  const int menus = c.CaughtDay - 2;
  Play(Plan().Start(c.StartMiles).Turns(menus, '4').Raw({0}).Closing());
  const Lines script = p.Script();
  const Lines tail(script.end() - static_cast<long>(c.CaughtScreen.size()) - 2, script.end());
  EXPECT_EQ(tail, Join(c.CaughtScreen, {Caption("The dog pack has gotten you!"), Caption(kOnlyAGame)}));
  EXPECT_EQ(DayCount, c.CaughtDay);
  // The caught turn makes its encounter draw only; then the closing remark.
  EXPECT_EQ(std::vector<int>(p.DrawBounds.end() - 2, p.DrawBounds.end()), (std::vector<int>{10, 10}));
}

INSTANTIATE_TEST_SUITE_P(
    Level, CatchTest,
    ::testing::Values(CatchCase{25,
                                7,
                                {"pause 500", "\f", ColourCode(11).str(), "\r\nNumber of days elapsed: 7\r\n",
                                 "You have travelled 25 miles.\r\n"}},
                      CatchCase{26,
                                8,
                                {"pause 500", "\f", ColourCode(11).str(), "\r\nNumber of days elapsed: 8\r\n",
                                 "You have travelled 26 miles.\r\n"}}));

TEST_F(RunTest, OneMileAheadOfThePackGoesOn) {
  Play(Plan().Start(26).Turns(5, '4').GiveUp().Closing());
  EXPECT_EQ(Last("The dog pack"), "The dog pack has covered 25 miles...\r\n");
  const Lines script = p.Script();
  EXPECT_NE(std::find(script.begin(), script.end(), "It is 1 miles behind you...\r\n\r\n"), script.end());
}

struct PonyCase {
  const char* Name;
  Plan Turns;
  int DiesAfterChoice;  // -1: lives
};
// Listed by what it is, not as the bytes of the record.
void PrintTo(const PonyCase& c, std::ostream* os) { *os << c.Name; }

class PonyTest : public RunTest, public ::testing::WithParamInterface<PonyCase> {};

TEST_P(PonyTest, DiesAboveEleven) {
  const PonyCase& c = GetParam();
  Plan plan = Plan().Start(40).Then(c.Turns);
  if (c.DiesAfterChoice < 0) plan.GiveUp();
  Play(plan.Closing());
  EXPECT_EQ(ChoicesBefore("Your pony dies. You should have rested it more."), c.DiesAfterChoice);
  if (c.DiesAfterChoice >= 0) {
    const Lines script = p.Script();
    const Lines tail(script.end() - 4, script.end());
    EXPECT_EQ(tail, (Lines{Caption("Your pony dies. You should have rested it more."),
                           Caption("Without it, you are unable to escape the hungry jaws of your fate..."),
                           "pause 500", Caption(kOnlyAGame)}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fatigue, PonyTest,
    ::testing::Values(PonyCase{"ElevenLives", Plan().Turns(3, '3').Turn('2'), -1},
                      PonyCase{"TwelveDies", Plan().Turns(4, '3'), 4},
                      // A find takes the pony below 0, with no floor.
                      PonyCase{"FindGoesBelowZero", Plan().Search({6}).Turns(5, '3'), -1},
                      PonyCase{"FindGoesBelowZeroThenDies", Plan().Search({6}).Turns(6, '3'), 7},
                      // A rest sets it back to exactly 0.
                      PonyCase{"RestResetsToZero", Plan().Search({6}).Turn('4').Turns(4, '3'), 6},
                      PonyCase{"RestLeavesNothing", Plan().Turn('3').Turn('4').Turns(3, '3').Turn('2'), -1},
                      // Proceeding cautiously tires it by 2, a find rests it by 5.
                      PonyCase{"SixCautiousDaysKill", Plan().Turns(6, '2'), 6},
                      PonyCase{"AFindTakesFive", Plan().Search({6}).Turns(4, '3').Turns(2, '2'), -1},
                      PonyCase{"AFindTakesNoMoreThanFive", Plan().Search({6}).Turns(3, '3').Turns(4, '2'),
                               8}),
    test::CaseName{});

TEST_F(RunTest, NinetyNineMilesGoesOn) {
  ScratchDir dir;
  // Running every day with a find each day keeps the pony fresh and the pack home.
  Play(Plan().Start(39).Turns(10, '3', kFind).GiveUp().Closing());
  EXPECT_EQ(Last("You have"), "You have travelled 99 miles.\r\n");
  EXPECT_FALSE(ScratchDir::Exists("survive.txt"));
}

TEST_F(RunTest, AHundredMilesWinsAndEndsAfterEnter) {
  ScratchDir dir;
  Plan plan = Plan().Start(40).Turns(10, '3', kFind);
  plan.Keys += "x\r";  // only Enter ends the prompt
  EXPECT_EQ(Play(plan), 0);
  EXPECT_EQ(DayCount, 12);  // ten menus and the crises of days 4 and 9

  const Lines script = p.Script();
  const auto ending = std::find(script.begin(), script.end(), Caption("...As you look ahead..."));
  ASSERT_NE(ending, script.end());
  EXPECT_EQ(*(ending - 1), "\f");  // the escape ending's own form feed
  EXPECT_EQ(*(ending - 2), Caption("You find a supply of uncontaminated food!"));
  EXPECT_EQ(Lines(script.end() - 3, script.end()),
            (Lines{"\f", "Press <ENTER> to return to Some BBS...", "\r\n"}));
  const std::string survivor = "SYSOP" + std::string(25, ' ') + "on Tuesday, 3/5/1996 after 12 days.\r\n";
  const std::string hall = ScratchDir::Read("survive.txt");
  ASSERT_GE(hall.size(), survivor.size());
  EXPECT_EQ(hall.substr(hall.size() - survivor.size()), survivor);
}

TEST_F(RunTest, ALongBoardNameCutsTheWinPromptAt255Bytes) {
  ScratchDir dir;
  Session.BbsName = std::string(200, 'B') + std::string(40, 'b');
  Plan plan = Plan().Start(40).Turns(10, '3', kFind);
  plan.Keys += "\r";
  EXPECT_EQ(Play(plan), 0);
  const std::string prompt = "Press <ENTER> to return to " + std::string(200, 'B') + std::string(28, 'b');
  ASSERT_EQ(prompt.size(), 255u);
  EXPECT_EQ(p.Sent.substr(p.Sent.size() - 258), "\f" + prompt + "\r\n");
}

TEST_F(RunTest, APonyDyingOnTheHundredthMileLosesTheRun) {
  ScratchDir dir;
  Play(Plan().Start(40).Turns(6, '3', kFind).Turn('4').Turns(4, '3').Closing());
  EXPECT_EQ(ChoicesBefore("Your pony dies. You should have rested it more."), 11);
  EXPECT_EQ(Last("You have"), "You have travelled 94 miles.\r\n");
  EXPECT_EQ(p.Captions().back(), kOnlyAGame);
  EXPECT_FALSE(ScratchDir::Exists("survive.txt"));
}

TEST(RunEncounterDraw, AnEncounterComesBeforeTheDayScreenOnEightOrNine) {
  // The encounter draw, then (on 8 or 9) the wind storm; then the day.
  const Lines storm = {"\r\n\r\n", Caption("A massive wind storm sweeps down the avenue...you\r\n"),
                       Caption("and your pony dash to one side in a vain bid to find\r\n"),
                       Caption("shelter.\r\n")};
  for (int draw : {7, 8, 9}) {
    SCOPED_TRACE(draw);
    GameScript q;
    q.CallerSession();
    q.Draws({9, draw, 1});
    q.Keys("6");
    q.Run([] { PlayRun(); });
    const Lines script = q.Script();
    const auto credit =
        std::find(script.begin(), script.end(), "Written by Maren Oakley and Tobias Wrenfield\r\n\r\n");
    const auto day = std::find(script.begin(), script.end(), "\r\nNumber of days elapsed: 1\r\n");
    ASSERT_NE(day, script.end());
    const Lines between(credit + 1, day - 2);  // up to the day's form feed and colour
    EXPECT_EQ(between, draw > 7 ? storm : Lines{});
  }
}

TEST_F(RunTest, DeathInAnEncounterReturnsAtOnce) {
  Play(Plan().Start(30).Raw({9, 5, 9}));
  EXPECT_EQ(p.Captions().back(), "You suddenly realize that this is the end...\r\n");
  EXPECT_EQ(p.DrawBounds, (std::vector<int>{20, 10, 6, 10, 1}));
  EXPECT_TRUE(DayLines().empty());
  EXPECT_EQ(DayCount, 1);
}

TEST_F(RunTest, TheStatusBarIsRedrawnOnlyWhenTheMinutesChanged) {
  // The opening's first write takes a minute; the run starts from there.
  Session.LastMinute = 61;
  int waits = 0;
  p.OnIdle = [&] {
    ++waits;
    if (waits == 2) p.AdvanceMinutes(1);  // the caller dawdles on day 2
    p.Keys(std::string(1, "2426"[waits - 1]));
  };
  Plan plan = Plan().Start(30).Turn('2').Turn('4').Turn('2').GiveUp().Closing();
  plan.Keys.clear();
  Play(plan);

  const Lines script = p.Script();
  ASSERT_EQ(std::count(script.begin(), script.end(), "status bar"), 1);
  const auto bar = std::find(script.begin(), script.end(), "status bar");
  // Day 2's rest caption took the minute, so day 3 begins with the bar.
  EXPECT_EQ(*(bar + 3), "\r\nNumber of days elapsed: 3\r\n");
  EXPECT_EQ(p.RowText(25).substr(0, 22), " Time left: 28 minutes");
  EXPECT_EQ(Session.MinutesLeft, 28);
}

}  // namespace
}  // namespace ashtrek
