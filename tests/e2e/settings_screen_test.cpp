// The settings screen over the booted program, opened from the title's
// menu by keys of a scripted source (K decide, L cancel, the arrows, R and
// Q the next and previous tab) and the mouse: what it plays, asks, keeps,
// restores and saves, what it asks of the display-mode machine, and what
// its choices do to the sound mix, the window and the input. Each case
// boots afresh; the frame clock counts one frame period a frame.
#include "menu/config/settings_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/scripted_booted_game.h"
#include "front/front_hooks.h"
#include "front/front_scenes.h"
#include "front/title_ui.h"
#include "game/progress.h"
#include "game/save/save_requests.h"
#include "game/save/save_system.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/screen/screen_fade.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "input/input_settings.h"
#include "platform/core/file_system.h"
#include "platform/core/user_paths.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "platform/window/window.h"
#include "sound/cue_observer.h"
#include "sound/engine/sound_engine.h"
#include "sound/engine/sound_slot.h"
#include "sound/settings_apply.h"
#include "sound/sound_front.h"
#include "support/booted_game.h"
#include "support/config_writer.h"
#include "support/file_faults.h"
#include "support/save_file_writer.h"
#include "support/stereo_mix.h"
#include "support/test_data_folder.h"
#include "support/tone_check.h"
#include "support/xact_writer.h"
#include "system/files/save_blocks.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/system_settings.h"
#include "ui/windows/message_window.h"

namespace {

using qv::platform::kKeyDown;
using qv::platform::kKeyJ;
using qv::platform::kKeyK;
using qv::platform::kKeyL;
using qv::platform::kKeyLeft;
using qv::platform::kKeyQ;
using qv::platform::kKeyR;
using qv::platform::kKeyRight;
using qv::platform::kKeyS;
using qv::platform::kKeyUp;
using qv::test::BootOptions;

constexpr int kTitleSettingsEntry = 3;
constexpr int kMusicCategory = 3;
constexpr int kQuestionOpenFrames = 40;
// Set in the pending display-mode request before a case acts: a request
// the screen makes replaces it.
constexpr int kNoRequest = -7;

long g_frame = 0;

struct Cue {
  long frame;
  std::string name;
};
std::vector<Cue> g_cues;
void RecordCue(CueId id) {
  const char* name = GetBankCueName(CueIdBank(id), CueIdIndex(id));
  g_cues.push_back({g_frame, name != nullptr ? name : "?"});
}

SettingsScreen* Screen() { return SettingsScreen::Get(); }

std::vector<uint8_t> RecordBytes() {
  std::vector<uint8_t> bytes(sizeof(SystemSettings));
  CopySystemSettingsOut(bytes.data());
  return bytes;
}

class SettingsRig : public qv::test::ScriptedBootedGame {
 public:
  SettingsRig() {
    g_cues.clear();
    g_frame = 0;
  }

  // Boots and runs on to the title menu's list.
  void Start(BootOptions boot = {}) {
    boot.without.push_back("LOGO/TABLE");
    ASSERT_NO_FATAL_FAILURE(game_.Boot(boot));
    ArmClock(0, &RecordCue);
    ASSERT_TRUE(Until([] {
      return GetCurrentMode() == kModeTitle && GetTitleUi()->GetLogo()->IsInLoopClip();
    })) << "no press-start screen";
    ASSERT_TRUE(Until([] { return IsScreenFadeInDone() && GetTitleSceneState().step == 18; }));
    Tap(kKeyK);
    ASSERT_TRUE(Until([] { return GetTitleUi()->GetFrame()->IsInLoopClip(); })) << "no menu";
  }

