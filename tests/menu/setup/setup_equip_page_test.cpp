// The equipment page's data and behaviour on the null device, over
// equipment and level tables from the character-table writer, a flag table
// of the weapons', skills', accessories' and costumes' flags, texts of our
// own, the game data's character records, scripted keys, the message window
// for the notices and the sound front end's cues and voices: the lists and
// the choices made from them, the cursors and their windows, the character
// and page changes, what is written back, the stage's rules, and the
// viewer's orbit in view mode.
#include "menu/setup/setup_equip_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "chara/data/chara_tables.h"
#include "chara/viewer/viewer_stage.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_system.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "platform/core/achievement_store.h"
#include "support/chara_table_writer.h"
#include "support/flag_table_rig.h"
#include "support/name_key.h"
#include "support/rect_table_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "system/achievements.h"
#include "system/files/file_io.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"
#include "ui/message_window_fixture.h"
#include "ui/windows/tutorial_manager.h"
#include "unlock_names.h"

namespace qv::test {
namespace {

// The bit noted beside each key is 1 shifted by the action number SetUp binds it to: action 2
// gives 0x4, 4 gives 0x10, 8 gives 0x100 and 11 gives 0x800. The case names below speak of the
// keys by these bits, so key, action number and bit have to change together.
constexpr int32_t kKeyUpward = qv::platform::kKeyUp;      // 0x4
constexpr int32_t kKeyDownward = qv::platform::kKeyDown;  // 0x10
constexpr int32_t kKeyRemove = qv::platform::kKeyW;       // 0x100
constexpr int32_t kKeyView = qv::platform::kKeyE;         // 0x800

// Scripted keys are spelled with these names so that a case can be a plain list of them. KeyCode
// turns each into the platform's code at the moment it is pressed.
enum Key { kDecide, kCancel, kUp, kDown, kLeft, kRight, kPrev, kNext, kRemove, kView };

// The switch has no default, so a compiler that checks switches over enums can point out a key
// added to the enum but not here. The 0 after it is reached just for values outside the enum.
int32_t KeyCode(Key k) {
  switch (k) {
    case kDecide:
      return kKeyDecide;
    case kCancel:
      return kKeyCancel;
    case kUp:
      return kKeyUpward;
    case kDown:
      return kKeyDownward;
    case kLeft:
      return kKeyGoLeft;
    case kRight:
      return kKeyGoRight;
    case kPrev:
      return kKeyPrevious;
    case kNext:
      return kKeyNext;
    case kRemove:
      return kKeyRemove;
    case kView:
      return kKeyView;
  }
  return 0;
}

// Pads the number to two digits: Label('n', 3) gives "n03". With 'n' it names a character's form A
// and with 'g' its form B, and the hash of that label ties the costume, weapon, hair and level
// rows to a form.
std::string Label(char form, int c) {
  char out[8];
  std::snprintf(out, sizeof out, "%c%02d", form, c);
  return out;
}

// Name("w", 0, 1) gives "w0_1". Tables store the hash of such a name while the flag rows store the
// name itself, so both have to be built here for a flag to find its item.
std::string Name(const char* prefix, int c, int k) {
  return prefix + std::to_string(c) + "_" + std::to_string(k);
}
// The character records and builds hold keys as signed numbers, the table rows as unsigned ones.
// The cast keeps the bits, so an expected value compares equal to what a record holds even when
// the hash has its top bit set.
int32_t Key32(const std::string& name) { return static_cast<int32_t>(NameKey(name)); }

// Character 5 owns nothing unlocked; character 6 owns six costumes of form
// A, none with a flag.
constexpr int kPoor = 5;
// As a cell of the select this character is kRich + 1, and character 5 is kPoor + 1, because cells
// 5 to 8 hold characters 4 to 7. In a check on GetCharacter, kRich + 1 means character 7 instead.
constexpr int kRich = 6;

// The accessories of the table, in table order; the page shows them last
// first, so "ACCE004" is item 0 and "ACCE009" item 1.
const char* const kAccessories[] = {"ACCE001", "ACCE002", "ACCE003", "ACCE009", "ACCE004"};
constexpr int kAcce004Item = 0;
constexpr int kAcce009Item = 1;

// Six costumes are more than the four a list shows at once, which is what the scrolling cases
// need. Three are enough for the others: one with no flag, one owned by its flag and one not
// owned.
int CostumesA(int c) { return c == kRich ? 6 : 3; }

// Fixture whose tests run in one pattern: Fresh resets the state, the test may edit records or
// flags, OpenOnCell or OpenInStage opens the page and waits for it to take input, Press feeds
// keys, and the checks read the page, the game data and the cues. Edits to the records belong
// before the opening, since the page works on a copy taken then. The tables stay installed from
// one Fresh to the next.
class EquipPageTest : public MessageWinTest {
 public:
  // The base fixture comes first and a fatal failure there ends the set-up. page_ is filled in
  // near the end, so it is still null if an assertion on the way stops the function, and TearDown
  // relies on that to know whether there is a page to release.
  void SetUp() override {
    MessageWinTest::SetUp();
    if (HasFatalFailure()) return;
    CFileIO::Init();
    ResetSystemData();
    InitSaveSystem();

    InitTextTables();
    // Each text differs from the others, so a check on a help line also tells which of the keys
    // the page looked up.
    const std::pair<const char*, const char*> help[] = {
        {"HELP_TEXT_SETUP_SET_0", "equip upper"},    {"HELP_TEXT_SETUP_SET_1", "skill upper"},
        {"HELP_TEXT_SETUP_SET_2", "skill lower"},    {"HELP_TEXT_SETUP_SET_3", "equip lower"},
        {"SETUP_VIEW_MODE_U", "view upper"},         {"SETUP_VIEW_MODE_D", "view lower"},
        {"SETUP_NG_COMM_WIN_MNS", "no change here"}, {"SETUP_VIEW_MODE_ACT_WND", "no view here"}};
    std::vector<TextEntry> help_entries;
    for (const auto& h : help) help_entries.push_back({NameKey(h.first), h.second});
    BindTexts(kTextHelp, help_entries);
    std::vector<TextEntry> arms;
    for (int c = 0; c < 10; ++c) {
      // Every weapon gets its own description, "about w0_2" for weapon 2 of character 0, so the
      // lower help line shows which list item the cursor is on.
      for (int k = 0; k < 4; ++k) arms.push_back({NameKey(Name("w", c, k)), "about " + Name("w", c, k)});
    }
    BindTexts(kTextArmsInfo, arms);
    // Skill descriptions of form A of character 0: the n-th is skill n's.
    std::vector<TextEntry> skills;
    for (int k = 0; k < 4; ++k) skills.push_back({NameKey("n00"), "skill " + std::to_string(k)});
    BindTexts(kTextSkillInfo, skills);

    // Pairs of action number and key. Each action has kKeySlotCount key slots; the first takes the
    // key and the other three are set to 0, so one key drives each of these actions.
    const std::pair<int, int32_t> keys[] = {
        {2, kKeyUpward}, {4, kKeyDownward}, {8, kKeyRemove}, {11, kKeyView}};
    for (const auto& k : keys) {
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    // The default plan serves nearly all the tests. Fresh does not install tables again, so a test
    // that needs other row counts calls InstallTables itself before it opens the page.
    ASSERT_NO_FATAL_FAILURE(InstallTables(Tables{}));
    // The achievement state is cleared before the store and its layer start, and the store's
    // callbacks are run once by hand because no program loop does it here. Checking readiness now
    // keeps a later "not unlocked" from passing just because the layer was not up.
    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
    // The page is a single object, made and destroyed by the class's static functions. page_ just
    // points to it and does not own it.
    CSetupMenuSetup::Construct();
    page_ = GetSetupEquipPage();
    ASSERT_NO_FATAL_FAILURE(Fresh());
  }

  // page_ is null when SetUp stopped early or when a test destroyed the page itself. The page goes
  // before the viewer, the flags and the texts, so that it is let go while what it uses still
  // exists; the base fixture is taken down last.
  void TearDown() override {
    if (page_ != nullptr) {
      page_->Release();
      CSetupMenuSetup::Destroy();
    }
    ViewerStage::Teardown();
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    flags_.reset();
    ReleaseTextTables();
    ResetSessionState();
    InitSaveSystem();
    CFileIO::Term();
    MessageWinTest::TearDown();
  }

  // The table gets a bare pointer and a size, so the bytes are kept in texts_ and stay valid until
  // TearDown releases the text tables. Binding a kind again replaces its buffer and hands over the
  // new pointer.
  void BindTexts(int kind, const std::vector<TextEntry>& entries) {
    texts_[kind] = BuildTextTable(entries);
    ASSERT_TRUE(BindTextTable(kind, texts_[kind].data(), static_cast<int32_t>(texts_[kind].size())));
  }

  // The equipment and level tables; a plan changes one character's rows.
  struct Tables {
    // Four weapons for each of ten characters make 40 rows. The weapon table holds 50, so a plan
    // that raises character 0 must lower the others: 45 with 4 for each of the other nine would be
    // 81 rows.
    int weapons_of_0 = 4;
    int weapons_of_others = 4;
    int hair_of_0 = 2;
  };
  // Builds all five tables from the plan and installs them together. Costumes and hair get rows
  // for both forms, told apart by the form's hash, while weapons get rows for form A alone, which
  // is why form B's weapon key is 0 in the records. The accessories carry no form and are shared
  // by the characters.
  void InstallTables(const Tables& plan) {
    std::vector<CostumeRowPlan> costumes;
    std::vector<WeaponRowPlan> weapons;
    std::vector<HairRowPlan> hair;
    for (int c = 0; c < 10; ++c) {
      const uint32_t a = NameKey(Label('n', c));
      const uint32_t b = NameKey(Label('g', c));
      for (int k = 0; k < CostumesA(c); ++k) costumes.push_back({NameKey(Name("ca", c, k)), a, 1, 100});
      for (int k = 0; k < 2; ++k) costumes.push_back({NameKey(Name("cb", c, k)), b, 1, 100});
      // The plan's count for character 0 is separate so that one character's list can be
      // overfilled while the table as a whole stays within its rows.
      const int weapon_rows = c == 0 ? plan.weapons_of_0 : plan.weapons_of_others;
      // Weapon 1 of each character adds 50 to stat 1.
      for (int k = 0; k < weapon_rows; ++k) {
        weapons.push_back({NameKey(Name("w", c, k)), a, 1, {0, k == 1 ? 50 : 0, 0, 0, 0}});
      }
      const int hair_rows = c == 0 ? plan.hair_of_0 : 2;
      for (int k = 0; k < hair_rows; ++k) hair.push_back({NameKey(Name("ha", c, k)), a, 1});
      for (int k = 0; k < 2; ++k) hair.push_back({NameKey(Name("hb", c, k)), b, 1});
    }
    std::vector<AccessoryRowPlan> accessories;
    for (const char* name : kAccessories) accessories.push_back({NameKey(name), {}, 0});
    std::vector<LevelTablePlan> levels;
    // Twenty tables, ten for form A and then ten for form B: c = 3 gives "n03" and c = 13 gives
    // "g03". Each form needs its own, since the page works out a status for both forms.
    for (int c = 0; c < 20; ++c) {
      LevelTablePlan table;
      table.id = NameKey(Label(c < 10 ? 'n' : 'g', c % 10));
      table.rows = {LevelRowPlan{0, 1, {1000, 100, 100, 100, 100}, 0},
                    LevelRowPlan{500, 2, {1200, 120, 110, 100, 100}, 0}};
      levels.push_back(table);
    }
    // The bytes live in equip_ because the tables are installed by pointer and size. A second call
    // overwrites all five buffers, so all five tables have to be installed again below before the
    // page reads any of them.
    equip_[0] = EquipEntry(costumes);
    equip_[1] = EquipEntry(weapons);
    equip_[2] = EquipEntry(hair);
    equip_[3] = EquipEntry(accessories);
    equip_[4] = LevelTablesEntry(levels);
    ASSERT_TRUE(InstallCostumeTable(equip_[0].data(), static_cast<int32_t>(equip_[0].size())));
    ASSERT_TRUE(InstallWeaponTable(equip_[1].data(), static_cast<int32_t>(equip_[1].size())));
    ASSERT_TRUE(InstallHairTable(equip_[2].data(), static_cast<int32_t>(equip_[2].size())));
    ASSERT_TRUE(InstallAccessoryTable(equip_[3].data(), static_cast<int32_t>(equip_[3].size())));
    ASSERT_TRUE(InstallLevelTables(equip_[4].data(), static_cast<int32_t>(equip_[4].size())));
  }

  // The flags of a new game: every weapon, skill and listed accessory of
  // the characters owned but character 5's; costume 1 of form A owned by its
  // flag, costume 2 not (character 5: neither, character 6: no flags).
  void InstallFlags() {
    // The old table is dropped before the new one is built, so two installed flag tables do not
    // exist side by side.
    flags_.reset();
    std::vector<FlagRowPlan> rows;
    // The last value of a row is 1 for owned and 0 for not owned. The remainder by 10 folds the
    // second form's numbers onto the character, so entries for 5 and 15 would both count as
    // character 5.
    for (const auto& w : WeaponUnlockNames())
      rows.push_back({4, 0, w.name, 0, w.character % 10 != kPoor ? 1 : 0});
    for (const auto& s : SkillUnlockNames())
      rows.push_back({4, 0, s.name, 0, s.character % 10 != kPoor ? 1 : 0});
    for (const auto& r : RewardUnlockNames()) rows.push_back({4, 0, r.name, 0, 1});
    for (int c = 0; c < 10; ++c) {
      // A costume with no flag row counts as owned. Leaving this character out therefore gives it
      // all six of its costumes.
      if (c == kRich) continue;
      rows.push_back({4, 0, Name("ca", c, 1), 0, c != kPoor ? 1 : 0});
      rows.push_back({4, 0, Name("ca", c, 2), 0, 0});
    }
    // Costume 0 of the other characters has no flag and is owned for that reason. Character 5
    // needs a flag at 0 here as well, or its form A list would still hold one costume and not the
    // empty entry some cases expect.
    rows.push_back({4, 0, Name("ca", kPoor, 0), 0, 0});
    // This flag holds who wears ACCE009 and not whether it is owned; -1 stands for nobody. The
    // page sets it to the character, plus 10 for form B.
    rows.push_back({2, 0, "SET_ACCE009", 0, -1});
    flags_.emplace(rows);
    // The bank is reset after the new table is in place, so the flags start from this table's
    // values and not from what the last case left.
    ResetFlagBank0(0);
    // An unseen tutorial takes over when the page opens and holds back the first cursor move. It
    // is marked as seen so that the scripted keys reach the page.
    MarkTutorialSeen(8);
  }

  // Records of a new game: level 1, the first weapon, costume and hair of
  // each form, empty accessory and skill slots.
  static void WriteRecords() {
    // The game data is reset first so that nothing a former case wrote survives in fields not set
    // below. The assertion guards the pointer before the two forms are written through it.
    ResetGameData(0);
    for (int c = 0; c < 10; ++c) {
      CharacterRecord* r = GetCharacterRecord(c);
      ASSERT_NE(r, nullptr);
      // The values go in by position: after the first two come the weapon, costume and hair keys,
      // the three accessory keys and the three skills. An empty accessory slot is 0, but an empty
      // skill slot is -1, because skills are stored by list index and 0 is a real skill.
      r->normal = Loadout{
          1,         0,           Key32(Name("w", c, 0)), Key32(Name("ca", c, 0)), Key32(Name("ha", c, 0)),
          {0, 0, 0}, {-1, -1, -1}};
      r->second_form =
          Loadout{1, 0, 0, Key32(Name("cb", c, 0)), Key32(Name("hb", c, 0)), {0, 0, 0}, {-1, -1, -1}};
    }
  }

  // Flags, records, the party and the page as at the start of a case.
  void Fresh() {
    // Flags and records are written before the page is started again. Tests call this between
    // cases, so it has to undo whatever the last one left behind, a page still open included.
    InstallFlags();
    ASSERT_NO_FATAL_FAILURE(WriteRecords());
    ClearParty();
    SetPartySize(1);
    SetPartyMember(0, 0, false);
    // Release lets go of what an earlier case left, the view too; Init and Bind then start the
    // same object anew. The object is not replaced, so a reference to its state taken before Fresh
    // stays usable after it.
    page_->Release();
    page_->Init();
    page_->Bind();
    // Parks the pointer outside the rectangles of the pointer test, which begin at x 100 and y
    // 100, so that it cannot move the row cursor by itself.
    MoveCursorTo(10.0f, 10.0f);
  }

  // One frame. Input is read and turned into menu input before the page moves, so a key pressed
  // beforehand acts in this very frame. The message window runs after the page and so takes up a
  // notice the page has just opened, and the cues are collected last to include all of the frame's
  // sounds.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    page_->Move();
    page_->Update(1.0f);
    page_->Draw();
    MoveMessageWin();
    DrawMessageWin();
    CollectCues();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Takes two frames, one with the key down and one with it up. Without the second, the same key
  // twice in a row would look like one long press, and lists such as {kDown, kDown} would not
  // work.
  void Press(Key k) {
    input_.PressKey(KeyCode(k));
    Step();
    input_.ReleaseKey(KeyCode(k));
    Step();
  }
  void PressAll(const std::vector<Key>& keys) {
    for (Key k : keys) Press(k);
  }

  // Opens outside a stage on a cell of the select, or in a stage on the
  // party's members, and runs until the page takes input.
  void OpenOnCell(int cell) {
    // The first argument of SetCharacters is 0 outside a stage and 1 in one. Outside, the
    // character comes from the cell; in a stage it comes from the two members passed.
    page_->SetCursorCell(cell);
    page_->SetCharacters(0, 0, 0);
    OpenAndSettle();
  }
  // Needs at least one member. With one, the second argument is 0, so the page is told of no one
  // to switch to.
  void OpenInStage(const std::vector<int>& party) {
    ClearParty();
    SetPartySize(static_cast<int>(party.size()));
    for (size_t i = 0; i < party.size(); ++i) SetPartyMember(static_cast<int>(i), party[i], false);
    page_->SetCharacters(1, GetPartyMemberName(0), party.size() >= 2 ? GetPartyMemberName(1) : 0);
    OpenAndSettle();
  }
  // Runs frames until the page reports that it is running, since keys pressed during the opening
  // would be lost. The frame limit turns a page that never gets there into a failure and not an
  // endless loop. The cues are cleared so that the opening sounds do not count in a test.
  void OpenAndSettle() {
    EXPECT_EQ(page_->Open(), 0);
    for (int n = 0; n < kFrameLimit && page_->GetStep() != CSetupMenuSetup::kStepRunning; ++n) Step();
    ASSERT_EQ(page_->GetStep(), CSetupMenuSetup::kStepRunning);
    ClearCues();
  }

  // The cues since the last ClearCues, in the order they were heard. A check against the whole
  // list also proves that no other sound was played, which Heard cannot do.
  const std::vector<std::string>& Cues() const { return cues_; }
  bool Heard(const char* cue) const { return std::find(cues_.begin(), cues_.end(), cue) != cues_.end(); }

  // The page's own working copy. It differs from GetCharacterRecord after a choice until cancel
  // writes it back.
  const EquipBuild& Build(int c) const { return page_->GetBuild(c); }

  std::optional<InstalledFlagTable> flags_;
  TempFolder folder_;
  ScopedUserDataHome home_;
  std::vector<uint8_t> texts_[kTextKindCount];
  // In the order costumes, weapons, hair, accessories, level tables.
  std::vector<uint8_t> equip_[5];
  CSetupMenuSetup* page_ = nullptr;
};

// The voice cues a reaction of that kind can give for the character (its
// second form's for kinds 3 and 4).
std::vector<int> ReactionCues(int c, int kind) {
  // Each kind has three lines in a row and the voice may be any of them, so callers test
  // membership through OneOf. For kind 3 and character 2 the lines are 39, 40 and 41 of voice 12.
  // The kind indexes the array and must be 0 to 4.
  const int first[] = {36, 39, 42, 39, 42};
  const int who = kind >= 3 ? c + 10 : c;
  return {LineCue(who, first[kind]), LineCue(who, first[kind] + 1), LineCue(who, first[kind] + 2)};
}

bool OneOf(int cue, const std::vector<int>& cues) {
  return std::find(cues.begin(), cues.end(), cue) != cues.end();
}

// ------------------------------------------------------------- opening

TEST_F(EquipPageTest, TheSelectsCellGivesTheCharacter) {
  // Cells and characters differ in the middle: character 8 sits in cell 4, which pushes characters
  // 4 to 7 one cell on, to 5 to 8. The ends, 0 to 3 and 9, are the same in both.
  const std::pair<int, int> cells[] = {{0, 0}, {3, 3}, {4, 8}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 9}};
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell.first);
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_NO_FATAL_FAILURE(OpenOnCell(cell.first));
    EXPECT_EQ(page_->GetCharacter(), cell.second);
    EXPECT_EQ(page_->GetPage(), CSetupMenuSetup::kEquipPage);
    EXPECT_EQ(page_->GetRow(), 0);
    EXPECT_FALSE(page_->IsListOpen());
    EXPECT_STREQ(page_->GetHelpUpper(), "equip upper");
    EXPECT_STREQ(page_->GetHelpLower(), "equip lower");
  }
}

