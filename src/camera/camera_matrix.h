#pragma once
// General matrix helpers kept with the camera code; the renderer, the casts
// and the sound code use them too.
#include "system/vector_math.h"

// T(v.x, v.y, v.z)
Matrix44* MakeTranslationMatrix(Matrix44* out, const Float4* v);
// Rx(angles.x) x Ry(angles.y) x Rz(angles.z); w is ignored.
Matrix44* MakeRotationMatrix(Matrix44* out, const Float4* angles);
// out = a x b (a applied first); out is the second argument and is answered.
Matrix44* MultiplyMatricesInto(const Matrix44* a, Matrix44* out, const Matrix44* b);
// out = (v.x, v.y, v.z, 1) x m on all four lanes, with no division by w.
Float4* TransformPointByMatrix(Float4* out, const Matrix44* m, const Float4* v);
// Replaces lane z of v in place.
Float4* SetVectorZ(Float4* v, float z);
// Zeroes record[0] and record[1].
Float4* ClearTwoVectors(Float4* record);
