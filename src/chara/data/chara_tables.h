#pragma once
// The characters' equipment and level tables, installed by the boot from
// the BOOTSTRAP package ("EQUIP_PARAM" entries 0..3: costumes, weapons,
// hair styles, accessories; "CHARA_PARAM" entry 0: the level tables), the
// lookups on them and the status computation; the medal and in-stage
// display tables; and the common attack tables of the act package.
//
// The rows are copied out of the entries, so the package may go once they
// are installed. An entry whose head, offsets or counts do not fit its size
// or the table's capacity is refused whole: the installer logs it, answers
// false and the table keeps what it held.
//
// Threads: main thread only.
#include <cstdint>

#include "chara/data/chara_records.h"
#include "game/scenes/scenario_tables.h"  // kMedalSets

struct CharaStatusRecord;

// ------------------------------------------------------------ the rows

struct CostumeRow {
  uint32_t uKey;
  uint32_t uOwner;  // character id
  uint32_t uFileKey;
  int32_t iDurability;
};

struct WeaponRow {
  uint32_t uKey;
  uint32_t uOwner;
  uint32_t uFileKey;
  int32_t iBonus[5];
};

struct HairRow {
  uint32_t uKey;
  uint32_t uOwner;
  uint32_t uFileKey;  // the character model file
};

struct AccessoryRow {
  uint32_t uKey;
  int16_t sBonus[5];
  int16_t sEffectType;
};

struct LevelTableHead {
  uint32_t uCharacterId;
  int32_t iRadius;
  float fMoveSpeed;
  int16_t sPushShareB;
  int16_t sPushShareA;
};

struct SkillRow {
  int16_t sUnlockLevel;
  int16_t sValue;
};

struct LevelRow {
  int32_t iExp;  // needed to pass this level
  int16_t sLevel;
  int16_t sStat[5];
  int16_t sResist;  // 0 or less: none
  int16_t sUnused;
};

static_assert(sizeof(CostumeRow) == 16 && sizeof(WeaponRow) == 32 && sizeof(HairRow) == 12);
static_assert(sizeof(AccessoryRow) == 16 && sizeof(LevelTableHead) == 16 && sizeof(SkillRow) == 4);
static_assert(sizeof(LevelRow) == 20);

constexpr int kCostumeCapacity = 600;
constexpr int kWeaponCapacity = 50;
constexpr int kHairCapacity = 60;
constexpr int kAccessoryCapacity = 135;
constexpr int kLevelTableCapacity = 20;
constexpr int kSkillRows = 4;
constexpr int kEquipEffects = 16;
constexpr int kStats = 5;  // hit points, skill gauge, attack, defence, the fifth stat

// The equipment record of one character form.
struct CharacterBuild {
  int32_t iLevel;
  int32_t iExp;
  int32_t iWeapon;
  int32_t iCostume;
  int32_t iHair;
  int32_t iAccessory[3];
  int32_t iSkill[3];
};
static_assert(sizeof(CharacterBuild) == 44);

// The set-up menu's status: the five stats and the experience still
// needed for the next level.
struct MenuStatus {
  float fStat[kStats];
  int32_t iExpNeeded;
};

// The normal-form id of a second-form id; any other id unchanged.
uint32_t ToNormalFormId(uint32_t id);

// ----------------------------------------------------------- installers
// A null entry installs nothing and answers true.
bool InstallCostumeTable(const uint8_t* data, int32_t size);  // also the base copy
bool InstallWeaponTable(const uint8_t* data, int32_t size);
bool InstallHairTable(const uint8_t* data, int32_t size);
bool InstallAccessoryTable(const uint8_t* data, int32_t size);
bool InstallLevelTables(const uint8_t* data, int32_t size);
// The four equipment tables and the level tables emptied.
void ClearEquipmentTables();

