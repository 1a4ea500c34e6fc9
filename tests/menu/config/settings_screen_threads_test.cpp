// The settings screen on both frame threads with drawing on, over the
// config writer's package as the file-name database lists it: the owner's
// steps (Init, Load, Setup once the queue is idle, Open, then the step
// machine) in the locked update pass, Advance in the update pass while the
// display thread draws the previous frame, Draw in the post-draw pass.
// Around it, a system task as the program's (the common UI holder with the
// menu title, the help window and the message window, the pointer, the
// screen fade, the sound engine) and a loader task stepping the load
// queue. Widgets advance a fixed step a frame and each frame waits for the
// job pool, so nothing depends on the machine's speed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "adv/menu_keys.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "cast/cast_rig.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/screen/screen_fade.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "input/input_settings.h"
#include "menu/config/settings_screen.h"
#include "platform/window/key_codes.h"
#include "sound/engine/sound_engine.h"
#include "sound/sound_front_fixture.h"
#include "support/audio_driver.h"
#include "support/common_win_writer.h"
#include "support/config_writer.h"
#include "support/fnm_writer.h"
#include "support/message_win_writer.h"
#include "support/name_key.h"
#include "support/rect_table_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "support/ui_rig_writer.h"
#include "system/system_settings.h"
#include "system/task.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"
#include "ui/ui_cat_fixture.h"
#include "ui/widgets/common_widgets.h"
#include "ui/windows/message_window.h"

namespace {

// The keys of the record's default bindings.
constexpr int32_t kCancel = qv::platform::kKeyL;
constexpr int32_t kNextTab = qv::platform::kKeyR;
constexpr int32_t kLeft = qv::platform::kKeyLeft;
constexpr int32_t kRight = qv::platform::kKeyRight;
// The widgets' step a frame: one frame of their clips.
constexpr float kStep = 1.0f;
// Frames a question's window takes before it reads keys.
constexpr int kQuestionOpenFrames = 40;

// The owner's steps, kept by the locked pass and read by the others.
enum Phase { kStart, kLoading, kShown, kClosed };
std::atomic<int> g_phase{kStart};
std::atomic<bool> g_loaded{false};

SettingsScreen* Screen() { return SettingsScreen::Get(); }

// The owner of the screen, as a scene runs it: its steps in the locked
// pass, the widgets' animation in the update pass, the drawing after the
// scene's.
void ScreenMove(CTask*) {
  switch (g_phase.load()) {
    case kStart:
      Screen()->Init();
      g_loaded = Screen()->Load();
      g_phase = kLoading;
      break;
    case kLoading:
      if (!IsLoaderIdle()) break;
      Screen()->Setup();
      Screen()->Open(0);
      g_phase = kShown;
      break;
    case kShown:
      Screen()->Update();
      if (!Screen()->IsOpen()) g_phase = kClosed;
      break;
    default:
      break;
  }
}
void ScreenUpdate(CTask*) {
  if (g_phase.load() == kShown) Screen()->Advance(kStep);
}
void ScreenDraw(CTask*) {
  if (g_phase.load() == kShown) Screen()->Draw();
}

// The program's system task, as far as the screen leans on it.
void SystemUpdate(CTask*) {
  GetCommonUi()->Update(kStep);
  GetPointerState().Update();
}
void SystemMove(CTask*) {
  GetCommonUi()->Move();
  UpdateScreenFade(kStep);
  MoveMessageWin();
  SoundEngineUpdate();
  GetPointerState().CheckActive();
}
void SystemPostDraw(CTask*) {
  DrawScreenFade();
  DrawMessageWin();
}

void LoaderUpdate(CTask*) { LoadStep(); }

class SettingsThreadsTest : public CastRendererTest {
 protected:
  void SetUp() override {
    CastRendererTest::SetUp();
    if (HasFatalFailure()) return;
    // Built as the program builds it at start-up.
    SettingsScreen::Construct();
    qv::test::StartUiCatObjects();
    SetTaskDrawHooks(RendererTaskDrawHooks());
    ASSERT_EQ(InitScreenFade(), 1);
    sound_.Publish(qv::test::StandardBanks());
    ASSERT_NO_FATAL_FAILURE(sound_.Boot());
    // The record's default bindings from the start: every page's apply
    // puts them in place.
    keys_.Start();
    ResetSystemSettings();
    ApplyInputBindings();

    // The common package with the menu title, the help window and the
    // message window bound from it, as the holder binds them.
    GetCommonUi()->Init();
    qv::test::ReserveUiArea(CCommonUi::kAreaName);
    std::vector<qv::test::UiRigLayout> layouts = qv::test::CommonWinLayouts();
    for (qv::test::UiRigLayout& l : qv::test::MessageWinLayouts()) layouts.push_back(std::move(l));
    common_ = qv::test::BuildUiRigPackage(layouts);
    CatAssetInfo* common = FindCommonUiAsset(GetCommonUi());
    ASSERT_NO_FATAL_FAILURE(qv::test::LoadUiPackage(common, CCommonUi::kAreaName, "ui/common.cat", common_));
    BindMessageWin(common);
    GetMenuTitleUi()->SetCommonLayout();
    GetHelpWin()->SetCommonLayout();

    // The screen's texts and its rectangles on pointer screen 6.
    InitTextTables();
    std::vector<qv::test::TextEntry> texts;
    for (const qv::test::TestText& t : qv::test::ConfigTexts())
      texts.push_back({qv::test::NameKey(t.label), t.text});
    text_file_ = qv::test::BuildTextTable(texts);
    ASSERT_TRUE(BindTextTable(1, text_file_.data(), static_cast<int32_t>(text_file_.size())));
    std::vector<qv::test::RectScreen> screens(qv::test::kTestPointerScreens);
    for (const qv::test::TestPointerRect& r : qv::test::ConfigPageRects()) {
      screens.at(r.screen).push_back({r.name, r.x, r.y, r.width, r.height});
    }
    rects_ = qv::test::BuildRectTable(screens);
    GetPointerState().SetTable(rects_.data(), rects_.size());

    // The package in the data folder, listed as ("UI", "CONFIG", "Kalvex"),
    // and the screen's work area.
    std::filesystem::create_directories(sound_.data() + "/ui");
    ASSERT_TRUE(qv::test::WriteBytes(sound_.data() + "/ui/config.cat", qv::test::BuildConfigPackage()));
    qv::test::FnmPlan fnm;
    fnm.tables = {{"UI", {qv::test::FnmEntry{"CONFIG", "Kalvex", "", "config", "ui/config.cat", 0, {}}}}};
    const std::vector<uint8_t> bytes = qv::test::BuildFnm(fnm);
    ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
    qv::test::ReserveUiArea(SettingsScreen::kAreaName);
    g_phase = kStart;
    g_loaded = false;
  }

