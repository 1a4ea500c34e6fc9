#pragma once
// The game library holds the game's data and the rules over it, below
// everything that acts: this progress record and the save sequencer that
// reads and writes it (save_system.h, save_requests.h), the progress flags
// and the condition language over them (flag_store.h, condition.h), the
// running game's unsaved values (session_state.h, stage_state.h), the
// scenario tables of events and quests (scenario_tables.h), what the
// player owns and the rules that unlock it (unlocks.h, unlock_tables.h),
// the content-pack registry (content_packs.h) and what the flows hand to
// the scenes they start (scene_requests.h).
//
// The game progress record: the operations on the fields of the two save
// blocks (system/files/save_blocks.h) outside the flags and settings: the resets,
// the play time, the ten character records with their loadouts, the pair
// counters, the tower floors, the story player's remembered bytes and
// backlog, the status-effect records loaded at boot and the save slot in
// use; and the run-time data that is never saved.
//
// Threads: main thread, except the start-up read of the system file
// (CopyIntoSystemBlock), which runs before any task exists.
#include <cstdint>

#include "system/files/save_blocks.h"

constexpr int kBacklogEntries = 100;
constexpr int kStatusRecords = 32;
constexpr float kPlayTimeCap = 215999936.0f;  // 999 h 59 min 59 s, as a float

struct BacklogEntry {
  char text[512];
  char name[32];
  char voice[32];
  int32_t value;
};
static_assert(sizeof(BacklogEntry) == 580);

struct StatusRecord {
  uint32_t key;
  uint8_t data[36];
};
static_assert(sizeof(StatusRecord) == 40);

// Never saved; cleared by ClearRunTimeData.
struct RunTimeData {
  uint8_t flag_bank0[kFlagBankBytesInBlock];
  uint8_t flag_bank3[kFlagBankBytesInBlock];
  uint8_t adv_mode[3];
  int32_t save_slot;
  float play_time_cap;
  StatusRecord status[kStatusRecords];
  uint8_t backlog_byte;
  int32_t backlog_count;
  BacklogEntry backlog[kBacklogEntries];
  uint8_t content_scan_byte;
  uint8_t tower_intro_shown;
  uint8_t tower_record_voiced;
  uint8_t tower_reward_pending;
};
RunTimeData* GetRunTimeData();

// The tower top's bytes of the run: its intro voice has played, its start
// voice has played since the last new best floor, the floor-50 accessory
// reward is due (set by the stage).
bool IsTowerIntroShown();
void SetTowerIntroShown(uint8_t on);
bool IsTowerRecordVoiced();
void SetTowerRecordVoiced(uint8_t on);
bool IsTowerRewardPending();
void SetTowerRewardPending(uint8_t on);

// ------------------------------------------------------------------ blocks
// Copies `length` bytes (the whole block when negative) into the system
// block; at most the block.
void CopyIntoSystemBlock(const void* source, int length);
// Zero, version 100, run-time data cleared, settings defaults, play-time
// cap, no slot.
void ResetSystemData();
// keep 0: zero, version 100, the new game's characters and pair counters,
// cheats off; then, whatever keep is, ResetFlagBank1(keep).
void ResetGameData(uint8_t keep);
void ClearRunTimeData();
// A block read from a file, before it replaces the one in use: false for a
// version other than 100; counts, counters, floors and the play time are
// put back in range, and the settings record through ClampSystemSettings.
bool CheckSystemBlock(SystemDataBlock* block);
bool CheckGameBlock(GameDataBlock* block);

// --------------------------------------------------------------- play time
// Once a frame: + frame factor x 60 / frame rate, up to the cap.
void AdvancePlayTime();
float GetPlayTime();
// Hundredths of the current second; seconds (the total seconds without a
// minutes pointer), minutes and hours.
int SplitPlayTime(int* seconds, int* minutes, int* hours);

// ------------------------------------------------------- slot, story bytes
int GetSaveSlotIndex();  // -1 none, 50 while the system file is handled
void SetSaveSlotIndex(int slot);
uint8_t GetAdvModeByte0();
uint8_t GetAdvModeByte1();
uint8_t GetAdvModeByte2();
void SetAdvModeByte0(uint8_t value);
void SetAdvModeByte1(uint8_t value);
void SetAdvModeByte2(uint8_t value);

// ---------------------------------------------------------------- backlog
// Entries 0..99; another index gives null or does nothing. Texts are cut
// to their field with a terminating zero.
int GetBacklogCount();
void SetBacklogCount(int count);
const char* GetBacklogText(int i);
const char* GetBacklogName(int i);
const char* GetBacklogVoice(int i);
void CopyBacklogEntry(int i, const void* source);
void SetBacklogText(int i, const char* text);
void SetBacklogName(int i, const void* name);
void SetBacklogVoice(int i, const void* voice);
void SetBacklogValue(int i, int value);

// ------------------------------------------------------- character records
// Characters 0..9; another index gives null, 0 or does nothing.
CharacterRecord* GetCharacterRecord(int i);
void StoreCharacterBuild(int i, const void* build);
void SetCharacterLevel(int i, int level, int experience, uint8_t second_form);
void InitLoadout(int32_t* loadout);
void InitLoadoutPair(int32_t* record);
int GetCharacterBestFloor(int i);
// Stores the floor when higher than the best, and then clears the tower
// top's record-voiced byte.
void RaiseCharacterBestFloor(int i, int floor);
void ClearCharacterBestFloor(int i);
int CountCharactersAtFloor50();
int GetStoryCounterA(int i);
void SetStoryCounterA(int i, int value);
int GetStoryCounterB(int i);
void SetStoryCounterB(int i, int value);
int GetPlayCount(int i);
void SetPlayCount(int i, int value);
// Level descending, then experience descending, then character ascending.
void FindTopCharacter(int* character, int* level);

// ------------------------------------------------------------------- pairs
// The position of the unordered pair {a, b} among the 45; -1 for a == b or
// a character outside 0..9.
int GetPairIndex(int a, int b);
// Pairs of a character with itself or outside 0..9 do nothing (counter
// and value 0, rank 1).
void IncrementPairCounter(int a, int b);
int GetPairCounter(int a, int b);
int GetPairValue(int a, int b);
// 1..10 against the thresholds 3, 6, 9, 12, 15, 18, 20, 22, 25.
int GetPairRank(int a, int b);
// Each counter up to the next threshold; 25 or more stays.
void RaisePairCounters();

// ------------------------------------------------------ status records
// The "GAMESTATUS" table of `size` bytes: count1, count1 records of 20
// bytes, count2, count2 records of 40 bytes, of which the first 32 are
// kept. A table whose counts run past its size loads nothing (the earlier
// records stay).
void LoadStatusRecords(const void* table, int32_t size);
// Null for key 0 or no match.
const StatusRecord* FindStatusRecord(uint32_t key);
