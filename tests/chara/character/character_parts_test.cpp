// The character's weapon table from its "WEAPON_PARAM" entry, the bound
// table's queries and their answers without one, the accessory queries,
// finding parts by key and switching the shown flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chara_life_fixture.h"

namespace {

using qv::test::BuildCharaPartEntry;
using qv::test::CharaPartEntryPlan;
using qv::test::CharaPartRecordPlan;
using Bytes = std::vector<uint8_t>;

// Flags default to 0, so a record is hidden at the start unless a test asks otherwise. The model
// key stays nonzero even for part key 0, and Weapon(3) gets 0x103.
CharaPartRecordPlan Weapon(uint32_t part_key, uint32_t flags = 0) {
  CharaPartRecordPlan r;
  r.part_slot = 99;  // the table writes its own
  r.model_key = 0x100 + part_key;
  r.part_key = part_key;
  r.flags = flags;
  return r;
}

// Leaving out the declared count sets no override for the builder. Passing one lets the count
// disagree with the records, as with two records and a count of 3.
Bytes WeaponEntry(std::vector<CharaPartRecordPlan> records, std::optional<int32_t> declared = {}) {
  CharaPartEntryPlan e;
  e.name = "WEAPON_PARAM";
  e.records = std::move(records);
  e.declared_count = declared;
  return BuildCharaPartEntry(e);
}

// The cast narrows an unsigned size to a signed 32-bit one, which loses nothing for entries of a
// few records.
int32_t Size(const Bytes& b) { return static_cast<int32_t>(b.size()); }

TEST_F(CharaLifeTest, WeaponTableTakesAtMostFourWholeRecords) {
  const std::vector<CharaPartRecordPlan> six = {Weapon(1), Weapon(2), Weapon(3),
                                                Weapon(4), Weapon(5), Weapon(6)};
  // One byte short, the third record is no longer whole, while the two before it are untouched and
  // still count.
  Bytes cut = WeaponEntry({Weapon(1), Weapon(2), Weapon(3)});
  cut.pop_back();
  struct Case {
    const char* what;
    Bytes entry;  // empty: no entry
    int taken;
  };
  // The number taken is the smallest of the declared count, the whole records present and four. A
  // count of 0x7FFFFFFF with one record therefore gives 1, and a negative count gives 0.
  const Case cases[] = {
      {"six records", WeaponEntry(six), 4},
      {"two records", WeaponEntry({Weapon(1), Weapon(2)}), 2},
      {"no entry", {}, 0},
      {"a negative count", WeaponEntry({Weapon(1), Weapon(2)}, -1), 0},
      {"a count past the entry", WeaponEntry({Weapon(1), Weapon(2)}, 3), 2},
      {"a huge count", WeaponEntry({Weapon(1)}, 0x7FFFFFFF), 1},
      {"the last record cut short", cut, 2},
      {"a head alone", WeaponEntry({}, 4), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = Make();
    // A table filled before is cleared whole, the weapon key with it.
    ASSERT_EQ(c.SetExtraParts(WeaponEntry(six).data(), Size(WeaponEntry(six)), nullptr), 4);
    // This nonzero value is planted after the first fill. If the second fill left it alone,
    // GetPartTableValueA would answer 77 below instead of 0.
    c.partTable.iWeaponKey = 77;
    int32_t counts[CCharacter::kPartSlots] = {};
    // data() of an empty vector need not be null, so the case without an entry passes null
    // explicitly, with size 0.
    const uint8_t* bytes = k.entry.empty() ? nullptr : k.entry.data();
    EXPECT_EQ(c.SetExtraParts(bytes, Size(k.entry), counts), k.taken);
    // The queries below read through the bound table, so the binding has to come before them. The
    // direct reads of partTable do not depend on it.
    c.BindPartTable();
    EXPECT_EQ(c.GetPartCount(), k.taken);
    EXPECT_EQ(c.GetPartTableValueA(), 0);
    // The walk covers the unused records too. With two taken, records 2 and 3 still held slots 7
    // and 8 from the first fill and must be back at -1 with key 0.
    for (int i = 0; i < kPartRecordsPerTable; ++i) {
      const bool used = i < k.taken;
      EXPECT_EQ(c.partTable.records[i].iPartSlot, used ? 5 + i : -1) << i;
      EXPECT_EQ(c.partTable.records[i].uPartKey, used ? static_cast<uint32_t>(i + 1) : 0u) << i;
      EXPECT_EQ(c.GetPartId(i), used ? 5 + i : -1) << i;
    }
    for (int slot = 0; slot < CCharacter::kPartSlots; ++slot) {
      // The counts began at zero, so they show what this call added: with two taken, slots 5 and 6
      // hold 1 and the others 0.
      EXPECT_EQ(counts[slot], slot >= 5 && slot < 5 + k.taken ? 1 : 0) << slot;
    }
  }
}

TEST_F(CharaLifeTest, OnlyTheTwoWeaponSlotsHaveMatrices) {
  // Record i lands in part slot 5 + i, so these four fill slots 5 to 8 and the first two sit in
  // the slots that have matrices.
  const Bytes entry = WeaponEntry({Weapon(1), Weapon(2), Weapon(3), Weapon(4)});
  RecordingCharacter& c = Make();
  c.SetExtraParts(entry.data(), Size(entry), nullptr);
  c.BindPartTable();
  EXPECT_EQ(c.GetPartMatrix(0), &c.mPartMatrixA[0]);
  EXPECT_EQ(c.GetPartMatrix(1), &c.mPartMatrixA[1]);
  EXPECT_EQ(c.GetPartMatrix(2), nullptr);  // part slot 7
  EXPECT_EQ(c.GetPartMatrix(3), nullptr);  // part slot 8
  EXPECT_EQ(c.GetPartMatrix(4), nullptr);
  // A record without a matrix is still reachable. The answer points into the character's own
  // table, not to a copy.
  EXPECT_EQ(c.GetPartRecord(3), &c.partTable.records[3]);
  EXPECT_EQ(c.GetPartRecord(4), nullptr);
  EXPECT_EQ(c.GetPartRecord(-1), nullptr);
}

TEST_F(CharaLifeTest, WeaponAnglesTurnToRadiansAndShownAtStartShows) {
  CharaPartRecordPlan hidden = Weapon(1, 0x0);
  hidden.rotation[1] = 90.0f;
  hidden.rotation[2] = -180.0f;
  // Bit 0x1 says shown at the start, and loading adds 0x2, the current shown state, to it. So 0x1
  // becomes 0x3, while 0x4 stays 0x4 and hidden.
  const Bytes entry = WeaponEntry({hidden, Weapon(2, 0x1), Weapon(3, 0x4)});
  RecordingCharacter& c = Make();
  c.SetExtraParts(entry.data(), Size(entry), nullptr);
  c.BindPartTable();
  EXPECT_EQ(c.partTable.records[0].fRotation[1], 1.5707964f);
  EXPECT_FLOAT_EQ(c.partTable.records[0].fRotation[2], -3.1415927f);
  struct Case {
    int record;
    uint32_t flags;
    bool shown;
  };
  for (const Case& k : {Case{0, 0x0, false}, Case{1, 0x3, true}, Case{2, 0x4, false}}) {
    EXPECT_EQ(c.partTable.records[k.record].uFlags, k.flags) << k.record;
    EXPECT_EQ(c.IsPartShown(k.record), k.shown) << k.record;
    // This query takes a part slot while IsPartShown takes a record index, so record 1 is asked
    // about as slot 6.
    EXPECT_EQ(c.IsPartShownAtStart(5 + k.record), k.shown) << k.record;
  }
}

TEST_F(CharaLifeTest, WithoutABoundTableTheQueriesAnswerNothing) {
  const Bytes entry = WeaponEntry({Weapon(1, 0x1), Weapon(2, 0x1)});
  for (const bool after_reset : {false, true}) {
    SCOPED_TRACE(after_reset ? "after Reset" : "before BindPartTable");
    RecordingCharacter& c = Make();
    c.SetExtraParts(entry.data(), Size(entry), nullptr);
    // Both words are set after the fill because filling the table clears it.
    c.partTable.iWeaponKey = 12;
    c.partTable.iSecondWord = 13;
    if (after_reset) {
      c.BindPartTable();
      // These checks prove that the binding worked, so the zeros further down come from Reset and
      // not from a table that was never bound.
      ASSERT_EQ(c.GetPartTableValueA(), 12);
      ASSERT_EQ(c.GetPartTableValueB(), 13);
      c.Reset();
      // The table is filled again but not bound again. The second word is not set this time, so
      // its own query answers 0 below.
      c.SetExtraParts(entry.data(), Size(entry), nullptr);
      c.partTable.iWeaponKey = 12;
    }
    EXPECT_EQ(c.GetPartTableValueA(), 0);
    EXPECT_EQ(c.GetPartTableValueB(), 0);
    EXPECT_EQ(c.GetPartCount(), 0);
    EXPECT_EQ(c.GetPartId(0), -1);
    EXPECT_FALSE(c.IsPartShown(0));
    // The address of this matrix marks an out reference that was not written. A failed search must
    // leave it in place rather than store null.
    Matrix44 untouched{};
    Matrix44* out = &untouched;
    EXPECT_EQ(c.FindPartByKey(1, &out), -1);
    EXPECT_EQ(out, &untouched);
    EXPECT_EQ(c.GetPartRecord(0), nullptr);
    EXPECT_EQ(c.GetPartMatrix(0), nullptr);
    // The own table answers all the same.
    EXPECT_EQ(c.GetOwnPartTableValueA(), 12);
    EXPECT_EQ(c.GetOwnPartTableValueB(), after_reset ? 0 : 13);
  }
}

TEST_F(CharaLifeTest, OutsideTheirRecordsAccessoriesShowAndWeaponsHide) {
  const Bytes entry = WeaponEntry({Weapon(1, 0x1), Weapon(2, 0x1)});
  RecordingCharacter& c = Make();
  c.SetExtraParts(entry.data(), Size(entry), nullptr);
  c.BindPartTable();
  // Accessory 0 is in range and hidden, so its answer comes from its flags. That sets it apart
  // from indices out of range, which count as shown.
  c.accessoryParts[0].iPartSlot = 7;
  c.accessoryParts[0].uFlags = 0;
  // Record 2 lies past the two in use.
  for (int n : {-1, 2, 4}) {
    EXPECT_FALSE(c.IsPartShown(n)) << n;
    EXPECT_EQ(c.GetPartId(n), -1) << n;
  }
  EXPECT_FALSE(c.IsExtraPartShown(0));
  for (int k : {-1, 4}) {
    EXPECT_TRUE(c.IsExtraPartShown(k)) << k;
    EXPECT_EQ(c.GetExtraPartId(k), -1) << k;
    EXPECT_EQ(c.GetExtraPartIdB(k), -1) << k;
    EXPECT_EQ(c.GetExtraPartIdC(k), -1) << k;
    EXPECT_EQ(c.GetExtraPartRecord(k), nullptr) << k;
    EXPECT_EQ(c.GetExtraPartMatrix(k), nullptr) << k;
  }
  EXPECT_EQ(c.GetExtraPartCapacity(), 4);
  EXPECT_EQ(c.GetExtraPartMatrix(0), &c.mPartMatrixB[0]);
  EXPECT_EQ(c.GetExtraPartMatrix(1), nullptr);  // part slot -1
  // Slot 10 goes with the fourth accessory matrix, just as slot 7 went with the first.
  c.accessoryParts[3].iPartSlot = 10;
  EXPECT_EQ(c.GetExtraPartMatrix(3), &c.mPartMatrixB[3]);
}

TEST_F(CharaLifeTest, PartsAreFoundByNonZeroKeys) {
  // Record 1 carries key 0, record 2 key 30; accessory 1 key 0, 2 key 30.
  const Bytes entry = WeaponEntry({Weapon(10), Weapon(0), Weapon(30)});
  RecordingCharacter& c = Make();
  c.SetExtraParts(entry.data(), Size(entry), nullptr);
  c.BindPartTable();
  // The accessories get slots 7, 8 and 9 by hand, since the entry fills the weapon table.
  for (int k = 0; k < 3; ++k) c.accessoryParts[k].iPartSlot = 7 + k;
  c.accessoryParts[0].uPartKey = 40;
  // Key 30 is now in both tables. The weapon search must answer slot 7 and the accessory search
  // slot 9, which shows that neither looks into the other's records.
  c.accessoryParts[2].uPartKey = 30;
  struct Case {
    const char* what;
    bool extra;
    uint32_t key;
    int slot;
    Matrix44* matrix;  // what the out reference holds after
  };
  Matrix44 untouched{};
  // A part found without a matrix differs from a part not found: the first overwrites the out
  // reference with null, the second leaves it alone.
  const Case cases[] = {
      {"weapon key 10", false, 10, 5, &c.mPartMatrixA[0]},
      {"weapon key 30 (slot 7, no matrix)", false, 30, 7, nullptr},
      {"weapon key 0", false, 0, -1, &untouched},
      {"weapon key missing", false, 40, -1, &untouched},
      {"accessory key 40", true, 40, 7, &c.mPartMatrixB[0]},
      {"accessory key 30", true, 30, 9, &c.mPartMatrixB[2]},
      {"accessory key 0", true, 0, -1, &untouched},
      {"accessory key missing", true, 10, -1, &untouched},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Matrix44* out = &untouched;
    // The searches answer the part slot, not the record index, so weapon key 10 in record 0 gives
    // 5.
    EXPECT_EQ(k.extra ? c.FindExtraPartByKey(k.key, &out) : c.FindPartByKey(k.key, &out), k.slot);
    EXPECT_EQ(out, k.matrix);
    // Without an out reference only the slot is answered.
    EXPECT_EQ(k.extra ? c.FindExtraPartByKey(k.key, nullptr) : c.FindPartByKey(k.key, nullptr), k.slot);
  }
}

TEST_F(CharaLifeTest, ShownFlagsSwitchEveryRecordOfThePartSlot) {
  const Bytes entry = WeaponEntry({Weapon(1, 0x1), Weapon(2, 0x1), Weapon(3, 0x1)});
  RecordingCharacter& c = Make();
  c.SetExtraParts(entry.data(), Size(entry), nullptr);
  c.BindPartTable();
  // Accessory 0 shares part slot 7 with weapon record 2; its data says
  // hidden at start, the weapon record's says shown.
  c.accessoryParts[0].iPartSlot = 7;
  // 0x2 alone means shown now but not at the start; 0x3 on the next accessory means both.
  c.accessoryParts[0].uFlags = 0x2;
  c.accessoryParts[1].iPartSlot = 8;
  c.accessoryParts[1].uFlags = 0x3;
  // The argument is a part slot, so one call reaches both tables: accessory 0 and weapon record 2
  // change, and their neighbours in slots 5, 6 and 8 do not.
  c.SetPartShown(7, false);
  EXPECT_FALSE(c.IsExtraPartShown(0));
  EXPECT_FALSE(c.IsPartShown(2));
  EXPECT_TRUE(c.IsExtraPartShown(1));
  EXPECT_TRUE(c.IsPartShown(0));
  EXPECT_TRUE(c.IsPartShown(1));
  c.SetPartShown(7, true);
  EXPECT_TRUE(c.IsExtraPartShown(0));
  EXPECT_TRUE(c.IsPartShown(2));
  // Unused accessories carry slot -1. If the call matched on it, accessory 2 would gain or lose
  // flags here.
  c.SetPartShown(-1, false);
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(c.IsPartShown(n)) << n;
  EXPECT_EQ(c.accessoryParts[2].uFlags, 0u);  // part slot -1 stays as it was

  struct Case {
    int slot;
    bool at_start;
  };
  // The accessory record answers before the weapon record of its slot.
  for (const Case& k : {Case{7, false}, Case{8, true}, Case{5, true}, Case{11, false}, Case{-1, false}}) {
    // Slot 7 answers false because accessory 0 lacks 0x1, although weapon record 2 has it. Slot 5
    // has just a weapon record and answers true. No record holds slot 11, so it answers false.
    EXPECT_EQ(c.IsPartShownAtStart(k.slot), k.at_start) << k.slot;
  }
}

}  // namespace
