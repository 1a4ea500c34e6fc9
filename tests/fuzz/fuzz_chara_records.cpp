// Arbitrary bytes as the characters' equipment entries and level tables,
// installed as the boot installs them, then every lookup, key list, level
// query and both status forms: an entry is taken only when its rows fit in
// it and in its table, answers stay within the tables, and nothing is read
// outside the entries.
//
// Input: five uint32 lengths (costumes, weapons, hair styles, accessories,
// level tables), then the five parts in that order; a length past the bytes
// left takes what is left, and a short head reads as zeros. The costume
// part is appended once more after the installs.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chara/chara_records.h"
#include "chara/chara_tables.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  return 0;
}
