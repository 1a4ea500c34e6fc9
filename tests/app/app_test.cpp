/*
 * Checks the application shell from its settings file to its frame loop, with a forced screen
 * size, a null graphics device and the shared record from Fakes() in place of the real
 * surroundings. The early tests call single functions and read the result back through getters.
 * The display-mode tests step the change machine by hand, because a request is only recorded until
 * a step takes it up. The loop tests post messages or set device states and then run whole frames,
 * so that pumping, presenting and mode changes are seen in their real order.
 */
#include "app/app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/fake_shell_services.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/renderer.h"
#include "input/input.h"
#include "platform/gfx/null_device.h"
#include "support/temp_folder.h"
#include "system/task.h"

namespace {

// The stream is a temporary, so it is closed and flushed at the end of the statement. The file is
// complete before a test reads it back.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Gives each test fresh fakes, the default folders and a 1920x1080 desktop. No device or window is
// made here; a test that needs a device calls SystemInit itself and must also call SystemTerm.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fakes().Reset();
    // The path does not exist, so the read falls back to "." and "./dlc/" and drops a folder that
    // an earlier test set.
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    // The forced size must be set before TakeDesktopSize, which takes it up for the placement,
    // letterbox and borderless tests.
    SetPrimaryScreenSizeForTesting(1920, 1080);
    TakeDesktopSize();
  }
};

// The pause callbacks are lambdas without captures, so they record into lists at namespace scope.
// The lists outlive a test and must be cleared before use.
std::vector<int> g_pause_every, g_pause_real;

}  // namespace

TEST_F(AppTest, SettingsFileGivesDataAndContentFolders) {
  const qv::test::TempFolder folder;
  const std::string dir = folder.path();
  struct Case {
    const char* text;  // null: no file
    SettingsResult result;
    const char* data;
    const char* dlc;
  };
  // The third row shows that section and key match whatever their case, that blanks around key and
  // value are dropped, and that quotes are removed while the space inside them stays. The last row
  // has the right section but no path, which counts as defaulted, just like a missing file.
  const Case cases[] = {
      {nullptr, SettingsResult::kDefaulted, ".", "./dlc/"},
      {"[database]\npath=/games/data\n", SettingsResult::kRead, "/games/data", "/games/data/dlc/"},
      {"[Other]\npath=/x\n[DATABASE]\n  Path = \"../data dir\" \n", SettingsResult::kRead, "../data dir",
       "../data dir/dlc/"},
      {"[database]\nother=1\n", SettingsResult::kDefaulted, ".", "./dlc/"},
  };
  for (const auto& c : cases) {
    const std::string file = dir + "/ApplicationConfig.ini";
    // The file of the round before must go, or a row with null text would read old settings. On
    // the first round there is nothing to remove, which does no harm.
    unlink(file.c_str());
    if (c.text) WriteFile(file, c.text);
    EXPECT_EQ(ReadSettingsFrom(file.c_str(), nullptr), c.result) << (c.text ? c.text : "(none)");
    EXPECT_STREQ(GetDataFolder(), c.data);
    EXPECT_STREQ(GetDlcFolder(), c.dlc);
  }
}

TEST_F(AppTest, UnreadableSettingsFileIsReported) {
  const qv::test::TempFolder folder;
  const std::string dir = folder.path();  // a folder where the file should be
  std::string error;
  // A path that exists but cannot be read as a file is told apart from a missing one: it gives
  // kUnreadable and an error text, though the data folder still falls back to ".".
  EXPECT_EQ(ReadSettingsFrom(dir.c_str(), &error), SettingsResult::kUnreadable);
  EXPECT_FALSE(error.empty());
  EXPECT_STREQ(GetDataFolder(), ".");
}

TEST_F(AppTest, DataFolderThatWouldBeCutIsRefused) {
  const qv::test::TempFolder folder;
  const std::string dir = folder.path();
  const std::string file = dir + "/ApplicationConfig.ini";
  // 250 characters leave room for "/dlc/"; one more would cut the content
  // folder, 256 and more the data folder itself.
  for (size_t length : {size_t{250}, size_t{251}, size_t{255}, size_t{256}, size_t{400}}) {
    SCOPED_TRACE(length);
    const std::string path(length, 'a');
    WriteFile(file, "[database]\npath=" + path + "\n");
    std::string error;
    // With 250 characters, "/dlc/" brings the content folder to 255, and the terminator makes 256.
    if (length <= kMaxDataFolderLength) {
      EXPECT_EQ(ReadSettingsFrom(file.c_str(), &error), SettingsResult::kRead);
      EXPECT_EQ(GetDataFolder(), path);
      EXPECT_EQ(GetDlcFolder(), path + "/dlc/");
    } else {
      EXPECT_EQ(ReadSettingsFrom(file.c_str(), &error), SettingsResult::kPathTooLong);
      EXPECT_NE(error.find(std::to_string(length) + " characters"), std::string::npos) << error;
      // The 250-character path was accepted in the first round, so finding "." here shows that a
      // refusal puts the defaults back and does not keep the last good folder.
      EXPECT_STREQ(GetDataFolder(), ".");
      EXPECT_STREQ(GetDlcFolder(), "./dlc/");
    }
  }
}

