// Collision between two casts: which pair test each order of shape kinds
// reaches, what the result bits name, and how far each collision position
// is pushed by the share of the push weights. Plain reset casts without
// models: only the collision body takes part.
#include "cast/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "support/math_checks.h"

namespace {

using qv::test::ExpectVec;
using qv::test::V;

// Reset casts carry push weights A 50 and B 55, so the first cast of a pair
// takes 50/105 of the overlap and the second the rest.
constexpr float kFirstShare = 50.0f / 105.0f;
constexpr float kSecondShare = 55.0f / 105.0f;
constexpr float kBoxPush = 13.0f;
constexpr int kAttackKind = 10;
constexpr float kPi = 3.14159265f;
constexpr float kTolerance = 1e-3f;

// The ground-plane vector of `yaw` (0 along +z, pi/2 along +x) times length.
Float4 Along(float yaw, float length) { return V(std::sin(yaw) * length, 0, std::cos(yaw) * length, 0); }
// A cast pushed from its own spot leaves along +(1, 0, 1), or the opposite.
Float4 Fallback(float length) {
  const float k = length / std::sqrt(2.0f);
  return V(k, 0, k, 0);
}
Float4 X(float d) { return V(d, 0, 0, 0); }
Float4 Z(float d) { return V(0, 0, d, 0); }
const Float4 kStill = V(0, 0, 0, 0);

// One cast's collision body; everything else stays as Reset leaves it.
struct Body {
  int shape;
  Float4 at;
  float yaw = 0.0f;
  float half = 0.0f;   // box half extent, the same on every axis
  float width = 0.0f;  // sector width
  float height = 160.0f;
  float radius = 50.0f;
};

Body Sphere(const Float4& at) { return {.shape = kShapeSphere, .at = at}; }
Body Capsule(const Float4& at, float height = 160.0f) {
  return {.shape = kShapeCapsule, .at = at, .height = height};
}
Body Box(int kind, const Float4& at, float half, float yaw = 0.0f) {
  return {.shape = kind, .at = at, .yaw = yaw, .half = half};
}
Body Sector(const Float4& at, float yaw, float width, float height = 160.0f) {
  return {.shape = kShapeCylinderSector, .at = at, .yaw = yaw, .width = width, .height = height};
}

void Make(CCast* cast, const Body& body) {
  cast->Reset();
  cast->SetShapeKind(body.shape);
  cast->SetRadius(body.radius);
  cast->SetHeight(body.height);  // before SetPosition: it places the segment ends
  cast->SetSizeB(body.width);
  cast->GetBoxSize() = V(body.half, body.half, body.half, 0);
  cast->RotationRef().y = body.yaw;
  Float4 at = body.at;
  cast->SetPosition(at);
}

// Two casts made from bodies, with where each collision position started.
struct Pair {
  Pair(const Body& a_body, const Body& b_body) {
    Make(&a, a_body);
    Make(&b, b_body);
    a_start = a.GetCollisionPosition();
    b_start = b.GetCollisionPosition();
  }
  int Collide() {
    Float4 contact{0, 0, 0, 0};
    return TestCastCollision(&a, &b, &contact);
  }
  Float4 MoveOfA() const { return Delta(a, a_start); }
  Float4 MoveOfB() const { return Delta(b, b_start); }
  static Float4 Delta(const CCast& c, const Float4& start) {
    const Float4& p = c.GetCollisionPosition();
    return V(p.x - start.x, p.y - start.y, p.z - start.z, 0);
  }

