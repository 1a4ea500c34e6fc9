#include "effect/fx3_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "cast/cast.h"
#include "cast/effect_request.h"
#include "cast/game_speed.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/runtime/fx_host.h"
#include "effect/runtime/fx_nodes.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/effect_hooks.h"
#include "graphics/renderer.h"
#include "graphics/shader/game_shader.h"
#include "held_resources.h"
#include "platform/gfx/null_device.h"
#include "support/eff_mgr_rig.h"
#include "support/effect_pack_writer.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "system/files/app_paths.h"
#include "system/files/async_file.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/task.h"
#include "system/threads.h"

namespace {

using qv::test::EffectPackEffect;
using qv::test::EffectPackPlan;

Matrix44 Translation(float x) {
  Matrix44 m{};
  for (int i = 0; i < 4; ++i) m.At(i, i) = 1.0f;
  m.At(3, 0) = x;
  return m;
}

void ExpectMatrixNear(const Matrix44& got, const Matrix44& want, const std::string& what) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(got.At(r, c), want.At(r, c), 1e-4f) << what << " at " << r << "," << c;
    }
  }
}

Matrix44 Product(const Matrix44& a, const Matrix44& b) {
  Matrix44 out;
  MultiplyMatrices(&out, &a, &b);
  return out;
}

// A cast whose bone matrix the test sets.
class BoneCast : public CCast {
 public:
  void GetBoneWorldMatrix(Matrix44* out, int entry, int bone) override {
    asked_entry = entry;
    asked_bone = bone;
    *out = bone_matrix;
  }
  Matrix44 bone_matrix = Translation(0.0f);
  int asked_entry = -1;
  int asked_bone = -1;
};

TEST(Fx3CtrlPlacementTest, HandlesBelowTheLimitArePlacedByTheMatrixAndOthersIgnored) {
  // The renderer's placements reach the controller once it is registered.
  SetEffectMatrixSetter(&Fx3CtrlSetMatrix);
  const Matrix44 m = Translation(7.0f);
  SetEffectMatrix(3, &m, 1);
  const CFx3Ctrl::Placement* p = GetFx3Ctrl()->GetPlacement(3);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->placed_by_matrix);
  EXPECT_EQ(p->flag, 1);
  EXPECT_FLOAT_EQ(p->matrix.At(3, 0), 7.0f);

  const Matrix44 other = Translation(9.0f);
  for (int handle : {-1, CFx3Ctrl::kMaxEffectInstances, CFx3Ctrl::kMaxEffectInstances + 5}) {
    SetEffectMatrix(handle, &other, 2);
    EXPECT_EQ(GetFx3Ctrl()->GetPlacement(handle), nullptr) << handle;
  }
  // The last handle in range is still stored; nothing else moved.
  SetEffectMatrix(CFx3Ctrl::kMaxEffectInstances - 1, &other, 0);
  EXPECT_TRUE(GetFx3Ctrl()->GetPlacement(CFx3Ctrl::kMaxEffectInstances - 1)->placed_by_matrix);
  EXPECT_FLOAT_EQ(GetFx3Ctrl()->GetPlacement(3)->matrix.At(3, 0), 7.0f);
  EXPECT_FALSE(GetFx3Ctrl()->GetPlacement(4)->placed_by_matrix);
}

TEST(Fx3CtrlPlacementTest, APlayRequestIsBuiltZeroedAndResetsToItsDefaults) {
  EffectPlayRequest request;
  for (const Float4* v : {&request.position, &request.rotation, &request.scale, &request.offset,
                          &request.rotation_offset, &request.colour}) {
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->w, 0.0f);
  }
  request.effect_id = 9;
  request.kind = 1;
  request.follow_time_scale = 0;
  request.Reset();
  EXPECT_EQ(request.owner, nullptr);
  EXPECT_EQ(request.effect_id, 0);
  for (const Float4* v : {&request.position, &request.rotation, &request.offset, &request.rotation_offset}) {
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->w, 1.0f);
  }
  for (const Float4* v : {&request.scale, &request.colour}) {
    EXPECT_EQ(v->x, 1.0f);
    EXPECT_EQ(v->w, 1.0f);
  }
  EXPECT_EQ(request.model_entry, -1);
  EXPECT_EQ(request.bone, -1);
  EXPECT_EQ(request.group_key, 0);
  EXPECT_EQ(request.kind, 0);
  EXPECT_EQ(request.follow_time_scale, 1);
}

