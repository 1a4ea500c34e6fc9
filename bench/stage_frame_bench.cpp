// A stage frame at its worst, on one thread and the null device, run
// through the stage scene's own frame functions: the jobs' start (the
// party's job run inline, as the scene does when the job pool takes no
// more jobs) and finish, the play state's update, the late update and the
// three draw callbacks. The stage world is put together from the fixture
// writers' records in memory instead of the scene's loader: a field of
// touch polygons with a ground grid, 44 active enemies of the fixture enemy
// with script brains, 2048 playing instances of a small effect under the
// stage's effect controller, the three model effects and a few medals
// resting on the ground. The scene's party stays empty; two bare party
// characters step beside the scene's functions instead. The shares of the
// enemies, the party, collision and the effects are timed by their own
// benchmarks over the same world. Built with -DQV_BUILD_BENCHMARKS=ON; not
// run by the tests.
#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "camera/camera_manager.h"
#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "cast/sweep_query.h"
#include "chara/character/character.h"
#include "chara/data/chara_resources.h"
#include "chara/stage_services.h"
#include "effect/eff3d_ctrl.h"
#include "effect/eff_mgr.h"
#include "effect/fx3_ctrl.h"
#include "effect/particle/emitter/fx_emitter_records.h"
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
#include "stage/items/item_ctrl.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/stage_world.h"
#include "support/chara_package_loader.h"
#include "support/chara_package_writer.h"
#include "support/eff_mgr_rig.h"
#include "support/effect_data_writer.h"
#include "support/model_effect_writer.h"
#include "support/touch_chunk_writer.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/task.h"
#include "system/threads.h"

