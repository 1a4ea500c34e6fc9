#pragma once
// Builds the characters' equipment entries ("EQUIP_PARAM": costumes,
// weapons, hair styles, accessories, each an 8-byte head {row count,
// offset of the first row} and the rows) and the level-table entry
// ("CHARA_PARAM": character count, offset of the offset table, then one
// block per character {head, skill-row and level-row offsets from the
// block, level-row count}, its 16-byte head, four skill rows and its
// 20-byte level rows) from scratch. The layout of what was built is
// returned too, so tests can break one field at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::test {

struct CostumeRowPlan {
  uint32_t key = 0, owner = 0, file = 0;
  int32_t durability = 100;
};

struct WeaponRowPlan {
  uint32_t key = 0, owner = 0, file = 0;
  std::array<int32_t, 5> bonus{};
};

struct HairRowPlan {
  uint32_t key = 0, owner = 0, file = 0;
};

struct AccessoryRowPlan {
  uint32_t key = 0;
  std::array<int16_t, 5> bonus{};
  int16_t effect = 0;
};

// Rows at offset 8, right after the head.
std::vector<uint8_t> EquipEntry(const std::vector<CostumeRowPlan>& rows);
std::vector<uint8_t> EquipEntry(const std::vector<WeaponRowPlan>& rows);
std::vector<uint8_t> EquipEntry(const std::vector<HairRowPlan>& rows);
std::vector<uint8_t> EquipEntry(const std::vector<AccessoryRowPlan>& rows);

struct SkillRowPlan {
  int16_t unlock_level = 1;
  int16_t value = 0;
};

struct LevelRowPlan {
  int32_t exp = 0;
  int16_t level = 1;
  std::array<int16_t, 5> stats{1000, 100, 100, 100, 100};
  int16_t resist = 0;
};

struct LevelTablePlan {
  uint32_t id = 0;
  int32_t radius = 70;
  float move_speed = 30.0f;
  int16_t push_share_b = 200;
  int16_t push_share_a = 50;
  std::array<SkillRowPlan, 4> skills{};
  std::vector<LevelRowPlan> rows;
};

// Where the offsets of a level-table entry were written.
struct LevelEntryLayout {
  size_t offset_table = 0;     // the offset table's first word
  std::vector<size_t> blocks;  // each character block's first byte
};

// Offset table at 8; each block {head 16, skills 32, levels 48, count}.
std::vector<uint8_t> LevelTablesEntry(const std::vector<LevelTablePlan>& tables,
                                      LevelEntryLayout* layout = nullptr);

// Writes `value` over the bytes at `at` (little-endian), growing nothing.
void PokeU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value);

}  // namespace qv::test
