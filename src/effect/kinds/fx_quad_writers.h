#pragma once
// The writers of the quad and point kinds and their vertex functions. A
// writer runs each listed particle's draw list, lets the node's vertex
// function write the particle's vertices straight into the frame's vertex
// memory and appends one draw entry for the node (or, the single-particle
// form, for the one particle). Three forms: plain (list order), sorted
// (by depth, per node) and single-particle (the global depth order calls
// it once per particle); each in copy A (cycles under a group particle)
// and copy B (cycles under the instance).
#include <cstdint>

#include "effect/kinds/fx_kind_builders.h"

struct FxEmitterNode;
struct FxEmissionCycle;

// The packed vertex colour: the context's alpha replaces the first corner
// colour's alpha, each component is clamped to 0..1 (NaN to 0), times 255
// truncated; red in the low byte.
uint32_t FxPackColour(FxStepContext* context);
// Red, green, blue and alpha (0..1, clamped, NaN to 0) packed the same way.
uint32_t FxPackColourWord(const float* colour);

// A writer's draw context per emission cycle: the inheritance terms of the
// cycle's parent (copy A a group particle, copy B the instance, white) by
// the record's weights and alpha mode at the given offsets, and the
// parent's frame through the node's frame-transform callback (`scratch`:
// nine floats that must outlive the cycle's draws).
void FxWriterBeginCycle(FxStepContext* context, const FxEmitterNode* node, const FxEmissionCycle& cycle,
                        bool copy_a, float global_scale, uint32_t colour_weight_at, uint32_t alpha_weight_at,
                        uint32_t alpha_mode_at, float* scratch);

// Sorts `count` indices so that key[index] rises: a comb sort that never
// swaps equal keys (a NaN key is never greater).
void FxSortIndicesByKey(uint32_t* indices, uint32_t count, const float* keys);

// The node's live particles in rising depth key (x m02 + y m12 + z m22 -
// m32 of the frame's view, the identity without one): the keys go to its
// first sort array by particle index, the sorted indices to its second,
// which is answered. The node must have both sort arrays.
const uint32_t* FxSortLiveByDepth(FxEmitterNode* node, const FxGatherFrame* frame);
// 24 bytes: position, colour, then the size (the x of the scale at
// scaleRef times the particle scale x) twice.
uint8_t* FxPointVertex(uint8_t* out, FxStepContext* context);

void FxQuadAWriteA(FxGatherFrame* frame, void* node);
void FxQuadAWriteB(FxGatherFrame* frame, void* node);
void FxQuadAWriteOneA(FxGatherFrame* frame, void* node);
void FxQuadAWriteOneB(FxGatherFrame* frame, void* node);
void FxQuadAWriteSortedA(FxGatherFrame* frame, void* node);
void FxQuadAWriteSortedB(FxGatherFrame* frame, void* node);
void FxQuadBWriteA(FxGatherFrame* frame, void* node);
void FxQuadBWriteB(FxGatherFrame* frame, void* node);
void FxQuadBWriteOneA(FxGatherFrame* frame, void* node);
void FxQuadBWriteOneB(FxGatherFrame* frame, void* node);
void FxQuadBWriteSortedA(FxGatherFrame* frame, void* node);
void FxQuadBWriteSortedB(FxGatherFrame* frame, void* node);
void FxPointWriteA(FxGatherFrame* frame, void* node);
void FxPointWriteB(FxGatherFrame* frame, void* node);
void FxPointWriteOneA(FxGatherFrame* frame, void* node);
void FxPointWriteOneB(FxGatherFrame* frame, void* node);
void FxPointWriteSortedA(FxGatherFrame* frame, void* node);
void FxPointWriteSortedB(FxGatherFrame* frame, void* node);

// The camera-facing quad of the particle in the context: six vertices of
// 16 + 24 x `layers` bytes (position, colour, then per layer u, v and the
// layer's colour scale); answers the address after them.
uint8_t* FxWriteQuadVertices(uint8_t* out, FxStepContext* context, int layers);

// The FxQuadB vertex functions for 0, 1 and 2 texture layers: the world
// position added to the corners of the context, six vertices (corners 0, 1,
// 2, 3, 0, 2) of position, the corner's colour word with the context alpha
// and per layer u, v at the corner's local point and the layer's colour
// scale. With second-layer mode 5 each vertex's 36 further bytes are
// zeroed.
uint8_t* FxQuadBShapeQuad0(uint8_t* out, FxStepContext* context);
uint8_t* FxQuadBShapeQuad1(uint8_t* out, FxStepContext* context);
uint8_t* FxQuadBShapeQuad2(uint8_t* out, FxStepContext* context);
