/*
 * Loads the table in two steps that share g_load. LoadPointerRects resets it, takes the memory and
 * queues the read, which is given the address of g_load.size. OnPointerRectsLoaded must run after
 * that load ends; it hands buffer and size to the pointer first and judges the file afterwards, so
 * even a file with a fault becomes the table.
 */
#include "ui/pointer_rects_load.h"

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "ui/pointer.h"

namespace {

// Written by the load (main frame thread) and read when it is done.
struct PointerRectsLoad {
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  bool listed = false;
} g_load;

}  // namespace

bool LoadPointerRects(CTask* task) {
  // Drops what an earlier call left, so an early return below leaves size 0.
  g_load = PointerRectsLoad{};
  CGameMem* mem = GetGameMem();
  mem->AddArea(kPointerRectArea);
  mem->ReserveMain(kPointerRectArea, kPointerRectBytes, 16);
  g_load.buffer =
      static_cast<uint8_t*>(mem->AllocInArea(kPointerRectArea, kPointerRectBytes, kMemKindGeneral));
  const FileNameEntry* entry = FindFilePath("MENU", "RECT", nullptr, nullptr, 0);
  g_load.listed = entry != nullptr;
  if (entry == nullptr || g_load.buffer == nullptr) return false;
  return RequestFileLoad(task, entry->path, g_load.buffer, kPointerRectBytes, &g_load.size);
}

bool OnPointerRectsLoaded(CTask*, const char** why) {
  GetPointerState().SetTable(g_load.buffer, g_load.size);
  const char* fault = nullptr;
  if (!g_load.listed) {
    // A file that is not listed is no fault: *why becomes null, yet the answer is still false.
    fault = nullptr;
  } else if (g_load.buffer == nullptr || g_load.size == 0) {
    fault = "the file cannot be read, is empty or is larger than 65536 bytes";
  } else if (const char* head = CatHeadError(g_load.buffer, g_load.size, g_load.size)) {
    fault = head;
  } else if (GetPackageEntryCount(g_load.buffer, g_load.size) == 0) {
    fault = "the file holds no screens";
  }
  if (why != nullptr) *why = fault;
  return g_load.listed && fault == nullptr;
}
