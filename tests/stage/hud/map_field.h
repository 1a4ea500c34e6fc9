#pragma once
// A field package for the mini map, placed from memory in a package holder
// of its own (one slot, its own memory area) with its objects built, as the
// stage's field has it when the display binds the map. Plans with or
// without the map picture and with any map record bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "assets/cat_asset.h"
#include "support/field_package_writer.h"
#include "support/mini_map_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"

namespace qv::test {

// The map picture (when `picture`) and the record bytes (when given).
inline std::vector<uint8_t> BuildMapField(bool picture, const std::optional<std::vector<uint8_t>>& record) {
  FieldPackagePlan plan;
  plan.textures = {{"other", 0xFF808080u}};
  if (picture)
    plan.texture_packs.push_back(
        CatEntry::Bytes("maptex", BuildMapPicture(kTestMapPictureSize, kTestMapQuadrants)));
  if (record) plan.raw.push_back(CatEntry::Bytes("mapbin", *record));
  return BuildFieldPackage(plan);
}

inline std::vector<uint8_t> TestMapRecord(float scale = kTestMapScale) {
  return BuildMapRecord(kTestMapOrigin, kTestMapOrigin, kTestMapEnd, kTestMapEnd, scale);
}

class MapField {
 public:
  static constexpr const char* kLabel = "FIELD";

  // Each holder takes a memory area of its own name.
  explicit MapField(const char* area = "MAP_TEST_FIELD") : area_(area) {}
  ~MapField() { Release(); }

  ::testing::AssertionResult Load(std::vector<uint8_t> bytes) {
    Release();
    bytes_ = std::move(bytes);
    CGameMem* mem = GetGameMem();
    mem->AddArea(area_);
    mem->ReserveMain(area_, 0x100000, 16);
    cat_.Init();
    if (!cat_.MakeBuff(1)) return ::testing::AssertionFailure() << "no slot";
    loaded_ = true;
    const char* why = nullptr;
    if (!CatLoadFromMemory(cat_.FindSlot(kLabel), mem->FindArea(area_), "field/map.cat", bytes_.data(),
                           bytes_.size(), &why)) {
      return ::testing::AssertionFailure() << (why != nullptr ? why : "the field did not load");
    }
    BuildCatObjects(slot());
    return ::testing::AssertionSuccess();
  }

  CatAssetInfo* slot() { return loaded_ ? cat_.FindSlot(kLabel) : nullptr; }

  void Release() {
    if (!loaded_) return;
    cat_.Release();
    GetGameMem()->ReleaseArea(area_);
    loaded_ = false;
  }

 private:
  const char* area_;
  CCatAsset cat_;
  std::vector<uint8_t> bytes_;
  bool loaded_ = false;
};

}  // namespace qv::test
