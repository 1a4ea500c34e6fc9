// The result screen stepped as the display steps it in state 5, over the
// writer's result package: the rank of the statistics, the experience and
// its count-up, the grants with their level-ups and the level-up music,
// the pair-rank panel, the changed medal counters, the steps that wait on
// decide and on the widgets' clips, and what a missing package or a bad
// member id leaves.
#include "stage/hud/result_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "result_fixture.h"

namespace qv::test {
namespace {

// Table-driven tests first pin the screen's static arithmetic and text helpers, which need no
// device or package. The fixture tests then drive the whole screen in a fixed order: party and
// fake values first, Prepare, whose Init takes the party and the counters, then statistics, Show,
// and frames. RunTo advances without decide and so shows what moves by itself, while DecideThrough
// presses it at the waiting steps; both return -1 when the step is not reached. The recorded
// sounds, grants and voices are shared, so tests clear them just before the span they compare.
int Count(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// The cases sit on both sides of each limit for X (15/16, 30/31, 50/51), and one shows Y alone
// pushing a low X down to rank 3. Lower numbers are better ranks, 0 being the best.
TEST(ResultRank, TheFirstRowWhoseLimitsHoldGivesTheRank) {
  const struct {
    const char* what;
    float score;
    // X is stat4 less score / 1,000,000, with the fraction kept until after the subtraction: 16 -
    // 0.5 = 15.5 becomes 15 and earns rank 0, where cutting 0.5 to 0 first would leave 16 and rank
    // 1. Y is stat5 less best_chain / 300 in whole numbers, so a chain of 599 takes off 1, not 2.
    int best_chain, stat4, stat5;
    int rank;
  } cases[] = {
      {"X 15, Y 0", 0.0f, 0, 15, 0, 0},
      {"X 16, Y 0", 0.0f, 0, 16, 0, 1},
      {"X 30, Y 3", 0.0f, 0, 30, 3, 1},
      {"X 31, Y 0", 0.0f, 0, 31, 0, 2},
      {"X 50, Y 5", 0.0f, 0, 50, 5, 2},
      {"X 10, Y 6", 0.0f, 0, 10, 6, 3},
      {"X 51, Y 0", 0.0f, 0, 51, 0, 3},
      // 17 - 2 = 15.
      {"a score of 2,000,000 lowers X by 2", 2000000.0f, 0, 17, 0, 0},
      // 17 - 2.5 = 14.5, truncated toward zero to 14; 16 - 0.5 = 15.5 to 15.
      {"X is truncated", 2500000.0f, 0, 17, 0, 0},
      {"X 15.5 truncates to 15", 500000.0f, 0, 16, 0, 0},
      // 2 - 600 / 300 = 0.
      {"a best chain of 600 lowers Y by 2", 0.0f, 600, 15, 2, 0},
      {"a best chain of 599 lowers Y by 1", 0.0f, 599, 15, 2, 1},
      {"negative X and Y", 9000000.0f, 3000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ResultScreen::RankOf(c.score, c.best_chain, c.stat4, c.stat5), c.rank);
  }
}

// The base is the truncated score x 0.0185, plus 5 for each link of the chain, plus 10000, 5000,
// 3000 or 1000 for ranks 0 to 3. The rate multiplies that whole sum, not just the rank's part.
TEST(ResultExperience, BaseOfScoreChainAndRankTimesTheRate) {
  const struct {
    float score;
    int chain, rank;
    float rate;
    int gained;
  } cases[] = {
      // trunc(1850.0) + 50 + 5000 = 6900, x 1.5.
      {100000.0f, 10, 1, 1.5f, 10350},
      {100000.0f, 10, 1, 1.0f, 6900},
      {0.0f, 0, 0, 1.0f, 10000},
      {0.0f, 0, 2, 1.0f, 3000},
      {0.0f, 0, 3, 1.0f, 1000},
      // 99 x 0.0185 = 1.83: truncated.
      {99.0f, 0, 3, 1.0f, 1001},
      {0.0f, 0, 3, 0.5f, 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultScreen::ExperienceOf(c.score, c.chain, c.rank, c.rate), c.gained)
        << c.score << " " << c.chain << " rank " << c.rank;
  }
}

// The width in a format is a minimum, so longer values spill past it instead of being cut. The
// longest texts here, INT_MIN and "+2147483647", take 11 characters and a terminator, which
// kTextBytes has to hold.
TEST(ResultTexts, NumbersAreWrittenWholeIntoTheirBuffers) {
  const struct {
    const char* format;
    int value;
    const char* text;
  } cases[] = {
      {"%9d", 1234, "     1234"},      {"%9d", 1234567890, "1234567890"}, {"%3d", 5, "  5"},
      {"%3d", 123456, "123456"},       {"%3d", INT_MIN, "-2147483648"},   {"+%d", 10350, "+10350"},
      {"+%d", INT_MAX, "+2147483647"},
  };
  for (const auto& c : cases) {
    char out[ResultScreen::kTextBytes];
    // Filling the buffer with a non-zero byte makes a missing terminator show up as trailing x's
    // in the comparison.
    std::memset(out, 'x', sizeof out);
    ResultScreen::FormatNumber(out, c.format, c.value);
    EXPECT_STREQ(out, c.text);
  }
}

// Only the last digit of the pattern is replaced, so ids 0 to 9 are the whole valid range. A
// refused id must leave the caller's buffer as it was.
TEST(ResultFiles, AMembersFileNameTakesItsIdDigitAndNoOtherId) {
  char name[16] = "unchanged";
  EXPECT_TRUE(ResultScreen::MemberFileName("banner00", 0, name));
  EXPECT_STREQ(name, "banner00");
  EXPECT_TRUE(ResultScreen::MemberFileName("banner00", 7, name));
  EXPECT_STREQ(name, "banner07");
  EXPECT_TRUE(ResultScreen::MemberFileName("cha00", 9, name));
  EXPECT_STREQ(name, "cha09");
  for (int id : {-1, 10, 42, INT_MAX, INT_MIN}) {
    // The buffer still holds the last accepted name, so it is reset before each refused id to make
    // a stray write visible.
    std::strcpy(name, "unchanged");
    EXPECT_FALSE(ResultScreen::MemberFileName("cha00", id, name)) << id;
    EXPECT_STREQ(name, "unchanged") << id;
  }
}

// The statistics work out to X = 17 - 2 = 15 and Y = 2 - 600 / 300 = 0, just inside rank 0. The
// expected sound order matters too: the old music stops before the new one starts.
TEST_F(ResultTest, StartTakesTheStatisticsRankAndMusic) {
  SetParty(1);
  Prepare();
  SetStats(2000000.0f, 600, 7, 17, 2);
  Show();
  EXPECT_EQ(Screen().GetRank(), 0);
  EXPECT_FLOAT_EQ(Screen().GetStats()[0], 2000000.0f);
  EXPECT_FLOAT_EQ(Screen().GetStats()[2], 7.0f);
  EXPECT_EQ(Screen().GetRankFrame(), 2) << "frame rank + 2";
  EXPECT_EQ(ResultSounds(), (std::vector<std::string>{"se sys_ranking", "stop 0", "bgm bgm05"}));
  EXPECT_TRUE(ActUiCtrl::IsResultShown());
  EXPECT_FALSE(ActUiCtrl::IsResultDone());
  EXPECT_EQ(Screen().GetTextKind(), ResultScreen::kTextNone);
}

TEST_F(ResultTest, StepsWaitOnClipsAndDecideAndTheScreenIsDoneFromStepThirteensEnd) {
  SetParty(1);
  Prepare();
  SetStats(1000.0f, 3, 1, 40, 4);
  Show();
  ASSERT_GE(RunTo(1), 0);
  EXPECT_EQ(Screen().GetTextKind(), ResultScreen::kTextRolling);
  EXPECT_TRUE(Screen().GetWindow(ResultScreen::kWindowA)->IsVisible(0));
  ASSERT_GE(RunTo(5), 0);
  EXPECT_TRUE(Screen().GetPrompt()->IsVisible(0));
  // Step 5 waits for decide however long it is left.
  for (int n = 0; n < 200; ++n) Frame();
  EXPECT_EQ(Screen().GetStep(), 5);
  ResultSounds().clear();
  Frame(true);
  EXPECT_EQ(Screen().GetStep(), 6);
  EXPECT_EQ(ResultSounds(), std::vector<std::string>{"se sys_pause"});
  // A negative step means the texts are fading out, which happens before the windows change over.
  EXPECT_FLOAT_EQ(Screen().GetTextAlphaStep(), -0.033f);
  ASSERT_GE(RunTo(7), 0);
  EXPECT_EQ(Screen().GetTextKind(), ResultScreen::kTextExperience);
  EXPECT_FALSE(Screen().GetWindow(ResultScreen::kWindowA)->IsVisible(0));
  EXPECT_TRUE(Screen().GetWindow(ResultScreen::kWindowB)->IsVisible(0));
  EXPECT_TRUE(Screen().GetBanner()->IsVisible(0));
  // No decide is needed at step 8 here: the gain is at least 1000, so the count-up has a non-zero
  // step and finishes by itself.
  ASSERT_GE(RunTo(12), 0);
  for (int n = 0; n < 50; ++n) Frame();
  EXPECT_EQ(Screen().GetStep(), 12) << "step 12 waits for decide without the panel";
  ResultSounds().clear();
  Frame(true);
  EXPECT_EQ(Screen().GetStep(), 13);
  EXPECT_EQ(ResultSounds(), std::vector<std::string>{"se sys_gamen_seni"});
  EXPECT_FALSE(ActUiCtrl::IsResultDone());
  // Reaching step 14 in a single frame would mean the closing clip was skipped, hence more than
  // one.
  const int frames = RunTo(14);
  ASSERT_GT(frames, 1) << "step 13 waits on the banner's closing clip";
  EXPECT_TRUE(ActUiCtrl::IsResultDone());
  EXPECT_EQ(ResultSounds().back(), "stop 15");
}

// The best score sits in one form and the chain in the other, yet both forms are expected to gain
// the same 10350: (1850 + 50 + 5000) x 1.5.
TEST_F(ResultTest, TheCountUpStepsByTheNinetiethAndEndsPastTheGain) {
  SetParty(1);
  ResultParty().scores[0][1] = 100000.0f;  // the larger of the two forms
  ResultParty().scores[0][0] = 10.0f;
  ResultParty().chains[0][0] = 10;
  ResultParty().rates[0] = 1.5f;
  Prepare();
  SetStats(100010.0f, 10, 0, 17, 0);  // X trunc(16.9) = 16: rank 1
  Show();
  ASSERT_GE(DecideThrough(7), 0);
  ASSERT_EQ(Screen().GetRank(), 1);
  for (int f = 0; f < 2; ++f) {
    EXPECT_EQ(Screen().GetGainedExp(0, f), 10350);
    // 10350 / 90 = 115, an integer division.
    EXPECT_EQ(Screen().GetExpStep(0, f), 115);
    EXPECT_EQ(Screen().GetShownLevel(0, f), 5);
  }
  // Stopping at the first frame of step 8 makes the next RunTo count the frames of the count-up
  // alone.
  ASSERT_GE(RunTo(8), 0);
  const int frames = RunTo(9);
  // 90 steps of 115 reach 10350 exactly; the 91st passes it.
  EXPECT_EQ(frames, 91);
  EXPECT_FLOAT_EQ(Screen().GetTextAlpha(), 1.0f);
  ASSERT_GE(RunTo(12), 0);
  // A single grant per member is enough, as it covers both forms.
  ASSERT_EQ(ResultParty().grants.size(), 1u);
  EXPECT_EQ(ResultParty().grants[0].first, 0);
  EXPECT_FLOAT_EQ(ResultParty().grants[0].second, 10350.0f);
  // A 91st step of 115 would make 10465; the shown value has to end on the gain itself.
  EXPECT_EQ(Screen().GetShownExp(0, 0), 10350);
  EXPECT_EQ(Count(ResultSounds(), "music 52"), 0) << "no level-up, no level-up music";
}

// The count-up's step is 50 / 90 = 0 in integers, so the shown experience never passes the gain
// and decide is the one way out of step 8.
TEST_F(ResultTest, AGainBelowNinetyCountsNothingAndEndsOnlyOnDecide) {
  SetParty(1);
  ResultParty().rates[0] = 0.05f;  // 1000 x 0.05 = 50 at rank 3
  Prepare();
  SetStats(0.0f, 0, 0, 60, 9);
  Show();
  ASSERT_GE(DecideThrough(8), 0);
  EXPECT_EQ(Screen().GetGainedExp(0, 0), 50);
  EXPECT_EQ(Screen().GetExpStep(0, 0), 0);
  for (int n = 0; n < 300; ++n) Frame();
  EXPECT_EQ(Screen().GetStep(), 8);
  EXPECT_EQ(Screen().GetShownExp(0, 0), 0);
  Frame(true);
  EXPECT_EQ(Screen().GetStep(), 9);
}

// The fake party adds exp / level_up_at levels at each grant: 1000 / 1000 lifts level 5 to 6, and
// 1000 / 100 lifts it to 15. However many levels are gained, a member gets one voice, and the
// second form's voice number is the member's id plus 10.
TEST_F(ResultTest, LevelUpsPlayTheirClipsAndVoicesAndTheLevelUpMusicOnceAfterEveryMember) {
  const struct {
    const char* what;
    int members;
    int level_up_at;
    bool second_form;
    std::vector<int> voices;
    int level_after;
  } cases[] = {
      {"one member, one level", 1, 1000, false, {0}, 6},
      {"one member, many levels", 1, 100, false, {0}, 15},
      {"two members in their second forms", 2, 100, true, {10, 11}, 15},
      {"no level-up", 2, 0, false, {}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh party also empties the grants and voices left by the previous case.
    ResultParty() = FakeResultParty{};
    ResultParty().level_up_at = c.level_up_at;
    SetParty(c.members, c.second_form);
    Prepare();
    SetStats(0.0f, 0, 0, 60, 9);  // rank 3: 1000 each
    Show();
    ASSERT_GE(DecideThrough(9), 0);
    ResultSounds().clear();
    // Whether each member's banner played its level-up clip on the way.
    bool level_up_clip[2] = {};
    for (int n = 0; n < 200 && Screen().GetStep() != 12; ++n) {
      Frame();
      // The result is latched over the frames because the clip may be over by step 12. Member m's
      // banner is model 2 * m.
      for (int m = 0; m < 2; ++m) level_up_clip[m] |= Screen().GetBanner()->GetCurrentClip(2 * m) == 2;
    }
    ASSERT_EQ(Screen().GetStep(), 12);
    EXPECT_EQ(ResultParty().voices, c.voices);
    EXPECT_EQ(static_cast<int>(ResultParty().grants.size()), c.members);
    EXPECT_EQ(Count(ResultSounds(), "music 52"), c.voices.empty() ? 0 : 1);
    if (!c.voices.empty()) {
      // Voices go through the party hooks and not the sound calls, so the music change is all that
      // is recorded here.
      EXPECT_EQ(ResultSounds(), (std::vector<std::string>{"stop 0", "music 52"}));
    }
    for (int m = 0; m < c.members; ++m) {
      for (int f = 0; f < 2; ++f) EXPECT_EQ(Screen().GetShownLevel(m, f), c.level_after) << "both forms";
      EXPECT_EQ(level_up_clip[m], !c.voices.empty()) << "the level-up clip";
    }
    Screen().Release();
  }
}

// Prepare takes the pair rank before the counters are raised, and the panel compares that with the
// rank afterwards. Raising them before Prepare would hide the change.
TEST_F(ResultTest, ThePairRankPanelShowsOnlyForTwoMembersWhoseRankChanged) {
  const struct {
    const char* what;
    int members;
    bool raise;
    bool panel;
  } cases[] = {
      {"a party of one", 1, true, false},
      {"two members, the same rank", 2, false, false},
      {"two members, a higher rank", 2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Raised pair counters would otherwise carry over into the next case and alter its starting
    // rank.
    ResetGameData(0);
    SetParty(c.members);
    Prepare();
    const int before = GetPartyPairRank();
    if (c.raise) RaisePairCounters();
    const int after = GetPartyPairRank();
    SetStats(0.0f, 0, 0, 60, 9);
    Show();
    ASSERT_GE(DecideThrough(9), 0);
    ASSERT_GE(RunTo(c.panel ? 10 : 12), 0);
    if (!c.panel) {
      EXPECT_EQ(Screen().GetPanel().GetStep(), 0);
      GeneralUIBase* heart = Screen().GetPanel().GetHeart();
      // The heart may have no model when the panel never ran, so visibility is asked only once a
      // model is there.
      EXPECT_FALSE(heart->GetModel(0)->GetModel() != nullptr && heart->IsVisible(0));
      Screen().Release();
      continue;
    }
    // This guards the setup: if the raise did not change the rank, the checks below would have no
    // panel to look at.
    ASSERT_NE(before, after);
    for (int n = 0; n < 100; ++n) Frame();
    EXPECT_EQ(Screen().GetStep(), 10) << "step 10 waits for decide";
    ResultSounds().clear();
    Frame(true);
    ASSERT_EQ(Screen().GetStep(), 11);
    Frame();
    EXPECT_EQ(Screen().GetPanel().GetStep(), 1);
    EXPECT_TRUE(Screen().GetPanel().GetHeart()->IsVisible(0));
    // The heart's frame is the pair rank plus 5, and the panel opens on the old rank before moving
    // to the new one.
    EXPECT_EQ(Screen().GetPanel().GetShownFrame(), before + 5);
    EXPECT_EQ(Screen().GetPanel().GetRankAfter(), after);
    EXPECT_EQ(ResultSounds(), std::vector<std::string>{"se sys_love_up"});
    std::vector<int> steps;
    for (int n = 0; n < 200 && Screen().GetStep() == 11; ++n) {
      Frame();
      const int s = Screen().GetPanel().GetStep();
      // A panel step can last several frames, so repeats are folded and only the order of steps is
      // compared.
      if (steps.empty() || steps.back() != s) steps.push_back(s);
    }
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Screen().GetPanel().GetShownFrame(), after + 5);
    EXPECT_FALSE(Screen().GetPanel().GetHeart()->IsVisible(0));
    EXPECT_EQ(Screen().GetStep(), 12);
    // No decide is pressed in this frame, unlike the run without the panel, where step 12 waits
    // for it.
    Frame();
    EXPECT_EQ(Screen().GetStep(), 13) << "step 12 goes on at once after the panel";
    Screen().Release();
  }
}

// Changes are measured against the counters at Prepare, so counter 4 going from 2 to 5 counts as
// 3, and -1 marks a counter that did not move. Seven change but six fit, which drops 29, the
// highest index.
TEST_F(ResultTest, OnlyChangedMedalCountersAreListedTheFirstSixInIndexOrder) {
  SetParty(1);
  SetMedalCount(4, 2);
  SetMedalCount(9, 1);
  Prepare();  // the snapshot
  const int rises[][2] = {{1, 3}, {2, 1}, {4, 5}, {9, 1}, {12, 2}, {17, 1}, {21, 4}, {29, 1}};
  for (const auto& r : rises) SetMedalCount(r[0], r[1]);
  SetStats(0.0f, 0, 0, 60, 9);
  Show();
  EXPECT_EQ(Screen().GetChangedMedalCount(), 7) << "counter 9 did not change";
  EXPECT_EQ(Screen().GetMedalChange(9), -1);
  EXPECT_EQ(Screen().GetMedalChange(0), -1);
  EXPECT_EQ(Screen().GetMedalChange(4), 3);
  EXPECT_EQ(Screen().GetMedalChange(1), 3);
  int shown[ResultScreen::kShownMedals];
  const int n = Screen().ListShownMedals(shown);
  EXPECT_EQ(std::vector<int>(shown, shown + n), (std::vector<int>{1, 2, 4, 12, 17, 21}));
  // Show compares with the same snapshot again: 29 is back at its old value and 3 has risen, so
  // the total stays 7 and 21 is pushed off the list.
  SetMedalCount(29, 0);
  SetMedalCount(3, 7);
  Show();
  EXPECT_EQ(Screen().GetChangedMedalCount(), 7);
  EXPECT_EQ(Screen().ListShownMedals(shown), 6);
  EXPECT_EQ(std::vector<int>(shown, shown + 6), (std::vector<int>{1, 2, 3, 4, 12, 17}));
}

TEST_F(ResultTest, WithoutItsPackageOrFilesTheScreenStillRunsToItsEnd) {
  const struct {
    const char* what;
    int members;
    bool package, files;
  } cases[] = {
      {"no package", 1, false, false},
      {"no package, two members", 2, false, false},
      {"the package without the files", 2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetGameData(0);
    SetParty(c.members);
    Prepare(c.package, c.files);
    // With two members a changed pair rank sends the run through the panel's steps as well, even
    // though its pictures are absent.
    if (c.members == 2) RaisePairCounters();
    SetStats(0.0f, 0, 0, 60, 9);
    Show();
    // Clips that cannot play must not hold a step forever; -1 here means the screen got stuck.
    ASSERT_GE(DecideThrough(14), 0) << "stopped at step " << Screen().GetStep();
    EXPECT_TRUE(ActUiCtrl::IsResultDone());
    Screen().Release();
  }
}

TEST_F(ResultTest, TheDisplayAnswersResultShownInStatesFiveAndSixOnly) {
  for (int state = 0; state <= 9; ++state) {
    ActUiCtrl::SetState(state);
    EXPECT_EQ(ActUiCtrl::IsResultShown(), state == 5 || state == 6) << state;
  }
}

}  // namespace
}  // namespace qv::test