TEST(Fx3CtrlPlacementTest, ACastRequestFollowsItsOwner) {
  EffectPlayRequest request{};
  request.kind = 1;
  request.follow_time_scale = 0;
  InitCastEffectRequest(&request, reinterpret_cast<CCast*>(&request));
  EXPECT_EQ(request.owner, reinterpret_cast<CCast*>(&request));
  EXPECT_EQ(request.kind, 0);
  EXPECT_EQ(request.follow_time_scale, 1);
  EXPECT_EQ(request.speed, 1.0f);
  EXPECT_EQ(request.model_entry, -1);
  EXPECT_EQ(request.rotation.w, 1.0f);
}

// The screen pass's camera against matrices worked out by hand: the view
// only moves the eye back 5000; the projection maps the 960 x 544 screen,
// shrunk a little for odd sizes by the integer halves.
TEST(Fx3CtrlPlacementTest, TheScreenViewAndProjectionFollowTheScreenSize) {
  Matrix44 view;
  MakeFx3ScreenView(&view);
  Matrix44 want_view = Translation(0.0f);
  want_view.At(3, 2) = -5000.0f;
  ExpectMatrixNear(view, want_view, "view");

  struct Case {
    int width, height;
    float half_w, half_h;
  };
  const Case cases[] = {
      {1920, 1080, 480.0f, 272.0f},
      {1281, 721, 640.0f * 960.0f / 1281.0f, 360.0f * 544.0f / 721.0f},
  };
  for (const Case& c : cases) {
    Matrix44 projection;
    MakeFx3ScreenProjection(&projection, c.width, c.height);
    Matrix44 want{};
    want.At(0, 0) = 1.0f / c.half_w;
    want.At(1, 1) = 1.0f / c.half_h;
    want.At(2, 2) = 1.0f / (1.0f - 10000.0f);
    want.At(3, 2) = 1.0f / (1.0f - 10000.0f);
    want.At(3, 3) = 1.0f;
    ExpectMatrixNear(projection, want, std::to_string(c.width) + "x" + std::to_string(c.height));
  }
}

TEST(Fx3CtrlPlacementTest, EffectTextsGiveIdCountAndPassOrNothing) {
  struct Case {
    const char* text;
    bool ok;
    int id, count, pass;
  };
  const Case cases[] = {
      {"  7 2D  3", true, 7, 3, 1},  {" 12 xx 10", true, 12, 10, 0}, {"123 2D 99", true, 123, 99, 1},
      {"  7 2D  0", false, 0, 0, 0}, {"7   2D  3", false, 0, 0, 0},  {"  7 2D 3 ", false, 0, 0, 0},
      {"  - 2D  3", false, 0, 0, 0}, {"   2D  3", false, 0, 0, 0},   {"  7 2D", false, 0, 0, 0},
      {" 1x 2D  3", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Fx3EffectText parsed;
    const bool ok = ParseFx3EffectText(c.text, static_cast<int32_t>(std::string(c.text).size()), &parsed);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!ok) continue;
    EXPECT_EQ(parsed.id, c.id) << c.text;
    EXPECT_EQ(parsed.count, c.count) << c.text;
    EXPECT_EQ(parsed.pass, c.pass) << c.text;
  }
}

// The controller over the real manager and runtime, its packs written by
// the effect-pack writer, listed in an "EFFECT" table and loaded through
// the load queue.
class Fx3CtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    ClearCatShareTable();
    FileDbInit();
    ASSERT_TRUE(SetDataFolders(folder_.path().c_str()));
    CreateJobThreads();
    AsyncFileInit();
    TaskResetAll();
    ResetChildLoads();
    ResetLoader();
    loader_ = TaskCreateRoot(nullptr);
    SetLoaderTask(loader_);
    ClearCastSlowMotion();
    ResetGameSpeed();
    ASSERT_TRUE(ctrl_.InitWith(rig_.Info(), rig_.Arena1()));
  }
  void TearDown() override {
    ctrl_.Shutdown();
    AsyncFileRequest none{nullptr};
    for (int i = 0; i < 1000 && AsyncFileClose(&none) == 0; ++i) qv::test::WaitJobsIdle();
    DestroyJobThreads();
    GetGameMem()->Release();
    ClearCastSlowMotion();
  }

  // Writes the packs, lists them in the "EFFECT" table under their keys.
  void ListPacks(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& packs) {
    qv::test::FnmTable table{"EFFECT", {}};
    for (const auto& [key, bytes] : packs) {
      ASSERT_TRUE(qv::test::WriteBytes(folder_ / (key + ".cat"), bytes));
      qv::test::FnmEntry e;
      e.key1 = key;
      e.name = key;
      e.path = key + ".cat";
      table.entries.push_back(e);
    }
    qv::test::FnmPlan plan;
    plan.tables.push_back(table);
    const std::vector<uint8_t> fnm = qv::test::BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
  }

  // Requests the keys, loads them through the queue and registers them.
  void LoadPacks(const std::vector<std::string>& keys) {
    for (const std::string& k : keys)
      ASSERT_TRUE(ctrl_.RequestPack(HashName(k.c_str()), HashName(k.c_str())));
    ASSERT_TRUE(ctrl_.LoadRequestedPacks(loader_));
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    ctrl_.ReloadPacks();
  }

  // id -> (instances, pass) over the registered slots.
  static std::vector<std::pair<int, int>> Registered(int id) {
    int count = 0;
    int pass = -1;
    for (int h = 0; h < kEffMgrSlotCount; ++h) {
      const EffectInstanceSlot* s = EffMgrSlotAt(h);
      if (s == nullptr || !s->registered || s->effect_id != id) continue;
      ++count;
      pass = s->pass;
    }
    return {{count, pass}};
  }

  static std::vector<uint8_t> Effect() { return qv::test::PointEffect(0); }

  int PlayAt(int id, float x) {
    EffectPlayRequest r;
    r.Reset();
    r.effect_id = id;
    r.position = {x, 0.0f, 0.0f, 1.0f};
    return ctrl_.Play(r);
  }

  qv::test::EffMgrRig rig_;
  qv::test::TempFolder folder_;
  CTask* loader_ = nullptr;
  CFx3Ctrl ctrl_;
};

