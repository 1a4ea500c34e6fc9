// A stage frame at its worst, on one thread and the null device: 44 active
// enemies of the fixture enemy with script brains, a party of two, the
// collision of every character's move over a field of touch polygons with
// a ground grid and the frame's cast-to-cast checks, 2048 playing effect
// instances of a small effect (update and both draw passes) and the three
// model effects (update, post-update and both passes). The stage's world
// is put together from the fixture writers' records in memory rather than
// loaded by the stage's scene, so the frame runs the same controllers' passes
// in the scene's order without its loader, display or cameras. The time of
// each share is reported per frame in microseconds. Built with
// -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "cast/sweep_query.h"
#include "chara/chara_resources.h"
#include "chara/character.h"
#include "chara/stage_services.h"
#include "effect/eff3d_ctrl.h"
#include "effect/eff_mgr.h"
#include "effect/particle/fx_emitter_records.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_runtime.h"
#include "graphics/camera.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "platform/gfx/null_device.h"
#include "stage/ai/enemy_manager.h"
#include "stage/field/field.h"
#include "stage/field/ground_grid.h"
#include "stage/field/stage_field.h"
#include "stage/field/touch_poly_store.h"
#include "support/chara_package_loader.h"
#include "support/chara_package_writer.h"
#include "support/eff_mgr_rig.h"
#include "support/effect_data_writer.h"
#include "support/model_effect_writer.h"
#include "support/touch_chunk_writer.h"
#include "system/block_pool.h"
#include "system/game_mem.h"
#include "system/memory.h"
#include "system/name_hash.h"

namespace {

using qv::test::TouchChunkPlan;
using qv::test::TouchCorner;
using qv::test::TouchPolygonPlan;
using Clock = std::chrono::steady_clock;

constexpr const char* kEnemyArea = "STAGE_BENCH_ENEMY";
constexpr int32_t kEnemyId = 0x10;
constexpr int kParty = 2;
constexpr int kCells = 48;
constexpr float kCell = 100.0f;
constexpr float kOrigin = -kCells * kCell / 2;

qv::test::CharaPackagePlan EnemyPlan() {
  qv::test::CharaPackagePlan plan;
  plan.labels["MODEL"].models = {{"BODY", qv::test::TexturedQuadPlan(), 1}};
  qv::test::AiEntryPlan ai;
  std::array<int32_t, 22> level{};
  for (int i = 10; i < 20; ++i) level[static_cast<size_t>(i)] = 20;
  ai.levels[1] = level;
  ai.entries.push_back({1, 100, 1, 1, 1, 1, 0, 0, 0, 0, 50, -1, -1, 4, 20, -1});
  ai.entries.push_back({1, 100, 1, 1, 1, 1, 0, 0, 0, 0, 50, -1, -1, 0, 20, -1});
  plan.labels["MOTION_0"].raw_entries.push_back(qv::test::CatEntry::Bytes("AI", qv::test::BuildAiEntry(ai)));
  return plan;
}

// Two points that burst once and stay.
std::vector<uint8_t> SmallEffect() {
  qv::test::EffectDataPlan plan;
  plan.root.name = "root";
  for (float x : {-0.5f, 0.5f}) {
    qv::test::EffectEmissionPlan e;
    e.burst_mode = 1;
    e.bursts = {{1.0f, 0.0f}};
    e.life_base = 1000000;
    e.fixed_seed = 1;
    qv::test::EffectRecordPlan r;
    r.type = kFxNodePoint;
    qv::test::AddEmission(&r, e);
    r.words.push_back({kFxPointPositionMode, 2});
    r.floats.push_back({kFxPointPositionBase, x});
    plan.root.children.push_back(r);
  }
  return qv::test::BuildEffectData(plan);
}

void Quad(std::vector<TouchPolygonPlan>* out, TouchCorner o, TouchCorner e1, TouchCorner e2,
          uint32_t attribute) {
  const TouchCorner b{o.x + e1.x, o.y + e1.y, o.z + e1.z};
  const TouchCorner c{b.x + e2.x, b.y + e2.y, b.z + e2.z};
  const TouchCorner d{o.x + e2.x, o.y + e2.y, o.z + e2.z};
  out->push_back({{o, b, c}, attribute, {}});
  out->push_back({{o, c, d}, attribute, {}});
}

struct Random {
  uint32_t state = 12345;
  float Unit() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
};

struct Shares {
  double enemies = 0, party = 0, collision = 0, effects = 0, casts = 0;
};

class StageFrame {
 public:
  bool Build(std::string* error) {
    if (!InitMemoryArena()) return Fail(error, "no memory arena");
    SetGfxAdapter(&adapter_);
    SetScreenSize(960, 544);
    SetMainTargetFormat(0);
    SetDefaultShaderParams();
    if (SystemInit() != 0) return Fail(error, "the null device did not start");
    if (!SetupMemoryMap()) return Fail(error, "no memory map");
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    ResetGameSpeed();
    GetCastList(0)->CreateWithAttackList(128, 64);
    GetCastList(1)->Create(128, nullptr, 0);
    return BuildField(error) && BuildEnemies(error) && BuildParty() && BuildEffects(error) &&
           BuildModelEffects(error);
  }

