// The scene's words: a game state takes its handlers from the table and
// keeps its parameters, a new main step or game state clears the work
// counters, the stage flags are bits of one word, and the versus
// commentary starts its first line only while enabled and not paused; the
// timers' thresholds, the pair achievements, the clear's wait, what the pause
// control opens and the pause query of the window thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/session_state.h"
#include "sound/voice/voice_sequence.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/scene_state.h"
#include "stage/scene/stage_world.h"
#include "stage/stage_timer.h"
#include "system/name_hash.h"

namespace {

// The chapter choice counts only in versus and, among the kinds listed, only for n03: choices 0, 1
// and 2 give w0, w1 and w2, while -1 and 3 fall back to w0. Story and tower give w0 even with
// choice 2 or 1.
TEST(SceneResourcesTest, APlayableEnemyKindsWeaponKeyFollowsTheModeItsFormAndTheChapterChoice) {
  struct Case {
    int game_mode;
    const char* kind;
    int chapter_choice;
    const char* weapon;
  };
  const Case cases[] = {
      {kGameModeStory, "n03", 2, "w0"},  {kGameModeTower, "n03", 1, "w0"},
      {kGameModeVersus, "n03", 0, "w0"}, {kGameModeVersus, "n03", 1, "w1"},
      {kGameModeVersus, "n03", 2, "w2"}, {kGameModeVersus, "n03", -1, "w0"},
      {kGameModeVersus, "n03", 3, "w0"}, {kGameModeVersus, "g03", 2, "w0"},
      {kGameModeVersus, "g09", 1, "w0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActionScene::PlayableKindWeaponKey(HashName(c.kind), c.game_mode, c.chapter_choice),
              HashName(c.weapon))
        << "mode " << c.game_mode << " " << c.kind << " choice " << c.chapter_choice;
  }
}

// No state is set here and no fixture resets one, so the check relies on no earlier test in the
// process leaving another outcome behind.
TEST(SceneOutcomeTest, TheOutcomeIsRetiredUntilAStateSetsOne) {
  EXPECT_EQ(ActionScene::GetOutcome(), kStageRetired);
}

// The stage world is one shared object, so it is reset on both sides of each test: before, against
// leftovers, and after, so that flags and counters do not leak into later tests.
class SceneWordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ActionScene::ResetState(); }
  void TearDown() override { ActionScene::ResetState(); }
};

TEST_F(SceneWordsTest, AGameStateClearsTheWorkCountersAndKeepsItsParameters) {
  StageWorld& w = GetStageWorld();
  int character = 0;
  const uint32_t name = 0xabcdef01u;
  ActionScene::SetGameState(0);
  EXPECT_NE(w.update_handler, nullptr);  // the intro runs the world
  // The counters are made non-zero first; otherwise the zero checks after the next state change
  // would pass without any clearing.
  w.work[0] = w.work[3] = 9;
  w.sub_step = 4;
  ActionScene::SetGameState(5, &character, 1, 6, name);
  EXPECT_EQ(w.previous_state, 0);
  EXPECT_EQ(w.state, 5);
  EXPECT_EQ(w.work[0], 0);
  EXPECT_EQ(w.work[3], 0);
  EXPECT_EQ(w.sub_step, 0);
  EXPECT_EQ(w.event_character, &character);
  EXPECT_EQ(w.event_next_state, 1);
  EXPECT_EQ(w.event_next_main_step, 6);
  EXPECT_EQ(w.event_name, name);
  // For state 8 the third argument ends up in work[0], and for state 10 below in sub_step. Both
  // are words a state change clears, so the parameter has to be written after the clearing, or 12
  // and 7 would read as 0.
  ActionScene::SetGameState(8, nullptr, 12);
  EXPECT_EQ(w.work[0], 12);  // the tutorial's number
  ActionScene::SetGameState(10, nullptr, 7);
  EXPECT_EQ(w.sub_step, 7);
  EXPECT_EQ(w.previous_state, 8);
  // A state outside the table changes nothing.
  ActionScene::SetGameState(12);
  EXPECT_EQ(w.state, 10);
}

TEST_F(SceneWordsTest, ANewMainStepClearsTheSubStepCountersAndHandlers) {
  StageWorld& w = GetStageWorld();
  ActionScene::SetGameState(0);
  w.work[1] = 3;
  w.sub_step = 2;
  // State 0 installed an update handler, so the null checks below show that the main step removed
  // it.
  ActionScene::SetMainStep(ActionScene::kMainLeave);
  EXPECT_EQ(w.main_step, ActionScene::kMainLeave);
  EXPECT_EQ(w.work[1], 0);
  EXPECT_EQ(w.sub_step, 0);
  EXPECT_EQ(w.update_handler, nullptr);
  EXPECT_EQ(w.late_handler, nullptr);
  // No stage task runs: the step is not reported.
  EXPECT_EQ(ActionScene::GetMainStep(), -1);
}

