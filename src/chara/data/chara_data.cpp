/*
 * Turns loaded data entries into records and follows the links between them. The readers move one
 * bounds-checked cursor through an entry in file order, copying fixed blocks and keeping pointers
 * into the entry for counted arrays, so the order of the calls is the file format. A refusal
 * leaves its reason in the cursor and passes up as false to the motion, attack or AI reader, which
 * then wipes its whole record. The lookups work on a filled record and check an index before using
 * it.
 */
#include "chara/data/chara_data.h"

#include <cstring>
#include <type_traits>

#include "sound/sound_front.h"

namespace {

// The assertion limits this to types whose bytes may be overwritten directly; a member with its
// own constructor or ownership would be broken by memset.
template <typename T>
void Zero(T* record) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(record), 0, sizeof *record);
}

// Answers false so that a caller can store the reason and return in one statement.
bool Refuse(DataCursor* cursor, const char* why) {
  cursor->why = why;
  return false;
}

bool ReadI32(DataCursor* cursor, int32_t* out) { return CopyAndAdvance(out, cursor, sizeof *out); }

// A count word that must be 0 or above.
bool ReadCount(DataCursor* cursor, int32_t* out) {
  if (!ReadI32(cursor, out)) return false;
  if (*out >= 0) return true;
  // The cursor has already passed the count word here, so a refused read cannot be resumed from
  // the same place.
  cursor->why = "a negative count";
  return false;
}

// Copies the word because records in the entry may be unaligned. It has no bounds check: the
// caller must pass a non-null record and a word inside it.
int32_t WordAt(const void* record, int word) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + 4 * word, sizeof value);
  return value;
}

// A counted array of `count` records of `bytes` each, mapped in place; no
// reference is stored for an empty array.
bool MapArray(CountedRef* out, DataCursor* cursor, int32_t count, int32_t bytes) {
  const void* data = nullptr;
  // The size is computed in 64 bits, so a huge count cannot wrap to a small size and slip past the
  // bounds check.
  if (!TakeAndAdvance(&data, cursor, static_cast<int64_t>(count) * bytes)) return false;
  out->count = count;
  if (count > 0) out->data = data;
  return true;
}

bool ReadCountedArray(CountedRef* out, DataCursor* cursor, int32_t bytes) {
  int32_t count = 0;
  return ReadCount(cursor, &count) && MapArray(out, cursor, count, bytes);
}

// One cue-name table, its ids resolved now; the names are cut at 32 bytes
// so that an unterminated name is never read past its entry.
bool ReadCueNames(const CueNameEntry** table, int32_t* count, int32_t* ids, DataCursor* cursor) {
  int32_t n = 0;
  const void* data = nullptr;
  if (!ReadCount(cursor, &n)) return false;
  // Tested before anything is resolved, because ids has room for kCueNameCapacity values and the
  // loop below writes one per name.
  if (n > kCueNameCapacity) return Refuse(cursor, "a cue table of more than 512 names");
  if (!TakeAndAdvance(&data, cursor, static_cast<int64_t>(n) * sizeof(CueNameEntry))) return false;
  *count = n;
  if (n > 0) *table = static_cast<const CueNameEntry*>(data);
  for (int32_t i = 0; i < n; ++i) {
    // One byte longer than the stored name and zero-filled, so a name using all 32 bytes still
    // ends in a terminator.
    char name[sizeof CueNameEntry::name + 1] = {};
    std::memcpy(name, (*table)[i].name, sizeof CueNameEntry::name);
    ids[i] = FindActionCueId(name);
  }
  return true;
}

// The first id of record `index` when its kind is 4, else of the first
// later record of kind 4.
int32_t EndLink(const CountedRef& list, int32_t bytes, int32_t index, int first_word, int kind_word) {
  if (list.data == nullptr || index < 0 || index >= list.count) return -1;
  // The scan starts at the record itself. With kinds 1, 2, 4 and 4, index 0 gives the id of record
  // 2 and index 3 gives its own.
  for (int32_t j = index; j < list.count; ++j) {
    const void* record = GetArrayRecord(list, bytes, j);
    if (WordAt(record, kind_word) == 4) return WordAt(record, first_word);
  }
  return -1;
}

}  // namespace

