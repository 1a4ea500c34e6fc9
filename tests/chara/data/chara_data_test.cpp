// The readers of the motion set, attack table and data and AI record, on
// entries from the character package writer: the version-dependent
// layouts, the links followed on use, and the entries they refuse.
#include "chara/data/chara_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "chara/facial_controller.h"
#include "support/chara_package_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace qv::test;

// The entry after its version word, as the loading operations hand it on.
struct Entry {
  // The records read from an entry keep pointers into these bytes, so the Entry must outlive every
  // record read from it.
  Bytes bytes;
  int32_t version = 0;
  DataCursor cursor{};
  // The cursor is made from the member after the move, because the parameter no longer owns the
  // bytes by then. Taking the version word leaves the cursor at offset 4, where the readers expect
  // to start.
  explicit Entry(Bytes b) : bytes(std::move(b)) {
    cursor = MakeDataCursor(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(CopyAndAdvance(&version, &cursor, 4));
  }
  // The range is half open: a pointer one past the last byte does not count as inside.
  bool Inside(const void* p) const {
    const auto* at = static_cast<const uint8_t*>(p);
    return at >= bytes.data() && at < bytes.data() + bytes.size();
  }
};

// Gives a record whose bytes are all 0x5A before the reader sees it. A word the reader forgets to
// set then reads 0x5A5A5A5A, so the checks for 0, null and -1 cannot pass by luck.
template <typename T>
std::unique_ptr<T> Dirty() {
  auto record = std::make_unique<T>();
  std::memset(static_cast<void*>(record.get()), 0x5A, sizeof(T));
  return record;
}

// Copying 2 of the 6 bytes and mapping 3 puts the cursor at offset 5. The mapped pointer is the
// source address itself, bytes + 2, and not a copy. The two refused requests, one too long and one
// negative, must not move the cursor, so one byte is still left at the end.
TEST(CharaDataTest, CursorCopiesAndMapsOnlyInsideTheEntry) {
  const Bytes bytes = {1, 2, 3, 4, 5, 6};
  DataCursor c = MakeDataCursor(bytes.data(), 6);
  uint8_t two[2] = {};
  ASSERT_TRUE(CopyAndAdvance(two, &c, 2));
  EXPECT_EQ(two[1], 2);
  const void* mapped = nullptr;
  ASSERT_TRUE(TakeAndAdvance(&mapped, &c, 3));
  EXPECT_EQ(mapped, bytes.data() + 2);
  EXPECT_FALSE(TakeAndAdvance(&mapped, &c, 2)) << "one byte is left";
  EXPECT_FALSE(CopyAndAdvance(two, &c, -1));
  EXPECT_EQ(CursorBytesLeft(c), 1);
  // A null source counts as empty whatever size is given with it.
  EXPECT_EQ(CursorBytesLeft(MakeDataCursor(nullptr, 5)), 0);
}

// ------------------------------------------------------------ motion sets

TEST(CharaDataTest, MotionSetLayoutFollowsTheVersion) {
  // The versions sit on either side of each change in layout: the colour table is there from 106
  // on and the timelines from 114 on.
  struct Case {
    int32_t version;
    bool timelines;
    int32_t colours;
  };
  const Case cases[] = {{105, false, 0}, {106, false, 2}, {113, false, 2}, {114, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Entry e(BuildMotionSetEntry(SampleMotionSetPlan(c.version)));
    auto set = Dirty<MotionSet>();
    ASSERT_TRUE(ReadMotionSet(e.version, &e.cursor, set.get()));
    // Every byte is read: the skipped block, the timelines and the colour
    // table each take exactly their room.
    EXPECT_EQ(CursorBytesLeft(e.cursor), 0);
    EXPECT_EQ(set->iVersion, c.version);
    EXPECT_EQ(set->iColourCount, c.colours);
    if (c.colours > 0) {
      EXPECT_EQ(set->colours[0].iEffectKey, 77);
    }
    EXPECT_EQ(set->parts[4].iPartId, 15);
    EXPECT_EQ(set->parts[4].iModelIndex, -1);
    EXPECT_EQ(set->nameLists[0].count, 3);
    EXPECT_TRUE(e.Inside(set->nameLists[0].data));
    EXPECT_EQ(set->nameLists[2].count, 0);
    // An empty list gets a null pointer, not one to the place in the entry where its names would
    // be.
    EXPECT_EQ(set->nameLists[2].data, nullptr);
    // Frames stored at half rate: only those above 0 are doubled.
    EXPECT_FLOAT_EQ(set->entries[0].fStartFrame, 25.0f);
    // A stored 12.5 becomes 25 and a stored 4 becomes 8, but -1 has to stay -1; doubling it would
    // give -2 and lose the mark.
    EXPECT_FLOAT_EQ(set->entries[0].fLoopStart, -1.0f);
    EXPECT_FLOAT_EQ(set->entries[5].fLoopStart, 8.0f);
    EXPECT_EQ(set->entries[5].iGroupMotion[7], 1);
    EXPECT_EQ(set->entries[1].iGroupMotion[0], -1);
    // Only motion 5 of the sample has a timeline, and only in version 114. The other ids must read
    // as absent, although the record was filled with 0x5A.
    for (int id = 0; id < kMotionIdCount; ++id) {
      EXPECT_EQ(set->timelines[id].iPresent != 0, c.timelines && id == 5) << id;
    }
  }
}

// With no timeline planned, the 119 presence words take 476 bytes. A reader that took more or less
// for an absent timeline would find the colour table in the wrong place, and the count 2 and key
// 77 would not come out.
TEST(CharaDataTest, AbsentTimelinesTakeFourBytesEach) {
  MotionSetPlan plan = SampleMotionSetPlan(114);
  plan.timelines.clear();
  Entry e(BuildMotionSetEntry(plan));
  auto set = Dirty<MotionSet>();
  ASSERT_TRUE(ReadMotionSet(e.version, &e.cursor, set.get()));
  // The colour table after the 119 presence words is where it belongs.
  EXPECT_EQ(set->iColourCount, 2);
  EXPECT_EQ(set->colours[0].iEffectKey, 77);
  EXPECT_EQ(CursorBytesLeft(e.cursor), 0);
}

// The third argument of the cue lookups picks the record and the fourth the word within it. The
// stored index is checked against its table only at the lookup, so a timeline with an index that
// names nothing is still read and gives null later.
TEST(CharaDataTest, TimelineLinksAreFollowedOnUse) {
  Entry e(BuildMotionSetEntry(SampleMotionSetPlan()));
  auto set = Dirty<MotionSet>();
  ASSERT_TRUE(ReadMotionSet(e.version, &e.cursor, set.get()));
  const CueTables& cues = set->cueTables;
  const TimelineRecord& t = set->timelines[5];
  EXPECT_EQ(t.iRootOffset, 9);
  EXPECT_EQ(GetVoiceCueEntry(cues, t, 0, 0), &cues.pTableA[1]);
  EXPECT_EQ(GetVoiceCueSet(cues, t, 0, 0), &cues.pSets[0]);
  EXPECT_EQ(GetTimelineCueEntryB(cues, t, 0, 0), &cues.pTableB[0]);
  // Indices that name no record, and records or words that do not exist.
  EXPECT_EQ(GetVoiceCueEntry(cues, t, 1, 0), nullptr) << "table-A index 7 of 3";
  EXPECT_EQ(GetVoiceCueSet(cues, t, 1, 0), nullptr) << "set index 3 of 1";
  EXPECT_EQ(GetVoiceCueEntry(cues, t, 0, 1), nullptr) << "-1";
  EXPECT_EQ(GetVoiceCueEntry(cues, t, 2, 0), nullptr) << "no third record";
  EXPECT_EQ(GetVoiceCueEntry(cues, t, 0, 4), nullptr) << "words 2..5 only";
  EXPECT_EQ(GetTimelineCueEntryB(cues, t, 0, 1), nullptr);
  // Array 19's end links: kinds 0, 1, 4, 2, 4 with first ids 1..5.
  const int32_t ends[] = {3, 3, 3, 5, 5};
  // An entry's end is the first id of the nearest kind-4 entry at or after it. Entries 0 to 2
  // reach entry 2 with id 3, and entries 3 and 4 reach entry 4 with id 5.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetTimelineEndId(t, i), ends[i]) << i;
  EXPECT_EQ(GetTimelineEndId(t, 5), -1);
  // Motion 0 has no timeline in the sample, which gives the same -1 as an index past the list.
  EXPECT_EQ(GetTimelineEndId(set->timelines[0], 0), -1);
}

// A cue name is turned into an id when the set is read. A name that no bank knows and an index
// past the table both give -1, so the id alone does not tell the two apart.
TEST(CharaDataTest, CueIdsAreResolvedIntoTheTablesAndSetsNameTableA) {
  Entry e(BuildMotionSetEntry(SampleMotionSetPlan()));
  // Copied before the read, because the table pointers lead into the live bytes and an id written
  // through them would change the entry.
  const Bytes before = e.bytes;
  auto set = Dirty<MotionSet>();
  ASSERT_TRUE(ReadMotionSet(e.version, &e.cursor, set.get()));
  const CueTables& cues = set->cueTables;
  ASSERT_EQ(cues.iCountA, 3);
  EXPECT_TRUE(e.Inside(cues.pTableA));
  EXPECT_STREQ(cues.pTableA[2].name, "shout");
  // No bank is loaded: no name is known.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetCueIdA(cues, i), -1);
  EXPECT_EQ(GetCueIdB(cues, 0), -1);
  EXPECT_EQ(GetCueIdA(cues, 3), -1);
  // The set's slot 1 holds index 2.
  ASSERT_NE(GetCueSet(cues, 0), nullptr);
  EXPECT_EQ(GetCueSetEntry(cues, *GetCueSet(cues, 0), 1), &cues.pTableA[2]);
  EXPECT_EQ(GetCueSetEntry(cues, *GetCueSet(cues, 0), 2), nullptr) << "an empty slot";
  EXPECT_EQ(GetCueSetEntry(cues, *GetCueSet(cues, 0), 8), nullptr);
  EXPECT_EQ(GetCueSet(cues, 1), nullptr);
  EXPECT_EQ(e.bytes, before) << "the entry is only read";
}

// An empty cursor with version 0 is accepted, not refused. The group indices still have to be
// written as -1, since a zero there would name motion 0.
TEST(CharaDataTest, WithoutAnEntryTheSetOnlyGetsItsVersionAndEmptyIndices) {
  auto set = Dirty<MotionSet>();
  DataCursor none = MakeDataCursor(nullptr, 0);
  ASSERT_TRUE(ReadMotionSet(0, &none, set.get()));
  EXPECT_EQ(set->iVersion, 0);
  for (const MotionEntry& entry : set->entries) {
    for (int32_t index : entry.iGroupMotion) ASSERT_EQ(index, -1);
  }
}

// ------------------------------------------------------------ attack data

TEST(CharaDataTest, ChargeWindowsComeWithVersion103) {
  // Array 8 is missing from a version 102 attack. The reader must leave it empty and take the next
  // array from the same place; array 9 with its one record and the empty cursor at the end show
  // that it did.
  for (int32_t version : {102, 103}) {
    SCOPED_TRACE(version);
    Entry e(BuildAttackEntry(SampleAttackPlan(version)));
    auto table = Dirty<AttackTable>();
    auto data = Dirty<AttackData>();
    // The table comes first in the entry and both readers move the same cursor, so this order
    // cannot be changed.
    ASSERT_TRUE(ReadAttackTable(&e.cursor, table.get()));
    ASSERT_TRUE(ReadAttackData(e.version, &e.cursor, data.get()));
    EXPECT_EQ(CursorBytesLeft(e.cursor), 0);
    ASSERT_EQ(data->iAttackCount, 2);
    EXPECT_EQ(data->records[0].arrays[8].count, version == 102 ? 0 : 1);
    EXPECT_EQ(data->records[0].arrays[8].data == nullptr, version == 102);
    EXPECT_EQ(data->records[1].arrays[9].count, 1);
    // The records past the count stay zero.
    EXPECT_EQ(data->records[2].arrays[0].data, nullptr);
    EXPECT_EQ(table->iRowCount[2], 3);
    // The sample's values carry their place: 502 is group 5, row 2. The cell of row 3 has to be
    // zero in spite of the 0x5A fill.
    EXPECT_EQ(table->cells[5][2][0].words[2], 502);
    EXPECT_EQ(table->cells[5][3][0].words[2], 0);
  }
}

// Too many attacks are cut off, not refused: the read succeeds with the first 64, and the last of
// them still points into the entry.
TEST(CharaDataTest, AttacksBeyond64AreNotRead) {
  AttackEntryPlan plan = SampleAttackPlan();
  // The sample has two attacks, so 68 copies of the first are added.
  plan.attacks.resize(70, plan.attacks[0]);
  Entry e(BuildAttackEntry(plan));
  AttackTable table;
  auto data = Dirty<AttackData>();
  ASSERT_TRUE(ReadAttackTable(&e.cursor, &table));
  ASSERT_TRUE(ReadAttackData(e.version, &e.cursor, data.get()));
  EXPECT_EQ(data->iAttackCount, 64);
  EXPECT_TRUE(e.Inside(data->records[63].arrays[16].data));
  EXPECT_GT(CursorBytesLeft(e.cursor), 0) << "six attacks are left unread";
}

// Only 16 of the 20 rows are stored, but the cursor has to pass all 20. Otherwise group 2 would
// start on the four rows left over from group 1, and its own value 202 would not be found; the
// attack data behind the table would shift too.
TEST(CharaDataTest, GroupsOfMoreThan16RowsKeep16AndTheNextGroupStaysInPlace) {
  AttackEntryPlan plan = SampleAttackPlan();
  plan.groups[1].rows.assign(20, {1, 7, 7});
  Entry e(BuildAttackEntry(plan));
  AttackTable table;
  ASSERT_TRUE(ReadAttackTable(&e.cursor, &table));
  EXPECT_EQ(table.iRowCount[1], 16);
  EXPECT_EQ(table.cells[1][15][0].words[1], 7);
  EXPECT_EQ(table.iRowCount[2], 3);
  EXPECT_EQ(table.cells[2][2][0].words[2], 202);
  AttackData data;
  ASSERT_TRUE(ReadAttackData(e.version, &e.cursor, &data));
  EXPECT_EQ(data.iAttackCount, 2);
}

TEST(CharaDataTest, GateListsLinkToTheirNextKind4Entry) {
  Entry e(BuildAttackEntry(SampleAttackPlan()));
  AttackTable table;
  auto data = Dirty<AttackData>();
  ASSERT_TRUE(ReadAttackTable(&e.cursor, &table));
  ASSERT_TRUE(ReadAttackData(e.version, &e.cursor, data.get()));
  // The same rule as for timeline ends: each entry takes the id of the next kind-4 entry, itself
  // included. Without such an entry, or with an index outside the list, the answer is -1.
  const int32_t ends[] = {3, 3, 3, 5, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetGateLastId(data->records[0], i), ends[i]) << i;
  // Attack 1's list has no kind-4 entry.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(GetGateLastId(data->records[1], i), -1) << i;
  EXPECT_EQ(GetGateLastId(data->records[0], 5), -1);
  EXPECT_EQ(GetGateLastId(data->records[0], -1), -1);
}

TEST(CharaDataTest, AttackLinksNameTheirRecordsOrNothing) {
  AttackEntryPlan plan = SampleAttackPlan();
  // Attack 1: indices past the tables and negative ones.
  plan.attacks[1][4].records[0][19] = 3;
  // The link words lie at a different place in each array: word 19 in array 4, word 18 in array 5
  // and word 28 in array 6.
  plan.attacks[1][5].records[0][18] = 2;
  plan.attacks[1][6].records[0][28] = -5;
  Entry e(BuildAttackEntry(plan));
  AttackTable table;
  auto data = Dirty<AttackData>();
  ASSERT_TRUE(ReadAttackTable(&e.cursor, &table));
  // The read succeeds with the bad links in place, because they are checked only when a cue is
  // looked up.
  ASSERT_TRUE(ReadAttackData(e.version, &e.cursor, data.get()));
  const AttackRecord& good = data->records[0];
  const AttackRecord& bad = data->records[1];
  const CueTables& cues = data->cueTables;
  for (int pair : {4, 5, 6}) {
    SCOPED_TRACE(pair);
    EXPECT_EQ(GetAttackCueEntry(*data, good, pair, 0), &cues.pTableA[2]);
    EXPECT_EQ(GetAttackCueSet(*data, good, pair, 0), &cues.pSets[1]);
    EXPECT_EQ(GetAttackCueEntry(*data, good, pair, 1), nullptr) << "one record only";
  }
  EXPECT_EQ(GetAttackCueEntry(*data, bad, 4, 0), nullptr);
  EXPECT_EQ(GetAttackCueSet(*data, bad, 5, 0), nullptr);
  EXPECT_EQ(GetAttackCueEntry(*data, bad, 6, 0), nullptr);
  EXPECT_EQ(GetAttackCueEntry(*data, good, 7, 0), nullptr) << "pair 7 has no links";
}

// -------------------------------------------------------------- AI record

TEST(CharaDataTest, AiRecordsOfVersion101KeepAtMost50Entries) {
  // Only version 101 has a layout that is read. Versions 100 and 102 are not refused: the reader
  // returns true and leaves a record of zeros, so a caller has to look at the entry count or
  // version to tell.
  struct Case {
    int32_t version;
    int entries;
    int32_t kept;
  };
  for (const Case& c : {Case{101, 3, 3}, Case{101, 60, 50}, Case{100, 3, 0}, Case{102, 3, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.version << " with " << c.entries);
    AiEntryPlan plan;
    plan.version = c.version;
    plan.head = {1, 2, 3};
    plan.param_fill = 9;
    // Each entry starts with its own number. With 60 entries the last one kept must hold 49, which
    // shows that the first 50 are kept and not the last.
    for (int i = 0; i < c.entries; ++i) plan.entries.push_back({i});
    Entry e(BuildAiEntry(plan));
    auto record = Dirty<AiRecord>();
    ASSERT_TRUE(ReadAiRecord(e.version, &e.cursor, record.get()));
    EXPECT_EQ(record->iEntryCount, c.kept);
    if (c.kept == 0) {
      // Another version: the whole record zero-filled.
      const auto* bytes = reinterpret_cast<const uint8_t*>(record.get());
      EXPECT_EQ(std::count(bytes, bytes + sizeof(AiRecord), 0), static_cast<long>(sizeof(AiRecord)));
      continue;
    }
    EXPECT_EQ(record->iVersion, 101);
    EXPECT_EQ(record->head[2], 3);
    EXPECT_EQ(record->params[8799], 9);
    EXPECT_EQ(record->entries[c.kept - 1].words[0], c.kept - 1);
  }
}

// ------------------------------------------------------------- bad input

TEST(CharaDataTest, CraftedEntriesAreTakenOrRefusedAndRefusedOnesLeaveClearedRecords) {
  for (const CraftedRecordEntry& crafted : CraftedCharaRecordEntries()) {
    SCOPED_TRACE(crafted.name);
    // The constructor expects to take a version word, so a crafted entry needs at least four bytes
    // even when its reader is meant to refuse it.
    Entry e(crafted.bytes);
    if (crafted.reader == "ANIME") {
      auto set = Dirty<MotionSet>();
      EXPECT_EQ(ReadMotionSet(e.version, &e.cursor, set.get()), crafted.accepted);
      // For an accepted entry only the result is checked; the cleared fields below are the rule
      // for refusals.
      if (crafted.accepted) continue;
      EXPECT_NE(e.cursor.why, nullptr) << "a refusal says why";
      EXPECT_EQ(set->cueTables.pTableA, nullptr);
      EXPECT_EQ(set->nameLists[0].data, nullptr);
      EXPECT_EQ(set->iColourCount, 0);
      EXPECT_EQ(set->timelines[5].iPresent, 0);
      // Cleared means -1 for the group indices, not 0, the same as in a set read without an entry.
      EXPECT_EQ(set->entries[0].iGroupMotion[0], -1);
    } else if (crafted.reader == "ATTACK") {
      auto table = Dirty<AttackTable>();
      auto data = Dirty<AttackData>();
      const bool table_taken = ReadAttackTable(&e.cursor, table.get());
      // The attack data is read only behind a good table, because a refused table leaves the
      // cursor at no known place.
      const bool taken = table_taken && ReadAttackData(e.version, &e.cursor, data.get());
      EXPECT_EQ(taken, crafted.accepted);
      if (crafted.accepted) continue;
      // What is cleared depends on which reader refused. If the table was refused, the data reader
      // never ran and its record still holds 0x5A, so only the table can be checked.
      if (!table_taken) {
        for (int32_t rows : table->iRowCount) EXPECT_EQ(rows, 0);
      } else {
        EXPECT_EQ(data->iAttackCount, 0);
        EXPECT_EQ(data->cueTables.pTableA, nullptr);
        EXPECT_EQ(data->records[0].arrays[0].data, nullptr);
      }
    } else if (crafted.reader == "AI") {
      auto record = Dirty<AiRecord>();
      EXPECT_EQ(ReadAiRecord(e.version, &e.cursor, record.get()), crafted.accepted);
      if (!crafted.accepted) {
        EXPECT_EQ(record->iEntryCount, 0);
      }
    } else if (crafted.reader == "FACIAL") {
      auto facial = std::make_unique<FacialController>();
      // The facial controller takes the whole entry with its version word and not the cursor,
      // which already stands behind that word.
      EXPECT_EQ(facial->Load(crafted.bytes.data(), crafted.bytes.size(), nullptr), crafted.accepted);
      EXPECT_EQ(facial->IsLoaded(), crafted.accepted);
    }
  }
}

}  // namespace
