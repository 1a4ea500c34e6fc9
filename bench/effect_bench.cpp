// One update and one draw pass of an effect instance whose FxQuadA emitter
// keeps about 10,000 particles alive (looping continuous emission of 100
// per time unit living 100 units; moving, turning and growing quads): first
// without a texture, then with one texture layer animated by a timed 4 x 4
// split, a moving and turning texture offset, and colour and alpha curves;
// then with a directional force (integrated per update) and drag; then 100
// quads under each of 100 group particles; an FxPoint emitter of as many
// moving, growing points with colour and alpha curves; and FxQuadB emitters
// of three free angles and of the travel direction with a texture layer and
// corner colours; 100 trails of 100 points, plain and subdivided; and an
// FxModel emitter of about 5,000 model particles in the emitter frame with
// one animated texture layer; 100 model nodes, each one whole model; and a
// set of 16,384 particles simulated on the null graphics device.
// Reports particles simulated and written per millisecond, and the
// particles one frame handles ("particles"). Each frame is one call of
// MeasuredFrame, which scripts/count_instructions.sh counts. Built with
// -DQV_BUILD_BENCHMARKS=ON (and the tests, for the effect-data writer); not
// run by the tests.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_fields.h"
#include "effect/particle/emitter/fx_group.h"
#include "effect/particle/fx_mesh.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/particle/steps/fx_group_steps.h"
#include "effect/render/fx_gpu_particles.h"
#include "effect/render/fx_renderer.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_host.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_tree.h"
#include "platform/gfx/null_device.h"
#include "support/effect_data_writer.h"
#include "support/fx_track_writer.h"

