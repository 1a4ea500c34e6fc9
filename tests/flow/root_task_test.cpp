// The root task with its four children and the mode switcher, run on the
// frame threads over the null device, with fake mode tasks in the mode
// table's place.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "chara/data/chara_resources.h"
#include "flow/game_flow.h"
#include "flow/system_task.h"
#include "game/game_state.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/device/display.h"
#include "graphics/null_renderer.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "support/common_win_writer.h"
#include "support/flag_table_rig.h"
#include "support/ui_rig_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/system_settings.h"
#include "system/task.h"
#include "ui/common_ui.h"
#include "ui/ui_cat_fixture.h"
#include "ui/windows/common_windows.h"

namespace {

using Words = std::array<int32_t, kModeRequestWords>;

// What each fake mode does on its first run: an action, then (when not 0)
// a signal to the mode task, after which it ends.
struct FakeModes {
  uint32_t signal[9] = {};
  std::function<void()> action[9];
  std::vector<int> started;
  std::vector<Words> words;
  std::map<CTask*, int> mode_of;
};
FakeModes g_fakes;

void FakeModeStep(CTask* task) {
  const int mode = g_fakes.mode_of[task];
  if (g_fakes.action[mode]) g_fakes.action[mode]();
  if (g_fakes.signal[mode] != 0) {
    TaskSignalParent(task, g_fakes.signal[mode]);
    TaskKill(task);
  }
}

CTask* StartFakeMode(CTask* mode_task, int mode, const int32_t words[kModeRequestWords]) {
  CTask* task = TaskCreateWithData(mode_task, &FakeModeStep, nullptr, words);
  g_fakes.mode_of[task] = mode;
  return task;
}

void RecordMode(int mode) { g_fakes.started.push_back(mode); }

std::vector<std::string> g_system_steps;
void RecordSystemStep(const char* step) { g_system_steps.emplace_back(step); }

class RootTaskTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    if (HasFatalFailure()) return;
    // The engine's start made the frame threads.
    SetModeStarter(&StartFakeMode);
    SetModeStartObserver(&RecordMode);
    SetGameSystemsObserver(&RecordSystemStep);
    NewRun();
  }
  void TearDown() override {
    EndRun();
    TaskResetAll();
    SetModeStarter(nullptr);
    SetModeStartObserver(nullptr);
    SetGameSystemsObserver(nullptr);
    SetQuitRequested(false);
    ClearCloseRequested();
    SetInputBlocked(0);
    GetGameMem()->Release();
    NullRendererTest::TearDown();
  }

  // A fresh task tree and flow state for the next root.
  static void NewRun() {
    EndRun();
    g_fakes = FakeModes{};
    g_system_steps.clear();
    SetQuitRequested(false);
    ClearCloseRequested();
    ResetModeRequest();
  }
  static void EndRun() {
    if (GetRootTask() != nullptr) TaskKill(GetRootTask());
    TaskResetAll();
    // The next root's start empties the area list without releasing it.
    GetGameMem()->Release();
  }

  static void Frames(int n) {
    for (int i = 0; i < n; ++i) TaskRunFrame();
  }

  // Starts the root and runs until the modes in `want` started (or the
  // frames run out).
  static void RunUntilStarted(size_t count, int limit = 40) {
    for (int i = 0; i < limit && g_fakes.started.size() < count; ++i) TaskRunFrame();
  }
};

// ------------------------------------------------------------ the switcher