TEST_F(AppTest, JoinPathAndDataFilePath) {
  // A path that does not fit is not cut to another name: it is empty.
  char small[8];
  // "abc/defgh" needs 9 characters and a terminator, 10 bytes for a buffer of 8. "abc/def" needs 7
  // and a terminator, which fills it exactly.
  EXPECT_STREQ(JoinPath(small, sizeof small, "abc", "defgh"), "");
  EXPECT_STREQ(JoinPath(small, sizeof small, "abc", "def"), "abc/def");
  char big[64];
  EXPECT_STREQ(JoinPath(big, sizeof big, "data", "shader/initLoad.cat"), "data/shader/initLoad.cat");
  EXPECT_STREQ(GetDataFilePath("shader/initLoad.cat"), "./shader/initLoad.cat");
}

TEST_F(AppTest, StoredResolutionRowIsClampedOnRead) {
  struct Case {
    int stored_result;  // what the start-up read answers
    int index;
    int expected_index;
    bool read;
  };
  // Rows run from 0 to 9: a stored -1 becomes 0 and 12 becomes 9. With a start-up result of 2
  // nothing counts as read, so the index stays at 7 and the window gets 1280x720.
  const Case cases[] = {
      {1, -1, 0, true},
      {1, 12, 9, true},
      {1, 3, 3, true},
      {2, 7, 7, false},
  };
  for (const auto& c : cases) {
    Fakes().Reset();
    // The first answer is "not finished", so ApplyStoredSettings has to step again until it gets a
    // final one. That is why two steps are expected.
    Fakes().startup_results[0] = 0;  // still running
    Fakes().startup_results[1] = c.stored_result;
    Fakes().startup_result_count = 2;
    Fakes().resolution_index = c.index;
    // A size that no case expects, so 1280x720 below can only come from the call.
    SetWindowClientSize(1, 1);
    EXPECT_EQ(ApplyStoredSettings(), c.read);
    EXPECT_EQ(Fakes().startup_steps, 2);
    EXPECT_EQ(Fakes().resolution_index, c.expected_index);
    EXPECT_EQ(Fakes().clamp_called_with_read, c.read);
    if (!c.read) {
      EXPECT_EQ(GetWindowClientWidth(), 1280);
      EXPECT_EQ(GetWindowClientHeight(), 720);
    }
  }
}

TEST_F(AppTest, LetterboxFlagFollowsTheDesktopShape) {
  struct Case {
    int w, h, mode;
    bool letterbox;
  };
  // 1920x1080 is exactly 16:9, as 1920 * 9 and 1080 * 16 are both 17280. 1366x768 misses it
  // narrowly, 12294 against 12288, and is still letterboxed. Mode 0 is not letterboxed even on the
  // 1920x1200 desktop.
  const Case cases[] = {
      {1920, 1080, 1, false}, {1920, 1080, 2, false}, {1920, 1200, 2, true},
      {1366, 768, 1, true},   {1920, 1200, 0, false},
  };
  for (const auto& c : cases) {
    SetPrimaryScreenSizeForTesting(c.w, c.h);
    TakeDesktopSize();
    // This call also sets the letterbox flag, so it must come before IsLetterboxed is read.
    const uint32_t style = WindowStyleForMode(c.mode);
    EXPECT_EQ(IsLetterboxed(), c.letterbox) << c.w << "x" << c.h << " mode " << c.mode;
    EXPECT_EQ(style, c.mode == 0 ? qv::platform::kStyleCaptionWindow : qv::platform::kStylePopupVisible);
  }
  // Unknown modes leave the flag as it was.
  EXPECT_EQ(WindowStyleForMode(7), 0u);
}

