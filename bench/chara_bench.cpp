// One frame of walking for 16 characters against the tests' field (four
// walls, a ceiling and a rolling ground height function): each character
// calls MoveAgainstField once from a fixed start, so every iteration does
// the same sweeps. Full sweeps and the coarse sweeps of a character far
// from the camera are measured separately. The field's own queries are
// cheap here, so this measures the solver's work.
//
// And the whole frame of 16 appeared characters with motion sets, attack
// data and the field: step, motion, skeleton, the position restored
// against the field, post-update and late update, a third of them walking,
// a third attacking and a third taking hits, the camera following the
// first. Measured whole, and without the model instances' motion and
// skeleton passes (the character's own code). Built with
// -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "chara/camera_services.h"
#include "chara/chara_brain.h"
#include "chara/character/character.h"
#include "chara/data/chara_data.h"
#include "graphics/camera.h"
#include "graphics/model/rmd.h"
#include "graphics/model/rmo.h"
#include "support/chara_package_writer.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"
#include "support/test_field.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

constexpr int kCharacters = 16;

CCamera* g_camera = nullptr;

// Each character's camera manager pointer is the character itself, so
// every character is the one its camera follows.
CCharacter* FollowedBy(const CameraManager* manager) {
  return reinterpret_cast<CCharacter*>(const_cast<CameraManager*>(manager));
}
CCamera* Current(const CameraManager*, int*, bool*) { return g_camera; }

void BM_MoveAgainstField(benchmark::State& state) {
  const bool coarse = state.range(0) != 0;
  qv::test::TestField& field = qv::test::InstallTestField();
  field.walls = {{0, 1000.0f, -1.0f}, {0, -1000.0f, 1.0f}, {2, 1000.0f, -1.0f}, {2, -1000.0f, 1.0f}};
  field.ceilings = {qv::test::TestPlate{400.0f}};
  field.ground = [](float x, float z) { return 10.0f * std::sin(x * 0.01f) * std::cos(z * 0.01f); };

  CCamera camera;
  const Float4 eye{0, 200, coarse ? -5000.0f : -300.0f, 0};
  camera.SetEye(&eye);
  g_camera = &camera;
  CharaCameraServices cameras{};
  cameras.followed_character = &FollowedBy;
  cameras.current_camera = &Current;
  SetCharaCameraServices(&cameras);

  std::vector<std::unique_ptr<CCharacter>> characters;
  std::vector<Float4> starts, targets;
  for (int i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<CCharacter>();
    c->SetRadius(50.0f);
    c->SetHeight(160.0f);
    c->SetScale({1, 1, 1, 1});
    c->iMode = 1;
    c->bVisible = 1;
    c->fStepTime = 1.0f;
    c->pFieldCtrl = qv::test::TestFieldCtrl();
    c->pCamera = reinterpret_cast<CameraManager*>(c.get());
    // Half of them walk diagonally into a wall and slide.
    const float a = 6.2831853f * i / kCharacters;
    const float r = i % 2 == 0 ? 930.0f : 400.0f;
    const Float4 start{r * std::sin(a), 0, r * std::cos(a), 0};
    starts.push_back({start.x, field.ground(start.x, start.z), start.z, 0});
    targets.push_back({start.x + 12.0f * std::sin(a + 0.7f), starts.back().y - 1.0f,
                       start.z + 12.0f * std::cos(a + 0.7f), 0});
    characters.push_back(std::move(c));
  }
  for (auto _ : state) {
    for (int i = 0; i < kCharacters; ++i) {
      Float4 start = starts[i];
      characters[i]->SetPosition(start);
      Float4 target = targets[i];
      characters[i]->MoveAgainstField(target);
    }
    benchmark::ClobberMemory();
  }
  SetCharaCameraServices(nullptr);
  SetCharaStageServices(nullptr);
}
BENCHMARK(BM_MoveAgainstField)->Arg(0)->Arg(1)->ArgName("coarse");

// ------------------------------------------------------- the whole frame

constexpr int kIdleMotion = 0;
constexpr int kWalkMotion = 3;
constexpr int kAttackMotion = 20;
constexpr int32_t kUnset = std::bit_cast<int32_t>(-2.0f);

CCharacter* g_followed = nullptr;
CCharacter* FollowedFirst(const CameraManager*) { return g_followed; }

// Holds one direction as the move input every step.
class HoldDirection final : public CharaBrain {
 public:
  explicit HoldDirection(const Float4& direction) : direction_(direction) {}
  void Update(float) override { owner_->Move(direction_); }
  void SetOwner(CCharacter* owner) override { owner_ = owner; }

