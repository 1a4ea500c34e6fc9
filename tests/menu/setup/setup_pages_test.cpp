// The skill list and the partner-rank page on the null device, over the
// set-up pages writer's package loaded through the loader, texts of our
// own, pair counters written into the progress record, voice scripts of
// our own for voice player B, scripted keys and mouse over the test data
// folder's rectangles (screen 4), the message window for the notice and
// the sound front end's cues and voices.
#include "menu/setup/setup_pages.h"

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
#include "game/save/save_system.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "menu/char_sel_menu.h"
#include "menu/menu_hooks.h"
#include "menu/setup/setup_layouts.h"
#include "platform/core/achievement_store.h"
#include "sound/voice/voice_sequence.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/setup_pages_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "system/achievements.h"
#include "system/files/file_io.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"
#include "ui/menu_assets.h"
#include "ui/message_window_fixture.h"
#include "ui/ui_data_folder.h"

namespace qv::test {
namespace {

constexpr int32_t kKeyUpward = qv::platform::kKeyUp;
constexpr int32_t kKeyDownward = qv::platform::kKeyDown;
constexpr int32_t kKeyReplay = qv::platform::kKeyW;  // 0x100
constexpr int32_t kKeyForm = qv::platform::kKeyE;    // 0x800

// The lead_form_id hook is a lambda without captures, so the value it returns has to live outside
// the fixture. SetUp puts it back to 0, and a test may change it at any time without setting the
// hooks again.
int g_lead_form = 0;

// The pattern a part of a row shows, -1 for none.
int Pattern(CGame3DUi_Cat& layer, int row, const char* part) {
  ModelInstance* m = layer.GetRowModel(row);
  // A row without a model gives -2, so a failed check tells a missing row from a part that the
  // row's model does not have.
  if (m == nullptr) return -2;
  for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i) {
    const ModelInstance::MaterialPlace& place = m->GetMaterialPlace(i);
    // Parts are matched by the hash of their name, and the first material place that matches
    // decides the result.
    if (place.name_hash == HashName(part)) return place.number;
  }
  return -1;
}

// Holds for one-digit ids only: 7 gives "Name 07". The help line tests expect these exact strings.
std::string NameOf(int c) { return "Name 0" + std::to_string(c); }

// Counter values that give ranks 1..10.
constexpr int kCounterOfRank[11] = {0, 0, 3, 6, 9, 12, 15, 18, 20, 22, 25};

// Written into the progress record's pair counters.
void SetRank(int a, int b, int rank) {
  // The rank indexes the table directly, so it must lie in 0..10. Rank 3 writes counter 6 and rank
  // 10 writes 25; entry 0 only fills the place before rank 1.
  GetGameDataBlock()->pair_values[GetPairIndex(a, b)] = kCounterOfRank[rank];
}

// A new game's record with every pair counter 0.
void ClearPairs() {
  ResetGameData(0);
  // Cleared after the reset, so that no test depends on the counters a new record starts with. A
  // test sets its ranks after this call, as they would be lost otherwise.
  for (int32_t& counter : GetGameDataBlock()->pair_values) counter = 0;
}

// Drives both pages through one frame function; drive_amity_ picks the page that gets the frame.
// State is compared with the pictures by reading pattern numbers from the layer's row models.
// Ranks and party are set before a page is opened.
class SetupPagesTest : public MessageWinTest {
 protected:
  void SetUp() override {
    MessageWinTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before anything is built on top of it.
    if (HasFatalFailure()) return;
    CFileIO::Init();
    ResetSystemData();
    ClearPairs();
    InitSaveSystem();
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/setup.cat", BuildSetupPagesPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"SETUP", "", "", "SETUP", "ui/setup.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    // The database entry SETUP leads to the package file written just above, so both must be in
    // place before LoadSetupUiAsset is called further down.
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    InitTextTables();
    names_.clear();
    // All ten names are in the vector before any c_str() is taken below; a later push_back could
    // move the strings and leave the entries with dead pointers.
    for (int c = 0; c < 10; ++c) names_.push_back(NameOf(c));
    for (int kind : {0, 1}) {
      std::vector<TextEntry> entries;
      // Table 0 gets the character names under the labels n00 to n09 and then its share of the
      // test texts; table 1 gets test texts only.
      if (kind == 0) {
        for (int c = 0; c < 10; ++c) {
          char label[8];
          std::snprintf(label, sizeof label, "n%02d", c);
          entries.push_back({NameKey(label), names_[static_cast<size_t>(c)].c_str()});
        }
      }
      for (const TestText& t : TestSetupPagesTexts()) {
        if (t.kind == kind) entries.push_back({NameKey(t.label), t.text});
      }
      // The bytes are kept in the fixture, since the test of the cut help lines binds table 0 to
      // them again after using tables of its own.
      texts_[kind] = BuildTextTable(entries);
      ASSERT_TRUE(BindTextTable(kind, texts_[kind].data(), static_cast<int32_t>(texts_[kind].size())));
    }
    MarkTutorialSeen(9);
    MarkTutorialSeen(10);

    // The first number is the action, whose bit in the menu buttons is 1 shifted left by it:
    // action 8 gives 0x100 and action 11 gives 0x800, the bits the tests name.
    const std::pair<int, int32_t> keys[] = {
        {2, kKeyUpward}, {4, kKeyDownward}, {8, kKeyReplay}, {11, kKeyForm}};
    for (const auto& k : keys) {
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    // Conversations 0..4 of the pair 0 and 4, and conversation 0 of 0 and 2.
    for (int16_t key = 0; key < 5; ++key) {
      scripts_.push_back({0, 4, key, 2, {static_cast<int16_t>(1 + key), 2, 0, 0, 0, 0, 0}});
    }
    scripts_.push_back({0, 2, 0, 2, {3, 4, 0, 0, 0, 0, 0}});
    scripts_.push_back({0, 0, 0, 0, {}});
    // The pointer is taken after the last push_back, because growing the vector would move the
    // records. Adding a script later means setting this pointer again.
    voices_.set.scripts = scripts_.data();
    SetVoiceTables(0, &voices_.set);
    SetVoiceTables(1, &voices_.set);

    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    // The store's callbacks are run once by hand before the layer is asked whether it is ready.
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());

    g_lead_form = 0;
    MenuHooks hooks{};
    // Reads the global at each call, so a test sets the lead's form by plain assignment before it
    // opens the page.
    hooks.lead_form_id = [] { return g_lead_form; };
    SetMenuHooks(hooks);

    CMenuCharSel::Construct();
    CSetupMenuCommandList::Construct();
    CSetupMenuAmityRank::Construct();
    skills_ = GetSetupCommandList();
    amity_ = GetSetupAmityRank();
    InitSetupPages();
    LoadSetupUiAsset();
    // The load runs through the queue, so it is stepped until idle before the asset is built; the
    // pages are bound only after that, and the row models checked below exist only then.
    ASSERT_GE(StepUntilIdle(), 0);
    BuildSetupUiAsset();
    BindSetupPages();
    ASSERT_NE(skills_->GetLayer().GetRowModel(0), nullptr);
    ASSERT_NE(amity_->GetLayer().GetRowModel(13), nullptr);
  }