namespace {

void* Allocate(uint32_t size) { return std::malloc(size); }

// grouped: the quads, 10 a unit for 10 units, under a group of 100
// particles, one emission cycle of the quads each. fields: a directional
// force integrated per update and drag.
std::vector<uint8_t> EffectBytes(bool textured, bool grouped = false, bool fields = false) {
  qv::test::EffectEmissionPlan e;
  e.emit_loop = 1;
  e.emit_count = grouped ? 10 : 100;
  e.emit_duration = 1;
  e.emit_interval = 1.0f;
  e.life_base = grouped ? 10 : 100;
  qv::test::EffectRecordPlan r;
  r.type = kFxNodeQuadA;
  qv::test::AddEmission(&r, e);
  r.words.push_back({kFxQuadAPositionMode, 4});
  r.words.push_back({kFxQuadARotationMode, 2});
  r.words.push_back({kFxQuadAScaleMode, 17});
  // Position: range, velocity and acceleration ranges; rotation rates;
  // a growing uniform scale.
  const float position[18] = {0, 0, 0, 1, 1, 1, 0, 0.1f, 0, 0.05f, 0.05f, 0.05f, 0, -0.001f, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 18; ++i) r.floats.push_back({636 + 4 * i, position[i]});
  r.floats.push_back({708 + 36 + 8, 30.0f});  // z rotation rate range
  r.floats.push_back({780, 0.2f});
  r.floats.push_back({780 + 24, 0.01f});
  if (textured) {
    r.strings = {{kFxQuadATextureName1, "smoke"}};
    // A 4 x 4 split of two ticks per cell, starting anywhere in its cycle.
    r.words.push_back({kFxQuadATexAnimMode1, 6});
    r.words.push_back({kFxQuadATexAnimTickLength1, 1});
    r.words.push_back({kFxQuadATexAnimStartLimit1, 32});
    r.words.push_back({kFxQuadATexAnimCellTicks1, 2});
    // Offset and rotation with rates.
    r.words.push_back({kFxQuadATexOffsetMode1, 2});
    r.words.push_back({kFxQuadATexRotateMode1, 2});
    r.floats.push_back({kFxQuadATexPivot1, 0.5f});
    r.floats.push_back({kFxQuadATexPivot1 + 4, 0.5f});
    r.floats.push_back({kFxQuadATexOffsetVelocityBase1, 0.01f});
    r.floats.push_back({kFxQuadATexRotateVelocityBase1 + 8, 30.0f});
    // Colour from orange to blue and alpha from 1 to 0 over the life.
    r.words.push_back({kFxQuadAColourMode, 3});
    r.words.push_back({kFxQuadAColourTrack, 2});
    r.blobs.push_back(
        {kFxQuadAColourTrack + 8, qv::test::Key3Bytes({qv::test::SameKey3({1, 0, 0, 0, 0}, 1, 0.5f, 0),
                                                       qv::test::SameKey3({1, 0, 0, 0, 1}, 0, 0, 1)})});
    r.words.push_back({kFxQuadAAlphaMode, 3});
    r.tracks.push_back({kFxQuadAAlphaTrack, {{1, 0, 0, 1.0f, 0.0f}, {1, 0, 0, 0.0f, 1.0f}}});
  }
  if (fields) {
    qv::test::EffectRecordPlan force;
    force.type = kFxFieldDirectional;
    force.bytes = {{FxFieldEnabledAt(kFxFieldDirectional), 1}, {kFxDirIntegrate, 1}};
    force.floats = {{kFxDirStrength, 0.01f}, {kFxDirDirection + 4, -1.0f}};
    qv::test::EffectRecordPlan drag;
    drag.type = kFxFieldDrag;
    drag.bytes = {{FxFieldEnabledAt(kFxFieldDrag), 1}};
    drag.floats = {{kFxDragRate, 0.05f}};
    r.children = {force, drag};
  }
  qv::test::EffectDataPlan plan;
  plan.root.name = "root";
  plan.root.children = {r};
  if (grouped) {
    qv::test::EffectEmissionPlan g;
    g.emit_count = 100;
    g.life_base = 1000;
    qv::test::EffectRecordPlan group;
    group.type = kFxNodeGroup;
    qv::test::AddEmission(&group, g);
    group.words.push_back({kFxGroupOrientMode, 1});
    group.words.push_back({kFxGroupScaleMode, 1});
    group.children = {r};
    plan.root.children = {group};
  }
  return qv::test::BuildEffectData(plan);
}

// A record emitting 100 particles a time unit, each living 100 units.
qv::test::EffectRecordPlan SteadyRecord(uint32_t type) {
  qv::test::EffectEmissionPlan e;
  e.emit_loop = 1;
  e.emit_count = 100;
  e.emit_duration = 1;
  e.emit_interval = 1.0f;
  e.life_base = 100;
  qv::test::EffectRecordPlan r;
  r.type = type;
  qv::test::AddEmission(&r, e);
  return r;
}

std::vector<uint8_t> OneRecordEffect(const qv::test::EffectRecordPlan& r) {
  qv::test::EffectDataPlan plan;
  plan.root.name = "root";
  plan.root.children = {r};
  return qv::test::BuildEffectData(plan);
}

// About 10,000 points alive: position with velocity, a growing size, colour
// from orange to blue and alpha from 1 to 0 over the life.
std::vector<uint8_t> PointBytes() {
  qv::test::EffectRecordPlan r = SteadyRecord(kFxNodePoint);
  r.words.push_back({kFxPointPositionMode, 3});
  r.words.push_back({kFxPointScaleMode, 3});
  const float position[12] = {0, 0, 0, 1, 1, 1, 0, 0.1f, 0, 0.05f, 0.05f, 0.05f};
  for (uint32_t i = 0; i < 12; ++i) r.floats.push_back({kFxPointPositionBase + 4 * i, position[i]});
  r.floats.push_back({kFxPointScaleBase, 0.2f});
  r.floats.push_back({kFxPointScaleRateBase, 0.01f});
  r.words.push_back({kFxPointColourMode, 3});
  r.words.push_back({kFxPointColourTrack, 2});
  r.blobs.push_back(
      {kFxPointColourTrack + 8, qv::test::Key3Bytes({qv::test::SameKey3({1, 0, 0, 0, 0}, 1, 0.5f, 0),
                                                     qv::test::SameKey3({1, 0, 0, 0, 1}, 0, 0, 1)})});
  r.words.push_back({kFxPointAlphaMode, 3});
  r.tracks.push_back({kFxPointAlphaTrack, {{1, 0, 0, 1.0f, 0.0f}, {1, 0, 0, 0.0f, 1.0f}}});
  return OneRecordEffect(r);
}

// About 10,000 FxQuadB particles as the FxQuadA ones move, turn and grow,
// with one texture layer and four corner colours, oriented by
// `orient_mode` (1: three free angles; 4: the travel direction).
std::vector<uint8_t> QuadBEffectBytes(uint32_t orient_mode) {
  qv::test::EffectRecordPlan r = SteadyRecord(kFxNodeQuadB);
  r.strings = {{kFxQuadBTextureName1, "smoke"}};
  r.words.push_back({392, 4});   // position: range, velocity, acceleration
  r.words.push_back({396, 2});   // rotation with rates
  r.words.push_back({400, 17});  // growing uniform scale
  r.words.push_back({kFxQuadBColourMode, 5});
  r.words.push_back({kFxQuadBOrientMode, orient_mode});
  const float position[18] = {0, 0, 0, 1, 1, 1, 0, 0.1f, 0, 0.05f, 0.05f, 0.05f, 0, -0.001f, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 18; ++i) r.floats.push_back({732 + 4 * i, position[i]});
  r.floats.push_back({804 + 36, 10.0f});      // x rotation rate range
  r.floats.push_back({804 + 36 + 8, 30.0f});  // z rotation rate range
  r.floats.push_back({876, 0.2f});
  r.floats.push_back({876 + 24, 0.01f});
  r.floats.push_back({kFxQuadBSizeX, 0.5f});
  r.floats.push_back({kFxQuadBSizeY, 0.25f});
  const uint32_t colours[4] = {kFxQuadBColourBase1, kFxQuadBColourBase2, kFxQuadBColourBase3,
                               kFxQuadBColourBase4};
  for (uint32_t k = 0; k < 4; ++k) r.floats.push_back({colours[k] + 4 * (k % 3), 1.0f});
  return OneRecordEffect(r);
}

// 100 trails of 100 points each: a group of 100 particles, each arming one
// trail that gains a point every time unit and keeps it 100 units. Every
// point leaves along x and is pulled along y, so each trail bends most
// near its newest points; `subdivision` is the bend threshold in degrees
// (0: off).
std::vector<uint8_t> TrailBytes(float subdivision) {
  qv::test::EffectEmissionPlan e;
  e.emit_loop = 1;
  e.emit_count = 1;
  e.emit_duration = 1;
  e.emit_interval = 1.0f;
  e.life_base = 100;
  qv::test::EffectRecordPlan r;
  r.type = kFxNodeTrail;
  qv::test::AddEmission(&r, e);
  r.words.push_back({kFxTrailPositionMode, 4});
  const float position[18] = {0, 0, 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0.4f, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 18; ++i) r.floats.push_back({kFxTrailPositionBase + 4 * i, position[i]});
  r.words.push_back({kFxTrailScaleMode, 2});
  r.floats.push_back({kFxTrailScaleBase, 0.2f});
  r.floats.push_back({kFxTrailWidthFactor, 1.0f});
  r.words.push_back({kFxTrailColourMode, 5});
  r.floats.push_back({kFxTrailColourBase1, 1.0f});
  r.floats.push_back({kFxTrailColourBase2 + 8, 1.0f});
  r.words.push_back({kFxTrailAlphaMode, 3});
  r.tracks.push_back({kFxTrailAlphaTrack, {{1, 0, 0, 1.0f, 0.0f}, {1, 0, 0, 0.0f, 1.0f}}});
  r.floats.push_back({kFxTrailSubdivisionAngle, subdivision});
  qv::test::EffectEmissionPlan g;
  g.emit_count = 100;
  g.life_base = 1000000;  // outlives every run
  qv::test::EffectRecordPlan group;
  group.type = kFxNodeGroup;
  qv::test::AddEmission(&group, g);
  group.children = {r};
  return OneRecordEffect(group);
}

// About 5,000 model particles alive (50 a unit, each living 100), moving,
// turning and growing in the emitter frame, with the first texture layer's
// 4 x 4 split animated and its offset moving.
std::vector<uint8_t> ModelEffectBytes() {
  qv::test::EffectRecordPlan r = SteadyRecord(kFxNodeModel);
  r.words.push_back({316, 50});  // emitCount: 50 a unit
  r.strings = {{kFxModelModelName, "part_model"}};
  r.words.push_back({344, 4});   // position: range, velocity, acceleration
  r.words.push_back({348, 2});   // rotation with rates
  r.words.push_back({352, 17});  // growing uniform scale
  r.words.push_back({kFxModelOrientMode, 1});
  const float position[18] = {0, 0, 0, 1, 1, 1, 0, 0.1f, 0, 0.05f, 0.05f, 0.05f, 0, -0.001f, 0, 0, 0, 0};
  for (uint32_t i = 0; i < 18; ++i) r.floats.push_back({700 + 4 * i, position[i]});
  r.floats.push_back({772 + 36 + 8, 30.0f});  // z rotation rate range
  r.floats.push_back({844, 0.2f});
  r.floats.push_back({844 + 24, 0.01f});
  r.words.push_back({kFxModelTexAnimMode1, 6});
  r.words.push_back({kFxModelTexAnimMode1 + 8, 1});
  r.words.push_back({kFxModelTexAnimMode1 + 12, 32});
  r.words.push_back({kFxModelTexAnimMode1 + 20, 2});
  r.words.push_back({400, 2});  // layer 1 offset with a rate
  r.floats.push_back({964, 0.01f});
  return OneRecordEffect(r);
}

// The one model the model particles draw: a single triangle.
struct ModelTable {
  std::vector<uint8_t> model;
  FxNameRequest request;
  FxDeviceRequest entry;
  FxNameTable table;
  ModelTable() {
    qv::test::EffectModelPlan plan;
    plan.parts = {qv::test::TriangleModelPart(3, 1, "part")};
    model = qv::test::BuildEffectModel(plan);
    request.name = "part_model";
    request.data = model.data();
    entry.request = &request;
    entry.hash = FxNameHash("part_model", 1);
    table = {&entry, 1};
  }
};

// An instance tree built in one block of exactly the accounted size.
struct Instance {
  std::vector<uint8_t> data;
  FxInstanceTree tree;
  FxBuildContext context;
  std::vector<uint8_t> block;
  FxDrawListEntry list_entries[1];
  FxDrawList list{list_entries, 1};
  bool ok = false;

