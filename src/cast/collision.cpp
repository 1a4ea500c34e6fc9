/*
 * Decides whether the shapes of two casts meet and pushes the casts apart. TestCastCollision
 * orders the pair by shape kind and picks a test from kPairTests; the test builds its shapes from
 * the casts and, on a hit, works out an overlap. Apart from TestSectorBox, which reports a touch
 * itself, the tests end in ResolveCastContact, which splits the overlap, moves the pushable casts
 * and returns contact bits. A result of 0 means no contact or a contact that moved neither cast.
 */
#include "cast/collision.h"

#include <cmath>
#include <utility>

#include "cast/cast.h"
#include "cast/cast_ctrl.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Every pair of interpenetrating oriented boxes is pushed this far.
constexpr float kOrientedBoxPush = 13.0f;

float ScaledHeight(CCast* c) { return c->GetHeight() * c->ScaleRef().y; }

// The collision position raised by half the scaled height.
Float4 Centre(CCast* c) {
  Float4 p = c->GetCollisionPosition();
  p.y += ScaledHeight(c) * 0.5f;
  return p;
}

float Yaw(CCast* c) { return c->RotationRef().y; }
// The sector tests set this against yaw differences, so for a sector size B is its full opening
// angle in radians.
float HalfWidth(CCast* c) { return c->GetSizeB() * 0.5f; }

// Unless either cast has flag 4, the overlap is shared by halves.
float Halved(CCast* a, CCast* b, float overlap) {
  return a->TestFlag(kCastFullPush) || b->TestFlag(kCastFullPush) ? overlap : overlap * 0.5f;
}

OrientedBox BoxOf(CCast* c) { return {c->RotationRef(), Centre(c), c->GetBoxSize()}; }

Segment SegmentOf(CCast* c) { return {c->GetCapsuleBottom(), c->GetCapsuleTop(), c->GetRadius()}; }

// pB + (pA - pB) normalised x the distance: pA itself when they differ.
Float4 PushPoint(const Float4& pa, const Float4& pb, float distance) {
  Float4 d{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z, 0.0f};
  // Two points on one spot leave d at zero, and the answer is then pb.
  if (LengthSquared3(&d) > 0.0f) NormalizeVector3(&d, &d);
  return {pb.x + d.x * distance, pb.y + d.y * distance, pb.z + d.z * distance, pb.w};
}

}  // namespace

bool OverlapRanges(float a1, float a2, float b1, float b2) {
  return IntervalOverlap(a1, a2, b1, b2, nullptr);
}

// Half the length of the box's shadow on the axis, summed from its half edges. On axis (1, 0, 0),
// half edges (2, 0, 0), (0, 3, 0) and (0, 0, 1) give 2. The axis must have unit length for the sum
// to be a distance.
float ProjectedBoxRadius(const Float4& axis, const Float4& first, const Float4& second, const Float4* third) {
  float r = std::fabs(DotVectors3(&axis, &first)) + std::fabs(DotVectors3(&axis, &second));
  if (third != nullptr) r += std::fabs(DotVectors3(&axis, third));
  return r;
}

