#pragma once
// The game's small vector library: four-, three- and two-float vectors,
// 4 x 4 matrices, the standard matrices, angle helpers and the hit tests
// that collision and reach checks share.
//
// Conventions: points are row vectors multiplied from the left (p' = p x M),
// the translation is row 3, A x B applies A first. Angles are radians; view
// and projection matrices are right-handed (the camera looks down -z).
// Operations take their output as the first pointer and return it, except
// where a comment says otherwise. Inputs may alias the output.
//
// The types carry no over-alignment: records read in place from data files
// hold them at any 4-byte offset.
#include <cstdint>

struct Float4 {
  float x, y, z, w;
};

struct Float3 {
  float x, y, z;
};

struct Float2 {
  float x, y;
};

// Four rows of Float4, row 0 first; element (row, column) is float number
// row x 4 + column. Default construction leaves the contents unset.
struct Matrix44 {
  Float4 r[4];

  float& At(int row, int column);
  float At(int row, int column) const;
};

struct Sphere {
  Float4 centre;
  float radius;
};

// A segment; with its radius, a capsule.
struct Segment {
  Float4 start;
  Float4 end;
  float radius;
};

struct OrientedBox {
  Float4 angles;  // x, y, z rotation, applied in that order
  Float4 centre;
  Float4 half_extents;  // x, y, z
};

// ---------------------------------------------------------------- vectors
Float4* ClearFloat4(Float4* out);
Float4* CopyFloat4(Float4* out, const Float4* v);
Float4* SetFloat4(Float4* out, float x, float y, float z, float w);
Float4* StoreFloat4X(Float4* out, float value);
Float4* StoreFloat4Y(Float4* out, float value);
Float4* StoreFloat4Z(Float4* out, float value);
Float4* StoreFloat4W(Float4* out, float value);
float LoadFloat4X(const Float4* v);
float LoadFloat4Y(const Float4* v);
float LoadFloat4Z(const Float4* v);
float LoadFloat4W(const Float4* v);
// Stores the four words' bit patterns.
Float4* SetInt4(Float4* out, int32_t x, int32_t y, int32_t z, int32_t w);
inline Float4* SetVectorZero(Float4* out) { return ClearFloat4(out); }
inline float GetVectorZ(const Float4* v) { return LoadFloat4Z(v); }
// Replaces lane w of v in place.
inline Float4* SetVectorW(Float4* v, float w) { return StoreFloat4W(v, w); }

Float4* AddVectors(Float4* out, const Float4* a, const Float4* b);
inline Float4* AddFloat4(Float4* out, const Float4* a, const Float4* b) { return AddVectors(out, a, b); }
Float4* SubtractVectors(Float4* out, const Float4* a, const Float4* b);
inline Float4* SubFloat4(Float4* out, const Float4* a, const Float4* b) { return SubtractVectors(out, a, b); }
Float4* AddFloat4InPlace(Float4* v, const Float4* b);
Float4* ScaleFloat4(Float4* out, const Float4* v, const float* s);
Float4* DivFloat4(Float4* v, float s);
Float4* LerpVectors(Float4* out, const Float4* a, const Float4* b, float t);
Float4* AbsVec(Float4* out, const Float4* v);

// Over x, y and z only.
float DotVectors3(const Float4* a, const Float4* b);
float LengthSquared3(const Float4* v);
float Length3(const Float4* v);
float DistanceSquared3(const Float4* a, const Float4* b);
float Distance3(const Float4* a, const Float4* b);
// (sqrt(v.x), 0, 0, 0)
Float4* SqrtScalar(Float4* out, const Float4* v);

Float3* ClearFloat3(Float3* out);
Float3* SetFloat3(Float3* out, float x, float y, float z);
Float3* CopyFloat3(Float3* out, const Float3* v);
Float3* AddFloat3(Float3* v, const Float3* b);
Float3* SubFloat3(Float3* v, const Float3* b);
Float3* ScaleFloat3(Float3* v, float s);
Float3* DivFloat3(Float3* v, float s);
// y for 1, z for 2, x for any other index.
float* Float3ComponentRef(Float3* v, int index);

Float2* ClearFloat2(Float2* out);
Float2* SetFloat2(Float2* out, float x, float y);
Float2* CopyFloat2(Float2* out, const Float2* v);
// y for 1, x for any other index.
float* Float2ComponentRef(Float2* v, int index);