DataCursor MakeDataCursor(const uint8_t* entry, int64_t size) {
  if (entry == nullptr || size < 0) return DataCursor{nullptr, nullptr, nullptr};
  return DataCursor{entry, entry + size, nullptr};
}

int64_t CursorBytesLeft(const DataCursor& cursor) {
  return cursor.at != nullptr ? cursor.end - cursor.at : 0;
}

bool CopyAndAdvance(void* destination, DataCursor* cursor, int64_t n) {
  // Compares n with the bytes left instead of forming cursor->at + n, which could lie outside the
  // entry. Without an entry 0 bytes are left, so a request for 0 bytes succeeds and a larger one
  // is refused.
  if (n < 0 || n > CursorBytesLeft(*cursor)) return Refuse(cursor, "an array runs past the entry's end");
  if (destination != nullptr && n > 0) std::memcpy(destination, cursor->at, static_cast<size_t>(n));
  cursor->at += n;
  return true;
}

bool TakeAndAdvance(const void** out, DataCursor* cursor, int64_t n) {
  if (n < 0 || n > CursorBytesLeft(*cursor)) return Refuse(cursor, "an array runs past the entry's end");
  // The pointer leads into the entry itself, so it is valid while the entry stays loaded and may
  // be unaligned.
  if (out != nullptr) *out = cursor->at;
  cursor->at += n;
  return true;
}

// ------------------------------------------------------------- readers

bool ReadCueTables(CueTables* tables, DataCursor* cursor) {
  if (cursor->at == nullptr) return true;
  int32_t sets = 0;
  const void* set_data = nullptr;
  // The entry holds table A, then the sets of 64 bytes, then table B; each read leaves the cursor
  // where the next begins.
  if (!ReadCueNames(&tables->pTableA, &tables->iCountA, tables->iCueIdA, cursor)) return false;
  if (!ReadCount(cursor, &sets) || !TakeAndAdvance(&set_data, cursor, static_cast<int64_t>(sets) * 64)) {
    return false;
  }
  tables->iSetCount = sets;
  if (sets > 0) tables->pSets = static_cast<const CueSet*>(set_data);
  return ReadCueNames(&tables->pTableB, &tables->iCountB, tables->iCueIdB, cursor);
}

void ClearMotionSet(MotionSet* set) {
  Zero(set);
  // Runs after the zero fill, which would otherwise turn the -1 marks back into index 0.
  for (MotionEntry& entry : set->entries) {
    for (int32_t& index : entry.iGroupMotion) index = -1;
  }
}