// The share is the first cast's part: overlap 8 with share 0.25 moves the first by 2 and the
// second by 6. A pair with an attack reports a touch and is not moved. With a point the casts are
// moved by PushBack, and without one by PushAwayFrom, which is given the other cast.
int ResolveCastContact(CCast* first, CCast* second, float overlap, const Float4* point) {
  const float share = second->GetPushShare(*first);
  const float first_amount = overlap * share;
  const float second_amount = overlap - overlap * share;
  if (!first->TestFlag(kCastActive) || !second->TestFlag(kCastActive)) return 0;
  constexpr int kAttackKind = 10;
  if (first->GetKind() == kAttackKind || second->GetKind() == kAttackKind) return kContactTouch;
  int bits = 0;
  if (point != nullptr) {
    const Float4 at = *point;
    // Compares the size, not the sign: a zero amount skips the push and its bit, while a negative
    // amount is handed on as it is.
    if (second->TestFlag(kCastPushable) && std::fabs(second_amount) > 0.0f) {
      second->PushBack(at, second_amount, false);
      bits |= kContactSecondPushed;
    }
    if (first->TestFlag(kCastPushable) && std::fabs(first_amount) > 0.0f) {
      first->PushBack(at, first_amount, false);
      bits |= kContactFirstPushed;
    }
    return bits;
  }
  // Two casts on one spot: the first leaves in the direction opposite to
  // the fallback the second took.
  bool side = false;
  // The second cast goes first because its answer is an argument of the first cast's push; if it
  // is not moved, side stays false.
  if (second->TestFlag(kCastPushable) && std::fabs(second_amount) > 0.0f) {
    side = second->PushAwayFrom(*first, second_amount, false);
    bits |= kContactSecondPushed;
  }
  if (first->TestFlag(kCastPushable) && std::fabs(first_amount) > 0.0f) {
    first->PushAwayFrom(*second, first_amount, side);
    bits |= kContactFirstPushed;
  }
  return bits;
}

// ------------------------------------------------------------- pair tests

int TestSphereSphere(CCast* a, CCast* b, Float4*) {
  const Sphere sa{Centre(a), a->GetRadius()};
  const Sphere sb{Centre(b), b->GetRadius()};
  if (!HitSphereSphere(&sa, &sb)) return 0;
  // Radii 2 and 3 at distance 4 overlap by 1, and Halved makes that 0.5 when neither cast has the
  // full push flag.
  const float overlap = sa.radius + sb.radius - Distance3(&sa.centre, &sb.centre);
  return ResolveCastContact(a, b, Halved(a, b, overlap), nullptr);
}

int TestSphereCapsule(CCast* a, CCast* b, Float4*) {
  Float4 centre = a->GetCollisionPosition();
  centre.y += ScaledHeight(a) * 0.5f - a->GetRadius();
  const Sphere sphere{centre, a->GetRadius()};
  const Segment segment = SegmentOf(b);
  if (!HitSegmentSphere(&sphere, &segment)) return 0;
  // Measured to the nearer segment end, not to the segment: a sphere
  // beside the middle of a tall capsule gets a negative overlap.
  const float nearer = std::fmin(Distance3(&centre, &segment.start), Distance3(&centre, &segment.end));
  const float overlap = sphere.radius + segment.radius - nearer;
  return ResolveCastContact(a, b, Halved(a, b, overlap), nullptr);
}

int TestSphereSector(CCast* a, CCast* b, Float4*) {
  const Float4 pa = a->GetCollisionPosition(), pb = b->GetCollisionPosition();
  const float reach = a->GetRadius() + b->GetRadius();
  const float d2 = DistanceSquared3(&pa, &pb);
  if (d2 > reach * reach) return 0;
  const float half_height = ScaledHeight(b) * 0.5f;
  // The sector's band is centred on its position, while the sphere cast's band starts at its
  // position and goes up by its scaled height.
  if (!OverlapRanges(pb.y - half_height, pb.y + half_height, pa.y, pa.y + ScaledHeight(a))) return 0;
  const float yaw = Yaw(b), half = HalfWidth(b);
  const float angle = GetYawBetween(&pb, &pa);
  if (angle < yaw - half || angle > yaw + half) return 0;  // bounds not wrapped
  const float distance = std::sqrt(d2);
  const Float4 point = PushPoint(pa, pb, distance);
  return ResolveCastContact(a, b, Halved(a, b, reach - distance), &point);
}

int TestSphereBox(CCast* a, CCast* b, Float4* contact) {
  const Sphere sphere{Centre(a), a->GetRadius()};
  const OrientedBox box = BoxOf(b);
  float depth = 0.0f;
  if (!HitBoxSphere(&box, &sphere, contact, &depth)) return 0;
  return ResolveCastContact(a, b, Halved(a, b, depth), nullptr);
}

