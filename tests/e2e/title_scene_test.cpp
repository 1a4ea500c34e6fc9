// The title over the booted program: keys from a scripted source, the
// content scan a fake, the front end's hooks the recording fakes. Each case
// boots afresh (the logo's table left out, so the title starts at once)
// and drives the title frame by frame; the cues asked for are recorded by
// bank and name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cast/model_instance.h"
#include "e2e/scripted_booted_game.h"
#include "flow/game_flow.h"
#include "front/fake_front_hooks.h"
#include "front/front_scenes.h"
#include "front/title_ui.h"
#include "game/progress/flag_store.h"
#include "game/save/content_packs.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save/save_requests.h"
#include "game/save/save_system.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "graphics/screen/screen_fade.h"
#include "input/input.h"
#include "menu/save_load_win.h"
#include "platform/core/user_paths.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "sound/cue_observer.h"
#include "sound/sound_front.h"
#include "support/booted_game.h"
#include "support/scenario_writer.h"
#include "support/test_data_folder.h"
#include "support/title_writer.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/system_settings.h"
#include "system/task.h"

namespace {

using qv::test::BootedGame;
using qv::test::BootOptions;

struct CueAsked {
  long frame;
  std::string bank;  // "BGM", "SYSTEM", "VOICE" (either voice bank) or "?"
  std::string cue;   // the cue's name; "" when the bank has no such cue
};

std::vector<CueAsked> g_cues;
long g_frame = 0;

std::string CueList() {
  std::string out;
  for (const CueAsked& c : g_cues) out += " " + std::to_string(c.frame) + ":" + c.bank + "/" + c.cue;
  return out;
}

void RecordCue(CueId id) {
  const int bank = CueIdBank(id);
  CueAsked c{g_frame, "?", ""};
  if (bank == FindSoundBank("BGM")) c.bank = "BGM";
  if (bank == FindSoundBank("SYSTEM")) c.bank = "SYSTEM";
  if (bank == FindSoundBank("SYS_VOICE") || bank == FindSoundBank("SYS_VOICEen")) c.bank = "VOICE";
  if (const char* name = GetBankCueName(bank, CueIdIndex(id))) c.cue = name;
  g_cues.push_back(c);
}

int g_scan_packs = 0;
// The content scan: registers the asked-for packs and signals at once.
void FakeScan(CTask* task) {
  for (int i = 0; i < g_scan_packs; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "ACTIONQUORVALE%02X", i & 0xFF);
    RegisterContentPack(id, i == 0 ? "ABE" : "BED");
  }
  TaskSignalParent(task, 1);
  TaskKill(task);
}

struct RigOptions {
  bool opening_movie = false;
  // The pacing mode: 0 60 Hz, 3 15 Hz (a second is 15 frames then).
  int pacing = 0;
  int packs = 0;
  bool save_file = false;
  bool versus_open = false;
  bool tower_open = false;
  bool tower_scene_seen = false;
  // Slot 1 written whole (support/test_data_folder.h WriteTestSaveSlot).
  bool good_slot = false;
  // The event table without the tower's scene.
  bool no_tower_event = false;
  // The screen fades at their length, for a case that times them; the
  // others end them in a frame.
  bool real_fades = false;
};

// The test data's events without the one the title plays before the tower.
const std::vector<uint8_t>& EventsWithoutTowerScene() {
  static const std::vector<uint8_t> table = [] {
    std::vector<qv::test::EventRowPlan> rows;
    for (const qv::test::EventRowPlan& row : qv::test::TestScenarioPlan().events) {
      if (row.name != qv::test::kTestTowerScene) rows.push_back(row);
    }
    return qv::test::BuildEventTable(rows);
  }();
  return table;
}

class TitleRig : public qv::test::ScriptedBootedGame {
 public:
  TitleRig() {
    g_cues.clear();
    g_frame = 0;
  }
  // The game stops while the fake hooks are still there.
  ~TitleRig() override { game_.Stop(); }