// --------------------------------------------------------------- matrices
// Leaves the contents as they are (element constructor of matrix arrays).
Matrix44* ConstructMatrix(Matrix44* m);
Matrix44* CopyMatrix(Matrix44* out, const Matrix44* m);
Matrix44* SetIdentityMatrix(Matrix44* out);
inline Matrix44* SetIdentityMatrix44(Matrix44* out) { return SetIdentityMatrix(out); }
Matrix44* ZeroMatrix(Matrix44* out);
// Row n of m for n in 0..3.
Float4* MatrixRowAddress(Matrix44* m, int n);
Float4* GetMatrixRowAt(Float4* out, const Matrix44* m, int n);
inline Float4* GetMatrixRow(Float4* out, const Matrix44* m, int n) { return GetMatrixRowAt(out, m, n); }
Matrix44* SetMatrixRowAt(Matrix44* m, int n, const Float4* v);
Float4* GetMatrixTranslation(Float4* out, const Matrix44* m);
// (len(row 0), len(row 1), len(row 2), 1), lengths over xyz.
Float4* GetMatrixScale(Float4* out, const Matrix44* m);

// out = a x b
Matrix44* MultiplyMatrices(Matrix44* out, const Matrix44* a, const Matrix44* b);
// out = m x n (m applied first); out is the second argument and is answered.
inline Matrix44* MatrixProduct(const Matrix44* m, Matrix44* out, const Matrix44* n) {
  return MultiplyMatrices(out, m, n);
}
// out = (p.x, p.y, p.z, 1) x m in x, y and z; out.w = 0. out is the second
// argument and is answered.
Float4* TransformPoint(const Matrix44* m, Float4* out, const Float4* p);
// General inverse. Answers null and leaves out alone when m is singular.
Matrix44* InvertMatrix(Matrix44* out, const Matrix44* m);
// The determinant, from the 2 x 2 minors of the top and bottom row pairs.
double MatrixDeterminant(const Matrix44* m);

Matrix44* MakeScalingMatrix(Matrix44* out, const Float4* v);
Matrix44* SetUniformScalingMatrix(Matrix44* out, float s);
Matrix44* SetTranslationMatrix(Matrix44* out, float x, float y, float z);
Matrix44* SetTranslationFromVector(Matrix44* out, const Float4* v);
// out = m x T
Matrix44* TranslateMatrix(Matrix44* out, const Matrix44* m, float x, float y, float z);
Matrix44* TranslateMatrixByVector(Matrix44* out, const Matrix44* m, const Float4* v);
// In place: row 3 of m += v on all four lanes, then row 3's w = v.w.
Matrix44* AddMatrixTranslation(Matrix44* m, const Float4* v);
// Rows 0 to 2 of m with row 3 = v.
Matrix44* MatrixWithTranslation(Matrix44* out, const Matrix44* m, const Float4* v);
Matrix44* MakeRotationXMatrix(Matrix44* out, float a);
Matrix44* MakeRotationYMatrix(Matrix44* out, float a);
Matrix44* MakeRotationZMatrix(Matrix44* out, float a);
// out = m x Rz(a)
Matrix44* RotateMatrixZ(Matrix44* out, const Matrix44* m, float a);
// S(scale) x Rx x Ry x Rz x T(translation): a cast's world matrix.
Matrix44* MakeRotationFromAngles(Matrix44* out, const Float4* scale, const Float4* angles,
                                 const Float4* translation);
// Rx(x) x Rz(z) x Ry(y)
Matrix44* RotationFromAnglesA(Matrix44* out, float x, float y, float z);
// Rz(z) x Rx(x) x Ry(y): roll, then pitch, then yaw.
Matrix44* RotationFromAnglesB(Matrix44* out, float x, float y, float z);
Matrix44* MatrixFromQuat(Matrix44* out, const Float4* q);
Matrix44* SetLookAtMatrix(Matrix44* out, const Float4* eye, const Float4* target, const Float4* up);
Matrix44* SetPerspectiveFovMatrix(Matrix44* out, float fov, float aspect, float near_z, float far_z);

// ------------------------------------------------------- angles and scalars
float SinFloat(float a);
// Through the sine of a plus the float nearest pi/2.
float CosFloat(float a);
float CosScalarWrap(float a);
float Atan2Scalar(float y, float x);
inline float ArcTangent2(float y, float x) { return Atan2Scalar(y, x); }
// Heading about the vertical axis: 0 along +z, positive toward +x; 0 when
// x and z are both 0.
float GetYawAngle(const Float4* v);
float GetYawBetween(const Float4* p, const Float4* q);
// v about the vertical axis by a; w cleared.
Float4* RotateYaw(Float4* out, const Float4* v, float a);
// v about z by a; z and w kept.
Float4* RotateVectorZ(Float4* out, const Float4* v, float a);