int TestCapsuleCapsule(CCast* a, CCast* b, Float4*) {
  const Segment sa = SegmentOf(a), sb = SegmentOf(b);
  float distance = 0.0f;
  if (!HitCapsuleCapsule(&sa, &sb, nullptr, nullptr, nullptr, nullptr, &distance)) return 0;
  float overlap = sa.radius + sb.radius - distance;
  // Only the first cast's flag 4 keeps the overlap whole here.
  if (!a->TestFlag(kCastFullPush)) overlap *= 0.5f;
  return ResolveCastContact(a, b, overlap, nullptr);
}

int TestCapsuleSector(CCast* a, CCast* b, Float4*) {
  const Float4 pa = a->GetCollisionPosition(), pb = b->GetCollisionPosition();
  const float reach = a->GetRadius() + b->GetRadius();
  if (DistanceSquared3(&pa, &pb) > reach * reach) return 0;
  const float half_height = ScaledHeight(b) * 0.5f;
  if (!OverlapRanges(pb.y - half_height, pb.y + half_height, pa.y, pa.y + ScaledHeight(a))) return 0;
  const Float4 to_capsule{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z, 0.0f};
  // Brought back to the turn around zero so that a sector facing across the half turn still works:
  // direction 3.0 against yaw -3.0 gives 6.0, then about -0.283. One correction is enough while
  // both angles lie within -pi to pi.
  float difference = GetYawAngle(&to_capsule) - Yaw(b);
  if (difference > kPi) difference -= kTwoPi;
  if (difference < -kPi) difference += kTwoPi;
  const float half = HalfWidth(b);
  if (difference < -half || difference > half) return 0;
  const Float4 bottom = a->GetCapsuleBottom(), top = a->GetCapsuleTop();
  const float nearer = std::fmin(Distance3(&pb, &bottom), Distance3(&pb, &top));
  return ResolveCastContact(a, b, Halved(a, b, reach - nearer), nullptr);
}

int TestCapsuleBox(CCast* a, CCast* b, Float4* contact) {
  const OrientedBox box = BoxOf(b);
  float depth = 0.0f;
  Sphere sphere{a->GetCapsuleBottom(), a->GetRadius()};
  // The top end is tried when the bottom misses, so contact and depth come from the end that hit,
  // and the bottom wins when both ends touch.
  if (!HitBoxSphere(&box, &sphere, contact, &depth)) {
    sphere.centre = a->GetCapsuleTop();
    if (!HitBoxSphere(&box, &sphere, contact, &depth)) return 0;
  }
  // contact is read here, so it must not be null; TestCastCollision puts in a scratch value when
  // its caller gives none.
  const Float4 point = *contact;
  return ResolveCastContact(a, b, Halved(a, b, depth), &point);
}

int TestSectorSector(CCast* a, CCast* b, Float4*) {
  const Float4 pa = a->GetCollisionPosition(), pb = b->GetCollisionPosition();
  const float reach = a->GetRadius() + b->GetRadius();
  const float d2 = DistanceSquared3(&pa, &pb);
  if (d2 > reach * reach) return 0;
  const float ha = ScaledHeight(a) * 0.5f, hb = ScaledHeight(b) * 0.5f;
  if (!OverlapRanges(pb.y - hb, pb.y + hb, pa.y - ha, pa.y + ha)) return 0;
  const float yaw_a = Yaw(a), yaw_b = Yaw(b);
  const float lo_a = yaw_a - HalfWidth(a), hi_a = yaw_a + HalfWidth(a);
  float lo_b = yaw_b - HalfWidth(b), hi_b = yaw_b + HalfWidth(b);
  const float angle = GetYawBetween(&a->PositionRef(), &b->PositionRef());
  const float shift = angle - yaw_a + kPi;
  lo_b -= shift;
  hi_b -= shift;
  if (yaw_b - shift < -kPi) {
    lo_b += kTwoPi;
    hi_b += kTwoPi;
  }
  if (!OverlapRanges(lo_b, hi_b, lo_a, hi_a)) return 0;
  const float distance = std::sqrt(d2);
  const Float4 point = PushPoint(pa, pb, distance);
  return ResolveCastContact(a, b, Halved(a, b, reach - distance), &point);
}

