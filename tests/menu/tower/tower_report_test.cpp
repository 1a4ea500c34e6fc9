// The tower's floor-50 report on the null device, over the report writer's
// tower package loaded through the loader, texts of our own, a flag table
// of the floor-50 marks and the reward flag, best floors written into the
// character records, the message window for the reward notice, scripted
// keys and the sound front end's cues.
#include "menu/tower/tower_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "support/flag_table_rig.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "support/tower_report_writer.h"
#include "system/files/file_io.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"
#include "ui/menu_assets.h"
#include "ui/message_window_fixture.h"
#include "ui/ui_data_folder.h"

namespace qv::test {
namespace {

using Page = CZovTowerMenuClassSelect;
using Floors = std::array<int, Page::kCharacters>;
using Marks = std::array<bool, Page::kCharacters>;

constexpr int32_t kKeyDownward = qv::platform::kKeyDown;

// The portrait the plate's material shows, -1 for none.
int Portrait(CGame3DUi_Cat& layer, int row, const char* material) {
  // A row without a model gives -2, which keeps a missing plate apart from a plate whose material
  // has no portrait.
  ModelInstance* m = layer.GetRowModel(row);
  if (m == nullptr) return -2;
  for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i) {
    const ModelInstance::MaterialPlace& place = m->GetMaterialPlace(i);
    if (place.name_hash == HashName(material)) return place.number;
  }
  return -1;
}

// All the marks in one array, so that a case compares them at once and also catches a mark set on
// the wrong character.
Marks ReadMarks() {
  Marks m{};
  for (int k = 0; k < Page::kCharacters; ++k) m[k] = IsTowerGoalReached(k);
  return m;
}

class TowerReportTest : public MessageWinTest {
 protected:
  // The constructor runs before SetUp, so the report's cue is already in the SYSTEM bank's plan
  // when the base fixture starts.
  TowerReportTest() {
    for (FrontBankPlan& bank : banks_) {
      if (bank.name == "SYSTEM") bank.cues.push_back("KP_REPORT");
    }
  }

  // The file table, texts, flags and keys are all in place before the page is constructed and its
  // package loaded.
  void SetUp() override {
    MessageWinTest::SetUp();
    if (HasFatalFailure()) return;
    CFileIO::Init();
    ResetSystemData();
    ResetGameData(0);
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"TOWER", "", "", "TOWER", "ui/tower.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    InitTextTables();
    ASSERT_NO_FATAL_FAILURE(
        BindTexts(std::vector<TestText>(std::begin(kTestTowerReportTexts), std::end(kTestTowerReportTexts))));
    ResetFlags();
    // The down key alone is bound to action 4; the leaving tests press it.
    const int32_t slots[kKeySlotCount] = {kKeyDownward, 0, 0, 0};
    ASSERT_TRUE(SetActionKeys(4, slots));

    Page::Construct();
    page_ = GetTowerReportPage();
    page_->Init();
    ASSERT_NO_FATAL_FAILURE(LoadPackage({}));
  }

  void TearDown() override {
    // The page may be null if SetUp stopped early. It is released before its package, and the text
    // tables and the queue go after both.
    if (page_ != nullptr) page_->Release();
    Page::Destroy();
    ReleaseTowerUiAsset();
    flag_table_.reset();
    ReleaseTextTables();
    rig_.reset();
    LeaveUiDataFolder();
    CFileIO::Term();
    MessageWinTest::TearDown();
  }

  // The tower package written without the named layouts, loaded and bound.
  void LoadPackage(const std::vector<const char*>& without) {
    // The layer's models first: they live in the package's buffers.
    page_->Release();
    // Releasing the old asset first lets a test swap the package in the middle of its cases; Init
    // and Bind then run again on the same page object.
    ReleaseTowerUiAsset();
    ASSERT_TRUE(WriteBytes(data_ + "/ui/tower.cat", BuildTowerReportPackage(without)));
    LoadTowerUiAsset();
    ASSERT_GE(StepUntilIdle(), 0);
    BuildTowerUiAsset();
    page_->Init();
    page_->Bind();
  }