namespace {

bool ReadTimeline(TimelineRecord* timeline, DataCursor* cursor) {
  if (!ReadI32(cursor, &timeline->iPresent)) return false;
  // An absent timeline takes up just its one flag word, so the next record follows at once.
  if (timeline->iPresent == 0) return true;
  for (int a = 0; a < kTimelineArrays; ++a) {
    if (!ReadCountedArray(&timeline->arrays[a], cursor, kTimelineRecordBytes[a])) return false;
  }
  return ReadI32(cursor, &timeline->iRootOffset);
}

bool ReadMotionSetBody(int32_t version, DataCursor* cursor, MotionSet* set) {
  if (!ReadCueTables(&set->cueTables, cursor)) return false;
  for (MotionSetPart& part : set->parts) {
    if (!ReadI32(cursor, &part.iPartId)) return false;
    // The model index is not in the file and starts as unassigned.
    part.iModelIndex = -1;
  }
  int16_t counts[kMotionNameLists];
  // The counts of all lists come first as 16-bit words, ahead of the names themselves, so they are
  // read together.
  if (!CopyAndAdvance(counts, cursor, sizeof counts)) return false;
  for (int k = 0; k < kMotionNameLists; ++k) {
    if (counts[k] < 0) return Refuse(cursor, "a negative motion-name count");
    if (counts[k] > kMotionNamesPerList) return Refuse(cursor, "a motion-name list of more than 32 names");
    if (counts[k] != 0 && !MapArray(&set->nameLists[k], cursor, counts[k], 4)) return false;
    set->nameLists[k].count = counts[k];
  }
  // A null destination skips the block; without this step older versions would read their motion
  // entries from inside it.
  if (version < 106 && !CopyAndAdvance(nullptr, cursor, kObsoleteMotionBlockBytes)) return false;
  for (MotionEntry& entry : set->entries) {
    // Replaces the whole entry, including the group indices that ClearMotionSet set to -1.
    if (!CopyAndAdvance(&entry, cursor, sizeof entry)) return false;
    // Frames are stored at half rate.
    if (entry.fStartFrame > 0.0f) entry.fStartFrame *= 2.0f;
    // A loop start of 12 becomes 24, while 0 or a negative mark such as -1 is left as stored.
    if (entry.fLoopStart > 0.0f) entry.fLoopStart *= 2.0f;
  }
  for (TimelineRecord& timeline : set->timelines) {
    // Other versions have no timeline bytes at all, so reading a flag word for them would shift
    // the colour table that follows.
    if (version == 114) {
      if (!ReadTimeline(&timeline, cursor)) return false;
    } else {
      timeline.iPresent = 0;
    }
  }
  if (version >= 106) {
    const int room = version == 114 ? 20 : 16;
    int32_t count = 0;
    if (!ReadCount(cursor, &count)) return false;
    if (count > room) return Refuse(cursor, "more colours than the colour table holds");
    // The file holds the full table whatever the count says: at version 106 a count of 3 still
    // takes all 16 places, or 448 bytes.
    if (!CopyAndAdvance(set->colours, cursor, static_cast<int64_t>(room) * sizeof(EffectColour)))
      return false;
    set->iColourCount = count;
  }
  return true;
}

}  // namespace

bool ReadMotionSet(int32_t version, DataCursor* cursor, MotionSet* set) {
  set->iVersion = version;
  if (cursor->at == nullptr) {
    // Without an entry the set is not zero-filled, so its other fields keep what they held.
    for (MotionEntry& entry : set->entries) {
      for (int32_t& index : entry.iGroupMotion) index = -1;
    }
    return true;
  }
  ClearMotionSet(set);
  // Set again after each clear, because the zero fill wipes the version too.
  set->iVersion = version;
  if (ReadMotionSetBody(version, cursor, set)) return true;
  ClearMotionSet(set);
  set->iVersion = version;
  return false;
}

bool ReadAttackTable(DataCursor* cursor, AttackTable* table) {
  if (cursor->at == nullptr) return true;
  Zero(table);
  // 13 cells of 20 bytes, 260 bytes a row.
  constexpr int64_t kRowBytes = static_cast<int64_t>(kAttackCells) * kAttackCellBytes;
  for (int g = 0; g < kAttackGroups; ++g) {
    int32_t rows = 0;
    if (!ReadCount(cursor, &rows)) break;
    // A count of 15 keeps 15 rows. A count of 20 keeps 16, and the other 4, 1040 bytes, are
    // skipped below.
    const int32_t kept = rows > kAttackRows - 1 ? kAttackRows : rows;
    // Surplus rows are skipped so that the next group starts at its own
    // place rather than inside them.
    if (!CopyAndAdvance(table->cells[g], cursor, kept * kRowBytes) ||
        !CopyAndAdvance(nullptr, cursor, (static_cast<int64_t>(rows) - kept) * kRowBytes)) {
      // Leaving the loop leads to the shared failure exit, which also discards the groups already
      // read.
      break;
    }
    table->iRowCount[g] = kept;
    // Once reading has begun this is the one way to succeed, so falling out of the loop means a
    // refusal.
    if (g == kAttackGroups - 1) return true;
  }
  Zero(table);
  return false;
}

