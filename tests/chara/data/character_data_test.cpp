// A character's data binding on entries from the character package writer:
// the loading operations and the motion-set lookup, the level entries, the
// part scales on a body model of the null device, and the link rules
// against the fake stage's lead character.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "chara/chara_model_rig.h"
#include "chara/data/chara_data.h"
#include "support/chara_package_writer.h"
#include "support/rmd_writer.h"
#include "system/name_hash.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace qv::test;

int32_t Size(const Bytes& b) { return static_cast<int32_t>(b.size()); }

// Adds nothing to the model rig, but gives these tests their own suite name and is the base of the
// part-scale and link-rule fixtures below.
class CharacterDataTest : public CharaModelTest {};

// ------------------------------------------------------ loading operations

TEST_F(CharacterDataTest, LoadingOperationsReadTheirEntriesAndBindDataUsesThem) {
  CCharacter& c = Make();
  const Bytes anime = BuildMotionSetEntry(SampleMotionSetPlan());
  const Bytes attack = BuildAttackEntry(SampleAttackPlan());
  AiEntryPlan ai_plan;
  ai_plan.entries.assign(2, {5});
  const Bytes ai = BuildAiEntry(ai_plan);
  // These are assertions rather than expectations because the rest of the test reads the three
  // blocks they fill.
  ASSERT_TRUE(c.LoadCharacterRecord(&c.motionSet, anime.data(), Size(anime)));
  ASSERT_TRUE(c.LoadAttackData(&c.attackData, &c.attackTable, attack.data(), Size(attack)));
  ASSERT_TRUE(c.LoadRecord101(&c.aiRecord, ai.data(), Size(ai)));
  EXPECT_EQ(c.motionSet.iVersion, 114);
  EXPECT_EQ(c.attackData.iAttackCount, 2);
  EXPECT_EQ(c.attackTable.iRowCount[2], 3);
  EXPECT_EQ(c.aiRecord.iEntryCount, 2);

  // BindData points the character at its own blocks, so the loads have to come first for the
  // pointers to lead to filled data. Both attack kinds start at -1, meaning no attack.
  EXPECT_EQ(c.BindData(), &c);
  EXPECT_EQ(c.pAttackData, &c.attackData);
  EXPECT_EQ(c.pAttackTable, &c.attackTable);
  EXPECT_EQ(c.pCurAttackCell, &c.attackCells[0]);
  EXPECT_EQ(c.iAttackKind, -1);
  EXPECT_EQ(c.iAttackKindB, -1);

  // Motion 5 has group 7 (its camera motion); motion 1 has none.
  CRmo*(*groups)[CCharacter::kMotionsPerGroup] = nullptr;
  CRcm** cameras = nullptr;
  // The own set answers with row 0 of the motion tables; the extra sets follow it, so extra set 0
  // answers with row 1.
  EXPECT_EQ(c.FindMotionSet(5, 7, &groups, &cameras), &c.motionSet);
  EXPECT_EQ(groups, c.pModelMotions[0]);
  EXPECT_EQ(cameras, c.pCameraMotionRefs[0]);
  groups = nullptr;
  EXPECT_EQ(c.FindMotionSet(1, 0, &groups, &cameras), nullptr);
  EXPECT_EQ(groups, nullptr) << "outputs untouched";
  // An extra set in use answers what the own set lacks.
  c.extraMotionSets[0].entries[1].iGroupMotion[0] = 4;
  // Writing the group motion is not enough: the lookup reaches only the extra sets that this count
  // covers.
  c.iExtraMotionSetCount = 1;
  EXPECT_EQ(c.FindMotionSet(1, 0, &groups, nullptr), &c.extraMotionSets[0]);
  EXPECT_EQ(groups, c.pModelMotions[1]);
  // Motion 5 does have an entry, so groups -1 and 8 are refused for the group alone. Both output
  // pointers may be null.
  for (auto [id, kind] : {std::pair{-1, 0}, {119, 0}, {5, -1}, {5, 8}}) {
    EXPECT_EQ(c.FindMotionSet(id, kind, nullptr, nullptr), nullptr) << id << " " << kind;
  }

  // Clearing empties every set again.
  c.ClearMotionSets();
  // Clearing also drops the bound pointer and the extra count, and puts -1, the mark for "no
  // motion", back into the group slots.
  EXPECT_EQ(c.pMotionSet, nullptr);
  EXPECT_EQ(c.iExtraMotionSetCount, 0);
  EXPECT_EQ(c.motionSet.entries[5].iGroupMotion[7], -1);
  EXPECT_EQ(c.extraMotionSets[0].entries[1].iGroupMotion[0], -1);
}

