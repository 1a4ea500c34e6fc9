/*
 * Holds the costume, weapon, hair, accessory and level rows, answers lookups by key, owner or
 * position, and computes a character's status from them. Installers check an entry's counts and
 * offsets against its size before copying, and a refused equipment entry leaves the current rows
 * in place. Key lookups fall back to constant default rows, so callers get a usable reference for
 * an unknown key. Costumes are held twice: a working list that can lose rows and a base list that
 * restores it. The common attack tables are parsed into a block of their own, while the medal and
 * display tables are constants.
 */
#include "chara/data/chara_tables.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chara/data/chara_data.h"
#include "chara/data/chara_records.h"
#include "game/progress/unlocks.h"
#include "game/session_state.h"

namespace {

// Two words: the row count and the offset of the first row.
constexpr int kEntryHeadBytes = 8;
// Four words: the offsets of the head, the skill rows and the level rows, then the level row
// count.
constexpr int kLevelBlockHeadBytes = 16;
// From this level on no experience is asked for.
constexpr int kTopLevel = 99;

template <class Row>
struct RowTable {
  std::vector<Row> rows;
};

// The skill rows have a fixed count, the level rows any number. The first level row also serves
// levels that have no row of their own.
struct LevelTable {
  LevelTableHead head;
  SkillRow skills[kSkillRows];
  std::vector<LevelRow> rows;
};

// The costumes list is the one searched and trimmed; costume_base keeps the rows removed from it.
// common_attack is not an equipment table and survives ClearEquipmentTables.
struct EquipmentTables {
  std::vector<CostumeRow> costumes, costume_base;
  std::vector<WeaponRow> weapons;
  std::vector<HairRow> hair;
  std::vector<AccessoryRow> accessories;
  std::vector<LevelTable> levels;
  CharaTableEntry common_attack;
};

EquipmentTables g_tables;

constexpr CostumeRow kDefaultCostume{0, 0, 0, 100};
constexpr WeaponRow kDefaultWeapon{};
constexpr HairRow kDefaultHair{};
constexpr AccessoryRow kDefaultAccessory{};
constexpr LevelTableHead kDefaultHead{0, 70, 30.0f, 200, 50};
// The five stats given to a character without level rows: 1000 for the first and 100 for each of
// the others.
constexpr LevelRow kDefaultLevelRow{0, 1, {1000, 100, 100, 100, 100}, 0, 0};

// Copies the bytes because an offset from the data need not be aligned for T. It checks no bounds,
// so Fits or a size check has to come first.
template <class T>
T ReadAt(const uint8_t* data, int64_t offset) {
  T value;
  std::memcpy(&value, data + offset, sizeof value);
  return value;
}

// Works in 64 bits so that adding two large 32-bit values from the data cannot wrap past the
// check. For a size of 100, offset 8 with 92 bytes fits and with 93 does not.
bool Fits(int64_t offset, int64_t bytes, int32_t size) {
  return offset >= 0 && bytes >= 0 && offset + bytes <= size;
}

bool Refuse(const char* table, const char* why) {
  std::fprintf(stderr, "chara tables: %s entry refused: %s\n", table, why);
  return false;
}

// The rows of an equipment entry, checked against its size and the
// table's capacity before any is read; `room` is what the table can still
// take.
template <class Row>
bool ReadRows(const char* table, const uint8_t* data, int32_t size, int room, std::vector<Row>* out) {
  if (size < kEntryHeadBytes) return Refuse(table, "shorter than its head");
  const uint32_t count = ReadAt<uint32_t>(data, 0);
  const uint32_t first = ReadAt<uint32_t>(data, 4);
  // Comes before the resize, so a huge count in the data is refused instead of allocated.
  if (count > static_cast<uint32_t>(room)) return Refuse(table, "more rows than the table holds");
  if (!Fits(first, static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(Row)), size)) {
    return Refuse(table, "rows past the entry's end");
  }
  out->resize(count);
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (count > 0) std::memcpy(out->data(), data + first, count * sizeof(Row));
  return true;
}

