#pragma once
// What the casts need of the cameras subsystem. Declared here, defined by
// src/camera; the casts' tests link fakes.
#include "system/vector_math.h"

// Rx(angles.x) x Ry(angles.y) x Rz(angles.z); w is ignored.
Matrix44* MakeRotationMatrix(Matrix44* out, const Float4* angles);
