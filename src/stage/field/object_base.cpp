/*
 * Carries a field object from its set-up by model name through appearing, being hit, breaking or
 * opening, and back to its start state. SetupByName gathers the model, texture and animations and
 * copies the record's transform, shape and links; the object stays off until Appear raises its
 * flags. ReceiveAttack only collects damage, which UpdateInPlace spends through ApplyPendingHit,
 * and that may end in Vanish. Remove is the other way out of play, and RestoreInitialState makes
 * the object ready to appear again. The drawing methods go by drawn_ rather than active_, so an
 * object out of play can still be drawn.
 */
#include "stage/field/object_base.h"

#include <cstdio>
#include <cstring>

#include "assets/cat_asset.h"
#include "cast/attack/attack.h"
#include "cast/cast_ctrl.h"
#include "cast/effect_request.h"
#include "chara/camera_services.h"
#include "effect/fx3_ctrl.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "graphics/cat_objects.h"
#include "graphics/model/rmd.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_bank.h"
#include "sound/stage_sound.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage/stage_hooks.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

constexpr int kObjectShaderKind = 3;
constexpr int kObjectModelMode = 5;
constexpr float kEndOfHp = 0.0f;
constexpr Float4 kObjectWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr const char* kAnimSuffixes[3] = {"in", "loop", "out"};
// Names with a suffix: the longest name and the longest suffix ("_loop").
constexpr size_t kSuffixedBytes = CObjectBase::kNameBytes + 8;

// Hashed on the first call and kept, so IsBarrier costs one integer comparison.
const uint32_t& BarrierHash() {
  static const uint32_t hash = HashName("barrier");
  return hash;
}

float DistanceSquared3(const Float4& a, const Float4& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// A model that is found but not loaded counts as absent, so SetupByName goes on to its next name
// or slot.
CRmd_Toon* FindModel(const CatAssetInfo* slot, const char* name) {
  if (slot == nullptr) return nullptr;
  CRmd_Toon* model = GetCatModel(slot, name, 0);
  return model != nullptr && model->IsLoaded() ? model : nullptr;
}

}  // namespace

// A break kind or effect index of -1 means none: SetupByName acts on these two only from 0 up.
void FieldObjectParams::Clear() {
  shape_kind = kShapeSphere;
  radius = height = 0.0f;
  box_half = {0.0f, 0.0f, 0.0f, 0.0f};
  push_weight = 0.0f;
  hit_points = 1.0f;
  spare = -1;
  break_kind = -1;
  effect_index = -1;
  attackable = 0;
}

// The field, camera manager and item pointers are left alone, so a layout keeps its services from
// one record to the next.
void FieldObjectLayout::ClearRecord() {
  position = rotation = {0.0f, 0.0f, 0.0f, 0.0f};
  scale = {1.0f, 1.0f, 1.0f, 1.0f};
  event_number = -1;
  has_object = has_effect = has_camera = 0;
  matrix_buffer = nullptr;
  matrix_size = 0;
  appear[0].Clear();
  appear[0].kind = 6;
  appear[1].Clear();
  end.Clear();
}

// The four break kinds share effect 0; a kind outside them gives -1, which Vanish takes as no
// effect.
int FieldObjectBreakEffect(int break_kind) { return break_kind >= 0 && break_kind <= 3 ? 0 : -1; }

// Effect index 0 gives effect 0 for row 0 and effect 1 for row 1; index 1 gives effect 2 for row 0
// and -1, no effect, for row 1.
int FieldObjectRowEffect(int effect_index, int row) {
  static constexpr int kRows[2][2] = {{0, 1}, {2, -1}};
  if (effect_index < 0 || effect_index > 1 || row < 0 || row > 1) return -1;
  return kRows[effect_index][row];
}

CObjectBase::CObjectBase() { ClearOwnFields(); }

CObjectBase::~CObjectBase() { damage_.Release(); }

