#pragma once
// The stage's field controller and its sweeps against the field's touch
// polygons and field objects. No field is loaded yet, so a field holds
// nothing to touch: every sweep comes back clear.
//
// Runs on the stage's update thread.
#include <cstdint>

#include "system/vector_math.h"

struct CameraShot;

// Result flags of a sweep.
constexpr uint32_t kFieldHitFloor = 0x10000000;
constexpr uint32_t kFieldHitWall = 0x20000000;

class CFieldCtrl {
 public:
  // The contact normal of a wall hit of the sweep; zero when it touches no
  // wall. True on a hit.
  bool HitKind0(const CameraShot* sweep, Float4* contact, Float4* normal);
  // The contact normal of a floor hit of the sweep; zero when it touches no
  // floor. True on a hit.
  bool MoveWithCollision(const CameraShot* sweep, Float4* contact, Float4* normal);
};

// Sweeps the shot's sphere (start, end, radius) against the field and its
// objects: the result flags within the mask and the contact point.
uint32_t ResolveCharacterCollision(CFieldCtrl* field, const CameraShot* sweep, Float4* contact,
                                   uint32_t mask);

// The same sweeps as plain functions of (start, end, radius), for the
// projectile pool's hooks: each builds the shot record the field reads.
uint32_t ResolveProjectileSweep(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                                uint32_t mask, Float4* contact);
void ProjectileWallNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                          Float4* contact, Float4* normal);
void ProjectileFloorNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                           Float4* contact, Float4* normal);