TEST_F(Fx3CtrlTest, EffectEntriesRegisterByTheirSecondTexts) {
  EffectPackPlan plan;
  plan.effects = {EffectPackEffect(7, true, 3, Effect()), EffectPackEffect(12, false, 10, Effect())};
  plan.effects.push_back({"FX_EFF_7", "  8 xx  2", Effect()});  // the name is filed already
  plan.models = {{"FX_EFF_MODEL", "spark", {1, 2, 3, 4}}, {"FX_EFF_MODEL", "", {5, 6}}};
  ListPacks({{"act", qv::test::BuildEffectPack(plan)}});
  LoadPacks({"act"});

  EXPECT_EQ(Registered(7), (std::vector<std::pair<int, int>>{{3, 1}}));
  EXPECT_EQ(Registered(12), (std::vector<std::pair<int, int>>{{10, 0}}));
  // The second FX_EFF_7 keeps the first registration's data: its slots for
  // id 8 play that data.
  EXPECT_EQ(Registered(8)[0].first, 2);
  EXPECT_GE(PlayAt(7, 0.0f), 0);
  EXPECT_GE(PlayAt(12, 0.0f), 0);
  EXPECT_EQ(PlayAt(99, 0.0f), -1);
}

TEST_F(Fx3CtrlTest, PacksWithoutTexturesStillRegisterModelsAndEffects) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> packs;
  for (int variant = 0; variant < 2; ++variant) {
    EffectPackPlan plan;
    plan.textures = {"glow"};
    plan.texture_object = variant == 0;
    plan.texture_table = variant == 1;
    plan.effects = {EffectPackEffect(3, false, 1, Effect())};
    packs.emplace_back("pack" + std::to_string(variant), qv::test::BuildEffectPack(plan));
  }
  ListPacks(packs);
  for (const auto& [key, bytes] : packs) {
    LoadPacks({key});
    EXPECT_EQ(Registered(3)[0].first, 1) << key;
    EXPECT_GE(PlayAt(3, 0.0f), 0) << key;
    ctrl_.UnloadPack(HashName(key.c_str()), HashName(key.c_str()));
    ctrl_.UnloadAll();
  }
}

