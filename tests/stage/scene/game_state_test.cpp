// The scene's words: a game state takes its handlers from the table and
// keeps its parameters, a new main step or game state clears the work
// counters, the stage flags are bits of one word, and the versus
// commentary starts its first line only while enabled and not paused.
#include <gtest/gtest.h>

#include "sound/voice_sequence.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/stage_world.h"

namespace {

TEST(SceneOutcomeTest, TheOutcomeIsRetiredUntilAStateSetsOne) {
  EXPECT_EQ(ActionScene::GetOutcome(), kStageRetired);
}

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
  for (int n : {kStageFlagViewer, kStageFlagPaused, kStageFlagSequence, 31}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(ActionScene::TestStageFlag(n));
    ActionScene::SetStageFlag(n);
    EXPECT_TRUE(ActionScene::TestStageFlag(n));
  }
  ActionScene::ClearStageFlag(kStageFlagPaused);
  EXPECT_FALSE(ActionScene::TestStageFlag(kStageFlagPaused));
  EXPECT_TRUE(ActionScene::TestStageFlag(kStageFlagSequence));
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
      EXPECT_GE(now, 6);
      EXPECT_LE(now, 8);
    } else {
      EXPECT_EQ(now, before);
    }
  }
  ActionScene::EnableVersusCommentary(false);
  ActionScene::PauseVersusCommentary(false);
  ResetVoiceSequencePlayer();
}

}  // namespace
