// The projectile pool driven as a stage frame drives it: fired into the
// pool, stepped with UpdateProjectiles (time scale 1, so one step is one
// time unit), hits reported with CountProjectileHits the way the owner's
// hit callback reports them. The characters are casts of the test, the
// lead is the fakes', and there is no field: the pool's fallback box of
// +-3100 on x and z over a floor at y = 0 stands in.
#include "cast/attack/projectile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/attack.h"
#include "cast/attack/attack_codes.h"
#include "cast/attack/attack_hooks.h"
#include "cast/attack/damage_ctrl.h"
#include "cast/attack/fake_attack_hooks.h"
#include "cast/attack/fake_projectile_hooks.h"
#include "cast/attack/projectile_hooks.h"
#include "cast/cast.h"
#include "cast/game_speed.h"
#include "graphics/effect_hooks.h"
#include "sound/stage_sound.h"
#include "support/attack_entry_writer.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegree = kPi / 180.0f;

// A character of the test: a cast of a kind standing somewhere.
class Body : public CCast {
 public:
  // Reset comes first: run after the setters, it could put the kind, position and height back to
  // defaults.
  Body(int kind, Float4 at, float height = 0.0f) {
    Reset();
    SetKind(kind);
    SetPosition(at);
    SetHeight(height);
  }
};

// isfinite fails on NaN as well as on infinities, so a division by a zero length shows up either
// way.
bool Finite(const Float4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A point or direction; w is not compared.
struct V3 {
  float x, y, z;
};
V3 Xyz(const Float4& v) { return {v.x, v.y, v.z}; }

// The tolerance bounds the error on each axis, not the distance. The default of 0.001 is fine
// enough to tell the 0.01 that a bounce leaves between projectile and surface.
void ExpectNear(const Float4& actual, V3 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The yaw and the elevation (degrees) of the direction of flight.
float YawDegrees(const Float4& v) { return std::atan2(v.x, v.z) / kDegree; }
// The arcsine of the y share of the length: (0, 6, 8) has length 10 and gives asin(0.6), about
// 36.9 degrees. A zero vector would give 0 / 0, which is NaN.
float ElevationDegrees(const Float4& v) {
  return std::asin(v.y / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)) / kDegree;
}

// One call of the effect matrix setter. The matrix is held by value, because the pointer handed in
// need not stay valid after the call.
struct Placed {
  int handle;
  Matrix44 matrix;
  uint8_t flag;
};
// At namespace scope because RecordPlacement is registered as a plain function and has no fixture
// to write to. It outlives a test, so SetUp empties it.
std::vector<Placed> g_placed;
void RecordPlacement(int handle, const Matrix44* matrix, uint8_t flag) {
  g_placed.push_back({handle, *matrix, flag});
}

// Builds the world a test starts from and takes it down again. shooter_ fires through atk_ and
// other_ through other_atk_, so a test can tell what belongs to one owner from what belongs to the
// other. fakes_ points at the static record behind the projectile hooks.
class ProjectileTest : public ::testing::Test {
 protected:
  // The arena and its map come first because the projectile pool takes its block from the map. A
  // failed ASSERT here makes GoogleTest skip the test body but still run TearDown.
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
    SetGameTimeScale(1.0f);
    ResetGameSpeed();
    ClearCastSlowMotion();
    ResetStageSounds();
    InstallFakeAttackHooks();
    fakes_ = &InstallFakeProjectileHooks();
    g_placed.clear();
    SetEffectMatrixSetter(&RecordPlacement);
    CreateProjectilePool();
    ASSERT_NE(GetProjectileRecord(0), nullptr);
    // One test fills all 20 places of atk_ to see the next shot go without an attack. The owner
    // character is the same cast as the owner, behind the opaque pointer.
    for (CAtkCtrl* c : {&atk_, &other_atk_}) {
      c->Create(20);
      ASSERT_EQ(c->GetCapacity(), 20);
    }
    atk_.SetOwner(&shooter_);
    atk_.SetOwnerCharacter(Shooter());
    other_atk_.SetOwner(&other_);
    other_atk_.SetOwnerCharacter(AsFakeCharacter(&other_));
  }

  // The projectiles go before the controllers whose attacks they point to, and the memory map and
  // the arena go last, in the reverse of the order SetUp made them.
  void TearDown() override {
    ReleaseProjectilePool();
    atk_.Release();
    other_atk_.Release();
    SetEffectMatrixSetter(nullptr);
    SetProjectileHooks(nullptr);
    SetAttackHooks(nullptr);
    ResetStageSounds();
    TermMemoryMap();
    FreeMemoryArena();
  }

  CCharacter* Shooter() { return AsFakeCharacter(&shooter_); }

  // Straight along +x at 10 per time unit from (0, 100, 0), 30 time units,
  // carrying an attack with one hit.
  static ProjectileParams BaseParams() {
    ProjectileParams p;
    // Reset supplies what is not set here: a flight time of 30, a hit limit of 1, ending on
    // contact and an attack to carry. DefaultsOfTheRecords checks these values.
    p.Reset();
    p.position = {0.0f, 100.0f, 0.0f, 1.0f};
    p.direction = {1.0f, 0.0f, 0.0f, 0.0f};
    p.speed = 10.0f;
    return p;
  }
  static SecondStageParams BaseBurst() {
    SecondStageParams s;
    // A second stage entered at step 3 would end by time at step 8, and a hit at step 4 re-arms by
    // step 6, so a case of 7 steps still sees it active.
    s.Reset();
    s.duration = 5.0f;
    s.hit_limit = 3;
    s.rearm_interval = 2.0f;
    return s;
  }

  // The pool, the controllers and the fakes as after SetUp.
  void Restart() {
    // The serial is set to 0 by hand because FlightCases compares it with the number of attacks
    // spawned since. Of the fakes, the recorded effect and shake calls are cleared; the lead, the
    // timer and the focus keep what the test gave them.
    ReleaseProjectilePool();
    CreateProjectilePool();
    atk_.Reset(true);
    atk_.SetAttackSerial(0);
    fakes_->plays.clear();
    fakes_->stopped.clear();
    fakes_->shakes.clear();
  }

  int LiveAttacks(const CAtkCtrl& c) const {
    int live = 0;
    for (int i = 0; i < c.GetCapacity(); ++i) live += c.GetPoolEntry(i)->IsActive() ? 1 : 0;
    return live;
  }

  // Kind 1 is an owner kind whose shots home on the lead. The fakes have no lead after SetUp, so
  // shots have nothing to turn toward until a test sets one.
  Body shooter_{1, {-400.0f, 0.0f, 0.0f, 0.0f}, 100.0f};
  Body other_{1, {400.0f, 0.0f, 0.0f, 0.0f}, 100.0f};
  CAtkCtrl atk_;
  CAtkCtrl other_atk_;
  FakeProjectileHooks* fakes_ = nullptr;
};

// ------------------------------------------------------------------ flight

