// The field objects' per-frame work over 128 shown objects of one model
// (the field package writer's quad with a wall chunk, on the null device):
// the controller's update, the events' two passes, and a wall sweep of the
// world-collision walk over them. Built with -DQV_BUILD_BENCHMARKS=ON; not
// run by the tests.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "cast/cast_ctrl.h"
#include "cast/sweep_query.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "platform/gfx/null_device.h"
#include "stage/ai/enemy_manager.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage/field/touch_poly_store.h"
#include "stage/stage_hooks.h"
#include "support/field_package_writer.h"
#include "support/stage_layout_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

constexpr int kObjects = 128;
// Kept at namespace scope because the stage hook below is a lambda without captures and has no
// other way to reach the slot. Each ObjectStage sets it anew, and it is valid only while that
// stage's act_ is.
CatAssetInfo* g_slot = nullptr;

// The stage as far as the objects need it, built once per benchmark.
class ObjectStage {
 public:
  // The order matters: the arena comes before everything that allocates, the adapter is set before
  // the device starts, and the memory map is set up before the game memory. The package is loaded
  // and its objects built before the layout that names its model is turned into field objects.
  ObjectStage() {
    InitMemoryArena();
    SetGfxAdapter(&adapter_);
    SetScreenSize(64, 36);
    SetMainTargetFormat(0);
    SetDefaultShaderParams();
    SystemInit();
    SetupMemoryMap();
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    GetTouchPolyStore()->Create(32);
    field_.Init();
    act_.Init();
    act_.MakeBuff(1);
    g_slot = act_.FindSlot("BOOTSTRAP");
    StageHooks hooks;
    hooks.act_slot = [] { return g_slot; };
    SetStageHooks(hooks);
    // Room for 256 entries, two for each object.
    GetCastList(0)->Create(kObjects * 2, nullptr, 0);

    qv::test::FieldPackagePlan plan;
    qv::test::FieldModelPlan crate;
    crate.name = "crate";
    plan.models = {crate};
    qv::test::TouchChunkPlan wall;
    wall.origin_x = wall.origin_z = -200.0f;
    wall.columns = wall.rows = 4;
    // Two triangles share the diagonal from (0, 0, -100) to (0, 300, 100) and form an upright wall
    // at x = 0, 200 wide in z and 300 high. Both are wound the same way, with the cross product of
    // their edges pointing to -x, the side the wall sweep starts from.
    wall.polygons.push_back({{{0, 0, -100}, {0, 300, 100}, {0, 300, -100}}, 0x20000000u, {}});
    wall.polygons.push_back({{{0, 0, -100}, {0, 0, 100}, {0, 300, 100}}, 0x20000000u, {}});
    plan.chunks = {{"crate_w", wall}};
    package_ = qv::test::BuildFieldPackage(plan);
    CatLoadFromMemory(g_slot, GetGameMem()->FindArea("BOOTSTRAP_ACT"), "act.cat", package_.data(),
                      package_.size(), nullptr);
    BuildCatObjects(g_slot);

    // A row of boxes 20 apart along x, every one within reach of x = 0.
    std::vector<qv::test::StageLayoutRecordPlan> records;
    // Sixteen objects to a row and eight rows: object 127 stands at x = 15 * 20 = 300 and z = 7 *
    // 20 = 140.
    for (int i = 0; i < kObjects; ++i) {
      qv::test::StageLayoutRecordPlan r;
      r.name = "crate";
      r.position = {static_cast<float>(i % 16) * 20.0f, 0.0f, static_cast<float>(i / 16) * 20.0f};
      r.sections = {qv::test::BoxSection({400.0f, 300.0f, 400.0f}),
                    qv::test::EndOutSection({2, "", -1, 1000, 0})};
      records.push_back(r);
    }
    block_ = qv::test::BuildLayoutBlock(records);
    events_.Init();
    EventStageRecord record;
    record.enemies = &enemies_;
    events_.Load(record, 0);
    objects_.Init();
    objects_.Build(FieldObjectBuildRecord{block_.data(), block_.size(), nullptr, nullptr, &field_});
    // Runs the appear pass once during set-up, with the lead at the origin, so the first measured
    // iteration does not start from objects that have never been through it.
    objects_.UpdateAppear(&lead_, &events_);
  }
  // Objects and events go first, since they were built on the field, the slot and the cast list.
  // The hooks are reset once the slot's owner is released, the device ends before its adapter is
  // withdrawn, and the arena is freed last.
  ~ObjectStage() {
    objects_.Release();
    events_.Release();
    GetCastList(0)->Release();
    field_.Release();
    act_.Release();
    SetStageHooks(StageHooks{});
    GetTouchPolyStore()->Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    SystemTerm();
    SetGfxAdapter(nullptr);
    FreeMemoryArena();
  }

  // Handed over by address, so it has to outlive the device; the destructor body withdraws it
  // before members are destroyed.
  qv::gfx::NullAdapter adapter_;
  CFieldCtrl field_;
  CCatAsset act_;
  EnemyManager enemies_;
  CEventCtrl events_;
  CFieldObjectCtrl objects_;
  Float4 lead_{0.0f, 0.0f, 0.0f, 0.0f};
  // The package and the layout block are passed on as pointer and size. As members they stay in
  // place for as long as the objects made from them.
  std::vector<uint8_t> package_;
  std::vector<uint8_t> block_;
};

void BM_ObjectFrame(benchmark::State& state) {
  // Too large for the stack.
  const auto owned = std::make_unique<ObjectStage>();
  ObjectStage& stage = *owned;
  for (auto _ : state) {
    // Empties the list so that each iteration begins alike; entries carried over would add up
    // against its fixed capacity of 256.
    GetCastList(0)->ClearList();
    stage.objects_.Update(1.0f);
    stage.objects_.UpdateEnd(&stage.lead_, &stage.events_);
    stage.objects_.UpdateAppear(&stage.lead_, &stage.events_);
    benchmark::DoNotOptimize(GetCastList(0)->GetListCount());
  }
  // Reports how many objects were really built, so a result can be checked against the expected
  // 128.
  state.counters["objects"] = stage.objects_.GetBuiltCount();
}
BENCHMARK(BM_ObjectFrame);

void BM_ObjectWallSweep(benchmark::State& state) {
  const auto owned = std::make_unique<ObjectStage>();
  ObjectStage& stage = *owned;
  SweepQuery move;
  move.Clear();
  // Runs along x at height 50 and z = 0, straight through the wall of the object at the origin.
  // There it meets the second triangle, which spans heights 0 to 150 at z = 0. Walls of the
  // objects at x = 20 to 100 lie on the path too.
  const Float4 from{-100.0f, 50.0f, 0.0f, 0.0f}, to{100.0f, 50.0f, 0.0f, 0.0f};
  for (auto _ : state) {
    // A new hit for each sweep, so a result found in one iteration cannot affect the next.
    CollisionHit hit;
    stage.objects_.HitObjects(&hit, from, to, from, kTouchWalls, &move, 0, nullptr, false);
    benchmark::DoNotOptimize(hit.bHit);
  }
}
BENCHMARK(BM_ObjectWallSweep);

}  // namespace
