// One frame of a face's mesh drawing: the base-face parameter mesh of a
// 48 x 48 grid turned by the head matrix, and both eyes' first grids of
// 12 x 8 vertices following the base mesh, through a port that hands out
// vertex memory and draws nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "face2d/runtime/draw/face_draw.h"
#include "face2d/runtime/draw/face_eye_draw.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face_bench_port.h"
#include "support/face_model_writer.h"

namespace {

qv::test::FaceModelPlan BenchPlan() {
  qv::test::FaceModelPlan plan = qv::bench::LargeFacePlan();
  plan.masks.clear();
  plan.mouth_rows.clear();
  plan.parts.clear();
  return plan;
}

void BM_FaceDrawMeshes(benchmark::State& state) {
  FaceContext* face = qv::bench::StartBenchFace(BenchPlan());
  if (face == nullptr) {
    qv::bench::StopBenchFace(nullptr);
    state.SkipWithError("the face did not prepare");
    return;
  }
  int image = 0;
  auto* texture = reinterpret_cast<FaceImage*>(&image);
  for (auto _ : state) {
    FaceSetHeadMatrix(0.0f, 0.5f, 0.0f, 5.0f, 10.0f, 3.0f, 0.0f, 0.0f, 0.0f);
    FaceDrawParameterMesh(0, face, texture, 0.0f, 1.0f, 1.0f, 2, nullptr);
    for (int e = 0; e < 2; ++e) FaceDrawEyeGrid(face, e, texture, 0.3f, 1.0f, 0.0f, 1.0f, 1, 0, 11 + 2 * e);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (49 * 49 + 2 * 96));
  qv::bench::StopBenchFace(face);
}
BENCHMARK(BM_FaceDrawMeshes);

}  // namespace
