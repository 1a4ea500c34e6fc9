/*
 * Moves a particle by the fields of an emitter record: directional push, zone, vortex, point
 * force, drag, collider and target. FxFieldRow maps an enabled record to its init, apply and skip
 * functions and its block size. Init zeroes and fills the particle's block of floats at birth;
 * apply then updates that block and shifts world_position in place, so a later field sees what
 * earlier ones did. Both walk two shared cursors, one over child records and one over blocks, so
 * fields must run in child order with matching sizes. FxTakeFieldModels gathers models in the
 * order the target init consumes them.
 */
#include "effect/particle/emitter/fx_fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_shapes.h"
#include "effect/particle/fx_random.h"
#include "effect/particle/steps/fx_tracks.h"
#include "effect/runtime/fx_curve.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"

namespace {

constexpr float kZeroTest = 0.000001f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kFloatMax = 3.4028235e38f;

uint32_t U32(const uint8_t* r, uint32_t at) { return FxRecordU32(r, at); }
float F32(const uint8_t* r, uint32_t at) { return FxRecordF32(r, at); }
// Exactly 1 counts as set, so a mode word of 2 reads as off; code with more than two modes
// compares the word itself.
bool On(const uint8_t* r, uint32_t at) { return FxRecordU32(r, at) == 1; }
// Any nonzero byte counts as set, unlike On, which compares a whole 32-bit word.
bool Byte(const uint8_t* r, uint32_t at) { return FxRecordU8(r, at) != 0; }

void Read3(const uint8_t* r, uint32_t at, float* out) {
  for (uint32_t i = 0; i < 3; ++i) out[i] = F32(r, at + 4 * i);
}
void Set3(float* to, const float* from) { std::memcpy(to, from, 3 * sizeof(float)); }
void Zero(float* v, uint32_t n) { std::fill(v, v + n, 0.0f); }
void Add3(float* to, const float* v) {
  for (int i = 0; i < 3; ++i) to[i] += v[i];
}
void Mul3(float* to, const float* v) {
  for (int i = 0; i < 3; ++i) to[i] *= v[i];
}
void Scale3(float* v, float k) {
  for (int i = 0; i < 3; ++i) v[i] *= k;
}
float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector stays zero instead of becoming NaN through a division by 0, so an unset direction
// simply gives no push.
void Normalize3(float* v) {
  const float l2 = Dot3(v, v);
  if (l2 > 0.0f) Scale3(v, 1.0f / std::sqrt(l2));
}
bool AnyAtLeastZeroTest(const float* v) {
  return std::fabs(v[0]) >= kZeroTest || std::fabs(v[1]) >= kZeroTest || std::fabs(v[2]) >= kZeroTest;
}

// The track's value at time t: one component, or three.
float Curve(const uint8_t* r, uint32_t at, float t) { return FxCurveSample(r + at, t); }
void Curve3(const uint8_t* r, uint32_t at, float t, float* out) { FxEvalCurve3(r + at, out, t); }
// The constant at `value`, or the track at time t when the mode word is 1.
void Value3(const uint8_t* r, uint32_t mode_at, uint32_t value_at, uint32_t track_at, float t, float* out) {
  if (On(r, mode_at)) {
    Curve3(r, track_at, t, out);
  } else {
    Read3(r, value_at, out);
  }
}

// v turned by the quaternion (x, y, z, w); a null or zero quaternion keeps v.
void RotateByQuaternion(const float* q, float* v) {
  if (q == nullptr) return;
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // The copies are needed because v is overwritten in place. The quaternion is not normalized
  // here, so a nonzero one must have unit length to give a pure turn. With z = w = 0.7071, (1, 0,
  // 0) becomes (0, -1, 0), the opposite sense to RotateEuler with a positive z angle.
  const float a = v[0], b = v[1], c = v[2];
  v[0] = a * (1 - 2 * (y * y + z * z)) + b * 2 * (x * y + w * z) + c * 2 * (x * z - w * y);
  v[1] = a * 2 * (x * y - w * z) + b * (1 - 2 * (x * x + z * z)) + c * 2 * (y * z + w * x);
  v[2] = a * 2 * (x * z + w * y) + b * 2 * (y * z - w * x) + c * (1 - 2 * (x * x + y * y));
}

// Turns d about x, then y, then z, with the angles in radians. A z angle of pi/2 alone takes (1,
// 0, 0) to (0, 1, 0).
void RotateEuler(const float* angles, float* d) {
  const float sx = std::sin(angles[0]), cx = std::cos(angles[0]);
  const float sy = std::sin(angles[1]), cy = std::cos(angles[1]);
  const float sz = std::sin(angles[2]), cz = std::cos(angles[2]);
  const float x = d[0], y = d[1], z = d[2];
  d[0] = cy * cz * x + (sx * sy * cz - cx * sz) * y + (cx * sy * cz + sx * sz) * z;
  d[1] = cy * sz * x + (sx * sy * sz + cx * cz) * y + (cx * sy * sz - sx * cz) * z;
  d[2] = -sy * x + sx * cy * y + cx * cy * z;
}

void ApplyScale(const FxStepContext* c, float* v) {
  if (c->scale_ref != nullptr) Mul3(v, c->scale_ref);
}
// A radius is a single number, so it follows the x component of the scale; without a scale_ref the
// factor is 1.
float ScaleX(const FxStepContext* c) { return c->scale_ref != nullptr ? c->scale_ref[0] : 1.0f; }
void ApplyPosition(const FxStepContext* c, float* v) {
  if (c->position_ref != nullptr) Add3(v, c->position_ref);
}

// The field record at the field cursor and its block at the record cursor
// (both cursors move on), with the pass's time step and normalized age.
struct Field {
  const uint8_t* record;
  float* block;
  float dt;
  float age;
};

// The byte count must equal the block size in FxFieldRow, or the fields after this one would work
// on the wrong block. Appliers call this before any early return, so the cursors stay in step even
// when a field does nothing.
Field Enter(FxStepContext* c, uint32_t bytes) {
  const uint8_t* record = FxNodeChild(c->child_list, static_cast<int32_t>(c->field_cursor));
  c->field_cursor = FxNextFieldChild(c->child_list, c->field_cursor + 1);
  // The block pointer is taken before FxStepAdvance moves the record cursor past it.
  float* block = reinterpret_cast<float*>(FxStepBlock(c));
  FxStepAdvance(c, bytes);
  return {record, block, c->time_step, c->normalized_age};
}

// Clears the block because the appliers accumulate into it and the collider reads zeros as "no
// previous position". The type indexes the size table, so it must be one of the field types
// counted from kFxFieldDirectional.
Field EnterBirth(FxStepContext* c, uint32_t type) {
  const uint32_t bytes = kFxFieldBlockBytes[type - kFxFieldDirectional];
  Field f = Enter(c, bytes);
  Zero(f.block, bytes / 4);
  return f;
}

// Without a random source the result is 0, so a spread computed as range * (2u - 1) becomes -range
// rather than 0.
float Unit(FxStepContext* c) { return c->random != nullptr ? FxRandomUnit(c->random) : 0.0f; }

bool Frozen(const FxStepContext* c) { return c->frame_args != nullptr && c->frame_args->paused != 0; }

// Divides by the particle's scale x, or gives 0 when that is about 0.
float ByParticleScale(const FxStepContext* c, float k) {
  return std::fabs(c->scale[0]) >= kZeroTest ? k / c->scale[0] : 0.0f;
}

// Radius by its mode: 0 none, 1 the field, 2 the track.
float Radius(const uint8_t* r, uint32_t mode_at, uint32_t value_at, uint32_t track_at, float t) {
  // Mode 0 yields 0, but the vortex and point appliers treat that mode as unlimited and skip the
  // radius test, so the 0 is not a limit there.
  switch (U32(r, mode_at)) {
    case 1:
      return F32(r, value_at);
    case 2:
      return Curve(r, track_at, t);
    default:
      return 0.0f;
  }
}

// Block words.
namespace dir {
// These indices count floats, not bytes. kTime is elapsed time for a plain push, but the running
// sum of strength times dt when integrating.
constexpr int kDisplacement = 0, kDirection = 3, kValue = 6, kTime = 7;
}
namespace zone {
// The last index plus its width must fit the block: kOffset is word 16, so the zone needs 17
// floats, which is the 68 bytes given in FxFieldRow.
constexpr int kDisplacement = 0, kVelocity = 3, kDirection = 6, kExtents = 9, kCentre = 12, kStrength = 15,
              kOffset = 16;
}
namespace vortex {
constexpr int kDisplacement = 0, kLastMove = 3, kCentre = 6, kAxis = 9, kSpeed = 12, kOffset = 13,
              kRadius = 14;
}
namespace point {
constexpr int kDisplacement = 0, kVelocity = 3, kCentre = 6, kStrength = 9, kRadius = 10;
}
namespace drag {
constexpr int kDisplacement = 3, kFactor = 6;
}
namespace collider {
// kSize holds three floats; the sphere uses the first as its radius and the box uses the three as
// half extents.
constexpr int kNormal = 3, kSize = 6, kCentre = 9, kAngles = 12, kCorrection = 15, kPrevious = 18;
}
namespace target {
constexpr int kCorrection = 0, kTarget = 3, kOffset = 6;
}

}  // namespace

