// The title scene on both frame threads with drawing on, over the title
// package of our writer: its step machine in the locked update pass, its
// widgets' update in the update pass while the display thread draws the
// previous frame, its draw in the post-draw pass. Around it, a system task
// as the program's (the common UI holder, the screen fade, the sound
// engine), a loader task stepping the load queue, the front end's fake
// hooks and a content scan that finds nothing. Each frame waits for the
// job pool, so a frame's loads never depend on the machine's speed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "adv/menu_keys.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "cast/cast_rig.h"
#include "cast/model_instance.h"
#include "front/fake_front_hooks.h"
#include "front/front_scenes.h"
#include "front/title_ui.h"
#include "game/message_win_hooks.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/save/content_packs.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/screen/screen_fade.h"
#include "sound/engine/sound_engine.h"
#include "sound/sound_front_fixture.h"
#include "support/audio_driver.h"
#include "support/common_win_writer.h"
#include "support/fnm_writer.h"
#include "support/message_win_writer.h"
#include "support/save_file_writer.h"
#include "support/scenario_rig.h"
#include "support/temp_folder.h"
#include "support/title_writer.h"
#include "support/ui_rig_writer.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/task.h"
#include "ui/common_ui.h"
#include "ui/ui_cat_fixture.h"

namespace {

using qv::test::kMenuDecide;
using qv::test::kMenuDown;

constexpr uint32_t kTitleStep = 18;  // the press-start screen
constexpr uint32_t kMenuStep = 21;
constexpr uint32_t kRewardStep = 16;
constexpr int kStoryMode = 5;

// The content scan finds no pack.
void EmptyScan(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}

// The program's system task, as far as the title leans on it: the common UI
// holder (its camera and the shared requests), the screen fade and the
// sound engine; the fade drawn after the screens.
void SystemUpdate(CTask*) { GetCommonUi()->Update(GetFrameTime()); }
void SystemMove(CTask*) {
  GetCommonUi()->Move();
  UpdateScreenFade(GetFrameTime());
  SoundEngineUpdate();
}
void SystemPostDraw(CTask*) { DrawScreenFade(); }

// The loader task: the queue's head stepped once a frame, five times in
// fast mode.
void LoaderUpdate(CTask*) {
  for (int i = 0, steps = IsFastLoading() ? 5 : 1; i < steps; ++i) LoadStep();
}

// A message window that stays open until the test closes it.
struct HeldNotice {
  bool closed = true;
  int opens = 0;
};
HeldNotice g_notice;

const MessageWinHooks* HeldNoticeHooks() {
  static const MessageWinHooks hooks = [] {
    MessageWinHooks h{};
    h.set_text = [](const char*) {};
    h.open = [](int) {
      ++g_notice.opens;
      g_notice.closed = false;
    };
    h.is_closed = [] { return g_notice.closed; };
    return h;
  }();
  return &hooks;
}

class TitleThreadsTest : public CastRendererTest {
 protected:
  void SetUp() override {
    CastRendererTest::SetUp();
    if (HasFatalFailure()) return;
    qv::test::StartUiCatObjects();
    SetTaskDrawHooks(RendererTaskDrawHooks());
    ASSERT_EQ(InitScreenFade(), 1);
    sound_.Publish(qv::test::StandardBanks());
    ASSERT_NO_FATAL_FAILURE(sound_.Boot());
    ResetSessionState();
    keys_.Start();
    // The common package's widgets (the sub-menus' arrows take its
    // "CUR_WIDTH") in the holder's slot, its camera in place.
    GetCommonUi()->Init();
    qv::test::ReserveUiArea(CCommonUi::kAreaName);
    std::vector<qv::test::UiRigLayout> layouts = qv::test::CommonWinLayouts();
    for (qv::test::UiRigLayout& l : qv::test::MessageWinLayouts()) layouts.push_back(std::move(l));
    common_ = qv::test::BuildUiRigPackage(layouts);
    ASSERT_NO_FATAL_FAILURE(qv::test::LoadUiPackage(FindCommonUiAsset(GetCommonUi()), CCommonUi::kAreaName,
                                                    "ui/common.cat", common_));
    // The title package in the data folder, listed as ("UI", "TITLE").
    std::filesystem::create_directories(sound_.data() + "/ui");
    ASSERT_TRUE(qv::test::WriteBytes(sound_.data() + "/ui/title.cat", qv::test::BuildTitlePackage()));
    qv::test::FnmPlan fnm;
    fnm.tables = {{"UI", {qv::test::FnmEntry{"TITLE", "", "", "title", "ui/title.cat", 0, {}}}}};
    const std::vector<uint8_t> bytes = qv::test::BuildFnm(fnm);
    ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
    SetContentPackScanTask(&EmptyScan);
    GetRunTimeData()->content_scan_byte = 0;
    g_notice = HeldNotice{};
    SetMessageWinHooks(HeldNoticeHooks());
  }

