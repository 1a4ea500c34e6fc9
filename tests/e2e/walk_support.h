#pragma once
// The walk rig: the booted program driven frame by frame from a test, with
// what the walks through the front end, the hub and the menus share: where
// the walk stands for a failure's message, key taps until a state holds,
// the modes started and the presented frame read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "adv/adv_scene.h"
#include "e2e/scripted_booted_game.h"
#include "flow/game_flow.h"
#include "front/front_scenes.h"
#include "front/title_ui.h"
#include "game/progress/flag_store.h"
#include "graphics/device/device.h"
#include "graphics/screen/screen_fade.h"
#include "menu/char_sel_menu.h"
#include "menu/world/quest_board.h"
#include "menu/world/world_map.h"
#include "platform/window/key_codes.h"
#include "stage/scene/action_scene.h"
#include "support/test_data_folder.h"
#include "support/world_ui_writer.h"
#include "system/task.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace qv::test {

// The presented frame's pixels; false when it cannot be read.
inline bool ReadPresented(std::vector<uint32_t>* pixels, uint32_t* w, uint32_t* h) {
  qv::gfx::Surface* back = nullptr;
  if (GetDevice()->GetBackBuffer(&back) != qv::gfx::GfxResult::kOk || back == nullptr) return false;
  const bool read = GetDevice()->ReadPixels(back, pixels, w, h) == qv::gfx::GfxResult::kOk;
  back->Release();
  return read;
}

// Pixels of the presented frame within 24 of the colour in each channel;
// -1 when the frame cannot be read.
inline int CountPresented(const WorldRgba& rgb) {
  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  if (!ReadPresented(&pixels, &w, &h)) return -1;
  int n = 0;
  for (uint32_t p : pixels) {
    bool near = true;
    for (int c = 0; c < 3; ++c) {
      const int have = static_cast<int>((p >> (16 - 8 * c)) & 0xFF);
      if (std::abs(have - static_cast<int>(rgb[c])) > 24) near = false;
    }
    n += near ? 1 : 0;
  }
  return n;
}

class WalkRig : public qv::test::ScriptedBootedGame {
 public:
  ~WalkRig() override { game_.Stop(); }

  void Start() {
    qv::test::BootOptions boot;
    boot.without = {"LOGO/TABLE"};
    ASSERT_NO_FATAL_FAILURE(game_.Boot(boot));
    ArmClock(0, nullptr);
    ASSERT_TRUE(Until([] { return GetCurrentMode() == kModeTitle; })) << Where();
  }

  bool RunOneFrame() override {
    StepClock();
    const bool running = game_.RunFrame();
    if (HubRunning()) hub_steps_.insert(GetWorldMapSceneState().step);
    return running;
  }

  // The hub task (a child of the story task), or null.
  static CTask* Hub() {
    for (int i = 0; i < kTaskCount; ++i) {
      CTask* t = TaskRecord(i);
      if (t != nullptr && t->in_use && t->current.locked_update.load() == &WorldMapSceneMove) return t;
    }
    return nullptr;
  }
  static bool HubRunning() { return Hub() != nullptr; }
  static uint32_t HubStep() { return HubRunning() ? GetWorldMapSceneState().step : UINT32_MAX; }
  // Whether a story scene's task runs.
  static bool SceneRunning() {
    for (int i = 0; i < kTaskCount; ++i) {
      CTask* t = TaskRecord(i);
      if (t != nullptr && t->in_use && t->current.locked_update.load() == &AdvSceneTaskStep) return true;
    }
    return false;
  }

  // Where the walk stands, for a failure's message.
  static std::string Where() {
    std::string s = "mode " + std::to_string(GetCurrentMode());
    if (HubRunning()) s += ", hub step " + std::to_string(GetWorldMapSceneState().step);
    if (GetCurrentMode() == kModeTitle) s += ", title step " + std::to_string(GetTitleSceneState().step);
    s += ", stage main step " + std::to_string(ActionScene::GetMainStep());
    s += IsMessageWinClosed() ? ", no message" : ", a message open";
    s += GetTutorialManager()->IsIdle() ? "" : ", a tutorial showing";
    if (GetCharSelMenu() != nullptr && GetCharSelMenu()->IsActive())
      s += ", character select state " + std::to_string(GetCharSelMenu()->GetState()) + " picked " +
           std::to_string(GetCharSelMenu()->GetPickedCount()) + " cell " +
           std::to_string(GetCharSelMenu()->GetCursorCell());
    return s;
  }

