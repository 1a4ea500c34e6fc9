// The story's music stop, heard through the sound front end over banks of
// our own: the ways the story ends back at the title fade the music out
// over 30 updates.
#include <gtest/gtest.h>

#include "flow/story_rig.h"
#include "sound/sound_front.h"
#include "sound/sound_front_fixture.h"
#include "support/audio_driver.h"
#include "support/scenario_rig.h"
#include "support/scenario_writer.h"

namespace {

using qv::test::g_story_run;
using qv::test::g_story_script;

// Runs the story with sound behind it. Members are destroyed in reverse order after TearDown, so
// the frame threads have stopped before the sound rig goes, and the audio driver goes last.
class StoryMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(story_.Start());
    sound_.Publish(qv::test::StandardBanks());
    ASSERT_NO_FATAL_FAILURE(sound_.Boot());
  }
  void TearDown() override { story_.Stop(); }

  qv::test::ScopedAudioDriver driver_{"dummy"};
  qv::test::SoundFrontRig sound_;
  qv::test::StoryRig story_;
};

TEST_F(StoryMusicTest, GoingBackToTheTitleFadesTheMusicOutOver30Updates) {
  struct Case {
    const char* what;
    qv::test::StoryScript script;
    // Tells the ending routes from the plain return to the title.
    bool ending;  // the cleared quest is q3_06
  };
  // The second case gives no answers, which the scripted window takes as no.
  const Case cases[] = {
      {"the world map goes back to the title", {}, false},
      {"the save question is declined", {{{1, "q3_06"}}}, true},
      {"the game was saved", {{{1, "q3_06"}}, {}, {}, {1}, {true}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No scene rows, so the story goes straight to the map.
    qv::test::ScenarioPlan plan;
    plan.flags = {{0, 1, "q3_06"}, {0, 1, "Ending"}};
    plan.quests.resize(1);
    plan.quests[0].name = "q3_06";
    const qv::test::InstalledScenario scenario(plan);
    g_story_script = c.script;
    g_story_run = qv::test::StoryRun{};

    // Lives until the slot is checked at the end of the pass, as PlayBgm is given its address.
    CGameSoundCallback callback;
    const int slot = PlayBgm("001_Title", &callback, 0);
    ASSERT_GE(slot, 0);
    qv::test::SoundFrontRig::Update();
    ASSERT_TRUE(qv::test::StoryRig::RunStory(1, 0));
    // Proves that the run took the route meant.
    EXPECT_EQ(GetFlagValue("q3_06"), c.ending ? 1 : 0);
    EXPECT_FALSE(IsBgmSet());
    qv::test::SoundFrontRig::Update(15);
    // The tolerance is just over one step of 1/30.
    EXPECT_NEAR(callback.GetVolume(), 0.5f, 0.04f) << "half way down after 15 of 30 updates";
    qv::test::SoundFrontRig::Update(15);
    // Tighter than one step, so a fade one update short fails.
    EXPECT_NEAR(callback.GetVolume(), 0.0f, 0.02f);
    EXPECT_GE(qv::test::SoundFrontRig::UpdatesUntilFree(slot, 6), 0);
  }
}

}  // namespace
