// The bust part of CPlayPhysics: two points, one per side, as damped
// springs anchored at their rest offsets in the thorax frame and kept in a
// thorax-local box, and their write-back as offsets of the bust bones.
#include <cmath>

#include "cast/model_instance.h"
#include "chara/physics/play_physics.h"
#include "chara/physics/play_physics_body.h"
#include "chara/physics/play_physics_primitives.h"

using namespace physics_math;

namespace {

constexpr float kPushMove = 0.1f;  // thorax movement from which the bust is pushed
constexpr float kPushStrength = 0.5f;

// The thorax model matrix and its inverse; false without the bone or when
// the matrix cannot be inverted.
bool ThoraxFrame(const ModelInstance* body, Matrix44* t, Matrix44* inverse) {
  const Matrix44* m = PhysicsBoneMatrix(body, body->FindBone("thorax"));
  if (m == nullptr) return false;
  *t = *m;
  return InvertMatrix(inverse, t) != nullptr;
}

// l limited to the box, x, then y, then z; true when any coordinate moved.
// A coordinate below the minimum becomes the minimum; the step then tests
// the maximum whatever the first test did, the write-back only when the
// minimum held. They differ for a box whose minimum lies above its
// maximum.
bool LimitToBox(const PhysicsChainSet& set, Float3* l, bool max_after_min) {
  bool changed = false;
  for (int axis = 0; axis < 3; ++axis) {
    float* v = Float3ComponentRef(l, axis);
    bool raised = false;
    if (*v < set.vBustMin[axis]) {
      *v = set.vBustMin[axis];
      changed = raised = true;
    }
    if ((max_after_min || !raised) && *v > set.vBustMax[axis]) {
      *v = set.vBustMax[axis];
      changed = true;
    }
  }
  return changed;
}

}  // namespace

void CPlayPhysics::StepBust(int) {
  if (pOwner == nullptr) return;
  const ModelInstance* body = GetModelOf(aiBodyModel[BackHalf()]);
  Matrix44 t, inverse;
  if (body == nullptr || !ThoraxFrame(body, &t, &inverse)) return;
  PhysicsChainSet& set = chainSet;
  const Float3 p = Translation(t);
  const Float3 moved = Sub(p, FromFloat4(set.vPrevThorax));
  const float distance = Length(moved);
  const Float3 dir = distance > 0.0f ? Scale(moved, 1.0f / distance) : Float3{0.0f, 0.0f, 0.0f};
  const bool push = distance >= kPushMove && set.bMotionPush != 0;

  for (int side = 0; side < 2; ++side) {
    BustSide& b = set.bust[side];
    const Float3 rest = FromFloat4(set.avBustRest[side]);
    const Float3 anchor = TransformPoint3(t, rest);
    Float3 vel = Scale(FromFloat4(b.vVel), set.fBustDamping);
    Float3 pos = Add(FromFloat4(b.vPos), vel);
    const Float3 spring = Scale(Sub(anchor, pos), set.fBustSpring);
    const Float3 g = push ? Scale(dir, kPushStrength) : Float3{0.0f, 0.0f, 0.0f};
    vel = Add(vel, Add(spring, g));
    // The box moves the point back but leaves its velocity.
    Float3 l = Sub(TransformPoint3(inverse, pos), rest);
    if (LimitToBox(set, &l, true)) pos = TransformPoint3(t, Add(l, rest));
    b.vPos = ToPoint(pos);
    b.vVel = {vel.x, vel.y, vel.z, b.vVel.w};
  }
  set.vPrevThorax = ToPoint(p);
}

void CPlayPhysics::ApplyBust(int ignores_slow_motion) {
  if (pOwner == nullptr) return;
  const int front = aiBodyModel[iFrontHalf & 1];
  if (CurrentBodyModel() != front) return;
  ModelInstance* body = GetModelOf(front);
  Matrix44 t, inverse;
  if (body == nullptr || !ThoraxFrame(body, &t, &inverse)) return;
  for (int side = 0; side < 2; ++side) {
    const BustSide& b = chainSet.bust[side];
    if (!PhysicsBoneInModel(body, b.iBone)) continue;
    Float3 l = Sub(TransformPoint3(inverse, FromFloat4(b.vPos)), FromFloat4(chainSet.avBustRest[side]));
    LimitToBox(chainSet, &l, false);
    Float4 offset = ToPoint(l);
    if (ignores_slow_motion != 0) offset = {0.0f, 0.0f, 0.0f, 1.0f};
    body->SetOffsetTranslation(b.iBone, offset);
  }
}
