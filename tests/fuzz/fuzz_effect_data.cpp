// Arbitrary bytes as effect data: the check and relocation on an exact-size
// copy. A refused block keeps every byte and has no root; an accepted one is
// walked record by record through the accessors, every address they give
// inside the block, and relocating it again changes nothing.
//
// Then through the runtime, its tree driven by the test node kinds and then
// by the particle framework's kinds: an instance made by name from a copy
// of the input, whose every referenced effect is another copy of the input
// (so an effect that names anything names itself), its nodes counted,
// accounted and created into one block of the accounted size, started,
// updated and gathered a few times in one draw pass and in two, and
// released; afterwards every block and every cache entry is back. Every
// model the input names resolves to one small model of two parts, so that
// the model emission shapes have a model to read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/particle/steps/fx_steps.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_runtime.h"
#include "support/effect_data_writer.h"
#include "support/fx_test_host.h"
#include "support/fx_test_nodes.h"

namespace {

const uint8_t* g_begin = nullptr;
const uint8_t* g_end = nullptr;

void Inside(const void* p) {
  const uint8_t* q = static_cast<const uint8_t*>(p);
  if (q < g_begin || q > g_end) __builtin_trap();
}

// A name read to its terminator, which must come before the block's end.
uint32_t Name(const void* name, int width, bool texture) {
  if (name == nullptr) return 0;
  Inside(name);
  return texture ? FxTextureNameHash(name, width) : FxNameHash(name, width);
}

void WalkResources(const uint8_t* table, int width) {
  Inside(table);
  int32_t count;
  std::memcpy(&count, table, 4);
  const uint8_t* entries = FxDataSlot(table, 8);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries + 24 * i;
    Inside(e + 24);
    Name(FxDataSlot(e, 0), width, false);
    uint32_t kind;
    std::memcpy(&kind, e + 8, 4);
    if (kind == 2) Name(FxDataSlot(e, 0x10), width, true);
    if (kind == 3 || kind == 4) {
      if (const uint8_t* target = FxDataSlot(e, 0x10)) Inside(target);
    }
  }
}

std::vector<uint8_t> ShapeModel() {
  using qv::test::EffectModelVertex;
  qv::test::EffectModelPlan plan;
  plan.parts.push_back(qv::test::MeshModelPart(
      {EffectModelVertex{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 2, 0}}},
      {{0, 1, 2}}));
  plan.parts.push_back(qv::test::MeshModelPart({EffectModelVertex{{1, 1, 1}, {0, 0, 0}}}, {}));
  return qv::test::BuildEffectModel(plan);
}

void ThroughRuntime(const uint8_t* data, size_t size, bool particle_kinds, uint8_t double_buffered) {
  qv::test::FxTestHost host(4u << 20);
  host.Install();
  qv::test::RegisterFxTestNodes();
  if (particle_kinds) {
    FxClearNodeTypes();
    FxRegisterParticleNodeTypes();
  }
  FxInitSettings settings;
  settings.double_buffered = double_buffered;
  settings.adapter = qv::test::FxTestAdapter();
  settings.device = qv::test::FxTestDevice();
  if (!FxInit(settings)) __builtin_trap();
  host.AddEffect("FX_FUZZ", std::vector<uint8_t>(data, data + size));
  host.SetFallbackEffect(std::vector<uint8_t>(data, data + size));
  host.AddTexture("smoke");
  host.SetFallbackModel(ShapeModel());
  FxInstanceParams* p = FxCreateResourceByName("FX_FUZZ", nullptr, 0);
  if (p != nullptr && FxInstanceName(p) == nullptr) __builtin_trap();
  if (p != nullptr) {
    FxStartInstance(p);
    for (int frame = 0; frame < 3; ++frame) {
      p->time_step = 0.5f;
      p->stop = frame == 1 ? 1 : 0;
      FxInstanceUpdate(p);
      FxInstanceDraw(p);
      const FxPassOutput& pass = p->runtime->tree.passes[0];
      if (pass.list != nullptr && pass.count > pass.list->capacity) __builtin_trap();
    }
  }
  FxReleaseResource(p);
  FxTerminate();
  FxClearNodeTypes();
  if (host.BlocksInUse() != 0 || !FxListEmpty(&FxContext()->effect_cache) ||
      !FxListEmpty(&FxContext()->model_cache) || !FxListEmpty(&FxContext()->instances)) {
    __builtin_trap();
  }
  qv::test::FxTestHost::Remove();
}

