// The field over packages the field package writer makes, on the null
// device: which entries become field models and in which draw group, the
// touch chunks and ground grid their names find, the entries that cannot
// be built, the vanish sequence, the colour fades and the package lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "cast/sweep_query.h"
#include "chara/character/character.h"
#include "effect/fx3_ctrl.h"
#include "graphics/device/device.h"
#include "graphics/screen/blur.h"
#include "graphics/shader/game_shader.h"
#include "platform/gfx/null_device.h"
#include "stage/collision_fixture.h"
#include "stage/field/ground_grid.h"
#include "stage/field_fixture.h"
#include "support/eff_mgr_rig.h"
#include "support/effect_pack_writer.h"
#include "support/fnm_writer.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

using qv::test::AddFloor;
using qv::test::AddWallFacingMinusX;
using qv::test::FieldModelPlan;
using qv::test::FieldPackagePlan;
using qv::test::GroundGridPlan;
using qv::test::GroundLayerPlan;
using qv::test::TouchChunkPlan;

// Twenty cells of 100 from -1000 span -1000 to 1000 in x and z, the same square that Wall and
// Floor fill with polygons, so a query near the origin stays inside the grid.
TouchChunkPlan Grid() {
  TouchChunkPlan plan;
  plan.origin_x = plan.origin_z = -1000.0f;
  plan.columns = plan.rows = 20;
  return plan;
}

// The wall spans z from -1000 to 1000 and y from -100 to 1000. It faces -x, so a segment must run
// towards +x to meet its front.
TouchChunkPlan Wall(float x) {
  TouchChunkPlan plan = Grid();
  AddWallFacingMinusX(&plan.polygons, x, -1000, 1000, -100, 1000);
  return plan;
}

TouchChunkPlan Floor(float y) {
  TouchChunkPlan plan = Grid();
  AddFloor(&plan.polygons, -1000, -1000, 1000, 1000, y);
  return plan;
}

// Level ground at `height` units over 20 x 20 cells of 100 from -1000.
GroundGridPlan Ground(uint16_t height) { return qv::test::LevelGroundGrid(height, -1000.0f, 20); }

// The tests steer the field through this name alone: the text after an underscore picks the draw
// group, and the part before the first one is the base that chunk and grid names are matched with.
FieldModelPlan Model(const std::string& name) {
  FieldModelPlan m;
  m.name = name;
  return m;
}

class FieldTest : public ::testing::Test {
 protected:
  // The arena and the adapter are in place before SystemInit, and the rig comes up last because it
  // builds on all of them. A failed ASSERT here skips the test body, but gtest still runs
  // TearDown.
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    SetGfxAdapter(&adapter_);
    SetScreenSize(64, 36);
    SetMainTargetFormat(0);
    SetDefaultShaderParams();
    ASSERT_EQ(SystemInit(), 0);
    rig_.SetUp();
  }
  // Undoes SetUp in reverse order. The global adapter pointer is cleared because it points at a
  // member of this fixture, which is destroyed after each test.
  void TearDown() override {
    rig_.TearDown();
    SystemTerm();
    SetGfxAdapter(nullptr);
    FreeMemoryArena();
  }

  CFieldCtrl& field() { return rig_.field; }

  // Declared before the rig, so it is destroyed after it.
  qv::gfx::NullAdapter adapter_;
  qv::test::FieldRig rig_;
};