  bool Frame() {
    ++g_frame;
    StepClock();
    const bool running = game_.RunFrame();
    if (!IsMessageWinClosed()) ++question_frames_;
    if (!GetSysSaveRequest()->IsIdle() && !save_busy_) ++system_writes_;
    save_busy_ = !GetSysSaveRequest()->IsIdle();
    pressed_ |= GetMenuButtonsPressed();
    return running;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  bool RunOneFrame() override { return Frame(); }
  void Taps(std::initializer_list<int32_t> keys) {
    for (int32_t k : keys) Tap(k);
  }

  // Down on the menu to its settings entry, K, and frames until the
  // screen's page takes input.
  void OpenSettings() {
    CTitleBaseJntUi* menu = GetTitleUi()->GetFrame();
    for (int i = 0; i < 8 && menu->GetCursor() != kTitleSettingsEntry; ++i) Tap(kKeyDown);
    ASSERT_EQ(menu->GetCursor(), kTitleSettingsEntry);
    Tap(kKeyK);
    ASSERT_TRUE(Until([] { return Screen()->IsOpen() && Screen()->GetPage(0)->IsInLoopClip(); }, 240))
        << "the settings screen did not open";
    MarkFromHere();
  }
  // R until the tab is n, then up until the page's cursor is on row 0.
  void ToPage(int n) {
    for (int i = 0; i < 8 && Screen()->GetTab() != n; ++i) Tap(kKeyR);
    ASSERT_EQ(Screen()->GetTab(), n);
    CConfigPageUi* page = Screen()->GetPage(n);
    for (int i = 0; i < 24 && page->GetCursorRow() != 0; ++i) Tap(kKeyUp);
    ASSERT_EQ(page->GetCursorRow(), 0);
  }
  // Frames until the screen has closed and the menu has its list back.
  void UntilClosed() {
    ASSERT_TRUE(Until([] { return !Screen()->IsOpen(); }, 240))
        << "the settings screen did not close: step " << Screen()->GetStep() << ", active "
        << Screen()->IsActive() << ", message window closed " << IsMessageWinClosed() << ", tab clip "
        << Screen()->GetTabBar()->GetCurrentClip() << ", page clip "
        << Screen()->GetPage(Screen()->GetTab())->GetCurrentClip();
    ASSERT_TRUE(Until([] { return GetTitleUi()->GetFrame()->GetState() == CTitleBaseJntUi::kList; }, 60));
  }
  // Cancel; with a question up, K answers yes and L no.
  void Leave(int32_t answer) {
    Tap(kKeyL);
    Frames(4);
    if (!IsMessageWinClosed()) Answer(answer);
    UntilClosed();
  }

  // The question's window takes keys once it has opened.
  void Answer(int32_t key) {
    Frames(kQuestionOpenFrames);
    Tap(key);
  }

  void MarkFromHere() {
    mark_ = g_frame;
    question_frames_ = 0;
    system_writes_ = 0;
    GetDisplayState().pending.mode = kNoRequest;
  }
  int Cues(const char* name) const {
    return static_cast<int>(std::count_if(g_cues.begin(), g_cues.end(),
                                          [&](const Cue& c) { return c.frame > mark_ && c.name == name; }));
  }

  // The pointer at a fraction (fx, fy) of a rectangle of the tabs' and
  // pages' screen.
  void PointAt(const char* rect, float fx = 0.5f, float fy = 0.5f) {
    const qv::test::TestPointerRect* r = FindRect(rect);
    ASSERT_NE(r, nullptr) << rect;
    OnMouseMove(
        static_cast<int32_t>((r->x + r->width * fx) / 1920.0f * static_cast<float>(GetScreenWidth())),
        static_cast<int32_t>((r->y + r->height * fy) / 1080.0f * static_cast<float>(GetScreenHeight())));
    Frame();
  }
  void Click(const char* rect) {
    PointAt(rect);
    Button(0, 2);
  }
  void Button(int button, int frames) {
    source_.SetMouseButton(button, true);
    Frames(frames);
    source_.SetMouseButton(button, false);
    Frames(2);
  }
  // The left button held on a gauge's bar at fraction fx of its width.
  void HoldBar(const char* rect, float fx) {
    PointAt(rect, fx);
    Button(0, 4);
  }

  static const qv::test::TestPointerRect* FindRect(const char* name) {
    for (const qv::test::TestPointerRect& r : qv::test::TestPointerRects()) {
      if (r.screen == cConfigUi_TAB_Kalvex::kPointerScreen && std::strcmp(r.name, name) == 0) return &r;
    }
    return nullptr;
  }

  long mark_ = 0;
  int question_frames_ = 0;
  int system_writes_ = 0;
  bool save_busy_ = false;
  uint32_t pressed_ = 0;
};

// ------------------------------------------------------------ the screen

// Leaving without a difference from the record at opening: "CANCEL",
// no question, no display mode, no save, the record as it was.
TEST(SettingsScreenTest, LeavingWithoutADifferenceAsksNothingAndKeepsNothing) {
  struct Case {
    const char* name;
    std::vector<int32_t> keys;
  };
  const Case cases[] = {
      {"cancel at once", {}},
      {"music volume down and back up", {kKeyLeft, kKeyRight}},
      {"to the video page and back", {kKeyR, kKeyR, kKeyQ, kKeyQ}},
  };
  SettingsRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> before = RecordBytes();
    ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
    for (int32_t key : c.keys) rig.Tap(key);
    rig.Tap(kKeyL);
    ASSERT_NO_FATAL_FAILURE(rig.UntilClosed());
    rig.Frames(30);
    EXPECT_EQ(rig.Cues("CANCEL"), 1);
    EXPECT_EQ(rig.question_frames_, 0) << "a question was asked";
    EXPECT_EQ(GetDisplayState().pending.mode, kNoRequest);
    EXPECT_EQ(rig.system_writes_, 0);
    EXPECT_EQ(RecordBytes(), before);
  }
}

// With a change the exit question comes up: "no" puts back every byte of
// the record (also those no page edits), applies it and saves nothing;
// "yes" keeps the change and saves the system file once.
TEST(SettingsScreenTest, TheExitQuestionRestoresEveryByteOnNoAndSavesOnYes) {
  struct Case {
    const char* name;
    int32_t answer;
    bool kept;
  };
  const Case cases[] = {{"no", kKeyL, false}, {"yes", kKeyK, true}};
  SettingsRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSystemSettings();
    const std::vector<uint8_t> before = RecordBytes();
    ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
    rig.Tap(kKeyLeft);
    ASSERT_EQ(GetMusicVolume(), 99);
    EXPECT_FLOAT_EQ(GetSoundEngineRecord()->categoryVolumes[kMusicCategory], 0.99f) << "heard at once";
    // Fields no page edits, changed behind the screen's back.
    SetPadButtonMask(2, 0x77);
    SetPadOptionSwitch(1);
    SetDlcPackSwitch(3, 1);
    rig.Tap(kKeyL);
    rig.Frames(4);
    ASSERT_GT(rig.question_frames_, 0) << "no exit question";
    EXPECT_EQ(rig.Cues("CANCEL"), 0) << "cancel opened the question";
    rig.Answer(c.answer);
    ASSERT_NO_FATAL_FAILURE(rig.UntilClosed());
    rig.Frames(30);
    if (c.kept) {
      EXPECT_EQ(GetMusicVolume(), 99);
      EXPECT_EQ(GetPadButtonMask(2), 0x77);
      EXPECT_EQ(rig.system_writes_, 1);
    } else {
      EXPECT_EQ(RecordBytes(), before);
      EXPECT_FLOAT_EQ(GetSoundEngineRecord()->categoryVolumes[kMusicCategory], 1.0f) << "not applied";
      EXPECT_EQ(rig.system_writes_, 0);
    }
  }
}

