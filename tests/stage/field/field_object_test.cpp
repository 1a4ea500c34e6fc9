// The field objects and their controller over object blocks the
// stage-layout writer makes and models, textures, animations, chunks and
// grids of packages the field package writer makes, loaded into the action
// package's slot (a fake stage hook hands it over) and the field's slots.
// The links are tested by a real event controller over a recording enemy
// manager; the display's message line is a fake stage hook; sounds show in
// the stage sound requests, effects on the effect controller over its
// manager.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "cast/attack/attack.h"
#include "cast/cast_ctrl.h"
#include "effect/fx3_ctrl.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "platform/gfx/null_device.h"
#include "sound/stage_sound.h"
#include "stage/ai/enemy_manager.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage/field/touch_poly_store.h"
#include "stage/stage_hooks.h"
#include "support/eff_mgr_rig.h"
#include "support/effect_pack_writer.h"
#include "support/field_package_writer.h"
#include "support/rmd_writer.h"
#include "support/stage_layout_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

using qv::test::AppearOut2Section;
using qv::test::AppearOutSection;
using qv::test::BoxSection;
using qv::test::CameraOutSection;
using qv::test::CapsuleSection;
using qv::test::CatEntry;
using qv::test::EffectOutSection;
using qv::test::EndOutSection;
using qv::test::FieldModelPlan;
using qv::test::FieldPackagePlan;
using qv::test::GroundGridPlan;
using qv::test::GroundLayerPlan;
using qv::test::LayoutLinkPlan;
using qv::test::LayoutSectionPlan;
using qv::test::ObjectOutSection;
using qv::test::SphereSection;
using qv::test::StageLayoutRecordPlan;
using qv::test::TouchChunkPlan;

// The hook lambdas in SetUp capture nothing, so what they reach has to live at namespace scope.
// SetUp points both globals at members of the running fixture and TearDown sets them back to null,
// so neither outlives the fixture it refers to.
CatAssetInfo* g_act_slot = nullptr;
std::vector<int>* g_messages = nullptr;

// The event controller keeps a pointer to this manager from Load on, so a test fires a link by
// writing the count between two passes; no second Load is needed.
class CountingEnemies : public EnemyManager {
 public:
  int GetDefeatCount() const override { return defeats; }
  int defeats = 0;
};

// The sections keep the order given here, and that order matters: where a record has two shape
// sections, the later one decides the shape.
StageLayoutRecordPlan Record(const std::string& name, std::vector<LayoutSectionPlan> sections,
                             std::array<float, 3> position = {}, std::array<float, 3> scale = {1, 1, 1}) {
  StageLayoutRecordPlan p;
  p.name = name;
  p.position = position;
  p.scale = scale;
  p.sections = std::move(sections);
  return p;
}

// Link and end kind 2: the enemies' defeats reach the value.
LayoutLinkPlan Defeats(int n) { return {2, "", -1, n, 0}; }

// Pass false for texture when a test wants the model without a texture of its own, so that a
// suffixed one such as "breaker_b2" is what is left to find.
FieldModelPlan Model(const std::string& name, bool texture = true) {
  FieldModelPlan m;
  m.name = name;
  m.texture = texture;
  return m;
}

// Gives a chunk that a query can really hit, used both for counting chunks and for the line test
// against "wall".
TouchChunkPlan WallChunk() {
  TouchChunkPlan plan;
  plan.origin_x = plan.origin_z = -200.0f;
  plan.columns = plan.rows = 4;
  // A wall across x = 0 facing -x, 200 wide and 300 high.
  plan.polygons.push_back({{{0, 0, -100}, {0, 300, 100}, {0, 300, -100}}, 0x20000000u, {}});
  // The other half of the rectangle: it shares the diagonal from (0, 0, -100) to (0, 300, 100)
  // with the first triangle and winds the same way. Both normals come out along -x, so swapping
  // two corners here would turn this half around.
  plan.polygons.push_back({{{0, 0, -100}, {0, 0, 100}, {0, 300, 100}}, 0x20000000u, {}});
  return plan;
}

// The height is the same all over the grid, so the height read back tells which package a grid was
// taken from.
GroundGridPlan FlatGrid(uint16_t height) { return qv::test::LevelGroundGrid(height, -200.0f, 4); }

// Object and objects_ are public because the check lambdas of the table test reach them through a
// FieldObjectTest pointer; C++ refuses protected access through a base pointer, even from a
// derived test's body. The rest stays protected, for the test bodies themselves.
class FieldObjectTest : public ::testing::Test {
 public:
  // An index without a built object gives null, and the cast keeps it null, so assert the built
  // count or the pointer before using the result.
  CObjectBase* Object(int i) { return static_cast<CObjectBase*>(objects_.Get(i)); }
  CFieldObjectCtrl objects_;

