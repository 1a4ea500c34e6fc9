// Modifiers from their "GAMESTATUS" definitions: the combined rates, a key
// applied again, effects shared by records of one effect id, durations in
// seconds on the character's clock, regeneration, the pause while a
// recorded camera plays, unknown keys and a full table, and the status
// values the modifiers scale.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/camera_services.h"
#include "chara/fake_camera_services.h"
#include "chara_life_fixture.h"
#include "game/progress.h"
#include "support/save_block_writer.h"

namespace {

using qv::test::ModifierDefPlan;

// A character that records the cues it is asked to play.
class ModifierCharacter : public RecordingCharacter {
 public:
  struct Cue {
    std::string name;
    int play_kind;
    bool placed;
  };
  std::vector<Cue> cues;
  // Nothing is played: the call is recorded and 0 returned. The name is copied into a string, so a
  // cue stays readable after the caller's buffer is gone; of the position just its presence is
  // kept.
  int PlayVoiceAt(const char* name, int play_kind, const Float4* position, const Float4*) override {
    cues.push_back({name, play_kind, position != nullptr});
    return 0;
  }
};

// These keys must match the definitions loaded in SetUp. None may be 0, because a record with key
// 0 counts as free.
constexpr uint32_t kAttack = 101, kAttackB = 102, kHeal = 103, kRegen = 104, kSkillRegen = 105,
                   kDefence = 106, kSpeed = 107, kOtherEffect = 108, kRefill = 109;

class CharaModifierTest : public CharaLifeTest {
 protected:
  void SetUp() override {
    CharaLifeTest::SetUp();
    cameras = &InstallFakeCameras();
    ClearRunTimeData();
    // The columns are key, kind, rate, duration in seconds and effect id, with the cue name last.
    // Duration 0 makes a modifier instant, and effect -1 means it has none. In these tests kind 2
    // scales attack, 3 speed and 4 defence, while 5 and 6 add a percentage of the maximum to the
    // hit points and the skill gauge.
    const std::vector<ModifierDefPlan> defs = {
        {kAttack, 2, 1.5f, 10, 7, 0, "atk_up"}, {kAttackB, 2, 1.5f, 20, 7, 0, "a_name_of_16_byt"},
        {kHeal, 5, 30.0f, 0, 9, 0, "heal"},     {kRegen, 5, 2.0f, 10, -1, 0, ""},
        {kSkillRegen, 6, 2.0f, 10, -1, 0, ""},  {kDefence, 4, 2.0f, 10, -1, 0, ""},
        {kSpeed, 3, 1.25f, 10, -1, 0, ""},      {kOtherEffect, 2, 1.0f, 10, 8, 0, ""},
        {kRefill, 6, 50.0f, 0, -1, 0, ""},
    };
    const std::vector<uint8_t> table = qv::test::BuildModifierStatusTable(defs);
    LoadStatusRecords(table.data(), static_cast<int32_t>(table.size()));
  }

  // The characters are released first, while the definitions, the camera services and the base
  // fixture they were made under still exist.
  void TearDown() override {
    for (auto& c : made_) c->Release();
    made_.clear();
    ClearRunTimeData();
    SetCharaCameraServices(nullptr);
    CharaLifeTest::TearDown();
  }

  // The vector holds pointers, so a reference returned here stays valid when later calls make it
  // grow. The maxima give round steps: 2 percent is 20 hit points or 4 units of skill gauge.
  ModifierCharacter& MakeModified() {
    made_.push_back(std::make_unique<ModifierCharacter>());
    ModifierCharacter& c = *made_.back();
    c.Reset();
    c.fMaxHp = c.fHp = 1000.0f;
    c.fMaxSkillGauge = c.fSkillGauge = 200.0f;
    return c;
  }

  // A record is in use exactly when its key is not 0, so this counts the occupied places whatever
  // their kind or timer.
  static int Active(const CCharacter& c) {
    int n = 0;
    for (const Modifier& m : c.modifiers) n += m.iKey != 0 ? 1 : 0;
    return n;
  }