// Null data means there is nothing to install: the rows stay and the call succeeds. Rows are read
// into a temporary and moved over only once complete, so a refused entry cannot leave a
// half-filled table.
template <class Row>
bool InstallRows(const char* table, const uint8_t* data, int32_t size, int capacity, std::vector<Row>* rows) {
  if (data == nullptr) return true;
  std::vector<Row> read;
  if (!ReadRows(table, data, size, capacity, &read)) return false;
  *rows = std::move(read);
  return true;
}

bool ReadLevelTable(const uint8_t* data, int32_t size, int64_t block, LevelTable* out) {
  if (!Fits(block, kLevelBlockHeadBytes, size))
    return Refuse("level", "character block past the entry's end");
  // The three offsets count from the character's block, not from the entry's start: a block at 64
  // with a head offset of 16 has its head at 80.
  const int64_t head = block + ReadAt<uint32_t>(data, block);
  const int64_t skills = block + ReadAt<uint32_t>(data, block + 4);
  const int64_t levels = block + ReadAt<uint32_t>(data, block + 8);
  const uint32_t count = ReadAt<uint32_t>(data, block + 12);
  if (!Fits(head, sizeof(LevelTableHead), size)) return Refuse("level", "head past the entry's end");
  if (!Fits(skills, sizeof(SkillRow) * kSkillRows, size))
    return Refuse("level", "skill rows past the entry's end");
  // The count has no limit of its own; this check bounds it by the entry's size before the resize
  // below.
  if (!Fits(levels, static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(LevelRow)), size)) {
    return Refuse("level", "level rows past the entry's end");
  }
  std::memcpy(&out->head, data + head, sizeof out->head);
  std::memcpy(out->skills, data + skills, sizeof out->skills);
  out->rows.resize(count);
  if (count > 0) std::memcpy(out->rows.data(), data + levels, count * sizeof(LevelRow));
  return true;
}

// Searches in table order, so the first of several rows with the same key wins. The fallback is
// returned by reference and must outlive the call; a temporary would dangle.
template <class Row>
const Row& FindRow(const std::vector<Row>& rows, uint32_t key, const Row& fallback) {
  for (const Row& row : rows) {
    if (row.uKey == key) return row;
  }
  return fallback;
}

template <class Row>
const Row* RowAt(const std::vector<Row>& rows, int i) {
  return i >= 0 && i < static_cast<int>(rows.size()) ? &rows[i] : nullptr;
}

// Keys come in table order and are cut at the capacity without notice: three owned rows with room
// for two give the first two. An owner without rows gets a single key 0, so a valid call returns
// at least 1.
template <class Row>
int ListOwned(const std::vector<Row>& rows, uint32_t character, uint32_t* keys, int capacity) {
  if (keys == nullptr || capacity < 1) return 0;
  int count = 0;
  for (const Row& row : rows) {
    if (row.uOwner != character) continue;
    if (count == capacity) break;
    keys[count++] = row.uKey;
  }
  if (count == 0) keys[count++] = 0;
  return count;
}

// Table order decides the default. If a character's first costume is removed from the working
// list, the next one becomes the default.
template <class Row>
uint32_t FirstOwned(const std::vector<Row>& rows, uint32_t character) {
  for (const Row& row : rows) {
    if (row.uOwner == character) return row.uKey;
  }
  return 0;
}

const LevelTable* FindLevelTable(uint32_t character) {
  for (const LevelTable& table : g_tables.levels) {
    if (table.head.uCharacterId == character) return &table;
  }
  return nullptr;
}