 protected:
  // Also called by hand from the table test, so whatever is set up here must be undone completely
  // by TearDown. Members that neither of them touches, such as packages_ and the defeat count,
  // carry over from one round to the next.
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    SetGfxAdapter(&adapter_);
    SetScreenSize(64, 36);
    SetMainTargetFormat(0);
    SetDefaultShaderParams();
    ASSERT_EQ(SystemInit(), 0);
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    // Building objects puts their touch chunks into this store, so it has to exist before any
    // Build; the sharing test reads its count to see how many chunks were made.
    ASSERT_TRUE(GetTouchPolyStore()->Create(32));
    field_.Init();
    act_.Init();
    act_.MakeBuff(1);
    // The slot belongs to act_, so the pointer is good only between MakeBuff here and the Release
    // in TearDown.
    g_act_slot = act_.FindSlot("BOOTSTRAP");
    g_messages = &messages_;
    StageHooks hooks;
    hooks.act_slot = [] { return g_act_slot; };
    hooks.show_message = [](int n) { g_messages->push_back(n); };
    SetStageHooks(hooks);
    ResetStageSounds();
    ResetStageState();
    GetCastList(0)->Create(64, nullptr, 0);
    events_.Init();
    // The controller is loaded over the fixture's own enemies, which is why a change of
    // enemies_.defeats shows in the very next pass.
    EventStageRecord record;
    record.enemies = &enemies_;
    events_.Load(record, 0);
    objects_.Init();
  }
  // The objects go first, while the event controller, the cast list and the slots their models
  // came from still exist; the arena under everything goes last. FieldObjectEffectTest has already
  // released the objects when it gets here, so releasing them twice has to work.
  void TearDown() override {
    objects_.Release();
    events_.Release();
    GetCastList(0)->Release();
    field_.Release();
    act_.Release();
    SetStageHooks(StageHooks{});
    g_act_slot = nullptr;
    g_messages = nullptr;
    GetTouchPolyStore()->Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    SystemTerm();
    SetGfxAdapter(nullptr);
    FreeMemoryArena();
  }

  void Load(CatAssetInfo* slot, const char* area, const FieldPackagePlan& plan) {
    // The bytes are stored in the fixture, so they outlive this call. A later push_back may move
    // the inner vectors, but their heap buffers stay where they are and pointers into a package
    // remain good; the reference taken below does not survive it.
    packages_.push_back(qv::test::BuildFieldPackage(plan));
    const std::vector<uint8_t>& bytes = packages_.back();
    const char* why = nullptr;
    // A failed ASSERT leaves this helper but not the test that called it: the objects of the slot
    // are then not built and the test goes on, to fail again at its own checks.
    ASSERT_TRUE(CatLoadFromMemory(slot, GetGameMem()->FindArea(area), "objects.cat", bytes.data(),
                                  bytes.size(), &why))
        << (why != nullptr ? why : "");
    BuildCatObjects(slot);
  }
  void LoadAct(const FieldPackagePlan& plan) { Load(g_act_slot, "BOOTSTRAP_ACT", plan); }
  void LoadCommon(const FieldPackagePlan& plan) { Load(field_.GetCommonChunk(), "FIELD_COM_MEM", plan); }
  void LoadField(const FieldPackagePlan& plan) { Load(field_.GetFieldChunk(), "FIELD_MEM", plan); }

  // Takes records in plan form; tests that need malformed data lay out the bytes themselves and
  // call BuildBytes.
  void Build(const std::vector<StageLayoutRecordPlan>& records) {
    BuildBytes(qv::test::BuildLayoutBlock(records));
  }
  void BuildBytes(std::vector<uint8_t> bytes) {
    // The build record carries a bare pointer and a size, so the block is first moved into the
    // fixture, where it stays until the next build replaces it.
    block_ = std::move(bytes);
    objects_.Build(FieldObjectBuildRecord{block_.data(), block_.size(), nullptr, nullptr, &field_});
  }

  // The event controller's two passes.
  void Passes() {
    // The end pass comes before the appear pass. An object whose two links fire together is
    // therefore not yet active when the end pass looks at it, and stays active until the next
    // frame; swapped, it would open in the frame it appears.
    objects_.UpdateEnd(&lead_, &events_);
    objects_.UpdateAppear(&lead_, &events_);
  }
  // One stage frame as far as the objects go: their update, the events'
  // passes, the cast list's post-update, then the list is emptied.
  void Frame() {
    // The list is cleared at the start and not at the end, so after Frame returns Listed still
    // sees what this frame put in. The update comes before the passes, so an object that appears
    // or opens in a pass changes the list one frame later.
    GetCastList(0)->ClearList();
    objects_.Update(1.0f);
    Passes();
    GetCastList(0)->PostUpdateAll();
  }
  // Compares addresses, so two objects built from records of the same name are told apart.
  bool Listed(const CObjectBase* object) {
    CCastCtrl* list = GetCastList(0);
    for (int i = 0; i < list->GetListCount(); ++i) {
      if (list->GetListed(i) == object) return true;
    }
    return false;
  }

  qv::gfx::NullAdapter adapter_;
  CFieldCtrl field_;
  CCatAsset act_;
  CountingEnemies enemies_;
  CEventCtrl events_;
  // Far from all the records' positions, which stay within 100 units of the origin on each axis.
  // No test moves it: the links used here depend on the defeat count.
  Float4 lead_{10000.0f, 0.0f, 10000.0f, 0.0f};
  std::vector<int> messages_;
  std::vector<std::vector<uint8_t>> packages_;
  std::vector<uint8_t> block_;
};

// ---------------------------------------------------------------- building