// Gives the byte offset of the enabled flag, which depends on the field type. The result 0 means
// the type is not a field, and FxFieldEnabled treats it as disabled.
uint32_t FxFieldEnabledAt(uint32_t type) {
  switch (type) {
    case kFxFieldDirectional:
    case kFxFieldDrag:
      return 56;
    case kFxFieldZone:
    case kFxFieldVortex:
    case kFxFieldPoint:
    case kFxFieldCollider:
      return 57;
    case kFxFieldTarget:
      return 73;
    default:
      return 0;
  }
}

bool FxFieldEnabled(const uint8_t* record) {
  if (record == nullptr) return false;
  const uint32_t at = FxFieldEnabledAt(FxNodeTypeOf(record));
  return at != 0 && Byte(record, at);
}

const FxStepRow* FxFieldRow(const uint8_t* record) {
  // Rows are indexed by type minus kFxFieldDirectional, so their order must follow the type
  // numbers. Each size must agree with the skip function's template argument, the count passed to
  // Enter and the entry in kFxFieldBlockBytes.
  static constexpr FxStepRow kRows[7] = {
      {&FxFieldDirectionalInit, &FxFieldDirectionalApply, &FxFieldSkipBlock<32>, 32},
      {&FxFieldZoneInit, &FxFieldZoneApply, &FxFieldSkipBlock<68>, 68},
      {&FxFieldVortexInit, &FxFieldVortexApply, &FxFieldSkipBlock<60>, 60},
      {&FxFieldPointInit, &FxFieldPointApply, &FxFieldSkipBlock<44>, 44},
      {&FxFieldDragInit, &FxFieldDragApply, &FxFieldSkipBlock<28>, 28},
      {&FxFieldColliderInit, &FxFieldColliderApply, &FxFieldSkipBlock<88>, 88},
      {&FxFieldTargetInit, &FxFieldTargetApply, &FxFieldSkipBlock<36>, 36},
  };
  // This check also rejects null records and non-field types, which keeps the index below inside
  // the table.
  if (!FxFieldEnabled(record)) return nullptr;
  return &kRows[FxNodeTypeOf(record) - kFxFieldDirectional];
}