TEST_F(CharacterDataTest, RefusedAndMissingEntriesLeaveTheBlocksCleared) {
  CCharacter& c = Make();
  MotionSetPlan long_list = SampleMotionSetPlan();
  // One list of 33 names is too long, and that refuses the whole entry: list 0, which was not
  // changed, must come out empty as well.
  long_list.lists[1].assign(33, 1);
  const Bytes anime = BuildMotionSetEntry(long_list);
  Bytes attack = BuildAttackEntry(SampleAttackPlan());
  // Only the last four bytes are missing, yet neither the attack data nor the table may keep a
  // count from the part that was there.
  attack.resize(attack.size() - 4);
  const Bytes ai = BuildAiEntry(AiEntryPlan{});
  const Bytes short_ai(ai.begin(), ai.end() - 8);

  EXPECT_FALSE(c.LoadCharacterRecord(&c.motionSet, anime.data(), Size(anime)));
  EXPECT_EQ(c.motionSet.nameLists[0].count, 0);
  EXPECT_EQ(c.motionSet.entries[0].iGroupMotion[0], -1);
  EXPECT_FALSE(c.LoadAttackData(&c.attackData, &c.attackTable, attack.data(), Size(attack)));
  EXPECT_EQ(c.attackTable.iRowCount[2], 0);
  EXPECT_EQ(c.attackData.iAttackCount, 0);
  EXPECT_FALSE(c.LoadRecord101(&c.aiRecord, short_ai.data(), Size(short_ai)));
  EXPECT_EQ(c.aiRecord.iVersion, 0);
  // A version word cut short is refused too.
  const uint8_t two[2] = {114, 0};
  EXPECT_FALSE(c.LoadCharacterRecord(&c.motionSet, two, 2));

  // Missing entries read nothing and are no failure.
  EXPECT_TRUE(c.LoadCharacterRecord(&c.motionSet, nullptr, 0));
  EXPECT_TRUE(c.LoadAttackData(&c.attackData, &c.attackTable, nullptr, 0));
  EXPECT_TRUE(c.LoadRecord101(&c.aiRecord, nullptr, 0));
  EXPECT_EQ(c.motionSet.entries[0].iGroupMotion[0], -1);
}

// ---------------------------------------------------------- level entries

TEST_F(CharacterDataTest, LevelEntriesAreFoundByLevelOrTheLowestOne) {
  struct Case {
    std::vector<int16_t> levels;
    // When set, this count is written to the entry's head in place of the real number of levels.
    std::optional<int32_t> declared;
    int level;
    int expected;  // entry index, -1 null
  };
  // An exact level wins; otherwise the lowest level does, so level 4 among 5, 3, 7 gives index 1.
  // A declared 2 hides the 7, and looking for 7 falls back to index 1 too. A declared 40 is cut to
  // the three entries present, and -1 leaves none. Levels 100 and 120 are not accepted as a lowest
  // level, and of two equal levels the first is returned.
  const Case cases[] = {
      {{5, 3, 7}, {}, 7, 2},   {{5, 3, 7}, {}, 4, 1},  {{5, 3, 7}, {}, 5, 0},
      {{100, 120}, {}, 5, -1}, {{}, {}, 1, -1},        {{5, 3, 7}, 2, 7, 1},
      {{5, 3, 7}, 40, 7, 2},   {{5, 3, 7}, -1, 5, -1}, {{3, 3}, {}, 9, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.levels.size() << " levels, declared " << k.declared.value_or(-99)
                                      << ", level " << k.level);
    CCharacter& c = Make();
    CharaParamPlan plan;
    plan.chara_number = 3;
    plan.levels = k.levels;
    plan.declared_entries = k.declared;
    const Bytes entry = BuildCharaParamEntry(plan);
    c.LoadParamEntries(entry.data(), Size(entry));
    EXPECT_EQ(c.GetCharaId(), 3);
    const void* found = c.FindLevelEntry(k.level);
    // The result points into the entry's own bytes, so they must outlive it. After a 16-byte head
    // come records of 48 bytes: index 2 is at 16 + 96 = 112.
    EXPECT_EQ(found, k.expected < 0 ? nullptr : entry.data() + 16 + 48 * k.expected);
  }
}