TEST_F(FieldObjectTest, RecordsBuildObjectsByTheirSections) {
  struct Case {
    std::string what;
    std::vector<StageLayoutRecordPlan> records;
    std::function<void(FieldObjectTest*)> check;
  };
  const std::vector<Case> cases = {
      {"a sphere of radius 10 at scale x 2",
       {Record("crate", {SphereSection(10.0f, {5, 5, 5})}, {}, {2, 1, 1})},
       [](FieldObjectTest* t) {
         CObjectBase* o = t->Object(0);
         EXPECT_EQ(o->GetShapeKind(), kShapeSphere);
         // 30 agrees with 10 times the x scale 2, times 1.5. The box below shows the same factor
         // on its x and z half sizes.
         EXPECT_FLOAT_EQ(o->GetRadius(), 30.0f);
         EXPECT_FLOAT_EQ(o->GetPushShareA(), 50.0f);
         EXPECT_TRUE(o->TestFlag(kCastSolid));
       }},
      {"a box's half sizes",
       {Record("crate", {BoxSection({400, 300, 40})}, {}, {1, 2, 3})},
       [](FieldObjectTest* t) {
         CObjectBase* o = t->Object(0);
         EXPECT_EQ(o->GetShapeKind(), kShapeOrientedBox);
         // The width and depth are halved and grown by 1.5: 400 x 1 / 2 x 1.5 = 300 and 40 x 3 / 2
         // x 1.5 = 90. The height is taken whole: 300 x 2 = 600.
         EXPECT_FLOAT_EQ(o->GetBoxSize().x, 300.0f);
         EXPECT_FLOAT_EQ(o->GetBoxSize().y, 600.0f);
         EXPECT_FLOAT_EQ(o->GetBoxSize().z, 90.0f);
         EXPECT_FLOAT_EQ(o->GetBoxSize().w, 1.0f);
       }},
      {"a later shape replaces an earlier one",
       {Record("crate", {SphereSection(10.0f), CapsuleSection(100.0f, 20.0f)}, {}, {1, 2, 1})},
       [](FieldObjectTest* t) {
         CObjectBase* o = t->Object(0);
         EXPECT_EQ(o->GetShapeKind(), kShapeCapsule);
         // The height follows the y scale, 100 x 2 = 200, with no factor added; the radius follows
         // x, 20 x 1 x 1.5 = 30. A radius of 15 would mean the sphere had been kept.
         EXPECT_FLOAT_EQ(o->GetHeight(), 200.0f);
         EXPECT_FLOAT_EQ(o->GetRadius(), 30.0f);
       }},
      {"no shape section: not solid",
       {Record("crate", {})},
       [](FieldObjectTest* t) {
         CObjectBase* o = t->Object(0);
         // These are the values of a record without sections. -1 stands for "none" in the event
         // number, the break effect and the effect index, since 0 is a real index for the effects.
         EXPECT_FALSE(o->TestFlag(kCastSolid));
         EXPECT_FLOAT_EQ(o->GetPushShareA(), 0.0f);
         EXPECT_FALSE(o->IsAttackable());
         EXPECT_EQ(o->GetEventNumber(), -1);
         EXPECT_EQ(o->GetBreakEffect(), -1);
         EXPECT_EQ(o->GetEffectIndex(), -1);
         EXPECT_FLOAT_EQ(o->GetHp(), 1.0f);
       }},
      {"ObjectOut on with 3 hit points",
       {Record("crate", {ObjectOutSection(1, 3, 12, 1, 5), EffectOutSection(1, 9)})},
       [](FieldObjectTest* t) {
         CObjectBase* o = t->Object(0);
         EXPECT_TRUE(o->IsAttackable());
         EXPECT_FLOAT_EQ(o->GetMaxHp(), 3.0f);
         EXPECT_FLOAT_EQ(o->GetHp(), 3.0f);
         EXPECT_EQ(o->GetEventNumber(), 12);
         // Break kind 1 in the record reads back as effect 0, so the two numbers must not be
         // compared directly.
         EXPECT_EQ(o->GetBreakEffect(), 0);
         EXPECT_EQ(o->GetSpareValue(), 5);
         EXPECT_EQ(o->GetEffectIndex(), 1);
       }},
      {"a texture found as _b2 without an object section",
       {Record("breaker", {}), Record("breaker", {ObjectOutSection(0)})},
       [](FieldObjectTest* t) {
         // Only the texture "breaker_b2" carries this name. Its suffix makes the object attackable
         // with one hit point, and the digit 2 comes back as the spare value.
         CObjectBase* o = t->Object(0);
         EXPECT_TRUE(o->IsAttackable());
         EXPECT_FLOAT_EQ(o->GetHp(), 1.0f);
         EXPECT_EQ(o->GetBreakEffect(), 0);
         EXPECT_EQ(o->GetSpareValue(), 2);
         EXPECT_EQ(o->GetEventNumber(), -1);
         EXPECT_FALSE(t->Object(1)->IsAttackable()) << "an object section, even off, keeps its values";
       }},
      {"textures _e0 and _d",
       {Record("glow", {}), Record("glow", {EffectOutSection(1, 0)}), Record("decal", {})},
       [](FieldObjectTest* t) {
         // "glow" finds the texture "glow_e0", whose digit gives index 0. The second record names
         // index 1 in its own section, and that wins over the suffix.
         EXPECT_EQ(t->Object(0)->GetEffectIndex(), 0);
         EXPECT_EQ(t->Object(1)->GetEffectIndex(), 1);
         EXPECT_TRUE(t->Object(2)->IsDecal());
       }},
      {"models found as _a, and in the common slot",
       {Record("orb", {}), Record("rock", {}), Record("crate", {})},
       [](FieldObjectTest* t) {
         // "orb" exists only as "orb_a" and "rock" only in the common package. "crate" is in both
         // packages, and the action package's one is taken.
         EXPECT_TRUE(t->Object(0)->IsTranslucent());
         EXPECT_FALSE(t->Object(0)->IsFromCommon());
         EXPECT_TRUE(t->Object(1)->IsFromCommon());
         EXPECT_FALSE(t->Object(1)->IsTranslucent());
         EXPECT_FALSE(t->Object(2)->IsFromCommon());
       }},
      {"a model found nowhere: the next record takes its slot",
       {Record("nothing", {}), Record("crate", {ObjectOutSection(1, 4, -1, -1, 0)})},
       [](FieldObjectTest* t) {
         // The pool is sized by the two records, but a record without a model uses up no place.
         // The 4 hit points show that index 0 holds the second record.
         EXPECT_EQ(t->objects_.GetPoolCount(), 2);
         EXPECT_EQ(t->objects_.GetBuiltCount(), 1);
         EXPECT_FLOAT_EQ(t->Object(0)->GetMaxHp(), 4.0f);
         EXPECT_EQ(t->objects_.Get(1), nullptr);
       }},
  };
  // The framework has already run SetUp before the body and will run TearDown after it, so each
  // round tears down first and leaves a live stage behind. Turned around, the first round would
  // set up twice.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case over a fresh stage.
    TearDown();
    SetUp();
    FieldPackagePlan act;
    // "breaker", "glow" and "decal" come without a texture of their own, so the suffixed textures
    // below decide what these objects become. "crate" is put in both packages on purpose, to show
    // which slot is searched first.
    act.models = {Model("crate"), Model("breaker", false), Model("glow", false), Model("decal", false),
                  Model("orb_a")};
    act.textures = {{"breaker_b2", 0xFF0000FFu}, {"glow_e0", 0xFF00FF00u}, {"decal_d", 0xFF808080u}};
    LoadAct(act);
    FieldPackagePlan common;
    common.models = {Model("rock"), Model("crate")};
    LoadCommon(common);
    Build(c.records);
    // The checks use Object(0) without testing it; a null here would end the whole test program
    // instead of failing one case.
    ASSERT_NE(Object(0), nullptr);
    c.check(this);
  }
}

