// The equipment and level tables from entries our writer builds: the
// installers and what they refuse, the lookups, the costume rows of the
// content packs, the level lookups, the status computation in both forms,
// and the medal and display tables.
#include "chara/data/chara_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chara/data/chara_equipment.h"
#include "chara/data/chara_records.h"
#include "game/progress/flag_store.h"
#include "support/chara_table_writer.h"
#include "support/flag_table_rig.h"
#include "support/name_key.h"

namespace {

using qv::test::AccessoryRowPlan;
using qv::test::CostumeRowPlan;
using qv::test::EquipEntry;
using qv::test::FlagRowPlan;
using qv::test::HairRowPlan;
using qv::test::LevelEntryLayout;
using qv::test::LevelTablePlan;
using qv::test::LevelTablesEntry;
using qv::test::NameKey;
using qv::test::PokeU32;
using qv::test::WeaponRowPlan;
using Bytes = std::vector<uint8_t>;

// The installers take their length as a signed 32-bit count, so the vector's size is narrowed once
// here.
int32_t Size(const Bytes& bytes) { return static_cast<int32_t>(bytes.size()); }

// Builds n rows with distinct keys, so with prefix "p" they are the keys of "p0", "p1" and so on.
// They share one owner, carry file key 0 and have durability 100, which is enough for tests that
// care about row counts.
std::vector<CostumeRowPlan> Costumes(int n, uint32_t owner, const std::string& prefix) {
  std::vector<CostumeRowPlan> rows;
  for (int i = 0; i < n; ++i) rows.push_back({NameKey(prefix + std::to_string(i)), owner, 0, 100});
  return rows;
}

// "n00" (class 0) has a level table; "n04" (class 1) and "n08" (class 2)
// have none and so take the default head and row.
class CharaTablesTest : public ::testing::Test {
 protected:
  // The tables are global state, so they are emptied before the four equipment tables and the one
  // level table go in. Tests then start from 3 costumes, 2 weapons, 2 hair styles, 6 accessories
  // and 1 character with levels.
  void SetUp() override {
    ClearCharaTables();
    const uint32_t n00 = NameKey("n00");
    ASSERT_TRUE(InstallCostumeTable(costumes_.data(), Size(costumes_)));
    ASSERT_TRUE(InstallWeaponTable(weapons_.data(), Size(weapons_)));
    ASSERT_TRUE(InstallHairTable(hair_.data(), Size(hair_)));
    ASSERT_TRUE(InstallAccessoryTable(accessories_.data(), Size(accessories_)));
    LevelTablePlan table;
    table.id = n00;
    table.move_speed = 45.0f;
    // Each pair is an unlock level and the skill's value. The levels 10, 1, 5, 50 are deliberately
    // unsorted, so a listing that returned skills by unlock level instead of by index would show
    // up.
    table.skills = {{{10, 7}, {1, 8}, {5, 9}, {50, 11}}};
    // A row holds experience, level, five stats and resistance. The gaps between levels 1, 5 and
    // 99 let a test ask for a level that has no row.
    table.rows = {{100, 1, {1000, 100, 100, 100, 100}, 0},
                  {500, 5, {2000, 200, 300, 400, 500}, 30},
                  {9000, 99, {30000, 100, 100, 100, 500}, 0}};
    levels_ = LevelTablesEntry({table});
    ASSERT_TRUE(InstallLevelTables(levels_.data(), Size(levels_)));
  }
  // Runs before the entry buffers below are destroyed, so no table is left filled from a fixture
  // that is gone.
  void TearDown() override { ClearCharaTables(); }