namespace {

using qv::test::TouchChunkPlan;
using qv::test::TouchCorner;
using qv::test::TouchPolygonPlan;

constexpr const char* kEnemyArea = "STAGE_BENCH_ENEMY";
constexpr int32_t kEnemyId = 0x10;
constexpr int kParty = 2;
// 48 cells of 100 units make a square field 4800 units on a side, centred on the world's origin,
// so kOrigin is -2400 and the far edge is at 2400.
constexpr int kCells = 48;
constexpr float kCell = 100.0f;
constexpr float kOrigin = -kCells * kCell / 2;
constexpr int kPlayState = 1;
constexpr int kItems = 8;
// The party's step length. It is fixed, while the enemies' and the effects' shares take theirs
// from the game's scaled frame time.
constexpr float kFrameTime = 0.5f;

qv::test::CharaPackagePlan EnemyPlan() {
  qv::test::CharaPackagePlan plan;
  plan.labels["MODEL"].models = {{"BODY", qv::test::TexturedQuadPlan(), 1}};
  qv::test::AiEntryPlan ai;
  std::array<int32_t, 22> level{};
  for (int i = 10; i < 20; ++i) level[static_cast<size_t>(i)] = 20;
  ai.levels[1] = level;
  // The two script entries differ only in their fourteenth value, 4 in the first and 0 in the
  // second.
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
    // The life is far longer than a run needs and the seed is fixed, so each instance keeps the
    // same load from the first frame to the last.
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

// Adds the parallelogram spanned by e1 and e2 at o as two triangles that share the diagonal from o
// to c. Both wind the same way, with their normal along e1 x e2: the ground's edges {0, 0, 100}
// and {100, 0, 0} give a normal along +y. Swapping the edges would turn both triangles over.
void Quad(std::vector<TouchPolygonPlan>* out, TouchCorner o, TouchCorner e1, TouchCorner e2,
          uint32_t attribute) {
  const TouchCorner b{o.x + e1.x, o.y + e1.y, o.z + e1.z};
  const TouchCorner c{b.x + e2.x, b.y + e2.y, b.z + e2.z};
  const TouchCorner d{o.x + e2.x, o.y + e2.y, o.z + e2.z};
  out->push_back({{o, b, c}, attribute, {}});
  out->push_back({{o, c, d}, attribute, {}});
}

// A linear congruential generator with a fixed start, so every run builds the same walls, heights
// and moves. The order of the draws is part of the layout: one more draw in BuildField shifts
// everything drawn after it.
struct Random {
  uint32_t state = 12345;
  float Unit() {
    // The product wraps modulo 2^32, which is defined for unsigned types. The low 8 bits, the
    // least random ones of such a generator, are dropped; the 24 that stay fit a float exactly, so
    // the result is at least 0 and below 1.
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
};

// The body of the root task. The scene's functions are only handed the task as an argument, so it
// has nothing to do.
void Idle(CTask*) {}

// Jobs that keep the job pool's queue full until released, so that the
// scene's job runs inline on the frame's thread.
class PoolFiller {
 public:
  // Submits held jobs until the pool refuses one, which is the proof that it is full. It fails
  // when the very first job is refused, as then none is held, and also when all kJobRingSize are
  // accepted, as then no refusal was seen.
  bool Fill() {
    CreateJobThreads();
    for (int i = 0; i < kJobRingSize; ++i) {
      const int handle = JobSubmit(1, &Hold, this, "bench filler");
      if (handle < 0) return !handles_.empty();
      handles_.push_back(handle);
    }
    return false;
  }
  ~PoolFiller() { Release(); }
  // Lets the jobs end and waits for them; before the job threads stop.
  void Release() {
    {
      // The flag changes under the lock, so a job that has just found it false and is about to
      // sleep cannot miss the wake-up. The lock is given up before the notify, so that the woken
      // jobs can take it.
      const std::lock_guard<std::mutex> hold(lock_);
      released_ = true;
    }
    released_cv_.notify_all();
    // The jobs use this object's lock and condition, so each has to be over before the object
    // goes. Clearing the handles makes a second call harmless: ~StageFrame calls Release first and
    // the filler's own destructor calls it again.
    for (int h : handles_) JobPoll(h, nullptr, -1);
    handles_.clear();
  }

 private:
  static int32_t Hold(void* argument) {
    auto* self = static_cast<PoolFiller*>(argument);
    std::unique_lock<std::mutex> hold(self->lock_);
    // The predicate covers spurious wake-ups, and a job that only starts after the release returns
    // at once.
    self->released_cv_.wait(hold, [self] { return self->released_; });
    return 0;
  }
  std::mutex lock_;
  std::condition_variable released_cv_;
  bool released_ = false;
  std::vector<int> handles_;
};

// Owns the fixture's parts and fills the global stage world with them. Build has to succeed before
// any frame or share is run; the destructor takes down a whole world or a partly built one. The
// world holds addresses of members, so the object must stay where it was built.
class StageFrame {
 public:
  // Stops at the first step that fails, with the reason in error, and leaves the clean-up to the
  // destructor. The arena comes first and the adapter is set before SystemInit, which starts the
  // device on it.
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
    // List 0 gets an attack list as well, because Collision runs the attack checks on it.
    GetCastList(0)->CreateWithAttackList(128, 64);
    GetCastList(1)->Create(128, nullptr, 0);
    TaskResetAll();
    task_ = TaskCreateRoot(&Idle);
    if (task_ == nullptr) return Fail(error, "no task record");
    // The pool has to be full before the first StartJobs, or the party's job could go to another
    // thread and its time would be lost to the measurement.
    if (!filler_.Fill()) return Fail(error, "the job pool did not fill");
    if (!BuildField(error) || !BuildEnemies(error) || !BuildParty() || !BuildItems() ||
        !BuildEffects(error) || !BuildModelEffects(error)) {
      return false;
    }
    ActionScene::ResetState();
    ActionScene::SetMainStep(ActionScene::kMainPlay);
    ActionScene::SetGameState(kPlayState);
    ActionScene::StartJobs();
    // A trial start and finish show that the filler works. A negative handle means that the pool
    // took no job and the work ran inline; it is read before FinishJobs, while it still holds what
    // StartJobs left there.
    const bool inline_job = World().party_job < 0;
    ActionScene::FinishJobs();
    if (!inline_job) return Fail(error, "the party's job went to the job pool");
    return true;
  }

  // Also runs after a Build that failed halfway, hence the null tests. Users go before what they
  // use: the held jobs first, the enemies before the package they were spawned from, the objects
  // before the game memory, and the arena last of all. The adapter is a member, so it still exists
  // while SystemTerm runs.
  ~StageFrame() {
    filler_.Release();
    ActionScene::ResetState();
    World().camera_manager.Release();
    GetEff3DCtrl()->Release();
    GetFx3Ctrl()->Shutdown();
    rig_.reset();
    for (auto& c : party_) c->Release();
    party_.clear();
    World().enemies.Release();
    World().items.Release();
    if (resource_ != nullptr) resource_->cat.Release();
    GetCastList(0)->Release();
    GetCastList(1)->Release();
    World().field.Release();
    GetTouchPolyStore()->Release();
    if (task_ != nullptr) TaskKill(task_);
    TaskResetAll();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    SystemTerm();
    SetGfxAdapter(nullptr);
    FreeMemoryArena();
  }

  // One whole frame through the scene on this thread: the jobs, the game
  // state's update, the late update and the three draw callbacks, with the
  // party's two characters stepped beside them. With no party member in the
  // scene's party the play state ends the stage at once; it is set again
  // for the next frame.
  void Frame() {
    StageWorld& w = World();
    ActionScene::StartJobs();
    ActionScene::FinishJobs();
    if (w.update_handler != nullptr) w.update_handler(task_);
    StepParty();
    ActionScene::LateUpdate(task_);
    ActionScene::PreDraw(task_);
    ActionScene::Draw(task_);
    ActionScene::PostDraw(task_);
    FxResetFrameStats();
    if (w.state != kPlayState) {
      ActionScene::SetGameState(kPlayState);
      // BM_StageFrame reports this count per iteration: 1 means that the play state ended in every
      // frame.
      ++state_resets_;
    }
    // The enemies wound one another; their health is kept full so that
    // every frame has all 44 in play.
    for (int i = 0; i < EnemyManager::kSlots; ++i) {
      CEnemy& e = w.enemies.Slot(i);
      if (e.GetCharacter() == nullptr || !e.IsActive()) continue;
      CCharacter* c = e.GetCharacter();
      if (c->GetHp() < c->GetMaxHp()) c->SetHp(c->GetMaxHp());
    }
  }

  // The shares, each over the same world: the enemies' passes of the frame,
  // the party's steps, the characters' moves against the field with the
  // frame's cast checks, and the effects' update and draws (the effect
  // instances and the model effects).
  void Enemies() {
    // The order follows the data: every slot is animated before the skeletons are updated and
    // finished, and the update comes last. Health is not refilled here as it is in Frame, so the
    // enemies_in_play counter tells how many were still unfinished when the run ended.
    EnemyManager& enemies = World().enemies;
    const float motion_dt = GetScaledFrameTime60() * GetStageTimeScale();
    for (int i = 0; i < EnemyManager::kSlots; ++i) enemies.AnimateSlot(i, motion_dt);
    enemies.UpdateSkeletons();
    enemies.FinishSkeletons();
    enemies.Update(GetScaledFrameTime());
  }

  void StepParty() {
    const float dt = kFrameTime;
    // Motion comes before the skeleton that is posed from it, and the step, post-update and late
    // update follow for the same character before the next one starts.
    for (auto& c : party_) {
      c->UpdateMotion(dt);
      c->UpdateSkeleton();
      c->Step(dt);
      c->PostUpdate();
      c->LateUpdate();
    }
  }

  void Collision() {
    Float4 position;
    for (int i = 0; i < EnemyManager::kSlots + kParty; ++i) {
      const SweepQuery& move =
          moves_[static_cast<size_t>((frame_ * 7 + i) % static_cast<int>(moves_.size()))];
      benchmark::DoNotOptimize(ResolveCharacterCollision(&World().field, &move, &position, nullptr, nullptr,
                                                         0, nullptr, true, false));
      // The height is asked for at the move's intended end, not at the resolved position, so this
      // query's work does not depend on the one before.
      benchmark::DoNotOptimize(World().field.GetGroundHeight(move.vEnd, nullptr, true));
    }
    CCastCtrl* list0 = GetCastList(0);
    list0->CheckOverlaps();
    list0->RestorePositions();
    list0->CheckAttacks();
    ++frame_;
  }

  void Effects() {
    // Used without a null test, because Build fails when there is no current camera.
    CCamera* camera = World().camera_manager.GetCurrentCamera();
    GetEff3DCtrl()->UpdateAll(GetScaledFrameTime());
    GetEff3DCtrl()->PostUpdateAll();
    GetEff3DCtrl()->SetCamera(camera);
    GetFx3Ctrl()->Update(camera);
    GetFx3Ctrl()->PrepareFrame(true);
    GetEff3DCtrl()->DrawAll();
    GetEff3DCtrl()->DrawAllSecond();
    GetFx3Ctrl()->DrawMain();
    GetFx3Ctrl()->DrawSecond();
    // Clears the frame's statistics as Frame does, so that they do not pile up over the
    // iterations.
    FxResetFrameStats();
  }

  int Items() { return World().items.GetCount(); }
  int StateResets() const { return state_resets_; }
  int EnemiesInPlay() const { return World().enemies.CountUnfinished(); }
  int EffectInstances() const { return EffMgrDrawCount(); }
  int ModelEffects() const { return GetEff3DCtrl()->GetCount(); }

 private:
  // Answers false so that a build step can set the reason and leave in one statement.
  static bool Fail(std::string* error, const char* why) {
    *error = why;
    return false;
  }
  static StageWorld& World() { return GetStageWorld(); }

  // Makes two polygon chunks on the same cells, one of ground and one of walls, then the height
  // grid and the moves that Collision replays. Each chunk has two triangles per cell: 48 x 48 x 2
  // = 4608.
  bool BuildField(std::string* error) {
    if (!GetTouchPolyStore()->Create(32)) return Fail(error, "no touch polygon store");
    Random random;
    TouchChunkPlan ground, walls;
    ground.origin_x = ground.origin_z = kOrigin;
    ground.columns = ground.rows = kCells;
    ground.cell_width_x = ground.cell_width_z = kCell;
    // Copied before any polygon is added, so the walls take over only the ground's origin and cell
    // layout.
    walls = ground;
    for (int row = 0; row < kCells; ++row) {
      for (int col = 0; col < kCells; ++col) {
        const float x = kOrigin + col * kCell, z = kOrigin + row * kCell;
        Quad(&ground.polygons, {x, 0, z}, {0, 0, kCell}, {kCell, 0, 0}, kHitGround);
        const float angle = random.Range(0, 6.283f), length = random.Range(20, 45);
        // One upright wall per cell, from y = -50 to 200, so it crosses the ground and the moves
        // at height 20. Its start lies 10 to 50 into the cell and it is at most 45 long, so it can
        // reach 35 into the neighbour on the low side but ends by 95 on the high side.
        Quad(&walls.polygons, {x + random.Range(10, 50), -50, z + random.Range(10, 50)},
             {std::cos(angle) * length, 0, std::sin(angle) * length}, {0, 250, 0}, kHitWall);
      }
    }
    model_.SetTouchChunkIndex(kTouchWalls, AddChunk(walls));
    model_.SetTouchChunkIndex(kTouchGround, AddChunk(ground));
    qv::test::GroundGridPlan plan;
    plan.min_x = plan.min_z = kOrigin;
    plan.layer_height = 500.0f;
    // Heights belong to the cells' corners, not the cells, so there is one more than kCells each
    // way: 49 x 49 = 2401. The cast drops the fraction, which leaves whole values from 0 to 39.
    qv::test::GroundLayerPlan layer{kOrigin, kOrigin, kCells + 1, kCells + 1, {}, {}};
    for (int i = 0; i < (kCells + 1) * (kCells + 1); ++i) {
      layer.heights.push_back(static_cast<uint16_t>(random.Range(0, 40)));
      layer.attributes.push_back(1);
    }
    plan.layers.push_back(layer);
    bytes_.push_back(qv::test::BuildGroundGrid(plan));
    if (!grid_.Load(bytes_.back().data(), bytes_.back().size())) return Fail(error, "the ground grid");
    CFieldCtrl& field = World().field;
    field.Init();
    field.SetFieldModels(&model_, 1);
    field.SetGroundGrid(&grid_);
    for (int i = 0; i < 256; ++i) {
      // Starts keep 200 from the field's edges, between -2200 and 2200, and a move is only 30
      // long, so each one ends over the field too.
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
    // The bytes are stored before their address is handed out. When bytes_ grows, its inner
    // vectors are moved and keep their buffers, so addresses given out earlier still hold.
    bytes_.push_back(qv::test::BuildTouchChunk(plan));
    return GetTouchPolyStore()->AddChunk(bytes_.back().data(), bytes_.back().size());
  }

  bool BuildEnemies(std::string* error) {
    for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
      GetGameMem()->ReserveArea(kEnemyArea, kind, 1 << 20, 16);
    }
    // All the enemies share this one loaded package; each spawn record points to it.
    resource_ = std::make_unique<CharaResourceSlot>();
    if (!qv::test::LoadCharaPackageFiles(&resource_->cat, GetGameMem()->FindArea(kEnemyArea),
                                         qv::test::BuildCharaPackage(EnemyPlan()), error, 6,
                                         /*build_objects=*/false)) {
      return false;
    }
    EnemyManager& enemies = World().enemies;
    enemies.Reset();
    enemies.SetStageValue(&World().field);
    enemies.AllocateMemory(EnemyManager::kSlots, 0);
    for (int i = 0; i < EnemyManager::kSlots; ++i) {
      EnemySpawnRecord r;
      r.character_id = kEnemyId;
      r.resource = resource_.get();
      // Rows of eleven, 150 apart: slot 43 is in column 10 of row 3, at x = 1500, z = 450.
      r.position = {static_cast<float>(i % 11) * 150.0f, 0.0f, static_cast<float>(i / 11) * 150.0f, 1.0f};
      if (enemies.Spawn(&r) == nullptr) return Fail(error, "an enemy did not spawn");
    }
    return true;
  }

  // A few medals resting on the ground among the enemies.
  bool BuildItems() {
    CItemCtrl& items = World().items;
    items.Init();
    items.Build(ItemBuildRecord{});
    for (int i = 0; i < kItems; ++i) {
      // The medals lie in a row 300 in front of the enemies' first row at z = 0, from x = 0 to
      // 840.
      const Float4 at{static_cast<float>(i) * 120.0f, 0.0f, -300.0f, 1.0f};
      items.Spawn(kItemKindMedal, at, true, false, false, false, nullptr, 0);
    }
    return true;
  }

  // Cannot fail; it answers a bool only to fit Build's chain of tests. The characters are kept in
  // party_ and not put into the scene's party, so only StepParty moves them.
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
    // The rig has to exist first, since the controller is started on its info and its arena. One
    // effect is then registered under id 1 with room for an instance in every slot.
    if (!GetFx3Ctrl()->InitWith(rig_->Info(), rig_->Arena1()) ||
        rig_->Register(1, "FX_EFF_1", SmallEffect(), kEffMgrSlotCount) != kEffMgrSlotCount) {
      return Fail(error, "the effect manager did not start");
    }
    for (int i = 0; i < kEffMgrSlotCount; ++i) {
      EffectPlacement p;
      p.effect_id = 1;
      // Rows of 64, 20 apart: the last of 2048 instances is in column 63 of row 31, at x = 1260, z
      // = 620.
      p.position[0] = static_cast<float>(i % 64) * 20.0f;
      p.position[2] = static_cast<float>(i / 64) * 20.0f;
      EffMgrPlay(p);
    }
    // One update brings the instances to the point where they count as drawn. The check after it
    // also stands in for the unread results of EffMgrPlay.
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
      // The id in the text is the one the spawn below asks for: 0, 10, 20 and so on. Both loops
      // must keep the same step of 10.
      m.text = qv::test::ModelEffectText(10 * i, i < 2);
      m.motions = {qv::test::ModelEffectMotion(60, 0.5f)};
      plan.models.push_back(m);
    }
    // Kept in a member, so the file's bytes outlive this function along with the table loaded from
    // them.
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
    // The scene's fixed camera over the enemies and the effect instances.
    CameraManager& cameras = World().camera_manager;
    cameras.Create();
    cameras.SetField(&World().field);
    const Float4 target{600.0f, 0.0f, 300.0f, 1.0f};
    const Float4 eye{600.0f, 500.0f, 1500.0f, 1.0f};
    if (!cameras.StartFixed(false, &target, &eye) || cameras.GetCurrentCamera() == nullptr) {
      return Fail(error, "no scene camera");
    }
    cameras.Update();
    return true;
  }

