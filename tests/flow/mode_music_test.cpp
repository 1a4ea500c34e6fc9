// The tower's and versus' sound through the sound front end over banks of
// our own: the story banks versus loads behind its menu, and the music
// both fade out over 30 updates when they go back to the title.
#include <gtest/gtest.h>

#include <vector>

#include "flow/flow_scenes.h"
#include "flow/mode_rig.h"
#include "flow/story_rig.h"
#include "flow/tower_mode.h"
#include "flow/versus_mode.h"
#include "game/flow_menus.h"
#include "platform/core/clock.h"
#include "sound/sound_front.h"
#include "sound/sound_front_fixture.h"
#include "support/audio_driver.h"

namespace {

using qv::test::g_mode_script;

constexpr const char* kStoryBanks[] = {"ADVSE", "ADV_VOICE", "ADV_VOICEen"};

// Real sound front end, scripted mode. The members are built in order and destroyed in reverse, so
// the dummy audio driver is there before the sound rig and goes after it.
class ModeMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(mode_.Start());
    std::vector<qv::test::FrontBankPlan> banks = qv::test::StandardBanks();
    // The story banks are published before Boot() but are not resident: versus mode has to load
    // them itself.
    for (const char* name : kStoryBanks) banks.push_back({name, {"cue_a", "cue_b"}});
    sound_.Publish(banks);
    ASSERT_NO_FATAL_FAILURE(sound_.Boot());
  }
  void TearDown() override { mode_.Stop(); }

  // True when all three banks are found and handed over; a negative index means that the bank is
  // not loaded.
  static bool StoryBanksPrepared() {
    for (const char* name : kStoryBanks) {
      const int index = FindSoundBank(name);
      if (index < 0 || GetSoundBankEntry(index)->handedOver == 0) return false;
    }
    return true;
  }

  qv::test::ScopedAudioDriver driver_{"dummy"};
  qv::test::SoundFrontRig sound_;
  qv::test::ModeRig mode_;
};

TEST_F(ModeMusicTest, VersusHasTheStoryBanksWhileItsMenuRunsAndUnloadsThemAfter) {
  // The menu runs three times: a story request, a match, then leave.
  g_mode_script = {{{FlowVsMenu::kResultStory, 0, false, 12}, {1}}, {{1}}};
  int menu_frames = 0, prepared_frames = 0;
  const int32_t words[16] = {};
  ASSERT_TRUE(qv::test::StoryRig::RunModePatiently(&VersusModeStep, words, [&] {
    // Looks at the banks in the frames where the menu runs, one per menu run here, hence the count
    // of 3.
    if (GetFlowVsMenu()->IsRunning()) {
      ++menu_frames;
      prepared_frames += StoryBanksPrepared() ? 1 : 0;
    }
    // Gives bank loading real time between frames.
    qv::platform::SleepMillis(1);
  }));
  EXPECT_EQ(menu_frames, 3);
  EXPECT_EQ(prepared_frames, menu_frames) << "every time the menu runs, all three are prepared";
  for (const char* name : kStoryBanks) EXPECT_LT(FindSoundBank(name), 0) << name;
  // The resident banks stay.
  EXPECT_GE(FindSoundBank("BGM"), 0);
}

TEST_F(ModeMusicTest, LeavingEitherModeFadesTheMusicOutOver30Updates) {
  struct Case {
    const char* what;
    TaskCallback step;
  };
  const Case cases[] = {{"the tower menu is left", &TowerModeStep},
                        {"the versus menu is left", &VersusModeStep}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both modes share one rig, so the second case must not start from the first one's leftovers.
    ASSERT_NO_FATAL_FAILURE(mode_.Reset());
    CGameSoundCallback callback;
    const int slot = PlayBgm("001_Title", &callback, 0);
    ASSERT_GE(slot, 0);
    // One update with the music playing before the mode runs.
    qv::test::SoundFrontRig::Update();
    const int32_t words[16] = {};
    ASSERT_TRUE(qv::test::StoryRig::RunModePatiently(c.step, words, [] { qv::platform::SleepMillis(1); }));
    // The music counts as unset at once, while its volume still has the fade to go through in the
    // updates below.
    EXPECT_FALSE(IsBgmSet());
    qv::test::SoundFrontRig::Update(15);
    // One update is 1/30, about 0.033, so the tolerance allows for being one step off.
    EXPECT_NEAR(callback.GetVolume(), 0.5f, 0.04f) << "half way down after 15 of 30 updates";
    qv::test::SoundFrontRig::Update(15);
    EXPECT_NEAR(callback.GetVolume(), 0.0f, 0.02f);
    // The slot must come free within 6 more updates, before the callback goes out of scope.
    EXPECT_GE(qv::test::SoundFrontRig::UpdatesUntilFree(slot, 6), 0);
  }
}

}  // namespace