// Shared by the constructor, Reset and Release. Nothing is stopped or freed here: the pointers and
// the effect handle are only forgotten, and the damage record is not touched.
void CObjectBase::ClearOwnFields() {
  max_hp_ = hp_ = 0.0f;
  shown_ = active_ = drawn_ = attackable_ = has_break_effect_ = 0;
  translucent_ = from_common_ = decal_ = has_effect_index_ = 0;
  spare_ = break_effect_ = effect_index_ = 0;
  anim_state_ = kObjectAnimNone;
  effect_handle_ = -1;
  motion_ = nullptr;
  for (int i = 0; i < 3; ++i) {
    anims_[i] = nullptr;
    anim_sizes_[i] = 0;
    chunks_[i] = -1;
    chunk_restricted_[i] = 0;
  }
  pending_hit_ = 0;
  pending_damage_ = 0.0f;
  start_position_ = start_rotation_ = {0.0f, 0.0f, 0.0f, 0.0f};
  start_scale_ = {1.0f, 1.0f, 1.0f, 1.0f};
  field_ = nullptr;
  event_number_ = -1;
  camera_manager_ = nullptr;
  items_ = nullptr;
  linked_ = nullptr;
  grid_ = -1;
  for (Float4& c : footprint_) c = {0.0f, 0.0f, 0.0f, 0.0f};
  grid_restricted_ = 0;
  appear_[0].Clear();
  appear_[1].Clear();
  end_.Clear();
  name_hash_ = 0;
  std::memset(name_, 0, sizeof name_);
}

// The base class resets first, so the flags, kind and shape set after it are the ones that remain.
void CObjectBase::Reset() {
  CCast::Reset();
  ClearOwnFields();
  ClearFlag(kCastPushable);
  SetFlag(kCastFullPush);
  SetKind(kObjectCastKind);
  SetShapeKind(kShapeCapsule);
}

void CObjectBase::Release() {
  CCast::Release();
  damage_.Release();
  ClearOwnFields();
}

void CObjectBase::CreateDamageRecord(int capacity, CCast** buffer) { damage_.Create(capacity, buffer, 0); }

void CObjectBase::SetTouchChunkIndex(int kind, int index) {
  if (kind >= 0 && kind < 3) chunks_[kind] = index;
}

int CObjectBase::GetTouchChunkIndex(int kind) const { return kind >= 0 && kind < 3 ? chunks_[kind] : -1; }

void CObjectBase::SetChunkRestricted(int kind, bool on) {
  if (kind >= 0 && kind < 3) chunk_restricted_[kind] = on ? 1 : 0;
}

bool CObjectBase::IsChunkRestricted(int kind) const {
  return kind >= 0 && kind < 3 && chunk_restricted_[kind] != 0;
}

// Keeps the hit points within 0 and max_hp_: at 30 of 100, adding -50 gives 0 and adding 90 gives
// 100.
void CObjectBase::AddHp(float v) {
  float hp = hp_ + v;
  if (hp < kEndOfHp) hp = kEndOfHp;
  if (hp > max_hp_) hp = max_hp_;
  hp_ = hp;
}

void CObjectBase::Trace(const char* what) const {
  char line[160];
  std::snprintf(line, sizeof line, "field object %s %s at (%.1f, %.1f, %.1f)", name_, what, position_.x,
                position_.y, position_.z);
  StageTraceLine(line);
}

bool CObjectBase::IsBarrier() const { return name_hash_ == BarrierHash(); }

// ---------------------------------------------------------------- set-up

