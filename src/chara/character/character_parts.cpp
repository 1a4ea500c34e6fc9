// The character's weapon table and its four accessory records: filling the
// weapon table from its entry, binding it, the shown flags, and the
// queries through which the loaders, the drawing and the attacks read the
// records and their attachment matrices.
#include <cstring>
#include <numbers>

#include "chara/character/character.h"

namespace {

// Fills the character's own weapon table from entry bytes and answers lookups on it and on the
// accessory records. SetExtraParts and SetPartShown write partTable, while GetPartId, IsPartShown
// and the other weapon record queries read through pPartTable, so a change shows up there only
// when that pointer refers to the own table. Matrix lookups go from record index to the record's
// slot number and from the slot to a matrix.
constexpr float kPartDegreesToRadians = std::numbers::pi_v<float> / 180.0f;
// Record count, then 12 bytes, then the 72-byte records.
constexpr int32_t kWeaponEntryHead = 16;
constexpr int kFirstWeaponSlot = 5;
constexpr int kFirstAccessorySlot = 7;
constexpr int kLastAccessorySlot = 10;
// Bit 0 is the preset and bit 1 the current state. A record loaded with flags 1 becomes 3; hiding
// it gives 1 again, so the preset can still be read.
constexpr uint32_t kShownAtStart = 1u;
constexpr uint32_t kShownNow = 2u;

// Record n of the table in use, null outside its records.
PartRecord* InUseRecord(PartTable* table, int n) {
  // The stored count and the array's capacity are both tested, so a count larger than the array
  // cannot lead past its end.
  if (table == nullptr || n < 0 || n >= table->iRecordCount || n >= kPartRecordsPerTable) return nullptr;
  return &table->records[n];
}

int InUseCount(const PartTable& table) {
  if (table.iRecordCount < 0) return 0;
  return table.iRecordCount < kPartRecordsPerTable ? table.iRecordCount : kPartRecordsPerTable;
}

}  // namespace

// ------------------------------------------------------------ the tables

int CCharacter::SetExtraParts(const uint8_t* entry, int32_t size, int32_t* counts) {
  std::memset(static_cast<void*>(&partTable), 0, sizeof partTable);
  // SetPartShown accepts slot 0, so cleared records carry -1 instead, which it refuses to look
  // for.
  for (PartRecord& record : partTable.records) record.iPartSlot = -1;
  int32_t taken = CountPartRecords(entry, size);
  if (taken > kPartRecordsPerTable) taken = kPartRecordsPerTable;
  partTable.iRecordCount = taken;
  if (taken == 0) return 0;
  std::memcpy(static_cast<void*>(partTable.records), entry + kWeaponEntryHead,
              static_cast<size_t>(taken) * sizeof(PartRecord));
  for (int32_t i = 0; i < taken; ++i) {
    PartRecord& record = partTable.records[i];
    // The slot follows from the position in the entry and overwrites what the copied bytes held:
    // record 0 gets slot 5, record 1 slot 6.
    record.iPartSlot = kFirstWeaponSlot + i;
    // Angles arrive in degrees and are converted in the copy, not in the entry, so loading the
    // same entry again does not convert twice; 90 becomes about 1.571.
    for (float& angle : record.fRotation) angle *= kPartDegreesToRadians;
    if ((record.uFlags & kShownAtStart) != 0) record.uFlags |= kShownNow;
    // counts is indexed by slot number, so the caller's array must reach index 5 + taken - 1; its
    // other elements are left as they were.
    if (counts != nullptr) counts[kFirstWeaponSlot + i] = 1;
  }
  return taken;
}

void CCharacter::SetPartShown(int part_slot, bool shown) {
  if (part_slot < 0) return;
  auto apply = [&](PartRecord& record) {
    if (record.iPartSlot != part_slot) return;
    if (shown) {
      record.uFlags |= kShownNow;
    } else {
      record.uFlags &= ~kShownNow;
    }
  };
  for (AccessoryPartRecord& record : accessoryParts) apply(record);
  for (int i = 0; i < InUseCount(partTable); ++i) apply(partTable.records[i]);
}