// Maps an accessory's effect type to the counters it raises and returns how many there are. Type 1
// raises two, 15 and 6; the other listed types raise one, with -1 as the empty second. For an
// unlisted type the result is 0 and slots stays unset, so read only as many as returned.
int EffectSlots(int effect_type, int slots[2]) {
  struct Effect {
    int type, first, second;
  };
  static constexpr Effect kEffects[] = {
      {1, 15, 6},   {10, 2, -1}, {11, 3, -1},  {12, 9, -1}, {14, 8, -1}, {15, 10, -1}, {16, 11, -1},
      {17, 12, -1}, {18, 4, -1}, {20, 13, -1}, {21, 7, -1}, {22, 5, -1}, {23, 14, -1},
  };
  for (const Effect& effect : kEffects) {
    if (effect.type != effect_type) continue;
    slots[0] = effect.first;
    slots[1] = effect.second;
    return effect.second >= 0 ? 2 : 1;
  }
  return 0;
}

// What both forms of the status computation share.
struct StatusWork {
  int level = 1;
  bool level_one = false;
  LevelRow row{};
  // The stats with the group bonus added but the limits on the first four not yet applied.
  float before_limit[kStats] = {};
  float stat[kStats] = {};
  // The fifth stat before its limit of 9999.
  float fifth_unlimited = 0;  // P
  int8_t effects[kEquipEffects] = {};
};

// The order matters: accessory effects decide whether the level is forced to 1, the level picks
// the row, and bonuses are added to that row. Only then does the fifth stat feed one of the
// others, and the limits come last.
StatusWork ComputeStatus(uint32_t character, const CharacterBuild& build) {
  StatusWork work;
  for (int32_t key : build.iAccessory) {
    int slots[2];
    const int n = EffectSlots(FindAccessoryRow(static_cast<uint32_t>(key)).sEffectType, slots);
    for (int s = 0; s < n; ++s) ++work.effects[slots[s]];
  }
  // Effect counter 15 or the session's own flag forces level 1. That also leaves out the parameter
  // boosts below, while weapon and accessory bonuses still count.
  work.level_one = IsAcce009Equipped() || work.effects[15] != 0;
  work.level = work.level_one ? 1 : build.iLevel;
  work.row = GetLevelRow(character, work.level);

  // 32-bit sums: many large bonuses must not wrap into a negative one.
  int64_t stat[kStats] = {};
  if (!work.level_one) {
    for (int i = 0; i < GetAccessoryCount(); ++i) {
      if (!IsParamBoostTaken(i)) continue;
      const int kind = GetParamBoostKind(i);
      const int amount = GetParamBoostAmount(i);
      // The kind is used as an index into stat, so its range check also protects the array.
      // Amounts outside 1 to 99998 are ignored.
      if (amount >= 1 && amount < 99999 && kind >= 0 && kind < kStats) stat[kind] += amount;
    }
  }
  const WeaponRow& weapon = FindWeaponRow(static_cast<uint32_t>(build.iWeapon));
  for (int k = 0; k < kStats; ++k) {
    stat[k] += work.row.sStat[k] + weapon.iBonus[k];
    for (int32_t key : build.iAccessory) stat[k] += FindAccessoryRow(static_cast<uint32_t>(key)).sBonus[k];
    // Bonuses can be negative, so the floor comes after all of them: 100 + 20 - 150 gives 1, not
    // -30.
    stat[k] = std::max<int64_t>(stat[k], 1);
  }
  for (int k = 0; k < kStats; ++k) work.stat[k] = static_cast<float>(stat[k]);
  // Kept before the limit because the critical rate and poise use the full value: a total of 12000
  // stays 12000 here, while stat[4] becomes 9999.
  work.fifth_unlimited = work.stat[4];
  const float fifth = std::min(work.stat[4], 9999.0f);
  work.stat[4] = fifth;
  // The limited fifth stat raises one other stat, chosen by the character's group. A fifth stat of
  // 200 adds 625 to stat 0 in group 0, 10 to stat 2 in group 1, or 1000 to stat 1 in group 2.
  switch (GetCharacterGroup(character)) {
    case 0:
      work.stat[0] += 3.125f * fifth;
      break;
    case 1:
      work.stat[2] += 0.05f * fifth;
      break;
    case 2:
      work.stat[1] += 5.0f * fifth;
      break;
    default:
      break;
  }
  std::copy(std::begin(work.stat), std::end(work.stat), work.before_limit);
  // Four limits only, since the fifth stat was limited before it was used above.
  static constexpr float kLimits[4] = {99999.0f, 10000.0f, 9999.0f, 9999.0f};
  for (int k = 0; k < 4; ++k) work.stat[k] = std::min(work.stat[k], kLimits[k]);
  return work;
}

}  // namespace

