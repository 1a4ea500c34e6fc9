// The costume's break stages on characters loaded from written packages:
// hits wear the durability down by half their damage, the stage follows
// the durability's thresholds, the last stage waits for its break action
// when the character has one, break effects show the costume's effect
// texture, and the damage phase announces low health once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chara/playable_rig.h"
#include "game/progress.h"
#include "game/session_state.h"

namespace {

using qv::test::BreakPlan;
using qv::test::BreakStagePlan;
using qv::test::CatEntry;
using qv::test::CharaPackagePlan;
using qv::test::CompleteCharaPackagePlan;

constexpr int kAbilityFormGains = 11;
// Bit 2 asks for break action 0, which goes with motion 33; bit 3 asks for action 1, which goes
// with motion 34.
constexpr uint32_t kBreakFlags = (1u << 2) | (1u << 3);
constexpr int kCharacterNumber = 3;

// A playable character whose break motions are chosen by the test and
// whose voices are recorded.
class BreakingCharacter : public CPlayableCharacter {
 public:
  std::set<int> motions;
  std::vector<std::pair<int, int>> voices;
  // Whether a last stage waits for its action or is applied at once depends on this answer, so a
  // test picks the path by filling the set.
  bool HasMotion(int motion_id) override { return motions.count(motion_id) != 0; }
  bool PlayVoice(int row, int priority) override {
    voices.emplace_back(row, priority);
    return true;
  }
};

// The complete package with `stages` break stages (none: no "BREAK"
// entry) and a lower-back bone in the costume bodies.
CharaPackagePlan PlanWithStages(int stages) {
  CharaPackagePlan plan = CompleteCharaPackagePlan();
  std::vector<CatEntry>& raw = plan.labels["COS"].raw_entries;
  raw.erase(std::remove_if(raw.begin(), raw.end(), [](const CatEntry& e) { return e.name == "BREAK"; }),
            raw.end());
  if (stages > 0) {
    BreakPlan b;
    b.stage_count = stages;
    b.effect_texture = 3;
    for (int s = 0; s < stages; ++s) b.stages.push_back(BreakStagePlan{{0}, {1}, std::nullopt, std::nullopt});
    raw.push_back(CatEntry::Bytes("BREAK", qv::test::BuildBreakEntry(b)));
  }
  for (const char* label : {"MODEL", "COS"}) {
    for (auto& m : plan.labels[label].models) {
      // The break effect is attached to this bone, looked up by the hash of its name.
      if (m.name == "BODY") m.model.bones.push_back({"lback", {0, 0.5f, 0}, 0});
    }
  }
  return plan;
}

class PlayableBreakTest : public PlayableTest {
 protected:
  void SetUp() override {
    PlayableTest::SetUp();
    // Game mode and story counters are global and outlive a test. Mode 0 is the one in which
    // breaks are counted.
    SetGameMode(0);
    SetStoryCounterA(kCharacterNumber, 0);
  }

  // A loaded character of character number 3 at 1000 of 1000 hit points
  // and a full durability of 100, first frame's bone switch done.
  BreakingCharacter& Loaded() {
    BreakingCharacter& c = Bound<BreakingCharacter>();
    EXPECT_TRUE(c.LoadResources(GetCharacterIdName(kCharacterNumber), 1, nullptr, nullptr, nullptr));
    c.uNameHash = GetCharacterIdName(kCharacterNumber);
    c.fMaxHp = c.fHp = 1000.0f;
    c.fMaxDurability = c.fDurability = 100.0f;
    // Both name model entry 2, which is also the entry the break effect is expected on.
    c.iBoneSwitchModel = c.iBodyModel = 2;
    c.AddAbility(kAbilityFormGains);
    return c;
  }

  // One damage phase; a damage of 0 is a phase without a hit.
  static void Hit(CPlayableCharacter& c, float damage) {
    c.damageRecord = {};
    c.damageRecord.iReaction = -1;
    if (damage > 0.0f) {
      c.damageRecord.bPending = 1;
      c.damageRecord.fDamage = damage;
    }
    c.ApplyDamage();
  }