  CCast a, b;
  Float4 a_start, b_start;
};

// --------------------------------------------------------------- the table

TEST(CastCollisionTest, PairsPushByTheirWeights) {
  using Tweak = void (*)(CCast & a, CCast & b);
  struct Case {
    const char* name;
    Body a, b;  // passed in this order; moves below are of a and b
    Tweak tweak;
    int want;
    Float4 move_a, move_b;
  };
  const float capsule_sector = (100.0f - std::hypot(80.0f, 50.0f)) * 0.5f;
  const float turned_box_depth = 40.0f * std::sqrt(2.0f) - 40.0f;  // 50 - (90 - 40 sqrt 2)
  const Case cases[] = {
      // Spheres: centres 80 above the collision positions; a 10 overlap is
      // halved and split 50:55.
      {"spheres share the halved overlap", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)), nullptr, 3,
       X(-5 * kFirstShare), X(5 * kSecondShare)},
      {"flag 4 on the first: whole overlap to the first", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast& a, CCast&) { a.SetFlag(kCastFullPush); }, 1, X(-10), kStill},
      {"flag 4 on the second: whole overlap to the first", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast&, CCast& b) { b.SetFlag(kCastFullPush); }, 1, X(-10), kStill},
      {"shares come from the second's A and the first's B", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast& a, CCast& b) {
         a.SetPushShareA(1000);
         a.SetPushShareB(150);
         b.SetPushShareA(50);
         b.SetPushShareB(1000);
       },
       3, X(-5 * 0.25f), X(5 * 0.75f)},
      {"only the first pushable", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast&, CCast& b) { b.ClearFlag(kCastPushable); }, 1, X(-5 * kFirstShare), kStill},
      {"only the second pushable", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast& a, CCast&) { a.ClearFlag(kCastPushable); }, 2, kStill, X(5 * kSecondShare)},
      {"spheres exactly touching are apart", Sphere(V(0, 0, 0)), Sphere(V(100, 0, 0)), nullptr, 0, kStill,
       kStill},
      // Centres 60 apart straight up: the second takes the fallback, the
      // first leaves the other way.
      {"one horizontal spot: opposite fallbacks", Sphere(V(10, 0, 20)), Sphere(V(10, 60, 20)), nullptr, 3,
       Fallback(-20 * kFirstShare), Fallback(20 * kSecondShare)},
      {"attack object first: contact only", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast& a, CCast&) { a.SetKind(kAttackKind); }, 4, kStill, kStill},
      {"attack object second: contact only", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast&, CCast& b) { b.SetKind(kAttackKind); }, 4, kStill, kStill},
      {"attack object out of reach", Sphere(V(0, 0, 0)), Sphere(V(150, 0, 0)),
       [](CCast& a, CCast&) { a.SetKind(kAttackKind); }, 0, kStill, kStill},
      {"inactive first", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast& a, CCast&) { a.ClearFlag(kCastActive); }, 0, kStill, kStill},
      {"inactive second", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast&, CCast& b) { b.ClearFlag(kCastActive); }, 0, kStill, kStill},
      {"inactive beats attack object", Sphere(V(0, 0, 0)), Sphere(V(90, 0, 0)),
       [](CCast& a, CCast& b) {
         a.SetKind(kAttackKind);
         b.ClearFlag(kCastActive);
       },
       0, kStill, kStill},

      // Capsules 80 apart: overlap 20, halved unless the first has flag 4.
      {"capsules halve and share", Capsule(V(0, 0, 0)), Capsule(V(80, 0, 0)), nullptr, 3,
       X(-10 * kFirstShare), X(10 * kSecondShare)},
      {"capsules, flag 4 on the first: not halved", Capsule(V(0, 0, 0)), Capsule(V(80, 0, 0)),
       [](CCast& a, CCast&) { a.SetFlag(kCastFullPush); }, 1, X(-20), kStill},
      {"capsules, flag 4 only on the second: halved, all to the first", Capsule(V(0, 0, 0)),
       Capsule(V(80, 0, 0)), [](CCast&, CCast& b) { b.SetFlag(kCastFullPush); }, 1, X(-10), kStill},

      // The capsule's bottom sphere (0, 50, 0) meets the box face z = 40 at
      // depth 10, and both go back from the contact (0, 50, 40). The box
      // sits 30 to the side, so it leaves along (30, 40), not straight away
      // from the capsule.
      {"capsule end in a box", Capsule(V(0, 0, 0)), Box(kShapeOrientedBox, V(30, 0, 80), 40), nullptr, 3,
       Z(-5 * kFirstShare), V(0.6f * 5 * kSecondShare, 0, 0.8f * 5 * kSecondShare, 0)},
      {"box passed first is still second", Box(kShapeOrientedBox, V(30, 0, 80), 40), Capsule(V(0, 0, 0)),
       [](CCast&, CCast& b) { b.ClearFlag(kCastPushable); }, 2,
       V(0.6f * 5 * kSecondShare, 0, 0.8f * 5 * kSecondShare, 0), kStill},
      // Out of the bottom sphere's reach, in the top one's (0, 110, 0).
      {"capsule top in a box", Capsule(V(0, 0, 0)), Box(kShapeOrientedBox, V(0, 50, 80), 40), nullptr, 3,
       Z(-5 * kFirstShare), Z(5 * kSecondShare)},
      // Turned by 45 degrees the box reaches 40 sqrt 2 toward the sphere; an
      // unturned one would only touch it.
      {"kind 3 box is turned against a sphere", Sphere(V(0, 0, 0)), Box(kShapeBox, V(0, 0, 90), 40, kPi / 4),
       nullptr, 3, Z(-turned_box_depth * 0.5f * kFirstShare), Z(turned_box_depth * 0.5f * kSecondShare)},

      {"sector meets a box: contact only, even inactive and fixed", Sector(V(0, 0, 0), 0, 1, 200),
       Box(kShapeOrientedBox, V(0, 0, 60), 20),
       [](CCast& a, CCast& b) {
         for (CCast* c : {&a, &b}) {
           c->ClearFlag(kCastActive);
           c->ClearFlag(kCastPushable);
         }
       },
       4, kStill, kStill},
      {"kind 3 box passed before the sector", Box(kShapeBox, V(0, 0, 60), 20), Sector(V(0, 0, 0), 0, 1, 200),
       nullptr, 4, kStill, kStill},
      {"box above the sector's height", Sector(V(0, 0, 0), 0, 1, 200), Box(kShapeOrientedBox, V(0, 50, 60), 20),
       nullptr, 0, kStill, kStill},
      {"sector facing away from the box", Sector(V(0, 0, 0), kPi, 1, 200),
       Box(kShapeOrientedBox, V(0, 0, 60), 20), nullptr, 0, kStill, kStill},
      // The push point is the sphere's own position: the sphere takes the
      // fallback, the sector backs away from it.
      {"sphere in a sector", Sphere(Along(3, 80)), Sector(V(0, 0, 0), 3, 1), nullptr, 3,
       Fallback(10 * kFirstShare), Along(3, -10 * kSecondShare)},
      // Apex to the capsule's nearer end: hypot(80, 50).
      {"capsule in a sector, to its nearer end", Sector(V(0, 0, 0), 0, 1), Capsule(V(0, 0, 80)), nullptr, 3,
       Z(-capsule_sector * kSecondShare), Z(capsule_sector * kFirstShare)},
      {"sectors facing each other", Sector(V(0, 0, 0), 0, 1), Sector(V(0, 0, 80), kPi, 1), nullptr, 3,
       Fallback(10 * kFirstShare), Z(10 * kSecondShare)},
      {"second sector facing away", Sector(V(0, 0, 0), 0, 1), Sector(V(0, 0, 80), 0, 1), nullptr, 0, kStill,
       kStill},

      // Axis boxes: the smallest penetration, whole.
      {"axis boxes push by the smallest penetration", Box(kShapeBox, V(0, 0, 0), 50),
       Box(kShapeBox, V(95, 0, 0), 50), nullptr, 3, X(-5 * kFirstShare), X(5 * kSecondShare)},
      {"axis boxes ignore their rotation", Box(kShapeBox, V(0, 0, 0), 50, kPi / 4),
       Box(kShapeBox, V(105, 0, 0), 50, kPi / 4), nullptr, 0, kStill, kStill},
      {"smallest penetration vertical, push horizontal", Box(kShapeBox, V(0, 0, 0), 50),
       Box(kShapeBox, V(30, 90, 0), 50), nullptr, 3, X(-10 * kFirstShare), X(10 * kSecondShare)},
      {"touching faces are in contact", Box(kShapeBox, V(0, 0, 0), 50), Box(kShapeBox, V(100, 0, 0), 50),
       [](CCast&, CCast& b) { b.SetKind(kAttackKind); }, 4, kStill, kStill},
      {"touching faces have nothing to push", Box(kShapeBox, V(0, 0, 0), 50),
       Box(kShapeBox, V(100, 0, 0), 50), nullptr, 0, kStill, kStill},
      {"faces a hair apart", Box(kShapeBox, V(0, 0, 0), 50), Box(kShapeBox, V(100.5f, 0, 0), 50),
       [](CCast&, CCast& b) { b.SetKind(kAttackKind); }, 0, kStill, kStill},

      // Oriented boxes push 13 whatever the depth.
      {"oriented boxes 10 deep", Box(kShapeOrientedBox, V(0, 0, 0), 50),
       Box(kShapeOrientedBox, V(90, 0, 0), 50), nullptr, 3, X(-kBoxPush * kFirstShare),
       X(kBoxPush * kSecondShare)},
      {"oriented boxes 80 deep", Box(kShapeOrientedBox, V(0, 0, 0), 50),
       Box(kShapeOrientedBox, V(20, 0, 0), 50), nullptr, 3, X(-kBoxPush * kFirstShare),
       X(kBoxPush * kSecondShare)},
      {"turned box reaches past the gap", Box(kShapeOrientedBox, V(0, 0, 0), 50),
       Box(kShapeOrientedBox, V(0, 0, 120), 50, kPi / 4), nullptr, 3, Z(-kBoxPush * kFirstShare),
       Z(kBoxPush * kSecondShare)},
      // Tilted 45 degrees, about x below and about z above: their ridges
      // cross, and only the vertical axis (one edge by the other) can part them.
      {"ridges crossed 160 apart", Box(kShapeOrientedBox, V(0, 0, 0), 50),
       Box(kShapeOrientedBox, V(0, 160, 0), 50), [](CCast& a, CCast& b) {
         a.RotationRef().x = kPi / 4;
         b.RotationRef().z = kPi / 4;
       },
       0, kStill, kStill},
      {"ridges crossed 130 apart", Box(kShapeOrientedBox, V(0, 0, 0), 50),
       Box(kShapeOrientedBox, V(0, 130, 0), 50), [](CCast& a, CCast& b) {
         a.RotationRef().x = kPi / 4;
         b.RotationRef().z = kPi / 4;
       },
       3, Fallback(-kBoxPush * kFirstShare), Fallback(kBoxPush * kSecondShare)},
      {"oriented boxes apart", Box(kShapeOrientedBox, V(0, 0, 0), 50),
       Box(kShapeOrientedBox, V(101, 0, 0), 50), nullptr, 0, kStill, kStill},
      {"kind 3 against kind 4 is oriented", Box(kShapeBox, V(0, 0, 0), 50),
       Box(kShapeOrientedBox, V(20, 0, 0), 50), nullptr, 3, X(-kBoxPush * kFirstShare),
       X(kBoxPush * kSecondShare)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(c.a, c.b);
    if (c.tweak != nullptr) c.tweak(pair.a, pair.b);
    EXPECT_EQ(pair.Collide(), c.want);
    ExpectVec(pair.MoveOfA(), c.move_a, kTolerance);
    ExpectVec(pair.MoveOfB(), c.move_b, kTolerance);
  }
}