// A system file the boot refused and could not move aside holds what the
// player had: the first opening of the screen says the settings are not
// kept, a later one says nothing, and changes saved on leaving leave the
// file byte for byte.
TEST(SettingsScreenTest, ARefusedSystemFileThatCouldNotBeMovedAsideIsNeverWrittenOver) {
  struct Case {
    const char* what;
    bool names_taken;  // ".bad" and ".bad.1" to ".bad.999" exist
    bool rename_fails;
  };
  const Case cases[] = {
      {"every .bad name taken", true, false},
      {"the rename fails", false, true},
  };
  ResetSystemData();
  SetMusicVolume(37);
  qv::test::SaveImage image;
  const auto* block = reinterpret_cast<const uint8_t*>(GetSystemDataBlock());
  image.payload.assign(block, block + kSaveBlockBytes);
  std::vector<uint8_t> refused = qv::test::BuildSaveImage(image);
  qv::test::PutU32(&refused, 32768, 101);  // a block version the game does not read
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootOptions boot;
    boot.prepare_user_folder = [&](const std::string& user) {
      ASSERT_TRUE(qv::platform::MakeFolders((user + "/savedata").c_str()));
      const std::string file = user + "/savedata/zov_sys01.dat";
      ASSERT_TRUE(qv::test::WriteBytes(file, refused));
      if (!c.names_taken) return;
      ASSERT_TRUE(qv::test::WriteBytes(file + ".bad", {1}));
      for (int n = 1; n <= 999; ++n)
        ASSERT_TRUE(qv::test::WriteBytes(file + ".bad." + std::to_string(n), {1}));
    };
    qv::test::FileFaultPlan plan;
    if (c.rename_fails) {
      plan.renameErrno = EACCES;
      plan.renameFailsInto = ".bad";
    }
    qv::test::FileFaults faults(plan);
    SettingsRig rig;
    testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(rig.Start(boot));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot be kept aside"), std::string::npos) << err;
    const std::string file = rig.game_.folder() / "home/quorvale/savedata/zov_sys01.dat";
    ASSERT_EQ(qv::test::ReadBytes(file), refused);
    ASSERT_EQ(GetMusicVolume(), 100) << "the defaults are in use";

    for (const bool first : {true, false}) {
      SCOPED_TRACE(first ? "first opening" : "second opening");
      ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
      if (first) {
        EXPECT_EQ(Screen()->GetStep(), SettingsScreen::kNotice);
        EXPECT_FALSE(IsMessageWinClosed()) << "no notice";
        rig.Answer(kKeyK);
        ASSERT_TRUE(rig.Until(
            [] { return IsMessageWinClosed() && Screen()->GetStep() == SettingsScreen::kRunning; }, 120));
      } else {
        rig.Frames(kQuestionOpenFrames);
        EXPECT_EQ(rig.question_frames_, 0) << "said again";
      }
      const int volume = GetMusicVolume();
      rig.Tap(kKeyLeft);
      ASSERT_EQ(GetMusicVolume(), volume - 1);
      rig.Leave(kKeyK);
      rig.Frames(30);
      EXPECT_EQ(GetMusicVolume(), volume - 1) << "kept for the run";
      EXPECT_EQ(rig.system_writes_, 1) << "the save was asked for";
      EXPECT_EQ(qv::test::ReadBytes(file), refused) << "byte for byte";
    }
  }
}

