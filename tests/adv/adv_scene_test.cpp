// The story-scene task driven frame by frame under a test parent task,
// with the sound front end and the load queue over files of our own.
#include "adv/adv_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adv/adv_scene_rig.h"
#include "adv/running_script.h"
#include "adv/story_packs.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "graphics/screen/screen_fade.h"
#include "platform/core/achievement_store.h"
#include "support/scenario_rig.h"
#include "support/scenario_writer.h"
#include "system/achievements.h"

namespace {

using qv::test::AdvSceneRig;
using qv::test::g_scene_parent;
using qv::test::kStoryBanks;
using qv::test::SceneParent;

bool AllBanksHandedOver() {
  for (const char* name : kStoryBanks) {
    const SoundBankEntry* e = GetSoundBankEntry(FindSoundBank(name));
    if (e == nullptr || e->handedOver == 0) return false;
  }
  return true;
}

class AdvSceneTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(rig_.Start(true)); }
  // Before the rig: the scene task ends (and lets the script go) first.
  qv::test::RunningScript script_;
  AdvSceneRig rig_;
};

// Step 1 asks for the three banks; the end callback unloads them and puts
// the render mode word back, whether the scene ended or its parent killed
// it; the next scene then loads the banks afresh.
TEST_F(AdvSceneTest, TheEndUnloadsTheStoryBanksAndRestoresTheRenderMode) {
  for (const int kill_at : {-1, 2, 4, 13, 14}) {
    SCOPED_TRACE("killed at step " + std::to_string(kill_at));
    SetRenderMode(2);
    SceneParent parent;
    parent.kill_at = kill_at;
    rig_.Begin(parent);
    ASSERT_TRUE(AdvSceneRig::RunToStep(2));
    for (const char* name : kStoryBanks) EXPECT_GE(FindSoundBank(name), 0) << name << " requested";
    EXPECT_EQ(GetRenderMode(), 0u);
    EXPECT_TRUE(IsSceneDrawingCrossFade());
    ASSERT_TRUE(AdvSceneRig::RunToEnd());
    EXPECT_EQ(g_scene_parent.killed, kill_at >= 0);
    EXPECT_EQ(g_scene_parent.signal, kill_at >= 0 ? 0u : kAdvSceneEnded);
    for (const char* name : kStoryBanks) EXPECT_LT(FindSoundBank(name), 0) << name << " unloaded";
    EXPECT_EQ(GetRenderMode(), 2u);
    EXPECT_FALSE(IsSceneDrawingCrossFade());
    AdvSceneRig::Frame();

    // A whole scene afterwards finds the banks missing and loads them.
    rig_.Begin(SceneParent{});
    ASSERT_TRUE(AdvSceneRig::RunToStep(3));
    EXPECT_TRUE(AllBanksHandedOver());
    ASSERT_TRUE(AdvSceneRig::RunToEnd());
    EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
  }
}

// Without the story banks in the database, or with all three loaded
// already, step 1 queues nothing and no signal can come: the scene must
// not wait for one.
TEST(AdvSceneBanksTest, WithNothingToLoadTheSceneStillRuns) {
  struct Case {
    const char* what;
    bool listed;
    bool loaded_before;
  };
  const Case cases[] = {
      {"banks absent from the database", false, false},
      {"banks loaded before the scene", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvSceneRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(c.listed));
    if (c.loaded_before) {
      for (const char* name : kStoryBanks) ASSERT_GE(qv::test::SoundFrontRig::LoadAndPrepare(name), 0);
    }
    rig.Begin(SceneParent{});
    ASSERT_TRUE(AdvSceneRig::RunToStep(14, 200)) << "stuck at step " << AdvSceneRig::Step();
    ASSERT_TRUE(AdvSceneRig::RunToEnd(200));
    EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
  }
}