// Records each push-away: who, the side flag it was handed and whether it
// had to pick a direction.
class LoggingCast : public CCast {
 public:
  LoggingCast(char name, std::string* log) : name_(name), log_(log) {}
  bool PushAwayFrom(const CCast& other, float amount, bool side) override {
    const bool picked = CCast::PushAwayFrom(other, amount, side);
    *log_ += std::string(1, name_) + (side ? "+" : "-") + (picked ? "!" : ".");
    return picked;
  }

 private:
  char name_;
  std::string* log_;
};

// Without a push point the second leaves first, and whether it had to pick
// the fallback direction is the side the first is handed.
TEST(CastCollisionTest, SecondPushedFirstAndHandsOnItsFallback) {
  struct Case {
    const char* name;
    Float4 a_at, b_at;
    const char* want_log;
  };
  const Case cases[] = {
      {"one horizontal spot", V(10, 0, 20), V(10, 60, 20), "b-!a+."},
      {"apart", V(0, 0, 0), V(90, 0, 0), "b-.a-."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    LoggingCast a('a', &log), b('b', &log);
    Make(&a, Sphere(c.a_at));
    Make(&b, Sphere(c.b_at));
    EXPECT_EQ(TestCastCollision(&a, &b, nullptr), 3);
    EXPECT_EQ(log, c.want_log);
  }
}

// ------------------------------------------------------ sphere and capsule

// Whichever order they come in, the sphere goes first: the same bits and
// the same moves, the sphere taking the first's share (50 of 105).
TEST(CastCollisionTest, SphereAndCapsuleInEitherOrder) {
  struct Case {
    const char* name;
    bool sphere_fixed, capsule_fixed;
    int want;
  };
  const Case cases[] = {
      {"both pushed", false, false, 3},
      {"only the sphere pushed", false, true, 1},
      {"only the capsule pushed", true, false, 2},
  };
  for (const Case& c : cases) {
    for (bool sphere_passed_first : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << c.name << (sphere_passed_first ? ", sphere" : ", capsule") << " passed first");
      CCast sphere, capsule;
      Make(&sphere, Sphere(V(0, 0, 0)));
      Make(&capsule, Capsule(V(80, 0, 0)));
      if (c.sphere_fixed) sphere.ClearFlag(kCastPushable);
      if (c.capsule_fixed) capsule.ClearFlag(kCastPushable);
      Float4 contact{0, 0, 0, 0};
      const int got = sphere_passed_first ? TestCastCollision(&sphere, &capsule, &contact)
                                          : TestCastCollision(&capsule, &sphere, &contact);
      EXPECT_EQ(got, c.want);
      const Float4 sphere_move = Pair::Delta(sphere, V(0, 0, 0, 0));
      const Float4 capsule_move = Pair::Delta(capsule, V(80, 0, 0, 0));
      // Straight apart along x.
      EXPECT_NEAR(sphere_move.y, 0, kTolerance);
      EXPECT_NEAR(sphere_move.z, 0, kTolerance);
      EXPECT_NEAR(capsule_move.y, 0, kTolerance);
      EXPECT_NEAR(capsule_move.z, 0, kTolerance);
      if (c.sphere_fixed) {
        EXPECT_EQ(sphere_move.x, 0.0f);
      } else {
        EXPECT_LT(sphere_move.x, -1.0f);
      }
      if (c.capsule_fixed) {
        EXPECT_EQ(capsule_move.x, 0.0f);
      } else {
        EXPECT_GT(capsule_move.x, 1.0f);
      }
      if (!c.sphere_fixed && !c.capsule_fixed) {
        EXPECT_NEAR(-sphere_move.x / capsule_move.x, 50.0f / 55.0f, 1e-4f) << "the sphere is the first";
      }
    }
  }
}

