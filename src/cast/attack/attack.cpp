/*
 * Carries one attack from request to hit. Setup copies the description and activates the object;
 * Update lists it for the frame's contact tests and runs its lifetime down; OnHit lets the target
 * accept or refuse before anything is counted. An accepted hit goes to the controller's combo,
 * then to blur and sound, and finally to the owner's reaction. Ending an attack here only clears
 * active_; the controller takes it out of its table later.
 */
#include "cast/attack/attack.h"

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/attack_hooks.h"
#include "cast/cast_ctrl.h"
#include "graphics/screen/blur.h"
#include "sound/stage_sound.h"
#include "system/frame_time.h"

namespace {

constexpr int kAttackKind = 10;
constexpr int kCountedHits = 1;

}  // namespace

CAtkObj::CAtkObj() { ClearOwnFields(); }

CAtkObj::~CAtkObj() { ClearOwnFields(); }

// Also drops the owner, controller and id, which Setup does not restore; the controller's Spawn
// sets them again.
void CAtkObj::ClearOwnFields() {
  attack_type_ = attack_word1_ = attack_word2_ = attack_word3_ = hit_mode_ = attack_flags_ = 0;
  power_ = power_d_ = power_b_ = power_c_ = 0.0f;
  for (int32_t& v : element_values_) v = 0;
  attack_vector_ = {0.0f, 0.0f, 0.0f, 0.0f};
  attack_float_ = 0.0f;
  attack_byte_ = 0;
  attack_word4_ = 0;
  gauge_value_ = 0.0f;
  for (float& v : blur_) v = 0.0f;
  lifetime_ = 0.0f;
  for (float& v : attack_floats_) v = 0.0f;
  remaining_hits_ = 0;
  hit_sound_record_ = nullptr;
  hit_sound_table_ = nullptr;
  attack_word5_ = attack_word6_ = 0;
  attack_id_ = 0;
  active_ = 0;
  attack_word7_ = 0;
  timeline_frame_ = 0;
  owner_ = nullptr;
  owner_character_ = nullptr;
  action_record_ = nullptr;
  controller_ = nullptr;
  for (Float4& v : local_segment_) v = {0.0f, 0.0f, 0.0f, 0.0f};
  for (Float4& v : world_segment_) v = {0.0f, 0.0f, 0.0f, 0.0f};
}

void CAtkObj::Reset() {
  CCast::Reset();
  kind_ = kAttackKind;
  // Never pushed, and no world matrix of its own.
  ClearFlag(kCastSolid);
  ClearFlag(kCastWorldFromTransform);
  ClearOwnFields();
}

void CAtkObj::Release() {
  CCast::Release();
  ClearOwnFields();
}

void CAtkObj::Update(float) {
  if (active_ == 0) return;
  // Tested before listing, so the update that ends the attack does not list it. With a step of 1,
  // a lifetime of 2 is listed at 2, 1 and 0, then ends at -1.
  if (lifetime_ < 0.0f) {
    active_ = 0;
    return;
  }
  UpdateBounds();
  if (CCastCtrl* list = GetCastList(0)) list->AddAttack(this);
  // Counted down after listing: a lifetime of 0 is still checked once.
  lifetime_ -= GetScaledFrameTime();
}

void CAtkObj::PostUpdate() {
  CCast::PostUpdate();
  UpdateBounds();
  if (shape_kind_ == kShapeCapsule) PlaceSegment();
  StoreTransform();
}

void CAtkObj::PlaceAt(const Float4& position) {
  Float4 p = position;
  SetPosition(p);
  // The world ends follow at once, so a capsule query before the next PostUpdate sees the new
  // place.
  if (shape_kind_ == kShapeCapsule) PlaceSegment();
}