// Second forms sit kSecondFormOffset places after their normal forms in the id table, so index
// kSecondFormOffset + 3 gives the name at index 3. An id with a lower index comes back unchanged.
uint32_t ToNormalFormId(uint32_t id) {
  const int i = FindCharacterIdIndex(id);
  return i >= kSecondFormOffset ? GetCharacterIdName(i - kSecondFormOffset) : id;
}

// ----------------------------------------------------------- installers

bool InstallCostumeTable(const uint8_t* data, int32_t size) {
  if (!InstallRows("costume", data, size, kCostumeCapacity, &g_tables.costumes)) return false;
  // Refreshed only when rows were installed. After a null install the working list may already
  // lack removed rows, and copying it would lose them for good.
  if (data != nullptr) g_tables.costume_base = g_tables.costumes;
  return true;
}

bool InstallWeaponTable(const uint8_t* data, int32_t size) {
  return InstallRows("weapon", data, size, kWeaponCapacity, &g_tables.weapons);
}

bool InstallHairTable(const uint8_t* data, int32_t size) {
  return InstallRows("hair style", data, size, kHairCapacity, &g_tables.hair);
}

bool InstallAccessoryTable(const uint8_t* data, int32_t size) {
  return InstallRows("accessory", data, size, kAccessoryCapacity, &g_tables.accessories);
}

bool InstallLevelTables(const uint8_t* data, int32_t size) {
  if (data == nullptr) return true;
  if (size < kEntryHeadBytes) return Refuse("level", "shorter than its head");
  const uint32_t count = ReadAt<uint32_t>(data, 0);
  // Where the list of block offsets starts, one word per character. With the list at 8, character
  // 2's word is at 16; the block offsets themselves count from the entry's start.
  const int64_t offsets = ReadAt<uint32_t>(data, 4);
  if (count > kLevelTableCapacity) return Refuse("level", "more characters than the table holds");
  if (!Fits(offsets, 4 * static_cast<int64_t>(count), size))
    return Refuse("level", "offsets past the entry's end");
  // All characters are read into a temporary list, so one bad block refuses the entry and the
  // installed level tables stay.
  std::vector<LevelTable> tables(count);
  for (uint32_t c = 0; c < count; ++c) {
    if (!ReadLevelTable(data, size, ReadAt<uint32_t>(data, offsets + 4 * c), &tables[c])) return false;
  }
  g_tables.levels = std::move(tables);
  return true;
}

// Resets everything but the common attack entry, which is carried over the reset because its
// parsed tables stay in place.
void ClearEquipmentTables() {
  const CharaTableEntry common_attack = g_tables.common_attack;
  g_tables = EquipmentTables{};
  g_tables.common_attack = common_attack;
}

// Room is measured against the longer list. With 97 working rows and 100 base rows, only the
// capacity less 100 is free; otherwise a restore could bring back more rows than the table holds.
// New rows go to both lists, at the end, so an older row with the same key is still found first.
bool AppendCostumeTable(const uint8_t* data, int32_t size) {
  if (data == nullptr) return true;
  const int room =
      kCostumeCapacity - static_cast<int>(std::max(g_tables.costumes.size(), g_tables.costume_base.size()));
  std::vector<CostumeRow> rows;
  if (!ReadRows("costume append", data, size, room, &rows)) return false;
  g_tables.costumes.insert(g_tables.costumes.end(), rows.begin(), rows.end());
  g_tables.costume_base.insert(g_tables.costume_base.end(), rows.begin(), rows.end());
  return true;
}