TEST_F(EquipPageTest, ListsKeepWhatIsOwnedAndShowAccessoriesNewestFirst) {
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  const CSetupMenuSetup::State& s = page_->GetState();
  // The unlock table has four weapon rows for character 0; all are owned.
  ASSERT_EQ(s.weapon_count, 4);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(s.weapons[k], NameKey(Name("w", 0, k)));
  // Costume 0 has no flag, 1 is owned by its flag, 2 is not.
  ASSERT_EQ(s.costume_a_count, 2);
  EXPECT_EQ(s.costumes_a[0], NameKey(Name("ca", 0, 0)));
  EXPECT_EQ(s.costumes_a[1], NameKey(Name("ca", 0, 1)));
  EXPECT_EQ(s.costume_b_count, 2);
  EXPECT_EQ(s.hair_a_count, 2);
  EXPECT_EQ(s.hair_b[1], NameKey(Name("hb", 0, 1)));
  EXPECT_EQ(s.skill_a_count, 4);
  EXPECT_EQ(s.id_hash_a, HashName("n00"));
  EXPECT_EQ(s.id_hash_b, HashName("g00"));
  ASSERT_EQ(s.accessory_count, 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(s.accessories[k], NameKey(kAccessories[4 - k])) << k;

  // One accessory no longer owned drops out of the list.
  SetFlagValue("ACCE003", 0);
  // The lists are rebuilt straight away without opening again, and s refers to the page's live
  // state, so it shows the result. Without ACCE003 the order from last to first is 004, 009, 002,
  // 001, which puts ACCE002 at index 2.
  page_->BuildItemLists();
  EXPECT_EQ(s.accessory_count, 4);
  EXPECT_EQ(s.accessories[2], NameKey("ACCE002"));
}

TEST_F(EquipPageTest, CharactersEightAndNineWearFormAsFirstHairOnBothForms) {
  // Cells 4 and 9 are characters 8 and 9. The hair table does have form B rows for them and their
  // records wear one, so the test shows that opening puts form A's first hair both in the list and
  // in the build.
  for (int cell : {4, 9}) {
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_NO_FATAL_FAILURE(OpenOnCell(cell));
    const int c = page_->GetCharacter();
    const CSetupMenuSetup::State& s = page_->GetState();
    EXPECT_EQ(s.hair_b_count, 1);
    EXPECT_EQ(s.hair_b[0], NameKey(Name("ha", c, 0)));
    EXPECT_EQ(Build(c).a.third_key, Key32(Name("ha", c, 0)));
    EXPECT_EQ(Build(c).b.third_key, Key32(Name("ha", c, 0)));
  }
}

TEST_F(EquipPageTest, OpeningWithEveryAccessoryCollectedGrantsItsAchievement) {
  // One accessory of a flag missing: nothing.
  for (const UnlockName& r : RewardUnlockNames()) {
    // Takes the first reward that is not fixed, since a fixed one has no flag to clear. This half
    // has to run first: Fresh does not reset the achievements, so one granted earlier would still
    // be unlocked here.
    if (!r.fixed) {
      SetFlagValue(r.name.c_str(), 0);
      break;
    }
  }
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  EXPECT_FALSE(IsAchievementUnlocked(11));
  // Every one of them: granted at the next Open.
  ASSERT_NO_FATAL_FAILURE(Fresh());
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  EXPECT_TRUE(IsAchievementUnlocked(11));
}

// ------------------------------------------------------------- lists and choices

TEST_F(EquipPageTest, ListsAndChoices) {
  const int32_t acce009 = Key32("ACCE009");
  const int32_t acce004 = Key32("ACCE004");
  // One scripted run. The loop at the end calls Fresh, then prepare, opens the page, presses
  // before, clears the cues, presses keys and calls check. A party that is not empty opens the
  // page in a stage, and cell is then not used.
  struct Case {
    const char* what;
    std::vector<int> party;  // empty: outside a stage on cell `cell`
    int cell;
    std::function<void()> prepare;  // before Open
    std::vector<Key> before;        // cues are cleared after these
    std::vector<Key> keys;
    std::function<void(EquipPageTest&)> check;
  };
  // The key scripts count on the page's rows. On the equipment page 0 is the weapon, 1 to 5 are
  // form A's hair, costume and three accessory slots, and 6 to 10 are the same for form B. On the
  // skill page 0 to 2 are form A's slots and 3 to 5 form B's. The cursor starts on row 0 and wraps
  // at both ends.
  const Case cases[] = {
      {"deciding the weapon worn closes the list with the cancel sound",
       {},
       0,
       nullptr,
       {kDecide},
       {kDecide},
       [](EquipPageTest& t) {
         EXPECT_FALSE(t.page_->IsListOpen());
         EXPECT_EQ(t.Build(0).a.weapon_key, Key32(Name("w", 0, 0)));
         EXPECT_TRUE(t.Heard("CANCEL"));
         EXPECT_FALSE(t.Heard("EQUIP"));
         // A cue of -1 means that no voice was played. The list opens on the item worn, so the
         // second decide picks that same item.
         EXPECT_EQ(VoiceCue(), -1);
       }},
      {"deciding the hair worn changes nothing",
       {},
       0,
       nullptr,
       {kDown, kDecide},
       {kDecide},
       [](EquipPageTest& t) {
         EXPECT_FALSE(t.page_->IsListOpen());
         EXPECT_EQ(t.Build(0).a.third_key, Key32(Name("ha", 0, 0)));
         EXPECT_TRUE(t.Heard("CANCEL"));
         EXPECT_FALSE(t.Heard("EQUIP"));
       }},
      {"deciding the form B costume worn changes nothing",
       {},
       0,
       nullptr,
       {kUp, kUp, kUp, kUp, kDecide},
       {kDecide},
       [](EquipPageTest& t) {
         // Four ups from row 0 go through 10, 9 and 8 to 7, form B's costume.
         EXPECT_EQ(t.page_->GetRow(), 7);
         EXPECT_EQ(t.Build(0).b.costume_key, Key32(Name("cb", 0, 0)));
         EXPECT_TRUE(t.Heard("CANCEL"));
         EXPECT_FALSE(t.Heard("EQUIP"));
       }},
      {"another weapon is worn with its voice, the game data waits for cancel",
       {},
       0,
       nullptr,
       {kDecide},
       {kDown, kDecide},
       [](EquipPageTest& t) {
         EXPECT_FALSE(t.page_->IsListOpen());
         EXPECT_EQ(t.Build(0).a.weapon_key, Key32(Name("w", 0, 1)));
         EXPECT_TRUE(t.Heard("EQUIP"));
         EXPECT_TRUE(OneOf(VoiceCue(), ReactionCues(0, 0))) << VoiceCue();
         // The choice goes into the page's build and its current loadout at once, while the record
         // keeps weapon 0 until cancel writes it back.
         EXPECT_EQ(GetCharacterRecord(0)->normal.weapon_key, Key32(Name("w", 0, 0)));
         EXPECT_EQ(t.page_->GetState().current[0].weapon_key, Key32(Name("w", 0, 1)));
       }},
      {"a form B costume plays the second form's reaction",
       {},
       2,
       nullptr,
       {kUp, kUp, kUp, kUp, kDecide},
       {kDown, kDecide},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.Build(2).b.costume_key, Key32(Name("cb", 2, 1)));
         EXPECT_TRUE(OneOf(VoiceCue(), ReactionCues(2, 3))) << VoiceCue();
       }},
      {"an accessory of slot 1 chosen on slot 3 exchanges the two",
       {},
       0,
       [acce004] { GetCharacterRecord(0)->normal.accessory_keys[0] = acce004; },
       {kDown, kDown, kDown, kDown, kDown, kDecide},
       {kDecide},
       [acce004](EquipPageTest& t) {
         // Five downs reach row 5, slot 3. It is empty, so the list opens on item 0, which is
         // ACCE004, and decide takes it from slot 1. Slot 1 gets what slot 3 held, here 0, so the
         // accessory is not worn twice.
         EXPECT_EQ(t.Build(0).a.accessory_keys[0], 0);
         EXPECT_EQ(t.Build(0).a.accessory_keys[2], acce004);
         EXPECT_TRUE(t.Heard("EQUIP"));
       }},
      {"the accessory of slot 1 chosen on slot 1 empties it",
       {},
       0,
       [acce004] { GetCharacterRecord(0)->normal.accessory_keys[0] = acce004; },
       {kDown, kDown, kDown, kDecide},
       {kDecide},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetRow(), 3);
         EXPECT_EQ(t.Build(0).a.accessory_keys[0], 0);
         EXPECT_TRUE(t.Heard("EQUIP"));
       }},
      {"ACCE009 on form B of character 3 sets its flag to 13 with voice line 6",
       {},
       3,
       nullptr,
       {kUp, kUp, kUp, kDecide},
       {kDown, kDecide},
       [acce009](EquipPageTest& t) {
         EXPECT_EQ(t.Build(3).b.accessory_keys[0], acce009);
         // Three ups reach row 8, form B's first accessory slot, and one down moves to item 1,
         // ACCE009. The value is character 3 plus 10 for the second form, and the voice line comes
         // from the same number.
         EXPECT_EQ(GetFlagValue("SET_ACCE009"), 13);
         EXPECT_EQ(VoiceCue(), LineCue(13, 6));
         EXPECT_TRUE(t.Heard("EQUIP"));
       }},
      {"ACCE009 removed from the last slot that held it sets -1",
       {},
       3,
       [acce009] {
         // The record is edited directly here and not through the page, so the flag has to be set
         // by hand to match it.
         GetCharacterRecord(3)->second_form.accessory_keys[0] = acce009;
         SetFlagValue("SET_ACCE009", 13);
       },
       {kUp, kUp, kUp},
       {kRemove},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.Build(3).b.accessory_keys[0], 0);
         EXPECT_EQ(GetFlagValue("SET_ACCE009"), -1);
         EXPECT_EQ(t.Cues(), std::vector<std::string>{"CANCEL"});
       }},
      {"ACCE009 still worn by another character keeps its flag",
       {},
       3,
       [acce009] {
         GetCharacterRecord(3)->second_form.accessory_keys[0] = acce009;
         GetCharacterRecord(7)->normal.accessory_keys[2] = acce009;
         SetFlagValue("SET_ACCE009", 13);
       },
       {kUp, kUp, kUp},
       {kRemove},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.Build(3).b.accessory_keys[0], 0);
         // Character 7 still wears one in slot 3 of form A. The flag keeps its old 13 and does not
         // move on to the character that is left wearing it.
         EXPECT_EQ(GetFlagValue("SET_ACCE009"), 13);
       }},
      {"remove on the weapon row plays the error sound only",
       {},
       0,
       nullptr,
       {},
       {kRemove},
       [](EquipPageTest& t) {
         // The whole list is compared, so neither a cancel nor an equip sound may come along with
         // the error.
         EXPECT_EQ(t.Cues(), std::vector<std::string>{"ERROR"});
         EXPECT_EQ(t.Build(0).a.weapon_key, Key32(Name("w", 0, 0)));
       }},
      {"remove on the hair row plays the error sound only",
       {},
       0,
       nullptr,
       {kDown},
       {kRemove},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.Cues(), std::vector<std::string>{"ERROR"});
         EXPECT_EQ(t.Build(0).a.third_key, Key32(Name("ha", 0, 0)));
       }},
      {"remove on the costume row plays the error sound only",
       {},
       0,
       nullptr,
       {kDown, kDown},
       {kRemove},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.Cues(), std::vector<std::string>{"ERROR"});
         EXPECT_EQ(t.Build(0).a.costume_key, Key32(Name("ca", 0, 0)));
       }},
      {"remove on an empty accessory slot with the list open closes the list",
       {},
       0,
       nullptr,
       {kDown, kDown, kDown, kDecide},
       {kRemove},
       [](EquipPageTest& t) {
         // The slot is empty already, so all that is left for the key to do is close the list,
         // with the cancel sound.
         EXPECT_FALSE(t.page_->IsListOpen());
         EXPECT_EQ(t.Build(0).a.accessory_keys[0], 0);
         EXPECT_TRUE(t.Heard("CANCEL"));
       }},
      {"remove on a skill slot empties it",
       {},
       0,
       [] { GetCharacterRecord(0)->normal.words[1] = 2; },
       {kRight, kDown},
       {kRemove},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.Build(0).a.words[1], -1);
         EXPECT_TRUE(t.Heard("CANCEL"));
       }},
      {"up on row 0 of the equipment page gives row 10",
       {},
       0,
       nullptr,
       {},
       {kUp},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetRow(), 10);
         // focus is 0 for a row of form A and 1 for a row of form B, so wrapping from row 0 to row
         // 10 also changes the form.
         EXPECT_EQ(t.page_->GetState().focus, 1);
         EXPECT_TRUE(t.Heard("CURSOR"));
       }},
      {"up on row 0 of the skill page gives row 5",
       {},
       0,
       nullptr,
       {kRight},
       {kUp},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetPage(), CSetupMenuSetup::kSkillPage);
         EXPECT_EQ(t.page_->GetRow(), 5);
       }},
      {"down on row 10 gives row 0",
       {},
       0,
       nullptr,
       {kUp},
       {kDown},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetRow(), 0);
         EXPECT_EQ(t.page_->GetState().focus, 0);
       }},
      {"switching from equipment row 8 gives skill row 3",
       {},
       0,
       nullptr,
       {kUp, kUp, kUp},
       {kLeft},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetPage(), CSetupMenuSetup::kSkillPage);
         // Changing the page keeps the form but not the exact row: row 8 belongs to form B, whose
         // first skill row is 3. In the same way skill row 1 goes back to row 0, form A's first.
         // Left and right do the same here because there are two pages.
         EXPECT_EQ(t.page_->GetRow(), 3);
         EXPECT_STREQ(t.page_->GetHelpUpper(), "skill upper");
         EXPECT_STREQ(t.page_->GetHelpLower(), "skill lower");
       }},
      {"switching back from skill row 1 gives equipment row 0",
       {},
       0,
       nullptr,
       {kRight, kDown},
       {kRight},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetPage(), CSetupMenuSetup::kEquipPage);
         EXPECT_EQ(t.page_->GetRow(), 0);
         EXPECT_STREQ(t.page_->GetHelpLower(), "equip lower");
       }},
      {"left and right with the list open do nothing",
       {},
       0,
       nullptr,
       {kDecide},
       {kLeft, kRight},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetPage(), CSetupMenuSetup::kEquipPage);
         EXPECT_TRUE(t.page_->IsListOpen());
         EXPECT_EQ(t.page_->GetRow(), 0);
         EXPECT_TRUE(t.Cues().empty());
       }},
      {"down from the last of six items shows items 0..3",
       {},
       kRich + 1,
       nullptr,
       {kDown, kDown, kDecide, kDown, kDown, kDown, kDown, kDown},
       {kDown},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->ListCount(), 6);
         // Five downs bring the cursor from 0 to 5, the last of the six costumes, and the sixth
         // wraps it to 0. The window has to jump back with it, or the cursor would be outside the
         // four items shown.
         EXPECT_EQ(t.page_->GetListCursor(), 0);
         EXPECT_EQ(t.page_->GetFirstVisible(), 0);
         EXPECT_EQ(t.page_->GetLastVisible(), 3);
       }},
      {"up from the first of six items shows items 2..5",
       {},
       kRich + 1,
       nullptr,
       {kDown, kDown, kDecide},
       {kUp},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetListCursor(), 5);
         // The window moves so that the cursor is its last item: 5 - 3 = 2 is the first of the
         // four shown.
         EXPECT_EQ(t.page_->GetFirstVisible(), 2);
         EXPECT_EQ(t.page_->GetLastVisible(), 5);
         EXPECT_TRUE(t.Heard("CURSOR"));
         EXPECT_STREQ(t.page_->GetHelpUpper(), "equip upper");
       }},
      {"the list opens on the item worn, its description below",
       {},
       0,
       [] { GetCharacterRecord(0)->normal.weapon_key = Key32(Name("w", 0, 2)); },
       {},
       {kDecide},
       [](EquipPageTest& t) {
         EXPECT_TRUE(t.page_->IsListOpen());
         EXPECT_EQ(t.page_->GetListCursor(), 2);
         // Item 2 lies inside the first four, so opening on it does not scroll the list.
         EXPECT_EQ(t.page_->GetFirstVisible(), 0);
         EXPECT_STREQ(t.page_->GetHelpLower(), "about w0_2");
         EXPECT_TRUE(t.Heard("DECIDE"));
       }},
      {"a character change with the list open keeps the cursors in the shorter list",
       {},
       kRich + 1,
       nullptr,
       {kDown, kDown, kDecide, kUp},
       {kNext},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetCharacter(), kRich + 1);
         EXPECT_EQ(t.page_->ListCount(), 2);
         // The cursor stood on item 5 of character 6's six costumes, and character 7 owns two.
         // Carried over as it was, it would point past the end of the new list, and so would the
         // window.
         EXPECT_EQ(t.page_->GetListCursor(), 0);
         EXPECT_EQ(t.page_->GetFirstVisible(), 0);
         EXPECT_TRUE(t.Heard("WND_PAGE"));
       }},
      {"0x80 on character 9 gives character 0",
       {},
       9,
       nullptr,
       {},
       {kNext},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetCharacter(), 0);
         EXPECT_TRUE(t.Heard("WND_PAGE"));
         EXPECT_EQ(t.page_->GetState().brightness[0], 1.0f);
         EXPECT_EQ(t.page_->GetState().brightness[1], 0.3f);
       }},
      {"0x40 on character 0 gives character 9",
       {},
       0,
       nullptr,
       {},
       {kPrev},
       [](EquipPageTest& t) { EXPECT_EQ(t.page_->GetCharacter(), 9); }},
      {"a skill joins an empty slot with the form's reaction",
       {},
       0,
       nullptr,
       {kRight, kDecide},
       {kDown, kDecide},
       [](EquipPageTest& t) {
         // The slot stores the index of the skill in the list, not a key as the other items do.
         // The expected voice is of kind 2 for form A.
         EXPECT_EQ(t.Build(0).a.words[0], 1);
         EXPECT_TRUE(OneOf(VoiceCue(), ReactionCues(0, 2))) << VoiceCue();
         EXPECT_TRUE(t.Heard("EQUIP"));
       }},
      {"the skill of the row's slot chosen again empties the slot",
       {},
       0,
       [] {
         GetCharacterRecord(0)->normal.words[0] = 3;
         GetCharacterRecord(0)->normal.words[2] = 1;
       },
       {kRight, kDecide},
       {kDecide},
       [](EquipPageTest& t) {
         // The list opened on skill 3, the one the slot holds.
         EXPECT_EQ(t.Build(0).a.words[0], -1);
         EXPECT_EQ(t.Build(0).a.words[2], 1);
       }},
      {"a skill held by slot 3 chosen on slot 1 moves slot 1's there",
       {},
       0,
       [] {
         GetCharacterRecord(0)->normal.words[0] = 3;
         GetCharacterRecord(0)->normal.words[2] = 1;
       },
       {kRight, kDecide, kUp, kUp},
       {kDecide},
       [](EquipPageTest& t) {
         // The list opens on skill 3 and two ups lead to skill 1. Slot 3 holds that one, so the
         // two slots trade values and no skill ends up in both.
         EXPECT_EQ(t.Build(0).a.words[0], 1);
         EXPECT_EQ(t.Build(0).a.words[2], 3);
       }},
      {"the skill list shows the skill's description",
       {},
       0,
       nullptr,
       {kRight, kDecide},
       {kDown},
       [](EquipPageTest& t) {
         EXPECT_STREQ(t.page_->GetHelpUpper(), "skill upper");
         EXPECT_STREQ(t.page_->GetHelpLower(), "skill 1");
       }},
      {"cancel with the list open closes only the list but writes the builds back",
       {},
       0,
       nullptr,
       {kDecide, kDown, kDecide, kDecide},
       {kCancel},
       [](EquipPageTest& t) {
         EXPECT_FALSE(t.page_->IsListOpen());
         EXPECT_EQ(t.page_->GetStep(), CSetupMenuSetup::kStepRunning);
         // The third decide opens the list again after weapon 1 was worn, so this cancel meets an
         // open list. It writes the builds to the records all the same, although the page goes on
         // running.
         EXPECT_EQ(GetCharacterRecord(0)->normal.weapon_key, Key32(Name("w", 0, 1)));
         EXPECT_STREQ(t.page_->GetHelpLower(), "equip lower");
         EXPECT_TRUE(t.Heard("CANCEL"));
       }},
      {"cancel with the list closed leaves the page and writes the builds back",
       {},
       0,
       nullptr,
       {kUp, kUp, kUp, kUp, kDecide, kDown, kDecide},
       {kCancel},
       [](EquipPageTest& t) {
         // Checked before the loop below: the records are written when cancel is pressed and not
         // when the page has finished closing, which takes further frames.
         EXPECT_EQ(GetCharacterRecord(0)->second_form.costume_key, Key32(Name("cb", 0, 1)));
         for (int n = 0; n < kFrameLimit && t.page_->GetStep() != 0; ++n) t.Step();
         EXPECT_EQ(t.page_->GetStep(), CSetupMenuSetup::kStepClosed);
         EXPECT_EQ(t.page_->GetEndState(), kMenuBack);
       }},
      {"in a stage decide shows the no-change notice",
       {2, 7},
       0,
       nullptr,
       {},
       {kDecide},
       [](EquipPageTest& t) {
         EXPECT_STREQ(t.page_->GetNotice(), "no change here");
         EXPECT_FALSE(IsMessageWinClosed());
         EXPECT_FALSE(t.page_->IsListOpen());
       }},
      {"in a stage 0x800 shows the no-view notice",
       {2, 7},
       0,
       nullptr,
       {},
       {kView},
       [](EquipPageTest& t) {
         EXPECT_STREQ(t.page_->GetNotice(), "no view here");
         EXPECT_TRUE(ViewerStage::IsIdle());
       }},
      {"in a stage 0x80 and 0x40 switch between the two members",
       {2, 7},
       0,
       nullptr,
       {kNext},
       {kNext, kPrev},
       [](EquipPageTest& t) {
         // The key pressed beforehand went from 2 to 7. Now 0x80 goes back to 2 and 0x40 to 7
         // again, since with two members either key reaches the other one, and each change sounds
         // once.
         EXPECT_EQ(t.page_->GetCharacter(), 7);
         EXPECT_EQ(std::count(t.Cues().begin(), t.Cues().end(), "WND_PAGE"), 2);
       }},
      {"in a stage with one member 0x80 keeps the character, silently",
       {4},
       0,
       nullptr,
       {},
       {kNext},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetCharacter(), 4);
         EXPECT_FALSE(t.Heard("WND_PAGE"));
       }},
      {"in a stage remove changes nothing",
       {2, 7},
       0,
       [] { GetCharacterRecord(2)->normal.accessory_keys[0] = Key32("ACCE001"); },
       {kDown, kDown, kDown},
       {kRemove},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.Build(2).a.accessory_keys[0], Key32("ACCE001"));
         EXPECT_FALSE(t.Heard("CANCEL"));
       }},
      {"a character owning no weapon gets the one empty entry and the list opens on it",
       {},
       kPoor + 1,
       nullptr,
       {},
       {kDecide},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->GetCharacter(), kPoor);
         EXPECT_TRUE(t.page_->IsListOpen());
         EXPECT_EQ(t.page_->ListCount(), 1);
         // The record wears w5_0, but the character does not own it, so it is not in the list. One
         // entry of 0 is put in to keep the list from being empty, and the cursor rests on it.
         EXPECT_EQ(t.page_->ListItem(0), 0);
         EXPECT_EQ(t.page_->GetListCursor(), 0);
       }},
      {"a character owning no costume gets the one empty entry",
       {},
       kPoor + 1,
       nullptr,
       {kDown, kDown},
       {kDecide},
       [](EquipPageTest& t) {
         EXPECT_EQ(t.page_->ListCount(), 1);
         EXPECT_EQ(t.page_->ListItem(0), 0);
       }},
      {"a character owning no skill gets the one entry -1",
       {},
       kPoor + 1,
       nullptr,
       {kRight},
       {kDecide},
       [](EquipPageTest& t) {
         EXPECT_TRUE(t.page_->IsListOpen());
         EXPECT_EQ(t.page_->ListCount(), 1);
         // The filler for skills is -1, the value of an empty slot, because 0 would stand for the
         // first skill.
         EXPECT_EQ(t.page_->ListItem(0), -1);
         EXPECT_EQ(t.page_->GetListCursor(), 0);
       }},
  };
  (void)kAcce004Item;
  (void)kAcce009Item;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a new game, so the cases do not depend on their order.
    ASSERT_NO_FATAL_FAILURE(Fresh());
    if (c.prepare) c.prepare();
    if (c.party.empty()) {
      ASSERT_NO_FATAL_FAILURE(OpenOnCell(c.cell));
    } else {
      ASSERT_NO_FATAL_FAILURE(OpenInStage(c.party));
    }
    PressAll(c.before);
    // Sounds made on the way to the tested situation are dropped here, so the checks see just
    // those of the keys under test.
    ClearCues();
    PressAll(c.keys);
    c.check(*this);
    if (!IsMessageWinClosed()) {
      // Close the notice for the next case.
      for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) {
        // The key is released without a frame of its own; the up to 30 frames that follow see the
        // release and give the window time to close before the next try. The number of tries is
        // limited too, so a window that stays open ends in the assertion below.
        input_.PressKey(kKeyDecide);
        Step();
        input_.ReleaseKey(kKeyDecide);
        for (int m = 0; m < 30 && !IsMessageWinClosed(); ++m) Step();
      }
      // Fresh does not close the message window, so a notice left open would take the next case's
      // keys.
      ASSERT_TRUE(IsMessageWinClosed());
    }
  }
}