  // Taps the key (12 frames apart) until pred holds; false after `taps`.
  bool TapUntil(int32_t key, const std::function<bool()>& pred, int taps = 20) {
    for (int i = 0; i < taps; ++i) {
      if (pred()) return true;
      Tap(key);
      for (int f = 0; f < 12 && !pred(); ++f) RunOneFrame();
    }
    return pred();
  }
  // A key tapped, then frames until the hub's menu could take input again.
  void TapAndSettle(int32_t key, int frames = 12) {
    Tap(key);
    for (int i = 0; i < frames; ++i) RunOneFrame();
  }

  // Frames on the rig's clock until the switcher starts `mode`; with
  // `seen` (a ModesCount() taken before the keys that lead there), a start
  // those keys' frames already saw counts too.
  size_t ModesCount() const { return game_.ModesStarted().size(); }
  bool UntilMode(int mode, int limit) { return UntilMode(mode, limit, ModesCount()); }
  bool UntilMode(int mode, int limit, size_t seen) {
    return Until(
        [&] {
          const std::vector<int>& modes = game_.ModesStarted();
          for (size_t m = seen; m < modes.size(); ++m) {
            if (modes[m] == mode) return true;
          }
          return false;
        },
        limit);
  }

  // Notes a stage reached, with the frames run so far.
  void Reached(const char* stage) {
    std::printf("walk: %s at frame %d (%s)\n", stage, game_.frames(), Where().c_str());
    std::fflush(stdout);
  }