// ------------------------------------------------- named matrix helpers
// The forms the game's other code calls these operations by; where one is
// another name of an operation above, it only forwards to it.
// T(v.x, v.y, v.z)
inline Matrix44* MakeTranslationMatrix(Matrix44* out, const Float4* v) {
  return SetTranslationFromVector(out, v);
}
// Rx(angles.x) x Ry(angles.y) x Rz(angles.z); w is ignored.
Matrix44* MakeRotationMatrix(Matrix44* out, const Float4* angles);
// Rx(x) x Ry(y) x Rz(z), no translation: a point turns about X first.
inline Matrix44* MakeRotationMatrixFromAngles(Matrix44* out, float x, float y, float z) {
  const Float4 angles{x, y, z, 0.0f};
  return MakeRotationMatrix(out, &angles);
}
// out = (v.x, v.y, v.z, 1) x m on all four lanes, with no division by w.
Float4* TransformPointByMatrix(Float4* out, const Matrix44* m, const Float4* v);
// Single lanes, in place.
inline Float4* SetVectorX(Float4* v, float x) { return StoreFloat4X(v, x); }
inline Float4* SetVectorY(Float4* v, float y) { return StoreFloat4Y(v, y); }
inline Float4* SetVectorZ(Float4* v, float z) { return StoreFloat4Z(v, z); }
inline float GetVectorX(const Float4* v) { return LoadFloat4X(v); }
inline float GetVectorY(const Float4* v) { return LoadFloat4Y(v); }
inline Float4* CopyVector(Float4* out, const Float4* v) { return CopyFloat4(out, v); }
// x, y and z normalised, w kept; a zero vector stays zero.
Float4* NormalizeVector3(Float4* out, const Float4* v);
// The cross product a x b over x, y and z, with w = 1.
Float4* CrossVectors3(Float4* out, const Float4* a, const Float4* b);
// x, y and z times s, w kept.
Float4* ScaleVector3(Float4* out, const Float4* v, float s);
// S(scale) x Rx x Ry x Rz x T(position), angles in radians.
inline Matrix44* MakeWorldMatrix(Matrix44* out, const Float4* scale, const Float4* angles,
                                 const Float4* position) {
  return MakeRotationFromAngles(out, scale, angles, position);
}
// y plus dy, in place; the other lanes kept.
inline Float4* AddVectorY(Float4* v, float dy) { return StoreFloat4Y(v, LoadFloat4Y(v) + dy); }
// x, y and z all exactly 0; w ignored.
bool IsZeroVector3(const Float4* v);
// The turn by a about the vertical axis: a heading a takes (0, 0, 1) to
// (sin a, 0, cos a). y and w kept; out may be v.
Float4* RotateVectorY(Float4* out, const Float4* v, float a);
// The rotation by a about the axis, normalised first; the identity for a
// zero axis. About (1, 0, 0) it equals MakeRotationXMatrix, and likewise
// for y and z.
Matrix44* RotationAxisMatrix(Matrix44* out, const Float4* axis, float a);
// out = the transpose of m; out may be m.
Matrix44* TransposeMatrix(Matrix44* out, const Matrix44* m);
// out = m x a uniform scaling matrix of s (every row's x, y and z scaled,
// w kept). A null out or m does nothing.
void ScaleMatrixUniform(Matrix44* out, const Matrix44* m, float s);
// out = (v.x, v.y, v.z, 0) x m: the direction turned (and scaled) by the
// matrix, its translation left out. Answers out.
Float4* TransformDirection(Float4* out, const Matrix44* m, const Float4* v);
// The four-lane dot product of a and b in every lane.
Float4 DotVectors4Splat(const Float4* a, const Float4* b);
// Zeroes record[0] and record[1].
Float4* ClearTwoVectors(Float4* record);
// Right-handed off-centre orthographic projection for row vectors.
Matrix44* MakeOrthoOffCenter(Matrix44* out, float left, float right, float bottom, float top, float near_z,
                             float far_z);

// ------------------------------------------------------------ render mode
// Start-up sets 2; drawing into a texture and story scenes set 0 for a while.
void SetRenderMode(uint32_t mode);
uint32_t GetRenderMode();

// ------------------------------------------------------------- hit tests
// On or inside the surface.
bool IsPointInSphere(const Float4* point, const Sphere* sphere);
// Touching spheres do not hit.
bool HitSphereSphere(const Sphere* a, const Sphere* b);
// The segment's radius makes it a capsule.
bool HitSegmentSphere(const Sphere* sphere, const Segment* segment);
// Touching capsules hit. Every output may be null; they are written only on
// a hit: the closest points on a and on b, their segment parameters, and the
// distance between the segments.
bool HitCapsuleCapsule(const Segment* a, const Segment* b, Float4* point_a, Float4* point_b, float* s,
                       float* t, float* distance);
// Closest points of two segments (outputs may be null); answers the squared
// distance between them.
float ClosestPointsSegSeg(const Segment* p, const Segment* q, Float4* c1, Float4* c2, float* s, float* t);
// On a hit, the contact point (on the box side of the sphere centre, at the
// distance of the box surface) and the penetration depth. Outputs may be
// null.
bool HitBoxSphere(const OrientedBox* box, const Sphere* sphere, Float4* contact, float* depth);