int TestSectorBox(CCast* a, CCast* b, Float4* contact) {
  const OrientedBox box = BoxOf(b);
  Float4 centre = a->GetCollisionPosition();
  // Moving the centre to the height of the box's centre takes the height difference out of the
  // sphere test. The check on apex_y below brings height back by asking that the box's centre lie
  // within the sector's band.
  centre.y = box.centre.y;
  const Sphere sphere{centre, a->GetRadius()};
  float depth = 0.0f;
  if (!HitBoxSphere(&box, &sphere, contact, &depth)) return 0;
  const float apex_y = a->GetCollisionPosition().y, half_height = ScaledHeight(a) * 0.5f;
  if (box.centre.y < apex_y - half_height || box.centre.y > apex_y + half_height) return 0;
  const float angle = GetYawBetween(&sphere.centre, &box.centre);
  if (angle < Yaw(a) - HalfWidth(a) || angle > Yaw(a) + HalfWidth(a)) return 0;  // not wrapped
  // Ends without ResolveCastContact, so neither cast is pushed and the active flags are not looked
  // at.
  return kContactTouch;
}

int TestAxisBoxes(CCast* a, CCast* b, Float4*) {
  const Float4 ca = Centre(a), cb = Centre(b);
  const Float4 ha = a->GetBoxSize(), hb = b->GetBoxSize();
  const float centre_a[3] = {ca.x, ca.y, ca.z}, centre_b[3] = {cb.x, cb.y, cb.z};
  const float half_a[3] = {ha.x, ha.y, ha.z}, half_b[3] = {hb.x, hb.y, hb.z};
  float depth = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float min_a = centre_a[i] - half_a[i], max_a = centre_a[i] + half_a[i];
    const float min_b = centre_b[i] - half_b[i], max_b = centre_b[i] + half_b[i];
    if (min_b > max_a || min_a > max_b) return 0;  // touching faces count as contact
    const float extent = std::fmax(max_a, max_b) - std::fmin(min_a, min_b);
    // The length shared on this axis: centres 0 and 3 with half sizes 2 and 2 span -2 to 5, so 7 -
    // 8 gives a penetration of 1. The smallest of the three axes is kept as the depth.
    const float penetration = std::fabs(extent - 2.0f * (half_a[i] + half_b[i]));
    depth = i == 0 ? penetration : std::fmin(depth, penetration);
  }
  // Never halved; the push is horizontal whichever axis was smallest.
  return ResolveCastContact(a, b, depth, nullptr);
}

