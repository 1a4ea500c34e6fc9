/*
 * Fills sweep requests and resets sweep answers, writing each field so that a reused record keeps
 * nothing from an earlier test.
 */
#include "cast/sweep_query.h"

// Relies on Set for each field, including any added later.
void SweepQuery::Clear() { Set({}, {}, nullptr, 50.0f, 1, 0, 0, 0.0f); }

void SweepQuery::Set(const Float4& start, const Float4& end, CCast* cast, float radius, uint8_t slide,
                     uint8_t coarse, uint8_t cast_height, float probe_height) {
  vStart = start;
  vEnd = end;
  pCast = cast;
  fRadius = radius;
  bSlide = slide;
  bCoarse = coarse;
  bCastHeight = cast_height;
  fProbeHeight = probe_height;
}

void CollisionHit::Clear() {
  vContact = vStop = Float4{};
  vNormal = {0.0f, 1.0f, 0.0f, 0.0f};
  bHit = 0;
  fDistance = 99999.0f;
  pPolygon = nullptr;
  uAttribute = 0;
}