  // Effects 65 to 68 are the four break effect slots; other effects that were played are left out.
  std::vector<EffectPlayRequest> BreakEffects() const {
    std::vector<EffectPlayRequest> out;
    for (const EffectPlayRequest& r : fx->plays) {
      if (r.effect_id >= 65 && r.effect_id <= 68) out.push_back(r);
    }
    return out;
  }
};

// With three stages, stage 1 is reached at half the durability and stage 2 at zero. Only the last
// stage can wait: motion 33 exists in each case, yet stage 1 is applied at once. A waiting stage
// shows as iShownStage 2 with flag bit 3 while iBreakStage stays behind. The break is counted as
// soon as it is queued, but its effect and the 50 points of form gauge come when the stage is
// applied.
TEST_F(PlayableBreakTest, TheStageFollowsTheDurabilityOfThreeStages) {
  struct Case {
    const char* what;
    std::vector<float> hits;  // 0: a phase without a hit
    bool break_motion;        // motion 34 exists
    bool own_attack;          // the durability was taken by the character's attack
    bool no_effect_texture;
    // The stage in force and the one shown or waiting; shown is -1 while nothing has broken.
    int stage, shown;
    uint32_t flags;
    int effects;
    float form, durability;
    int breaks, announcements, voices;
  };
  // Hits 120 and 80 trace as 100 - 60 = 40, which is stage 1, then 40 - 40 = 0, which is stage 2.
  // That makes two breaks, while a single hit of 200 skips stage 1 and counts one.
  const Case cases[] = {
      {"100 to 70 stays intact", {60}, true, false, false, 0, -1, 0, 0, 0, 70, 0, 0, 0},
      {"100 to 40 goes to stage 1", {120}, true, false, false, 1, 1, 0, 1, 0, 40, 1, 0, 0},
      {"then to 0 queues the break action", {120, 80}, true, false, false, 1, 2, 1u << 3, 1, 0, 0, 2, 0, 0},
      {"then to 0 without motion 34 applies it", {120, 80}, false, false, false, 2, 2, 0, 2, 50, 0, 2, 0, 0},
      {"100 to 0 queues stage 2 directly", {200}, true, false, false, 0, 2, 1u << 3, 0, 0, 0, 1, 0, 0},
      {"100 to 0 without motion 34", {200}, false, false, false, 2, 2, 0, 1, 50, 0, 1, 0, 0},
      {"the own attack wore it to 0", {0}, true, true, false, 2, 2, 0, 1, 50, 0, 1, 1, 1},
      {"no effect texture: the stage alone", {120}, true, false, true, 1, 1, 0, 0, 0, 40, 1, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LoadPackage(PlanWithStages(3));
    BreakingCharacter& c = Loaded();
    ASSERT_EQ(c.BreakStageCount(), 3);
    ASSERT_NE(c.pEffectTexture, nullptr);
    *fx = FakeEffects{};
    *stage = FakeStage{};
    SetStoryCounterA(kCharacterNumber, 0);
    // The 0 merely fills the place of motion 34 in the set.
    c.motions = {33, k.break_motion ? 34 : 0};
    if (k.no_effect_texture) c.pEffectTexture = nullptr;
    // Durability worn down by the character's own attack is dealt with in the next damage phase,
    // even one without a hit. The last stage is then applied at once although motion 34 exists,
    // with an announcement and a voice.
    if (k.own_attack) {
      c.fDurability = 0.0f;
      c.bDurabilityTaken = 1;
    }
    for (float damage : k.hits) Hit(c, damage);

    EXPECT_EQ(c.iBreakStage, k.stage);
    EXPECT_EQ(c.iShownStage, k.shown);
    EXPECT_EQ(c.uRequestFlags & kBreakFlags, k.flags);
    EXPECT_EQ(c.GetPendingBreakAction(), k.flags != 0 ? 1 : -1);
    EXPECT_EQ(static_cast<int>(BreakEffects().size()), k.effects);
    EXPECT_FLOAT_EQ(c.fFormGauge, k.form);
    EXPECT_FLOAT_EQ(c.fDurability, k.durability);
    EXPECT_EQ(GetStoryCounterA(kCharacterNumber), k.breaks);
    EXPECT_EQ(stage->break_announcements, k.announcements);
    ASSERT_EQ(static_cast<int>(c.voices.size()), k.voices);
    if (k.voices > 0) {
      EXPECT_EQ(c.voices[0], std::make_pair(10, 25));
    }
    if (k.breaks > 0) {
      EXPECT_GE(stage->party_remarks, 1);
    }
    c.Release();
  }
}

TEST_F(PlayableBreakTest, TheBreakEffectFollowsTheLowerBackWithTheCostumeTexture) {
  LoadPackage(PlanWithStages(3));
  BreakingCharacter& c = Loaded();
  Hit(c, 120);
  const auto effects = BreakEffects();
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].effect_id, 65);
  EXPECT_EQ(effects[0].owner, static_cast<CCast*>(&c));
  EXPECT_EQ(effects[0].model_entry, 2);
  EXPECT_EQ(effects[0].bone, c.FindBoneByHash(2, HashName("lback")));
  // A bone that was not found would be -1 on both sides of the comparison above, so the index
  // itself is checked too.
  EXPECT_GE(effects[0].bone, 0);
  EXPECT_EQ(effects[0].kind, 0);
  ASSERT_EQ(fx->bound_textures.size(), 1u);
  EXPECT_EQ(fx->bound_textures[0].first, "emd_tex_temp00");
  EXPECT_EQ(fx->bound_textures[0].second, c.pEffectTexture);
}