// Takes the first row with the key out of the working list only; the base list still has it for
// RestoreCostumeTable. An unknown key changes nothing.
void RemoveCostumeRow(uint32_t key) {
  auto& rows = g_tables.costumes;
  const auto at =
      std::find_if(rows.begin(), rows.end(), [key](const CostumeRow& row) { return row.uKey == key; });
  if (at != rows.end()) rows.erase(at);
}

// Brings back appended rows as well as installed ones, since AppendCostumeTable adds to both
// lists.
void RestoreCostumeTable() { g_tables.costumes = g_tables.costume_base; }

int GetCostumeRowCount() { return static_cast<int>(g_tables.costumes.size()); }
int GetCostumeBaseRowCount() { return static_cast<int>(g_tables.costume_base.size()); }
int GetWeaponRowCount() { return static_cast<int>(g_tables.weapons.size()); }
int GetHairRowCount() { return static_cast<int>(g_tables.hair.size()); }
int GetAccessoryRowCount() { return static_cast<int>(g_tables.accessories.size()); }
int GetLevelTableCount() { return static_cast<int>(g_tables.levels.size()); }
// These getters return pointers into the vectors. Installing, appending, removing or restoring
// rows can move or replace them, so do not keep a pointer across such a call.
const CostumeRow* GetCostumeRowAt(int i) { return RowAt(g_tables.costumes, i); }
const CostumeRow* GetCostumeBaseRowAt(int i) { return RowAt(g_tables.costume_base, i); }
const WeaponRow* GetWeaponRowAt(int i) { return RowAt(g_tables.weapons, i); }
const HairRow* GetHairRowAt(int i) { return RowAt(g_tables.hair, i); }
const AccessoryRow* GetAccessoryRowAt(int i) { return RowAt(g_tables.accessories, i); }

const LevelTableHead* GetLevelTableHeadAt(int c) {
  const LevelTable* table = RowAt(g_tables.levels, c);
  return table != nullptr ? &table->head : nullptr;
}

const SkillRow* GetSkillRowsAt(int c) {
  const LevelTable* table = RowAt(g_tables.levels, c);
  return table != nullptr ? table->skills : nullptr;
}

int GetLevelRowCountAt(int c) {
  const LevelTable* table = RowAt(g_tables.levels, c);
  return table != nullptr ? static_cast<int>(table->rows.size()) : 0;
}

const LevelRow* GetLevelRowAt(int c, int i) {
  const LevelTable* table = RowAt(g_tables.levels, c);
  return table != nullptr ? RowAt(table->rows, i) : nullptr;
}

// -------------------------------------------------------------- lookups

const CostumeRow& FindCostumeRow(uint32_t key) { return FindRow(g_tables.costumes, key, kDefaultCostume); }
const WeaponRow& FindWeaponRow(uint32_t key) { return FindRow(g_tables.weapons, key, kDefaultWeapon); }
const HairRow& FindHairRow(uint32_t key) { return FindRow(g_tables.hair, key, kDefaultHair); }
const AccessoryRow& FindAccessoryRow(uint32_t key) {
  return FindRow(g_tables.accessories, key, kDefaultAccessory);
}

int ListCostumesOfCharacter(uint32_t character, uint32_t* keys, int capacity) {
  return ListOwned(g_tables.costumes, character, keys, capacity);
}

int ListWeaponsOfCharacter(uint32_t character, uint32_t* keys, int capacity) {
  return ListOwned(g_tables.weapons, character, keys, capacity);
}