TEST_F(RootTaskTest, TheSwitcherFollowsEachModesSignal) {
  struct Case {
    const char* what;
    bool opening_movie;
    uint32_t title_signal;
    std::vector<int> modes;
    bool skip_logo = false;
  };
  const Case cases[] = {
      {"boot, logo, title", false, 0, {1, 8, 2}},
      {"the opening movie after the logo", true, 0, {1, 8, 6, 2}},
      {"the title chooses the tower", false, 4, {1, 8, 2, 4}},
      {"the title chooses the story", false, 5, {1, 8, 2, 5}},
      {"the logo skipped: no opening movie either", true, 5, {1, 2, 5}, true},
  };
  for (const Case& c : cases) {
    NewRun();
    SetSkipLogo(c.skip_logo);
    const qv::test::InstalledFlagTable flags({{2, 2, "OpeningMovie"}});
    g_fakes.signal[kModeBoot] = 1;
    g_fakes.signal[kModeLogo] = 1;
    g_fakes.signal[kModeOpeningMovie] = 1;
    g_fakes.signal[kModeTitle] = c.title_signal;
    // The boot reads the flag from the stored data it prepares.
    g_fakes.action[kModeBoot] = [&] { SetFlagValue("OpeningMovie", c.opening_movie ? 1 : 0); };
    StartRootTask();
    RunUntilStarted(c.modes.size());
    Frames(4);
    EXPECT_EQ(g_fakes.started, c.modes) << c.what;
    EXPECT_EQ(GetCurrentMode(), c.modes.back()) << c.what;
    EndRun();
  }
  SetSkipLogo(false);
}

TEST_F(RootTaskTest, TheTitlesWordsGoToTheModeItChoseAndAreClearedAfter) {
  g_fakes.signal[kModeBoot] = g_fakes.signal[kModeLogo] = 1;
  g_fakes.action[kModeTitle] = [] {
    SetModeRequestWord(1, 0);
    SetModeRequestWord(77, 15);
    SetModeRequestWord(5, 16);  // past the sixteen: ignored
    SetModeRequestWord(5, -1);
  };
  g_fakes.signal[kModeTitle] = 4;
  StartRootTask();
  RunUntilStarted(4);
  ASSERT_EQ(g_fakes.started, (std::vector<int>{1, 8, 2, 4}));
  CTask* tower = TaskGetChild(GetModeTask());
  ASSERT_NE(tower, nullptr);
  Words words{};
  std::memcpy(words.data(), TaskGetUserData(tower), sizeof words);
  Words want{};
  want[0] = 1;
  want[15] = 77;
  EXPECT_EQ(words, want);
  for (int32_t w : GetModeRequest().words) EXPECT_EQ(w, 0);
  EXPECT_FALSE(IsModeRequested());
}

TEST_F(RootTaskTest, AModeOutsideTheTableKillsTheRunningOneAndTheLogoFollows) {
  g_fakes.signal[kModeBoot] = g_fakes.signal[kModeLogo] = 1;
  StartRootTask();
  RunUntilStarted(3);
  ASSERT_EQ(g_fakes.started.back(), kModeTitle);
  CTask* title = TaskGetChild(GetModeTask());
  ASSERT_NE(title, nullptr);
  g_fakes.signal[kModeLogo] = 0;  // the logo stays this time

  RequestMode(9);
  Frames(1);
  EXPECT_EQ(g_fakes.started.size(), 3u) << "nothing starts in the frame of the bad request";
  EXPECT_EQ(TaskGetChild(GetModeTask()), nullptr) << "the title is killed at once";
  EXPECT_EQ(GetModeRequest().mode, kModeLogo);
  Frames(1);
  EXPECT_EQ(g_fakes.started.back(), kModeLogo);
  EXPECT_EQ(GetCurrentMode(), kModeLogo);
}

TEST_F(RootTaskTest, ASignalWaitsWhileARequestIsPending) {
  g_fakes.signal[kModeBoot] = g_fakes.signal[kModeLogo] = 1;
  StartRootTask();
  RunUntilStarted(3);
  // The title signals the tower in the frame the story is requested: the
  // request wins, and the signal is read once the story has started.
  g_fakes.signal[kModeTitle] = 4;
  g_fakes.action[kModeTitle] = [] { RequestMode(kModeStory); };
  RunUntilStarted(5);
  EXPECT_EQ(g_fakes.started, (std::vector<int>{1, 8, 2, 5, 2}));
}

TEST_F(RootTaskTest, NothingFollowsTheEndingMovie) {
  g_fakes.signal[kModeBoot] = 1;
  g_fakes.signal[kModeEndingMovie] = 1;
  g_fakes.action[kModeBoot] = [] { RequestMode(kModeEndingMovie); };
  StartRootTask();
  RunUntilStarted(2);
  Frames(6);
  EXPECT_EQ(g_fakes.started, (std::vector<int>{1, 7}));
  EXPECT_EQ(GetCurrentMode(), kModeEndingMovie);
  EXPECT_EQ(TaskGetChild(GetModeTask()), nullptr);
}