// What the video page left asks of the display-mode machine at closing:
// the screen mode changed, or in window mode the window size.
TEST(SettingsScreenTest, ClosingAsksForTheDisplayModeOnlyWhenTheWindowChanges) {
  struct Case {
    const char* name;
    int mode_before;
    std::vector<int32_t> keys;  // on the video page, cursor on row 0
    int mode;                   // requested, or kNoRequest
    int width, height;          // requested in window mode
  };
  const Case cases[] = {
      {"window to borderless", 0, {kKeyDown, kKeyLeft}, 2, 0, 0},
      {"a window size in full screen", 1, {kKeyRight}, kNoRequest, 0, 0},
      {"a window size in window mode", 0, {kKeyLeft, kKeyLeft}, 0, 1024, 576},
      {"a window size changed and back", 0, {kKeyLeft, kKeyRight}, kNoRequest, 0, 0},
  };
  SettingsRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(rig.Until([] { return !IsDisplayModeChangePending(); }, 60));
    ResetSystemSettings();
    SetDisplayMode(c.mode_before);
    ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
    ASSERT_NO_FATAL_FAILURE(rig.ToPage(2));
    for (int32_t key : c.keys) rig.Tap(key);
    rig.Leave(kKeyK);
    const DisplayModeRequest& request = GetDisplayState().pending;
    EXPECT_EQ(request.mode, c.mode);
    if (c.mode == 0) {
      EXPECT_EQ(request.width, c.width);
      EXPECT_EQ(request.height, c.height);
    }
  }
}

// Without a cheat unlocked the tabs skip the cheat page, and a click on
// its tab is refused with "ERROR"; a click on another tab moves there.
TEST(SettingsScreenTest, WithoutACheatTheTabsPassTheCheatPage) {
  SettingsRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
  EXPECT_TRUE(Screen()->GetTabBar()->ShowsSwapTexture());
  rig.Taps({kKeyR, kKeyR, kKeyR, kKeyR});
  ASSERT_EQ(Screen()->GetTab(), 4);
  rig.Tap(kKeyR);
  EXPECT_EQ(Screen()->GetTab(), 6);
  rig.Tap(kKeyQ);
  EXPECT_EQ(Screen()->GetTab(), 4);
  rig.Tap(kKeyQ);
  EXPECT_EQ(Screen()->GetTab(), 3);
  EXPECT_EQ(rig.Cues("CURSOR"), 7);

  rig.MarkFromHere();
  rig.Click("topcate_cheat");
  EXPECT_EQ(Screen()->GetTab(), 3);
  EXPECT_EQ(rig.Cues("ERROR"), 1);
  EXPECT_EQ(rig.Cues("CURSOR"), 0);
  rig.Click("topcate_video");
  rig.Frame();
  EXPECT_EQ(Screen()->GetTab(), 2);
  EXPECT_EQ(rig.Cues("CURSOR"), 1);
  for (int tab = 0; tab < cConfigUi_TAB_Kalvex::kTabs; ++tab) {
    EXPECT_EQ(Screen()->GetTabBar()->GetMeshGroup(tab), tab == 2 ? 0 : 1) << tab;
  }
}

// The title's screen entry, opening the screen as an owner would: the
// stage argument given instead of the title's.
int g_open_stage = 0;
class OpenedWith : public FlowSettingsScreen {
 public:
  void Init() override { Screen()->Init(); }
  bool Load() override { return Screen()->Load(); }
  void Setup() override { Screen()->Setup(); }
  void Open(int) override { Screen()->Open(g_open_stage); }
  void Advance(float dt) override { Screen()->Advance(dt); }
  void Update() override { Screen()->Update(); }
  bool IsOpen() const override { return Screen()->IsOpen(); }
  void Draw() override { Screen()->Draw(); }
  void Release() override { Screen()->Release(); }
};