void CAtkObj::PlaceSegment() {
  Matrix44 rotation;
  MakeRotationMatrix(&rotation, &rotation_);
  for (int i = 0; i < 2; ++i) {
    Float4 d;
    TransformDirection(&d, &rotation, &local_segment_[i]);
    // Turned first, then moved: an unrotated end (0, 1, 0) of an attack at (5, 0, 2) becomes (5,
    // 1, 2).
    world_segment_[i] = {d.x + position_.x, d.y + position_.y, d.z + position_.z, 0.0f};
  }
}

void CAtkObj::Setup(const AttackDesc& desc) {
  Float4 p = desc.position;
  SetPosition(p);
  SetRotation(desc.rotation);
  radius_ = desc.radius;
  second_size_ = desc.size_b;
  height_ = desc.height;
  shape_kind_ = desc.shape_kind;
  attack_type_ = desc.attack_type;
  attack_word1_ = desc.attack_word1;
  attack_word2_ = desc.attack_word2;
  attack_word3_ = desc.attack_word3;
  hit_mode_ = desc.hit_mode;
  attack_flags_ = desc.attack_flags;
  power_ = desc.power;
  power_d_ = desc.power_d;
  power_b_ = desc.power_b;
  power_c_ = desc.power_c;
  for (int i = 0; i < 5; ++i) element_values_[i] = desc.element_values[i];
  attack_vector_ = desc.attack_vector;
  attack_float_ = desc.attack_float;
  attack_byte_ = desc.attack_byte;
  attack_word4_ = desc.attack_word4;
  gauge_value_ = desc.gauge_value;
  for (int i = 0; i < 4; ++i) blur_[i] = desc.blur[i];
  lifetime_ = desc.lifetime;
  for (int i = 0; i < 3; ++i) attack_floats_[i] = desc.attack_floats[i];
  remaining_hits_ = desc.hit_count;
  hit_sound_record_ = desc.hit_sound_record;
  hit_sound_table_ = desc.hit_sound_table;
  attack_word5_ = desc.attack_word5;
  attack_word6_ = desc.attack_word6;
  attack_word7_ = desc.attack_word7;
  timeline_frame_ = desc.timeline_frame;
  action_record_ = desc.action_record;
  active_ = 1;
  // Only the local ends are stored here; PlaceSegment derives the world ends in PostUpdate or
  // PlaceAt.
  local_segment_[0] = desc.segment_start;
  local_segment_[1] = desc.segment_end;
}

void CAtkObj::AddDamageToOwner(float damage) {
  if (controller_ != nullptr) controller_->AddDamage(damage);
}

void CAtkObj::OnHit(CCast* target) {
  if (remaining_hits_ == 0 || target == nullptr) return;
  if (!target->ReceiveAttack(this)) return;
  CCharacter* target_character = target->AsCharacter();
  if (controller_ != nullptr) controller_->AddHits(1);
  // The decrement runs only in mode 1: a count of 3 ends the attack on the third accepted hit. In
  // other modes the count stays as it is and the lifetime ends the attack.
  if (hit_mode_ == kCountedHits && --remaining_hits_ == 0) active_ = 0;
  // The blur zooms about the screen centre: there is no other centre to
  // reset.
  if (blur_[0] > 0.0f) GetBlur()->Start(blur_[0], blur_[1], blur_[2], blur_[3], 1, false);
  if (const int id = GetHitSoundId(); id >= 0) {
    const float at[3] = {position_.x, position_.y, position_.z};
    PlaySoundAt(id, 0, at, nullptr);
  }
  // The character may be null here, and DispatchHit then does nothing; the hit has still counted
  // for the combo above.
  if (controller_ != nullptr) controller_->DispatchHit(target_character, this);
}

int CAtkObj::GetHitSoundId() const {
  if (hit_sound_table_ != nullptr) {
    // The table's answer is final, even a negative one: the record is not tried and OnHit plays no
    // sound.
    return GetAttackHooks().sound_by_ground_material(hit_sound_table_, &position_);
  }
  if (hit_sound_record_ != nullptr) return hit_sound_record_->sound_id;
  return -1;
}