namespace {

bool ReadAttackDataBody(int32_t version, DataCursor* cursor, AttackData* data) {
  if (!ReadCueTables(&data->cueTables, cursor)) return false;
  int32_t count = 0;
  if (!ReadCount(cursor, &count)) return false;
  // Held to the size of the record array. Attacks beyond it stay unread, so the cursor then stops
  // short of the entry's end.
  data->iAttackCount = count > kAttackRecordCount ? kAttackRecordCount : count;
  for (int32_t a = 0; a < data->iAttackCount; ++a) {
    AttackRecord& record = data->records[a];
    for (int p = 0; p < kAttackRecordArrays; ++p) {
      // Charge windows came in with version 103.
      if (p == 8 && version <= 102) continue;
      // The skipped pair has no count word in older files, so nothing is consumed for it and it
      // stays empty from the zero fill.
      if (!ReadCountedArray(&record.arrays[p], cursor, kAttackPairBytes[p])) return false;
    }
  }
  return true;
}

}  // namespace

bool ReadAttackData(int32_t version, DataCursor* cursor, AttackData* data) {
  if (cursor->at == nullptr) return true;
  Zero(data);
  if (ReadAttackDataBody(version, cursor, data)) return true;
  // A failure in a late attack also drops the earlier ones, so no half-filled data or leftover
  // references remain.
  Zero(data);
  return false;
}

bool ReadAiRecord(int32_t version, DataCursor* cursor, AiRecord* record) {
  if (cursor->at == nullptr) return true;
  Zero(record);
  // An unsupported version counts as success: the record stays zeroed, its version included, and
  // the cursor does not move.
  if (version != 101) return true;
  record->iVersion = version;
  int32_t count = 0;
  // The && chain keeps file order, head, parameters, then count, and stops at the first refusal.
  if (CopyAndAdvance(record->head, cursor, sizeof record->head) &&
      CopyAndAdvance(record->params, cursor, sizeof record->params) && ReadCount(cursor, &count)) {
    const int32_t kept = count > kAiEntryCapacity ? kAiEntryCapacity : count;
    if (CopyAndAdvance(record->entries, cursor, static_cast<int64_t>(kept) * sizeof(AiEntry))) {
      // Stored after the entries are copied, so the count covers entries that are really there. A
      // count of 70 is stored as 50.
      record->iEntryCount = kept;
      return true;
    }
  }
  Zero(record);
  return false;
}

// -------------------------------------------------------------- lookups

const CueNameEntry* GetCueEntryA(const CueTables& tables, int32_t index) {
  // The result points into the loaded entry. Negative index words are refused here, so callers can
  // pass a stored -1 without testing it.
  if (tables.pTableA == nullptr || index < 0 || index >= tables.iCountA) return nullptr;
  return &tables.pTableA[index];
}

const CueNameEntry* GetCueEntryB(const CueTables& tables, int32_t index) {
  if (tables.pTableB == nullptr || index < 0 || index >= tables.iCountB) return nullptr;
  return &tables.pTableB[index];
}

const CueSet* GetCueSet(const CueTables& tables, int32_t index) {
  if (tables.pSets == nullptr || index < 0 || index >= tables.iSetCount) return nullptr;
  return &tables.pSets[index];
}

int32_t GetCueIdA(const CueTables& tables, int32_t index) {
  // The entry lookup serves as the range check for the id array. An answer of -1 can therefore
  // mean a bad index or a name that no loaded bank knew.
  return GetCueEntryA(tables, index) != nullptr ? tables.iCueIdA[index] : -1;
}

int32_t GetCueIdB(const CueTables& tables, int32_t index) {
  return GetCueEntryB(tables, index) != nullptr ? tables.iCueIdB[index] : -1;
}

const CueNameEntry* GetCueSetEntry(const CueTables& tables, const CueSet& set, int slot) {
  if (slot < 0 || slot >= kCueSetSlots) return nullptr;
  int32_t index;
  // The set may be mapped at an unaligned address, so its index is copied out instead of read as
  // an int.
  std::memcpy(&index, &set.iIndex[slot], sizeof index);
  return GetCueEntryA(tables, index);
}