TEST_F(EquipPageTest, InAStageCancelWritesNothingBack) {
  ASSERT_NO_FATAL_FAILURE(OpenInStage({2, 7}));
  // The game data changes under the page; a write-back would undo it.
  GetCharacterRecord(2)->normal.weapon_key = Key32(Name("w", 2, 3));
  Press(kCancel);
  EXPECT_EQ(GetCharacterRecord(2)->normal.weapon_key, Key32(Name("w", 2, 3)));
  EXPECT_EQ(page_->GetEndState(), kMenuBack);

  // Outside a stage the same cancel writes the page's copy over it.
  ASSERT_NO_FATAL_FAILURE(Fresh());
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(2));
  GetCharacterRecord(2)->normal.weapon_key = Key32(Name("w", 2, 3));
  Press(kCancel);
  // The page copied weapon 0 when it opened and does not look at the record again, so cancel
  // overwrites the 3 set behind its back. Together with the first half this shows that the stage
  // check is what holds the write back.
  EXPECT_EQ(GetCharacterRecord(2)->normal.weapon_key, Key32(Name("w", 2, 0)));
}

TEST_F(EquipPageTest, PreviewPutsTheItemUnderTheCursorIntoTheRowsField) {
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  PressAll({kDecide, kDown});
  const CSetupMenuSetup::State& s = page_->GetState();
  // Index 0 is form A and 1 is form B. The preview takes the item under the cursor while current
  // keeps what is worn, and form B's preview stays equal to its current loadout because the row
  // belongs to form A.
  EXPECT_EQ(s.preview[0].weapon_key, Key32(Name("w", 0, 1)));
  EXPECT_EQ(s.current[0].weapon_key, Key32(Name("w", 0, 0)));
  EXPECT_EQ(s.preview[1].costume_key, s.current[1].costume_key);

  // An accessory another slot of the form holds is not previewed twice.
  ASSERT_NO_FATAL_FAILURE(Fresh());
  // Slot 2 holds ACCE004. Slot 1 is empty, so its list opens on item 0, the same accessory, and
  // the preview leaves the slot at 0. One down moves to ACCE009, which no slot holds, and the
  // preview takes it.
  GetCharacterRecord(0)->normal.accessory_keys[1] = Key32("ACCE004");
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  PressAll({kDown, kDown, kDown, kDecide});
  ASSERT_EQ(page_->GetListCursor(), kAcce004Item) << "slot 1 is empty: the list opens on item 0";
  EXPECT_EQ(s.preview[0].accessory_keys[0], 0);
  Press(kDown);
  EXPECT_EQ(s.preview[0].accessory_keys[0], Key32(kAccessories[3]));
  (void)kAcce009Item;
}

