// One frame of a face's layer deformation: a 48 x 48 base mesh shared by
// four keyed parameters on four position slots, 16 layers all active, and
// the eye bulges on the base face. Preparation (the Gaussian falloffs)
// runs once outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "face2d/runtime/anim/face_deform.h"
#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face_bench_port.h"
#include "support/face_model_writer.h"

namespace {

// Starts from the sample face and replaces its mesh, layers and parameters, so the size of the
// deformation work is set here. Masks, mouth rows and parts are emptied.
qv::test::FaceModelPlan BenchPlan() {
  constexpr int kCells = 48;
  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.meshes[0] = qv::test::GridMeshPlan(kCells, kCells);
  // Lists every vertex under its own index: 48 x 48 cells give 49 x 49 = 2401 vertices, which fits
  // the 16-bit ids.
  for (size_t i = 0; i < plan.meshes[0].vertices.size(); ++i)
    plan.meshes[0].ids.push_back(static_cast<uint16_t>(i));
  plan.layers.assign(16, {});
  plan.motions.resize(16);
  for (size_t j = 0; j < plan.layers.size(); ++j) {
    for (int c = 0; c < 4; ++c) {
      // Centres run from (0.3, 0.3) to (0.6, 0.6), for c = 3 and j = 15, so a radius of 0.5 on
      // each axis makes all the points overlap.
      qv::test::FaceControlPointPlan& p = plan.layers[j].points[c];
      p.mask = 0xF;
      p.centre_x = 0.3f + 0.1f * c;
      p.centre_y = 0.3f + 0.02f * static_cast<float>(j);
      p.move_x = 0.01f;
      p.move_y = -0.01f;
      p.radius_x = p.radius_y = 0.5f;
    }
  }
  plan.masks.clear();
  plan.mouth_rows.clear();
  // Copied out before the list is replaced. With keys 3, 4 and 5 on mask bits 1, 2 and 3 it makes
  // four parameters.
  qv::test::FaceParamPlan base = plan.params[0];
  plan.params = {base};
  for (int32_t key = 3; key <= 5; ++key) {
    qv::test::FaceParamPlan p = base;
    p.key = key;
    p.mask_bit = key - 2;
    plan.params.push_back(p);
  }
  plan.parts.clear();
  return plan;
}

void BM_FaceDeformParameterMeshes(benchmark::State& state) {
  FaceContext* face = qv::bench::StartBenchFace(BenchPlan());
  if (face == nullptr) {
    // The failed start has already set the port and the system up, so they are taken down here
    // even without a face.
    qv::bench::StopBenchFace(nullptr);
    state.SkipWithError("the face did not prepare");
    return;
  }
  const float gaze[2] = {0.05f, 0.02f};
  FaceSetGaze(face, 0, gaze);
  FaceSetGaze(face, 1, gaze);
  // One weight per layer; a zero would leave that layer with nothing to add.
  std::vector<float> weights(face->layer_count, 0.5f);
  for (auto _ : state) {
    FaceDeformParameterMeshes(weights.data(), face);
    benchmark::ClobberMemory();
  }
  // Counts vertices, not frames: four parameters times 2401 is 9604 per iteration.
  state.SetItemsProcessed(state.iterations() * 4 * 49 * 49);
  qv::bench::StopBenchFace(face);
}
BENCHMARK(BM_FaceDeformParameterMeshes);

}  // namespace