  void TearDown() override {
    // Stopped first, as the player's current record may be one of the fixture's scripts_.
    StopVoiceSequenceB();
    ReleaseSetupPages();
    CSetupMenuAmityRank::Destroy();
    CSetupMenuCommandList::Destroy();
    CMenuCharSel::Destroy();
    ReleaseSetupUiAsset();
    SetMenuHooks(MenuHooks{});
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    ReleaseTextTables();
    ResetSessionState();
    // The rig is taken down here and not by the fixture's destructor, so that it is gone before
    // CFileIO::Term runs.
    rig_.reset();
    LeaveUiDataFolder();
    InitSaveSystem();
    CFileIO::Term();
    MessageWinTest::TearDown();
  }

  // One branch is cast to the base class because a conditional expression cannot find a common
  // type for two unrelated page pointers by itself.
  CMenuChildBase* Page() { return drive_amity_ ? static_cast<CMenuChildBase*>(amity_) : skills_; }

  // One frame. Input is brought up to date before the page moves, and the message window runs
  // after the page, so a notice opened by the page is moved and drawn in the same frame. Cues are
  // collected last and so include those of both.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    // Taken before the page moves, so it holds the bits of the same frame the page is about to act
    // on.
    repeat_ = GetMenuButtonsRepeat();
    Page()->Move();
    Page()->Update(1.0f);
    Page()->Draw();
    MoveMessageWin();
    DrawMessageWin();
    CollectCues();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Takes two frames, one with the key down and one with it up, so that the next Press of the same
  // key counts as new. Checks after it see the state one frame after the key went down.
  void Press(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }
  // Frames until the skill list takes input again.
  void SettleSkills() {
    for (int n = 0; n < kFrameLimit && skills_->GetStep() != 2; ++n) Step();
    // A fatal assertion in a helper only leaves the helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(skills_->GetStep(), 2);
  }
  void OpenSkills(uint8_t in_stage) {
    // Puts the pointer at a fixed spot, so that a place left over from an earlier click does not
    // act on the page being opened.
    MoveCursorTo(10.0f, 10.0f);
    drive_amity_ = false;
    skills_->SetCharacters(in_stage, GetPartyMemberName(0), GetPartyMemberName(1));
    skills_->Open();
    ASSERT_NO_FATAL_FAILURE(SettleSkills());
    // Drops the sounds of the opening, so a test that expects silence or counts cues sees only
    // what its own input caused.
    ClearCues();
  }
  void OpenAmity(uint8_t in_stage) {
    MoveCursorTo(10.0f, 10.0f);
    drive_amity_ = true;
    // With fewer than two members the second hash is passed as 0.
    amity_->SetCharacters(in_stage, GetPartyMemberName(0), GetPartySize() >= 2 ? GetPartyMemberName(1) : 0);
    amity_->Open();
    for (int n = 0; n < kFrameLimit && amity_->GetStep() != 2; ++n) Step();
    ASSERT_EQ(amity_->GetStep(), 2);
    ClearCues();
  }
  // Puts both pages back to their starting state without loading the asset again. It is needed
  // between cases because a page keeps things such as its page number from one opening to the
  // next. It opens nothing; the caller does that.
  void ReopenFresh() {
    StopVoiceSequenceB();
    ReleaseSetupPages();
    InitSetupPages();
    BindSetupPages();
  }
  // An empty list leaves a party of size 0, which the cases outside a stage use.
  void SetParty(std::vector<int> members) {
    ClearParty();
    SetPartySize(static_cast<int>(members.size()));
    for (size_t i = 0; i < members.size(); ++i) SetPartyMember(static_cast<int>(i), members[i], false);
  }
  // Presses decide again and again, waiting up to 30 frames after each press, so the helper does
  // not depend on how long the window takes to open, show its text or close.
  void CloseNotice() {
    for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) {
      input_.PressKey(kKeyDecide);
      Step();
      input_.ReleaseKey(kKeyDecide);
      for (int m = 0; m < 30 && !IsMessageWinClosed(); ++m) Step();
    }
    ASSERT_TRUE(IsMessageWinClosed());
    // Two more frames let the page run on with the window closed before the test goes on.
    Steps(2);
  }