TEST_F(ProjectileTest, FlightCases) {
  // Steps count from 1, and a hit is reported after the update of its step. The results are read
  // after the last step; burst decides whether a second stage is passed at all.
  struct Case {
    const char* name;
    std::function<void(ProjectileParams&)> change;
    bool burst;
    std::function<void(SecondStageParams&)> change_burst;
    int steps;
    std::vector<int> hits_after;  // steps after which the current attack lands a hit
    V3 position, velocity;
    int phase;
    bool active;
    int hits;
    bool has_attack;   // the record still holds an attack object
    int live_attacks;  // active attacks of the controller
    int spawned;       // attacks spawned in all
  };
  // Changes that do nothing, needed because calling an empty std::function throws
  // std::bad_function_call.
  const auto none = [](ProjectileParams&) {};
  const auto same = [](SecondStageParams&) {};
  // The timed cases trace like this: a flight time of 3 at speed 10 ends at x = 30. With a burst
  // the projectile stays there from step 3 with a second attack, a hit after step 4 uses that one
  // up, and two time units later a third is spawned.
  const Case cases[] = {
      {"flies straight", none, false, same, 5, {}, {50, 100, 0}, {10, 0, 0}, 0, true, 0, true, 1, 1},
      {"hit limit 1 without pierce ends at the first hit",
       none,
       false,
       same,
       3,
       {1},
       {10, 100, 0},
       {10, 0, 0},
       0,
       false,
       1,
       false,
       0,
       1},
      {"limit 2 without pierce re-arms after the interval and ends at the second hit",
       [](ProjectileParams& p) {
         // The hit at x = 10 is followed by a wait of 2, so a second attack is out by step 3. The
         // hit after step 4 reaches the limit and ends the flight at x = 40; steps 5 and 6 change
         // nothing.
         p.hit_limit = 2;
         p.rearm_interval = 2.0f;
       },
       false,
       same,
       6,
       {1, 4},
       {40, 100, 0},
       {10, 0, 0},
       0,
       false,
       2,
       false,
       0,
       2},
      // The hits after steps 2 and 8 land while waiting: not counted.
      {"pierce keeps flying and re-arms until hits reach the limit",
       [](ProjectileParams& p) {
         // The wait of 3 that starts after step 1 is over by step 4, so the hit after step 5
         // counts as the second. With pierce the limit does not end the flight: after 10 steps it
         // is at x = 100 and still active.
         p.pierce = true;
         p.hit_limit = 2;
         p.rearm_interval = 3.0f;
       },
       false,
       same,
       10,
       {1, 2, 5, 8},
       {100, 100, 0},
       {10, 0, 0},
       0,
       true,
       2,
       true,
       1,
       2},
      {"times out without a second stage",
       [](ProjectileParams& p) { p.flight_time = 3.0f; },
       false,
       same,
       5,
       {},
       {30, 100, 0},
       {10, 0, 0},
       0,
       false,
       0,
       false,
       0,
       1},
      {"times out into the second stage and holds still",
       [](ProjectileParams& p) { p.flight_time = 3.0f; },
       true,
       same,
       4,
       {},
       {30, 100, 0},
       {10, 0, 0},
       1,
       true,
       0,
       true,
       1,
       2},
      {"the second stage waits after a hit and re-arms",
       [](ProjectileParams& p) { p.flight_time = 3.0f; },
       true,
       same,
       7,
       {4},
       {30, 100, 0},
       {10, 0, 0},
       1,
       true,
       1,
       true,
       1,
       3},
      {"the second stage ends by time and leaves its attack running",
       [](ProjectileParams& p) { p.flight_time = 3.0f; },
       true,
       [](SecondStageParams& s) { s.duration = 2.0f; },
       6,
       {},
       {30, 100, 0},
       {10, 0, 0},
       1,
       false,
       0,
       true,
       1,
       2},
      {"the hit limit ends into the second stage",
       none,
       true,
       same,
       2,
       {1},
       {10, 100, 0},
       {10, 0, 0},
       1,
       true,
       1,
       true,
       1,
       2},
      {"crossing x = 3100 ends there with end-on-contact",
       [](ProjectileParams& p) {
         // Step 1 reaches 3095. Step 2 would reach 3105, past the wall, so the projectile ends and
         // keeps its position from before that move, not the wall's 3100.
         p.position = {3085, 100, 0, 1};
       },
       false,
       same,
       3,
       {},
       {3095, 100, 0},
       {10, 0, 0},
       0,
       false,
       0,
       false,
       0,
       1},
      {"crossing x = 3100 bursts there with end-on-contact",
       [](ProjectileParams& p) {
         // The contact comes at step 2 as it does without a burst. The second stage starts at
         // 3095, and its new attack replaces the flight's, which makes two spawned and one live.
         p.position = {3085, 100, 0, 1};
       },
       true,
       same,
       3,
       {},
       {3095, 100, 0},
       {10, 0, 0},
       1,
       true,
       0,
       true,
       1,
       2},
      {"crossing x = 3100 bounces back along -x",
       [](ProjectileParams& p) {
         // Step 2 meets the wall, turns vx to -10 and leaves the projectile 0.001 of its new
         // velocity inside, at 3100 - 0.01 = 3099.99. Step 3 flies back to 3089.99.
         p.position = {3085, 100, 0, 1};
         p.end_on_contact = false;
       },
       false,
       same,
       3,
       {},
       {3089.99f, 100, 0},
       {-10, 0, 0},
       0,
       true,
       0,
       true,
       1,
       1},
      {"gravity lifts by 20 at launch",
       [](ProjectileParams& p) { p.gravity = true; },
       false,
       same,
       0,
       {},
       {0, 120, 0},
       {10, -20, 0},
       0,
       true,
       0,
       true,
       1,
       1},
      {"gravity pulls down by 3 per time unit",
       [](ProjectileParams& p) { p.gravity = true; },
       false,
       same,
       2,
       {},
       {20, 77, 0},
       {10, -26, 0},
       0,
       true,
       0,
       true,
       1,
       1},
      {"a floor bounce with gravity keeps 80 % across and 60 % up",
       [](ProjectileParams& p) {
         // A step moves with the old velocity and then adds gravity; two steps from y = 120
         // therefore end at 120 - 20 - 23 = 77. Here the launch lifts the start to 30, step 1
         // reaches 10 with vy = -23, and step 2 would reach -13 and bounces: vx = 10 x 0.8 = 8, vy
         // = 23 x 0.6 = 13.8. The projectile is placed on the floor plus 0.001 of that velocity,
         // at (20.008, 0.0138).
         p.gravity = true;
         p.end_on_contact = false;
         p.position = {0, 10, 0, 1};
       },
       false,
       same,
       2,
       {},
       {20.008f, 0.0138f, 0},
       {8, 13.8f, 0},
       0,
       true,
       0,
       true,
       1,
       1},
      {"a floor bounce without gravity keeps its speed",
       [](ProjectileParams& p) {
         // Step 1 falls from 15 to 5 and step 2 crosses the floor. vy turns from -10 to 10, and
         // the projectile is put 0.001 x 10 = 0.01 above the floor.
         p.end_on_contact = false;
         p.position = {0, 15, 0, 1};
         p.direction = {0, -1, 0, 0};
       },
       false,
       same,
       2,
       {},
       {0, 0.01f, 0},
       {0, 10, 0},
       0,
       true,
       0,
       true,
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ProjectileParams params = BaseParams();
    c.change(params);
    SecondStageParams burst = BaseBurst();
    c.change_burst(burst);
    Projectile* p = FireProjectile(Shooter(), &atk_, params, c.burst ? &burst : nullptr, 1.0f);
    // The pool was just made anew, so the shot takes the first record. The record stays readable
    // after the projectile ends, which the checks below rely on.
    ASSERT_EQ(p, GetProjectileRecord(0));
    for (int step = 1; step <= c.steps; ++step) {
      UpdateProjectiles(1.0f);
      // The attack is read from the record for each hit, because re-arming and bursting put a new
      // one there.
      for (int after : c.hits_after) {
        if (after == step) CountProjectileHits(p->attack_object);
      }
    }
    ExpectNear(p->position, c.position);
    ExpectNear(p->velocity, c.velocity);
    EXPECT_EQ(p->phase, c.phase);
    EXPECT_EQ(p->active, c.active);
    EXPECT_EQ(p->hits, c.hits);
    EXPECT_EQ(p->attack_object != nullptr, c.has_attack);
    // Left out for an ended second stage, which still points to the attack it left running, and
    // for the case of 0 steps, where no update has placed the attack yet.
    if (p->attack_object != nullptr && p->active && c.steps > 0) {
      // The attack travels with it.
      ExpectNear(p->attack_object->PositionRef(), Xyz(p->position));
    }
    EXPECT_EQ(LiveAttacks(atk_), c.live_attacks);
    // The serial also counts attacks that have ended since, which the live count cannot show.
    EXPECT_EQ(atk_.GetAttackSerial(), c.spawned);
  }
}

// CountProjectileHits has just the attack pointer to find the projectile by. Both shots have a
// limit of 1, so the reported one ends while the other keeps its count of 0, and a null report
// must not match anything.
TEST_F(ProjectileTest, AHitOfAnotherAttackIsNotCounted) {
  Projectile* mine = FireProjectile(Shooter(), &atk_, BaseParams(), nullptr, 1.0f);
  Projectile* theirs = FireProjectile(AsFakeCharacter(&other_), &other_atk_, BaseParams(), nullptr, 1.0f);
  ASSERT_NE(mine->attack_object, nullptr);
  CountProjectileHits(theirs->attack_object);
  CountProjectileHits(nullptr);
  EXPECT_TRUE(mine->active);
  EXPECT_EQ(mine->hits, 0);
  EXPECT_FALSE(theirs->active);
}

// A record taken again must not count the attack an earlier occupant left.
TEST_F(ProjectileTest, ARecordTakenAgainForgetsTheEarlierAttack) {
  Projectile* first = FireProjectile(Shooter(), &atk_, BaseParams(), nullptr, 1.0f);
  CAtkObj* old = first->attack_object;
  ASSERT_NE(old, nullptr);
  CountProjectileHits(old);
  ASSERT_FALSE(first->active);

  ProjectileParams quiet = BaseParams();
  // Without an attack of its own the new shot has nothing to overwrite the record's pointer with,
  // so one left over from the first shot would show.
  quiet.carries_attack = false;
  Projectile* second = FireProjectile(Shooter(), &atk_, quiet, nullptr, 1.0f);
  ASSERT_EQ(second, first);
  EXPECT_EQ(second->attack_object, nullptr);
  EXPECT_FALSE(second->has_second_stage);
  CountProjectileHits(old);
  EXPECT_TRUE(second->active);
  EXPECT_EQ(second->hits, 0);
}

TEST_F(ProjectileTest, AFlyingProjectileRetriesItsAttackWhenTheControllerHasRoom) {
  // Fill the controller's table.
  std::vector<Projectile*> fired;
  for (int i = 0; i < 20; ++i) fired.push_back(FireProjectile(Shooter(), &atk_, BaseParams(), nullptr, 1.0f));
  Projectile* late = FireProjectile(Shooter(), &atk_, BaseParams(), nullptr, 1.0f);
  EXPECT_EQ(late->attack_object, nullptr);
  UpdateProjectiles(1.0f);
  EXPECT_EQ(late->attack_object, nullptr);

  // One ends; the controller lets its place go.
  CAtkObj* ended = fired[3]->attack_object;
  // Ending the attack is not enough to make room: it keeps its place in the controller's table
  // until Unregister, which needs this index. The next update then gives the late shot its attack.
  const int place = ended->GetIndex();
  CountProjectileHits(ended);
  ASSERT_FALSE(ended->IsActive());
  atk_.Unregister(place);
  UpdateProjectiles(1.0f);
  ASSERT_NE(late->attack_object, nullptr);
  EXPECT_TRUE(late->attack_object->IsActive());
}

// ------------------------------------------------------------------ homing

TEST_F(ProjectileTest, AnEnemyTurnsTowardTheLeadByAtMostItsRate) {
  // turn_rates.x limits the elevation and turn_rates.y the yaw. The lead is about 45 degrees off
  // in one of the two angles, so five steps at 5 or 2 degrees use the full rate each time.
  struct Case {
    const char* name;
    Float4 lead;
    Float4 turn_rates;  // degrees per time unit
    // Per step: the wanted yaw and elevation after it (degrees).
    std::vector<float> yaw, elevation;
  };
  const Case cases[] = {
      // The lead at 45 degrees to the right on the same level: the yaw
      // turns by 5 per step, no pitch.
      {"yaw", {300, 0, 300, 0}, {2, 5, 0, 0}, {5, 10, 15, 20, 25}, {0, 0, 0, 0, 0}},
      // The lead straight ahead and up: the elevation turns by 2 per step.
      {"pitch", {0, 300, 300, 0}, {2, 5, 0, 0}, {0, 0, 0, 0, 0}, {2, 4, 6, 8, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Body lead(0, c.lead);
    fakes_->lead = &lead;
    ProjectileParams params = BaseParams();
    // Just above the floor at y = 0, so the level case flies without touching it and is still
    // within 0.01 of the lead's height.
    params.position = {0, 0.01f, 0, 1};
    params.direction = {0, 0, 1, 0};
    params.turn_rates = c.turn_rates;
    params.cone_degrees = 180;
    Projectile* p = FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f);
    for (size_t step = 0; step < c.yaw.size(); ++step) {
      SCOPED_TRACE(step + 1);
      UpdateProjectiles(1.0f);
      EXPECT_NEAR(YawDegrees(p->velocity), c.yaw[step], 1e-2f);
      EXPECT_NEAR(ElevationDegrees(p->velocity), c.elevation[step], 1e-2f);
      // Homing turns the velocity and must keep its length; a plain blend toward the lead's
      // direction would shorten it.
      EXPECT_NEAR(Length3(&p->velocity), 10.0f, 1e-3f);
    }
  }
}

TEST_F(ProjectileTest, AYawWithinOneDegreeOfTheLeadIsNotTurned) {
  // The lead is 500 away and about 7 to the side, at the height of the shot, so neither angle is
  // turned although the yaw rate would allow 5 degrees.
  Body lead(0, {std::sin(0.8f * kDegree) * 500.0f, 100, std::cos(0.8f * kDegree) * 500.0f, 0});
  fakes_->lead = &lead;
  ProjectileParams params = BaseParams();
  params.direction = {0, 0, 1, 0};
  params.turn_rates = {2, 5, 0, 0};
  params.cone_degrees = 180;
  Projectile* p = FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f);
  UpdateProjectiles(1.0f);
  ExpectNear(p->velocity, {0, 0, 10});
}

TEST_F(ProjectileTest, WhetherTheLeadIsHomedOnByTheOwnersCastKind) {
  // The kinds decide whether a shot homes at all. Kind 0 does not home on either lead tried, and
  // kinds 6 and 9 do so unless the lead is of the same kind, while kind 1 also homes on a lead of
  // kind 1.
  struct Case {
    int owner_kind;
    int lead_kind;
    bool turns;
  };
  const Case cases[] = {
      {0, 0, false}, {0, 1, false}, {1, 0, true},  {1, 1, true}, {2, 0, true},  {5, 0, true},  {6, 6, false},
      {6, 0, true},  {7, 6, true},  {9, 9, false}, {9, 1, true}, {10, 0, true}, {12, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "owner kind " << c.owner_kind << ", lead kind " << c.lead_kind);
    Restart();
    Body owner(c.owner_kind, {0, 0, -500, 0});
    Body lead(c.lead_kind, {300, 100, 300, 0});
    fakes_->lead = &lead;
    ProjectileParams params = BaseParams();
    params.position = {0, 0, 0, 1};
    params.direction = {0, 0, 1, 0};
    params.turn_rates = {2, 5, 0, 0};
    params.cone_degrees = 180;
    // Level with the lead at y = 100, so the turn shows in the yaw alone.
    params.position = {0, 100, 0, 1};
    Projectile* p = FireProjectile(AsFakeCharacter(&owner), &atk_, params, nullptr, 1.0f);
    UpdateProjectiles(1.0f);
    EXPECT_NEAR(YawDegrees(p->velocity), c.turns ? 5.0f : 0.0f, 1e-2f);
  }
}

TEST_F(ProjectileTest, ScoreTargetByConeReachAndPreference) {
  // The expected scores fit a sum with its fraction cut off: 30 x the doubled angle off the axis /
  // the cone, 40 x (1 - squared distance / reach), and 30 more for preference 1 without the flag
  // or preference 2 with it. At 700 and speed 10 this is 40 x (1 - 490000 / 640000) = 9.4, so 9,
  // or 39 with the preference met.
  struct Case {
    const char* name;
    Float4 target;
    float speed;
    int preference;
    bool flag;
    int score;
  };
  const Case cases[] = {
      // Reach: |v|^2 x 900, at least 640000.
      {"ahead where the squared distance equals the reach", {0, 0, 800, 0}, 10, 0, true, 0},
      {"ahead beyond the reach", {0, 0, 801, 0}, 10, 0, true, 0},
      {"ahead at 700", {0, 0, 700, 0}, 10, 0, true, 9},
      {"a fast shot reaches further", {0, 0, 1000, 0}, 40, 0, true, 12},
      {"outside the cone", {0, 0, -100, 0}, 10, 0, true, 0},
      // a = pi: 30 x pi / (190 degrees) = 28.4; 28 + 40 - 0.6.
      {"square across", {100, 0, 0, 0}, 10, 0, true, 67},
      {"preference 2 with the flag", {0, 0, 700, 0}, 10, 2, true, 39},
      {"preference 2 without the flag", {0, 0, 700, 0}, 10, 2, false, 9},
      {"preference 1 without the flag", {0, 0, 700, 0}, 10, 1, false, 39},
      {"preference 1 with the flag", {0, 0, 700, 0}, 10, 1, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ProjectileParams params = BaseParams();
    params.position = {0, 0, 0, 1};
    params.direction = {0, 0, 1, 0};
    // Speed sets the reach: 40 gives 40^2 x 900 = 1440000, a distance of 1200, and a target at
    // 1000 scores 40 x (1 - 1000000 / 1440000) = 12. Speed 10 gives 90000 and falls back to the
    // minimum, a distance of 800.
    params.speed = c.speed;
    // The cone is the full opening. Half of 190 is 95 degrees, so a target at 90 degrees to the
    // side is inside and one straight behind is not.
    params.cone_degrees = 190;
    params.preference = c.preference;
    params.carries_attack = false;
    Projectile* p = FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f);
    Body target(0, c.target);
    EXPECT_EQ(p->ScoreTarget(&target, c.flag), c.score);
  }
}

TEST_F(ProjectileTest, AZeroVelocityGivesZeroAnglesAndNoInfiniteValues) {
  Body lead(0, {0, 0, 300, 0}, 100.0f);
  fakes_->lead = &lead;
  // The starts are inside the box, beyond the wall at 3100 and below the floor, so projectiles
  // that do not move are also tried past a surface.
  const Float4 starts[] = {{0, 100, 0, 1}, {3200, 100, 0, 1}, {0, -5, 0, 1}};
  for (bool end_on_contact : {false, true}) {
    for (const Float4& start : starts) {
      SCOPED_TRACE(::testing::Message() << "x " << start.x << " y " << start.y << " ends " << end_on_contact);
      Restart();
      ProjectileParams params = BaseParams();
      params.position = start;
      params.speed = 0.0f;
      params.turn_rates = {2, 5, 0, 0};
      params.cone_degrees = 360;
      params.end_on_contact = end_on_contact;
      // The temporary writers live until the end of this statement, so the launch has to read the
      // entries before it returns. With a velocity of zero, the direction has to be derived from a
      // vector of length 0.
      Projectile* p = LaunchProjectileFromAttack(Shooter(), &atk_, AttackEntryWriter(180).data(),
                                                 AttackEntryWriter(56).data(), start, {0, 0, 0, 0}, nullptr,
                                                 nullptr, 0, 1.0f, -1, 0.0f);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->rotation.x, 0.0f);
      EXPECT_EQ(p->rotation.y, 0.0f);
      // This shot, in record 1, has a direction but speed 0 and turn rates, so homing also has to
      // start from a zero velocity.
      FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f);
      for (int i = 0; i < 3; ++i) UpdateProjectiles(1.0f);
      for (int i = 0; i < 2; ++i) {
        const Projectile* r = GetProjectileRecord(i);
        EXPECT_TRUE(Finite(r->position));
        EXPECT_TRUE(Finite(r->velocity));
        EXPECT_TRUE(Finite(r->rotation));
      }
    }
  }
}