TEST_F(EquipPageTest, ThePreviewStatusIsTheItemsUntilItIsWorn) {
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  const CSetupMenuSetup::State& s = page_->GetState();
  // Read with weapon 0 worn, which adds nothing to stat 1. Weapon 1 adds 50, so the preview has to
  // be exactly 50 above this value.
  const float base = s.status[0].fStat[1];
  PressAll({kDecide, kDown});
  EXPECT_FLOAT_EQ(s.preview_status[0].fStat[1], base + 50.0f);
  EXPECT_FLOAT_EQ(s.status[0].fStat[1], base);
  // Form B is untouched by a form A row.
  EXPECT_FLOAT_EQ(s.preview_status[1].fStat[1], s.status[1].fStat[1]);
  Press(kDecide);
  EXPECT_FLOAT_EQ(s.status[0].fStat[1], base + 50.0f);

  // The skill page previews nothing.
  PressAll({kRight, kDecide, kDown});
  // Compares all five stats of both forms, since a preview left over from the equipment page could
  // show in any of them.
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(s.preview_status[f].fStat[k], s.status[f].fStat[k]);
  }
}

TEST_F(EquipPageTest, AnUnseenTutorialStartsBeforeAnyCursorMove) {
  // The seen entries start at tutorial 1, so number 8 is at index 7. Fresh has marked it as seen,
  // so it is cleared here before the page opens.
  GetTutorialSeenRecord()[8 - 1] = 0;
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  Press(kDown);
  EXPECT_EQ(page_->GetRow(), 0);
  EXPECT_EQ(GetTutorialManager()->GetNumber(), 8);
}