int ListHairStylesOfCharacter(uint32_t character, uint32_t* keys, int capacity) {
  return ListOwned(g_tables.hair, character, keys, capacity);
}

// Accessories have no owner filter here; as with the owned lists, an empty table yields one key 0.
int ListAccessories(uint32_t* keys, int capacity) {
  if (keys == nullptr || capacity < 1) return 0;
  if (g_tables.accessories.empty()) {
    keys[0] = 0;
    return 1;
  }
  const int count = std::min(capacity, static_cast<int>(g_tables.accessories.size()));
  for (int i = 0; i < count; ++i) keys[i] = g_tables.accessories[i].uKey;
  return count;
}

uint32_t GetDefaultCostume(uint32_t character) { return FirstOwned(g_tables.costumes, character); }
uint32_t GetDefaultHairStyle(uint32_t character) { return FirstOwned(g_tables.hair, character); }
uint32_t GetDefaultWeapon(uint32_t character) { return FirstOwned(g_tables.weapons, character); }

// Writes only the equipment keys. Level and experience keep their values, so a caller with a new
// build has to set them.
void FillDefaultBuild(uint32_t character, CharacterBuild* build) {
  if (build == nullptr) return;
  build->iWeapon = static_cast<int32_t>(GetDefaultWeapon(character));
  build->iCostume = static_cast<int32_t>(GetDefaultCostume(character));
  build->iHair = static_cast<int32_t>(GetDefaultHairStyle(character));
  for (int32_t& key : build->iAccessory) key = 0;
}

void FillDefaultBuildOfCharacter(int k, CharacterBuild* build) {
  FillDefaultBuild(GetCharacterIdName(k), build);
}

void FillDefaultBuildOfSecondForm(int k, CharacterBuild* build) {
  FillDefaultBuild(GetCharacterIdName(kSecondFormOffset + k), build);
}

const LevelTableHead& GetLevelTableHead(uint32_t character) {
  const LevelTable* table = FindLevelTable(character);
  return table != nullptr ? table->head : kDefaultHead;
}

// Matches the level stored in the row, not its position. A level without a row gets the table's
// first row, so a level beyond the last one falls back to the start rather than to the highest.
const LevelRow& GetLevelRow(uint32_t character, int level) {
  const LevelTable* table = FindLevelTable(character);
  if (table == nullptr || table->rows.empty()) return kDefaultLevelRow;
  for (const LevelRow& row : table->rows) {
    if (row.sLevel == level) return row;
  }
  return table->rows.front();
}

// Returns 0 from level 99 on and for a character without a level table, so 0 means that nothing
// more is needed.
int32_t GetExpForLevel(uint32_t character, int level) {
  if (level >= kTopLevel || FindLevelTable(character) == nullptr) return 0;
  return GetLevelRow(character, level).iExp;
}

int GetSkillValue(uint32_t character, int index) {
  const LevelTable* table = FindLevelTable(character);
  return table != nullptr && index >= 0 && index < kSkillRows ? table->skills[index].sValue : 0;
}

// Writes skill indices rather than values and stops at the capacity. No end mark follows, so the
// returned count is the only length.
int ListUnlockedSkills(uint32_t character, int level, int* indices, int capacity) {
  const LevelTable* table = FindLevelTable(character);
  if (table == nullptr || indices == nullptr) return 0;
  int count = 0;
  for (int i = 0; i < kSkillRows && count < capacity; ++i) {
    if (table->skills[i].sUnlockLevel <= level) indices[count++] = i;
  }
  return count;
}

// ---------------------------------------------------- status computation

MenuStatus ComputeCharacterStatus(uint32_t character, const CharacterBuild& build) {
  const StatusWork work = ComputeStatus(character, build);
  MenuStatus status{};
  std::copy(std::begin(work.stat), std::end(work.stat), status.fStat);
  // Stays 0 when level 1 is forced or the top level is reached. Otherwise a row asking for 500
  // with 120 gained gives 380.
  if (!work.level_one && work.level < kTopLevel) status.iExpNeeded = work.row.iExp - build.iExp;
  return status;
}

