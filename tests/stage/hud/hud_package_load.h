#pragma once
// Places a built display package in the display's asset from memory, as the
// stage's loader would: the package area reserved, the asset's one slot made
// and the package loaded into it. The caller has added (or released) the
// area and keeps the bytes alive while the display uses them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/cat_asset.h"
#include "stage/hud/act_ui_ctrl.h"
#include "system/memory/game_mem.h"

namespace qv::test {

inline ::testing::AssertionResult PlaceHudPackage(const std::vector<uint8_t>& package) {
  CGameMem* mem = GetGameMem();
  mem->ReserveMain(ActUiCtrl::kPackageArea, ActUiCtrl::kPackageAreaBytes, 16);
  CCatAsset* cat = ActUiCtrl::GetPackage();
  cat->Init();
  if (!cat->MakeBuff(1)) return ::testing::AssertionFailure() << "the display's asset made no slot";
  const char* why = nullptr;
  if (!CatLoadFromMemory(cat->FindSlot(ActUiCtrl::kPackageLabel), mem->FindArea(ActUiCtrl::kPackageArea),
                         "ui/action.cat", package.data(), package.size(), &why)) {
    return ::testing::AssertionFailure() << (why != nullptr ? why : "the package did not load");
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qv::test