  FakeCameras* cameras = nullptr;

 private:
  std::vector<std::unique_ptr<ModifierCharacter>> made_;
};

TEST_F(CharaModifierTest, RatesCombineOverTheActiveRecordsOfAKind) {
  struct Record {
    int kind;
    float rate;
  };
  struct Case {
    const char* what;
    std::vector<Record> records;
    bool active;
    float rate;
  };
  // Each record adds its distance from 1: two of 1.5 give 1 + 0.5 + 0.5 = 2, not 2.25. Rates 0.2,
  // 0.2 and 0.5 sum to -1.1, which becomes 0.1. A small positive sum is left alone: 0.5 and 0.55
  // give 0.05, below that 0.1.
  const Case cases[] = {
      {"two of 1.5", {{2, 1.5f}, {2, 1.5f}}, true, 2.0f},
      {"one of 0.5", {{2, 0.5f}}, true, 0.5f},
      {"summing below 0", {{2, 0.2f}, {2, 0.2f}, {2, 0.5f}}, true, 0.1f},
      {"a combined 0.05", {{2, 0.5f}, {2, 0.55f}}, true, 0.05f},
      {"other kinds only", {{3, 3.0f}, {4, 0.5f}}, false, 1.0f},
      {"none", {}, false, 1.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ModifierCharacter& c = MakeModified();
    // Active records go to the even places and free ones to the odd places, so the search has to
    // pass over gaps. Counting one free record of rate 9 would shift the result by 8.
    for (size_t i = 0; i < k.records.size(); ++i) {
      // A free record of the kind in between counts for nothing.
      c.modifiers[2 * i + 1] = {0, 2, 0.0f, 9.0f, -1, -1};
      c.modifiers[2 * i] = {
          static_cast<int32_t>(500 + i), k.records[i].kind, 100.0f, k.records[i].rate, -1, -1};
    }
    // Starting from -7 shows that the rate is written even when no record is active; it then has
    // to read 1.
    float rate = -7.0f;
    EXPECT_EQ(c.GetModifierRate(2, &rate), k.active);
    EXPECT_NEAR(rate, k.rate, 1e-6f);
    // The output pointer is optional: with null, just the answer whether a record of the kind is
    // active comes back.
    EXPECT_EQ(c.GetModifierRate(2, nullptr), k.active);
  }
}

TEST_F(CharaModifierTest, ATimedModifierPlaysItsCueAndStartsItsEffect) {
  ModifierCharacter& c = MakeModified();
  // The body model's entry must turn up as the model entry of the effect request below.
  c.body_model = 2;
  c.AddModifier(kAttack);
  c.AddModifier(kAttackB);
  ASSERT_EQ(c.cues.size(), 2u);
  EXPECT_EQ(c.cues[0].name, "atk_up");
  EXPECT_EQ(c.cues[0].play_kind, 1);
  EXPECT_TRUE(c.cues[0].placed);
  // A name filling its 16 bytes is read without running past them.
  EXPECT_EQ(c.cues[1].name, "a_name_of_16_byt");
  // Both keys name effect 7, so the second plays its own cue but joins the effect already running.
  ASSERT_EQ(fx->plays.size(), 1u);
  const EffectPlayRequest& request = fx->plays[0];
  EXPECT_EQ(request.owner, static_cast<CCast*>(&c));
  EXPECT_EQ(request.effect_id, 7);
  EXPECT_EQ(request.model_entry, 2);
  EXPECT_EQ(request.kind, 1);
  const Modifier& m = c.modifiers[0];
  EXPECT_EQ(m.iKey, static_cast<int32_t>(kAttack));
  EXPECT_EQ(m.iKind, 2);
  EXPECT_EQ(m.fRate, 1.5f);
  EXPECT_EQ(m.iEffectId, 7);
  // Handle 0 is a real handle, the first one the fake gives out. A record without an effect holds
  // -1, so a test for "not 0" would miss this one.
  EXPECT_EQ(m.iEffectHandle, 0);
}

TEST_F(CharaModifierTest, ApplyingAnActiveKeyAgainRestartsItsTimerAndKeepsItsEffect) {
  ModifierCharacter& c = MakeModified();
  c.AddModifier(kAttack);
  c.UpdateModifiers(200.0f);
  // Ten seconds are 300 clock units, so 100 are left after a step of 200.
  ASSERT_EQ(c.modifiers[0].fTimer, 100.0f);
  c.AddModifier(kAttack);
  EXPECT_EQ(Active(c), 1);
  EXPECT_EQ(c.modifiers[0].fTimer, 300.0f);
  EXPECT_EQ(c.modifiers[0].iEffectHandle, 0);
  EXPECT_EQ(fx->plays.size(), 1u);
  EXPECT_TRUE(fx->stops.empty());
  // The cue plays on each application, although the running effect is neither stopped nor started
  // again.
  EXPECT_EQ(c.cues.size(), 2u);
}

TEST_F(CharaModifierTest, KeysOfOneEffectShareItUntilTheLastEnds) {
  ModifierCharacter& c = MakeModified();
  c.AddModifier(kAttack);       // 10 s, effect 7
  c.AddModifier(kAttackB);      // 20 s, effect 7
  c.AddModifier(kOtherEffect);  // 10 s, effect 8
  ASSERT_EQ(fx->plays.size(), 2u);
  EXPECT_EQ(c.modifiers[0].iEffectHandle, 0);
  EXPECT_EQ(c.modifiers[1].iEffectHandle, 0);
  EXPECT_EQ(c.modifiers[2].iEffectHandle, 1);
  // The timers start at 300, 600 and 300, so this step ends the first and third records and leaves
  // the second with 300.
  c.UpdateModifiers(300.0f);
  // The first of effect 7 ends alone; effect 8 ends with its only record.
  EXPECT_EQ(c.modifiers[0].iKey, 0);
  // A freed record drops its handle and effect id as well as its key, so it no longer names effect
  // 7 while the second record still runs it.
  EXPECT_EQ(c.modifiers[0].iEffectHandle, -1);
  EXPECT_EQ(c.modifiers[0].iEffectId, -1);
  ASSERT_EQ(fx->stops.size(), 1u);
  EXPECT_EQ(fx->stops[0].handle, 1);
  // The first key again joins the running effect, and now outlives the
  // second (200 left against 300).
  c.UpdateModifiers(100.0f);
  // The key takes the free first place again with 300 units and picks up handle 0 from the second
  // record, so no new play is requested.
  c.AddModifier(kAttack);
  EXPECT_EQ(c.modifiers[0].iEffectHandle, 0);
  EXPECT_EQ(fx->plays.size(), 2u);
  // The second record ends here. Effect 7 must go on, since the first record still has 100 units
  // left, and the number of stops stays at 1.
  c.UpdateModifiers(200.0f);
  EXPECT_EQ(c.modifiers[1].iKey, 0);
  EXPECT_EQ(fx->stops.size(), 1u);
  c.UpdateModifiers(100.0f);
  EXPECT_EQ(Active(c), 0);
  ASSERT_EQ(fx->stops.size(), 2u);
  EXPECT_EQ(fx->stops[1].handle, 0);
  EXPECT_TRUE(fx->stops[1].now);
  EXPECT_EQ(fx->stops[1].force, 1);
}

TEST_F(CharaModifierTest, DurationsAreSecondsOfTheCharactersClock) {
  struct Case {
    float step;
    int steps;  // ten seconds of steps
  };
  // Half a unit per frame at 60 frames per second; a whole one at 30.
  for (const Case& k : {Case{0.5f, 600}, Case{1.0f, 300}}) {
    SCOPED_TRACE(k.step);
    ModifierCharacter& c = MakeModified();
    c.AddModifier(kSpeed);
    // One step is held back so that the rate is seen just before the end. At 0.5 a step, 599 steps
    // make 299.5 of the 300 units; the last step then ends the modifier.
    for (int i = 0; i < k.steps - 1; ++i) c.UpdateModifiers(k.step);
    EXPECT_EQ(c.GetSpeedRate(), 1.25f);
    c.UpdateModifiers(k.step);
    EXPECT_EQ(c.GetSpeedRate(), 1.0f);
    EXPECT_EQ(Active(c), 0);
  }
}

// The gain is per update and does not scale with the step: 2 percent of 1000 adds 20 for a step of
// 0.5 and also for 0.01. Near the top it is cut off, so 990 becomes 1000 and not 1010.
TEST_F(CharaModifierTest, RegenerationAddsItsPercentEveryStepUpToTheMaximum) {
  struct Case {
    const char* what;
    uint32_t key;
    float step;
    float CCharacter::*value;
    float start;
    std::vector<float> after;  // the value after each step
  };
  const Case cases[] = {
      {"hit points", kRegen, 0.5f, &CCharacter::fHp, 500.0f, {520.0f, 540.0f}},
      {"hit points, short steps", kRegen, 0.01f, &CCharacter::fHp, 500.0f, {520.0f, 540.0f}},
      {"hit points near the maximum", kRegen, 0.5f, &CCharacter::fHp, 990.0f, {1000.0f, 1000.0f}},
      {"skill gauge", kSkillRegen, 0.01f, &CCharacter::fSkillGauge, 10.0f, {14.0f, 18.0f}},
      {"skill gauge near the maximum", kSkillRegen, 0.5f, &CCharacter::fSkillGauge, 199.0f, {200.0f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ModifierCharacter& c = MakeModified();
    c.*k.value = k.start;
    c.AddModifier(k.key);
    EXPECT_EQ(c.*k.value, k.start);  // timed: nothing at once
    for (float want : k.after) {
      c.UpdateModifiers(k.step);
      EXPECT_FLOAT_EQ(c.*k.value, want);
    }
  }
}

TEST_F(CharaModifierTest, InstantModifiersApplyOnceAndHoldNoRecord) {
  struct Case {
    const char* what;
    uint32_t key;
    float CCharacter::*value;
    float start;
    float after;
    size_t plays;
  };
  // Percentages are of the maximum, not of the current value: 30 percent of 1000 takes 500 to 800,
  // and 50 percent of 200 takes 20 to 120. The heal names effect 9 and plays it once; the refill
  // names none.
  const Case cases[] = {
      {"heal", kHeal, &CCharacter::fHp, 500.0f, 800.0f, 1},
      {"heal past the maximum", kHeal, &CCharacter::fHp, 900.0f, 1000.0f, 1},
      {"refill", kRefill, &CCharacter::fSkillGauge, 20.0f, 120.0f, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The effect recorder is shared by all cases of the test, so plays of the previous case must
    // be dropped before counting.
    fx->plays.clear();
    ModifierCharacter& c = MakeModified();
    c.*k.value = k.start;
    c.AddModifier(k.key);
    EXPECT_FLOAT_EQ(c.*k.value, k.after);
    EXPECT_EQ(Active(c), 0);
    EXPECT_EQ(fx->plays.size(), k.plays);
    // An instant modifier may start an effect, but no record keeps its handle, so nothing here
    // stops it later.
    for (const Modifier& m : c.modifiers) EXPECT_EQ(m.iEffectHandle, -1);
  }
}

TEST_F(CharaModifierTest, NothingCountsDownWhileARecordedCameraPlays) {
  ModifierCharacter& c = MakeModified();
  c.pCamera = FakeCameraManager();
  c.fHp = 100.0f;
  c.AddModifier(kRegen);
  cameras->kind = 4;  // the fake's stream mode
  // 700 steps of 0.5 make 350 units, more than the 300 the modifier lasts, so a clock that kept
  // running would have ended it.
  for (int i = 0; i < 700; ++i) c.UpdateModifiers(0.5f);
  EXPECT_EQ(c.modifiers[0].fTimer, 300.0f);
  EXPECT_EQ(c.fHp, 100.0f);
  cameras->kind = 0;
  // One step after the camera stops, both parts resume together: the timer loses 0.5 and the hit
  // points gain 20.
  c.UpdateModifiers(0.5f);
  EXPECT_EQ(c.modifiers[0].fTimer, 299.5f);
  EXPECT_EQ(c.fHp, 120.0f);
}

TEST_F(CharaModifierTest, UnknownKeysAndAFullTableDoNothing) {
  ModifierCharacter& c = MakeModified();
  c.fHp = 100.0f;
  // Key 0 is the mark of a free record and 999 has no definition. Neither may take a place or play
  // a cue.
  for (uint32_t key : {0u, 999u}) c.AddModifier(key);
  EXPECT_EQ(Active(c), 0);
  EXPECT_TRUE(c.cues.empty());
  for (int i = 0; i < kModifierCount; ++i) c.modifiers[i] = {1000 + i, 3, 100.0f, 1.0f, -1, -1};
  // The heal needs no record of its own, yet it too is refused when no place is free: hit points,
  // cue and effect all stay untouched.
  for (uint32_t key : {kHeal, kAttack}) c.AddModifier(key);
  EXPECT_EQ(c.fHp, 100.0f);
  EXPECT_TRUE(c.cues.empty());
  EXPECT_TRUE(fx->plays.empty());
  for (int i = 0; i < kModifierCount; ++i) EXPECT_EQ(c.modifiers[i].iKey, 1000 + i);
}

TEST_F(CharaModifierTest, StatusValuesFollowTheModifiersAndStatuses) {
  struct Case {
    const char* what;
    std::vector<uint32_t> keys;
    uint32_t status_bits;
    float attack, defence, damage_taken, speed;
  };
  // Attack is 100 x 1.5 x 2 = 300 with the modifier and both statuses. Damage taken follows 100 /
  // defence, so defence 50 gives 2 and 100 gives 1, and the statuses halve that to 0.5.
  const Case cases[] = {
      {"plain", {}, 0, 100.0f, 50.0f, 2.0f, 1.0f},
      {"status 5 and 6", {}, (1u << 5) | (1u << 6), 200.0f, 50.0f, 1.0f, 1.0f},
      {"attack and defence modifiers", {kAttack, kDefence}, 0, 150.0f, 100.0f, 1.0f, 1.0f},
      {"both, with status 5 and 6",
       {kAttack, kDefence, kSpeed},
       (1u << 5) | (1u << 6),
       300.0f,
       100.0f,
       0.5f,
       1.25f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ModifierCharacter& c = MakeModified();
    c.fAttackPower = 100.0f;
    c.fDefence = 50.0f;
    c.fCritRate = 0.25f;
    c.fStepTime = 0.5f;
    for (uint32_t key : k.keys) c.AddModifier(key);
    c.uStatusBits = k.status_bits;
    EXPECT_FLOAT_EQ(c.GetAttackPower(3), k.attack);
    EXPECT_FLOAT_EQ(c.GetDefence(), k.defence);
    EXPECT_FLOAT_EQ(c.GetDamageTakenPercent(), k.damage_taken);
    EXPECT_FLOAT_EQ(c.GetSpeedRate(), k.speed);
    // The turn step and the critical rate are the same in every case, even with the speed modifier
    // of 1.25 active.
    EXPECT_EQ(c.GetTurnStep(), 4.0f);
    EXPECT_EQ(c.GetCritRate(), 0.25f);
  }
}

}  // namespace