// ------------------------------------------------------------- pointer

TEST_F(EquipPageTest, ThePointerMovesTheRowCursorDecidesTheRowAndTurnsCharacters) {
  // The first eleven names are in the order of the equipment rows and the last six in that of the
  // skill rows, so an index below 11 is the row number itself.
  const char* const rows[] = {"SetupA_Wep",   "SetupA_Hair",  "SetupA_Cos",   "SetupA_Acc01", "SetupA_Acc02",
                              "SetupA_Acc03", "SetupB_Hair",  "SetupB_Cos",   "SetupB_Acc01", "SetupB_Acc02",
                              "SetupB_Acc03", "SetSkillA_01", "SetSkillA_02", "SetSkillA_03", "SetSkillB_01",
                              "SetSkillB_02", "SetSkillB_03"};
  // Rows 80 apart from the top left of the 1920 x 1080 layout (the skill
  // rows over the first six), the arrows on the right.
  std::vector<RectScreen> screens(5);
  for (int i = 0; i < 17; ++i) {
    // The skill names at 11 to 16 go to places 0 to 5, right on top of the first equipment rows.
    // The page has to pick by the page it shows, as a hit alone would fit two rows.
    const int place = i < 11 ? i : i - 11;
    screens[4].push_back({rows[i], 100.0f, 100.0f + 80.0f * static_cast<float>(place), 400.0f, 60.0f});
  }
  screens[4].push_back({"Setup_ChCursor_L", 1400.0f, 100.0f, 100.0f, 100.0f});
  screens[4].push_back({"Setup_ChCursor_R", 1600.0f, 100.0f, 100.0f, 100.0f});
  rects_ = BuildRectTable(screens);
  GetPointerState().SetTable(rects_.data(), rects_.size());
  // Aims at the middle of a rectangle 60 high: place 7 begins at y = 660 and the pointer goes to
  // 690. x = 300 is halfway between 100 and 500.
  auto onto_row = [&](int place) { MoveCursorTo(300.0f, 130.0f + 80.0f * static_cast<float>(place)); };
  // The first frame lets the page see the pointer at its new place before the button goes down;
  // the last one lets it see the button come up, so the next click counts as a new one.
  auto click = [&] {
    Step();
    input_.SetMouseButton(0, true);
    Step();
    input_.SetMouseButton(0, false);
    Step();
  };

  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  EXPECT_EQ(IsPointerClickMasked(), 1) << "the left button does not decide by itself here";
  onto_row(7);
  Step();
  EXPECT_EQ(page_->GetRow(), 7);
  EXPECT_EQ(page_->GetState().focus, 1);
  EXPECT_TRUE(Heard("CURSOR"));

  // A click decides the row under the pointer: its list opens on the
  // costume worn.
  onto_row(2);
  click();
  EXPECT_EQ(page_->GetRow(), 2);
  EXPECT_TRUE(page_->IsListOpen());
  EXPECT_EQ(page_->ListItem(page_->GetListCursor()), Key32(Name("ca", 0, 0)));
  // Closes the list and leaves the page open for the arrows.
  Press(kCancel);

  // The arrows step the character.
  MoveCursorTo(1650.0f, 150.0f);
  // The right arrow steps from character 0 to 1. The two clicks on the left one then go to 0 and
  // wrap round to 9.
  click();
  EXPECT_EQ(page_->GetCharacter(), 1);
  MoveCursorTo(1450.0f, 150.0f);
  click();
  MoveCursorTo(1450.0f, 150.0f);
  click();
  EXPECT_EQ(page_->GetCharacter(), 9);

  // On the skill page the six skill rectangles stand for its rows.
  Press(kRight);
  onto_row(4);
  Step();
  // Place 4 is also the second accessory slot of the equipment page; on the skill page it has to
  // mean form B's second skill.
  EXPECT_EQ(page_->GetRow(), 4);

  // Leaving puts the click mask found at Open back.
  Press(kCancel);
  EXPECT_EQ(IsPointerClickMasked(), 0);
}

