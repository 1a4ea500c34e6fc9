#pragma once
// The builder set of the FxQuadB kind (quads with a three-axis orientation
// and up to four corner colours, six vertices per particle), its step
// tables and colour steps. The quad size, orientation and travel-direction
// steps are in fx_quad_b_orient.h, the vertex functions in
// fx_quad_writers.h.
#include <array>
#include <cstdint>

#include "effect/kinds/fx_kind_builders.h"

struct FxBuildContext;
struct FxEmitterNode;

// Texture layers (as the FxQuadA kind counts them) and the vertex size:
// 16 + 24 x n bytes, or 52 + 24 x n with second-layer mode 5.
uint32_t FxQuadBTextureCount(const FxBuildContext* args, const uint8_t* record);
uint32_t FxQuadBVertexSize(const FxBuildContext* args, const uint8_t* record);
// The 36 bytes that second-layer mode 5 adds to each vertex, else 0 (and 0
// for no record).
uint32_t FxQuadBWideBytes(const uint8_t* record);

// The builders. The vertex function follows the texture-layer count.
FX_KIND_BUILDER_DECLS(QuadB)
void FxQuadBBindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record);
uint32_t* FxQuadBAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint8_t byte_arg);

// The computed selectors. UV transform: as FxQuadA's, on this record's
// layer words. Size: sizeMode 0 gives 1 when both half sizes are 1 within
// 0.000001, else 2; sizeMode 1 gives 3; any other gives 4. Orientation:
// 1..25 from orientMode (past 5 counts as 0), orientSubMode, the build
// flags and inheritMode2.
uint32_t FxQuadBSelectUvTransform1(const FxStepBuildContext* context, const uint8_t* record);
uint32_t FxQuadBSelectUvTransform2(const FxStepBuildContext* context, const uint8_t* record);
uint32_t FxQuadBSelectSize(const uint8_t* record);
uint32_t FxQuadBSelectOrientation(const FxStepBuildContext* context, const uint8_t* record);

// The size rows (values 1..4: 0, 8, 8 or 32 bytes) and the orientation
// rows (values 1..25: a draw step each; 20..25 also keep the 24-byte
// travel direction).
extern const std::array<FxStepRow, 4> kFxQuadBSizeRows;
extern const std::array<FxStepRow, 25> kFxQuadBOrientationRows;

// Colour steps. Modes 1 to 4 keep one colour (12 bytes) for the whole
// quad; modes 5 to 36 keep the four corner colours in corner order (48
// bytes). Corners 0, 1, 2 and 3 take colours 1, 3, 4 and 2; a corner is
// independent (three draws, or independent random keys) when the mask has
// its bit (8, 4, 1, 2 for corners 0, 1, 2, 3), else linked (one draw
// shared by red, green and blue). Every stored component is clamped to
// 0..1, NaN to 0.
void FxQuadBColourSkip(FxStepContext* context);
void FxQuadBCornerColoursSkip(FxStepContext* context);
// The colour-1 track at the particle's age, stored (not published).
void FxQuadBColourCurveRand(FxStepContext* context, const void* track, const float* range);
void FxQuadBColourCurveRandLinked(FxStepContext* context, const void* track, const float* range);
void FxQuadBCornerColoursRangeInit(FxStepContext* context, uint32_t mask);
void FxQuadBCornerColoursCurveInit(FxStepContext* context, uint32_t mask);
void FxQuadBCornerColoursCurve(FxStepContext* context, uint32_t mask);
// Draw: one colour into red, green and blue of all four corners, each
// corner taking the alpha of corner 3; or each corner's own colour.
void FxQuadBOutColour(FxStepContext* context);
void FxQuadBOutCornerColours(FxStepContext* context);
// True when the mask makes the corner independent.
bool FxQuadBCornerIndependent(uint32_t mask, uint32_t corner);
// The colour table, modes 1 to 36.
extern const std::array<FxStepRow, 36> kFxQuadBColourRows;

extern const FxKindBuilders kFxQuadBBuilders;