  ~StageFrame() {
    GetEff3DCtrl()->Release();
    rig_.reset();
    for (auto& c : party_) c->Release();
    party_.clear();
    if (enemies_ != nullptr) enemies_->Release();
    enemies_.reset();
    if (resource_ != nullptr) resource_->cat.Release();
    GetCastList(0)->Release();
    GetCastList(1)->Release();
    field_.Release();
    GetTouchPolyStore()->Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    SystemTerm();
    SetGfxAdapter(nullptr);
    FreeMemoryArena();
  }

  // One frame in the scene's order: the party's and the enemies' motions,
  // skeletons, the world update (party step, enemies, model effects,
  // character moves, the cast checks), the late update (cast lists, model
  // effects' post-update, effects) and the draws.
  void Frame(Shares* shares) {
    const float dt = 0.5f;
    Clock::time_point t0 = Clock::now();
    for (auto& c : party_) {
      c->UpdateMotion(dt);
      c->UpdateSkeleton();
    }
    for (auto& c : party_) c->Step(dt);
    Clock::time_point t1 = Clock::now();
    shares->party += Seconds(t0, t1);
    for (int i = 0; i < EnemyManager::kSlots; ++i) enemies_->AnimateSlot(i, dt);
    enemies_->UpdateSkeletons();
    enemies_->FinishSkeletons();
    enemies_->Update(dt);
    Clock::time_point t2 = Clock::now();
    shares->enemies += Seconds(t1, t2);
    Float4 position;
    for (int i = 0; i < EnemyManager::kSlots + kParty; ++i) {
      const SweepQuery& move =
          moves_[static_cast<size_t>((frame_ * 7 + i) % static_cast<int>(moves_.size()))];
      benchmark::DoNotOptimize(
          ResolveCharacterCollision(&field_, &move, &position, nullptr, nullptr, 0, nullptr, true, false));
      benchmark::DoNotOptimize(field_.GetGroundHeight(move.vEnd, nullptr, true));
    }
    CCastCtrl* list0 = GetCastList(0);
    list0->CheckOverlaps();
    list0->RestorePositions();
    list0->CheckAttacks();
    Clock::time_point t3 = Clock::now();
    shares->collision += Seconds(t2, t3);
    GetEff3DCtrl()->UpdateAll(dt);
    Clock::time_point t4 = Clock::now();
    list0->SetCamera(&camera_);
    list0->PostUpdateAll();
    GetCastList(1)->SetCamera(&camera_);
    RotateCastLists();
    for (auto& c : party_) {
      c->PostUpdate();
      c->LateUpdate();
    }
    Clock::time_point t5 = Clock::now();
    shares->casts += Seconds(t4, t5);
    GetEff3DCtrl()->PostUpdateAll();
    GetEff3DCtrl()->SetCamera(&camera_);
    EffMgrUpdate(dt);
    Clock::time_point t6 = Clock::now();
    GetCastList(1)->DrawAll();
    GetCastList(1)->DrawPassAAll();
    GetCastList(1)->DrawPassBAll();
    GetCastList(1)->DrawPassCAll();
    Clock::time_point t7 = Clock::now();
    shares->casts += Seconds(t6, t7);
    GetEff3DCtrl()->DrawAll();
    GetEff3DCtrl()->DrawAllSecond();
    EffMgrDrawPassMain();
    EffMgrDrawPassSecond();
    FxResetFrameStats();
    Clock::time_point t8 = Clock::now();
    shares->effects += Seconds(t3, t4) + Seconds(t5, t6) + Seconds(t7, t8);
    ++frame_;
  }