CatAssetInfo* CObjectBase::SetupByName(const FieldObjectLayout& layout, FieldObjectParams* params,
                                       const char* name) {
  // One buffer serves all suffixed names, so a returned pointer holds its text only until the next
  // call of suffixed.
  char with[kSuffixedBytes];
  auto suffixed = [&](const char* suffix) {
    std::snprintf(with, sizeof with, "%s_%s", name, suffix);
    return with;
  };
  // The length test leaves room for the terminating zero in name_ and runs before the object is
  // changed.
  if (name == nullptr || std::strlen(name) >= sizeof name_) return nullptr;

  // 1. The model: the action package, then the field's common slot.
  CatAssetInfo* slot = nullptr;
  CRmd_Toon* model = nullptr;
  CatAssetInfo* const slots[2] = {StageActSlot(),
                                  layout.field != nullptr ? layout.field->GetCommonChunk() : nullptr};
  // Both names are tried in one slot before the next slot is opened, so "<name>_a" in the action
  // package wins over a plain "<name>" in the common slot.
  for (int s = 0; s < 2 && model == nullptr; ++s) {
    if ((model = FindModel(slots[s], name)) == nullptr) {
      if ((model = FindModel(slots[s], suffixed("a"))) != nullptr) translucent_ = 1;
    }
    if (model != nullptr) {
      // The texture, motion and material animations below are looked up in this same slot, and the
      // caller gets it back as the result.
      slot = slots[s];
      from_common_ = s == 1 ? 1 : 0;
    }
  }
  if (model == nullptr) return nullptr;
  model->SetMode(kObjectModelMode);

  // 2. The texture; its name may make the object breakable or give it an
  // effect index.
  CTexture* texture = GetCatTexture(slot, name, 0);
  bool no_event = false;
  // The first of "_b0" to "_b3" that exists ends the search. The texture is used in either case,
  // but its digit sets the break kind only when the record had no object section, so values given
  // by the data win over the name.
  for (int d = 0; d < 4 && texture == nullptr; ++d) {
    char digit[4];
    std::snprintf(digit, sizeof digit, "b%d", d);
    if ((texture = GetCatTexture(slot, suffixed(digit), 0)) != nullptr && layout.has_object == 0) {
      // Written into the caller's parameters, because the hit points are not applied in this
      // method and the caller can read them afterwards.
      params->attackable = 1;
      params->hit_points = 1.0f;
      params->break_kind = static_cast<int16_t>(d);
      params->spare = static_cast<int16_t>(d);
      no_event = true;
    }
  }
  // An "_e0" texture follows the same rule: it sets effect index 0 only when the record had no
  // effect section.
  if (texture == nullptr && (texture = GetCatTexture(slot, suffixed("e0"), 0)) != nullptr &&
      layout.has_effect == 0) {
    params->effect_index = 0;
  }
  // decal_ makes DrawCulled take the path that leaves the depth buffer unwritten.
  if (texture == nullptr && (texture = GetCatTexture(slot, suffixed("d"), 0)) != nullptr) decal_ = 1;

  // 3. Motion and material animations.
  motion_ = GetCatMotion(slot, name, 0);
  const void* first_anim = nullptr;
  for (int i = 0; i < 3; ++i) {
    int32_t size = 0;
    const uint8_t* anim = GetCatMatAnim(slot, suffixed(kAnimSuffixes[i]), 0, &size);
    // An animation that is missing or empty keeps its null entry, which the methods that start
    // animations test for.
    if (anim == nullptr || size <= 0) continue;
    anims_[i] = anim;
    anim_sizes_[i] = size;
    // The cast starts with the first animation present in the order in, loop, out; with only
    // "_loop" and "_out" that is the loop.
    if (first_anim == nullptr) first_anim = anim;
  }

  // 4. The model into the cast.
  CastModelParams description;
  description.Init();
  description.entry = 0;
  description.model = model;
  description.texture_set = texture;
  description.material_animation = first_anim;
  description.work_buffer = layout.matrix_buffer;
  description.work_size = layout.matrix_size;
  LoadModel(description);

  // 5. Services and the start transform.
  field_ = layout.field;
  camera_manager_ = layout.camera_manager;
  items_ = layout.items;
  // The start transform is kept apart from the current one so that ApplyPendingHit and
  // RestoreInitialState can return to it.
  start_position_ = layout.position;
  start_rotation_ = layout.rotation;
  start_scale_ = layout.scale;
  Float4 position = start_position_;
  SetPosition(position);
  SetRotation(start_rotation_);
  SetScale(start_scale_);
  name_hash_ = HashName(name);
  std::snprintf(name_, sizeof name_, "%s", name);
  // An object made breakable by its texture name gets no event number, whatever the record says.
  event_number_ = no_event ? -1 : layout.event_number;
  attackable_ = params->attackable;

  // 6. The shape.
  SetShapeKind(params->shape_kind);
  SetRadius(params->radius);
  SetBoxSize({params->box_half.x, params->box_half.y, params->box_half.z, 1.0f});
  SetPushShareA(params->push_weight);
  SetHeight(params->height);
  // A push weight of 1 or less takes the solid flag away; only a greater weight leaves it as it
  // was.
  if (params->push_weight <= 1.0f) ClearFlag(kCastSolid);

  // 7. Links and effects.
  appear_[0] = layout.appear[0];
  appear_[1] = layout.appear[1];
  end_ = layout.end;
  spare_ = params->spare;
  if (params->break_kind >= 0) {
    has_break_effect_ = 1;
    break_effect_ = static_cast<int16_t>(FieldObjectBreakEffect(params->break_kind));
  }
  if (params->effect_index >= 0) {
    has_effect_index_ = 1;
    effect_index_ = params->effect_index;
  }
  effect_handle_ = -1;
  anim_state_ = kObjectAnimNone;

  // 8. The footprint, also the area of both appear links.
  const Float4& b = params->box_half;
  const Float4 ax{b.x, 0.0f, 0.0f, 0.0f};
  const Float4 cz{0.0f, 0.0f, b.z, 0.0f};
  Float4 a, c;
  RotateYaw(&a, &ax, start_rotation_.y);
  RotateYaw(&c, &cz, start_rotation_.y);
  const Float4& p = start_position_;
  // The box's half extents are turned by the start yaw and added to the position. Without yaw,
  // position (10, 0, 20) and half extents (2, 1, 3) give (12, -1, 23), (12, 1, 17), (8, -1, 17)
  // and (8, 1, 23). The y values alternate, so the four corners also carry the lower and upper
  // limits.
  footprint_[0] = {p.x + a.x + c.x, p.y - b.y, p.z + a.z + c.z, p.w};
  footprint_[1] = {p.x + a.x - c.x, p.y + b.y, p.z + a.z - c.z, p.w};
  footprint_[2] = {p.x - a.x - c.x, p.y - b.y, p.z - a.z - c.z, p.w};
  footprint_[3] = {p.x - a.x + c.x, p.y + b.y, p.z - a.z + c.z, p.w};
  // Must follow the copies of the appear links above, which would otherwise overwrite these
  // corners with the record's.
  for (EventLink& link : appear_) std::memcpy(link.corners, footprint_, sizeof footprint_);

  // The collision queries read the bounds and world matrix before the
  // first post-update.
  UpdateBounds();
  UpdateWorldMatrix();
  return slot;
}

