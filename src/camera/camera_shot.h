#pragma once
// A camera shot record: two points, a cast, a radius, a flag byte and three
// further values. The cameras aim by it; the field queries use it as a
// sweep (start, end, radius).
#include <cstdint>

#include "system/vector_math.h"

class CCast;

struct CameraShot {
  Float4 start;
  Float4 end;
  CCast* cast;
  float radius;
  uint8_t flag;
  int32_t values[3];

  // Start and end at zero, no cast, radius 50, the flag byte 1, the values 0.
  void Clear();
  void Set(const Float4& from, const Float4& to, CCast* with, float r, uint8_t flag_byte, int32_t a,
           int32_t b, int32_t c);
};
