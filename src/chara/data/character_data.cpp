// The character's data binding: its loading operations over the readers of
// chara/data/chara_data.h, the level entries of its parameter block, the part
// scales and the link rules.
#include <cmath>
#include <cstring>

#include "cast/model_instance.h"
#include "chara/character/character.h"
#include "chara/data/chara_data.h"
#include "chara/stage_services.h"

namespace {

// Each entry kind is a fixed head followed by packed records, so record i lies at head + i *
// record size. Level entry 2, for instance, starts at byte 16 + 2 * 48 = 112.
constexpr int32_t kParamHeadBytes = 16;
constexpr int32_t kLevelEntryBytes = 48;
constexpr int32_t kPartScaleHeadBytes = 20;
constexpr int32_t kLinkRuleHeadBytes = 16;
// Start value of the search for the lowest level. Entries above 99 can't become the lowest, and an
// entry of exactly 99 still matches it.
constexpr int kNoLevel = 99;

// Copied bytewise because an entry pointer need not be aligned for an int32_t.
int32_t ReadWord(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

int16_t EntryLevel(const void* entry) {
  int16_t level;
  std::memcpy(&level, static_cast<const uint8_t*>(entry) + 4, sizeof level);
  return level;
}

// A declared count cut to the whole records that follow the head (0 when
// negative or when the entry is shorter than its head).
int32_t FittingCount(int32_t declared, int32_t size, int32_t head, int32_t record) {
  // The size test also keeps the room from going negative. With size 120, head 16 and record 48
  // the room is 104 / 48 = 2, so a declared 5 becomes 2.
  if (declared <= 0 || size <= head) return 0;
  const int32_t room = (size - head) / record;
  return declared < room ? declared : room;
}

// The version word and the cursor after it; no entry gives version 0 and a
// cursor without bytes.
DataCursor VersionCursor(const uint8_t* entry, int32_t size, int32_t* version, bool* ok) {
  DataCursor cursor = MakeDataCursor(entry, size);
  *version = 0;
  *ok = cursor.at == nullptr || CopyAndAdvance(version, &cursor, sizeof *version);
  return cursor;
}

// Whether a mode word (0 ground, 1 air, any other value no test) holds for
// a character's mode.
bool ModeHolds(int32_t word, int32_t mode) { return word < 0 || word > 1 || mode == word + 1; }

}  // namespace

// ------------------------------------------------------------ motion sets

void CCharacter::ClearMotionSets() {
  // Dropping the count and pMotionSet along with the sets makes FindMotionSet answer null until
  // BindData points at the base set again.
  ClearMotionSet(&motionSet);
  for (MotionSet& set : extraMotionSets) ClearMotionSet(&set);
  iExtraMotionSetCount = 0;
  pMotionSet = nullptr;
}

// Points the working pointers at the character's own blocks. Row 0 of the motion and camera arrays
// belongs to the base set; the extra sets use the rows after it.
CCharacter* CCharacter::BindData() {  // 194
  pAttackData = &attackData;
  pAttackTable = &attackTable;
  pCurAttackCell = &attackCells[0];
  pMotionSet = &motionSet;
  pMotionGroups = pModelMotions[0];
  pCameraMotions = pCameraMotionRefs[0];
  iAttackKind = iAttackKindB = -1;
  return this;
}

// The base set is asked first, then the extra sets in order, and the first with a motion of that
// kind (index 0 or more) wins. The out pointers are written only on a hit, so callers must test
// the result before using them.
MotionSet* CCharacter::FindMotionSet(int id, int kind, CRmo* (**groups)[kMotionsPerGroup], CRcm*** cameras) {
  if (id < 0 || id >= kMotionIdCount || kind < 0 || kind > 7) return nullptr;
  if (pMotionSet != nullptr && pMotionSet->entries[id].iGroupMotion[kind] >= 0) {
    if (groups != nullptr) *groups = pMotionGroups;
    if (cameras != nullptr) *cameras = pCameraMotions;
    return pMotionSet;
  }
  const int extra = iExtraMotionSetCount < kExtraMotionSets ? iExtraMotionSetCount : kExtraMotionSets;
  for (int s = 0; s < extra; ++s) {
    if (extraMotionSets[s].entries[id].iGroupMotion[kind] < 0) continue;
    // Row 0 is the base set's, so extra set 0 takes row 1.
    if (groups != nullptr) *groups = pModelMotions[1 + s];
    if (cameras != nullptr) *cameras = pCameraMotionRefs[1 + s];
    return &extraMotionSets[s];
  }
  return nullptr;
}

// ------------------------------------------------------ loading operations

bool CCharacter::LoadAttackData(AttackData* data, AttackTable* table, const uint8_t* entry,
                                int32_t size) {  // 195
  int32_t version = 0;
  bool ok = false;
  DataCursor cursor = VersionCursor(entry, size, &version, &ok);
  // One cursor serves both reads: the table comes first and the data follows it, so the order
  // can't be swapped. Only the data's layout depends on the version.
  if (ok && ReadAttackTable(&cursor, table) && ReadAttackData(version, &cursor, data)) return true;
  // A refused entry leaves both blocks as a missing one would.
  std::memset(static_cast<void*>(table), 0, sizeof *table);
  std::memset(static_cast<void*>(data), 0, sizeof *data);
  return false;
}

bool CCharacter::LoadCharacterRecord(MotionSet* set, const uint8_t* entry, int32_t size) {  // 196
  int32_t version = 0;
  bool ok = false;
  DataCursor cursor = VersionCursor(entry, size, &version, &ok);
  // The set is cleared here only when the version word can't be read; otherwise the reader's own
  // answer is passed on.
  if (ok) return ReadMotionSet(version, &cursor, set);
  ClearMotionSet(set);
  return false;
}

bool CCharacter::LoadRecord101(AiRecord* record, const uint8_t* entry, int32_t size) {  // 197
  int32_t version = 0;
  bool ok = false;
  DataCursor cursor = VersionCursor(entry, size, &version, &ok);
  if (ok) return ReadAiRecord(version, &cursor, record);
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  return false;
}

// An entry shorter than its head changes nothing, the character id included.
void CCharacter::LoadParamEntries(const uint8_t* entry, int32_t size) {  // 198
  if (entry == nullptr || size < kParamHeadBytes) return;
  std::memcpy(iParamHead, entry, sizeof iParamHead);
  // The level entries are used in place: only whole ones inside the entry.
  iParamHead[1] = FittingCount(iParamHead[1], size, kParamHeadBytes, kLevelEntryBytes);
  // Without a whole entry the pointer keeps its former value, but the zero count stops the level
  // lookups from following it. The entry must stay loaded while it is referred to.
  if (iParamHead[1] > 0) pLevelEntries = entry + kParamHeadBytes;
  SetCharaId(iParamHead[0]);
}

// ---------------------------------------------------------- level entries

const void* CCharacter::FindLevelEntry(int level) {  // 193
  const int32_t count = pLevelEntries != nullptr ? iParamHead[1] : 0;
  const auto* entries = static_cast<const uint8_t*>(pLevelEntries);
  int lowest = kNoLevel;
  for (int32_t i = 0; i < count; ++i) {
    const int16_t at = EntryLevel(entries + i * kLevelEntryBytes);
    if (at == level) return entries + i * kLevelEntryBytes;
    if (at < lowest) lowest = at;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (EntryLevel(entries + i * kLevelEntryBytes) == lowest) return entries + i * kLevelEntryBytes;
  }
  return nullptr;
}

// Without entries this gives highest 0 and lowest 99, so a highest below the lowest marks an empty
// range.
void CCharacter::GetLevelRange(int32_t* highest, int32_t* lowest) {  // 199
  int32_t high = 0, low = kNoLevel;
  const int32_t count = pLevelEntries != nullptr ? iParamHead[1] : 0;
  for (int32_t i = 0; i < count; ++i) {
    const int16_t level = EntryLevel(static_cast<const uint8_t*>(pLevelEntries) + i * kLevelEntryBytes);
    if (level > high) high = level;
    if (level < low) low = level;
  }
  if (highest != nullptr) *highest = high;
  if (lowest != nullptr) *lowest = low;
}

// ------------------------------------------------------------ part scales

void CCharacter::SetPartScales(const uint8_t* entry, int32_t size) {  // 200
  if (entry == nullptr || size < kPartScaleHeadBytes) return;
  iPartScaleCount = FittingCount(ReadWord(entry + 4), size, kPartScaleHeadBytes,
                                 static_cast<int32_t>(sizeof(PartScaleItem)));
  pPartScales = entry + kPartScaleHeadBytes;
  std::memcpy(&fGaugeHeight, entry + 12, sizeof fGaugeHeight);
  iScaleClass = ReadWord(entry + 16);
  iMarkerKind = iScaleClass == 2 ? 4 : 1;
  pBodyScaleItem = nullptr;
  // The flag is cleared first so that BuildPartMatrices doesn't take a former body scale as its
  // own and apply it again at the end. Key 0 selects only the items whose key is 0.
  if (iPartScaleCount > 0) {
    bBodyScaled = 0;
    BuildPartMatrices(0);
  }
}

void CCharacter::BuildPartMatrices(int32_t key) {  // 201
  if (pPartScales == nullptr) return;
  ModelInstance* body = GetModel(GetBodyModelIndex(), -1);
  iPartScaleKey = static_cast<uint32_t>(key);
  // Saved before the reset below, as the last step depends on the state before this call.
  const bool was_scaled = bBodyScaled != 0;
  bBodyScaled = 0;
  pBodyScaleItem = nullptr;
  const auto* items = static_cast<const uint8_t*>(pPartScales);
  for (int32_t i = 0; i < iPartScaleCount; ++i) {
    PartScaleItem item;
    std::memcpy(&item, items + i * sizeof(PartScaleItem), sizeof item);
    // Items of key 0 hold for every key; the others only for their own.
    if (item.uKey != 0 && item.uKey != static_cast<uint32_t>(key)) continue;
    if (item.uBoneKey != 0) {
      // A missing model counts as a missing bone, which also keeps the null body from being used
      // below.
      const int bone = body != nullptr ? body->FindBoneByHash(item.uBoneKey) : -1;
      if (bone < 0) continue;
      const Float4 scale{item.fScale[0], item.fScale[1], item.fScale[2], 1.0f};
      Matrix44 m;
      MakeScalingMatrix(&m, &scale);
      body->SetOffsetMatrix(bone, m);
    } else {
      CCast::SetScale(Float4{item.fScale[0], item.fScale[1], item.fScale[2], 1.0f});
      // Refers into the entry, so ApplyBodyScale needs the entry still loaded. With several
      // matching body items the last one stands.
      pBodyScaleItem = items + i * sizeof(PartScaleItem);
      bBodyScaled = 1;
    }
  }
  // If the body was scaled and the new key has no body item, this puts the scale back to 1 while
  // the flag stays set.
  if (was_scaled) ApplyBodyScale(true);
}

// Switching off keeps pBodyScaleItem, so switching on again brings the same scale back.
void CCharacter::ApplyBodyScale(bool on) {
  bBodyScaled = on ? 1 : 0;
  Float4 scale{1.0f, 1.0f, 1.0f, 1.0f};
  if (on && pBodyScaleItem != nullptr) {
    PartScaleItem item;
    std::memcpy(&item, pBodyScaleItem, sizeof item);
    scale = Float4{item.fScale[0], item.fScale[1], item.fScale[2], 1.0f};
  }
  CCast::SetScale(scale);
}

// ------------------------------------------------------------- link rules

void CCharacter::SetLinkRules(const uint8_t* entry, int32_t size) {  // 202
  if (entry == nullptr || size < 4) return;
  iLinkRuleCount =
      FittingCount(ReadWord(entry), size, kLinkRuleHeadBytes, static_cast<int32_t>(sizeof(LinkRule)));
  // A head cut short holds no rules, and no reference past its end.
  pLinkRules = iLinkRuleCount > 0 ? entry + kLinkRuleHeadBytes : nullptr;
  for (int32_t r = 0; r < iLinkRuleCount; ++r) {
    LinkRule rule;
    std::memcpy(&rule, entry + kLinkRuleHeadBytes + r * sizeof(LinkRule), sizeof rule);
    const int32_t s = rule.words[0];
    // The first rule with a non-zero value claims the slot; later rules for it change neither
    // value nor parameter, but UpdateLinkRules still tests them if they carry the slot's value.
    if (s < 0 || s >= kLinkSlots || linkSlots[s].iValue != 0) continue;
    linkSlots[s].iValue = rule.words[1];
    linkSlots[s].iParam = rule.words[3] < 0 ? 0 : rule.words[3];
    // A rule of value 0 leaves its slot empty, so later rules may count the
    // same slot again: the count stops at the slot table's end.
    if (iLinkSlotCount < kLinkSlots) ++iLinkSlotCount;
  }
}

int32_t CCharacter::GetReadyLinkValue() {  // 203
  // The count is used as an upper index, so slots must be filled from 0 without gaps to be seen
  // here and in UpdateLinkRules.
  const int slots = iLinkSlotCount < kLinkSlots ? iLinkSlotCount : kLinkSlots;
  for (int i = 0; i < slots; ++i) {
    if (linkSlots[i].bReady != 0 && linkSlots[i].bTaken == 0) return linkSlots[i].iValue;
  }
  return 0;
}

// At most one slot becomes ready per call: the lowest open slot with a rule whose tests all pass.
// It then blocks further tests until TakeLinkSlot or ClearLinkStates.
void CCharacter::UpdateLinkRules() {  // 204
  const int slots = iLinkSlotCount < kLinkSlots ? iLinkSlotCount : kLinkSlots;
  // Nothing is tested while a ready slot waits to be taken.
  for (int i = 0; i < slots; ++i) {
    if (linkSlots[i].bReady != 0 && linkSlots[i].bTaken == 0) return;
  }
  CCharacter* other = GetKind() == 1 ? GetCharaStageServices().lead_character() : nullptr;
  // Stands in when there is no other character: a rule's limit of 500 then fails, one of 1500
  // passes. The measured distance ignores height.
  float distance = 1000.0f;
  if (other != nullptr) {
    const float dx = other->PositionRef().x - PositionRef().x;
    const float dz = other->PositionRef().z - PositionRef().z;
    distance = std::sqrt(dx * dx + dz * dz);
  }
  const auto* rules = static_cast<const uint8_t*>(pLinkRules);
  for (int i = 0; i < slots; ++i) {
    LinkSlot& slot = linkSlots[i];
    if (slot.iValue == 0 || slot.bTaken != 0 || slot.bReady != 0) continue;
    for (int32_t r = 0; r < (rules != nullptr ? iLinkRuleCount : 0); ++r) {
      LinkRule rule;
      std::memcpy(&rule, rules + r * sizeof(LinkRule), sizeof rule);
      const int32_t* w = rule.words;
      // A slot is matched to rules by value, so several rules with the same value are alternatives
      // for it.
      if (w[2] > 0 || w[1] != slot.iValue) continue;
      if (w[4] != 0 && static_cast<uint32_t>(w[4]) != uNameHash) continue;
      if (w[10] != 0 && w[10] != iGroupId) continue;
      if (w[5] != 0 && (other == nullptr || static_cast<uint32_t>(w[5]) != other->uNameHash)) continue;
      // Word 7 picks whose mark is needed at this slot index: 0 the character's own, 1 the
      // other's, any other value neither.
      if (w[7] == 0 && !GetLinkMark(i)) continue;
      if (w[7] == 1 && (other == nullptr || !other->GetLinkMark(i))) continue;
      if (w[6] > 0 && !(distance <= static_cast<float>(w[6]))) continue;
      if (w[8] > 0 && iAttackChain < w[8]) continue;
      // Here a negative word switches the test off, while 0 is a real limit; for the distance and
      // chain words 0 already means no test.
      if (w[9] >= 0 && !(GetHpPercent() <= static_cast<float>(w[9]))) continue;
      // Word 0 asks for iMode 1 and word 1 for iMode 2.
      if (!ModeHolds(w[11], iMode)) continue;
      // The other character's tests fail without one.
      const bool asks_other = w[12] > 0 || w[13] >= 0 || (w[14] >= 0 && w[14] <= 1);
      if (asks_other && other == nullptr) continue;
      if (other != nullptr) {
        if (w[12] > 0 && other->iAttackChain < w[12]) continue;
        if (w[13] >= 0 && !(other->GetHpPercent() <= static_cast<float>(w[13]))) continue;
        if (!ModeHolds(w[14], other->iMode)) continue;
      }
      slot.bReady = 1;
      return;
    }
  }
}

// bReady stays set beside bTaken, so the slot no longer blocks UpdateLinkRules yet isn't tested
// again until ClearLinkStates. A slot that isn't ready leaves out_param untouched.
void CCharacter::TakeLinkSlot(int slot, int32_t* out_param) {  // 205
  if (slot < 0 || slot >= kLinkSlots || linkSlots[slot].bReady == 0) return;
  linkSlots[slot].bTaken = 1;
  if (out_param != nullptr) *out_param = linkSlots[slot].iParam;
}

// Values and parameters stay, so the slots can become ready again under the same rules.
void CCharacter::ClearLinkStates() {
  for (LinkSlot& slot : linkSlots) slot.bReady = slot.bTaken = slot.bMark = 0;
}

void CCharacter::ClearLinkMarks() {
  for (LinkSlot& slot : linkSlots) slot.bMark = 0;
}

void CCharacter::SetLinkMark(int slot) {
  if (slot >= 0 && slot < kLinkSlots) linkSlots[slot].bMark = 1;
}

bool CCharacter::GetLinkMark(int slot) const {
  return slot >= 0 && slot < kLinkSlots && linkSlots[slot].bMark != 0;
}
