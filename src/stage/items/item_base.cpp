// One item: how it spawns, pops up, falls and bounces, rests, blinks and
// flies into the lead character.
#include <cmath>

#include "cast/sweep_query.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "stage/events/event_party.h"
#include "stage/field/stage_field.h"
#include "stage/items/item_ctrl.h"
#include "system/frame_time.h"

namespace {

constexpr int kItemCastKind = 12;
// The models of each kind by variant; null: none.
constexpr const char* kKindModels[kItemKinds][2] = {
    {"ITEM_MEDAL", nullptr},
    {"ITEM_RIPO", nullptr},
    {"ITEM_KEY", "ITEM_KEY_A"},
};
constexpr float kSpin = 0.034906585f;
// Upward speed at the start of a draw-in. Gravity takes 2.05 off per unit of dt, so at dt 1 it is
// gone after 18 frames.
constexpr float kDrawInLift = 35.5f;
constexpr float kDrawInGrowth = 7.5f;

float Distance3(const Float4& a, const Float4& b) {
  const float x = a.x - b.x;
  const float y = a.y - b.y;
  const float z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

// v scaled to the length; zero stays zero.
Float4 WithLength(const Float4& v, float length) {
  const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (n <= 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  const float k = length / n;
  return {v.x * k, v.y * k, v.z * k, 0.0f};
}

}  // namespace

void CItemBase::Reset() {
  CCast::Reset();
  kind_ = -1;
  state_ = kInactive;
  draw_in_speed_ = 0.0f;
  lifetime_ = 0.0f;
  blink_counter_ = 0.0f;
  blink_interval_ = 0;
  rest_height_ = 0.0f;
  visible_ = direct_pickup_ = no_timeout_ = pop_up_ = value_ = 0;
  tag_ = -1;
  field_ = nullptr;
  bounces_left_ = 0;
  velocity_ = {};
  model_loaded_[0] = model_loaded_[1] = 0;
  SetKind(kItemCastKind);
  ClearFlag(kCastSolid);
  ClearFlag(kCastSecondPass);
}

void CItemBase::Release() {
  Clear();
  CCast::Release();
}

// Packs the variants' models one after the other into the item's work block. A variant without a
// name is skipped, while a model that can't be had ends the loop.
void CItemBase::Prepare(const ItemDefinition& definition, int kind, CatAssetInfo* package) {
  int used = 0;
  for (int variant = 0; variant < 2; ++variant) {
    model_loaded_[variant] = 0;
    const char* name = kind >= 0 && kind < kItemKinds ? kKindModels[kind][variant] : nullptr;
    if (name == nullptr) continue;
    CRmd_Toon* model = package != nullptr ? GetCatModel(package, name, 0) : nullptr;
    // A model missing from the package leaves the item without one; it
    // still runs.
    if (model == nullptr || !model->IsLoaded() || definition.work == nullptr) break;
    CastModelParams params;
    params.Init();
    params.entry = variant;
    params.model = model;
    params.texture_set = GetCatTexture(package, name, 0);
    int32_t anim_size = 0;
    const uint8_t* anim = GetCatMatAnim(package, name, 0, &anim_size);
    params.material_animation = anim;
    params.work_buffer = definition.work + used;
    params.work_size = definition.work_size - used;
    int taken = 0;
    LoadModelEx(params, &taken, 0, nullptr);
    // Rounded up to 16 so that the second model starts on an aligned offset: 100 bytes taken
    // advance it by 112.
    used += (taken + 15) & ~15;
    if (GetModel(variant) == nullptr) continue;
    if (CRmo* motion = GetCatMotion(package, name, 0)) {
      SetMotionOnEntry(variant, motion, true, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 0);
    }
    if (anim != nullptr && anim_size > 0) {
      PlayMatAnimOn(variant, anim, static_cast<size_t>(anim_size), 0.0f, -1.0f, 1.0f);
    }
    model_loaded_[variant] = 1;
  }
  kind_ = -1;
  no_timeout_ = definition.no_timeout;
  pop_up_ = definition.pop_up;
  field_ = definition.field;
  state_ = kInactive;
}

void CItemBase::Spawn(const ItemDefinition& definition, CatAssetInfo* package, int kind,
                      const Float4& position, int value) {
  if (kind < 0 || kind >= kItemKinds) return;
  Prepare(definition, kind, package);
  kind_ = kind;
  Float4 p = position;
  const float ground =
      field_ != nullptr ? field_->QueryGroundHeight(position, nullptr, false, false) : kNoGround;
  // Rests 30 above the ground, so ground at 100 gives 130; where none is found the given height
  // stays.
  if (ground > kNoGround) p.y = ground + kRestLift;
  SetPosition(p);
  // A key gets no lifetime since UpdateResting returns for it before the countdown. Other kinds
  // start at 7200 with a target rate of 60.
  if (kind == kItemKindKey) {
    direct_pickup_ = 1;
  } else {
    direct_pickup_ = 0;
    lifetime_ = GetTargetFrameRateF() * 120.0f;
  }
  state_ = kResting;
  visible_ = 1;
  rest_height_ = p.y;
  value_ = static_cast<uint8_t>(value);
  SetFlag(kCastActive);
  // The pop-up starts at rest_height_ and climbs another kRestLift: over ground at 0 it goes from
  // 30 to 60. The scale grows from zero on the way.
  if (pop_up_ != 0) {
    SetScale({0.0f, 0.0f, 0.0f, 1.0f});
    state_ = kPoppingUp;
  }
}

// Lets Spawn do the setup, then overrides its state and scale. Only the direction of the velocity
// counts, as its length becomes kScatterSpeed; a zero velocity just drops the item.
void CItemBase::SpawnMoving(const ItemDefinition& definition, CatAssetInfo* package, int kind,
                            const Float4& position, const Float4& velocity) {
  Spawn(definition, package, kind, position, 0);
  if (kind_ < 0) return;
  const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
  const float k = length > 0.0f ? kScatterSpeed / length : 0.0f;
  velocity_ = {velocity.x * k, velocity.y * k, velocity.z * k, 1.0f};
  SetScale({1.0f, 1.0f, 1.0f, 1.0f});
  visible_ = 1;
  state_ = kFalling;
  // UpdateFalling takes one off per landing: the first can rebound, the second starts the draw-in.
  bounces_left_ = 2;
}

void CItemBase::Clear() {
  state_ = kInactive;
  kind_ = -1;
  visible_ = 0;
  tag_ = -1;
  lifetime_ = 0.0f;
  ClearFlag(kCastActive);
}

void CItemBase::PostUpdate() {
  if (kind_ == kItemKindRecovery) AddStageMarker(2, PositionRef());
  if (kind_ == kItemKindKey) AddStageMarker(7, PositionRef());
  CCast::PostUpdate();
}

// Only the key names a second model, so DrawPassA, which asks for variant 1, draws nothing for the
// other kinds.
void CItemBase::DrawVariant(int variant, const Matrix44& view, const Matrix44& projection) {
  if (visible_ == 0 || model_loaded_[variant] == 0 || !TestFlag(kCastActive)) return;
  ModelInstance* m = GetModel(variant);
  if (m == nullptr) return;
  Matrix44 world;
  GetWorldMatrix(&world);
  m->Draw(view, projection, world, GetMeshGroupMap(variant), GetGroupVisibility(variant), 0, true);
}

void CItemBase::Draw(const Matrix44& view, const Matrix44& projection) { DrawVariant(0, view, projection); }

void CItemBase::DrawPassA(const Matrix44& view, const Matrix44& projection) {
  DrawVariant(1, view, projection);
}

// Shown again because a blinking item may be hidden at this moment. The lift replaces whatever
// velocity the fall had left.
void CItemBase::StartDrawIn() {
  state_ = kDrawnIn;
  draw_in_speed_ = 0.0f;
  visible_ = 1;
  velocity_ = {0.0f, kDrawInLift, 0.0f, 1.0f};
}

// Moves with the velocity from before this frame's gravity, then corrects the new point p for
// walls and ground. The item keeps its old position until SetPosition, as the sweep needs both
// ends.
void CItemBase::UpdateFalling(float dt) {
  Float4& position = PositionRef();
  Float4 p = {position.x + velocity_.x * dt, position.y + velocity_.y * dt, position.z + velocity_.z * dt,
              position.w};
  velocity_.y -= kGravity * dt;
  float ground = kNoGround;
  if (field_ != nullptr) {
    SweepQuery move;
    move.Clear();
    move.Set(position, p, nullptr, kRestLift, 0, 0, 0, 0.0f);
    Float4 stop{};
    Float4 normal{};
    uint32_t attribute = 0;
    if ((field_->HitKind0(&move, &stop, &normal, &attribute, 0, false, false) & kHitWall) != 0) {
      // The wall stops the item's way across; it still falls.
      p.x = stop.x;
      p.z = stop.z;
      velocity_.x = 0.0f;
      velocity_.z = 0.0f;
    }
    ground = field_->QueryGroundHeight(p, nullptr, false, false);
  }
  const bool has_ground = ground > kNoGround;
  const float floor = ground + kRestLift;
  const bool fell_away = p.y < kLowestFall;
  if ((has_ground && p.y < floor) || fell_away) {
    p.y = has_ground ? floor : kLowestFall;
    --bounces_left_;
    // Landing at -20 rebounds at 9. At -2 it would only reach 0.9, which is too slow, and the
    // draw-in starts at once, as it does after falling below kLowestFall.
    velocity_.y = velocity_.y * kBounce;
    if (velocity_.y <= 1.0f || bounces_left_ <= 0 || fell_away) StartDrawIn();
  }
  SetPosition(p);
}

// Steps towards the target, with the remaining lift bending the path upwards. The item is taken
// once it is within a full-speed step, 60 at dt 1, however slow it still is.
bool CItemBase::UpdateDrawnIn(float dt, const Float4& target) {
  Float4& position = PositionRef();
  if (Distance3(position, target) <= kMaxDrawInSpeed * dt) {
    draw_in_speed_ = 0.0f;
    state_ = kTaken;
    return true;
  }
  const Float4 toward = WithLength(
      {target.x - position.x, target.y - position.y, target.z - position.z, 0.0f}, draw_in_speed_ * dt);
  const Float4 sum = {toward.x + velocity_.x * dt, toward.y + velocity_.y * dt, toward.z + velocity_.z * dt,
                      0.0f};
  // Summed first and then scaled to the speed's length, so the lift changes the direction but not
  // the distance. In the first frame the speed is 0 and the item stays put.
  const Float4 step = WithLength(sum, draw_in_speed_ * dt);
  Float4 p = {position.x + step.x, position.y + step.y, position.z + step.z, position.w};
  SetPosition(p);
  if (velocity_.y > 0.0f) velocity_.y = std::fmax(velocity_.y - kGravity * dt, 0.0f);
  draw_in_speed_ = draw_in_speed_ < kMaxDrawInSpeed ? draw_in_speed_ + kDrawInGrowth * dt : kMaxDrawInSpeed;
  return false;
}

// Serves both resting and blinking items, measuring between points raised by each one's half
// height. A key within 120 is taken directly; other kinds within 200 start the draw-in, even those
// without a timeout.
void CItemBase::UpdateResting(const Float4& lead_point) {
  Float4 point = PositionRef();
  point.y += GetHalfHeight();
  const float distance = Distance3(point, lead_point);
  if (direct_pickup_ != 0) {
    if (distance <= kKeyRange) state_ = kTaken;
    return;
  }
  if (distance <= kDrawInRange) {
    StartDrawIn();
    return;
  }
  if (no_timeout_ != 0) return;
  lifetime_ -= GetScaledFrameTime60();
  // The state test keeps a blinking item from restarting its blink every frame.
  if (lifetime_ <= kBlinkTime && state_ == kResting) {
    state_ = kBlinking;
    blink_counter_ = 0.0f;
    blink_interval_ = 2;
  }
  // Held at exactly 0, the value IsExpired compares with.
  if (lifetime_ < 0.0f) lifetime_ = 0.0f;
}

void CItemBase::Update(float dt) {
  CCharacter* lead = EventLead();
  // Without a lead character the item freezes, its lifetime included.
  if (lead == nullptr || state_ == kInactive) return;
  const bool fast_spin = state_ == kFalling || state_ == kDrawnIn;
  RotationRef().y += kSpin * (fast_spin ? 9.0f * dt : dt);
  Float4 lead_point = lead->PositionRef();
  lead_point.y += lead->GetHalfHeight();

  switch (state_) {
    case kPoppingUp: {
      // Fixed steps per frame, not scaled by dt. At a target rate of 30 the item rises 2 a frame,
      // so 15 frames bring the scale to about 0.99 before it is set to 1.
      Float4 s = ScaleRef();
      s.x += 0.066f;
      s.y += 0.066f;
      s.z += 0.066f;
      SetScale(s);
      Float4 p = PositionRef();
      p.y += (kRestLift / GetTargetFrameRateF()) * 2.0f;
      if (p.y >= rest_height_ + kRestLift) {
        SetScale({1.0f, 1.0f, 1.0f, 1.0f});
        p.y = rest_height_ + kRestLift;
        state_ = kResting;
      }
      SetPosition(p);
      break;
    }
    case kFalling:
      UpdateFalling(dt);
      break;
    case kDrawnIn:
      // A taken item is not drawn this frame.
      if (UpdateDrawnIn(dt, lead_point)) return;
      break;
    case kBlinking: {
      if (blink_interval_ < 1) blink_interval_ = 1;
      // Toggles every second frame at first. When the counter reaches 30 the interval becomes 2 -
      // 30 / 30 = 1, and from then on the item toggles every frame.
      if (static_cast<int>(blink_counter_) % blink_interval_ == 0) {
        visible_ = visible_ != 0 ? 0 : 1;
        if (blink_interval_ > 1) blink_interval_ = 2 - static_cast<int>(blink_counter_) / 30;
      }
      blink_counter_ += 1.0f;
      UpdateResting(lead_point);
      break;
    }
    case kResting:
      UpdateResting(lead_point);
      break;
    default:
      break;
  }
  // The models' own motion (the package's spin) runs with the item.
  UpdateMotion(dt);
  UpdateSkeleton();
  CCast::Update(dt);
}
