#pragma once
// Matrix helpers kept with the cast code.
#include "system/vector_math.h"

// Rx(x) x Ry(y) x Rz(z), no translation: a point turns about X first.
Matrix44* MakeRotationMatrixFromAngles(Matrix44* out, float x, float y, float z);
// Copies the sixteen floats; answers the destination.
Matrix44* CopyMatrixTo(Matrix44* destination, const Matrix44* source);
