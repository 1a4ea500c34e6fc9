#pragma once
// The set-up the interface tests share around their packages: cast objects
// built through the renderer's hooks over a fresh game memory, work areas
// of every kind a package takes, and a package loaded into a slot with its
// objects built.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/cat_asset.h"
#include "graphics/cat_objects.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace qv::test {

// The game memory fresh and the share table empty, so that no object of an
// earlier test is found again.
inline void StartUiCatObjects() {
  SetCatObjectHooks(RendererCatObjectHooks());
  GetGameMem()->Init();
  ClearCatShareTable();
}

inline void StopUiCatObjects() {
  GetGameMem()->Release();
  SetCatObjectHooks({});
}

// A megabyte of each kind a package's objects take, under one name.
inline void ReserveUiArea(const char* name) {
  for (uint32_t kind : {kMemKindGeneral, kMemKindModel, kMemKindTexture}) {
    GetGameMem()->ReserveArea(name, kind, 1 << 20, 16);
  }
}

// Loads the package into the slot from the named area's memory and builds
// its objects; the bytes must outlive the slot's use.
inline void LoadUiPackage(CatAssetInfo* slot, const char* area, const char* path,
                          const std::vector<uint8_t>& bytes) {
  ASSERT_NE(slot, nullptr);
  const char* error = nullptr;
  ASSERT_TRUE(CatLoadFromMemory(slot, GetGameMem()->FindArea(area), path, bytes.data(), bytes.size(), &error))
      << (error != nullptr ? error : "");
  ASSERT_TRUE(BuildCatObjects(slot));
}

}  // namespace qv::test