// Counts the enabled target fields whose shape is a model. The filter must stay the same as the
// one in FxTakeFieldModels, which sizes its array from this count.
uint32_t FxCountFieldModels(const uint8_t* record) {
  uint32_t n = 0;
  for (uint32_t i = 0; record != nullptr && i < FxNodeChildCount(record); ++i) {
    const uint8_t* child = FxNodeChild(record, static_cast<int32_t>(i));
    if (child != nullptr && FxNodeTypeOf(child) == kFxFieldTarget && FxFieldEnabled(child) &&
        U32(child, kFxTargetShape) == kFxTargetShapeModel) {
      ++n;
    }
  }
  return n;
}

bool FxTakeFieldModels(const uint8_t* record, FxBuildContext* context, const void*** models) {
  *models = nullptr;
  // Having no model targets is a success with *models left null; false is returned only when the
  // array could not be taken.
  const uint32_t n = FxCountFieldModels(record);
  if (n == 0) return true;
  *models = static_cast<const void**>(FxBuildTakeNodeArray(context, n, sizeof(void*)));
  if (*models == nullptr) return false;
  uint32_t k = 0;
  // Models are stored in child order. FxFieldTargetInit takes them one by one through
  // field_model_index, so a different order or filter here would hand a field another field's
  // model.
  for (uint32_t i = 0; i < FxNodeChildCount(record) && k < n; ++i) {
    const uint8_t* child = FxNodeChild(record, static_cast<int32_t>(i));
    if (child != nullptr && FxNodeTypeOf(child) == kFxFieldTarget && FxFieldEnabled(child) &&
        U32(child, kFxTargetShape) == kFxTargetShapeModel) {
      (*models)[k++] = FxEmitterFindModel(context, child, kFxTargetModelName);
    }
  }
  return true;
}

// Directional force.

void FxFieldDirectionalInit(FxStepContext* c) {
  const auto [r, b, dt, age] = EnterBirth(c, kFxFieldDirectional);
  float* d = b + dir::kDirection;
  Value3(r, kFxDirDirectionMode, kFxDirDirection, kFxDirDirectionTrack, 0.0f, d);
  Normalize3(d);
  // Only a constant, non-integrated strength can be stored once. A track overwrites kValue in
  // apply, and integration sums into it, so both start from 0.
  const bool constant = !On(r, kFxDirStrengthMode) && !Byte(r, kFxDirIntegrate);
  b[dir::kValue] = constant ? F32(r, kFxDirStrength) : 0.0f;
}

void FxFieldDirectionalApply(FxStepContext* c) {
  const auto [r, b, dt, age] = Enter(c, 32);
  if (On(r, kFxDirDirectionMode)) {
    Curve3(r, kFxDirDirectionTrack, age, b + dir::kDirection);
    Normalize3(b + dir::kDirection);
  }
  // Rotation and scale work on a copy. A constant direction is read only at birth, so transforming
  // the block itself would compound the turn with each update.
  float d[3];
  Set3(d, b + dir::kDirection);
  // Here rotation comes before scale, so the scale acts along the axes after the turn; the centres
  // of the other fields are scaled first and rotated afterwards.
  if (On(r, kFxDirUseRotation)) RotateByQuaternion(c->rotation_ref, d);
  if (On(r, kFxDirUseScale)) ApplyScale(c, d);
  const bool by_track = On(r, kFxDirStrengthMode);
  float k;
  if (!Byte(r, kFxDirIntegrate)) {
    // The offset is computed afresh as strength times age squared: strength 10 after 0.5 seconds
    // gives 10 * 0.5 * 0.5 = 2.5 along the direction.
    b[dir::kTime] += dt;
    if (by_track) b[dir::kValue] = Curve(r, kFxDirStrengthTrack, age);
    k = b[dir::kValue] * b[dir::kTime] * b[dir::kTime];
  } else {
    float v = 0.0f;
    if (by_track) {
      v = dt * Curve(r, kFxDirStrengthTrack, age);
    } else if (!Frozen(c)) {
      v = F32(r, kFxDirStrength) * dt;
    }
    b[dir::kTime] += v;
    b[dir::kValue] += b[dir::kTime];
    k = b[dir::kValue];
  }
  // The displacement is the total since birth, not this update's share, and the whole of it is
  // added to world_position.
  for (int i = 0; i < 3; ++i) b[dir::kDisplacement + i] = d[i] * k;
  Add3(c->world_position, b + dir::kDisplacement);
}

// Zone acceleration.

void FxFieldZoneInit(FxStepContext* c) {
  const auto [r, b, dt, age] = EnterBirth(c, kFxFieldZone);
  // The random number is drawn before the mode is checked, so both strength modes use up the same
  // amount of the random sequence. With a range of 4 and u = 0.75 the spread is 4 * 0.5 = 2.
  const float u = Unit(c);
  const float spread = F32(r, kFxZoneStrengthRange) * (2.0f * u - 1.0f);
  if (!On(r, kFxZoneStrengthMode)) {
    b[zone::kStrength] = F32(r, kFxZoneStrength) + spread;
  } else {
    // The spread is kept apart because apply samples the track again and must add the same
    // per-particle offset each time.
    b[zone::kOffset] = spread;
    b[zone::kStrength] = spread + Curve(r, kFxZoneStrengthTrack, 0.0f);
  }
  Value3(r, kFxZoneDirectionMode, kFxZoneDirection, kFxZoneDirectionTrack, 0.0f, b + zone::kDirection);
  if (U32(r, kFxZoneMode) == 2) {
    Curve3(r, kFxZoneExtentsTrack, 0.0f, b + zone::kExtents);
  } else {
    Read3(r, kFxZoneExtents, b + zone::kExtents);
  }
  Value3(r, kFxZoneCentreMode, kFxZoneCentre, kFxZoneCentreTrack, 0.0f, b + zone::kCentre);
}