  // Filled by position in the case tables, so the order of the fields matters. The first three are
  // the page's state, the last three the pattern numbers its window row shows.
  struct SkillView {
    int character, second_form, page, mark, name, list;
  };
  SkillView ViewSkills() {
    CGame3DUi_Cat& layer = skills_->GetLayer();
    return {skills_->GetCharacter(),
            skills_->IsSecondForm() ? 1 : 0,
            skills_->GetPage(),
            Pattern(layer, 0, "QZX7_cha_maru"),
            Pattern(layer, 0, "QZX7_cha_name"),
            Pattern(layer, 0, "QZX7_waza_list")};
  }
  int ScriptKey() const {
    const VoiceScriptPlayer& player = GetVoiceScriptPlayer();
    // The record alone is not enough: -1 is returned whenever player B is not playing, so a
    // stopped conversation never counts as running.
    return IsVoiceSequenceBPlaying() && player.record != nullptr ? player.record->key : -1;
  }

  TempFolder folder_;
  ScopedUserDataHome home_;
  std::string data_;
  // Optional so that SetUp and TearDown choose when it is made and destroyed, in step with the
  // file layer.
  std::optional<QueueRig> rig_;
  std::vector<std::string> names_;
  std::vector<uint8_t> texts_[kTextKindCount];
  std::vector<VoiceScriptRecord> scripts_;
  CSetupMenuCommandList* skills_ = nullptr;
  CSetupMenuAmityRank* amity_ = nullptr;
  bool drive_amity_ = false;
  uint32_t repeat_ = 0;
};

// ------------------------------------------------------------- pure rules

TEST(SetupPagesRulesTest, CellsMapToCharactersAndEveryOtherCellToZero) {
  // Cell 4 gives character 8, and the cells listed after it run one behind: 5 gives 4 and 8 gives
  // 7. Cell 9 is back in line, and numbers outside 0..9 fall back to character 0.
  const std::pair<int, int> cases[] = {{0, 0}, {3, 3},  {4, 8},  {5, 4},   {8, 7},
                                       {9, 9}, {-1, 0}, {10, 0}, {255, 0}, {-100, 0}};
  for (const auto& c : cases) EXPECT_EQ(SetupCellCharacter(c.first), c.second) << "cell " << c.first;
}

TEST(SetupPagesRulesTest, TheLayoutTableHasTheGivenRowsAndThePagesRows) {
  const std::pair<int, const char*> rows[] = {{0, "SETUP_UI_TOP"},
                                              {1, "SETUP_UI_LINE"},
                                              {4, "SETUP_SET_R"},
                                              {5, "SETUP_SET_L"},
                                              {11, "SETUP_UI_CHARGRAP"},
                                              {26, "SETUP_UI_TEX_1"},
                                              {kSetupSkillWin, "SETUP_SKILL_WIN"},
                                              {kSetupSkillHlp, "SETUP_SKILL_HLP"},
                                              {kSetupAmityLank, "SETUP_AMITY_LANK"}};
  // Each pair is checked both ways, index to name and name to index, so the two lookups cannot
  // drift apart.
  for (const auto& r : rows) {
    EXPECT_STREQ(SetupLayoutName(r.first), r.second);
    EXPECT_EQ(FindSetupLayoutIndex(r.second), r.first);
  }
  // Unnamed and outside rows give nothing.
  for (int index : {-1, 19, 25, 27, kSetupLayoutSlots, 1000}) EXPECT_EQ(SetupLayoutName(index), nullptr);
  EXPECT_EQ(FindSetupLayoutIndex("NO_SUCH_LAYOUT"), -1);
  EXPECT_EQ(FindSetupLayoutIndex(nullptr), -1);
}