  int Enemies() const { return enemies_->CountUnfinished(); }
  int EffectInstances() const { return EffMgrDrawCount(); }
  int ModelEffects() const { return GetEff3DCtrl()->GetCount(); }

 private:
  static bool Fail(std::string* error, const char* why) {
    *error = why;
    return false;
  }
  static double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  }

  bool BuildField(std::string* error) {
    if (!GetTouchPolyStore()->Create(32)) return Fail(error, "no touch polygon store");
    Random random;
    TouchChunkPlan ground, walls;
    ground.origin_x = ground.origin_z = kOrigin;
    ground.columns = ground.rows = kCells;
    ground.cell_width_x = ground.cell_width_z = kCell;
    walls = ground;
    for (int row = 0; row < kCells; ++row) {
      for (int col = 0; col < kCells; ++col) {
        const float x = kOrigin + col * kCell, z = kOrigin + row * kCell;
        Quad(&ground.polygons, {x, 0, z}, {0, 0, kCell}, {kCell, 0, 0}, kHitGround);
        const float angle = random.Range(0, 6.283f), length = random.Range(20, 45);
        Quad(&walls.polygons, {x + random.Range(10, 50), -50, z + random.Range(10, 50)},
             {std::cos(angle) * length, 0, std::sin(angle) * length}, {0, 250, 0}, kHitWall);
      }
    }
    model_.SetTouchChunkIndex(kTouchWalls, AddChunk(walls));
    model_.SetTouchChunkIndex(kTouchGround, AddChunk(ground));
    qv::test::GroundGridPlan plan;
    plan.min_x = plan.min_z = kOrigin;
    plan.layer_height = 500.0f;
    qv::test::GroundLayerPlan layer{kOrigin, kOrigin, kCells + 1, kCells + 1, {}, {}};
    for (int i = 0; i < (kCells + 1) * (kCells + 1); ++i) {
      layer.heights.push_back(static_cast<uint16_t>(random.Range(0, 40)));
      layer.attributes.push_back(1);
    }
    plan.layers.push_back(layer);
    bytes_.push_back(qv::test::BuildGroundGrid(plan));
    if (!grid_.Load(bytes_.back().data(), bytes_.back().size())) return Fail(error, "the ground grid");
    field_.Init();
    field_.SetFieldModels(&model_, 1);
    field_.SetGroundGrid(&grid_);
    for (int i = 0; i < 256; ++i) {
      const float x = random.Range(kOrigin + 200, -kOrigin - 200),
                  z = random.Range(kOrigin + 200, -kOrigin - 200);
      const float angle = random.Range(0, 6.283f);
      SweepQuery move;
      move.Clear();
      const Float4 from{x, 20, z, 1};
      move.Set(from, {x + 30 * std::cos(angle), 20, z + 30 * std::sin(angle), 1}, nullptr, 50.0f, 1, 0, 0,
               20.0f);
      moves_.push_back(move);
    }
    return true;
  }

  int AddChunk(const TouchChunkPlan& plan) {
    bytes_.push_back(qv::test::BuildTouchChunk(plan));
    return GetTouchPolyStore()->AddChunk(bytes_.back().data(), bytes_.back().size());
  }

