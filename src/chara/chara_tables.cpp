/*
 * Keeps a pointer and a size for each of six tables in g_tables, without copying or parsing the
 * bytes. The getters return the pair by value, so an entry fetched earlier does not change when a
 * table is installed or cleared.
 */
#include "chara/chara_tables.h"

namespace {

struct CharaTables {
  CharaTableEntry costume, weapon, outfit, accessory, level, common_attack;
};

CharaTables g_tables;

// Size 0 with a non-null pointer is kept as given; null data or a negative size stores null and 0
// together.
void Keep(CharaTableEntry* entry, const uint8_t* data, int32_t size) {
  *entry = data != nullptr && size >= 0 ? CharaTableEntry{data, size} : CharaTableEntry{};
}

}  // namespace

void InstallCostumeTable(const uint8_t* data, int32_t size) { Keep(&g_tables.costume, data, size); }
void InstallWeaponTable(const uint8_t* data, int32_t size) { Keep(&g_tables.weapon, data, size); }
void InstallOutfitTable(const uint8_t* data, int32_t size) { Keep(&g_tables.outfit, data, size); }
void InstallAccessoryTable(const uint8_t* data, int32_t size) { Keep(&g_tables.accessory, data, size); }
void InstallLevelTables(const uint8_t* data, int32_t size) { Keep(&g_tables.level, data, size); }
CharaTableEntry GetCostumeTable() { return g_tables.costume; }
CharaTableEntry GetWeaponTable() { return g_tables.weapon; }
CharaTableEntry GetOutfitTable() { return g_tables.outfit; }
CharaTableEntry GetAccessoryTable() { return g_tables.accessory; }
CharaTableEntry GetLevelTables() { return g_tables.level; }

void ReadCommonAttackTables(const uint8_t* data, int32_t size) { Keep(&g_tables.common_attack, data, size); }
CharaTableEntry GetCommonAttackEntry() { return g_tables.common_attack; }

// Drops the pointers only and frees nothing, as the bytes belong to the package.
void ClearCharaTables() { g_tables = CharaTables{}; }
