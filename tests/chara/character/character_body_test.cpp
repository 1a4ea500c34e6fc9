// What a character's own landed hits record (size bands, defeats, damage,
// shake), which model entries its body, head and hair are, and the cue a
// cue set gives for the ground under a point.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cast/attack/attack.h"
#include "chara/character/character.h"
#include "chara/character/character_attacks.h"
#include "chara/fake_stage_services.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

// A character whose boss index is chosen.
class BossCharacter : public CCharacter {
 public:
  // Any index from 0 up counts as a boss when defeats are recorded, and -1 is an ordinary
  // character. The boss cases below rely on 0 being a boss already.
  int boss = -1;
  int GetBossIndex() override { return boss; }
};

// With the defaults an attack lies in the kind range that is scored for size, but its zero radius
// and height give it score 0. A test that names only the damage therefore sees no effect of size.
struct AttackValues {
  int32_t kind = 3;
  float radius = 0.0f;
  float height = 0.0f;
  float damage = 10.0f;
  float shake = 0.0f;
  float hit_stop = 0.0f;
};

// An attack object set up as the pool would from the values.
std::unique_ptr<CAtkObj> MakeAttack(const AttackValues& v) {
  auto attack = std::make_unique<CAtkObj>();
  attack->Reset();
  AttackDesc desc;
  // Setup reads the whole description, so the fields not filled in below must hold their cleared
  // values and not whatever the stack held.
  desc.Clear();
  desc.attack_type = v.kind;
  desc.radius = v.radius;
  desc.height = v.height;
  desc.power = v.damage;
  // Float 1 ends up in the record as fHitShake and float 2 as fHitPause.
  desc.attack_floats[1] = v.shake;
  desc.attack_floats[2] = v.hit_stop;
  attack->Setup(desc);
  return attack;
}

// A target character of kind 1 with hit points and pending damage.
std::unique_ptr<BossCharacter> MakeTarget(float hp, float pending = 0.0f, int boss = -1,
                                          bool immortal = false) {
  auto c = std::make_unique<BossCharacter>();
  // Kinds 0 and 1 are used here for characters and kind 4 for a cast that is none. The kind
  // decides whether a hit counts as a character hit, so it has to be set before the target is
  // used.
  c->SetKind(1);
  c->fMaxHp = 100.0f;
  c->fHp = hp;
  // A hit is judged against hit points minus pending damage. The tests set both directly, as
  // recording a hit is not expected to lower fHp.
  c->damageRecord.fDamage = pending;
  c->boss = boss;
  c->bImmortal = immortal ? 1 : 0;
  return c;
}

// Radius, damage and shake are all well above zero, so each field checked below would change if
// one of these kinds got past the early exit. A radius of 100 alone would give 2 x 10000 = 20000,
// far into the top size band.
TEST(LandedHitTest, AHitOnAnAttackEffectOrItemRecordsNothing) {
  CCharacter attacker;
  const auto attack = MakeAttack({.kind = 3, .radius = 100.0f, .damage = 50.0f, .shake = 9.0f});
  for (int kind : {10, 11, 12}) {
    SCOPED_TRACE(kind);
    CCast hit;
    hit.SetKind(kind);
    EXPECT_FALSE(attacker.OnAttackLanded(&hit, attack.get()));
    EXPECT_EQ(attacker.landedHits.bHitLanded, 0);
    EXPECT_EQ(attacker.landedHits.iImpactScore, 0);
    EXPECT_EQ(attacker.landedHits.fDamageDealt, 0.0f);
    EXPECT_EQ(attacker.landedHits.fHitShake, 0.0f);
  }
}

