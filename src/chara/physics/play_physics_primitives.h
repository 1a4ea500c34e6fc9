#pragma once
// The small moves the chain routines of CPlayPhysics are made of: one
// damped position step of a node, the two link corrections and the pushes
// out of a sphere, a capsule and a half-space. Each works on the nodes it
// is given; the caller checks that they exist.
//
// Threads: none of their own; they run inside CPlayPhysics::Step.
#include "chara/physics/play_physics.h"
#include "system/vector_math.h"

namespace physics_math {

inline Float3 Add(const Float3& a, const Float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Float3 Sub(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float3 Scale(const Float3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Float3& a);
// a / |a|; a zero vector stays zero.
Float3 Unit(const Float3& a);
inline Float3 FromFloat4(const Float4& v) { return {v.x, v.y, v.z}; }
inline Float4 ToPoint(const Float3& v) { return {v.x, v.y, v.z, 1.0f}; }
// (p, 1) x m.
Float3 TransformPoint3(const Matrix44& m, const Float3& p);
inline Float3 Translation(const Matrix44& m) { return FromFloat4(m.r[3]); }

}  // namespace physics_math

// The step factor of every integration.
inline constexpr float kPhysicsStep = 0.24f;

// v = vPos - vPrev, cut to a hundredth once it is 10 or longer; vPrev takes
// vPos; vPos moves by v x fDamping and by pull x fWeight x h x h.
void IntegrateNode(PhysicsNode& node, const Float3& pull, float h);
// Moves both ends toward the rest length by stiffness, in the share of
// their weights. Nothing for coincident ends or two weightless ends.
void SolveAcrossLink(const PhysicsLink& link, PhysicsNode& a, PhysicsNode& b);
// Moves only b (the child): back to the rest length when stretched, out to
// 0.9 of it when compressed below that. Nothing for coincident ends.
void SolveAlongLink(const PhysicsLink& link, const PhysicsNode& a, PhysicsNode& b);
// True when the node was inside and was pushed to the surface; a node on
// the centre itself stays.
bool PushOutOfSphere(PhysicsNode& node, const Float3& centre, float radius, float strength);
// The sphere push from the nearest point of the segment a..b.
bool PushOutOfCapsule(PhysicsNode& node, const Float3& a, const Float3& b, float radius, float strength);
// Pushes the node along `normal` (taken as given, not made unit) until
// dot(vPos - point, normal) reaches `distance`.
void PushOutOfPlane(PhysicsNode& node, const Float3& point, const Float3& normal, float distance,
                    float strength);