  // Boots, arms the fakes, and runs until the title's press-start screen.
  void Start(const RigOptions& o = {}) {
    BootOptions boot;
    // Without its table the logo passes at once, and the boot stops in it:
    // the fakes are armed before the title starts.
    boot.without = {"LOGO/TABLE"};
    boot.skip_logo = false;
    boot.skip_fades = !o.real_fades;
    ASSERT_NO_FATAL_FAILURE(game_.Boot(boot));
    fake_ = std::make_unique<FakeFrontHooks>();
    g_scan_packs = o.packs;
    SetContentPackScanTask(&FakeScan);
    if (o.opening_movie) SetFlagValue("OpeningMovie", 1);
    if (o.versus_open) SetFlagValue("VSMode", 1);
    if (o.tower_open) SetFlagValue("TowerMode", 1);
    if (o.tower_scene_seen) SetFlagValue(qv::test::kTestTowerScene, 1);
    if (o.save_file) {
      char name[512];
      ASSERT_TRUE(GetSaveFileName(0, name, sizeof name));
      std::string path;
      ASSERT_TRUE(qv::platform::UserDataPath(name, true, &path));
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr) << path;
      ASSERT_TRUE(AnySaveFileExists());
      std::fputs("slot", f);
      std::fclose(f);
    }
    if (o.good_slot) {
      std::string error;
      ASSERT_TRUE(qv::test::WriteTestSaveSlot(qv::platform::UserDataFolder(), 1, &error)) << error;
    }
    if (o.no_tower_event) {
      const std::vector<uint8_t>& events = EventsWithoutTowerScene();
      ASSERT_TRUE(SetEventTable(events.data(), static_cast<int32_t>(events.size())));
      ASSERT_EQ(FindEventByName(qv::test::kTestTowerScene), nullptr);
    }
    ArmClock(o.pacing, &RecordCue);
    ASSERT_TRUE(Until([&] { return GetCurrentMode() == kModeTitle; })) << "no title";
  }

  // One frame; with keys down for it when given.
  bool Frame(std::initializer_list<int32_t> keys = {}) {
    for (int32_t k : keys) source_.PressKey(k);
    ++g_frame;
    StepClock();
    fake_->SetFrame(g_frame);
    const bool running = game_.RunFrame();
    // The scene's state is a previous title's until this one has started.
    const uint32_t step = GetTitleSceneState().step;
    if (GetCurrentMode() == kModeTitle && step < 17) title_loading_ = true;
    if (title_loading_ && press_start_ < 0 && step == 18) press_start_ = g_frame;
    for (int32_t k : keys) source_.ReleaseKey(k);
    if (!GetSysSaveRequest()->IsIdle() && !save_busy_) ++system_writes_;
    save_busy_ = !GetSysSaveRequest()->IsIdle();
    if (GetModeTask() != nullptr && TaskGetSignal(GetModeTask()) != 0) signal_ = TaskGetSignal(GetModeTask());
    return running;
  }
  bool RunOneFrame() override { return Frame(); }
  bool UntilPressStart() {
    return Until([&] { return press_start_ >= 0 && GetTitleUi()->GetLogo()->IsInLoopClip(); });
  }
  // From the press-start screen to the menu's list, interactive.
  bool UntilMenu() {
    if (!UntilPressStart()) return false;
    if (!Until([] { return IsScreenFadeInDone(); })) return false;
    Tap(qv::platform::kKeyK);
    if (!Until([] { return GetTitleUi()->GetFrame()->IsInLoopClip(); })) return false;
    modes_at_menu_ = static_cast<long>(game_.ModesStarted().size());
    return true;
  }
  // Frames until the title has ended (the mode task saw its signal and a
  // next mode started, or the mode switcher saw signal 0), counting from
  // the menu's reach: the keys' own frames may end it already.
  bool UntilTitleEnds(int limit = 2000) {
    const size_t modes =
        modes_at_menu_ >= 0 ? static_cast<size_t>(modes_at_menu_) : game_.ModesStarted().size();
    return Until([&] { return game_.ModesStarted().size() > modes; }, limit);
  }

  int CountCues(const char* bank, const char* cue = nullptr, long from = 0) const {
    int n = 0;
    for (const CueAsked& c : g_cues) {
      if (c.frame >= from && c.bank == bank && (cue == nullptr || c.cue == cue)) ++n;
    }
    return n;
  }
  long FirstCue(const char* bank, const char* cue = nullptr) const {
    for (const CueAsked& c : g_cues) {
      if (c.bank == bank && (cue == nullptr || c.cue == cue)) return c.frame;
    }
    return -1;
  }
  int NextMode() const { return game_.ModesStarted().empty() ? 0 : game_.ModesStarted().back(); }

  std::unique_ptr<FakeFrontHooks> fake_;
  long press_start_ = -1;    // the frame whose step opened the logo
  long modes_at_menu_ = -1;  // modes started when UntilMenu reached the menu
  bool title_loading_ = false;
  int system_writes_ = 0;
  bool save_busy_ = false;
  uint32_t signal_ = 0;
};

using qv::platform::kKeyDown;
using qv::platform::kKeyK;
using qv::platform::kKeyL;
using qv::platform::kKeyUp;

// --------------------------------------------------------------- leaving