// The step lists of a group or emitter record over its transform
// inheritance, its field children and its colour finishing, whatever its
// words hold: each list filled to its count, and every list walking the
// whole record and no further.
void StepLists(const uint8_t* record) {
  const uint32_t type = FxNodeTypeOf(record);
  const FxSharedModeWords* words = FxSharedModeWordsOf(type);
  if (words == nullptr) return;
  std::vector<FxAttribute> attributes = {FxInheritAttribute(words->inherit), FxFieldAttribute()};
  const FxDrawSelectorFields* selector = FxDrawSelectorFieldsOf(type);
  if (selector != nullptr && selector->blend_mode + 4u <= FxNodeSize(record)) {
    attributes.push_back(FxSelectorAttribute(
        &FxColourFinishSelector, {selector->colour_weight, selector->blend_mode}, kFxColourFinishRows));
  }
  FxStepBuildContext build;
  build.child_list = record;
  const uint32_t size = FxRecordSize(attributes, &build, record);
  FxStepCounts counts;
  FxCountSteps(attributes, &counts, &build, record);
  const uint64_t need = 3 * (FxCarveArray(counts.birth + counts.update + counts.draw, sizeof(FxStepFn)) +
                             FxCarveBytes(sizeof(FxStepList)));
  std::vector<uint8_t> region(need + 16);
  auto context = std::make_unique<FxBuildContext>();
  context->nodes = {region.data() + (16 - reinterpret_cast<uintptr_t>(region.data()) % 16) % 16, need};
  FxStepLists lists;
  if (!FxAllocStepLists(&lists, context.get(), counts)) __builtin_trap();
  FxBuildSteps(attributes, &lists, &build, record);

  // Field children add blocks without bound, so the particle is as large as
  // the record asks.
  std::vector<float> particle(size / sizeof(float) + 4, 0.0f);
  const float identity[4] = {0, 0, 0, 1};
  const float zero[4] = {0, 0, 0, 0};
  const float one[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  FxRandom random;
  FxRandomSeed(&random, 1);
  for (FxStepList* list : {lists.birth, lists.update, lists.draw}) {
    if (list == nullptr) continue;
    FxStepContext c;
    c.record_base = reinterpret_cast<FxParticleRecord*>(particle.data());
    c.random = &random;
    c.child_list = record;
    c.field_cursor = FxNextFieldChild(record, 0);
    c.source_position = c.source_scale = c.global_scale_ref = one;
    c.source_rotation = identity;
    c.identity_rotation = zero;
    FxSetCycleFrame(&c, one, identity, one, one);
    for (uint32_t i = 0; i < list->count; ++i) {
      if (list->steps[i] == nullptr) __builtin_trap();
      list->steps[i](&c);
    }
    // The draw steps of enabled fields only move the record cursor.
    if (c.cursor != size) __builtin_trap();
    if (list != lists.draw && c.field_cursor != FxNodeChildCount(record)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x100000) return 0;
  ThroughRuntime(data, size, false, 0);
  ThroughRuntime(data, size, false, 1);
  ThroughRuntime(data, size, true, 1);
  std::vector<uint8_t> bytes(data, data + size);
  uint8_t* block = bytes.empty() ? nullptr : bytes.data();
  g_begin = block;
  g_end = block + size;
  const std::vector<uint8_t> before = bytes;
  const char* why = FxDataCheck(block, size);
  const bool relocated = FxRelocateData(block, size);
  if (relocated != (why == nullptr)) __builtin_trap();
  if (!relocated) {
    // The header accessors take blocks of at least a header.
    if (bytes != before || (size >= kFxDataHeaderBytes && FxDataRoot(block) != nullptr)) __builtin_trap();
    return 0;
  }
  const uint8_t* root = FxDataRoot(block);
  if (root == nullptr) __builtin_trap();
  const int width = FxDataCharWidth(block);

  const void* (*tables[])(const void*, int32_t) = {FxDataTextureName, FxDataModelName, FxDataThirdName,
                                                   FxDataEffectName};
  const uint32_t counts[] = {FxDataTextureCount(block), FxDataModelCount(block), FxDataThirdCount(block),
                             FxDataEffectCount(block)};
  for (int t = 0; t < 4; ++t) {
    for (uint32_t i = 0; i < counts[t]; ++i) Name(tables[t](block, static_cast<int32_t>(i)), width, t == 0);
    if (tables[t](block, static_cast<int32_t>(counts[t])) != nullptr) __builtin_trap();
  }
  WalkResources(FxDataResourceTable(block), width);

  // Pre-order, the root read as a group whatever its type says.
  struct Open {
    const uint8_t* record;
    uint32_t next;
  };
  std::array<Open, kFxDataMaxDepth + 1> stack{};
  int depth = 0;
  stack[0] = {root, 0};
  uint32_t nodes = 0;
  while (depth >= 0) {
    Open& o = stack[depth];
    if (o.next == 0) {
      const FxRecordRule* rule = depth == 0 ? FxRecordRuleOf(0) : FxRecordRuleOf(FxNodeTypeOf(o.record));
      if (rule == nullptr) __builtin_trap();
      Inside(o.record + rule->min_size);
      for (uint16_t s : rule->a_slots) Name(FxDataSlot(o.record, s), width, false);
      for (uint16_t s : rule->b_slots) {
        if (const uint8_t* p = FxDataSlot(o.record, s)) Inside(p);
      }
      if (rule->resource_table_at >= 0) WalkResources(o.record + rule->resource_table_at, width);
      if (depth > 0) StepLists(o.record);
      // Every counted array (bursts, tracks, pattern tables) lies whole
      // inside the block.
      for (const FxCountedArray& c : rule->arrays) {
        int64_t count;
        if (c.count_i16) {
          int16_t n;
          std::memcpy(&n, o.record + c.count_at, 2);
          if (n < 0) __builtin_trap();
          count = n;
        } else {
          uint32_t n;
          std::memcpy(&n, o.record + c.count_at, 4);
          count = c.count_signed ? std::max<int32_t>(0, static_cast<int32_t>(n)) : n;
        }
        if (count == 0) continue;
        const uint8_t* items = FxDataSlot(o.record, c.slot_at);
        if (items == nullptr) __builtin_trap();
        Inside(items);
        if (static_cast<uint64_t>(g_end - items) < static_cast<uint64_t>(count) * c.element_bytes)
          __builtin_trap();
      }
    }
    if (o.next == FxNodeChildCount(o.record)) {
      --depth;
      continue;
    }
    const uint8_t* child = FxNodeChild(o.record, static_cast<int32_t>(o.next++));
    Inside(child);
    if (child <= o.record || depth + 1 > kFxDataMaxDepth) __builtin_trap();
    if (FxIsNodeType(FxNodeTypeOf(child))) ++nodes;
    stack[++depth] = {child, 0};
  }
  if (FxDataCountNodes(root) != nodes) __builtin_trap();

  const std::vector<uint8_t> once = bytes;
  if (!FxRelocateData(block, size) || bytes != once) __builtin_trap();
  return 0;
}