  void TearDown() override {
    SetDrawEnabled(false);
    if (TaskGetRoot() != nullptr) TaskKill(TaskGetRoot());
    TaskRunFrame();
    TaskResetAll();
    SetLoaderTask(nullptr);
    ResetLoader();
    Screen()->Release();
    GetPointerState().Clear();
    SetPointerClickMasked(0);
    SetWheelMasked(0);
    SetPointerInputMasked(0);
    ReleaseTextTables();
    GetCommonUi()->Release();
    keys_.Stop();
    ResetSystemSettings();
    SetTaskDrawHooks({});
    ReleaseCrossFadeTexture();
    qv::test::StopUiCatObjects();
    SettingsScreen::Destroy();
    CastRendererTest::TearDown();
  }

  // The root with the loader, the screen's owner and the system task,
  // which runs last in every pass.
  void Begin() {
    TaskResetAll();
    CTask* root = TaskCreateRoot([](CTask*) {});
    ASSERT_NE(root, nullptr);
    CTask* loader = TaskCreate(root, nullptr, &LoaderUpdate);
    ASSERT_NE(loader, nullptr);
    SetLoaderTask(loader);
    owner_ = TaskCreate(root, &ScreenMove, &ScreenUpdate);
    ASSERT_NE(owner_, nullptr);
    TaskSetPostDraw(owner_, &ScreenDraw);
    CTask* system = TaskCreate(root, &SystemMove, &SystemUpdate);
    ASSERT_NE(system, nullptr);
    TaskSetPriority(system, std::numeric_limits<int32_t>::max());
    TaskSetPostDraw(system, &SystemPostDraw);
    TaskApplyPendingTree(root);
    SetDrawEnabled(true);
  }

