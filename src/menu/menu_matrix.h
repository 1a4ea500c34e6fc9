#pragma once
// Matrix helpers of the menus.
struct Matrix44;

// out = m times a uniform scaling matrix of s (every row's x, y and z
// scaled, w kept). A null out or m does nothing; out may be m.
void ScaleMatrixUniform(Matrix44* out, const Matrix44* m, float s);