TEST_F(FieldObjectTest, ObjectsOfOneNameShareTheirChunksAndGrid) {
  FieldPackagePlan act;
  act.models = {Model("gate"), Model("post")};
  // The letter after the name picks the index: w is 0, r is 1, g is 2. A closing c marks a chunk
  // as restricted, unless the first record of the name has a CameraOut section, as "post" has.
  act.chunks = {{"gate_w", WallChunk()}, {"gate_gc", WallChunk()}, {"post_rc", WallChunk()}};
  // This grid at height 0 is a decoy: the field package has one of the same name at height 100,
  // and the height read at the end shows that the field's was used.
  act.grids = {{"gate_ic", FlatGrid(0)}};
  LoadAct(act);
  FieldPackagePlan field;
  field.grids = {{"gate_ic", FlatGrid(100)}};
  LoadField(field);
  FieldPackagePlan common;
  common.grids = {{"post_i", FlatGrid(50)}};
  LoadCommon(common);
  Build({Record("gate", {}), Record("post", {CameraOutSection()}), Record("gate", {CameraOutSection()})});
  ASSERT_EQ(objects_.GetBuiltCount(), 3);
  CObjectBase* gate = Object(0);
  CObjectBase* post = Object(1);
  CObjectBase* second = Object(2);
  EXPECT_GE(gate->GetTouchChunkIndex(0), 0);
  EXPECT_EQ(gate->GetTouchChunkIndex(1), -1);
  EXPECT_GE(gate->GetTouchChunkIndex(2), 0);
  EXPECT_FALSE(gate->IsChunkRestricted(0));
  EXPECT_TRUE(gate->IsChunkRestricted(2)) << "found as _gc";
  EXPECT_TRUE(gate->IsGridRestricted()) << "only _ic in its slot";
  for (int kind = 0; kind < 3; ++kind) {
    // The first record of a name settles the chunks and their restriction for all later ones, so
    // the order of records matters: with the CameraOut record of "gate" first, the result could
    // differ.
    EXPECT_EQ(second->GetTouchChunkIndex(kind), gate->GetTouchChunkIndex(kind)) << kind;
    EXPECT_EQ(second->IsChunkRestricted(kind), gate->IsChunkRestricted(kind))
        << "its CameraOut changes nothing";
  }
  EXPECT_EQ(second->GetGridIndex(), gate->GetGridIndex());
  EXPECT_TRUE(second->IsGridRestricted());
  // The three are "gate_w", "gate_gc" and "post_rc". The second "gate" object adds nothing; a
  // chunk made per object would give five.
  EXPECT_EQ(GetTouchPolyStore()->Count(), 3) << "one chunk per name and kind";
  // The first record of "post" has CameraOut: its "c" chunk is
  // unrestricted.
  EXPECT_GE(post->GetTouchChunkIndex(1), 0);
  EXPECT_FALSE(post->IsChunkRestricted(1));
  EXPECT_NE(post->GetGridIndex(), gate->GetGridIndex());
  // Grids: "gate_ic" of the field slot, "post_i" of the common slot.
  ASSERT_EQ(objects_.GetNameCount(), 2);
  // The point lies above both grids' heights, and the identity matrix leaves the grids in place,
  // so the results are the plain heights 100 and 50.
  const Float4 centre{0.0f, 500.0f, 0.0f, 0.0f};
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  ASSERT_TRUE(objects_.GetGrid(gate->GetGridIndex())->IsLoaded());
  EXPECT_FLOAT_EQ(objects_.GetGrid(gate->GetGridIndex())->GetHeightAt(centre, nullptr, &identity), 100.0f);
  EXPECT_FLOAT_EQ(objects_.GetGrid(post->GetGridIndex())->GetHeightAt(centre, nullptr, &identity), 50.0f);
}

