#pragma once
// What the character fuzz targets share: the null device, the memory map,
// the renderer's cat object builders and a game-memory area, and the input
// bound as a packed asset file under one or more labels.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "fuzz/null_device_rig.h"
#include "graphics/cat_objects.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"

inline bool SetupCharaFuzz(const char* area, int32_t bytes) {
  static NullDeviceRig rig;
  if (!SetupMemoryMap()) return false;
  SetCatObjectHooks(RendererCatObjectHooks());
  GetGameMem()->Init();
  for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
    GetGameMem()->ReserveArea(area, kind, bytes, 16);
  }
  return true;
}

// `cat` made anew with one slot per label, each holding the input with its
// objects built; false when a label's copy does not load.
inline bool LoadFuzzCat(CCatAsset* cat, const char* area, const uint8_t* data, size_t size,
                        std::initializer_list<const char*> labels) {
  ClearCatShareTable();
  cat->Init();
  if (!cat->MakeBuff(static_cast<int>(labels.size()))) return false;
  for (const char* label : labels) {
    CatAssetInfo* slot = cat->FindSlot(label);
    if (slot == nullptr ||
        !CatLoadFromMemory(slot, GetGameMem()->FindArea(area), label, data, size, nullptr)) {
      return false;
    }
    BuildCatObjects(slot);
  }
  return true;
}