TEST_F(SceneWordsTest, StageFlagsAreBitsOfOneWord) {
  // Each flag is checked clear before it is set, so two flags sharing a bit would fail on the
  // second one. 31 is the highest bit of the word.
  for (int n : {kStageFlagViewer, kStageFlagPaused, kStageFlagSequence, 31}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(ActionScene::TestStageFlag(n));
    ActionScene::SetStageFlag(n);
    EXPECT_TRUE(ActionScene::TestStageFlag(n));
  }
  ActionScene::ClearStageFlag(kStageFlagPaused);
  EXPECT_FALSE(ActionScene::TestStageFlag(kStageFlagPaused));
  EXPECT_TRUE(ActionScene::TestStageFlag(kStageFlagSequence));
  // Numbers outside 0..31 must be ignored, since shifting a 32-bit word by them is undefined. The
  // word keeps bits 0, 4 and 31: the viewer and sequence flags and the plain 31, with the paused
  // bit already cleared.
  ActionScene::SetStageFlag(32);
  ActionScene::SetStageFlag(-1);
  EXPECT_EQ(GetStageWorld().stage_flags, (1u << 0) | (1u << 4) | (1u << 31));
  ActionScene::ResetState();
  EXPECT_EQ(GetStageWorld().stage_flags, 0u);
}

}  // namespace

