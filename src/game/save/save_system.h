#pragma once
// The save sequencer: every save file is read and written here. Four
// sequences: saving the game block into a slot the player picks in the
// save/load window, loading a slot picked there, writing the system file
// and reading it. At most one is active; beginning one replaces the one
// before. Its owner calls RunSaveLoadStep once a frame (or, before the
// window exists, in a loop) until it answers non-zero, then EndSaveLoad.
//
// Every read goes into a block of its own first: the block in use is
// replaced only when the file is a whole save file of one full block and
// the block checks pass, so a bad or unreadable file leaves it as it was.
//
// Threads: whoever steps the sequence; one thread at a time (the window
// thread before the window exists, the main thread afterwards). File calls
// are synchronous.
#include <cstddef>
#include <cstdint>

#include "system/files/save_file.h"

inline constexpr int kSaveSlotCount = 50;
// The file index of the system file, after the fifty slots.
inline constexpr int kSystemFileIndex = 50;
inline constexpr int kSaveDescriptionBytes = 512;

// What a step answers.
inline constexpr int kSaveRunning = 0;
inline constexpr int kSaveDone = 1;
inline constexpr int kSaveFailed = 2;  // failed, cancelled or absent

// One row of the save/load window.
struct SaveSlotRow {
  char date[256];  // "%d/%02d/%02d" of the file's date, or "NONE"
  char detail[kSaveDescriptionBytes];
  uint8_t exists;  // 1 when the slot file exists
};
static_assert(sizeof(SaveSlotRow) == 769);
static_assert(offsetof(SaveSlotRow, detail) == 256);
static_assert(offsetof(SaveSlotRow, exists) == 768);

// An absent slot's row: "NONE", no detail, exists 0.
void ClearSaveSlotRow(SaveSlotRow* row);

// No sequence active and system file writes no longer held; frees nothing
// (EndSaveLoad frees).
void InitSaveSystem();

void BeginSaveGame();
// Also reserves the memory area "saveload_mem" that a load may use.
void BeginLoadGame();
// Writes the whole system block whatever the part (0 whole, 1..5).
void BeginSaveSystemData(int part);
// Reads the system file; the start-up read and the boot use it.
void BeginStartupLoad();
// A refused system file that could not be moved aside still holds what the
// player had: from HoldSystemFileWrites on, every write of the system file
// ends as failed without touching the disk, until InitSaveSystem (the next
// run's boot).
void HoldSystemFileWrites();
bool AreSystemFileWritesHeld();
// Why the last read of the system file refused the file it found: the
// check that failed, as a short text; null when it read the file, found
// none, or did not get as far as the file.
const char* GetSystemFileRefusal();
// One step of the active sequence: kSaveRunning, kSaveDone or kSaveFailed;
// kSaveDone when none is active.
int RunSaveLoadStep();
// No sequence active; frees the work buffer and the area "saveload_mem".
void EndSaveLoad();

// File `index` (0..49 slots, 50 the system file) relative to the user's
// data folder, e.g. "savedata/zov_story05.dat". False, with an empty
// buffer when it has room, for another index or a buffer too small.
bool GetSaveFileName(int index, char* buffer, size_t size);

// Removes what interrupted writes of the slot files and the system file
// left in the save folder (see SaveFileRemoveLeftovers); run at start-up.
// The count removed.
int RemoveSaveLeftovers();

// Reads the headers of the fifty slot files. A file that exists but is not
// a whole save file counts as present with an empty header.
void ScanSaveSlots();
// Scans, builds the fifty rows and hands them to the window.
void BuildSaveSlotList();
// The fifty rows as last built.
const SaveSlotRow* GetSaveSlotRows();
bool AnySaveFileExists();
// The detail text of the slot's header at the last scan; "" for another
// slot.
const char* GetSaveSlotDetail(int slot);
// True when the slot's file existed and was removed; false for a slot
// outside 0..49, a missing file or one that could not be removed.
bool DeleteSaveFile(int slot);

// "Quorvale", the title of every save file.
void FormatSaveTitle(char* buffer, size_t size);
// The detail text of the next slot file, from the play time, the top
// character, the quest completion and the characters at floor 50; at most
// 511 characters.
void BuildSaveDescription();
const char* GetSaveDescription();