// Each way out of the menu: the keys after the menu is shown, then the
// signal, the request words, the game mode and the cues asked for.
TEST(TitleSceneTest, TheMenuLeavesWithTheChosenModeItsWordsAndItsGameMode) {
  struct Case {
    const char* name;
    RigOptions options;
    std::vector<int32_t> keys;  // tapped in order once the menu is shown
    int mode;                   // the next mode the switcher starts
    int word0, word1;           // -1: never written
    int game_mode;
    int scenes;   // story scenes the title played first
    bool choice;  // a new game's choice list opened and was decided (their cues)
  };
  const Case cases[] = {
      // Story, new game, choice 1: confirm list down, decide.
      {"new game, choice 1", {}, {kKeyK, kKeyK, kKeyDown, kKeyK}, kModeStory, 0, 1, 0, 0, true},
      // Versus with its flag and a save: the window is cancelled, so the
      // load ends and the menu stays; cursor 0 then is the story menu on
      // its continue (a save exists), up to a new game with choice 0.
      {"versus cancelled, then new game",
       {.save_file = true, .versus_open = true},
       {kKeyDown, kKeyK, kKeyL, kKeyUp, kKeyK, kKeyUp, kKeyK, kKeyK},
       kModeStory,
       0,
       0,
       0,
       0,
       true},
      // Story, continue (chosen because a save exists), "FILE 01", yes:
      // the slot loads, word 0 says so and word 1 stays unwritten.
      {"continue", {.good_slot = true}, {kKeyK, kKeyK, kKeyK, kKeyK}, kModeStory, 1, -1, 0, 0, false},
      // The tower with its flag and a save: the slot loads, and the
      // tower's scene plays first while its flag is clear.
      {"tower, its scene first",
       {.tower_open = true, .good_slot = true},
       {kKeyDown, kKeyDown, kKeyK, kKeyK, kKeyK},
       kModeTower,
       -1,
       -1,
       2,
       1,
       false},
      // Without the scene's event row the tower starts at once.
      {"tower, no scene row",
       {.tower_open = true, .good_slot = true, .no_tower_event = true},
       {kKeyDown, kKeyDown, kKeyK, kKeyK, kKeyK},
       kModeTower,
       -1,
       -1,
       2,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start(c.options));
    // A weapon of a content pack that is not installed: applying the packs
    // on the way into a game takes it away.
    SetFlagValue(qv::test::kTestPackWeaponFlag, 1);
    ASSERT_TRUE(rig.UntilMenu());
    for (int32_t key : c.keys) {
      rig.Tap(key);
      for (int i = 0; i < 12; ++i) rig.Frame();
    }
    ASSERT_TRUE(rig.UntilTitleEnds()) << "state " << GetTitleUi()->GetFrame()->GetState();
    EXPECT_EQ(rig.NextMode(), c.mode);
    EXPECT_EQ(rig.signal_, static_cast<uint32_t>(c.mode));
    EXPECT_EQ(rig.fake_->Words()[0], c.word0);
    EXPECT_EQ(rig.fake_->Words()[1], c.word1);
    EXPECT_EQ(GetGameMode(), c.game_mode);
    ASSERT_EQ(static_cast<int>(rig.fake_->Scenes().size()), c.scenes);
    if (c.scenes > 0) {
      EXPECT_EQ(rig.fake_->Scenes()[0].name, qv::test::kTestTowerScene);
    }
    EXPECT_FALSE(IsFlagSet(qv::test::kTestPackWeaponFlag)) << "the content packs were applied";
    EXPECT_GE(rig.CountCues("SYSTEM", "COMPLETE"), 1);
    EXPECT_EQ(rig.CountCues("SYSTEM", "ENCNT_ATTACK") >= 1, c.choice) << "the choice's decide cue";
    EXPECT_EQ(rig.CountCues("SYSTEM", "MENU_OPEN2"), c.choice ? 1 : 0);
  }
}

}  // namespace

namespace {

// -------------------------------------------------------- press start

// The press-start screen's voice, music and attract timer, with input
// scripted by frames counted from the logo's opening.
TEST(TitleSceneTest, ThePressStartScreenTimesItsVoiceMusicAndAttractLoop) {
  // Times in seconds of a 15 Hz pacing: a second is 15 frame periods, one
  // a frame.
  constexpr long kRate = 15;
  struct Input {
    long at;  // seconds x kRate: frames after the logo opened
    enum { kDecide, kHeld, kMouse } what;
  };
  struct Case {
    const char* name;
    bool opening_movie;
    std::vector<Input> input;
    long run;           // frames to run after the logo opened
    long voice;         // frames after the logo opened; -1 none
    long music;         // -1 none; kAtStart: when the start was accepted
    long accepted;      // the press the start was accepted for, once the
                        // fade-in was done (step 19); -1 never
    long ended_after;   // the title's end (its fade-out started) no earlier; -1 never
    long ended_before;  // and no later
    int mode;
  };
  const long s1 = kRate, s4 = 4 * kRate, s64 = 64 * kRate;
  constexpr long kAtStart = -2;
  const Case cases[] = {
      {"untouched, no attract movie", false, {}, s64 + 5 * kRate, s1, s4, -1, -1, -1, 0},
      // A press during the 2-second fade-in waits for its end; the music
      // starts with it, before its 4 seconds.
      {"decide during the fade-in",
       false,
       {{s1 / 2, Input::kDecide}},
       6 * kRate,
       s1,
       kAtStart,
       s1 / 2,
       -1,
       -1,
       0},
      {"decide after the music",
       false,
       {{5 * kRate, Input::kDecide}},
       6 * kRate,
       s1,
       s4,
       5 * kRate,
       -1,
       -1,
       0},
      {"untouched, attract movie", true, {}, s64 + 5 * kRate, s1, s4, -1, s64, s64 + 3, 6},
      {"held at 5 seconds",
       true,
       {{5 * kRate, Input::kHeld}},
       s64 + 10 * kRate,
       s1,
       s4,
       -1,
       5 * kRate + s64,
       5 * kRate + s64 + 4,
       6},
      {"held at 3 seconds", true, {{3 * kRate, Input::kHeld}}, s64 + 5 * kRate, s1, s4, -1, s64, s64 + 3, 6},
      {"mouse moved at 5 seconds",
       true,
       {{5 * kRate, Input::kMouse}},
       s64 + 5 * kRate,
       s1,
       s4,
       -1,
       s64,
       s64 + 3,
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start({.opening_movie = c.opening_movie, .pacing = 3, .real_fades = true}));
    SetFlagValue(qv::test::kTestPackWeaponFlag, 1);
    ASSERT_TRUE(rig.Until([&] { return rig.press_start_ >= 0; }));
    const long open = rig.press_start_;
    long leave = -1, accepted = -1, fade_done = -1;
    std::vector<std::pair<long, int32_t>> down;  // release frame, key
    for (long f = g_frame - open; f < c.run && leave < 0; f = g_frame - open) {
      for (const Input& in : c.input) {
        if (in.at != f) continue;
        const int32_t key = in.what == Input::kDecide ? kKeyK : kKeyDown;
        if (in.what == Input::kMouse) {
          rig.source_.MoveMouse(40, 30);
          continue;
        }
        rig.source_.PressKey(key);
        down.push_back({f + 2, key});
      }
      rig.Frame();
      for (auto& [release, key] : down) {
        if (release == f + 1) rig.source_.ReleaseKey(key);
      }
      const uint32_t step = GetTitleSceneState().step;
      if (fade_done < 0 && IsScreenFadeInDone()) fade_done = g_frame - open;
      if (accepted < 0 && step >= 19 && step <= 21) accepted = g_frame - open;
      if (step >= 23 && step <= 28) leave = g_frame - open;
    }
    auto near = [](long got, long want) { return want < 0 ? got < 0 : got >= want - 1 && got <= want + 3; };
    const long voice = rig.FirstCue("VOICE") < 0 ? -1 : rig.FirstCue("VOICE") - open;
    const long music = rig.FirstCue("BGM", "001_Title") < 0 ? -1 : rig.FirstCue("BGM", "001_Title") - open;
    SCOPED_TRACE("logo opened at " + std::to_string(open) + "; cues:" + CueList());
    EXPECT_TRUE(near(voice, c.voice)) << "voice at " << voice;
    EXPECT_EQ(rig.CountCues("VOICE"), 1) << "the voice plays once";
    // Taken by the logo on the frame after the key's poll, by the scene a
    // frame later.
    const long due = c.accepted < 0 ? -1 : std::max(c.accepted, fade_done);
    EXPECT_TRUE(due < 0 ? accepted < 0 : accepted >= due && accepted <= due + 5)
        << "accepted at " << accepted << ", the fade-in done at " << fade_done;
    if (accepted >= 0) {
      EXPECT_EQ(rig.CountCues("SYSTEM", "sys_gamen_seni"), 1);
    }
    // At the accepted start: with its screen-change cue.
    const long start_cue = rig.FirstCue("SYSTEM", "sys_gamen_seni");
    EXPECT_TRUE(c.music == kAtStart ? start_cue >= 0 && music == start_cue - open : near(music, c.music))
        << "music at " << music << ", accepted at " << accepted;
    EXPECT_LE(rig.CountCues("BGM", "001_Title"), 1) << "the music starts once";
    if (c.ended_after < 0) {
      EXPECT_LT(leave, 0) << "the title left at " << leave;
      continue;
    }
    ASSERT_GE(leave, 0) << "the title never left";
    EXPECT_GE(leave, c.ended_after);
    EXPECT_LE(leave, c.ended_before);
    if (c.mode == 6) {
      EXPECT_TRUE(GetTitleSceneState().attract);
      ASSERT_TRUE(rig.UntilTitleEnds());
      EXPECT_EQ(rig.game_.ModesStarted().back(), 6);
      EXPECT_FALSE(IsSoundPlaying(FindCueIdInBank("BGM", "001_Title"))) << "every cue stops";
      EXPECT_TRUE(IsFlagSet(qv::test::kTestPackWeaponFlag))
          << "the attract movie leaves the content packs alone";
    }
  }
}

}  // namespace