// Separating axis test: two boxes are apart when their shadows are apart on one of 15 axes, the
// three face normals of each box and the nine cross products of their edges. The first axis with a
// gap ends the test with 0.
int TestOrientedBoxes(CCast* a, CCast* b, Float4*) {
  CCast* casts[2] = {a, b};
  Float4 centre[2], unit[2][3], scaled[2][3];
  for (int k = 0; k < 2; ++k) {
    centre[k] = casts[k]->PositionRef();
    centre[k].y += ScaledHeight(casts[k]) * 0.5f;
    Matrix44 rotation;
    MakeRotationMatrix(&rotation, &casts[k]->RotationRef());
    const Float4 half = casts[k]->GetBoxSize();
    const float sizes[3] = {half.x, half.y, half.z};
    const Float4 axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
      TransformPointByMatrix(&unit[k][i], &rotation, &axes[i]);
      ScaleVector3(&scaled[k][i], &unit[k][i], sizes[i]);
    }
  }
  const Float4 d{centre[0].x - centre[1].x, centre[0].y - centre[1].y, centre[0].z - centre[1].z, 0.0f};
  auto separates = [&](const Float4& axis, float ra, float rb) {
    // Strict, so boxes that just touch are in contact: centres 4 apart with radii 2 and 2 do not
    // separate.
    return std::fabs(DotVectors3(&d, &axis)) > ra + rb;
  };
  for (int i = 0; i < 3; ++i) {
    const float ra = Length3(&scaled[0][i]);
    const float rb = ProjectedBoxRadius(unit[0][i], scaled[1][0], scaled[1][1], &scaled[1][2]);
    if (separates(unit[0][i], ra, rb)) return 0;
  }
  for (int j = 0; j < 3; ++j) {
    const float rb = Length3(&scaled[1][j]);
    const float ra = ProjectedBoxRadius(unit[1][j], scaled[0][0], scaled[0][1], &scaled[0][2]);
    if (separates(unit[1][j], ra, rb)) return 0;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      Float4 axis;
      CrossVectors3(&axis, &unit[0][i], &unit[1][j]);
      NormalizeVector3(&axis, &axis);  // parallel axes give zero, which never separates
      // The axis is perpendicular to edge i of the first box and edge j of the second, so those
      // add nothing and the other two are taken; i = 2 wraps to edges 0 and 1.
      const float ra = ProjectedBoxRadius(axis, scaled[0][(i + 1) % 3], scaled[0][(i + 2) % 3], nullptr);
      const float rb = ProjectedBoxRadius(axis, scaled[1][(j + 1) % 3], scaled[1][(j + 2) % 3], nullptr);
      if (separates(axis, ra, rb)) return 0;
    }
  }
  return ResolveCastContact(a, b, kOrientedBoxPush, nullptr);
}

// --------------------------------------------------------------- the table

namespace {

// The axis-aligned box is oriented against every other kind.
int TestSphereAxisBox(CCast* a, CCast* b, Float4* c) { return TestSphereBox(a, b, c); }
int TestCapsuleAxisBox(CCast* a, CCast* b, Float4* c) { return TestCapsuleBox(a, b, c); }
int TestSectorAxisBox(CCast* a, CCast* b, Float4* c) { return TestSectorBox(a, b, c); }
int TestAxisBoxOrientedBox(CCast* a, CCast* b, Float4* c) { return TestOrientedBoxes(a, b, c); }

using PairTest = int (*)(CCast*, CCast*, Float4*);
// Rows by the lower kind 0..3, columns by the higher; cells below the
// diagonal are never reached.
constexpr PairTest kPairTests[4][5] = {
    {&TestSphereSphere, &TestSphereCapsule, &TestSphereSector, &TestSphereAxisBox, &TestSphereBox},
    {nullptr, &TestCapsuleCapsule, &TestCapsuleSector, &TestCapsuleAxisBox, &TestCapsuleBox},
    {nullptr, nullptr, &TestSectorSector, &TestSectorAxisBox, &TestSectorBox},
    {nullptr, nullptr, nullptr, &TestAxisBoxes, &TestAxisBoxOrientedBox},
};

}  // namespace

int TestCastCollision(CCast* first, CCast* second, Float4* contact) {
  if (first == nullptr || second == nullptr) return 0;
  // Puts the lower kind first to suit the table: kinds 4 and 1 become 1 and 4, which is
  // TestCapsuleBox. Equal kinds keep the caller's order. After a swap, first and second in the
  // contact bits follow this order, not the caller's.
  if (second->GetShapeKind() < first->GetShapeKind()) std::swap(first, second);
  const int lower = first->GetShapeKind(), higher = second->GetShapeKind();
  // Both kinds are checked: the higher one indexes the table.
  if (lower < 0 || higher > 4) return 0;
  Float4 scratch{0.0f, 0.0f, 0.0f, 0.0f};
  if (contact == nullptr) contact = &scratch;
  // lower is the smaller kind, so both are 4 here; the table has no row for that pair.
  if (lower == 4) return TestOrientedBoxes(first, second, contact);
  return kPairTests[lower][higher](first, second, contact);
}