TEST_F(Fx3CtrlTest, PackRecordsAreAskedForLoadedAndUnloadedByTheirKeys) {
  EffectPackPlan plan;
  plan.effects = {EffectPackEffect(5, false, 1, Effect())};
  ListPacks({{"act", qv::test::BuildEffectPack(plan)}, {"hero", qv::test::BuildEffectPack(plan)}});
  const uint32_t act = HashName("act");
  const uint32_t hero = HashName("hero");

  EXPECT_FALSE(ctrl_.HasPacks());
  EXPECT_FALSE(ctrl_.RequestPack(0, 5));
  ASSERT_TRUE(ctrl_.RequestPack(act, act));
  EXPECT_FALSE(ctrl_.RequestPack(act, act)) << "the same pack twice";
  EXPECT_FALSE(ctrl_.RequestPack(hero, act)) << "a second key already in use";
  ASSERT_TRUE(ctrl_.RequestPack(hero, 0));
  EXPECT_FALSE(ctrl_.RequestPack(hero, 0));
  // A key without a path clears its record.
  ASSERT_TRUE(ctrl_.RequestPack(HashName("none"), HashName("none")));
  EXPECT_TRUE(ctrl_.HasPacks());
  ASSERT_TRUE(ctrl_.LoadRequestedPacks(loader_));
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  EXPECT_EQ(ctrl_.GetPackRecord(0)->state, 2);
  EXPECT_EQ(ctrl_.GetPackRecord(1)->state, 2);
  EXPECT_EQ(ctrl_.GetPackRecord(2)->state, 0);
  EXPECT_EQ(ctrl_.GetPackRecord(2)->key, 0u);
  EXPECT_TRUE(IsCatSlotLoaded(ctrl_.GetPackSlot(0)));
  EXPECT_TRUE(IsCatSlotLoaded(ctrl_.GetPackSlot(1)));

  // First key only: the record goes, the slot's data stays; both keys:
  // the data goes too.
  ctrl_.UnloadPack(hero, 0);
  EXPECT_EQ(ctrl_.GetPackRecord(1)->state, 0);
  EXPECT_TRUE(IsCatSlotLoaded(ctrl_.GetPackSlot(1)));
  ctrl_.UnloadPack(act, act);
  EXPECT_EQ(ctrl_.GetPackRecord(0)->state, 0);
  EXPECT_FALSE(IsCatSlotLoaded(ctrl_.GetPackSlot(0)));

  // Marked records go at the next UnloadAll; key 0 marks nothing.
  ASSERT_TRUE(ctrl_.RequestPack(100, 0));
  ASSERT_TRUE(ctrl_.RequestPack(200, 7));
  ctrl_.MarkPackForRelease(200, 0);
  ctrl_.MarkPackForRelease(0, 7);
  ctrl_.MarkPackForRelease(100, 0);
  ctrl_.UnloadAll();
  EXPECT_EQ(ctrl_.GetPackRecord(0)->state, 0);
  EXPECT_EQ(ctrl_.GetPackRecord(1)->key, 200u);

  // All sixteen records in use: the next pack is refused, record 0 kept.
  for (uint32_t key = 1; ctrl_.GetPackRecord(15)->state == 0; ++key) ASSERT_TRUE(ctrl_.RequestPack(key, 0));
  const uint32_t first = ctrl_.GetPackRecord(0)->key;
  EXPECT_FALSE(ctrl_.RequestPack(999, 0));
  EXPECT_EQ(ctrl_.GetPackRecord(0)->key, first);
  EXPECT_EQ(ctrl_.GetPackRecord(16), nullptr);
  EXPECT_EQ(ctrl_.GetPackRecord(-1), nullptr);
}

TEST_F(Fx3CtrlTest, PlaysPlaceTheirInstancesInTheWorldOrOnTheOwnersBone) {
  EffectPackPlan plan;
  plan.effects = {EffectPackEffect(1, false, 8, Effect())};
  ListPacks({{"act", qv::test::BuildEffectPack(plan)}});
  LoadPacks({"act"});
  BoneCast cast;

  // Played twice: two instances. An owner without a model entry is placed
  // at the request's own position every frame.
  EffectPlayRequest world;
  InitCastEffectRequest(&world, &cast);
  world.effect_id = 1;
  world.position = {10.0f, 20.0f, 30.0f, 1.0f};
  world.bone = 4;
  const int a = ctrl_.Play(world);
  const int b = ctrl_.Play(world);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  for (int frame = 0; frame < 2; ++frame) {
    ctrl_.Update(nullptr);
    const Matrix44& m = EffMgrSlotAt(a)->matrix;
    EXPECT_FLOAT_EQ(m.At(3, 0), 10.0f);
    EXPECT_FLOAT_EQ(m.At(3, 1), 20.0f);
    EXPECT_FLOAT_EQ(m.At(3, 2), 30.0f);
  }
  EXPECT_EQ(cast.asked_bone, -1) << "no bone is asked for";

  // On a bone: the bone's matrix, scaled, whatever the request's position
  // and rotation; it follows the bone as it moves.
  EffectPlayRequest on_bone = world;
  on_bone.model_entry = 2;
  on_bone.rotation = {0.5f, 0.0f, 0.0f, 1.0f};
  on_bone.scale = {2.0f, 2.0f, 2.0f, 1.0f};
  const int c = ctrl_.Play(on_bone);
  Matrix44 scale;
  MakeScalingMatrix(&scale, &on_bone.scale);
  for (float x : {1.0f, -40.0f}) {
    RotationFromAnglesA(&cast.bone_matrix, 0.0f, 0.3f, 0.0f);
    cast.bone_matrix.At(3, 0) = x;
    ctrl_.Update(nullptr);
    EXPECT_EQ(cast.asked_entry, 2);
    EXPECT_EQ(cast.asked_bone, 4);
    ExpectMatrixNear(EffMgrSlotAt(c)->matrix, Product(scale, cast.bone_matrix),
                     "bone at " + std::to_string(x));
  }

  // A rotation offset turns x, then z, then y, before the bone; an offset
  // moves along the bone's axes.
  EffectPlayRequest turned = on_bone;
  turned.scale = {1.0f, 1.0f, 1.0f, 1.0f};
  turned.rotation_offset = {0.3f, 0.7f, -0.4f, 1.0f};
  turned.offset = {0.0f, 0.0f, 5.0f, 1.0f};
  const int d = ctrl_.Play(turned);
  ctrl_.Update(nullptr);
  Matrix44 rx, ry, rz;
  MakeRotationXMatrix(&rx, 0.3f);
  MakeRotationYMatrix(&ry, 0.7f);
  MakeRotationZMatrix(&rz, -0.4f);
  Matrix44 bone = cast.bone_matrix;
  // Five along the bone's own z axis.
  for (int c = 0; c < 3; ++c) bone.At(3, c) += 5.0f * cast.bone_matrix.At(2, c);
  ExpectMatrixNear(EffMgrSlotAt(d)->matrix, Product(Product(Product(rx, rz), ry), bone), "turned");
}

