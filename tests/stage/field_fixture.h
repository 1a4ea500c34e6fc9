#pragma once
// A field controller over field packages from the package writer, loaded
// into its "FIELD" slot the way the loader leaves them and built: the
// arena, the named areas, the cast pools, the renderer's cat object
// builders and a touch-polygon store of 32 slots. The device is the
// caller's (the null device or the GL one).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "graphics/cat_objects.h"
#include "stage/field/field.h"
#include "stage/field/stage_field.h"
#include "stage/field/touch_poly_store.h"
#include "support/field_package_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"

namespace qv::test {

class FieldRig {
 public:
  void SetUp() {
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    ASSERT_TRUE(GetTouchPolyStore()->Create(32));
    field.Init();
  }
  void TearDown() {
    field.Release();
    GetTouchPolyStore()->Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
  }

  // Loads the package into the "FIELD" slot and builds the field.
  void Build(const FieldPackagePlan& plan) {
    bytes_ = BuildFieldPackage(plan);
    const char* why = nullptr;
    ASSERT_TRUE(CatLoadFromMemory(field.GetFieldChunk(), GetGameMem()->FindArea("FIELD_MEM"),
                                  "field/test01.cat", bytes_.data(), bytes_.size(), &why))
        << (why != nullptr ? why : "");
    field.Build(nullptr, 0);
  }

  CFieldCtrl field;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace qv::test