TEST_F(CharacterDataTest, LevelRangeIsTheHighestAndLowestLevel) {
  CCharacter& c = Make();
  int32_t high = -1, low = -1;
  // With no entries the outputs are still written, as 0 and 99. A highest level below the lowest
  // one therefore marks an empty range.
  c.GetLevelRange(&high, &low);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(low, 99);
  CharaParamPlan plan;
  plan.levels = {5, 3, 7};
  const Bytes entry = BuildCharaParamEntry(plan);
  c.LoadParamEntries(entry.data(), Size(entry));
  c.GetLevelRange(&high, &low);
  EXPECT_EQ(high, 7);
  EXPECT_EQ(low, 3);
  // A head cut short is no entry.
  CCharacter& d = Make();
  // Twelve bytes are less than the 16-byte head, so no pointer to the entries may be kept.
  d.LoadParamEntries(entry.data(), 12);
  EXPECT_EQ(d.pLevelEntries, nullptr);
  EXPECT_EQ(d.FindLevelEntry(5), nullptr);
}

// ------------------------------------------------------------ part scales

class PartScaleTest : public CharacterDataTest {
 protected:
  // The box model is built once per test and shared by each character that MakeWithBody creates.
  void SetUp() override {
    CharacterDataTest::SetUp();
    box_ = BuildModel(SkinnedBoxPlan());
  }
  CCharacter& MakeWithBody() {
    CCharacter& c = Make();
    GiveBody(c, box_);
    return c;
  }
  // Reads the x scale from the offset matrix of the bone "tip". A null matrix means the bone has
  // no offset and counts as scale 1. The character must already have its body model.
  static float BoneScale(CCharacter& c) {
    ModelInstance* body = c.GetModel(kBody, -1);
    const int bone = body->FindBoneByHash(HashName("tip"));
    const Matrix44* m = body->GetOffsetMatrix(bone);
    return m != nullptr ? m->r[0].x : 1.0f;
  }
  CRmd* box_ = nullptr;
};

TEST_F(PartScaleTest, BodyItemsScaleTheCastAndBoneItemsTheirBoneForTheirKey) {
  CCharacter& c = MakeWithBody();
  CharaScalePlan plan;
  plan.gauge_height = 180.0f;
  // An item is a bone name hash, a key and a scale. Hash 0 stands for the whole body; the second
  // item scales "tip" only while key 5 is in use.
  plan.items = {{0, 0, {1.2f, 1.2f, 1.2f}}, {HashName("tip"), 5, {2, 2, 2}}};
  const Bytes entry = BuildCharaScaleEntry(plan);
  c.SetPartScales(entry.data(), Size(entry));
  EXPECT_EQ(c.iPartScaleCount, 2);
  EXPECT_FLOAT_EQ(c.fGaugeHeight, 180.0f);
  EXPECT_FLOAT_EQ(c.ScaleRef().x, 1.2f);
  EXPECT_FLOAT_EQ(c.ScaleRef().w, 1.0f);
  EXPECT_EQ(c.bBodyScaled, 1);
  // The first item follows a 20-byte head, and the character keeps a pointer to it instead of a
  // copy. The entry must stay alive for the later scale calls.
  EXPECT_EQ(c.pBodyScaleItem, entry.data() + 20);
  EXPECT_FLOAT_EQ(BoneScale(c), 1.0f) << "key 5 is not applied with key 0";

  // Puts the cast back to 1 so that the 1.2 seen below can only come from BuildPartMatrices. The
  // qualified name selects CCast's own SetScale.
  c.CCast::SetScale(Float4{1, 1, 1, 1});
  c.BuildPartMatrices(5);
  EXPECT_FLOAT_EQ(BoneScale(c), 2.0f);
  EXPECT_FLOAT_EQ(c.ScaleRef().y, 1.2f) << "the whole-body item applies to every key";
  EXPECT_EQ(c.iPartScaleKey, 5u);

  // Switching off returns the scale to 1 but does not forget the item, so switching on again
  // restores 1.2 without a new load.
  c.ApplyBodyScale(false);
  EXPECT_FLOAT_EQ(c.ScaleRef().z, 1.0f);
  EXPECT_EQ(c.bBodyScaled, 0);
  c.ApplyBodyScale(true);
  EXPECT_FLOAT_EQ(c.ScaleRef().z, 1.2f);
}

