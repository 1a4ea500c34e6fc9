#pragma once
// The progress-flag store: every named fact of the game's progress is a
// flag defined by one row of the scenario's "FLAG" table, with a kind (how
// many bits its value has) and a bank (where it is stored: 0 run-time, 1
// the save slot's game data, 2 the system data, 3 run-time, cleared with
// the run-time data). Everything reads and writes progress through these
// calls, by name or by name hash. Before a table is installed every name
// reads 0 and every write does nothing.
//
// The store also keeps which story messages were read and which tutorials
// were shown.
//
// Threads: main thread only (game tasks); no lock.
#include <cstdint>

// One 40-byte row of the "FLAG" table, used in place: the load writes the
// hash and the slot into it.
struct FlagDefinition {
  int16_t kind;  // 0 bit, 1 two-bit, 2 int32, 3 int16, 4 byte
  int16_t bank;  // 0..3
  char name[20];
  uint32_t name_hash;  // written at load
  int16_t slot;        // written at load: place among the flags of its bank and kind; -1 unusable
  int16_t keep;        // a reset that keeps marked flags leaves this one alone
  int32_t default_value;
  uint8_t unused[4];
};
static_assert(sizeof(FlagDefinition) == 40);

enum FlagKind : int { kFlagBit = 0, kFlagTwoBit = 1, kFlagInt32 = 2, kFlagInt16 = 3, kFlagByte = 4 };

constexpr int kFlagBankBytes = 7680;
constexpr int kFlagBankCount = 4;
constexpr int kMessageReadRows = 250;
constexpr int kMessageReadBits = 160;
constexpr int kTutorialCount = 16;

// Installs the "FLAG" entry of `size` bytes: a row count, then the rows.
// A table whose rows do not fit in the entry is refused (no table); a row
// with a kind outside 0..4, a bank outside 0..3, or more flags of its bank
// and kind than the bank's area holds is never found and never written.
// Null uninstalls. The entry must stay while the table is installed.
// False when the entry is refused.
bool LoadFlagTable(void* entry, int32_t size);
// Defaults of every flag of the bank, in table order, through
// SetFlagValue; with `keep` the rows marked keep are skipped.
void ResetFlagBank0(uint8_t keep);
void ResetFlagBank1(uint8_t keep);
void ResetFlagBank2(uint8_t keep);
// The storage of bank 1, 2 or 3; any other number gives bank 0.
uint8_t* GetFlagBank(int bank);
// bank < 0: the n-th row of the table; else the n-th row of that bank.
// Null when there is none.
FlagDefinition* GetFlagDefinition(int n, int bank);
int CountFlagDefinitions(int bank);

// Lookups answer with the first usable row of the name's hash, through an
// index the load builds.
FlagDefinition* FindFlagByName(const char* name);
FlagDefinition* FindFlagByHash(uint32_t hash);
bool IsFlagDefined(const char* name);
bool FlagExists(uint32_t hash);
// The kind, -1 when unknown.
int GetFlagKindByName(const char* name);
int GetFlagKindByHash(uint32_t hash);

// The kind's value: a two-bit flag reads 0 (locked), 1 (unlocked, off) or
// 3 (unlocked and on), never 2; int16 and byte values are sign-extended.
int ReadFlagValue(const FlagDefinition* row, const uint8_t* bank);
// A two-bit flag takes bit 0 as its unlocked bit and bit 1 as its on bit;
// int16 and byte flags keep the low bits.
void WriteFlagValue(const FlagDefinition* row, int value);
// 0 for an unknown name (or hash 0); writes to unknown names do nothing.
int GetFlagValue(const char* name);
int GetFlagValueByHash(uint32_t hash);
void SetFlagValue(const char* name, int value);
void SetFlagValueByHash(uint32_t hash, int value);
// A two-bit flag is set when its on bit is; other kinds when non-zero.
bool IsFlagSet(const char* name);
bool IsFlagSetByHash(uint32_t hash);

// Message n (0..159) of row r (0..249) of the message-read record, and
// tutorials 1..16; anything outside reads false and writes nothing.
bool IsMessageRead(int row, int n);
void MarkMessageRead(int row, int n);
bool IsTutorialSeen(int n);
void MarkTutorialSeen(int n);
// The records' bytes (5000 and 16), for the save blocks.
uint8_t* GetMessageReadRecord();
uint8_t* GetTutorialSeenRecord();
// Every bank and both records to zero, the table uninstalled.
void ResetFlagStore();

// Flags of fixed names.
// "meda_pop<set>_<row>" (two digits each): set 0..30 sets it; other sets
// do nothing, and read as shown.
void SetMedalPopupShown(int set, int row);
bool IsMedalPopupShown(int set, int row);
// "Op_adv507_n<character>_<n>" and "adv507_n<character>_<n>": character
// 0..9, n 0..2; other numbers read false.
bool IsCharacterEventOpen(int character, int n);
bool IsCharacterEventSeen(int character, int n);
// "TowerGoal_00".."TowerGoal_09".
bool IsTowerGoalReached(int i);
void SetTowerGoalReached(int i);