// Fills a record the caller owns. fFormGauge, fUnused and the two drop values are not written, so
// they must be set before the record is copied over a character's status.
void ComputeMemberStatus(uint32_t character, const CharacterBuild& build, CharaStatusRecord* record) {
  if (record == nullptr) return;
  const StatusWork work = ComputeStatus(character, build);
  const float durability =
      static_cast<float>(FindCostumeRow(static_cast<uint32_t>(build.iCostume)).iDurability);
  record->iLevel = work.level;
  record->fMaxHp = work.stat[0];
  record->fHp = work.before_limit[0];
  record->fMaxSkillGauge = work.stat[1];
  record->fSkillGauge = work.before_limit[1];
  record->fMaxDurability = durability;
  record->fDurability = durability;
  // Uses the unlimited fifth stat: 250 gives a rate of 0.25.
  record->fCritRate = 0.001f * work.fifth_unlimited;
  record->fPoise = work.fifth_unlimited;
  record->fPoiseMax = work.fifth_unlimited;
  record->fAttackPower = work.stat[2];
  record->fDefence = work.stat[3];
  // -1 marks a level row whose resistance is zero or less.
  record->fStatusResist = work.row.sResist > 0 ? static_cast<float>(work.row.sResist) : -1.0f;
  record->fMoveSpeed = GetLevelTableHead(character).fMoveSpeed;
  record->iRewardValue = 0;
  std::memcpy(record->cEquipEffect, work.effects, sizeof record->cEquipEffect);
}

// ------------------------------------------------ medal and display tables

namespace {

// Each level has a running number, and first_number is that of the set's first level. A set starts
// where the one before it ends: 5 levels from 0, 3 from 5, then 8. Adding a level or set means
// shifting every later first_number.
struct MedalSet {
  int levels;
  int thresholds[5];
  int first_number;
};

constexpr int kThresholdsA[5] = {50, 100, 200, 300, 999};
constexpr int kThresholdsB[5] = {100, 150, 300, 450, 700};

constexpr MedalSet MakeSet(int levels, const int (&thresholds)[5], int first) {
  return {levels, {thresholds[0], thresholds[1], thresholds[2], thresholds[3], thresholds[4]}, first};
}
// The unused thresholds are padded with -1; MedalLevel's check against levels keeps them from
// being read.
constexpr MedalSet Set3(int a, int b, int c, int first) { return {3, {a, b, c, -1, -1}, first}; }

constexpr std::array<MedalSet, kMedalSets> kMedalTable = {
    MakeSet(5, kThresholdsA, 0),
    Set3(50, 100, 300, 5),
    MakeSet(5, kThresholdsA, 8),
    MakeSet(5, kThresholdsB, 13),
    MakeSet(5, kThresholdsB, 18),
    MakeSet(5, kThresholdsB, 23),
    MedalSet{5, {50, 100, 200, 300, 400}, 28},
    MakeSet(5, kThresholdsB, 33),
    MakeSet(5, kThresholdsB, 38),
    MedalSet{5, {50, 100, 200, 300, 400}, 43},
    Set3(50, 100, 250, 48),
    Set3(50, 100, 300, 51),
    Set3(50, 100, 300, 54),
    MakeSet(5, kThresholdsB, 57),
    MakeSet(5, kThresholdsB, 62),
    MakeSet(5, kThresholdsB, 67),
    MakeSet(5, kThresholdsB, 72),
    Set3(50, 100, 300, 77),
    Set3(50, 100, 300, 80),
    Set3(50, 100, 300, 83),
    MakeSet(5, kThresholdsB, 86),
    MakeSet(5, kThresholdsB, 91),
    MakeSet(5, kThresholdsB, 96),
    MakeSet(5, kThresholdsB, 101),
    Set3(10, 50, 150, 106),
    Set3(10, 50, 150, 109),
    Set3(10, 50, 150, 112),
    Set3(10, 50, 150, 115),
    Set3(10, 50, 150, 118),
    MedalSet{1, {1, -1, -1, -1, -1}, 121},
};

// Returns the set only when it has that level, so both getters can index without further checks.
// Set 1 has three levels: level 2 gives threshold 300 and number 7, level 3 gives -1 for both.
const MedalSet* MedalLevel(int set, int level) {
  if (set < 0 || set >= kMedalSets) return nullptr;
  const MedalSet& medal = kMedalTable[set];
  return level >= 0 && level < medal.levels ? &medal : nullptr;
}

constexpr int kDisplayRows = 21;
constexpr int kDisplayColumns = 28;
constexpr int32_t kDisplayCommonRow[kDisplayColumns] = {2, 1, 2, 0, 0, 3, 0, 3, 3, 3, 0, 0, 2, 0,
                                                        1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0};

}  // namespace

