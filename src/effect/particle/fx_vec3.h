#pragma once
// Three-float vectors and 3 x 3 row matrices as the particle code keeps
// them (plain float arrays, vectors as rows: v' = v x M). Outputs may alias
// the inputs.

float FxDot3(const float* a, const float* b);
float FxLength3(const float* v);
// v / |v| when its squared length is above 0; otherwise v stays as it is.
void FxNormalise3(float* v);
void FxCross3(const float* a, const float* b, float* out);
// out = v x m.
void FxApply3x3(const float* v, const float* m, float* out);
// out = a x b.
void FxMultiply3x3(const float* a, const float* b, float* out);
// Row i of m times s[i]; column j of m times s[j] (m x diag(s)).
void FxScaleRows3x3(float* m, const float* s);
void FxScaleColumns3x3(float* m, const float* s);