// A handle played again, anywhere else, is placed there at the next
// frame: scale, then the turn and its offset, then the position moved by
// the offset along the placement's own turn.
TEST_F(Fx3CtrlTest, AHandlePlayedAgainIsPlacedByItsNewRequestAtTheNextFrame) {
  EffectPackPlan plan;
  plan.effects = {EffectPackEffect(1, false, 2, Effect())};
  ListPacks({{"act", qv::test::BuildEffectPack(plan)}});
  LoadPacks({"act"});
  auto expected = [](const EffectPlayRequest& r) {
    Matrix44 scale, turn, full_turn, t;
    MakeScalingMatrix(&scale, &r.scale);
    RotationFromAnglesA(&turn, r.rotation.x, r.rotation.y, r.rotation.z);
    RotationFromAnglesA(&full_turn, r.rotation.x + r.rotation_offset.x, r.rotation.y + r.rotation_offset.y,
                        r.rotation.z + r.rotation_offset.z);
    Float4 moved;
    TransformDirection(&moved, &turn, &r.offset);
    const Float4 p{r.position.x + moved.x, r.position.y + moved.y, r.position.z + moved.z, 1.0f};
    SetTranslationFromVector(&t, &p);
    return Product(Product(scale, full_turn), t);
  };
  EffectPlayRequest base;
  base.Reset();
  base.effect_id = 1;
  base.position = {10.0f, 20.0f, 30.0f, 1.0f};
  base.rotation = {0.1f, 0.2f, 0.3f, 1.0f};
  base.scale = {1.0f, 1.0f, 1.0f, 1.0f};
  struct Case {
    const char* what;
    void (*change)(EffectPlayRequest*);
  };
  const Case cases[] = {
      {"the same request", [](EffectPlayRequest*) {}},
      {"moved", [](EffectPlayRequest* r) { r->position.y = 21.0f; }},
      {"turned", [](EffectPlayRequest* r) { r->rotation.y = 0.25f; }},
      {"scaled", [](EffectPlayRequest* r) { r->scale.z = 2.0f; }},
      {"offset", [](EffectPlayRequest* r) { r->offset.z = 5.0f; }},
      {"turned by its offset", [](EffectPlayRequest* r) { r->rotation_offset.x = 0.4f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int h = ctrl_.Play(base);
    ASSERT_GE(h, 0);
    ctrl_.Update(nullptr);
    ExpectMatrixNear(EffMgrSlotAt(h)->matrix, expected(base), "first play");
    ctrl_.StopNow(h, 1);
    ctrl_.Update(nullptr);
    EffectPlayRequest again = base;
    c.change(&again);
    ASSERT_EQ(ctrl_.Play(again), h) << "the lowest free slot is the same";
    ctrl_.Update(nullptr);
    ExpectMatrixNear(EffMgrSlotAt(h)->matrix, expected(again), "played again");
    ctrl_.StopNow(h, 1);
    ctrl_.Update(nullptr);
  }
}

TEST_F(Fx3CtrlTest, SpeedFollowsTheOwnersTimeScaleAndOwnMatricesStay) {
  EffectPackPlan plan;
  plan.effects = {EffectPackEffect(1, false, 4, Effect())};
  ListPacks({{"act", qv::test::BuildEffectPack(plan)}});
  LoadPacks({"act"});
  BoneCast cast;
  StartCastSlowMotion(nullptr, 0.25f, 0.0f);
  UpdateCastSlowMotion();

  EffectPlayRequest r;
  InitCastEffectRequest(&r, &cast);
  r.effect_id = 1;
  const int follows = ctrl_.Play(r);
  r.follow_time_scale = 0;
  const int own = ctrl_.Play(r);
  r.follow_time_scale = 1;
  const int fixed = ctrl_.Play(r);
  ctrl_.Update(nullptr);
  EXPECT_FLOAT_EQ(EffMgrSlotAt(follows)->speed, 0.25f);
  EXPECT_FLOAT_EQ(EffMgrSlotAt(own)->speed, 1.0f);

  // A lasting matrix of its own: the instance stays there, its speed is
  // still set.
  const Matrix44 m = Translation(77.0f);
  ctrl_.SetMatrix(fixed, &m, 0);
  for (int frame = 0; frame < 2; ++frame) {
    ctrl_.Update(nullptr);
    EXPECT_FLOAT_EQ(EffMgrSlotAt(fixed)->matrix.At(3, 0), 77.0f);
    EXPECT_FLOAT_EQ(EffMgrSlotAt(fixed)->speed, 0.25f);
  }
  ClearCastSlowMotion();
}

TEST_F(Fx3CtrlTest, AHeldFrameAdvancesByZeroAndTheNextByTheTimeStep) {
  EffectPackPlan plan;
  plan.effects = {EffectPackEffect(1, false, 1, Effect())};
  ListPacks({{"act", qv::test::BuildEffectPack(plan)}});
  LoadPacks({"act"});
  const int h = PlayAt(1, 0.0f);
  ASSERT_GE(h, 0);
  ctrl_.Update(nullptr);
  const int32_t start = EffMgrSlotAt(h)->instance->runtime->tree.root->elapsed;
  ctrl_.PrepareFrame(false);
  EXPECT_TRUE(ctrl_.IsHolding());
  ctrl_.Update(nullptr);
  EXPECT_FALSE(ctrl_.IsHolding());
  EXPECT_EQ(EffMgrSlotAt(h)->instance->runtime->tree.root->elapsed, start);
  ctrl_.PrepareFrame(true);
  ctrl_.Update(nullptr);
  EXPECT_GT(EffMgrSlotAt(h)->instance->runtime->tree.root->elapsed, start);
}

// The stage's intro waits on its effect: the test data's pack must play
// with the node kinds the program registers, and last its second.
TEST_F(Fx3CtrlTest, TheTestDataStageEffectsPlayForASecondWithTheProgramsOwnKinds) {
  FxClearNodeTypes();
  FxRegisterParticleNodeTypes();
  ListPacks({{"act", qv::test::TestStageEffectPack()}});
  LoadPacks({"act"});
  for (const int id : {qv::test::kTestIntroEffect, qv::test::kTestClearEffect}) {
    EXPECT_EQ(Registered(id), (std::vector<std::pair<int, int>>{{2, 0}})) << id;
  }
  const int h = PlayAt(qv::test::kTestIntroEffect, 0.0f);
  ASSERT_GE(h, 0);
  int frames = 0;
  while (!ctrl_.IsFinished(h) && frames < 600) {
    ctrl_.PrepareFrame(true);
    ctrl_.Update(nullptr);
    ++frames;
  }
  // A second at 60 frames a second, give or take the restart's frame.
  EXPECT_GE(frames, 59);
  EXPECT_LE(frames, 63);
}

TEST_F(Fx3CtrlTest, StopsReachTheirGroupAndSpareKindOneUnlessForced) {
  EffectPackPlan plan;
  plan.effects = {EffectPackEffect(1, false, 6, Effect())};
  ListPacks({{"act", qv::test::BuildEffectPack(plan)}});
  LoadPacks({"act"});
  const int32_t demo = static_cast<int32_t>(HashName("proc_demoeffect"));
  EffectPlayRequest r;
  r.Reset();
  r.effect_id = 1;
  r.group_key = demo;
  const int g1 = ctrl_.Play(r);
  const int g2 = ctrl_.Play(r);
  r.group_key = 0;
  const int none = ctrl_.Play(r);
  r.kind = 1;
  const int kept = ctrl_.Play(r);
  ctrl_.Update(nullptr);

  ctrl_.StopGroup(0, false);
  EXPECT_FALSE(ctrl_.IsFinished(none)) << "key 0 stops nothing";
  ctrl_.StopGroup(demo, false);
  EXPECT_TRUE(ctrl_.IsFinished(g1));
  EXPECT_TRUE(ctrl_.IsFinished(g2));
  EXPECT_FALSE(ctrl_.IsFinished(none));

  ctrl_.StopNow(kept, 0);
  EXPECT_FALSE(ctrl_.IsFinished(kept));
  ctrl_.StopAll(false);
  EXPECT_FALSE(ctrl_.IsFinished(kept));
  EXPECT_TRUE(ctrl_.IsFinished(none));
  ctrl_.StopNow(kept, 1);
  EXPECT_TRUE(ctrl_.IsFinished(kept));
  for (int bad : {-1, -2, CFx3Ctrl::kMaxEffectInstances}) {
    ctrl_.StopNow(bad, 1);
    ctrl_.Hide(bad);
    EXPECT_TRUE(ctrl_.IsFinished(bad));
    EXPECT_EQ(ctrl_.GetData(bad), -1);
  }
}

TEST_F(Fx3CtrlTest, ADeviceResetRegistersEveryEffectAgain) {
  EXPECT_EQ(ctrl_.OnDeviceLost(), -1);
  EXPECT_EQ(ctrl_.OnDeviceReset(), -1);
  EXPECT_EQ(ctrl_.device_resets(), 0);

  EffectPackPlan plan;
  plan.effects = {EffectPackEffect(7, true, 3, Effect()), EffectPackEffect(12, false, 10, Effect())};
  ListPacks({{"act", qv::test::BuildEffectPack(plan)}});
  // Every registered instance holds the two halves of its vertex buffer;
  // they go before the reset and come back after it.
  const qv::gfx::NullDevice* device = qv::test::FxTestDevice();
  const int before = device->LiveVertexBuffers();
  LoadPacks({"act"});
  const auto seven = Registered(7);
  const auto twelve = Registered(12);
  EXPECT_EQ(device->LiveVertexBuffers() - before, 2 * (3 + 10));
  EXPECT_EQ(ctrl_.OnDeviceLost(), 0);
  EXPECT_EQ(device->LiveVertexBuffers(), before);
  EXPECT_EQ(ctrl_.OnDeviceReset(), 0);
  EXPECT_EQ(device->LiveVertexBuffers() - before, 2 * (3 + 10));
  EXPECT_EQ(Registered(7), seven);
  EXPECT_EQ(Registered(12), twelve);
  for (int i = 0; i < 3; ++i) EXPECT_GE(PlayAt(7, 0.0f), 0);
  EXPECT_EQ(PlayAt(7, 0.0f), -1);
  EXPECT_GE(PlayAt(12, 0.0f), 0);
}

// The controller with the renderer on the null device, so that the packs'
// texture objects are built.
class Fx3CtrlTextureTest : public Fx3CtrlTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    SetGfxAdapter(&adapter_);
    SetScreenSize(1280, 720);
    SetMainTargetFormat(0);
    SetDefaultShaderParams();
    ASSERT_EQ(SystemInit(), 0);
    SetCatObjectHooks(RendererCatObjectHooks());
    Fx3CtrlTest::SetUp();
  }
  void TearDown() override {
    Fx3CtrlTest::TearDown();
    SetCatObjectHooks({});
    SystemTerm();
    SetGfxAdapter(nullptr);
  }

  static void* TextureNamed(const char* name) {
    FxHookTexture r;
    r.name = name;
    EffHostFindTexture(&r);
    return r.texture;
  }

  qv::gfx::NullAdapter adapter_;
};