int GetMedalThreshold(int set, int level) {
  const MedalSet* medal = MedalLevel(set, level);
  return medal != nullptr ? medal->thresholds[level] : -1;
}

int GetMedalNumber(int set, int level) {
  const MedalSet* medal = MedalLevel(set, level);
  return medal != nullptr ? medal->first_number + level : -1;
}

int GetMedalLevelCount(int set) { return set >= 0 && set < kMedalSets ? kMedalTable[set].levels : 0; }

int32_t GetDisplayTableValue(int row, int column) {
  if (row < 0 || row >= kDisplayRows || column < 0 || column >= kDisplayColumns) return -1;
  // The first 20 rows share one set of values; only the last row differs and is computed below.
  if (row < kDisplayRows - 1) return kDisplayCommonRow[column];
  // In the last row columns 0 to 7 give their own number, 8 and 9 give -1, and 10 to 27 continue
  // with 8 to 25.
  if (column < 8) return column;
  return column < 10 ? -1 : column - 2;
}

// ------------------------------------------------- common attack tables

namespace {

struct CommonAttack {
  AttackTable table;
  AttackData data;
};
CommonAttack g_common_attack{};

}  // namespace

// Clears the old tables first, so unlike the equipment installers a null or refused entry leaves
// them empty; null still counts as success. The parsed records refer into the entry's arrays, so
// the entry must stay loaded while they are used.
bool ReadCommonAttackTables(const uint8_t* data, int32_t size) {
  g_tables.common_attack = CharaTableEntry{};
  std::memset(static_cast<void*>(&g_common_attack), 0, sizeof g_common_attack);
  if (data == nullptr) return true;
  DataCursor cursor = MakeDataCursor(data, size);
  int32_t version = 0;
  // Each step moves the shared cursor, so the order is that of the data: version word, attack
  // table, attack data. The first failure stops the chain.
  if (CopyAndAdvance(&version, &cursor, sizeof version) && ReadAttackTable(&cursor, &g_common_attack.table) &&
      ReadAttackData(version, &cursor, &g_common_attack.data)) {
    g_tables.common_attack = CharaTableEntry{data, size};
    return true;
  }
  // Wipes what was read before the failure, so no partly filled table can be used.
  std::memset(static_cast<void*>(&g_common_attack), 0, sizeof g_common_attack);
  return false;
}

CharaTableEntry GetCommonAttackEntry() { return g_tables.common_attack; }

// The pointers are never null and stay the same for the whole run; without a loaded entry they
// lead to zeroed tables.
CommonAttackTables GetCommonAttackTables() {
  return CommonAttackTables{&g_common_attack.table, &g_common_attack.data};
}

// The null read clears the parsed attack tables, which lie outside g_tables.
void ClearCharaTables() {
  g_tables = EquipmentTables{};
  ReadCommonAttackTables(nullptr, 0);
}