namespace {

TEST(VersusCommentaryTest, TheFirstLineStartsOnceEnabledAndNotPaused) {
  const struct {
    const char* name;
    bool enabled;
    bool paused;
    bool starts;
  } cases[] = {
      {"off", false, false, false},
      {"paused", true, true, false},
      {"on", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetVoiceSequencePlayer();
    const int before = GetVoiceSequencePlayer().sequence;
    ActionScene::EnableVersusCommentary(c.enabled);
    ActionScene::PauseVersusCommentary(c.paused);
    ActionScene::UpdateVersusCommentary();
    const int now = GetVoiceSequencePlayer().sequence;
    if (c.starts) {
      // The first line may be any of sequences 6 to 8, so the test accepts the range rather than
      // one number.
      EXPECT_GE(now, 6);
      EXPECT_LE(now, 8);
    } else {
      EXPECT_EQ(now, before);
    }
  }
  // Both switches outlive the test, so they are turned off again before the player is reset.
  ActionScene::EnableVersusCommentary(false);
  ActionScene::PauseVersusCommentary(false);
  ResetVoiceSequencePlayer();
}

}  // namespace

namespace {

// The rule is previous <= threshold < now, plus equality when time stands still. With steps 29.5,
// 30.0, 30.5 and a threshold of 30, only the second step fires, so an advancing timer neither
// misses a threshold nor reports it twice. A timer standing exactly on it reports it on every
// call.
TEST(TimerThresholdTest, AThresholdIsCrossedInTheFrameItLiesInFromPreviousToNew) {
  struct Case {
    float previous, now, threshold;
    bool crossed;
  };
  const Case cases[] = {
      {29.5f, 30.0f, 30.0f, false},  // reached at the end: the next frame
      {30.0f, 30.5f, 30.0f, true},   // the frame that starts on it
      {29.5f, 30.0f, 29.5f, true},  {0.0f, 0.5f, 0.25f, true},
      {30.5f, 31.0f, 30.0f, false},  // already passed
      {15.0f, 15.0f, 15.0f, true},   // no advance: only when equal
      {15.0f, 15.0f, 14.0f, false}, {0.0f, 0.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CrossesThreshold(c.previous, c.now, c.threshold), c.crossed)
        << c.previous << " -> " << c.now << " at " << c.threshold;
  }
}

// Order never matters in the listed pairs, and 2 reaches achievement 33 with either 6 or 7. A
// character paired with itself, or a pair without an entry such as 0 and 5, gives -1.
TEST(PairAchievementTest, EachPairInEitherOrderGivesItsAchievement) {
  struct Case {
    int a, b, achievement;
  };
  const Case cases[] = {
      {0, 4, 31}, {4, 0, 31}, {1, 5, 32}, {5, 1, 32}, {2, 6, 33}, {7, 2, 33}, {3, 4, 34},
      {4, 3, 34}, {8, 9, 30}, {9, 8, 30}, {0, 5, -1}, {2, 5, -1}, {4, 4, -1}, {0, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(PairAchievement(c.a, c.b), c.achievement) << c.a << ", " << c.b;
}

// Versus waits 0 even with a quest, and story without a quest waits 90 whatever its goal 5 says.
// Goal kind 3 is where the quest modes part: 0 in story, 300 in tower. All rows pass 60 as the
// last argument, so the waits hold for that value.
TEST(StageClearWaitTest, TheWaitDependsOnModeQuestAndGoalKind) {
  struct Case {
    int mode;
    bool quest;
    int goal;
    float wait;
  };
  const Case cases[] = {
      {kGameModeVersus, true, 1, 0.0f},  {kGameModeStory, false, 5, 90.0f}, {kGameModeStory, true, 0, 90.0f},
      {kGameModeStory, true, 1, 300.0f}, {kGameModeStory, true, 3, 0.0f},   {kGameModeTower, true, 3, 300.0f},
      {kGameModeTower, true, 0, 90.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(StageClearWait(c.mode, c.quest, c.goal, 60.0f), c.wait) << c.mode << " " << c.goal;
  }
}

// The order of precedence is the request, 0x2, 0x8, 0x20, then 0x4. The mixed masks prove it pair
// by pair: 0xa is 0x2 with 0x8, 0x28 is 0x8 with 0x20, and 0x24 is 0x20 with 0x4.
TEST(PauseOpeningTest, TheRequestAndButtonsOpenInTheirOrder) {
  struct Case {
    const char* what;
    bool request;
    uint32_t buttons;
    PauseOpen open;
  };
  const Case cases[] = {
      {"nothing", false, 0x0, PauseOpen::kNone},
      {"the window's request", true, 0x0, PauseOpen::kTop},
      {"the request over the sub-menus", true, 0x28, PauseOpen::kTop},
      {"button 0x2", false, 0x2, PauseOpen::kTop},
      {"0x2 over 0x8", false, 0xa, PauseOpen::kTop},
      {"the medal page", false, 0x8, PauseOpen::kMedals},
      {"0x8 over 0x20", false, 0x28, PauseOpen::kMedals},
      {"the skill list", false, 0x20, PauseOpen::kSkills},
      {"an opening over the goal message", false, 0x24, PauseOpen::kSkills},
      {"the goal message", false, 0x4, PauseOpen::kGoalMessage},
      {"decide alone", false, 0x400, PauseOpen::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PauseOpening(c.request, c.buttons), c.open) << c.what;
  }
}

class PauseQueryTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // The scene state is a separate object from the stage world, so its pause words and mode are
  // cleared by hand beside ResetState.
  static void Reset() {
    ActionScene::ResetState();
    GetSceneState().pause_armed.store(0);
    GetSceneState().pause_request.store(0);
    GetSceneState().game_mode = 0;
  }
};

TEST_F(PauseQueryTest, OnlyAnArmedRunningPlayStateInModesZeroToTwoAsksForThePause) {
  struct Case {
    const char* what;
    bool armed;
    bool paused;
    int mode;
    int state;
    bool allowed;
  };
  const Case cases[] = {
      {"story play", true, false, 0, 1, true},    {"versus play", true, false, 1, 1, true},
      {"tower play", true, false, 2, 1, true},    {"other mode", true, false, 3, 1, false},
      {"not armed", false, false, 0, 1, false},   {"world paused", true, true, 0, 1, false},
      {"party switch", true, false, 0, 2, false}, {"intro", true, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a reset per row, the paused flag set by the "world paused" row could stay on and
    // refuse the rows after it for the wrong reason.
    Reset();
    SceneState& s = GetSceneState();
    s.pause_armed.store(c.armed ? 1 : 0);
    s.game_mode = c.mode;
    ActionScene::SetGameState(c.state);
    if (c.paused) ActionScene::SetStageFlag(kStageFlagPaused);
    // The request starts at the opposite of the expected value, so the final check fails unless
    // the query itself writes it: 0 must become 1 when allowed, 1 must become 0 when refused.
    s.pause_request.store(c.allowed ? 0 : 1);  // a refusal drops an old request
    EXPECT_EQ(ActionScene::IsPauseAllowed(), c.allowed);
    EXPECT_EQ(s.pause_request.load(), c.allowed ? 1 : 0);
  }
}

// The query's answers are ignored while both threads run, because they depend on timing; the loop
// only exercises the overlap. The firm checks come after the join.
TEST_F(PauseQueryTest, TheWindowThreadAsksWhileTheStateChanges) {
  SceneState& s = GetSceneState();
  s.pause_armed.store(1);
  ActionScene::SetGameState(1);
  std::atomic<bool> stop{false};
  std::thread window([&] {
    while (!stop.load()) ActionScene::IsPauseAllowed();
  });
  for (int i = 0; i < 2000; ++i) {
    ActionScene::SetGameState(i % 2 == 0 ? 2 : 1);
    // Taking the request with an atomic exchange plays the game thread's part against the window
    // thread's writes.
    s.pause_request.exchange(0);
  }
  // The stop must come before the join, or the join would wait forever. The thread holds stop by
  // reference and must have ended before the test returns.
  stop.store(true);
  window.join();
  // The loop's last pass, i = 1999, leaves state 1, which allows the pause and may leave a request
  // behind. State 2 must refuse and drop it.
  ActionScene::SetGameState(2);
  EXPECT_FALSE(ActionScene::IsPauseAllowed());
  EXPECT_EQ(s.pause_request.load(), 0);
}

}  // namespace
