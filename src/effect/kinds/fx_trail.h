#pragma once
// The builder set of the FxTrail kind: ribbons drawn through the points of
// each emission cycle (one trail a cycle), two vertices a point. Besides
// the points' own step lists a trail keeps one value record of texture
// values per cycle, run by a second set of three lists from the trail head
// that follows each cycle. Also the trail's colour and width-direction
// steps and the bend subdivision on a Catmull-Rom spline. The writers that
// join the trails into one strip are in fx_trail_writers.h.
#include <cstdint>

#include "effect/kinds/fx_kind_builders.h"

struct FxBuildContext;
struct FxEmitterNode;
struct FxEmissionCycle;
struct FxUpdateFrame;

// What follows each cycle: the clock of the trail's values and its value
// record (null when the values own no bytes).
struct FxTrailHead {
  int32_t life = 0;  // ticks
  int32_t age = 0;   // ticks
  uint8_t loop = 0;
  FxParticleRecord* value_record = nullptr;
};

// The trail-list block the draw description's kind block points to: the
// three trail value lists and the node's trail heads, one per cycle.
struct FxTrailBlock {
  FxStepLists lists;
  FxTrailHead* heads = nullptr;
};

// Texture layers: 0 when the first name is empty; 1 when secondLayerMode
// is 0; else 2 when the second name is set and 0 when it is empty. Vertex
// size: 16 + 24 x n, plus 36 with secondLayerMode 5.
uint32_t FxTrailTextureCount(const FxBuildContext* args, const uint8_t* record);
uint32_t FxTrailVertexSize(const FxBuildContext* args, const uint8_t* record);
// Vertices of t trails of p points in all: two a point and two at each
// join, plus 99 inserted pairs a segment with subdivision; 0 when t or p
// is 0.
uint64_t FxTrailVertexEstimate(uint32_t trails, uint32_t points, bool subdivide);
// subdivisionAngle above 0.
bool FxTrailSubdivisionOn(const uint8_t* record);

// The builders in slot order; the third argument of the accounting is the
// trail count, the vertex function is the point-pair function of the
// texture count (the subdividing one when subdivision is on) in the slot's
// stored form (fx_trail_writers.h), and the last slot takes the value
// records and builds the trail value lists.
uint32_t FxTrailAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t trails, uint32_t points);
bool FxTrailDescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc,
                         uint32_t particle_capacity);
uint32_t FxTrailGeometrySize(const uint8_t* record, const FxDrawDesc* desc, uint32_t trails, uint32_t points);
void FxTrailCountSteps(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record);
uint32_t FxTrailRecordSize(FxStepBuildContext* context, const uint8_t* record);
void FxTrailBuildSteps(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record);
FxVertexFn FxTrailSelectVertexFunction(FxBuildContext* args, const uint8_t* record, const FxDrawDesc* desc);
bool FxTrailBuildTrailLists(FxBuildContext* args, const uint8_t* record, FxEmitterNode* node);

void FxTrailBindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record);
uint32_t* FxTrailAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint8_t byte_arg);

// The trail value lists: texture layers 1 and 2 alternating, no fields.
void FxTrailValueCountSteps(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record);
uint32_t FxTrailValueRecordSize(FxStepBuildContext* context, const uint8_t* record);
void FxTrailValueBuildSteps(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record);

// Computed selectors: a layer's UV transform 1..8; the width direction
// 1..8 from widthMode, facingMode and the two build flags.
uint32_t FxTrailUvTransformSelect1(const FxStepBuildContext* context, const uint8_t* record);
uint32_t FxTrailUvTransformSelect2(const FxStepBuildContext* context, const uint8_t* record);
uint32_t FxTrailWidthDirectionSelect(const FxStepBuildContext* context, const uint8_t* record);

// The trail head. Arming: life from one draw of the node's generator (a
// life of 0 lasting one unit), age 0, loop on, then the trail birth list
// over the cycle's value record. Each Simulate: the age advances (wrapping
// at the life) and the trail update list runs; the context's field cursor
// is set back for the points. Nothing without a trail-list block.
void FxTrailResetPoints(FxEmissionCycle* cycle, FxEmitterNode* node);
void FxTrailRunCycleSteps(FxEmissionCycle* cycle, FxUpdateFrame* frame, FxStepContext* context,
                          FxEmitterNode* node);
// One sort entry for the whole node: {writer, node, depth 0, sortBias, 0}.
bool FxTrailGatherSortedEntry(FxGatherFrame* frame, FxEmitterNode* node);
FxTrailHead* FxTrailHeadOf(const FxEmitterNode* node, const FxEmissionCycle* cycle);

