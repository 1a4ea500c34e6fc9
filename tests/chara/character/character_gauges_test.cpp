// The gauges with their clamps and special rules, the status kinds with
// their times, refusals and side effects, and the build-up that turns
// repeated hits into a status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chara_life_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// The sum is clamped to 0 and the maximum, and the floor rises to 1 while bImmortal is set: 30 -
// 50 = -20 ends at 0, or at 1 for an immortal. The three queries read the same gauge, so they have
// to change together with it.
TEST_F(CharaLifeTest, HitPointsStayInRangeAndAboveOneWhileImmortal) {
  struct Case {
    const char* what;
    float hp;
    float amount;
    bool immortal;
    float want;
  };
  // The gain of 0 shows that the immortal floor is applied to the stored value and not just to a
  // loss: 0.5 is lifted to 1 although nothing was taken away.
  const Case cases[] = {
      {"loss larger than the hit points", 30, -50, false, 0},
      {"the same loss on an immortal", 30, -50, true, 1},
      {"immortal, small loss", 30, -10, true, 20},
      {"immortal at 0.5 and a gain of 0", 0.5f, 0, true, 1},
      {"gain past the maximum", 90, 50, false, 100},
      {"exact loss", 40, -40, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = Make();
    c.fMaxHp = 100.0f;
    c.fHp = k.hp;
    c.bImmortal = k.immortal ? 1 : 0;
    c.AddHp(k.amount);
    EXPECT_EQ(c.fHp, k.want);
    EXPECT_EQ(IsCharacterDead(&c), k.want <= 0.0f);
    EXPECT_EQ(c.IsDefeated(), k.want <= 0.0f);
    EXPECT_EQ(GetCharacterLife(&c), k.want);
  }
  // A null character answers "not dead" instead of being dereferenced.
  EXPECT_FALSE(IsCharacterDead(nullptr));
}

// Gains and losses follow different rules. Ability 8 doubles a gain and equipment effect 9 drops
// it, the drop winning when both are present, while a loss ignores both. The result is then held
// between 0 and the maximum.
TEST_F(CharaLifeTest, SkillGaugeGainsFollowAbilityAndEquipment) {
  struct Case {
    const char* what;
    float amount;
    bool ability8;
    bool equip9;
    float want;
  };
  // With 50 of 80 at the start, a doubled 10 gives 70, a gain of 100 stops at 80 and a loss of 70
  // stops at 0.
  const Case cases[] = {
      {"plain gain", 10, false, false, 60},
      {"doubled by ability 8", 10, true, false, 70},
      {"dropped by equipment 9", 10, false, true, 50},
      {"dropped by equipment 9 with ability 8", 10, true, true, 50},
      {"loss", -10, false, false, 40},
      {"loss with ability 8 and equipment 9", -10, true, true, 40},
      {"gain past the maximum", 100, false, false, 80},
      {"loss past zero", -70, false, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = Make();
    c.fMaxSkillGauge = 80.0f;
    c.fSkillGauge = 50.0f;
    if (k.ability8) c.AddAbility(8);
    // The value is 2 rather than 1, so a check for exactly 1 would fail these rows.
    if (k.equip9) c.cEquipEffect[9] = 2;
    c.AddSkillGauge(k.amount);
    EXPECT_EQ(c.fSkillGauge, k.want);
  }
}

// Without ability 11 a gain is not merely ignored, it empties the gauge. With the ability,
// equipment effect 10 leaves the gauge as it was. A loss needs no ability: 50 - 20 = 30.
TEST_F(CharaLifeTest, FormGaugeGainsNeedAbility11) {
  struct Case {
    const char* what;
    float start;
    float amount;
    bool ability11;
    bool equip10;
    float want;
  };
  const Case cases[] = {
      {"gain without ability 11 empties", 50, 30, false, false, 0},
      {"ability 11 and equipment 10", 50, 30, true, true, 50},
      {"ability 11 alone", 50, 30, true, false, 80},
      {"ability 11 up to 100", 90, 30, true, false, 100},
      {"loss without ability 11", 50, -20, false, false, 30},
      {"loss past zero", 10, -20, true, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = Make();
    c.fFormGauge = k.start;
    if (k.ability11) c.AddAbility(11);
    if (k.equip10) c.cEquipEffect[10] = 1;
    c.AddFormGauge(k.amount);
    EXPECT_EQ(c.fFormGauge, k.want);
  }
  RecordingCharacter& c = Make();
  // The setter clamps to 0 and 100 and does not ask for ability 11, which is not given here. The
  // first element spells out std::pair because a list of bare braces would have no type to deduce.
  for (auto [value, want] : {std::pair{-5.0f, 0.0f}, {42.0f, 42.0f}, {130.0f, 100.0f}}) {
    c.SetFormGauge(value);
    EXPECT_EQ(c.fFormGauge, want) << value;
  }
}

// The poise ceiling is the product of fPoiseScale and fPoiseMax, so it can lie above or below the
// maximum itself. Durability is held between 0 and its plain maximum.
TEST_F(CharaLifeTest, PoiseAndDurabilityStayInTheirRanges) {
  struct Case {
    const char* what;
    float scale;
    float start;
    float amount;
    float want;
  };
  // At scale 1.5 the ceiling is 1.5 x 50 = 75, so 60 + 50 stops there. At scale 0 the ceiling is
  // 0, and even the 10 already held is lost when 5 more arrive.
  const Case poise[] = {
      {"stops at scale x maximum", 1.5f, 60, 50, 75},
      {"scale 1", 1.0f, 40, 20, 50},
      {"stops at 0", 1.0f, 10, -30, 0},
      {"scale 0 holds nothing", 0.0f, 10, 5, 0},
  };
  for (const Case& k : poise) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = Make();
    c.fPoiseMax = 50.0f;
    c.fPoiseScale = k.scale;
    c.fPoise = k.start;
    c.AddPoise(k.amount);
    EXPECT_EQ(c.fPoise, k.want);
  }
  RecordingCharacter& c = Make();
  c.fMaxDurability = 40.0f;
  c.fDurability = 30.0f;
  c.AddDurability(25.0f);
  EXPECT_EQ(c.fDurability, 40.0f);
  // This starts from the 40 left by the clamped gain, so 40 - 100 stops at 0.
  c.AddDurability(-100.0f);
  EXPECT_EQ(c.fDurability, 0.0f);
}

// ----------------------------------------------------------------- status

TEST_F(CharaLifeTest, StatusKindsHaveTheirTimesRefusalsAndSideEffects) {
  struct Case {
    int kind;
    bool set;
    float time;
    bool solid;
  };
  // Kinds 2, 4, 5, 6 and 7 can be set. The others are refused and leave bits and time at 0. Kind 2
  // alone also turns on kCastSolid. Kinds -1 and 32 lie outside the 32 status bits, where a shift
  // by the kind would be undefined.
  const Case cases[] = {
      {-1, false, 0, false}, {0, false, 0, false}, {1, false, 0, false},  {2, true, 90, true},
      {3, false, 0, false},  {4, true, 90, false}, {5, true, 900, false}, {6, true, 900, false},
      {7, true, 450, false}, {8, false, 0, false}, {32, false, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << k.kind);
    RecordingCharacter& c = Make();
    c.iMode = 2;  // in the air: the hold starts no action
    // Cleared first, so that a flag found afterwards can come from SetStatus alone.
    c.ClearFlag(kCastSolid);
    c.SetStatus(k.kind);
    // The shift is evaluated just for kinds that are set, which keeps -1 and 32 away from it.
    EXPECT_EQ(c.uStatusBits, k.set ? 1u << k.kind : 0u);
    // A kind such as -1 has no slot in fStatusTime and must not be used as an index.
    if (k.kind >= 0 && k.kind < CCharacter::kStatusEffects) {
      EXPECT_EQ(c.fStatusTime[k.kind], k.time);
    }
    EXPECT_EQ(c.TestFlag(kCastSolid), k.solid);
    EXPECT_TRUE(c.calls.empty());
  }
}

TEST_F(CharaLifeTest, HoldOnTheGroundStartsItsActionAndVoiceUnlessImmune) {
  struct Case {
    const char* what;
    int mode;
    bool ability1;
    bool set;
    Strings calls;
  };
  // Ability 1 refuses the status itself, whereas being in the air keeps the status and its 90 but
  // leaves out the action and the voice. The recorded calls are compared in order, so the action
  // has to come before the voice.
  const Case cases[] = {
      {"on the ground", 1, false, true, {"StartAction(6,41,0,-1,0)", "PlayVoice(4,21)"}},
      {"on the ground with ability 1", 1, true, false, {}},
      {"in the air", 2, false, true, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = Make();
    c.iMode = k.mode;
    if (k.ability1) c.AddAbility(1);
    c.SetStatus(4);
    EXPECT_EQ(c.TestStatus(4), k.set);
    EXPECT_EQ(c.fStatusTime[4], k.set ? 90.0f : 0.0f);
    EXPECT_EQ(c.calls, k.calls);
  }
}

TEST_F(CharaLifeTest, ClearStatusStopsItsEffectAndStartsTheCooldowns) {
  struct Case {
    int kind;
    float cooldown;
  };
  // SetStatus refuses kind 3, yet clearing it still stops its effect and starts a cooldown of 60.
  // The clean-up therefore does not depend on the status bit.
  for (const Case& k : {Case{2, 60}, Case{3, 60}, Case{4, 0}, Case{5, 0}}) {
    SCOPED_TRACE(::testing::Message() << "kind " << k.kind);
    RecordingCharacter& c = Make();
    c.SetStatus(k.kind);
    const int handle = PlayEffect(11);
    c.iStatusEffect[k.kind] = handle;
    // Stops recorded so far are dropped, so the single stop expected below belongs to ClearStatus.
    fx->stops.clear();
    c.ClearStatus(k.kind);
    EXPECT_FALSE(c.TestStatus(k.kind));
    EXPECT_EQ(c.fStatusTime[k.kind], 0.0f);
    EXPECT_EQ(c.iStatusEffect[k.kind], -1);
    ASSERT_EQ(fx->stops.size(), 1u);
    EXPECT_EQ(fx->stops[0].handle, handle);
    EXPECT_TRUE(fx->stops[0].now);
    if (k.kind < CCharacter::kBuildUps) {
      EXPECT_EQ(c.fStatusCooldown[k.kind], k.cooldown);
    }
  }
  // Kinds that do not exist change nothing.
  RecordingCharacter& c = Make();
  // Bits 0 to 7 are all set, so a wrongly cleared one would show.
  c.uStatusBits = 0xFF;
  for (int kind : {-1, 8, 40}) c.ClearStatus(kind);
  EXPECT_EQ(c.uStatusBits, 0xFFu);
  // The one stop left here is from the last round of the loop. The three calls above added none.
  EXPECT_TRUE(fx->stops.size() == 1u);
}

TEST_F(CharaLifeTest, AHoldEndingInItsActionReturnsToIdle) {
  struct Case {
    const char* what;
    bool held;
    int action;
    int step;
    Strings calls;
  };
  // The return to (0, 0) needs both the status and the exact step the hold starts, (6, 41). A
  // character that has moved on to another step is not interrupted.
  const Case cases[] = {
      {"held, in (6, 41)", true, 6, 41, {"StartAction(0,0,0,-1,0)"}},
      {"held, in another step", true, 6, 40, {}},
      {"not held", false, 6, 41, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = Make();
    // The bit is written directly because SetStatus on the ground would record calls of its own.
    if (k.held) c.uStatusBits |= 1u << 4;
    c.iAction = k.action;
    c.iActionStep = k.step;
    c.ClearStatus(4);
    EXPECT_EQ(c.calls, k.calls);
  }
}

// --------------------------------------------------------------- build-up

TEST_F(CharaLifeTest, BuildUpsTurnRepeatedHitsIntoAStatus) {
  struct Case {
    const char* what;
    int kind;
    float limit;
    float cooldown;  // before the first hit; gone before the third
    std::vector<float> hits;
    std::vector<bool> status_after;  // after each hit
  };
  // Amounts add up until they reach the limit: 60 stays below 100, 120 sets the status. During a
  // cooldown they still add up without setting it, so 120 waits and the next 10 is enough. A limit
  // of -1 turns the build-up off, even at 620.
  const Case cases[] = {
      {"two hits of 60 against 100", 2, 100, 0, {60, 60}, {false, true}},
      {"hold kind too", 4, 100, 0, {60, 60}, {false, true}},
      {"cooldown: grows, sets at the first hit after it", 2, 100, 30, {60, 60, 10}, {false, false, true}},
      {"threshold -1 never", 2, -1, 0, {60, 60, 500}, {false, false, false}},
      {"kind 5 does not build up", 5, 100, 0, {60, 60}, {false, false}},
      {"kind 3 does not build up", 3, 100, 0, {60, 60}, {false, false}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = Make();
    // A dead character gathers nothing, so it needs hit points.
    c.fHp = 50.0f;
    c.iMode = 2;
    // All limits are equal, so a refusal of kind 3 comes from the kind and not from its limit.
    for (float& limit : c.fBuildUpLimit) limit = k.limit;
    if (k.kind < CCharacter::kBuildUps) c.fStatusCooldown[k.kind] = k.cooldown;
    for (size_t i = 0; i < k.hits.size(); ++i) {
      // No update runs here to count the cooldown down, so the test ends it by hand before the
      // third hit.
      if (i == 2 && k.kind < CCharacter::kBuildUps) c.fStatusCooldown[k.kind] = 0.0f;
      c.AddStatusBuildUp(k.kind, k.hits[i]);
      EXPECT_EQ(c.TestStatus(k.kind), k.status_after[i]) << "after hit " << i;
    }
  }
}

TEST_F(CharaLifeTest, BuildUpAmountsAndBits) {
  RecordingCharacter& c = Make();
  c.fHp = 50.0f;
  c.iMode = 2;
  for (float& limit : c.fBuildUpLimit) limit = 100.0f;
  c.AddStatusBuildUp(2, 60.0f);
  EXPECT_EQ(c.fBuildUp[2], 60.0f);
  EXPECT_EQ(c.uBuildUpBits, 1u << 2);
  c.fStatusCooldown[2] = 10.0f;
  c.AddStatusBuildUp(2, 60.0f);
  EXPECT_EQ(c.fBuildUp[2], 120.0f);  // kept while the cooldown runs
  c.fStatusCooldown[2] = 0.0f;
  // With the cooldown over, 120 + 1 passes 100. Setting the status uses up the gathered amount and
  // clears its bit.
  c.AddStatusBuildUp(2, 1.0f);
  EXPECT_TRUE(c.TestStatus(2));
  EXPECT_EQ(c.fBuildUp[2], 0.0f);
  EXPECT_EQ(c.uBuildUpBits, 0u);
  // While the status is set, and on a dead character, nothing gathers.
  c.AddStatusBuildUp(2, 30.0f);
  EXPECT_EQ(c.fBuildUp[2], 0.0f);
  // Kind 4 has no status set, so death alone accounts for the refusal that follows.
  c.fHp = 0.0f;
  c.AddStatusBuildUp(4, 30.0f);
  EXPECT_EQ(c.fBuildUp[4], 0.0f);
}

TEST_F(CharaLifeTest, SlowMotionSwitchAndPauseTimes) {
  RecordingCharacter& c = Make();
  c.SetIgnoresSlowMotion(1);
  EXPECT_TRUE(c.IgnoresSlowMotion());
  c.SetIgnoresSlowMotion(0);
  EXPECT_FALSE(c.IgnoresSlowMotion());
  c.SetBrainPauseTime(12.5f);
  c.SetHideTime(3.0f);
  EXPECT_EQ(c.fBrainPauseTime, 12.5f);
  EXPECT_EQ(c.fHideTime, 3.0f);
  // The hide time of 3 is enough to make the character count as not shown.
  EXPECT_FALSE(c.IsShown());
  c.SetLevel(17);
  EXPECT_EQ(c.GetLevel(), 17);
}

}  // namespace
