// One frame of a face playing clips: the idle motion, two looping clips
// sampled and cross-faded (a transition in progress on every frame), the
// pose, the keyed parameters with their fades, the variants and the idle
// settings written into a face of 32 layers. Loading and preparation run
// once outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "face2d/runtime/anim/face_clip.h"
#include "face2d/runtime/model/face_clip_file.h"
#include "face_bench_port.h"
#include "support/face_clip_writer.h"
#include "support/face_model_writer.h"

namespace {

constexpr int32_t kLayers = 32;

FaceClip* BenchClip(float angle) {
  qv::test::FaceClipPlan plan = qv::test::SampleClipPlan(60);
  plan.layers = kLayers;
  plan.params = 35;
  plan.loop_first = 10;
  plan.loop_end = 50;
  for (auto& key : plan.keys) {
    key.head_angles[1] = angle;
    key.layers.assign(kLayers, 0.3f);
    key.params.assign(35, 0.5f);
    key.keep_head = key.keep_gaze = key.keep_closure = key.keep_layers = 0.5f;
  }
  const std::vector<uint8_t> bytes = qv::test::BuildFaceClip(plan);
  return FaceLoadClip(bytes.data(), bytes.size());
}

void BM_FaceAnimateFrameInTransition(benchmark::State& state) {
  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.layers.resize(kLayers);
  plan.motions.resize(kLayers, plan.motions[0]);
  for (auto& mask : plan.masks) mask.resize(kLayers, 0);
  FaceContext* face = qv::bench::StartBenchFace(plan);
  FaceClip* a = BenchClip(5);
  FaceClip* b = BenchClip(-5);
  if (face == nullptr || a == nullptr || b == nullptr) {
    FaceFreeClip(a);
    FaceFreeClip(b);
    qv::bench::StopBenchFace(face);
    state.SkipWithError("the face or a clip did not load");
    return;
  }
  uint32_t t = 1000;
  FaceStartClip(face, a, t, 0, 1);
  FaceAnimateFrame(face, t, nullptr);
  FaceAnimateFrame(face, ++t, nullptr);
  FaceStartClip(face, b, t, 1 << 30, 1);
  FaceClipOutputs out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FaceAnimateFrame(face, ++t, &out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  face->clips = FaceClipDriver{};
  FaceFreeClip(a);
  FaceFreeClip(b);
  qv::bench::StopBenchFace(face);
}
BENCHMARK(BM_FaceAnimateFrameInTransition);

}  // namespace