// ----------------------------------------------------------------- frame

void CObjectBase::UpdateInPlace(float t) {
  // An object out of play is not entered in the cast list here, and hits still pending on it wait.
  if (active_ == 0) return;
  StoreTransform();
  GetCastList(0)->Append(this);
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (ModelInstance* m = GetModel(i)) m->AdvanceMatAnim(t);
  }
  UpdateMotion(1.0f);
  UpdateSkeleton();
  // The hits collected since the last update are spent here and may break the object. If it has an
  // out animation its state is then kObjectAnimOut, so the step from in to loop below passes it
  // by.
  ApplyPendingHit();
  if (anim_state_ == kObjectAnimIn && IsMatAnimFinished(0)) {
    if (anims_[1] != nullptr) PlayObjectMatAnim(anims_[1], anim_sizes_[1]);
    // Set even without a loop animation, so that the finished in animation is not handled again in
    // the next update.
    anim_state_ = kObjectAnimLoop;
  }
  OnUpdate();
}

// Unlike UpdateInPlace this does not stop for an inactive object: matrices, fading and the damage
// record go on, and only the barrier's marker needs active_.
void CObjectBase::PostUpdate() {
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (ModelInstance* m = GetModel(i)) m->EndFrame();
  }
  UpdateWorldMatrix();
  UpdateFade(GetScaledFrameTime());
  damage_.PostUpdateAll();
  damage_.UpdateAll(1.0f);
  if (active_ != 0 && IsBarrier()) AddStageMarker(kBarrierMarker, position_);
}

