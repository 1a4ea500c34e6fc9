#pragma once
// The head matrix: every piece of a face is drawn under one process-wide
// world transform, the current matrix, which turns the flat face about a
// pivot by three angles and shifts it. One save slot (not a stack: a second
// save overwrites the first). Matrices are 16 floats, row vectors (p x M),
// translation in row 3.
//
// The current and saved matrices are shared by every face: faces are drawn
// one after another on one thread.

// Every head matrix moves the face plane by this much towards the viewer.
inline constexpr float kFaceDepthShift = 9.021417f;

// M := the head matrix of pivot p, angles a (degrees) and offset t: a point
// q becomes (q - p) x R + p + (tx, ty, tz - kFaceDepthShift).
void FaceSetHeadMatrix(float px, float py, float pz, float ax, float ay, float az, float tx, float ty,
                       float tz);
// M := T x M, T the head matrix of the same values without the shift.
void FaceConcatHeadMatrix(float px, float py, float pz, float ax, float ay, float az, float tx, float ty,
                          float tz);
// out := a x b; out may be a or b.
void FaceMulMatrix(const float* a, float* out, const float* b);
void FaceSaveMatrix();
void FaceRestoreMatrix();
void FaceCopyMatrix(float* out);
// Hands M to the drawing port as the world transform.
void FaceApplyMatrix();
