// The characters' data records from arbitrary bytes. The first byte of the
// input chooses the reader, the rest is its entry:
//   0  the equipment entries and level tables (below);
//   1  a motion set ("ANIME"), 2 attack data ("ATTACK", read as the common
//      attack tables), 3 an AI record ("AI"), each after its version word;
//   4  a character's parameter block ("CHARA_PARAM"), 5 part scales
//      ("CHARA_SCALE"), 6 link rules ("DEMO_PARAM"), through a character;
//   7  facial patterns ("FACIAL") against a head of four textures, then a
//      frame of selections, blinks and applies;
//   8  a weapon table ("WEAPON_PARAM") through a character, bound, then
//      every part query and the shown flags of every part slot.
// A reader takes an entry or refuses it and leaves its record cleared; what
// it takes stays inside the entry and its tables, and every link it follows
// names a record of its table or nothing.
//
// Equipment and level tables: arbitrary bytes as the characters' equipment
// entries and level tables, installed as the boot installs them, then every
// lookup, key list, level query and both status forms: an entry is taken
// only when its rows fit in it and in its table, answers stay within the
// tables, and nothing is read outside the entries. Input: five uint32
// lengths (costumes, weapons, hair styles, accessories, level tables), then
// the five parts in that order; a length past the bytes left takes what is
// left, and a short head reads as zeros. The costume part is appended once
// more after the installs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "chara/character/character.h"
#include "chara/data/chara_data.h"
#include "chara/data/chara_records.h"
#include "chara/data/chara_tables.h"
#include "chara/facial_controller.h"
#include "graphics/texture/texture.h"

namespace {

constexpr int kParts = 5;
constexpr size_t kHeadBytes = 4 * kParts;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

uint32_t Word(const uint8_t* bytes, size_t at) {
  uint32_t word;
  std::memcpy(&word, bytes + at, sizeof word);
  return word;
}

// Whether an equipment entry's declared rows fit in it and in the table.
bool Fits(const std::vector<uint8_t>& entry, size_t row_bytes, int capacity) {
  if (entry.size() < 8) return false;
  const uint64_t count = Word(entry.data(), 0), first = Word(entry.data(), 4);
  return count <= static_cast<uint64_t>(capacity) && first + count * row_bytes <= entry.size();
}

int Declared(const std::vector<uint8_t>& entry) { return static_cast<int>(Word(entry.data(), 0)); }

template <class Row>
void CheckRows(int count, const Row* (*at)(int), int capacity) {
  Check(count >= 0 && count <= capacity);
  Check(at(-1) == nullptr && at(count) == nullptr);
  for (int i = 0; i < count; ++i) Check(at(i) != nullptr);
}

void CheckList(int (*list)(uint32_t, uint32_t*, int), uint32_t character) {
  uint32_t keys[kCostumeCapacity + 1];
  keys[3] = 0xA5A5A5A5u;
  const int three = list(character, keys, 3);
  Check(three >= 1 && three <= 3);
  if (three < 3) Check(keys[3] == 0xA5A5A5A5u);
  const int all = list(character, keys, kCostumeCapacity);
  Check(all >= 1 && all <= kCostumeCapacity);
}

void CheckStatus(uint32_t character, const CharacterBuild& build) {
  const MenuStatus menu = ComputeCharacterStatus(character, build);
  const float limits[kStats] = {99999, 10000, 9999, 9999, 9999};
  for (int k = 0; k < kStats; ++k)
    Check(std::isfinite(menu.fStat[k]) && menu.fStat[k] >= 1 && menu.fStat[k] <= limits[k]);
  CharaStatusRecord record{};
  ComputeMemberStatus(character, build, &record);
  Check(record.fMaxHp <= 99999 && record.fMaxHp <= record.fHp);
  Check(record.fStatusResist == -1.0f || record.fStatusResist > 0);
  for (int8_t effect : record.cEquipEffect) Check(effect >= 0 && effect <= 3);
}

}  // namespace

