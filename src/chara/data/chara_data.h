#pragma once
// The readers of a character's data entries ("ANIME", "ATTACK" and
// "COMMON_ATK", "AI") into the records of chara/data/chara_records.h, and the
// lookups that follow the links between the records.
//
// Lifecycle: a reader fills its record once per load; the variable arrays
// stay in the loaded entry (the record keeps (count, reference) pairs into
// it), so the entry must stay loaded while the record is used. The entry is
// only read, never written: resolved cue ids are kept in CueTables, and
// index links and end links are followed on use by the lookups below, each
// of which answers null or -1 for an index that names no record.
//
// Every reader works on a DataCursor that knows the entry's end. A cursor
// without bytes (null `at`) stands for a missing entry: nothing is read and
// the reader succeeds. A count that is negative, runs past the entry's end
// or does not fit its table makes the reader fail: it clears its record as
// for a missing entry and answers false.
//
// Threads: none of this locks; a record is read by one thread at a time.
#include <cstdint>
#include <cstring>

#include "chara/data/chara_records.h"

// A read position inside one entry.
struct DataCursor {
  const uint8_t* at;          // null: no entry
  const uint8_t* end;         // one past the entry's last byte
  const char* why = nullptr;  // what a refusing reader found, for tools and logs
};
// The cursor over an entry of `size` bytes (a null entry or a negative size:
// no entry).
DataCursor MakeDataCursor(const uint8_t* entry, int64_t size);
// Bytes left; 0 without an entry.
int64_t CursorBytesLeft(const DataCursor& cursor);

// n bytes into destination (may be null to skip them) and past them; false,
// and nothing copied or moved, when n is negative or runs past the end.
bool CopyAndAdvance(void* destination, DataCursor* cursor, int64_t n);
// Maps n bytes in place: *out (may be null) = the cursor, then past them;
// false as CopyAndAdvance.
bool TakeAndAdvance(const void** out, DataCursor* cursor, int64_t n);

// ------------------------------------------------------------- sizes
// Record sizes of the 19 timeline arrays and of the 17 attack pairs.
inline constexpr int32_t kTimelineRecordBytes[kTimelineArrays] = {16, 16, 20, 72, 80, 48, 20, 16, 12, 20,
                                                                  16, 36, 36, 16, 20, 20, 16, 20, 28};
inline constexpr int32_t kAttackPairBytes[kAttackRecordArrays] = {40, 36, 88, 56, 136, 112, 180, 32, 36,
                                                                  64, 24, 24, 32, 24,  24,  16,  36};
// A 32-bit word of an entry read in place from the loaded package (entries
// are not aligned).
inline int32_t RecordWord(const void* record, int word) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + 4 * word, sizeof value);
  return value;
}
inline float RecordFloat(const void* record, int word) {
  float value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + 4 * word, sizeof value);
  return value;
}

inline constexpr int kObsoleteMotionBlockBytes = 4480;
inline constexpr int kAiParamBytes = 8800;
inline constexpr int kAttackCellBytes = 20;

// --------------------------------------------------------- readers
// The three cue tables; each name's cue id through FindActionCueId (-1 when
// no loaded bank knows it). A table of more than kCueNameCapacity names is
// refused.
bool ReadCueTables(CueTables* tables, DataCursor* cursor);
// Zero-fills the set; every motion entry's eight group indices -1.
void ClearMotionSet(MotionSet* set);
// The motion set after its version word (without an entry only the group
// indices become -1). Versions below 106 skip the
// obsolete 4480-byte block and have no colour table; 106 and above read a
// colour table of 448 bytes (room 16), 114 of 560 bytes (room 20) after
// the 119 timeline records that only 114 has. Start and loop-start frames
// above 0 are doubled. Refused: a motion-name list longer than 32 names, a
// colour count above the table's room, and the cursor errors above.
bool ReadMotionSet(int32_t version, DataCursor* cursor, MotionSet* set);
// Six groups of rows of 13 cells: a group's count above 15 keeps 16 rows
// and its surplus rows are skipped, so the next group is read from its own
// place. The table is zero-filled before reading.
bool ReadAttackTable(DataCursor* cursor, AttackTable* table);
// The attack data after the attack table: the cue tables, then at most 64
// attacks (the rest of the entry is not read), each of 17 counted arrays;
// pair 8 (charge windows) is in the file only above version 102.
bool ReadAttackData(int32_t version, DataCursor* cursor, AttackData* data);
// Version 101 only: any other version zero-fills the record, as does a
// record too short for its head, parameter block and kept entries (that is
// refused); at most 50 entries are kept. Without an entry nothing changes.
bool ReadAiRecord(int32_t version, DataCursor* cursor, AiRecord* record);

// ----------------------------------------------------------- lookups
// Table-A and table-B entries and cue sets by index; null outside the
// table.
const CueNameEntry* GetCueEntryA(const CueTables& tables, int32_t index);
const CueNameEntry* GetCueEntryB(const CueTables& tables, int32_t index);
const CueSet* GetCueSet(const CueTables& tables, int32_t index);
// The cue ids resolved at load; -1 outside the table.
int32_t GetCueIdA(const CueTables& tables, int32_t index);
int32_t GetCueIdB(const CueTables& tables, int32_t index);
// The table-A entry a set's slot 0..7 names; null for an empty slot, a
// slot outside 0..7 or an index outside table A.
const CueNameEntry* GetCueSetEntry(const CueTables& tables, const CueSet& set, int slot);

// The record `index` of a counted array of records of `record_bytes`, null
// outside it.
const void* GetArrayRecord(const CountedRef& array, int32_t record_bytes, int32_t index);

// End links of gate lists and of timeline array 19: the first id of the
// record itself when its kind is 4, else of the first later record of kind
// 4; -1 when none or outside the list.
int32_t GetGateLastId(const AttackRecord& attack, int32_t index);
int32_t GetTimelineEndId(const TimelineRecord& timeline, int32_t index);

// Pair 4, 5 and 6 links of an attack record (the second-stage hit, the
// attack window and the projectile event): the table-A entry and the cue
// set its index words name; null when the record or the index is absent.
const CueNameEntry* GetAttackCueEntry(const AttackData& data, const AttackRecord& attack, int pair,
                                      int32_t index);
const CueSet* GetAttackCueSet(const AttackData& data, const AttackRecord& attack, int pair, int32_t index);
// Timeline array 5 (timed voices): for i 0..3, the table-A entry of word
// 2 + i and the cue set of word 6 + i; array 6: the table-B entry of word
// 4 + i. Null when the record, i or the index is absent.
const CueNameEntry* GetVoiceCueEntry(const CueTables& tables, const TimelineRecord& timeline, int32_t index,
                                     int i);
const CueSet* GetVoiceCueSet(const CueTables& tables, const TimelineRecord& timeline, int32_t index, int i);
const CueNameEntry* GetTimelineCueEntryB(const CueTables& tables, const TimelineRecord& timeline,
                                         int32_t index, int i);