 private:
  Float4 direction_;
  CCharacter* owner_ = nullptr;
};

// The data the characters share: the body model, a 30-frame motion that
// moves a bone, the motion set and the attack data, each read as the
// package loader reads it.
struct SharedData {
  std::vector<uint8_t> model_block = qv::test::BuildRmd(qv::test::SkinnedBoxPlan());
  std::vector<uint8_t> motion_block;
  std::vector<uint8_t> set_bytes;
  std::vector<uint8_t> attack_bytes;
  CRmd model;
  CRmo motion;
  std::unique_ptr<AttackTable> table = std::make_unique<AttackTable>();
  std::unique_ptr<AttackData> attacks = std::make_unique<AttackData>();

  bool Build() {
    // Bone "tip" swings along x, keyed every 10 of 30 frames.
    qv::test::MotionTrackPlan tip;
    tip.name = HashName("tip");
    for (uint16_t f = 0; f <= 30; f += 10) tip.channels[0].push_back({f, std::sin(0.2f * f)});
    qv::test::MotionPlan plan;
    plan.floatKeys = true;
    plan.frameCount = 30;
    plan.tracks = {tip};
    motion_block = qv::test::MotionBytes(plan);

    qv::test::MotionSetPlan set;
    std::vector<int> ids = {kIdleMotion, kWalkMotion, kAttackMotion};
    for (int id = 39; id <= 60; ++id) ids.push_back(id);  // the hit reactions
    for (const int id : ids) {
      qv::test::MotionRowPlan row;
      row.groups[0] = 0;
      row.loop_start = -1.0f;
      set.rows[id] = row;
    }
    qv::test::TimelinePlan timeline;
    timeline.arrays[7].records = {{0, std::bit_cast<int32_t>(1.2f), 4, 8}};
    timeline.arrays[10].records = {{0, 6, 2, 1}};
    timeline.arrays[16].records = {{0, 0, 12, 14}};
    set.timelines[kAttackMotion] = timeline;
    set_bytes = qv::test::BuildMotionSetEntry(set);

    qv::test::AttackEntryPlan attack;
    attack.attacks.resize(1);
    attack.attacks[0][0].records = {{0, 0, 0, kAttackMotion, 0, kUnset, kUnset, kUnset, kUnset, kUnset}};
    attack.attacks[0][9].records = {{0, 0, 0, 4, 2, 10, std::bit_cast<int32_t>(1.5f)}};
    attack.attacks[0][10].records = {{0, 0, 0, std::bit_cast<int32_t>(1.5f), 2, 6}};
    attack.attacks[0][12].records = {{0, 0, 0, std::bit_cast<int32_t>(0.5f)}};
    attack.attacks[0][14].records = {{0, 0, 0, 2, 12, 1}};
    attack_bytes = qv::test::BuildAttackEntry(attack);

    DataCursor cursor = MakeDataCursor(attack_bytes.data(), static_cast<int64_t>(attack_bytes.size()));
    int32_t version = 0;
    return model.MakeFromMemory(model_block.data(), model_block.size(), 0, 1) == 0 &&
           motion.MakeFromMemory(motion_block.data(), motion_block.size()) == 0 &&
           CopyAndAdvance(&version, &cursor, 4) && ReadAttackTable(&cursor, table.get()) &&
           ReadAttackData(version, &cursor, attacks.get());
  }

  bool Bind(CCharacter& c) const {
    // The body in entry 2 of three.
    CastModelParams body;
    body.Init();
    body.model = const_cast<CRmd*>(&model);
    body.entry = 2;
    const int variants[3] = {0, 0, 1};
    c.SetupModels(3, nullptr, 0, variants);
    c.LoadModel(body);
    c.BindData();
    DataCursor cursor = MakeDataCursor(set_bytes.data(), static_cast<int64_t>(set_bytes.size()));
    int32_t version = 0;
    if (!CopyAndAdvance(&version, &cursor, 4) || !ReadMotionSet(version, &cursor, &c.motionSet)) return false;
    c.pModelMotions[0][0][0] = const_cast<CRmo*>(&motion);
    c.pAttackData = attacks.get();
    c.pAttackTable = table.get();
    return true;
  }

  void Release() {
    motion.Release();
    model.Release();
  }
};

void StartAttack(CCharacter& c, const AttackData& data) {
  c.pActionData = &data.records[0];
  c.StartAction(3, 0, nullptr, 0, false);
}

