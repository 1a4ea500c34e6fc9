// The medal collection and its set page on the null device, over the medal
// writer's set-up package loaded through the loader, the medal texts of our
// own, a flag table naming the taken marks, the weapons, the accessories and
// the cheats, the message window for the notices, scripted keys and mouse
// over the test data folder's rectangles (screen 5), the sound front end's
// cues and the system file under a private user folder.
#include "menu/medal_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlock_tables.h"
#include "game/progress/unlocks.h"
#include "game/save/save_requests.h"
#include "game/save/save_system.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "platform/core/achievement_store.h"
#include "support/flag_table_rig.h"
#include "support/fnm_writer.h"
#include "support/medal_writer.h"
#include "support/name_key.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "system/achievements.h"
#include "system/files/file_io.h"
#include "system/name_hash.h"
#include "ui/menu_assets.h"
#include "ui/message_window_fixture.h"
#include "ui/ui_data_folder.h"

namespace qv::test {
namespace {

// Drives the medal grid and its set page frame by frame with scripted input, then checks cursor,
// flags, notices, cues and saves. The fixture builds the whole surrounding state, and OpenPage or
// OpenGrid selects which of the two objects Step moves. Run turns a list of actions into key
// presses and clicks, each of which goes through Step, so input, page, system save and message
// window advance together. The table-driven tests release, initialise and bind the object again
// after each case, since all cases share one fixture.
constexpr int32_t kKeyUpward = qv::platform::kKeyUp;
constexpr int32_t kKeyDownward = qv::platform::kKeyDown;

// Builds the flag name of a taken mark with both numbers padded to two digits: set 3, row 1 gives
// "meda_pop03_01".
std::string PopName(int set, int row) {
  char name[32];
  std::snprintf(name, sizeof name, "meda_pop%02d_%02d", set, row);
  return name;
}

// The picture the row's medal part shows, -1 for none.
int MedalPattern(CGame3DUi_Cat& layer, int row) {
  ModelInstance* m = layer.GetRowModel(row);
  // A row without a model gives -2, so it can't pass for a model that merely shows no picture
  // (-1).
  if (m == nullptr) return -2;
  for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i) {
    const ModelInstance::MaterialPlace& place = m->GetMaterialPlace(i);
    // Places are matched by the hash of their name, and the first match decides the result.
    if (place.name_hash == HashName("QZX7_big_medal")) return place.number;
  }
  return -1;
}

enum class Act {
  kUp,
  kDown,
  kLeft,
  kRight,
  kPrev,
  kNext,
  kDecide,
  kCancel,
  kClick,
  kHover,
  kCloseNotice,
  kWait
};
// The rect is an index into TestMedalRects and matters only to kClick and kHover; the key actions
// leave it at 0.
struct Action {
  Act act;
  int rect = 0;
};
constexpr Action U{Act::kUp}, D{Act::kDown}, L{Act::kLeft}, R{Act::kRight}, Prev{Act::kPrev},
    Next{Act::kNext}, Dec{Act::kDecide}, Can{Act::kCancel}, Close{Act::kCloseNotice}, Wait{Act::kWait};
// The index counts from 0, so ClickOn(3) lands on the fourth rectangle, reward_04.
constexpr Action ClickOn(int rect) { return {Act::kClick, rect}; }

class MedalPagesTest : public MessageWinTest {
 protected:
  // The order matters: file access and the save system come first, then the package and its file
  // table, then texts and flags, and the menu objects last. An ASSERT that fails leaves the rest
  // undone, and TearDown has to cope with that.
  void SetUp() override {
    MessageWinTest::SetUp();
    if (HasFatalFailure()) return;
    CFileIO::Init();
    ResetSystemData();
    ResetGameData(0);
    InitSaveSystem();
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/setup.cat", BuildMedalSetupPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"SETUP", "", "", "SETUP", "ui/setup.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    InitTextTables();
    for (int kind : {1, 13, 16, 17}) {
      std::vector<TextEntry> entries;
      for (const TestText& t : TestMedalTexts()) {
        if (t.kind == kind) entries.push_back({NameKey(t.label), t.text});
      }
      // Each text kind keeps its bytes in its own slot of a member array, so they outlive SetUp
      // and a test can replace one kind without touching the others.
      texts_[kind] = BuildTextTable(entries);
      ASSERT_TRUE(BindTextTable(kind, texts_[kind].data(), static_cast<int32_t>(texts_[kind].size())));
    }

    std::vector<FlagRowPlan> flags;
    for (int s = 0; s < kMedalSets; ++s) {
      // Five marks are named for each set, even where a set has fewer rewards, so the tests can
      // clear and query rows 0 to 4 without asking how many rows exist.
      for (int k = 0; k < 5; ++k) flags.push_back({0, 0, PopName(s, k)});
    }
    for (const WeaponRow& w : kWeaponTable) flags.push_back({0, 0, w.name});
    for (const MedalRewardRow& r : kMedalRewardTable) flags.push_back({0, 0, r.name});
    for (const char* cheat :
         {"CheatHenshin", "CheatMuteki", "CheatTeppeki", "CheatAtkKill", "CheatExe", "CheatSkill"}) {
      flags.push_back({0, 2, cheat});
    }
    flag_table_.emplace(flags);
    MarkTutorialSeen(11);

    const std::pair<int, int32_t> keys[] = {{2, kKeyUpward}, {4, kKeyDownward}};
    for (const auto& k : keys) {
      // One key in the first slot and zeros in the other three, so each of the two actions answers
      // to a single key.
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    // Readiness is checked only after the store, the layer above it and one round of callbacks
    // have run, in that order. The completion tests need the layer ready to see the achievement
    // granted.
    ASSERT_TRUE(AreAchievementsReady());
    GetSysSaveRequest()->Prepare(kSysPartWhole);

    CSetupMenuMedalCollection_Grandchild::Construct();
    CSetupMenuMedalCollection::Construct();
    grid_ = GetSetupMedalCollection();
    page_ = GetSetupMedalSetPage();
    // Only the collection is initialised, loaded and bound here, yet the last check below expects
    // a row model on the set page: the collection's calls carry the page with them.
    grid_->Init();
    LoadSetupUiAsset();
    grid_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    BuildSetupUiAsset();
    grid_->Bind();
    ASSERT_NE(grid_->GetLayer().GetRowModel(0), nullptr);
    ASSERT_NE(page_->GetLayer().GetRowModel(10), nullptr);
  }

  void TearDown() override {
    // The pointer is null when SetUp stopped before the objects were constructed. The objects go
    // first, then the package, flags and texts that they were bound over.
    if (grid_ != nullptr) grid_->Release();
    CSetupMenuMedalCollection::Destroy();
    CSetupMenuMedalCollection_Grandchild::Destroy();
    ReleaseSetupUiAsset();
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    flag_table_.reset();
    ReleaseTextTables();
    ResetSessionState();
    rig_.reset();
    LeaveUiDataFolder();
    InitSaveSystem();
    CFileIO::Term();
    MessageWinTest::TearDown();
  }

  // One frame of the owner and the system task; `page` drives the set page
  // alone, else the collection.
  void Step() {
    // Input is polled first so that the page sees this frame's keys. The save request and the
    // message window move after the page, so whatever the page starts in a frame is picked up
    // within the same Step.
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    if (drive_page_) {
      page_->Move();
      page_->Update(1.0f);
    } else {
      grid_->Move();
      grid_->Update(1.0f);
    }
    CSysSaveRequest* save = GetSysSaveRequest();
    // Counts entries into state 0, not frames spent there: a request that stays in state 0 for
    // three frames adds one. The look comes before Update, which could move the request on and
    // hide the start.
    if (save->GetState() == 0 && !save_seen_) ++save_starts_;
    save_seen_ = save->GetState() == 0;
    // While held, the request is never advanced, so a started save stays busy for as long as a
    // test wants.
    if (!hold_save_) save->Update();
    MoveMessageWin();
    CaughtGlyphs().clear();
    DrawMessageWin();
    // The glyphs are cleared before each draw, so this takes the text of one frame only. A frame
    // without glyphs leaves the last shown text in place.
    if (!CaughtGlyphs().empty()) shown_ = Shown();
    CollectCues();
    SoundEngineUpdate();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // One frame down and one frame up, so two presses of the same key in a row count as two and not
  // as one long hold.
  void Press(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }
  // The pointer rests on the rectangle for a frame before the button goes down, so the press falls
  // on an item already under the cursor.
  void Click(int rect_index) {
    MoveCursorOnto(TestMedalRects()[static_cast<size_t>(rect_index)].name);
    Step();
    input_.SetMouseButton(0, true);
    Step();
    input_.SetMouseButton(0, false);
    Step();
  }
  void CloseNotice() {
    // The notice may open some frames after the action that causes it, so this waits for it first
    // and fails if none comes.
    for (int n = 0; n < kFrameLimit && IsMessageWinClosed(); ++n) Step();
    ASSERT_FALSE(IsMessageWinClosed()) << "no notice";
    // One press at a time, and frames until the window has closed: a
    // notice that opens right after it must not take the next press.
    for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) {
      input_.PressKey(kKeyDecide);
      Step();
      input_.ReleaseKey(kKeyDecide);
      for (int m = 0; m < 30 && !IsMessageWinClosed(); ++m) Step();
    }
    ASSERT_TRUE(IsMessageWinClosed());
    // Two more frames let the page notice that the window has closed and act on it, which may open
    // a further notice.
    Steps(2);
  }
  // Plays the actions in order. A notice that fails to open or close ends the script at that
  // point. Callers whose script holds Close wrap the call, because a fatal failure here would not
  // stop the test itself.
  void Run(const std::vector<Action>& script) {
    for (const Action& a : script) {
      switch (a.act) {
        case Act::kUp:
          Press(kKeyUpward);
          break;
        case Act::kDown:
          Press(kKeyDownward);
          break;
        case Act::kLeft:
          Press(kKeyGoLeft);
          break;
        case Act::kRight:
          Press(kKeyGoRight);
          break;
        case Act::kPrev:
          Press(kKeyPrevious);
          break;
        case Act::kNext:
          Press(kKeyNext);
          break;
        case Act::kDecide:
          Press(kKeyDecide);
          break;
        case Act::kCancel:
          Press(kKeyCancel);
          break;
        case Act::kClick:
          Click(a.rect);
          break;
        case Act::kHover:
          MoveCursorOnto(TestMedalRects()[static_cast<size_t>(a.rect)].name);
          Step();
          break;
        case Act::kWait:
          Steps(12);
          break;
        case Act::kCloseNotice:
          ASSERT_NO_FATAL_FAILURE(CloseNotice());
          break;
      }
    }
  }

  // The set page alone, opened on a set and run until it takes input.
  void OpenPage(int set, uint8_t in_stage = 0) {
    // Takes the pointer away from wherever an earlier click left it, so that it doesn't choose a
    // row by itself.
    MoveCursorTo(10.0f, 10.0f);
    drive_page_ = true;
    // As inside the collection: the left button does not act as decide.
    SetPointerClickMasked(1);
    page_->SetCharacters(in_stage, 0, 0);
    // The set is chosen before Open, and the loop then runs frames until step 2, the step in which
    // the page takes input.
    page_->SetSetIndex(set);
    page_->Open();
    for (int n = 0; n < kFrameLimit && page_->GetStep() != 2; ++n) Step();
    ASSERT_EQ(page_->GetStep(), 2);
    Step();
    // Drops the cues of the opening, so that Heard answers only for what the script did.
    ClearCues();
  }

  // The collection, opened and run until it takes input.
  void OpenGrid() {
    MoveCursorTo(10.0f, 10.0f);
    drive_page_ = false;
    grid_->SetCharacters(0, 0, 0);
    grid_->Open();
    for (int n = 0; n < kFrameLimit && grid_->GetStep() != 2; ++n) Step();
    ASSERT_EQ(grid_->GetStep(), 2);
    Step();
    ClearCues();
  }

  // Compares the whole cue name against the cues gathered since the last ClearCues.
  bool Heard(const char* cue) const { return std::find(cues_.begin(), cues_.end(), cue) != cues_.end(); }

  TempFolder folder_;
  ScopedUserDataHome home_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledFlagTable> flag_table_;
  std::vector<uint8_t> texts_[kTextKindCount];
  CSetupMenuMedalCollection* grid_ = nullptr;
  CSetupMenuMedalCollection_Grandchild* page_ = nullptr;
  // True sends the frames of Step to the set page alone, false to the collection.
  bool drive_page_ = false;
  bool hold_save_ = false;
  bool save_seen_ = false;
  // Number of saves seen to start. It is never set back within a test, so checks compare it with
  // the running total.
  int save_starts_ = 0;
  std::string shown_;
};

// ------------------------------------------------------------- taking rewards

TEST_F(MedalPagesTest, TakingRewardsByCounterFlagsAndPlace) {
  // The two lists hold row numbers from 0. Rows in taken_before have only their mark set, without
  // the weapon or accessory behind it.
  struct Case {
    const char* what;
    int set;
    int count;
    std::vector<int> taken_before;
    uint8_t in_stage;
    std::vector<Action> script;
    std::vector<int> taken_after;
    std::string notice;  // the notice shown last ("" none)
    bool cancel;         // "CANCEL" heard
  };
  // Reward numbers run on from set to set: set 0 holds 0 to 4, so rows 1 and 2 of set 1 are
  // rewards 6 and 7 with notices P006 and P007. A successful Dec opens a notice that must be
  // closed before D can move the cursor, hence the Dec, Close, D chains.
  const Case cases[] = {
      {"set 29: one medal takes its only reward", 29, 1, {}, 0, {Dec}, {0}, "P121", false},
      {"set 0 at 999: all five, the last at 999",
       0,
       999,
       {},
       0,
       {Dec, Close, D, Dec, Close, D, Dec, Close, D, Dec, Close, D, Dec},
       {0, 1, 2, 3, 4},
       "P004",
       false},
      {"set 24 at 49: the first (10) but not the second (50)",
       24,
       49,
       {},
       0,
       {Dec, Close, D, Dec},
       {0},
       "P106",
       true},
      {"set 1, row 2 is reward 7", 1, 300, {}, 0, {D, D, Dec}, {2}, "P007", false},
      {"a taken reward cannot be taken again", 29, 5, {0}, 0, {Dec}, {0}, "", true},
      {"nothing below the first threshold", 3, 99, {}, 0, {Dec}, {}, "", true},
      {"in a stage every decide is refused with its notice", 0, 999, {}, 1, {Dec}, {}, "DEAD", false},
      {"a click on a row takes it", 1, 300, {}, 0, {ClickOn(1)}, {1}, "P006", false},
      {"a click on reward_04 of a three-reward set does nothing", 1, 300, {}, 0, {ClickOn(3)}, {}, "", false},
      {"the cursor wraps from the first row to the last", 1, 300, {}, 0, {U, Dec}, {2}, "P007", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetGameData(0);
    for (int s = 0; s < kMedalSets; ++s) {
      // Marks, weapons and accessories live in the flag table and are cleared one by one, so
      // nothing granted in an earlier case can satisfy a later one. The marks of taken_before and
      // the count are written after that.
      for (int k = 0; k < 5; ++k) SetFlagValue(PopName(s, k).c_str(), 0);
    }
    for (const WeaponRow& w : kWeaponTable) SetFlagValue(w.name, 0);
    for (const MedalRewardRow& r : kMedalRewardTable) SetFlagValue(r.name, 0);
    for (int k : c.taken_before) SetMedalPopupShown(c.set, k);
    SetMedalCount(c.set, c.count);
    shown_.clear();
    ASSERT_NO_FATAL_FAILURE(OpenPage(c.set, c.in_stage));
    ASSERT_NO_FATAL_FAILURE(Run(c.script));
    Steps(2);

    EXPECT_EQ(GetMedalCount(c.set), c.count) << "the counter keeps its value";
    for (int k = 0; k < 5; ++k) {
      const bool taken = std::find(c.taken_after.begin(), c.taken_after.end(), k) != c.taken_after.end();
      EXPECT_EQ(IsMedalPopupShown(c.set, k), taken) << "row " << k;
      // True only for rows taken during this case. With set 29 and row 0 taken beforehand, the
      // mark is set but `now` is false, so the reward flags must still be 0: a second decide
      // grants nothing.
      const bool now =
          taken && std::find(c.taken_before.begin(), c.taken_before.end(), k) == c.taken_before.end();
      // Exactly the weapons and accessories of this set and level.
      for (const WeaponRow& w : kWeaponTable) {
        // The table counts reward rows from 1 and k counts from 0, so row 2 on the page matches
        // reward_row 3. Fixed entries are skipped, as no medal reward grants them.
        if (w.fixed || w.medal_set != c.set || w.reward_row != k + 1) continue;
        EXPECT_EQ(GetFlagValue(w.name) != 0, now) << w.name;
      }
      for (const MedalRewardRow& r : kMedalRewardTable) {
        if (r.fixed || r.medal_set != c.set || r.reward_row != k + 1) continue;
        EXPECT_EQ(GetFlagValue(r.name) != 0, now) << r.name;
      }
    }
    const std::string notice = c.in_stage != 0 ? page_->GetRefusalNotice() : page_->GetRewardNotice();
    EXPECT_EQ(notice, c.notice);
    EXPECT_EQ(Heard("CANCEL"), c.cancel);
    // A notice left open would take the first key press of the next case.
    if (!IsMessageWinClosed()) {
      ASSERT_NO_FATAL_FAILURE(CloseNotice());
    }
    page_->Release();
    page_->Init();
    page_->Bind();
  }
}

TEST_F(MedalPagesTest, TheTakenRowPlaysItsTakenClipOnceTheNoticeHasClosed) {
  SetMedalCount(1, 60);
  ASSERT_NO_FATAL_FAILURE(OpenPage(1));
  Run({Dec});
  EXPECT_TRUE(page_->IsTakenPending());
  EXPECT_EQ(page_->GetTakenRow(), 0);
  // Three frames without a key leave the notice up, which shows that the pending clip waits for
  // the window and not for a number of frames.
  Steps(3);
  EXPECT_TRUE(page_->IsTakenPending()) << "the notice still shows";
  ASSERT_NO_FATAL_FAILURE(CloseNotice());
  EXPECT_FALSE(page_->IsTakenPending());
}

// ------------------------------------------------------------- other sets

TEST_F(MedalPagesTest, PreviousAndNextSetsStepOverSetsWithoutMedals) {
  struct Case {
    const char* what;
    std::vector<int> with_medals;
    int start;
    std::vector<Action> script;
    int set;
  };
  // With medals in 3, 10 and 27, prev from 3 passes 2, 1, 0, 29 and 28 and stops at 27, and a
  // second prev stops at 10. With medals in set 5 alone, the search comes round to the set it
  // started from.
  const Case cases[] = {
      {"prev from the first set with medals wraps past 0 to the last", {3, 10, 27}, 3, {Prev}, 27},
      {"next from the last wraps past 29 to the first", {3, 10, 27}, 27, {Next}, 3},
      {"next skips sets without medals", {3, 10, 27}, 3, {Next}, 10},
      {"prev twice", {3, 10, 27}, 3, {Prev, Prev}, 10},
      {"only one set with medals: prev stays", {5}, 5, {Prev}, 5},
      {"only one set with medals: next stays", {5}, 5, {Next}, 5},
      {"the page shows a set without medals: prev finds one", {12}, 0, {Prev}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetGameData(0);
    for (int s : c.with_medals) SetMedalCount(s, 20);
    ASSERT_NO_FATAL_FAILURE(OpenPage(c.start));
    // The cursor off row 0, so that the refresh shows.
    Run({D});
    ASSERT_EQ(page_->GetCursor(), 1);
    ClearCues();
    Run(c.script);
    EXPECT_EQ(page_->GetSetIndex(), c.set);
    // Holds for the single-set cases too: the cue plays and the cursor returns to row 0 although
    // the set stays the same.
    EXPECT_TRUE(Heard("WND_PAGE"));
    EXPECT_EQ(page_->GetCursor(), 0) << "refreshed";
    EXPECT_EQ(page_->GetMedalCount(), GetMedalCount(c.set));
    EXPECT_EQ(page_->GetRewardCount(), MedalTextRows(c.set));
    page_->Release();
    page_->Init();
    page_->Bind();
  }
}

// ------------------------------------------------------------- completion

TEST_F(MedalPagesTest, TheRewardThatCompletesTheCollectionGrantsTheAchievementThenTheCheat) {
  // Every weapon and accessory owned but those of set 5, level 3.
  const int set = 5, row = 2;
  // Guards the test's own premise. If the table tied no weapon to this reward, nothing would be
  // known to be missing and taking it might complete nothing.
  bool keyed = false;
  for (const WeaponRow& w : kWeaponTable) {
    // Row 2 on the page is reward_row 3 in the tables. Every other weapon is marked as owned, so
    // this one reward closes the collection.
    const bool held_back = !w.fixed && w.medal_set == set && w.reward_row == row + 1;
    keyed = keyed || held_back;
    SetFlagValue(w.name, held_back ? 0 : 1);
  }
  for (const MedalRewardRow& r : kMedalRewardTable) {
    const bool held_back = !r.fixed && r.medal_set == set && r.reward_row == row + 1;
    SetFlagValue(r.name, held_back ? 0 : 1);
  }
  ASSERT_TRUE(keyed) << "the table keys a weapon to that reward";
  ASSERT_FALSE(IsMedalCollectionComplete());
  SetMedalCount(set, 999);
  // Resolved through the private user home, so the later read finds the file this test wrote and
  // not a real save.
  const std::string system_file = [&] {
    char name[64];
    EXPECT_TRUE(GetSaveFileName(kSystemFileIndex, name, sizeof name));
    return home_.UserPath(name);
  }();

  ASSERT_NO_FATAL_FAILURE(OpenPage(set));
  EXPECT_FALSE(IsAchievementUnlocked(kMedalCompleteAchievement));
  // Two steps down put the cursor on row 2, and the count of 999 allows the reward.
  Run({D, D, Dec});
  EXPECT_TRUE(IsMedalCollectionComplete());
  EXPECT_TRUE(IsAchievementUnlocked(kMedalCompleteAchievement)) << "at once";
  EXPECT_FALSE(IsCheatUnlocked(kMedalCompleteCheat)) << "not while the reward notice shows";
  // The cheat and its save wait until the reward notice has closed, so at this point only the
  // achievement has been granted.
  EXPECT_EQ(save_starts_, 0);

  ASSERT_NO_FATAL_FAILURE(CloseNotice());
  EXPECT_TRUE(IsCheatUnlocked(kMedalCompleteCheat));
  EXPECT_EQ(std::string(page_->GetCheatNotice()), "ACE");
  // Closing the first notice has already opened the second, so the window counts as open again
  // here.
  EXPECT_FALSE(IsMessageWinClosed()) << "its own notice";
  EXPECT_EQ(save_starts_, 1);
  ASSERT_NO_FATAL_FAILURE(CloseNotice());
  // Gives the save enough frames to run to its end before the file is read.
  Steps(20);
  EXPECT_TRUE(GetSysSaveRequest()->IsIdle());
  EXPECT_FALSE(ReadBytes(system_file).empty()) << "the system file written";

  // A later opening: neither again.
  page_->Release();
  page_->Init();
  page_->Bind();
  // The cheat is now unlocked, so opening again must bring neither a notice nor a second save,
  // although the collection is still complete.
  ASSERT_NO_FATAL_FAILURE(OpenPage(set));
  Steps(5);
  EXPECT_TRUE(IsMessageWinClosed());
  EXPECT_EQ(save_starts_, 1);
}

TEST_F(MedalPagesTest, OpeningWithAFullCollectionUnlocksTheCheatOnce) {
  for (const WeaponRow& w : kWeaponTable) SetFlagValue(w.name, 1);
  for (const MedalRewardRow& r : kMedalRewardTable) SetFlagValue(r.name, 1);
  SetMedalCount(0, 1);
  // Opens the page by hand instead of through OpenPage, because the next checks look at the state
  // right after Open, before a single frame has run.
  drive_page_ = true;
  page_->SetSetIndex(0);
  page_->Open();
  EXPECT_TRUE(IsAchievementUnlocked(kMedalCompleteAchievement));
  EXPECT_TRUE(IsCheatUnlocked(kMedalCompleteCheat));
  Step();
  EXPECT_EQ(save_starts_, 1);
  ASSERT_NO_FATAL_FAILURE(CloseNotice());
  // Opened a second time without a release: the unlocked cheat alone has to keep the notice and
  // the save from coming back.
  page_->Open();
  Steps(3);
  EXPECT_TRUE(IsMessageWinClosed());
  EXPECT_EQ(save_starts_, 1);
}

// ------------------------------------------------------------- collection

TEST_F(MedalPagesTest, TheGridsCursorScrollsWrapsOpensAndComesBack) {
  struct Grid {
    int row, column, top, bottom;
    bool operator==(const Grid&) const = default;
  };
  struct Case {
    const char* what;
    std::vector<int> with_medals;
    std::vector<Action> script;
    // A negative value means that the case doesn't touch the bar.
    float bar_hold = -1.0f;  // a place on the bar held, 0 top .. 1 bottom
    Grid grid;
    int phase = 0;
    bool cancel = false;
  };
  // The grid has six rows of five cells and shows two rows at a time. From row 0, one D reaches
  // row 1 with rows 0 and 1 still shown, and the second moves the view to rows 1 and 2. In the
  // last case prev goes from set 0 round to 27, which is row 5, column 2 (5 * 5 + 2).
  const Case cases[] = {
      {"up from the top row: row 5, rows 4 and 5 shown", {}, {U}, -1.0f, {5, 0, 4, 5}},
      {"down from row 5: row 0, rows 0 and 1 shown", {}, {U, D}, -1.0f, {0, 0, 0, 1}},
      {"down scrolls one row at a time", {}, {D, D}, -1.0f, {2, 0, 1, 2}},
      {"left from column 0: column 4 of the same row", {}, {D, L}, -1.0f, {1, 4, 0, 1}},
      {"right from column 4: column 0", {}, {L, R}, -1.0f, {0, 0, 0, 1}},
      {"the bar held below two thirds: rows 4 and 5", {}, {}, 0.8f, {4, 0, 4, 5}},
      {"the bar held at a third: rows 2 and 3", {}, {}, 0.34f, {2, 0, 2, 3}},
      {"a set without medals never opens", {1}, {Dec}, -1.0f, {0, 0, 0, 1}, 0, true},
      {"a set with medals opens its page", {0}, {Dec}, -1.0f, {0, 0, 0, 1}, 1},
      {"back from the page on its last set: the grid follows",
       {0, 27},
       {Dec, Wait, Prev, Can},
       -1.0f,
       {5, 2, 4, 5},
       0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetGameData(0);
    for (int s : c.with_medals) SetMedalCount(s, 30);
    ASSERT_NO_FATAL_FAILURE(OpenGrid());
    ASSERT_NO_FATAL_FAILURE(Run(c.script));
    if (c.bar_hold >= 0.0f) {
      // The bar is the last entry of the rectangle list. A hold of 0.34 presses about a third of
      // the way down its height, at the middle of its width.
      const TestPointerRect& bar = TestMedalRects().back();
      MoveCursorTo(bar.x + bar.width / 2, bar.y + bar.height * c.bar_hold);
      Step();
      input_.SetMouseButton(0, true);
      Steps(2);
      input_.SetMouseButton(0, false);
      Step();
    }
    // Back from the page: frames until its out clip has ended.
    for (int n = 0; n < kFrameLimit && grid_->GetPhase() == 1 && c.phase == 0; ++n) Step();
    // Read only after the page has gone where the case expects phase 0. A case that expects phase
    // 1 skips the wait, since its page is meant to stay open.
    const Grid got{grid_->GetCursorRow(), grid_->GetCursorColumn(), grid_->GetTopRow(),
                   grid_->GetBottomRow()};
    EXPECT_EQ(got, c.grid) << got.row << "," << got.column << " top " << got.top << " bottom " << got.bottom;
    EXPECT_EQ(grid_->GetSelectedSet(), c.grid.row * 5 + c.grid.column);
    EXPECT_EQ(grid_->GetPhase(), c.phase);
    EXPECT_EQ(Heard("CANCEL"), c.cancel);
    EXPECT_EQ(grid_->GetScrollBar().GetPos(), 0) << "drawn only";
    grid_->Release();
    grid_->Init();
    grid_->Bind();
  }
}

TEST_F(MedalPagesTest, TheGridNamesItsSetsFromTheTextsAndReadsTheCountersAtOpening) {
  SetMedalCount(4, 12);
  ASSERT_NO_FATAL_FAILURE(OpenGrid());
  EXPECT_STREQ(grid_->GetSetName(4), "E04 MEDAL");
  EXPECT_STREQ(grid_->GetSetInfo(4), "E04 INFO");
  EXPECT_EQ(grid_->GetOpenedCount(4), 12);
  // Row model 0 is not a cell, so the model of cell n is 1 + n.
  EXPECT_EQ(MedalPattern(grid_->GetLayer(), 1 + 4), 4) << "set 4's picture on its cell";
  EXPECT_EQ(MedalPattern(grid_->GetLayer(), 1 + 3), -1) << "no picture without medals";
  // A counter that changes later does not open a set the grid saw empty,
  // but the pictures of a scroll show the counters as they are then.
  SetMedalCount(0, 5);
  SetMedalCount(27, 5);
  // Set 0 had no medals when the grid opened, so decide is still refused although its counter now
  // stands at 5.
  Run({Dec});
  EXPECT_EQ(grid_->GetPhase(), 0);
  EXPECT_TRUE(Heard("CANCEL"));
  Run({U});
  // Up from row 0 wraps to row 5 with rows 4 and 5 shown. Cell 7 is the third of the lower row,
  // and 4 * 5 + 7 gives set 27, whose new counter brings its picture.
  EXPECT_EQ(grid_->GetCellSet(7), 27);
  EXPECT_EQ(MedalPattern(grid_->GetLayer(), 1 + 7), 27);
}

TEST_F(MedalPagesTest, NothingMovesWhileASystemSaveRuns) {
  ASSERT_NO_FATAL_FAILURE(OpenGrid());
  hold_save_ = true;
  CSysSaveRequest* save = GetSysSaveRequest();
  save->Prepare(kSysPartCheatFlags);
  // The flag changes after Prepare, so StartIfChanged finds a difference and starts a save. Step
  // was told beforehand not to advance it.
  SetCheatUnlocked(3, 1);
  ASSERT_TRUE(save->StartIfChanged());
  Run({D, R});
  EXPECT_EQ(grid_->GetCursorRow(), 0);
  EXPECT_EQ(grid_->GetCursorColumn(), 0);
  hold_save_ = false;
  Steps(20);
  ASSERT_TRUE(save->IsIdle());
  // The same key that did nothing during the save now moves the cursor, so it was the save that
  // held the grid back.
  Run({D});
  EXPECT_EQ(grid_->GetCursorRow(), 1);
}

TEST_F(MedalPagesTest, ThePauseMenuRunsTheCollectionInAStageWhereEveryRewardIsRefused) {
  SetMedalCount(0, 999);
  FlowSetupSubMenu* port = GetSetupMedalSubMenu();
  MoveCursorTo(10.0f, 10.0f);
  drive_page_ = false;
  // Opens the collection through the sub-menu port and not through OpenGrid, so the in-stage
  // refusal has to come from the port's own opening.
  port->Open();
  for (int n = 0; n < kFrameLimit && grid_->GetStep() != 2; ++n) Step();
  ASSERT_EQ(grid_->GetStep(), 2);
  EXPECT_NE(port->GetEndState(), FlowSetupSubMenu::kEnded);
  // The first decide opens the page of set 0 and the wait lets it finish opening. Only the next
  // decide is aimed at a reward.
  Run({Dec, Wait});
  ASSERT_EQ(grid_->GetPhase(), 1);
  Run({Dec});
  EXPECT_EQ(std::string(page_->GetRefusalNotice()), "DEAD");
  ASSERT_NO_FATAL_FAILURE(CloseNotice());
  EXPECT_FALSE(IsMedalPopupShown(0, 0));
  // This cancel leaves the set page. The frames after it wait for the grid to take over again, and
  // the second cancel closes the collection, after which the port reports its end.
  Run({Can});
  for (int n = 0; n < kFrameLimit && grid_->GetPhase() == 1; ++n) Step();
  Run({Can});
  for (int n = 0; n < kFrameLimit && port->GetEndState() != FlowSetupSubMenu::kEnded; ++n) Step();
  EXPECT_EQ(port->GetEndState(), FlowSetupSubMenu::kEnded);
}

// ------------------------------------------------------------- bad texts

TEST_F(MedalPagesTest, LongTextsAreCutOnACharacterBoundaryAndMissingOnesAreEmpty) {
  // Enemy name 0 of 70 bytes whose 63rd byte starts a two-byte character;
  // set 1 without a name.
  std::string long_name(62, 'A');
  // The pair fills bytes 63 and 64, and six more make 70. A plain cut after 63 bytes would keep
  // the first half of the character, so the name has to end at 62.
  long_name += "\x82\xA0";
  long_name += std::string(6, 'B');
  // A single entry under the label gives only set 0 a name. The other sets show what a missing
  // name leaves.
  std::vector<TextEntry> entries = {{NameKey("MEDAL_ENEMY_NAME"), long_name}};
  texts_[13] = BuildTextTable(entries);
  ASSERT_TRUE(BindTextTable(13, texts_[13].data(), static_cast<int32_t>(texts_[13].size())));
  ASSERT_NO_FATAL_FAILURE(OpenGrid());
  EXPECT_EQ(std::string(grid_->GetSetName(0)), std::string(62, 'A')) << "the cut character is left out";
  // With the name missing, only the shared ending with its leading space remains.
  EXPECT_EQ(std::string(grid_->GetSetName(1)), " MEDAL");
  EXPECT_EQ(std::string(grid_->GetSetInfo(1)), " INFO");
  // The page of a set whose row texts are missing: empty rows.
  page_->SetSetIndex(3);
  // Refreshed directly without opening the page, which is enough to fill the row texts.
  page_->RefreshPage();
  EXPECT_STREQ(page_->GetRowText(0), "");
}

TEST_F(MedalPagesTest, ARewardNumberPastTheNoticeTableShowsAnEmptyNoticeAndStillTakesTheReward) {
  // Entries that share a label are told apart by their position, so this table answers for rewards
  // 0 and 1 only. The reward of set 29 is number 121, far past its end.
  std::vector<TextEntry> entries = {{NameKey("MEDAL_POP"), "P000"}, {NameKey("MEDAL_POP"), "P001"}};
  texts_[16] = BuildTextTable(entries);
  ASSERT_TRUE(BindTextTable(16, texts_[16].data(), static_cast<int32_t>(texts_[16].size())));
  SetMedalCount(29, 1);
  ASSERT_NO_FATAL_FAILURE(OpenPage(29));
  Run({Dec});
  EXPECT_STREQ(page_->GetRewardNotice(), "");
  EXPECT_TRUE(IsMedalPopupShown(29, 0));
  // CloseNotice fails when no window opens, so this also proves that the empty notice is really
  // shown.
  ASSERT_NO_FATAL_FAILURE(CloseNotice());
}

}  // namespace
}  // namespace qv::test
