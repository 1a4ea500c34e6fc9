#pragma once
// The step lists of the group node and the group transform step. A group
// particle is never drawn; its lists animate the transform and colour its
// children emit from. The tables bind the shared value steps to the group
// record; the transform step, in the update list after the field steps,
// composes the particle's own rotation and scale with its parent's matrix,
// or turns it towards the camera, and publishes the result as scale,
// rotation quaternion and scaled 3 x 3 matrix.
#include <array>
#include <cstdint>

#include "effect/particle/steps/fx_steps.h"

// Group record fields the steps read (offsets from the record start).
enum FxGroupStepField : uint32_t {
  kFxGroupColourBase = 72,         // float32 x 3
  kFxGroupColourRange = 88,        // float32 x 3
  kFxGroupShapeFlag = 109,         // uint8
  kFxGroupLifeBase = 128,          // int32
  kFxGroupInheritWord = 136,       // uint32
  kFxGroupShapeMode = 168,         // uint32
  kFxGroupPositionMode = 172,      // uint32
  kFxGroupRotationMode = 176,      // uint32
  kFxGroupScaleMode = 180,         // uint32
  kFxGroupColourMode = 184,        // uint32
  kFxGroupAlphaMode = 188,         // uint32
  kFxGroupAlphaPhaseRange = 192,   // uint32
  kFxGroupShapeInnerRatio = 224,   // float32
  kFxGroupShapeAngles = 228,       // float32 x 4
  kFxGroupAlphaBase = 244,         // float32
  kFxGroupAlphaRange = 248,        // float32
  kFxGroupAlphaTrack = 280,        // track header
  kFxGroupShapeExtents = 304,      // float32 x 3
  kFxGroupShapeOrientation = 316,  // float32 x 3
  kFxGroupShapeModelScale = 328,   // float32 x 3
  kFxGroupTransformTriples = 340,  // position, rotation, scale: six triples each
  kFxGroupTransformTracks = 560,   // six track headers
  kFxGroupColourTrack = 672,       // track header
  kFxGroupOrientMode = 692,        // uint32
};

// The transform step's selector: orientMode 0 gives 3 (the billboard); 2
// gives 4, or 5 with flag B (the axis billboards); any other 1, or 2 with
// flag B (the compositions).
uint32_t FxGroupTransformSelect(uint32_t orient_mode, uint8_t flag_b);

// Rows 1 to 5: update steps only, no record bytes.
extern const std::array<FxStepRow, 5> kFxGroupTransformRows;

// The five transform steps (update list). Each reads the angles (anglesRef),
// the scale the scale step published, the parent's matrix (matrixRef), the
// parent's scale (scaleRef), the world position and the camera; each writes
// the matrix, the quaternion and the scale of the context.
void FxGroupComposeZXY(FxStepContext* c);
void FxGroupComposeXYZ(FxStepContext* c);
void FxGroupBillboard(FxStepContext* c);
void FxGroupAxisBillboardZXY(FxStepContext* c);
void FxGroupAxisBillboardXYZ(FxStepContext* c);

// The last part of every transform step: the scale is the lengths of the
// matrix's rows, the quaternion that of its rows normalised (a row whose
// length is within 0.000001 of 1, or below 0.000001, as it is).
void FxGroupDecompose(const float* matrix, float* scale, float* quaternion);

// Counting, sizing and building of the group's three lists.
void FxGroupCountSteps(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record);
uint32_t FxGroupRecordSize(FxStepBuildContext* context, const uint8_t* record);
void FxGroupBuildSteps(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record);