// The table's count may be the number of records or the last index, or
// lie past the entry; its name lengths may lie outside the name field:
// only the records inside the entry are visited, names are cut to 31
// characters, and the pack itself is left as it was.
TEST_F(Fx3CtrlTextureTest, TextureNamesRegisterOnlyTheRecordsInsideTheTable) {
  const std::string long_name = "abcdefghijklmnopqrstuvwxyz012345";  // 32: no terminator
  struct Case {
    const char* key;
    std::vector<std::string> names;
    int32_t count;
    std::vector<int32_t> lengths;
    std::vector<std::string> found;
    std::vector<std::string> missing;
  };
  const std::vector<Case> cases = {
      {"as_count", {"glow", "smoke"}, 2, {}, {"glow", "smoke"}, {}},
      {"as_last_index", {"glow", "smoke"}, 1, {}, {"glow", "smoke"}, {}},
      {"first_only", {"glow", "smoke"}, 0, {}, {"glow"}, {"smoke"}},
      {"past_the_entry", {"glow", "smoke"}, 100000, {}, {"glow", "smoke"}, {}},
      {"lengths_outside", {"glow", "smoke"}, 2, {-7, 5000}, {"smoke"}, {"glow"}},
      {"cut_length", {"glow", "smoke"}, 2, {2, 5}, {"gl", "smoke"}, {"glow"}},
      {"no_terminator", {long_name}, 1, {32}, {long_name.substr(0, 31)}, {long_name}},
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> packs;
  for (const Case& c : cases) {
    EffectPackPlan plan;
    plan.textures = c.names;
    plan.table_count = c.count;
    plan.name_lengths = c.lengths;
    plan.effects = {EffectPackEffect(3, false, 1, Effect())};
    packs.emplace_back(c.key, qv::test::BuildEffectPack(plan));
  }
  ListPacks(packs);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    LoadPacks({c.key});
    for (const std::string& name : c.found)
      EXPECT_NE(TextureNamed(name.c_str()), nullptr) << c.key << " " << name;
    for (const std::string& name : c.missing)
      EXPECT_EQ(TextureNamed(name.c_str()), nullptr) << c.key << " " << name;
    // The pack's bytes are untouched: the table still holds the full name.
    int32_t size = 0;
    const uint8_t* table = GetCatData(ctrl_.GetPackSlot(0), "FX_EFF_TEX_ID", 0, &size);
    ASSERT_NE(table, nullptr) << c.key;
    EXPECT_EQ(std::memcmp(table + 12, c.names[0].data(), std::min<size_t>(c.names[0].size(), 32)), 0)
        << c.key;
    EXPECT_EQ(Registered(3)[0].first, 1) << c.key;
    ctrl_.UnloadPack(HashName(c.key), HashName(c.key));
    ctrl_.UnloadAll();
  }
}