// ------------------------------------------------------------ the children

TEST_F(RootTaskTest, TheChildrenStartOnTheRootsFirstFrameInTheirOrder) {
  StartRootTask();
  CTask* root = GetRootTask();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(TaskGetChild(root), nullptr) << "nothing before the first frame";
  Frames(2);

  std::vector<CTask*> children;
  for (CTask* t = TaskGetChild(root); t != nullptr; t = t->next.sibling) children.push_back(t);
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[0], GetModeTask());
  EXPECT_EQ(children[1], GetLoaderTask());
  EXPECT_EQ(children[2]->next.post_draw2.load(), &SystemTaskPostDraw);
  EXPECT_EQ(children[3]->next.locked_update.load(), &SystemDialogTaskStep);
  const int32_t priorities[] = {32, 32, 0x7fffffff, 0};
  EXPECT_EQ(root->next.priority.load(), 32);
  for (size_t i = 0; i < children.size(); ++i)
    EXPECT_EQ(children[i]->next.priority.load(), priorities[i]) << i;

  // The dialog runs before every other task, the system task after.
  TaskCollectActive();
  ASSERT_GE(TaskFrameListCount(), 5);
  EXPECT_EQ(TaskFrameListAt(0), children[3]);
  EXPECT_EQ(TaskFrameListAt(TaskFrameListCount() - 1), children[2]);
}

TEST_F(RootTaskTest, TheGameSystemsStartAndEndInTheirOrders) {
  StartRootTask();
  Frames(2);
  const std::vector<std::string> start = {
      "MemoryMapRelease", "CGameMem::Init",         "CreateBootstrapMemory", "CFx3Ctrl::Init",
      "FileDbInit",       "InitTextTables",         "CCommonUi::Init",       "InitBootCatAsset",
      "InitSoundSystem",  "InitScreenFade",         "ClearScreenFilter",     "InitCharaResourceStore",
      "ResetSystemData",  "CreateCrossFadeTexture", "SetPacingMode",
  };
  EXPECT_EQ(g_system_steps, start);
  g_system_steps.clear();
  // The character store holds its area from the start to the end.
  CharaResourceStore* store = GetCharaResourceStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->SlotCount(), 12);
  const int area = GetGameMem()->FindAreaIndex("CHARA_RESORCE");
  ASSERT_GE(area, 0);
  EXPECT_EQ(GetGameMem()->AreaAt(area), store->Area());
  EXPECT_EQ(GameMemArea::KindBuffer(store->Area(), kMemKindGeneral)->reserved, 0x1780000);
  EXPECT_EQ(GameMemArea::KindBuffer(store->Area(), kMemKindModel)->reserved, 0x400000);
  EXPECT_EQ(GameMemArea::KindBuffer(store->Area(), kMemKindTexture)->reserved, 0x1800000);

  // The quit flag ends the root in its next update; the end releases.
  SetQuitRequested(true);
  Frames(1);
  const std::vector<std::string> end = {
      "ReleaseCrossFadeTex",
      "ReleaseScenarioData",
      "InitSaveSystem",
      "DestroyCharaResourceStore",
      "ReleaseEffects",
      "ReleaseTextTables",
      "ReleaseTutorialPictureUi",
      "CCommonUi::Release",
      "ReleaseBootCatAsset",
      "ReleaseCrossFadeTexture",
      "TermSoundSystem",
      "ClearScreenFilter",
      "FileDbTerm",
      "ReleaseBootstrapCat",
  };
  EXPECT_EQ(g_system_steps, end);
  EXPECT_EQ(GetCharaResourceStore(), nullptr);
  EXPECT_EQ(GetRootTask(), nullptr);
  EXPECT_EQ(TaskGetRoot(), nullptr);
  // Nothing runs twice.
  Frames(2);
  EXPECT_EQ(g_system_steps.size(), end.size());
}

