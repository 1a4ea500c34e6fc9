#include "ui/pointer_rects_load.h"

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "system/game_mem.h"
#include "system/memory.h"
#include "ui/pointer.h"

namespace {

// Written by the load (main frame thread) and read when it is done.
struct PointerRectsLoad {
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
} g_load;

}  // namespace

bool LoadPointerRects(CTask* task) {
  g_load = PointerRectsLoad{};
  CGameMem* mem = GetGameMem();
  mem->AddArea(kPointerRectArea);
  mem->ReserveMain(kPointerRectArea, kPointerRectBytes, 16);
  g_load.buffer =
      static_cast<uint8_t*>(mem->AllocInArea(kPointerRectArea, kPointerRectBytes, kMemKindGeneral));
  const FileNameEntry* entry = FindFilePath("MENU", "RECT", nullptr, nullptr, 0);
  if (entry == nullptr || g_load.buffer == nullptr) return false;
  return RequestFileLoad(task, entry->path, g_load.buffer, kPointerRectBytes, &g_load.size);
}

bool OnPointerRectsLoaded(CTask*) {
  GetPointerState().SetTable(g_load.buffer, g_load.size);
  return g_load.buffer != nullptr && g_load.size > 0;
}