  void TearDown() override {
    SetDrawEnabled(false);
    if (TaskGetRoot() != nullptr) TaskKill(TaskGetRoot());
    TaskRunFrame();
    TaskResetAll();
    SetLoaderTask(nullptr);
    ResetLoader();
    SetMessageWinHooks(nullptr);
    SetContentPackScanTask(nullptr);
    GetCommonUi()->Release();
    keys_.Stop();
    ResetSessionState();
    SetTaskDrawHooks({});
    ReleaseCrossFadeTexture();
    qv::test::StopUiCatObjects();
    CastRendererTest::TearDown();
  }

  // The root with the loader, the title and the system task, which runs
  // last in every pass.
  void Begin() {
    TaskResetAll();
    CTask* root = TaskCreateRoot([](CTask*) {});
    ASSERT_NE(root, nullptr);
    CTask* loader = TaskCreate(root, nullptr, &LoaderUpdate);
    ASSERT_NE(loader, nullptr);
    SetLoaderTask(loader);
    title_ = TaskCreate(root, &TitleSceneMove, nullptr);
    ASSERT_NE(title_, nullptr);
    CTask* system = TaskCreate(root, &SystemMove, &SystemUpdate);
    ASSERT_NE(system, nullptr);
    TaskSetPriority(system, std::numeric_limits<int32_t>::max());
    TaskSetPostDraw(system, &SystemPostDraw);
    TaskApplyPendingTree(root);
    SetDrawEnabled(true);
  }