// Deliberately empty: a call through this method leaves the object where it is.
void CObjectBase::MoveTo(Float4&) {}

// Takes an attack once, as long as the damage record still holds it, and refuses one whose owner
// is of kind 1; an attack without an owner is accepted. Damage adds up until the next
// ApplyPendingHit, so powers of 10 and 15 arrive there as 25.
bool CObjectBase::ReceiveAttack(CAtkObj* attack) {
  if (attack == nullptr || damage_.HasAttack(attack)) return false;
  const CCast* owner = attack->GetOwner();
  if (owner != nullptr && owner->GetKind() == 1) return false;
  if (attackable_ == 0) return false;
  damage_.Add(attack);
  pending_hit_ = 1;
  pending_damage_ += attack->GetPower();
  return true;
}

// Break runs only when this hit takes the object from unbroken to broken, so later hits on a
// broken object do not trigger it again.
void CObjectBase::ApplyPendingHit() {
  if (pending_hit_ == 0) return;
  if (!IsBroken()) {
    AddHp(-pending_damage_);
    if (IsBroken()) Break();
  }
  if (!IsBroken()) {
    // An object that survives the hit is put back on its start position, and StorePosition makes
    // the stored position agree with it.
    Float4 start = start_position_;
    SetPosition(start);
    StorePosition();
  }
  pending_hit_ = 0;
  pending_damage_ = 0.0f;
}

// ------------------------------------------------------------------ links

bool CObjectBase::CheckAppearLinks(const Float4* lead, CEventCtrl* events) {
  if (events == nullptr) return false;
  const bool a = events->CheckLink(appear_[0], lead) == 1;
  // A second link with a negative kind is unused, and the first decides alone.
  if (appear_[1].kind < 0) return a;
  const bool b = events->CheckLink(appear_[1], lead) == 1;
  // Combine mode 0 needs both links to fire; any other mode needs just one. Both have been asked
  // by now, whatever the first one answered.
  return appear_[1].combine_mode == 0 ? a && b : a || b;
}

bool CObjectBase::CheckEndLink(const Float4* lead, CEventCtrl* events) {
  // An end link of kind -1 never opens the object, and neither does a call without an event
  // controller.
  if (events == nullptr || end_.kind == -1) return false;
  return events->CheckEndLink(end_, lead) != 0;
}

// ------------------------------------------------------------------- life

