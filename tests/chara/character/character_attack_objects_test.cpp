// The running attack's windows turned into attack objects of the
// character's pool: when hits fall due and how long they live, the values
// an object is spawned with, where it is placed every frame; and the
// projectile events fired into the projectile pool. Attack data comes from
// the package writer; the body is a skinned box with the bone "tip".
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "cast/attack/attack.h"
#include "cast/attack/attack_codes.h"
#include "chara/chara_model_rig.h"
#include "chara/character/character_attacks.h"
#include "chara/data/chara_data.h"
#include "projectile_pool_view.h"
#include "support/chara_package_writer.h"
#include "system/name_hash.h"

namespace {

using namespace qv::test;

// The first six constants that follow from here, up to kSpeedWindows, index the 17 record arrays
// of one attack. kMotion picks a timeline of the motion set, and kTimelineSpeeds picks a record
// array inside that timeline.
constexpr int kHitAreas = 2;
constexpr int kProjectileDefs = 3;
constexpr int kProjectileHitDefs = 4;
constexpr int kWindows = 5;
constexpr int kProjectileEvents = 6;
constexpr int kTimedEvents = 9;
constexpr int kSpeedWindows = 10;
constexpr int kMotion = 5;
constexpr int kTimelineSpeeds = 7;

// Records are arrays of 32-bit words, so a float field is stored by its bit pattern. A plain
// conversion would turn 0.5 into 0.
int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }

// The words of an attack window; frames and the interval stored at half
// value.
struct WindowPlan {
  // Copied to the spawned object, where the field-by-field test reads it back as the timeline
  // frame.
  int32_t gate = 0;
  // Stored 5 to 10 means frames 10 to 20, and the last frame counts, so the window is 11 frames
  // long. A damage rate of 10 is the full attack power, because the rate is multiplied by 0.1.
  int32_t first = 5, last = 10, hits = 1, interval = 0, damage_rate = 10;
  int32_t power_max = 0, rate_max = 0, reaction = 0, knock_in_frame = 0;
  float knock[3] = {0, 0, 0};
  float knock_damping = 0;
  int32_t pending = 0;
  int32_t effects[2] = {-1, -1};
  int32_t rank_a = 0, rank_b = 0;
  float speed_code = 0;
  // Both ends of the range are included; 0 to 0 selects the first hit area alone.
  int32_t area_first = 0, area_last = 0;
  // Condition 0 lets the window through. The gate test uses 13, which fails for this character.
  int32_t condition = 0;

  // Lays the fields out at their word positions in a 28-word record. Words not assigned stay 0,
  // while 17 and 18 are set to -1. A wrong index here would make the tests below check a different
  // field from the one they name.
  std::vector<int32_t> Words() const {
    std::vector<int32_t> w(28, 0);
    w[0] = condition;
    w[2] = gate;
    w[3] = first, w[4] = last, w[5] = hits, w[6] = interval, w[7] = damage_rate;
    w[8] = power_max, w[9] = rate_max, w[10] = reaction, w[11] = knock_in_frame;
    for (int i = 0; i < 3; ++i) w[12 + i] = Bits(knock[i]);
    w[15] = Bits(knock_damping);
    w[16] = pending;
    w[17] = w[18] = -1;
    w[19] = effects[0], w[20] = effects[1];
    w[21] = rank_a, w[22] = rank_b, w[23] = Bits(speed_code);
    w[24] = area_first, w[25] = area_last;
    return w;
  }
};

// A hit area: shape 0 sphere, 1 sector, 2 capsule; model -1 or bone 0 puts
// it at the character's middle.
struct AreaPlan {
  int32_t shape = 0;
  float radius = 3, angle = 0, second_size = 0;
  // With -1 the object stays at the character's middle even when a bone is named; the placing test
  // covers that pair.
  int32_t model = -1;
  float offset[3] = {0, 0, 0};  // a capsule's point A
  uint32_t bone = 0;
  float point_b[3] = {0, 0, 0};
  int32_t condition = 0;

  // Offset and second point are written in one loop through a comma expression: the offset fills
  // words 8 to 10 and point B words 19 to 21. The bone hash in word 11 follows directly on the
  // offset.
  std::vector<int32_t> Words() const {
    std::vector<int32_t> w(22, 0);
    w[0] = condition;
    w[3] = shape, w[4] = Bits(radius), w[5] = Bits(angle), w[6] = Bits(second_size), w[7] = model;
    for (int i = 0; i < 3; ++i) w[8 + i] = Bits(offset[i]), w[19 + i] = Bits(point_b[i]);
    w[11] = static_cast<int32_t>(bone);
    return w;
  }
};

// A projectile event at a stored frame with its definition ranges.
struct EventPlan {
  // Stored at half value like the window frames, so 5 falls due at frame 10.
  int32_t frame = 5;
  int32_t origin = 0;
  uint32_t bone = 0;
  float offset[3] = {0, 0, 0};
  int32_t full_orientation = 0;
  float direction[3] = {0, 0, 1};
  int32_t rate = 10;
  // First and last index into the projectile definitions. A first index of -1, or a range wholly
  // past the data, keeps the event from firing.
  int32_t defs[2] = {0, 0};
  // With -1 no hit definition is named, and the projectile is still fired.
  int32_t hit_defs[2] = {-1, -1};
  float flight_time = 30;