void FxFieldZoneApply(FxStepContext* c) {
  const auto [r, b, dt, age] = Enter(c, 68);
  if (On(r, kFxZoneStrengthMode)) b[zone::kStrength] = b[zone::kOffset] + Curve(r, kFxZoneStrengthTrack, age);
  if (On(r, kFxZoneDirectionMode)) {
    Curve3(r, kFxZoneDirectionTrack, age, b + zone::kDirection);
    Normalize3(b + zone::kDirection);
  }
  // Mode 0 has no bounds, mode 2 reads the extents from a track, and other modes keep the extents
  // read at birth.
  const uint32_t mode = U32(r, kFxZoneMode);
  if (mode == 2) Curve3(r, kFxZoneExtentsTrack, age, b + zone::kExtents);
  if (On(r, kFxZoneCentreMode)) Curve3(r, kFxZoneCentreTrack, age, b + zone::kCentre);

  const bool rotate = On(r, kFxZoneUseRotation);
  const bool scale = On(r, kFxZoneUseScale);
  float centre[3], extents[3], q[3];
  Set3(centre, b + zone::kCentre);
  Set3(extents, b + zone::kExtents);
  // q is the displacement gathered so far. Added to world_position below, it gives the position
  // that is tested against the zone.
  Set3(q, b + zone::kDisplacement);
  if (scale) {
    ApplyScale(c, centre);
    ApplyScale(c, q);
    ApplyScale(c, extents);
  }
  if (rotate) {
    RotateByQuaternion(c->rotation_ref, centre);
    RotateByQuaternion(c->rotation_ref, q);
  }
  if (On(r, kFxZoneUsePosition)) ApplyPosition(c, centre);
  bool inside = true;
  if (mode != 0) {
    // The box stays aligned to the world axes: rotation turns its centre but not its extents. The
    // faces count as inside, so centre 0 and extent 1 accept -1 to 1.
    for (int i = 0; i < 3; ++i) {
      const float p = q[i] + c->world_position[i];
      if (p < centre[i] - extents[i] || p > centre[i] + extents[i]) inside = false;
    }
  }
  if (inside) {
    float d[3];
    Set3(d, b + zone::kDirection);
    if (rotate) {
      RotateByQuaternion(c->rotation_ref, d);
      Normalize3(d);
    }
    if (scale) ApplyScale(c, d);
    float k = b[zone::kStrength];
    if (Byte(r, kFxZoneDivideByScale)) k = ByParticleScale(c, k);
    // Velocity is updated before displacement. From rest with unit direction, strength 2 and dt
    // 0.5, velocity goes 1, 2 and displacement goes 0.5, 1.5.
    for (int i = 0; i < 3; ++i) b[zone::kVelocity + i] += d[i] * k * dt;
  }
  // This runs outside the zone too, so a particle that leaves it keeps drifting at the velocity it
  // gained inside.
  for (int i = 0; i < 3; ++i) b[zone::kDisplacement + i] += b[zone::kVelocity + i] * dt;
  Add3(c->world_position, b + zone::kDisplacement);
}

// Vortex.

void FxFieldVortexInit(FxStepContext* c) {
  const auto [r, b, dt, age] = EnterBirth(c, kFxFieldVortex);
  // One speed offset is drawn per particle at birth and added again in each apply, so particles of
  // one emitter can turn at different rates.
  b[vortex::kOffset] = F32(r, kFxVortexSpeedRange) * (2.0f * Unit(c) - 1.0f);
  b[vortex::kRadius] = Radius(r, kFxVortexRadiusMode, kFxVortexRadius, kFxVortexRadiusTrack, 0.0f);
  Value3(r, kFxVortexCentreMode, kFxVortexCentre, kFxVortexCentreTrack, 0.0f, b + vortex::kCentre);
  Value3(r, kFxVortexAxisMode, kFxVortexAxis, kFxVortexAxisTrack, 0.0f, b + vortex::kAxis);
  Normalize3(b + vortex::kAxis);
}