namespace {

// The texture number the model's override places give the material, or
// -1 without one.
int OverrideOf(ModelInstance* model, const char* material) {
  if (model == nullptr) return -1;
  for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i) {
    const ModelInstance::MaterialPlace& p = model->GetMaterialPlace(i);
    if (p.name_hash == HashName(material) && p.GetSet() == model->GetTextureSet()) return p.number;
  }
  return -1;
}

// ------------------------------------------------------------------ menu

// Each entry from the list, by the keys tapped once the list is shown:
// where the frame then stands and what it asked for.
TEST(TitleMenuTest, EachEntryDoesWhatItsRowSays) {
  struct Case {
    const char* name;
    RigOptions options;
    std::vector<int32_t> keys;
    int state;                      // the frame's state afterwards
    int cursor;                     // the list's cursor
    int story_cursor;               // the story sub-menu's cursor; -1 not checked
    int help;                       // the help index
    std::vector<const char*> cues;  // SYSTEM cues asked for after the list showed, in order
    bool window;                    // the message window's own cues may follow
    int closes;                     // close requests
    int settings_opens;
  };
  const Case cases[] = {
      {"cancel on the list", {}, {kKeyL}, 0, 0, -1, 0, {}, false, 0, 0},
      {"locked versus", {}, {kKeyDown, kKeyK}, 0, 1, -1, kTitleLockedHelp, {"CURSOR", "ERROR"}, false, 0, 0},
      {"locked tower",
       {},
       {kKeyDown, kKeyDown, kKeyK},
       0,
       2,
       -1,
       kTitleLockedHelp,
       {"CURSOR", "CURSOR", "ERROR"},
       false,
       0,
       0},
      {"versus without a save",
       {.versus_open = true},
       {kKeyDown, kKeyK},
       CTitleBaseJntUi::kNoDataWait,
       1,
       -1,
       1,
       {"CURSOR", "DECIDE"},
       true,
       0,
       0},
      {"the notice closed",
       {.versus_open = true},
       {kKeyDown, kKeyK, kKeyK},
       0,
       1,
       -1,
       1,
       {"CURSOR", "DECIDE"},
       true,
       0,
       0},
      {"story without a save", {}, {kKeyK}, CTitleBaseJntUi::kStoryMenu, 0, 0, 0, {"COMPLETE"}, false, 0, 0},
      {"story with a save",
       {.save_file = true},
       {kKeyK},
       CTitleBaseJntUi::kStoryMenu,
       0,
       1,
       0,
       {"COMPLETE"},
       false,
       0,
       0},
      {"out of the confirm window",
       {},
       {kKeyK, kKeyK, kKeyL},
       CTitleBaseJntUi::kStoryMenu,
       0,
       0,
       0,
       {"COMPLETE", "DECIDE", "MENU_OPEN2", "CANCEL"},
       false,
       0,
       0},
      {"out of the story menu",
       {.save_file = true},
       {kKeyK, kKeyL},
       0,
       0,
       1,
       0,
       {"COMPLETE", "CANCEL"},
       false,
       0,
       0},
      {"settings",
       {},
       {kKeyUp, kKeyUp, kKeyUp, kKeyK},
       0,
       3,
       -1,
       3,
       {"CURSOR", "CURSOR", "CURSOR", "COMPLETE"},
       false,
       0,
       1},
      {"content list",
       {},
       {kKeyUp, kKeyUp, kKeyK},
       CTitleBaseJntUi::kContentWait,
       4,
       -1,
       4,
       {"CURSOR", "CURSOR", "COMPLETE"},
       false,
       0,
       0},
      {"exit", {}, {kKeyUp, kKeyK}, 0, 5, -1, 5, {"CURSOR"}, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleRig rig;
    RigOptions options = c.options;
    options.pacing = 3;
    ASSERT_NO_FATAL_FAILURE(rig.Start(options));
    ASSERT_TRUE(rig.UntilMenu());
    const long shown = g_frame;
    for (int32_t key : c.keys) {
      rig.Tap(key);
      for (int i = 0; i < 30; ++i) rig.Frame();
    }
    CTitleBaseJntUi* frame = GetTitleUi()->GetFrame();
    EXPECT_EQ(frame->GetState(), c.state);
    EXPECT_EQ(frame->GetCursor(), c.cursor);
    EXPECT_EQ(frame->GetAnswer(), -1) << "the title never sees these";
    EXPECT_EQ(frame->GetHelpIndex(), c.help);
    if (c.help >= 0 && c.help <= kTitleLockedHelp) {
      EXPECT_STREQ(frame->GetHelpText(), qv::test::kTestTitleHelp[c.help]);
    }
    if (c.story_cursor >= 0) {
      EXPECT_EQ(frame->GetStoryMenu()->GetCursor(), c.story_cursor);
    }
    std::vector<std::string> cues;
    for (const CueAsked& a : g_cues) {
      if (a.frame > shown && a.bank == "SYSTEM") cues.push_back(a.cue);
    }
    if (c.window && cues.size() > c.cues.size()) cues.resize(c.cues.size());
    EXPECT_EQ(cues, std::vector<std::string>(c.cues.begin(), c.cues.end())) << CueList();
    EXPECT_EQ(static_cast<int>(rig.fake_->CloseRequests().size()), c.closes);
    if (c.closes > 0) {
      EXPECT_EQ(rig.fake_->CloseRequests().back(), 1) << "at once, no question";
    }
    EXPECT_EQ(rig.fake_->Settings().opens, c.settings_opens);
    if (c.settings_opens > 0) {
      EXPECT_EQ(rig.fake_->Settings().last_stage, 0);
    }
    EXPECT_EQ(rig.fake_->WordWrites(), 0);
    // The locked look, set at bind from the flags: texture 6 of the
    // model's own set on the locked entries' materials.
    ModelInstance* entries = frame->GetEntries()->GetModel(0);
    EXPECT_EQ(OverrideOf(entries, kTitleVersusMaterial), c.options.versus_open ? -1 : kTitleLockedTexture);
    EXPECT_EQ(OverrideOf(entries, kTitleTowerMaterial), c.options.tower_open ? -1 : kTitleLockedTexture);
  }
}

}  // namespace