// Each row builds one package and checks what came of it: the models and their groups, the chunk
// indices, the size of the store, and the answers of the ground and wall queries.
TEST_F(FieldTest, ModelsTheirGroupsAndTheChunksTheirNamesFind) {
  struct Case {
    const char* what;
    FieldPackagePlan plan;
    std::vector<int> groups;  // per field model built
    // Indices into the touch store in the order the build added the chunks, with -1 for a kind
    // that no model carries.
    int chunks[3];            // the first field model's W, R, G
    int store_count;
    float ground;  // the field's ground height at (0, 500, 0)
    float wall;    // where the wall query meets a wall at z 0; 0 for none
  };
  // The three chunks take slots 0, 1 and 2 in the order W, R, G, although rock_A_01 has text after
  // its group letter. The ground height of 40 comes from the grid rock_I and not from the floor
  // chunk at 0.
  FieldPackagePlan rock;
  rock.models = {Model("rock_A_01")};
  rock.chunks = {{"rock_W", Wall(500)}, {"rock_R", Floor(900)}, {"rock_G", Floor(0)}};
  rock.grids = {{"rock_I", Ground(40)}};
  FieldPackagePlan both;
  both.models = {Model("hill_N_B")};
  // A ground chunk without a ground grid: the chunk is stored, yet GetGroundHeight still answers
  // kNoGround, since it reads the grid alone.
  both.chunks = {{"hill_G", Floor(0)}};
  FieldPackagePlan bare;
  bare.models = {Model("sky")};
  // Only sky_W belongs to the base "sky". Were sky_N_W taken as well, the store would count 2 and
  // the wall query would stop at 400 instead of 500.
  bare.chunks = {{"sky_W", Wall(500)}, {"sky_N_W", Wall(400)}};
  FieldPackagePlan two;
  two.models = {Model("a_N"), Model("b_N"), Model("c_B")};
  // The store fills model by model: a_W gets 0, a_G gets 1 and b_W gets 2. Walls therefore end at
  // index 2 and ground at 1, because b has no _G to replace a's. The grid b_I replaces a_I in the
  // same way, which gives a height of 20 and not 10.
  two.chunks = {{"a_W", Wall(500)}, {"b_W", Wall(300)}, {"a_G", Floor(0)}};
  two.grids = {{"a_I", Ground(10)}, {"b_I", Ground(20)}};
  FieldPackagePlan ground_only;
  ground_only.models = {Model("m_N")};
  ground_only.chunks = {{"m_G", Floor(0)}};
  FieldPackagePlan none;
  none.chunks = {{"x_W", Wall(500)}};
  const Case cases[] = {
      {"a base, _A and more text", rock, {kFieldTranslucent}, {0, 1, 2}, 3, 40.0f, 500.0f},
      {"_N and _B: _B is tested first", both, {kFieldBackground}, {-1, -1, 0}, 1, kNoGround, 0.0f},
      {"no underscore: the whole name is the base",
       bare,
       {kFieldBackground},
       {0, -1, -1},
       1,
       kNoGround,
       500.0f},
      {"the last model carrying a kind decides",
       two,
       {kFieldNormal, kFieldNormal, kFieldBackground},
       {2, -1, 1},
       3,
       20.0f,
       300.0f},
      {"a missing kind stays -1", ground_only, {kFieldNormal}, {-1, -1, 0}, 1, kNoGround, 0.0f},
      {"no models: nothing built", none, {}, {-1, -1, -1}, 0, kNoGround, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig per row keeps the chunks and models of the row before out of the counts below.
    rig_.TearDown();
    rig_.SetUp();
    rig_.Build(c.plan);
    ASSERT_EQ(field().GetFieldModelCount(), static_cast<int>(c.groups.size()));
    EXPECT_EQ(field().GetCount(), static_cast<int>(c.groups.size()));
    for (size_t i = 0; i < c.groups.size(); ++i) {
      const CField* model = field().GetFieldModel(static_cast<int>(i));
      EXPECT_EQ(model->GetDrawGroup(), c.groups[i]) << "model " << i;
      EXPECT_EQ(model->GetKind(), CField::kFieldCastKind);
      EXPECT_FALSE(model->TestFlag(kCastWorldFromTransform)) << "the world matrix is fixed";
      EXPECT_NE(model->GetModel(0), nullptr);
    }
    for (int kind = 0; kind < 3; ++kind) {
      const CField* first = field().GetFirstModel();
      // A package without models leaves no first model to ask, so that row is compared as -1 for
      // each kind.
      EXPECT_EQ(first != nullptr ? first->GetTouchChunkIndex(kind) : -1, c.chunks[kind]) << "kind " << kind;
    }
    EXPECT_EQ(GetTouchPolyStore()->Count(), c.store_count);
    EXPECT_EQ(field().GetGroundHeight({0, 500, 0, 1}, nullptr, true), c.ground);
    CollisionHit hit{};
    // The segment runs along +x at y 100, from 0 to 900, so it crosses the walls at 300 and 500
    // from their front.
    EXPECT_EQ(field().HitField(&hit, {0, 100, 0, 1}, {900, 100, 0, 1}, {0, 0, 0, 1}, kTouchWalls, nullptr, 0),
              c.wall != 0.0f);
    if (c.wall != 0.0f) {
      EXPECT_NEAR(hit.vContact.x, c.wall, 1.0f);
    }
  }
  // Without models no pool is taken.
  EXPECT_EQ(GetGameMem()->AllocInArea("FLD_OBJ_MEM", 16, 1), nullptr);
  // Both of these checks look at what the last table row left behind, so the row without models
  // has to stay last.
  EXPECT_EQ(field().GetGroundGrid(), nullptr);
}

// Five entries go in and two come out. The others fail by an empty name, by missing model bytes
// and by a name of 34 characters.
TEST_F(FieldTest, EntriesThatCannotBeBuiltAreSkippedOnce) {
  FieldPackagePlan plan;
  FieldModelPlan nameless = Model("");
  FieldModelPlan broken = Model("ghost_N");
  broken.model_bytes = false;
  // At 31 characters the name is still accepted. It has no underscore, so it lands in the
  // background group like "sky" above.
  const std::string longest(31, 'k');
  plan.models = {nameless, broken, Model(std::string(32, 'x') + "_A"), Model("good_N"), Model(longest)};
  // ghost_W comes first on purpose: if the skipped ghost_N still added its chunk, good_W would no
  // longer sit in slot 0.
  plan.chunks = {{"ghost_W", Wall(100)}, {"good_W", Wall(500)}, {"good_G", Floor(0)}};
  rig_.Build(plan);
  // good_N and the 31-character name, as field models 0 and 1.
  ASSERT_EQ(field().GetFieldModelCount(), 2);
  EXPECT_EQ(field().GetFieldModel(0)->GetDrawGroup(), kFieldNormal);
  // Indices close up over skipped entries: good_N is the fourth entry of the package but field
  // model 0.
  EXPECT_EQ(field().GetFieldModel(0)->GetIndex(), 0);
  EXPECT_EQ(field().GetFieldModel(1)->GetDrawGroup(), kFieldBackground);
  EXPECT_EQ(field().GetFieldModel(1)->GetIndex(), 1);
  EXPECT_EQ(GetTouchPolyStore()->Count(), 2) << "the skipped entries add no chunks";
  EXPECT_EQ(field().GetFirstModel()->GetTouchChunkIndex(kTouchWalls), 0);
  EXPECT_EQ(field().GetFirstModel()->GetTouchChunkIndex(kTouchGround), 1);
}

// Two stages in a row on one field controller. The second package carries a ground chunk but no
// wall chunk, so anything kept from the first would show in the indices at the end.
TEST_F(FieldTest, ReleaseFreesTheFieldAndTheNextStageBuildsAnew) {
  FieldPackagePlan first;
  first.models = {Model("cave_N"), Model("sky_B")};
  first.chunks = {{"cave_W", Wall(500)}};
  rig_.Build(first);
  ASSERT_EQ(field().GetFieldModelCount(), 2);
  field().Release();
  EXPECT_EQ(field().GetFieldModelCount(), 0);
  EXPECT_EQ(field().GetFirstModel(), nullptr);
  EXPECT_EQ(field().GetGroundGrid(), nullptr);
  EXPECT_EQ(field().GetFieldChunk(), nullptr);
  // A request of 16 bytes fails in each of the five areas once the field has let them go.
  for (const char* area : {"FLD_MTX_MEM", "FLD_OBJ_MEM", "FLD_MDL_MEM", "FLD_IMG_MEM", "FIELD_MEM"}) {
    EXPECT_EQ(GetGameMem()->AllocInArea(area, 16, 1), nullptr) << area;
  }
  // The next stage: Init, another package, another build.
  field().Init();
  FieldPackagePlan second;
  second.models = {Model("hill_A")};
  second.chunks = {{"hill_G", Floor(0)}};
  rig_.Build(second);
  ASSERT_EQ(field().GetFieldModelCount(), 1);
  EXPECT_EQ(field().GetFieldModel(0)->GetDrawGroup(), kFieldTranslucent);
  EXPECT_EQ(GetTouchPolyStore()->Count(), 1) << "the build cleared the store";
  EXPECT_EQ(field().GetFirstModel()->GetTouchChunkIndex(kTouchGround), 0);
  // The wall index of cave_W must not survive into this stage.
  EXPECT_EQ(field().GetFirstModel()->GetTouchChunkIndex(kTouchWalls), -1);
}

// Steps the sequence by calling PostUpdateAll by hand: the first call hides the field, the third
// plays the effect and later calls leave it alone. Both ways out follow, EndFocusBlur and
// ResetVanish.
TEST_F(FieldTest, VanishHidesTheFieldAndPlaysItsEffectUntilEnded) {
  FieldPackagePlan plan;
  plan.models = {Model("ground_N"), Model("sky_B")};
  rig_.Build(plan);
  // The effect controller over its manager, with a pack holding the vanish
  // effect.
  qv::test::EffMgrRig fx;
  ASSERT_TRUE(GetFx3Ctrl()->InitWith(fx.Info(), fx.Arena1()));
  qv::test::EffectPackPlan pack;
  pack.effects = {qv::test::EffectPackEffect(CFieldCtrl::kVanishEffect, false, 2, qv::test::PointEffect(0))};
  const std::vector<uint8_t> pack_bytes = qv::test::BuildEffectPack(pack);
  ASSERT_TRUE(
      GetFx3Ctrl()->LoadPackFromMemory(HashName("act"), pack_bytes.data(), pack_bytes.size(), nullptr));
  GetFx3Ctrl()->ReloadPacks();
  auto character = std::make_unique<CCharacter>();
  Float4 at{100, 0, 200, 0};
  character->SetPosition(at);

  // The blur starts within this call, while hiding waits for the next post-update.
  field().StartFocusBlur(character.get());
  EXPECT_TRUE(GetBlur()->IsActive());
  EXPECT_FLOAT_EQ(GetBlur()->GetDuration(), 15.0f);
  EXPECT_EQ(GetBlur()->GetCopies(), 3);
  EXPECT_EQ(GetBlur()->GetColour().y, 1.0f);
  EXPECT_FALSE(field().IsHidden()) << "not before the next post-update";
  field().PostUpdateAll();
  EXPECT_TRUE(field().IsHidden());
  field().PostUpdateAll();
  // One update after hiding, nothing has been played yet and the effect index is still -1.
  EXPECT_EQ(GetFx3Ctrl()->CountRunning(), 0);
  EXPECT_EQ(field().GetVanishEffect(), -1);
  field().PostUpdateAll();
  const int effect = field().GetVanishEffect();
  ASSERT_GE(effect, 0);
  EXPECT_EQ(GetFx3Ctrl()->GetData(effect), CFieldCtrl::kVanishEffect);
  field().PostUpdateAll();
  EXPECT_EQ(GetFx3Ctrl()->CountRunning(), 1) << "played once";
  EXPECT_TRUE(field().IsHidden());

  // Ending shows the field again without waiting for a post-update, and finishes the effect rather
  // than letting it run out.
  field().EndFocusBlur();
  EXPECT_FALSE(field().IsHidden());
  EXPECT_TRUE(GetFx3Ctrl()->IsFinished(effect)) << "stopped at once";
  EXPECT_EQ(field().GetVanishState(), CFieldCtrl::kVanishOff);

  // A restart without an end: shown, the effect stopped, colours reset.
  GetBlur()->Stop();
  field().StartFocusBlur(character.get());
  // Three updates again, the number the first run needed before the effect was playing.
  for (int i = 0; i < 3; ++i) field().PostUpdateAll();
  const int second = field().GetVanishEffect();
  ASSERT_GE(second, 0);
  // Gives ResetVanish a running fade to undo, so the colour and flag checks below have something
  // to prove.
  field().FadeColourTo({0.35f, 0.35f, 0.35f, 1.0f}, 15.0f);
  field().ResetVanish();
  EXPECT_FALSE(field().IsHidden());
  EXPECT_TRUE(GetFx3Ctrl()->IsFinished(second));
  EXPECT_EQ(field().GetVanishEffect(), -1);
  for (int i = 0; i < field().GetFieldModelCount(); ++i) {
    const CField* m = field().GetFieldModel(i);
    EXPECT_EQ(m->GetColour().x, 1.0f);
    EXPECT_FALSE(m->TestFlag(kCastFadingDown));
    EXPECT_FALSE(m->TestFlag(kCastFadingUp));
  }
  field().ResetVanish();  // nothing to stop: no harm
  EXPECT_FALSE(field().IsHidden());
  // The controller was set up over fx, a local of this test, so it is shut down while fx still
  // exists.
  GetFx3Ctrl()->Shutdown();
  GetBlur()->Stop();
}

// RestoreColourAfterFade takes a colour and a time that identify a fade, then the time for the way
// back to white. It acts only on models whose current fade matches both.
TEST_F(FieldTest, RestoreColourFadesBackOnlyFromThatFade) {
  struct Case {
    const char* what;
    Float4 colour;
    float time;
    bool restored;
  };
  const Float4 grey{0.35f, 0.35f, 0.35f, 1.0f};
  // The second and third rows each change a single value, the time or just the x of the colour, to
  // show that one difference is enough to leave the fade alone.
  const Case cases[] = {
      {"that fade", grey, 15.0f, true},
      {"another time", grey, 20.0f, false},
      {"another colour", {0.5f, 0.35f, 0.35f, 1.0f}, 15.0f, false},
  };
  FieldPackagePlan plan;
  plan.models = {Model("ground_N"), Model("sky_B")};
  rig_.Build(plan);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the fade of the row before, which would otherwise still be on the models.
    field().ResetColour();
    field().FadeColourTo(c.colour, c.time);
    field().RestoreColourAfterFade(grey, 15.0f, 10.0f);
    for (int i = 0; i < field().GetFieldModelCount(); ++i) {
      CField* m = field().GetFieldModel(i);
      // Fading back from 0.35 to 1 counts as up. Without a match the first fade keeps its down
      // flag, its target and its time.
      EXPECT_EQ(m->TestFlag(kCastFadingUp), c.restored);
      EXPECT_EQ(m->TestFlag(kCastFadingDown), !c.restored);
      EXPECT_EQ(m->IsFadingTo({1, 1, 1, 1}, 10.0f), c.restored);
      EXPECT_EQ(m->IsFadingTo(c.colour, c.time), !c.restored);
    }
  }
  // With no field models there is nothing to ask.
  rig_.TearDown();
  // A new rig without a Build call, so the field has no models.
  rig_.SetUp();
  field().RestoreColourAfterFade(grey, 15.0f, 10.0f);
  EXPECT_EQ(field().GetFieldModelCount(), 0);
}