// ------------------------------------------------------------- capacities

TEST_F(EquipPageTest, ListsLargerThanTheirRoomAreHeldToIt) {
  // Rows beyond a list's room must be cut off and not written past its end, where other fields of
  // the state lie. 45 weapons are more than the list's 40, and the other characters give up theirs
  // to fit the table.
  Tables big;
  big.weapons_of_0 = 45;
  big.weapons_of_others = 0;  // the weapon table holds 50 rows
  big.hair_of_0 = 10;
  ASSERT_NO_FATAL_FAILURE(InstallTables(big));
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  const CSetupMenuSetup::State& s = page_->GetState();
  // The unlock table knows four weapons of character 0: those are kept of
  // the first 40 listed.
  EXPECT_EQ(s.weapons_listed[CSetupMenuSetup::kWeaponCapacity - 1], NameKey(Name("w", 0, 39)));
  EXPECT_EQ(s.weapon_count, 4);
  ASSERT_EQ(s.hair_a_count, CSetupMenuSetup::kHairCapacity);
  for (int k = 0; k < CSetupMenuSetup::kHairCapacity; ++k) EXPECT_EQ(s.hair_a[k], NameKey(Name("ha", 0, k)));
  // The fields after the lists are intact.
  EXPECT_EQ(s.id_hash_a, HashName("n00"));
  EXPECT_EQ(s.costume_a_count, 2);

  // The hair list runs to its end and wraps.
  PressAll({kDown, kDecide, kUp});
  // Up from the first hair wraps to the last place, which proves that the cursor uses the cut
  // count and not the number of rows in the table.
  EXPECT_EQ(page_->GetListCursor(), CSetupMenuSetup::kHairCapacity - 1);
  EXPECT_EQ(page_->GetFirstVisible(), CSetupMenuSetup::kHairCapacity - CSetupMenuSetup::kVisibleA);
}