static void FuzzTables(const uint8_t* data, size_t size) {
  uint8_t head[kHeadBytes] = {};
  if (size > 0) std::memcpy(head, data, size < kHeadBytes ? size : kHeadBytes);
  size_t at = size < kHeadBytes ? size : kHeadBytes;
  std::vector<uint8_t> parts[kParts];
  for (int p = 0; p < kParts; ++p) {
    const size_t left = size - at;
    const size_t length = Word(head, 4 * p) < left ? Word(head, 4 * p) : left;
    parts[p].assign(data + at, data + at + length);
    at += length;
  }
  ClearCharaTables();

  struct Equip {
    bool (*install)(const uint8_t*, int32_t);
    int (*count)();
    size_t row_bytes;
    int capacity;
  };
  const Equip equip[4] = {
      {&InstallCostumeTable, &GetCostumeRowCount, sizeof(CostumeRow), kCostumeCapacity},
      {&InstallWeaponTable, &GetWeaponRowCount, sizeof(WeaponRow), kWeaponCapacity},
      {&InstallHairTable, &GetHairRowCount, sizeof(HairRow), kHairCapacity},
      {&InstallAccessoryTable, &GetAccessoryRowCount, sizeof(AccessoryRow), kAccessoryCapacity},
  };
  for (int p = 0; p < 4; ++p) {
    const std::vector<uint8_t>& entry = parts[p];
    const bool fits = Fits(entry, equip[p].row_bytes, equip[p].capacity);
    // An empty part stands for a missing entry: the null entry.
    const bool taken =
        equip[p].install(entry.empty() ? nullptr : entry.data(), static_cast<int32_t>(entry.size()));
    if (entry.empty()) continue;
    Check(taken == fits);
    Check(equip[p].count() == (fits ? Declared(entry) : 0));
  }
  const bool levels =
      InstallLevelTables(parts[4].empty() ? nullptr : parts[4].data(), static_cast<int32_t>(parts[4].size()));
  if (!parts[4].empty() && parts[4].size() >= 8 && Word(parts[4].data(), 0) > kLevelTableCapacity)
    Check(!levels);
  Check(GetLevelTableCount() <= kLevelTableCapacity);

  const int costumes = GetCostumeRowCount();
  if (!parts[0].empty()) {
    const bool appended = AppendCostumeTable(parts[0].data(), static_cast<int32_t>(parts[0].size()));
    Check(GetCostumeRowCount() == costumes + (appended ? Declared(parts[0]) : 0));
    Check(GetCostumeBaseRowCount() == GetCostumeRowCount());
  }
  CheckRows(GetCostumeRowCount(), &GetCostumeRowAt, kCostumeCapacity);
  CheckRows(GetCostumeBaseRowCount(), &GetCostumeBaseRowAt, kCostumeCapacity);
  CheckRows(GetWeaponRowCount(), &GetWeaponRowAt, kWeaponCapacity);
  CheckRows(GetHairRowCount(), &GetHairRowAt, kHairCapacity);
  CheckRows(GetAccessoryRowCount(), &GetAccessoryRowAt, kAccessoryCapacity);

  // Owners and keys from the rows themselves, so the lookups find them.
  std::vector<uint32_t> characters = {0, 0xFFFFFFFFu};
  for (int i = 0; i < GetCostumeRowCount() && i < 8; ++i) characters.push_back(GetCostumeRowAt(i)->uOwner);
  for (int c = 0; c < GetLevelTableCount(); ++c) {
    characters.push_back(GetLevelTableHeadAt(c)->uCharacterId);
    Check(GetSkillRowsAt(c) != nullptr && GetLevelRowAt(c, GetLevelRowCountAt(c)) == nullptr);
  }
  for (uint32_t character : characters) {
    CheckList(&ListCostumesOfCharacter, character);
    CheckList(&ListWeaponsOfCharacter, character);
    CheckList(&ListHairStylesOfCharacter, character);
    for (int level : {-1, 0, 1, 50, 99, 1000}) {
      Check(GetExpForLevel(character, level) == 0 || level < 99);
      int indices[kSkillRows + 1] = {-1, -1, -1, -1, -1};
      const int n = ListUnlockedSkills(character, level, indices, kSkillRows);
      Check(n >= 0 && n <= kSkillRows && indices[kSkillRows] == -1);
    }
    for (int index : {-1, 0, 3, 4}) {
      if (index < 0 || index > 3) Check(GetSkillValue(character, index) == 0);
    }
    CharacterBuild build{};
    build.iLevel = 5;
    FillDefaultBuild(character, &build);
    for (int i = 0; i < 3 && i < GetAccessoryRowCount(); ++i)
      build.iAccessory[i] = static_cast<int32_t>(GetAccessoryRowAt(i)->uKey);
    CheckStatus(character, build);
  }
  uint32_t keys[kAccessoryCapacity];
  const int accessories = ListAccessories(keys, kAccessoryCapacity);
  Check(accessories == (GetAccessoryRowCount() > 0 ? GetAccessoryRowCount() : 1));

  if (GetCostumeRowCount() > 0) RemoveCostumeRow(GetCostumeRowAt(0)->uKey);
  RestoreCostumeTable();
  Check(GetCostumeRowCount() == GetCostumeBaseRowCount());
  ClearCharaTables();
}

