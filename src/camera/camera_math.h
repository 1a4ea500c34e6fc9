#pragma once
// Matrix helpers that live with the cameras.
#include "system/vector_math.h"

// The cameras' name of RotationAxisMatrix: the rotation about the axis
// (normalised first) by the angle in radians; a zero axis turns nothing.
// Answers out.
Matrix44* MakeRotationAxisMatrix(Matrix44* out, const Float4* axis, float angle);