  // Each kind's table from the texts of that kind.
  void BindTexts(const std::vector<TestText>& texts) {
    // All three kinds are bound on every call, so a kind with no texts gets an empty table and
    // nothing lingers from the case before. A text of any other kind would be dropped.
    for (int kind : {1, 7, 17}) {
      std::vector<TextEntry> entries;
      for (const TestText& t : texts) {
        if (t.kind == kind) entries.push_back({NameKey(t.label), t.text});
      }
      texts_[kind] = BuildTextTable(entries);
      ASSERT_TRUE(BindTextTable(kind, texts_[kind].data(), static_cast<int32_t>(texts_[kind].size())));
    }
  }

  // Installs a fresh table with one mark per character and the reward flag, which wipes whatever
  // an earlier showing recorded.
  void ResetFlags() {
    flag_table_.reset();
    std::vector<FlagRowPlan> flags;
    for (int k = 0; k < Page::kCharacters; ++k) {
      char name[32];
      // The number has two digits: character 3 is marked by TowerGoal_03.
      std::snprintf(name, sizeof name, "TowerGoal_%02d", k);
      flags.push_back({0, 0, name});
    }
    flags.push_back({0, 0, "ACCE114"});
    flag_table_.emplace(flags);
  }

  // The flags are reset before the marks are set, or the marks would be lost. Floors go into the
  // records unclamped, so a case can store 77 or -5.
  void Prepare(const Floors& floors, const Marks& marks) {
    ResetFlags();
    for (int k = 0; k < Page::kCharacters; ++k) {
      GetCharacterRecord(k)->best_floor = floors[k];
      if (marks[k]) SetTowerGoalReached(k);
    }
  }

  // One frame of the tower top: input, the page's three calls, the system
  // task's message window, the cues.
  void Step() {
    // Input is polled first so that the page's Move sees the keys of this same frame.
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    page_->Move();
    page_->Update(1.0f);
    page_->Draw();
    // The window moves after the page, so a notice the page opens is handled within the same
    // frame.
    MoveMessageWin();
    DrawMessageWin();
    CollectCues();
    SoundEngineUpdate();
    for (int k = 0; k < Page::kCharacters; ++k) {
      // Only changes are kept: frames with clips 1, 1, 1, 3, 3 leave {1, 3}. A clip restarted on
      // itself would not show.
      if (plate_clips_[k].empty() || plate_clips_[k].back() != page_->GetPlateClip(k))
        plate_clips_[k].push_back(page_->GetPlateClip(k));
    }
    // Latched, so a single frame with both the notice and the celebration is enough to fail the
    // showing.
    if (!IsMessageWinClosed() && page_->HasCelebrated()) notice_while_celebrating_ = true;
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }

  // Two frames, one with the key down and one with it up, so the next Press counts as a new one.
  void Press(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }

  // The reward is set before Open. Each plate's first clip is noted straight after it, before any
  // frame runs, and the cues heard so far are dropped so that Heard counts this showing alone.
  void OpenPage(bool reward) {
    for (auto& clips : plate_clips_) clips.clear();
    notice_while_celebrating_ = false;
    page_->SetRewardPending(reward);
    page_->Open();
    for (int k = 0; k < Page::kCharacters; ++k) plate_clips_[k].push_back(page_->GetPlateClip(k));
    ClearCues();
  }

  // Frames until the report plays its shown loop; how many, or -1.
  int RunUntilShown() {
    // Counting starts at 1 and a frame runs before the clip is looked at, so success is above 0
    // even if the loop is already playing.
    for (int n = 1; n <= kFrameLimit; ++n) {
      Step();
      if (page_->GetReportClip() == Page::kReportShown) return n;
    }
    return -1;
  }

  int Heard(const char* cue) const { return static_cast<int>(std::count(cues_.begin(), cues_.end(), cue)); }