// The shape's size is (radius, height, radius) and the band reads the
// squared length of (x, y / 2, z): a height h alone gives (h / 2)^2.
TEST(LandedHitTest, SizeBandsOfAttackKinds2To8) {
  struct Case {
    int32_t kind;
    float radius, height;
    int score;
  };
  // The limits on the squared length are 25, 225, 900, 2025 and 3600, and each must be exceeded:
  // height 120 gives 60^2 = 3600 and stays at 5, while 121 gives 3660.25 and scores 6. No band
  // scores 2. Kinds 1 and 9 are the neighbours of the scored range and get 0 for the same height
  // that gives kinds 3 and 8 a 6.
  const Case cases[] = {
      {3, 0.0f, 121.0f, 6}, {3, 0.0f, 120.0f, 5}, {3, 0.0f, 91.0f, 5},  {3, 0.0f, 90.0f, 4},
      {3, 0.0f, 61.0f, 4},  {3, 0.0f, 60.0f, 3},  {3, 0.0f, 31.0f, 3},  {3, 0.0f, 30.0f, 1},
      {3, 0.0f, 11.0f, 1},  {3, 0.0f, 10.0f, 0},  {2, 30.0f, 0.0f, 4},  // 2 x 900 = 1800
      {8, 0.0f, 121.0f, 6}, {1, 0.0f, 121.0f, 0}, {9, 0.0f, 121.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "kind " << c.kind << " radius " << c.radius << " height " << c.height);
    // The record gathers over several hits, so each case needs its own attacker or a score from an
    // earlier row could remain.
    CCharacter attacker;
    CCast wall;
    wall.SetKind(4);
    const auto attack = MakeAttack({.kind = c.kind, .radius = c.radius, .height = c.height});
    // The return value tells whether the hit defeated a character. A wall can't be defeated, so it
    // is false, yet the hit still counts as landed, even with size score 0.
    EXPECT_FALSE(attacker.OnAttackLanded(&wall, attack.get()));
    EXPECT_EQ(attacker.landedHits.iImpactScore, c.score);
    EXPECT_EQ(attacker.landedHits.bHitLanded, 1);
  }
}