// ------------------------------------------------------------------ attacks

TEST_F(ProjectileTest, TheAttackCarriedByShapeMode) {
  // Modes 0 and 3 give a sphere whose height equals the radius, 60 here. Modes 2 and 4 give a
  // capsule, and with them the attack takes over the segment.
  struct Case {
    int shape_mode;
    int shape_kind;
    float height;
    bool segments;
  };
  // Modes other than 0, 2, 3 and 4 leave the cleared description: a sphere
  // of the radius with height 0.
  const Case cases[] = {{0, kShapeSphere, 60, false}, {3, kShapeSphere, 60, false},
                        {2, kShapeCapsule, 60, true}, {4, kShapeCapsule, 60, true},
                        {1, kShapeSphere, 0, false},  {7, kShapeSphere, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape_mode);
    Restart();
    ProjectileParams params = BaseParams();
    params.shape_mode = c.shape_mode;
    params.radius = 60.0f;
    params.segment_start = {0, 0, -30, 1};
    params.segment_end = {0, 0, 30, 1};
    Projectile* p = FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f);
    ASSERT_NE(p->attack_object, nullptr);
    const CAtkObj& a = *p->attack_object;
    EXPECT_EQ(a.GetShapeKind(), c.shape_kind);
    EXPECT_EQ(a.GetRadius(), 60.0f);
    EXPECT_EQ(a.GetHeight(), c.height);
    // The segment is passed with w = 1, but the attack holds it with w = 0; the spheres have a
    // zero segment.
    const Float4 end = a.GetLocalSegment(1);
    EXPECT_EQ(end.z, c.segments ? 30.0f : 0.0f);
    EXPECT_EQ(end.w, 0.0f);
  }
}

