/*
 * Walks the content packs as a small state machine inside a task: the step sits in the task's work
 * value, the counters in its user data. Each update does one piece of work and returns, so the
 * frame goes on while the packs come in. The ids come first, because their file lists fill the
 * database from which the "DLCADDTEXT" packages are then counted. Those packages share one slot,
 * so each is requested, waited for, added and released before the next. Costume rows pass through
 * a single function that also records them outside the task.
 */
#include "flow/content_scan.h"

#include <cstdio>
#include <cstring>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "chara/data/chara_tables.h"
#include "flow/boot.h"
#include "game/save/content_packs.h"
#include "system/files/app_paths.h"
#include "system/files/file_io.h"
#include "system/memory/game_mem.h"
#include "system/task.h"

namespace {

enum Step : uint32_t { kIds = 0, kAddTextNext, kAddTextWait, kSignal };

// Text kinds for AddTextEntries: "ADDTEXT" blocks go in under the first, "ADDTEXT2" blocks under
// the second.
constexpr int kAddTextKind = 7;
constexpr int kAddText2Kind = 14;

struct ScanState {
  int id_number;
  int add_text_count;
  int add_text_index;
};
// State() casts the task's raw user data to this struct, so a larger one would write past the end
// of it.
static_assert(sizeof(ScanState) <= kTaskUserDataSize);

ScanState* State(CTask* task) { return static_cast<ScanState*>(TaskGetUserData(task)); }

PackCostumeRows g_costume_rows{};

// The one place the pack's costume rows go.
void AppendPackCostumes(const uint8_t* data, int32_t size) {
  g_costume_rows.data = data;
  g_costume_rows.size = size;
  ++g_costume_rows.appended;
  AppendCostumeTable(data, size);
}

// Reads the whole file into the file-name read buffer; false when it is
// missing, unreadable or larger than the buffer.
bool ReadIntoFileDbBuffer(const char* path, size_t* size_out) {
  if (!FileExists(path)) return false;
  const int slot = CFileIO::OpenRead(path);
  if (slot < 0) return false;
  const int32_t size = CFileIO::GetSize(slot);
  int32_t capacity = 0;
  void* buffer = FileDbReadBuffer(&capacity);
  // ReadWhole is given no length, so the size has to be checked against the buffer before it runs.
  // An empty file passes with size 0.
  const bool read =
      buffer != nullptr && size >= 0 && size <= capacity && CFileIO::ReadWhole(slot, buffer) == 0;
  CFileIO::Close(slot);
  if (read) *size_out = static_cast<size_t>(size);
  return read;
}

// The ".fnm" goes in before the ".ifo" is looked for, and a missing or refused ".ifo" does not
// take its entries out again. Every ".ifo" is read into the same buffer, over the one before.
void ScanOneId(int n) {
  char id[kContentPackIdBytes];
  if (!FormatContentPackId(n, id, sizeof id)) return;
  FileDbLoadContentPack(id);
  char path[kFolderSize * 2];
  size_t size = 0;
  if (FormatContentPackPath(id, "ifo", path, sizeof path) && ReadIntoFileDbBuffer(path, &size)) {
    const auto* data = static_cast<const uint8_t*>(FileDbReadBuffer(nullptr));
    if (const char* why = ApplyContentPackInfo(id, data, size)) {
      std::fprintf(stderr, "quorvale: content pack %s skipped: %s: %s\n", id, path, why);
    }
  }
}

void AddPackData(CatAssetInfo* slot) {
  BuildCatObjects(slot);
  int32_t size = 0;
  for (int i = 0, n = CountCatData(slot, "ADDTEXT"); i < n; ++i) {
    if (const uint8_t* block = GetCatData(slot, "ADDTEXT", i, &size))
      AddTextEntries(kAddTextKind, block, size);
  }
  for (int i = 0, n = CountCatData(slot, "ADDTEXT2"); i < n; ++i) {
    if (const uint8_t* block = GetCatData(slot, "ADDTEXT2", i, &size))
      AddTextEntries(kAddText2Kind, block, size);
  }
  for (int i = 0, n = CountCatData(slot, "EQUIP_COS"); i < n; ++i) {
    if (const uint8_t* rows = GetCatData(slot, "EQUIP_COS", i, &size)) AppendPackCostumes(rows, size);
  }
}

void ScanEnd(CTask*) { FileDbFreeReadBuffer(); }

}  // namespace

PackCostumeRows GetPackCostumeRows() { return g_costume_rows; }
void ResetPackCostumeRows() { g_costume_rows = PackCostumeRows{}; }

void ScanContentPacks(CTask* task) {
  ScanState* s = State(task);
  // The first update zeroes the counters. The end callback is set before any file is read, so the
  // read buffer goes back when the task ends.
  if (TaskGetFrameCount(task) == 0) {
    *s = ScanState{};
    TaskSetParam(task, kIds);
    TaskSetOnEnd(task, &ScanEnd);
  }
  switch (TaskGetParam(task)) {
    case kIds:
      ScanOneId(s->id_number);
      // Ids start at 0: with 32 of them, the update that scans id 31 raises the number to 32 and
      // leaves this step. Only now is the package list complete enough to count; with no package
      // the scan goes straight to its signal.
      if (++s->id_number >= kContentPackIdCount) {
        s->add_text_count = FileDbCountByNames("DLCADDTEXT", nullptr, nullptr, nullptr);
        s->add_text_index = 0;
        TaskSetParam(task, s->add_text_count > 0 ? kAddTextNext : kSignal);
      }
      break;
    case kAddTextNext: {
      if (s->add_text_index >= s->add_text_count) {
        TaskSetParam(task, kSignal);
        break;
      }
      const FileNameEntry* entry = FileDbEntryByName("DLCADDTEXT", s->add_text_index);
      GameMemArea* area = nullptr;
      CatAssetInfo* slot = GetDlcDevelopSlot(&area);
      if (entry == nullptr || slot == nullptr) {
        // The index moves on here too, otherwise an entry that cannot be loaded would be tried
        // again forever.
        ++s->add_text_index;
        break;
      }
      // Without a free task record the request is made again next frame.
      if (RequestCatLoadTask(task, entry, slot, area, nullptr)) TaskSetParam(task, kAddTextWait);
      break;
    }
    case kAddTextWait: {
      if (TaskGetSignal(task) == 0) break;
      TaskClearSignal(task);
      CatAssetInfo* slot = GetDlcDevelopSlot(nullptr);
      // A package that failed to load adds nothing, yet its slot is still released, since the next
      // package is loaded into the same one.
      if (slot != nullptr && IsCatSlotLoaded(slot)) AddPackData(slot);
      if (slot != nullptr) ReleaseCatSlotData(slot, false);
      ++s->add_text_index;
      TaskSetParam(task, kAddTextNext);
      break;
    }
    case kSignal:
      TaskSignalParent(task, 1);
      TaskKill(task);
      break;
    default:
      break;
  }
}