// A content pack's rows (an entry with the 8-byte head) after the costume
// table's rows and after its base copy's.
bool AppendCostumeTable(const uint8_t* data, int32_t size);
// The first row with the key leaves the costume table (later rows move
// up); the base copy keeps it.
void RemoveCostumeRow(uint32_t key);
// The costume table back to its base copy.
void RestoreCostumeTable();
int GetCostumeRowCount();
int GetCostumeBaseRowCount();
int GetWeaponRowCount();
int GetHairRowCount();
int GetAccessoryRowCount();
int GetLevelTableCount();
// Row i of a table in table order, null outside it.
const CostumeRow* GetCostumeRowAt(int i);
const CostumeRow* GetCostumeBaseRowAt(int i);
const WeaponRow* GetWeaponRowAt(int i);
const HairRow* GetHairRowAt(int i);
const AccessoryRow* GetAccessoryRowAt(int i);
// Level table c in entry order: its head, its four skill rows and its
// level rows; null (0 rows) outside.
const LevelTableHead* GetLevelTableHeadAt(int c);
const SkillRow* GetSkillRowsAt(int c);
int GetLevelRowCountAt(int c);
const LevelRow* GetLevelRowAt(int c, int i);

// -------------------------------------------------------------- lookups
// The first row with the key; the default row when none has it.
const CostumeRow& FindCostumeRow(uint32_t key);
const WeaponRow& FindWeaponRow(uint32_t key);
const HairRow& FindHairRow(uint32_t key);
const AccessoryRow& FindAccessoryRow(uint32_t key);

// The keys of the character's rows in table order, at most `capacity` of
// them; a character without rows gets the one null key. Answers how many
// keys were written (0 only for a capacity below 1).
int ListCostumesOfCharacter(uint32_t character, uint32_t* keys, int capacity);
int ListWeaponsOfCharacter(uint32_t character, uint32_t* keys, int capacity);
int ListHairStylesOfCharacter(uint32_t character, uint32_t* keys, int capacity);
// Every accessory key; an empty table gives the one key 0.
int ListAccessories(uint32_t* keys, int capacity);

// The key of the character's first row, 0 when none.
uint32_t GetDefaultCostume(uint32_t character);
uint32_t GetDefaultHairStyle(uint32_t character);
uint32_t GetDefaultWeapon(uint32_t character);
// Weapon, costume and hair keys the defaults, the accessory keys 0; the
// rest of the build is left alone.
void FillDefaultBuild(uint32_t character, CharacterBuild* build);
// For id k (0..9) of the id table, or its second form 10 + k.
void FillDefaultBuildOfCharacter(int k, CharacterBuild* build);
void FillDefaultBuildOfSecondForm(int k, CharacterBuild* build);

const LevelTableHead& GetLevelTableHead(uint32_t character);
// The character's first row of that level, else its first row; the
// default row for an unknown character (or one without rows).
const LevelRow& GetLevelRow(uint32_t character, int level);
// 0 at level 99 and above and for an unknown character.
int32_t GetExpForLevel(uint32_t character, int level);
// 0 for an unknown character or an index outside 0..3.
int GetSkillValue(uint32_t character, int index);
// The skill indices unlocked at `level`, in order, at most `capacity`;
// answers the count (0, nothing written, for an unknown character).
int ListUnlockedSkills(uint32_t character, int level, int* indices, int capacity);

// ---------------------------------------------------- status computation
// The character class comes from the running game's GetCharacterGroup, the
// owned items from the game data's owned-item table.
MenuStatus ComputeCharacterStatus(uint32_t character, const CharacterBuild& build);
// Fills the computed members of `record`; the others keep their values.
void ComputeMemberStatus(uint32_t character, const CharacterBuild& build, CharaStatusRecord* record);

// ------------------------------------------------ medal and display tables
// -1 for an absent set or level.
int GetMedalThreshold(int set, int level);
int GetMedalNumber(int set, int level);
// 0 for an absent set.
int GetMedalLevelCount(int set);
// Row 0..20, column 0..27; -1 outside.
int32_t GetDisplayTableValue(int row, int column);

// ------------------------------------------------- common attack tables
struct CharaTableEntry {
  const uint8_t* data = nullptr;
  int32_t size = 0;
};

// The attack table and data every character shares, read from a
// "COMMON_ATK" entry (version word, attack table, attack data) that the
// flow finds. They refer into the entry, which must stay loaded while they
// are installed. A null entry empties them; an entry the readers refuse
// empties them and answers false.
bool ReadCommonAttackTables(const uint8_t* data, int32_t size);
// The entry the tables were read from ({} when empty).
CharaTableEntry GetCommonAttackEntry();
struct CommonAttackTables {
  const AttackTable* table;
  const AttackData* data;
};
CommonAttackTables GetCommonAttackTables();
// Every table emptied, the common attack tables included.
void ClearCharaTables();