// Records outside the format end the block; the objects before stay.
TEST_F(FieldObjectTest, RecordsOutsideTheFormatEndTheBlock) {
  FieldPackagePlan act;
  act.models = {Model("crate")};
  LoadAct(act);
  const auto good = qv::test::BuildStageLayoutRecord(Record("crate", {ObjectOutSection(1, 2)}));
  struct Case {
    std::string what;
    std::vector<uint8_t> bad;
    int built;
  };
  // Each bad record is placed between two good ones. A count of 1 means that neither it nor the
  // good record after it was built; 2 means that its object was finished before the reading
  // failed.
  std::vector<Case> cases = {
      {"a name of 64", qv::test::BuildStageLayoutRecord(Record(std::string(64, 'c'), {})), 1},
      // The sections end at the tag, which fails as the next record's name.
      {"a tag of 64",
       qv::test::BuildStageLayoutRecord(Record("crate", {SphereSection(1.0f), {std::string(64, 'T'), -1, {}}})),
       2},
      {"break kind 4", qv::test::BuildStageLayoutRecord(Record("crate", {ObjectOutSection(1, 1, -1, 4, 0)})),
       1},
      {"effect index 2", qv::test::BuildStageLayoutRecord(Record("crate", {EffectOutSection(2, 0)})), 1},
      {"a box cut short",
       [] {
         auto r = qv::test::BuildStageLayoutRecord(Record("crate", {BoxSection({1, 2, 3})}));
         r.resize(r.size() - 5);
         return r;
       }(),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the controller and the chunk store start afresh here; the loaded "crate" model stays in
    // its slot for all cases.
    objects_.Release();
    objects_.Init();
    GetTouchPolyStore()->Clear();
    // A record cut short can only be told at the end of the data.
    std::vector<std::vector<uint8_t>> records{good, c.bad, good};
    if (c.what == "a box cut short") records.pop_back();
    BuildBytes(qv::test::BuildLayoutBlock(records));
    EXPECT_EQ(objects_.GetBuiltCount(), c.built);
    EXPECT_EQ(objects_.GetCount(), c.built);
  }
  // A count beyond what the bytes can hold is cut to what they hold.
  objects_.Release();
  objects_.Init();
  std::vector<uint8_t> block = qv::test::BuildLayoutBlock(std::vector<std::vector<uint8_t>>{good});
  // The first four bytes hold the number of records, low byte first, so this makes it 0x7FFFFFFF,
  // the largest positive 32-bit value. The pool count of 1 shows that the number is cut before the
  // pool is sized by it.
  block[0] = 0xFF;
  block[1] = 0xFF;
  block[2] = 0xFF;
  block[3] = 0x7F;
  BuildBytes(block);
  EXPECT_EQ(objects_.GetPoolCount(), 1);
  EXPECT_EQ(objects_.GetBuiltCount(), 1);
}

TEST_F(FieldObjectTest, The129thModelNameEndsTheBlock) {
  // Split over both slots: one package's tables hold fewer entries.
  FieldPackagePlan act, common;
  std::vector<StageLayoutRecordPlan> records;
  // The names run from "m0" to "m128": the first 64 models go into the action package and the
  // other 65 into the common one.
  for (int i = 0; i < 129; ++i) {
    const std::string name = "m" + std::to_string(i);
    (i < 64 ? act : common).models.push_back(Model(name, false));
    records.push_back(Record(name, {}));
  }
  // "m0" is already among the known names and would need no new place. It follows "m128", though,
  // whose name is the one too many, so it is not built either: 128 objects from 130 records.
  records.push_back(Record("m0", {}));
  LoadAct(act);
  LoadCommon(common);
  Build(records);
  EXPECT_EQ(objects_.GetBuiltCount(), 128);
  EXPECT_EQ(objects_.GetNameCount(), 128);
}

// ------------------------------------------------------------------ links

class FieldObjectLinkTest : public FieldObjectTest {
 protected:
  // Adds the two models that most of the later tests need. The name "barrier" is not free to
  // change: objects of that name mark the map and have their own sound.
  void SetUp() override {
    FieldObjectTest::SetUp();
    FieldPackagePlan act;
    act.models = {Model("crate"), Model("barrier")};
    LoadAct(act);
  }
};

TEST_F(FieldObjectLinkTest, ObjectsAppearWhenTheirLinksFire) {
  // Four ways to appear: no link at once, one link at one defeat, both links at two defeats,
  // either link at one defeat. Stepping the count 0, 1, 2 therefore shows them in the order 0,
  // then 1 and 3, then 2.
  Build({Record("crate", {}), Record("crate", {AppearOutSection(Defeats(1))}),
         Record("crate", {AppearOutSection(Defeats(1)), AppearOut2Section(0, Defeats(2))}),
         Record("crate", {AppearOutSection(Defeats(1)), AppearOut2Section(1, Defeats(2))})});
  ASSERT_EQ(objects_.GetBuiltCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(Object(i)->IsShown()) << i;
    EXPECT_FALSE(Object(i)->IsActive()) << i;
  }
  Passes();
  EXPECT_TRUE(Object(0)->IsShown()) << "no AppearOut: the first pass";
  EXPECT_TRUE(Object(0)->IsActive());
  EXPECT_FALSE(Object(1)->IsShown());
  enemies_.defeats = 1;
  Passes();
  EXPECT_TRUE(Object(1)->IsShown());
  EXPECT_FALSE(Object(2)->IsShown()) << "combine 0: both links";
  EXPECT_TRUE(Object(3)->IsShown()) << "combine 1: either";
  enemies_.defeats = 2;
  Passes();
  EXPECT_TRUE(Object(2)->IsShown());
}

TEST_F(FieldObjectLinkTest, AnObjectIsOpenedFromTheFrameAfterItAppears) {
  // One defeat fires both the appear link and the end link, so just the order of the passes keeps
  // the object from opening at once.
  Build({Record("crate", {AppearOutSection(Defeats(1)), EndOutSection(Defeats(1))})});
  enemies_.defeats = 1;
  Frame();
  EXPECT_TRUE(Object(0)->IsShown());
  EXPECT_TRUE(Object(0)->IsActive()) << "appeared after the end pass";
  Frame();
  EXPECT_FALSE(Object(0)->IsActive()) << "opened the next frame";
  EXPECT_TRUE(Object(0)->IsShown()) << "stays shown, out of the list";
  // A third frame is needed: the second one had run its update before the end pass made the object
  // inactive.
  Frame();
  EXPECT_FALSE(Listed(Object(0)));
}

TEST_F(FieldObjectLinkTest, ObjectsNeverShownAreNeitherListedNorSeenByQueries) {
  FieldPackagePlan common;
  // The wall goes into the common package because the fixture has already loaded the action
  // package's slot.
  common.models = {Model("wall")};
  common.chunks = {{"wall_w", WallChunk()}};
  LoadCommon(common);
  Build({Record("wall", {BoxSection({100, 300, 100}), AppearOutSection(Defeats(5))})});
  ASSERT_EQ(objects_.GetBuiltCount(), 1);
  CObjectBase* wall = Object(0);
  // Without this check the first "no hit" below would also pass for an object that simply has no
  // chunk.
  ASSERT_GE(wall->GetTouchChunkIndex(0), 0);
  auto hit = [&] {
    CollisionHit h;
    // The line runs along x at height 50 and crosses the wall at x = 0, coming from the side the
    // wall faces.
    objects_.HitObjects(&h, {-100, 50, 0, 0}, {100, 50, 0, 0}, {-10, 50, 0, 0}, kTouchWalls, nullptr, 0,
                        nullptr, false);
    return h.bHit != 0;
  };
  Frame();
  EXPECT_FALSE(Listed(wall));
  EXPECT_FALSE(hit()) << "never shown: invisible to the queries";
  enemies_.defeats = 5;
  Frame();
  // The first frame makes the wall appear after its update has already run; the second is the
  // first to list it.
  Frame();
  EXPECT_TRUE(Listed(wall));
  EXPECT_TRUE(hit());
}

TEST_F(FieldObjectTest, MaterialAnimationsComeInLoopAndGoOut) {
  FieldPackagePlan act;
  act.models = {Model("crate"), Model("plain")};
  act.mat_anims = {CatEntry::Bytes("crate_in", qv::test::BuildMatAnim(3, 0, 0, {})),
                   CatEntry::Bytes("crate_loop", qv::test::BuildMatAnim(10, 0, 1, {})),
                   CatEntry::Bytes("crate_out", qv::test::BuildMatAnim(3, 0, 0, {})),
                   CatEntry::Bytes("plain_loop", qv::test::BuildMatAnim(10, 0, 1, {}))};
  LoadAct(act);
  // "crate" has all three animations and an end link, so it goes through every state: none, in,
  // loop, out. "plain" has only the loop.
  Build({Record("crate", {EndOutSection(Defeats(1))}), Record("plain", {})});
  CObjectBase* crate = Object(0);
  EXPECT_EQ(crate->GetAnimState(), kObjectAnimNone);
  Passes();
  EXPECT_EQ(crate->GetAnimState(), kObjectAnimIn);
  EXPECT_EQ(Object(1)->GetAnimState(), kObjectAnimLoop) << "without _in the loop plays at once";
  // The loop stops at ten frames, so an "_in" that does not end makes the next check fail instead
  // of hanging the test.
  for (int frame = 0; frame < 10 && crate->GetAnimState() == kObjectAnimIn; ++frame) Frame();
  EXPECT_EQ(crate->GetAnimState(), kObjectAnimLoop) << "_in ended";
  enemies_.defeats = 1;
  Frame();
  EXPECT_EQ(crate->GetAnimState(), kObjectAnimOut);
  // Restart comes while "_out" is the current state, so it has to stop an animation and not merely
  // reset an idle object.
  objects_.Restart();
  EXPECT_EQ(crate->GetAnimState(), kObjectAnimNone);
  EXPECT_TRUE(crate->IsMatAnimFinished(0)) << "stopped";
}

// ---------------------------------------------------------------- attacks

class FieldObjectAttackTest : public FieldObjectLinkTest {
 protected:
  void SetUp() override {
    FieldObjectLinkTest::SetUp();
    // The kind is what tells the sides apart: objects accept attacks of kind 0 and refuse those of
    // kind 1.
    player_.Reset();
    player_.SetKind(0);
    enemy_.Reset();
    enemy_.SetKind(1);
  }
  CAtkObj* Attack(CCast* owner, float power, int id) {
    // Each attack has its own heap object, so the pointers handed out earlier stay good when the
    // vector grows. They live until the fixture is destroyed, past the frames that follow a hit.
    attacks_.push_back(std::make_unique<CAtkObj>());
    CAtkObj* a = attacks_.back().get();
    a->Reset();
    AttackDesc desc;
    desc.power = power;
    a->Setup(desc);
    a->SetOwner(owner);
    a->SetAttackId(id);
    return a;
  }
  CCast player_;
  CCast enemy_;
  std::vector<std::unique_ptr<CAtkObj>> attacks_;
};

TEST_F(FieldObjectAttackTest, HitsBreakObjectsByTheirHitPoints) {
  Build({Record("crate", {ObjectOutSection(1, 3, -1, 0, 0)}, {100, 0, 50}),
         Record("crate", {ObjectOutSection(0)}), Record("crate", {ObjectOutSection(1, 1, -1, 0, 0)})});
  Passes();
  CObjectBase* three = Object(0);
  // Each hit has power 1 and a new attack number: the points go 3, 2, 1, 0, and the object stays
  // active until the third.
  for (int hit = 1; hit <= 3; ++hit) {
    SCOPED_TRACE(hit);
    // Moves the object 40 units off its record's place (100, 0, 50) on both axes, so that a return
    // can be seen.
    Float4 shoved{140.0f, 0.0f, 90.0f, 0.0f};
    three->SetPosition(shoved);
    EXPECT_TRUE(three->ReceiveAttack(Attack(&player_, 1.0f, hit)));
    Frame();
    EXPECT_FLOAT_EQ(three->GetHp(), 3.0f - static_cast<float>(hit));
    EXPECT_EQ(three->IsActive(), hit < 3);
    if (hit < 3) {
      EXPECT_FLOAT_EQ(three->PositionRef().x, 100.0f) << "a hit that does not break puts it back";
      EXPECT_FLOAT_EQ(three->PositionRef().z, 50.0f);
    }
  }
  EXPECT_TRUE(three->IsBroken());
  EXPECT_FALSE(Object(1)->ReceiveAttack(Attack(&player_, 5.0f, 10))) << "not attackable";
  EXPECT_FALSE(Object(2)->ReceiveAttack(Attack(&enemy_, 5.0f, 11))) << "enemy side";
  // The same attack is offered twice before the frame. It counts once, so 1 - 0.5 leaves 0.5;
  // counted twice it would already have broken the object.
  CAtkObj* held = Attack(&player_, 0.5f, 12);
  EXPECT_TRUE(Object(2)->ReceiveAttack(held));
  EXPECT_FALSE(Object(2)->ReceiveAttack(held)) << "already in the damage record";
  Frame();
  EXPECT_FLOAT_EQ(Object(2)->GetHp(), 0.5f) << "the held attack counted once";
  // More power than the 0.5 points left: the object breaks all the same.
  EXPECT_TRUE(Object(2)->ReceiveAttack(Attack(&player_, 1.0f, 13)));
  Frame();
  EXPECT_TRUE(Object(2)->IsBroken());
  EXPECT_FALSE(Object(2)->IsActive());
  Frame();
  EXPECT_FALSE(Listed(Object(2))) << "from the next frame on";
  Float4 anywhere{999.0f, 0.0f, 999.0f, 0.0f};
  Object(2)->MoveTo(anywhere);
  EXPECT_FLOAT_EQ(Object(2)->PositionRef().x, 0.0f) << "push-back never moves an object";
}

// ------------------------------------------------------- barrier, effects

class FieldObjectEffectTest : public FieldObjectLinkTest {
 protected:
  void SetUp() override {
    FieldObjectLinkTest::SetUp();
    ASSERT_TRUE(GetFx3Ctrl()->InitWith(fx_.Info(), fx_.Arena1()));
    qv::test::EffectPackPlan pack;
    // Effects 0 and 1 are the appear and remove effects of index 0, and effect 2 is the appear
    // effect of index 1. The tests tell them apart by these numbers.
    for (int id : {0, 1, 2})
      pack.effects.push_back(qv::test::EffectPackEffect(id, false, 9, qv::test::PointEffect(0)));
    const std::vector<uint8_t> bytes = qv::test::BuildEffectPack(pack);
    ASSERT_TRUE(GetFx3Ctrl()->LoadPackFromMemory(HashName("act"), bytes.data(), bytes.size(), nullptr));
    GetFx3Ctrl()->ReloadPacks();
  }
  void TearDown() override {
    // The objects are released while the effect controller still runs, since they may hold handles
    // of running effects; the base class then releases them a second time.
    objects_.Release();
    GetFx3Ctrl()->Shutdown();
    FieldObjectLinkTest::TearDown();
  }
  int CountBarrierSounds() {
    int n = 0;
    for (int i = 0; i < kSoundRequestCount; ++i) {
      const SoundRequest* r = GetSoundRequest(i);
      // Adds up the counts and not the entries, because one entry can stand for several requests
      // of the same cue. Entries whose timer has run out are left out.
      if (r != nullptr && r->timer > 0.0f && r->cueId == GetActionCue91()) n += r->count;
    }
    return n;
  }
  qv::test::EffMgrRig fx_;
};

TEST_F(FieldObjectEffectTest, ABarrierMarksTheMapAndOpensWithItsSoundAndMessage) {
  Build({Record("barrier", {BoxSection({400, 300, 40}), EndOutSection(Defeats(1))}, {10, 0, 20}),
         Record("barrier", {EffectOutSection(1, 0), EndOutSection(Defeats(1))}, {30, 0, 40}),
         Record("crate", {EffectOutSection(0, 0), EndOutSection(Defeats(1))})});
  // Makes the objects active before the loop, so that the very first frame already sets the
  // markers.
  Passes();
  for (int frame = 0; frame < 3; ++frame) {
    // Without this the markers of earlier frames would add up and the count of 2 would hold only
    // once.
    ClearStageMarkers();
    Frame();
    ASSERT_EQ(GetStageMarkerCount(), 2) << "every frame, per active barrier";
    EXPECT_EQ(GetStageMarkerPosition(0).id, CObjectBase::kBarrierMarker);
    EXPECT_FLOAT_EQ(GetStageMarkerPosition(0).x, 10.0f);
    EXPECT_FLOAT_EQ(GetStageMarkerPosition(0).z, 20.0f);
  }
  // Appearing: index 0 plays effect 0, index 1 effect 2.
  const int crate_effect = Object(2)->GetEffectHandle();
  ASSERT_GE(crate_effect, 0);
  EXPECT_EQ(GetFx3Ctrl()->GetData(crate_effect), 0);
  ASSERT_GE(Object(1)->GetEffectHandle(), 0);
  EXPECT_EQ(GetFx3Ctrl()->GetData(Object(1)->GetEffectHandle()), 2);
  EXPECT_EQ(Object(0)->GetEffectHandle(), -1) << "no effect index: no row effects";
  EXPECT_EQ(CountBarrierSounds(), 0);

  enemies_.defeats = 1;
  ClearStageMarkers();
  Frame();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Object(i)->IsActive()) << i;
  EXPECT_EQ(CountBarrierSounds(), 1) << "the first barrier only: index 1 has no remove entry";
  // Three objects open in this frame, yet the message list holds a single 12.
  EXPECT_EQ(messages_, std::vector<int>{12});
  EXPECT_TRUE(GetFx3Ctrl()->IsFinished(crate_effect)) << "the appear effect stopped at once";
  ASSERT_GE(Object(2)->GetEffectHandle(), 0);
  EXPECT_EQ(GetFx3Ctrl()->GetData(Object(2)->GetEffectHandle()), 1) << "the remove effect";
  ClearStageMarkers();
  Frame();
  EXPECT_EQ(GetStageMarkerCount(), 0);
}