namespace {

// The entry's bounds, for the checks.
struct Span {
  const uint8_t* begin;
  const uint8_t* end;
  bool Holds(const void* p, int64_t bytes) const {
    const auto* at = static_cast<const uint8_t*>(p);
    return at >= begin && bytes >= 0 && bytes <= end - at;
  }
};

void CheckArray(const Span& entry, const CountedRef& array, int32_t record_bytes) {
  Check(array.count >= 0);
  if (array.data != nullptr) Check(entry.Holds(array.data, int64_t{array.count} * record_bytes));
  Check(GetArrayRecord(array, record_bytes, array.count) == nullptr);
}

void CheckCues(const Span& entry, const CueTables& cues) {
  Check(cues.iCountA >= 0 && cues.iCountA <= kCueNameCapacity && cues.iCountB >= 0 &&
        cues.iCountB <= kCueNameCapacity && cues.iSetCount >= 0);
  if (cues.pTableA != nullptr) Check(entry.Holds(cues.pTableA, int64_t{cues.iCountA} * 36));
  if (cues.pSets != nullptr) Check(entry.Holds(cues.pSets, int64_t{cues.iSetCount} * 64));
  for (int32_t s = 0; s < cues.iSetCount && s < 64; ++s) {
    for (int k = 0; k < kCueSetSlots; ++k) {
      const CueNameEntry* named = GetCueSetEntry(cues, *GetCueSet(cues, s), k);
      Check(named == nullptr || (named >= cues.pTableA && named < cues.pTableA + cues.iCountA));
    }
  }
}

void FuzzMotionSet(const Span& entry) {
  static auto set = std::make_unique<MotionSet>();
  // As a character's reset leaves it.
  ClearMotionSet(set.get());
  DataCursor cursor = MakeDataCursor(entry.begin, entry.end - entry.begin);
  int32_t version = 0;
  const bool taken = CopyAndAdvance(&version, &cursor, 4) && ReadMotionSet(version, &cursor, set.get());
  if (!taken) Check(cursor.why != nullptr || entry.end - entry.begin < 4);
  CheckCues(entry, set->cueTables);
  for (const CountedRef& list : set->nameLists) {
    Check(list.count <= kMotionNamesPerList);
    CheckArray(entry, list, 4);
  }
  Check(set->iColourCount >= 0 && set->iColourCount <= kEffectColourCapacity);
  for (const TimelineRecord& t : set->timelines) {
    if (!taken || version != 114) Check(t.iPresent == 0);
    for (int a = 0; a < kTimelineArrays; ++a) CheckArray(entry, t.arrays[a], kTimelineRecordBytes[a]);
    for (int32_t r = 0; r < t.arrays[4].count && r < 8; ++r) {
      for (int i = 0; i < 4; ++i) {
        const CueNameEntry* named = GetVoiceCueEntry(set->cueTables, t, r, i);
        Check(named == nullptr ||
              (named >= set->cueTables.pTableA && named < set->cueTables.pTableA + set->cueTables.iCountA));
        GetVoiceCueSet(set->cueTables, t, r, i);
        GetTimelineCueEntryB(set->cueTables, t, r, i);
      }
    }
    for (int32_t r = 0; r < t.arrays[18].count && r < 8; ++r) GetTimelineEndId(t, r);
  }
}

void FuzzAttackData(const Span& entry) {
  if (entry.begin == nullptr) return;
  const bool taken = ReadCommonAttackTables(entry.begin, static_cast<int32_t>(entry.end - entry.begin));
  const CommonAttackTables tables = GetCommonAttackTables();
  Check(taken == (GetCommonAttackEntry().data != nullptr));
  for (int32_t rows : tables.table->iRowCount) Check(rows >= 0 && rows <= kAttackRows);
  const AttackData& data = *tables.data;
  Check(data.iAttackCount >= 0 && data.iAttackCount <= kAttackRecordCount);
  CheckCues(entry, data.cueTables);
  for (int32_t a = 0; a < data.iAttackCount; ++a) {
    const AttackRecord& record = data.records[a];
    for (int p = 0; p < kAttackRecordArrays; ++p) CheckArray(entry, record.arrays[p], kAttackPairBytes[p]);
    for (int pair : {4, 5, 6}) {
      for (int32_t r = 0; r < record.arrays[pair].count && r < 8; ++r) {
        const CueNameEntry* named = GetAttackCueEntry(data, record, pair, r);
        Check(named == nullptr ||
              (named >= data.cueTables.pTableA && named < data.cueTables.pTableA + data.cueTables.iCountA));
        const CueSet* set = GetAttackCueSet(data, record, pair, r);
        Check(set == nullptr ||
              (set >= data.cueTables.pSets && set < data.cueTables.pSets + data.cueTables.iSetCount));
      }
    }
    for (int32_t r = 0; r < record.arrays[16].count && r < 8; ++r) GetGateLastId(record, r);
  }
  ReadCommonAttackTables(nullptr, 0);
}

void FuzzAiRecord(const Span& entry) {
  static auto record = std::make_unique<AiRecord>();
  *record = AiRecord{};
  DataCursor cursor = MakeDataCursor(entry.begin, entry.end - entry.begin);
  int32_t version = 0;
  if (CopyAndAdvance(&version, &cursor, 4) && ReadAiRecord(version, &cursor, record.get())) {
    Check(record->iEntryCount >= 0 && record->iEntryCount <= kAiEntryCapacity);
    if (version != 101) Check(record->iEntryCount == 0 && record->iVersion == 0);
  } else {
    Check(record->iEntryCount == 0);
  }
}

void FuzzCharacterEntries(int kind, const Span& entry) {
  auto c = std::make_unique<CCharacter>();
  const auto size = static_cast<int32_t>(entry.end - entry.begin);
  const uint8_t* bytes = size > 0 ? entry.begin : nullptr;
  if (kind == 4) {
    c->LoadParamEntries(bytes, size);
    Check(c->iParamHead[1] >= 0 || c->pLevelEntries == nullptr);
    if (c->pLevelEntries != nullptr) Check(entry.Holds(c->pLevelEntries, int64_t{c->iParamHead[1]} * 48));
    for (int level : {-1, 0, 1, 50, 99, 100}) {
      const void* found = c->FindLevelEntry(level);
      Check(found == nullptr || entry.Holds(found, 48));
    }
    int32_t high = 0, low = 0;
    c->GetLevelRange(&high, &low);
  } else if (kind == 5) {
    c->SetPartScales(bytes, size);
    Check(c->iPartScaleCount >= 0);
    if (c->iPartScaleCount > 0) Check(entry.Holds(c->pPartScales, int64_t{c->iPartScaleCount} * 20));
    c->BuildPartMatrices(5);
    c->ApplyBodyScale(true);
  } else {
    c->SetLinkRules(bytes, size);
    Check(c->iLinkRuleCount >= 0 && c->iLinkSlotCount >= 0 && c->iLinkSlotCount <= kLinkSlots);
    if (c->iLinkRuleCount > 0) Check(entry.Holds(c->pLinkRules, int64_t{c->iLinkRuleCount} * 60));
    for (int i = 0; i < 3; ++i) {
      c->UpdateLinkRules();
      int32_t param = 0;
      for (int s = -1; s <= kLinkSlots; ++s) c->TakeLinkSlot(s, &param);
    }
    c->GetReadyLinkValue();
  }
}

void FuzzFacial(const std::vector<uint8_t>& bytes) {
  static CTexture* head = [] {
    auto* t = new CTexture();
    t->AllocSlots("head", 4);
    return t;
  }();
  auto facial = std::make_unique<FacialController>();
  const bool taken = facial->Load(bytes.data(), bytes.size(), head);
  if (!taken) Check(!facial->IsLoaded());
  Check(facial->entryCount >= 0 && facial->entryCount <= FacialController::kTableSize);
  for (int i = -1; i <= facial->entryCount; ++i) {
    facial->SelectByIndex(i, true);
    facial->Apply();
    for (int step = 0; step < 6; ++step) facial->Update();
    facial->Apply();
    Check(facial->eyeValue >= 0 && facial->eyeValue < 4);
    Check(facial->mouthValue >= 0 && facial->mouthValue < 4);
  }
}

void FuzzWeaponTable(const Span& entry) {
  auto c = std::make_unique<CCharacter>();
  const auto size = static_cast<int32_t>(entry.end - entry.begin);
  const uint8_t* bytes = size > 0 ? entry.begin : nullptr;
  int32_t counts[CCharacter::kPartSlots] = {};
  const int taken = c->SetExtraParts(bytes, size, counts);
  // Only whole records inside the entry, at most four.
  int32_t declared = 0;
  if (size >= 4) std::memcpy(&declared, entry.begin, sizeof declared);
  const int64_t held = size >= 16 ? (int64_t{size} - 16) / 72 : 0;
  int64_t want = declared < 0 ? 0 : std::min<int64_t>(declared, held);
  if (want > kPartRecordsPerTable) want = kPartRecordsPerTable;
  Check(taken == want && c->partTable.iRecordCount == taken && c->partTable.iWeaponKey == 0);
  for (int slot = 0; slot < CCharacter::kPartSlots; ++slot)
    Check(counts[slot] == (slot >= 5 && slot < 5 + taken ? 1 : 0));
  c->BindPartTable();
  Check(c->GetPartCount() == taken);
  for (int n = -1; n <= kPartRecordsPerTable; ++n) {
    const int slot = c->GetPartId(n);
    Check(slot == (n >= 0 && n < taken ? 5 + n : -1));
    Check((c->GetPartRecord(n) != nullptr) == (slot >= 0));
    Matrix44* matrix = c->GetPartMatrix(n);
    Check(matrix == nullptr || matrix == &c->mPartMatrixA[slot - 5]);
    if (n >= 0 && n < taken) {
      Matrix44* found = nullptr;
      const uint32_t key = c->partTable.records[n].uPartKey;
      const int at = c->FindPartByKey(key, &found);
      Check(key == 0 ? at == -1 : at >= 5 && at <= 5 + n);
    }
  }
  for (int slot = -1; slot <= CCharacter::kPartSlots; ++slot) {
    const bool at_start = c->IsPartShownAtStart(slot);
    c->SetPartShown(slot, !at_start);
    c->SetPartShown(slot, at_start);
  }
  for (int n = 0; n < taken; ++n) {
    const uint32_t flags = c->partTable.records[n].uFlags;
    Check(((flags & 1u) != 0) == c->IsPartShown(n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A copy of its own, so that a read past the entry is a read past a block.
  const std::vector<uint8_t> rest(data + 1, data + size);
  const Span entry{rest.data(), rest.data() + rest.size()};
  switch (data[0] % 9) {
    case 0:
      FuzzTables(rest.data(), rest.size());
      break;
    case 1:
      FuzzMotionSet(entry);
      break;
    case 2:
      FuzzAttackData(entry);
      break;
    case 3:
      FuzzAiRecord(entry);
      break;
    case 7:
      FuzzFacial(rest);
      break;
    case 8:
      FuzzWeaponTable(entry);
      break;
    default:
      FuzzCharacterEntries(data[0] % 8, entry);
      break;
  }
  return 0;
}
