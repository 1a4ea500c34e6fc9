/*
 * Turns directions by a matrix and fetches a package's raw-data entries by a checked index.
 */
#include "effect/effect_math.h"

#include "assets/cat_asset.h"

Float4* TransformDirection(Float4* out, const Matrix44* m, const Float4* v) {
  // Read before *out is written, so that the result cannot spoil v when both are the same vector.
  const float x = v->x, y = v->y, z = v->z;
  const Float4 &r0 = m->r[0], &r1 = m->r[1], &r2 = m->r[2];
  *out = {x * r0.x + y * r1.x + z * r2.x, x * r0.y + y * r1.y + z * r2.y, x * r0.z + y * r1.z + z * r2.z,
          x * r0.w + y * r1.w + z * r2.w};
  return out;
}

uint8_t* GetCatDataEntry(const CatAssetInfo* slot, int32_t i, int32_t* size_out) {
  if (size_out != nullptr) *size_out = 0;
  // The entry lookup trusts its index: keep it inside the slot's raw data.
  if (slot == nullptr || i < 0 || i >= CountCatEntries(slot, kCatData, nullptr)) return nullptr;
  return GetCatEntry(slot, i, kCatData, size_out, nullptr);
}