  explicit Instance(std::vector<uint8_t> bytes, FxNameTable* models = nullptr) : data(std::move(bytes)) {
    FxClearNodeTypes();
    FxRegisterParticleNodeTypes();
    FxSetTreeAllocator(&Allocate, &std::free);
    if (!FxOpenData(&tree, data.data(), static_cast<uint32_t>(data.size()))) return;
    context.tree = &tree;
    context.particle_scale = 1.0f;
    context.scope.data = tree.data;
    context.scope.models = models;
    const uint8_t* root = FxDataRoot(tree.data);
    const int32_t estimate = FxRootAccountMemory(root, &context);
    if (estimate < 0) return;
    const uint64_t tables = FxCarveBytes(context.draw_block_bytes) + FxCarveBytes(context.extra_bytes);
    const uint64_t tables_at = FxCarveBytes(static_cast<uint64_t>(estimate));
    block.assign(tables_at + tables + 16, 0);
    uint8_t* base = block.data() + (16 - reinterpret_cast<uintptr_t>(block.data()) % 16) % 16;
    context.nodes = {base, static_cast<uint64_t>(estimate)};
    context.tables = {base + tables_at, tables};
    ok = FxRootCreate(tree.root, root, &context);
    tree.passes[0].list = tree.passes[1].list = &list;
  }
  ~Instance() {
    FxReleaseTree(&tree);
    FxClearNodeTypes();
  }
  // The model nodes draw what their requests are given; any handle will
  // do on this path, which hands the block on without drawing it.
  void GiveModels() {
    static int model;
    for (FxLink* l = tree.device_requests.next; l != &tree.device_requests; l = l->next) {
      FxDeviceRequest* d = FxRequestOf(l);
      if (d->kind == kFxRequestGpuParticles) static_cast<FxMeshRequest*>(d->request)->handle = &model;
    }
  }
  uint32_t Live() const {
    const FxNodeList* nodes = tree.root->root_nodes;
    if (FxNodeTypeOf(nodes->entries[0].record) == kFxNodeMesh) return nodes->count;
    if (FxNodeTypeOf(nodes->entries[0].record) == kFxNodeGroup)
      nodes = static_cast<const FxGroupNode*>(nodes->entries[0].node)->children;
    return static_cast<const FxEmitterNode*>(nodes->entries[0].node)->live_particles;
  }
};

// 100 model nodes at the root, each placing one whole model and held, so
// none ever finishes.
std::vector<uint8_t> MeshBytes() {
  qv::test::EffectDataPlan plan;
  plan.root.name = "root";
  for (int i = 0; i < 100; ++i) {
    qv::test::EffectRecordPlan r;
    r.type = kFxNodeMesh;
    r.words = {{kFxMeshTime0, 0}, {kFxMeshTime1, 0}, {kFxMeshTime2, 1}, {kFxMeshTime3, 0}, {kFxMeshTime4, 0}};
    r.bytes = {{kFxMeshVisible, 1}, {kFxMeshHold, 1}};
    r.words.push_back({kFxMeshLayer, static_cast<uint32_t>(i % 4)});
    plan.root.children.push_back(r);
  }
  return qv::test::BuildEffectData(plan);
}

// One frame of the world: what the instruction count divides. Kept out of
// line so that it is one function to count.
[[gnu::noinline]] void MeasuredFrame(const FxUpdateArgs& update, const FxGatherArgs& gather,
                                     FxInstanceTree* tree) {
  uint32_t counters[7];
  FxUpdateInstanceTree(counters, update, tree);
  FxWalkInstanceTree(gather, tree);
}

void Run(benchmark::State& state, std::vector<uint8_t> bytes, FxNameTable* models = nullptr) {
  Instance instance(std::move(bytes), models);
  if (!instance.ok) {
    state.SkipWithError("the instance was not built");
    return;
  }
  instance.GiveModels();
  Matrix44 view;
  SetIdentityMatrix(&view);
  std::vector<uint8_t> vertices(16u * 1024 * 1024);
  FxUpdateArgs update;
  update.time_step = 1.0f;
  FxGatherArgs gather;
  gather.vertices = vertices.data();
  gather.capacity = static_cast<uint32_t>(vertices.size());
  gather.view = &view;
  gather.projection = &view;
  uint32_t counters[7];
  for (int i = 0; i < 120; ++i) FxUpdateInstanceTree(counters, update, &instance.tree);
  uint64_t particles = 0;
  for (auto _ : state) {
    MeasuredFrame(update, gather, &instance.tree);
    particles += instance.Live();
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["particles"] = instance.Live();
  // The vertices of the first draw entry: a trail node's whole strip.
  state.counters["first_entry_vertices"] = instance.tree.root->draw_entries[0].vertex_count;
  state.counters["particles_per_ms"] =
      benchmark::Counter(static_cast<double>(particles) / 1000.0, benchmark::Counter::kIsRate);
}
void BM_QuadAUpdateAndDraw(benchmark::State& state) { Run(state, EffectBytes(false)); }
void BM_QuadATexturedUpdateAndDraw(benchmark::State& state) { Run(state, EffectBytes(true)); }
// 100 group particles, each the parent of a cycle of 100 quads: copy A,
// with the parent-chain transform per birth batch.
void BM_GroupedQuadAUpdateAndDraw(benchmark::State& state) { Run(state, EffectBytes(false, true)); }
void BM_FieldedQuadAUpdateAndDraw(benchmark::State& state) { Run(state, EffectBytes(false, false, true)); }
void BM_PointUpdateAndDraw(benchmark::State& state) { Run(state, PointBytes()); }
void BM_QuadBFreeAnglesUpdateAndDraw(benchmark::State& state) { Run(state, QuadBEffectBytes(1)); }
void BM_QuadBTravelUpdateAndDraw(benchmark::State& state) { Run(state, QuadBEffectBytes(4)); }
// 100 trails of 100 points, joined into one strip; then with bends of 10
// degrees or more subdivided.
void BM_TrailUpdateAndDraw(benchmark::State& state) { Run(state, TrailBytes(0.0f)); }
void BM_TrailSubdividedUpdateAndDraw(benchmark::State& state) { Run(state, TrailBytes(10.0f)); }
void BM_ModelUpdateAndDraw(benchmark::State& state) {
  ModelTable models;
  Run(state, ModelEffectBytes(), &models.table);
}
// 100 model nodes, each handing its one draw entry on.
void BM_MeshUpdateAndDraw(benchmark::State& state) { Run(state, MeshBytes()); }

// Records from the C heap for the renderer.
class HeapAllocator final : public FxAllocator {
 public:
  void* Allocate(uint32_t, uint32_t size, uint32_t alignment) override {
    const size_t a = alignment < sizeof(void*) ? sizeof(void*) : alignment;
    return std::aligned_alloc(a, (size + a - 1) / a * a);
  }
  void Free(uint32_t, void* block) override { std::free(block); }
};

void GpuFrame(FxRenderer* renderer, FxMeshDrawBlock* block, const Matrix44& view) {
  block->updated = 1;
  block->elapsed = 1.0f;
  FxGpuParticlesDraw(renderer, block, view, view);
}
[[gnu::noinline]] void MeasuredFrame(FxRenderer* renderer, FxMeshDrawBlock* block, const Matrix44& view) {
  GpuFrame(renderer, block, view);
}

// A set of 16,384 particles simulated on the device: each frame the update
// pass and the draw of the points, on the null device. The processor's
// share does not grow with the particles.
void BM_GpuParticlesDraw(benchmark::State& state) {
  qv::gfx::NullDevice device{qv::gfx::PresentParameters{}};
  HeapAllocator allocator;
  static int adapter;
  FxRenderer* renderer = FxRendererCreate(&allocator);
  FxRendererInit(renderer, &adapter, &device);
  FxGpuSetNoiseSeed(1);
  qv::test::EffectRecordPlan r;
  r.type = kFxNodeMesh;
  r.words.push_back({kFxGpuCount, 16384});
  r.words.push_back({kFxGpuLifeBase, 100});
  qv::test::EffectDataPlan plan;
  plan.root.name = "root";
  plan.root.children = {r};
  std::vector<uint8_t> data = qv::test::BuildEffectData(plan);
  FxMeshRequest request;
  FxMeshDrawBlock block;
  Matrix44 view;
  SetIdentityMatrix(&view);
  if (FxRelocateData(data.data(), data.size())) {
    request.record = FxNodeChild(FxDataRoot(data.data()), 0);
    if (FxGpuParticlesCreate(renderer, &request)) {
      block.record = request.record;
      block.model = request.handle;
      block.first_draw = 1;
      // The first draw also fills the initial state.
      for (int i = 0; i < 3; ++i) GpuFrame(renderer, &block, view);
      for (auto _ : state) MeasuredFrame(renderer, &block, view);
      state.counters["particles"] = FxGpuParticlesCount(&block);
    } else {
      state.SkipWithError("the particle set was not made");
    }
  } else {
    state.SkipWithError("the effect data did not relocate");
  }
  FxGpuParticlesReleaseAll();
  FxRendererDestroy(renderer);
}

BENCHMARK(BM_QuadAUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadATexturedUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupedQuadAUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldedQuadAUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadBFreeAnglesUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadBTravelUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrailUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrailSubdividedUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshUpdateAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GpuParticlesDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
