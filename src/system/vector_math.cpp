#include "system/vector_math.h"

#include <cmath>
#include <cstring>

namespace {

// Plain lane-wise arithmetic; the compiler turns these into vector code.
inline Float4 Add(const Float4& a, const Float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Float4 Sub(const Float4& a, const Float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Float4 Scale(const Float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float Dot3(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Float4 Cross3(const Float4& a, const Float4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// A zero vector stays zero rather than turning into NaNs.
inline Float4 Normalise3(const Float4& a) {
  float len = std::sqrt(Dot3(a, a));
  if (len == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {a.x / len, a.y / len, a.z / len, 0.0f};
}

inline Float4 RowTimes(const Float4& v, const Matrix44& m) {
  return Add(Add(Scale(m.r[0], v.x), Scale(m.r[1], v.y)), Add(Scale(m.r[2], v.z), Scale(m.r[3], v.w)));
}

inline Matrix44 Product(const Matrix44& a, const Matrix44& b) {
  Matrix44 out;
  for (int i = 0; i < 4; ++i) out.r[i] = RowTimes(a.r[i], b);
  return out;
}

inline Matrix44 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

inline Matrix44 RotationX(float a) {
  float c = std::cos(a), s = std::sin(a);
  return {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}};
}
inline Matrix44 RotationY(float a) {
  float c = std::cos(a), s = std::sin(a);
  return {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
}
inline Matrix44 RotationZ(float a) {
  float c = std::cos(a), s = std::sin(a);
  return {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}
inline Matrix44 Translation(float x, float y, float z) {
  Matrix44 m = Identity();
  m.r[3] = {x, y, z, 1};
  return m;
}

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

uint32_t g_render_mode = 0;

}  // namespace

float& Matrix44::At(int row, int column) {
  Float4& v = r[row];
  switch (column) {
    case 0:
      return v.x;
    case 1:
      return v.y;
    case 2:
      return v.z;
    default:
      return v.w;
  }
}

float Matrix44::At(int row, int column) const { return const_cast<Matrix44*>(this)->At(row, column); }

// ---------------------------------------------------------------- vectors
Float4* ClearFloat4(Float4* out) {
  *out = {0, 0, 0, 0};
  return out;
}
Float4* CopyFloat4(Float4* out, const Float4* v) {
  *out = *v;
  return out;
}
Float4* SetFloat4(Float4* out, float x, float y, float z, float w) {
  *out = {x, y, z, w};
  return out;
}
Float4* StoreFloat4X(Float4* out, float value) {
  out->x = value;
  return out;
}
Float4* StoreFloat4Y(Float4* out, float value) {
  out->y = value;
  return out;
}
Float4* StoreFloat4Z(Float4* out, float value) {
  out->z = value;
  return out;
}
Float4* StoreFloat4W(Float4* out, float value) {
  out->w = value;
  return out;
}
float LoadFloat4X(const Float4* v) { return v->x; }
float LoadFloat4Y(const Float4* v) { return v->y; }
float LoadFloat4Z(const Float4* v) { return v->z; }
float LoadFloat4W(const Float4* v) { return v->w; }

Float4* SetInt4(Float4* out, int32_t x, int32_t y, int32_t z, int32_t w) {
  const int32_t words[4] = {x, y, z, w};
  std::memcpy(out, words, sizeof words);
  return out;
}

Float4* AddVectors(Float4* out, const Float4* a, const Float4* b) {
  *out = Add(*a, *b);
  return out;
}
Float4* SubtractVectors(Float4* out, const Float4* a, const Float4* b) {
  *out = Sub(*a, *b);
  return out;
}
Float4* AddFloat4InPlace(Float4* v, const Float4* b) {
  *v = Add(*v, *b);
  return v;
}
Float4* ScaleFloat4(Float4* out, const Float4* v, const float* s) {
  *out = Scale(*v, *s);
  return out;
}
Float4* DivFloat4(Float4* v, float s) {
  *v = {v->x / s, v->y / s, v->z / s, v->w / s};
  return v;
}
Float4* NormalizeVector3(Float4* out, const Float4* v) {
  const float length_squared = v->x * v->x + v->y * v->y + v->z * v->z;
  const float w = v->w;
  if (!(length_squared > 0.0f)) {
    *out = {0.0f, 0.0f, 0.0f, w};
    return out;
  }
  const float inverse = 1.0f / std::sqrt(length_squared);
  *out = {v->x * inverse, v->y * inverse, v->z * inverse, w};
  return out;
}
Float4* CrossVectors3(Float4* out, const Float4* a, const Float4* b) {
  *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x, 1.0f};
  return out;
}
Float4* ScaleVector3(Float4* out, const Float4* v, float s) {
  *out = {v->x * s, v->y * s, v->z * s, v->w};
  return out;
}
Float4* LerpVectors(Float4* out, const Float4* a, const Float4* b, float t) {
  *out = Add(*a, Scale(Sub(*b, *a), t));
  return out;
}
Float4* AbsVec(Float4* out, const Float4* v) {
  *out = {std::fabs(v->x), std::fabs(v->y), std::fabs(v->z), std::fabs(v->w)};
  return out;
}

float DotVectors3(const Float4* a, const Float4* b) { return Dot3(*a, *b); }
float LengthSquared3(const Float4* v) { return Dot3(*v, *v); }
float Length3(const Float4* v) { return std::sqrt(Dot3(*v, *v)); }
float DistanceSquared3(const Float4* a, const Float4* b) {
  Float4 d = Sub(*a, *b);
  return Dot3(d, d);
}
float Distance3(const Float4* a, const Float4* b) { return std::sqrt(DistanceSquared3(a, b)); }
Float4* SqrtScalar(Float4* out, const Float4* v) {
  *out = {std::sqrt(v->x), 0, 0, 0};
  return out;
}

Float3* ClearFloat3(Float3* out) {
  *out = {0, 0, 0};
  return out;
}
Float3* SetFloat3(Float3* out, float x, float y, float z) {
  *out = {x, y, z};
  return out;
}
Float3* CopyFloat3(Float3* out, const Float3* v) {
  *out = *v;
  return out;
}
Float3* AddFloat3(Float3* v, const Float3* b) {
  *v = {v->x + b->x, v->y + b->y, v->z + b->z};
  return v;
}
Float3* SubFloat3(Float3* v, const Float3* b) {
  *v = {v->x - b->x, v->y - b->y, v->z - b->z};
  return v;
}
Float3* ScaleFloat3(Float3* v, float s) {
  *v = {v->x * s, v->y * s, v->z * s};
  return v;
}
Float3* DivFloat3(Float3* v, float s) {
  *v = {v->x / s, v->y / s, v->z / s};
  return v;
}
float* Float3ComponentRef(Float3* v, int index) {
  if (index == 1) return &v->y;
  if (index == 2) return &v->z;
  return &v->x;
}

Float2* ClearFloat2(Float2* out) {
  *out = {0, 0};
  return out;
}
Float2* SetFloat2(Float2* out, float x, float y) {
  *out = {x, y};
  return out;
}
Float2* CopyFloat2(Float2* out, const Float2* v) {
  *out = *v;
  return out;
}
float* Float2ComponentRef(Float2* v, int index) { return index == 1 ? &v->y : &v->x; }

// --------------------------------------------------------------- matrices
Matrix44* ConstructMatrix(Matrix44* m) { return m; }
Matrix44* CopyMatrix(Matrix44* out, const Matrix44* m) {
  *out = *m;
  return out;
}
Matrix44* SetIdentityMatrix(Matrix44* out) {
  *out = Identity();
  return out;
}
Matrix44* ZeroMatrix(Matrix44* out) {
  for (Float4& row : out->r) row = {0, 0, 0, 0};
  return out;
}
Float4* MatrixRowAddress(Matrix44* m, int n) { return &m->r[n]; }
Float4* GetMatrixRowAt(Float4* out, const Matrix44* m, int n) {
  *out = m->r[n];
  return out;
}
Matrix44* SetMatrixRowAt(Matrix44* m, int n, const Float4* v) {
  m->r[n] = *v;
  return m;
}
Float4* GetMatrixTranslation(Float4* out, const Matrix44* m) { return GetMatrixRowAt(out, m, 3); }
Float4* GetMatrixScale(Float4* out, const Matrix44* m) {
  *out = {std::sqrt(Dot3(m->r[0], m->r[0])), std::sqrt(Dot3(m->r[1], m->r[1])),
          std::sqrt(Dot3(m->r[2], m->r[2])), 1.0f};
  return out;
}

Matrix44* MultiplyMatrices(Matrix44* out, const Matrix44* a, const Matrix44* b) {
  *out = Product(*a, *b);
  return out;
}
Float4* TransformPoint(const Matrix44* m, Float4* out, const Float4* p) {
  Float4 v = RowTimes({p->x, p->y, p->z, 1.0f}, *m);
  *out = {v.x, v.y, v.z, 0.0f};
  return out;
}

Matrix44* InvertMatrix(Matrix44* out, const Matrix44* m) {
  // Cofactors in double: view-projection products mix scales of 1e-4 and 1e4.
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = m->At(i / 4, i % 4);
  double inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  if (det == 0.0 || !std::isfinite(det)) return nullptr;
  double rdet = 1.0 / det;
  for (int i = 0; i < 16; ++i) out->At(i / 4, i % 4) = static_cast<float>(inv[i] * rdet);
  return out;
}

double MatrixDeterminant(const Matrix44* m) {
  auto at = [m](int r, int c) { return static_cast<double>(m->At(r, c)); };
  // s: minors of rows 0 and 1, c: of rows 2 and 3, over column pairs.
  const double s0 = at(0, 0) * at(1, 1) - at(1, 0) * at(0, 1);
  const double s1 = at(0, 0) * at(1, 2) - at(1, 0) * at(0, 2);
  const double s2 = at(0, 0) * at(1, 3) - at(1, 0) * at(0, 3);
  const double s3 = at(0, 1) * at(1, 2) - at(1, 1) * at(0, 2);
  const double s4 = at(0, 1) * at(1, 3) - at(1, 1) * at(0, 3);
  const double s5 = at(0, 2) * at(1, 3) - at(1, 2) * at(0, 3);
  const double c5 = at(2, 2) * at(3, 3) - at(3, 2) * at(2, 3);
  const double c4 = at(2, 1) * at(3, 3) - at(3, 1) * at(2, 3);
  const double c3 = at(2, 1) * at(3, 2) - at(3, 1) * at(2, 2);
  const double c2 = at(2, 0) * at(3, 3) - at(3, 0) * at(2, 3);
  const double c1 = at(2, 0) * at(3, 2) - at(3, 0) * at(2, 2);
  const double c0 = at(2, 0) * at(3, 1) - at(3, 0) * at(2, 1);
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

Matrix44* MakeScalingMatrix(Matrix44* out, const Float4* v) {
  *out = {{{v->x, 0, 0, 0}, {0, v->y, 0, 0}, {0, 0, v->z, 0}, {0, 0, 0, 1}}};
  return out;
}
Matrix44* SetUniformScalingMatrix(Matrix44* out, float s) {
  const Float4 v{s, s, s, 1};
  return MakeScalingMatrix(out, &v);
}
Matrix44* SetTranslationMatrix(Matrix44* out, float x, float y, float z) {
  *out = Translation(x, y, z);
  return out;
}
Matrix44* SetTranslationFromVector(Matrix44* out, const Float4* v) {
  return SetTranslationMatrix(out, v->x, v->y, v->z);
}
Matrix44* TranslateMatrix(Matrix44* out, const Matrix44* m, float x, float y, float z) {
  *out = Product(*m, Translation(x, y, z));
  return out;
}
Matrix44* TranslateMatrixByVector(Matrix44* out, const Matrix44* m, const Float4* v) {
  return TranslateMatrix(out, m, v->x, v->y, v->z);
}
Matrix44* AddMatrixTranslation(Matrix44* m, const Float4* v) {
  m->r[3] = Add(m->r[3], *v);
  m->r[3].w = v->w;
  return m;
}
Matrix44* MatrixWithTranslation(Matrix44* out, const Matrix44* m, const Float4* v) {
  Float4 row3 = *v;  // v may live inside out
  if (out != m) {
    for (int i = 0; i < 3; ++i) out->r[i] = m->r[i];
  }
  out->r[3] = row3;
  return out;
}
Matrix44* MakeRotationXMatrix(Matrix44* out, float a) {
  *out = RotationX(a);
  return out;
}
Matrix44* MakeRotationYMatrix(Matrix44* out, float a) {
  *out = RotationY(a);
  return out;
}
Matrix44* MakeRotationZMatrix(Matrix44* out, float a) {
  *out = RotationZ(a);
  return out;
}
Matrix44* RotateMatrixZ(Matrix44* out, const Matrix44* m, float a) {
  *out = Product(*m, RotationZ(a));
  return out;
}
Matrix44* MakeRotationFromAngles(Matrix44* out, const Float4* scale, const Float4* angles,
                                 const Float4* translation) {
  Matrix44 s;
  MakeScalingMatrix(&s, scale);
  Matrix44 m = Product(Product(Product(s, RotationX(angles->x)), RotationY(angles->y)), RotationZ(angles->z));
  m = Product(m, Translation(translation->x, translation->y, translation->z));
  *out = m;
  return out;
}
Matrix44* RotationFromAnglesA(Matrix44* out, float x, float y, float z) {
  *out = Product(Product(RotationX(x), RotationZ(z)), RotationY(y));
  return out;
}
Matrix44* RotationFromAnglesB(Matrix44* out, float x, float y, float z) {
  *out = Product(Product(RotationZ(z), RotationX(x)), RotationY(y));
  return out;
}
Matrix44* MatrixFromQuat(Matrix44* out, const Float4* q) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  *out = {{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0},
           {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0},
           {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0},
           {0, 0, 0, 1}}};
  return out;
}
Matrix44* SetLookAtMatrix(Matrix44* out, const Float4* eye, const Float4* target, const Float4* up) {
  const Float4 zaxis = Normalise3(Sub(*eye, *target));
  const Float4 xaxis = Normalise3(Cross3(*up, zaxis));
  const Float4 yaxis = Cross3(zaxis, xaxis);
  const Float4 e = *eye;
  *out = {{{xaxis.x, yaxis.x, zaxis.x, 0},
           {xaxis.y, yaxis.y, zaxis.y, 0},
           {xaxis.z, yaxis.z, zaxis.z, 0},
           {-Dot3(xaxis, e), -Dot3(yaxis, e), -Dot3(zaxis, e), 1}}};
  return out;
}
Matrix44* SetPerspectiveFovMatrix(Matrix44* out, float fov, float aspect, float near_z, float far_z) {
  const float h = std::cos(fov / 2) / std::sin(fov / 2);
  const float w = h / aspect;
  const float q = far_z / (near_z - far_z);
  *out = {{{w, 0, 0, 0}, {0, h, 0, 0}, {0, 0, q, -1}, {0, 0, q * near_z, 0}}};
  return out;
}

// ------------------------------------------------------- angles and scalars
float SinFloat(float a) { return std::sin(a); }
float CosFloat(float a) { return SinFloat(a + 1.5707964f); }
float CosScalarWrap(float a) { return std::cos(a); }
float Atan2Scalar(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
float GetYawAngle(const Float4* v) {
  // atan2 of signed zeros can answer pi; a vertical vector has heading 0.
  if (v->x == 0.0f && v->z == 0.0f) return 0.0f;
  return Atan2Scalar(v->x, v->z);
}
float GetYawBetween(const Float4* p, const Float4* q) {
  const Float4 d = Sub(*q, *p);
  return GetYawAngle(&d);
}
Float4* RotateYaw(Float4* out, const Float4* v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  *out = {v->x * c + v->z * s, v->y, v->z * c - v->x * s, 0.0f};
  return out;
}
Float4* RotateVectorZ(Float4* out, const Float4* v, float a) {
  const float c = CosScalarWrap(a), s = SinFloat(a);
  *out = {v->x * c - v->y * s, v->x * s + v->y * c, v->z, v->w};
  return out;
}
// ------------------------------------------------------------ render mode
void SetRenderMode(uint32_t mode) { g_render_mode = mode; }
uint32_t GetRenderMode() { return g_render_mode; }

// ------------------------------------------------------------- hit tests
bool IsPointInSphere(const Float4* point, const Sphere* sphere) {
  return DistanceSquared3(&sphere->centre, point) <= sphere->radius * sphere->radius;
}

bool HitSphereSphere(const Sphere* a, const Sphere* b) {
  const float reach = a->radius + b->radius;
  return reach * reach > DistanceSquared3(&a->centre, &b->centre);
}

bool HitSegmentSphere(const Sphere* sphere, const Segment* segment) {
  const Float4 v = Sub(segment->end, segment->start);
  const Float4 r = Sub(sphere->centre, segment->start);
  const float g = Dot3(r, v);
  const float vv = Dot3(v, v);
  float d2;
  if (g <= 0.0f) {
    d2 = Dot3(r, r);
  } else if (g >= vv) {
    d2 = DistanceSquared3(&sphere->centre, &segment->end);
  } else {
    d2 = Dot3(r, r) - g * g / vv;
  }
  const float reach = segment->radius + sphere->radius;
  return d2 < reach * reach;
}

float ClosestPointsSegSeg(const Segment* p, const Segment* q, Float4* c1, Float4* c2, float* s_out,
                          float* t_out) {
  constexpr float kEpsilon = 1e-8f;
  const Float4 d1 = Sub(p->end, p->start);
  const Float4 d2 = Sub(q->end, q->start);
  const Float4 r = Sub(p->start, q->start);
  const float a = Dot3(d1, d1);
  const float e = Dot3(d2, d2);
  const float f = Dot3(d2, r);
  float s = 0.0f;
  float t = 0.0f;
  if (a <= kEpsilon && e <= kEpsilon) {
    // Both are points.
  } else if (a <= kEpsilon) {
    t = Clamp01(f / e);
  } else {
    const float c = Dot3(d1, r);
    if (e <= kEpsilon) {
      s = Clamp01(-c / a);
    } else {
      const float b = Dot3(d1, d2);
      const float denominator = a * e - b * b;
      s = denominator != 0.0f ? Clamp01((b * f - c * e) / denominator) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = Clamp01(-c / a);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = Clamp01((b - c) / a);
      }
    }
  }
  Float4 p1 = p->start;
  p1.x += d1.x * s;
  p1.y += d1.y * s;
  p1.z += d1.z * s;
  Float4 p2 = q->start;
  p2.x += d2.x * t;
  p2.y += d2.y * t;
  p2.z += d2.z * t;
  if (c1) *c1 = p1;
  if (c2) *c2 = p2;
  if (s_out) *s_out = s;
  if (t_out) *t_out = t;
  return DistanceSquared3(&p1, &p2);
}

bool HitCapsuleCapsule(const Segment* a, const Segment* b, Float4* point_a, Float4* point_b, float* s,
                       float* t, float* distance) {
  Segment sa = *a;
  Segment sb = *b;
  sa.start.w = sa.end.w = 1.0f;
  sb.start.w = sb.end.w = 1.0f;
  Float4 c1, c2;
  float s1, t1;
  const float d2 = ClosestPointsSegSeg(&sa, &sb, &c1, &c2, &s1, &t1);
  const float reach = a->radius + b->radius;
  if (d2 > reach * reach) return false;
  if (point_a) *point_a = c1;
  if (point_b) *point_b = c2;
  if (s) *s = s1;
  if (t) *t = t1;
  if (distance) *distance = std::sqrt(d2);
  return true;
}

bool HitBoxSphere(const OrientedBox* box, const Sphere* sphere, Float4* contact, float* depth) {
  const Matrix44 rotation =
      Product(Product(RotationX(box->angles.x), RotationY(box->angles.y)), RotationZ(box->angles.z));
  const Float4 d = Sub(sphere->centre, box->centre);
  const float half[3] = {box->half_extents.x, box->half_extents.y, box->half_extents.z};

  Float4 excess{0, 0, 0, 0};
  Float4 to_box{0, 0, 0, 0};  // from the sphere centre to the nearest box point
  int contributing = 0;
  for (int i = 0; i < 3; ++i) {
    // A half extent of 0 leaves the box open along that axis: callers use
    // flat boxes for shapes that have no height.
    if (half[i] == 0.0f) continue;
    const Float4& axis = rotation.r[i];
    const float along = Dot3(axis, d);
    const float k = std::fabs(along / half[i]);
    if (k > 1.0f) {
      // How far the centre lies beyond the face on this axis.
      excess = Add(excess, Scale(axis, (1.0f - k) * half[i]));
      const float beyond = std::fabs(along) - std::fabs(half[i]);
      to_box = Add(to_box, Scale(axis, along > 0.0f ? -beyond : beyond));
      ++contributing;
    }
  }
  const float e2 = Dot3(excess, excess);
  const float radius = sphere->radius;
  if (e2 > radius * radius) return false;

  Float4 point;
  if (contributing == 0) {
    // The centre is inside the box.
    point = Sub(sphere->centre, Scale(Normalise3(d), radius));
  } else {
    point = Add(sphere->centre, to_box);
  }
  point.w = 1.0f;
  if (contact) *contact = point;
  if (depth) *depth = radius - std::sqrt(e2);
  return true;
}

// ------------------------------------------------- named matrix helpers

Matrix44* MakeRotationMatrix(Matrix44* out, const Float4* angles) {
  const Float4 none{0.0f, 0.0f, 0.0f, 0.0f};
  const Float4 unit{1.0f, 1.0f, 1.0f, 1.0f};
  return MakeRotationFromAngles(out, &unit, angles, &none);
}

Float4* TransformPointByMatrix(Float4* out, const Matrix44* m, const Float4* v) {
  const float x = v->x, y = v->y, z = v->z;
  const Float4* r = m->r;
  *out = {x * r[0].x + y * r[1].x + z * r[2].x + r[3].x, x * r[0].y + y * r[1].y + z * r[2].y + r[3].y,
          x * r[0].z + y * r[1].z + z * r[2].z + r[3].z, x * r[0].w + y * r[1].w + z * r[2].w + r[3].w};
  return out;
}

Float4* ClearTwoVectors(Float4* record) {
  ClearFloat4(&record[0]);
  ClearFloat4(&record[1]);
  return record;
}

Matrix44* MakeOrthoOffCenter(Matrix44* out, float left, float right, float bottom, float top, float near_z,
                             float far_z) {
  ZeroMatrix(out);
  out->r[0].x = 2.0f / (right - left);
  out->r[1].y = 2.0f / (top - bottom);
  out->r[2].z = 1.0f / (near_z - far_z);
  out->r[3] = {-(left + right) / (right - left), -(top + bottom) / (top - bottom), near_z / (near_z - far_z),
               1.0f};
  return out;
}

bool IsZeroVector3(const Float4* v) { return v->x == 0.0f && v->y == 0.0f && v->z == 0.0f; }

Float4* RotateVectorY(Float4* out, const Float4* v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  const Float4 in = *v;
  *out = {in.x * c + in.z * s, in.y, in.z * c - in.x * s, in.w};
  return out;
}

Matrix44* RotationAxisMatrix(Matrix44* out, const Float4* axis, float a) {
  if (IsZeroVector3(axis)) return SetIdentityMatrix(out);
  Float4 n;
  NormalizeVector3(&n, axis);
  // An axis too short to square stays zero after normalising.
  if (IsZeroVector3(&n) || !std::isfinite(n.x + n.y + n.z)) return SetIdentityMatrix(out);
  const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  const float x = n.x, y = n.y, z = n.z;
  out->r[0] = {t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0f};
  out->r[1] = {t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0f};
  out->r[2] = {t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0f};
  out->r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}

Matrix44* TransposeMatrix(Matrix44* out, const Matrix44* m) {
  const Matrix44 in = *m;
  out->r[0] = {in.r[0].x, in.r[1].x, in.r[2].x, in.r[3].x};
  out->r[1] = {in.r[0].y, in.r[1].y, in.r[2].y, in.r[3].y};
  out->r[2] = {in.r[0].z, in.r[1].z, in.r[2].z, in.r[3].z};
  out->r[3] = {in.r[0].w, in.r[1].w, in.r[2].w, in.r[3].w};
  return out;
}

void ScaleMatrixUniform(Matrix44* out, const Matrix44* m, float s) {
  if (out == nullptr || m == nullptr) return;
  Matrix44 scale;
  SetUniformScalingMatrix(&scale, s);
  Matrix44 product;
  MultiplyMatrices(&product, m, &scale);
  *out = product;
}

Float4* TransformDirection(Float4* out, const Matrix44* m, const Float4* v) {
  const float x = v->x, y = v->y, z = v->z;
  const Float4 &r0 = m->r[0], &r1 = m->r[1], &r2 = m->r[2];
  *out = {x * r0.x + y * r1.x + z * r2.x, x * r0.y + y * r1.y + z * r2.y, x * r0.z + y * r1.z + z * r2.z,
          x * r0.w + y * r1.w + z * r2.w};
  return out;
}

Float4 DotVectors4Splat(const Float4* a, const Float4* b) {
  const float d = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
  return {d, d, d, d};
}