  // ------------------------------------- a new game to a normal hub
  // The title: press start once the press-start screen takes it (faded
  // in, its logo opened), until its menu takes input.
  void ReachTitleMenu() {
    ASSERT_TRUE(Until([] {
      return GetTitleSceneState().step == 18 && IsScreenFadeInDone() &&
             GetTitleUi()->GetLogo()->IsInLoopClip();
    })) << "press start: "
        << Where();
    Tap(qv::platform::kKeyK);
    ASSERT_TRUE(Until([] { return GetTitleUi()->GetFrame()->IsInLoopClip(); })) << "title menu: " << Where();
    Reached("the title menu");
  }
  // The title's story entry, a new game, the first choice, until story
  // mode starts.
  void StartNewGame() {
    ASSERT_NO_FATAL_FAILURE(ReachTitleMenu());
    const size_t since = ModesCount();
    for (int i = 0; i < 3; ++i) TapAndSettle(qv::platform::kKeyK);
    ASSERT_TRUE(UntilMode(kModeStory, 600, since)) << "story mode: " << Where();
    Reached("story mode");
    ASSERT_NO_FATAL_FAILURE(PlayOpeningScene());
  }
  // A new game's opening scene, read as a player does: each page, once
  // shown whole with its cursor, is decided with K, until the scene ends.
  // Its pages are the opening's lines in order, said beside hana's face,
  // the first with its voice (only the story banks hold its cue).
  void PlayOpeningScene() {
    ASSERT_TRUE(Until(SceneRunning, 600)) << "the opening scene: " << Where();
    Reached("the opening scene");
    AdvPlayer& p = GetAdvSceneStart().player;
    bool voiced = false;
    auto page_ready = [&p, &voiced] {
      voiced = voiced || p.voice_handle >= 0;
      return p.widgets.GetTalkWindow().GetCursor().IsOpen() && p.message_shown;
    };
    std::vector<std::string> pages;
    while (SceneRunning()) {
      if (!Until([&] { return page_ready() || !SceneRunning(); }, 600)) break;
      if (!SceneRunning()) break;
      pages.push_back(p.widgets.GetTalkWindow().GetShownText());
      ASSERT_EQ(p.portrait_count, 1) << "page " << pages.size();
      EXPECT_TRUE(p.portraits[0].IsVisible() && p.portraits[0].HasFace()) << "page " << pages.size();
      ASSERT_LE(pages.size(), std::size(kTestOpeningLines)) << "a page too many: " << pages.back();
      Tap(qv::platform::kKeyK);
      ASSERT_TRUE(Until([&] { return !page_ready(); }, 60)) << "page " << pages.size() << " taken";
    }
    ASSERT_FALSE(SceneRunning()) << "a page never showed whole: " << Where();
    EXPECT_EQ(pages, std::vector<std::string>(std::begin(kTestOpeningLines), std::end(kTestOpeningLines)));
    EXPECT_TRUE(voiced) << "the first page's voice played";
    EXPECT_TRUE(IsFlagSet(kTestOpeningScene)) << "the scene is marked seen";
    Reached("the opening scene's end");
  }
  // The first visit: a direct hub on the board of the first quest.
  void ReachFirstBoard() {
    ASSERT_TRUE(Until([] { return HubStep() == 18 && GetQuestInfoTop()->IsActive(); }, 3000))
        << "the first hub's board: " << Where();
    Reached("the first hub's board");
  }
  // The party page's notice closed with K; then character 0 and the
  // start, until the hub has ended.
  void TakeQuestWithCharacterZero() {
    const int32_t k = qv::platform::kKeyK;
    ASSERT_TRUE(Until([] { return !IsMessageWinClosed(); }, 600)) << "the notice: " << Where();
    ASSERT_TRUE(TapUntil(k, [] { return IsMessageWinClosed(); })) << "notice closed: " << Where();
    // The loads behind the party page run on their own thread: the picks
    // wait until the character select takes input.
    ASSERT_TRUE(Until(
        [] { return GetCharSelMenu()->IsActive() && GetCharSelMenu()->GetState() == CMenuCharSel::kRunning; },
        600))
        << "the character select: " << Where();
    ASSERT_TRUE(TapUntil(
        k,
        [] {
          return GetCharSelMenu()->GetPickedCount() >= 1 || !GetQuestInfoTop()->IsActive() || !HubRunning();
        },
        10))
        << "the pick: " << Where();
    // The select's closing clip runs on the display's pace.
    ASSERT_TRUE(TapUntil(
        k, [] { return !GetQuestInfoTop()->IsActive() || !HubRunning(); }, 50))
        << "the quest accepted: " << Where();
    ASSERT_TRUE(Until([] { return !HubRunning(); }, 600)) << "the hub's end: " << Where();
    Reached("the first hub's end");
  }
  // The story runs the quest's stage, with decide every 20 frames as a
  // player confirms the stage's loading screen. Once it plays, it is ended
  // cleared, and the other opening's quest is taken as done so that the
  // story comes back to a normal hub.
  void ClearFirstStageOnceItPlays() {
    const int32_t k = qv::platform::kKeyK;
    int frame = 0;
    ASSERT_TRUE(Until(
        [&] {
          if (frame % 20 == 0) source_.PressKey(k);
          if (frame % 20 == 3) source_.ReleaseKey(k);
          ++frame;
          return ActionScene::GetMainStep() == ActionScene::kMainPlay;
        },
        3000))
        << "the stage's play: " << Where();
    source_.ReleaseKey(k);
    Reached("the stage's play");
    SetFlagValue("q1_01", 1);
    ActionScene::SetOutcome(kStageCleared);
    ActionScene::SetMainStep(ActionScene::kMainLeave);
  }
  // The next hub is a normal entry: the entry checks' notices (the quests
  // the clear opened) are read and closed with K, until its tutorial shows.
  // The hub's steps are counted from here.
  void ReachNormalHubTutorial() {
    hub_steps_.clear();
    ASSERT_TRUE(Until(
        [&] {
          if (HubStep() == 8 && !IsMessageWinClosed()) {
            for (int i = 0; i < 30; ++i) RunOneFrame();
            Tap(qv::platform::kKeyK);
          }
          return HubStep() == kWorldMapHubStep;
        },
        4000))
        << "the second hub: " << Where();
    Reached("the second hub");
    ASSERT_TRUE(Until([] { return !GetTutorialManager()->IsIdle(); }, 300))
        << "the hub's tutorial: " << Where();
  }
  // The tutorial showing is closed with K, and the hub settles.
  void CloseTutorial() {
    ASSERT_TRUE(TapUntil(
        qv::platform::kKeyK, [] { return GetTutorialManager()->IsIdle(); }, 30))
        << "tutorial closed: " << Where();
    for (int i = 0; i < 30; ++i) RunOneFrame();
  }

  std::set<uint32_t> hub_steps_;
};

}  // namespace qv::test