// A defeat needs a target that still has hit points and whose pending damage uses them all up. The
// attack's own damage is not added on top: in the second row 10 - 9 leaves 1, and the attack's 1
// would finish it if it counted again. A target already at 0 is not defeated twice. For an
// immortal target the attack must also do at least 70000.
TEST(LandedHitTest, DefeatsOfLivingCharactersAndImmortals) {
  struct Case {
    const char* what;
    float hp, pending;
    bool immortal;
    float damage;
    bool defeated;
  };
  const Case cases[] = {
      {"pending damage takes the rest", 10.0f, 10.0f, false, 1.0f, true},
      {"pending damage leaves some", 10.0f, 9.0f, false, 1.0f, false},
      {"already at 0", 0.0f, 5.0f, false, 1.0f, false},
      {"immortal below 70000", 10.0f, 10.0f, true, 69999.0f, false},
      {"immortal at 70000", 10.0f, 10.0f, true, 70000.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCharacter attacker;
    const auto target = MakeTarget(c.hp, c.pending, -1, c.immortal);
    const auto attack = MakeAttack({.damage = c.damage});
    EXPECT_EQ(attacker.OnAttackLanded(target.get(), attack.get()), c.defeated);
    EXPECT_EQ(attacker.landedHits.iDefeatCount, c.defeated ? 1 : 0);
    EXPECT_EQ(attacker.landedHits.pDefeated[0], c.defeated ? target.get() : nullptr);
    // Every case counts as a character hit, including the one on a target that was already at 0.
    EXPECT_EQ(attacker.landedHits.iHitCount, 1);
  }
}

// The count goes on past the six places, so it reads 7 here, and code that walks pDefeated must
// stop at six whatever the count says. Once the places are full an ordinary defeat is dropped,
// while a boss takes the first place held by an ordinary one. In the third row places 0 and 1 hold
// bosses, so target 6 lands in place 2. With six bosses held, even a seventh boss is dropped.
TEST(LandedHitTest, SixDefeatsAreKeptAndABossReplacesTheFirstOrdinaryOne) {
  struct Case {
    const char* what;
    std::vector<int> bosses;  // boss index of each defeated target, in order
    std::vector<int> kept;    // which targets end in the six places
  };
  const Case cases[] = {
      {"seven ordinary", {-1, -1, -1, -1, -1, -1, -1}, {0, 1, 2, 3, 4, 5}},
      {"a boss seventh", {-1, -1, -1, -1, -1, -1, 2}, {6, 1, 2, 3, 4, 5}},
      {"a boss seventh after two bosses", {0, 1, -1, -1, -1, -1, 2}, {0, 1, 6, 3, 4, 5}},
      {"six bosses keep their places", {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCharacter attacker;
    // The record holds plain pointers to the defeated targets, so they must stay alive until the
    // places are compared after the loop.
    std::vector<std::unique_ptr<BossCharacter>> targets;
    const auto attack = MakeAttack({.damage = 5.0f});
    for (int boss : c.bosses) {
      // Hit points 5 with 5 pending leave 0, so each of the seven hits is a defeat.
      targets.push_back(MakeTarget(5.0f, 5.0f, boss));
      EXPECT_TRUE(attacker.OnAttackLanded(targets.back().get(), attack.get()));
    }
    EXPECT_EQ(attacker.landedHits.iDefeatCount, 7);
    EXPECT_EQ(attacker.landedHits.iHitCount, 7);
    for (int place = 0; place < 6; ++place) {
      EXPECT_EQ(attacker.landedHits.pDefeated[place], targets[c.kept[place]].get()) << "place " << place;
    }
  }
}

// The fields follow different rules over the three hits: damage is summed, shake keeps the largest
// value, and pause and attack type are overwritten by each hit. The values are chosen so that the
// rules give different answers. The strongest shake, 12, comes from the hit on the dead target,
// which adds no damage but still shakes and still counts as a character hit.
TEST(LandedHitTest, DamageShakeAndTheLastAttackOfTheFrame) {
  CCharacter attacker;
  const auto living = MakeTarget(50.0f);
  const auto dead = MakeTarget(0.0f);
  CCast field_object;
  field_object.SetKind(4);
  const auto first = MakeAttack({.kind = 2, .damage = 30.0f, .shake = 5.0f, .hit_stop = 2.0f});
  const auto strong = MakeAttack({.kind = 4, .damage = 40.0f, .shake = 12.0f, .hit_stop = 3.0f});
  const auto last = MakeAttack({.kind = 7, .damage = 7.0f, .shake = 3.0f, .hit_stop = 0.5f});

  attacker.OnAttackLanded(living.get(), first.get());
  EXPECT_EQ(attacker.landedHits.fDamageDealt, 30.0f);
  EXPECT_EQ(attacker.landedHits.fLastDamage, 30.0f);
  // A dead character takes no damage into the record.
  attacker.OnAttackLanded(dead.get(), strong.get());
  EXPECT_EQ(attacker.landedHits.fDamageDealt, 30.0f);
  EXPECT_EQ(attacker.landedHits.fLastDamage, 30.0f);
  // A cast that is no character adds the damage but is no character hit.
  attacker.OnAttackLanded(&field_object, last.get());
  EXPECT_EQ(attacker.landedHits.fDamageDealt, 37.0f);
  EXPECT_EQ(attacker.landedHits.fLastDamage, 30.0f);

  EXPECT_EQ(attacker.landedHits.iHitCount, 2);
  EXPECT_EQ(attacker.landedHits.fHitShake, 12.0f);  // the largest, not the last
  EXPECT_EQ(attacker.landedHits.fHitPause, 0.5f);   // the last
  EXPECT_EQ(attacker.landedHits.iLastAttackType, 7);
  EXPECT_EQ(attacker.landedHits.bHitLanded, 1);
}

TEST(LandedHitTest, ThePoolCallbackRecordsOnlyForACharacterOwner) {
  CCharacter owner;
  owner.SetKind(0);
  // This owner is a plain CCast and has no landedHits, so the callback has to check the kind
  // before it treats an owner as a CCharacter. Writing the record through this pointer would touch
  // memory outside the object.
  CCast plain_owner;
  plain_owner.SetKind(4);
  const auto target = MakeTarget(50.0f);
  const auto attack = MakeAttack({.damage = 8.0f});
  CharacterHitCallback(&plain_owner, target.get(), attack.get());
  EXPECT_EQ(owner.landedHits.bHitLanded, 0);
  CharacterHitCallback(&owner, target.get(), attack.get());
  EXPECT_EQ(owner.landedHits.bHitLanded, 1);
  EXPECT_EQ(owner.landedHits.fDamageDealt, 8.0f);
  // No owner at all only counts for the projectiles.
  CharacterHitCallback(nullptr, target.get(), attack.get());
}

// Model entries with variant counts and no models: the queries read only
// the counts. The entries take their work buffer from pool 2.
class BodyEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arena has to exist before the memory map is laid out in it, and TearDown undoes the
    // steps in reverse. If one of these asserts fails, the test body is skipped but TearDown still
    // runs.
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
  }
  void TearDown() override {
    // The character is a fixture member and is destroyed only after TearDown, when the pools are
    // gone. Its model entries must therefore give back their buffers here, before the map and the
    // arena are freed.
    character_.CCast::Release();
    TermMemoryMap();
    FreeMemoryArena();
  }
  CCharacter character_;
};

// Each query falls back along a chain: hair to head, head to body, body to -1. The body is entry 2
// when that has variants, otherwise the halves 3 and 4 together. With only a lower body the answer
// is still two parts and index 3, although entry 3 has no variants, so a caller can't take the
// index as proof that a model is there.
TEST_F(BodyEntryTest, BodyHeadAndHairEntriesFollowTheModelsPresent) {
  struct Case {
    const char* what;
    int counts[5];  // variants of entries 0 hair .. 4 lower body
    int part_count;
    int parts[2];
    int body, head, hair;
  };
  const Case cases[] = {
      {"upper and lower body only", {0, 0, 0, 1, 1}, 2, {3, 4}, 3, 3, 3},
      {"only a lower body", {0, 0, 0, 0, 2}, 2, {3, 4}, 3, 3, 3},
      {"a single body", {0, 0, 1, 0, 0}, 1, {2, -1}, 2, 2, 2},
      {"a single body wins over the halves", {0, 0, 2, 1, 1}, 1, {2, -1}, 2, 2, 2},
      {"no body", {0, 0, 0, 0, 0}, 0, {-1, -1}, -1, -1, -1},
      {"a head", {0, 1, 1, 0, 0}, 1, {2, -1}, 2, 1, 1},
      {"hair and head", {1, 1, 1, 0, 0}, 1, {2, -1}, 2, 1, 0},
      {"hair without a head", {3, 0, 0, 1, 1}, 2, {3, 4}, 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entries of the case before are released first, so that SetupModels starts from an empty
    // character and no buffer is left behind in the pool.
    character_.CCast::Release();
    character_.SetupModels(5, nullptr, 0, c.counts);
    // Preset to -1, so a place the query leaves alone compares equal to the -1 in the table.
    int32_t parts[2] = {-1, -1};
    EXPECT_EQ(character_.GetBodyModelParts(parts), c.part_count);
    EXPECT_EQ(parts[0], c.parts[0]);
    EXPECT_EQ(parts[1], c.parts[1]);
    EXPECT_EQ(character_.GetBodyModelIndex(), c.body);
    EXPECT_EQ(character_.GetHeadModelIndex(), c.head);
    EXPECT_EQ(character_.GetHairModelIndex(), c.hair);
  }
}

TEST_F(BodyEntryTest, WithoutABodyEveryBodyQueryAnswersEmpty) {
  // Hair and head are present on purpose: neither may stand in for the missing body.
  const int counts[5] = {1, 1, 0, 0, 0};
  character_.SetupModels(5, nullptr, 0, counts);
  Matrix44 m;
  // Filled with 7 so that the identity must really be written. A query that returned early without
  // touching the matrix would fail.
  m.r[0] = m.r[1] = m.r[2] = m.r[3] = {7.0f, 7.0f, 7.0f, 7.0f};
  character_.GetBodyBoneMatrix(&m, 0);
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(m.r[row].x, identity.r[row].x);
    EXPECT_EQ(m.r[row].y, identity.r[row].y);
    EXPECT_EQ(m.r[row].z, identity.r[row].z);
    EXPECT_EQ(m.r[row].w, identity.r[row].w);
  }
  EXPECT_EQ(character_.FindBodyBone(0x1234u), -1);
  EXPECT_EQ(character_.FindBodyBone(0u), -1);
  EXPECT_EQ(character_.FindBodyBoneByName("ido"), -1);
  EXPECT_EQ(character_.FindBodyBoneByName(nullptr), -1);
  EXPECT_EQ(character_.GetBodyMotionSpeed(), 0.0f);
}

TEST(PartModelTest, PartModelIndexReadsTheBoundTableWithinItsRecords) {
  CCharacter c;
  EXPECT_EQ(c.GetPartModelIndex(0), -1);  // no table bound
  PartTable table{};
  table.iRecordCount = 2;
  table.records[0].iPartSlot = 5;
  table.records[1].iPartSlot = 6;
  // The record holds a plausible slot, so a read that ignored iRecordCount would return 9 and not
  // -1.
  table.records[2].iPartSlot = 9;  // past the count
  c.pPartTable = &table;
  EXPECT_EQ(c.GetPartModelIndex(0), 5);
  EXPECT_EQ(c.GetPartModelIndex(1), 6);
  EXPECT_EQ(c.GetPartModelIndex(2), -1);
  EXPECT_EQ(c.GetPartModelIndex(-1), -1);
  EXPECT_EQ(c.FindPartSlot(0), -1);
}

TEST(EffectPlacementTest, PositionAlwaysAndColourOnlyWithAField) {
  CCharacter c;
  const Float4 p{1, 2, 3, 0}, red{1, 0, 0, 1};
  // The nines show whether the colour is written at all, as neither red nor white contains one.
  Float4 out_p{}, out_c{9, 9, 9, 9};
  // The first argument comes back unchanged as the result.
  EXPECT_EQ(c.FillEffectPlacement(42, p, &out_p, &red, &out_c), 42);
  EXPECT_EQ(out_p.y, 2.0f);
  EXPECT_EQ(out_c.x, 9.0f);  // no field: the colour is left alone
  c.pFieldCtrl = FakeFieldCtrl();
  // The position output may be null when only the colour is wanted.
  c.FillEffectPlacement(0, p, nullptr, &red, &out_c);
  EXPECT_EQ(out_c.x, 1.0f);
  EXPECT_EQ(out_c.y, 0.0f);
  c.FillEffectPlacement(0, p, nullptr, nullptr, &out_c);
  // The red of the call before left y at 0, so 1 shows that white was written over it.
  EXPECT_EQ(out_c.y, 1.0f);  // white without a colour
}

// A cue set over a cue table of eight entries whose cue ids are 100 + i;
// reference i names entry i.
class GroundMaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake stage is shared through the service pointer, so TearDown unsets it to keep it from
    // the tests that follow.
    stage_ = &InstallFakeStage();
    for (int i = 0; i < 8; ++i) {
      cues_[i].sound_id = 100 + i;
      // The entries point into cues_, and a copy of set_ still points there. The tests below can
      // therefore change a copy without building new cues.
      set_.entries[i] = &cues_[i];
    }
    set_.cue_table = cues_;
    set_.cue_count = 8;
  }
  void TearDown() override { SetCharaStageServices(nullptr); }

  FakeStage* stage_ = nullptr;
  SoundEntry cues_[8] = {};
  GroundSoundTable set_{};
};

