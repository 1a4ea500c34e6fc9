#pragma once
// Helpers that live with the effect control.
#include "system/vector_math.h"

// out = (v.x, v.y, v.z, 0) x m: the direction turned (and scaled) by the
// matrix, its translation left out. out may be v. Answers out.
Float4* TransformDirection(Float4* out, const Matrix44* m, const Float4* v);