// ---------------------------------------------------------- the yes/no frame

// A task of the default priority that reads what every game task reads.
struct Seen {
  PadButtons pad_pressed = 0;
  uint32_t menu_pressed = 0;
  uint32_t menu_held = 0;
};
Seen g_seen;
void ProbeStep(CTask*) {
  g_seen.pad_pressed |= GetPadPressed();
  g_seen.menu_pressed |= GetMenuButtonsPressed();
  g_seen.menu_held |= GetMenuButtonsHeld();
}

// The shared yes/no frame bound to the common windows' layouts in the
// common UI holder's slot, answered with the keys through the dialog task.
class ModalFrameTest : public RootTaskTest {
 protected:
  void SetUp() override {
    RootTaskTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SetupMemoryMap());
    qv::platform::SetInputSourceForTesting(&source_);
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    const struct {
      int action;
      int32_t key;
    } bindings[] = {{5, qv::platform::kKeyLeft}, {10, qv::platform::kKeyK}};
    for (const auto& b : bindings) {
      const int32_t keys[kKeySlotCount] = {b.key, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.action, keys));
    }
    StartRootTask();
    Frames(2);
    SetCatObjectHooks(RendererCatObjectHooks());
    qv::test::ReserveUiArea(CCommonUi::kAreaName);
    package_ = qv::test::BuildUiRigPackage(qv::test::CommonWinLayouts());
    CatAssetInfo* slot = FindCommonUiAsset(GetCommonUi());
    ASSERT_NO_FATAL_FAILURE(qv::test::LoadUiPackage(slot, CCommonUi::kAreaName, "ui/common.cat", package_));
    GetYesNoFrame()->SetMemArea(0);
    GetYesNoFrame()->SetLayout(slot, "COMMON_WIN_C");
    ASSERT_TRUE(GetYesNoFrame()->IsBound());
    ASSERT_NE(TaskCreate(GetRootTask(), &ProbeStep, &ProbeStep), nullptr);
    // Made between frames: its link must survive the next frame's start.
    TaskApplyPendingTree(GetRootTask());
    Frames(1);
  }
  void TearDown() override {
    GetYesNoFrame()->Release();
    EndRun();
    SetCatObjectHooks({});
    ClearPadStates();
    ReleaseDirectInput();
    qv::platform::SetInputSourceForTesting(nullptr);
    TermMemoryMap();
    RootTaskTest::TearDown();
  }
  // One frame with the key pressed in it, then released: what the probe
  // saw in that frame.
  Seen FrameWithKey(int32_t key) {
    source_.PressKey(key);
    PollInputOnce();
    g_seen = Seen{};
    Frames(1);
    const Seen seen = g_seen;
    source_.ReleaseKey(key);
    PollInputOnce();
    Frames(1);
    return seen;
  }
  Seen FrameWithDecide() { return FrameWithKey(qv::platform::kKeyK); }
  // Opens the frame and runs until it takes input; false past the limit.
  static bool OpenAndSettle() {
    if (!GetYesNoFrame()->Open()) return false;
    for (int i = 0; i < 100; ++i) {
      Frames(1);
      if (GetYesNoFrame()->IsInLoopClip()) return true;
    }
    return false;
  }
  static bool RunUntilClosed() {
    for (int i = 0; i < 100; ++i) {
      Frames(1);
      if (GetYesNoFrame()->IsClosed()) return true;
    }
    return false;
  }

  qv::platform::ScriptedInputSource source_;
  std::vector<uint8_t> package_;
};

TEST_F(ModalFrameTest, WhileTheFrameIsOpenNoOtherTaskSeesInput) {
  const Seen before = FrameWithDecide();
  EXPECT_EQ(before.pad_pressed, kButtonDecide);

  ASSERT_TRUE(OpenAndSettle());
  // The frame takes the decide (its default, no); nothing else sees it.
  const Seen open = FrameWithDecide();
  EXPECT_EQ(open.pad_pressed, 0u);
  EXPECT_EQ(open.menu_pressed, 0u);

  // No: the frame closes and the pads come back.
  ASSERT_TRUE(RunUntilClosed());
  EXPECT_EQ(GetYesNoFrame()->GetAnswer(), 0);
  EXPECT_FALSE(IsCloseRequested());
  const Seen after = FrameWithDecide();
  EXPECT_EQ(after.pad_pressed, kButtonDecide);
}

