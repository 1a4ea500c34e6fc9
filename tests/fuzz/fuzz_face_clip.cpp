// Face clip files over arbitrary bytes: the measure and the loader on an
// exact-size copy, a walk over every keyframe value the accepted clip
// holds, then the clip played on a prepared sample face for a few dozen
// frames (a looping start, a stop request, transitions to the live pose
// and back, a restart without the loop, the state and info queries) and
// freed. The memory hooks and the usage reports must balance per input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "face2d/runtime/anim/face_clip.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_clip_file.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face_fuzz_memory.h"
#include "face_fuzz_port.h"
#include "support/face_model_writer.h"

namespace {

using face_fuzz::Alloc;
using face_fuzz::Free;
using face_fuzz::g_live;
int64_t g_usage = 0;
int Usage(int32_t delta) {
  g_usage += delta;
  return 0;
}

// The writer's sample face with a variant of group 3, prepared once and
// kept for every input.
FaceContext* SampleFace() {
  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  qv::test::FacePartPlan variant;
  variant.id = 221;
  variant.tex_b = {0.1f, 0.2f, 0.3f, 0.4f};
  plan.parts.push_back(variant);
  const std::vector<uint8_t> model = qv::test::BuildFaceModel(plan);
  FaceContext* face = FaceCreate(model.data(), model.size());
  if (face == nullptr || FacePrepare(face) != 1) __builtin_trap();
  return face;
}

float Walk(const FaceClip& clip) {
  float sum = clip.frame_rate + clip.host_a + clip.host_b;
  for (int32_t k = 0; k < clip.key_count; ++k) {
    const FaceClipKey& key = clip.keys[k];
    for (int32_t i = 0; i < clip.layer_count; ++i) sum += key.layer_values[i];
    for (int32_t i = 0; i < clip.param_count; ++i) sum += key.params[i];
    sum += key.scale + key.keep_head + key.keep_gaze + key.keep_closure + key.keep_layers;
    if (key.keep_head < 0 || key.keep_head > 1 || key.keep_layers < 0 || key.keep_layers > 1)
      __builtin_trap();
  }
  if (clip.loop_first < 0 || clip.loop_last < 0 || clip.loop_first >= clip.key_count ||
      clip.loop_last >= clip.key_count) {
    __builtin_trap();
  }
  return sum;
}

void Play(FaceContext* face, FaceClip* clip, uint32_t t0) {
  face->clips = FaceClipDriver{};
  FaceClipOutputs out;
  volatile float sum = 0;
  FaceStartClip(face, clip, t0, 100, 1);
  for (int32_t frame = 0; frame < 40; ++frame) {
    const uint32_t t = t0 + static_cast<uint32_t>(frame) * 33;
    if (frame == 12) FaceStopClipLoop(face);
    if (frame == 20) FaceStartClip(face, nullptr, t, 50, 0);
    if (frame == 26) FaceStartClip(face, clip, t, 0, 0);
    if (frame == 32) FaceStartClip(face, clip, t, 200, 1);
    FaceAnimateFrame(face, t, &out);
    if (frame % 7 == 0) FaceAnimateFrame(face, t, &out);  // the same time again
    sum = sum + out.offset_x + out.scale + out.host_a + static_cast<float>(FaceGetClipState(face));
  }
  FaceAnimateFrame(face, t0 - 1, &out);
  FaceAnimateFrame(face, t0 + 0x7FFFFFFFu, &out);  // far beyond the clip
  for (int32_t selector = -1; selector <= 3; ++selector)
    sum = sum + static_cast<float>(FaceGetClipInfo(clip, selector));
  face->clips = FaceClipDriver{};
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static FaceContext* face = [] {
    FaceSetAllocator(&Alloc, &Free);
    FaceSetUsageHook(&Usage);
    face_fuzz::RegisterVertexMemoryPort();
    if (FaceInitSystem(nullptr, nullptr) != 1) __builtin_trap();
    return SampleFace();
  }();
  static uint32_t time = 1000;
  const int64_t live = g_live, usage = g_usage;
  const std::vector<uint8_t> copy(bytes, bytes + size);
  int32_t record = 0, work = 0;
  const int measured = FaceMeasureClip(copy.data(), copy.size(), &record, &work);
  FaceClip* clip = FaceLoadClip(copy.data(), copy.size());
  if ((clip != nullptr) != (measured == 1)) __builtin_trap();
  if (clip != nullptr) {
    volatile float sum = Walk(*clip);
    (void)sum;
    time += 10000;
    Play(face, clip, time);
    if (FaceFreeClip(clip) != 1) __builtin_trap();
  }
  FaceGetLastError();
  if (g_live != live || g_usage != usage) __builtin_trap();
  return 0;
}
