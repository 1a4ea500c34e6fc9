#pragma once
// What the renderer needs of the casts. Declared here, defined by src/cast;
// the renderer's tests link fakes.
#include "system/vector_math.h"

// Copies the four floats into the renderer's colour-scale vector (the
// model colour every model and primitive draw sends).
void SetModelColour(const Float4* colour);
// Rx(x) x Ry(y) x Rz(z), no translation: a point turns about X first.
Matrix44* MakeRotationMatrixFromAngles(Matrix44* out, float x, float y, float z);