  qv::gfx::NullAdapter adapter_;
  std::vector<std::vector<uint8_t>> bytes_;
  // World().field is given the addresses of model_ and grid_. The destructor's body releases the
  // field before these members go.
  CField model_;
  GroundGrid grid_;
  std::vector<SweepQuery> moves_;
  std::unique_ptr<CharaResourceSlot> resource_;
  std::vector<std::unique_ptr<CCharacter>> party_;
  std::unique_ptr<qv::test::EffMgrRig> rig_;
  std::vector<uint8_t> file_;
  int frame_ = 0;
  int state_resets_ = 0;
  CTask* task_ = nullptr;
  PoolFiller filler_;
};

// The world is built once, before the first benchmark, and shared.
StageFrame* g_stage = nullptr;

// SkipWithError marks the run but does not leave the benchmark's function, so every caller tests
// g_stage again and returns by itself.
void Settle(benchmark::State& state) {
  if (g_stage == nullptr) state.SkipWithError("the stage was not built");
}

// Reads g_stage without a test, so it may only be called after the caller's own. The counts are
// taken after the loop and show whether the load was still complete at the end.
void Report(benchmark::State& state) {
  state.counters["enemies_in_play"] = g_stage->EnemiesInPlay();
  state.counters["effect_instances"] = g_stage->EffectInstances();
  state.counters["model_effects"] = g_stage->ModelEffects();
  state.counters["items"] = g_stage->Items();
}

