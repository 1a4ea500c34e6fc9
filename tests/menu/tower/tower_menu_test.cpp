// The tower top as the tower flow runs it, on the null device: the tower
// writer's package and the char-select writer's published as "UI" /
// "TOWER" and "UI" / "CHARSEL" and loaded through the loader, the test
// data folder's scenario (the floors' rows with their titles and lines,
// the flags "ACCE114" and "adv506_03"), its texts and pointer rectangles,
// the common package (help window, arrows, yes/no window), best floors
// written into the character records, scripted keys and mouse, and the
// sound front end with the system bank's cues and the system voice bank's
// named voices collected. A frame is the flow's: input poll, pointer, menu
// snapshot, Move, Update(1), the system task's message window, Draw, then
// the sound engine's update.
#include "menu/tower/tower_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "menu/char_sel_menu.h"
#include "menu/setup/setup_menu.h"
#include "menu/tower/tower_report.h"
#include "sound/voice/voice.h"
#include "support/char_sel_writer.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/scenario_rig.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "support/tower_ui_writer.h"
#include "system/name_hash.h"
#include "system/random.h"
#include "system/system_settings.h"
#include "ui/common_win_fixture.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"

namespace qv::test {
namespace {

// SetUp binds these keys to the actions 2, 4, 8 and 11, so a key changed here reaches both the
// binding and the presses.
inline constexpr int32_t kKeyUpward = qv::platform::kKeyUp;      // 0x4
inline constexpr int32_t kKeyDownward = qv::platform::kKeyDown;  // 0x10
inline constexpr int32_t kKeyReset = qv::platform::kKeyL;        // 0x100
inline constexpr int32_t kKeySetup = qv::platform::kKeyF;        // 0x800

// Both voice banks get the same voices, because CollectVoices looks up whichever bank
// GetSystemVoiceBankName names at that moment.
std::vector<FrontBankPlan> TowerBanks() {
  std::vector<FrontBankPlan> banks = StandardBanks();
  for (FrontBankPlan& bank : banks) {
    if (bank.name == "BGM") bank.cues.push_back(TestSoundCue(33));
    if (bank.name == "SYS_VOICE" || bank.name == "SYS_VOICEen") {
      for (const char* voice : kTestTowerVoices) bank.cues.push_back(voice);
    }
  }
  return banks;
}

// What a case does, one action a frame pair (pressed, then released).
enum Act { kUp, kDown, kDecide, kCancel, kReset, kYes, kNo, kClickDown, kClickUp, kSettle };

// Holds the select and the tower top built, loaded and bound for each test. The usual course is
// SetBestFloors, OpenTop, some Do or Press calls, then checks on the menu and on what Step
// collected in cues_, voices_heard_, glyphs_ and message_.
class TowerMenuTest : public CommonWinTest {
 protected:
  // The banks are set in the constructor so that they are in place before CommonWinTest::SetUp
  // runs.
  TowerMenuTest() { banks_ = TowerBanks(); }