TEST_F(ProjectileTest, TheAttackCarriesTheBlocksValues) {
  static const SoundEntry kHitSound{{}, 44};
  // The flag needs a timer strictly past 210: 210.0 gives 0 and 210.5 gives 1. An override puts
  // 9999 in place of the scaled power, for B and C separately.
  struct Case {
    const char* name;
    bool pierce, b_max, c_max;
    float count_up_timer;
    int hit_mode;
    float power_b, power_c;
    int32_t flags;
  };
  // base power 250 x 0.1 x factor 2 = 50
  const Case cases[] = {
      {"plain", false, false, false, 210.0f, 1, 50, 50, 0},
      {"piercing, both overrides, the timer past 210", true, true, true, 210.5f, 2, 9999, 9999, 1},
      {"override B only", false, true, false, 0.0f, 1, 9999, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    fakes_->count_up_timer = c.count_up_timer;
    ProjectileParams params = BaseParams();
    params.flight_time = 40.0f;
    params.base_power = 250;
    params.power_d = 3.5f;
    params.attack_type = 6;
    params.pierce = c.pierce;
    params.power_b_max = c.b_max;
    params.power_c_max = c.c_max;
    params.hit_limit = 4;
    params.attack_word2 = 12;
    params.attack_byte = true;
    params.attack_vector = {1, 2, 3, 1};
    params.attack_float = 0.25f;
    params.attack_word4 = 14;
    params.attack_word5 = 15;
    params.attack_word6 = 16;
    params.attack_word7 = 17;
    params.hit_sound_record = &kHitSound;
    params.rank_code = 2;
    params.speed_code = 3.0f;
    for (int i = 0; i < 5; ++i) params.element_values[i] = 20 + i;
    Projectile* p = FireProjectile(Shooter(), &atk_, params, nullptr, 2.0f);
    ASSERT_NE(p->attack_object, nullptr);
    const CAtkObj& a = *p->attack_object;
    EXPECT_FLOAT_EQ(a.GetPower(), 50.0f);
    EXPECT_FLOAT_EQ(a.GetPowerB(), c.power_b);
    EXPECT_FLOAT_EQ(a.GetPowerC(), c.power_c);
    EXPECT_FLOAT_EQ(a.GetPowerD(), 3.5f);
    EXPECT_FLOAT_EQ(a.GetGaugeValue(), 50.0f / 8.0f);
    EXPECT_EQ(a.GetHitMode(), c.hit_mode);
    EXPECT_EQ(a.GetAttackFlags(), c.flags);
    EXPECT_EQ(a.GetAttackType(), 6);
    EXPECT_EQ(a.GetAttackWord1(), -1);
    EXPECT_EQ(a.GetAttackWord2(), 12);
    EXPECT_EQ(a.GetAttackWord3(), 0);
    EXPECT_EQ(a.GetAttackWord4(), 14);
    EXPECT_EQ(a.GetAttackWord5(), 15);
    EXPECT_EQ(a.GetAttackWord6(), 16);
    EXPECT_EQ(a.GetAttackWord7(), 17);
    EXPECT_EQ(a.GetAttackByte(), 1);
    EXPECT_EQ(a.GetAttackVector().y, 2.0f);
    EXPECT_EQ(a.GetAttackFloat(), 0.25f);
    EXPECT_EQ(a.GetHitSoundRecord(), &kHitSound);
    EXPECT_EQ(a.GetElementValues()[4], 24);
    // 40 is the flight time set above and not the default of 30, which shows where the lifetime
    // comes from.
    EXPECT_EQ(a.GetLifetime(), 40.0f);
    EXPECT_EQ(a.GetRemainingHits(), 4u);
    EXPECT_EQ(a.GetTimelineFrame(), -1);
    EXPECT_EQ(a.GetAttackFloats()[0], 0.0f);
    // The codes are converted with the base power of 250 itself, not with the scaled power of 50.
    EXPECT_EQ(a.GetAttackFloats()[1], ConvertRankCode(2, 250.0f));
    EXPECT_EQ(a.GetAttackFloats()[2], ConvertSpeedCode(3.0f, 250.0f));
    EXPECT_EQ(a.GetOwnerCharacter(), Shooter());
  }
}

// The rank and speed codes go through the casts' own tables: with no hook
// registered at all the attack carries the tables' values.
TEST_F(ProjectileTest, TheCodesGiveTheTablesValuesWithNothingRegistered) {
  // Takes out the fakes SetUp registered. fakes_ still points at their static record, so Restart
  // can go on clearing it.
  SetProjectileHooks(nullptr);
  struct Case {
    int32_t rank_code;
    float speed_code;
    int32_t base_power;
    float rank_value, speed_value;
  };
  // Rank code 1 gives a quarter of a base power of 30, which is 7.5; a quarter of 300 would be 75
  // and is held at 48. An unknown rank code gives 0, while an unknown speed code comes through as
  // the value itself.
  const Case cases[] = {
      {1, 65536.0f, 30, 7.5f, 4.0f},    // both from the base power
      {1, 65536.0f, 300, 48.0f, 7.0f},  // both at their caps
      {4, 65539.0f, 30, 12.0f, 2.0f},   // fixed values
      {9, 12.5f, 30, 0.0f, 12.5f},      // unknown codes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "rank " << c.rank_code << ", speed " << c.speed_code << ", power " << c.base_power);
    Restart();
    ProjectileParams params = BaseParams();
    params.base_power = c.base_power;
    params.rank_code = c.rank_code;
    params.speed_code = c.speed_code;
    Projectile* p = FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f);
    ASSERT_NE(p->attack_object, nullptr);
    EXPECT_EQ(p->attack_object->GetAttackFloats()[1], c.rank_value);
    EXPECT_EQ(p->attack_object->GetAttackFloats()[2], c.speed_value);
  }
}

