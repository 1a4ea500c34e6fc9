/*
 * Answers projectile sweeps against the field, which for now always come back clear, with flags of
 * 0 and zero normals. The projectile functions pack start, end and radius into a CameraShot and
 * pass it to the collision functions. The contact point is never written, so it keeps whatever the
 * caller had in it.
 */
#include "stage/stage_field.h"

#include "camera/camera_shot.h"

namespace {

CameraShot SweepShot(const Float4* start, const Float4* end, float radius) {
  CameraShot shot;
  shot.Clear();
  shot.Set(*start, *end, nullptr, radius, 1, 0, 0, 0);
  return shot;
}

}  // namespace

bool CFieldCtrl::HitKind0(const CameraShot*, Float4*, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  return false;
}

bool CFieldCtrl::MoveWithCollision(const CameraShot*, Float4*, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  return false;
}

uint32_t ResolveCharacterCollision(CFieldCtrl*, const CameraShot*, Float4*, uint32_t) { return 0; }

uint32_t ResolveProjectileSweep(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                                uint32_t mask, Float4* contact) {
  // Without a field the result is 0, and start and end are not read.
  if (field == nullptr) return 0;
  const CameraShot shot = SweepShot(start, end, radius);
  return ResolveCharacterCollision(field, &shot, contact, mask);
}

void ProjectileWallNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                          Float4* contact, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  if (field == nullptr) return;
  const CameraShot shot = SweepShot(start, end, radius);
  // The returned bool is dropped, so a zero normal is the caller's only sign that no wall was
  // touched.
  field->HitKind0(&shot, contact, normal);
}

void ProjectileFloorNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                           Float4* contact, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  if (field == nullptr) return;
  const CameraShot shot = SweepShot(start, end, radius);
  field->MoveWithCollision(&shot, contact, normal);
}