void FxFieldVortexApply(FxStepContext* c) {
  const auto [r, b, dt, age] = Enter(c, 60);
  if (U32(r, kFxVortexRadiusMode) == 2) b[vortex::kRadius] = Curve(r, kFxVortexRadiusTrack, age);
  if (On(r, kFxVortexCentreMode)) Curve3(r, kFxVortexCentreTrack, age, b + vortex::kCentre);
  if (On(r, kFxVortexAxisMode)) Curve3(r, kFxVortexAxisTrack, age, b + vortex::kAxis);
  const float s = On(r, kFxVortexSpeedMode) ? Curve(r, kFxVortexSpeedTrack, age) : F32(r, kFxVortexSpeed);
  const bool accumulate = Byte(r, kFxVortexAccumulate);
  // When accumulating, the previous speed is carried over, so an offset of 0 and a speed of 2 give
  // 2, 4, 6 on successive updates.
  b[vortex::kSpeed] = b[vortex::kOffset] + s + (accumulate ? b[vortex::kSpeed] : 0.0f);

  // Scale, rotation and position go on copies, because the block keeps the values as read from the
  // record or track.
  float centre[3], axis[3];
  Set3(centre, b + vortex::kCentre);
  Set3(axis, b + vortex::kAxis);
  float radius = b[vortex::kRadius];
  const bool scale = On(r, kFxVortexUseScale);
  if (scale) {
    ApplyScale(c, centre);
    radius *= ScaleX(c);
  }
  if (On(r, kFxVortexUseRotation)) {
    RotateByQuaternion(c->rotation_ref, centre);
    RotateByQuaternion(c->rotation_ref, axis);
    Normalize3(axis);
  }
  if (On(r, kFxVortexUsePosition)) ApplyPosition(c, centre);

  float p[3], d[3];
  // p includes this field's earlier displacement, so the turn starts where the vortex had already
  // carried the particle.
  for (int i = 0; i < 3; ++i) {
    p[i] = c->world_position[i] + b[vortex::kDisplacement + i];
    d[i] = p[i] - centre[i];
  }
  // Squared distance from the axis; a zero axis has none, and the distance
  // from the centre stands in (the turn below needs an axis anyway).
  const float a2 = Dot3(axis, axis);
  // By Pythagoras, removing the part of d along the axis leaves the distance from it: d = (3, 0,
  // 4) with axis (0, 0, 1) gives 25 - 16 = 9, a distance of 3.
  const float da = Dot3(d, axis);
  const float h = a2 > 0.0f ? Dot3(d, d) - da * da / a2 : Dot3(d, d);
  if (std::fabs(h) < kZeroTest) return;  // on the axis: no turn, no move

  const uint32_t radius_mode = U32(r, kFxVortexRadiusMode);
  // h is a squared distance, so it is compared with the squared radius.
  if ((radius_mode == 0 || h < radius * radius) && AnyAtLeastZeroTest(axis)) {
    float w = b[vortex::kSpeed];
    const float falloff = F32(r, kFxVortexFalloff);
    // The turn rate drops with distance from the axis: at h = 4 and falloff 0.5 the divisor is 2 *
    // 0.5 = 1. A falloff near 0 means the same rate everywhere, and skipping it avoids a division
    // by 0.
    if (std::fabs(falloff) >= kZeroTest) w /= std::sqrt(h) * falloff;
    const float t = Byte(r, kFxVortexDivideByScale) ? ByParticleScale(c, w) * dt : w * dt;
    const float ct = std::cos(t), st = std::sin(t);
    const float cross[3] = {axis[1] * d[2] - axis[2] * d[1], axis[2] * d[0] - axis[0] * d[2],
                            axis[0] * d[1] - axis[1] * d[0]};
    float* last = b + vortex::kLastMove;
    for (int i = 0; i < 3; ++i) {
      // Rodrigues' formula turns d about the axis by t radians. The part along the axis is kept,
      // so the particle circles at its own height, and subtracting p leaves just this update's
      // move.
      const float turned = d[i] * ct + cross[i] * st + axis[i] * da * (1.0f - ct);
      last[i] = centre[i] + turned - p[i];
    }
    if (accumulate) {
      // In accumulate mode the move keeps its direction, but its length is replaced by t.
      Normalize3(last);
      Scale3(last, t);
    }
    if (scale) ApplyScale(c, last);
  }
  // Outside the radius kLastMove is not recomputed, so the particle continues with the last move
  // it was given.
  Add3(b + vortex::kDisplacement, b + vortex::kLastMove);
  Add3(c->world_position, b + vortex::kDisplacement);
}

// Point force.

void FxFieldPointInit(FxStepContext* c) {
  const auto [r, b, dt, age] = EnterBirth(c, kFxFieldPoint);
  b[point::kStrength] =
      On(r, kFxPointStrengthMode) ? Curve(r, kFxPointStrengthTrack, 0.0f) : F32(r, kFxPointStrength);
  Value3(r, kFxPointCentreMode, kFxPointCentre, kFxPointCentreTrack, 0.0f, b + point::kCentre);
  b[point::kRadius] = Radius(r, kFxPointRadiusMode, kFxPointRadius, kFxPointRadiusTrack, 0.0f);
}

void FxFieldPointApply(FxStepContext* c) {
  const auto [r, b, dt, age] = Enter(c, 44);
  // The strength grows over the particle's life: a constant 10 starts at 10 and, with dt 0.1,
  // becomes 11 and then 12.
  b[point::kStrength] +=
      On(r, kFxPointStrengthMode) ? dt * Curve(r, kFxPointStrengthTrack, age) : F32(r, kFxPointStrength) * dt;
  if (On(r, kFxPointCentreMode)) Curve3(r, kFxPointCentreTrack, age, b + point::kCentre);
  const uint32_t radius_mode = U32(r, kFxPointRadiusMode);
  if (radius_mode == 2) b[point::kRadius] = Curve(r, kFxPointRadiusTrack, age);

  float centre[3];
  Set3(centre, b + point::kCentre);
  float radius = b[point::kRadius];
  const bool scale = On(r, kFxPointUseScale);
  if (scale) {
    ApplyScale(c, centre);
    radius *= ScaleX(c);
  }
  if (On(r, kFxPointUsePosition)) ApplyPosition(c, centre);
  float d[3];
  // d points from the centre to the particle, so a positive strength pushes outward and a negative
  // one pulls inward.
  for (int i = 0; i < 3; ++i) d[i] = c->world_position[i] + b[point::kDisplacement + i] - centre[i];
  const float dist = std::sqrt(Dot3(d, d));
  if (radius_mode == 0 || dist < radius) {
    float k = b[point::kStrength];
    const float falloff = F32(r, kFxPointFalloff);
    // Both checks guard the division; very near the centre or with no falloff the strength is used
    // unreduced.
    if (dist >= kZeroTest && std::fabs(falloff) >= kZeroTest) k /= falloff * dist;
    // Never past the centre in one update.
    k = std::clamp(k, -dist, dist);
    float move[3] = {0.0f, 0.0f, 0.0f};
    if (dist > 0.0f) {
      // Only the direction of d is used: d = (0, 3, 4) with k = 2 gives a move of (0, 1.2, 1.6).
      // At the centre itself there is no direction, and the move stays 0.
      for (int i = 0; i < 3; ++i) move[i] = d[i] / dist * k;
    }
    if (scale) ApplyScale(c, move);
    // Integration 0 adds the move straight to the displacement. Other values pass it through a
    // stored velocity, which builds up while the particle is in range.
    if (U32(r, kFxPointIntegration) == 0) {
      for (int i = 0; i < 3; ++i) b[point::kDisplacement + i] += move[i] * dt;
    } else {
      for (int i = 0; i < 3; ++i) {
        b[point::kVelocity + i] += move[i] * dt;
        b[point::kDisplacement + i] += b[point::kVelocity + i] * dt;
      }
    }
  }
  // Out of range, the displacement is neither grown nor dropped; the particle keeps the offset it
  // has gained.
  Add3(c->world_position, b + point::kDisplacement);
}

