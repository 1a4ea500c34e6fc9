#pragma once
// The request and the answer of one swept-sphere test against the stage
// field, shared by the casts, the characters, the cameras and the stage.
// Plain records: no state beyond their fields, no locking.
#include <cstdint>

#include "system/vector_math.h"

class CCast;

// One sweep: the body of fRadius moves from vStart to vEnd.
struct SweepQuery {
  Float4 vStart;
  Float4 vEnd;
  CCast* pCast;         // the moving cast; may be null
  float fRadius;        // radius of the swept body
  uint8_t bSlide;       // slide along a wall instead of stopping
  uint8_t bCoarse;      // one ray per wall test, four ground probes instead of eight
  uint8_t bCastHeight;  // also sweep at the height of pCast
  float fProbeHeight;   // height above the feet of the wall sweeps and ground probes

  // Start and end (0, 0, 0, 0), no cast, radius 50, slide 1, the rest 0.
  void Clear();
  void Set(const Float4& start, const Float4& end, CCast* cast, float radius, uint8_t slide, uint8_t coarse,
           uint8_t cast_height, float probe_height);
  void Assign(const SweepQuery& other) { *this = other; }
};

// The answer of one field or field-object sweep.
struct CollisionHit {
  Float4 vContact;  // the touched point of the polygon
  Float4 vStop;     // where the swept centre stops in front of it
  Float4 vNormal;   // (0, 1, 0) when nothing was hit
  uint8_t bHit;
  float fDistance;       // 99999 when nothing was hit
  const void* pPolygon;  // the touched polygon, for identity only
  uint32_t uAttribute;   // the touched polygon's attribute bits; 0 when nothing was hit

  // Nothing hit.
  void Clear();
  void Assign(const CollisionHit& other) { *this = other; }
};
