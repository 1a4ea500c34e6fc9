#pragma once
// The one vector helper that reads the screen size.
#include "system/vector_math.h"

// Screen position in pixels (y down) of the world matrix's origin, with the
// clip depth in z. Answers clip w x 0.01, for scaling markers with distance.
float ProjectToScreen(Float4* out, const Matrix44* world, const Matrix44* view, const Matrix44* projection);