// Drag.

void FxFieldDragInit(FxStepContext* c) {
  const auto [r, b, dt, age] = EnterBirth(c, kFxFieldDrag);
  b[drag::kFactor] = On(r, kFxDragRateMode) ? Curve(r, kFxDragRateTrack, 0.0f) : F32(r, kFxDragRate);
}

void FxFieldDragApply(FxStepContext* c) {
  const auto [r, b, dt, age] = Enter(c, 28);
  float& factor = b[drag::kFactor];
  if (On(r, kFxDragRateMode)) {
    factor += dt * Curve(r, kFxDragRateTrack, age);
  } else {
    // A constant rate closes part of the gap to 1: starting at 0.5 with rate 0.5 and dt 0.1, the
    // factor becomes 0.5 + 0.5 * 0.5 * 0.1 = 0.525.
    factor += (1.0f - factor) * F32(r, kFxDragRate) * dt;
  }
  // At factor 1 the drag equals velocity * dt, the whole step; a larger factor would push the
  // particle backwards.
  factor = std::min(factor, 1.0f);
  float m[3];
  Set3(m, c->velocity);
  Scale3(m, dt * factor);
  if (On(r, kFxDragUseScale)) ApplyScale(c, m);
  Add3(b + drag::kDisplacement, m);
  float total[3];
  // The sum is stored unrotated and a copy is turned for use, so the current rotation applies to
  // the whole accumulated drag.
  Set3(total, b + drag::kDisplacement);
  RotateByQuaternion(c->rotation_ref, total);
  for (int i = 0; i < 3; ++i) c->world_position[i] -= total[i];
}

// Collider.