TEST_F(FieldTest, ThePackageIsFoundByTheFieldsNameAndNumber) {
  FileDbInit();
  qv::test::FnmPlan fnm;
  // The table keeps numbers as two-digit text while LoadPackage takes an int, so 1 has to find
  // "01".
  fnm.tables = {{"FIELD",
                 {{"cave", "01", "", "cave01", "field/cave01.cat", 0, {}},
                  {"cave", "12", "", "cave12", "field/cave12.cat", 0, {}}}}};
  const std::vector<uint8_t> bytes = qv::test::BuildFnm(fnm);
  ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
  struct Case {
    const char* name;
    int number;
    bool found;
  };
  // Number 2 must not find "12", and the known number 1 must not be found under another name.
  const Case cases[] = {{"cave", 1, true}, {"cave", 12, true}, {"cave", 2, false}, {"hill", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.number);
    EXPECT_EQ(field().LoadPackage(HashName(c.name), c.number), c.found);
    // Queued loads are not run here.
    EXPECT_EQ(LoadQueueRecord(0)->procedure != nullptr, c.found);
    if (c.found) {
      EXPECT_EQ(LoadQueueRecord(0)->arg1, field().GetFieldChunk());
      // Takes the record off the queue, so that record 0 speaks for the next row alone. Without it
      // the rows that find nothing would still see the load queued for cave 12.
      LoadQueueShift();
    }
  }
  FileDbTerm();
}

}  // namespace