  // One frame with the key pressed (none for 0), then the job pool let
  // finish what the frame asked. Counts the frames that began and ended
  // with the screen shown and those of them that drew nothing.
  void Frame(int32_t key = 0) {
    if (key != 0) keys_.Source().SetKey(key, true);
    PollInputOnce();
    UpdateMenuInput();
    if (key != 0) keys_.Source().SetKey(key, false);
    const bool shown = g_phase.load() == kShown;
    const uint64_t before = device_->CallCount(qv::gfx::DeviceOp::kDrawIndexedPrimitive);
    TaskRunFrame();
    qv::test::WaitJobsIdle();
    SwitchDynamicVertexBuffer();
    last_draws_ = device_->CallCount(qv::gfx::DeviceOp::kDrawIndexedPrimitive) - before;
    if (shown && g_phase.load() == kShown) {
      ++shown_frames_;
      if (last_draws_ == 0) ++undrawn_frames_;
    }
  }
  void Press(int32_t key) {
    Frame(key);
    Frame();
  }
  // Frames until done() holds between frames; false past the limit.
  bool Until(const std::function<bool()>& done, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  static bool PageSettled() {
    CConfigPageUi* page = Screen()->GetPage(Screen()->GetTab());
    return page != nullptr && page->IsInLoopClip() && !page->IsBusy();
  }

  qv::test::ScopedAudioDriver driver_{"dummy"};
  qv::test::ScopedUserDataHome home_;
  qv::test::SoundFrontRig sound_;
  qv::test::MenuKeys keys_;
  std::vector<uint8_t> common_;
  std::vector<uint8_t> text_file_;
  std::vector<uint8_t> rects_;
  CTask* owner_ = nullptr;
  uint64_t last_draws_ = 0;
  int shown_frames_ = 0;
  int undrawn_frames_ = 0;
};

// From the package's load to the close after the exit question, drawn
// frame after frame: a volume lowered on the sound page, the tabs walked
// to the device page, cancel asks whether to keep the change, and "no"
// puts the volume back. Every frame of the open screen draws, none after.
TEST_F(SettingsThreadsTest, TheScreenRunsItsPassesOnBothFrameThreadsFromItsLoadToTheExitQuestion) {
  ASSERT_NO_FATAL_FAILURE(Begin());
  ASSERT_TRUE(Until([] { return g_phase.load() == kShown; })) << "the package did not load";
  EXPECT_TRUE(g_loaded.load());
  ASSERT_TRUE(Screen()->IsBound());
  EXPECT_EQ(owner_->current.locked_update.load(), &ScreenMove);
  EXPECT_EQ(owner_->current.update.load(), &ScreenUpdate);
  EXPECT_EQ(owner_->current.post_draw2.load(), &ScreenDraw);
  ASSERT_TRUE(Until(&PageSettled)) << "page 0 clip " << Screen()->GetPage(0)->GetCurrentClip();
  EXPECT_EQ(Screen()->GetTab(), 0);
  ASSERT_EQ(Screen()->GetSoundPage()->GetCursorRow(), 0);

  // The music volume lowered three times on row 0: the live record takes it.
  const int volume = GetMusicVolume();
  ASSERT_GT(volume, 3);
  for (int i = 0; i < 3; ++i) Press(kLeft);
  ASSERT_TRUE(Until(&PageSettled));
  EXPECT_LT(GetMusicVolume(), volume);
  EXPECT_TRUE(Screen()->HasChanges());

  // Through the game and video pages to the device page; a right on the
  // video page's first row changes its setting on the way.
  for (int tab = 1; tab <= 3; ++tab) {
    Press(kNextTab);
    ASSERT_TRUE(Until([&] { return Screen()->GetTab() == tab && PageSettled(); }))
        << "tab " << tab << ": at tab " << Screen()->GetTab() << ", page clip "
        << Screen()->GetPage(Screen()->GetTab())->GetCurrentClip() << ", busy "
        << Screen()->GetPage(Screen()->GetTab())->IsBusy();
    if (tab == 2) {
      SystemSettings before{};
      CopySystemSettingsOut(&before);
      Press(kRight);
      ASSERT_TRUE(Until(&PageSettled));
      SystemSettings after{};
      CopySystemSettingsOut(&after);
      EXPECT_NE(std::memcmp(&before, &after, sizeof before), 0) << "the video page took no change";
    }
  }
  EXPECT_EQ(Screen()->GetStep(), SettingsScreen::kRunning);

  // Cancel asks; cancel on the question answers "no".
  Press(kCancel);
  ASSERT_TRUE(Until([] { return Screen()->GetStep() == SettingsScreen::kExitQuestion; }));
  EXPECT_FALSE(IsMessageWinClosed());
  for (int i = 0; i < kQuestionOpenFrames; ++i) Frame();
  EXPECT_TRUE(Screen()->IsOpen()) << "the question holds the screen";
  Press(kCancel);
  ASSERT_TRUE(Until([] { return g_phase.load() == kClosed; })) << "step " << Screen()->GetStep();
  EXPECT_FALSE(Screen()->IsOpen());
  SystemSettings copy{};
  Screen()->GetSettingsCopy(&copy);
  EXPECT_EQ(GetMusicVolume(), volume);
  EXPECT_EQ(GetMusicVolume(), copy.music_volume);
  EXPECT_FALSE(Screen()->HasChanges());
  SystemSettings live{};
  CopySystemSettingsOut(&live);
  EXPECT_EQ(std::memcmp(&live, &copy, sizeof live), 0) << "\"no\" restores the whole record";

  EXPECT_GT(shown_frames_, 60);
  EXPECT_EQ(undrawn_frames_, 0) << "of " << shown_frames_ << " frames of the open screen";
  ASSERT_TRUE(Until([] { return IsMessageWinClosed() && GetHelpWin()->IsClipCurrent(-1); }));
  for (int i = 0; i < 5; ++i) Frame();
  for (int i = 0; i < 5; ++i) {
    Frame();
    EXPECT_EQ(last_draws_, 0u) << "frame " << i << " after the close";
  }
}

}  // namespace
