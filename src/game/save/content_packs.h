#pragma once
// Downloadable-content packs: folders "ACTIONQUORVALE00".."1F" of the
// content folder. The registry holds one entry per pack record of the
// packs found this run (their notice texts); the handled-pack list of the
// system block remembers which notices the installation has shown. The
// ".ifo" reader checks the file against its size before anything is used.
// The scan itself is a task of the game flow; the title starts it through
// the callback registered here.
//
// Threads: main thread only (task updates).
#include <cstddef>
#include <cstdint>

#include "system/task.h"

inline constexpr int kContentPackIdCount = 32;
inline constexpr int kContentPackRegistryCapacity = 100;
inline constexpr int kContentPackTextBytes = 256;
inline constexpr int kContentPackIdBytes = 20;
inline constexpr uint32_t kContentPackInfoHeaderBytes = 16;

struct ContentPackEntry {
  char text[kContentPackTextBytes];  // notice text, at most 255 characters
  char id[kContentPackIdBytes];      // pack id, at most 19 characters
  uint32_t id_hash;
};
static_assert(sizeof(ContentPackEntry) == 280);

// "ACTIONQUORVALE%02X" of n into out (at least 17 bytes); false for n
// outside 0..31.
bool FormatContentPackId(int n, char* out, size_t size);
// "%s%s/%s.<ext>" of the content folder, the id and the id; false when it
// does not fit.
bool FormatContentPackPath(const char* id, const char* ext, char* out, size_t size);

// Registry. Texts and ids are cut to 255 and 19 characters; a full
// registry (100) drops further packs; a null id or text registers nothing.
void RegisterContentPack(const char* id, const char* text);
bool IsContentPackRegistered(uint32_t id_hash);  // false for 0
int ContentPackCount();
const ContentPackEntry* ContentPackAt(int i);
// Emptied by ResetSystemData.
void ClearContentPackRegistry();

// Handled list of the system block (at most 200 hashes).
bool IsContentPackHandled(uint32_t hash);  // true for 0
// Appends a nonzero hash not yet listed; nothing once 200 are listed.
void MarkContentPackHandled(uint32_t hash);
// The first registered entry not yet handled, marked handled before it is
// returned; null when none is left.
const ContentPackEntry* TakeNextNewContentPack();

// The ".ifo" file: F, SF, P, SP (uint32 LE) then F flag records of SF
// bytes and P pack records of SP bytes, each beginning with a text.
struct ContentPackInfo {
  uint32_t flag_count, flag_size, pack_count, pack_size;
  const uint8_t* data;
  size_t size;
};
// Null when the file is sound (info filled), else the check it fails.
const char* ReadContentPackInfo(const uint8_t* data, size_t size, ContentPackInfo* info);
// Text of flag record i or pack record i, cut at its record's end into out
// (bytes of out; at least 1). Empty for an index out of range.
void ContentPackFlagName(const ContentPackInfo& info, uint32_t i, char* out, size_t size);
void ContentPackRecordText(const ContentPackInfo& info, uint32_t i, char* out, size_t size);
// Checks the file, then sets every named flag to 1 and registers every
// pack record under id. A file that fails sets and registers nothing, and
// its failed check is returned.
const char* ApplyContentPackInfo(const char* id, const uint8_t* data, size_t size);

// The scan task's update (the game flow registers it; null until then):
// the title starts it as its child, once per program run.
void SetContentPackScanTask(TaskCallback update);
TaskCallback GetContentPackScanTask();