// ------------------------------------------------------------- viewer

// Runs the view up from the page's current row until the figure runs.
void EnterView(EquipPageTest& t) {
  // The figure takes some frames to load, so this waits, 200 frames at the longest. It can fail
  // fatally, so callers wrap it to stop as well.
  t.Press(kView);
  for (int n = 0; n < 200 && !ViewerStage::IsRunning(); ++n) t.Step();
  ASSERT_TRUE(ViewerStage::IsRunning());
}

// The eye is at z 500 when the distance is 0. This reads z alone, so it gives the distance just
// while the view has not been turned; -245 means an eye at z 255.
float OrbitDistance() { return ViewerStage::OrbitEye().z - 500.0f; }

TEST_F(EquipPageTest, WhileTheViewLoadsTheEyeAndFramingFollowTheRowsForm) {
  struct Case {
    int cell;
    bool form_b;
    float height;
    int slot;
  };
  // The slot is the character's number, not the cell's, plus 10 for form B: cell 5 is character 4,
  // which gives 14, and cell 4 is character 8, which gives 18. The last row takes cell 4 again on
  // form A, for slot 8 and that form's height.
  const Case cases[] = {{0, false, 75.0f, 0},  {0, true, 110.0f, 10}, {3, true, 110.0f, 13},
                        {5, true, 100.0f, 14}, {6, true, 100.0f, 15}, {7, true, 90.0f, 16},
                        {8, true, 90.0f, 17},  {4, true, 75.0f, 18},  {9, true, 75.0f, 19},
                        {4, false, 75.0f, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell << (c.form_b ? " form B" : " form A"));
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_NO_FATAL_FAILURE(OpenOnCell(c.cell));
    // Up from row 0 wraps to row 10, which belongs to form B, so one press is enough to change the
    // form.
    if (c.form_b) Press(kUp);
    // A turned and moved view starts again from the framing of the form.
    ViewerStage::SetAngle(1.0f);
    ViewerStage::SetDistance(50.0f);
    ASSERT_NO_FATAL_FAILURE(EnterView(*this));
    const Float4 eye = ViewerStage::OrbitEye();
    EXPECT_FLOAT_EQ(eye.y, c.height);
    EXPECT_FLOAT_EQ(eye.x, 0.0f) << "angle 0";
    EXPECT_FLOAT_EQ(eye.z, 500.0f) << "distance 0";
    EXPECT_FLOAT_EQ(ViewerStage::ViewportX(960), ViewerViewportOffsets[c.slot]);
    // Cancel in the view ends the view and leaves the page open; the next round's Fresh then
    // starts the page again.
    Press(kCancel);
    EXPECT_TRUE(ViewerStage::IsIdle());
  }
}

