// The character cast as the casts and the later character code see it: the
// cast-to-character turn, a constructed character's slot answers, the
// gauges' setters, the action test, the bit sets, the camera focus and the
// status record copy.
#include "chara/character/character.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "chara/fake_camera_services.h"

namespace {

// Exercises a bare character directly: setters are called or members written, then read back
// through the getters, with no model, stage or step involved. A test that needs a character builds
// its own on the heap here and the unique_ptr frees it, so no state passes from one test to the
// next through a character. Tables of cases cover both sides of a rule, such as the kinds on
// either side of the accepted ranges or the bits around 0 and 31. The camera test also reaches
// outside the character: it installs fake camera services, and the focus answer depends on them.
std::unique_ptr<CCharacter> MakeCharacter() { return std::make_unique<CCharacter>(); }

// The object is a real CCharacter throughout and only its kind changes, so the answer must follow
// the kind: 0, 1 and 6 to 9 are accepted, 2 to 5, 10 and 11 are refused although the pointer would
// be valid.
TEST(CharacterTest, FromCastGivesTheCastOnlyForCharacterKinds) {
  EXPECT_EQ(CCharacter::FromCast(nullptr), nullptr);
  auto character = MakeCharacter();
  struct Case {
    int kind;
    bool is_character;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false},  {5, false},
                        {6, true}, {7, true}, {8, true},  {9, true},  {10, false}, {11, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
    character->SetKind(c.kind);
    CCast* as_cast = character.get();
    EXPECT_EQ(CCharacter::FromCast(as_cast), c.is_character ? character.get() : nullptr);
    // The casts below ask the cast itself.
    EXPECT_EQ(as_cast->AsCharacter(), c.is_character ? character.get() : nullptr);
  }
}

// The casts' slow motion asks the cast: only a character kind with its
// switch on passes it by.
TEST(CharacterTest, OnlyACharacterKindWithItsSwitchOnIgnoresSlowMotion) {
  auto character = MakeCharacter();
  struct Case {
    int kind;
    uint8_t switch_on;
    bool ignores;
  };
  // Both conditions are needed. Kinds 2 and 10 with the switch on lie just past the accepted
  // ranges, and kind 0 with the switch off shows that the kind alone is not enough.
  const Case cases[] = {{0, 1, true}, {9, 1, true}, {0, 0, false}, {2, 1, false}, {10, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << ", switch " << static_cast<int>(c.switch_on));
    character->SetKind(c.kind);
    character->SetIgnoresSlowMotion(c.switch_on);
    const CCast* as_cast = character.get();
    EXPECT_EQ(as_cast->IgnoresSlowMotion(), c.ignores);
  }
}

// Every plain cast starts at kind 0: it must not pass for a character.
TEST(CharacterTest, APlainCastOfACharacterKindIsNoCharacter) {
  // These kinds are accepted for a real character, but this object is only a CCast. A cast decided
  // by the kind number alone would hand out a pointer through which callers read members that the
  // object does not have.
  CCast plain;
  for (int kind : {0, 1, 6, 9}) {
    plain.SetKind(kind);
    EXPECT_EQ(CCharacter::FromCast(&plain), nullptr) << "kind " << kind;
  }
}

TEST(CharacterTest, AConstructedCharacterHoldsItsConstructorValues) {
  auto c = MakeCharacter();
  // Both times start at 1 rather than 0, so code that scales by them before the first step gets a
  // whole frame.
  EXPECT_EQ(c->fStepTime, 1.0f);
  EXPECT_EQ(c->fFrameTime, 1.0f);
  for (int32_t special : c->iSpecialAttack) EXPECT_EQ(special, -1);
  EXPECT_EQ(c->pVoiceSet, nullptr);
  EXPECT_EQ(c->pCurMotion, nullptr);
  EXPECT_EQ(c->pCurTimeline, nullptr);
  EXPECT_EQ(c->pMotionNameTable, nullptr);
  EXPECT_EQ(c->iCurMotionId, 0);
  EXPECT_EQ(c->bFrozen, 0);
  // Everything else starts at 0: a sample from each group.
  EXPECT_EQ(c->bAppeared, 0);
  EXPECT_EQ(c->uAbilityBits, 0u);
  EXPECT_EQ(c->iLevel, 0);
  EXPECT_EQ(c->fHp, 0.0f);
  EXPECT_EQ(c->cEquipEffect[15], 0);
  EXPECT_EQ(c->pPartTable, nullptr);
  EXPECT_EQ(c->physics.pOwner, nullptr);
  // Comparing with the static_cast checks for the address of the CCast base itself, wherever it
  // lies inside the character.
  EXPECT_EQ(c->AsCast(), static_cast<CCast*>(c.get()));
}

TEST(CharacterTest, SlotsWithTheSameAnswerAnswerAlike) {
  auto c = MakeCharacter();
  // The entry is stored as given, without a range check: -1 and 1000 come back unchanged, so
  // whoever uses it must check it against the model entries.
  for (int entry : {-1, 0, 3, 11, 1000}) {
    c->SetBoneSwitchModel(entry);  // slot 67
    EXPECT_EQ(c->GetBoneSwitchModel(), entry);
    EXPECT_EQ(c->GetBoneSwitchModelB(), c->GetBoneSwitchModel());
  }
  // Indices -1 and 4 lie just outside the four extra parts that the base capacity allows; the
  // three getters must agree there too.
  for (int accessory : {-1, 0, 3, 4}) {
    EXPECT_EQ(c->GetExtraPartIdB(accessory), c->GetExtraPartId(accessory)) << accessory;
    EXPECT_EQ(c->GetExtraPartIdC(accessory), c->GetExtraPartId(accessory)) << accessory;
  }
}

TEST(CharacterTest, ConstantSlotsGiveTheBaseAnswers) {
  auto c = MakeCharacter();
  CCharacter& ch = *c;
  struct Case {
    int slot;
    std::function<bool()> holds;
  };
  // Wrapping each check in a function lets answers of different types share one table. The lambdas
  // hold ch by reference and run only in the loop below, while the character still lives; the slot
  // number serves only to label a failure.
  const Case cases[] = {
      {71, [&] { return ch.ReservedA() == 0; }},
      {105, [&] { return ch.GetOtherForm() == nullptr; }},
      {106, [&] { return ch.GetCommonAttackData() == nullptr; }},
      {206, [&] { return ch.GetFacialController() == nullptr; }},
      {85, [&] { return !ch.IsSecondForm(); }},
      {86, [&] { return !ch.GetFormByteB(); }},
      {87, [&] { return !ch.GetFormByteC(); }},
      {132, [&] { return !ch.CanSwitchOut(); }},
      {133, [&] { return !ch.IsFreeToSwitch(); }},
      {207, [&] { return !ch.HasFacialPatterns(); }},
      {89, [&] { return ch.GetBossIndex() == -1; }},
      {190, [&] { return ch.GetExtraPartCapacity() == 4; }},
      {66, [&] { return ch.FindPartSlot(5) == -1; }},
      {77, [&] { return ch.GetSkillValue(0) == 0.0f; }},
      {78, [&] { return ch.GetSkillValueRaw(0) == 0.0f; }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.holds()) << "slot " << c.slot;
}

TEST(CharacterTest, TurnStepFollowsTheStepTime) {
  auto c = MakeCharacter();
  for (float step : {0.5f, 1.0f, 0.25f}) {
    c->fStepTime = step;
    EXPECT_FLOAT_EQ(c->GetTurnStep(), 8.0f * step);  // slot 172
  }
  // The turn step is worked out from the step time at each call: after 0.25 gave 2, going back to
  // 0.5 must give 8 x 0.5 = 4 again.
  c->fStepTime = 0.5f;
  EXPECT_FLOAT_EQ(c->GetTurnStep(), 4.0f);
}

TEST(CharacterTest, TransformSlotsMoveTheCastAndAnswerTrue) {
  auto c = MakeCharacter();
  const Float4 at{10, 20, 30, 7}, turn{0.1f, 0.2f, 0.3f, 0}, scale{2, 3, 4, 1};
  Float4 out{};
  EXPECT_TRUE(c->SetPosition(at));  // slot 95: the cast clears w
  EXPECT_TRUE(c->GetPosition(&out));
  EXPECT_EQ(out.x, 10.0f);
  EXPECT_EQ(out.z, 30.0f);
  // The collision position follows SetPosition at once, with no step in between.
  EXPECT_EQ(c->GetCollisionPosition().y, 20.0f);
  EXPECT_TRUE(c->SetRotation(turn));
  EXPECT_TRUE(c->GetRotation(&out));
  EXPECT_EQ(out.y, 0.2f);
  EXPECT_TRUE(c->SetScale(scale));
  EXPECT_TRUE(c->GetScale(&out));
  EXPECT_EQ(out.z, 4.0f);
  const Float4 a{1, 2, 3, 4}, b{5, 6, 7, 8};
  // The first vector goes to the stored camera position and the second to the stored rotation,
  // with w kept.
  c->SetViewPoints(a, b);  // slot 208
  EXPECT_EQ(c->vStoredCameraPos.w, 4.0f);
  EXPECT_EQ(c->vStoredCameraRot.x, 5.0f);
}

TEST(CharacterTest, GaugeSettersLowerToTheMaximumOnly) {
  auto c = MakeCharacter();
  // The maxima come first because the setters compare each new value with them.
  c->fMaxHp = 100.0f;
  c->fMaxSkillGauge = 100.0f;
  struct Case {
    float value;
    float stored;
  };
  // 150 is cut to the maximum of 100, but -5 is stored as it is: there is no lower bound, so code
  // that lowers a gauge must handle values below zero itself.
  const Case cases[] = {{150.0f, 100.0f}, {100.0f, 100.0f}, {42.5f, 42.5f}, {-5.0f, -5.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    c->SetHp(k.value);
    EXPECT_EQ(c->fHp, k.stored);
    c->SetSkillGauge(k.value);
    EXPECT_EQ(c->fSkillGauge, k.stored);
  }
  c->SetHp(25.0f);
  EXPECT_FLOAT_EQ(c->GetHpPercent(), 25.0f);
  EXPECT_FALSE(c->IsHpFull());
  // 500 is cut to 100, which equals the maximum and so counts as full.
  c->SetHp(500.0f);
  EXPECT_TRUE(c->IsHpFull());
}

// Only the step has a wildcard. Action 4 with step -1 still fails while the character is in action
// 3.
TEST(CharacterTest, IsInActionWithStepMinusOneMatchesEveryStep) {
  auto c = MakeCharacter();
  c->iAction = 3;
  for (int step : {0, 1, 2, 7}) {
    c->iActionStep = step;
    EXPECT_TRUE(c->IsInAction(3, -1));
    EXPECT_TRUE(c->IsInAction(3, step));
    EXPECT_FALSE(c->IsInAction(3, step + 1));
    EXPECT_FALSE(c->IsInAction(4, -1));
  }
}

// Only bits 0..31 exist: others read false and leave every word alone.
TEST(CharacterTest, BitSetsKnowBits0To31Only) {
  auto c = MakeCharacter();
  for (int bit : {0, 31}) {
    SCOPED_TRACE(bit);
    c->AddAbility(bit);
    EXPECT_TRUE(c->HasAbility(bit));
    c->RemoveAbility(bit);
    EXPECT_FALSE(c->HasAbility(bit));
    c->SetRequestFlag(bit);
    EXPECT_TRUE(c->TestRequestFlag(bit));
    c->uRequestFlags = 0;
  }
  // The top bit must be read as an unsigned bit, and bit 0 must not answer for it.
  c->uStatusBits = 0x80000000u;
  EXPECT_TRUE(c->TestStatus(31));
  EXPECT_FALSE(c->TestStatus(0));

  c->uAbilityBits = 0x12345678u;
  c->uRequestFlags = 0x9abcdef0u;
  c->uStatusBits = 0xffffffffu;
  // Shifting a 32-bit value by these counts is undefined in C++, and x86 takes the count modulo
  // 32: 32, 64 and -32 would land on bit 0 and -1 on bit 31. With every status bit set, such a
  // wrapped read would answer true, so the range must be checked before the shift.
  for (int bit : {32, -1, 64, -32}) {
    SCOPED_TRACE(bit);
    EXPECT_FALSE(c->HasAbility(bit));
    EXPECT_FALSE(c->TestRequestFlag(bit));
    EXPECT_FALSE(c->TestStatus(bit));
    c->AddAbility(bit);
    c->RemoveAbility(bit);
    c->SetRequestFlag(bit);
    EXPECT_EQ(c->uAbilityBits, 0x12345678u);
    EXPECT_EQ(c->uRequestFlags, 0x9abcdef0u);
  }
  // The array has 16 entries, 0 to 15, so these are the nearest indices on either side; they must
  // answer false instead of reading a neighbouring member.
  for (int n : {-1, 16}) EXPECT_FALSE(c->HasEquipEffect(n));
  c->cEquipEffect[14] = 1;
  EXPECT_TRUE(c->HasEquipEffect(14));
}

TEST(CharacterTest, CameraFocusNeedsAManagerThatFollowsThisCharacter) {
  FakeCameras& cameras = InstallFakeCameras();
  auto c = MakeCharacter();
  auto other = MakeCharacter();
  cameras.followed = c.get();
  // The fake already follows this character, yet without a bound manager the answer is false.
  EXPECT_FALSE(c->IsCameraFocus());  // no manager bound
  c->pCamera = FakeCameraManager();
  EXPECT_TRUE(c->IsCameraFocus());
  cameras.followed = other.get();
  EXPECT_FALSE(c->IsCameraFocus());
  cameras.followed = nullptr;
  EXPECT_FALSE(c->IsCameraFocus());
  // The manager is still bound and the fake still names this character as followed, but the fake
  // is no longer asked. The answer comes from the installed services, not from the manager pointer
  // alone.
  SetCharaCameraServices(nullptr);
  cameras.followed = c.get();
  EXPECT_FALSE(c->IsCameraFocus());  // the stand-in follows nobody
}

TEST(CharacterTest, AStatusRecordLandsOnTheStatusMembers) {
  auto c = MakeCharacter();
  // A marker value that a copy running past the status members could overwrite.
  c->bFrozen = 0x5a;
  const float before_atk = c->atkCtrl.GetComboWindow();
  CharaStatusRecord r{};
  // Each number is different, so two swapped fields would show, and the halves are exact in a
  // float, so the checks can compare for equality.
  r.iLevel = 42;
  r.fMaxHp = 1.5f;
  r.fHp = 2.5f;
  r.fMaxSkillGauge = 3.5f;
  r.fSkillGauge = 4.5f;
  r.fFormGauge = 5.5f;
  r.fMaxDurability = 6.5f;
  r.fDurability = 7.5f;
  r.fCritRate = 8.5f;
  r.fPoise = 9.5f;
  r.fUnused = 10.5f;
  r.fAttackPower = 11.5f;
  r.fDefence = 12.5f;
  r.fStatusResist = 13.5f;
  r.fPoiseMax = 14.5f;
  r.fMoveSpeed = 15.5f;
  r.iRewardValue = 16;
  r.iDropValueA = 17;
  r.iDropValueB = 18;
  // Gives -8 to 7. The effects are signed bytes: read as unsigned, -8 would turn into 248.
  for (int i = 0; i < 16; ++i) r.cEquipEffect[i] = static_cast<int8_t>(i - 8);
  c->CopyStatusRecord(r);
  EXPECT_EQ(c->iLevel, 42);
  EXPECT_EQ(c->fMaxHp, 1.5f);
  EXPECT_EQ(c->fHp, 2.5f);
  EXPECT_EQ(c->fMaxSkillGauge, 3.5f);
  EXPECT_EQ(c->fSkillGauge, 4.5f);
  EXPECT_EQ(c->fFormGauge, 5.5f);
  EXPECT_EQ(c->fMaxDurability, 6.5f);
  EXPECT_EQ(c->fDurability, 7.5f);
  EXPECT_EQ(c->fCritRate, 8.5f);
  EXPECT_EQ(c->fPoise, 9.5f);
  EXPECT_EQ(c->fStatusSpare, 10.5f);
  EXPECT_EQ(c->fAttackPower, 11.5f);
  EXPECT_EQ(c->fDefence, 12.5f);
  EXPECT_EQ(c->fStatusResist, 13.5f);
  EXPECT_EQ(c->fPoiseMax, 14.5f);
  EXPECT_EQ(c->fMoveSpeed, 15.5f);
  EXPECT_EQ(c->iRewardValue, 16);
  EXPECT_EQ(c->iDropValueA, 17);
  EXPECT_EQ(c->iDropValueB, 18);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c->cEquipEffect[i], i - 8) << i;
  // Its neighbours are untouched.
  EXPECT_EQ(c->bFrozen, 0x5a);
  EXPECT_EQ(c->atkCtrl.GetComboWindow(), before_atk);
  CharaStatusRecord back{};
  // The round trip compares whole records byte by byte. A field that GetStatusRecord leaves out
  // stays zero in back and differs from the value set above, the spare one included.
  c->GetStatusRecord(&back);
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST(CharacterTest, PlainMembersReadAndClear) {
  auto c = MakeCharacter();
  c->pCarrier = c.get();
  c->fCarryTime = 3.0f;
  c->ClearCarrier();
  EXPECT_EQ(c->pCarrier, nullptr);
  // Without a carrier the carry time rests at -1, not 0.
  EXPECT_EQ(c->fCarryTime, -1.0f);

  const Float4 v{1, 2, 3, 4};
  c->vVelocity = c->vKnockVelocity = c->vStepMove = c->vPrevStepMove = v;
  c->vStepExtra = c->vStepPush = c->vSteerVelocity = v;
  // The push goes through its setter, which stores the damping along with the velocity.
  c->SetPushVelocity(v, 0.25f);
  EXPECT_EQ(c->fPushDamping, 0.25f);
  c->bAirAttackVelocity = 1;
  c->StopMovement();
  for (const Float4* f : {&c->vVelocity, &c->vKnockVelocity, &c->vStepMove, &c->vPrevStepMove, &c->vStepExtra,
                          &c->vStepPush, &c->vPushVelocity, &c->vSteerVelocity}) {
    EXPECT_EQ(f->x, 0.0f);
    EXPECT_EQ(f->w, 0.0f);
  }
  EXPECT_EQ(c->bAirAttackVelocity, 0);

  // With no current attack cell the getters answer null and 0 instead of following the pointer.
  EXPECT_EQ(c->GetAttackCellWords(), nullptr);
  EXPECT_EQ(c->GetAttackCellValue(), 0);
  c->attackCells[1].pCell = &c->attackTable.cells[2][3][4];
  // The row is kept beside the cell pointer, and it is this 3 that GetAttackCellValue returns.
  c->attackCells[1].iRow = 3;
  c->pCurAttackCell = &c->attackCells[1];
  EXPECT_EQ(c->GetAttackCellWords(), &c->attackTable.cells[2][3][4]);
  EXPECT_EQ(c->GetAttackCellValue(), 3);

  c->fCountUpTime = 12.5f;
  EXPECT_EQ(c->GetCountUpTimer(), 12.5f);
  // A hide time above zero hides the character by itself; once it is 0, the hide count decides,
  // and a count below 1 means shown.
  c->fHideTime = 1.0f;
  EXPECT_FALSE(c->IsShown());  // slot 44
  c->fHideTime = 0.0f;
  EXPECT_EQ(c->IsShown(), c->GetHideCount() < 1);
}

}  // namespace
