// One model instance's per-frame update: UpdateMotion, UpdateSkeleton and
// EndFrame of a 64-bone chain cross-fading two motions on track 0. Built
// with -DQV_BUILD_BENCHMARKS=ON (and the tests, for the fixture writers);
// not run by the tests.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "cast/model_instance.h"
#include "graphics/model/rmd.h"
#include "graphics/model/rmo.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

constexpr int kBones = 64;
constexpr int16_t kFrames = 60;

std::string BoneName(int i) { return "bone" + std::to_string(i); }

// The writer's skinned box on a chain of 64 bones, each 0.1 along x from
// its parent; the box stays skinned to the first two.
qv::test::RmdPlan ChainPlan() {
  qv::test::RmdPlan plan = qv::test::SkinnedBoxPlan();
  plan.bones.clear();
  for (int i = 0; i < kBones; ++i) {
    qv::test::RmdBonePlan bone;
    bone.name = BoneName(i);
    bone.offset[0] = i == 0 ? -1.0f : 0.1f;
    bone.parent = i - 1;
    plan.bones.push_back(bone);
  }
  return plan;
}

// Every bone of the chain keyed every 5 frames in translation and rotation
// (compact keys), a different swing per motion.
qv::test::MotionPlan ChainMotion(float swing) {
  qv::test::MotionPlan plan;
  plan.frameCount = kFrames;
  for (int i = 0; i < kBones; ++i) {
    qv::test::MotionTrackPlan track;
    track.name = HashName(BoneName(i).c_str());
    for (int t = 0; t <= kFrames; t += 5) {
      const float phase = static_cast<float>(t + i) * 0.2f;
      const auto time = static_cast<uint16_t>(t);
      track.channels[0].push_back({time, 1.0f + std::sin(phase)});
      track.channels[3].push_back({time, swing * std::sin(phase)});
      track.channels[5].push_back({time, swing * std::cos(phase)});
    }
    plan.tracks.push_back(track);
  }
  return plan;
}

// Arg 0: the model flag (0 whole frames, 1 frames interpolated).
void BM_ModelInstanceCrossFade(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no arena");
    return;
  }
  {
    std::vector<uint8_t> model_block = qv::test::BuildRmd(ChainPlan());
    std::vector<uint8_t> walk_block = qv::test::MotionBytes(ChainMotion(4000.0f));
    std::vector<uint8_t> run_block = qv::test::MotionBytes(ChainMotion(-6000.0f));
    CRmd model;
    CRmo walk, run;
    ModelInstance instance;
    if (model.MakeFromMemory(model_block.data(), model_block.size(), 0, 1) != 0 ||
        walk.MakeFromMemory(walk_block.data(), walk_block.size()) != 0 ||
        run.MakeFromMemory(run_block.data(), run_block.size()) != 0) {
      state.SkipWithError("fixture not built");
    } else if (model.GetBoneCount() != kBones || walk.GetJointCount() != kBones) {
      state.SkipWithError("fixture has the wrong bone count");
    } else {
      instance.Create(&model, nullptr, 0, false, nullptr, nullptr, 0);
      instance.SetModelFlag(static_cast<uint8_t>(state.range(0)));
      instance.SetMotion(&walk, true, 0);
      instance.UpdateMotion(0.0f);
      // A fade that cannot end during the run.
      instance.SetBlendFrames(1e9f, 0);
      instance.SetMotion(&run, true, 0);
      // The motions must reach the end of the chain, or there is nothing
      // to measure: at rest it is at x = -1 + 63 x 0.1.
      instance.UpdateMotion(0.5f);
      instance.UpdateSkeleton(nullptr);
      Float4 end{};
      if (!instance.GetBonePosition(kBones - 1, &end) || std::fabs(end.x - 5.3f) < 0.01f) {
        state.SkipWithError("the motions do not pose the chain");
      }
      for (auto _ : state) {
        instance.UpdateMotion(0.5f);
        instance.UpdateSkeleton(nullptr);
        instance.EndFrame();
        benchmark::DoNotOptimize(instance.GetFinalMatrices());
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * kBones);
      instance.Release();
    }
    run.Release();
    walk.Release();
    model.Release();
  }
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_ModelInstanceCrossFade)->ArgName("interpolate")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