TEST_F(AppTest, WindowLargerThanTheDesktopIsPlacedAtTheOrigin) {
  int x = -1, y = -1;
  // Centring would give (1920 - 1940) / 2 = -10 and (1080 - 1110) / 2 = -15; both are raised to 0
  // so the window's top left corner stays on the desktop.
  CentreOnDesktop(1940, 1110, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Here the window fits: (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180.
  CentreOnDesktop(1280, 720, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 180);
}

TEST_F(AppTest, PauseCallbacksAndDeferredPause) {
  g_pause_every.clear();
  g_pause_real.clear();
  // The first callback runs on every pause call, the second only when the paused state really
  // changes.
  SetPauseCallbacks([](uint8_t p, void*) { g_pause_every.push_back(p); },
                    [](uint8_t p, void*) { g_pause_real.push_back(p); }, nullptr);
  SetPaused(true, "test", 1);
  SetPaused(true, "test", 2);  // already paused: the every-change callback runs again
  EXPECT_EQ(g_pause_every, (std::vector<int>{1, 1}));
  EXPECT_EQ(g_pause_real, (std::vector<int>{1}));
  SetPaused(false, "test", 3);
  EXPECT_FALSE(IsPaused());
  EXPECT_EQ(GetMouseBlockFrames(), 60);  // the click that re-activates is ignored

  // A stage that allows pausing defers it: frame k asks, the pause lands at
  // the end of frame k + 1.
  Fakes().pause_allowed = true;
  SetPaused(true, "test", 4);
  EXPECT_FALSE(IsPaused());
  EXPECT_EQ(GetDeferredPauseState(), 1);
  ApplyDelayedPause();  // end of frame k
  EXPECT_FALSE(IsPaused());
  ApplyDelayedPause();  // end of frame k + 1
  EXPECT_TRUE(IsPaused());
  EXPECT_EQ(GetDeferredPauseState(), 0);
}

TEST_F(AppTest, EachNewPauseRequestRestartsTheDeferral) {
  Fakes().pause_allowed = true;
  // A pause needs two ApplyDelayedPause calls after its request. Each round asks again after only
  // one, so the count starts over and the pause does not land.
  for (int frame = 0; frame < 5; ++frame) {
    SetPaused(true, "test", frame);  // the minimised window asks every frame
    ApplyDelayedPause();
    EXPECT_FALSE(IsPaused()) << frame;
  }
  // With deferral no longer allowed, the next request does not restart the count. The
  // ApplyDelayedPause after it is then the second since the request of frame 4, and the pause
  // lands.
  Fakes().pause_allowed = false;
  SetPaused(true, "test", 9);  // deferral under way: nothing more
  ApplyDelayedPause();
  EXPECT_TRUE(IsPaused());
}

TEST_F(AppTest, DisplayModeRequestsWhileAChangeRunsAreRefused) {
  DisplayModeRequest first;
  first.SetSize(800, 450);
  first.mode = 0;
  DisplayModeRequest second;
  second.SetSize(1024, 576);
  second.mode = 0;
  EXPECT_TRUE(RequestDisplayModeChange(first));
  EXPECT_FALSE(IsDisplayModeChangePending());     // recorded this frame, not yet pending
  EXPECT_TRUE(RequestDisplayModeChange(second));  // replaces the first
  EXPECT_EQ(GetPendingDisplayModeRequest().width, 1024);
  DisplayModeChangeStep();  // step 0 -> 1
  EXPECT_TRUE(IsDisplayModeChangePending());
  // Once a step has taken the request up it is fixed: a new one is refused and the width stays
  // 1024. Before that step, the later request simply won.
  EXPECT_FALSE(RequestDisplayModeChange(first));
  EXPECT_EQ(GetPendingDisplayModeRequest().width, 1024);
}

TEST_F(AppTest, BorderlessRequestTakesTheDesktopSize) {
  SetPrimaryScreenSizeForTesting(2560, 1440);
  TakeDesktopSize();
  DisplayModeRequest r;
  r.SetSize(1280, 720);
  r.refresh_rate = 60;
  r.mode = 2;
  ASSERT_TRUE(RequestDisplayModeChange(r));
  // The requested 1280x720 at 60 is overridden by the desktop's 2560x1440 and a refresh rate of 0.
  EXPECT_EQ(GetPendingDisplayModeRequest().width, 2560);
  EXPECT_EQ(GetPendingDisplayModeRequest().height, 1440);
  EXPECT_EQ(GetPendingDisplayModeRequest().refresh_rate, 0);
  // The mode already reads 2 here although no step of the change has run.
  EXPECT_EQ(GetCurrentDisplayMode(), 2);
}

// The change runs as a step machine around a device reset; a lost device
// waits until it can be reset.
TEST_F(AppTest, LostDeviceRequestsAChangeThatWaitsForReset) {
  qv::gfx::NullAdapter adapter;
  SetGfxAdapter(&adapter);
  SetScreenSize(1280, 720);
  ASSERT_EQ(SystemInit(), 0);
  // The cast holds because the device was made by the NullAdapter set above. The pointer is valid
  // only until SystemTerm.
  auto* device = static_cast<qv::gfx::NullDevice*>(GetDevice());
  device->SetCooperativeLevel(qv::gfx::GfxResult::kDeviceLost);

  // 0 means that a change was requested, -1 that nothing was done.
  EXPECT_EQ(DetectDisplayModeChange(-1), 0);
  EXPECT_TRUE(GetPendingDisplayModeRequest().wait_for_reset);
  EXPECT_EQ(GetPendingDisplayModeRequest().width, 1280);
  DisplayModeChangeStep();                     // 0 -> 1
  EXPECT_EQ(DetectDisplayModeChange(-1), -1);  // nothing while pending
  for (int i = 0; i < 3; ++i) {
    DisplayModeChangeStep();
    EXPECT_EQ(GetDisplayModeChangeStep(), 1);  // the device cannot be reset yet
  }
  // Lost and not-reset are different states: a lost device cannot be reset yet, while this one is
  // ready for it, so the machine may leave step 1.
  device->SetCooperativeLevel(qv::gfx::GfxResult::kDeviceNotReset);
  DisplayModeChangeStep();  // 1 -> 2, paused
  EXPECT_TRUE(IsPaused());
  DisplayModeChangeStep();  // 2 -> 3: the reset
  EXPECT_EQ(device->CallCount(qv::gfx::DeviceOp::kReset), 1u);
  // Effects and animation must let go of their device resources before the reset and take them up
  // after it, each exactly once.
  EXPECT_EQ(Fakes().fx_lost, 1);
  EXPECT_EQ(Fakes().fx_reset, 1);
  EXPECT_EQ(Fakes().anim_shutdown, 1);
  EXPECT_EQ(Fakes().anim_reinit, 1);
  DisplayModeChangeStep();  // 3 -> 0
  EXPECT_FALSE(IsDisplayModeChangePending());
  EXPECT_FALSE(IsPaused());
  // The system is shut down before the adapter is cleared, because the adapter is a local object
  // that must outlive the device made from it.
  SystemTerm();
  SetGfxAdapter(nullptr);
}

TEST_F(AppTest, VideoMemoryShortagePostsTheErrorOnceAndWaitsForAWindow) {
  qv::gfx::NullAdapter adapter;
  SetGfxAdapter(&adapter);
  SetFullScreenMode(true);
  SetCurrentDisplayMode(1);
  ASSERT_EQ(SystemInit(), 0);
  ClearRenderErrorFlags();
  // Bit 0 appears as mask 1 in the message box below.
  SetRenderErrorBit(0);
  DetectDisplayModeChange(0);
  // The device is not lost here, so this change need not wait at step 1 and four steps carry it
  // through: 0 to 1, 2, 3 and back to 0.
  EXPECT_FALSE(GetPendingDisplayModeRequest().wait_for_reset);
  CSystemErrorMessageBox& box = GetSystemErrorMessageBox();
  EXPECT_EQ(box.state(), 1);
  EXPECT_EQ(box.mask(), 1u);
  // Run the change through: it keeps full screen (the current mode).
  for (int i = 0; i < 4; ++i) DisplayModeChangeStep();
  ClearRenderErrorFlags();
  ShowGameError();  // 1 -> 2
  EXPECT_TRUE(box.IsWaitingForWindow());
  // Full screen: switch to a desktop-sized borderless window first.
  DetectDisplayModeChange(0);
  EXPECT_EQ(GetPendingDisplayModeRequest().mode, 2);
  // The box cannot move on while the program is full screen, so this call leaves it in state 2. It
  // goes on to 3 and then 0 only after the four steps have made the window borderless.
  ShowGameError();
  EXPECT_EQ(box.state(), 2);  // still full screen
  for (int i = 0; i < 4; ++i) DisplayModeChangeStep();
  EXPECT_FALSE(IsFullScreenMode());
  ShowGameError();  // 2 -> 3
  ShowGameError();  // shown (headless: answered at once), cleared
  EXPECT_EQ(box.state(), 0);
  EXPECT_EQ(box.mask(), 0u);
  SystemTerm();
  SetGfxAdapter(nullptr);
}

TEST_F(AppTest, CloseFromTheWindowQuitsWithoutAQuestion) {
  ConfirmClose(true);
  EXPECT_TRUE(IsCloseRequested());
  // ConfirmClose only records the request; the frame loop acts on it later and quits.
  EXPECT_FALSE(Fakes().quit.load());
}

TEST_F(AppTest, InGameCloseAsksThroughTheMessageFrame) {
  Fakes().frame_bound = true;
  ConfirmClose(false);
  EXPECT_TRUE(Fakes().frame_open);
  EXPECT_EQ(Fakes().frame_text, "End the game? If you did not save\nyour game progress will be lost.");
  EXPECT_FALSE(IsCloseRequested());
  // A question is already up: nothing more.
  Fakes().frame_text.clear();
  // While the question is open, neither an in-game close nor one from the window gets through, so
  // the text stays empty and no close is recorded.
  ConfirmClose(false);
  ConfirmClose(true);
  EXPECT_TRUE(Fakes().frame_text.empty());
  EXPECT_FALSE(IsCloseRequested());

  Fakes().frame_open = false;
  Fakes().close_text = "Quit now?";
  ConfirmClose(false);
  EXPECT_EQ(Fakes().frame_text, "Quit now?");

  // A frame that refuses to open (still in its clips) gets no text.
  Fakes().frame_open = false;
  Fakes().frame_open_fails = true;
  Fakes().frame_text.clear();
  ConfirmClose(false);
  EXPECT_TRUE(Fakes().frame_text.empty());
  // The headless message box answers yes and would set quit, so quit staying false proves that a
  // refused frame does not fall back to the box.
  EXPECT_FALSE(Fakes().quit.load()) << "no box either";
  EXPECT_FALSE(IsCloseRequested());
}

TEST_F(AppTest, InGameCloseWithoutAFrameUsesAMessageBox) {
  // No window system: the box answers yes at once. An unbound frame's
  // open byte does not count.
  Fakes().frame_bound = false;
  Fakes().frame_open = true;
  ConfirmClose(false);
  EXPECT_TRUE(Fakes().frame_text.empty());
  EXPECT_TRUE(Fakes().quit.load());
  // Answering yes also turns drawing off.
  EXPECT_FALSE(IsDrawEnabled());
}

TEST_F(AppTest, PresentSwitchIsAppliedAtTheEndOfTheFrame) {
  SetPresentEnabled(true);
  RequestPresentEnabled(false);
  EXPECT_TRUE(IsPresentEnabled());  // recorded only
  ApplyPendingPresent();
  EXPECT_FALSE(IsPresentEnabled());
  // Presenting is turned on directly, so a request that was still pending would turn it off again
  // in the next call. It stays on because a request is used up when applied.
  SetPresentEnabled(true);
  ApplyPendingPresent();  // nothing pending any more
  EXPECT_TRUE(IsPresentEnabled());
}

namespace {

// The frame loop over a headless window and the null device.
class AppLoopTest : public ::testing::Test {
 protected:
  // The order matters: video before the window, the window before the device. The window uses the
  // program's own WndProc, so posted messages take the same path as in a real run.
  void SetUp() override {
    Fakes().Reset();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    SetPrimaryScreenSizeForTesting(1920, 1080);
    std::string error;
    ASSERT_TRUE(qv::platform::InitVideo(true, &error)) << error;
    WindowParams params;
    params.SetWindowProc(&WndProc);
    params.SetClientSize(1280, 720);
    params.SetClassName(kAppTitle);
    ASSERT_TRUE(CreateAppWindow(params, &error)) << error;
    SetGfxAdapter(&adapter_);
    SetScreenSize(1280, 720);
    ASSERT_EQ(SystemInit(), 0);
    SetDrawEnabled(true);
    device_ = static_cast<qv::gfx::NullDevice*>(GetDevice());
  }
  void TearDown() override {
    // Taken down in reverse: the device first, then the window it was made for, then video. The
    // handle is cleared so that no later test finds a destroyed window.
    SystemTerm();
    SetGfxAdapter(nullptr);
    qv::platform::DestroyNativeWindow(*GetGameWindowHandle());
    *GetGameWindowHandle() = nullptr;
    qv::platform::QuitVideo();
  }
  qv::gfx::NullAdapter adapter_;
  qv::gfx::NullDevice* device_ = nullptr;
};

}  // namespace

TEST_F(AppLoopTest, QuitMessageEndsThePumpPassAndLaterMessagesWaitAFrame) {
  WindowHandle w = *GetGameWindowHandle();
  // The three messages are handled in posting order. The quit message stands between the other
  // two, so it shows exactly where the first pass stops.
  qv::platform::PostWindowMessage(w, qv::platform::kMsgKillFocus, 0, 0);
  qv::platform::PostQuitMessage(0);
  qv::platform::PostWindowMessage(w, qv::platform::kMsgClose, 0, 0);
  PumpMessages();
  EXPECT_TRUE(IsPaused());           // handled before the quit message
  EXPECT_FALSE(IsCloseRequested());  // behind it: next pass
  PumpMessages();
  EXPECT_TRUE(IsCloseRequested());
  // The close button quits at the next frame, without a question.
  EXPECT_FALSE(RunFrameLoopOnce());
  EXPECT_TRUE(Fakes().quit.load());
}

TEST_F(AppLoopTest, NothingIsPresentedWhileADisplayModeChangeIsPending) {
  EXPECT_TRUE(RunFrameLoopOnce());
  EXPECT_EQ(device_->CallCount(qv::gfx::DeviceOp::kPresent), 1u);
  device_->SetCooperativeLevel(qv::gfx::GfxResult::kDeviceLost);
  DisplayModeRequest r;
  r.Init();
  r.SetWaitForReset(true);
  ASSERT_TRUE(RequestDisplayModeChange(r));
  // This frame presents before it takes the request up, which brings the count from 1 to 2.
  RunFrameLoopOnce();  // recorded this frame: still presented, then taken up
  EXPECT_EQ(device_->CallCount(qv::gfx::DeviceOp::kPresent), 2u);
  // The loop keeps running and returning true while the device is lost, but the change stays at
  // step 1 and presents nothing.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(RunFrameLoopOnce());
  EXPECT_EQ(device_->CallCount(qv::gfx::DeviceOp::kPresent), 2u);
  EXPECT_EQ(GetDisplayModeChangeStep(), 1);
  device_->SetCooperativeLevel(qv::gfx::GfxResult::kDeviceNotReset);
  // One step per frame: 1 to 2, 2 to 3 with the reset, 3 to 0. Even the frame that finishes the
  // change does not present; the next one does.
  for (int i = 0; i < 3; ++i) RunFrameLoopOnce();
  EXPECT_FALSE(IsDisplayModeChangePending());
  EXPECT_EQ(device_->CallCount(qv::gfx::DeviceOp::kReset), 1u);
  EXPECT_EQ(device_->CallCount(qv::gfx::DeviceOp::kPresent), 2u);
  RunFrameLoopOnce();
  EXPECT_EQ(device_->CallCount(qv::gfx::DeviceOp::kPresent), 3u);
}

TEST_F(AppLoopTest, InjectedLostPresentLeadsToAChangeThatWaitsForReset) {
  // The two settings do different work: the injected result makes the present fail, and the
  // cooperative level keeps the change at step 1 in the second frame.
  device_->InjectPresentResult(qv::gfx::GfxResult::kDeviceLost);
  device_->SetCooperativeLevel(qv::gfx::GfxResult::kDeviceLost);
  RunFrameLoopOnce();  // present fails: a change is requested and taken up
  EXPECT_TRUE(IsDisplayModeChangePending());
  EXPECT_TRUE(GetPendingDisplayModeRequest().wait_for_reset);
  RunFrameLoopOnce();
  EXPECT_EQ(GetDisplayModeChangeStep(), 1);
}

TEST_F(AppLoopTest, LeavingFullScreenMakesTheWindowNonTopmost) {
  ChangeWindowMode(1920, 1080, 2);
  EXPECT_TRUE(qv::platform::IsNativeWindowTopmost(*GetGameWindowHandle()));
  EXPECT_EQ(qv::platform::GetNativeWindowStyle(*GetGameWindowHandle()), qv::platform::kStylePopupVisible);
  // Going back to a captioned window has to clear the topmost state as well as change the style,
  // or the window would stay above all others.
  ChangeWindowMode(1280, 720, 0);
  EXPECT_FALSE(qv::platform::IsNativeWindowTopmost(*GetGameWindowHandle()));
  EXPECT_EQ(qv::platform::GetNativeWindowStyle(*GetGameWindowHandle()), qv::platform::kStyleCaptionWindow);
}