// A waiting stage must not be counted or queued again by later hits. CommitBreakStage applies it
// and sets iShownStage to -1, so a second call finds nothing waiting and the form gauge is paid
// once.
TEST_F(PlayableBreakTest, WaitingStageIsCommittedOnceWithItsFormGauge) {
  LoadPackage(PlanWithStages(3));
  BreakingCharacter& c = Loaded();
  c.motions = {34};
  Hit(c, 200);
  ASSERT_EQ(c.iShownStage, 2);
  ASSERT_EQ(c.iBreakStage, 0);
  // Nothing further moves while the action waits.
  Hit(c, 10);
  EXPECT_EQ(c.iBreakStage, 0);
  EXPECT_EQ(GetStoryCounterA(kCharacterNumber), 1);

  c.CommitBreakStage();
  EXPECT_EQ(c.iBreakStage, 2);
  EXPECT_EQ(c.iShownStage, -1);
  EXPECT_FLOAT_EQ(c.fFormGauge, 50.0f);
  c.CommitBreakStage();
  // The last stage is already in force, so a further hit at zero durability breaks nothing.
  Hit(c, 10);
  EXPECT_EQ(c.iBreakStage, 2);
  EXPECT_FLOAT_EQ(c.fFormGauge, 50.0f);
  EXPECT_EQ(GetStoryCounterA(kCharacterNumber), 1);
}

TEST_F(PlayableBreakTest, TwoStagesBreakOnlyAtZero) {
  LoadPackage(PlanWithStages(2));
  BreakingCharacter& c = Loaded();
  ASSERT_EQ(c.BreakStageCount(), 2);
  // The step is the share of durability between two stages: 1 / (2 - 1) = 1 here, and 0.5 with
  // three stages.
  EXPECT_FLOAT_EQ(c.GetBreakStep(), 1.0f);
  c.motions = {33};
  // 198 takes 99 of the 100 durability. The next hit of 2 takes the last point and queues stage 1,
  // which is the last of two and so waits for motion 33.
  Hit(c, 198);  // 1 % left
  EXPECT_EQ(c.iBreakStage, 0);
  EXPECT_EQ(c.iShownStage, -1);
  Hit(c, 2);
  EXPECT_EQ(c.iBreakStage, 0);
  EXPECT_EQ(c.iShownStage, 1);
  EXPECT_EQ(c.uRequestFlags & kBreakFlags, 1u << 2);
  EXPECT_EQ(c.GetPendingBreakAction(), 0);
}

// Wear goes on without a table, but each of the stage functions must cope with the null pointer:
// the stage stays 0, nothing is counted or shown, and a repair adds no durability.
TEST_F(PlayableBreakTest, WithoutABreakTableHitsOnlyWearTheDurability) {
  LoadPackage(PlanWithStages(0));
  BreakingCharacter& c = Loaded();
  ASSERT_EQ(c.pBreakTable, nullptr);
  c.motions = {33, 34};
  Hit(c, 120);
  EXPECT_FLOAT_EQ(c.fDurability, 40.0f);
  // Takes 50 from the remaining 40, so the durability has to stop at 0.
  Hit(c, 100);
  EXPECT_FLOAT_EQ(c.fDurability, 0.0f);
  EXPECT_EQ(c.iBreakStage, 0);
  EXPECT_EQ(c.iShownStage, -1);
  EXPECT_TRUE(BreakEffects().empty());
  EXPECT_EQ(GetStoryCounterA(kCharacterNumber), 0);
  EXPECT_FLOAT_EQ(c.GetBreakStep(), 1.0f);
  EXPECT_EQ(c.ComputeBreakStage(), 0);
  c.SetBreakStage(2);
  c.RepairBreakStage();
  EXPECT_EQ(c.iBreakStage, 0);
  EXPECT_FLOAT_EQ(c.fDurability, 0.0f);
}