TEST_F(PartScaleTest, ScaleClassGivesTheMarkerKindAndCountsAreCut) {
  struct Case {
    int32_t scale_class;
    std::optional<int32_t> declared;
    int32_t marker;
    int32_t items;
  };
  // Of the classes tried, only 2 gives marker kind 4; the others give 1. A huge declared count is
  // cut to the single item present, and a negative one becomes 0.
  for (const Case& k : {Case{0, {}, 1, 1}, Case{1, {}, 1, 1}, Case{2, {}, 4, 1}, Case{3, {}, 1, 1},
                        Case{0, 0x7FFFFFFF, 1, 1}, Case{0, -6, 1, 0}}) {
    SCOPED_TRACE(::testing::Message()
                 << "class " << k.scale_class << ", declared " << k.declared.value_or(-99));
    CCharacter& c = MakeWithBody();
    CharaScalePlan plan;
    plan.scale_class = k.scale_class;
    plan.declared_items = k.declared;
    plan.items = {{0, 0, {3, 3, 3}}};
    const Bytes entry = BuildCharaScaleEntry(plan);
    c.SetPartScales(entry.data(), Size(entry));
    EXPECT_EQ(c.iScaleClass, k.scale_class);
    EXPECT_EQ(c.iMarkerKind, k.marker);
    EXPECT_EQ(c.iPartScaleCount, k.items);
    // With no items kept, nothing touches the cast and its scale stays at 1.
    EXPECT_FLOAT_EQ(c.ScaleRef().x, k.items > 0 ? 3.0f : 1.0f);
  }
}

// ------------------------------------------------------------- link rules

using Rule = std::array<int32_t, 15>;

// A rule whose every test is "any".
Rule AnyRule(int32_t slot, int32_t value, int32_t param = 0) {
  // The neutral value differs by word. Word 7 uses 2 because 0 and 1 already select the own mark
  // and the lead's mark; word 11 uses -1 because 0 and 1 mean ground and air. A word left at the
  // wrong neutral value would quietly add a condition.
  return Rule{slot, value, 0, param, 0, 0, 0, 2, 0, -1, 0, -1, 0, -1, -1};
}

Bytes Rules(const std::vector<Rule>& rules) {
  DemoParamPlan plan;
  plan.rules = rules;
  return BuildDemoParamEntry(plan);
}

class LinkRuleTest : public CharacterDataTest {
 protected:
  CCharacter& MakeWith(const Bytes& rules) {
    CCharacter& c = Make();
    // Full hit points of 100 make the "at most 50" case below fail.
    c.fMaxHp = c.fHp = 100.0f;
    c.iMode = 1;
    c.SetLinkRules(rules.data(), Size(rules));
    return c;
  }
  std::vector<Bytes> kept_;
};

TEST_F(LinkRuleTest, SlotsTakeTheFirstRulesValueAndParameter) {
  Rule never = AnyRule(0, 7, 3);
  never[2] = 1;  // gated off
  // The slot 7 rule lies past the last slot, 3. It still counts as a rule, giving four, but fills
  // no slot, leaving two.
  const Bytes rules = Rules({never, AnyRule(0, 9, 4), AnyRule(2, 5, -8), AnyRule(7, 1)});
  CCharacter& c = MakeWith(rules);
  // Slots are filled while loading, before any condition is tested, so the gated rule still gives
  // slot 0 its value and parameter.
  EXPECT_EQ(c.linkSlots[0].iValue, 7);
  EXPECT_EQ(c.linkSlots[0].iParam, 3);
  EXPECT_EQ(c.linkSlots[2].iValue, 5);
  EXPECT_EQ(c.linkSlots[2].iParam, 0) << "a negative parameter is stored as 0";
  EXPECT_EQ(c.iLinkSlotCount, 2);
  EXPECT_EQ(c.iLinkRuleCount, 4);
  // The value-9 rule would hold but is never tested for slot 0.
  c.UpdateLinkRules();
  EXPECT_EQ(c.linkSlots[0].bReady, 0);
}