// ------------------------------------------------------------------ the burst

TEST_F(ProjectileTest, TheBurstTakesTheSecondStageAndShakesTheCamera) {
  static const SoundEntry kBurstSound{{}, 17};
  static const SoundEntry kHitSound{{}, 44};
  // Any distinct address serves as the manager here: the fake stores the pointer without reading
  // through it, and the test compares it.
  int manager_token = 0;
  CameraManager* manager = reinterpret_cast<CameraManager*>(&manager_token);
  SetProjectilesCameraManager(manager);
  fakes_->camera_focus = true;

  ProjectileParams params = BaseParams();
  // One step uses up the flight time, so the single update below both moves the shot to x = 10 and
  // starts the second stage.
  params.flight_time = 1.0f;
  params.effect_id = 5;
  params.base_power = 100;
  params.power_d = 2.5f;
  params.attack_type = 3;
  params.hit_sound_record = &kHitSound;
  SecondStageParams burst = BaseBurst();
  burst.effect_id = 9;
  burst.shake_rank_code = 3;
  burst.duration = 12.0f;
  burst.base_power = 40;
  burst.shape_mode = 2;
  burst.radius = 70.0f;
  burst.segment_start = {0, -20, 0, 1};
  burst.segment_end = {0, 20, 0, 1};
  burst.rank_code = 4;
  burst.speed_code = 6.0f;
  burst.attack_word2 = 88;
  burst.burst_sound_record = &kBurstSound;
  // The factor of 2 belongs to the shot and also scales the burst, whose power comes to 40 x 0.1 x
  // 2 = 8.
  Projectile* p = FireProjectile(Shooter(), &atk_, params, &burst, 2.0f);
  UpdateProjectiles(1.0f);

  EXPECT_EQ(p->phase, 1);
  EXPECT_TRUE(p->active);
  // Still the full duration: the step that starts the burst takes nothing off it.
  EXPECT_EQ(p->remaining_time, 12.0f);
  EXPECT_EQ(p->shape.shape_mode, 2);
  EXPECT_EQ(p->shape.radius, 70.0f);
  EXPECT_EQ(p->attack.base_power, 40);
  // The flight did not pierce. The burst turns it on, which gives its attack hit mode 2 below.
  EXPECT_TRUE(p->attack.pierce);
  EXPECT_EQ(p->attack.hit_sound_record, nullptr);
  // What the second stage does not bring stays.
  EXPECT_EQ(p->attack.power_d, 2.5f);
  EXPECT_EQ(p->attack.attack_type, 3);

  ASSERT_NE(p->attack_object, nullptr);
  const CAtkObj& a = *p->attack_object;
  EXPECT_EQ(a.GetShapeKind(), kShapeCapsule);
  EXPECT_EQ(a.GetRadius(), 70.0f);
  EXPECT_FLOAT_EQ(a.GetPower(), 40 * 0.1f * 2.0f);
  EXPECT_EQ(a.GetHitMode(), 2);
  EXPECT_EQ(a.GetLifetime(), 12.0f);
  EXPECT_EQ(a.GetAttackWord2(), 88);
  EXPECT_EQ(a.GetHitSoundRecord(), nullptr);
  EXPECT_EQ(a.GetAttackFloats()[1], ConvertRankCode(4, 40.0f));
  EXPECT_EQ(a.GetAttackFloats()[2], ConvertSpeedCode(6.0f, 40.0f));
  EXPECT_EQ(LiveAttacks(atk_), 1) << "the flight's attack ended";

  ASSERT_EQ(fakes_->shakes.size(), 1u);
  const FakeShake& shake = fakes_->shakes[0];
  EXPECT_EQ(shake.manager, manager);
  // The strength uses the burst's base power of 40, not the flight's 100, and the origin is where
  // the shooter stands, not where the burst happens.
  EXPECT_EQ(shake.strength, ConvertRankCode(3, 40.0f));
  EXPECT_EQ(shake.time, 8.0f);
  EXPECT_TRUE(shake.focus);
  ASSERT_TRUE(shake.has_origin);
  ExpectNear(shake.origin, Xyz(shooter_.PositionRef()));

  // The flight's effect stopped at once, the burst's started where it
  // ended, unturned.
  ASSERT_EQ(fakes_->plays.size(), 2u);
  EXPECT_EQ(fakes_->plays[0].effect_id, 5);
  EXPECT_EQ(fakes_->stopped, std::vector<int>{0});
  EXPECT_EQ(fakes_->stop_modes_other_than_1, 0);
  EXPECT_EQ(fakes_->plays[1].effect_id, 9);
  ExpectNear(fakes_->plays[1].position, {10, 100, 0});
  EXPECT_FALSE(fakes_->plays[1].has_rotation);
  EXPECT_EQ(p->effect_handle, 1);

  ASSERT_EQ(GetLiveSoundRequestCount(), 1);
  EXPECT_EQ(GetSoundRequest(0)->cueId, 17);
  EXPECT_EQ(GetSoundRequest(0)->position[0], 10.0f);
}

TEST_F(ProjectileTest, TheBurstSoundComesFromTheTableBeforeTheRecord) {
  static const SoundEntry kRecord{{}, 17};
  static const SoundEntry kGround{{}, 23};
  static const GroundSoundTable kTable{{&kGround}};
  // Installing again clears the fake and returns the reference needed to set its answer. Id 23 is
  // the cue of the entry in kTable, while the record would give 17, so the cue tells which source
  // was used.
  FakeAttackHooks& attack_fakes = InstallFakeAttackHooks();
  attack_fakes.ground_sound = 23;
  ProjectileParams params = BaseParams();
  params.flight_time = 1.0f;
  SecondStageParams burst = BaseBurst();
  burst.burst_sound_record = &kRecord;
  burst.burst_sound_table = &kTable;
  FireProjectile(Shooter(), &atk_, params, &burst, 1.0f);
  UpdateProjectiles(1.0f);
  EXPECT_EQ(attack_fakes.asked_table, &kTable);
  ASSERT_EQ(GetLiveSoundRequestCount(), 1);
  EXPECT_EQ(GetSoundRequest(0)->cueId, 23);
}

TEST_F(ProjectileTest, NoShakeWithoutACameraManager) {
  ProjectileParams params = BaseParams();
  params.flight_time = 1.0f;
  SecondStageParams burst = BaseBurst();
  // Asks for a shake. This pool has been given no camera manager, which must hold back the shake
  // but not the burst.
  burst.shake_rank_code = 2;
  Projectile* p = FireProjectile(Shooter(), &atk_, params, &burst, 1.0f);
  UpdateProjectiles(1.0f);
  EXPECT_EQ(p->phase, 1);
  EXPECT_TRUE(fakes_->shakes.empty());
}

TEST_F(ProjectileTest, ABurstAtTheWallFacesTheSurface) {
  ProjectileParams params = BaseParams();
  params.position = {3095, 100, 0, 1};
  SecondStageParams burst = BaseBurst();
  burst.effect_id = 9;
  Projectile* p = FireProjectile(Shooter(), &atk_, params, &burst, 1.0f);
  UpdateProjectiles(1.0f);
  ASSERT_EQ(p->phase, 1);
  // The first play is the flight's, recorded although its effect id was left at the default of -1.
  ASSERT_EQ(fakes_->plays.size(), 2u);
  const FakeEffectPlay& play = fakes_->plays[1];
  EXPECT_EQ(play.effect_id, 9);
  ASSERT_TRUE(play.has_rotation);
  // The wall's normal is -x.
  EXPECT_NEAR(play.rotation.x, kPi / 2, 1e-5f);
  // Yaw is atan2(x, z), so a normal of (-1, 0, 0) gives atan2(-1, 0) = -pi / 2.
  EXPECT_NEAR(play.rotation.y, -kPi / 2, 1e-5f);
  EXPECT_EQ(play.rotation.z, 0.0f);
}

// ------------------------------------------------------------------ effects

