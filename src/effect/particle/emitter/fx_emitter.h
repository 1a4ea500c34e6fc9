#pragma once
// The emitter node every particle kind shares: emission cycles armed by
// triggers, particles born by rate or by burst table into a fixed ring of
// slots per cycle, creation and memory accounting from the instance's one
// block, and the update that ages particles, lists the living ones and
// retires the node. A kind differs only in its record offsets, its builder
// set and its writer selectors (FxEmitterKind).
//
// Copy B nodes hang under the instance root (FxRootNode), copy A nodes
// under a group particle, which they reach through FxCycleParentAccess.
//
// Time: record times are units, runtime counters ticks (10000 to the
// unit), computed in 64 bits and clamped to the int32 range.
#include <cstdint>

#include "effect/kinds/fx_kind_builders.h"
#include "effect/particle/fx_frame.h"
#include "effect/particle/fx_random.h"
#include "effect/particle/steps/fx_steps.h"

struct FxBuildContext;
struct FxUpdateFrame;
struct FxGatherFrame;
struct FxEmitterFields;

constexpr int32_t kFxTicksPerUnit = 10000;
// trunc(units x 10000), clamped to the int32 range; NaN gives 0.
int32_t FxUnitsToTicks(double units);

// One emission cycle. A continuous cycle counts its window, next batch and
// pause; a burst cycle its passes.
struct FxEmissionCycle {
  int32_t active_left = 0;  // continuous: ticks left in the window
  int32_t tick_left = 0;    // continuous: ticks until the next batch
  int32_t pause_left = 0;   // continuous: ticks of pause left
  uint64_t emitted = 0;     // continuous: particles spawned so far
  uint64_t period_emitted = 0;
  uint64_t total_to_emit = 0;
  int32_t passes_left = 0;  // burst
  int32_t pass_length = 0;  // burst: ticks of one pass
  int32_t pass_time = 0;    // burst: ticks into the pass
  uint8_t stopped = 0;
  const void* parent = nullptr;  // group particle (copy A) or FxRootNode (copy B)
  int32_t delay_ticks = 0;       // below 0: start delay still to wait
  uint32_t live_count = 0;
  uint32_t write_index = 0;
  uint32_t slice_start = 0;
  uint32_t slice_end = 0;
  uint32_t spawn_serial = 0;
};

// The header of one particle slot.
struct FxParticle {
  int32_t life = 0;  // ticks
  int32_t age = 0;   // ticks; a new particle starts at minus its spawn offset
  uint8_t loop = 0;
  float world_position[3] = {0.0f, 0.0f, 0.0f};
  FxParticleRecord* record = nullptr;
};

struct FxEmitterKind;

struct FxEmitterNode {
  FxVertexFn vertex_function = nullptr;
  FxBirthFrameFn birth_frame = nullptr;
  FxUpdateFrameFn update_frame = nullptr;
  FxWriterFn writer = nullptr;
  FxStepLists lists;
  FxDrawDesc draw_desc;
  const uint8_t* record = nullptr;  // null: inert
  const void* shape_model = nullptr;
  const void** field_models = nullptr;
  FxEmissionCycle* cycles = nullptr;
  FxParticle* particles = nullptr;
  uint32_t* live_index = nullptr;
  uint32_t* sort_buffers[2] = {nullptr, nullptr};
  FxRandom random;
  uint32_t cycle_capacity = 0;
  uint32_t particle_capacity = 0;
  uint32_t active_cycles = 0;
  uint32_t live_particles = 0;
  uint32_t cycle_write = 0;
  uint8_t finished = 0;
  FxWriterChoice writer_choice = FxWriterChoice::kNone;
  const FxEmitterKind* kind = nullptr;
};

// `node` is the emitter or group node whose cycle runs.
using FxSpawnFn = void (*)(void* node, FxEmissionCycle* cycle, FxUpdateFrame* frame, uint32_t count);
using FxWriterSelectFn = FxWriterFn (*)(FxEmitterNode* node, uint8_t writer_flag);