// Slots are shared by all characters and handed out from the lowest: slot i plays effect 65 + i
// with texture name emd_tex_temp0i. Without a free slot the stage still changes and is still
// counted; just the effect is missing.
TEST_F(PlayableBreakTest, FourBreakEffectsRunAtOnceAndAFifthShowsNone) {
  LoadPackage(PlanWithStages(3));
  std::vector<BreakingCharacter*> chars;
  // The characters are not released in between, so all five are bound at the same time.
  for (int i = 0; i < 5; ++i) chars.push_back(&Loaded());
  for (BreakingCharacter* c : chars) Hit(*c, 120);
  const auto effects = BreakEffects();
  ASSERT_EQ(effects.size(), 4u);
  ASSERT_EQ(fx->bound_textures.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(effects[i].effect_id, 65 + i);
    EXPECT_EQ(effects[i].owner, static_cast<CCast*>(chars[i]));
    EXPECT_EQ(fx->bound_textures[i].first, "emd_tex_temp0" + std::to_string(i));
    EXPECT_EQ(fx->bound_textures[i].second, chars[i]->pEffectTexture);
  }
  for (BreakingCharacter* c : chars) EXPECT_EQ(c->iBreakStage, 1);
  // All five carry character number 3, so their breaks add up in one counter.
  EXPECT_EQ(GetStoryCounterA(kCharacterNumber), 5);

  // Once one ends its slot is free again.
  GetCharaEffectServices().stop_by_data(67, 0);
  BreakingCharacter& late = *chars[4];
  late.RepairBreakStage();
  // The repair went back to stage 0 and raised the durability from 40 to 90, too high to break
  // again. From 40 the hit of 2 leaves 39, below half, and stage 1 is reached once more.
  late.fDurability = 40.0f;
  Hit(late, 2);
  ASSERT_EQ(BreakEffects().size(), 5u);
  // Effect 67 was the one stopped, so slot 2 is the free one and its texture name is bound again.
  EXPECT_EQ(BreakEffects()[4].effect_id, 67);
  EXPECT_EQ(fx->bound_textures.back().first, "emd_tex_temp02");
}

// Slot 4 has a texture name of its own, past the four that break effects use, so binding it
// disturbs none of them. Without an effect texture neither call binds or plays anything.
TEST_F(PlayableBreakTest, TheStageEventTextureSlot) {
  LoadPackage(PlanWithStages(3));
  BreakingCharacter& c = Loaded();
  c.BindEffectTextureSlot4();
  ASSERT_EQ(fx->bound_textures.size(), 1u);
  EXPECT_EQ(fx->bound_textures[0].first, "emd_tex_temp04");
  EXPECT_EQ(fx->bound_textures[0].second, c.pEffectTexture);
  c.pEffectTexture = nullptr;
  c.BindEffectTextureSlot4();
  c.PlayBreakEffect();
  EXPECT_EQ(fx->bound_textures.size(), 1u);
  EXPECT_TRUE(fx->plays.empty());
}

// One share is the maximum durability times the break step, 50 with three stages and 100 with two.
// From 20 it gives 70, and from 80 it gives 130, which is capped at 100. The shown stage follows
// the new stage, but stays -1 when there was no stage to go back from.
TEST_F(PlayableBreakTest, RepairGoesOneStageBackAndAddsOneShare) {
  struct Case {
    int stages, from_stage;
    float durability;
    int stage, shown;
    float want_durability;
  };
  const Case cases[] = {
      {3, 0, 20, 0, -1, 70},  // stage 0 stays, the share is still added
      {3, 2, 0, 1, 1, 50},    //
      {3, 1, 80, 0, 0, 100},  // at most the maximum
      {2, 1, 0, 0, 0, 100},   // one share is the whole durability
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.stages << " stages from " << k.from_stage);
    LoadPackage(PlanWithStages(k.stages));
    BreakingCharacter& c = Loaded();
    c.SelectBreakStage(k.from_stage);
    c.fDurability = k.durability;
    c.RepairBreakStage();
    EXPECT_EQ(c.iBreakStage, k.stage);
    EXPECT_EQ(c.iShownStage, k.shown);
    EXPECT_FLOAT_EQ(c.fDurability, k.want_durability);
    c.Release();
  }
}

