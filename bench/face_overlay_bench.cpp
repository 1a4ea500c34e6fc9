// One frame of a shape overlay over the shared 48 x 48 grid: every point
// carried by a turned head by its weight (half of them blended), and the
// tinted, plain and shifted passes through a port that draws nothing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_matrix.h"
#include "face2d/runtime/face_shape_overlay.h"
#include "face2d/runtime/face_system.h"
#include "face_bench_port.h"
#include "support/face_model_writer.h"

namespace {

void BM_FaceDrawShapeOverlay(benchmark::State& state) {
  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.lists[0].count = 8;
  const qv::test::FacePoint outline[8] = {{0.5f, 0.95f}, {0.8f, 0.8f}, {0.8f, 0.5f}, {0.7f, 0.2f},
                                          {0.5f, 0.1f},  {0.3f, 0.2f}, {0.2f, 0.5f}, {0.2f, 0.8f}};
  for (int i = 0; i < 8; ++i) plan.lists[0].points[i] = outline[i];
  FaceContext* face = qv::bench::StartBenchFace(plan);
  if (face == nullptr) {
    qv::bench::StopBenchFace(nullptr);
    state.SkipWithError("the face did not prepare");
    return;
  }
  const std::vector<uint8_t> map(512 * 512, 140);
  const std::string text = "6\n0.5 0.9\n0.75 0.7\n0.75 0.35\n0.5 0.1\n0.25 0.35\n0.25 0.7\n";
  FaceShapeOverlay* overlay = FaceCreateShapeOverlay(text.data(), text.size(), map.data());
  if (overlay == nullptr || FaceAttachShapeOverlay(face, overlay) != 1) {
    FaceFreeShapeOverlay(overlay);
    qv::bench::StopBenchFace(face);
    state.SkipWithError("no overlay");
    return;
  }
  int image = 0;
  for (int i = 0; i < 3; ++i) FaceSetShapeOverlayImage(overlay, i, reinterpret_cast<FaceImage*>(&image));
  FaceSetShapeOverlayShift(overlay, 0.1f, 0.0f);
  const int32_t points = (overlay->columns + 1) * (overlay->rows + 1);
  for (int32_t i = 0; i < points; ++i) overlay->weight[i] = (i & 1) != 0 ? 0.5f : 1.0f;
  for (auto _ : state) {
    FaceSetHeadMatrix(0.0f, 0.5f, 0.0f, 5.0f, 10.0f, 3.0f, 0.0f, 0.0f, 0.0f);
    FaceDrawShapeOverlays(face->overlays_a, face);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * points);
  FaceDetachShapeOverlay(face, overlay);
  FaceFreeShapeOverlay(overlay);
  qv::bench::StopBenchFace(face);
}
BENCHMARK(BM_FaceDrawShapeOverlay);

}  // namespace
