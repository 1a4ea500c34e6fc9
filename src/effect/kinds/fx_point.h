#pragma once
// The builder set of the FxPoint kind: one vertex per particle (position,
// packed colour and the size twice), drawn as point sprites with a single
// texture layer; a one-value scale and no rotation or texture animation.
#include <cstdint>

#include "effect/kinds/fx_kind_builders.h"

struct FxBuildContext;
struct FxEmitterNode;

uint32_t FxPointAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t cycle_capacity,
                              uint32_t total);
// False when the draw region has no room for the node's draw block, so the
// node is never built without one.
bool FxPointDescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc,
                         uint32_t particle_capacity);
uint32_t FxPointGeometrySize(const uint8_t* record, const FxDrawDesc* desc, uint32_t cycles, uint32_t count);
void FxPointCountSteps(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record);
uint32_t FxPointRecordSize(FxStepBuildContext* context, const uint8_t* record);
void FxPointBuildSteps(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record);
FxVertexFn FxPointSelectVertexFunction(FxBuildContext* args, const uint8_t* record, const FxDrawDesc* desc);
bool FxPointAllocSortBuffers(FxBuildContext* args, const uint8_t* record, FxEmitterNode* node);
// The first binding from the record's texture name (word A 0, word B the
// record's texture setting); the second is left as it is.
void FxPointBindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record);
uint32_t* FxPointAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint8_t byte_arg);

extern const FxKindBuilders kFxPointBuilders;