// ComputeBreakStage gives the furthest stage reached, or 0 when none above the current one is.
// From stage 0 a ratio of 0 gives 2 and not 1, and from stage 1 a ratio of 0.4 gives 0. The limit
// itself counts as reached: 0.5 gives stage 1, 0.51 does not.
TEST_F(PlayableBreakTest, ThresholdsLookOnlyAboveTheCurrentStage) {
  struct Case {
    int stages, from_stage;
    float ratio;
    int reached;
  };
  const Case cases[] = {
      {3, 0, 1.0f, 0}, {3, 0, 0.51f, 0}, {3, 0, 0.5f, 1},
      {3, 0, 0.0f, 2}, {3, 1, 0.4f, 0},  // stage 1 is not above the current one
      {3, 1, 0.0f, 2}, {2, 0, 0.01f, 0}, {2, 0, 0.0f, 1},
  };
  LoadPackage(PlanWithStages(3));
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.stages << " stages, ratio " << k.ratio);
    BreakingCharacter& c = Loaded();
    int32_t count = k.stages;
    // The stage count is the first word of the character's copy of the table, so overwriting it
    // gives a two-stage costume without loading another package.
    std::memcpy(c.breakTableCopy, &count, sizeof count);
    c.SelectBreakStage(k.from_stage);
    c.fDurability = 100.0f * k.ratio;
    EXPECT_EQ(c.ComputeBreakStage(), k.reached);
    // A maximum of zero has no ratio; the result must be 0, whatever durability is left.
    c.fMaxDurability = 0.0f;
    EXPECT_EQ(c.ComputeBreakStage(), 0);
    c.Release();
  }
}

// Id 13 is the second form of character 3 and is counted under 3. In another mode, or with an id
// outside the ten characters, the costume breaks just the same but no counter moves.
TEST_F(PlayableBreakTest, TheBreakCountBelongsToStoryPlayAndTheTenCharacters) {
  struct Case {
    const char* what;
    int mode;
    uint32_t id;
    int counted;
  };
  const Case cases[] = {
      {"story, character 3", 0, GetCharacterIdName(3), 1},
      {"story, its second form", 0, GetCharacterIdName(13), 1},
      {"another mode", 4, GetCharacterIdName(3), 0},
      {"an enemy id", 0, HashName("en29_00"), 0},
  };
  LoadPackage(PlanWithStages(3));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (int n = 0; n < 10; ++n) SetStoryCounterA(n, 0);
    SetGameMode(k.mode);
    BreakingCharacter& c = Loaded();
    // Replaced after loading, so the cases differ in the id alone and not in the package or its
    // stages.
    c.uNameHash = k.id;
    Hit(c, 120);
    EXPECT_EQ(c.iBreakStage, 1);
    EXPECT_EQ(GetStoryCounterA(kCharacterNumber), k.counted);
    // The sum over all ten counters shows that the break was not booked under another character.
    int total = 0;
    for (int n = 0; n < 10; ++n) total += GetStoryCounterA(n);
    EXPECT_EQ(total, k.counted);
    c.Release();
  }
  // The mode is global, so it is put back after the case that changed it.
  SetGameMode(0);
}

// The announcement needs a hit that takes the ratio from 0.4 or above to below it. 400 of 1000 is
// still not low, so a hit of 10 to 390 announces, while going from 390 to 380 does not.
TEST_F(PlayableBreakTest, LowHealthIsAnnouncedWhenTheRatioCrossesFourTenths) {
  struct Case {
    const char* what;
    float hp;
    std::vector<float> hits;
    bool special;
    // One element for each announcement, holding the special flag it was made with; an empty list
    // means none was made.
    std::vector<bool> announced;
  };
  const Case cases[] = {
      {"0.5 to 0.39", 500, {110}, false, {false}},
      {"0.4 to 0.39", 400, {10}, false, {false}},
      {"0.5 to 0.39 to 0.2 once", 500, {110, 190}, false, {false}},
      {"already below", 390, {10, 10}, false, {}},
      {"stays above", 1000, {500}, false, {}},
      {"a special character", 500, {200}, true, {true}},
      {"no hit", 300, {0}, false, {}},
  };
  LoadPackage(PlanWithStages(3));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    *stage = FakeStage{};
    BreakingCharacter& c = Loaded();
    c.fHp = k.hp;
    // Bit 3 of uFlags marks the special character, and the announcement has to pass that on as
    // true.
    if (k.special) c.uFlags |= 1u << 3;
    for (float damage : k.hits) Hit(c, damage);
    EXPECT_EQ(stage->low_health_announcements, k.announced);
    c.Release();
  }
}

}  // namespace