TEST_F(ProjectileTest, TheEffectFollowsTheProjectile) {
  ProjectileParams params = BaseParams();
  params.effect_id = 5;
  params.direction = {0, 0, 1, 0};
  Projectile* p = FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f);
  ASSERT_EQ(fakes_->plays.size(), 1u);
  ExpectNear(fakes_->plays[0].position, {0, 100, 0});
  EXPECT_TRUE(fakes_->plays[0].has_rotation);

  // While it runs, each step and each draw place it by a matrix.
  UpdateProjectiles(1.0f);
  DrawProjectiles();
  ASSERT_EQ(g_placed.size(), 2u);
  for (const Placed& placed : g_placed) {
    EXPECT_EQ(placed.handle, 0);
    EXPECT_EQ(placed.flag, 1);
    // Row 3 holds the position and row 2 the direction of flight. Drawing does not move the
    // projectile, so both calls give z = 10.
    ExpectNear(placed.matrix.r[3], {0, 100, 10});
    EXPECT_EQ(placed.matrix.r[3].w, 1.0f);
    ExpectNear(placed.matrix.r[2], {0, 0, 1});  // facing +z
  }

  // A finished effect plays again from where the projectile is.
  fakes_->effects_finished = true;
  DrawProjectiles();
  ASSERT_EQ(fakes_->plays.size(), 2u);
  EXPECT_EQ(fakes_->plays[1].effect_id, 5);
  ExpectNear(fakes_->plays[1].position, {0, 100, 10});
  // The draw alone restarts the effect, with no update in between, and the new handle replaces 0
  // in the record.
  EXPECT_EQ(p->effect_handle, 1);
}

// ------------------------------------------------------------------ the pool

TEST_F(ProjectileTest, ThePoolHoldsAHundredAlignedRecords) {
  ProjectileParams params = BaseParams();
  // Attacks are left out because atk_ has 20 places and this test fires 100 shots.
  params.carries_attack = false;
  for (int i = 0; i < kProjectileCount; ++i) {
    Projectile* p =
        FireProjectile(i < 50 ? Shooter() : AsFakeCharacter(&other_), &atk_, params, nullptr, 1.0f);
    ASSERT_EQ(p, GetProjectileRecord(i));
    // Checked for each record and not just the first, since in one block a record size that is not
    // a multiple of 16 would misalign the records after it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << i;
    for (const Float4* v : {&p->position, &p->rotation, &p->velocity, &p->attack.attack_vector,
                            &p->shape.segment_start, &p->shape.turn_rates, &p->second_stage.segment_end}) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 16, 0u) << i;
    }
  }
  EXPECT_EQ(GetProjectileCount(), 100);
  EXPECT_EQ(FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f), nullptr) << "the 101st";
  EXPECT_EQ(GetProjectileCount(), 100);

  // Ended records free their places; the count follows at the next update.
  EndProjectilesOfOwner(Shooter());
  EXPECT_EQ(GetProjectileCount(), 100);
  UpdateProjectiles(1.0f);
  EXPECT_EQ(GetProjectileCount(), 50);
  // The launch takes the lowest free record and, unlike an ending, shows in the count without
  // waiting for an update.
  EXPECT_EQ(FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f), GetProjectileRecord(0));
  EXPECT_EQ(GetProjectileCount(), 51);
}

TEST_F(ProjectileTest, ResettingTheOwnersAttackControllerEndsItsProjectilesAtOnce) {
  ProjectileParams params = BaseParams();
  params.effect_id = 5;
  Projectile* a = FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f);
  Projectile* theirs = FireProjectile(AsFakeCharacter(&other_), &other_atk_, params, nullptr, 1.0f);
  // Fired after theirs, so the shooter's effects have handles 0 and 2 and the other owner's has 1.
  // The list of stopped handles then shows whose projectiles were ended.
  Projectile* b = FireProjectile(Shooter(), &atk_, params, nullptr, 1.0f);
  CAtkObj* attack_a = a->attack_object;
  ASSERT_NE(attack_a, nullptr);

  // No update runs between the reset and the checks: the projectiles have to be ended by the time
  // Reset returns, before a new attack can take a place they still point to.
  atk_.Reset(false);
  for (Projectile* mine : {a, b}) {
    EXPECT_FALSE(mine->active);
    EXPECT_EQ(mine->attack_object, nullptr);
    EXPECT_EQ(mine->effect_handle, -1);
  }
  EXPECT_FALSE(attack_a->IsActive());
  EXPECT_EQ(fakes_->stopped, (std::vector<int>{0, 2}));
  EXPECT_TRUE(theirs->active);
  ASSERT_NE(theirs->attack_object, nullptr);
  EXPECT_TRUE(theirs->attack_object->IsActive());
  EXPECT_EQ(LiveAttacks(other_atk_), 1);
}

TEST_F(ProjectileTest, ReleasingAControllerLeavesNothingPointingIntoItsPool) {
  // A target that recorded the attacks of both controllers.
  CDamageCtrl target;
  target.Create(64, nullptr, 0);
  Projectile* mine = FireProjectile(Shooter(), &atk_, BaseParams(), nullptr, 1.0f);
  // Fired with no owner character but through the same controller. Matching by owner would miss
  // it, so the release has to find it by its controller.
  Projectile* ownerless = FireProjectile(nullptr, &atk_, BaseParams(), nullptr, 1.0f);
  Projectile* theirs = FireProjectile(AsFakeCharacter(&other_), &other_atk_, BaseParams(), nullptr, 1.0f);
  for (Projectile* p : {mine, ownerless, theirs}) {
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->attack_object, nullptr);
    ASSERT_GE(target.Add(p->attack_object), 0);
  }
  CAtkObj* const old_pool = atk_.GetPoolEntry(0);

  atk_.Release();
  for (Projectile* p : {mine, ownerless}) {
    EXPECT_FALSE(p->active);
    EXPECT_EQ(p->attack_object, nullptr);
  }
  EXPECT_TRUE(theirs->active);
  // The release also takes its attacks out of the target's list, so of the three recorded just the
  // other controller's is left.
  EXPECT_EQ(target.GetCount(), 1);
  EXPECT_GE(target.IndexOf(theirs->attack_object), 0);

  // The next pool takes the same memory: an attack spawned in it is the
  // new controller's alone, whatever the old projectiles would have done.
  atk_.Create(20);
  atk_.SetOwner(&shooter_);
  atk_.SetOwnerCharacter(Shooter());
  // The rest depends on this: a pointer left over from the old pool could reach the new attack
  // just because the address is the same.
  ASSERT_EQ(atk_.GetPoolEntry(0), old_pool);
  AttackDesc desc;
  desc.Clear();
  desc.lifetime = 100.0f;
  CAtkObj* fresh = nullptr;
  ASSERT_TRUE(atk_.Spawn(desc, &fresh));
  EXPECT_EQ(target.IndexOf(fresh), -1);
  // 40 steps outlast the flight time of 30, so an old projectile still running would time out in
  // this loop and could end the attack now in its place.
  for (int i = 0; i < 40; ++i) UpdateProjectiles(1.0f);
  target.PostUpdateAll();
  EXPECT_TRUE(fresh->IsActive());
  target.Release();
}

TEST_F(ProjectileTest, ReleasingGivesTheBlockBackAndEveryCallWithoutABlockDoesNothing) {
  int manager_token = 0;
  FireProjectile(Shooter(), &atk_, BaseParams(), nullptr, 1.0f);
  ReleaseProjectilePool();
  // The baseline is taken after a pool with a live projectile is released. Creating and releasing
  // another has to come back to exactly this number.
  const int32_t free_without_pool = GetMemoryMapPool(2)->FreeSpace();
  CreateProjectilePool();
  EXPECT_LT(GetMemoryMapPool(2)->FreeSpace(), free_without_pool);
  ReleaseProjectilePool();
  EXPECT_EQ(GetMemoryMapPool(2)->FreeSpace(), free_without_pool);

  // Released, and forgotten after a reset: every call does nothing.
  const int32_t serial = atk_.GetAttackSerial();
  for (bool forgotten : {false, true}) {
    SCOPED_TRACE(forgotten ? "after a reset" : "after a release");
    if (forgotten) {
      // The second round makes a pool and then forgets it, so the same calls meet the other way of
      // having no block.
      CreateProjectilePool();
      ResetProjectilePool();
    }
    EXPECT_EQ(GetProjectileRecord(0), nullptr);
    EXPECT_EQ(FireProjectile(Shooter(), &atk_, BaseParams(), nullptr, 1.0f), nullptr);
    EXPECT_EQ(LaunchProjectileFromAttack(Shooter(), &atk_, AttackEntryWriter(180).data(),
                                         AttackEntryWriter(56).data(), {}, {1, 0, 0, 0}, nullptr, nullptr, 0,
                                         1.0f, -1, 0.0f),
              nullptr);
    SetProjectilesField(nullptr);
    SetProjectilesCameraManager(reinterpret_cast<CameraManager*>(&manager_token));
    UpdateProjectiles(1.0f);
    DrawProjectiles();
    CountProjectileHits(nullptr);
    EndProjectilesOfOwner(Shooter());
    EXPECT_EQ(GetProjectileCount(), 0);
    EXPECT_EQ(atk_.GetAttackSerial(), serial) << "no attack spawned";
  }
  CreateProjectilePool();  // for TearDown's release
}