bool CCharacter::IsPartShownAtStart(int part_slot) const {
  if (part_slot < 0) return false;
  for (const AccessoryPartRecord& record : accessoryParts) {
    // The accessories are searched first and the first match decides. Only the preset bit is read,
    // so SetPartShown does not change the answer.
    if (record.iPartSlot == part_slot) return (record.uFlags & kShownAtStart) != 0;
  }
  for (int i = 0; i < InUseCount(partTable); ++i) {
    const PartRecord& record = partTable.records[i];
    if (record.iPartSlot == part_slot) return (record.uFlags & kShownAtStart) != 0;
  }
  return false;
}

// ------------------------------------------------------- virtual queries

int32_t CCharacter::GetPartTableValueA() {
  return pPartTable != nullptr ? pPartTable->iWeaponKey : 0;
}  // 173

int32_t CCharacter::GetPartTableValueB() {
  return pPartTable != nullptr ? pPartTable->iSecondWord : 0;
}  // 174

int CCharacter::GetPartId(int record) {  // 175
  const PartRecord* r = InUseRecord(pPartTable, record);
  return r != nullptr ? r->iPartSlot : -1;
}

int CCharacter::FindPartByKey(uint32_t key, Matrix44** out_matrix) {  // 176
  // Key 0 is refused, so records without a key are not found. On failure out_matrix is left
  // untouched; on success it can still receive null, when the record's slot is not a weapon slot.
  if (key == 0 || pPartTable == nullptr) return -1;
  for (int i = 0; i < InUseCount(*pPartTable); ++i) {
    if (pPartTable->records[i].uPartKey != key) continue;
    if (out_matrix != nullptr) *out_matrix = GetPartMatrix(i);
    return pPartTable->records[i].iPartSlot;
  }
  return -1;
}

int32_t CCharacter::GetOwnPartTableValueA() { return partTable.iWeaponKey; }   // 177
int32_t CCharacter::GetOwnPartTableValueB() { return partTable.iSecondWord; }  // 178

bool CCharacter::IsPartShown(int record) {  // 179
  const PartRecord* r = InUseRecord(pPartTable, record);
  return r != nullptr && (r->uFlags & kShownNow) != 0;
}

int CCharacter::GetExtraPartId(int accessory) {  // 180
  const AccessoryPartRecord* r = GetExtraPartRecord(accessory);
  return r != nullptr ? r->iPartSlot : -1;
}

int CCharacter::FindExtraPartByKey(uint32_t key, Matrix44** out_matrix) {  // 181
  if (key == 0) return -1;
  for (int k = 0; k < kAccessoryRecords; ++k) {
    if (accessoryParts[k].uPartKey != key) continue;
    if (out_matrix != nullptr) *out_matrix = GetExtraPartMatrix(k);
    return accessoryParts[k].iPartSlot;
  }
  return -1;
}

bool CCharacter::IsExtraPartShown(int accessory) {  // 182
  // Outside the four records nothing is hidden.
  const AccessoryPartRecord* r = GetExtraPartRecord(accessory);
  return r == nullptr || (r->uFlags & kShownNow) != 0;
}

int CCharacter::GetExtraPartIdB(int accessory) { return GetExtraPartId(accessory); }  // 183
int CCharacter::GetExtraPartIdC(int accessory) { return GetExtraPartId(accessory); }  // 184

Matrix44* CCharacter::GetPartMatrix(int record) {  // 185
  // The matrix is chosen by slot, not by record index: slot 6 gives mPartMatrixA[1]. A missing
  // record yields -1, which the range test below rejects.
  const int slot = GetPartId(record);
  // Only the two weapon slots have a matrix of their own.
  if (slot < kFirstWeaponSlot || slot >= kFirstAccessorySlot) return nullptr;
  return &mPartMatrixA[slot - kFirstWeaponSlot];
}

Matrix44* CCharacter::GetExtraPartMatrix(int accessory) {  // 186
  const int slot = GetExtraPartId(accessory);
  if (slot < kFirstAccessorySlot || slot > kLastAccessorySlot) return nullptr;
  return &mPartMatrixB[slot - kFirstAccessorySlot];
}

PartRecord* CCharacter::GetPartRecord(int record) { return InUseRecord(pPartTable, record); }  // 187

AccessoryPartRecord* CCharacter::GetExtraPartRecord(int accessory) {  // 188
  return accessory >= 0 && accessory < kAccessoryRecords ? &accessoryParts[accessory] : nullptr;
}

int CCharacter::GetPartCount() { return pPartTable != nullptr ? pPartTable->iRecordCount : 0; }  // 189