namespace {

// ------------------------------------------------------- content packs

// Two packs new to the installation: one notice each, each with a voice
// of its own, closed by the player; then one write of the system file,
// and only then the press-start screen. The widgets stand still while the
// reward notices run.
TEST(TitleSceneTest, NewPacksGiveOneNoticeEachAndOneSystemFileWrite) {
  TitleRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start({.pacing = 3, .packs = 2}));
  int notices = 0;
  for (int i = 0; i < 600 && rig.press_start_ < 0; ++i) {
    if (GetTitleSceneState().step != 13) {
      rig.Frame();
      continue;
    }
    // A notice is up: let it open, then close it.
    ++notices;
    for (int k = 0; k < 30; ++k) rig.Frame();
    rig.Tap(kKeyK);
    for (int k = 0; k < 60 && GetTitleSceneState().step == 13; ++k) rig.Frame();
    ASSERT_NE(GetTitleSceneState().step, 13u) << "notice " << notices << " did not close";
  }
  ASSERT_GE(rig.press_start_, 0) << "the press-start screen never came; step " << GetTitleSceneState().step;
  EXPECT_EQ(notices, 2);
  // The title's voice comes with each notice's opening (its "SET" cue);
  // the window plays its own when it closes.
  int with_opening = 0;
  for (const CueAsked& v : g_cues) {
    if (v.bank != "VOICE") continue;
    for (const CueAsked& o : g_cues) with_opening += o.frame == v.frame && o.cue == "SET";
  }
  EXPECT_EQ(with_opening, 2) << CueList();
  EXPECT_EQ(rig.system_writes_, 1);
  EXPECT_EQ(TakeNextNewContentPack(), nullptr) << "both marked handled";
}

}  // namespace