// From step 5 the task goes to the first asset loop with something to
// load, walks it with the counter in user word 1, and goes on to the next
// one; with nothing to load it is at step 12 one frame after step 5.
TEST_F(AdvSceneTest, StepFiveBranchesByTheAssetCounts) {
  struct Case {
    int portraits, backgrounds, mobs;
    std::vector<int> steps;  // from step 5 on, one per frame, to step 13
  };
  const Case cases[] = {
      {0, 0, 0, {5, 12, 13}},
      {2, 0, 0, {5, 6, 7, 6, 7, 12, 13}},
      {0, 1, 0, {5, 8, 9, 12, 13}},
      {0, 0, 2, {5, 10, 11, 10, 11, 12, 13}},
      {1, 2, 1, {5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13}},
      {0, 1, 1, {5, 8, 9, 10, 11, 12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.portraits << " portraits, " << c.backgrounds << " backgrounds, "
                                    << c.mobs << " mobs");
    rig_.Begin(SceneParent{});
    ASSERT_TRUE(AdvSceneRig::RunToStep(5));
    // What the scene start's seek pass will fill.
    AdvPlayer& p = AdvSceneRig::Player();
    for (int i = 0; i < c.portraits; ++i) p.portrait_seeks[i] = {i, i + 3, 1, 0, true};
    for (int i = 0; i < c.backgrounds; ++i) p.background_seeks[i] = {i, 10 + i, true};
    for (int i = 0; i < c.mobs; ++i) p.mob_seeks[i] = {i, 20 + i, true};
    std::vector<int> steps = {AdvSceneRig::Step()};
    while (steps.back() != 13 && steps.size() < 20) {
      AdvSceneRig::Frame();
      steps.push_back(AdvSceneRig::Step());
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(AdvSceneRig::Word(4), static_cast<uintptr_t>(c.portraits));
    EXPECT_EQ(AdvSceneRig::Word(5), static_cast<uintptr_t>(c.backgrounds));
    EXPECT_EQ(AdvSceneRig::Word(6), static_cast<uintptr_t>(c.mobs));
    EXPECT_EQ(AdvSceneRig::Word(1), 0u) << "the counter is back at 0";
    ASSERT_EQ(p.portrait_count, c.portraits);
    for (int i = 0; i < c.portraits; ++i) {
      // Packages the database lacks: nothing queued, no face built.
      EXPECT_EQ(p.portraits[i].GetIndex(), -1);
      EXPECT_FALSE(p.portraits[i].HasFace());
    }
    // Pictures the database lacks: looked up, nothing queued.
    for (int i = 0; i < c.backgrounds; ++i) EXPECT_EQ(p.backgrounds[i].GetNumber(), -1);
    for (int i = 0; i < c.mobs; ++i) EXPECT_EQ(p.mobs[i].GetNumber(), -1);
    ASSERT_TRUE(AdvSceneRig::RunToEnd());
    EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
    EXPECT_EQ(p.portraits, nullptr) << "the end released the pictures";
  }
}

// With the packs loaded and bound, the scene named starts with its seek
// pass and its pictures drive the asset steps: adv101 shows 12 portraits
// (8 are kept), 2 backgrounds and 3 mob pictures; adv102 2, 0 and 1.
// adv308's portraits are loaded without their clips.
TEST(AdvScenePacksTest, TheScenesPicturesDriveTheAssetSteps) {
  struct Case {
    const char* scene;
    int portraits, backgrounds, mobs;
    bool clips;
    std::vector<int> steps;  // from step 5 on, one per frame, to step 13
  };
  std::vector<int> adv101 = {5};
  for (int i = 0; i < 8; ++i) adv101.insert(adv101.end(), {6, 7});
  for (int i = 0; i < 2; ++i) adv101.insert(adv101.end(), {8, 9});
  for (int i = 0; i < 3; ++i) adv101.insert(adv101.end(), {10, 11});
  adv101.insert(adv101.end(), {12, 13});
  const Case cases[] = {
      {"adv101", 8, 2, 3, true, adv101},
      {"adv102", 2, 0, 1, true, {5, 6, 7, 6, 7, 10, 11, 12, 13}},
      {"adv308", 1, 0, 0, false, {5, 6, 7, 12, 13}},
  };
  qv::test::ScenarioPlan scenario;
  for (const Case& c : cases) scenario.flags.push_back({0, 1, c.scene});
  const qv::test::InstalledScenario installed(scenario);
  AdvSceneRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start(true));
  ASSERT_NO_FATAL_FAILURE(rig.PublishPacks(qv::test::StoryPackPlan()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    SetNextScriptKind(0);
    SetNextScriptName(c.scene);
    rig.Begin(SceneParent{});
    ASSERT_TRUE(AdvSceneRig::RunToStep(5));
    AdvPlayer& p = AdvSceneRig::Player();
    EXPECT_EQ(p.GetScriptCount(), 3) << "the packs were bound at step 4";
    std::vector<int> steps = {AdvSceneRig::Step()};
    while (steps.back() != 13 && steps.size() < 40) {
      AdvSceneRig::Frame();
      steps.push_back(AdvSceneRig::Step());
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(GetFlagValue(c.scene), 1);
    EXPECT_TRUE(p.read_tracking);
    EXPECT_EQ(AdvSceneRig::Word(4), static_cast<uintptr_t>(c.portraits));
    EXPECT_EQ(AdvSceneRig::Word(5), static_cast<uintptr_t>(c.backgrounds));
    EXPECT_EQ(AdvSceneRig::Word(6), static_cast<uintptr_t>(c.mobs));
    ASSERT_EQ(p.portrait_count, c.portraits);
    for (int i = 0; i < c.portraits; ++i) {
      EXPECT_FALSE(p.portraits[i].HasFace()) << "the packs list no portrait package";
      EXPECT_EQ(p.portraits[i].GetLoadClips(), c.clips);
    }
    // The scene's script runs: it has not ended at its start.
    ASSERT_TRUE(AdvSceneRig::RunToStep(14));
    AdvSceneRig::Frame();
    EXPECT_EQ(g_scene_parent.signal, 0u);
    g_scene_parent.kill_at = 14;
    ASSERT_TRUE(AdvSceneRig::RunToEnd(10));
  }
}

// What the running scene's update reports becomes the parent's signal:
// the script's end 5, the ending 7.
TEST_F(AdvSceneTest, UpdateResultsBecomeTheParentsSignal) {
  struct Case {
    const char* what;
    bool ending;  // else the script ends
    uint32_t signal;
  };
  const Case cases[] = {{"the script ended", false, kAdvSceneEnded}, {"the ending asked for", true, 7u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig_.Begin(SceneParent{});
    ASSERT_TRUE(AdvSceneRig::RunToStep(12));
    AdvPlayer& p = AdvSceneRig::Player();
    script_.Open(&p);
    ASSERT_TRUE(AdvSceneRig::RunToStep(14));
    for (int i = 0; i < 5; ++i) AdvSceneRig::Frame();
    ASSERT_EQ(AdvSceneRig::Step(), 14) << "the scene runs while its script does";
    if (c.ending) {
      p.requests.ending = true;
    } else {
      qv::test::RunningScript::Close(&p);
    }
    ASSERT_TRUE(AdvSceneRig::RunToEnd(10));
    EXPECT_EQ(g_scene_parent.signal, c.signal);
    EXPECT_FALSE(p.requests.ending);
  }
}

// A first scene named by index with no scripts bound (no packs listed):
// nothing starts (the index is not taken modulo 0), its first update
// reports the end, and the parent gets 5.
TEST_F(AdvSceneTest, AFirstSceneWithoutAScriptEndsAtItsFirstUpdate) {
  SetNextScriptName("");
  rig_.Begin(SceneParent{});
  ASSERT_TRUE(AdvSceneRig::RunToStep(14));
  EXPECT_EQ(AdvSceneRig::Start().name[0], '\0');
  // The running-scene task installs its callbacks on its first frame and
  // updates the player on its second; the scene task takes the signal on
  // the third.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_scene_parent.signal, 0u) << "frame " << i;
    AdvSceneRig::Frame();
  }
  EXPECT_EQ(AdvSceneRig::Step(), 16);
  AdvSceneRig::Frame();
  EXPECT_EQ(g_scene_parent.signal, 0u);
  AdvSceneRig::Frame();
  EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
}

// A following scene: two frames in step 15, then step 5 again behind the
// loading screen in mode 0, with the start hold cleared and the
// fade-at-end flag kept; neither the banks nor the packs are asked for
// again and fast loading stays off.
TEST_F(AdvSceneTest, AFollowingSceneRestartsAtStepFive) {
  SetNextScriptKind(4);
  SetNextScriptName("adv001");
  SceneParent parent;
  parent.fade_word = 1;
  parent.hold_word = 1;
  rig_.Begin(parent);
  ASSERT_TRUE(AdvSceneRig::RunToStep(5));
  AdvSceneStart& s = AdvSceneRig::Start();
  EXPECT_EQ(s.kind, 4);
  EXPECT_STREQ(s.name, "adv001");
  EXPECT_TRUE(s.fade_at_end);
  EXPECT_TRUE(s.start_hold);
  EXPECT_TRUE(IsFastLoading());
  AdvPlayer& p = AdvSceneRig::Player();
  ASSERT_TRUE(AdvSceneRig::RunToStep(12));
  script_.Open(&p);
  ASSERT_TRUE(AdvSceneRig::RunToStep(14));
  AdvSceneRig::Frame();
  AdvSceneRig::Frame();
  EXPECT_FALSE(IsFastLoading());
  EXPECT_TRUE(LoaderFakes().finished);

  std::strcpy(p.scene_name, "adv002");
  p.requests.next_scene = true;
  struct Seen {
    int step;
    int wait;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < 5; ++i) {
    AdvSceneRig::Frame();
    seen.push_back({AdvSceneRig::Step(), s.restart_wait});
    if (seen.back().step == 5) break;
  }
  // Update reports 3; step 14 takes it; two frames in step 15.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].step, 14);
  EXPECT_EQ(seen[1].step, 15);
  EXPECT_EQ(seen[1].wait, 0);
  EXPECT_EQ(seen[2].step, 15);
  EXPECT_EQ(seen[2].wait, 1);
  EXPECT_EQ(seen[3].step, 5);
  EXPECT_EQ(seen[3].wait, 2);
  EXPECT_EQ(LoaderFakes().started, 0) << "loading screen in mode 0";
  EXPECT_FALSE(LoaderFakes().finished);
  EXPECT_TRUE(s.loading_screen);
  EXPECT_FALSE(s.start_hold);
  EXPECT_TRUE(s.fade_at_end);
  EXPECT_STREQ(s.name, "adv002");
  EXPECT_FALSE(IsFastLoading());

  // The following scene runs through the asset steps to the running scene
  // again, never back through the bank and pack steps; with fade at end
  // its end waits for the fade to black.
  std::vector<int> steps;
  for (int i = 0; i < 4; ++i) {
    AdvSceneRig::Frame();
    steps.push_back(AdvSceneRig::Step());
  }
  EXPECT_EQ(steps, (std::vector<int>{12, 13, 14, 14}));
  qv::test::RunningScript::Close(&p);
  int frames = 0;
  while (g_scene_parent.signal == 0 && frames < 100) {
    AdvSceneRig::Frame();
    ++frames;
  }
  EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
  EXPECT_GE(frames, 30) << "the end fade runs first";
  EXPECT_EQ(p.end_fade.GetAlpha(), 1.0f);
}

// The running-scene task cannot start while all task records are taken:
// step 13 tries again on the next frame.
TEST_F(AdvSceneTest, StepThirteenWaitsForAFreeTaskRecord) {
  rig_.Begin(SceneParent{});
  ASSERT_TRUE(AdvSceneRig::RunToStep(13));
  std::vector<CTask*> fillers;
  while (CTask* t = TaskCreate(TaskGetRoot(), nullptr, nullptr)) fillers.push_back(t);
  ASSERT_FALSE(fillers.empty());
  for (int i = 0; i < 3; ++i) {
    AdvSceneRig::Frame();
    EXPECT_EQ(AdvSceneRig::Step(), 13) << "frame " << i;
  }
  TaskKill(fillers.back());
  AdvSceneRig::Frame();
  EXPECT_EQ(AdvSceneRig::Step(), 14);
  ASSERT_TRUE(AdvSceneRig::RunToEnd(20));
  EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
}

// Every scene's end checks the story's completion: achievement 2 at 100
// per cent, also when the ending was asked for, and not below.
TEST_F(AdvSceneTest, AchievementTwoAtFullStoryCompletion) {
  struct Case {
    const char* what;
    int events;
    int seen;
    bool ending;
    bool granted;
  };
  const Case cases[] = {
      {"100.0, the script ended", 4, 4, false, true},
      {"100.0, the ending asked for", 4, 4, true, true},
      {"99.9", 1000, 999, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::ScenarioPlan plan;
    for (int i = 0; i < c.events; ++i) {
      const std::string name = "adv" + std::to_string(100 + i);
      plan.flags.push_back({0, 1, name});
      qv::test::EventRowPlan event;
      event.name = name;
      event.counted = 1;
      plan.events.push_back(event);
    }
    const qv::test::InstalledScenario scenario(plan);
    for (int i = 0; i < c.seen; ++i) SetFlagValue(("adv" + std::to_string(100 + i)).c_str(), 1);
    ASSERT_NEAR(GetEventCompletionPercent(), 100.0f * c.seen / c.events, 1e-3f);

    const qv::test::ScopedUserDataHome store_home;  // no unlocks from an earlier case
    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());

    rig_.Begin(SceneParent{});
    ASSERT_TRUE(AdvSceneRig::RunToStep(12));
    AdvSceneRig::Player().requests.ending = c.ending;
    testing::internal::CaptureStderr();
    const bool ended = AdvSceneRig::RunToEnd();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(g_scene_parent.signal, c.ending ? 7u : kAdvSceneEnded);
    EXPECT_EQ(StatsAchievementFlag(2), c.granted);
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
  }
}

// The following scene's name comes from the player's 64-byte buffer into
// the task's 32-byte one: at most 31 bytes, never half a cp932 character,
// always terminated.
TEST(AdvSceneNameTest, TheCopyCutsOnACharacterBoundary) {
  struct Case {
    const char* what;
    std::string source;
    std::string expected;
  };
  const std::string a40(40, 'a');
  const std::string kanji = "\x88\x9f";  // one two-byte character
  const Case cases[] = {
      {"short", "adv002", "adv002"},
      {"empty", "", ""},
      {"31 bytes", std::string(31, 'b'), std::string(31, 'b')},
      {"longer than 31", a40, std::string(31, 'a')},
      {"a character across bytes 30 and 31", std::string(30, 'c') + kanji + "d", std::string(30, 'c')},
      {"a character ending at byte 31", std::string(29, 'c') + kanji + "dd", std::string(29, 'c') + kanji},
      {"characters only",
       kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji +
           kanji + kanji + kanji + kanji,
       std::string(kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji +
                   kanji + kanji + kanji + kanji)},
      {"a lead byte with nothing after it", "ab\x88", "ab"},
      {"a high lead byte", "x\xe0\x40y", "x\xe0\x40y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char source[kAdvSceneNameBytes] = {};
    std::memcpy(source, c.source.data(), c.source.size());
    char name[kAdvStartNameBytes];
    std::memset(name, 0x7f, sizeof name);
    CopyAdvSceneName(name, sizeof name, source, sizeof source);
    EXPECT_EQ(std::string(name), c.expected);
    for (size_t i = c.expected.size(); i < sizeof name; ++i) EXPECT_EQ(name[i], '\0') << i;
  }
  // A full 64-byte buffer with no terminator still gives a terminated name.
  char full[kAdvSceneNameBytes];
  std::memset(full, 'z', sizeof full);
  char name[kAdvStartNameBytes];
  CopyAdvSceneName(name, sizeof name, full, sizeof full);
  EXPECT_EQ(std::string(name), std::string(31, 'z'));
}

}  // namespace