  TempFolder folder_;
  ScopedUserDataHome home_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledFlagTable> flag_table_;
  std::vector<uint8_t> texts_[kTextKindCount];
  Page* page_ = nullptr;
  std::vector<int> plate_clips_[Page::kCharacters];
  bool notice_while_celebrating_ = false;
};

// ------------------------------------------------------------ showings

TEST_F(TowerReportTest, ShowingsCelebrateNewFloor50CharactersOnce) {
  // The highest floor here is 49, one short of the goal.
  constexpr Floors kNone = {0, 3, 12, 49, 0, 7, 30, 1, 2, 48};
  struct Case {
    const char* what;
    Floors floors;
    Marks marks_before;
    bool reward;
    // Per plate: the clips played, in order.
    std::array<std::vector<int>, Page::kCharacters> clips;
    Marks marks_after;
    // One cue for the whole report, however many are new: two new characters still expect 1.
    int report_cues;
    // Characters without a mark: with one recorded earlier this is 10 - 1 = 9, and one new
    // character brings the shown value down to 8.
    int count_opening;  // the count line while opening
    int count_shown;    // and once shown
    bool notice;        // the reward notice shows after the loop started
  };
  // Plates below floor 50 open with clip 1 and settle on 3.
  const std::vector<int> kShort = {1, 3};
  // A new character opens like the others, passes through clip 4 and settles on 2.
  const std::vector<int> kNew = {1, 4, 2};
  // A recorded character starts at 0 and settles on the same clip 2, without clip 4 between.
  const std::vector<int> kOld = {0, 2};
  const Case cases[] = {
      {"no character at floor 50",
       kNone,
       {},
       false,
       {kShort, kShort, kShort, kShort, kShort, kShort, kShort, kShort, kShort, kShort},
       {},
       0,
       10,
       10,
       false},
      {"two new floor-50 characters",
       {50, 3, 12, 49, 50, 7, 30, 1, 2, 48},
       {},
       false,
       {kNew, kShort, kShort, kShort, kNew, kShort, kShort, kShort, kShort, kShort},
       {true, false, false, false, true},
       1,
       10,
       8,
       false},
      {"one recorded earlier, one new, reward pending",
       {50, 3, 12, 49, 0, 7, 30, 1, 2, 50},
       {true},
       true,
       {kOld, kShort, kShort, kShort, kShort, kShort, kShort, kShort, kShort, kNew},
       {true, false, false, false, false, false, false, false, false, true},
       1,
       9,
       8,
       true},
      {"only recorded characters: nothing to celebrate, reward pending",
       {50, 50, 12, 49, 0, 7, 30, 1, 2, 48},
       {true, true},
       true,
       {kOld, kOld, kShort, kShort, kShort, kShort, kShort, kShort, kShort, kShort},
       {true, true},
       0,
       8,
       8,
       true},
      {"bad records: above 50 counts as 50, below 0 as 0",
       {77, -5, 12, 49, 0, 7, 30, 1, 2, 48},
       {},
       false,
       {kNew, kShort, kShort, kShort, kShort, kShort, kShort, kShort, kShort, kShort},
       {true},
       1,
       10,
       9,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Flags and floors are set anew for each case, since the page and the records are shared by
    // all of them.
    Prepare(c.floors, c.marks_before);
    OpenPage(c.reward);
    EXPECT_EQ(page_->GetStep(), 1);
    EXPECT_EQ(page_->GetReportClip(), Page::kReportOpening);
    // The number is ready as soon as the page is open; the text around it is checked after the
    // first frame.
    EXPECT_EQ(page_->GetCountLineValue(), c.count_opening);
    Step();
    EXPECT_EQ(page_->GetCountLine(), "ABE " + std::to_string(c.count_opening) + " CAB");
    // The page reports floors held to 0..50: a stored 77 reads as 50 and -5 as 0.
    EXPECT_EQ(page_->GetBestFloor(0), std::clamp(c.floors[0], 0, 50));
    EXPECT_EQ(page_->GetBestFloor(1), std::clamp(c.floors[1], 0, 50));

    ASSERT_GT(RunUntilShown(), 0);
    // A few frames into the loop, so that a pending notice has had time to open.
    Steps(3);
    for (int k = 0; k < Page::kCharacters; ++k) EXPECT_EQ(plate_clips_[k], c.clips[k]) << "plate " << k;
    EXPECT_EQ(ReadMarks(), c.marks_after);
    EXPECT_EQ(Heard("KP_REPORT"), c.report_cues);
    EXPECT_EQ(page_->GetCountLineValue(), c.count_shown);
    EXPECT_EQ(page_->GetCountLine(), "ABE " + std::to_string(c.count_shown) + " CAB");
    // HasCelebrated is false again by now, even in the cases that did celebrate.
    EXPECT_FALSE(page_->HasCelebrated());
    EXPECT_FALSE(notice_while_celebrating_);
    EXPECT_EQ(!IsMessageWinClosed(), c.notice);
    // The reward flag is set in exactly the cases where the notice shows.
    EXPECT_EQ(GetFlagValue("ACCE114"), c.notice ? 1 : 0);
    if (c.notice) {
      EXPECT_STREQ(page_->GetNotice(), "BEAD DECADE");
      // Decide is pressed until the window closes, within the frame limit so a stuck window fails
      // the next assertion.
      for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) Press(kKeyDecide);
      ASSERT_TRUE(IsMessageWinClosed());
    }
    Steps(3);
    EXPECT_TRUE(IsMessageWinClosed()) << "the notice shows once";
    // The presses that closed the notice must not have closed the page as well.
    EXPECT_EQ(page_->GetEndState(), kMenuRunning);

    // A second showing celebrates nobody.
    OpenPage(false);
    ASSERT_GT(RunUntilShown(), 0);
    // The flags are not reset between the two showings, so the marks from the first one are what
    // keeps the cue and the celebration clip away.
    EXPECT_EQ(Heard("KP_REPORT"), 0);
    EXPECT_EQ(ReadMarks(), c.marks_after);
    for (int k = 0; k < Page::kCharacters; ++k) {
      const std::vector<int>& clips = plate_clips_[k];
      EXPECT_EQ(std::count(clips.begin(), clips.end(), int{Page::kPlateCelebration}), 0) << "plate " << k;
    }
  }
}

TEST_F(TowerReportTest, TheEffectShowsOnlyWhileCelebrating) {
  Prepare({50, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {});
  OpenPage(false);
  bool drawn_while_opening = false;
  bool drawn_while_celebrating = false;
  for (int n = 0; n < kFrameLimit && page_->GetReportClip() != Page::kReportShown; ++n) {
    Step();
    // The |= keeps any hit: one frame with the effect during the opening fails, and one during the
    // celebration is enough.
    if (page_->GetReportClip() == Page::kReportOpening) drawn_while_opening |= page_->WasEffectDrawn();
    if (page_->GetReportClip() == Page::kReportCelebration)
      drawn_while_celebrating |= page_->WasEffectDrawn();
  }
  EXPECT_FALSE(drawn_while_opening);
  EXPECT_TRUE(drawn_while_celebrating);
  // The effect keeps its celebration clip after the report has moved on; it is the drawing that
  // stops, as the next frame shows.
  EXPECT_EQ(page_->GetEffectClip(), Page::kEffectCelebration);
  Step();
  EXPECT_FALSE(page_->WasEffectDrawn());
}

// ------------------------------------------------------------ leaving

TEST_F(TowerReportTest, CancelOrDownLeavesOnlyOnceTheOpeningHasEnded) {
  struct Case {
    const char* what;
    int32_t key;
    bool celebrating;
  };
  const Case cases[] = {
      {"cancel", kKeyCancel, false},
      {"down", kKeyDownward, false},
      {"cancel during the celebration", kKeyCancel, true},
      {"down during the celebration", kKeyDownward, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Floor 50 with no mark makes character 0 new, which puts a celebration right after the
    // opening.
    Prepare({c.celebrating ? 50 : 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {});
    OpenPage(false);
    // Held through the opening: nothing.
    input_.PressKey(c.key);
    // Step 1 is the opening; the key stays down until it ends, and no frame of it may end the
    // page.
    for (int n = 0; n < kFrameLimit && page_->GetStep() == 1; ++n) {
      Step();
      ASSERT_EQ(page_->GetEndState(), kMenuRunning);
    }
    input_.ReleaseKey(c.key);
    Step();
    // A key held across the end of the opening does not leave either; it takes a fresh press in
    // step 2.
    ASSERT_EQ(page_->GetStep(), 2);
    // Shows that the press below really lands during the celebration in the cases that ask for it.
    EXPECT_EQ(page_->HasCelebrated(), c.celebrating);
    EXPECT_EQ(page_->GetEndState(), kMenuRunning);
    Press(c.key);
    EXPECT_EQ(page_->GetEndState(), kMenuBack);
  }
}

TEST_F(TowerReportTest, OtherButtonsDoNotLeave) {
  Prepare({}, {});
  OpenPage(false);
  ASSERT_GT(RunUntilShown(), 0);
  // Pressed with the loop already playing, when cancel or down would leave, so a running page
  // means these keys are ignored and not merely too early.
  for (int32_t key : {kKeyDecide, kKeyGoLeft, kKeyGoRight, kKeyNext}) Press(key);
  EXPECT_EQ(page_->GetEndState(), kMenuRunning);
}

// ------------------------------------------------------------ pictures

TEST_F(TowerReportTest, EachPlateShowsItsCharactersPortrait) {
  Prepare({}, {});
  OpenPage(false);
  // The portrait number equals the character's index on both materials of the plate.
  for (int k = 0; k < Page::kCharacters; ++k) {
    EXPECT_EQ(Portrait(page_->GetLayer(), Page::kFirstPlateRow + k, "QZX7_geha"), k);
    EXPECT_EQ(Portrait(page_->GetLayer(), Page::kFirstPlateRow + k, "QZX7_geha_s"), k);
  }
}

// A package missing a layout or the portraits: the rest still runs, the
// page can still be left, and it draws what there is.
TEST_F(TowerReportTest, MissingPartsOfThePackageAreSkipped) {
  struct Case {
    const char* what;
    std::vector<const char*> without;
    // The celebration records the character: not when the report ends
    // at once while the plate still opens.
    bool marks;
    // 0 is character 0's own portrait and -1 a plate left without one.
    int portrait;  // plate 0's portrait, -2 without a plate
  };
  const Case cases[] = {
      {"no report", {"TOWER_50"}, false, 0},
      {"no effect", {"TOWER_50_EFF"}, true, 0},
      {"no plates", {"TOWER_MIN_CHAR"}, true, -2},
      {"no portraits", {"TOWER_TEX2"}, true, -1},
      {"nothing at all", {"TOWER_50", "TOWER_50_EFF", "TOWER_MIN_CHAR", "TOWER_TEX2"}, true, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(LoadPackage(c.without));
    // Character 0 is new in every case, so each package is taken through a showing that has
    // something to celebrate.
    Prepare({50, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {});
    OpenPage(false);
    // The page has to reach its shown clip even when the report's own layout is missing, or it
    // could not be left.
    ASSERT_GT(RunUntilShown(), 0);
    EXPECT_EQ(IsTowerGoalReached(0), c.marks);
    EXPECT_EQ(Portrait(page_->GetLayer(), Page::kFirstPlateRow, "QZX7_geha"), c.portrait);
    Steps(2);
    Press(kKeyCancel);
    EXPECT_EQ(page_->GetEndState(), kMenuBack);
  }
}

// ------------------------------------------------------------ texts

TEST_F(TowerReportTest, TextsAreCutToTheirBuffersAndMissingOnesAreEmpty) {
  // Longer than the 127 characters the notice keeps, so the CAB that would follow the name is lost
  // entirely.
  const std::string long_name(200, 'A');
  // A two-byte character across the notice's last byte.
  const std::string straddling = std::string(126, 'B') + "\x82\xA0" + "C";
  // The count line keeps 63 characters, so this label pushes out the number and the second label
  // too.
  const std::string long_label(70, 'D');
  struct Case {
    const char* what;
    std::vector<TestText> texts;
    std::string line;
    std::string notice;
  };
  const Case cases[] = {
      {"no texts at all", {}, " 10 ", ""},
      {"only the item's name", {{7, "ACCE114", "BEAD"}}, " 10 ", "BEAD"},
      {"a long item name",
       {{7, "ACCE114", long_name.c_str()}, {17, "Op_Acce", "CAB"}},
       " 10 ",
       std::string(127, 'A')},
      {"a character across the end", {{7, "ACCE114", straddling.c_str()}}, " 10 ", std::string(126, 'B')},
      {"a long count label",
       {{1, "TOWER_50TEXT_ATO", long_label.c_str()}, {1, "TOWER_50TEXT_CHAR", "E"}},
       std::string(63, 'D'),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the fixture's default texts; a label a case leaves out reads as empty, which is why
    // the bare count line is the number between its two spaces.
    ASSERT_NO_FATAL_FAILURE(BindTexts(c.texts));
    Prepare({}, {});
    // The reward is pending so that the notice opens and its text can be read.
    OpenPage(true);
    ASSERT_GT(RunUntilShown(), 0);
    Steps(2);
    EXPECT_EQ(page_->GetCountLine(), c.line);
    ASSERT_FALSE(IsMessageWinClosed());
    EXPECT_EQ(page_->GetNotice(), c.notice);
    // The notice is closed here so the next case does not start with its window still open.
    for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) Press(kKeyDecide);
  }
}

}  // namespace
}  // namespace qv::test
