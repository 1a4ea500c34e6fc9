// The per-frame matrices of 16 playable characters, each with a body of
// 24 bones, a head, a weapon part and four accessories on body bones: the
// head and part matrices with the rim direction (run at the end of every
// post-update and late update), and the bone world matrices the attacks
// and effects ask for, one per entry. Built with -DQV_BUILD_BENCHMARKS=ON;
// not run by the tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/playable/playable_character.h"
#include "graphics/model/rmd.h"
#include "support/rmd_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

constexpr int kCharacters = 16;
constexpr int kBodyBones = 24;

qv::test::RmdPlan BodyPlan() {
  qv::test::RmdPlan plan = qv::test::TexturedQuadPlan();
  for (int b = 0; b < kBodyBones; ++b) {
    const std::string name = b == 1 ? "head" : "bone" + std::to_string(b);
    plan.bones.push_back({name, {0, static_cast<float>(b), 0}, b - 1});
  }
  qv::test::SkinQuadPlan(&plan, false);
  return plan;
}

struct Cast {
  std::vector<uint8_t> body_block = qv::test::BuildRmd(BodyPlan());
  std::vector<uint8_t> part_block = qv::test::BuildRmd(qv::test::TexturedQuadPlan());
  CRmd body, part;
  std::vector<std::unique_ptr<CPlayableCharacter>> characters;

  bool Build() {
    if (body.MakeFromMemory(body_block.data(), body_block.size(), 0, 1) != 0 ||
        part.MakeFromMemory(part_block.data(), part_block.size(), 0, 1) != 0) {
      return false;
    }
    for (int i = 0; i < kCharacters; ++i) {
      auto c = std::make_unique<CPlayableCharacter>();
      c->Reset();
      int counts[CCharacter::kPartSlots] = {0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0};
      c->SetupModels(CCharacter::kPartSlots, nullptr, 0, counts);
      for (int e = 0; e < CCharacter::kPartSlots; ++e) {
        if (counts[e] == 0) continue;
        CastModelParams params;
        params.Init();
        params.entry = e;
        params.model = e == 2 ? &body : &part;
        c->LoadModel(params);
      }
      c->GetModel(2)->UpdateSkeleton(nullptr);
      for (int k = 0; k < 4; ++k) {
        AccessoryPartRecord& r = c->accessoryParts[k];
        r = {};
        r.iPartSlot = 7 + k;
        r.uBoneKey = HashName(("bone" + std::to_string(3 + 5 * k)).c_str());
        r.fRotation[1] = 0.3f * static_cast<float>(k);
        r.fScale[0] = r.fScale[1] = r.fScale[2] = 1.0f;
        r.fOffset[0] = 2.0f;
      }
      c->partTable.iRecordCount = 1;
      c->partTable.records[0] = c->accessoryParts[0];
      c->partTable.records[0].iPartSlot = 5;
      Matrix44 world;
      SetTranslationMatrix(&world, static_cast<float>(i), 0, 0);
      c->SetWorldMatrix(world);
      characters.push_back(std::move(c));
    }
    return true;
  }

  ~Cast() {
    for (auto& c : characters) c->Release();
    body.Release();
    part.Release();
  }
};

// Runs one frame's work over the cast for every iteration, on an arena and
// memory map of its own.
template <class Frame>
void RunOverCast(benchmark::State& state, Frame frame) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no arena");
    return;
  }
  {
    Cast cast;
    if (!cast.Build()) {
      state.SkipWithError("fixture not built");
    } else {
      for (auto _ : state) frame(cast);
      state.SetItemsProcessed(state.iterations() * kCharacters);
    }
  }
  TermMemoryMap();
  FreeMemoryArena();
}

void BM_PlayablePartMatrices(benchmark::State& state) {
  RunOverCast(state, [](Cast& cast) {
    for (auto& c : cast.characters) c->UpdatePartMatrices();
    benchmark::DoNotOptimize(cast.characters[0]->mPartMatrixB[3]);
  });
}
BENCHMARK(BM_PlayablePartMatrices);

void BM_PlayableBoneWorldMatrices(benchmark::State& state) {
  Matrix44 out;
  RunOverCast(state, [&out](Cast& cast) {
    for (auto& c : cast.characters) {
      for (int entry : {1, 2, 5, 7}) c->GetBoneWorldMatrix(&out, entry, 0);
      benchmark::DoNotOptimize(out);
    }
  });
}
BENCHMARK(BM_PlayableBoneWorldMatrices);

}  // namespace