// Opened from a stage the voice language is locked and, after closing,
// the right button is masked again; opened from a menu it is not. The
// click and wheel masks are what they were before opening.
TEST(SettingsScreenTest, OpenedFromAStageTheLanguageIsLockedAndThePointerMaskedAfter) {
  static OpenedWith screen;
  static FrontHooks hooks;
  struct Case {
    int stage;
    uint8_t click_mask, wheel_mask;  // before opening
  };
  const Case cases[] = {{1, 0, 1}, {0, 1, 0}, {0, 0, 0}};
  SettingsRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  const FrontHooks kept = GetFrontHooks();
  hooks = kept;
  hooks.settings_screen = [] { return static_cast<FlowSettingsScreen*>(&screen); };
  SetFrontHooks(&hooks);
  for (const Case& c : cases) {
    SCOPED_TRACE("stage " + std::to_string(c.stage) + " masks " + std::to_string(c.click_mask) +
                 std::to_string(c.wheel_mask));
    g_open_stage = c.stage;
    SetPointerClickMasked(c.click_mask);
    SetWheelMasked(c.wheel_mask);
    ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
    EXPECT_EQ(Screen()->GetSoundPage()->IsLanguageLocked(), c.stage == 1);
    EXPECT_EQ(IsPointerClickMasked(), 1);
    EXPECT_EQ(IsWheelMasked(), 1);
    rig.Tap(kKeyL);
    ASSERT_NO_FATAL_FAILURE(rig.UntilClosed());
    EXPECT_EQ(IsPointerClickMasked(), c.click_mask);
    EXPECT_EQ(IsWheelMasked(), c.wheel_mask);
    // The right button acts as cancel only when pointer input is not
    // masked.
    rig.pressed_ = 0;
    rig.Button(1, 2);
    EXPECT_EQ((rig.pressed_ & kButtonCancel) != 0, c.stage == 0);
  }
  SetFrontHooks(&kept);
  SetPointerInputMasked(0);
}

// Without the settings package the game still runs: the screen opens and
// closes at once, leaving the record, the masks and the display alone,
// and the missing package is said once.
TEST(SettingsScreenTest, WithoutItsPackageTheScreenClosesAtOnce) {
  SettingsRig rig;
  testing::internal::CaptureStderr();
  BootOptions boot;
  boot.without = {"UI/CONFIG"};
  ASSERT_NO_FATAL_FAILURE(rig.Start(boot));
  const std::vector<uint8_t> before = RecordBytes();
  const uint8_t click = IsPointerClickMasked();
  CTitleBaseJntUi* menu = GetTitleUi()->GetFrame();
  for (int i = 0; i < 8 && menu->GetCursor() != kTitleSettingsEntry; ++i) rig.Tap(kKeyDown);
  rig.MarkFromHere();
  rig.Tap(kKeyK);
  ASSERT_TRUE(rig.Until([&] { return menu->GetState() == CTitleBaseJntUi::kSettings; }, 30));
  ASSERT_TRUE(rig.Until([&] { return menu->GetState() == CTitleBaseJntUi::kList; }, 30));
  EXPECT_FALSE(Screen()->IsOpen());
  // Opened again, the same.
  rig.Tap(kKeyK);
  rig.Frames(10);
  EXPECT_EQ(menu->GetState(), CTitleBaseJntUi::kList);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(RecordBytes(), before);
  EXPECT_EQ(IsPointerClickMasked(), click);
  EXPECT_EQ(GetDisplayState().pending.mode, kNoRequest);
  const std::string note = "no file (\"UI\", \"CONFIG\", \"Kalvex\")";
  const size_t at = err.find(note);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(note, at + 1), std::string::npos) << "said more than once: " << err;
}

// ------------------------------------------------------------ real effects

// The mix's level of the title music's tone over the next settled windows.
double MusicLevel(SettingsRig* rig, const std::string& mix) {
  return qv::test::ListenSettled(mix, [rig] { rig->Frame(); }).left;
}

