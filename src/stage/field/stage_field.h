#pragma once
// The stage's field controller and its sweeps against the field's touch
// polygons and field objects. No field is loaded yet, so a field holds
// nothing to touch: there is no ground (kNoGround), every sweep comes back
// clear, and the focus blur and colour fades have no models to change.
//
// Runs on the stage's update thread.
#include <cstdint>

#include "system/vector_math.h"

class CCharacter;
struct SweepQuery;
struct CollisionHit;

// Result flags of a sweep.
constexpr uint32_t kFieldHitFloor = 0x10000000;
constexpr uint32_t kFieldHitWall = 0x20000000;

class CFieldCtrl {
 public:
  // Whether the field holds a ground height grid.
  bool HasGround() const;
  // The ground under the point's x and z; kNoGround outside the grid or
  // without one. The tag output (may be null) gets the ground cell's tag.
  float GetGroundHeight(const Float4& point, int32_t* tag, bool lock);
  // The highest field object's ground over the point, else the field's;
  // bit 1 of the flags output (may be null) when an object counted.
  float GetGroundHeightWithObjects(const Float4& point, int32_t* tag, int flag, uint32_t* flags);
  float QueryGroundHeight(const Float4& point, int32_t* attribute, bool with_objects, int option);
  // The nearest touch polygon of the sweep kind (0 wall, 1 ceiling, 2
  // floor) between from and to; the hit is cleared first. False when none
  // is touched.
  bool HitField(CollisionHit* hit, const Float4& from, const Float4& to, const Float4& reference, int kind,
                float radius, uint32_t exclude_mask);
  bool HitObjects(CollisionHit* hit, const Float4& from, const Float4& to, const Float4& reference, int kind,
                  float radius, bool marked_only, uint32_t exclude_mask);
  // kFieldHitFloor with out set to the ground point, or 0 with out as it
  // was.
  uint32_t FindGroundPoint(const Float4& point, Float4* out, bool with_objects);
  void StartFocusBlur(CCharacter* character);
  void EndFocusBlur();
  bool IsFocusBlurOn() const { return focus_blur_ != 0; }
  void FadeColourTo(const Float4& colour, float time);
  void FadeToNormalColour(float time);

  // The contact normal of a wall hit of the sweep; zero when it touches no
  // wall. True on a hit.
  bool HitKind0(const SweepQuery* sweep, Float4* contact, Float4* normal);
  // The contact normal of a floor hit of the sweep; zero when it touches no
  // floor. True on a hit.
  bool MoveWithCollision(const SweepQuery* sweep, Float4* contact, Float4* normal);

 private:
  uint8_t focus_blur_ = 0;
  CCharacter* focus_character_ = nullptr;
};

// Sweeps the shot's sphere (start, end, radius) against the field and its
// objects: the result flags within the mask and the contact point.
uint32_t ResolveCharacterCollision(CFieldCtrl* field, const SweepQuery* sweep, Float4* contact,
                                   uint32_t mask);

// The same sweeps as plain functions of (start, end, radius), for the
// projectile pool's hooks: each builds the shot record the field reads.
uint32_t ResolveProjectileSweep(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                                uint32_t mask, Float4* contact);
void ProjectileWallNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                          Float4* contact, Float4* normal);
void ProjectileFloorNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                           Float4* contact, Float4* normal);
