// The playable character's budgets, its reset, restart and defeated mark.
#include <gtest/gtest.h>

#include "chara/facial_controller.h"
#include "chara/playable_rig.h"

namespace {

TEST(PlayableBudgetsTest, SumAndRangeOfTheBudgets) {
  // Asked three times to show that repeated calls return the same total and do not add to it.
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(GetPlayableCharacterMemorySize(), 470016);
    EXPECT_EQ(GetPlayableCharacterMemory(), 470016);
  }
  int32_t sum = 0;
  for (int e = 0; e < CCharacter::kPartSlots; ++e) {
    // Asserted before the next line dereferences it.
    ASSERT_NE(GetCharacterPartBudget(e), nullptr) << e;
    sum += *GetCharacterPartBudget(e);
  }
  EXPECT_EQ(sum, 470016);
  EXPECT_EQ(*GetCharacterPartBudget(0), 37888);
  EXPECT_EQ(*GetCharacterPartBudget(11), 4096);
  // Index 11 is the last with a budget. Indices on either side of the range give null instead of
  // reading outside the table.
  EXPECT_EQ(GetCharacterPartBudget(12), nullptr);
  EXPECT_EQ(GetCharacterPartBudget(-1), nullptr);
  EXPECT_EQ(GetEnemyCharacterMemorySize(), 71680);
  EXPECT_EQ(GetEnemyCharacterMemory(), 71680);
}

TEST_F(PlayableTest, ConstructionAndResetWhateverCameBefore) {
  // Checks the constructor alone, before any Reset has run on the object.
  auto fresh = std::make_unique<CPlayableCharacter>();
  EXPECT_EQ(fresh->iBreakStage, 0);
  EXPECT_EQ(fresh->iShownStage, -1);
  EXPECT_EQ(fresh->pBreakTable, nullptr);

  CPlayableCharacter& c = MakePlayable();
  // Each field gets a value other than its reset value, so a field that Reset forgot would show.
  // The radius, for example, must go from 3 to 70.
  c.SetRadius(3.0f);
  c.vRimDirection = Float4{1, 1, 1, 1};
  c.iBreakStage = 2;
  c.iShownStage = 1;
  c.bDefeatedMark = 1;
  c.timedSounds[4] = {7, 1, 2.0f};
  c.SetFlag(kCastActive);
  c.Reset();
  EXPECT_FLOAT_EQ(c.GetRadius(), 70.0f);
  EXPECT_EQ(c.vRimDirection.x, 0.0f);
  EXPECT_EQ(c.vRimDirection.y, 0.0f);
  EXPECT_EQ(c.vRimDirection.z, 1.0f);
  EXPECT_EQ(c.vRimDirection.w, 0.0f);
  EXPECT_FALSE(c.TestFlag(kCastActive));
  EXPECT_EQ(c.iBreakStage, 0);
  EXPECT_EQ(c.iShownStage, -1);
  EXPECT_EQ(c.bDrawParts, 1);
  EXPECT_FALSE(c.IsDefeated());
  // Looks at every place, not just the fourth one filled above.
  for (const auto& s : c.timedSounds) {
    EXPECT_EQ(s.iCue, -1);
    EXPECT_EQ(s.iOwner, 0);
    EXPECT_EQ(s.fStart, -1.0f);
  }
}

TEST_F(PlayableTest, ARequestWaitingForABreakStageIsReported) {
  CPlayableCharacter& c = MakePlayable();
  EXPECT_EQ(c.GetSwitchRequest(), -1);
  EXPECT_EQ(c.GetPendingBreakAction(), -1);
  // Bits 1 and 3 make the value 10. Bit 1 is the switch request and bit 3 the break action, and
  // both read back as index 1 within their own group.
  c.uRequestFlags = (1u << 1) | (1u << 3);
  EXPECT_EQ(c.GetSwitchRequest(), 1);
  EXPECT_EQ(c.GetPendingBreakAction(), 1);
  c.ClearSwitchRequests();
  EXPECT_EQ(c.GetSwitchRequest(), -1);
  // Clearing the switch requests must leave the break action's bit alone.
  EXPECT_EQ(c.GetPendingBreakAction(), 1);
}

