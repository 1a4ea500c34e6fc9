// A character's life: the values Reset leaves, the part slots from a
// package, Appear, the set-ups before an appearance, and the stops of the
// effects and sounds it holds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara_life_fixture.h"

namespace {

using qv::test::CharaLabelPlan;
using qv::test::CharaPackagePlan;
using qv::test::CharaPartEntryPlan;
using qv::test::CharaPartRecordPlan;
using Strings = std::vector<std::string>;

// ------------------------------------------------------------------ Reset

// One expected value of any number type.
struct Value {
  // Both values become double, so one table can mix integers, bytes and floats. A 32-bit integer
  // or a float converts without loss, which keeps the later EXPECT_EQ exact. The value is read
  // when the row is built, so a later change to the character does not show in it.
  template <typename A, typename B>
  Value(const char* w, A g, B v) : what(w), got(static_cast<double>(g)), want(static_cast<double>(v)) {}
  const char* what;
  double got;
  double want;
};

// Make hands out a character that has been through Reset once, so the test reads the defaults
// without calling Reset itself. Most handles, models and kinds use -1 for none, while counts start
// at 0 and scales at 1.
TEST_F(CharaLifeTest, ResetLeavesItsDefaults) {
  RecordingCharacter& c = Make();
  const Value values[] = {
      {"iAction", c.iAction, -1},
      {"bVisible", c.bVisible, 1},
      {"fStepTime", c.fStepTime, 1.0},
      {"fFrameTime", c.fFrameTime, 1.0},
      {"fPoiseScale", c.fPoiseScale, 1.0},
      {"fCameraNearA", c.fCameraNearA, 5.0},
      {"fCameraNearB", c.fCameraNearB, 5.0},
      {"iAirDashMax", c.iAirDashMax, 1},
      {"iBoneSwitchModel", c.iBoneSwitchModel, -1},
      {"iBodyModel", c.iBodyModel, -1},
      {"slot 68", c.GetBoneSwitchModel(), -1},
      {"slot 69", c.GetBoneSwitchModelB(), -1},
      {"iAttackKind", c.iAttackKind, -1},
      {"iAttackKindB", c.iAttackKindB, -1},
      {"iSpecialAttack[0]", c.iSpecialAttack[0], -1},
      {"iSpecialAttack[1]", c.iSpecialAttack[1], -1},
      {"iSpecialAttack[2]", c.iSpecialAttack[2], -1},
      {"iAttachedEffectCount", c.iAttachedEffectCount, 0},
      {"iPlacedEffectCount", c.iPlacedEffectCount, 0},
      {"iTimedSoundCount", c.iTimedSoundCount, 0},
      {"iKnockEffect", c.iKnockEffect, -1},
      {"iTargetMarker", c.iTargetMarker, -1},
      {"iHipsEffect", c.iHipsEffect, -1},
      {"scale x", c.ScaleRef().x, 1.0},
      {"scale y", c.ScaleRef().y, 1.0},
      {"scale z", c.ScaleRef().z, 1.0},
      {"scale w", c.ScaleRef().w, 1.0},
      {"model flag", c.GetModelFlag(), 0},
      {"controller index", c.GetIndex(), 0},
      {"damage record reaction", c.damageRecord.iReaction, -1},
      {"atkCtrl capacity", c.atkCtrl.GetCapacity(), CCharacter::kAttackPoolCapacity},
      {"atkCtrl combo window", c.atkCtrl.GetComboWindow(), 90.0},
      {"damageCtrl capacity", c.damageCtrl.GetCapacity(), CCharacter::kDamageCtrlCapacity},
      {"iCharaAccCount", c.iCharaAccCount, 0},
      {"iCosAccCount", c.iCosAccCount, 0},
  };
  // Every row fails at this same line, so the row's name is printed to tell which value was wrong.
  for (const Value& v : values) EXPECT_EQ(v.got, v.want) << v.what;
  // The table compares the capacities with the constants themselves and would follow any change to
  // them. These two lines pin the numbers.
  EXPECT_EQ(CCharacter::kAttackPoolCapacity, 20);
  EXPECT_EQ(CCharacter::kDamageCtrlCapacity, 64);

  // Free handle slots must hold -1 and not 0, because 0 is a handle that a running effect can
  // have. A slot cleared to zero would name somebody's effect.
  for (int i = 0; i < CCharacter::kAttachedEffects; ++i) EXPECT_EQ(c.iAttachedEffect[i], -1) << i;
  for (int i = 0; i < CCharacter::kPlacedEffects; ++i) EXPECT_EQ(c.iPlacedEffect[i], -1) << i;
  for (int i = 0; i < CCharacter::kTimedSounds; ++i) EXPECT_EQ(c.iTimedSound[i], -1) << i;
  for (int i = 0; i < CCharacter::kStatusEffects; ++i) EXPECT_EQ(c.iStatusEffect[i], -1) << i;
  for (const Modifier& m : c.modifiers) {
    // A record with key 0 is free: Reset must leave every one free.
    EXPECT_EQ(m.iKey, 0);
    EXPECT_EQ(m.iEffectId, -1);
    EXPECT_EQ(m.iEffectHandle, -1);
  }
  for (const AccessoryPartRecord& r : c.accessoryParts) EXPECT_EQ(r.iPartSlot, -1);
  EXPECT_EQ(c.damageRecord.pAttacker, nullptr);
  // The controller keeps its owner under two types. The cast turns the address into the base class
  // pointer before comparing, which matters if the base does not start at the object's own
  // address.
  EXPECT_EQ(c.atkCtrl.GetOwner(), static_cast<CCast*>(&c));
  EXPECT_EQ(c.atkCtrl.GetOwnerCharacter(), &c);
  EXPECT_EQ(c.atkCtrl.GetHitCallback(), &CharacterHitCallback);
  EXPECT_EQ(c.pCatAsset, nullptr);
  EXPECT_EQ(c.pMotionSet, nullptr);
}

TEST_F(CharaLifeTest, ResetClearsAnEarlierLifeButKeepsTheStatusRecord) {
  RecordingCharacter& c = Make();
  // Each value set here differs from what Reset leaves, so a field that Reset skipped would keep
  // it and fail below. The last two, fMaxHp and iLevel, are the opposite case and must survive.
  c.bAppeared = 1;
  c.iAppearSerial = 7;
  c.uStatusBits = 0x14;
  c.iStatusEffect[2] = 3;
  c.iTimedSoundCount = 2;
  c.uAbilityBits = 0x10;
  c.iCharaAccCount = 2;
  c.linkSlots[1].iValue = 4;
  c.attackTable.iRowCount[0] = 3;
  c.fMaxHp = 250.0f;
  c.iLevel = 12;
  c.Reset();
  EXPECT_EQ(c.bAppeared, 0);
  EXPECT_EQ(c.iAppearSerial, 0);
  EXPECT_EQ(c.uStatusBits, 0u);
  EXPECT_EQ(c.iStatusEffect[2], -1);
  EXPECT_EQ(c.iTimedSoundCount, 0);
  EXPECT_EQ(c.uAbilityBits, 0u);
  EXPECT_EQ(c.iCharaAccCount, 0);
  EXPECT_EQ(c.linkSlots[1].iValue, 0);
  EXPECT_EQ(c.attackTable.iRowCount[0], 0);
  // The level's status is the loader's, not Reset's.
  EXPECT_EQ(c.fMaxHp, 250.0f);
  EXPECT_EQ(c.iLevel, 12);
  // The pools of the first Reset went back: a second one does not grow
  // pool 2's use.
  const int32_t free_space = GetMemoryMapPool(2)->FreeSpace();
  c.Reset();
  EXPECT_EQ(GetMemoryMapPool(2)->FreeSpace(), free_space);
}

// Reset may stop the hips effect only while the stored handle still plays kHipsEffectData. A
// handle that has ended or plays other data is just forgotten, since stopping it could end an
// effect that is not this character's. iHipsEffect becomes -1 in all three cases.
TEST_F(CharaLifeTest, ResetStopsTheHipsEffectItStillOwns) {
  struct Case {
    const char* what;
    int32_t data;
    bool taken_by_other;  // the handle ended and went to another effect
    bool stopped;
  };
  const Case cases[] = {
      {"hips effect running", CCharacter::kHipsEffectData, false, true},
      {"handle now plays another effect", 5, false, false},
      {"handle ended", CCharacter::kHipsEffectData, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = Make();
    fx->stops.clear();
    const int handle = PlayEffect(k.data);
    if (k.taken_by_other) GetCharaEffectServices().stop_now(handle, 0);
    // The stop made one line above by the test itself must not be counted as one made by Reset.
    fx->stops.clear();
    c.iHipsEffect = handle;
    c.Reset();
    EXPECT_EQ(c.iHipsEffect, -1);
    // The count is asserted because stops[0] is read next and would be out of range in an empty
    // list.
    ASSERT_EQ(fx->stops.size(), k.stopped ? 1u : 0u);
    if (k.stopped) {
      EXPECT_EQ(fx->stops[0].handle, handle);
      EXPECT_TRUE(fx->stops[0].now);
      EXPECT_EQ(fx->stops[0].force, 0);
    }
  }
  // A fresh character names no effect: its first Reset stops nothing even
  // while handle 0 plays the hips effect's data for someone else.
  fx->stops.clear();
  Make();
  EXPECT_TRUE(fx->stops.empty());
}

TEST_F(CharaLifeTest, ReleaseGivesBackThePoolsAndForgetsThePackage) {
  // The free space is read before Make, because the first Reset already takes memory from pool 2.
  // Read any later, the final comparison would miss those blocks.
  const int32_t free_before = GetMemoryMapPool(2)->FreeSpace();
  RecordingCharacter& c = Make();
  c.SetupModels(3, nullptr, 0, nullptr);
  c.bAppeared = 1;
  c.pCatAsset = &cat;
  c.iSpecialAttack[1] = 4;
  // This shows that memory really was taken. Without it the equality after Release would also hold
  // for a character that never allocated anything.
  EXPECT_LT(GetMemoryMapPool(2)->FreeSpace(), free_before);
  c.Release();
  EXPECT_EQ(GetMemoryMapPool(2)->FreeSpace(), free_before);
  EXPECT_EQ(c.bAppeared, 0);
  EXPECT_EQ(c.pCatAsset, nullptr);
  EXPECT_EQ(c.GetEntryCount(), 0);
  // Release takes the controllers down to capacity 0, where Reset gives them 20 and 64.
  EXPECT_EQ(c.atkCtrl.GetCapacity(), 0);
  EXPECT_EQ(c.damageCtrl.GetCapacity(), 0);
  for (int32_t special : c.iSpecialAttack) EXPECT_EQ(special, -1);
}

// ------------------------------------------------------------- part slots

CharaPartRecordPlan Record(uint32_t key, uint32_t flags = 0, float angle = 0.0f) {
  CharaPartRecordPlan r;
  r.part_slot = 99;  // the loader writes its own
  r.model_key = key;
  r.flags = flags;
  // The angle is in degrees, as the package holds it, and goes to the middle axis only. A test
  // that needs the other two sets them on the returned record.
  r.rotation[1] = angle;
  return r;
}

// The declared count stays at the plan's own default here. A case that wants a count that
// disagrees with the records overwrites it afterwards.
CharaPartEntryPlan Entry(const char* name, std::vector<CharaPartRecordPlan> records) {
  CharaPartEntryPlan e;
  e.name = name;
  e.records = std::move(records);
  return e;
}

// A name with a count becomes that many models of the same name, so {"HAIR", 2} gives the hair
// slot two variants. A count of 0 adds nothing.
CharaLabelPlan Models(std::vector<std::pair<const char*, int>> names) {
  CharaLabelPlan label;
  for (const auto& [name, count] : names) {
    for (int i = 0; i < count; ++i) label.models.push_back({name, qv::test::TexturedQuadPlan()});
  }
  return label;
}

// Slots 0 to 4 take HAIR, HEAD, BODY, BODYUP and BODYDOWN, slots 5 and 6 the weapon records, and
// slots 7 to 10 the accessories. Each case builds a package, loads it and compares the variant
// count of every slot, then the accessory and weapon records behind slots 5 to 10.
TEST_F(CharaLifeTest, PartSlotsFollowThePackage) {
  struct Case {
    const char* what;
    CharaPackagePlan plan;
    std::vector<int> counts;     // the 12 slots' variants
    std::vector<uint32_t> keys;  // the accessory records' model keys, in order
    std::vector<int32_t> slots;  // their part slots
    int chara_acc;
    int cos_acc;
    std::vector<uint32_t> weapon_keys = {};  // the weapon records' model keys
  };
  std::vector<Case> cases;
  {
    Case k{"three character and two costume accessories", {}, {}, {}, {}, 3, 1};
    CharaLabelPlan model = Models({{"HAIR", 2}, {"HEAD", 1}, {"BODY", 1}});
    model.part_entries = {Entry("CHARA_ACC", {Record(1), Record(2)}), Entry("CHARA_ACC", {Record(3)})};
    CharaLabelPlan cos = Models({{"BODY", 3}});
    // Four accessory slots are shared and the character's records go first. Records 1, 2 and 3
    // from the two CHARA_ACC entries take slots 7, 8 and 9, so the costume has room for record 4
    // in slot 10 only. Record 5 is dropped, which is why the costume count is 1 and not 2.
    cos.part_entries = {Entry("COS_ACC", {Record(4), Record(5)})};
    k.plan.labels = {{"MODEL", model}, {"COS", cos}};
    // The body has 3 variants from COS, not 1 from MODEL: a costume's BODY replaces the
    // character's own and is not added to it.
    k.counts = {2, 1, 3, 0, 0, 0, 0, 1, 1, 1, 1, 0};
    k.keys = {1, 2, 3, 4};
    k.slots = {7, 8, 9, 10};
    cases.push_back(k);
  }
  {
    Case k{"body from MODEL without a costume", {}, {}, {}, {}, 0, 0};
    k.plan.labels = {
        {"MODEL", Models({{"HAIR", 1}, {"HEAD", 1}, {"BODY", 2}, {"BODYUP", 1}, {"BODYDOWN", 3}})}};
    k.counts = {1, 1, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0};
    // Unused accessory records must keep the slot -1 that Reset gave them. Their keys are not
    // checked, so the key list stays empty.
    k.slots = {-1, -1, -1, -1};
    cases.push_back(k);
  }
  {
    Case k{"costume accessories alone", {}, {}, {}, {}, 0, 2};
    CharaLabelPlan cos = Models({{"BODY", 1}});
    cos.part_entries = {Entry("COS_ACC", {Record(8), Record(9)})};
    // MODEL offers four bodies and COS one, and the expected count is 1, so the costume wins even
    // when it has fewer variants.
    k.plan.labels = {{"MODEL", Models({{"HEAD", 1}, {"BODY", 4}})}, {"COS", cos}};
    k.counts = {0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    k.keys = {8, 9};
    k.slots = {7, 8, -1, -1};
    cases.push_back(k);
  }
  {
    Case k{"no accessory or weapon entry", {}, {}, {}, {}, 0, 0};
    // The weapon label has a model but no WEAPON_PARAM entry. Slots 5 and 6 are filled from such
    // records, so a weapon model by itself leaves them empty.
    k.plan.labels = {{"MODEL", Models({{"HEAD", 1}})}, {"WEAPON_0", Models({{"SWORD", 1}})}};
    k.counts = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    k.slots = {-1, -1, -1, -1};
    cases.push_back(k);
  }
  {
    // The weapon records take slots 5 and 6 beside one accessory in 7.
    Case k{"weapon records beside an accessory", {}, {}, {}, {}, 1, 0};
    CharaLabelPlan model = Models({{"HEAD", 1}});
    model.part_entries = {Entry("CHARA_ACC", {Record(1)})};
    CharaLabelPlan weapon = Models({{"SWORD", 1}});
    weapon.part_entries = {Entry("WEAPON_PARAM", {Record(5), Record(6)})};
    k.plan.labels = {{"MODEL", model}, {"WEAPON_0", weapon}};
    k.counts = {0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
    k.keys = {1};
    k.slots = {7, -1, -1, -1};
    k.weapon_keys = {5, 6};
    cases.push_back(k);
  }
  {
    // A negative count gives nothing; a count past the entry takes only
    // the whole records inside it.
    Case k{"counts that do not fit their entry", {}, {}, {}, {}, 2, 0};
    CharaLabelPlan model = Models({{"HEAD", 1}});
    CharaPartEntryPlan negative = Entry("CHARA_ACC", {Record(1), Record(2)});
    negative.declared_count = -3;
    CharaPartEntryPlan large = Entry("CHARA_ACC", {Record(3), Record(4)});
    large.declared_count = 1000000;
    // The negative entry comes first to show that it is passed over without ending the search. The
    // second declares 1000000 records but holds two, so records 3 and 4 take slots 7 and 8 and the
    // character count is 2.
    model.part_entries = {negative, large};
    k.plan.labels = {{"MODEL", model}};
    k.counts = {0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    k.keys = {3, 4};
    k.slots = {7, 8, -1, -1};
    cases.push_back(k);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LoadPackage(k.plan);
    RecordingCharacter& c = Make();
    // Reset leaves pCatAsset null, so the package has to be bound by hand before the parts are
    // loaded.
    c.pCatAsset = &cat;
    c.LoadCharacterModelParts();
    EXPECT_EQ(c.iCharaAccCount, k.chara_acc);
    EXPECT_EQ(c.iCosAccCount, k.cos_acc);
    // The slot count is asserted first because the loop below asks for every slot up to
    // kPartSlots.
    ASSERT_EQ(c.GetEntryCount(), CCharacter::kPartSlots);
    std::vector<int> counts;
    for (int slot = 0; slot < CCharacter::kPartSlots; ++slot) counts.push_back(c.GetVariantCount(slot));
    EXPECT_EQ(counts, k.counts);
    for (size_t i = 0; i < k.keys.size(); ++i) EXPECT_EQ(c.accessoryParts[i].uModelKey, k.keys[i]) << i;
    for (size_t i = 0; i < k.slots.size(); ++i) EXPECT_EQ(c.accessoryParts[i].iPartSlot, k.slots[i]) << i;
    // The record count must match before the loop indexes the table. It also catches weapon
    // records that appear in a case expecting none.
    ASSERT_EQ(c.partTable.iRecordCount, static_cast<int32_t>(k.weapon_keys.size()));
    for (size_t i = 0; i < k.weapon_keys.size(); ++i) {
      EXPECT_EQ(c.partTable.records[i].uModelKey, k.weapon_keys[i]) << i;
      EXPECT_EQ(c.partTable.records[i].iPartSlot, 5 + static_cast<int>(i)) << i;
    }
  }
}

// Package angles are in degrees and the stored ones in radians, so 90 becomes 1.5707964 and -180
// becomes -3.1415927. In the flags, bit 0 also sets bit 1 and the rest pass through: 0x1 gives
// 0x3, 0x5 gives 0x7, and 0x4 stays as it is.
TEST_F(CharaLifeTest, AccessoryAnglesTurnToRadiansAndShownFlagsCarryOver) {
  CharaLabelPlan model = Models({{"HEAD", 1}});
  CharaPartRecordPlan a = Record(1, 0x1, 90.0f);
  a.rotation[0] = -180.0f;
  a.rotation[2] = 45.0f;
  model.part_entries = {Entry("CHARA_ACC", {a, Record(2, 0x4, 0.0f), Record(3, 0x5, 360.0f)})};
  CharaPackagePlan plan;
  plan.labels = {{"MODEL", model}};
  LoadPackage(plan);
  RecordingCharacter& c = Make();
  c.pCatAsset = &cat;
  c.LoadCharacterModelParts();
  EXPECT_EQ(c.accessoryParts[0].fRotation[1], 1.5707964f);
  EXPECT_FLOAT_EQ(c.accessoryParts[0].fRotation[0], -3.1415927f);
  EXPECT_FLOAT_EQ(c.accessoryParts[0].fRotation[2], 0.78539819f);
  // A full turn stays 2 pi and is not wrapped to 0.
  EXPECT_FLOAT_EQ(c.accessoryParts[2].fRotation[1], 6.2831855f);
  const uint32_t flags[] = {0x3, 0x4, 0x7};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.accessoryParts[i].uFlags, flags[i]) << i;
}

// With no package bound the loader returns before it creates the slot entries, so the count is 0
// and not 12 empty slots.
TEST_F(CharaLifeTest, PartSlotsNeedABoundPackage) {
  RecordingCharacter& c = Make();
  c.LoadCharacterModelParts();
  EXPECT_EQ(c.GetEntryCount(), 0);
  EXPECT_EQ(c.iCharaAccCount, 0);
}

// ----------------------------------------------------------- load options

TEST_F(CharaLifeTest, LoadOptionsBindTheCameraAndStartTheStatus) {
  RecordingCharacter& c = Make();
  // Both gauges start above the maximum of 100 that the call sets, so ending at 100 shows that
  // they are cut down to it. The later part starts at 30 and stays there, so this call never fills
  // a gauge up.
  c.fHp = 400.0f;
  c.fSkillGauge = 300.0f;
  auto* manager = reinterpret_cast<CameraManager*>(&c);  // only compared
  CharacterLoadOptions options{0, manager, 0, 1};
  c.ApplyLoadOptions(&options);
  EXPECT_EQ(c.pCamera, manager);
  EXPECT_EQ(c.iAction, -1);
  EXPECT_EQ(c.fMaxHp, 100.0f);
  EXPECT_EQ(c.fMaxSkillGauge, 100.0f);
  EXPECT_EQ(c.fAttackPower, 100.0f);
  EXPECT_EQ(c.fDefence, 100.0f);
  EXPECT_EQ(c.fPoiseMax, 50.0f);
  EXPECT_EQ(c.fMoveSpeed, 48.0f);
  EXPECT_EQ(c.fHp, 100.0f);
  EXPECT_EQ(c.fSkillGauge, 100.0f);

  // Without options the camera stays; lower gauges stay too.
  c.fHp = 30.0f;
  c.iAction = 3;
  c.ApplyLoadOptions(nullptr);
  EXPECT_EQ(c.pCamera, manager);
  EXPECT_EQ(c.fHp, 30.0f);
  EXPECT_EQ(c.iAction, -1);
}

// ----------------------------------------------------------------- Appear

TEST_F(CharaLifeTest, AppearFillsTheGaugesAndStartsTheAction) {
  // A character without model entries does not appear, and nothing in it changes. Otherwise an
  // action of -1 starts action 0, while a kept action only has its motion set again, so action 3
  // at step 2 gives SetMotion(3,2,0,0). A maximum of 0 hit points still leaves the character 10.
  // The form gauge ends at 100 with ability 4 or equipment effect 8, and at 0 without them.
  struct Case {
    const char* what;
    bool models;
    float max_hp;
    bool ability4;
    bool equip8;
    int action;
    int step;
    bool appeared;
    float hp;
    float form;
    Strings calls;
  };
  const Case cases[] = {
      {"without model entries", false, 80, false, false, -1, 0, false, 0, 0, {}},
      {"no action yet",
       true,
       80,
       false,
       false,
       -1,
       0,
       true,
       80,
       0,
       {"ChangeMode(1)", "StartAction(0,0,0,-1,0)"}},
      {"kept action", true, 80, false, false, 3, 2, true, 80, 0, {"ChangeMode(1)", "SetMotion(3,2,0,0)"}},
      {"no hit points",
       true,
       0,
       false,
       false,
       -1,
       0,
       true,
       10,
       0,
       {"ChangeMode(1)", "StartAction(0,0,0,-1,0)"}},
      {"ability 4",
       true,
       80,
       true,
       false,
       -1,
       0,
       true,
       80,
       100,
       {"ChangeMode(1)", "StartAction(0,0,0,-1,0)"}},
      {"equipment effect 8",
       true,
       80,
       false,
       true,
       -1,
       0,
       true,
       80,
       100,
       {"ChangeMode(1)", "StartAction(0,0,0,-1,0)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = k.models ? MakeWithModels() : Make();
    c.fMaxHp = k.max_hp;
    c.fMaxSkillGauge = 60.0f;
    c.fMaxDurability = 40.0f;
    // 55 is neither of the two expected results, so a form gauge that Appear forgot to write fails
    // in every case.
    c.fFormGauge = 55.0f;
    c.fStatusResist = 120.0f;
    if (k.ability4) c.AddAbility(4);
    if (k.equip8) c.cEquipEffect[8] = 1;
    c.iAction = k.action;
    c.iActionStep = k.step;
    // The values from here to the call are leftovers or sources: the body model and the y rotation
    // must be copied into iBodyModel and vTurnTarget, while the status bits, build-up, pending
    // damage and colour fade must be cleared.
    c.body_model = 2;
    c.SetRotation(Float4{0.0f, 1.25f, 0.0f, 1.0f});
    c.uStatusBits = 0x20;
    c.fBuildUp[2] = 33.0f;
    c.damageRecord.bPending = 1;
    c.colourFade.bActive = 1;

    c.Appear();
    EXPECT_EQ(c.bAppeared != 0, k.appeared);
    EXPECT_EQ(c.calls, k.calls);
    // The early return must come before any change, so the old status bit is still set and no hit
    // points were given.
    if (!k.appeared) {
      EXPECT_EQ(c.fHp, 0.0f);
      EXPECT_EQ(c.uStatusBits, 0x20u);
      continue;
    }
    EXPECT_EQ(c.fHp, k.hp);
    EXPECT_EQ(c.fFormGauge, k.form);
    EXPECT_EQ(c.fSkillGauge, 60.0f);
    EXPECT_EQ(c.fDurability, 40.0f);
    EXPECT_EQ(c.fTimeSinceHit, 10000.0f);
    EXPECT_EQ(c.vTurnTarget.y, 1.25f);
    EXPECT_EQ(c.iBodyModel, 2);
    EXPECT_EQ(c.iMode, 1);
    EXPECT_EQ(c.uStatusBits, 0u);
    EXPECT_EQ(c.fBuildUp[2], 0.0f);
    for (float limit : c.fBuildUpLimit) EXPECT_EQ(limit, 120.0f);
    EXPECT_EQ(c.damageRecord.bPending, 0);
    EXPECT_EQ(c.colourFade.bActive, 0);
  }
}

TEST_F(CharaLifeTest, EveryAppearanceTakesTheNextSerial) {
  // The counter is shared by all characters and earlier tests have moved it on, so it has to start
  // from a known value. Each appearance takes the current number and then raises it: a gets 0, b
  // gets 1, a again gets 2, and the counter ends at 3.
  CCharacter::SetAppearCounter(0);
  RecordingCharacter& a = MakeWithModels();
  RecordingCharacter& b = MakeWithModels();
  RecordingCharacter& bare = Make();
  a.Appear();
  bare.Appear();  // does not appear, takes nothing
  b.Appear();
  EXPECT_EQ(a.iAppearSerial, 0);
  EXPECT_EQ(b.iAppearSerial, 1);
  a.Appear();
  EXPECT_EQ(a.iAppearSerial, 2);
  EXPECT_EQ(CCharacter::GetAppearCounter(), 3);
}

TEST_F(CharaLifeTest, AppearFindsTheChargeAttacksOfTheTable) {
  struct Case {
    const char* what;
    int group;
    int cell;
    int kind;
    uint8_t byte0;
    uint8_t byte1;
  };
  const Case cases[] = {
      {"kind 14 in group 0", 0, 5, 14, 1, 0},
      {"kind 15 in group 1", 1, 12, 15, 0, 1},
      {"kind 14 in group 2 is not looked at", 2, 0, 14, 0, 0},
      {"another kind", 0, 0, 3, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingCharacter& c = MakeWithModels();
    // Both flags start set, so an expected 0 proves that Appear clears them before it searches and
    // does not only add what it finds.
    c.bHasChargeAttack[0] = c.bHasChargeAttack[1] = 1;
    c.attackTable.cells[k.group][0][k.cell].words[0] = k.kind;
    c.pAttackTable = &c.attackTable;
    c.Appear();
    EXPECT_EQ(c.bHasChargeAttack[0], k.byte0);
    EXPECT_EQ(c.bHasChargeAttack[1], k.byte1);
  }
}

// ---------------------------------------------------------------- set-ups

TEST_F(CharaLifeTest, SetupStateLeavesTheCharacterReadyToAppear) {
  RecordingCharacter& c = MakeWithModels();
  c.fStatusResist = 75.0f;
  c.Appear();
  // Appear has logged its own calls, which would otherwise mix with those of Setup.
  c.calls.clear();
  c.iAction = 4;
  c.iActionStep = 3;
  c.uRequestFlags = 0x3;
  c.uStatusBits = 0x4;
  c.fBuildUp[4] = 12.0f;
  c.vVelocity = Float4{1, 2, 3, 0};
  c.vPushVelocity = Float4{4, 0, 0, 0};
  c.fStepTime = 0.25f;
  c.fCountUpTime = 3.0f;
  c.pTarget = &c;
  c.linkSlots[0] = LinkSlot{5, 6, 1, 1, 1};
  c.attackCells[1].bActive = 1;
  // Setup must take the index to -1, which differs from the 0 that Reset leaves.
  c.SetIndex(4);

  c.Setup();
  EXPECT_EQ(c.calls, Strings{"ChangeMode(1)"});
  EXPECT_EQ(c.iMode, 1);
  // With the action back at -1 the next Appear starts action 0 afresh. Had action 4 stayed, Appear
  // would only set its motion again.
  EXPECT_EQ(c.iAction, -1);
  EXPECT_EQ(c.iPrevAction, -1);
  EXPECT_EQ(c.iActionStep, 0);
  EXPECT_EQ(c.bAppeared, 0);
  EXPECT_EQ(c.GetIndex(), -1);
  EXPECT_EQ(c.uRequestFlags, 0u);
  EXPECT_EQ(c.uStatusBits, 0u);
  EXPECT_EQ(c.fBuildUp[4], 0.0f);
  for (float limit : c.fBuildUpLimit) EXPECT_EQ(limit, 75.0f);
  EXPECT_EQ(c.fCountUpTime, 99999.0f);
  EXPECT_EQ(c.fStepTime, 1.0f);
  EXPECT_EQ(c.vVelocity.y, 0.0f);
  EXPECT_EQ(c.vPushVelocity.x, 0.0f);
  EXPECT_EQ(c.pTarget, nullptr);
  EXPECT_EQ(c.attackCells[1].bActive, 0);
  // The link slots keep their value and parameter.
  EXPECT_EQ(c.linkSlots[0].iValue, 5);
  EXPECT_EQ(c.linkSlots[0].iParam, 6);
  // All three marks were set to 1, so a sum of 0 means that each one was cleared.
  EXPECT_EQ(c.linkSlots[0].bReady + c.linkSlots[0].bTaken + c.linkSlots[0].bMark, 0);
}

TEST_F(CharaLifeTest, SetupAndResetGaugesRefillsWithEmptyBuildUps) {
  RecordingCharacter& c = MakeWithModels();
  c.fMaxHp = 90.0f;
  c.fMaxSkillGauge = 70.0f;
  c.fMaxDurability = 30.0f;
  c.fFormGauge = 80.0f;
  c.fStatusResist = 100.0f;
  c.fUnscaledTime = 5.0f;
  c.SetupAndResetGauges();
  EXPECT_EQ(c.fHp, 90.0f);
  EXPECT_EQ(c.fSkillGauge, 70.0f);
  EXPECT_EQ(c.fDurability, 30.0f);
  EXPECT_EQ(c.fFormGauge, 0.0f);
  EXPECT_EQ(c.fUnscaledTime, 0.0f);
  for (int i = 0; i < CCharacter::kBuildUps; ++i) {
    EXPECT_EQ(c.fBuildUp[i], 0.0f) << i;
    EXPECT_EQ(c.fBuildUpLimit[i], 100.0f) << i;
  }
  // A first hit below the resistance does not set the status.
  c.AddStatusBuildUp(2, 60.0f);
  // The build-up of 60 is below the limit of 100 that the set-up copied from fStatusResist.
  EXPECT_FALSE(c.TestStatus(2));
}

// The motion and the action part ways here: motion 9 at step 2 plays while the character itself
// counts as being in action 0, step 0. EndAction receives 3, so it has to run before iAction is
// overwritten, and 3 is then kept as the previous action.
TEST_F(CharaLifeTest, ResetActionLeavesIdleWhileTheMotionPlays) {
  RecordingCharacter& c = Make();
  c.iAction = 3;
  c.iActionStep = 5;
  c.fActionTime = 7.0f;
  c.fPrevActionStepTime = 2.0f;
  c.fMotionMoveScale = 0.0f;
  c.ResetAction(9, 2);
  EXPECT_EQ(c.calls, (Strings{"EndAction(3,9,0)", "SetMotion(9,2,0,0)"}));
  EXPECT_EQ(c.iAction, 0);
  EXPECT_EQ(c.iActionStep, 0);
  EXPECT_EQ(c.iPrevAction, 3);
  EXPECT_EQ(c.fActionTime, 0.0f);
  EXPECT_EQ(c.fPrevActionStepTime, 0.0f);
  EXPECT_EQ(c.fMotionMoveScale, 1.0f);
}

// ------------------------------------------------------ effects and sounds

// A character holding a status effect, an attached and a placed effect, a
// knock effect and two timed sounds.
struct HeldHandles {
  // These are real handles from PlayEffect, whose stops the fake effect service records. The knock
  // effect and the sounds use fixed numbers and need no place here.
  int status;
  int attached;
  int placed;
};

// Hold and ExpectAllForgotten belong together: the first fills some slots of every kind along with
// their flags and counts, and the second checks that all of it was cleared. A new kind of held
// effect or sound needs a line in both.
class CharaStopTest : public CharaLifeTest {
 protected:
  HeldHandles Hold(CCharacter& c) {
    // Values in braces are evaluated from left to right, so the effects start in the order status,
    // attached, placed.
    HeldHandles h{PlayEffect(1), PlayEffect(2), PlayEffect(3)};
    c.iStatusEffect[5] = h.status;
    // The handles sit far from slot 0 while the counts are only 1 or 2. A count tells how many are
    // held, not how far to look, so a stop that read just the first slots would miss them.
    c.iAttachedEffect[10] = h.attached;
    c.bAttachedEffectOnce[10] = 1;
    c.iAttachedEffectCount = 1;
    c.iPlacedEffect[95] = h.placed;
    c.bPlacedEffectKeep[95] = 1;
    c.bPlacedEffectOnce[95] = 1;
    c.iPlacedEffectCount = 1;
    c.iKnockEffect = 40;
    c.iTimedSound[0] = 3;
    c.iTimedSound[15] = 4;
    c.bTimedSoundFollow[15] = 1;
    // Slot 7 has a flag but no sound, so the flag must be cleared in empty slots as well.
    c.bTimedSoundOnce[7] = 1;
    c.iTimedSoundCount = 2;
    return h;
  }

  static void ExpectAllForgotten(const CCharacter& c) {
    for (int32_t h : c.iStatusEffect) EXPECT_EQ(h, -1);
    for (int32_t h : c.iAttachedEffect) EXPECT_EQ(h, -1);
    for (int32_t h : c.iPlacedEffect) EXPECT_EQ(h, -1);
    for (int32_t h : c.iTimedSound) EXPECT_EQ(h, -1);
    EXPECT_EQ(c.iTimedSoundCount, 0);
    EXPECT_EQ(c.iAttachedEffectCount, 0);
    EXPECT_EQ(c.iPlacedEffectCount, 0);
    EXPECT_EQ(c.iKnockEffect, -1);
    EXPECT_EQ(c.bAttachedEffectOnce[10], 0);
    EXPECT_EQ(c.bPlacedEffectOnce[95], 0);
    EXPECT_EQ(c.bPlacedEffectKeep[95], 0);
    EXPECT_EQ(c.bTimedSoundFollow[15], 0);
    EXPECT_EQ(c.bTimedSoundOnce[7], 0);
  }
};

TEST_F(CharaStopTest, StopNowRemovesEachEffectThenLetsItFinish) {
  RecordingCharacter& c = Make();
  const HeldHandles h = Hold(c);
  c.bFieldDimmed = 1;
  c.bFieldBlur = 1;
  // With no field controller there is nothing to restore, yet both field flags must still be
  // cleared.
  c.pFieldCtrl = nullptr;
  fx->stops.clear();
  c.StopEffectsAndSounds(true);
  // Every effect: first at once, then told to finish, all forced.
  for (int handle : {h.status, h.attached, h.placed}) {
    std::vector<std::string> kinds;
    for (const FakeEffectStop& s : fx->stops) {
      if (s.handle == handle) {
        kinds.push_back(s.now ? "now" : "finish");
        EXPECT_EQ(s.force, 1);
      }
    }
    // The stops are gathered by handle, so the order between effects is left open here. Only the
    // order within one effect is fixed.
    EXPECT_EQ(kinds, (Strings{"now", "finish"})) << "handle " << handle;
  }
  // Three effects with two stops each make six, so nothing else was stopped. The knock effect is
  // not among them because it goes through StopEffect, with 1 for a stop at once.
  EXPECT_EQ(fx->stops.size(), 6u);
  EXPECT_EQ(c.calls, Strings{"StopEffect(40,1)"});
  ExpectAllForgotten(c);
  EXPECT_EQ(c.bFieldDimmed, 0);
  EXPECT_EQ(c.bFieldBlur, 0);
}

TEST_F(CharaStopTest, DisappearOnlyLetsEffectsFinishAndOnlyOnce) {
  RecordingCharacter& c = MakeWithModels();
  c.Appear();
  c.calls.clear();
  const HeldHandles h = Hold(c);
  fx->stops.clear();
  c.Disappear(false);
  EXPECT_EQ(c.bAppeared, 0);
  ASSERT_EQ(fx->stops.size(), 3u);
  for (const FakeEffectStop& s : fx->stops) EXPECT_FALSE(s.now) << s.handle;
  std::vector<int> handles;
  for (const FakeEffectStop& s : fx->stops) handles.push_back(s.handle);
  // When effects are only told to finish, each gets a single stop, and here the order is checked
  // too: status, attached, placed.
  EXPECT_EQ(handles, (std::vector<int>{h.status, h.attached, h.placed}));
  EXPECT_EQ(c.calls, Strings{"StopEffect(40,0)"});
  ExpectAllForgotten(c);

  // A second Disappear has nothing to do, even with handles held again.
  Hold(c);
  fx->stops.clear();
  c.calls.clear();
  // Disappear acts only while bAppeared is set. The first call cleared it, so even a request to
  // stop at once leaves the new handles alone, and the knock effect stays 40.
  c.Disappear(true);
  EXPECT_TRUE(fx->stops.empty());
  EXPECT_TRUE(c.calls.empty());
  EXPECT_EQ(c.iKnockEffect, 40);
}

// The search ends when the count reaches 0. The sound in slot 2 uses up the count of 1, so slot 9
// is never reached and keeps its 6. Code that adds a timed sound must therefore raise the count,
// or that sound is left behind.
TEST_F(CharaStopTest, TimedSoundsStopOnlyWhileTheCountSaysSo) {
  RecordingCharacter& c = Make();
  c.iTimedSound[2] = 5;
  c.iTimedSound[9] = 6;
  c.iTimedSoundCount = 1;  // the second handle is beyond the count
  c.StopEffectsAndSounds(false);
  EXPECT_EQ(c.iTimedSound[2], -1);
  EXPECT_EQ(c.iTimedSound[9], 6);
  EXPECT_EQ(c.iTimedSoundCount, 0);
}

TEST_F(CharaStopTest, TheFieldComesBackFromTheCharactersDimmingAndBlur) {
  RecordingCharacter& c = Make();
  c.pFieldCtrl = FakeFieldCtrl();
  stage->blur_on = true;
  // The blur is recorded as this character's own, which is the case in which the stop takes it off
  // the stage.
  stage->blur_character = &c;
  c.bFieldBlur = 1;
  c.bFieldDimmed = 1;
  c.StopEffectsAndSounds(false);
  EXPECT_FALSE(stage->blur_on);
  // Comparing the whole list shows that the normal colour was asked for exactly once, with the
  // value 10.
  EXPECT_EQ(stage->normal_colour_fades, std::vector<float>{10.0f});
  EXPECT_EQ(c.bFieldBlur, 0);
  EXPECT_EQ(c.bFieldDimmed, 0);
}

}  // namespace
