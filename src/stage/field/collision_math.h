#pragma once
// Small value-style vector helpers for the collision tests, inline so that
// the inner loops over polygons stay free of calls.
#include <cmath>
#include <cstring>

#include "system/vector_math.h"

namespace collision_math {

inline Float4 Add(const Float4& a, const Float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }
inline Float4 Sub(const Float4& a, const Float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
inline Float4 Scale(const Float4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w}; }
inline float Dot(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Float4 Cross(const Float4& a, const Float4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline float Length(const Float4& a) { return std::sqrt(Dot(a, a)); }
inline float DistanceSquared(const Float4& a, const Float4& b) {
  const Float4 d = Sub(a, b);
  return Dot(d, d);
}
// x, y and z over their length (w kept); a zero vector stays zero.
inline Float4 Unit(const Float4& a) {
  const float length = Length(a);
  if (length <= 0.0f) return {0.0f, 0.0f, 0.0f, a.w};
  return {a.x / length, a.y / length, a.z / length, a.w};
}
// The point (w = 1) times the matrix; w of the result 1.
inline Float4 PointTimes(const Float4& p, const Matrix44& m) {
  const Float4* r = m.r;
  return {p.x * r[0].x + p.y * r[1].x + p.z * r[2].x + r[3].x,
          p.x * r[0].y + p.y * r[1].y + p.z * r[2].y + r[3].y,
          p.x * r[0].z + p.y * r[1].z + p.z * r[2].z + r[3].z, 1.0f};
}
// The direction (w = 0) times the matrix's rotation part.
inline Float4 DirectionTimes(const Float4& v, const Matrix44& m) {
  const Float4* r = m.r;
  return {v.x * r[0].x + v.y * r[1].x + v.z * r[2].x, v.x * r[0].y + v.y * r[1].y + v.z * r[2].y,
          v.x * r[0].z + v.y * r[1].z + v.z * r[2].z, 0.0f};
}

// Little-endian reads at any offset.
inline int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline float ReadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace collision_math