// Arg 0: the whole frame; 1: the model instances' motion and skeleton
// passes left out of the timing.
void BM_CharacterFrame16(benchmark::State& state) {
  const bool own_code = state.range(0) != 0;
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory arena");
    return;
  }
  GetCastList(0)->Create(64, nullptr, 0);
  GetCastList(1)->Create(64, nullptr, 0);
  ResetGameSpeed();
  qv::test::InstallTestField().ground = [](float, float) { return 0.0f; };
  CharaCameraServices cameras{};
  cameras.followed_character = &FollowedFirst;
  SetCharaCameraServices(&cameras);
  {
    SharedData shared;
    std::vector<std::unique_ptr<CCharacter>> characters;
    std::vector<std::unique_ptr<HoldDirection>> brains;
    bool ready = shared.Build();
    for (int i = 0; ready && i < kCharacters; ++i) {
      auto c = std::make_unique<CCharacter>();
      c->Reset();
      c->SetKind(i % 2);
      ready = shared.Bind(*c);
      c->fMaxHp = 1000.0f;
      c->fMoveSpeed = 24.0f;
      c->fPoiseMax = 100.0f;
      c->pFieldCtrl = qv::test::TestFieldCtrl();
      c->pCamera = reinterpret_cast<CameraManager*>(c.get());
      c->SetPosition({300.0f * static_cast<float>(i % 4), 0.0f, 300.0f * static_cast<float>(i / 4), 0.0f});
      c->Appear();
      if (i % 3 == 0) {
        brains.push_back(std::make_unique<HoldDirection>(Float4{0.0f, 0.0f, 1.0f, 0.0f}));
        c->SetBrain(brains.back().get());
      }
      characters.push_back(std::move(c));
    }
    g_followed = characters.empty() ? nullptr : characters[0].get();
    if (!ready) state.SkipWithError("the characters' data did not build");

    int frame = 0;
    int64_t in_role[3] = {};
    for (auto _ : state) {
      if (!ready) break;
      for (int i = 0; i < kCharacters; ++i) {
        CCharacter& c = *characters[i];
        if (i % 3 == 1 && c.iAction != 3) StartAttack(c, *shared.attacks);
        if (i % 3 == 2 && frame % 20 == 0) {
          // A landed hit, as the attack check leaves it for the damage phase.
          // Kept alive: the frame stays one of taking hits, not of defeat.
          c.fHp = c.fMaxHp;
          DamageRecord& hit = c.damageRecord;
          hit.bPending = 1;
          hit.iReaction = 1;
          hit.fDamage = 1.0f;
          hit.fStaggerSum = 500.0f;  // breaks the poise: a reaction plays
          hit.vKnock = {0.0f, 0.0f, -4.0f, 0.0f};
          hit.fKnockDamping = 0.8f;
          hit.fMoveScale = 1.0f;
          hit.pAttacker = characters[(i + 1) % kCharacters].get();
        }
        if (frame % 240 == 0)
          c.SetPosition({300.0f * static_cast<float>(i % 4), 0.0f, 300.0f * static_cast<float>(i / 4), 0.0f});
      }
      for (auto& c : characters) c->Step(0.5f);
      if (own_code) state.PauseTiming();
      for (auto& c : characters) {
        c->UpdateMotion(0.5f);
        c->UpdateSkeleton();
      }
      if (own_code) state.ResumeTiming();
      for (auto& c : characters) {
        c->RestorePosition();
        c->OnPositionRestored();
      }
      for (auto& c : characters) c->PostUpdate();
      for (auto& c : characters) c->LateUpdate();
      RotateCastLists();
      benchmark::ClobberMemory();
      for (int i = 0; i < kCharacters; ++i) {
        const int wanted[3] = {1, 3, 6};
        if (characters[i]->iAction == wanted[i % 3]) ++in_role[i % 3];
      }
      ++frame;
    }
    // The share of each role's character frames spent in its action: the
    // frame measures what it says.
    const char* roles[3] = {"walking", "attacking", "reacting"};
    for (int r = 0; r < 3 && frame > 0; ++r) {
      const int members = (kCharacters + 2 - r) / 3;
      state.counters[roles[r]] = static_cast<double>(in_role[r]) / (static_cast<double>(frame) * members);
    }
    for (auto& c : characters) {
      c->SetBrain(nullptr);
      c->Release();
    }
    characters.clear();
    shared.Release();
  }
  g_followed = nullptr;
  SetCharaCameraServices(nullptr);
  SetCharaStageServices(nullptr);
  GetCastList(0)->Release();
  GetCastList(1)->Release();
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_CharacterFrame16)->ArgName("own_code")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
