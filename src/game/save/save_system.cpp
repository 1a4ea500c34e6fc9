/*
 * Runs saving and loading in small steps, so the game keeps drawing frames meanwhile. A Begin
 * function picks the sequence, RunSaveLoadStep advances it until the answer is no longer
 * kSaveRunning, and EndSaveLoad then frees what it held. The sequences share g_seq, so one runs at
 * a time and a new Begin replaces the one under way. Slot sequences list the files' headers in the
 * window and work on the slot chosen there; system-file sequences go through the work buffer. A
 * load replaces the block in use only after the file has passed its checks.
 */
#include "game/save/save_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "assets/text_table.h"
#include "game/progress.h"
#include "game/save/save_load_win_hooks.h"
#include "game/scenes/scenario_tables.h"
#include "system/files/save_blocks.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"

namespace {

constexpr int kFileCount = kSaveSlotCount + 1;
// Has to be at least kSaveBlockBytes, as a whole system block is copied or read into the buffer.
constexpr int32_t kWorkBufferBytes = 0x20000;
constexpr const char* kSaveLoadArea = "saveload_mem";
constexpr int32_t kSaveLoadAreaBytes = 262144;
constexpr uint32_t kSaveLoadAreaKind = 1;
constexpr uint32_t kSaveLoadAreaAlignment = 64;
constexpr int kFileNameBytes = 64;
constexpr int kLineBytes = 256;

using StepFunction = int (*)();

// State carried from one call to the next. The meaning of a step number belongs to the active
// function, and the same number can stand for different work in another.
struct Sequencer {
  StepFunction active = nullptr;
  int step = 0;
  int slot = -1;
  float wait = 0.0f;  // in 60 Hz frames
  // Owned here: allocated by EnsureWorkBuffer, freed by EndSaveLoad and InitSaveSystem. It is null
  // after a failed allocation, which the steps test for.
  uint8_t* work = nullptr;
  char description[kSaveDescriptionBytes] = {};
};

Sequencer g_seq;
// The headers of the last scan (index 50: the system file's last read).
SaveFileHeader g_headers[kFileCount];
// After a scan, 0 for a slot that holds a file and -1 for an empty one; the system file's entry
// stays -1.
int32_t g_status[kFileCount];
SaveSlotRow g_rows[kSaveSlotCount];
// Empty unless the last system-file read refused the file it found.
char g_system_refusal[96];
bool g_system_writes_held = false;

// Copies what fits, always terminated.
void CopyText(char* out, size_t size, const char* text) {
  // size must be at least 1, since size - 1 would wrap for 0. The limit also keeps a text without
  // a terminator from being read further than out can hold.
  const size_t length = strnlen(text, size - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kSaveSlotCount; }

// Slot, wait, buffer and description keep their old values; each sequence sets those it uses.
void Begin(StepFunction step) {
  g_seq.active = step;
  g_seq.step = 0;
}

void EnsureWorkBuffer() {
  if (g_seq.work == nullptr) g_seq.work = static_cast<uint8_t*>(std::malloc(kWorkBufferBytes));
}

// Adds one frame's factor; true once a second of frames has passed.
bool WaitedOneSecond() {
  // g_seq.wait must be 0 before the first call. With a factor of 1.0 and a target rate of 60, the
  // 60th call answers true.
  g_seq.wait += GetFrameFactor();
  return g_seq.wait >= static_cast<float>(GetTargetFrameRate());
}

// The window's choice after it closed: the slot, or -1 when none (a slot
// outside the fifty counts as none).
int ChosenSlot() {
  const SaveLoadWinHooks& win = GetSaveLoadWinHooks();
  if (!win.is_slot_chosen()) return -1;
  const int slot = win.get_chosen_slot();
  return ValidSlot(slot) ? slot : -1;
}

// "" for a label the text tables lack.
const char* Text(const char* label) {
  const char* text = GetSystemText(label, 0);
  return text != nullptr ? text : "";
}

// Appends within the description's 511 characters.
void Append(char* out, const char* line) {
  const size_t used = std::strlen(out);
  // At 511 characters only the terminator fits and the line is dropped; with some room left,
  // snprintf cuts the line to it.
  if (used + 1 >= kSaveDescriptionBytes) return;
  std::snprintf(out + used, kSaveDescriptionBytes - used, "%s", line);
}

// Reads a save file of exactly one block into `block`: false for a missing
// or broken file, or one whose block is not a whole block.
bool ReadWholeBlock(int index, void* block, SaveFileHeader* header) {
  char path[kFileNameBytes];
  if (!GetSaveFileName(index, path, sizeof path)) return false;
  SaveReadRequest read{path, block, kSaveBlockBytes, header, 0};
  // A file can be read without error and still hold a block of another length, so the header's
  // length is compared as well.
  return SaveFileRead(&read) == 0 && header->payloadLength == static_cast<uint32_t>(kSaveBlockBytes);
}

bool WriteBlock(int index, const void* block, const char* detail) {
  char path[kFileNameBytes];
  if (!GetSaveFileName(index, path, sizeof path)) return false;
  auto header = std::make_unique<SaveFileHeader>();
  // Fields not set below reach SaveFileWrite as zero; with a null detail, as for the system file,
  // the detail stays empty.
  std::memset(header.get(), 0, sizeof(SaveFileHeader));
  char title[kSaveNameBytes];
  FormatSaveTitle(title, sizeof title);
  std::snprintf(header->name, sizeof header->name, "%s", title);
  if (detail != nullptr) std::snprintf(header->detail, sizeof header->detail, "%s", detail);
  SaveWriteRequest write{path, block, kSaveBlockBytes, header.get()};
  return SaveFileWrite(&write) == 0;
}

// ----------------------------------------------------------- the sequences

// Steps 0 to 2 of both slot sequences: the fifty rows in the window, its
// closing, then the chosen slot (the wait starts, the slot is in use) and
// the step `next`; kSaveFailed when nothing was chosen.
int ChooseSlotStep(void (*open)(const SaveSlotRow* rows, int count), int next) {
  switch (g_seq.step) {
    case 0:
      // Has to come before open, which is handed the rows filled here.
      BuildSaveSlotList();
      open(g_rows, kSaveSlotCount);
      g_seq.step = 1;
      return kSaveRunning;
    case 1:
      if (GetSaveLoadWinHooks().is_closed()) g_seq.step = 2;
      return kSaveRunning;
    default: {
      const int slot = ChosenSlot();
      // A cancelled window gives the same answer as a failed write or read, so the caller cannot
      // tell them apart.
      if (slot < 0) return kSaveFailed;
      g_seq.wait = 0.0f;
      g_seq.slot = slot;
      SetSaveSlotIndex(slot);
      g_seq.step = next;
      return kSaveRunning;
    }
  }
}

int SaveGameStep() {
  switch (g_seq.step) {
    case 0:
    case 1:
    case 2: {
      const int result = ChooseSlotStep(GetSaveLoadWinHooks().open_save, 3);
      // The step becomes 3 only in the call where a slot was chosen. The description is thus built
      // once, and after g_seq.slot is set, which its first line prints.
      if (g_seq.step == 3) BuildSaveDescription();
      return result;
    }
    case 3:
      if (!WaitedOneSecond()) return kSaveRunning;
      g_seq.step = 4;
      // The write happens in the same call in which the wait ends.
      [[fallthrough]];
    case 4:
      if (!WriteBlock(g_seq.slot, GetGameDataBlock(), g_seq.description)) return kSaveFailed;
      g_seq.step = 8;
      return kSaveRunning;
    case 8:
    case 9:
      // The file is already written; steps 8 and 9 only let two calls pass before step 10 reports
      // success.
      ++g_seq.step;
      return kSaveRunning;
    case 10:
      return kSaveDone;
    default:
      return kSaveFailed;
  }
}

int LoadGameStep() {
  switch (g_seq.step) {
    case 0:
    case 1:
    case 2:
      // The load goes on at step 5; 3 and 4 are not steps of this sequence and would end in
      // kSaveFailed.
      return ChooseSlotStep(GetSaveLoadWinHooks().open_load, 5);
    case 5:
      if (WaitedOneSecond()) g_seq.step = 6;
      return kSaveRunning;
    case 6: {
      // The block in use stays as it was unless the whole file is good.
      auto block = std::make_unique<GameDataBlock>();
      auto header = std::make_unique<SaveFileHeader>();
      // The order matters: CheckGameBlock looks at the contents only once a whole block has been
      // read.
      if (!ReadWholeBlock(g_seq.slot, block.get(), header.get()) || !CheckGameBlock(block.get())) {
        return kSaveFailed;
      }
      std::memcpy(GetGameDataBlock(), block.get(), sizeof(GameDataBlock));
      g_seq.step = 7;
      return kSaveRunning;
    }
    case 7:
      g_seq.step = 8;
      return kSaveRunning;
    case 8:
      // Set again after step 6 replaced the game block, so the slot in use is the loaded one
      // whatever the copy brought.
      SetSaveSlotIndex(g_seq.slot);
      g_seq.step = 9;
      return kSaveRunning;
    case 9:
      g_seq.step = 10;
      return kSaveRunning;
    case 10:
      return kSaveDone;
    default:
      return kSaveFailed;
  }
}

int SaveSystemDataStep() {
  switch (g_seq.step) {
    case 0:
      g_seq.wait = 0.0f;
      g_seq.step = 3;
      return kSaveRunning;
    case 3:
      g_seq.step = 4;
      return kSaveRunning;
    case 4: {
      g_seq.slot = kSystemFileIndex;
      // Moved on before the tests, so a failure is answered once and a further call would answer
      // kSaveDone. Callers have to stop at the first answer other than kSaveRunning.
      g_seq.step = 10;
      // Fails before the file is touched, either for want of a buffer or because writes are held.
      if (g_seq.work == nullptr || g_system_writes_held) return kSaveFailed;
      // A copy, so the file holds the block as it was at this step.
      std::memcpy(g_seq.work, GetSystemDataBlock(), kSaveBlockBytes);
      return WriteBlock(kSystemFileIndex, g_seq.work, nullptr) ? kSaveRunning : kSaveFailed;
    }
    case 10:
      return kSaveDone;
    default:
      return kSaveFailed;
  }
}

int LoadSystemDataStep() {
  switch (g_seq.step) {
    case 0:
    case 1:
      ++g_seq.step;
      return kSaveRunning;
    case 2:
      g_seq.step = 5;
      return kSaveRunning;
    case 5: {
      g_seq.slot = kSystemFileIndex;
      char path[kFileNameBytes];
      // A missing file fails without a refusal text, which lets GetSystemFileRefusal tell it from
      // a file that was found and turned down.
      if (!GetSaveFileName(kSystemFileIndex, path, sizeof path) || !SaveFileExistsAt(path)) {
        return kSaveFailed;
      }
      g_seq.step = 6;
      return kSaveRunning;
    }
    case 6: {
      if (g_seq.work == nullptr) return kSaveFailed;
      auto header = std::make_unique<SaveFileHeader>();
      // The file is read into the work buffer, so the system block in use stays as it was if a
      // check below fails.
      auto* block = reinterpret_cast<SystemDataBlock*>(g_seq.work);
      char path[kFileNameBytes];
      GetSaveFileName(kSystemFileIndex, path, sizeof path);
      SaveReadRequest read{path, block, kSaveBlockBytes, header.get(), 0};
      if (SaveFileRead(&read) != 0) {
        std::snprintf(g_system_refusal, sizeof g_system_refusal,
                      "it is not a whole save file: its length disagrees with its header");
        return kSaveFailed;
      }
      if (header->payloadLength != static_cast<uint32_t>(kSaveBlockBytes)) {
        std::snprintf(g_system_refusal, sizeof g_system_refusal, "its block is %u bytes, not %d",
                      header->payloadLength, kSaveBlockBytes);
        return kSaveFailed;
      }
      // Taken before the check, so the message gives the file's own number even if the check
      // alters the block.
      const int32_t version = block->version;
      if (!CheckSystemBlock(block)) {
        std::snprintf(g_system_refusal, sizeof g_system_refusal, "its block version is %d, not %d", version,
                      kSaveBlockVersion);
        return kSaveFailed;
      }
      // Only the header of an accepted file is kept.
      g_headers[kSystemFileIndex] = *header;
      CopyIntoSystemBlock(block, kSaveBlockBytes);
      g_seq.step = 7;
      return kSaveRunning;
    }
    case 7:
      g_seq.step = 8;
      return kSaveRunning;
    case 8:
      return kSaveDone;
    default:
      return kSaveFailed;
  }
}

}  // namespace

void ClearSaveSlotRow(SaveSlotRow* row) {
  if (row == nullptr) return;
  std::memset(row, 0, sizeof *row);
  // The row counts as empty through exists = 0; the date column then reads NONE.
  std::snprintf(row->date, sizeof row->date, "NONE");
}

void InitSaveSystem() {
  // Freed first, because the fresh Sequencer below sets the pointer to null and the buffer would
  // be lost.
  std::free(g_seq.work);
  g_seq = Sequencer{};
  g_system_writes_held = false;
}

void BeginSaveGame() { Begin(&SaveGameStep); }

void BeginLoadGame() {
  // EndSaveLoad gives the area back, so a load that was begun must be ended even when it fails.
  GetGameMem()->ReserveArea(kSaveLoadArea, kSaveLoadAreaKind, kSaveLoadAreaBytes, kSaveLoadAreaAlignment);
  Begin(&LoadGameStep);
}

// Ignores the part number, as the whole block is written. A failed allocation shows up as
// kSaveFailed in step 4.
void BeginSaveSystemData(int) {
  EnsureWorkBuffer();
  Begin(&SaveSystemDataStep);
}

void BeginStartupLoad() {
  EnsureWorkBuffer();
  // Otherwise a refusal from an earlier load would still be reported after this one.
  g_system_refusal[0] = '\0';
  Begin(&LoadSystemDataStep);
}

// Stays in force until InitSaveSystem. Only the system file is held; saves into slots go on as
// usual.
void HoldSystemFileWrites() { g_system_writes_held = true; }

bool AreSystemFileWritesHeld() { return g_system_writes_held; }

const char* GetSystemFileRefusal() { return g_system_refusal[0] != '\0' ? g_system_refusal : nullptr; }

// With nothing begun the answer is kSaveDone, so a caller that polls does not wait for ever.
int RunSaveLoadStep() { return g_seq.active != nullptr ? g_seq.active() : kSaveDone; }

void EndSaveLoad() {
  // The slot and the description are left alone, so GetSaveDescription still answers after the
  // end.
  g_seq.active = nullptr;
  std::free(g_seq.work);
  g_seq.work = nullptr;
  // Releasing by name would add the area when it was never reserved.
  if (GetGameMem()->FindAreaIndex(kSaveLoadArea) >= 0) GetGameMem()->ReleaseArea(kSaveLoadArea);
}

bool GetSaveFileName(int index, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = '\0';
  int written = -1;
  if (index >= 0 && index < kSaveSlotCount) {
    // File numbers start at 1: slot 0 is zov_story01.dat and slot 9 is zov_story10.dat.
    written = std::snprintf(buffer, size, "savedata/zov_story%02d.dat", index + 1);
  } else if (index == kSystemFileIndex) {
    written = std::snprintf(buffer, size, "savedata/zov_sys01.dat");
  }
  // Catches an unknown index, where written is still -1, and a name that was cut; the buffer is
  // emptied so that no partial path gets used.
  if (written < 0 || static_cast<size_t>(written) >= size) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

int RemoveSaveLeftovers() {
  int removed = 0;
  for (int i = 0; i < kFileCount; ++i) {
    char path[kFileNameBytes];
    if (GetSaveFileName(i, path, sizeof path)) removed += SaveFileRemoveLeftovers(path);
  }
  return removed;
}

void ScanSaveSlots() {
  // Empties the system file's header too, and the request below covers the slots only, so that
  // entry stays empty until the system file is loaded again.
  std::memset(g_headers, 0, sizeof g_headers);
  char names[kFileCount][kFileNameBytes];
  const char* paths[kFileCount];
  for (int i = 0; i < kFileCount; ++i) {
    GetSaveFileName(i, names[i], sizeof names[i]);
    paths[i] = names[i];
    g_status[i] = -1;
  }
  int32_t results[kSaveSlotCount];
  SaveHeaderListRequest request{paths, g_headers, results, kSaveSlotCount};
  ReadSaveHeaders(&request);
  for (int i = 0; i < kSaveSlotCount; ++i) {
    // A file too broken to read still holds the slot: it shows with an
    // empty header, so the player can see it and write over or delete it.
    if (results[i] == 0 || SaveFileExistsAt(paths[i])) g_status[i] = 0;
    // Drops whatever a failed read left behind.
    if (results[i] != 0) std::memset(&g_headers[i], 0, sizeof g_headers[i]);
  }
}

void BuildSaveSlotList() {
  // Cleared before the scan results go in, so the row of a file deleted since then turns empty.
  for (SaveSlotRow& row : g_rows) ClearSaveSlotRow(&row);
  ScanSaveSlots();
  for (int i = 0; i < kSaveSlotCount; ++i) {
    SaveSlotRow& row = g_rows[i];
    if (g_status[i] != 0) continue;
    const SaveFileHeader& header = g_headers[i];
    row.exists = 1;
    // A slot whose file could not be read has an empty header and shows as 0/00/00.
    std::snprintf(row.date, sizeof row.date, "%d/%02d/%02d", header.year, header.month, header.day);
    CopyText(row.detail, sizeof row.detail, header.detail);
  }
  GetSaveLoadWinHooks().set_rows(g_rows);
}

const SaveSlotRow* GetSaveSlotRows() { return g_rows; }

bool AnySaveFileExists() {
  char path[kFileNameBytes];
  for (int i = 0; i < kSaveSlotCount; ++i) {
    // Asks only whether a file is there, so a broken one counts as well.
    if (GetSaveFileName(i, path, sizeof path) && SaveFileExistsAt(path)) return true;
  }
  return false;
}

// Answers from the last scan, not from the disk, and the pointer's text changes with the next
// scan.
const char* GetSaveSlotDetail(int slot) { return ValidSlot(slot) ? g_headers[slot].detail : ""; }

bool DeleteSaveFile(int slot) {
  char path[kFileNameBytes];
  if (!ValidSlot(slot) || !GetSaveFileName(slot, path, sizeof path)) return false;
  if (!SaveFileExistsAt(path)) return false;
  // The rows and headers in memory still show the file; BuildSaveSlotList has to run before the
  // list is right again.
  return SaveFileDelete(path) == 0;
}

void FormatSaveTitle(char* buffer, size_t size) {
  if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%s", "Quorvale");
}

// Needs g_seq.slot to be set already. Lines are added in order of display, so when space runs out
// the later ones are cut or lost.
void BuildSaveDescription() {
  char* out = g_seq.description;
  out[0] = '\0';
  char line[kLineBytes];

  std::snprintf(line, sizeof line, "Save Data  -%02d-\n", g_seq.slot + 1);
  Append(out, line);

  int seconds = 0, minutes = 0, hours = 0;
  SplitPlayTime(&seconds, &minutes, &hours);
  // A time of 1 hour, 2 minutes and 5 seconds reads 1:02:05.
  std::snprintf(line, sizeof line, "%s:%d:%02d:%02d", Text("SAVE_PLAYTIME"), hours, minutes, seconds);
  Append(out, line);

  int character = 0, level = 0;
  FindTopCharacter(&character, &level);
  char name_label[8];
  // Character 3 looks up the label n03; a label the tables lack leaves the name empty.
  std::snprintf(name_label, sizeof name_label, "n%02d", character);
  std::snprintf(line, sizeof line, "\n%s:%d%s%s%s", Text("SAVE_LEVEL"), level, Text("SAVE_NAME_ST"),
                Text(name_label), Text("SAVE_NAME_ED"));
  Append(out, line);

  std::snprintf(line, sizeof line, "\n%s:%.1f%%", Text("SAVE_QUEST"),
                static_cast<double>(GetQuestCompletionPercent()));
  Append(out, line);

  const int at_top = CountCharactersAtFloor50();
  // With no character there, the whole line is left out instead of showing 0.
  if (at_top > 0) {
    std::snprintf(line, sizeof line, "\n%s:%d%s", Text("SAVE_TOWER"), at_top, Text("SAVE_PEOPLE"));
    Append(out, line);
  }
}

const char* GetSaveDescription() { return g_seq.description; }