// The overlap is measured to the capsule's nearer end, so a sphere beside
// the middle of a tall capsule, just inside reach, gets a negative overlap
// and both are drawn toward each other, whichever is passed first.
TEST(CastCollisionTest, SphereBesideTheMiddleOfATallCapsuleIsDrawnIn) {
  for (bool sphere_passed_first : {true, false}) {
    SCOPED_TRACE(sphere_passed_first ? "sphere passed first" : "capsule passed first");
    CCast sphere, capsule;
    Make(&sphere, Sphere(V(0, 120, 0)));        // centre 200
    Make(&capsule, Capsule(V(90, 0, 0), 400));  // segment 50..350
    const int got = sphere_passed_first ? TestCastCollision(&sphere, &capsule, nullptr)
                                        : TestCastCollision(&capsule, &sphere, nullptr);
    EXPECT_EQ(got, 3);
    const Float4 sphere_move = Pair::Delta(sphere, V(0, 120, 0, 0));
    const Float4 capsule_move = Pair::Delta(capsule, V(90, 0, 0, 0));
    EXPECT_GT(sphere_move.x, 1.0f);
    EXPECT_LT(capsule_move.x, -1.0f);
    EXPECT_NEAR(-sphere_move.x / capsule_move.x, 50.0f / 55.0f, 1e-4f) << "the sphere is the first";
    EXPECT_NEAR(sphere_move.z, 0, kTolerance);
    EXPECT_NEAR(capsule_move.z, 0, kTolerance);
  }
}