TEST_F(PlayableTest, RestartWithoutABodyOnlyClearsItsBreakRequest) {
  CPlayableCharacter& c = MakePlayable();
  // Bits 2 and 3 are set, value 12. Restart with 0 as its first argument takes away bit 2 and
  // leaves 8.
  c.uRequestFlags = (1u << 2) | (1u << 3);
  c.timedSounds[0] = {5, 0, 1.0f};
  c.bIgnoreSlowMotion = 1;
  c.Restart(0, 0, 0, true, true);
  EXPECT_EQ(c.uRequestFlags, 1u << 3);
  // Stopping sounds was asked for, yet the place keeps its cue: without a body, Restart does not
  // get as far as the sounds or the slow-motion flag.
  EXPECT_EQ(c.timedSounds[0].iCue, 5);
  EXPECT_EQ(c.bIgnoreSlowMotion, 1);
}

TEST_F(PlayableTest, RestartForgetsTheTimedSoundsItDoesNotStop) {
  LoadPackage(qv::test::CompleteCharaPackagePlan());
  CPlayableCharacter& c = Bound();
  // Passed in so that a failed load can print its error text.
  CharacterWorkBuffer work{buffer.data(), static_cast<int32_t>(buffer.size())};
  ASSERT_TRUE(c.LoadResources(1, 1, nullptr, &work, nullptr)) << work.error;
  // The three places cover an empty one, an owned sound and an unowned one. All must end up empty,
  // whatever happened to the sound itself.
  c.timedSounds[0] = {-1, 0, -1.0f};
  c.timedSounds[1] = {3, 1, 0.5f};  // owned: keeps playing
  c.timedSounds[2] = {4, 0, 0.5f};
  c.bIgnoreSlowMotion = 1;
  c.Restart(-1, 0, 0, true, false);
  for (const auto& s : c.timedSounds) {
    EXPECT_EQ(s.iCue, -1);
    EXPECT_EQ(s.iOwner, 0);
  }
  // With a body loaded the flag is cleared, in contrast to the restart without one.
  EXPECT_EQ(c.bIgnoreSlowMotion, 0);

  // Without stopSounds the places stay as they are.
  c.timedSounds[1] = {3, 1, 0.5f};
  c.Restart(-1, 0, 0, false, true);
  EXPECT_EQ(c.timedSounds[1].iCue, 3);
}

TEST_F(PlayableTest, LeavingTheStageMarksItDefeatedUntilTheGaugesReset) {
  LoadPackage(qv::test::CompleteCharaPackagePlan());
  CPlayableCharacter& c = Bound();
  ASSERT_TRUE(c.LoadResources(1, 1, nullptr, nullptr, nullptr));
  c.Appear();
  // Hit points stay above zero, so only the mark left by Disappear can make the character count as
  // defeated.
  c.fHp = 50.0f;
  EXPECT_FALSE(c.IsDefeated());
  c.Disappear(false);
  EXPECT_TRUE(c.IsDefeated());
  // The same question through the base class must give the same answer, as callers may hold only a
  // CCharacter.
  CCharacter& base = c;
  EXPECT_TRUE(base.IsDefeated());
  c.ResetGauges();
  EXPECT_FALSE(c.IsDefeated());
}

TEST_F(PlayableTest, FormBytesFacialAndLinkedForm) {
  CPlayableCharacter& a = MakePlayable();
  CPlayableCharacter& b = MakePlayable();
  CCharacter& base = a;
  EXPECT_FALSE(base.IsSecondForm());
  // Bytes 0 and 2 are set and byte 1 stays zero, so a getter that read its neighbour's byte would
  // be caught.
  a.cFormByte[0] = 1;
  a.cFormByte[2] = 1;
  EXPECT_TRUE(base.IsSecondForm());
  EXPECT_FALSE(base.GetFormByteB());
  EXPECT_TRUE(base.GetFormByteC());
  EXPECT_EQ(base.GetOtherForm(), nullptr);
  a.SetLinkedForm(&b);
  EXPECT_EQ(base.GetOtherForm(), static_cast<CCharacter*>(&b));
  // A controller with no patterns loaded: having one attached is not enough for HasFacialPatterns
  // to be true.
  FacialController facial{};
  EXPECT_EQ(base.GetFacialController(), nullptr);
  EXPECT_FALSE(base.HasFacialPatterns());
  a.SetFacialController(&facial);
  EXPECT_EQ(base.GetFacialController(), &facial);
  EXPECT_FALSE(base.HasFacialPatterns());
  // The controller is the owner's and goes before the character's release.
  a.SetFacialController(nullptr);
  // A maximum of zero must give 0 and not a division by zero. With 50 of 200 the ratio is 0.25.
  a.fMaxHp = 0.0f;
  EXPECT_EQ(GetHpRatio(&a), 0.0f);
  a.fMaxHp = 200.0f;
  a.fHp = 50.0f;
  EXPECT_FLOAT_EQ(GetHpRatio(&a), 0.25f);
}

}  // namespace
