#pragma once
// Collision between two casts: whether their shapes touch and, when they
// do, pushing them apart by their push weights or only reporting contact.
// No state: every call reads the two casts as they stand and may move their
// collision positions through their push-back operations, so a later pair
// of the same pass sees the moved positions (except the oriented-box test
// and the sector-sector angle, which read the casts' transform positions).
// Runs on the update thread inside the cast controller's frame; no locks.
//
// Shapes (CCast::GetShapeKind): 0 sphere at the cast's centre (collision
// position raised by half the scaled height); 1 vertical capsule (the
// capsule segment and radius); 2 cylinder sector (apex at the collision
// position, reach = radius, width = second size about the yaw, half the
// scaled height above and below); 3 box, axis-aligned against another kind
// 3 and oriented by the rotation against anything else; 4 oriented box.
#include "system/vector_math.h"

class CCast;

// Result bits of a pair test; 0 is no contact, or no push.
enum CastContactBit : int {
  kContactFirstPushed = 1,
  kContactSecondPushed = 2,
  kContactTouch = 4,  // contact without push: an attack object, or a sector and a box
};

// The pair test: the cast of the lower shape kind goes first; a kind
// outside 0..4 on either cast gives 0. `contact` is caller-owned scratch
// (and the push point of some tests). Returns the result bits, with
// first and second in the order after the swap.
int TestCastCollision(CCast* first, CCast* second, Float4* contact);

// Splits `overlap` between the casts by CCast::GetPushShare and pushes
// each pushable cast: back from `point` when given, else away from the
// other. Inactive casts give 0, an attack object 4 (nothing moves). A
// negative amount moves a cast toward the point; only 0 is skipped.
int ResolveCastContact(CCast* first, CCast* second, float overlap, const Float4* point);

// The closed intervals [a1, a2] and [b1, b2] (each pair in either order)
// share a point.
bool OverlapRanges(float a1, float a2, float b1, float b2);
// The sum of |axis . v| over the two or three vectors (x, y, z).
float ProjectedBoxRadius(const Float4& axis, const Float4& first, const Float4& second, const Float4* third);

// The pair tests, first cast of the lower kind.
int TestSphereSphere(CCast* a, CCast* b, Float4* contact);
int TestSphereCapsule(CCast* a, CCast* b, Float4* contact);
int TestSphereSector(CCast* a, CCast* b, Float4* contact);
int TestSphereBox(CCast* a, CCast* b, Float4* contact);
int TestCapsuleCapsule(CCast* a, CCast* b, Float4* contact);
int TestCapsuleSector(CCast* a, CCast* b, Float4* contact);
int TestCapsuleBox(CCast* a, CCast* b, Float4* contact);
int TestSectorSector(CCast* a, CCast* b, Float4* contact);
int TestSectorBox(CCast* a, CCast* b, Float4* contact);
int TestAxisBoxes(CCast* a, CCast* b, Float4* contact);
int TestOrientedBoxes(CCast* a, CCast* b, Float4* contact);
