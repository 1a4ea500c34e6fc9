// The story-scene player's lifecycle: Reset, ReleaseSceneAssets and
// Release in the orders a scene task can call them, and the exits of its
// update that the scene task acts on.
#include "adv/adv_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "adv/running_script.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

constexpr const char* kScriptAreas[] = {"adv_script", "adv_script_mem", "lipsync_mp", "script_csv"};

class AdvPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSessionState();
    SetSceneDrawsCrossFade(false);
  }
  void TearDown() override {
    ResetSessionState();
    SetSceneDrawsCrossFade(false);
  }
  // The seek pass's work: two portraits, one background, three mobs.
  static void FillSeeks(AdvPlayer* p) {
    for (int i = 0; i < 2; ++i) p->portrait_seeks[i] = {i, i, 0, 0, true};
    p->background_seeks[0] = {0, 7, true};
    for (int i = 0; i < 3; ++i) p->mob_seeks[i] = {i, 30 + i, true};
  }
  static void LoadPictures(AdvPlayer* p) {
    const int portraits = p->CountPortraits();
    const int backgrounds = p->CountBackgrounds();
    const int mobs = p->CountMobs();
    for (int i = 0; i < portraits; ++i) p->LoadPortrait(i);
    for (int i = 0; i < backgrounds; ++i) p->LoadBackground(i);
    for (int i = 0; i < mobs; ++i) p->LoadMob(i);
  }

  std::unique_ptr<AdvPlayer> player_ = std::make_unique<AdvPlayer>();
};

// Whatever a scene task did before its end (killed while loading, after a
// scene, after a following scene's release), Release frees each thing once
// (the sanitizer build checks), leaves every array released and lowers the
// story-scene flag.
TEST_F(AdvPlayerTest, ReleaseAfterAnyStartFreesEverythingOnce) {
  enum Op { kReset, kFill, kSceneAssets, kRelease };
  struct Case {
    const char* what;
    std::vector<Op> ops;
  };
  const Case cases[] = {
      {"right after Reset", {kReset, kRelease}},
      {"twice", {kReset, kRelease, kRelease}},
      {"after a scene's pictures", {kReset, kFill, kRelease}},
      {"after a following scene's release", {kReset, kFill, kSceneAssets, kFill, kSceneAssets, kRelease}},
      {"after two scene tasks", {kReset, kFill, kRelease, kReset, kFill, kRelease}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    for (Op op : c.ops) {
      switch (op) {
        case kReset:
          p.Reset();
          EXPECT_TRUE(IsSceneDrawingCrossFade());
          EXPECT_EQ(p.packs.GetSlotCount(), 3);
          break;
        case kFill:
          FillSeeks(&p);
          LoadPictures(&p);
          EXPECT_EQ(p.portrait_count, 2);
          EXPECT_EQ(p.background_count, 1);
          EXPECT_EQ(p.mob_count, 3);
          break;
        case kSceneAssets:
          p.ReleaseSceneAssets();
          EXPECT_EQ(p.portraits, nullptr);
          EXPECT_TRUE(IsSceneDrawingCrossFade()) << "still in the scene";
          break;
        case kRelease:
          p.Release();
          break;
      }
    }
    EXPECT_FALSE(IsSceneDrawingCrossFade());
    EXPECT_EQ(p.portraits, nullptr);
    EXPECT_EQ(p.backgrounds, nullptr);
    EXPECT_EQ(p.mobs, nullptr);
    EXPECT_EQ(p.csv_tables, nullptr);
    EXPECT_EQ(p.portrait_count + p.background_count + p.mob_count + p.csv_count + p.script_count, 0);
    EXPECT_EQ(p.background_shown, -1);
    EXPECT_EQ(p.packs.GetSlotCount(), 0);
    EXPECT_EQ(p.mode, 0);
  }
}

// Reset takes the three reading modes from the running game's flags,
// hands them to the widget set (which keeps the flags as they are), turns
// the speaker names on and makes the first voice callback current.
TEST_F(AdvPlayerTest, ResetTakesTheReadingModesOfTheRunningGame) {
  struct Case {
    bool auto_mode, skip, read_skip;
  };
  const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.auto_mode << c.skip << c.read_skip);
    AdvPlayer& p = *player_;
    SetAdvAutoFlag(c.auto_mode);
    SetAdvSkipFlag(c.skip);
    SetAdvReadSkipFlag(c.read_skip);
    // What a scene left behind.
    p.names_shown = false;
    p.widgets.SetNameVisible(false);
    p.auto_mode = !c.auto_mode;
    p.current_voice_callback = &p.voice_callbacks[1];
    p.voice_callback_index = 1;
    p.voice_handle = 3;
    p.mode = 14;
    p.start_hold = true;
    p.lipsyncing_count = 2;
    p.lipsyncing[0] = 1;

    p.Reset();
    EXPECT_EQ(p.auto_mode, c.auto_mode);
    EXPECT_EQ(p.skip_mode, c.skip);
    EXPECT_EQ(p.read_skip_mode, c.read_skip);
    EXPECT_EQ(p.widgets.IsAutoMode(), c.auto_mode);
    EXPECT_EQ(p.widgets.IsSkipMode(), c.skip);
    EXPECT_EQ(p.widgets.IsReadSkipMode(), c.read_skip);
    EXPECT_EQ(GetAdvAutoFlag(), c.auto_mode);
    EXPECT_EQ(GetAdvSkipFlag(), c.skip);
    EXPECT_EQ(GetAdvReadSkipFlag(), c.read_skip);
    EXPECT_TRUE(p.names_shown);
    EXPECT_TRUE(p.widgets.IsNameVisible());
    EXPECT_EQ(p.widgets.GetOwner(), &p);
    EXPECT_EQ(p.current_voice_callback, &p.voice_callbacks[0]);
    EXPECT_EQ(p.voice_callback_index, 0);
    EXPECT_EQ(p.voice_handle, -1);
    EXPECT_EQ(p.voice_callbacks[0].handle, -1);
    EXPECT_EQ(p.voice_callbacks[1].handle, -1);
    EXPECT_EQ(p.mode, 0);
    EXPECT_FALSE(p.start_hold);
    EXPECT_TRUE(p.fade_at_end);
    EXPECT_EQ(p.lipsyncing_count, 0);
    EXPECT_EQ(p.lipsyncing[0], -1);
    EXPECT_EQ(p.lipsync_table, &p.lipsync_names);
    EXPECT_FALSE(p.zoom.IsZoomActive());
    EXPECT_EQ(p.zoom.GetScale(), 1.0f);
    EXPECT_EQ(p.zoom.GetScreenCopy().GetCount(), 1) << "the screen copy";
    EXPECT_TRUE(p.end_fade.IsIdle());
    p.Release();
  }
}