namespace {

// The colour of the presented frame at fractions (fx, fy) of its size,
// 0xRRGGBB; 0 when it cannot be read.
uint32_t PresentedAt(double fx, double fy) {
  qv::gfx::Surface* back = nullptr;
  if (GetDevice()->GetBackBuffer(&back) != qv::gfx::GfxResult::kOk || back == nullptr) return 0;
  std::vector<uint32_t> pixels;
  uint32_t w = 0, h = 0;
  const bool read = GetDevice()->ReadPixels(back, &pixels, &w, &h) == qv::gfx::GfxResult::kOk;
  back->Release();
  if (!read || pixels.empty()) return 0;
  const size_t x = static_cast<size_t>(fx * w), y = static_cast<size_t>(fy * h);
  return pixels[y * w + x] & 0xFFFFFF;
}

// ---------------------------------------------------------------- render

// The frame's own model (the help bar) shows only once the frame has been
// interactive: not during its in clip.
TEST(TitleMenuTest, TheHelpBarIsDrawnOnlyOnceTheFrameHasReachedItsLoop) {
  TitleRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start({.pacing = 3}));
  ASSERT_TRUE(rig.UntilPressStart());
  ASSERT_TRUE(rig.Until([] { return IsScreenFadeInDone(); }));
  const auto& c = qv::test::kTitleHelpColour;
  const uint32_t bar = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
  // The bar's left part, clear of its help text.
  const double x = 0.25, y = 0.94;
  EXPECT_NE(PresentedAt(x, y), bar) << "on the press-start screen";
  rig.Tap(kKeyK);
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    const bool shown = GetTitleUi()->GetFrame()->IsFrameShown();
    rig.Frame();
    const bool bar_now = PresentedAt(x, y) == bar;
    // The display thread may show the frame before: shown at the start
    // of this frame or at its end.
    if (bar_now) {
      EXPECT_TRUE(shown || GetTitleUi()->GetFrame()->IsFrameShown())
          << "the bar before the frame's loop, frame " << i;
    }
    seen = bar_now;
  }
  EXPECT_TRUE(seen) << "the help bar never showed";
  EXPECT_TRUE(GetTitleUi()->GetFrame()->IsFrameShown());
}

}  // namespace

namespace {

// A save and load window that stays open until told, drawing its own
// 0.6 veil while its darkening is on, as the window does.
struct HeldWindow {
  bool open = false;
  bool close = false;
  bool dim = true;
  int dim_offs = 0;
};
HeldWindow g_window;

void HeldWindowDraw() {
  if (!g_window.open || !g_window.dim) return;
  SetShaderKind(0);
  SetBlendMode(1);
  const SpriteRect veil{0, 0, 0, 1, 1, 0, 0, 0, 0.6f};
  DrawSprite(&veil, 0.0f);
  SetShaderKind(3);
}

// The other entries keep their stand-ins.
const SaveLoadWinHooks* HeldWindowHooks() {
  static const SaveLoadWinHooks hooks = [] {
    SaveLoadWinHooks h{};
    h.draw = &HeldWindowDraw;
    h.open_load = [](const SaveSlotRow*, int) {
      g_window.open = true;
      g_window.dim = true;
    };
    h.is_closed = [] { return g_window.close; };
    h.set_dim_background = [](bool on) {
      g_window.dim = on;
      if (!on) ++g_window.dim_offs;
    };
    return h;
  }();
  return &hooks;
}

// While a saved game loads (versus, state 4), the frame dims the screen
// behind the window to 20 % and switches the window's own veil off.
TEST(TitleMenuTest, WhileAGameLoadsTheMenuDimsTheScreenAndTheWindowDoesNot) {
  TitleRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start({.pacing = 3, .save_file = true, .versus_open = true}));
  g_window = HeldWindow{};
  SetSaveLoadWinHooks(HeldWindowHooks());
  ASSERT_TRUE(rig.UntilMenu());
  const auto& e = qv::test::kTitleEntryColour;
  // Entry 3 ("Top_Conf"), below the highlight.
  const double x = 0.5, y = 0.63;
  const uint32_t plain = PresentedAt(x, y);
  EXPECT_EQ(plain, static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2]);
  rig.Tap(kKeyDown);
  rig.Tap(kKeyK);
  ASSERT_TRUE(
      rig.Until([] { return GetTitleUi()->GetFrame()->GetState() == CTitleBaseJntUi::kLoadMode; }, 60));
  for (int i = 0; i < 5; ++i) rig.Frame();
  EXPECT_TRUE(g_window.open);
  EXPECT_FALSE(g_window.dim) << "the window's own veil is off";
  EXPECT_GT(g_window.dim_offs, 0);
  const uint32_t dimmed = PresentedAt(x, y);
  for (int shift : {16, 8, 0}) {
    const int want = static_cast<int>(((plain >> shift) & 0xFF) * 0.2 + 0.5);
    EXPECT_NEAR(static_cast<int>((dimmed >> shift) & 0xFF), want, 3) << std::hex << dimmed;
  }
  // The window closes with no game loaded: back to the list.
  g_window.close = true;
  ASSERT_TRUE(rig.Until([] { return GetTitleUi()->GetFrame()->GetState() == CTitleBaseJntUi::kList; }, 60));
  for (int i = 0; i < 5; ++i) rig.Frame();
  EXPECT_EQ(PresentedAt(x, y), plain);
  SetSaveLoadWinHooks(MenuSaveLoadWinHooks());
}

}  // namespace

