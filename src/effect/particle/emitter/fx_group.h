#pragma once
// The group node (type 0): an emitter whose particles are never drawn. Each
// group particle carries a transform and a colour and, when born, starts
// one emission cycle in every child node, which then emits relative to it.
// Children hang under the group as copy A; a group under the instance root
// is copy B, one under another group copy A.
#include <cstdint>

#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/fx_frame.h"
#include "effect/particle/fx_random.h"
#include "effect/particle/steps/fx_steps.h"
#include "effect/runtime/fx_nodes.h"

struct FxGroupNode;

struct FxGroupParticle {
  const FxGroupNode* owner = nullptr;
  const void* parent = nullptr;  // the cycle's parent: FxRootNode or FxGroupParticle
  // Life and age in ticks, the loop flag and the packed step record.
  FxParticle head;
  uint8_t endless = 0;
  float activation_offset = 0.0f;  // units of the frame before its cycle became active
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float position[3] = {0.0f, 0.0f, 0.0f};
  float matrix[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t dead = 0;
  uint8_t active = 0;
  uint8_t just_activated = 0;
};

struct FxGroupNode {
  FxBirthFrameFn birth_frame = nullptr;
  FxUpdateFrameFn update_frame = nullptr;
  const uint8_t* record = nullptr;
  FxNodeList* children = nullptr;  // null: not built (finished)
  FxStepLists lists;
  FxRandom random;
  uint32_t under_group = 0;  // 1 in copy A
  FxParticleRecord* scratch = nullptr;
  uint32_t record_size = 0;
  const void* shape_model = nullptr;
  const void** field_models = nullptr;
  FxEmissionCycle* cycles = nullptr;
  FxGroupParticle* particles = nullptr;
  uint32_t cycle_capacity = 0;
  uint32_t particle_capacity = 0;
  uint32_t cycles_used = 0;
  uint32_t active_this_frame = 0;
  uint32_t next_cycle = 0;
  uint8_t finished = 0;
};

// Group particles per cycle for the duration d and life limit L (units);
// -1 for a record that is never built (a continuous period of 0, or an
// interval under one tick).
int64_t FxGroupCycleCapacity(const uint8_t* record, uint32_t duration, uint32_t life_limit);

int32_t FxGroupAccountMemory(const uint8_t* record, FxBuildContext* context);
uint32_t FxGroupDataDuration(const uint8_t* record, FxBuildContext* context = nullptr);
bool FxGroupCreateChildrenA(void* node, const uint8_t* record, FxBuildContext* context);
bool FxGroupCreateChildren(void* node, const uint8_t* record, FxBuildContext* context);

// Seeds the generator from the record or the copy's group counter and
// clears cyclesUsed, activeThisFrame and nextCycle.
void FxSeedNodeRandomA(FxGroupNode* node);
void FxSeedNodeRandomB(FxGroupNode* node);

void FxGroupTrigger(void* node, const void* parent);
bool FxGroupResume(void* node);
uint32_t FxGroupMaxGeometry(void* node);
uint32_t FxGroupActiveGeometry(void* node);
void FxGroupWalkNoop(void* node);

void FxGroupEmitA(void* node, const uint8_t* record, FxUpdateFrame* frame);
void FxGroupEmitB(void* node, const uint8_t* record, FxUpdateFrame* frame);
void FxGroupSimulateA(void* node, const uint8_t* record, FxUpdateFrame* frame);
void FxGroupSimulateB(void* node, const uint8_t* record, FxUpdateFrame* frame);
void FxGroupDraw(void* node, const uint8_t* record, FxGatherFrame* frame);
void FxGroupGatherSorted(void* node, const uint8_t* record, FxGatherFrame* frame);
void FxGroupResetA(void* node, const uint8_t* record, void* zero);
void FxGroupResetB(void* node, const uint8_t* record, void* zero);
bool FxGroupIsFinished(void* node, const uint8_t* record, void* zero);

void FxGroupSpawnParticles(void* node, FxEmissionCycle* cycle, FxUpdateFrame* frame, uint32_t count);
void FxGroupCycleContinuous(FxGroupNode* node, FxEmissionCycle* cycle, FxUpdateFrame* frame);
void FxGroupCycleBurst(FxGroupNode* node, FxEmissionCycle* cycle, FxUpdateFrame* frame);

// The group's by-type row; building it installs the copy-A parent access
// of the emitters (FxSetCycleParentAccess).
FxNodeTypeRow FxGroupNodeTypeRow();
