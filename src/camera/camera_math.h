#pragma once
// Matrix helpers that live with the cameras.
#include "system/vector_math.h"

// The rotation about the axis (normalised first) by the angle in radians,
// in the row-vector convention of the other rotations: about (1, 0, 0) it
// equals MakeRotationXMatrix, and likewise for y and z. A zero axis turns
// nothing. Answers out.
Matrix44* MakeRotationAxisMatrix(Matrix44* out, const Float4* axis, float angle);