TEST(SetupPagesRulesTest, JoinedTextsAreCutOnACharacterBoundary) {
  char out[6] = "";
  // "AB" then a two-byte character that does not fit whole after "ABC".
  EXPECT_TRUE(AppendWholeChars(out, sizeof out, "ABC"));
  // Four letters and the two-byte character need 6 bytes and the end mark a seventh, but the
  // buffer has 6. The D still goes in and the character is dropped whole; false says that
  // something was left out.
  EXPECT_FALSE(AppendWholeChars(out, sizeof out, "D\x82\xa0"));
  EXPECT_STREQ(out, "ABCD");
  // A null text counts as nothing to add: the result is true and the buffer stays as it was.
  EXPECT_TRUE(AppendWholeChars(out, sizeof out, nullptr));
  EXPECT_STREQ(out, "ABCD");
  // A lead byte without its second byte is left out.
  char lone[8] = "";
  // There is room to spare here, so the false comes from the broken character and not from the
  // size.
  EXPECT_FALSE(AppendWholeChars(lone, sizeof lone, "A\x82"));
  EXPECT_STREQ(lone, "A");
}

// ------------------------------------------------------------- skill list

TEST_F(SetupPagesTest, SkillListCharacterFormAndPageChanges) {
  // The values index the key array in run below, so both must keep the same order.
  enum Key { kNext, kPrev, kUp, kDown, kForm };
  struct Case {
    const char* what;
    std::vector<Key> before;
    std::vector<Key> input;
    SkillView after;
    int voice;  // the voice cue of the last input, -1 for none
  };
  auto cue = [](int c, int n) { return LineCue(c, n); };
  // The expected patterns follow from the character c and the page: the mark is c, or 10 + c in
  // the second form, and the name is 20 more than the mark. The list is 40 + 3c + page, or 70 + 3c
  // + page in the second form. Character 3, second form, page 2 gives 13, 33 and 70 + 9 + 2 = 81.
  const Case cases[] = {
      {"0x80 on character 9 gives 0",
       {kNext, kNext, kNext, kNext, kNext, kNext, kNext, kNext, kNext},
       {kNext},
       {0, 0, 0, 0, 20, 40},
       -1},
      {"0x40 on 0 gives 9", {}, {kPrev}, {9, 0, 0, 9, 29, 67}, -1},
      {"a character change resets form and page", {kDown, kForm, kDown}, {kNext}, {1, 0, 0, 1, 21, 43}, -1},
      {"a form change resets the page and keeps the character; line 1 of the form shown before",
       {kNext, kDown, kDown},
       {kForm},
       {1, 1, 0, 11, 31, 73},
       cue(1, 1)},
      {"a second flip speaks the second form's line",
       {kNext, kForm},
       {kForm},
       {1, 0, 0, 1, 21, 43},
       cue(11, 1)},
      {"page up on 0 shows page 2", {}, {kUp}, {0, 0, 2, 0, 20, 42}, -1},
      {"page down on 2 shows page 0", {kUp}, {kDown}, {0, 0, 0, 0, 20, 40}, -1},
      {"character 3, second form, page 2",
       {kNext, kNext, kNext, kForm},
       {kDown, kDown},
       {3, 1, 2, 13, 33, 81},
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReopenFresh();
    SetParty({});
    ASSERT_NO_FATAL_FAILURE(OpenSkills(0));
    // Each key is followed until the page takes input again, since a character change plays a
    // leaving clip first.
    auto run = [&](const std::vector<Key>& keys) {
      for (Key k : keys) {
        const int32_t key[] = {kKeyNext, kKeyPrevious, kKeyUpward, kKeyDownward, kKeyForm};
        Press(key[k]);
        SettleSkills();
      }
    };
    run(c.before);
    // The keys of the preparation also speak and sound, so their cues are dropped before the input
    // under test.
    ClearCues();
    run(c.input);
    const SkillView v = ViewSkills();
    EXPECT_EQ(v.character, c.after.character);
    EXPECT_EQ(v.second_form, c.after.second_form);
    EXPECT_EQ(v.page, c.after.page);
    EXPECT_EQ(v.mark, c.after.mark);
    EXPECT_EQ(v.name, c.after.name);
    EXPECT_EQ(v.list, c.after.list);
    // A case with -1 leaves the voice unchecked; it does not claim silence.
    if (c.voice >= 0) {
      EXPECT_EQ(VoiceCue(), c.voice);
    }
  }
}

TEST_F(SetupPagesTest, SkillListCharacterChangeRunsOverAllTenIdsAndPlaysThePageTurn) {
  ASSERT_NO_FATAL_FAILURE(OpenSkills(0));
  std::vector<int> seen;
  for (int i = 0; i < 10; ++i) {
    Press(kKeyNext);
    EXPECT_EQ(skills_->GetStep(), 4) << "the window leaves before the new character shows";
    ASSERT_NO_FATAL_FAILURE(SettleSkills());
    seen.push_back(skills_->GetCharacter());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
  // Ten changes must bring at least ten page turns. The cues add up over the whole loop because
  // nothing clears them after the opening.
  EXPECT_TRUE(std::count(cues_.begin(), cues_.end(), "WND_PAGE") >= 10);
}

TEST_F(SetupPagesTest, HoldingTheFormButtonFlipsAtTheRepeatRate) {
  ASSERT_NO_FATAL_FAILURE(OpenSkills(0));
  int flips = 0;
  int repeats = 0;
  bool form = skills_->IsSecondForm();
  input_.PressKey(kKeyForm);
  for (int n = 0; n < 60; ++n) {
    Step();
    // Bit 0x800 is the form button. Comparing the form after each frame counts a flip in the very
    // frame whose repeat bit caused it.
    if ((repeat_ & 0x800) != 0) ++repeats;
    if (skills_->IsSecondForm() != form) ++flips;
    form = skills_->IsSecondForm();
  }
  input_.ReleaseKey(kKeyForm);
  Step();
  // Without this, a button that fired only once would also make the two counts equal and the test
  // would show nothing about repeating.
  EXPECT_GT(repeats, 1);
  EXPECT_EQ(flips, repeats);
}

TEST_F(SetupPagesTest, SkillListInsideAStageWorksOnTheParty) {
  struct Case {
    const char* what;
    std::vector<int> party;
    int lead_form;
    SkillView opened;
    std::vector<int> after_next;  // the character after each 0x80
  };
  // A lead form of 10 or more stands for a second form: 13 is character 3 and 15 is character 5.
  // In the last case 15 belongs to the second member of {3, 5}, so the page opens on 5 and the
  // first change leads to 3.
  const Case cases[] = {
      {"one member: the change buttons change nothing", {6}, 6, {6, 0, 0, 6, 26, 58}, {6, 6}},
      {"two members: lead form 13 opens character 3 in its second form, then they alternate",
       {3, 5},
       13,
       {3, 1, 0, 13, 33, 79},
       {5, 3, 5}},
      {"the lead is member 1: the members are swapped", {3, 5}, 15, {5, 1, 0, 15, 35, 85}, {3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReopenFresh();
    SetParty(c.party);
    // Both the party and the lead's form must be set before the page opens, as the opening view is
    // checked against them.
    g_lead_form = c.lead_form;
    ASSERT_NO_FATAL_FAILURE(OpenSkills(1));
    const SkillView v = ViewSkills();
    EXPECT_EQ(v.character, c.opened.character);
    EXPECT_EQ(v.second_form, c.opened.second_form);
    EXPECT_EQ(v.mark, c.opened.mark);
    EXPECT_EQ(v.name, c.opened.name);
    EXPECT_EQ(v.list, c.opened.list);
    for (int want : c.after_next) {
      Press(kKeyNext);
      if (c.party.size() < 2) {
        // Read straight after the press: with one member the page stays in its input step, while a
        // real change goes to step 4 first.
        EXPECT_EQ(skills_->GetStep(), 2) << "no leaving clip";
      }
      ASSERT_NO_FATAL_FAILURE(SettleSkills());
      EXPECT_EQ(skills_->GetCharacter(), want);
    }
    if (c.party.size() < 2) {
      EXPECT_EQ(ViewSkills().mark, c.opened.mark);
      EXPECT_TRUE(cues_.empty()) << "no sound either";
    }
  }
}

TEST_F(SetupPagesTest, SkillListHelpLineNamesTheFormShown) {
  const struct {
    int character;
    const char* normal;
    const char* second;
  } cases[] = {{0, "Name 00 skills", "Form 00 skills"},
               {7, "Name 07 skills", "Form 07 skills"},
               {8, "Name 08 skills", "Name 08 skills"},
               {9, "Name 09 skills", "Name 09 skills"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    ReopenFresh();
    ASSERT_NO_FATAL_FAILURE(OpenSkills(0));
    for (int i = 0; i < c.character; ++i) {
      Press(kKeyNext);
      ASSERT_NO_FATAL_FAILURE(SettleSkills());
    }
    EXPECT_STREQ(skills_->GetHelpLower(), c.normal);
    Press(kKeyForm);
    EXPECT_STREQ(skills_->GetHelpLower(), c.second);
    // The page's own line and the one handed to the help window are both checked, because either
    // could be left on the old form.
    EXPECT_STREQ(GetHelpWin()->GetText(1), c.second);
  }
}

TEST_F(SetupPagesTest, SkillListPointerButtonsTurnPagesAndCancelLeaves) {
  ASSERT_NO_FATAL_FAILURE(OpenSkills(0));
  // Clicks must be let through here, or the button below would not answer.
  SetPointerClickMasked(0);
  MoveCursorOnto("Cmnd_DwButton");
  // The pointer rests on the button for one frame before the mouse button goes down, so the click
  // starts on a rectangle already under the pointer.
  Step();
  input_.SetMouseButton(0, true);
  Step();
  input_.SetMouseButton(0, false);
  Step();
  EXPECT_EQ(skills_->GetPage(), 1);
  Press(kKeyCancel);
  EXPECT_EQ(skills_->GetStep(), 5);
  for (int n = 0; n < kFrameLimit && skills_->GetStep() != 0; ++n) Step();
  EXPECT_EQ(skills_->GetEndState(), kMenuBack);
  // The page is kept for the next opening.
  ASSERT_NO_FATAL_FAILURE(OpenSkills(0));
  EXPECT_EQ(skills_->GetPage(), 1);
  EXPECT_EQ(skills_->GetEndState(), kMenuRunning);
}

// ------------------------------------------------------------- partner rank

TEST_F(SetupPagesTest, PartnerOrderAndBadgesByRank) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> ranks;  // partner of 0, rank
    std::vector<int> order;
    std::vector<int> places;  // badge places of positions 0..
  };
  // Partners are sorted by falling rank and equal ranks by id. The badge place is the number of
  // partners with a strictly higher rank: 1 and 6 share place 1 behind partner 4, partner 2 has
  // three above it and gets 3, and the five at rank 1 have four above them and get 4.
  const Case cases[] = {
      {"every counter 0: by id, all first", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ranks 10, 7, 7, 3 to 4, 1, 6, 2",
       {{4, 10}, {1, 7}, {6, 7}, {2, 3}},
       {4, 1, 6, 2, 3, 5, 7, 8, 9},
       {0, 1, 1, 3, 4, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearPairs();
    for (const auto& r : c.ranks) SetRank(0, r.first, r.second);
    ReopenFresh();
    ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
    for (size_t p = 0; p < c.order.size(); ++p) {
      const int b = c.order[p];
      EXPECT_EQ(amity_->GetPartnerAt(static_cast<int>(p)), b) << "position " << p;
      EXPECT_EQ(amity_->GetListPosition(0, b), static_cast<int>(p));
      EXPECT_EQ(amity_->GetHigherCount(0, b), c.places[p]);
    }
    // The three windows and their badges, and which badges are drawn.
    for (int top = 0; top < 3; ++top) {
      for (int k = 0; k < 3; ++k) {
        const int p = top + k;
        const int b = c.order[static_cast<size_t>(p)];
        // For partner 4 at rank 10 in the first window this gives badge 31, face 34 + 4 = 38 and
        // rank number 20 + 10 = 30.
        EXPECT_EQ(Pattern(amity_->GetLayer(), 8 + k, "QZX7_amiti_no"), 31 + c.places[static_cast<size_t>(p)]);
        EXPECT_EQ(Pattern(amity_->GetLayer(), 5 + k, "QZX7_amity_cha_01"), 34 + b);
        EXPECT_EQ(Pattern(amity_->GetLayer(), 5 + k, "QZX7_amity_num"), 20 + amity_->GetRank(0, b));
        // Only list positions 0 to 2 have their badge drawn. With top 1 the third window shows
        // position 3 and has none, though its pattern is still set.
        EXPECT_EQ(amity_->WasBadgeDrawn(k), p <= 2) << "top " << top << " window " << k;
      }
      // Down to the last shown position, and one more scrolls by one.
      while (amity_->GetCursor() < amity_->GetBottom()) Press(kKeyDownward);
      Press(kKeyDownward);
      ASSERT_EQ(amity_->GetTop(), top + 1);
    }
  }
}

TEST_F(SetupPagesTest, PartnerCursorWrapsAtBothEnds) {
  ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
  Press(kKeyUpward);
  // Nine partners fill positions 0..8, so going up from 0 lands on 8 and the windows jump to 6..8.
  // With every counter at 0 the order is by id, which puts partner 9 there.
  EXPECT_EQ(amity_->GetCursor(), 8);
  EXPECT_EQ(amity_->GetTop(), 6);
  EXPECT_EQ(amity_->GetBottom(), 8);
  EXPECT_EQ(Pattern(amity_->GetLayer(), 7, "QZX7_amity_cha_01"), 34 + 9);
  EXPECT_EQ(Pattern(amity_->GetLayer(), 4, "QZX7_amity_cha_name"), 9) << "the selected partner's plate";
  Press(kKeyDownward);
  EXPECT_EQ(amity_->GetCursor(), 0);
  EXPECT_EQ(amity_->GetTop(), 0);
  EXPECT_EQ(amity_->GetBottom(), 2);
  EXPECT_STREQ(amity_->GetHelpLower(), "Name 00 and Name 01 talk");
}

TEST_F(SetupPagesTest, ConversationsReplayByRank) {
  struct Case {
    const char* what;
    int partner;
    int rank;
    int32_t key;
    std::vector<int> keys;  // the conversation each press starts
  };
  // The scripts made in SetUp decide what can play: the pair 0 and 4 has conversations 0 to 4, the
  // pair 0 and 2 only conversation 0, and the pair 0 and 3 none.
  const Case cases[] = {
      {"decide at rank 10 plays the newest", 4, 10, kKeyDecide, {4, 4}},
      {"0x100 at rank 3 replays conversation 0", 2, 3, kKeyReplay, {0, 0, 0}},
      {"0x100 at rank 10 cycles", 4, 10, kKeyReplay, {0, 1, 2, 3, 4, 0}},
      {"a conversation the table lacks plays nothing", 3, 10, kKeyDecide, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearPairs();
    SetRank(0, c.partner, c.rank);
    ReopenFresh();
    ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
    // Only this partner has a rank above 1, so it heads the list and lies under the cursor without
    // any moves.
    ASSERT_EQ(amity_->GetPartnerAt(0), c.partner);
    for (int want : c.keys) {
      Press(c.key);
      EXPECT_EQ(ScriptKey(), want);
      if (want >= 0) {
        // Pressed while it plays: it stops and nothing else starts.
        Press(c.key);
        EXPECT_FALSE(IsVoiceSequenceBPlaying());
      }
    }
  }
}

TEST_F(SetupPagesTest, TheNoticeHoldsTheTextsTheRankOpened) {
  // The steps are ranks 3, 5, 7 and 10; each one reached adds a text on a new line. Below 3 a text
  // of its own stands in for the empty list.
  const std::pair<int, const char*> cases[] = {{2, "NONE"},
                                               {3, "FIRST"},
                                               {5, "FIRST\nSECOND"},
                                               {7, "FIRST\nSECOND\nTHIRD"},
                                               {10, "FIRST\nSECOND\nTHIRD\nFOURTH"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ClearPairs();
    SetRank(0, 1, c.first);
    ReopenFresh();
    ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
    Press(kKeyForm);
    EXPECT_STREQ(amity_->GetNotice(), c.second);
    EXPECT_FALSE(IsMessageWinClosed());
    // The notice must be gone before the next case releases the pages and opens them again.
    ASSERT_NO_FATAL_FAILURE(CloseNotice());
  }
}

TEST_F(SetupPagesTest, EveryPairAtTheTopRankGrantsTheAchievementOnceAndShowsEveryBadge) {
  for (int a = 0; a < 10; ++a) {
    for (int b = a + 1; b < 10; ++b) SetRank(a, b, 10);
  }
  ASSERT_FALSE(IsAchievementUnlocked(kAmityFullAchievement));
  ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
  // There are 45 pairs, and each counts once from either side: 10 characters times 9 partners give
  // 90.
  EXPECT_EQ(amity_->GetFullRankCount(), 90);
  EXPECT_TRUE(IsAchievementUnlocked(kAmityFullAchievement));
  Press(kKeyUpward);
  ASSERT_EQ(amity_->GetTop(), 6);
  // These windows show positions 6 to 8, where badges are normally not drawn; the full count lifts
  // that limit.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(amity_->WasBadgeDrawn(k)) << k;

  // One pair short: no badge below position 3.
  ClearPairs();
  for (int a = 0; a < 10; ++a) {
    for (int b = a + 1; b < 10; ++b) SetRank(a, b, a == 0 && b == 9 ? 9 : 10);
  }
  ReopenFresh();
  ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
  // The one pair at rank 9 is missing from both sides, so the count is 90 - 2 = 88. Partner 9
  // moves to the end of the list, and even the rank 10 partners beside it lose their badge.
  EXPECT_EQ(amity_->GetFullRankCount(), 88);
  Press(kKeyUpward);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(amity_->WasBadgeDrawn(k)) << k;
}

TEST_F(SetupPagesTest, PartnerPageInsideAStageSwitchesOnlyBetweenTwoMembers) {
  struct Case {
    const char* what;
    std::vector<int> party;
    bool arrows;
    std::vector<int> after_next;
  };
  const Case cases[] = {
      {"one member: no arrows, no switch", {5}, false, {5, 5}},
      {"two members: they alternate", {5, 2}, true, {2, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReopenFresh();
    SetParty(c.party);
    ASSERT_NO_FATAL_FAILURE(OpenAmity(1));
    EXPECT_EQ(amity_->GetCharacter(), c.party[0]);
    EXPECT_EQ(amity_->WereArrowsDrawn(), c.arrows);
    for (int want : c.after_next) {
      // No settling is needed here, unlike on the skill list: the new character is already there
      // after the press.
      Press(kKeyNext);
      EXPECT_EQ(amity_->GetCharacter(), want);
    }
  }
  // Outside a stage the arrows show and the ids run in a ring.
  ReopenFresh();
  SetParty({});
  ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
  EXPECT_TRUE(amity_->WereArrowsDrawn());
  Press(kKeyPrevious);
  EXPECT_EQ(amity_->GetCharacter(), 9);
  EXPECT_EQ(Pattern(amity_->GetLayer(), 0, "QZX7_st_cha"), 40 + 18);
}

TEST_F(SetupPagesTest, APartyHashOfNoCharacterLeavesThePageOnCharacterZero) {
  drive_amity_ = true;
  // Called directly and not through OpenAmity, which takes its hashes from the party and could not
  // pass a name that belongs to nobody.
  amity_->SetCharacters(1, HashName("nobody"), 0);
  amity_->Open();
  EXPECT_EQ(amity_->GetCharacter(), 0);
  for (int n = 0; n < kFrameLimit && amity_->GetStep() != 2; ++n) Step();
  EXPECT_EQ(amity_->GetStep(), 2);
}

TEST_F(SetupPagesTest, PartnerCancelPutsTheClickMaskBackAndLeaves) {
  // Gives the mask a known value first; the page sets it to 1 while open and must bring back
  // exactly this 0.
  SetPointerClickMasked(0);
  ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
  EXPECT_EQ(IsPointerClickMasked(), 1);
  Press(kKeyCancel);
  EXPECT_EQ(amity_->GetStep(), 3);
  // The mask is back as soon as the page starts to leave, before its closing step has run out.
  EXPECT_EQ(IsPointerClickMasked(), 0);
  for (int n = 0; n < kFrameLimit && amity_->GetStep() != 0; ++n) Step();
  EXPECT_EQ(amity_->GetEndState(), kMenuBack);
}

TEST_F(SetupPagesTest, PartnerWindowsAndButtonsAnswerThePointer) {
  ClearPairs();
  // Rank 3 does two things: it puts partner 2 first in the list, under Amity_Box01, and it opens
  // conversation 0, the only one the pair 0 and 2 has.
  SetRank(0, 2, 3);
  ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
  // Three frames: pointer on the rectangle, button down, button up. The last one leaves the button
  // free for the next click.
  auto click = [&](const char* rect) {
    MoveCursorOnto(rect);
    Step();
    input_.SetMouseButton(0, true);
    Step();
    input_.SetMouseButton(0, false);
    Step();
  };
  // Moving into the second window selects it.
  MoveCursorOnto("Amity_Box02");
  Step();
  EXPECT_EQ(amity_->GetCursor(), 1);
  EXPECT_EQ(Pattern(amity_->GetLayer(), 4, "QZX7_amity_cha_name"), amity_->GetPartnerAt(1));
  // A click on the first window decides: partner 2 (rank 3) speaks.
  click("Amity_Box01");
  EXPECT_EQ(amity_->GetCursor(), 0);
  EXPECT_EQ(ScriptKey(), 0);
  // Player B is silenced by hand so that the clicks that follow do not meet a running
  // conversation.
  StopVoiceSequenceB();
  click("Amity_DwButton");
  EXPECT_EQ(amity_->GetCursor(), 1);
  click("Amity_UpButton");
  EXPECT_EQ(amity_->GetCursor(), 0);
  click("Amity_ChCursor_R");
  EXPECT_EQ(amity_->GetCharacter(), 1);
  click("Amity_ChCursor_L");
  EXPECT_EQ(amity_->GetCharacter(), 0);
}

TEST_F(SetupPagesTest, HelpLinesAreCutToTheirBufferAndMissingNamesAreEmpty) {
  // A name of 150 two-byte characters: the joined line must end on a
  // whole character within 255 bytes.
  std::string long_name;
  for (int i = 0; i < 150; ++i) long_name += "\x82\xa0";
  struct Case {
    const char* what;
    std::vector<TextEntry> names;
    std::string skills;  // the skill list's lower line
    std::string amity;   // the partner page's
  };
  // The name is 300 bytes long. A cut at 255 would split a two-byte character, so 254 bytes
  // remain, which are 127 whole ones. Nothing of the text that should follow the name is joined
  // after the cut.
  const std::string cut = long_name.substr(0, 254);
  const Case cases[] = {
      {"no names at all", {}, " skills", " and  talk"},
      {"a name too long for the line", {{NameKey("n00"), long_name.c_str()}}, cut, cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> table = BuildTextTable(c.names);
    ASSERT_TRUE(BindTextTable(0, table.data(), static_cast<int32_t>(table.size())));
    // Done after the new table is bound, so the pages start over with its texts.
    ReopenFresh();
    ASSERT_NO_FATAL_FAILURE(OpenSkills(0));
    EXPECT_EQ(std::string(skills_->GetHelpLower()), c.skills);
    ASSERT_NO_FATAL_FAILURE(OpenAmity(0));
    EXPECT_EQ(std::string(amity_->GetHelpLower()), c.amity);
    // The fixture's table is bound again before the local bytes go out of scope at the end of the
    // pass.
    ASSERT_TRUE(BindTextTable(0, texts_[0].data(), static_cast<int32_t>(texts_[0].size())));
  }
}

}  // namespace
}  // namespace qv::test