  // One frame with the buttons of the mask held (pressed on the first
  // frame they are), then the job pool let finish what the frame asked.
  void Frame(uint32_t buttons = 0) {
    keys_.PollButtons(buttons);
    const bool shown = Shown();
    const uint64_t before = device_->CallCount(qv::gfx::DeviceOp::kDrawIndexedPrimitive);
    TaskRunFrame();
    qv::test::WaitJobsIdle();
    SwitchDynamicVertexBuffer();
    last_draws_ = device_->CallCount(qv::gfx::DeviceOp::kDrawIndexedPrimitive) - before;
    if (shown && Shown()) {
      ++shown_frames_;
      if (last_draws_ == 0) ++undrawn_frames_;
    }
  }
  // A button pressed for one frame, released on the next.
  void Press(uint32_t button) {
    Frame(button);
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

  bool Running() const { return title_ != nullptr && title_->in_use != 0; }
  bool Shown() const { return Step() >= kTitleStep && Step() <= kMenuStep; }
  uint32_t Step() const { return Running() ? TaskGetParam(title_) : 0xFFFFFFFFu; }
  uint32_t Signal() const { return TaskGetRoot() != nullptr ? TaskGetSignal(TaskGetRoot()) : 0; }
  static CTitleBaseJntUi* Menu() { return GetTitleUi()->GetFrame(); }

  qv::test::ScopedAudioDriver driver_{"dummy"};
  qv::test::ScopedUserDataHome home_;
  qv::test::SoundFrontRig sound_;
  const qv::test::InstalledScenario scenario_{TitleFlags()};
  qv::test::MenuKeys keys_;
  FakeFrontHooks fake_;
  std::vector<uint8_t> common_;
  CTask* title_ = nullptr;
  uint64_t last_draws_ = 0;
  // Frames that began and ended on the press-start screen or the menu, and
  // those of them that drew no model.
  int shown_frames_ = 0;
  int undrawn_frames_ = 0;

 private:
  static qv::test::ScenarioPlan TitleFlags() {
    qv::test::ScenarioPlan plan;
    for (const char* flag : {"OpeningMovie", "VSMode", "TowerMode", "adv506_00"}) {
      plan.flags.push_back({0, 2, flag, 0, 0});
    }
    return plan;
  }
};

// The whole way from the title's load to a new game, drawn frame after
// frame: the phases hold the title's callbacks, every frame of the
// press-start screen and of the menu draws the widgets' models, and the
// title ends with the story mode and its request words.
TEST_F(TitleThreadsTest, TheTitleRunsItsPassesOnBothFrameThreadsFromItsLoadToANewGame) {
  ASSERT_NO_FATAL_FAILURE(Begin());
  ASSERT_TRUE(Until([&] { return Step() == kTitleStep && IsScreenFadeInDone(); }))
      << "step " << Step() << "; missing files " << fake_.MissingFiles().size();
  EXPECT_TRUE(fake_.MissingFiles().empty());
  EXPECT_EQ(title_->current.locked_update.load(), &TitleSceneMove);
  EXPECT_EQ(title_->current.update.load(), &TitleSceneUpdate) << "the widgets step outside the lock";
  EXPECT_EQ(title_->current.post_draw2.load(), &TitleSceneDraw);
  EXPECT_EQ(title_->current.on_end.load(), &TitleSceneRelease);

  // The press-start screen: the logo's loop advances frame after frame.
  ASSERT_TRUE(Until([] { return GetTitleUi()->GetLogo()->IsInLoopClip(); }));
  ModelInstance* logo = GetTitleUi()->GetLogo()->GetModel(0);
  ASSERT_NE(logo, nullptr);
  for (int i = 0; i < 20; ++i) {
    const float frame = logo->GetFrame(0);
    Frame();
    EXPECT_NE(logo->GetFrame(0), frame) << "the loop advances in the update pass, frame " << i;
  }

  // Into the menu and down to a new game's second choice.
  Press(kMenuDecide);
  ASSERT_TRUE(Until([] { return Menu()->IsInLoopClip(); })) << "step " << Step();
  EXPECT_EQ(Step(), kMenuStep);
  Press(kMenuDecide);
  ASSERT_TRUE(Until([] { return Menu()->GetStoryMenu()->IsClipCurrent(1); }))
      << "state " << Menu()->GetState();
  Press(kMenuDecide);
  CTitleSubMenu2Ui* choices = Menu()->GetConfirm()->GetList();
  ASSERT_TRUE(Until([&] { return choices->IsClipCurrent(1); })) << "state " << Menu()->GetState();
  EXPECT_EQ(Menu()->GetState(), CTitleBaseJntUi::kConfirm);
  Press(kMenuDown);
  ASSERT_TRUE(Until([&] { return choices->IsClipCurrent(3); }));
  EXPECT_EQ(choices->GetCursor(), 1);
  Press(kMenuDecide);

  // The fade out, the logo's out clip, then the end: signal 5 to the
  // parent, the widgets released in the locked pass and drawn no more.
  ASSERT_TRUE(Until([&] { return !Running(); }, 1200)) << "step " << Step();
  EXPECT_EQ(Signal(), static_cast<uint32_t>(kStoryMode));
  EXPECT_EQ(fake_.Words()[0], 0);
  EXPECT_EQ(fake_.Words()[1], 1);
  EXPECT_EQ(GetGameMode(), 0);
  EXPECT_GT(shown_frames_, 100);
  EXPECT_EQ(undrawn_frames_, 0) << "of " << shown_frames_ << " frames of the press-start screen and the menu";
  for (int i = 0; i < 5; ++i) {
    Frame();
    EXPECT_EQ(last_draws_, 0u) << "frame " << i << " after the end";
  }
  EXPECT_EQ(GetTitleUi()->GetLogo()->GetModel(0), nullptr);
}

// While the pending reward notices run (step 16) the widgets stand still:
// a clip set playing on the logo does not advance, and a decide press does
// not reach the logo's answer. Once the notice closes they run again.
TEST_F(TitleThreadsTest, WhileTheRewardNoticesRunTheWidgetsNeitherUpdateNorMove) {
  ASSERT_TRUE(AppendPendingReward(0, HashName("Op_TestReward")));
  ASSERT_NO_FATAL_FAILURE(Begin());
  ASSERT_TRUE(Until([&] { return Step() == kRewardStep && g_notice.opens == 1; })) << "step " << Step();

  // The logo in its loop clip, which Update would advance and in which
  // Move would take decide.
  CTitleLogo* logo = GetTitleUi()->GetLogo();
  ASSERT_TRUE(logo->PlayAnim(0, 1, 1.0f, -1));
  ModelInstance* model = logo->GetModel(0);
  ASSERT_NE(model, nullptr);
  const float frame = model->GetFrame(0);
  for (int i = 0; i < 20; ++i) {
    Frame(i < 2 ? kMenuDecide : 0);
    ASSERT_EQ(Step(), kRewardStep) << "the notice is open";
    EXPECT_EQ(model->GetFrame(0), frame) << "updated at frame " << i;
    EXPECT_EQ(logo->GetAnswer(), -1) << "moved at frame " << i;
  }
  EXPECT_TRUE(logo->IsInLoopClip());

  g_notice.closed = true;
  ASSERT_TRUE(Until([&] { return Step() == kTitleStep; })) << "step " << Step();
  ASSERT_TRUE(Until([&] { return logo->IsInLoopClip(); }));
  const float later = model->GetFrame(0);
  Frame();
  EXPECT_NE(model->GetFrame(0), later) << "the widgets update again";
  EXPECT_EQ(g_notice.opens, 1);
  EXPECT_EQ(GetPendingRewardCount(), 0);
}

}  // namespace
