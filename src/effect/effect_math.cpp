#include "effect/effect_math.h"

Float4* TransformDirection(Float4* out, const Matrix44* m, const Float4* v) {
  const float x = v->x, y = v->y, z = v->z;
  const Float4 &r0 = m->r[0], &r1 = m->r[1], &r2 = m->r[2];
  *out = {x * r0.x + y * r1.x + z * r2.x, x * r0.y + y * r1.y + z * r2.y, x * r0.z + y * r1.z + z * r2.z,
          x * r0.w + y * r1.w + z * r2.w};
  return out;
}