TEST_F(FieldObjectEffectTest, ABrokenBarrierPlaysItsBreakEffectAndSound) {
  // One hit point, no event and break kind 3, without an end link: breaking is the only way this
  // barrier can go.
  Build({Record("barrier", {ObjectOutSection(1, 1, -1, 3, 0)})});
  Frame();
  // The attack has no owner and is accepted, unlike one from the enemy side. It stays on the stack
  // until the test ends, so it outlives the frame that deals with it.
  CAtkObj attack;
  attack.Reset();
  AttackDesc desc;
  desc.power = 2.0f;
  attack.Setup(desc);
  ASSERT_TRUE(Object(0)->ReceiveAttack(&attack));
  // The barrier has no effect index and so no effect of its own running; one more after the frame
  // can only be the break effect.
  const int before = GetFx3Ctrl()->CountRunning();
  Frame();
  EXPECT_TRUE(Object(0)->IsBroken());
  EXPECT_EQ(GetFx3Ctrl()->CountRunning(), before + 1) << "break kind 3 plays effect 0";
  EXPECT_EQ(CountBarrierSounds(), 1);
  EXPECT_TRUE(messages_.empty()) << "a break shows no message";
}

// ------------------------------------------------------------------ draws

TEST_F(FieldObjectLinkTest, TheEyeTooNearOrTooFarHidesAnObject) {
  Build({Record("crate", {CapsuleSection(100.0f, 10.0f)}, {0, 0, 0}), Record("crate", {}, {0, 0, 0})});
  CObjectBase* o = Object(0);
  ASSERT_FLOAT_EQ(o->GetHeight(), 100.0f);
  struct Case {
    Float4 eye;
    bool drawn;
    bool drawn_restricted;
  };
  // Position (0, 0, 0), centre (0, 50, 0), top (0, 150, 0).
  const Case cases[] = {
      {{0, 0, 99.9f, 0}, false, true},     {{0, 0, -100, 0}, true, true},
      {{99.9f, 50, 0, 0}, false, true},    {{100, 50, 0, 0}, true, true},
      {{0, 249.9f, 0, 0}, false, true},    {{0, 250, 0, 0}, true, true},
      {{14400, 0, 0, 0}, true, true},      {{14400.1f, 0, 0, 0}, false, false},
      {{0, 0, 14400.5f, 0}, false, false},
  };
  // The near limit looks at three points, and any one closer than 100 hides the object. The eye
  // (99.9, 50, 0) is about 112 from the position but 99.9 from the centre, so it is hidden;
  // exactly 100 is drawn. The far limit does not ask this of all three: from (14400, 0, 0) the
  // centre is already about 14400.09 away and the object is still drawn. A restricted grid lifts
  // the near limit only.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eye.x << ", " << c.eye.y << ", " << c.eye.z);
    o->SetGridRestricted(false);
    EXPECT_EQ(o->IsDrawnFrom(c.eye), c.drawn);
    o->SetGridRestricted(true);
    EXPECT_EQ(o->IsDrawnFrom(c.eye), c.drawn_restricted);
  }
}