  void SetUp() override {
    CommonWinTest::SetUp();
    // A fatal failure in the base SetUp ends only that function, so this one has to look for it
    // and stop by itself.
    if (HasFatalFailure()) return;
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    // The two packages are written under the same relative paths that the name entries below give
    // for TOWER and CHARSEL; the two places have to change together.
    ASSERT_TRUE(WriteBytes(data_ + "/ui/tower.cat", BuildTowerUiPackage()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/charsel.cat", BuildCharSelPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI",
                            {FnmEntry{"TOWER", "", "", "TOWER", "ui/tower.cat", 0, {}},
                             FnmEntry{"CHARSEL", "", "", "CHARSEL", "ui/charsel.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    InitTextTables();
    for (int kind : {0, 1, 7, 12, 17}) {
      std::vector<TextEntry> entries;
      for (const TestText& t : TestGameTexts()) {
        if (t.kind == kind) entries.push_back({NameKey(t.label), t.text});
      }
      // texts_ holds the table bytes until after TearDown has released the tables. When it grows,
      // its inner vectors are moved and keep their buffers, so pointers already given to
      // BindTextTable stay valid.
      texts_.push_back(BuildTextTable(entries));
      ASSERT_TRUE(BindTextTable(kind, texts_.back().data(), static_cast<int32_t>(texts_.back().size())));
    }
    const std::pair<int, int32_t> keys[] = {
        {2, kKeyUpward}, {4, kKeyDownward}, {8, kKeyReset}, {11, kKeySetup}};
    for (const auto& k : keys) {
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    scenario_.emplace(TestScenarioPlan());
    ResetSystemSettings();
    ClearRunTimeData();
    MarkTutorialSeen(2);

    GetHelpWin()->Init();
    GetHelpWin()->SetCommonLayout();
    CMenuCharSel::Construct();
    CZovTowerMenuClassSelect::Construct();
    CSetupMenuTop::Construct(1);
    CZovTowerMenuTop::Construct();
    sel_ = GetCharSelMenu();
    top_ = GetTowerMenu();
    sel_->Init();
    top_->Init();
    sel_->Load();
    top_->Load();
    // Binding waits until the loader is idle, since the rows have no models before the package is
    // loaded.
    ASSERT_GE(StepUntilIdle(), 0);
    sel_->Bind();
    top_->BindCursors();
    // The screen also runs without its package, so a failed load would otherwise show up only as
    // odd pictures and clips in the tests. Row 0 and the panel, row 12, stand for the whole layer
    // here.
    ASSERT_NE(top_->GetLayer().GetRowModel(0), nullptr);
    ASSERT_NE(top_->GetLayer().GetRowModel(12), nullptr);
  }

  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, and then the two pointers may still be
    // null.
    if (top_ != nullptr) top_->Release();
    if (sel_ != nullptr) sel_->Release();
    // The menus are destroyed in the reverse of the order in which SetUp constructs them.
    CZovTowerMenuTop::Destroy();
    CSetupMenuTop::Destroy(1);
    CZovTowerMenuClassSelect::Destroy();
    CMenuCharSel::Destroy();
    ReleaseCharSelUiAsset();
    GetHelpWin()->Release();
    scenario_.reset();
    ReleaseTextTables();
    ResetSystemSettings();
    ResetSessionState();
    ClearRunTimeData();
    rig_.reset();
    LeaveUiDataFolder();
    CommonWinTest::TearDown();
  }

  // Gives characters 0, 1, 2 and so on the listed floors and clears the rest of the ten, so {0,
  // 29} leaves character 1 on 29 and characters 2 to 9 cleared. Each record is cleared before it
  // is raised, so nothing from an earlier case shows through.
  static void SetBestFloors(std::initializer_list<int> floors) {
    int c = 0;
    for (int f : floors) {
      ClearCharacterBestFloor(c);
      RaiseCharacterBestFloor(c, f);
      ++c;
    }
    for (; c < 10; ++c) ClearCharacterBestFloor(c);
  }

  // The system voice bank's cues started since the last look.
  void CollectVoices() {
    // A voice counts as started when a slot's cue pointer differs from the one seen at the last
    // look. An emptied slot is remembered as null, so the same cue started there later counts
    // again.
    const int bank = FindSoundBank(GetSystemVoiceBankName());
    for (int s = 0; s < GetSoundSlotCount() && s < static_cast<int>(seen_voices_.size()); ++s) {
      const SoundSlot* slot = GetSoundSlot(s);
      const void* cue = slot != nullptr ? slot->cue : nullptr;
      if (cue == seen_voices_[s]) continue;
      seen_voices_[s] = cue;
      const CueId id = GetSlotCueId(s);
      if (cue != nullptr && id != kNoCue && CueIdBank(id) == bank) {
        const std::string name = GetBankCueName(bank, CueIdIndex(id));
        // The rfind from position 0 is a test for the prefix: cues whose names begin with "cue"
        // are left out, and only the others are collected.
        if (name.rfind("cue", 0) != 0) voices_heard_.push_back(name);
      }
    }
  }

  // Runs one frame. The glyph list is emptied before each of the two draws, so glyphs_ gets the
  // menu's text alone and message_ the window's alone. Cues and voices are collected before the
  // engine's update, from the slots as this frame's menu code left them.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    top_->Move();
    top_->Update(1.0f);
    sel_->AdvanceModels(1.0f);
    MoveMessageWin();
    CaughtGlyphs().clear();
    top_->Draw();
    glyphs_ = Shown();
    CaughtGlyphs().clear();
    DrawMessageWin();
    // Kept from the last frame that drew any message text, so a test can still read it on frames
    // where the window draws nothing.
    if (!CaughtGlyphs().empty()) message_ = Shown();
    CollectCues();
    CollectVoices();
    SoundEngineUpdate();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Takes two frames, one with the key held and one with it released, so that the next Press of
  // the same key is a new press again.
  void Press(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }
  // Takes four frames: the pointer rests on the rectangle for one frame before the button goes
  // down, and after the release it is moved off to 10, 10, where OpenTop also puts it.
  void Click(const char* rect) {
    MoveCursorOnto(rect);
    Step();
    input_.SetMouseButton(0, true);
    Step();
    input_.SetMouseButton(0, false);
    Step();
    MoveCursorTo(10.0f, 10.0f);
    Step();
  }
  // Frames until the message window takes its answer, or closes.
  void SettleMessage() {
    // The first loop waits for the window to appear, the 30 frames for it to take keys. If no
    // window comes, the loop ends at kFrameLimit and the caller's own check reports it.
    for (int n = 0; n < kFrameLimit && IsMessageWinClosed(); ++n) Step();
    Steps(30);
  }
  void RunUntilMessageClosed() {
    for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) Step();
    Steps(2);
  }
  void Do(Act act) {
    switch (act) {
      case kUp:
        Press(kKeyUpward);
        break;
      case kDown:
        Press(kKeyDownward);
        break;
      case kDecide:
        Press(kKeyDecide);
        break;
      case kCancel:
        Press(kKeyCancel);
        SettleMessage();
        break;
      case kReset:
        Press(kKeyReset);
        SettleMessage();
        break;
      case kYes:
        // The question opens with its cursor on no, so yes needs a step to the left first, while
        // kNo is a plain decide. That also makes kNo the way to dismiss the reward notice.
        Press(kKeyGoLeft);
        Press(kKeyDecide);
        RunUntilMessageClosed();
        break;
      case kNo:
        Press(kKeyDecide);
        RunUntilMessageClosed();
        break;
      case kClickDown:
        Click("floor_dcursor");
        break;
      case kClickUp:
        Click("floor_ucursor");
        break;
      case kSettle:
        // Step 8 is the one in which the top takes input; a closed menu ends the wait as well.
        for (int n = 0; n < kFrameLimit && top_->GetStep() != 8 && !top_->IsClosed(); ++n) Step();
        break;
    }
  }

  // As the flow reopens it after a battle: released, loaded and bound
  // again.
  void Reload() {
    top_->Release();
    top_->Init();
    top_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    top_->BindCursors();
  }

  // Opened and run until it takes input (or, with the report pending,
  // until it leaves its first step).
  void OpenTop(int floor, uint8_t report = 0) {
    // The pointer is put aside for a frame before Open, so a position left by an earlier click
    // cannot act on the new screen.
    MoveCursorTo(10.0f, 10.0f);
    Step();
    top_->Open(floor, report);
    // With the report pending, the child opens before step 8 is reached, so there is no wait here
    // and the test does its own.
    if (report == 0) {
      for (int n = 0; n < kFrameLimit && top_->GetStep() != 8; ++n) Step();
      ASSERT_EQ(top_->GetStep(), 8);
    }
    Step();
    // Drops the sounds of the arrival, so a case sees only what its own actions play. Tests about
    // the arrival's voices call Open directly instead.
    ClearCues();
    voices_heard_.clear();
  }

  // The picture number a row's material shows: its override place's
  // number, -1 without one.
  int Picture(int row, const char* material) const {
    // A row without a model gives -2, so a failed check tells a missing model from a material that
    // has no override, which gives -1.
    ModelInstance* m = top_->GetLayer().GetRowModel(row);
    if (m == nullptr) return -2;
    for (int i = 0; i < 16; ++i) {
      const ModelInstance::MaterialPlace& place = m->GetMaterialPlace(i);
      if (place.name_hash == HashName(material)) return place.number;
    }
    return -1;
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledScenario> scenario_;
  std::vector<std::vector<uint8_t>> texts_;
  CMenuCharSel* sel_ = nullptr;
  CZovTowerMenuTop* top_ = nullptr;
  // One entry for each sound slot, holding the cue last seen there; CollectVoices looks at no
  // slots beyond these 64.
  std::vector<const void*> seen_voices_ = std::vector<const void*>(64, nullptr);
  std::vector<std::string> voices_heard_;
  std::string glyphs_;
  std::string message_;
};

// ---------------------------------------------------------------- the floors

TEST_F(TowerMenuTest, FloorsWindowAndCursorByBestFloors) {
  // best goes to the characters from 0 on, and open_floor counts from 1 while the other floors
  // count from 0. Opening on 25 gives floor 24 in the window 15..24; a click up gives 25, and the
  // window moves to 16..25, as first is then 25 - 9 = 16. The highest floor is the best of all
  // characters, held to 49. The cursor may go above it within the window 0..9, but deciding there
  // plays CANCEL.
  const struct {
    const char* name;
    std::vector<int> best;
    int open_floor;
    std::vector<Act> acts;
    int highest, current, first, step;
    bool report_pending;
    std::vector<std::string> cues;
  } cases[] = {
      {"every best floor 0: the cursor moves over 0..9",
       {0},
       1,
       {kUp, kUp, kDown},
       0,
       1,
       0,
       8,
       false,
       {"CURSOR", "CURSOR", "CURSOR"}},
      {"every best floor 0: floor 10 puts it back on 9 and leaves for the report",
       {0},
       1,
       {kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp, kUp},
       0,
       9,
       0,
       9,
       true,
       {"CURSOR", "CURSOR", "CURSOR", "CURSOR", "CURSOR", "CURSOR", "CURSOR", "CURSOR", "CURSOR",
        "WND_PAGE"}},
      {"down below floor 0 stays on 0, silently", {0}, 1, {kDown}, 0, 0, 0, 8, false, {}},
      {"a best floor of 50: highest 49, every floor reachable",
       {3, 50},
       50,
       {kDown, kUp},
       49,
       49,
       40,
       8,
       false,
       {"CURSOR", "CURSOR"}},
      {"floor 50 and up goes back on 49", {50}, 50, {kUp}, 49, 49, 40, 9, true, {"WND_PAGE"}},
      {"Open with floor 0 starts on floor 0", {30}, 0, {}, 30, 0, 0, 8, false, {}},
      {"Open with floor 1 starts on floor 0", {30}, 1, {}, 30, 0, 0, 8, false, {}},
      {"Open with floor 51 starts on the highest floor", {30}, 51, {}, 30, 30, 21, 8, false, {}},
      {"Open with floor 30 shows the window 20..29", {0, 29}, 30, {}, 29, 29, 20, 8, false, {}},
      {"any floor argument is clamped", {12}, -2147483647 - 1, {}, 12, 0, 0, 8, false, {}},
      {"decide above the highest floor plays CANCEL",
       {3},
       4,
       {kUp, kUp, kDecide},
       3,
       5,
       0,
       8,
       false,
       {"CURSOR", "CURSOR", "CANCEL"}},
      {"floor_dcursor does nothing on the window 0..9", {5}, 3, {kClickDown}, 5, 2, 0, 8, false, {}},
      {"floor_dcursor moves down on a higher window",
       {25},
       25,
       {kClickDown},
       25,
       23,
       15,
       8,
       false,
       {"CURSOR"}},
      {"floor_ucursor moves up", {25}, 25, {kClickUp}, 25, 25, 16, 8, false, {"CURSOR"}},
      {"scrolling down past the window's first floor", {25}, 11, {kDown}, 25, 9, 1, 8, false, {"CURSOR"}},
  };
  for (const auto& c : cases) {
    // Init and BindCursors start the menu anew for each case with no new load; the package from
    // SetUp stays in use.
    SCOPED_TRACE(c.name);
    top_->Init();
    top_->BindCursors();
    // SetBestFloors takes an initializer_list, which a vector does not convert to, so the empty
    // call clears all ten records and the loop raises those of the case.
    SetBestFloors({});
    int k = 0;
    for (int f : c.best) RaiseCharacterBestFloor(k++, f);
    ASSERT_NO_FATAL_FAILURE(OpenTop(c.open_floor));
    for (Act a : c.acts) Do(a);
    EXPECT_EQ(top_->GetHighestFloor(), c.highest);
    EXPECT_EQ(top_->GetCurrentFloor(), c.current);
    EXPECT_EQ(top_->GetFirstVisible(), c.first);
    EXPECT_EQ(top_->GetLastVisible(), c.first + 9);
    EXPECT_EQ(top_->GetStep(), c.step);
    EXPECT_EQ(top_->IsReportPending(), c.report_pending);
    EXPECT_EQ(cues_, c.cues);
    // Holds for the cases at step 9 too: leaving for the report sets no result and does not close
    // the menu.
    EXPECT_EQ(top_->GetResult(), 0);
    EXPECT_FALSE(top_->IsClosed());
  }
}

TEST_F(TowerMenuTest, ButtonsAndPanelShowTheirFloorsPictures) {
  // The best floor 29 makes floors 0..29 open, and opening on 30 puts the cursor on floor 29, the
  // last of the window 20..29.
  SetBestFloors({0, 29});
  ASSERT_NO_FATAL_FAILURE(OpenTop(30));
  ASSERT_EQ(top_->GetFirstVisible(), 20);
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    // Rows 2 to 11 are the ten buttons from the window's first floor up, so row 2 + k shows floor
    // 20 + k.
    EXPECT_EQ(Picture(2 + k, "QZX7_kai_win"), 52);
    EXPECT_EQ(Picture(2 + k, "QZX7_kai"), 20 + k);
  }
  const struct {
    const char* material;
    int picture;
  } panel[] = {{"QZX7_kai_num", 29},       {"QZX7_info_title_00", 2}, {"QZX7_info_title_01", 7},
               {"QZX7_info_title_02", 12}, {"QZX7_win_00", 17},       {"QZX7_win_01", 22},
               {"QZX7_win_02", 27}};
  for (const auto& p : panel) EXPECT_EQ(Picture(12, p.material), p.picture) << p.material;
  // The panel's texts at step 8: the display value, the title, the lines.
  const TestTowerFloorLines& floor = TestTowerFloors().at(29);
  // GetFloor is indexed from 0 while value counts from 1, so index 29 holds 30, the same number
  // that was given to Open.
  EXPECT_EQ(top_->GetFloor(29).value, 30);
  EXPECT_STREQ(top_->GetFloor(29).title, floor.title);
  EXPECT_EQ(std::string(top_->GetFloor(29).description), std::string(floor.lines[0]) + "\n" + floor.lines[1]);
  EXPECT_NE(glyphs_.find(floor.title), std::string::npos) << glyphs_;
  // The two lines are joined without the line break here, since a break leaves no glyph among
  // those caught.
  EXPECT_NE(glyphs_.find(std::string(floor.lines[0]) + floor.lines[1]), std::string::npos) << glyphs_;
  // A move down shows floor 28's number; the buttons stay.
  Do(kDown);
  // Floor 28 still lies in the window 20..29, so only the panel's number changes and the first
  // button keeps 20.
  EXPECT_EQ(Picture(12, "QZX7_kai_num"), 28);
  EXPECT_EQ(Picture(2, "QZX7_kai"), 20);
  // Buttons beyond the highest floor play the locked clips: floors 20..29
  // are open, so every button plays the open clip of its state.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(top_->GetRowClip(2 + k), 2) << k;
}

TEST_F(TowerMenuTest, ButtonsBeyondTheHighestFloorPlayTheOtherClip) {
  SetBestFloors({4});
  ASSERT_NO_FATAL_FAILURE(OpenTop(1));
  // With a best floor of 4, the buttons k = 0..4 are open and 5..9 are locked. In each of the
  // three states the locked clip is the open one plus one: 2 and 3 while idle, 0 and 1 after
  // ShowFloorsLocked, 5 and 6 after ShowFloorsSelected.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(top_->GetRowClip(2 + k), k <= 4 ? 2 : 3) << k;
  top_->ShowFloorsLocked();
  for (int k = 0; k < 10; ++k) EXPECT_EQ(top_->GetRowClip(2 + k), k <= 4 ? 0 : 1) << k;
  top_->ShowFloorsSelected();
  for (int k = 0; k < 10; ++k) EXPECT_EQ(top_->GetRowClip(2 + k), k <= 4 ? 5 : 6) << k;
}

TEST_F(TowerMenuTest, EveryOpenFillsTheFloorTableAfresh) {
  SetBestFloors({0});
  // One round would not show text added to what the last open left; from the second round on, such
  // a description would be longer than the two lines expected.
  for (int round = 0; round < 3; ++round) {
    ASSERT_NO_FATAL_FAILURE(Reload());
    ASSERT_NO_FATAL_FAILURE(OpenTop(1));
    for (int i = 0; i < CZovTowerMenuTop::kFloors; ++i) {
      const TestTowerFloorLines& floor = TestTowerFloors().at(static_cast<size_t>(i));
      ASSERT_EQ(std::string(top_->GetFloor(i).description),
                std::string(floor.lines[0]) + "\n" + floor.lines[1])
          << "round " << round << " floor " << i;
    }
  }
}

TEST_F(TowerMenuTest, LongAndMissingTextsAreCutAndNeverCarriedOver) {
  // Floor 7 without its first line, floor 3's first line longer than the
  // description with a two-byte character across its end, a notice text
  // longer than the notice.
  const std::string long_line = std::string(254, 'A') + "\x82\xa0" + "B";
  const std::string long_notice(200, 'C');
  std::vector<TextEntry> lines;
  for (const TestText& t : TestGameTexts()) {
    // Only the texts of kind 0 go into the new table, and the first line of floor 7 is left out,
    // so looking it up finds nothing.
    if (t.kind != 0 || std::string(t.label) == "TOWER_FLOOR_07_0") continue;
    lines.push_back(
        {NameKey(t.label), std::string(t.label) == "TOWER_FLOOR_03_0" ? long_line.c_str() : t.text});
  }
  std::vector<uint8_t> table0 = BuildTextTable(lines);
  ASSERT_TRUE(BindTextTable(0, table0.data(), static_cast<int32_t>(table0.size())));
  std::vector<uint8_t> table7 = BuildTextTable({{NameKey("ACCE114"), long_notice.c_str()}});
  ASSERT_TRUE(BindTextTable(7, table7.data(), static_cast<int32_t>(table7.size())));
  SetBestFloors({3});
  SetTowerRewardPending(1);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(Reload());
    // Showing the notice sets this flag, so it is cleared in each round; otherwise the later
    // rounds would open without the notice.
    SetFlagValue(kTestTowerNoticeFlag, 0);
    ASSERT_NO_FATAL_FAILURE(OpenTop(1));
    // With the first line missing, the description is the second line alone, with no line break
    // before it.
    EXPECT_STREQ(top_->GetFloor(7).description, TestTowerFloors().at(7).lines[1]) << "nothing carried over";
    const std::string cut = top_->GetFloor(3).description;
    EXPECT_LT(cut.size(), static_cast<size_t>(CZovTowerMenuTop::kDescriptionBytes));
    // The 254 letters take the indexes 0 to 253 and the two-byte character 254 and 255. It goes in
    // whole or not at all, so the text has to stop before the byte 0x82.
    EXPECT_EQ(cut.substr(0, 254), std::string(254, 'A'));
    EXPECT_EQ(cut.find('\x82'), std::string::npos) << "no half character";
    // The notice text is all single bytes, so it fills the buffer up to the terminating null.
    EXPECT_EQ(std::string(top_->GetNotice()), std::string(CZovTowerMenuTop::kNoticeBytes - 1, 'C'));
    ASSERT_FALSE(IsMessageWinClosed());
    Steps(30);
    // The notice is answered and closed before the next round, so that the next check of an open
    // window is about that round's own notice.
    Press(kKeyDecide);
    RunUntilMessageClosed();
  }
}

// ------------------------------------------------------ questions, leaving

TEST_F(TowerMenuTest, ResetAndBackQuestionsActOnlyOnYes) {
  // The best floor 50 counts as highest floor 49. The -1 in step_after is not compared: a case
  // with a result is checked for step 9 in its own branch.
  const struct {
    const char* name;
    Act ask, answer;
    std::vector<int> best_after;
    int highest_after, reset_flag_after, step_after, result;
  } cases[] = {
      {"a confirmed reset clears every best floor", kReset, kYes, {0, 0, 0}, 0, 0, 8, 0},
      {"no to the reset changes nothing", kReset, kNo, {12, 5, 50}, 49, 1, 8, 0},
      {"no to the title question changes nothing", kCancel, kNo, {12, 5, 50}, 49, 1, 8, 0},
      {"yes to the title question leaves with result 1", kCancel, kYes, {12, 5, 50}, 49, 1, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    top_->Init();
    top_->BindCursors();
    SetBestFloors({12, 5, 50});
    // Set before each case, so that a confirmed reset is seen to clear it and the other answers to
    // leave it alone.
    SetFlagValue(kTestTowerResetFlag, 1);
    ASSERT_NO_FATAL_FAILURE(OpenTop(13));
    Do(c.ask);
    ASSERT_FALSE(IsMessageWinClosed());
    EXPECT_EQ(message_, c.ask == kReset ? "BAD" : "CAB");
    Do(c.answer);
    if (c.result != 0) {
      // These clips are read while the menu is still leaving; it closes only in the frames run
      // below, with its fade-out done.
      EXPECT_EQ(top_->GetStep(), 9);
      EXPECT_EQ(top_->GetRowClip(0), 7);
      EXPECT_EQ(top_->GetRowClip(1), 2);
      EXPECT_EQ(top_->GetRowClip(12), 2);
      for (int n = 0; n < kFrameLimit && !top_->IsClosed(); ++n) Step();
      EXPECT_TRUE(top_->IsClosed());
      EXPECT_TRUE(top_->GetFade().IsFadeOutDone());
      // The stored floor counts from 1 again: opened on 13, the cursor stood on floor 12, and 13
      // is what is written back.
      EXPECT_EQ(GetTowerFloor(), 13);
    } else {
      EXPECT_EQ(top_->GetStep(), c.step_after);
      EXPECT_FALSE(top_->IsClosed());
    }
    EXPECT_EQ(top_->GetResult(), c.result);
    for (size_t i = 0; i < c.best_after.size(); ++i)
      EXPECT_EQ(GetCharacterBestFloor(static_cast<int>(i)), c.best_after[i]);
    EXPECT_EQ(top_->GetHighestFloor(), c.highest_after);
    EXPECT_EQ(GetFlagValue(kTestTowerResetFlag), c.reset_flag_after);
  }
}

TEST_F(TowerMenuTest, APickInTheSelectLeavesForTheBattleWithTheParty) {
  SetBestFloors({10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
  ASSERT_NO_FATAL_FAILURE(OpenTop(6));
  ASSERT_EQ(top_->GetCurrentFloor(), 5);
  Do(kDecide);
  EXPECT_TRUE(top_->IsCharSelectPhase());
  EXPECT_EQ(sel_->GetMode(), 2);
  // The select is given the floor counted from 0, so 6 at Open is 5 here; the floor stored for the
  // battle below is 6 again.
  EXPECT_EQ(sel_->GetValue(), 5);
  // The picks start only once the select is in kRunning; the decide that opened it was pressed on
  // the floors.
  for (int n = 0; n < kFrameLimit && sel_->GetState() != CMenuCharSel::kRunning; ++n) Step();
  ASSERT_EQ(sel_->GetState(), CMenuCharSel::kRunning);
  Press(kKeyDecide);  // the lead: character 0
  Press(kKeyGoRight);
  Press(kKeyDecide);  // the partner: character 1
  ASSERT_EQ(sel_->GetPickedCount(), 2);
  Steps(8);
  Press(kKeyDecide);  // start
  StopCurrentVoice();
  for (int n = 0; n < 4 * kFrameLimit && !top_->IsClosed(); ++n) Step();
  ASSERT_TRUE(top_->IsClosed());
  EXPECT_EQ(top_->GetResult(), CZovTowerMenuTop::kResultBattle);
  EXPECT_EQ(GetTowerFloor(), 6);
  EXPECT_EQ(GetPartySize(), 2);
  EXPECT_EQ(GetPartyMemberId(0), sel_->GetFirstChara());
  EXPECT_EQ(GetPartyMemberId(1), sel_->GetSecondChara());
  // OpenTop emptied the list, so this voice was started somewhere between the decide on the floor
  // and the close.
  EXPECT_NE(std::find(voices_heard_.begin(), voices_heard_.end(), "n11sys010020"), voices_heard_.end());
}

TEST_F(TowerMenuTest, BackFromTheSelectReturnsToTheFloors) {
  SetBestFloors({10});
  ASSERT_NO_FATAL_FAILURE(OpenTop(2));
  Do(kDecide);
  for (int n = 0; n < kFrameLimit && sel_->GetState() != CMenuCharSel::kRunning; ++n) Step();
  Press(kKeyCancel);
  for (int n = 0; n < kFrameLimit && top_->IsCharSelectPhase(); ++n) Step();
  EXPECT_FALSE(top_->IsCharSelectPhase());
  EXPECT_EQ(top_->GetStep(), 8);
  // Shows that the floors take keys again: opened on 2, the cursor stood on floor 1 through the
  // select, and one step up gives 2.
  Do(kUp);
  EXPECT_EQ(top_->GetCurrentFloor(), 2);
}

// ---------------------------------------------------------- notice, voices

TEST_F(TowerMenuTest, TheRewardNoticeShowsOnceWhileTheFlagIsClear) {
  // The notice needs both conditions, a pending reward and a clear flag; each of the last two
  // cases takes one of them away.
  const struct {
    const char* name;
    bool pending;
    int flag;
    bool shown;
  } cases[] = {
      {"pending, flag clear: shown", true, 0, true},
      {"pending, flag set: not shown", true, 1, false},
      {"not pending: not shown", false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetBestFloors({3});
    SetTowerRewardPending(c.pending ? 1 : 0);
    SetFlagValue(kTestTowerNoticeFlag, c.flag);
    MoveCursorTo(10.0f, 10.0f);
    // Open is called directly, not through OpenTop, because the frames before step 8 have to be
    // watched for a window that comes too early.
    top_->Open(1, 0);
    bool opened_before_idle = false;
    for (int n = 0; n < kFrameLimit && top_->GetStep() != 8; ++n) {
      Step();
      opened_before_idle = opened_before_idle || !IsMessageWinClosed();
    }
    EXPECT_FALSE(opened_before_idle) << "nothing before the first idle frame";
    Step();
    EXPECT_EQ(!IsMessageWinClosed(), c.shown);
    if (c.shown) {
      EXPECT_STREQ(top_->GetNotice(), "CACB");
      // The flag set here is what keeps the notice from showing twice; the pending reward itself
      // is still there after the notice is closed, as checked below.
      EXPECT_EQ(GetFlagValue(kTestTowerNoticeFlag), 1);
      SettleMessage();
      Do(kNo);
      ASSERT_TRUE(IsMessageWinClosed());
      Steps(5);
      EXPECT_TRUE(IsMessageWinClosed()) << "once";
      EXPECT_TRUE(top_->IsRewardPending());
    }
    ASSERT_NO_FATAL_FAILURE(Reload());
  }
}

TEST_F(TowerMenuTest, TheStartVoiceIsEitherCueAndWaitsForANewBest) {
  int counts[2] = {0, 0};
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // Clears the marks for the intro and the record voice, so every seed starts as a first visit.
    ClearRunTimeData();
    GetGameRandom()->SetSeed(seed);
    SetBestFloors({3});
    MoveCursorTo(10.0f, 10.0f);
    voices_heard_.clear();
    ASSERT_NO_FATAL_FAILURE(Reload());
    top_->Open(1, 0);
    for (int n = 0; n < kFrameLimit && top_->GetStep() != 8; ++n) Step();
    ASSERT_EQ(top_->GetStep(), 8);
    const bool intro = std::count(voices_heard_.begin(), voices_heard_.end(), "n10sys010020") == 1;
    EXPECT_TRUE(intro) << "the intro voice on the first visit";
    const long first = std::count(voices_heard_.begin(), voices_heard_.end(), "n10sys010010");
    const long second = std::count(voices_heard_.begin(), voices_heard_.end(), "n11sys010010");
    // One of the two start voices plays, never both and never neither; which one depends on the
    // seed.
    ASSERT_EQ(first + second, 1) << "seed " << seed;
    ++counts[first == 1 ? 0 : 1];
    EXPECT_TRUE(IsTowerIntroShown());
    EXPECT_TRUE(IsTowerRecordVoiced());
    // The second and third visits are run for the seeds 1 to 3 only; the others just add to the
    // counts.
    if (seed > 3) continue;
    // Again: no voice at all, until a new best floor clears the byte.
    voices_heard_.clear();
    ASSERT_NO_FATAL_FAILURE(Reload());
    top_->Open(1, 0);
    for (int n = 0; n < kFrameLimit && top_->GetStep() != 8; ++n) Step();
    EXPECT_EQ(voices_heard_, std::vector<std::string>{});
    // Going from 3 to 4 is a new best, which allows one start voice again. The intro mark stays
    // set, so the intro voice must not be the one heard.
    RaiseCharacterBestFloor(0, 4);
    ASSERT_NO_FATAL_FAILURE(Reload());
    top_->Open(1, 0);
    for (int n = 0; n < kFrameLimit && top_->GetStep() != 8; ++n) Step();
    EXPECT_EQ(voices_heard_.size(), 1u);
    // The check above does not stop the test, so an empty list is let through here before its
    // first entry is read.
    EXPECT_TRUE(voices_heard_.empty() || voices_heard_[0] != "n10sys010020");
  }
  // Of the 40 seeds each voice must get at least 11, so neither gets more than 29. The seeds are
  // fixed, so the split is the same in every run.
  EXPECT_GT(counts[0], 10);
  EXPECT_GT(counts[1], 10);
}

TEST_F(TowerMenuTest, WithoutItsPackageTheScreenStillRunsAndLeaves) {
  // Released and set up again without Load, which leaves the top with no package while its logic
  // still runs.
  top_->Release();
  top_->Init();
  top_->BindCursors();  // nothing loaded: no rows, no pictures
  ASSERT_EQ(top_->GetLayer().GetRowModel(0), nullptr);
  SetBestFloors({20});
  ASSERT_NO_FATAL_FAILURE(OpenTop(15));
  EXPECT_EQ(top_->GetCurrentFloor(), 14);
  Do(kUp);
  EXPECT_EQ(top_->GetCurrentFloor(), 15);
  // Opened on 15, the window was 5..14; floor 15 moves it to 6..15, just as it does with the
  // package loaded.
  EXPECT_EQ(top_->GetFirstVisible(), 6);
  Do(kCancel);
  Do(kYes);
  for (int n = 0; n < kFrameLimit && !top_->IsClosed(); ++n) Step();
  EXPECT_TRUE(top_->IsClosed());
  EXPECT_EQ(top_->GetResult(), FlowTowerMenu::kResultLeave);
  // The cursor on floor 15 is stored as 16, counted from 1.
  EXPECT_EQ(GetTowerFloor(), 16);
}

// ------------------------------------------------------------- the children

TEST_F(TowerMenuTest, TheSetupChildOpensAndTheArrivalReplays) {
  SetBestFloors({3});
  MarkTutorialSeen(7);
  ASSERT_NO_FATAL_FAILURE(OpenTop(1));
  Press(kKeySetup);
  // The second set-up menu runs as the top's child until cancel closes it;
  // then the top replays its arrival.
  EXPECT_EQ(top_->GetChildState(), 1);
  EXPECT_EQ(top_->GetChildIndex(), CZovTowerMenuTop::kChildSetup);
  EXPECT_TRUE(GetTowerSetupMenu()->IsActive());
  EXPECT_NE(std::find(cues_.begin(), cues_.end(), "WND_PAGE"), cues_.end());
  // Counts by two because Press runs two frames, which keeps kFrameLimit a limit in frames.
  for (int n = 0; n < kFrameLimit && top_->GetChildState() != 0; n += 2) Press(kKeyCancel);
  EXPECT_EQ(top_->GetChildState(), 0);
  EXPECT_FALSE(GetTowerSetupMenu()->IsActive());
  // The replayed arrival starts late in the steps, at 6 or beyond, and kSettle then carries it on
  // to 8.
  EXPECT_GE(top_->GetStep(), 6);
  Do(kSettle);
  EXPECT_EQ(top_->GetStep(), 8);
}

TEST_F(TowerMenuTest, OpenWithTheReportPendingOpensTheReportFirst) {
  SetBestFloors({50});
  ASSERT_NO_FATAL_FAILURE(OpenTop(50, 1));
  // OpenTop returned after a frame without waiting, so the frames until the child opens are run
  // here.
  for (int n = 0; n < kFrameLimit && top_->GetChildState() == 0; ++n) Step();
  EXPECT_EQ(top_->GetChildState(), 1);
  EXPECT_EQ(top_->GetChildIndex(), CZovTowerMenuTop::kChildReport);
  EXPECT_FALSE(top_->IsClosed());
  // Leaving the report (cancel, once it lets go) replays the arrival.
  for (int n = 0; n < 20 && top_->GetChildState() == 1; ++n) {
    // Each round gives the report ten frames, then answers a message window if one is open, or
    // else presses cancel. Twenty rounds bound the wait, and the check after the loop fails if the
    // report is still open.
    Steps(10);
    if (!IsMessageWinClosed()) {
      Do(kNo);
      continue;
    }
    Press(kKeyCancel);
  }
  ASSERT_EQ(top_->GetChildState(), 0);
  EXPECT_FALSE(top_->IsReportPending());
  EXPECT_EQ(top_->GetRowClip(0), 4);
  Do(kSettle);
  EXPECT_EQ(top_->GetStep(), 8);
  // The floor given to Open survives the report: 50 is floor 49, and the cursor is still there
  // after the arrival has replayed.
  EXPECT_EQ(top_->GetCurrentFloor(), 49);
}

}  // namespace
}  // namespace qv::test