void BM_StageFrame(benchmark::State& state) {
  Settle(state);
  if (g_stage == nullptr) return;
  // The count already holds the frames run in main and those of earlier runs of this benchmark, so
  // only the difference belongs to this run.
  const int resets = g_stage->StateResets();
  for (auto _ : state) g_stage->Frame();
  Report(state);
  state.counters["play_state_set_again"] =
      static_cast<double>(g_stage->StateResets() - resets) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);

void BM_StageShareEnemies(benchmark::State& state) {
  Settle(state);
  if (g_stage == nullptr) return;
  for (auto _ : state) g_stage->Enemies();
  Report(state);
}
BENCHMARK(BM_StageShareEnemies)->Unit(benchmark::kMicrosecond);

void BM_StageShareParty(benchmark::State& state) {
  Settle(state);
  if (g_stage == nullptr) return;
  for (auto _ : state) g_stage->StepParty();
}
BENCHMARK(BM_StageShareParty)->Unit(benchmark::kMicrosecond);

void BM_StageShareCollision(benchmark::State& state) {
  Settle(state);
  if (g_stage == nullptr) return;
  for (auto _ : state) g_stage->Collision();
}
BENCHMARK(BM_StageShareCollision)->Unit(benchmark::kMicrosecond);

void BM_StageShareEffects(benchmark::State& state) {
  Settle(state);
  if (g_stage == nullptr) return;
  for (auto _ : state) g_stage->Effects();
  Report(state);
}
BENCHMARK(BM_StageShareEffects)->Unit(benchmark::kMicrosecond);

}  // namespace

// Has its own main so that the costly world is built once, outside every timed run. When the build
// fails, the benchmarks still run and each reports itself as skipped, and the exit status is 1.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int status = 0;
  {
    const auto stage = std::make_unique<StageFrame>();
    std::string error;
    if (stage->Build(&error)) {
      for (int i = 0; i < 30; ++i) stage->Frame();  // settle the first frames' work
      g_stage = stage.get();
    } else {
      std::fprintf(stderr, "stage_frame_bench: %s\n", error.c_str());
      status = 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    // Cleared before the block ends and destroys the stage, so that the pointer never outlives it.
    g_stage = nullptr;
  }
  benchmark::Shutdown();
  return status;
}