// The lowest material bit that is set picks the material, counted from 1 at 0x10000, and 0 means
// none. 0x40000 is the third bit, so material 3 and cue 103; 0x400000 is the seventh, so 107. In
// the row with two bits 0x20000 wins with 102. The next bit, 0x800000, would be material 8, which
// the eight entries 0 to 7 do not have.
TEST_F(GroundMaterialTest, TheFloorAttributeChoosesTheMaterial) {
  const Float4 above{0.0f, 10.0f, 0.0f, 0.0f};
  struct Case {
    const char* what;
    bool floor;
    uint32_t attribute;
    int cue;
  };
  const Case cases[] = {
      {"no polygon under the point", false, 0, 100},
      {"a floor without material bits", true, kHitGround, 100},
      {"bit 0x10000", true, kHitGround | 0x10000u, 101},
      {"bit 0x40000", true, kHitGround | 0x40000u, 103},
      {"the first of two bits", true, 0x20000u | 0x400000u, 102},
      {"bit 0x400000", true, 0x400000u, 107},
      {"bit 0x800000 is no material", true, 0x800000u, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stage_->planes.clear();
    if (c.floor) stage_->planes.push_back(FakeFloor(0.0f, c.attribute));
    EXPECT_EQ(GetGroundMaterialValue(&set_, above, FakeFieldCtrl()), c.cue);
  }
  // Out of the sweep's reach (30 down): nothing touched, material 0.
  stage_->planes = {FakeFloor(-40.0f, 0x40000u)};
  // The floor carries the bit of material 3, so an answer of 103 would mean the sweep had reached
  // it. From height 10 it gets down to -20 and the floor lies at -40.
  EXPECT_EQ(GetGroundMaterialValue(&set_, above, FakeFieldCtrl()), 100);
  // Without a field the point stands on material 0.
  EXPECT_EQ(GetGroundMaterialValue(&set_, above, nullptr), 100);
  // The attacks ask through the hook, with no field.
  EXPECT_EQ(CharaAttackHooks()->sound_by_ground_material(&set_, &above), 100);
}

TEST_F(GroundMaterialTest, NoSetEmptyEntriesAndEntriesOutsideTheCueTableGiveNothing) {
  const Float4 at{0.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(GetGroundMaterialValue(nullptr, at, FakeFieldCtrl()), -1);
  // This floor selects entry 3 for the cases that follow, and each of them spoils just that entry
  // or the table behind it.
  stage_->planes = {FakeFloor(0.0f, 0x40000u)};

  GroundSoundTable empty = set_;
  empty.entries[3] = nullptr;
  EXPECT_EQ(GetGroundMaterialValue(&empty, at, FakeFieldCtrl()), -1);

  // The entry is readable and has an id, but it is not an element of cue_table. The answer must be
  // -1 and not 555, so a pointer that is merely not null is not enough.
  SoundEntry elsewhere{{}, 555};
  GroundSoundTable outside = set_;
  outside.entries[3] = &elsewhere;
  EXPECT_EQ(GetGroundMaterialValue(&outside, at, FakeFieldCtrl()), -1);

  GroundSoundTable short_table = set_;
  // A count of 3 covers entries 0 to 2 only.
  short_table.cue_count = 3;  // entry 3 lies past the table's end
  EXPECT_EQ(GetGroundMaterialValue(&short_table, at, FakeFieldCtrl()), -1);

  GroundSoundTable no_table = set_;
  no_table.cue_table = nullptr;
  EXPECT_EQ(GetGroundMaterialValue(&no_table, at, FakeFieldCtrl()), -1);
}

}  // namespace