// Width-direction steps (draw list, no record bytes): the half-width
// vector from the point's width s, the scale reference's x (and y, z for
// the rotation forms) and, for the scaled and rotation forms, widthFactor.
void FxStepTrailWidthCameraRight(FxStepContext* context);
void FxStepTrailWidthCameraRightScaled(FxStepContext* context);
void FxStepTrailWidthFacingEye(FxStepContext* context);
void FxStepTrailWidthFacingEyeScaled(FxStepContext* context);
void FxStepTrailWidthFacingView(FxStepContext* context);
void FxStepTrailWidthFacingViewScaled(FxStepContext* context);
void FxStepTrailWidthRotZXY(FxStepContext* context);
void FxStepTrailWidthRotXYZ(FxStepContext* context);
// The x axis turned by the angles (z, x, y or x, y, z order), scaled, then
// by the rotation reference's quaternion, times the factor.
void FxTrailWidthByRotZXY(FxStepContext* context, float factor);
void FxTrailWidthByRotXYZ(FxStepContext* context, float factor);

// Colour steps: one colour (12 bytes) for both edges, or the plus edge's
// then the minus edge's (24 bytes); every stored component clamped to 0..1.
void FxStepTrailColour2RangeInitLinked(FxStepContext* context, const float* base1, const float* range1,
                                       const float* base2, const float* range2);
void FxStepTrailColour2RangeInit(FxStepContext* context, const float* base1, const float* range1,
                                 const float* base2, const float* range2);
void FxStepTrailColour2CurveRandInitB(FxStepContext* context, const void* track1, const float* range1,
                                      const void* track2, const float* range2);
void FxStepTrailColour2CurveRandInit(FxStepContext* context, const void* track1, const float* range1,
                                     const void* track2, const float* range2);
void FxStepTrailColourCurveRand(FxStepContext* context, const void* track, const float* range);
void FxStepTrailColourCurveRandB(FxStepContext* context, const void* track, const float* range);
void FxStepTrailColour2CurveRand(FxStepContext* context, const void* track1, const float* range1,
                                 const void* track2, const float* range2);
void FxStepTrailColour2CurveRandB(FxStepContext* context, const void* track1, const float* range1,
                                  const void* track2, const float* range2);
void FxStepSkipTrailColour(FxStepContext* context);
void FxStepSkipTrailColour2(FxStepContext* context);
// Draw: corner colours 0 (plus edge) and 1 (minus edge).
void FxOutTrailColour(FxStepContext* context);
void FxOutTrailColour2(FxStepContext* context);

// Subdivision over a window of four vertex pairs (slot k: the plus vertex
// at 2k, the minus vertex at 2k + 1, `vertex_size` bytes each). The bend
// angle between a and b: 0 when either is shorter than 0.001, else the arc
// cosine of their directions' dot product. Inserted pairs for that angle
// at threshold theta (radians): ceil(angle / theta) - 1, at most 99; none
// below theta or for NaN.
float FxTrailBendAngle(const float* a, const float* b);
uint32_t FxTrailInsertCount(float angle, float theta);
// Writes n pairs between pairs[1] and pairs[2] on the spline through
// pairs[0..3] for 0, 1 or 2 texture layers; answers the output after them.
using FxTrailInsertFn = uint8_t* (*)(uint8_t* out, const uint8_t* const* pairs, uint32_t n,
                                     uint32_t vertex_size);
uint8_t* FxTrailSplineInsert0(uint8_t* out, const uint8_t* const* pairs, uint32_t n, uint32_t vertex_size);
uint8_t* FxTrailSplineInsert1(uint8_t* out, const uint8_t* const* pairs, uint32_t n, uint32_t vertex_size);
uint8_t* FxTrailSplineInsert2(uint8_t* out, const uint8_t* const* pairs, uint32_t n, uint32_t vertex_size);
// After point `point_index`'s pair went into window slot *slot: the
// output of the join copy (point 0 of a trail after the first), the first
// segment (point 2) or the inner segment (point 3 on, which also moves the
// window down), and the next write slot. With `end` given, output that
// would pass it is not written and *out becomes null.
void FxTrailSubdivideSegment(FxTrailInsertFn insert, FxStepContext* context, float theta, uint32_t* slot,
                             uint8_t** out, uint8_t* window, uint32_t point_index, uint32_t vertex_size,
                             bool first_trail, const uint8_t* end = nullptr);
// The last segment of a trail whose last pair is in window slot
// `last_slot` (1 for a trail of two points, else 2), then that pair; null,
// writing nothing, when the output would pass `end`.
uint8_t* FxTrailSubdivide(float theta, uint32_t last_slot, uint8_t* out, const uint8_t* window,
                          uint32_t texture_count, uint32_t vertex_size, const uint8_t* end = nullptr);

extern const FxKindBuilders kFxTrailBuilders;