namespace {

// Plane: a hit mirrors the step's penetration back over the plane.
bool PlaneHit(const FxStepContext* c, const uint8_t* r, const float* block, const float* cur,
              const float* prev, const float* centre, float radius, float* correction, float* m) {
  float n[3];
  Set3(n, block + collider::kNormal);
  if (On(r, kFxColliderUseRotation)) RotateByQuaternion(c->rotation_ref, n);
  Normalize3(n);
  const float dist = std::fabs(Dot3(n, cur) - Dot3(n, centre));
  float step[3], pen[3];
  for (int i = 0; i < 3; ++i) step[i] = cur[i] - prev[i];
  // If the particle is farther from the plane than its radius, it can only have crossed during the
  // step. Going from height 1 to -1 gives t = 0.5 and a penetration of -1 along the normal, so k
  // is 2 and the particle ends at height 1.
  if (radius < dist) {
    const float t = (Dot3(n, centre) - Dot3(n, prev)) / Dot3(n, step);
    // A step along the plane has no crossing (t is not a number).
    if (!(t >= 0.0f && t <= 1.0f)) return false;
    for (int i = 0; i < 3; ++i) pen[i] = cur[i] - (prev[i] + step[i] * t);
  } else {
    Set3(pen, step);
    Normalize3(pen);
    Scale3(pen, radius - dist);
  }
  const float k = -2.0f * Dot3(n, pen);
  for (int i = 0; i < 3; ++i) correction[i] += n[i] * k;
  Set3(m, n);
  return true;
}

bool SphereHit(const FxStepContext* c, const uint8_t* r, const float* block, const float* cur,
               const float* prev, const float* centre, float radius, float* correction, float* m) {
  // Only the first size component is used, as the sphere's radius.
  float r0 = block[collider::kSize];
  if (On(r, kFxColliderUseScale)) {
    r0 *= ScaleX(c);
    radius *= ScaleX(c);
  }
  float dv[3];
  for (int i = 0; i < 3; ++i) dv[i] = cur[i] - centre[i];
  const float d2 = Dot3(dv, dv);
  const float len = std::sqrt(d2);
  // At the centre there is no normal to push along.
  if (len < kZeroTest) return false;
  float n[3] = {dv[0] / len, dv[1] / len, dv[2] / len};
  float q[3] = {0.0f, 0.0f, 0.0f};
  // Touching from outside mirrors the centre about r0 + radius: with r0 = 2, radius 0.5 and len
  // 2.25, q is -0.25 along n and the correction is +0.5, which gives 2.75.
  if (d2 >= r0 * r0 && d2 < (r0 + radius) * (r0 + radius)) {
    Set3(q, n);
    Scale3(q, len - (r0 + radius));
  } else if (d2 < r0 * r0 && len + radius - r0 > 0.0f) {
    Set3(q, n);
    Scale3(q, len + radius - r0);
  } else {
    float u[3], l[3], step[3];
    for (int i = 0; i < 3; ++i) {
      step[i] = cur[i] - prev[i];
      l[i] = prev[i] - centre[i];
    }
    Set3(u, step);
    Normalize3(u);
    // Otherwise the step is tested as a ray against the sphere. Solving |l + u * t| = r0 gives t =
    // -b ± sqrt(b * b - k). A start 3 before the centre with r0 = 1 gives b = -3, k = 8 and
    // distances 2 and 4.
    const float b = Dot3(u, l);
    const float k = Dot3(l, l) - r0 * r0;
    // Rejects a start outside the sphere that heads away from it, and a line that misses or merely
    // grazes it.
    if ((k > 0.0f && b > 0.0f) || b * b - k <= 0.0f) return false;
    const float root = std::sqrt(b * b - k);
    float t1 = -b - root;
    const float t2 = root - b;
    if (t2 <= 0.0f) return false;
    // A negative t1 means the entry lies behind the start, so the exit ahead may be used instead.
    if (t1 < 0.0f && std::fabs(t1) < std::fabs(t2)) t1 = t2;
    // The surface must lie within the length of this step, compared as squares.
    if (Dot3(step, step) < t1 * t1) return false;
    for (int i = 0; i < 3; ++i) n[i] = prev[i] + u[i] * t1 - centre[i];
    Normalize3(n);
  }
  const float k = -2.0f * Dot3(q, n);
  for (int i = 0; i < 3; ++i) correction[i] += n[i] * k;
  Set3(m, n);
  return true;
}

bool BoxHit(const FxStepContext* c, const uint8_t* r, const float* block, const float* cur, const float* prev,
            const float* centre, float radius, float* correction, float* m) {
  float e[3];
  Set3(e, block + collider::kSize);
  if (On(r, kFxColliderUseScale)) {
    ApplyScale(c, e);
    radius *= ScaleX(c);
  }
  float lo[3], hi[3], u[3], ext[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = centre[i] - e[i];
    hi[i] = centre[i] + e[i];
    u[i] = cur[i] - prev[i];
  }
  Normalize3(u);
  // The step is lengthened by the particle's radius, so the box is hit when the particle's edge
  // reaches it, not its centre.
  for (int i = 0; i < 3; ++i) ext[i] = u[i] * radius + (cur[i] - prev[i]);
  float tmin = -kFloatMax;
  float tmax = kFloatMax;
  // Slab test: each axis narrows the range of distances at which the ray is inside the box. From x
  // = -3 along +x, a box from -1 to 1 gives 2 to 4. An empty range, or one wholly behind the
  // start, is a miss.
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(u[i]) >= kZeroTest) {
      float t1 = (lo[i] - prev[i]) / u[i];
      float t2 = (hi[i] - prev[i]) / u[i];
      if (t1 > t2) std::swap(t1, t2);
      tmin = std::max(tmin, t1);
      tmax = std::min(tmax, t2);
      if (tmax < tmin || tmax < 0.0f) return false;
    } else if (prev[i] < lo[i] || prev[i] > hi[i]) {
      return false;
    }
  }
  // A start inside the box has its entry behind it, so the exit distance is taken as the hit.
  if (tmin < -0.000005f) tmin = tmax;
  float reach[3] = {u[0] * tmin, u[1] * tmin, u[2] * tmin};
  if (!(Dot3(reach, reach) < Dot3(ext, ext))) return false;
  float hit[3];
  for (int i = 0; i < 3; ++i) hit[i] = prev[i] + reach[i];
  float face[3] = {0.0f, 0.0f, 0.0f};
  constexpr float kFace = 0.001f;
  // Finds the face by comparing the hit with each plane, within 0.001. At an edge or corner the
  // first match wins, low faces before high ones. With no match the face stays zero, and so do the
  // correction and the velocity change.
  if (std::fabs(lo[0] - hit[0]) < kFace) {
    face[0] = -1.0f;
  } else if (std::fabs(lo[1] - hit[1]) < kFace) {
    face[1] = -1.0f;
  } else if (std::fabs(lo[2] - hit[2]) < kFace) {
    face[2] = -1.0f;
  } else if (std::fabs(hi[0] - hit[0]) < kFace) {
    face[0] = 1.0f;
  } else if (std::fabs(hi[1] - hit[1]) < kFace) {
    face[1] = 1.0f;
  } else if (std::fabs(hi[2] - hit[2]) < kFace) {
    face[2] = 1.0f;
  }
  float g[3], gn[3];
  for (int i = 0; i < 3; ++i) g[i] = cur[i] - hit[i];
  Set3(gn, g);
  Normalize3(gn);
  const float k = Dot3(face, gn);
  // Going from x = -3 to -0.5 against the low face at -1, g is 0.5 and k is -1, so the correction
  // of -0.5 puts the particle back on the face.
  for (int i = 0; i < 3; ++i) correction[i] = g[i] * k;
  Set3(m, face);
  return true;
}

}  // namespace

void FxFieldColliderInit(FxStepContext* c) {
  const auto [r, b, dt, age] = EnterBirth(c, kFxFieldCollider);
  Value3(r, kFxColliderSizeMode, kFxColliderSize, kFxColliderSizeTrack, 0.0f, b + collider::kSize);
  Value3(r, kFxColliderCentreMode, kFxColliderCentre, kFxColliderCentreTrack, 0.0f, b + collider::kCentre);
  float* angles = b + collider::kAngles;
  Value3(r, kFxColliderAnglesMode, kFxColliderAngles, kFxColliderAnglesTrack, 0.0f, angles);
  // Converted before RotateEuler, which takes radians. Apply does not sample the angles again, so
  // an angle track counts only with its value at time 0.
  Scale3(angles, kDegreesToRadians);
  if (U32(r, kFxColliderShape) == 0) {
    float* n = b + collider::kNormal;
    // The block was zeroed, so setting one component gives a unit normal: axis 0 is z, 1 is x, and
    // other values are y.
    switch (U32(r, kFxColliderPlaneAxis)) {
      case 0:
        n[2] = 1.0f;
        break;
      case 1:
        n[0] = 1.0f;
        break;
      default:
        n[1] = 1.0f;
        break;
    }
    RotateEuler(angles, n);
  }
}