TEST_F(LinkRuleTest, OnlySlotsBelowTheCountAreExamined) {
  const Bytes rules = Rules({AnyRule(1, 6)});
  CCharacter& c = MakeWith(rules);
  // The count is the number of filled slots, not the highest index plus one. With only slot 1
  // filled it is 1, so updates look at slot 0 and never reach slot 1.
  EXPECT_EQ(c.iLinkSlotCount, 1);
  for (int i = 0; i < 3; ++i) c.UpdateLinkRules();
  EXPECT_EQ(c.linkSlots[1].bReady, 0);
  EXPECT_EQ(c.GetReadyLinkValue(), 0);
}

TEST_F(LinkRuleTest, RuleConditionsAgainstThisAndTheLeadCharacter) {
  struct Case {
    const char* what;
    // Index of the rule word that the value replaces; the other words stay neutral, so a case
    // depends on one condition.
    int word;
    int32_t value;
    bool enemy;    // cast kind 1: the lead is the other character
    float lead_x;  // the lead's distance along x
    bool own_mark;
    bool lead_mark;
    bool ready;
  };
  // A condition on the lead fails when there is no lead to test; it is not skipped. Word 7 picks
  // whose mark is read: 1 the lead's, 0 the character's own.
  const Case cases[] = {
      {"distance 300 at 299", 6, 300, true, 299.0f, false, false, true},
      {"distance 300 at 301", 6, 300, true, 301.0f, false, false, false},
      {"distance without a lead", 6, 300, false, 0.0f, false, false, false},
      {"lead's mark, not an enemy", 7, 1, false, 0.0f, false, true, false},
      {"lead's mark, set", 7, 1, true, 0.0f, false, true, true},
      {"lead's mark, clear", 7, 1, true, 0.0f, false, false, false},
      {"own mark, set", 7, 0, false, 0.0f, true, false, true},
      {"own mark, clear", 7, 0, false, 0.0f, false, false, false},
      {"own name", 4, static_cast<int32_t>(HashName("n00")), false, 0.0f, false, false, true},
      {"other name without a lead", 5, static_cast<int32_t>(HashName("n01")), false, 0.0f, false, false,
       false},
      {"other name", 5, static_cast<int32_t>(HashName("n01")), true, 0.0f, false, false, true},
      {"in the air", 11, 1, false, 0.0f, false, false, false},
      {"on the ground", 11, 0, false, 0.0f, false, false, true},
      {"own hit points at most 50", 9, 50, false, 0.0f, false, false, false},
      {"own attack chain 2", 8, 2, false, 0.0f, false, false, false},
      {"lead's hit points, no lead", 13, 100, false, 0.0f, false, false, false},
      {"lead's hit points at most 100", 13, 100, true, 0.0f, false, false, true},
      {"group 4", 10, 4, false, 0.0f, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Rule rule = AnyRule(0, 7);
    rule[k.word] = k.value;
    const Bytes rules = Rules({rule});
    CCharacter& c = MakeWith(rules);
    c.uNameHash = HashName("n00");
    // The stage has a lead in each case, but only kind 1 treats it as the other character. Kind 0
    // thus covers the "no lead" cases.
    c.SetKind(k.enemy ? 1 : 0);
    if (k.own_mark) c.SetLinkMark(0);
    CCharacter& lead = Make();
    lead.uNameHash = HashName("n01");
    lead.fMaxHp = lead.fHp = 100.0f;
    // The height of 50 shows that distance is measured along the ground. From the origin, x 299
    // with height 50 is about 303 away in a straight line, which would fail the limit of 300.
    lead.PositionRef() = Float4{k.lead_x, 50.0f, 0.0f, 1.0f};
    if (k.lead_mark) lead.SetLinkMark(0);
    stage->lead = &lead;
    c.UpdateLinkRules();
    EXPECT_EQ(c.linkSlots[0].bReady != 0, k.ready);
    EXPECT_EQ(c.GetReadyLinkValue(), k.ready ? 7 : 0);
    // Removes the pointer so that this lead does not carry over to whatever runs next.
    stage->lead = nullptr;
  }
}

TEST_F(LinkRuleTest, AReadySlotWaitsUntilTakenAndTakingNeedsReady) {
  const Bytes rules = Rules({AnyRule(0, 7, 11), AnyRule(1, 8, 12)});
  CCharacter& c = MakeWith(rules);
  int32_t out = -5;
  c.TakeLinkSlot(0, &out);
  EXPECT_EQ(out, -5) << "not ready: untouched";
  EXPECT_EQ(c.linkSlots[0].bTaken, 0);
  // Slot 4 is one past the last slot, and the output must stay untouched here as well.
  c.TakeLinkSlot(4, &out);
  EXPECT_EQ(out, -5);

  c.UpdateLinkRules();
  EXPECT_EQ(c.linkSlots[0].bReady, 1);
  c.UpdateLinkRules();
  EXPECT_EQ(c.linkSlots[1].bReady, 0) << "slot 0 waits to be taken";
  EXPECT_EQ(c.GetReadyLinkValue(), 7);
  // Taking hands out the parameter, 11, while GetReadyLinkValue gives the value, 7. It also frees
  // the queue: slot 1 can become ready at the next update.
  c.TakeLinkSlot(0, &out);
  EXPECT_EQ(out, 11);
  EXPECT_EQ(c.GetReadyLinkValue(), 0);
  c.UpdateLinkRules();
  EXPECT_EQ(c.linkSlots[1].bReady, 1);
  EXPECT_EQ(c.GetReadyLinkValue(), 8);

  // Clearing the states keeps the values.
  c.SetLinkMark(3);
  c.ClearLinkMarks();
  EXPECT_FALSE(c.GetLinkMark(3));
  EXPECT_FALSE(c.GetLinkMark(9));
  // Taken and ready flags go, but the values read from the rules stay, so the slots can run again
  // without another load.
  c.ClearLinkStates();
  EXPECT_EQ(c.linkSlots[0].bTaken, 0);
  EXPECT_EQ(c.linkSlots[1].bReady, 0);
  EXPECT_EQ(c.linkSlots[1].iValue, 8);
}

TEST_F(LinkRuleTest, EmptyRulesCountedAgainNeverTakeTheCountPastTheSlots) {
  struct Case {
    const char* what;
    std::vector<Rule> rules;
    std::array<int32_t, kLinkSlots> values;  // each slot's value, and the order they become ready
  };
  // A slot whose value is 0 still looks unfilled, so each further rule for it is counted again.
  // Five empty rules would count to 5, as would one empty rule followed by four real ones; the
  // count must stop at 4. The second case also shows that a later rule may replace the value 0.
  const Case cases[] = {
      {"five empty rules of slot 0", std::vector<Rule>(5, AnyRule(0, 0)), {0, 0, 0, 0}},
      {"an empty rule, then every slot filled",
       {AnyRule(0, 0), AnyRule(0, 7), AnyRule(1, 8), AnyRule(2, 9), AnyRule(3, 10)},
       {7, 8, 9, 10}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Bytes rules = Rules(k.rules);
    CCharacter& c = MakeWith(rules);
    EXPECT_EQ(c.iLinkRuleCount, static_cast<int32_t>(k.rules.size()));
    EXPECT_EQ(c.iLinkSlotCount, kLinkSlots);
    for (int s = 0; s < kLinkSlots; ++s) {
      SCOPED_TRACE(s);
      EXPECT_EQ(c.linkSlots[s].iValue, k.values[s]);
      // Each pass makes one slot ready, reads its value and takes it; without the take the next
      // slot would never get its turn. A null output is allowed.
      c.UpdateLinkRules();
      EXPECT_EQ(c.GetReadyLinkValue(), k.values[s]);
      c.TakeLinkSlot(s, nullptr);
    }
  }
}

TEST_F(LinkRuleTest, RuleCountsAreCutToTheEntry) {
  struct Case {
    int32_t declared;
    int32_t kept;
  };
  // A rule is 15 words of 4 bytes, 60 in all. 0x40000000 times 60 wraps to 0 in 32 bits, so a size
  // check done in that width would let the count through. It has to be cut to the two rules
  // present.
  for (const Case& k : {Case{-1, 0}, Case{0x40000000, 2}, Case{1, 1}}) {
    SCOPED_TRACE(k.declared);
    DemoParamPlan plan;
    plan.rules = {AnyRule(0, 7), AnyRule(1, 8)};
    plan.declared_rules = k.declared;
    const Bytes entry = BuildDemoParamEntry(plan);
    CCharacter& c = MakeWith(entry);
    EXPECT_EQ(c.iLinkRuleCount, k.kept);
    EXPECT_EQ(c.iLinkSlotCount, k.kept);
  }
}

}  // namespace