// Release gives back the memory areas the scripts were loaded into.
TEST_F(AdvPlayerTest, ReleaseFreesTheScriptAreas) {
  ASSERT_TRUE(InitMemoryArena());
  CGameMem* mem = GetGameMem();
  for (const char* area : kScriptAreas) {
    mem->ReserveMain(area, 4096, 16);
    ASSERT_NE(mem->AllocInArea(area, 64, 1), nullptr) << area;
  }
  player_->Reset();
  player_->Release();
  for (const char* area : kScriptAreas) EXPECT_EQ(mem->AllocInArea(area, 64, 1), nullptr) << area;
  mem->ReleaseAll();
  FreeMemoryArena();
}

// The exits of the update the scene task acts on, first match first.
TEST_F(AdvPlayerTest, UpdateReportsTheNextSceneTheEndingAndTheScriptsEnd) {
  struct Case {
    const char* what;
    bool next_scene, ending, script_open, fade_at_end;
    int result;
  };
  const Case cases[] = {
      {"next scene", true, false, true, false, kAdvNextScene},
      {"next scene before the ending", true, true, false, false, kAdvNextScene},
      {"ending", false, true, true, false, kAdvEndingAsked},
      {"ending before the script's end", false, true, false, true, kAdvEndingAsked},
      {"script ended", false, false, false, false, kAdvScriptEnded},
      {"script ended, fading out first", false, false, false, true, kAdvRunning},
      {"script running", false, false, true, true, kAdvRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    p.Reset();
    p.requests.next_scene = c.next_scene;
    p.requests.ending = c.ending;
    qv::test::RunningScript script;
    if (c.script_open) script.Open(&p);
    p.fade_at_end = c.fade_at_end;
    EXPECT_EQ(p.Update(), c.result);
    if (c.result == kAdvNextScene) {
      EXPECT_FALSE(p.requests.next_scene);
    }
    if (c.result == kAdvEndingAsked) {
      EXPECT_FALSE(p.requests.ending);
    }
    p.Release();
  }
  // With fade at end, the script's end waits for the 30-frame fade to
  // black.
  AdvPlayer& p = *player_;
  p.Reset();
  int updates = 1;
  while (p.Update() == kAdvRunning && updates < 100) ++updates;
  EXPECT_EQ(updates, 31);
  EXPECT_EQ(p.end_fade.GetAlpha(), 1.0f);
  p.Release();
}

}  // namespace