// ------------------------------------------------------------ attack data

TEST_F(ProjectileTest, LaunchFromAttackDataReadsEveryFieldFromItsOffset) {
  static const SoundEntry kHitRecord{{}, 1}, kBurstRecord{{}, 2};
  static const GroundSoundTable kHitTable{}, kBurstTable{};
  // The keys are the references written further down as offset x 16: 0xac gives 0xAC0, 0xb0 gives
  // 0xB00, 0x80 gives 0x800 and 0x84 gives 0x840. The fill functions resolve them through the fake
  // hooks.
  fakes_->sound_records = {{0xAC0, &kHitRecord}, {0x800, &kBurstRecord}};
  fakes_->sound_tables = {{0xB00, &kHitTable}, {0x840, &kBurstTable}};

  // These values index the writers array below, so the order of the two has to match.
  enum Entry { kShot, kShape, kBurst };
  enum Kind { kInt, kFloat, kFlag, kRef };
  // One row ties a word of an entry to the parameter it must end up in. read returns that as a
  // double, which holds 32-bit ints and floats exactly, so the values can be compared for
  // equality.
  struct Field {
    const char* name;
    Entry entry;
    size_t offset;
    Kind kind;
    std::function<double(const ProjectileParams&, const SecondStageParams&)> read;
  };
  using P = const ProjectileParams&;
  using S = const SecondStageParams&;
  // Pointers go through the same double. It is exact up to 2^53, which covers user addresses on
  // the usual 64-bit platforms.
  const auto ptr = [](const void* p) { return static_cast<double>(reinterpret_cast<uintptr_t>(p)); };
  const Field fields[] = {
      {"effectId", kShot, 0x14, kInt, [](P p, S) { return p.effect_id; }},
      {"flightTime", kShot, 0x10, kFloat, [](P p, S) { return p.flight_time; }},
      {"hitLimit", kShot, 0x3c, kInt, [](P p, S) { return p.hit_limit; }},
      {"rearmInterval", kShot, 0x40, kFloat, [](P p, S) { return p.rearm_interval; }},
      {"basePower", kShot, 0x44, kInt, [](P p, S) { return p.base_power; }},
      {"pierce", kShot, 0x48, kFlag, [](P p, S) { return p.pierce; }},
      {"powerBMax", kShot, 0x4c, kFlag, [](P p, S) { return p.power_b_max; }},
      {"powerCMax", kShot, 0x50, kFlag, [](P p, S) { return p.power_c_max; }},
      {"attackWord2", kShot, 0x54, kInt, [](P p, S) { return p.attack_word2; }},
      {"attackByte", kShot, 0x58, kFlag, [](P p, S) { return p.attack_byte; }},
      {"attackVector.x", kShot, 0x5c, kFloat, [](P p, S) { return p.attack_vector.x; }},
      {"attackVector.y", kShot, 0x60, kFloat, [](P p, S) { return p.attack_vector.y; }},
      {"attackVector.z", kShot, 0x64, kFloat, [](P p, S) { return p.attack_vector.z; }},
      {"attackFloat", kShot, 0x68, kFloat, [](P p, S) { return p.attack_float; }},
      {"attackWord4", kShot, 0x6c, kInt, [](P p, S) { return p.attack_word4; }},
      {"attackWord5", kShot, 0x78, kInt, [](P p, S) { return p.attack_word5; }},
      {"attackWord6", kShot, 0x7c, kInt, [](P p, S) { return p.attack_word6; }},
      {"rankCode", kShot, 0x80, kInt, [](P p, S) { return p.rank_code; }},
      {"speedCode", kShot, 0x84, kFloat, [](P p, S) { return p.speed_code; }},
      {"turnRates.x", kShot, 0x88, kFloat, [](P p, S) { return p.turn_rates.x; }},
      {"turnRates.y", kShot, 0x8c, kFloat, [](P p, S) { return p.turn_rates.y; }},
      {"turnRates.z", kShot, 0x90, kFloat, [](P p, S) { return p.turn_rates.z; }},
      {"coneDegrees", kShot, 0x94, kInt, [](P p, S) { return p.cone_degrees; }},
      {"preference", kShot, 0x98, kInt, [](P p, S) { return p.preference; }},
      {"hitSoundRecord", kShot, 0xac, kRef, [=](P p, S) { return ptr(p.hit_sound_record); }},
      {"hitSoundTable", kShot, 0xb0, kRef, [=](P p, S) { return ptr(p.hit_sound_table); }},
      {"shapeMode", kShape, 0x0c, kInt, [](P p, S) { return p.shape_mode; }},
      {"radius", kShape, 0x10, kFloat, [](P p, S) { return p.radius; }},
      {"gravity", kShape, 0x14, kFlag, [](P p, S) { return p.gravity; }},
      {"endOnContact", kShape, 0x18, kFlag, [](P p, S) { return p.end_on_contact; }},
      {"carriesAttack", kShape, 0x1c, kFlag, [](P p, S) { return p.carries_attack; }},
      {"segmentStart.x", kShape, 0x20, kFloat, [](P p, S) { return p.segment_start.x; }},
      {"segmentStart.y", kShape, 0x24, kFloat, [](P p, S) { return p.segment_start.y; }},
      {"segmentStart.z", kShape, 0x28, kFloat, [](P p, S) { return p.segment_start.z; }},
      {"segmentEnd.x", kShape, 0x2c, kFloat, [](P p, S) { return p.segment_end.x; }},
      {"segmentEnd.y", kShape, 0x30, kFloat, [](P p, S) { return p.segment_end.y; }},
      {"segmentEnd.z", kShape, 0x34, kFloat, [](P p, S) { return p.segment_end.z; }},
      {"burst shapeMode", kBurst, 0x0c, kInt, [](P, S s) { return s.shape_mode; }},
      {"burst effectId", kBurst, 0x10, kInt, [](P, S s) { return s.effect_id; }},
      {"burst shakeRankCode", kBurst, 0x14, kInt, [](P, S s) { return s.shake_rank_code; }},
      {"burst duration", kBurst, 0x18, kFloat, [](P, S s) { return s.duration; }},
      {"burst hitLimit", kBurst, 0x1c, kInt, [](P, S s) { return s.hit_limit; }},
      {"burst rearmInterval", kBurst, 0x20, kFloat, [](P, S s) { return s.rearm_interval; }},
      {"burst basePower", kBurst, 0x24, kInt, [](P, S s) { return s.base_power; }},
      {"burst powerBMax", kBurst, 0x28, kFlag, [](P, S s) { return s.power_b_max; }},
      {"burst powerCMax", kBurst, 0x2c, kFlag, [](P, S s) { return s.power_c_max; }},
      {"burst attackWord2", kBurst, 0x30, kInt, [](P, S s) { return s.attack_word2; }},
      {"burst attackByte", kBurst, 0x34, kFlag, [](P, S s) { return s.attack_byte; }},
      {"burst attackVector.x", kBurst, 0x38, kFloat, [](P, S s) { return s.attack_vector.x; }},
      {"burst attackVector.y", kBurst, 0x3c, kFloat, [](P, S s) { return s.attack_vector.y; }},
      {"burst attackVector.z", kBurst, 0x40, kFloat, [](P, S s) { return s.attack_vector.z; }},
      {"burst attackFloat", kBurst, 0x44, kFloat, [](P, S s) { return s.attack_float; }},
      {"burst attackWord4", kBurst, 0x48, kInt, [](P, S s) { return s.attack_word4; }},
      {"burst attackWord5", kBurst, 0x54, kInt, [](P, S s) { return s.attack_word5; }},
      {"burst attackWord6", kBurst, 0x58, kInt, [](P, S s) { return s.attack_word6; }},
      {"burst rankCode", kBurst, 0x5c, kInt, [](P, S s) { return s.rank_code; }},
      {"burst speedCode", kBurst, 0x60, kFloat, [](P, S s) { return s.speed_code; }},
      {"burst radius", kBurst, 0x64, kFloat, [](P, S s) { return s.radius; }},
      {"burst segmentStart.x", kBurst, 0x68, kFloat, [](P, S s) { return s.segment_start.x; }},
      {"burst segmentStart.y", kBurst, 0x6c, kFloat, [](P, S s) { return s.segment_start.y; }},
      {"burst segmentStart.z", kBurst, 0x70, kFloat, [](P, S s) { return s.segment_start.z; }},
      {"burst segmentEnd.x", kBurst, 0x74, kFloat, [](P, S s) { return s.segment_end.x; }},
      {"burst segmentEnd.y", kBurst, 0x78, kFloat, [](P, S s) { return s.segment_end.y; }},
      {"burst segmentEnd.z", kBurst, 0x7c, kFloat, [](P, S s) { return s.segment_end.z; }},
      {"burst burstSoundRecord", kBurst, 0x80, kRef, [=](P, S s) { return ptr(s.burst_sound_record); }},
      {"burst burstSoundTable", kBurst, 0x84, kRef, [=](P, S s) { return ptr(s.burst_sound_table); }},
  };
  // Each field gets a value of its own: the offset and the entry tell it.
  const auto value_of = [&](const Field& f) -> double {
    // The entry number keeps equal offsets apart: flightTime at 0x10 of the shot entry becomes
    // 16.5 and radius at 0x10 of the shape entry becomes 1016.5.
    const double distinct = static_cast<double>(f.offset) + 1000.0 * static_cast<int>(f.entry);
    switch (f.kind) {
      case kInt:
        return distinct;
      case kFloat:
        return distinct + 0.5;
      case kFlag:
        return 1.0;
      case kRef:
        // The offset tells the record from the table. One side of each pair is cast to const void*
        // because the two pointer types have no common type of their own.
        return ptr(f.entry == kShot
                       ? (f.offset == 0xac ? static_cast<const void*>(&kHitRecord) : &kHitTable)
                       : (f.offset == 0x80 ? static_cast<const void*>(&kBurstRecord) : &kBurstTable));
    }
    return 0.0;
  };
  AttackEntryWriter shot(kProjectileEntrySize), shape(kProjectileShapeEntrySize),
      burst(kSecondStageEntrySize);
  AttackEntryWriter* writers[] = {&shot, &shape, &burst};
  for (const Field& f : fields) {
    AttackEntryWriter& w = *writers[f.entry];
    const double distinct = static_cast<double>(f.offset) + 1000.0 * static_cast<int>(f.entry);
    switch (f.kind) {
      case kInt:
        w.Int(f.offset, static_cast<int32_t>(distinct));
        break;
      case kFloat:
        w.Float(f.offset, static_cast<float>(distinct + 0.5));
        break;
      case kFlag:
        // pierce at 0x48 is written as 0x148 and expected as 1, so the word has to be turned into
        // a bool and not copied.
        w.Int(f.offset, 0x100 + static_cast<int32_t>(f.offset));  // any non-zero word
        break;
      case kRef:
        // The references the fake resolves: 0xAC0, 0xB00, 0x800, 0x840.
        w.Int(f.offset, static_cast<int32_t>(f.offset * 16));
        break;
    }
  }

  const Float4 start{10, 20, 30, 1};
  // Of length 5, which the fill has to split into a speed of 5 and the direction (0, 0.6, 0.8).
  const Float4 velocity{0, 3, 4, 0};
  const int32_t elements[5] = {51, 52, 53, 54, 55};
  ProjectileParams params;
  SecondStageParams second;
  FillProjectileParams(&params, Shooter(), shot.data(), shape.data(), start, velocity, elements, 77, 78,
                       7.5f);
  FillSecondStageParams(&second, Shooter(), burst.data());
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.read(params, second), value_of(f));
  }
  // The vectors read from an entry carry w = 1.
  for (const Float4* v :
       {&params.attack_vector, &params.turn_rates, &params.segment_start, &params.segment_end,
        &second.attack_vector, &second.segment_start, &second.segment_end}) {
    EXPECT_EQ(v->w, 1.0f);
  }
  // And from the arguments:
  ExpectNear(params.position, Xyz(start));
  ExpectNear(params.direction, {0, 0.6f, 0.8f});
  EXPECT_FLOAT_EQ(params.speed, 5.0f);
  EXPECT_EQ(params.element_values[4], 55);
  EXPECT_EQ(params.attack_type, 77);
  EXPECT_EQ(params.attack_word7, 78);
  EXPECT_EQ(params.power_d, 7.5f);

  // Zero words are switches off, and no element values are zeros.
  FillProjectileParams(&params, Shooter(), AttackEntryWriter(180).data(), AttackEntryWriter(56).data(), start,
                       velocity, nullptr, 0, 0, 0.0f);
  // The sizes are the last offset in the table plus 4: 0xb0 + 4 = 180, 0x34 + 4 = 56 and 0x84 + 4
  // = 136. params and second still hold the first fill, so a switch that was merely skipped when
  // zero would stay on.
  FillSecondStageParams(&second, Shooter(), AttackEntryWriter(136).data());
  for (const Field& f : fields) {
    if (f.kind != kFlag && f.kind != kRef) continue;
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.read(params, second), 0.0);
  }
  // The first fill left 51 here, so a null element pointer has to write zeros and not leave the
  // array alone.
  EXPECT_EQ(params.element_values[0], 0);

  // The launch fires with them.
  Projectile* p = LaunchProjectileFromAttack(Shooter(), &atk_, shot.data(), shape.data(), start, velocity,
                                             elements, burst.data(), 77, 2.0f, 78, 7.5f);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->effect_id, 0x14);
  EXPECT_EQ(p->attack.base_power, 0x44);
  EXPECT_EQ(p->attack_word7, 78);
  EXPECT_EQ(p->power_factor, 2.0f);
  // The parameters hold degrees and the record radians: 0x8c + 0.5 is 140.5 degrees, about 2.452,
  // and the cone of 0x94 is 148 degrees, about 2.583.
  EXPECT_NEAR(p->shape.turn_rates.y, (0x8c + 0.5f) * kDegree, 1e-4f);
  EXPECT_NEAR(p->cone, 0x94 * kDegree, 1e-4f);
  ASSERT_TRUE(p->has_second_stage);
  // 2000 + 36 = 2036 can come just from the burst entry; the shot's own base power is 0x44 = 68.
  EXPECT_EQ(p->second_stage.base_power, 2000 + 0x24);
  EXPECT_EQ(p->second_stage.burst_sound_record, &kBurstRecord);
  // Without the second-stage entry there is no second stage; without the
  // first two entries nothing is fired.
  p = LaunchProjectileFromAttack(Shooter(), &atk_, shot.data(), shape.data(), start, velocity, nullptr,
                                 nullptr, 0, 1.0f, -1, 0.0f);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->has_second_stage);
  EXPECT_EQ(LaunchProjectileFromAttack(Shooter(), &atk_, nullptr, shape.data(), start, velocity, nullptr,
                                       nullptr, 0, 1.0f, -1, 0.0f),
            nullptr);
  EXPECT_EQ(LaunchProjectileFromAttack(Shooter(), &atk_, shot.data(), nullptr, start, velocity, nullptr,
                                       nullptr, 0, 1.0f, -1, 0.0f),
            nullptr);
}