  bool BuildEnemies(std::string* error) {
    for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
      GetGameMem()->ReserveArea(kEnemyArea, kind, 1 << 20, 16);
    }
    resource_ = std::make_unique<CharaResourceSlot>();
    if (!qv::test::LoadCharaPackageFiles(&resource_->cat, GetGameMem()->FindArea(kEnemyArea),
                                         qv::test::BuildCharaPackage(EnemyPlan()), error, 6,
                                         /*build_objects=*/false)) {
      return false;
    }
    enemies_ = std::make_unique<EnemyManager>();
    enemies_->Reset();
    enemies_->AllocateMemory(EnemyManager::kSlots, 0);
    for (int i = 0; i < EnemyManager::kSlots; ++i) {
      EnemySpawnRecord r;
      r.character_id = kEnemyId;
      r.resource = resource_.get();
      r.position = {static_cast<float>(i % 11) * 150.0f, 0.0f, static_cast<float>(i / 11) * 150.0f, 1.0f};
      if (enemies_->Spawn(&r) == nullptr) return Fail(error, "an enemy did not spawn");
    }
    return true;
  }

  bool BuildParty() {
    for (int i = 0; i < kParty; ++i) {
      auto c = std::make_unique<CCharacter>();
      c->Reset();
      c->SetKind(0);
      c->bAppeared = 1;
      c->fMotionMoveScale = 1.0f;
      party_.push_back(std::move(c));
    }
    return true;
  }

  bool BuildEffects(std::string* error) {
    rig_ = std::make_unique<qv::test::EffMgrRig>(qv::test::EffPointKind::kQuiet);
    FxRegisterParticleNodeTypes();
    if (!rig_->Start() ||
        rig_->Register(1, "FX_EFF_1", SmallEffect(), kEffMgrSlotCount) != kEffMgrSlotCount) {
      return Fail(error, "the effect manager did not start");
    }
    for (int i = 0; i < kEffMgrSlotCount; ++i) {
      EffectPlacement p;
      p.effect_id = 1;
      p.position[0] = static_cast<float>(i % 64) * 20.0f;
      p.position[2] = static_cast<float>(i / 64) * 20.0f;
      EffMgrPlay(p);
    }
    EffMgrUpdate(0.5f);
    if (EffMgrDrawCount() != kEffMgrSlotCount) return Fail(error, "not every effect instance plays");
    return true;
  }

  bool BuildModelEffects(std::string* error) {
    CEff3DCtrl_New* ctrl = GetEff3DCtrl();
    ctrl->Create();
    qv::test::ModelEffectFilePlan plan;
    for (int i = 0; i < CEff3DCtrl_New::kCasts; ++i) {
      qv::test::ModelEffectModelPlan m;
      m.name = "m" + std::to_string(i);
      m.text = qv::test::ModelEffectText(10 * i, i < 2);
      m.motions = {qv::test::ModelEffectMotion(60, 0.5f)};
      plan.models.push_back(m);
    }
    file_ = qv::test::BuildModelEffectFile(plan);
    const uint32_t key = HashName("n00");
    const char* why = nullptr;
    if (!ctrl->LoadTableFromMemory(key, key, file_.data(), file_.size(), &why)) {
      return Fail(error, why != nullptr ? why : "the model-effect file");
    }
    ctrl->BuildTables();
    for (int i = 0; i < CEff3DCtrl_New::kCasts; ++i) {
      ModelEffectSpawn spawn;
      spawn.id = 10 * i;
      spawn.position = {static_cast<float>(i) * 100.0f, 0.0f, 0.0f, 0.0f};
      if (!ctrl->SpawnForFrame(spawn, true)) return Fail(error, "a model effect did not start");
    }
    camera_.Reset(1, 0);
    const Float4 eye{0.0f, 300.0f, 900.0f, 1.0f};
    camera_.SetEye(&eye);
    camera_.Update();
    return true;
  }

  qv::gfx::NullAdapter adapter_;
  std::vector<std::vector<uint8_t>> bytes_;
  CField model_;
  GroundGrid grid_;
  CFieldCtrl field_;
  std::vector<SweepQuery> moves_;
  std::unique_ptr<CharaResourceSlot> resource_;
  std::unique_ptr<EnemyManager> enemies_;
  std::vector<std::unique_ptr<CCharacter>> party_;
  std::unique_ptr<qv::test::EffMgrRig> rig_;
  std::vector<uint8_t> file_;
  CCamera camera_;
  int frame_ = 0;
};

void BM_StageFrame(benchmark::State& state) {
  const auto owned = std::make_unique<StageFrame>();
  StageFrame& stage = *owned;
  std::string error;
  if (!stage.Build(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Shares shares;
  for (int i = 0; i < 30; ++i) stage.Frame(&shares);  // settle the first frames' work
  shares = Shares{};
  for (auto _ : state) stage.Frame(&shares);
  const double frames = static_cast<double>(state.iterations());
  state.counters["enemies_us"] = 1e6 * shares.enemies / frames;
  state.counters["party_us"] = 1e6 * shares.party / frames;
  state.counters["collision_us"] = 1e6 * shares.collision / frames;
  state.counters["effects_us"] = 1e6 * shares.effects / frames;
  state.counters["cast_lists_us"] = 1e6 * shares.casts / frames;
  state.counters["enemies_in_play"] = stage.Enemies();
  state.counters["effect_instances"] = stage.EffectInstances();
  state.counters["model_effects"] = stage.ModelEffects();
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
