#pragma once
// What the renderer needs of the effects core. Declared here, defined by
// src/effect; the renderer's tests link fakes.
#include <cstdint>

#include "system/vector_math.h"

// The right-handed off-centre orthographic projection for row vectors.
Matrix44* MakeOrthoOffCenter(Matrix44* out, float left, float right, float bottom, float top,
                             float near_z, float far_z);

// For an effect handle below 2048: copies the matrix into that effect
// instance, marks it placed by a matrix and keeps the flag byte; larger
// handles are ignored.
void SetEffectMatrix(int handle, const Matrix44* matrix, uint8_t flag);