TEST_F(ProjectileTest, DefaultsOfTheRecords) {
  ProjectileParams params;
  params.Reset();
  EXPECT_EQ(params.effect_id, -1);
  EXPECT_EQ(params.flight_time, 30.0f);
  EXPECT_TRUE(params.end_on_contact);
  EXPECT_TRUE(params.carries_attack);
  EXPECT_FALSE(params.gravity);
  EXPECT_EQ(params.hit_limit, 1);
  EXPECT_EQ(params.attack_float, 1.0f);
  EXPECT_EQ(params.attack_word4, -1);
  EXPECT_EQ(params.attack_word5, -1);
  EXPECT_EQ(params.attack_word6, -1);
  EXPECT_EQ(params.attack_word7, -1);
  EXPECT_EQ(params.radius, 50.0f);
  SecondStageParams second;
  second.Reset();
  EXPECT_EQ(second.effect_id, -1);
  EXPECT_EQ(second.hit_limit, 1);
  EXPECT_EQ(second.attack_float, 1.0f);
  EXPECT_EQ(second.attack_word6, -1);
  EXPECT_EQ(second.radius, 50.0f);
  // The last record of the pool, which this test has not fired, so it still has the values it was
  // created with.
  const Projectile* record = GetProjectileRecord(99);
  EXPECT_FALSE(record->IsActive());
  EXPECT_EQ(record->attack_word7, -1);
  EXPECT_EQ(record->power_factor, 1.0f);
  EXPECT_EQ(record->attack_object, nullptr);
}

}  // namespace
