// Loading a playable character from its package into a work buffer: the
// package variants of the loader, the budgets against the buffer, the
// "BREAK" table checks and the records that do not read.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>

#include "chara/facial_controller.h"
#include "chara/playable_rig.h"
#include "support/name_key.h"
#include "system/memory/block_pool.h"

namespace {

using qv::test::BreakPlan;
using qv::test::CatEntry;
using qv::test::CharaPackagePlan;
using qv::test::CompleteCharaPackagePlan;

// The raw entry of that name under the label removed.
void DropEntry(CharaPackagePlan& plan, const char* label, const char* name) {
  // A reference into the plan, so the erase changes the caller's plan. A name that isn't there
  // removes nothing, which lets SetEntry call this without checking first.
  auto& raw = plan.labels[label].raw_entries;
  std::erase_if(raw, [&](const CatEntry& e) { return e.name == name; });
}
// Removes an entry of the same name before appending, so the label holds the name once and a
// lookup can't meet the old bytes. The new entry goes to the end of the raw entries.
void SetEntry(CharaPackagePlan& plan, const char* label, const char* name, std::vector<uint8_t> bytes) {
  DropEntry(plan, label, name);
  plan.labels[label].raw_entries.push_back(CatEntry::Bytes(name, std::move(bytes)));
}

// Loads the unedited package once and checks which label and model each entry ends up with. The
// other tests start from the same plan and change one thing at a time, so this is the baseline to
// read them against.
TEST_F(PlayableTest, TheCompletePackageLoadsEveryPart) {
  LoadPackage(CompleteCharaPackagePlan());
  CPlayableCharacter& c = Bound();
  CharacterWorkBuffer work{buffer.data(), static_cast<int32_t>(buffer.size())};
  ASSERT_TRUE(c.LoadResources(0x1234, 3, nullptr, &work, nullptr)) << work.error;
  EXPECT_EQ(c.uNameHash, 0x1234u);
  EXPECT_EQ(c.iLevel, 3);
  EXPECT_TRUE(c.TestFlag(kCastActive));
  // The comparisons are of pointers: an instance must refer to the very model the package slot
  // hands out. Hair, head and the first accessory come from MODEL, body and costume accessory from
  // COS, the weapon from WEAPON_0.
  EXPECT_EQ(ModelOf(c, 0), GetCatModel(Slot("MODEL"), "HAIR", 0));
  EXPECT_EQ(ModelOf(c, 1), GetCatModel(Slot("MODEL"), "HEAD", 0));
  EXPECT_EQ(ModelOf(c, 2), GetCatModel(Slot("COS"), "BODY", 0));
  EXPECT_EQ(ModelOf(c, 5), GetCatModel(Slot("WEAPON_0"), qv::test::kSampleWeaponModel, 0));
  EXPECT_EQ(ModelOf(c, 7), GetCatModel(Slot("MODEL"), qv::test::kSampleAccessoryModel, 0));
  EXPECT_EQ(ModelOf(c, 8), GetCatModel(Slot("COS"), qv::test::kSampleCostumeAccessoryModel, 0));
  // Hair by the hair motions' 5 joints, the body by the body motions' 3,
  // the weapon by its part motion's 2.
  EXPECT_EQ(c.GetModel(0)->GetSampleCapacity(), 5);
  EXPECT_EQ(c.GetModel(2)->GetSampleCapacity(), 3);
  EXPECT_EQ(c.GetModel(5)->GetSampleCapacity(), 2);
  // The joint count is looked up by the key of the model's name, not by entry number. Key 0
  // matches no part motion and gives 0.
  EXPECT_EQ(c.GetPartJointCount(qv::test::NameKey(qv::test::kSampleWeaponModel)), 2);
  EXPECT_EQ(c.GetPartJointCount(0), 0);
  // Part motions are tied to entries of the model table: the first drives the weapon in entry 5,
  // the second the accessory in entry 7.
  EXPECT_EQ(c.motionSet.parts[0].iModelIndex, 5);
  EXPECT_EQ(c.motionSet.parts[1].iModelIndex, 7);
  EXPECT_NE(c.pModelMotions[0][0][0], nullptr);
  EXPECT_NE(c.pModelMotions[0][1][0], nullptr);
  EXPECT_EQ(c.GetMoveBone(), c.GetModel(2)->GetModel()->FindBoneByName("ido"));
  EXPECT_NE(c.pBreakTable, nullptr);
}

// Each case edits a fresh copy of the complete plan, loads it and runs its own check. All the
// cases must load successfully: these are packages the loader copes with by falling back or
// leaving something out, not failures.
TEST_F(PlayableTest, PackageVariantsOfTheLoader) {
  struct Case {
    const char* what;
    std::function<void(CharaPackagePlan&)> edit;
    std::function<void(PlayableTest&, CPlayableCharacter&)> check;
  };
  const Case cases[] = {
      {"no COS: the body from MODEL, no costume accessory",
       [](CharaPackagePlan& p) { p.labels.erase("COS"); },
       [](PlayableTest& t, CPlayableCharacter& c) {
         EXPECT_EQ(t.ModelOf(c, 2), GetCatModel(t.Slot("MODEL"), "BODY", 0));
         EXPECT_EQ(t.ModelOf(c, 8), nullptr);
         EXPECT_EQ(c.iCosAccCount, 0);
       }},
      {"no hair: the head sized by the hair motions",
       [](CharaPackagePlan& p) {
         std::erase_if(p.labels["MODEL"].models, [](auto& m) { return m.name == "HAIR"; });
       },
       [](PlayableTest& t, CPlayableCharacter& c) {
         // Without a hair model entry 0 has no variants, and the head takes over the 5 joints of
         // the hair motions as its sample capacity. The case after this one keeps the hair, and
         // there the head's capacity is 1.
         EXPECT_EQ(c.GetVariantCount(0), 0);
         EXPECT_EQ(c.GetModel(1)->GetSampleCapacity(), 5);
       }},
      {"with hair the head takes no motion size", [](CharaPackagePlan&) {},
       [](PlayableTest& t, CPlayableCharacter& c) { EXPECT_EQ(c.GetModel(1)->GetSampleCapacity(), 1); }},
      {"BREAK of one stage is ignored",
       [](CharaPackagePlan& p) {
         // One stage gives the costume nothing to change to. The table itself is well formed, so
         // what is tested is the count: the load succeeds, but neither the break table nor the
         // effect texture is set.
         BreakPlan b;
         b.stage_count = 1;
         b.stages = {{{0}, {0, 1}, std::nullopt, std::nullopt}};
         SetEntry(p, "COS", "BREAK", qv::test::BuildBreakEntry(b));
       },
       [](PlayableTest&, CPlayableCharacter& c) {
         EXPECT_EQ(c.pBreakTable, nullptr);
         EXPECT_EQ(c.pEffectTexture, nullptr);
       }},
      {"BREAK of three stages shares two body textures each", [](CharaPackagePlan&) {},
       [](PlayableTest& t, CPlayableCharacter& c) {
         // The texture object of the last body variant.
         CTexture* body = GetCatTexture(t.Slot("COS"), "BODY", 1);
         ASSERT_NE(body, nullptr);
         // The character reads its own copy of the table, not the package's bytes.
         ASSERT_EQ(c.pBreakTable, c.breakTableCopy);
         // Stage s uses body textures s and s + 1, so neighbouring stages have one in common:
         // stage 0 takes 0 and 1, stage 1 takes 1 and 2, stage 2 takes 2 and 3.
         const int shared[3][2] = {{0, 1}, {1, 2}, {2, 3}};
         for (int s = 0; s < 3; ++s) {
           ASSERT_EQ(c.breakTextures[s].GetCount(), 2) << s;
           for (int i = 0; i < 2; ++i) {
             EXPECT_EQ(c.breakTextures[s].GetTexture(i), body->GetTexture(shared[s][i])) << s;
             EXPECT_NE(c.breakTextures[s].GetTexture(i), nullptr);
           }
         }
         EXPECT_EQ(c.pEffectTexture, body->GetTexture(3));
       }},
      {"no FACIAL leaves the controller cleared",
       [](CharaPackagePlan& p) { DropEntry(p, "MODEL", "FACIAL"); },
       [](PlayableTest&, CPlayableCharacter& c) { EXPECT_FALSE(c.HasFacialPatterns()); }},
      {"FACIAL loads the controller", [](CharaPackagePlan&) {},
       [](PlayableTest&, CPlayableCharacter& c) { EXPECT_TRUE(c.HasFacialPatterns()); }},
      {"a weapon model missing by name: the first of WEAPON_0",
       [](CharaPackagePlan& p) {
         auto& records = p.labels["WEAPON_0"].part_entries[0].records;
         // The record now names a model that no label holds, while the sample weapon model stays
         // in WEAPON_0. WPN_FIRST is put in front of it, so the check can tell a fallback to the
         // first model from one that finds the sample model.
         records[0].model_key = qv::test::NameKey("NOT_THERE");
         p.labels["WEAPON_0"].models.insert(p.labels["WEAPON_0"].models.begin(), {"WPN_FIRST"});
       },
       [](PlayableTest& t, CPlayableCharacter& c) {
         EXPECT_EQ(t.ModelOf(c, 5), GetCatModel(t.Slot("WEAPON_0"), "WPN_FIRST", 0));
       }},
      {"weapon records in the accessory slots load no model over them",
       [](CharaPackagePlan& p) {
         auto& records = p.labels["WEAPON_0"].part_entries[0].records;
         // The added records are copies of the first, so all of them ask for the same weapon
         // model. Record i belongs to entry 5 + i: records 0 and 1 fill entries 5 and 6, while
         // records 2 and 3 land on 7 and 8, which the accessories hold. All four still count as
         // parts.
         records.resize(4, records[0]);
       },
       [](PlayableTest& t, CPlayableCharacter& c) {
         EXPECT_EQ(c.GetPartCount(), 4);
         EXPECT_EQ(t.ModelOf(c, 6), GetCatModel(t.Slot("WEAPON_0"), qv::test::kSampleWeaponModel, 0));
         EXPECT_EQ(t.ModelOf(c, 7), GetCatModel(t.Slot("MODEL"), qv::test::kSampleAccessoryModel, 0));
         EXPECT_EQ(t.ModelOf(c, 8), GetCatModel(t.Slot("COS"), qv::test::kSampleCostumeAccessoryModel, 0));
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Built anew for each case, so one case's edit can't reach the next.
    CharaPackagePlan plan = CompleteCharaPackagePlan();
    k.edit(plan);
    LoadPackage(plan);
    CPlayableCharacter& c = Bound();
    FacialController facial{};
    // Attached before the load, because the load is what fills it from the FACIAL entry.
    c.SetFacialController(&facial);
    CharacterWorkBuffer work{buffer.data(), static_cast<int32_t>(buffer.size())};
    ASSERT_TRUE(c.LoadResources(1, 1, nullptr, &work, nullptr)) << work.error;
    k.check(*this, c);
    // The controller is a local of this iteration, so the character has to let go of it before it
    // goes out of scope.
    c.SetFacialController(nullptr);
    c.Release();
  }
}

TEST_F(PlayableTest, BodyVariantsPastTheModelsStartAgainFromTheFirst) {
  LoadPackage(CompleteCharaPackagePlan());
  CPlayableCharacter& c = Bound();
  // Four body variants over the costume's two "BODY" models.
  int counts[CCharacter::kPartSlots] = {};
  // Keeps the counts the bound character already has and changes only the body's, so the other
  // entries load as usual. SetupModels has to run before LoadResources, which fills the variants
  // it lays out.
  for (int e = 0; e < CCharacter::kPartSlots; ++e) counts[e] = c.GetVariantCount(e);
  counts[2] = 4;
  c.SetupModels(CCharacter::kPartSlots, nullptr, 0, counts);
  ASSERT_TRUE(c.LoadResources(1, 1, nullptr, nullptr, nullptr));
  // Variant v takes model v modulo 2: variants 0 to 3 get models 0, 1, 0, 1.
  EXPECT_EQ(ModelOf(c, 2, 0), GetCatModel(Slot("COS"), "BODY", 0));
  EXPECT_EQ(ModelOf(c, 2, 1), GetCatModel(Slot("COS"), "BODY", 1));
  EXPECT_EQ(ModelOf(c, 2, 2), GetCatModel(Slot("COS"), "BODY", 0));
  EXPECT_EQ(ModelOf(c, 2, 3), GetCatModel(Slot("COS"), "BODY", 1));
}

// Checks the accounting of the work buffer: the total equals the sum over the entries, no entry
// exceeds its budget, and each bone map lies inside the run of bytes recorded for its entry.
TEST_F(PlayableTest, TheBytesUsedAreWhatEachInstancePlaced) {
  LoadPackage(CompleteCharaPackagePlan());
  CPlayableCharacter& c = Bound();
  CharacterWorkBuffer work{buffer.data(), static_cast<int32_t>(buffer.size())};
  ASSERT_TRUE(c.LoadResources(1, 1, nullptr, &work, nullptr)) << work.error;
  EXPECT_EQ(work.used, std::accumulate(std::begin(work.partBytes), std::end(work.partBytes), 0));
  // Each entry's tables lie in its own run of the buffer, in entry order.
  int32_t offset = 0;
  for (int e = 0; e < CCharacter::kPartSlots; ++e) {
    SCOPED_TRACE(e);
    EXPECT_LE(work.partBytes[e], *GetCharacterPartBudget(e));
    // Entries without a model are skipped, as they need not have placed anything. A bone map is
    // checked only where the instance has one.
    if (c.GetModel(e) != nullptr && c.GetModel(e)->HasModel()) {
      EXPECT_GT(work.partBytes[e], 0);
      const auto* map = reinterpret_cast<const uint8_t*>(c.GetBoneMap(e));
      if (map != nullptr) {
        EXPECT_GE(map, buffer.data() + offset);
        EXPECT_LT(map, buffer.data() + offset + work.partBytes[e]);
      }
    }
    // Advances for entries without a model too, so the offset stays the sum of the bytes of all
    // earlier entries, which is where the next run begins.
    offset += work.partBytes[e];
  }

  // Without a buffer the instances take their own memory.
  CPlayableCharacter& own = Bound();
  // A default work buffer offers no memory. The load must still succeed, with used left at 0.
  CharacterWorkBuffer none;
  ASSERT_TRUE(own.LoadResources(1, 1, nullptr, &none, nullptr));
  EXPECT_EQ(none.used, 0);
  EXPECT_NE(ModelOf(own, 2), nullptr);
}

// Loads the same package into areas of different sizes. Whatever the size, used stays within it,
// an error is set exactly when the load fails, and the bytes behind the area are untouched.
TEST_F(PlayableTest, APartThatDoesNotFitIsNotPlaced) {
  LoadPackage(CompleteCharaPackagePlan());
  // With 100 bytes more than these two budgets the hair and head are placed and the body is the
  // first part refused.
  const int32_t hair_and_head = *GetCharacterPartBudget(0) + *GetCharacterPartBudget(1);
  struct Case {
    const char* what;
    int32_t size;
    bool ok;
  };
  const Case cases[] = {
      {"the whole area", GetPlayableCharacterMemorySize(), true},
      {"room for hair and head only", hair_and_head + 100, false},
      {"no room at all", 16, false},
      {"the enemy area", GetEnemyCharacterMemorySize(), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A guard after the given size shows nothing is written past it.
    std::fill(buffer.begin(), buffer.end(), 0xA5);
    CPlayableCharacter& c = Bound();
    CharacterWorkBuffer work{buffer.data(), k.size};
    EXPECT_EQ(c.LoadResources(1, 1, nullptr, &work, nullptr), k.ok);
    EXPECT_LE(work.used, k.size);
    EXPECT_EQ(work.error == nullptr, k.ok);
    for (size_t i = static_cast<size_t>(k.size); i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], 0xA5) << i;
    }
    // Parts are placed in entry order and a refusal doesn't undo the earlier ones: hair and head
    // keep their models, while the body has neither a model nor recorded bytes. The 16-byte case
    // is left out, since not even the hair fits there.
    if (!k.ok && k.size > hair_and_head) {
      EXPECT_NE(ModelOf(c, 0), nullptr);
      EXPECT_NE(ModelOf(c, 1), nullptr);
      EXPECT_EQ(ModelOf(c, 2), nullptr);
      EXPECT_EQ(work.partBytes[2], 0);
    }
    c.Release();
  }
}

TEST_F(PlayableTest, APartOverItsBudgetOrAFacialEntryThatDoesNotReadFailsTheLoad) {
  struct Case {
    const char* what;
    std::function<void(CharaPackagePlan&)> edit;
    const char* error;
    int refused_part;  // the part left without a model, -1 none
  };
  const Case cases[] = {
      {"a body of 400 extra bones",
       [](CharaPackagePlan& p) {
         for (auto& m : p.labels["COS"].models) {
           if (m.name != "BODY") continue;
           // The bones hang under bone 0 and are added to every BODY model of the costume. The
           // work buffer is the full one, so the failure comes from the body's own budget and not
           // from a lack of room.
           for (int i = 0; i < 400; ++i) m.model.bones.push_back({"extra" + std::to_string(i), {0, 0, 0}, 0});
         }
       },
       "the body part needs more than its budget", 2},
      {"a FACIAL entry the facial reader refuses",
       [](CharaPackagePlan& p) {
         SetEntry(p, "MODEL", "FACIAL", {1, 2, 3});
       },
       "the FACIAL entry does not read", -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CharaPackagePlan plan = CompleteCharaPackagePlan();
    k.edit(plan);
    LoadPackage(plan);
    CPlayableCharacter& c = Bound();
    FacialController facial{};
    c.SetFacialController(&facial);
    CharacterWorkBuffer work{buffer.data(), static_cast<int32_t>(buffer.size())};
    // Taken before the load: a refused part must not fall back on pool 2 for its memory.
    const int32_t pool_before = GetMemoryMapPool(2)->FreeSpace();
    EXPECT_FALSE(c.LoadResources(1, 1, nullptr, &work, nullptr));
    EXPECT_STREQ(work.error, k.error);
    if (k.refused_part >= 0) {
      EXPECT_EQ(ModelOf(c, k.refused_part), nullptr);
      EXPECT_EQ(work.partBytes[k.refused_part], 0);
      EXPECT_EQ(GetMemoryMapPool(2)->FreeSpace(), pool_before) << "nothing is taken from the pool for it";
    } else {
      EXPECT_FALSE(c.HasFacialPatterns());
    }
    c.SetFacialController(nullptr);
    c.Release();
  }
}

// A refused break table doesn't fail the load; the character just has no table and a stage count
// of 0. Each refused case departs from a valid table in one respect.
TEST_F(PlayableTest, BadBreakTablesAreRefused) {
  using qv::test::BreakStagePlan;
  // The declared count is passed separately from the stages, so a table can claim more stages than
  // it carries. "A head alone" declares two and has none.
  auto table = [](int32_t count, int32_t effect, std::vector<BreakStagePlan> stages) {
    BreakPlan b;
    b.stage_count = count;
    b.effect_texture = effect;
    b.stages = std::move(stages);
    return qv::test::BuildBreakEntry(b);
  };
  const BreakStagePlan good = {{0}, {0, 1}, std::nullopt, std::nullopt};
  std::vector<uint8_t> cut = table(3, 0, {good, good, good});
  // A head of 16 bytes and two stages of 16 make 48, while the head still declares three stages.
  // The accepted two-stage table has the same length, so it is the mismatch with the count that is
  // refused.
  cut.resize(16 + 16 * 2);
  BreakStagePlan eight_meshes = good;
  // Only the declared number changes; the list still holds one mesh. The check has to catch the
  // count itself before anything is read by it.
  eight_meshes.declared_meshes = 8;
  BreakStagePlan eight_textures = good;
  eight_textures.declared_textures = 8;
  struct Case {
    const char* what;
    std::vector<uint8_t> entry;
    bool used;
  };
  // The limits are tested at the first value outside them: mesh numbers end at 31, and the body's
  // four textures are 0 to 3, so 32 and 4 are refused.
  const Case cases[] = {
      {"two stages in 48 bytes", table(2, 0, {good, good}), true},
      {"four stages", table(4, 0, {good, good, good, good}), false},
      {"stages cut short", cut, false},
      {"a head alone", table(2, 0, {}), false},
      {"eight meshes", table(2, 0, {good, eight_meshes}), false},
      {"mesh number 32", table(2, 0, {good, {{32}, {0}, std::nullopt, std::nullopt}}), false},
      {"eight textures", table(2, 0, {eight_textures, good}), false},
      {"a texture past the body's four", table(2, 0, {good, {{0}, {4}, std::nullopt, std::nullopt}}), false},
      {"an effect texture past the body's", table(2, 4, {good, good}), false},
      {"a negative effect texture", table(2, -1, {good, good}), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CharaPackagePlan plan = CompleteCharaPackagePlan();
    SetEntry(plan, "COS", "BREAK", k.entry);
    LoadPackage(plan);
    CPlayableCharacter& c = Bound();
    ASSERT_TRUE(c.LoadResources(1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(c.pBreakTable != nullptr, k.used);
    EXPECT_EQ(c.BreakStageCount(), k.used ? 2 : 0);
    if (k.used) {
      // Only the entry's 48 bytes are copied; the rest stays zero.
      EXPECT_EQ(std::memcmp(c.breakTableCopy, k.entry.data(), k.entry.size()), 0);
      for (size_t i = k.entry.size(); i < sizeof c.breakTableCopy; ++i)
        EXPECT_EQ(c.breakTableCopy[i], 0) << i;
    }
    c.Release();
  }
}

// Unlike a bad break table, an unreadable motion record fails the whole load and sets an error.
// For ANIME the name list and the motion pointers must also stay empty, so nothing half read is
// left to use.
TEST_F(PlayableTest, ARecordThatDoesNotReadFailsTheLoad) {
  for (const char* name : {"ANIME", "ATTACK", "AI"}) {
    SCOPED_TRACE(name);
    CharaPackagePlan plan = CompleteCharaPackagePlan();
    SetEntry(plan, "MOTION_0", name, {std::string(name) == "AI" ? uint8_t{101} : uint8_t{0x72}, 0, 0, 0, 1});
    LoadPackage(plan);
    CPlayableCharacter& c = Bound();
    CharacterWorkBuffer work{buffer.data(), static_cast<int32_t>(buffer.size())};
    EXPECT_FALSE(c.LoadResources(1, 1, nullptr, &work, nullptr));
    EXPECT_NE(work.error, nullptr);
    if (std::string(name) == "ANIME") {
      EXPECT_EQ(c.motionSet.nameLists[0].count, 0);
      EXPECT_EQ(c.pModelMotions[0][0][0], nullptr);
    }
    c.Release();
  }
}

// A character whose status leaves it without hit points when loaded.
class HpCharacter : public CPlayableCharacter {
 public:
  // Set by the test before the load. OnLoaded copies them into the character during LoadResources,
  // so the loader's correction of the hit points works on these values.
  float hp = 0.0f, max_hp = 0.0f;
  void OnLoaded() override {
    fHp = hp;
    fMaxHp = max_hp;
  }
};

TEST_F(PlayableTest, ACharacterLoadedWithoutHitPointsStartsWithOne) {
  LoadPackage(CompleteCharaPackagePlan());
  struct Case {
    float hp, max_hp, want_hp, want_max;
  };
  // A character at or below zero gets 1 hit point, but never more than its maximum: 0 of 0.5
  // becomes 0.5. A maximum of 0 is raised to 1 first, so 0 of 0 becomes 1 of 1. Values above zero,
  // as 30 of 50, stay.
  const Case cases[] = {{0, 0, 1, 1}, {-5, 50, 1, 50}, {0, 0.5f, 0.5f, 0.5f}, {30, 50, 30, 50}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hp);
    HpCharacter& c = Bound<HpCharacter>();
    c.hp = k.hp;
    c.max_hp = k.max_hp;
    ASSERT_TRUE(c.LoadResources(1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(c.fHp, k.want_hp);
    EXPECT_EQ(c.fMaxHp, k.want_max);
  }
}

TEST_F(PlayableTest, ResetGaugesStartsADurabilityZeroCostumeAtItsLastStage) {
  LoadPackage(CompleteCharaPackagePlan());
  CPlayableCharacter& c = Bound();
  ASSERT_TRUE(c.LoadResources(1, 1, nullptr, nullptr, nullptr));
  // No costume id: stage 0.
  c.iBreakStage = 2;
  // The 2 stored just before is the last of the table's three stages, so a reset that left the
  // stage alone would show. The shown stage becomes -1, which equals no stage number.
  c.ResetGauges();
  EXPECT_EQ(c.iBreakStage, 0);
  EXPECT_EQ(c.iShownStage, -1);
}

}  // namespace
