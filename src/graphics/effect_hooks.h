#pragma once
// What the renderer asks of the effects core: placing an effect instance by
// a matrix (the screen filter's effect). The effects core registers its
// handler at start-up; until then a placement goes nowhere.
#include <cstdint>

#include "system/vector_math.h"

// For an effect handle below 2048: copies the matrix into that effect
// instance, marks it placed by a matrix and keeps the flag byte; larger
// handles are ignored.
using EffectMatrixSetter = void (*)(int handle, const Matrix44* matrix, uint8_t flag);
// Null restores the default, which places nothing.
void SetEffectMatrixSetter(EffectMatrixSetter setter);
void SetEffectMatrix(int handle, const Matrix44* matrix, uint8_t flag);