namespace {

// ---------------------------------------------------------- content list

using qv::platform::kKeyLeft;
using qv::platform::kKeyRight;
using qv::test::kTestDlcContents;

// The system file's bytes; empty when there is none.
std::string SystemFileBytes() {
  char name[64];
  std::string path;
  if (!GetSaveFileName(kSystemFileIndex, name, sizeof name) ||
      !qv::platform::UserDataPath(name, false, &path)) {
    return {};
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::string bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// Registers the packs of the rows (row i is "ACTIONQUORVALE0<i + 1>").
void RegisterRows(const std::vector<int>& rows) {
  for (int row : rows) {
    char id[32];
    std::snprintf(id, sizeof id, "ACTIONQUORVALE%02d", row + 1);
    RegisterContentPack(id, "A");
  }
}

// From the menu's list: Top_Dlc (up twice from the top), decide, and
// frames until the list takes input.
bool OpenContentList(TitleRig* rig) {
  CTitleBaseJntUi* frame = GetTitleUi()->GetFrame();
  while (frame->GetCursor() != 4) {
    rig->Tap(kKeyUp);
    if (g_frame > 100000) return false;
  }
  rig->Tap(kKeyK);
  return rig->Until([&] { return frame->GetContentList()->IsInLoopClip(); }, 120);
}

// A left click on a rectangle of the list's pointer screen, at its centre.
void ClickOn(TitleRig* rig, const char* name) {
  for (const qv::test::TestPointerRect& r : qv::test::TestPointerRects()) {
    if (r.screen != CControlDLC::kPointerScreen || std::string(r.name) != name) continue;
    OnMouseMove(static_cast<int32_t>((r.x + r.width / 2) / 1920.0f * static_cast<float>(GetScreenWidth())),
                static_cast<int32_t>((r.y + r.height / 2) / 1080.0f * static_cast<float>(GetScreenHeight())));
    rig->Frame();
    rig->source_.SetMouseButton(0, true);
    rig->Frame();
    rig->Frame();
    rig->source_.SetMouseButton(0, false);
    rig->Frame();
    return;
  }
  ADD_FAILURE() << "no rectangle " << name;
}

uint8_t SwitchBits(const CControlDLC* list) {
  uint8_t bits = 0;
  for (int i = 0; i < CControlDLC::kRows; ++i) bits |= static_cast<uint8_t>(list->IsSwitchOn(i) ? 1 << i : 0);
  return bits;
}

uint8_t StoredBits() {
  uint8_t bits = 0;
  for (int i = 0; i < CControlDLC::kRows; ++i)
    bits |= static_cast<uint8_t>(IsDlcPackSwitchOn(i) ? 1 << i : 0);
  return bits;
}

// Each case opens the list with some packs registered, acts on it (keys
// tapped or rectangles clicked), then cancels: where the cursor and the
// switches stand, which description shows (set only when the row
// changed), what the settings record keeps and how often the system file
// is written; a second opening starts on row 0 again with what was stored.
TEST(TitleContentListTest, KeysAndClicksSetTheSwitchesThatCancelStores) {
  struct Act {
    int32_t key;       // 0: a click
    const char* rect;  // the clicked rectangle
  };
  const Act up{kKeyUp, nullptr}, down{kKeyDown, nullptr}, left{kKeyLeft, nullptr}, right{kKeyRight, nullptr};
  struct Case {
    const char* name;
    std::vector<int> present;  // rows whose pack is registered
    std::vector<Act> acts;
    int cursor;
    uint8_t switches;  // bit i: row i on, in the list and then in the record
    int cursor_cues;
    int writes;  // of the system file, after cancel
  };
  const Case cases[] = {
      {"nothing registered: left and right", {}, {left, right}, 0, 0, 0, 0},
      {"nothing registered: a click on btn_on03", {}, {{0, "btn_on03"}}, 2, 0b100, 1, 1},
      {"on, then off again by clicks", {}, {{0, "btn_on03"}, {0, "btn_off03"}}, 2, 0, 2, 0},
      {"up from row 0", {}, {up}, 6, 0, 1, 0},
      {"down from row 6", {}, {up, down}, 0, 0, 2, 0},
      {"a present row flipped twice", {0}, {right, left}, 0, 0, 2, 0},
      {"a present row flipped once", {0}, {right}, 0, 0b1, 1, 1},
      {"an absent row under a present one", {0}, {down, right, left}, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start({.pacing = 3}));
    ASSERT_TRUE(rig.UntilMenu());
    RegisterRows(c.present);
    for (int i = 0; i < 10 && !GetSysSaveRequest()->IsIdle(); ++i) rig.Frame();
    const std::string bytes_before = SystemFileBytes();
    CControlDLC* list = GetTitleUi()->GetFrame()->GetContentList();
    ASSERT_TRUE(OpenContentList(&rig));
    const long opened = g_frame;
    EXPECT_EQ(list->GetCursor(), 0);
    EXPECT_STREQ(list->GetTextWindow()->GetText(), kTestDlcContents[0]);
    for (int row = 0; row < CControlDLC::kRows; ++row) {
      const bool present = std::find(c.present.begin(), c.present.end(), row) != c.present.end();
      EXPECT_EQ(list->IsPresent(row), present) << row;
      EXPECT_EQ(list->GetMeshColourIndex(CControlDLC::kFirstRowMesh + row), present ? 0 : 1) << row;
    }
    static const char kUntouched[] = "untouched";
    for (const Act& act : c.acts) {
      const int before = list->GetCursor();
      list->GetTextWindow()->SetText(kUntouched);
      if (act.key != 0) {
        rig.Tap(act.key);
      } else {
        ClickOn(&rig, act.rect);
      }
      for (int i = 0; i < 4; ++i) rig.Frame();
      if (list->GetCursor() == before) {
        EXPECT_STREQ(list->GetTextWindow()->GetText(), kUntouched) << "the row did not change";
      } else {
        EXPECT_STREQ(list->GetTextWindow()->GetText(), kTestDlcContents[list->GetCursor()]);
      }
    }
    EXPECT_EQ(list->GetCursor(), c.cursor);
    EXPECT_EQ(SwitchBits(list), c.switches);
    EXPECT_EQ(rig.CountCues("SYSTEM", "CURSOR", opened), c.cursor_cues) << CueList();
    EXPECT_EQ(StoredBits(), 0) << "nothing stored before cancel";

    rig.system_writes_ = 0;
    const long cancelled = g_frame;
    rig.Tap(kKeyL);
    int changes = 0;
    std::string bytes = bytes_before;
    for (int i = 0; i < 60; ++i) {
      rig.Frame();
      const std::string now = SystemFileBytes();
      changes += now != bytes;
      bytes = now;
    }
    EXPECT_TRUE(list->IsClosed());
    EXPECT_EQ(GetTitleUi()->GetFrame()->GetState(), CTitleBaseJntUi::kList);
    EXPECT_EQ(rig.CountCues("SYSTEM", "CANCEL", cancelled), 1);
    EXPECT_EQ(StoredBits(), c.switches);
    EXPECT_EQ(rig.system_writes_, c.writes);
    EXPECT_EQ(changes, c.writes) << "the system file's bytes";

    // Opened again: row 0, its description, the stored switches.
    ASSERT_TRUE(OpenContentList(&rig));
    EXPECT_EQ(list->GetCursor(), 0);
    EXPECT_STREQ(list->GetTextWindow()->GetText(), kTestDlcContents[0]);
    EXPECT_EQ(SwitchBits(list), c.switches);
  }
}

uint32_t Rgb(const qv::test::TitleRgba& c) {
  return static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

// The presented colour at a point of the layout (origin at the screen's
// centre, y up).
uint32_t LayoutAt(float x, float y) { return PresentedAt((480.0 + x) / 960.0, (272.0 - y) / 544.0); }

void ExpectNear(uint32_t got, uint32_t want, const std::string& what) {
  for (int shift : {16, 8, 0}) {
    EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 3)
        << what << ": " << std::hex << got << " for " << want;
  }
}

// What the list draws: the rows of absent packs in 40 % grey through the
// mesh colours, both shades of an absent row, one shade of a present one
// by its switch, the highlight on the cursor row only and the arrows at
// the cursor row's bone.
TEST(TitleContentListTest, AbsentRowsAreGreyWithBothShadesAndPresentOnesShowTheirSwitch) {
  struct Case {
    const char* name;
    std::vector<int> present;
    std::vector<int> on;  // switched on in the record before opening
    int downs;            // the cursor's row
  };
  const Case cases[] = {
      {"nothing registered", {}, {}, 0},
      {"rows 0 and 3 registered, row 0 on, cursor on row 3", {0, 3}, {0}, 3},
  };
  const auto& colours = qv::test::kTitleDlcColours;
  const uint32_t row_colour = Rgb(colours[1]);
  const uint32_t grey = static_cast<uint32_t>(colours[1][0] * 0.4 + 0.5) << 16 |
                        static_cast<uint32_t>(colours[1][1] * 0.4 + 0.5) << 8 |
                        static_cast<uint32_t>(colours[1][2] * 0.4 + 0.5);
  const uint32_t select = Rgb(colours[2]), on_shade = Rgb(colours[3]), off_shade = Rgb(colours[4]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Start({.pacing = 3}));
    ASSERT_TRUE(rig.UntilMenu());
    RegisterRows(c.present);
    for (int row : c.on) SetDlcPackSwitch(row, 1);
    ASSERT_TRUE(OpenContentList(&rig));
    for (int i = 0; i < c.downs; ++i) rig.Tap(kKeyDown);
    for (int i = 0; i < 6; ++i) rig.Frame();
    for (int row = 0; row < CControlDLC::kRows; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      const float y = qv::test::kTitleDlcRowY(row);
      const bool present = std::find(c.present.begin(), c.present.end(), row) != c.present.end();
      const bool on = std::find(c.on.begin(), c.on.end(), row) != c.on.end();
      ExpectNear(LayoutAt(qv::test::kTitleDlcRowX, y), present ? row_colour : grey, "the row");
      const bool on_shown = !present || !on, off_shown = !present || on;
      EXPECT_EQ(LayoutAt(qv::test::kTitleDlcOnX, y) == on_shade, on_shown) << "the on-shade";
      EXPECT_EQ(LayoutAt(qv::test::kTitleDlcOffX, y) == off_shade, off_shown) << "the off-shade";
      EXPECT_EQ(LayoutAt(qv::test::kTitleDlcSelectX, y) == select, row == c.downs) << "the highlight";
      EXPECT_EQ(LayoutAt(qv::test::kTitleDlcCursorX, y) == 0xFFFFFFu, row == c.downs) << "the arrows";
    }
  }
}

}  // namespace