// Against a capsule the sphere stands one radius below its centre: half its
// height above the collision position, less its radius.
TEST(CastCollisionTest, SphereMeetsACapsuleOneRadiusBelowItsCentre) {
  struct Case {
    const char* name;
    Body sphere, capsule;
    float nearer_end;  // from the sphere's centre
  };
  const Case cases[] = {
      // Sphere at (0, 30, 0); ends (80, 50, 0) and (80, 110, 0).
      {"beside a short capsule", Sphere(V(0, 0, 0)), Capsule(V(80, 0, 0)), std::hypot(80.0f, 20.0f)},
      // Sphere at (0, 150, 0); ends (90, 50, 0) and (90, 350, 0).
      {"level with the middle of a tall one", Sphere(V(0, 120, 0)), Capsule(V(90, 0, 0), 400),
       std::hypot(90.0f, 100.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(c.sphere, c.capsule);
    EXPECT_EQ(pair.Collide(), 3);
    const float half_overlap = (100.0f - c.nearer_end) * 0.5f;
    ExpectVec(pair.MoveOfA(), X(-half_overlap * kFirstShare), kTolerance);
    ExpectVec(pair.MoveOfB(), X(half_overlap * kSecondShare), kTolerance);
  }
}

// -------------------------------------------------------------- sectors

// A sector facing yaw 3.0, 1.0 wide, spans yaw 2.5..3.5. Yaw -3.0 lies
// inside once wrapped: only the capsule test wraps; the sphere and box
// tests compare the raw angle and miss. Facing -3.0 the capsule at yaw 3.0
// wraps the other way.
TEST(CastCollisionTest, SectorBoundsWrapOnlyForCapsules) {
  struct Case {
    const char* name;
    float sector_yaw;
    Body target;
    int want;
  };
  const Case cases[] = {
      {"sphere at yaw -3", 3, Sphere(Along(-3, 80)), 0},
      {"box at yaw -3", 3, Box(kShapeOrientedBox, Along(-3, 60), 20), 0},
      {"capsule at yaw -3", 3, Capsule(Along(-3, 80)), 3},
      {"sphere at yaw 3", 3, Sphere(Along(3, 80)), 3},
      {"box at yaw 3", 3, Box(kShapeOrientedBox, Along(3, 60), 20), 4},
      {"capsule at yaw 3", 3, Capsule(Along(3, 80)), 3},
      {"facing -3: capsule at yaw 3", -3, Capsule(Along(3, 80)), 3},
      {"facing -3: sphere at yaw 3", -3, Sphere(Along(3, 80)), 0},
      {"capsule behind the sector", 3, Capsule(Along(0, 80)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(Sector(V(0, 0, 0), c.sector_yaw, 1, 200), c.target);
    EXPECT_EQ(pair.Collide(), c.want);
  }

  // The wrapped capsule: apex to the nearer end hypot(80, 50), halved;
  // each moves away from the other along yaw -3.
  Pair pair(Sector(V(0, 0, 0), 3, 1), Capsule(Along(-3, 80)));
  EXPECT_EQ(pair.Collide(), 3);
  const float half_overlap = (100.0f - std::hypot(80.0f, 50.0f)) * 0.5f;
  ExpectVec(pair.MoveOfA(), Along(-3, -half_overlap * kSecondShare), kTolerance);
  ExpectVec(pair.MoveOfB(), Along(-3, half_overlap * kFirstShare), kTolerance);
}

// -------------------------------------------------------- bad shape kinds

// Kinds outside 0..4 on either cast, in either order, end the test before
// the pair table is indexed: no result, no move.
TEST(CastCollisionTest, ShapeKindsOutsideTheTableGiveNothing) {
  struct Case {
    int a_kind, b_kind;
  };
  const Case cases[] = {{7, 0}, {0, 7}, {-1, 0}, {0, -1}, {5, 4}, {4, 5}, {-1, 7}, {7, -1}, {3, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kinds " << c.a_kind << ", " << c.b_kind);
    // Overlapping spheres before the kinds are spoiled.
    Pair pair(Sphere(V(0, 0, 0)), Sphere(V(20, 0, 0)));
    pair.a.SetShapeKind(c.a_kind);
    pair.b.SetShapeKind(c.b_kind);
    EXPECT_EQ(pair.Collide(), 0);
    ExpectVec(pair.MoveOfA(), kStill);
    ExpectVec(pair.MoveOfB(), kStill);
  }

  CCast alone;
  Make(&alone, Sphere(V(0, 0, 0)));
  EXPECT_EQ(TestCastCollision(&alone, nullptr, nullptr), 0);
  EXPECT_EQ(TestCastCollision(nullptr, &alone, nullptr), 0);
}

// ----------------------------------------------------------- range helpers

TEST(CastCollisionTest, RangesOverlapAndBoxRadii) {
  struct RangeCase {
    const char* name;
    float a1, a2, b1, b2;
    bool want;
    float lo, hi;  // the common part when they overlap
  };
  const RangeCase ranges[] = {
      {"partly", 0, 10, 5, 20, true, 5, 10},
      {"both pairs reversed", 10, 0, 20, 5, true, 5, 10},
      {"one inside the other", 0, 10, 3, 2, true, 2, 3},
      {"touching ends", 0, 5, 5, 9, true, 5, 5},
      {"apart", 0, 4, 5, 9, false, 0, 0},
      {"apart, second first", 6, 9, -1, 5.9f, false, 0, 0},
  };
  for (const RangeCase& c : ranges) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OverlapRanges(c.a1, c.a2, c.b1, c.b2), c.want);
    EXPECT_EQ(OverlapRanges(c.b1, c.b2, c.a1, c.a2), c.want);
    float out[2] = {-77, -77};
    EXPECT_EQ(IntervalOverlap(c.a1, c.a2, c.b1, c.b2, out), c.want);
    EXPECT_EQ(out[0], c.want ? c.lo : -77.0f);
    EXPECT_EQ(out[1], c.want ? c.hi : -77.0f);
    EXPECT_EQ(IntervalOverlap(c.a1, c.a2, c.b1, c.b2, nullptr), c.want);
  }

  struct RadiusCase {
    const char* name;
    Float4 axis, first, second;
    const Float4* third;
    float want;
  };
  const Float4 third = V(-7, 1, 1, 0);
  const RadiusCase radii[] = {
      {"two vectors, signs dropped", V(1, 0, 0, 0), V(3, 4, 0, 0), V(-2, 0, 5, 0), nullptr, 5},
      {"a third one adds", V(1, 0, 0, 0), V(3, 4, 0, 0), V(-2, 0, 5, 0), &third, 12},
      {"slanted axis", V(0, 0.6f, 0.8f, 0), V(0, 10, 0, 0), V(0, 0, -10, 0), nullptr, 14},
      {"w is not counted", V(0, 0, 1, 5), V(0, 0, 2, 5), V(0, 0, 0, 5), nullptr, 2},
  };
  for (const RadiusCase& c : radii) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(ProjectedBoxRadius(c.axis, c.first, c.second, c.third), c.want, 1e-5f);
  }
}

}  // namespace