  // The loop fills the offset in words 8 to 10 and the direction in words 12 to 14; the
  // orientation switch sits between them in word 11.
  std::vector<int32_t> Words() const {
    std::vector<int32_t> w(45, 0);
    w[3] = frame;
    w[4] = Bits(flight_time);
    w[6] = origin, w[7] = static_cast<int32_t>(bone);
    for (int i = 0; i < 3; ++i) w[8 + i] = Bits(offset[i]), w[12 + i] = Bits(direction[i]);
    w[11] = full_orientation;
    w[17] = rate;
    w[28] = w[29] = -1;
    w[39] = defs[0], w[40] = defs[1], w[41] = hit_defs[0], w[42] = hit_defs[1];
    return w;
  }
};

// A build-up event (timed event kind 8) over stored frames.
std::vector<int32_t> BuildUp(int32_t first, int32_t last, float index, float rate, float add) {
  // The index is stored as a float although it selects one of five amounts. The amount added is
  // rate times the window's damage rate plus add: 2 x 12 + 1 gives 25.
  return {0, 0, 0, 8, first, last, Bits(index), Bits(rate), Bits(add)};
}

// An attack-data speed window over stored frames.
std::vector<int32_t> SpeedWindow(float speed, int32_t first, int32_t last) {
  // The speed is in word 3 here. The timeline's speed sections have another layout, with the speed
  // in word 1 and the frames in words 2 and 3, so this helper does not serve for them.
  return {0, 0, 0, Bits(speed), first, last};
}

// Records the spawns SpawnDueAttacks asks for (then spawns them) and
// answers a known attack power and critical rate.
class AttackCharacter : public CCharacter {
 public:
  // One request as it was passed in, with the motion frame at which it came.
  struct Spawn {
    int kind, window;
    float life;
    int param;
    float frame;
  };
  std::vector<Spawn> spawns;

  // The request is recorded before the base class decides, so a refused spawn is listed too. Calls
  // made directly by a test are recorded as well.
  bool SpawnAttack(int kind, int window, float life, int param, CAtkObj** out) override {
    spawns.push_back({kind, window, life, param, fMotionFrame});
    return CCharacter::SpawnAttack(kind, window, life, param, out);
  }
  // A fixed power makes the expected damage exact: 50 x 12 x 0.1 is 60 in the spawn request test.
  float GetAttackPower(int) override { return 50.0f; }
  float GetCritRate() override { return 0.25f; }
};

// Holds the package bytes, attack data and tables until the test ends, because a character built
// by Attacking keeps raw pointers into the data.
class AttackObjectTest : public CharaModelTest {
 protected:
  // The motion gives the bone "tip" a changing first channel and a constant pitch. With the pitch,
  // a direction taken from the bone can be told from one taken from the character's yaw.
  void SetUp() override {
    CharaModelTest::SetUp();
    box_ = BuildModel(SkinnedBoxPlan());
    MotionPlan plan;
    plan.frameCount = 60;
    plan.floatKeys = true;
    plan.tracks.resize(1);
    plan.tracks[0].name = HashName("tip");
    plan.tracks[0].channels[0] = {{0, 1.0f}, {60, 31.0f}};
    // A pitched tip, so that its orientation differs from the yaw.
    plan.tracks[0].channels[3] = {{0, 0.5f}, {60, 0.5f}};
    motion_ = BuildMotion(plan);
    CreateTestProjectilePool();
  }
  // Undone in the reverse order of SetUp: the projectile pool goes before the base fixture. Fired
  // projectiles hold a pointer to the character that owns them.
  void TearDown() override {
    ReleaseTestProjectilePool();
    CharaModelTest::TearDown();
  }