void FxFieldColliderApply(FxStepContext* c) {
  const auto [r, b, dt, age] = Enter(c, 88);
  if (On(r, kFxColliderSizeMode)) Curve3(r, kFxColliderSizeTrack, age, b + collider::kSize);
  if (On(r, kFxColliderCentreMode)) Curve3(r, kFxColliderCentreTrack, age, b + collider::kCentre);
  float* correction = b + collider::kCorrection;
  float* previous = b + collider::kPrevious;
  float cur[3], prev[3];
  // Earlier corrections are included, so the step tested runs between the positions where the
  // particle really was.
  for (int i = 0; i < 3; ++i) cur[i] = c->world_position[i] + correction[i];
  Set3(prev, previous);
  Set3(previous, cur);
  if (!AnyAtLeastZeroTest(prev)) return;  // no previous position yet

  float centre[3];
  Set3(centre, b + collider::kCentre);
  if (On(r, kFxColliderUseScale)) ApplyScale(c, centre);
  if (On(r, kFxColliderUseRotation)) RotateByQuaternion(c->rotation_ref, centre);
  if (On(r, kFxColliderUsePosition)) ApplyPosition(c, centre);
  const float radius = c->scale[0];
  // The hit functions write m only when they return true, so it must not be read after a miss.
  float m[3];
  bool hit;
  switch (U32(r, kFxColliderShape)) {
    case 0:
      hit = PlaneHit(c, r, b, cur, prev, centre, radius, correction, m);
      break;
    case 1:
      hit = SphereHit(c, r, b, cur, prev, centre, radius, correction, m);
      break;
    default:
      hit = BoxHit(c, r, b, cur, prev, centre, radius, correction, m);
      break;
  }
  if (hit && c->velocity_ref != nullptr) {
    const float vn = -Dot3(c->velocity, m);
    for (int i = 0; i < 3; ++i) {
      // With m = (0, 1, 0), velocity (0, -4, 0) and restitution 0.5, vn is 4 and 6 is added on y;
      // if velocity_ref held -4 too, it becomes 2, a bounce at half speed. Restitution is given
      // per axis.
      c->velocity_ref[i] += m[i] * (1.0f + F32(r, kFxColliderRestitution + 4 * i)) * vn;
    }
  }
  // The correction persists in the block and is added on misses too, so a particle does not jump
  // back after a bounce.
  Add3(c->world_position, correction);
  // Replaces the position stored above with the corrected one. Otherwise the next step would start
  // beyond the surface and could count as a second crossing.
  Set3(previous, c->world_position);
}

// Target.

void FxFieldTargetInit(FxStepContext* c) {
  const auto [r, b, dt, age] = EnterBirth(c, kFxFieldTarget);
  float* offset = b + target::kOffset;
  const float inner = F32(r, kFxTargetInnerRatio);
  float extents[3], sectors[4];
  Read3(r, kFxTargetExtents, extents);
  for (uint32_t i = 0; i < 4; ++i) sectors[i] = F32(r, kFxTargetSectors + 4 * i);
  const uint32_t shape = U32(r, kFxTargetShape);
  // These shapes need the random source; without one the offset stays 0 and the particle aims at
  // the target point itself.
  if (c->random != nullptr && shape >= 1 && shape <= 3) {
    if (shape == 1) {
      FxShapeBox(offset, inner, extents, c->random);
    } else if (shape == 2) {
      FxShapeSphereSector(offset, inner, extents, sectors[0], sectors[1], sectors[2], sectors[3], c->random);
    } else {
      FxShapeCylinderSector(offset, inner, extents, sectors[0], sectors[1], c->random);
    }
    float angles[3];
    Read3(r, kFxTargetAngles, angles);
    RotateEuler(angles, offset);
  } else if (shape == kFxTargetShapeModel && c->field_models != nullptr) {
    // The index moves on with each model target, matching the order in which FxTakeFieldModels
    // filled the array.
    const void* model = c->field_models[c->field_model_index++];
    float model_scale[3], normal[3];
    Read3(r, kFxTargetModelScale, model_scale);
    // If no surface point can be picked, the offset is cleared, so nothing the call may have
    // written shifts the target.
    if (!FxShapeModelSurface(offset, normal, model, model_scale, c->random)) Zero(offset, 3);
  }
  float* t = b + target::kTarget;
  switch (U32(r, kFxTargetMode)) {
    case 0:
      Read3(r, kFxTargetPoint, t);
      Add3(t, offset);
      break;
    case 1:
      Curve3(r, kFxTargetTrack, 0.0f, t);
      Add3(t, offset);
      break;
    // Mode 2 has no target at birth; apply builds it from frame_vector on each update.
    default:
      break;
  }
}

void FxFieldTargetApply(FxStepContext* c) {
  const auto [r, b, dt, age] = Enter(c, 36);
  const uint32_t mode = U32(r, kFxTargetMode);
  // A moving target keeps the offset chosen at birth, so the particle holds its own place in the
  // shape while the target travels.
  if (mode == 1) {
    Curve3(r, kFxTargetTrack, age, b + target::kTarget);
    Add3(b + target::kTarget, b + target::kOffset);
  } else if (mode == 2) {
    for (int i = 0; i < 3; ++i) b[target::kTarget + i] = c->frame_vector[i] + b[target::kOffset + i];
  }
  const float start = F32(r, kFxTargetStartAge);
  const float end = F32(r, kFxTargetEndAge);
  // Before the start age the target is refreshed but the particle is left alone. The negated test
  // also returns when the age is NaN.
  if (!(age >= start)) return;
  float t[3];
  Set3(t, b + target::kTarget);
  // A mode 2 target is used as it stands, without the scale, rotation or position references.
  if (mode != 2) {
    if (On(r, kFxTargetUseScale)) ApplyScale(c, t);
    if (On(r, kFxTargetUseRotation)) RotateByQuaternion(c->rotation_ref, t);
    if (On(r, kFxTargetUsePosition)) ApplyPosition(c, t);
  }
  float d[3];
  for (int i = 0; i < 3; ++i) d[i] = t[i] - c->world_position[i];
  // Ramp in between the two ages; with no span between them the particle
  // sits on the target from the start age on.
  if (end > start && age <= end) Scale3(d, (age - start) / (end - start));
  Set3(b + target::kCorrection, d);
  Add3(c->world_position, d);
}
