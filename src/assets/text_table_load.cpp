// The boot loads of the text file and the subtitle pack.
#include <cstdint>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/subtitle_table.h"
#include "assets/text_table.h"
#include "system/memory/game_mem.h"

namespace {

// The memory belongs to the "JIMAKU_TEXT" area; null until LoadSubtitleText has allocated it.
uint8_t* g_subtitleBlock = nullptr;
uint32_t g_subtitleSize = 0;

}  // namespace

bool LoadGameText(CTask* task) {
  const FileNameEntry* entry = FindFilePath("TEXT", "GAME", nullptr, nullptr, 0);
  CatAssetInfo* slot = TextAsset()->FindSlot("TEXT");
  CGameMem* mem = GetGameMem();
  // The area has to exist before AttachTextAdditionBlocks allocates from it and before the load
  // receives it. It is set up even when the file is not listed.
  mem->AddArea("GAME_TEXT");
  mem->ReserveMain("GAME_TEXT", kGameTextAreaBytes, 16);
  AttachTextAdditionBlocks();
  return entry != nullptr && slot != nullptr &&
         RequestCatLoadTask(task, entry, slot, mem->FindArea("GAME_TEXT"), nullptr);
}

bool IsGameTextLoaded() { return IsCatSlotLoaded(TextAsset()->FindSlot("TEXT")); }

bool LoadSubtitleText(CTask* task) {
  CGameMem* mem = GetGameMem();
  mem->AddArea("JIMAKU_TEXT");
  mem->ReserveMain("JIMAKU_TEXT", kSubtitleBytes, 16);
  g_subtitleBlock = static_cast<uint8_t*>(mem->AllocInArea("JIMAKU_TEXT", kSubtitleBytes, kMemKindGeneral));
  // Cleared before the request, so that a load that never starts leaves 0 and RegisterSubtitleText
  // returns false.
  g_subtitleSize = 0;
  const FileNameEntry* entry = FindFilePath("TEXT", "JIMAKU", nullptr, nullptr, 0);
  return entry != nullptr && g_subtitleBlock != nullptr &&
         RequestFileLoad(task, entry->path, g_subtitleBlock, kSubtitleBytes, &g_subtitleSize);
}

bool RegisterSubtitleText() {
  // Load is called even with a null block or size 0; the result below depends on those two values,
  // not on Load.
  CTextPackTable::Load(GetSubtitleTable(), g_subtitleBlock, g_subtitleSize);
  return g_subtitleBlock != nullptr && g_subtitleSize > 0;
}