// The controller's own start over the null device and memory-map pool 5,
// and the start over a caller's block.
class Fx3CtrlStartTest : public Fx3CtrlTextureTest {
 protected:
  void SetUp() override {
    Fx3CtrlTextureTest::SetUp();
    ASSERT_TRUE(SetupMemoryMap());
    ctrl_.Shutdown();
  }
  void TearDown() override {
    Fx3CtrlTextureTest::TearDown();
    TermMemoryMap();
  }

  // Starts, loads and plays the pack "act" twice, then ends once.
  void StartTwiceAndEnd(const std::function<void()>& start) {
    const HeldResources held;
    for (int i = 0; i < 2; ++i) {
      start();
      EXPECT_TRUE(ctrl_.IsInitialised()) << "start " << i;
      // Registration gives every instance its device buffers. (A failed
      // load fails the play below.)
      LoadPacks({"act"});
      EXPECT_GE(PlayAt(3, 0.0f), 0) << "start " << i;
    }
    ctrl_.Shutdown();
    held.ExpectAllBack();
  }
};

// A second start without an end (a restart of the effects) ends the first
// one: after one end, the process heap, the arena, pool 5 and the device's
// recovery lists hold what they held before the first start, and the second
// start plays.
TEST_F(Fx3CtrlStartTest, ASecondStartReleasesWhatTheFirstHeld) {
  EffectPackPlan plan;
  plan.textures = {"glow"};
  plan.effects = {EffectPackEffect(3, false, 2, Effect())};
  ListPacks({{"act", qv::test::BuildEffectPack(plan)}});
  struct Case {
    const char* name;
    std::function<void()> start;
  };
  const Case cases[] = {
      {"own arenas", [this] { ctrl_.Init(); }},
      {"caller's block", [this] { EXPECT_TRUE(ctrl_.InitWith(rig_.Info(), rig_.Arena1())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTwiceAndEnd(c.start);
  }
}

TEST(Fx3CtrlUninitialisedTest, EveryCallIsANoOpWhenTheManagerDidNotStart) {
  qv::test::EffMgrRig rig;
  EffMgrInitInfo info = rig.Info();
  info.device = nullptr;  // the runtime does not start
  CFx3Ctrl ctrl;
  EXPECT_FALSE(ctrl.InitWith(info, rig.Arena1()));
  EXPECT_FALSE(ctrl.IsInitialised());
  EffectPlayRequest r;
  r.Reset();
  EXPECT_EQ(ctrl.Play(r), -1);
  EXPECT_TRUE(ctrl.IsFinished(0));
  EXPECT_EQ(ctrl.GetData(0), -1);
  EXPECT_FALSE(ctrl.RequestPack(5, 5));
  EXPECT_FALSE(ctrl.LoadRequestedPacks(nullptr));
  EXPECT_EQ(ctrl.OnDeviceLost(), -1);
  EXPECT_EQ(ctrl.OnDeviceReset(), -1);
  ctrl.Update(nullptr);
  ctrl.PrepareFrame(true);
  ctrl.StopAll(true);
  ctrl.ReloadPacks();
  ctrl.UnloadAll();
  ctrl.Shutdown();
}

}  // namespace