  // Key, owner, file key and durability. "n00" owns the first and third rows with another owner
  // between them, so the owner filter has something to skip. The durability of 0 on "cos_a"
  // differs from the default row's 100.
  const Bytes costumes_ = EquipEntry(std::vector<CostumeRowPlan>{{NameKey("cos_a"), NameKey("n00"), 1, 0},
                                                                 {NameKey("cos_b"), NameKey("n01"), 2, 80},
                                                                 {NameKey("cos_c"), NameKey("n00"), 3, 60}});
  const Bytes weapons_ = EquipEntry(std::vector<WeaponRowPlan>{
      {NameKey("wep"), NameKey("n00"), 4, {5, 6, 7, 8, 9}}, {NameKey("wep_b"), NameKey("n01"), 5, {}}});
  const Bytes hair_ = EquipEntry(std::vector<HairRowPlan>{{NameKey("hair_b"), NameKey("n01"), 6},
                                                          {NameKey("hair_a"), NameKey("n00"), 7}});
  // Key, five stat bonuses and effect type. The bonuses are sized to cross limits: 11491 on top of
  // the level 99 stat of 500 and the weapon's 9 makes exactly 12000, and -30000 pushes any stat
  // used here below 1.
  const Bytes accessories_ = EquipEntry(std::vector<AccessoryRowPlan>{
      {NameKey("acc_e1"), {10, 0, 0, 0, 0}, 1},
      {NameKey("acc_big5"), {0, 0, 0, 0, 11491}, 0},
      {NameKey("acc_hp"), {30000, 0, 0, 0, 0}, 0},
      {NameKey("acc_neg"), {-30000, -30000, -30000, -30000, -30000}, 0},
      {NameKey("acc_sg"), {0, 9000, 0, 0, 0}, 0},
      {NameKey("acc_atk"), {0, 0, 12000, 12000, 0}, 0},
  });
  // Filled in SetUp because the plan is built there, but kept as a member so the bytes outlive the
  // install call.
  Bytes levels_;
};

// --------------------------------------------------------------- lookups

TEST_F(CharaTablesTest, RowsAreFoundByKeyAndUnknownKeysGiveTheDefaults) {
  EXPECT_EQ(FindCostumeRow(NameKey("cos_b")).iDurability, 80);
  EXPECT_EQ(FindWeaponRow(NameKey("wep")).iBonus[4], 9);
  EXPECT_EQ(FindHairRow(NameKey("hair_a")).uFileKey, 7u);
  EXPECT_EQ(FindAccessoryRow(NameKey("acc_big5")).sBonus[4], 11491);

  // A miss still returns a reference that can be read. The default costume row is zero apart from
  // its durability of 100, so a character without a known costume does not start with none.
  const uint32_t unknown = NameKey("nothing");
  const CostumeRow& costume = FindCostumeRow(unknown);
  EXPECT_EQ(costume.uKey, 0u);
  EXPECT_EQ(costume.uOwner, 0u);
  EXPECT_EQ(costume.uFileKey, 0u);
  EXPECT_EQ(costume.iDurability, 100);
  const WeaponRow& weapon = FindWeaponRow(unknown);
  const AccessoryRow& accessory = FindAccessoryRow(unknown);
  for (int k = 0; k < kStats; ++k) {
    EXPECT_EQ(weapon.iBonus[k], 0);
    EXPECT_EQ(accessory.sBonus[k], 0);
  }
  EXPECT_EQ(accessory.sEffectType, 0);
  EXPECT_EQ(FindHairRow(unknown).uFileKey, 0u);
}

TEST_F(CharaTablesTest, KeyListsAreTheOwnersRowsOrOneNullKeyAndStopAtTheCapacity) {
  struct Case {
    const char* what;
    // The list functions also have a form taking one id. This pointer type picks the overload that
    // takes a key, an output array and a capacity.
    int (*list)(uint32_t, uint32_t*, int);
    const char* character;
    int capacity;
    std::vector<uint32_t> keys;
  };
  // An owner with no rows yields a count of 1 and the key 0, so callers with room get at least one
  // entry. Capacity wins over that rule: with no room the count is 0 and nothing is written.
  const Case cases[] = {
      {"costumes of n00", &ListCostumesOfCharacter, "n00", 8, {NameKey("cos_a"), NameKey("cos_c")}},
      {"costumes cut to one", &ListCostumesOfCharacter, "n00", 1, {NameKey("cos_a")}},
      {"weapons of n01", &ListWeaponsOfCharacter, "n01", 8, {NameKey("wep_b")}},
      {"no weapon rows", &ListWeaponsOfCharacter, "n05", 8, {0}},
      {"hair of n00", &ListHairStylesOfCharacter, "n00", 8, {NameKey("hair_a")}},
      {"no hair rows", &ListHairStylesOfCharacter, "g00", 8, {0}},
      {"no room at all", &ListCostumesOfCharacter, "n00", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One slot more than the largest capacity, so the entry after the count exists and can be
    // checked for its marker even if a list filled all 8.
    uint32_t keys[9];
    std::fill(std::begin(keys), std::end(keys), 0xdeadbeefu);
    const int count = c.list(NameKey(c.character), keys, c.capacity);
    ASSERT_EQ(count, static_cast<int>(c.keys.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(keys[i], c.keys[i]);
    EXPECT_EQ(keys[count], 0xdeadbeefu) << "written past the count";
  }

  uint32_t keys[8] = {};
  ASSERT_EQ(ListAccessories(keys, 8), 6);
  EXPECT_EQ(keys[0], NameKey("acc_e1"));
  EXPECT_EQ(keys[5], NameKey("acc_atk"));
  EXPECT_EQ(ListAccessories(keys, 2), 2);
  // An entry with no rows is valid and replaces the six installed ones. The list then falls back
  // to one null key; setting keys[0] to 5 first shows that the 0 is really written.
  const Bytes empty = EquipEntry(std::vector<AccessoryRowPlan>{});
  ASSERT_TRUE(InstallAccessoryTable(empty.data(), Size(empty)));
  keys[0] = 5;
  ASSERT_EQ(ListAccessories(keys, 8), 1);
  EXPECT_EQ(keys[0], 0u);
}

TEST_F(CharaTablesTest, DefaultsAreTheFirstOwnedRows) {
  EXPECT_EQ(GetDefaultCostume(NameKey("n00")), NameKey("cos_a"));
  EXPECT_EQ(GetDefaultWeapon(NameKey("n01")), NameKey("wep_b"));
  EXPECT_EQ(GetDefaultHairStyle(NameKey("n00")), NameKey("hair_a"));
  EXPECT_EQ(GetDefaultWeapon(NameKey("n02")), 0u);

  CharacterBuild build{};
  build.iLevel = 7;
  // The nonzero values prove that filling the defaults clears the accessories, while the level set
  // above must survive.
  for (int32_t& key : build.iAccessory) key = 99;
  FillDefaultBuildOfCharacter(0, &build);
  EXPECT_EQ(build.iLevel, 7);
  EXPECT_EQ(static_cast<uint32_t>(build.iWeapon), NameKey("wep"));
  EXPECT_EQ(static_cast<uint32_t>(build.iCostume), NameKey("cos_a"));
  EXPECT_EQ(static_cast<uint32_t>(build.iHair), NameKey("hair_a"));
  for (int32_t key : build.iAccessory) EXPECT_EQ(key, 0);
  // The second form of character 0 owns nothing here.
  FillDefaultBuildOfSecondForm(0, &build);
  EXPECT_EQ(build.iWeapon, 0);
  EXPECT_EQ(build.iCostume, 0);
}

// Keys of the "g" names map to the "n" name with the same number. A key that is not one of them
// comes back unchanged, whether it is already a normal form or no character at all. No table is
// needed, hence no fixture.
TEST(CharaIdsTest, SecondFormsMapToTheirNormalForm) {
  EXPECT_EQ(ToNormalFormId(NameKey("g03")), NameKey("n03"));
  EXPECT_EQ(ToNormalFormId(NameKey("g09")), NameKey("n09"));
  EXPECT_EQ(ToNormalFormId(NameKey("n03")), NameKey("n03"));
  EXPECT_EQ(ToNormalFormId(12345u), 12345u);
}

// The unlock rules and the progress records ask by id 0..19.
TEST_F(CharaTablesTest, TheGameDataReadsTheTablesByIdThroughTheRegisteredTables) {
  // The id-based calls below reach the tables through these registered functions. The hooks are
  // global too, so they are set back to null once those calls are done.
  SetCharaEquipmentHooks(CharaEquipmentTable());
  const CharaKeyList costumes = ListCostumesOfCharacter(0);
  ASSERT_EQ(costumes.count, 2);
  EXPECT_EQ(static_cast<uint32_t>(costumes.keys[1]), NameKey("cos_c"));
  // An id whose character owns no weapon gets the same single null key as in the key-based list.
  const CharaKeyList weapons = ListWeaponsOfCharacter(12);
  ASSERT_EQ(weapons.count, 1);
  EXPECT_EQ(weapons.keys[0], 0);
  EXPECT_EQ(ListCostumesOfCharacter(20).keys[0], 0) << "no such id";
  RemoveCharaCostumeRow(NameKey("cos_a"));
  EXPECT_EQ(GetCostumeRowCount(), 2);
  RestoreCharaCostumeTable();
  EXPECT_EQ(GetCostumeRowAt(0)->uKey, NameKey("cos_a"));
  SetCharaEquipmentHooks(nullptr);

  // The hooks are already gone here, so these defaults do not depend on them. They are the first
  // owned rows of "n00", and an id outside 0..19 gives three zeros.
  const CharacterDefaultKeys keys = CharaDefaultKeys(0);
  EXPECT_EQ(static_cast<uint32_t>(keys.weapon), NameKey("wep"));
  EXPECT_EQ(static_cast<uint32_t>(keys.costume), NameKey("cos_a"));
  EXPECT_EQ(static_cast<uint32_t>(keys.third), NameKey("hair_a"));
  for (int id : {-1, 20}) {
    const CharacterDefaultKeys none = CharaDefaultKeys(id);
    EXPECT_EQ(none.weapon, 0);
    EXPECT_EQ(none.costume, 0);
    EXPECT_EQ(none.third, 0);
  }
}

// ---------------------------------------------------- costume maintenance

TEST_F(CharaTablesTest, ARemovedCostumeComesBackAtItsPlaceAndAppendsFollowTheRows) {
  // Removal closes the gap and keeps the order, so "cos_c" moves from index 1 + 1 to 1. The base
  // copy still has 3 rows, and that is what makes restoring possible. Removing an unknown key
  // changes nothing.
  RemoveCostumeRow(NameKey("cos_b"));
  ASSERT_EQ(GetCostumeRowCount(), 2);
  EXPECT_EQ(GetCostumeRowAt(1)->uKey, NameKey("cos_c"));
  EXPECT_EQ(FindCostumeRow(NameKey("cos_b")).iDurability, 100) << "gone: the default row";
  EXPECT_EQ(GetCostumeBaseRowCount(), 3);
  RemoveCostumeRow(NameKey("nothing"));
  EXPECT_EQ(GetCostumeRowCount(), 2);

  // Restoring rebuilds the live rows from the base copy, so "cos_b" returns to its old index with
  // its own durability rather than being added at the end.
  RestoreCostumeTable();
  ASSERT_EQ(GetCostumeRowCount(), 3);
  EXPECT_EQ(GetCostumeRowAt(1)->uKey, NameKey("cos_b"));
  EXPECT_EQ(GetCostumeRowAt(1)->iDurability, 80);

  const Bytes pack = EquipEntry(std::vector<CostumeRowPlan>{{NameKey("dlc_a"), NameKey("n08"), 9, 50},
                                                            {NameKey("dlc_b"), NameKey("n09"), 10, 40}});
  // Live and base rows now differ in length, so the append must place the pack at the end of each
  // separately: live 2 + 2 = 4 with the pack at 2 and 3, base 3 + 2 = 5 with the pack at 3 and 4.
  // The restore then brings back "cos_a" ahead of the pack.
  RemoveCostumeRow(NameKey("cos_a"));
  ASSERT_TRUE(AppendCostumeTable(pack.data(), Size(pack)));
  ASSERT_EQ(GetCostumeRowCount(), 4);
  EXPECT_EQ(GetCostumeRowAt(2)->uKey, NameKey("dlc_a"));
  EXPECT_EQ(GetCostumeRowAt(3)->uKey, NameKey("dlc_b"));
  ASSERT_EQ(GetCostumeBaseRowCount(), 5);
  EXPECT_EQ(GetCostumeBaseRowAt(3)->uKey, NameKey("dlc_a"));
  EXPECT_EQ(GetCostumeBaseRowAt(4)->iDurability, 40);
  RestoreCostumeTable();
  EXPECT_EQ(GetCostumeRowCount(), 5);
  EXPECT_EQ(GetCostumeRowAt(0)->uKey, NameKey("cos_a"));
}

// ----------------------------------------------------------- bad entries

TEST_F(CharaTablesTest, EntriesBeyondCapacityOrTheirSizeAreRefusedWhole) {
  struct Case {
    const char* what;
    bool (*install)(const uint8_t*, int32_t);
    Bytes entry;
    int (*count)();
    int before;
  };
  Bytes cut_rows = weapons_;
  cut_rows.resize(cut_rows.size() - 1);
  Bytes far_rows = weapons_;
  // The entry starts with the row count, and the word at byte 4 is the offset of the rows.
  // 0xfffffff0 plus the size of two rows wraps to a small number in 32 bits, so a check on the
  // plain sum would accept it.
  PokeU32(&far_rows, 4, 0xfffffff0u);
  Bytes huge_count = hair_;
  // 0x40000000 times any row size that is a multiple of 4 is 0 in 32 bits. The count must be held
  // against the capacity before it is multiplied.
  PokeU32(&huge_count, 0, 0x40000000u);
  // The first four cases are one row above the capacities of 600, 50, 60 and 135. The count on the
  // right is the one from SetUp, since a refused entry must not replace or shorten the installed
  // rows.
  const Case cases[] = {
      {"601 costumes", &InstallCostumeTable, EquipEntry(Costumes(601, 1, "c")), &GetCostumeRowCount, 3},
      {"51 weapons", &InstallWeaponTable, EquipEntry(std::vector<WeaponRowPlan>(51)), &GetWeaponRowCount, 2},
      {"61 hair styles", &InstallHairTable, EquipEntry(std::vector<HairRowPlan>(61)), &GetHairRowCount, 2},
      {"136 accessories", &InstallAccessoryTable, EquipEntry(std::vector<AccessoryRowPlan>(136)),
       &GetAccessoryRowCount, 6},
      {"a head alone of 7 bytes", &InstallWeaponTable, Bytes(7, 0), &GetWeaponRowCount, 2},
      {"last row cut short", &InstallWeaponTable, cut_rows, &GetWeaponRowCount, 2},
      {"rows far past the end", &InstallWeaponTable, far_rows, &GetWeaponRowCount, 2},
      {"a count that wraps", &InstallHairTable, huge_count, &GetHairRowCount, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.install(c.entry.data(), Size(c.entry)));
    EXPECT_EQ(c.count(), c.before);
  }
  EXPECT_EQ(FindWeaponRow(NameKey("wep")).iBonus[0], 5) << "the installed rows stay";

  // Exactly the capacity fits; a null entry installs nothing.
  const Bytes full = EquipEntry(Costumes(600, 1, "c"));
  EXPECT_TRUE(InstallCostumeTable(full.data(), Size(full)));
  EXPECT_EQ(GetCostumeRowCount(), 600);
  // No entry counts as success, not as a failure, and does not empty the table: the 600 rows stay.
  EXPECT_TRUE(InstallCostumeTable(nullptr, 0));
  EXPECT_EQ(GetCostumeRowCount(), 600);
}

TEST_F(CharaTablesTest, AnAppendPastTheCapacityLeavesBothTablesAlone) {
  // 3 installed rows and 597 more reach the capacity of 600 exactly.
  const Bytes many = EquipEntry(Costumes(597, 2, "p"));
  EXPECT_TRUE(AppendCostumeTable(many.data(), Size(many)));
  EXPECT_EQ(GetCostumeRowCount(), 600);
  // The table is short of a row but the base copy is full.
  RemoveCostumeRow(NameKey("cos_a"));
  // The live table has room at 599, but the base copy holds 600. Accepting the row in one and not
  // the other would lose it at the next restore, so the append is refused before either is
  // changed.
  const Bytes one = EquipEntry(Costumes(1, 3, "q"));
  EXPECT_FALSE(AppendCostumeTable(one.data(), Size(one)));
  EXPECT_EQ(GetCostumeRowCount(), 599);
  EXPECT_EQ(GetCostumeBaseRowCount(), 600);
  Bytes bad = one;
  PokeU32(&bad, 4, 9);
  RestoreCostumeTable();
  // With the tables emptied, lack of room cannot be the reason for the refusal. What remains is
  // the row offset of 9 in the bad entry.
  ClearEquipmentTables();
  EXPECT_FALSE(AppendCostumeTable(bad.data(), Size(bad)));
  EXPECT_EQ(GetCostumeRowCount(), 0);
}

TEST_F(CharaTablesTest, LevelEntriesWithOffsetsOutsideThemAreRefused) {
  LevelTablePlan a;
  a.id = NameKey("n01");
  a.rows = {{1, 1, {}, 0}};
  LevelEntryLayout layout;
  // The layout reports where the writer put the offset table and the two character blocks, so the
  // cases can overwrite single words without repeating the format.
  const Bytes good = LevelTablesEntry({a, a}, &layout);
  const uint32_t size = static_cast<uint32_t>(good.size());
  // Offsets inside a block count from the block's own start, so a target near the end of the entry
  // has to have this position subtracted.
  const uint32_t second = static_cast<uint32_t>(layout.blocks[1]);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // A block is four words: head offset, skill offset, level-row offset and level-row count. The
  // values leave too little room: a two-entry offset table needs 8 bytes but gets 4, and a block
  // needs 16 but gets 8. 0xfffffffc plus 16 wraps to 12, and 0x80000000 times an even row size
  // wraps to 0.
  const Case cases[] = {
      {"character count 21", 0, 21},
      {"offset table past the end", 4, size - 4},
      {"a block past the end", layout.offset_table + 4, size - 8},
      {"a block offset that wraps", layout.offset_table, 0xfffffffcu},
      {"head offset past the end", layout.blocks[1], size},
      {"skill rows past the end", layout.blocks[1] + 4, size - second - 12},
      {"level rows past the end", layout.blocks[0] + 8, size},
      {"level-row count too high", layout.blocks[1] + 12, 2},
      {"level-row count that wraps", layout.blocks[0] + 12, 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    PokeU32(&bad, c.at, c.value);
    EXPECT_FALSE(InstallLevelTables(bad.data(), Size(bad)));
    // The table from SetUp must still answer after each refusal, so an entry is checked through
    // before it replaces anything. Both blocks are patched in turn, so checking the first alone is
    // not enough.
    EXPECT_EQ(GetLevelTableCount(), 1);
    EXPECT_EQ(GetLevelTableHead(NameKey("n00")).fMoveSpeed, 45.0f);
  }
  EXPECT_FALSE(InstallLevelTables(good.data(), 7));
  // The unpatched entry is accepted, which shows that the patched word caused each refusal. Its
  // count of 2 replaces the 1 from before, and two blocks with the same id are allowed.
  EXPECT_TRUE(InstallLevelTables(good.data(), Size(good)));
  EXPECT_EQ(GetLevelTableCount(), 2);

  // 20 characters are the capacity, the other side of the refused count of 21.
  std::vector<LevelTablePlan> twenty(20, a);
  const Bytes full = LevelTablesEntry(twenty);
  EXPECT_TRUE(InstallLevelTables(full.data(), Size(full)));
  EXPECT_EQ(GetLevelTableCount(), 20);
}

// ---------------------------------------------------------------- levels

TEST_F(CharaTablesTest, LevelRowsExperienceAndSkills) {
  const uint32_t n00 = NameKey("n00"), unknown = NameKey("n07");
  EXPECT_EQ(GetLevelRow(n00, 5).sStat[0], 2000);
  EXPECT_EQ(GetLevelRow(n00, 3).sLevel, 1) << "a missing level: the first row";
  EXPECT_EQ(GetExpForLevel(n00, 5), 500);
  EXPECT_EQ(GetExpForLevel(n00, 3), 100);
  // Level 99 has a row with 9000 experience, yet the answer is 0: from 99 up there is no next
  // level to earn. Level 3 just above has no row and so takes the first row's 100.
  EXPECT_EQ(GetExpForLevel(n00, 99), 0);
  EXPECT_EQ(GetExpForLevel(n00, 120), 0);
  EXPECT_EQ(GetExpForLevel(unknown, 5), 0);

  // A character without a level table reads a built-in row and head. The status tests for "n04"
  // and "n08" build on these stats and on the move speed of 30.
  const LevelRow& row = GetLevelRow(unknown, 5);
  EXPECT_EQ(row.iExp, 0);
  EXPECT_EQ(row.sLevel, 1);
  const int16_t stats[kStats] = {1000, 100, 100, 100, 100};
  for (int k = 0; k < kStats; ++k) EXPECT_EQ(row.sStat[k], stats[k]);
  EXPECT_EQ(row.sResist, 0);
  const LevelTableHead& head = GetLevelTableHead(unknown);
  EXPECT_EQ(head.uCharacterId, 0u);
  EXPECT_EQ(head.iRadius, 70);
  EXPECT_EQ(head.fMoveSpeed, 30.0f);
  EXPECT_EQ(head.sPushShareB, 200);
  EXPECT_EQ(head.sPushShareA, 50);

  EXPECT_EQ(GetSkillValue(n00, 0), 7);
  EXPECT_EQ(GetSkillValue(n00, 3), 11);
  for (int index : {-1, 4}) EXPECT_EQ(GetSkillValue(n00, index), 0);
  EXPECT_EQ(GetSkillValue(unknown, 0), 0);

  struct Case {
    int level;
    std::vector<int> indices;
  };
  // A skill is unlocked when the level reaches its own, so level 5 gives those at 1 and 5, which
  // are indices 1 and 2. At level 10 index 0 joins and comes first, as the list runs by index.
  const Case cases[] = {{0, {}}, {1, {1}}, {5, {1, 2}}, {10, {0, 1, 2}}, {99, {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    int indices[5] = {-7, -7, -7, -7, -7};
    const int count = ListUnlockedSkills(n00, c.level, indices, 4);
    ASSERT_EQ(count, static_cast<int>(c.indices.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(indices[i], c.indices[i]);
    EXPECT_EQ(indices[count], -7);
  }
  int indices[4] = {-7, -7, -7, -7};
  // All four skills are unlocked at 99, but the list stops at the capacity and leaves the third
  // slot alone.
  EXPECT_EQ(ListUnlockedSkills(n00, 99, indices, 2), 2);
  EXPECT_EQ(indices[2], -7);
  EXPECT_EQ(ListUnlockedSkills(unknown, 99, indices, 4), 0);
  EXPECT_EQ(indices[2], -7);
}

// ---------------------------------------------------------------- status

// The owned items that give bonuses: "PARAM_UP_00" defence +20,
// "PARAM_UP_02" skill gauge +1000, "PARAM_UP_05" hit points +100.
class CharaStatusTest : public CharaTablesTest {
 protected:
  // The flag table has to exist before SetUp stores values in it, so it is installed with the
  // member.
  CharaStatusTest()
      : flags_({{2, 0, "SET_ACCE009", 0, -1},
                {0, 0, "PARAM_UP_00", 0, 1},
                {0, 0, "PARAM_UP_02", 0, 1},
                {0, 0, "PARAM_UP_05", 0, 1}}) {}
  void SetUp() override {
    CharaTablesTest::SetUp();
    // -1 keeps the level-one rule of this flag off. The status cases switch it on by storing 0.
    SetFlagValue("SET_ACCE009", -1);
    for (const char* item : {"PARAM_UP_00", "PARAM_UP_02", "PARAM_UP_05"}) SetFlagValue(item, 1);
  }
  qv::test::InstalledFlagTable flags_;
};

// An empty name means nothing is worn and gives key 0 instead of a hashed name. Accessories are
// copied without a length check, so the list must fit iAccessory; the longest here has three.
CharacterBuild Build(int level, const char* weapon, std::vector<const char*> accessories,
                     const char* costume = "") {
  CharacterBuild build{};
  build.iLevel = level;
  // Chosen so the experience still needed is visible: level 5 asks for 500, leaving 380.
  build.iExp = 120;
  build.iWeapon = weapon[0] != '\0' ? static_cast<int32_t>(NameKey(weapon)) : 0;
  build.iCostume = costume[0] != '\0' ? static_cast<int32_t>(NameKey(costume)) : 0;
  for (size_t i = 0; i < accessories.size(); ++i)
    build.iAccessory[i] = static_cast<int32_t>(NameKey(accessories[i]));
  return build;
}

TEST_F(CharaStatusTest, BuildsGiveTheirStatusInBothForms) {
  struct Case {
    const char* what;
    const char* character;
    CharacterBuild build;
    int acce009;
    int level;
    float stat[kStats];  // menu form: after the limits, the fifth limited
    // The record keeps current hit points and skill gauge as they were before the limits, and the
    // fifth stat unlimited, so these differ from the menu values once a limit is hit.
    float hp_before, skill_before, fifth;
    int exp_needed;
    float durability, resist, move_speed;
  };
  // Stats are level row plus items plus weapon plus accessories. In the first case hit points are
  // 2000 + 100 + 5 = 2105, skill gauge 200 + 1000 + 6 = 1206, defence 400 + 20 + 8 = 428 and the
  // fifth 500 + 9 = 509. Class 0 then adds 3.125 hit points per point of the fifth stat. At forced
  // level one the item bonuses drop out, but weapon and accessory count: 1000 + 5 + 10 = 1015.
  const Case cases[] = {
      {"level 5 with items and weapon",
       "n00",
       Build(5, "wep", {}, "cos_c"),
       -1,
       5,
       {2105 + 3.125f * 509, 1206, 307, 428, 509},
       2105 + 3.125f * 509,
       1206,
       509,
       380,
       60,
       30,
       45},
      {"effect type 1: level one, no items",
       "n00",
       Build(5, "wep", {"acc_e1"}, "cos_a"),
       -1,
       1,
       {1015 + 3.125f * 109, 106, 107, 108, 109},
       1015 + 3.125f * 109,
       106,
       109,
       0,
       0,
       -1,
       45},
      {"SET_ACCE009: level one, no items",
       "n00",
       Build(5, "wep", {}),
       0,
       1,
       {1005 + 3.125f * 109, 106, 107, 108, 109},
       1005 + 3.125f * 109,
       106,
       109,
       0,
       100,
       -1,
       45},
      {"fifth stat 12000, class 0, level 99",
       "n00",
       Build(99, "wep", {"acc_big5", "acc_hp", "acc_hp"}),
       -1,
       99,
       {99999, 1106, 107, 128, 9999},
       30105 + 60000 + 31246.875f,
       1106,
       12000,
       0,
       100,
       -1,
       45},
      {"bonuses below 1",
       "n00",
       Build(5, "wep", {"acc_neg"}),
       -1,
       5,
       {1 + 3.125f, 1, 1, 1, 1},
       1 + 3.125f,
       1,
       1,
       380,
       100,
       30,
       45},
      {"class 1, attack and defence limited",
       "n04",
       Build(3, "", {"acc_atk"}),
       -1,
       3,
       {1100, 1100, 9999, 9999, 100},
       1100,
       1100,
       100,
       -120,
       100,
       -1,
       30},
      {"class 2, skill gauge limited",
       "n08",
       Build(1, "", {"acc_sg"}),
       -1,
       1,
       {1100, 10000, 100, 120, 100},
       1100,
       10600,
       100,
       -120,
       100,
       -1,
       30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFlagValue("SET_ACCE009", c.acce009);
    const uint32_t character = NameKey(c.character);
    const MenuStatus menu = ComputeCharacterStatus(character, c.build);
    // The limits have an order. With a fifth stat of 12000 the hit points gain 3.125 * 9999 =
    // 31246.875, so the fifth is limited first. With large negative bonuses each stat is raised to
    // 1 before the gain, giving 1 + 3.125. The upper limits are 99999, 10000 and 9999 for the
    // rest.
    for (int k = 0; k < kStats; ++k) EXPECT_FLOAT_EQ(menu.fStat[k], c.stat[k]) << "stat " << k;
    // This is the level's experience minus the 120 held, and it may go negative: the default row
    // has 0, giving -120. Level 99 and a forced level one give 0 instead.
    EXPECT_EQ(menu.iExpNeeded, c.exp_needed);

    CharaStatusRecord record;
    // A known pattern in every byte shows which fields the computation writes and which it leaves.
    std::memset(&record, 0x11, sizeof record);
    const CharaStatusRecord before = record;
    ComputeMemberStatus(character, c.build, &record);
    EXPECT_EQ(record.iLevel, c.level);
    EXPECT_FLOAT_EQ(record.fMaxHp, c.stat[0]);
    EXPECT_FLOAT_EQ(record.fHp, c.hp_before);
    EXPECT_FLOAT_EQ(record.fMaxSkillGauge, c.stat[1]);
    EXPECT_FLOAT_EQ(record.fSkillGauge, c.skill_before);
    EXPECT_FLOAT_EQ(record.fAttackPower, c.stat[2]);
    EXPECT_FLOAT_EQ(record.fDefence, c.stat[3]);
    // Critical rate and poise come from the unlimited fifth stat, so 12000 gives a rate of 12
    // although the menu shows 9999.
    EXPECT_FLOAT_EQ(record.fCritRate, 0.001f * c.fifth);
    EXPECT_FLOAT_EQ(record.fPoise, c.fifth);
    EXPECT_FLOAT_EQ(record.fPoiseMax, c.fifth);
    EXPECT_FLOAT_EQ(record.fMaxDurability, c.durability);
    EXPECT_FLOAT_EQ(record.fDurability, c.durability);
    // A resistance of 0 in the level row comes out as -1, while the 30 of level 5 passes through
    // unchanged.
    EXPECT_FLOAT_EQ(record.fStatusResist, c.resist);
    EXPECT_FLOAT_EQ(record.fMoveSpeed, c.move_speed);
    EXPECT_EQ(record.iRewardValue, 0);
    // Not computed: kept.
    EXPECT_EQ(std::memcmp(&record.fFormGauge, &before.fFormGauge, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&record.fUnused, &before.fUnused, sizeof(float)), 0);
    EXPECT_EQ(record.iDropValueA, before.iDropValueA);
    EXPECT_EQ(record.iDropValueB, before.iDropValueB);
  }
}

TEST_F(CharaStatusTest, EachEffectTypeCountsInItsSlots) {
  struct Case {
    int16_t type;
    std::vector<int> slots;
  };
  // Type 1 counts in two slots, and the types with an empty list count nowhere, including those
  // just outside the range and the unused ones within it.
  const Case cases[] = {
      {1, {15, 6}}, {10, {2}},  {11, {3}}, {12, {9}},  {14, {8}}, {15, {10}},
      {16, {11}},   {17, {12}}, {18, {4}}, {20, {13}}, {21, {7}}, {22, {5}},
      {23, {14}},   {0, {}},    {13, {}},  {19, {}},   {24, {}},  {-1, {}},
  };
  std::vector<AccessoryRowPlan> rows;
  // Keys are 1000 plus the type, so type -1 gets 999 and no row has the null key.
  for (const Case& c : cases) rows.push_back({static_cast<uint32_t>(1000 + c.type), {}, c.type});
  const Bytes entry = EquipEntry(rows);
  ASSERT_TRUE(InstallAccessoryTable(entry.data(), Size(entry)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Wearing the same accessory three times counts three times, so a slot is a counter and not a
    // flag.
    for (int worn : {1, 3}) {
      CharacterBuild build{};
      build.iLevel = 5;
      for (int i = 0; i < worn; ++i) build.iAccessory[i] = 1000 + c.type;
      CharaStatusRecord record{};
      ComputeMemberStatus(NameKey("n00"), build, &record);
      int8_t expected[kEquipEffects] = {};
      for (int slot : c.slots) expected[slot] = static_cast<int8_t>(worn);
      // Comparing the whole array also catches a type that counts in a slot it should not.
      for (int s = 0; s < kEquipEffects; ++s) EXPECT_EQ(record.cEquipEffect[s], expected[s]) << "slot " << s;
      // Type 1 forces the level to one as well as filling its slots; one worn accessory is enough.
      EXPECT_EQ(record.iLevel, c.type == 1 ? 1 : 5);
    }
  }
}

// ------------------------------------------------- medal and display tables

TEST(CharaStaticTablesTest, MedalSetsAreTheTabledOnes) {
  struct Group {
    std::vector<int> sets;
    std::vector<int> thresholds;
    std::vector<int> first_numbers;
  };
  // Sets in a group share thresholds and differ in their first medal number. Numbers run on from
  // set to set: set 0 has five levels and takes 0..4, set 1 has three and takes 5..7, so set 2
  // starts at 8. Changing a set's level count would move the numbers of the sets after it.
  const Group groups[] = {
      {{0, 2}, {50, 100, 200, 300, 999}, {0, 8}},
      {{1}, {50, 100, 300}, {5}},
      {{3, 4, 5, 7, 8}, {100, 150, 300, 450, 700}, {13, 18, 23, 33, 38}},
      {{6, 9}, {50, 100, 200, 300, 400}, {28, 43}},
      {{10}, {50, 100, 250}, {48}},
      {{11, 12, 17, 18, 19}, {50, 100, 300}, {51, 54, 77, 80, 83}},
      {{13, 14, 15, 16, 20, 21, 22, 23}, {100, 150, 300, 450, 700}, {57, 62, 67, 72, 86, 91, 96, 101}},
      {{24, 25, 26, 27, 28}, {10, 50, 150}, {106, 109, 112, 115, 118}},
      {{29}, {1}, {121}},
  };
  int seen = 0;
  for (const Group& group : groups) {
    for (size_t i = 0; i < group.sets.size(); ++i) {
      const int set = group.sets[i];
      SCOPED_TRACE(set);
      ++seen;
      const int levels = static_cast<int>(group.thresholds.size());
      EXPECT_EQ(GetMedalLevelCount(set), levels);
      for (int level = 0; level < levels; ++level) {
        EXPECT_EQ(GetMedalThreshold(set, level), group.thresholds[level]);
        EXPECT_EQ(GetMedalNumber(set, level), group.first_numbers[i] + level);
      }
      // One below, one past the set's own end, and 5, which for a three-level set is past the
      // longest set too.
      for (int level : {-1, levels, 5}) {
        EXPECT_EQ(GetMedalThreshold(set, level), -1);
        EXPECT_EQ(GetMedalNumber(set, level), -1);
      }
    }
  }
  // Guards the groups above: a set left out of them would otherwise go unchecked.
  EXPECT_EQ(seen, kMedalSets);
  for (int set : {-1, 30}) {
    EXPECT_EQ(GetMedalLevelCount(set), 0);
    EXPECT_EQ(GetMedalThreshold(set, 0), -1);
    EXPECT_EQ(GetMedalNumber(set, 0), -1);
  }
}

TEST(CharaStaticTablesTest, DisplayTableRows) {
  const int common[28] = {2, 1, 2, 0, 0, 3, 0, 3, 3, 3, 0, 0, 2, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0};
  // From column 10 on, the value is the column minus 2, because columns 8 and 9 hold -1. In this
  // row -1 is thus a stored value as well as the answer for a bad index.
  const int last[28] = {0,  1,  2,  3,  4,  5,  6,  7,  -1, -1, 8,  9,  10, 11,
                        12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
  for (int column = 0; column < 28; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(GetDisplayTableValue(0, column), common[column]);
    EXPECT_EQ(GetDisplayTableValue(19, column), common[column]);
    EXPECT_EQ(GetDisplayTableValue(20, column), last[column]);
  }
  // Row and column are checked separately. With a flat index alone, row 0 column 28 would read the
  // start of row 1.
  for (auto [row, column] : {std::pair{-1, 0}, {21, 0}, {0, -1}, {0, 28}, {20, 28}}) {
    EXPECT_EQ(GetDisplayTableValue(row, column), -1);
  }
}

}  // namespace
