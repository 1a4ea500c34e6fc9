/*
 * Turns lists of row plans into the bytes of equipment and level-table entries. The equipment
 * overloads share one routine that writes the head and hands each row to a lambda, which fixes the
 * field order. The level-table entry is built in two passes, first the computed block offsets and
 * then the blocks, so the sizes assumed in the first must equal what the second writes. Values are
 * copied in the host's byte order.
 */
#include "support/chara_table_writer.h"

#include <cstring>

namespace qv::test {

namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
void Append(Bytes* out, T value) {
  const size_t at = out->size();
  out->resize(at + sizeof value);
  std::memcpy(out->data() + at, &value, sizeof value);
}

// The rows begin at 8, the size of the two head words, even when there are none.
template <class RowPlan, class WriteRow>
Bytes Entry(const std::vector<RowPlan>& rows, WriteRow write) {
  Bytes out;
  Append<uint32_t>(&out, static_cast<uint32_t>(rows.size()));
  Append<uint32_t>(&out, 8);
  for (const RowPlan& row : rows) write(&out, row);
  return out;
}

}  // namespace

Bytes EquipEntry(const std::vector<CostumeRowPlan>& rows) {
  return Entry(rows, [](Bytes* out, const CostumeRowPlan& row) {
    for (uint32_t v : {row.key, row.owner, row.file}) Append(out, v);
    Append(out, row.durability);
  });
}

Bytes EquipEntry(const std::vector<WeaponRowPlan>& rows) {
  return Entry(rows, [](Bytes* out, const WeaponRowPlan& row) {
    for (uint32_t v : {row.key, row.owner, row.file}) Append(out, v);
    for (int32_t v : row.bonus) Append(out, v);
  });
}

Bytes EquipEntry(const std::vector<HairRowPlan>& rows) {
  return Entry(rows, [](Bytes* out, const HairRowPlan& row) {
    for (uint32_t v : {row.key, row.owner, row.file}) Append(out, v);
  });
}

Bytes EquipEntry(const std::vector<AccessoryRowPlan>& rows) {
  return Entry(rows, [](Bytes* out, const AccessoryRowPlan& row) {
    Append(out, row.key);
    for (int16_t v : row.bonus) Append(out, v);
    Append(out, row.effect);
  });
}

Bytes LevelTablesEntry(const std::vector<LevelTablePlan>& tables, LevelEntryLayout* layout) {
  // Offsets from a block's start: four words, then a 16-byte head, then four skill rows of 4
  // bytes, which puts the level rows at 48.
  constexpr uint32_t kHead = 16, kSkills = 32, kLevels = 48;
  Bytes out;
  Append<uint32_t>(&out, static_cast<uint32_t>(tables.size()));
  Append<uint32_t>(&out, 8);
  LevelEntryLayout where;
  where.offset_table = out.size();
  // The first block follows the offset table. With two tables, the first holding 3 rows, the
  // blocks start at 16 and at 16 + 48 + 60 = 124.
  uint32_t block = 8 + 4 * static_cast<uint32_t>(tables.size());
  for (const LevelTablePlan& table : tables) {
    where.blocks.push_back(block);
    Append<uint32_t>(&out, block);
    block += kLevels + 20 * static_cast<uint32_t>(table.rows.size());
  }
  for (const LevelTablePlan& table : tables) {
    for (uint32_t v : {kHead, kSkills, kLevels, static_cast<uint32_t>(table.rows.size())}) Append(&out, v);
    Append(&out, table.id);
    Append(&out, table.radius);
    Append(&out, table.move_speed);
    Append(&out, table.push_share_b);
    Append(&out, table.push_share_a);
    for (const SkillRowPlan& skill : table.skills) {
      Append(&out, skill.unlock_level);
      Append(&out, skill.value);
    }
    for (const LevelRowPlan& row : table.rows) {
      Append(&out, row.exp);
      Append(&out, row.level);
      for (int16_t v : row.stats) Append(&out, v);
      Append(&out, row.resist);
      Append<int16_t>(&out, 0);
    }
  }
  if (layout != nullptr) *layout = where;
  return out;
}

void PokeU32(Bytes* bytes, size_t at, uint32_t value) {
  // All four bytes must fit; otherwise nothing is written, not even a part.
  if (bytes == nullptr || at + sizeof value > bytes->size()) return;
  std::memcpy(bytes->data() + at, &value, sizeof value);
}

}  // namespace qv::test