  // A character with a body playing the motion, attacking (step 1) with
  // the one attack of the plan's arrays; a timeline of speed sections when
  // given.
  AttackCharacter& Attacking(const std::array<RecordArrayPlan, 17>& arrays,
                             std::vector<std::vector<int32_t>> timeline_speeds = {}) {
    // Builds the body first, then the attack data, then the optional timeline. The action and step
    // are set last and put the character in the state the spawner works from.
    AttackCharacter& c = Make<AttackCharacter>();
    GiveBody(c, box_);
    c.SetMotionOnEntry(kBody, motion_, true, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
    Float4 place{10.0f, 0.0f, -4.0f, 1.0f};
    c.SetPosition(place);
    c.SetHeight(6.0f);
    AttackEntryPlan plan;
    plan.attacks = {arrays};
    // The bytes are stored before the cursor is made, so the cursor reads from the buffer the
    // fixture keeps and not from a temporary.
    Keep(BuildAttackEntry(plan));
    auto table = std::make_unique<AttackTable>();
    auto data = std::make_unique<AttackData>();
    DataCursor cursor =
        MakeDataCursor(entries_.back()->data(), static_cast<int64_t>(entries_.back()->size()));
    int32_t version = 0;
    // The entry is read front to back with one cursor: a 4-byte version, the attack table, then
    // the attack data, which needs the version. Changing the order would read the wrong bytes.
    EXPECT_TRUE(CopyAndAdvance(&version, &cursor, 4));
    EXPECT_TRUE(ReadAttackTable(&cursor, table.get()));
    EXPECT_TRUE(ReadAttackData(version, &cursor, data.get()));
    // The pointer stays valid after the move below, since moving the unique_ptr hands over
    // ownership without moving the AttackData itself.
    c.pActionData = &data->records[0];
    data_.push_back(std::move(data));
    tables_.push_back(std::move(table));
    // Without speed sections the character gets no motion set here, so just the attack's own speed
    // windows can change a hit's life.
    if (!timeline_speeds.empty()) {
      MotionSetPlan set;
      set.timelines[kMotion].arrays[kTimelineSpeeds].records = std::move(timeline_speeds);
      Keep(BuildMotionSetEntry(set));
      DataCursor m = MakeDataCursor(entries_.back()->data(), static_cast<int64_t>(entries_.back()->size()));
      EXPECT_TRUE(CopyAndAdvance(&version, &m, 4));
      EXPECT_TRUE(ReadMotionSet(version, &m, &c.motionSet));
      c.pMotionSet = &c.motionSet;
      c.pCurTimeline = &c.motionSet.timelines[kMotion];
    }
    // Action 3 with step 1 is what makes the spawner ask for objects of kind 1. Tests for other
    // kinds overwrite both values afterwards.
    c.iAction = 3;
    c.iActionStep = 1;
    return c;
  }

  // The default area is a sphere of radius 3 at the character's middle, so a test about windows
  // need not describe one.
  static std::array<RecordArrayPlan, 17> OneWindow(const WindowPlan& w, const AreaPlan& a = {}) {
    std::array<RecordArrayPlan, 17> arrays;
    arrays[kWindows].records = {w.Words()};
    arrays[kHitAreas].records = {a.Words()};
    return arrays;
  }

  // Half-frame steps of the spawner from `from` up to `to`.
  static void Run(AttackCharacter& c, float from, float to) {
    // Halves are exact in binary, so f does not drift and the tests can compare frames for
    // equality. Run(c, 9.5, 10.5) makes two steps, 9.5 to 10 and 10 to 10.5.
    for (float f = from; f < to; f += 0.5f) {
      // The previous frame must be set along with the current one: a hit due at 10 is spawned in
      // the step from 10 to 10.5, not in the one that ends at 10.
      c.fPrevMotionFrame = f;
      c.fMotionFrame = f + 0.5f;
      c.SpawnDueAttacks();
    }
  }

  // Turned a quarter about y, the world matrix following.
  static void TurnQuarter(AttackCharacter& c) {
    // The angle is a quarter turn in radians. It turns the local direction +z into world +x, which
    // is where the expected positions below come from.
    const Float4 rotation{0.0f, 1.5707964f, 0.0f, 0.0f};
    c.SetRotation(rotation);
    const Float4 scale{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix44 world;
    MakeRotationFromAngles(&world, &scale, &rotation, &c.PositionRef());
    c.SetWorldMatrix(world);
    // Needed after the world matrix is set, so that the bone matrices the tests read belong to the
    // turned character.
    c.UpdateSkeleton();
  }

  // Takes the bytes over and holds them behind a pointer, so growth of the list does not move an
  // entry that is already in use.
  void Keep(std::vector<uint8_t> bytes) {
    entries_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
  }

  CRmd* box_ = nullptr;
  CRmo* motion_ = nullptr;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> entries_;
  std::vector<std::unique_ptr<AttackData>> data_;
  std::vector<std::unique_ptr<AttackTable>> tables_;
};

// ------------------------------------------------------------ due hits

TEST_F(AttackObjectTest, HitsFallDueAcrossTheWindowAndLiveTheirShare) {
  // 3 hits over frames 10..20 (stored 5..10): each owns (21 - 10) / 3 frames
  // from its due frame; stepped in half frames, a hit is spawned half a
  // frame after it fell due.
  const float share = 11.0f / 3.0f;
  // The expected due frames and lives are written out for each hit. The life is counted in time,
  // so a change of playing speed stretches or shortens it.
  struct Case {
    const char* what;
    int32_t interval;  // stored
    float body_speed;
    std::vector<std::vector<int32_t>> attack_speeds, timeline_speeds;
    std::vector<float> due;
    std::vector<float> life;
  };
  // The first life runs from 10.5 to about 13.67. A section from frame 10 to 12 covers 1.5 frames
  // of it: at half speed these take 3, adding 1.5, and at double speed 0.75, removing 0.75. The
  // timeline section at 14 to 16 does the same to the second hit, which starts at 14.5. A stored
  // interval of 2 sets hits 4 frames apart.
  const Case cases[] = {
      {"interval 1", 1, 1.0f, {}, {}, {10, 12, 14}, {share - 0.5f, share - 0.5f, share - 0.5f}},
      {"interval 2", 2, 1.0f, {}, {}, {10, 14, 18}, {share - 0.5f, share - 0.5f, share - 0.5f}},
      {"twice the motion speed",
       2,
       2.0f,
       {},
       {},
       {10, 14, 18},
       {(share - 0.5f) / 2, (share - 0.5f) / 2, (share - 0.5f) / 2}},
      // Frames 10..12 at half speed inside the first hit's life (from 10.5).
      {"a slow attack section",
       2,
       1.0f,
       {SpeedWindow(0.5f, 5, 6)},
       {},
       {10, 14, 18},
       {share - 0.5f + 1.5f, share - 0.5f, share - 0.5f}},
      {"a slow timeline section",
       2,
       1.0f,
       {},
       {{0, Bits(0.5f), 7, 8}},
       {10, 14, 18},
       {share - 0.5f, share - 0.5f + 1.5f, share - 0.5f}},
      {"a fast section shortens the life",
       2,
       1.0f,
       {SpeedWindow(2.0f, 5, 6)},
       {},
       {10, 14, 18},
       {share - 0.5f - 0.75f, share - 0.5f, share - 0.5f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WindowPlan w;
    w.hits = 3;
    w.interval = k.interval;
    std::array<RecordArrayPlan, 17> arrays = OneWindow(w);
    arrays[kSpeedWindows].records = k.attack_speeds;
    AttackCharacter& c = Attacking(arrays, k.timeline_speeds);
    // The motion speed divides the life and leaves the due frames alone, since Run moves the
    // motion clock by itself.
    c.SetMotionSpeed(k.body_speed, kBody);
    // Runs well past the window's last frame, 20, so a hit spawned twice or too late would change
    // the count.
    Run(c, 0.0f, 40.0f);
    // Asserted rather than expected, because the loop below indexes the spawns by the expected
    // count.
    ASSERT_EQ(c.spawns.size(), k.due.size());
    for (size_t j = 0; j < k.due.size(); ++j) {
      EXPECT_EQ(c.spawns[j].frame, k.due[j] + 0.5f) << j;
      EXPECT_NEAR(c.spawns[j].life, k.life[j], 1e-4f) << j;
      EXPECT_EQ(c.spawns[j].kind, 1);
      EXPECT_EQ(c.spawns[j].window, 0);
      EXPECT_EQ(c.spawns[j].param, -1);
    }
  }
}

// The kind passed to the spawn comes from the action and its step: in action 3, step 1 gives 1,
// step 4 gives 4 and step 6 gives 0; in action 8, step 4 gives 6 and step 2 gives 0.
TEST_F(AttackObjectTest, KindsClocksAndShortLives) {
  struct Case {
    const char* what;
    int action, step;
    int32_t hits;
    int expected_kind;
    size_t spawns;
    float life;
  };
  // A single hit owns 21 - 10 = 11 frames and loses the half frame that has passed. Twelve hits
  // own 11 / 12, about 0.92, less 0.5, which is raised to the minimum of 1. In the rows without
  // spawns the kind and life are not compared.
  const Case cases[] = {
      {"attack step 4", 3, 4, 1, 4, 1, 11.0f - 0.5f},
      {"attack step 6 has kind 0", 3, 6, 1, 0, 1, 10.5f},
      {"link special step 4 runs on the step clock", 8, 4, 1, 6, 1, 10.5f},
      {"link special step 2", 8, 2, 1, 0, 1, 10.5f},
      // 12 hits all due at 10 own under a frame each: raised to 1.
      {"a life below one frame", 3, 1, 12, 1, 12, 1.0f},
      {"no hits", 3, 1, 0, 0, 0, 0.0f},
      {"a negative hit count", 3, 1, -2, 0, 0, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    WindowPlan w;
    w.hits = k.hits;
    AttackCharacter& c = Attacking(OneWindow(w));
    c.iAction = k.action;
    c.iActionStep = k.step;
    for (float f = 0.0f; f < 30.0f; f += 0.5f) {
      // The motion clock stands still in the link special; the step clock
      // runs.
      if (k.action == 8) {
        // The motion frames are not touched in this branch, so a spawner reading the wrong clock
        // would find no hit due.
        c.fPrevActionStepTime = f;
        c.fActionStepTime = f + 0.5f;
      } else {
        c.fPrevMotionFrame = f;
        c.fMotionFrame = f + 0.5f;
      }
      c.SpawnDueAttacks();
    }
    ASSERT_EQ(c.spawns.size(), k.spawns);
    for (const AttackCharacter::Spawn& s : c.spawns) {
      EXPECT_EQ(s.kind, k.expected_kind);
      EXPECT_NEAR(s.life, k.life, 1e-4f);
    }
  }
}

// A hit needs both a window whose condition holds and at least one usable hit area in the window's
// range.
TEST_F(AttackObjectTest, WindowsNeedTheirGateConditionsAndAHitArea) {
  struct Case {
    const char* what;
    WindowPlan w;
    AreaPlan a;
    size_t spawns;
  };
  WindowPlan failing_condition;
  failing_condition.condition = 13;  // the attack input held: not here
  WindowPlan no_area_range;
  no_area_range.area_first = 1, no_area_range.area_last = 5;  // only area 0 exists
  WindowPlan wide_range;
  // The range reaches past both ends of the data. Indices without an area are passed over, and
  // area 0 still gives one object.
  wide_range.area_first = -3, wide_range.area_last = 40;
  AreaPlan failing_area;
  failing_area.condition = 13;
  const Case cases[] = {
      {"a plain window", {}, {}, 1},
      {"a window whose condition fails", failing_condition, {}, 0},
      {"a range past the hit areas", no_area_range, {}, 0},
      {"a range wider than the hit areas", wide_range, {}, 1},
      {"a hit area whose condition fails", {}, failing_area, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AttackCharacter& c = Attacking(OneWindow(k.w, k.a));
    Run(c, 0.0f, 30.0f);
    EXPECT_EQ(c.spawns.size(), k.spawns);
  }
}

TEST_F(AttackObjectTest, WindowsBeyondTheObjectPlacesAreNotSpawned) {
  std::array<RecordArrayPlan, 17> arrays = OneWindow(WindowPlan{});
  // Replaces the single window with 70 equal ones, more than the 64 object places.
  arrays[kWindows].records.assign(70, WindowPlan{}.Words());
  AttackCharacter& c = Attacking(arrays);
  // The hits fall due at 10, so just the second of the two steps spawns and each window asks once.
  Run(c, 9.5f, 10.5f);
  ASSERT_EQ(c.spawns.size(), 64u);
  EXPECT_EQ(c.spawns.back().window, 63);
  // Window 64 exists in the data, so the refusal comes from the limit on object places and not
  // from a missing record.
  EXPECT_FALSE(c.SpawnAttack(1, 64, 5.0f, -1, nullptr));
}

// ------------------------------------------------------- spawn request

TEST_F(AttackObjectTest, TheSpawnRequestFieldByField) {
  // Degrees to radians; the sector's angle is stored in degrees and handed to the object in
  // radians.
  const float rad = 0.017453292f;
  WindowPlan base;
  base.gate = 7;
  base.hits = 4;
  // Used three times below: as the factor in the power, in the build-up amounts, and as the second
  // argument of the rank and speed conversions.
  base.damage_rate = 12;
  base.reaction = 3;
  base.knock[0] = 1, base.knock[1] = 2, base.knock[2] = 3;
  base.knock_damping = 0.75f;
  base.pending = 9;
  base.effects[0] = 21, base.effects[1] = 22;
  base.rank_a = 1, base.rank_b = 3;
  base.speed_code = 65536.0f;
  struct Case {
    const char* what;
    WindowPlan w;
    AreaPlan a;
    float count_up;
    int shape;
    float size_b, height, power_b, power_c;
    int flags;
    uint8_t knock_byte;
    bool segments;
  };
  WindowPlan overrides = base;
  // The two maximum switches replace the second and third power values with 9999 while the first
  // keeps its 60. The knock switch appears as the object's attack byte.
  overrides.power_max = 1, overrides.rate_max = 1, overrides.knock_in_frame = 1;
  AreaPlan sphere;
  AreaPlan sector;
  // For a sector the angle becomes the second size and the second size becomes the height.
  sector.shape = 1, sector.angle = 90.0f, sector.second_size = 8.0f;
  AreaPlan capsule;
  // Given the same angle and second size as the sector, yet the capsule row expects 0 and the
  // radius 3, which shows that a capsule does not use them.
  capsule.shape = 2, capsule.angle = 90.0f, capsule.second_size = 8.0f;
  capsule.offset[0] = 1, capsule.offset[1] = 2, capsule.offset[2] = 3;
  capsule.point_b[0] = 4, capsule.point_b[1] = 5, capsule.point_b[2] = 6;
  // power = 50 x 12 x 0.1
  const Case cases[] = {
      {"sphere", base, sphere, 210.0f, kShapeSphere, 0.0f, 3.0f, 60.0f, 12.0f, 0, 0, false},
      {"sector", base, sector, 211.0f, kShapeCylinderSector, 90.0f * rad, 8.0f, 60.0f, 12.0f, 1, 0, false},
      {"capsule", base, capsule, 0.0f, kShapeCapsule, 0.0f, 3.0f, 60.0f, 12.0f, 0, 0, true},
      {"overrides", overrides, sphere, 0.0f, kShapeSphere, 0.0f, 3.0f, 9999.0f, 9999.0f, 0, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::array<RecordArrayPlan, 17> arrays = OneWindow(k.w, k.a);
    // Build-ups covering frame 10: amount 1 gets 2 x 12 + 1, an index out
    // of range adds nothing.
    arrays[kTimedEvents].records = {BuildUp(5, 6, 1.0f, 2.0f, 1.0f), BuildUp(0, -1, 7.0f, 1.0f, 1.0f),
                                    BuildUp(0, -1, -1.0f, 1.0f, 1.0f), BuildUp(0, -1, 4.0f, 0.5f, 0.0f)};
    AttackCharacter& c = Attacking(arrays);
    // The rows pair a count-up time of 210 with flags 0 and one of 211 with flags 1.
    c.fCountUpTime = k.count_up;
    // Places the motion inside the first build-up, whose stored frames 5 to 6 begin at frame 10.
    c.fMotionFrame = 10.0f;
    CAtkObj* object = nullptr;
    // Called directly, so no hit has to be due: kind 2, window 0, a life of 7.5 frames and a
    // parameter of 42 that comes back as attack word 7.
    ASSERT_TRUE(c.SpawnAttack(2, 0, 7.5f, 42, &object));
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsActive());
    EXPECT_EQ(object->GetShapeKind(), k.shape);
    EXPECT_EQ(object->GetRadius(), 3.0f);
    EXPECT_NEAR(object->GetSizeB(), k.size_b, 1e-6f);
    EXPECT_EQ(object->GetHeight(), k.height);
    EXPECT_EQ(object->GetAttackType(), 2);
    EXPECT_EQ(object->GetAttackWord1(), -1);
    EXPECT_EQ(object->GetAttackWord2(), 3);
    EXPECT_EQ(object->GetAttackWord3(), -1);
    EXPECT_EQ(object->GetHitMode(), 2);
    EXPECT_EQ(object->GetAttackFlags(), k.flags);
    EXPECT_NEAR(object->GetPower(), 60.0f, 1e-4f);
    EXPECT_NEAR(object->GetPowerB(), k.power_b, 1e-4f);
    EXPECT_EQ(object->GetPowerC(), k.power_c);
    EXPECT_EQ(object->GetPowerD(), 0.25f);
    const int32_t build_ups[5] = {0, 25, 0, 0, 6};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(object->GetElementValues()[n], build_ups[n]) << n;
    EXPECT_EQ(object->GetAttackVector().x, 1.0f);
    EXPECT_EQ(object->GetAttackVector().y, 2.0f);
    EXPECT_EQ(object->GetAttackVector().z, 3.0f);
    EXPECT_EQ(object->GetAttackVector().w, 0.0f);
    EXPECT_EQ(object->GetAttackFloat(), 0.75f);
    EXPECT_EQ(object->GetAttackByte(), k.knock_byte);
    EXPECT_EQ(object->GetAttackWord4(), 9);
    EXPECT_EQ(object->GetGaugeValue(), 0.0f);
    EXPECT_EQ(object->GetLifetime(), 7.5f);
    EXPECT_EQ(object->GetAttackFloats()[0], ConvertRankCode(1, 12.0f));
    EXPECT_EQ(object->GetAttackFloats()[1], ConvertRankCode(3, 12.0f));
    EXPECT_EQ(object->GetAttackFloats()[2], ConvertSpeedCode(65536.0f, 12.0f));
    EXPECT_EQ(object->GetAttackFloats()[0], 3.0f);
    EXPECT_EQ(object->GetRemainingHits(), 4u);
    EXPECT_EQ(object->GetAttackWord5(), 21);
    EXPECT_EQ(object->GetAttackWord6(), 22);
    EXPECT_EQ(object->GetAttackWord7(), 42);
    EXPECT_EQ(object->GetTimelineFrame(), 7);
    // The object refers to the character's own record, not to a copy.
    EXPECT_EQ(object->GetActionRecord(), c.pActionData);
    EXPECT_EQ(object->GetLocalSegment(0).x, k.segments ? 1.0f : 0.0f);
    EXPECT_EQ(object->GetLocalSegment(0).z, k.segments ? 3.0f : 0.0f);
    EXPECT_EQ(object->GetLocalSegment(1).y, k.segments ? 5.0f : 0.0f);
  }
}

TEST_F(AttackObjectTest, NothingSpawnsWithoutDataWindowOrHitArea) {
  WindowPlan no_area;
  no_area.area_first = 3, no_area.area_last = 3;
  AttackCharacter& c = Attacking(OneWindow(no_area));
  // Starts as a non-null value so that the check for null below proves the failed call wrote to
  // it. The pointer is never followed.
  CAtkObj* object = reinterpret_cast<CAtkObj*>(&c);
  EXPECT_FALSE(c.SpawnAttack(1, 0, 5.0f, -1, &object));
  EXPECT_EQ(object, nullptr);
  // The data holds one window, so 1 is the first index past the end and -1 the one before the
  // start.
  EXPECT_FALSE(c.SpawnAttack(1, 1, 5.0f, -1, nullptr));
  EXPECT_FALSE(c.SpawnAttack(1, -1, 5.0f, -1, nullptr));
  c.pActionData = nullptr;
  EXPECT_FALSE(c.SpawnAttack(1, 0, 5.0f, -1, nullptr));
}

// ------------------------------------------------------------- placing

TEST_F(AttackObjectTest, ObjectsFollowTheirBoneOrTheMiddle) {
  struct Case {
    const char* what;
    AreaPlan a;
    bool on_tip;  // else at the middle
    bool placed;  // else left where it was
    bool offset;  // the offset turned by the character's rotation added
  };
  AreaPlan middle;
  middle.offset[2] = 2.0f;
  AreaPlan tip = middle;
  tip.model = 0, tip.bone = HashName("tip");
  AreaPlan tip_capsule = tip;
  tip_capsule.shape = 2;
  AreaPlan no_model = tip;
  no_model.model = -1;
  AreaPlan missing_bone = tip;
  missing_bone.bone = HashName("tail");
  const Case cases[] = {
      {"no model word: the middle", no_model, false, true, true},
      {"no bone: the middle", middle, false, true, true},
      {"on the bone", tip, true, true, true},
      {"a capsule takes no offset", tip_capsule, true, true, false},
      {"a bone no model has", missing_bone, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AttackCharacter& c = Attacking(OneWindow(WindowPlan{}, k.a));
    TurnQuarter(c);
    c.fMotionFrame = 10.0f;
    CAtkObj* object = nullptr;
    ASSERT_TRUE(c.SpawnAttack(1, 0, 30.0f, -1, &object));
    // Entered by hand, because a direct call of SpawnAttack is used here instead of
    // SpawnDueAttacks, and PlaceAttackObjects goes through this list.
    c.iAttackObjects[0] = object;
    // A place far from the character, so an object left alone cannot be mistaken for one that was
    // placed.
    object->PlaceAt(Float4{-50.0f, -50.0f, -50.0f, 1.0f});
    c.PlaceAttackObjects();
    Float4 expected{-50.0f, -50.0f, -50.0f, 1.0f};
    if (k.placed) {
      if (k.on_tip) {
        Matrix44 m;
        c.GetBoneWorldMatrix(&m, kBody, c.FindBodyBone(HashName("tip")));
        // The fourth row of the matrix holds the translation.
        expected = m.r[3];
        // The tip lies off the character's own place.
        ASSERT_GT(std::fabs(expected.x - 10.0f) + std::fabs(expected.z + 4.0f), 0.5f);
      } else {
        // The middle is the character's position raised by half its height: 6 / 2 = 3.
        expected = Float4{10.0f, 3.0f, -4.0f, 1.0f};
      }
      // (0, 0, 2) turned a quarter about y points along +x.
      if (k.offset) expected.x += 2.0f;
    }
    EXPECT_NEAR(object->PositionRef().x, expected.x, 1e-4f);
    EXPECT_NEAR(object->PositionRef().y, expected.y, 1e-4f);
    EXPECT_NEAR(object->PositionRef().z, expected.z, 1e-4f);
    if (k.placed) {
      // The object takes the character's yaw even when it sits on the pitched bone.
      EXPECT_NEAR(object->RotationRef().y, 1.5707964f, 1e-6f);
    }
    // A missing bone skips the placing but does not drop the object from the list.
    EXPECT_EQ(c.iAttackObjects[0], object);
  }
}

TEST_F(AttackObjectTest, AnEndedObjectIsForgotten) {
  AttackCharacter& c = Attacking(OneWindow(WindowPlan{}));
  CAtkObj* object = nullptr;
  ASSERT_TRUE(c.SpawnAttack(1, 0, 30.0f, -1, &object));
  c.iAttackObjects[0] = object;
  // Ends the object without telling the character, whose list still holds the pointer until the
  // next placing pass.
  object->SetActive(false);
  const Float4 before = object->PositionRef();
  c.PlaceAttackObjects();
  EXPECT_EQ(c.iAttackObjects[0], nullptr);
  EXPECT_EQ(object->PositionRef().y, before.y);
}

TEST_F(AttackObjectTest, SpawnedHitsReachThePoolAndItsObjectPlaces) {
  WindowPlan w;
  w.hits = 2;
  // Stored 2 is 4 frames, so the two hits fall due at 10 and 14.
  w.interval = 2;
  AttackCharacter& c = Attacking(OneWindow(w));
  Run(c, 9.5f, 10.5f);
  ASSERT_NE(c.iAttackObjects[0], nullptr);
  CAtkObj* first = c.iAttackObjects[0];
  EXPECT_EQ(first->GetController(), &c.atkCtrl);
  // The step from 14 to 14.5 spawns the second hit of the same window, which takes over list entry
  // 0.
  Run(c, 10.5f, 15.0f);
  ASSERT_NE(c.iAttackObjects[0], nullptr);
  EXPECT_NE(c.iAttackObjects[0], first);
  // Losing its entry in the list does not end the first object; it remains active in the pool.
  EXPECT_TRUE(first->IsActive());
}

// ---------------------------------------------------------- projectiles

class ProjectileTest : public AttackObjectTest {
 protected:
  // The attack's arrays with the events, one definition (no gravity) and
  // one hit definition.
  static std::array<RecordArrayPlan, 17> Events(std::vector<EventPlan> events) {
    // The single definitions are all zero words, so definition index 0 is the one valid choice for
    // an event.
    std::array<RecordArrayPlan, 17> arrays;
    for (const EventPlan& e : events) arrays[kProjectileEvents].records.push_back(e.Words());
    arrays[kProjectileDefs].records = {std::vector<int32_t>(14, 0)};
    arrays[kProjectileHitDefs].records = {std::vector<int32_t>(34, 0)};
    return arrays;
  }
  static int Active() { return CountActiveProjectiles(); }
};

TEST_F(ProjectileTest, OneProjectilePerDueEvent) {
  EventPlan at10;
  EventPlan at12;
  at12.frame = 6;
  EventPlan no_defs;
  // The range becomes -1 to 0. Although index 0 exists, the event does not fire.
  no_defs.defs[0] = -1;
  EventPlan defs_past_the_data;
  defs_past_the_data.defs[0] = 3, defs_past_the_data.defs[1] = 9;
  AttackCharacter& c = Attacking(Events({at10, at12, no_defs, defs_past_the_data}));
  struct Step {
    float a, b;
    int active;
  };
  // An event at frame 10 fires in the step that starts at 10, not in the one that ends there. This
  // way neighbouring steps share a border without firing twice or missing it.
  const Step steps[] = {{9.0f, 9.5f, 0},   {9.5f, 10.0f, 0},  {10.0f, 10.5f, 1},
                        {10.5f, 12.0f, 1}, {12.0f, 12.5f, 2}, {12.5f, 20.0f, 2}};
  for (const Step& s : steps) {
    c.fPrevMotionFrame = s.a;
    c.fMotionFrame = s.b;
    c.FireDueProjectiles();
    EXPECT_EQ(Active(), s.active) << s.a;
  }
  // Events 2 and 3 exist but have no usable definition; 9 is past the four events.
  EXPECT_FALSE(c.FireProjectile(2, -1));
  EXPECT_FALSE(c.FireProjectile(3, -1));
  EXPECT_FALSE(c.FireProjectile(9, -1));
}

TEST_F(ProjectileTest, OriginAndDirectionFollowTheBoneOrTheYaw) {
  struct Case {
    const char* what;
    uint32_t bone;
    int32_t full_orientation;
    bool fired;
  };
  const Case cases[] = {
      {"no bone: position and yaw", 0, 0, true},
      {"on the bone, yaw direction", HashName("tip"), 0, true},
      {"on the bone, the bone's direction", HashName("tip"), 1, true},
      {"a bone no model has", HashName("tail"), 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new pool for each case, so the first active projectile found below is the one just fired.
    ReleaseTestProjectilePool();
    CreateTestProjectilePool();
    EventPlan e;
    e.bone = k.bone;
    e.full_orientation = k.full_orientation;
    e.offset[2] = 2.0f;
    e.direction[0] = 0, e.direction[1] = 0, e.direction[2] = 1;
    AttackCharacter& c = Attacking(Events({e}));
    TurnQuarter(c);
    // The event is fired by index, without regard to its frame. The second argument comes back as
    // attack word 7.
    EXPECT_EQ(c.FireProjectile(0, 5), k.fired);
    ASSERT_EQ(Active(), k.fired ? 1 : 0);
    if (!k.fired) continue;
    FiredProjectile fired{};
    ASSERT_TRUE(FirstActiveProjectile(&fired));
    const FiredProjectile* p = &fired;
    // The offset starts from the character's position itself, (10, 0, -4), and not from the middle
    // as it does for attack objects.
    Float4 origin{12.0f, 0.0f, -4.0f, 0.0f};  // (0, 0, 2) turned a quarter: +x
    Float4 direction{1.0f, 0.0f, 0.0f, 0.0f};
    if (k.bone != 0) {
      Matrix44 m;
      c.GetBoneWorldMatrix(&m, kBody, c.FindBodyBone(HashName("tip")));
      // On a bone the offset is turned by the bone's full matrix: 2 along local z is twice its
      // third row, added to the translation. This holds even when the direction follows the yaw.
      origin = {m.r[3].x + 2 * m.r[2].x, m.r[3].y + 2 * m.r[2].y, m.r[3].z + 2 * m.r[2].z, 0.0f};
      if (k.full_orientation != 0) {
        direction = {m.r[2].x, m.r[2].y, m.r[2].z, 0.0f};
        // The pitched tip points away from the yaw's level direction.
        ASSERT_GT(std::fabs(direction.y), 0.1f);
      }
    }
    EXPECT_NEAR(p->position.x, origin.x, 1e-4f);
    EXPECT_NEAR(p->position.y, origin.y, 1e-4f);
    EXPECT_NEAR(p->position.z, origin.z, 1e-4f);
    // The velocity is reduced to unit length, since this test is about direction and not speed.
    const float length = std::sqrt(p->velocity.x * p->velocity.x + p->velocity.y * p->velocity.y +
                                   p->velocity.z * p->velocity.z);
    ASSERT_GT(length, 0.0f);
    EXPECT_NEAR(p->velocity.x / length, direction.x, 1e-4f);
    EXPECT_NEAR(p->velocity.y / length, direction.y, 1e-4f);
    EXPECT_NEAR(p->velocity.z / length, direction.z, 1e-4f);
    EXPECT_EQ(p->owner, &c);
    EXPECT_EQ(p->attack_ctrl, &c.atkCtrl);
    EXPECT_EQ(p->attack_word7, 5);
    EXPECT_EQ(p->power_factor, 50.0f);
    EXPECT_FALSE(p->has_second_stage);
  }
}

}  // namespace
