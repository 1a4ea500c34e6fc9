#pragma once
// The trail writers: all live points of a trail node's trails as one
// triangle strip in the frame's vertex memory, and one draw entry (kind 3)
// for it. Each point gives a pair of vertices across the ribbon, the plus
// vertex (position + half-width) first; trails are joined by repeating the
// last minus vertex of one and the first plus vertex of the next, so the
// joins make degenerate triangles only. The subdividing writers run each
// point's pair through a window of four pairs and insert pairs on the
// spline where the trail bends.
//
// Vertex: position, the packed colour, per texture layer u, v and the
// layer's colour scale, then 36 zero bytes with secondLayerMode 5. The
// plus edge takes corner colour 0 and u = left + width of the layer's
// cell, the minus edge corner colour 1 and u = left; both v = top + height
// x the point's place along its trail. The layers' UV transforms are not
// applied: the strip takes the cell rectangle alone.
#include <cstdint>

#include "effect/kinds/fx_kind_builders.h"

struct FxGatherFrame;

// Window of the subdividing writers: four pairs of the widest vertex.
constexpr uint32_t kFxTrailMaxVertexBytes = 100;
constexpr uint32_t kFxTrailWindowBytes = 8 * kFxTrailMaxVertexBytes;

// One point's pair for 0, 1 or 2 texture layers; answers out + 2 x
// vertex_size.
using FxTrailPairFn = uint8_t* (*)(FxStepContext* context, uint8_t* out, uint32_t vertex_size);
uint8_t* FxTrailPointPair0(FxStepContext* context, uint8_t* out, uint32_t vertex_size);
uint8_t* FxTrailPointPair1(FxStepContext* context, uint8_t* out, uint32_t vertex_size);
uint8_t* FxTrailPointPair2(FxStepContext* context, uint8_t* out, uint32_t vertex_size);

// The pair into window slot *slot, then on through FxTrailSubdivideSegment
// with the insert function of the same layer count; answers the slot
// written. *out becomes null when the output would pass `end`.
using FxTrailPairSubFn = uint32_t (*)(FxStepContext* context, float theta, uint32_t* slot, uint8_t** out,
                                      uint8_t* window, uint32_t point_index, uint32_t vertex_size,
                                      bool first_trail, const uint8_t* end);
uint32_t FxTrailPointPairSub0(FxStepContext* context, float theta, uint32_t* slot, uint8_t** out,
                              uint8_t* window, uint32_t point_index, uint32_t vertex_size, bool first_trail,
                              const uint8_t* end);
uint32_t FxTrailPointPairSub1(FxStepContext* context, float theta, uint32_t* slot, uint8_t** out,
                              uint8_t* window, uint32_t point_index, uint32_t vertex_size, bool first_trail,
                              const uint8_t* end);
uint32_t FxTrailPointPairSub2(FxStepContext* context, float theta, uint32_t* slot, uint8_t** out,
                              uint8_t* window, uint32_t point_index, uint32_t vertex_size, bool first_trail,
                              const uint8_t* end);

// A joining vertex at position + or - half-width, every byte after the
// position 0; answers out + vertex_size.
uint8_t* FxTrailJoinVertexPlus(FxStepContext* context, uint8_t* out, uint32_t vertex_size);
uint8_t* FxTrailJoinVertexMinus(FxStepContext* context, uint8_t* out, uint32_t vertex_size);

// The node's vertex-function slot holds a trail pair function in the slot's
// type; these convert both ways (null for null).
FxVertexFn FxTrailStoredPair(FxTrailPairFn fn);
FxVertexFn FxTrailStoredPairSub(FxTrailPairSubFn fn);
FxTrailPairFn FxTrailPairOf(FxVertexFn stored);
FxTrailPairSubFn FxTrailPairSubOf(FxVertexFn stored);

// The writers, copy A (trails under group particles) and copy B (under the
// instance, white). Nothing is written and no entry appended without a
// trail-list block, without a trail of two or more live points, without
// room for a draw entry, or when the strip would not fit the vertex
// memory: the plain writers test 2 x points + 2 x (trails - 1) vertices
// up front, the subdividing ones test every write and leave the bytes used
// as they were when a trail does not fit.
void FxTrailWriterA(FxGatherFrame* frame, void* node);
void FxTrailWriterB(FxGatherFrame* frame, void* node);
void FxTrailWriterSubA(FxGatherFrame* frame, void* node);
void FxTrailWriterSubB(FxGatherFrame* frame, void* node);
