#pragma once
// The uniform scaling of a matrix that the help window's pose hook applies
// to its window nodes belongs to the game menus, which sit above the
// interface; they register it at start-up. Until then, and for a null
// function, the matrix is copied unscaled, so a hidden half of the help
// window stays shown rather than being posed wrongly.
//
// Threads: set once at start-up, before any task frame runs.
struct Matrix44;

// out = m times a uniform scaling matrix of s; out may not be m.
using ScaleMatrixFunction = void (*)(Matrix44* out, const Matrix44* m, float s);

// Null restores the stand-in.
void SetScaleMatrixHook(ScaleMatrixFunction function);
// Through the registered function; a null out or m does nothing.
void ScaleUiMatrix(Matrix44* out, const Matrix44* m, float s);
