// One mini-map frame at its fullest on the null device: the backdrop, the
// mask into the stencil, the field's picture, the 128 markers the stage's
// list holds at most and two players' arrows, over the test display package
// and a field package with the map, both made by the tests' writers and
// loaded from memory. Built with -DQV_BUILD_BENCHMARKS=ON; not run by the
// tests.
#include <benchmark/benchmark.h>

#include <vector>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "platform/gfx/null_device.h"
#include "stage/hud/mini_map.h"
#include "support/field_package_writer.h"
#include "support/hud_package_writer.h"
#include "support/mini_map_writer.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

// A package placed in its own holder and area, its objects built; false
// when it does not load.
bool Place(CCatAsset* cat, const char* area, const std::vector<uint8_t>& bytes) {
  CGameMem* mem = GetGameMem();
  mem->AddArea(area);
  mem->ReserveMain(area, 0x200000, 16);
  cat->Init();
  if (!cat->MakeBuff(1)) return false;
  CatAssetInfo* slot = cat->FindSlot(area);
  if (!CatLoadFromMemory(slot, mem->FindArea(area), area, bytes.data(), bytes.size(), nullptr)) return false;
  BuildCatObjects(slot);
  return true;
}

void BM_MiniMapFrame(benchmark::State& state) {
  qv::gfx::NullAdapter adapter;
  InitMemoryArena();
  SetGfxAdapter(&adapter);
  SetScreenSize(960, 544);
  SetDefaultShaderParams();
  SystemInit();
  GetGameMem()->Init();
  ClearCatShareTable();
  SetCatObjectHooks(RendererCatObjectHooks());
  {
    const std::vector<uint8_t> hud = qv::test::BuildHudPackage(qv::test::TestHudPackagePlan());
    qv::test::FieldPackagePlan plan;
    plan.texture_packs.push_back(qv::test::CatEntry::Bytes(
        "maptex", qv::test::BuildMapPicture(qv::test::kTestMapPictureSize, qv::test::kTestMapQuadrants)));
    plan.raw.push_back(
        qv::test::CatEntry::Bytes("mapbin", qv::test::BuildMapRecord(-1000, -1000, 1000, 1000, 1)));
    const std::vector<uint8_t> field = qv::test::BuildFieldPackage(plan);
    CCatAsset hud_cat, field_cat;
    if (!Place(&hud_cat, "BENCH_HUD", hud) || !Place(&field_cat, "BENCH_FIELD", field)) {
      state.SkipWithError("the packages did not load");
    } else {
      static ActUiCtrl::CMiniMap map;
      map.Init();
      const CatAssetInfo* slot = hud_cat.FindSlot("BENCH_HUD");
      map.BindTextures(GetCatTexture(slot, "MAP_UI00", 0), GetCatTexture(slot, "MAP_UI01", 0));
      map.Layout();
      map.BindFieldMap(field_cat.FindSlot("BENCH_FIELD"));
      ResetStageState();
      for (int i = 0; i < kStageMarkerCapacity; ++i) {
        AddStageMarker(i % 8, Float4{static_cast<float>(i % 16) * 50.0f - 400.0f, 0.0f,
                                     static_cast<float>(i / 16) * 50.0f - 200.0f, 1.0f});
      }
      AddFocusEntry(Float4{10.0f, 0.0f, 20.0f, 1.0f}, 0, 0.5f);
      AddFocusEntry(Float4{-30.0f, 0.0f, 40.0f, 1.0f}, 1, 2.0f);
      float x = 0.0f;
      for (auto _ : state) {
        SetStageFocusPoint(Float4{x, 0.0f, 0.0f, 1.0f});
        map.Draw();
        x = x > 100.0f ? 0.0f : x + 1.0f;
        benchmark::DoNotOptimize(map.GetFocus());
      }
      state.SetItemsProcessed(state.iterations() * (kStageMarkerCapacity + 2));
      map.Release();
    }
    hud_cat.Release();
    field_cat.Release();
  }
  GetGameMem()->Release();
  SetCatObjectHooks({});
  SystemTerm();
  SetGfxAdapter(nullptr);
  FreeMemoryArena();
}
BENCHMARK(BM_MiniMapFrame);

}  // namespace