// Let go while its view runs (the program quitting on the page), the page
// frees the view's work buffer and figure then, not at the program's exit
// after the memory they live in has gone.
TEST_F(EquipPageTest, APageLetGoWhileOpenFreesItsView) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "released");
    // A round that comes after a destroying one needs a new page, as Fresh works through page_.
    if (page_ == nullptr) {
      CSetupMenuSetup::Construct();
      page_ = GetSetupEquipPage();
    }
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
    ASSERT_NO_FATAL_FAILURE(EnterView(*this));
    // Makes sure there is a buffer to free, or the null check at the end of the round would prove
    // nothing.
    ASSERT_NE(ViewerStage::WorkBuffer(nullptr), nullptr);
    if (destroy) {
      CSetupMenuSetup::Destroy();
      // Tells TearDown that the page is already gone, so that it does not release or destroy it a
      // second time.
      page_ = nullptr;
    } else {
      page_->Release();
    }
    EXPECT_EQ(ViewerStage::WorkBuffer(nullptr), nullptr);
  }
}

TEST_F(EquipPageTest, ViewModeHoldsTheOrbitWithinItsLimits) {
  struct Case {
    const char* what;
    bool form_b;
    Key held;
    float distance;
    float height;
  };
  // Form A starts at height 75 and may go from 0 to 110; form B starts at 110 and may go from 40
  // to 150. The distance starts at 0 and runs from -245 to 400 for the two keys that change the
  // character outside the view.
  const Case cases[] = {
      {"0x40 brings the eye in to -245", false, kPrev, -245.0f, 75.0f},
      {"0x80 takes it out to 400", false, kNext, 400.0f, 75.0f},
      {"up lowers the eye to 0 on a form A row", false, kUp, 0.0f, 0.0f},
      {"down raises it to 110 on a form A row", false, kDown, 0.0f, 110.0f},
      {"up lowers it to 40 on a form B row", true, kUp, 0.0f, 40.0f},
      {"down raises it to 150 on a form B row", true, kDown, 0.0f, 150.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
    if (c.form_b) Press(kUp);
    ASSERT_NO_FATAL_FAILURE(EnterView(*this));
    input_.PressKey(KeyCode(c.held));
    // Long enough for every held key to reach its limit, so the exact values below show that the
    // movement stops there and does not pass it.
    Steps(200);
    input_.ReleaseKey(KeyCode(c.held));
    Step();
    EXPECT_FLOAT_EQ(OrbitDistance(), c.distance);
    EXPECT_FLOAT_EQ(ViewerStage::OrbitEye().y, c.height);
    EXPECT_EQ(page_->GetRow(), c.form_b ? 10 : 0) << "the page's cursor stays";
    Press(kView);
    EXPECT_TRUE(ViewerStage::IsIdle());
  }

  // Left and right turn the eye around the figure, each way.
  ASSERT_NO_FATAL_FAILURE(Fresh());
  ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
  ASSERT_NO_FATAL_FAILURE(EnterView(*this));
  // Ten frames to the left put the eye at a positive x. The twenty to the right first undo that
  // turn and then go about as far past the middle, which makes x negative.
  input_.PressKey(kKeyGoLeft);
  Steps(10);
  input_.ReleaseKey(kKeyGoLeft);
  Step();
  EXPECT_GT(ViewerStage::OrbitEye().x, 0.0f);
  input_.PressKey(kKeyGoRight);
  Steps(20);
  input_.ReleaseKey(kKeyGoRight);
  Step();
  EXPECT_LT(ViewerStage::OrbitEye().x, 0.0f);
}

TEST_F(EquipPageTest, LeavingViewModeRestoresTheHelpLinesOfTheListState) {
  struct Case {
    const char* what;
    std::vector<Key> before;
    Key leave;
    const char* upper;
    const char* lower;
  };
  // With the list open the lower line has to be that of the item under the cursor, weapon 1, and
  // not of weapon 0, which is still worn.
  const Case cases[] = {
      {"list closed, left with 0x800", {}, kView, "equip upper", "equip lower"},
      {"list closed, left with cancel", {}, kCancel, "equip upper", "equip lower"},
      {"list open, left with 0x800", {kDecide, kDown}, kView, "equip upper", "about w0_1"},
      {"list open, left with cancel", {kDecide, kDown}, kCancel, "equip upper", "about w0_1"},
      {"skill page, list closed", {kRight}, kCancel, "skill upper", "skill lower"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Fresh());
    ASSERT_NO_FATAL_FAILURE(OpenOnCell(0));
    PressAll(c.before);
    // Remembered before the view starts, since the same key that leaves the view would close an
    // open list on the page.
    const bool list_open = page_->IsListOpen();
    ASSERT_NO_FATAL_FAILURE(EnterView(*this));
    EXPECT_STREQ(page_->GetHelpUpper(), "view upper");
    EXPECT_STREQ(page_->GetHelpLower(), "view lower");
    EXPECT_FALSE(GetMenuStickLock()) << "the sticks orbit the view";
    // Drops the sounds of opening the list and the view, so the cancel sound checked below comes
    // from leaving, whichever of the two keys was used.
    ClearCues();
    Press(c.leave);
    EXPECT_TRUE(ViewerStage::IsIdle());
    EXPECT_TRUE(Heard("CANCEL"));
    EXPECT_STREQ(page_->GetHelpUpper(), c.upper);
    EXPECT_STREQ(page_->GetHelpLower(), c.lower);
    // Only the view closed: the page and its list are as they were.
    EXPECT_EQ(page_->GetStep(), CSetupMenuSetup::kStepRunning);
    EXPECT_EQ(page_->IsListOpen(), list_open);
    // The lock the view lifted has to be back, so that the sticks work the menu again and not the
    // orbit.
    EXPECT_TRUE(GetMenuStickLock());
  }
}

}  // namespace
}  // namespace qv::test