void CObjectBase::PlayObjectMatAnim(const uint8_t* anim, int32_t size) {
  PlayMatAnim(anim, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
}

// A handle below 0 means no effect is held; setting it to -1 makes a repeated call harmless.
void CObjectBase::StopEffectNow() {
  if (effect_handle_ >= 0) GetFx3Ctrl()->StopNow(effect_handle_, 1);
  effect_handle_ = -1;
}

// Overwrites effect_handle_, so an effect already held has to be stopped first, as PlayRowEffect
// does.
void CObjectBase::PlayEffectHere(int effect) {
  EffectPlayRequest request;
  request.Reset();
  request.effect_id = effect;
  request.position = position_;
  request.rotation = rotation_;
  request.scale = scale_;
  effect_handle_ = GetFx3Ctrl()->Play(request);
}

// The held effect stops even when the row has none to follow it: with effect index 1, removal only
// ends the appear effect.
void CObjectBase::PlayRowEffect(int row) {
  if (has_effect_index_ == 0) return;
  StopEffectNow();
  const int effect = FieldObjectRowEffect(effect_index_, row);
  if (effect >= 0) PlayEffectHere(effect);
}

// Puts the object into play and starts its in animation, or the loop at once when there is no in
// animation. With neither, the animation state stays as it was.
void CObjectBase::Appear() {
  shown_ = active_ = drawn_ = 1;
  if (motion_ != nullptr)
    SetMotion(motion_, true, 0.0f, -1.0f, 1.0f, 0.0f, GetGameRandom()->RangeFloat(0.0f, 10.0f), 0);
  if (anims_[0] != nullptr) {
    PlayObjectMatAnim(anims_[0], anim_sizes_[0]);
    anim_state_ = kObjectAnimIn;
  } else if (anims_[1] != nullptr) {
    PlayObjectMatAnim(anims_[1], anim_sizes_[1]);
    anim_state_ = kObjectAnimLoop;
  }
  PlayRowEffect(kRowAppear);
  SetEndRecordValue(0.0f);
  Trace("appears");
}

// Clears active_ but leaves shown_ and drawn_ set: the object can still be drawn, and it does not
// count as unshown until RestoreInitialState. A linked object loses its drawing as well.
void CObjectBase::SwitchOff() {
  active_ = 0;
  if (linked_ != nullptr) linked_->active_ = linked_->drawn_ = 0;
}

void CObjectBase::Break() { Vanish(); }

// The way out for a destroyed object. The active_ test lets the effects, sound and out animation
// start only once per appearance.
void CObjectBase::Vanish() {
  if (active_ == 0) return;
  SwitchOff();
  Trace("breaks");
  if (has_break_effect_ != 0 && break_effect_ >= 0) {
    // The break effect runs on by itself; the handle is the row effects'.
    EffectPlayRequest request;
    request.Reset();
    request.effect_id = break_effect_;
    request.position = position_;
    request.rotation = rotation_;
    request.scale = scale_;
    GetFx3Ctrl()->Play(request);
  }
  if (IsBarrier()) PlaySoundAt(GetActionCue91(), 0, nullptr, nullptr);
  if (anims_[2] != nullptr) {
    PlayObjectMatAnim(anims_[2], anim_sizes_[2]);
    anim_state_ = kObjectAnimOut;
  }
  PlayRowEffect(kRowRemove);
}

void CObjectBase::Open() { Remove(true); }

// The way out for an opened object: like Vanish, but without the break effect and with a message
// for a barrier. Passing false for with_out skips the out animation.
void CObjectBase::Remove(bool with_out) {
  if (active_ == 0) return;
  SwitchOff();
  Trace("opens");
  if (with_out && anims_[2] != nullptr) {
    PlayObjectMatAnim(anims_[2], anim_sizes_[2]);
    anim_state_ = kObjectAnimOut;
  }
  PlayRowEffect(kRowRemove);
  // Without an effect index an object counts as index 0.
  const int row_entry = FieldObjectRowEffect(has_effect_index_ != 0 ? effect_index_ : 0, kRowRemove);
  // A barrier gives its sound and message only if its row has a removal effect: index 0 gives
  // effect 1 and passes, index 1 gives -1 and stays silent.
  if (IsBarrier() && row_entry >= 0) {
    PlaySoundAt(GetActionCue91(), 0, nullptr, nullptr);
    StageShowMessage(kOpenMessage);
  }
}

// Clearing shown_ as well as active_ is what lets the appear links fire again. Hits not yet spent
// are dropped, so they cannot damage the restored object.
void CObjectBase::RestoreInitialState() {
  hp_ = max_hp_;
  shown_ = active_ = drawn_ = 0;
  pending_hit_ = 0;
  pending_damage_ = 0.0f;
  SetRotation(start_rotation_);
  Float4 position = start_position_;
  SetPosition(position);
  StorePosition();
  SetScale(start_scale_);
  if (GetEntryCount() > 0) {
    SetGroupVisible(0, 0, 2, true);
    SetGroupVisible(0, 1, 2, false);
  }
  StopEffectNow();
  if (anim_state_ != kObjectAnimNone) {
    if (ModelInstance* m = GetModel(0)) {
      m->GetMatAnim().SetState(0, CMatAnim::kStopped);
      m->GetMatAnim().SetState(1, CMatAnim::kStopped);
    }
    anim_state_ = kObjectAnimNone;
  }
  // Done after the position, rotation and scale are back, since the collision queries read the
  // bounds.
  UpdateBounds();
}

// ------------------------------------------------------------------ draws

bool CObjectBase::IsDrawnFrom(const Float4& eye) const {
  // Distances are compared squared, which spares the square roots; the limits are squares too.
  if (DistanceSquared3(eye, position_) > kFarSquared) return false;
  if (grid_restricted_ != 0) return true;
  const Float4 centre{position_.x, position_.y + GetHalfHeight(), position_.z, position_.w};
  const Float4 top{centre.x, centre.y + GetHeight(), centre.z, centre.w};
  // The eye must be far enough from all three heights, so an object the camera comes too close to
  // is not drawn. Objects with a restricted grid returned above and skip this test.
  return DistanceSquared3(eye, top) >= kNearSquared && DistanceSquared3(eye, centre) >= kNearSquared &&
         DistanceSquared3(eye, position_) >= kNearSquared;
}

void CObjectBase::DrawCulled(const Matrix44& view, const Matrix44& projection) {
  if (drawn_ == 0) return;
  const CharaCameraServices& cameras = GetCharaCameraServices();
  CCamera* camera = cameras.current_camera != nullptr && camera_manager_ != nullptr
                        ? cameras.current_camera(camera_manager_, nullptr, nullptr)
                        : nullptr;
  // Without a current camera there is no eye to test against, and the object is drawn unculled.
  if (camera != nullptr) {
    Float4 eye;
    camera->GetEye(&eye);
    if (!IsDrawnFrom(eye)) return;
  }
  // Read after the early returns, so every path that changes the shader kind also reaches the line
  // that puts it back.
  const int kept = GetShaderKind();
  SetShaderKind(kObjectShaderKind);
  if (decal_ != 0) {
    DrawNoDepthWrite(view, projection);
  } else {
    CCast::Draw(view, projection);
  }
  SetShaderKind(kept);
}

// Draw and DrawPassA split the objects by translucent_, so a given object is drawn in just one of
// the two.
void CObjectBase::Draw(const Matrix44& view, const Matrix44& projection) {
  if (translucent_ == 0) DrawCulled(view, projection);
}

void CObjectBase::DrawPassA(const Matrix44& view, const Matrix44& projection) {
  if (translucent_ != 0) DrawCulled(view, projection);
}

void CObjectBase::DrawNoDepthWrite(const Matrix44& view, const Matrix44& projection) {
  // The object's own colour is set only during a fade; otherwise the colour already in force
  // applies.
  if (TestFlag(kCastFadingDown) || TestFlag(kCastFadingUp)) SetModelColour(&colour_);
  SetZWrite(false);
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (ModelInstance* m = GetModel(i))
      m->Draw(view, projection, world_, GetMeshGroupMap(i), GetGroupVisibility(i), 0, true);
  }
  // Depth writing and the white model colour are shared render state, so both are put back for
  // whatever is drawn next.
  SetZWrite(true);
  SetModelColour(&kObjectWhite);
}
