#pragma once
// Frame callbacks: how a group or emitter node takes the transform of the
// parent of an emission cycle. The birth-frame callback fills the transform
// the birth list starts from; the update-frame callback gives the scaled
// 3 x 3 rotation the update list uses for the cycle. Both are chosen at
// node creation from the record's three inheritance words.
//
// The parent of a copy-B node's cycles is the instance root (FxRootNode);
// that of a copy-A node's cycles a group particle.
#include <cstdint>

struct FxUpdateFrame;

// Fills position (3 floats), rotation (quaternion x, y, z, w) and scale (3
// floats) from the parent.
using FxBirthFrameFn = void (*)(float* position, float* rotation, float* scale, const FxUpdateFrame* frame,
                                const void* parent);
// The matrix for the cycle: `out` (nine floats) after writing it, or the
// parent's own matrix.
using FxUpdateFrameFn = const float* (*)(float* out, float global_scale, const float* parent_scale,
                                         const float* parent_rotation, const float* parent_matrix);

// Copy B: the instance root's position, rotation and scale; nothing for a
// missing parent.
void FxCopySourceTransform(float* position, float* rotation, float* scale, const FxUpdateFrame* frame,
                           const void* parent);
// Copy A: the world transform of a group particle at the end of the frame,
// built from its parent chain. Group particles come with the group nodes;
// until then no copy-A node exists, and a missing parent writes nothing.
void FxParentChainTransform(float* position, float* rotation, float* scale, const FxUpdateFrame* frame,
                            const void* parent);
// The node takes no parent transform at birth: the identity transform
// (position 0, rotation (0, 0, 0, 1), scale 1), so that a birth step that
// captures it reads defined values.
void FxEmptyBirthFrame(float* position, float* rotation, float* scale, const FxUpdateFrame* frame,
                       const void* parent);

// Global scale x identity.
const float* FxMatrixUniform(float* out, float global_scale, const float* parent_scale,
                             const float* parent_rotation, const float* parent_matrix);
// The diagonal of the parent's scale.
const float* FxMatrixFromScale(float* out, float global_scale, const float* parent_scale,
                               const float* parent_rotation, const float* parent_matrix);
// The parent's rotation scaled by the global scale.
const float* FxMatrixFromRotation(float* out, float global_scale, const float* parent_scale,
                                  const float* parent_rotation, const float* parent_matrix);
// The parent's own matrix; writes nothing.
const float* FxMatrixFromSource(float* out, float global_scale, const float* parent_scale,
                                const float* parent_rotation, const float* parent_matrix);

// Words (0, 1, 1) take no parent transform at birth; any others take the
// copy's own callback.
FxBirthFrameFn FxSelectBirthFrame(uint32_t mode0, uint32_t mode1, uint32_t mode2, bool copy_a);
// By (r, k) = (mode1, mode2): (0, 0) uniform, (0, 1) the parent's scale,
// (1, 0) the parent's rotation, anything else the parent's matrix.
FxUpdateFrameFn FxSelectUpdateFrame(uint32_t mode1, uint32_t mode2);

// The selectors of each kind and the group, over the record's own three
// inheritance words.
FxBirthFrameFn FxGroupSelectBirthFrameA(const uint8_t* record);
FxBirthFrameFn FxGroupSelectBirthFrameB(const uint8_t* record);
FxUpdateFrameFn FxGroupSelectUpdateFrame(const uint8_t* record);
FxBirthFrameFn FxModelTrailSelectBirthFrameA(const uint8_t* record);
FxBirthFrameFn FxModelTrailSelectBirthFrameB(const uint8_t* record);
FxUpdateFrameFn FxModelTrailSelectUpdateFrame(const uint8_t* record);
FxBirthFrameFn FxQuadASelectBirthFrameA(const uint8_t* record);
FxBirthFrameFn FxQuadASelectBirthFrameB(const uint8_t* record);
FxUpdateFrameFn FxQuadASelectUpdateFrame(const uint8_t* record);
FxBirthFrameFn FxQuadBSelectBirthFrameA(const uint8_t* record);
FxBirthFrameFn FxQuadBSelectBirthFrameB(const uint8_t* record);
FxUpdateFrameFn FxQuadBSelectUpdateFrame(const uint8_t* record);
FxBirthFrameFn FxPointSelectBirthFrameA(const uint8_t* record);
FxBirthFrameFn FxPointSelectBirthFrameB(const uint8_t* record);
FxUpdateFrameFn FxPointSelectUpdateFrame(const uint8_t* record);