// What sets one particle kind apart.
struct FxEmitterKind {
  uint32_t type = 0;
  FxSeedKind seed_kind = FxSeedKind::kQuadA;
  const FxKindBuilders* builders = nullptr;  // null: the kind cannot be built yet
  FxSpawnFn spawn = nullptr;
  FxBirthFrameFn (*select_birth_frame_a)(const uint8_t* record) = nullptr;
  FxBirthFrameFn (*select_birth_frame_b)(const uint8_t* record) = nullptr;
  FxUpdateFrameFn (*select_update_frame)(const uint8_t* record) = nullptr;
  FxWriterSelectFn select_writer_a = nullptr;
  FxWriterSelectFn select_writer_b = nullptr;
  // A kind whose cycles carry values of their own (the trail): called when
  // a trigger arms a cycle, by Simulate for each cycle before its
  // particles (the context holds the cycle's frame and time step), and in
  // place of the per-particle sort entries.
  void (*arm_cycle)(FxEmissionCycle* cycle, FxEmitterNode* node) = nullptr;
  void (*run_cycle)(FxEmissionCycle* cycle, FxUpdateFrame* frame, FxStepContext* context,
                    FxEmitterNode* node) = nullptr;
  bool (*gather_sorted)(FxGatherFrame* frame, FxEmitterNode* node) = nullptr;
};

// How a copy-A cycle reads its group particle: whether it lives, its
// activation offset (units) and its frame. The group kind installs it;
// until then no group particle exists and copy-A cycles never pass.
struct FxCycleParentAccess {
  bool (*alive)(const void* parent) = nullptr;
  float (*activation_offset)(const void* parent) = nullptr;
  void (*frame)(const void* parent, const float** position, const float** rotation, const float** scale,
                const float** matrix) = nullptr;
  // Red, green, blue and alpha; without it the parent is white.
  void (*colour)(const void* parent, float* rgba) = nullptr;
};
void FxSetCycleParentAccess(const FxCycleParentAccess& access);

// What a cycle's particles are placed and tinted by: the group particle
// (copy A) or the instance root (copy B, always white). Without a parent,
// the identity frame.
struct FxCycleSource {
  const float* position = nullptr;
  const float* rotation = nullptr;
  const float* scale = nullptr;
  const float* matrix = nullptr;  // nine floats, three rows
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
FxCycleSource FxEmitterCycleSource(const void* parent, bool copy_a);

// Per-cycle particle capacity; 0 when nothing can be emitted, -1 for a
// record that cannot be built (a continuous emitter whose interval is under
// one tick or whose period is empty).
int64_t FxEmitterCycleCapacity(const uint8_t* record, uint32_t life_limit);

// The first record of the node's block of particle records (null without
// one): the steps seed a particle's random curves from its offset in it.
const FxParticleRecord* FxEmitterRecordBlock(const FxEmitterNode* node);

// Shared bodies; `copy_a` picks the copy.
void FxEmitterTrigger(FxEmitterNode* node, const void* parent);
void FxEmitterEmit(FxEmitterNode* node, FxUpdateFrame* frame, bool copy_a);
void FxEmitterCycleContinuous(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record,
                              FxRandom* random, void* node, FxEmissionCycle* same, FxSpawnFn spawn);
void FxEmitterCycleBurst(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record,
                         FxRandom* random, void* node, FxEmissionCycle* same, FxSpawnFn spawn);
void FxEmitterSpawn(void* node, FxEmissionCycle* cycle, FxUpdateFrame* frame, uint32_t count);
void FxEmitterResume(FxEmitterNode* node);
bool FxEmitterCycleDone(const FxEmitterNode* node, const FxEmissionCycle* cycle);
int32_t FxEmitterDataDuration(const uint8_t* record);
bool FxEmitterCreate(const FxEmitterKind* kind, FxEmitterNode* node, const uint8_t* record,
                     FxBuildContext* context, bool copy_a);
int32_t FxEmitterAccountMemory(const FxEmitterKind* kind, const uint8_t* record, FxBuildContext* context);
uint32_t FxEmitterMaxGeometry(const FxEmitterNode* node);
uint32_t FxEmitterActiveGeometry(const FxEmitterNode* node);
void FxEmitterSimulate(FxEmitterNode* node, FxUpdateFrame* frame, bool copy_a);
bool FxEmitterIsFinished(const FxEmitterNode* node);
void FxEmitterDraw(FxEmitterNode* node, FxGatherFrame* frame);
void FxEmitterGatherSorted(FxEmitterNode* node, FxGatherFrame* frame);
void FxEmitterReset(FxEmitterNode* node, bool copy_a);

// The model named at `at` of the record in the scope's model table, by the
// lower-bound search over hashes; null when there is none.
const void* FxEmitterFindModel(const FxBuildContext* context, const uint8_t* record, uint32_t at);