// The largest level of a tone of `hz` in the mix written while `act` ran
// and `frames` frames after: the tone's part of each 20 ms window.
double ToneLevel(SettingsRig* rig, const std::string& mix, double hz, const std::function<void()>& act) {
  const int64_t from = qv::test::MixFileSize(mix);
  act();
  for (int i = 0; i < 20; ++i) {
    rig->Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int64_t to = qv::test::WaitForMix(mix, from, 48000 / 2, std::chrono::milliseconds(50));
  std::vector<float> samples(static_cast<size_t>((to - from) / sizeof(float)));
  std::FILE* f = std::fopen(mix.c_str(), "rb");
  if (f == nullptr) return 0;
  std::fseek(f, static_cast<long>(from / qv::test::kMixFrameBytes * qv::test::kMixFrameBytes), SEEK_SET);
  const size_t frames = std::fread(samples.data(), qv::test::kMixFrameBytes, samples.size() / 2, f);
  std::fclose(f);
  double best = 0;
  for (const qv::test::ToneWindow& w : qv::test::ToneWindows(samples.data(), frames, 2, 48000, hz, 0.02)) {
    best = std::max(best, w.rms * std::sqrt(w.share));
  }
  return best;
}

// The sound page's music volume through the bar, heard in the mix SDL's
// disk driver writes: the title music at 50 has half the level it has at
// 100, at 0 none; an effect keeps its level whatever the music's.
TEST(SettingsRealEffectsTest, TheMusicVolumeScalesTheMusicAndLeavesTheEffects) {
  qv::test::TempFolder folder;
  const std::string mix = folder / "mix.raw";
  SettingsRig rig;
  BootOptions boot;
  boot.disk_audio_file = mix;
  // A point just inside the bar's edge is finer than the smallest frame's
  // pixel: the settings' own size.
  boot.frame_width = boot.frame_height = 0;
  ASSERT_NO_FATAL_FAILURE(rig.Start(boot));
  ASSERT_TRUE(rig.Until(
      [] {
        return std::any_of(g_cues.begin(), g_cues.end(), [](const Cue& c) { return c.name == "001_Title"; });
      },
      600))
      << "no title music";
  ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
  ASSERT_EQ(GetMusicVolume(), 100);
  const double full = MusicLevel(&rig, mix);
  ASSERT_GT(full, 0.05) << "no title music";
  const double effect_hz = qv::test::TestCueHertz(qv::test::TestSoundBanks()[1], 0);
  const double effect = ToneLevel(&rig, mix, effect_hz, [] { PlaySeCursor(nullptr, 0); });
  ASSERT_GT(effect, 0.02) << "no effect heard";

  rig.HoldBar("bgm_vol_bar", 0.5f);
  ASSERT_EQ(GetMusicVolume(), 50);
  EXPECT_NEAR(MusicLevel(&rig, mix) / full, 0.5, 0.025);

  // Just inside the bar's left edge (a point on the edge is outside).
  rig.HoldBar("bgm_vol_bar", 0.004f);
  ASSERT_EQ(GetMusicVolume(), 0);
  EXPECT_LT(MusicLevel(&rig, mix), 1e-3);
  EXPECT_NEAR(ToneLevel(&rig, mix, effect_hz, [] { PlaySeCursor(nullptr, 0); }) / effect, 1.0, 0.05);
}

// Closing the screen makes the display-mode machine change the window:
// borderless over the whole desktop, or a window of the chosen size with
// a picture of that size.
TEST(SettingsRealEffectsTest, TheChosenScreenModeReachesTheWindow) {
  struct Case {
    const char* name;
    std::vector<int32_t> keys;  // on the video page, cursor on row 0
    uint32_t style;
    int width, height;
  };
  const Case cases[] = {
      {"borderless", {kKeyDown, kKeyLeft}, qv::platform::kStylePopupVisible, 2560, 1440},
      {"window, row 3", {kKeyLeft, kKeyLeft}, qv::platform::kStyleCaptionWindow, 1024, 576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPrimaryScreenSizeForTesting(2560, 1440);
    SettingsRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    ASSERT_EQ(GetDisplayMode(), 0);
    ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
    rig.Taps({kKeyR, kKeyR});
    for (int32_t key : c.keys) rig.Tap(key);
    rig.Leave(kKeyK);
    ASSERT_TRUE(rig.Until([] { return !IsDisplayModeChangePending(); }, 60));
    rig.Frames(2);
    qv::platform::WindowHandle window = *GetGameWindowHandle();
    int width = 0, height = 0;
    qv::platform::GetNativeClientSize(window, &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(qv::platform::GetNativeWindowStyle(window) & c.style, c.style);
    EXPECT_EQ(GetScreenWidth(), c.width);
    EXPECT_EQ(GetScreenHeight(), c.height);
  }
  SetPrimaryScreenSizeForTesting(1920, 1080);
}

// The device page's choice decides which device plays: with the pad
// chosen its decide button gives decide and the keyboard's K nothing; with
// the keyboard chosen again, the reverse.
TEST(SettingsRealEffectsTest, TheChosenDeviceIsTheOneThatPlays) {
  SettingsRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  rig.source_.pad_connected = true;
  rig.Frames(2);
  ASSERT_TRUE(IsPadConnected());
  // A pad that comes is taken up at once; the case starts from the
  // keyboard with the pad there.
  SetInputDevice(kInputDeviceKeyboard);
  ApplyInputBindings();
  ASSERT_EQ(GetInputDevice(), kInputDeviceKeyboard);
  ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
  rig.Taps({kKeyR, kKeyR, kKeyR});
  ASSERT_EQ(Screen()->GetTab(), 3);

  auto decide_from = [&rig](bool pad) {
    uint32_t held = 0;
    if (pad) {
      rig.source_.pad.buttons = qv::platform::kPadA;
      ++rig.source_.pad.packet;
    } else {
      rig.source_.PressKey(kKeyK);
    }
    rig.Frame();
    held |= GetPadHeld();
    rig.Frame();
    held |= GetPadHeld();
    rig.source_.pad.buttons = 0;
    ++rig.source_.pad.packet;
    rig.source_.ReleaseKey(kKeyK);
    rig.Frames(2);
    return (held & kButtonDecide) != 0;
  };
  EXPECT_TRUE(decide_from(false));
  EXPECT_FALSE(decide_from(true));

  rig.Tap(kKeyRight);
  ASSERT_EQ(GetInputDevice(), kInputDevicePad);
  EXPECT_TRUE(decide_from(true));
  EXPECT_FALSE(decide_from(false));

  // Back to the keyboard with the pad's left.
  rig.source_.pad.buttons = qv::platform::kPadDpadLeft;
  ++rig.source_.pad.packet;
  rig.Frames(2);
  rig.source_.pad.buttons = 0;
  ++rig.source_.pad.packet;
  rig.Frames(2);
  ASSERT_EQ(GetInputDevice(), kInputDeviceKeyboard);
  EXPECT_TRUE(decide_from(false));
  EXPECT_FALSE(decide_from(true));
}

// ------------------------------------------------------------ key page

// An action left without any key (by a swap) keeps the screen open: cancel
// and the next tab show "KX_CONFIG_KEYCON_ERROR" until the action has a
// key again; a right click while the page listens cancels the listening
// only.
TEST(SettingsScreenTest, AnActionWithoutAKeyKeepsTheScreenOpen) {
  SettingsRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
  ASSERT_NO_FATAL_FAILURE(rig.ToPage(4));
  cConfigUi_Keycon_Kalvex* page = Screen()->GetKeyPage();
  const auto listen = [&] {
    rig.Tap(kKeyK);
    rig.Frames(2);
    ASSERT_EQ(page->GetState(), cConfigUi_Keycon_Kalvex::kListening);
  };

  // Right click while listening: the page browses again, the screen stays.
  ASSERT_NO_FATAL_FAILURE(listen());
  rig.MarkFromHere();
  rig.Button(1, 2);
  rig.Frames(6);
  EXPECT_EQ(page->GetState(), cConfigUi_Keycon_Kalvex::kBrowsing);
  EXPECT_TRUE(Screen()->IsActive());
  EXPECT_EQ(Screen()->GetStep(), SettingsScreen::kRunning);
  EXPECT_EQ(rig.Cues("CANCEL"), 1);

  // S (action 1's key) into the second slot of row 0, swapped with yes:
  // action 1 has no key left.
  rig.Tap(kKeyRight);
  ASSERT_NO_FATAL_FAILURE(listen());
  rig.Tap(kKeyS);
  rig.Answer(kKeyK);
  ASSERT_TRUE(rig.Until([&] { return IsMessageWinClosed() && !page->IsBusy(); }, 120));
  ASSERT_EQ(GetKeyBinding(1, 0, kInputDeviceKeyboard), 0);
  ASSERT_TRUE(cConfigUi_Keycon_Kalvex::IsInvalid());
  for (int32_t key : {kKeyL, kKeyR}) {
    rig.MarkFromHere();
    rig.Tap(key);
    rig.Frames(4);
    EXPECT_EQ(Screen()->GetStep(), SettingsScreen::kNotice);
    rig.Answer(kKeyK);
    ASSERT_TRUE(rig.Until([] { return IsMessageWinClosed(); }, 120));
    rig.Frames(2);
    EXPECT_TRUE(Screen()->IsActive());
    EXPECT_EQ(Screen()->GetTab(), 4);
  }

  // J for action 1: the screen can be left again.
  rig.Tap(kKeyDown);
  rig.Tap(kKeyLeft);
  ASSERT_EQ(page->GetCursorRow(), 1);
  ASSERT_NO_FATAL_FAILURE(listen());
  rig.Tap(kKeyJ);
  rig.Frames(2);
  EXPECT_EQ(GetKeyBinding(1, 0, kInputDeviceKeyboard), kKeyJ);
  EXPECT_FALSE(cConfigUi_Keycon_Kalvex::IsInvalid());
  rig.Leave(kKeyL);
  EXPECT_EQ(GetKeyBinding(1, 0, kInputDeviceKeyboard), DefaultKeyBinding(1)) << "no: the record as it was";
}

// The voice page's switch reaches the sound engine at once: a looping cue
// on character row 2's category falls silent in the mix SDL's disk driver
// writes while a cue on row 3's keeps its level, and comes back when the
// switch is on again.
TEST(SettingsRealEffectsTest, AVoiceSwitchSilencesItsCharacterOnly) {
  constexpr int kBank = 120;
  constexpr double kRow2Hz = 700, kRow3Hz = 1100;
  qv::test::TempFolder folder;
  const std::string mix = folder / "mix.raw";
  SettingsRig rig;
  BootOptions boot;
  boot.disk_audio_file = mix;
  ASSERT_NO_FATAL_FAILURE(rig.Start(boot));

  // Two looping tones, one on each row's category (5 + row).
  using namespace qv::test;
  XsbPlan sounds;
  sounds.name = "VOICE_ROWS";
  sounds.waveBanks = {"VOICE_ROWS_waves"};
  XwbPlan waves;
  waves.name = "VOICE_ROWS_waves";
  const struct {
    const char* cue;
    uint16_t category;
    double hz;
  } tones[] = {{"row2", 7, kRow2Hz}, {"row3", 8, kRow3Hz}};
  for (size_t i = 0; i < 2; ++i) {
    XsbSound tone;
    tone.category = tones[i].category;
    tone.complex = true;
    tone.loopCount = 255;
    tone.wave = static_cast<uint16_t>(i);
    tone.curveCodes = {BuildXgs(GameCategoryGlobalSettings()).curveCodes.at(0)};
    sounds.sounds.push_back(tone);
    sounds.cues.push_back({tones[i].cue, false, static_cast<uint16_t>(i)});
    XwbWave wave;
    wave.rate = 22050;
    wave.data = SineWave(static_cast<float>(tones[i].hz), 22050, 22050, 0.3f);
    waves.waves.push_back(wave);
  }
  const std::vector<uint8_t> file = BankFile(BuildXsb(sounds).bytes, BuildXwb(waves).bytes);
  ASSERT_LT(FindBankSlot(kBank), 0);
  ASSERT_EQ(SoundEngineRegisterBank(kBank, file.data(), file.size(), nullptr, HashName("VOICE_ROWS")), 1);
  // The title music off, so that only the two tones fill the mix.
  SetMusicVolume(0);
  ApplySystemSettings();
  for (const auto& t : tones) ASSERT_GE(SoundPlayCue(MakeCueId(t.cue, kBank), 0, 0, nullptr, 1.0f, 0), 0);
  const auto level = [&](double hz) { return ToneLevel(&rig, mix, hz, [] {}); };
  // Frames until the mix written holds only what followed a change.
  const auto settle = [&] {
    for (int i = 0; i < 20; ++i) {
      rig.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    WaitForMix(mix, MixFileSize(mix), 48000 / 4, std::chrono::milliseconds(50));
  };
  const double row2 = level(kRow2Hz);
  const double row3 = level(kRow3Hz);
  ASSERT_GT(row2, 0.02) << "no row 2 tone";
  ASSERT_GT(row3, 0.02) << "no row 3 tone";

  ASSERT_NO_FATAL_FAILURE(rig.OpenSettings());
  ASSERT_NO_FATAL_FAILURE(rig.ToPage(6));
  rig.Taps({kKeyDown, kKeyDown});
  ASSERT_EQ(Screen()->GetVoicePage()->GetCursorRow(), 2);
  rig.Tap(kKeyRight);
  ASSERT_FALSE(IsCharacterVoiceOn(2));
  settle();
  EXPECT_LT(level(kRow2Hz), row2 * 0.05);
  EXPECT_NEAR(level(kRow3Hz) / row3, 1.0, 0.1);

  rig.Tap(kKeyRight);
  ASSERT_TRUE(IsCharacterVoiceOn(2));
  settle();
  EXPECT_NEAR(level(kRow2Hz) / row2, 1.0, 0.1);
  SoundEngineUnregisterBank(kBank);
}

}  // namespace