// The frame takes the menu input for itself before its step; in the frame
// in which it closes the other tasks still see none of it.
TEST_F(ModalFrameTest, TheMenuInputOfTheFrameInWhichTheFrameClosesIsItsOwn) {
  ASSERT_TRUE(OpenAndSettle());
  source_.PressKey(qv::platform::kKeyK);  // decides no, then stays held
  PollInputOnce();
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i) {
    g_seen = Seen{};
    Frames(1);
    closed = GetYesNoFrame()->IsClosed();
    EXPECT_EQ(g_seen.menu_held, 0u) << "frame " << i;
    PollInputOnce();
  }
  ASSERT_TRUE(closed);
  EXPECT_EQ(GetYesNoFrame()->GetAnswer(), 0);
  g_seen = Seen{};
  Frames(1);
  EXPECT_EQ(g_seen.menu_held, static_cast<uint32_t>(kButtonDecide)) << "the frame after is the menus' again";
  source_.ReleaseKey(qv::platform::kKeyK);
  PollInputOnce();
}

TEST_F(ModalFrameTest, AYesAsksTheProgramToClose) {
  ASSERT_TRUE(OpenAndSettle());
  FrameWithKey(qv::platform::kKeyLeft);
  FrameWithDecide();
  EXPECT_FALSE(IsCloseRequested()) << "not before the frame has closed";
  ASSERT_TRUE(RunUntilClosed());
  EXPECT_EQ(GetYesNoFrame()->GetAnswer(), 1);
  EXPECT_TRUE(IsCloseRequested());
}

// ------------------------------------------------------------ flow values

TEST_F(RootTaskTest, ACrossFadePhaseOutsideItsRangeStopsFurtherChanges) {
  SetCrossFadeTexturePhase(0);
  SetCrossFadeTexturePhase(2);
  EXPECT_EQ(GetCrossFadeTexturePhase(), 2);
  SetCrossFadeTexturePhase(5);
  EXPECT_EQ(GetCrossFadeTexturePhase(), 5);
  SetCrossFadeTexturePhase(1);
  EXPECT_EQ(GetCrossFadeTexturePhase(), 5);
}

TEST_F(RootTaskTest, TheScreenCopyTouchesNothingBeforeTheSystemsStart) {
  device_->ResetCallCounts();
  SetCrossFadeTexturePhase(0);
  DrawCrossFadeTexture();
  for (int op = 0; op < static_cast<int>(qv::gfx::DeviceOp::kCount); ++op) {
    EXPECT_EQ(Calls(static_cast<qv::gfx::DeviceOp>(op)), 0u) << "device op " << op;
  }
}

TEST_F(RootTaskTest, TheWindowSizeComesFromTheSettingsRowOrTheDesktop) {
  struct Case {
    const char* what;
    bool read;
    int row, mode;
    int width, height;
  };
  const Case cases[] = {
      {"no settings: the default row", false, 9, 0, 1280, 720},
      {"windowed, row 9", true, 9, 0, 1920, 1080},
      {"windowed, row 0", true, 0, 0, 640, 360},
      {"borderless: the desktop, even above the largest row", true, 3, 2, 2560, 1440},
  };
  SetPrimaryScreenSizeForTesting(2560, 1440);
  for (const Case& c : cases) {
    SetResolutionIndex(c.row);
    SetDisplayMode(c.mode);
    SetWindowClientSize(1, 1);
    EXPECT_EQ(ClampScreenSize(c.read), 0);
    EXPECT_EQ(GetWindowClientWidth(), c.width) << c.what;
    EXPECT_EQ(GetWindowClientHeight(), c.height) << c.what;
  }
  SetPrimaryScreenSizeForTesting(1920, 1080);
  ResetSystemSettings();
}

}  // namespace
