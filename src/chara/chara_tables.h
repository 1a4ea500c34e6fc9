#pragma once
// The characters' equipment and level tables, installed by the boot from
// the BOOTSTRAP package ("EQUIP_PARAM" entries 0..3: costumes, weapons,
// outfits, accessories; "CHARA_PARAM" entry 0: the level tables), and the
// common attack tables of the act package. The tables are kept as their
// entries (bytes and size, owned by the package); no rows are read yet.
//
// Threads: main thread only.
#include <cstdint>

struct CharaTableEntry {
  const uint8_t* data = nullptr;
  int32_t size = 0;
};

// A null entry or a size below 0 uninstalls the table.
void InstallCostumeTable(const uint8_t* data, int32_t size);
void InstallWeaponTable(const uint8_t* data, int32_t size);
void InstallOutfitTable(const uint8_t* data, int32_t size);
void InstallAccessoryTable(const uint8_t* data, int32_t size);
void InstallLevelTables(const uint8_t* data, int32_t size);
CharaTableEntry GetCostumeTable();
CharaTableEntry GetWeaponTable();
CharaTableEntry GetOutfitTable();
CharaTableEntry GetAccessoryTable();
CharaTableEntry GetLevelTables();

// The "COMMON_ATK" entry of the act package, kept for the attack tables.
void ReadCommonAttackTables(const uint8_t* data, int32_t size);
CharaTableEntry GetCommonAttackEntry();
// Every table uninstalled.
void ClearCharaTables();
