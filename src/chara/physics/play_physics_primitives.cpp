/*
 * Moves chain nodes by rewriting their positions in place. Velocity is not stored: IntegrateNode
 * reads it from the gap between vPos and vPrev, and is the one function here that writes vPrev.
 * The link corrections and the pushes change vPos alone, so whatever they shift counts as motion
 * at the next integration.
 */
#include "chara/physics/play_physics_primitives.h"

#include <algorithm>
#include <cmath>

using namespace physics_math;

namespace {

// Below this squared length two points count as one and give no direction.
constexpr float kCoincident = 0.00001f;
constexpr float kFastSpeed = 10.0f;
constexpr float kFastKeep = 0.01f;
constexpr float kCompressedShare = 0.9f;

}  // namespace

float physics_math::Length(const Float3& a) { return std::sqrt(Dot(a, a)); }

Float3 physics_math::Unit(const Float3& a) {
  const float l = Length(a);
  return l > 0.0f ? Scale(a, 1.0f / l) : Float3{0.0f, 0.0f, 0.0f};
}

Float3 physics_math::TransformPoint3(const Matrix44& m, const Float3& p) {
  Float4 out;
  const Float4 in = ToPoint(p);
  ::TransformPoint(&m, &out, &in);
  return FromFloat4(out);
}

void IntegrateNode(PhysicsNode& node, const Float3& pull, float h) {
  const Float3 v = Sub(node.vPos, node.vPrev);
  // With fDamping 0.9, a step of 9 carries on by 8.1, but one of 10 by only 0.09.
  const float keep = Length(v) >= kFastSpeed ? kFastKeep : 1.0f;
  // v must be taken before this line, which overwrites the old position.
  node.vPrev = node.vPos;
  node.vPos = Add(Add(node.vPos, Scale(v, node.fDamping * keep)), Scale(pull, node.fWeight * h * h));
}

void SolveAcrossLink(const PhysicsLink& link, PhysicsNode& a, PhysicsNode& b) {
  const float weights = a.fWeight + b.fWeight;
  if (weights == 0.0f) return;
  const Float3 d = Sub(a.vPos, b.vPos);
  if (Dot(d, d) < kCoincident) return;
  const float l = Length(d);
  const Float3 n = Scale(d, 1.0f / l);
  // Negative when stretched; n points from b to a. With rest length 10, length 12, stiffness 0.5
  // and weights 1 and 3, c is -1: a moves 0.25 toward b, b 0.75 toward a.
  const float c = -link.fStiffness * (l - link.fRestLength);
  const float w = 1.0f / weights;
  a.vPos = Add(a.vPos, Scale(n, w * a.fWeight * c));
  b.vPos = Sub(b.vPos, Scale(n, w * b.fWeight * c));
}

void SolveAlongLink(const PhysicsLink& link, const PhysicsNode& a, PhysicsNode& b) {
  const Float3 d = Sub(a.vPos, b.vPos);
  if (Dot(d, d) < kCoincident) return;
  const float l = Length(d);
  const Float3 n = Scale(d, 1.0f / l);
  // For a rest length of 10, lengths from 9 to 10 are left alone; 12 pulls b in by 2, 8 pushes it
  // out by 1.
  if (l > link.fRestLength) {
    b.vPos = Add(b.vPos, Scale(n, l - link.fRestLength));
  } else if (l < kCompressedShare * link.fRestLength) {
    b.vPos = Sub(b.vPos, Scale(n, kCompressedShare * link.fRestLength - l));
  }
}

bool PushOutOfSphere(PhysicsNode& node, const Float3& centre, float radius, float strength) {
  const Float3 d = Sub(node.vPos, centre);
  const float d2 = Dot(d, d);
  // The negated tests also turn away NaN distances.
  if (!(d2 > kCoincident) || !(d2 < radius * radius)) return false;
  const float l = std::sqrt(d2);
  // d is not unit length, hence the division by l.
  node.vPos = Add(node.vPos, Scale(d, (radius - l) / l * strength));
  return true;
}

bool PushOutOfCapsule(PhysicsNode& node, const Float3& a, const Float3& b, float radius, float strength) {
  const Float3 s = Sub(b, a);
  const float ss = Dot(s, s);
  // A capsule of zero length is its end sphere.
  const float t = ss > 0.0f ? std::clamp(Dot(Sub(node.vPos, a), s) / ss, 0.0f, 1.0f) : 0.0f;
  return PushOutOfSphere(node, Add(a, Scale(s, t)), radius, strength);
}

void PushOutOfPlane(PhysicsNode& node, const Float3& point, const Float3& normal, float distance,
                    float strength) {
  const float c = Dot(Sub(node.vPos, point), normal);
  // For a unit normal, c 0.4, distance 1 and strength 1 give a move of 0.6.
  if (distance > c) node.vPos = Add(node.vPos, Scale(normal, (distance - c) * strength));
}
