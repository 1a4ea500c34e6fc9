#include "stage/field/stage_field.h"

#include "cast/sweep_query.h"
#include "chara/stage_services.h"

namespace {

SweepQuery SweepShot(const Float4* start, const Float4* end, float radius) {
  SweepQuery shot;
  shot.Clear();
  shot.Set(*start, *end, nullptr, radius, 1, 0, 0, 0.0f);
  return shot;
}

}  // namespace

bool CFieldCtrl::HasGround() const { return false; }

float CFieldCtrl::GetGroundHeight(const Float4&, int32_t*, bool) { return kNoGround; }

float CFieldCtrl::GetGroundHeightWithObjects(const Float4& point, int32_t* tag, int, uint32_t*) {
  return GetGroundHeight(point, tag, false);
}

float CFieldCtrl::QueryGroundHeight(const Float4&, int32_t*, bool, int) { return kNoGround; }

bool CFieldCtrl::HitField(CollisionHit* hit, const Float4&, const Float4&, const Float4&, int, float,
                          uint32_t) {
  if (hit != nullptr) hit->Clear();
  return false;
}

bool CFieldCtrl::HitObjects(CollisionHit* hit, const Float4&, const Float4&, const Float4&, int, float, bool,
                            uint32_t) {
  if (hit != nullptr) hit->Clear();
  return false;
}

uint32_t CFieldCtrl::FindGroundPoint(const Float4&, Float4*, bool) { return 0; }

// The post-effect blur and the field models are not built yet: only the
// switch and the character are kept.
void CFieldCtrl::StartFocusBlur(CCharacter* character) {
  focus_blur_ = 1;
  focus_character_ = character;
}

void CFieldCtrl::EndFocusBlur() {
  focus_blur_ = 0;
  focus_character_ = nullptr;
}

void CFieldCtrl::FadeColourTo(const Float4&, float) {}

void CFieldCtrl::FadeToNormalColour(float) {}

bool CFieldCtrl::HitKind0(const SweepQuery*, Float4*, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  return false;
}

bool CFieldCtrl::MoveWithCollision(const SweepQuery*, Float4*, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  return false;
}

uint32_t ResolveCharacterCollision(CFieldCtrl*, const SweepQuery*, Float4*, uint32_t) { return 0; }

uint32_t ResolveProjectileSweep(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                                uint32_t mask, Float4* contact) {
  if (field == nullptr) return 0;
  const SweepQuery shot = SweepShot(start, end, radius);
  return ResolveCharacterCollision(field, &shot, contact, mask);
}

void ProjectileWallNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                          Float4* contact, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  if (field == nullptr) return;
  const SweepQuery shot = SweepShot(start, end, radius);
  field->HitKind0(&shot, contact, normal);
}

void ProjectileFloorNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                           Float4* contact, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  if (field == nullptr) return;
  const SweepQuery shot = SweepShot(start, end, radius);
  field->MoveWithCollision(&shot, contact, normal);
}