const void* GetArrayRecord(const CountedRef& array, int32_t record_bytes, int32_t index) {
  if (array.data == nullptr || index < 0 || index >= array.count) return nullptr;
  // The offset is widened to 64 bits before multiplying. The record size must match the array,
  // since CountedRef does not carry it.
  return static_cast<const uint8_t*>(array.data) + static_cast<int64_t>(index) * record_bytes;
}

int32_t GetGateLastId(const AttackRecord& attack, int32_t index) {
  // In pair 16 the first id is word 2 and the kind is word 4.
  return EndLink(attack.arrays[16], kAttackPairBytes[16], index, 2, 4);
}

int32_t GetTimelineEndId(const TimelineRecord& timeline, int32_t index) {
  // Arrays count from 0 here, so 18 is the last of the 19; its id is word 0 and its kind word 2.
  return EndLink(timeline.arrays[18], kTimelineRecordBytes[18], index, 0, 2);
}

namespace {

// The index words of pairs 4, 5 and 6: table A, then the cue set.
struct AttackLinkWords {
  int entry;
  int set;
};
// Maps a pair to the words holding its two indices; for pair 6 they are words 28 and 29, at bytes
// 112 and 116 of a 180-byte record. Pairs without cue links answer false and leave out unset.
bool AttackLinks(int pair, AttackLinkWords* out) {
  switch (pair) {
    case 4:
      *out = {19, 20};
      return true;
    case 5:
      *out = {17, 18};
      return true;
    case 6:
      *out = {28, 29};
      return true;
    default:
      return false;
  }
}

}  // namespace

const CueNameEntry* GetAttackCueEntry(const AttackData& data, const AttackRecord& attack, int pair,
                                      int32_t index) {
  AttackLinkWords words;
  // Must come first: it turns away pairs other than 4 to 6 before pair is used to index the arrays
  // and the size table.
  if (!AttackLinks(pair, &words)) return nullptr;
  const void* record = GetArrayRecord(attack.arrays[pair], kAttackPairBytes[pair], index);
  return record != nullptr ? GetCueEntryA(data.cueTables, WordAt(record, words.entry)) : nullptr;
}

const CueSet* GetAttackCueSet(const AttackData& data, const AttackRecord& attack, int pair, int32_t index) {
  AttackLinkWords words;
  if (!AttackLinks(pair, &words)) return nullptr;
  const void* record = GetArrayRecord(attack.arrays[pair], kAttackPairBytes[pair], index);
  // Two checks in a row: a missing record gives null here, and an index word outside the sets
  // gives null in GetCueSet.
  return record != nullptr ? GetCueSet(data.cueTables, WordAt(record, words.set)) : nullptr;
}

const CueNameEntry* GetVoiceCueEntry(const CueTables& tables, const TimelineRecord& timeline, int32_t index,
                                     int i) {
  const void* record = GetArrayRecord(timeline.arrays[4], kTimelineRecordBytes[4], index);
  if (record == nullptr || i < 0 || i > 3) return nullptr;
  // Words 2 to 5 hold the four entry indices, so i = 3 reads word 5; the set indices follow from
  // word 6.
  return GetCueEntryA(tables, WordAt(record, 2 + i));
}

const CueSet* GetVoiceCueSet(const CueTables& tables, const TimelineRecord& timeline, int32_t index, int i) {
  const void* record = GetArrayRecord(timeline.arrays[4], kTimelineRecordBytes[4], index);
  if (record == nullptr || i < 0 || i > 3) return nullptr;
  // The set for the same i lies four words after its entry index: i = 1 pairs words 3 and 7.
  return GetCueSet(tables, WordAt(record, 6 + i));
}

const CueNameEntry* GetTimelineCueEntryB(const CueTables& tables, const TimelineRecord& timeline,
                                         int32_t index, int i) {
  const void* record = GetArrayRecord(timeline.arrays[5], kTimelineRecordBytes[5], index);
  if (record == nullptr || i < 0 || i > 3) return nullptr;
  // These indices belong to table B; the same number in table A would name a different cue.
  return GetCueEntryB(tables, WordAt(record, 4 + i));
}