// ---------------------------------------------------------------- restart

TEST_F(FieldObjectAttackTest, RestartHidesEveryObjectAndTheyAppearAgain) {
  // Position, rotation and scale all differ from the values set further down, so that each can be
  // seen to come back.
  StageLayoutRecordPlan turned =
      Record("crate", {ObjectOutSection(1, 2, -1, 0, 0)}, {50, 10, -30}, {2, 2, 2});
  turned.rotation = {0.0f, 90.0f, 0.0f};
  Build({turned, Record("crate", {AppearOutSection(Defeats(1))})});
  Passes();
  CObjectBase* o = Object(0);
  ASSERT_TRUE(o->IsActive());
  ASSERT_TRUE(o->ReceiveAttack(Attack(&player_, 1.0f, 1)));
  Frame();
  EXPECT_FLOAT_EQ(o->GetHp(), 1.0f);
  o->SetRotation({0.0f, 0.0f, 0.0f, 0.0f});
  o->SetScale({1.0f, 1.0f, 1.0f, 1.0f});
  Float4 moved{0.0f, 0.0f, 0.0f, 0.0f};
  o->SetPosition(moved);
  // The defeat count is left at 1 from here on. Restart does not touch it, which is why the second
  // object's link fires again in the last frame.
  enemies_.defeats = 1;
  Passes();
  ASSERT_TRUE(Object(1)->IsActive());

  objects_.Restart();
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(Object(i)->IsShown()) << i;
    EXPECT_FALSE(Object(i)->IsActive()) << i;
    EXPECT_FALSE(Object(i)->IsDrawn()) << i;
  }
  // The hit had left 1 point; Restart goes back to the maximum of 2.
  EXPECT_FLOAT_EQ(o->GetHp(), 2.0f);
  EXPECT_FLOAT_EQ(o->PositionRef().x, 50.0f);
  EXPECT_FLOAT_EQ(o->PositionRef().y, 10.0f);
  EXPECT_FLOAT_EQ(o->PositionRef().z, -30.0f);
  // The record gives degrees and the object holds radians: 90 x pi / 180 = 1.5707964.
  EXPECT_NEAR(o->RotationRef().y, 1.5707964f, 1e-5f);
  EXPECT_FLOAT_EQ(o->ScaleRef().x, 2.0f);
  Frame();
  EXPECT_TRUE(Object(0)->IsActive());
  EXPECT_TRUE(Object(1)->IsActive()) << "its link still fires";
}

}  // namespace
