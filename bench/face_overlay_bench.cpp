// One frame of a shape overlay over the shared 48 x 48 grid: every point
// carried by a turned head by its weight (half of them blended), and the
// tinted, plain and shifted passes through a port that draws nothing. Also
// one frame of a grid overlay riding on a 48 x 48 base mesh with all three
// maps set, and of glasses with every pass drawn.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/overlay/face_glasses.h"
#include "face2d/runtime/overlay/face_grid_overlay.h"
#include "face2d/runtime/overlay/face_shape_overlay.h"
#include "face_bench_port.h"
#include "support/face_glasses_writer.h"
#include "support/face_model_writer.h"

namespace {

// A count line followed by that many x y pairs. The six points lie within the eight-point outline
// of the face plans or on it: (0.75, 0.35) is the midpoint of the outline's edge from (0.8, 0.5)
// to (0.7, 0.2). Changing the outline can therefore leave parts of this shape outside the face.
const std::string kOverlayText = "6\n0.5 0.9\n0.75 0.7\n0.75 0.35\n0.5 0.1\n0.25 0.35\n0.25 0.7\n";

// The sample face with an outline and a base mesh of the shared grid's
// 48 x 48 cells at its stops.
qv::test::FaceModelPlan GridFacePlan() {
  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  // The count is set together with the eight points written below, so a longer or shorter outline
  // needs both changed.
  plan.lists[0].count = 8;
  const qv::test::FacePoint outline[8] = {{0.5f, 0.95f}, {0.8f, 0.8f}, {0.8f, 0.5f}, {0.7f, 0.2f},
                                          {0.5f, 0.1f},  {0.3f, 0.2f}, {0.2f, 0.5f}, {0.2f, 0.8f}};
  for (int i = 0; i < 8; ++i) plan.lists[0].points[i] = outline[i];
  plan.meshes[0] = qv::test::GridMeshPlan(48, 48);
  // Each vertex is listed under its own index, 0 to 2400 for the 49 x 49 vertices.
  for (size_t i = 0; i < plan.meshes[0].vertices.size(); ++i)
    plan.meshes[0].ids.push_back(static_cast<uint16_t>(i));
  return plan;
}

// Measures only the head matrix and the overlay pass. The face, the overlay and its attachment are
// made once, and each failed step undoes what was made before it and then skips the run.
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
  // The map is handed over without a size, so the 512 x 512 bytes have to match what the overlay
  // code reads.
  const std::vector<uint8_t> map(512 * 512, 140);
  const std::string text = "6\n0.5 0.9\n0.75 0.7\n0.75 0.35\n0.5 0.1\n0.25 0.35\n0.25 0.7\n";
  FaceShapeOverlay* overlay = FaceCreateShapeOverlay(text.data(), text.size(), map.data());
  // An overlay that was made but did not attach is still owned here, so it is freed before the
  // face is stopped.
  if (overlay == nullptr || FaceAttachShapeOverlay(face, overlay) != 1) {
    FaceFreeShapeOverlay(overlay);
    qv::bench::StopBenchFace(face);
    state.SkipWithError("no overlay");
    return;
  }
  // The address of a local int serves as an image handle. It is not a real FaceImage, so nothing
  // on the drawing path may read through it; the token port installs only mesh callbacks and none
  // that takes an image.
  int image = 0;
  for (int i = 0; i < 3; ++i) FaceSetShapeOverlayImage(overlay, i, reinterpret_cast<FaceImage*>(&image));
  FaceSetShapeOverlayShift(overlay, 0.1f, 0.0f);
  // A grid has one more point than cells along each axis, so 48 x 48 cells give 49 x 49 = 2401
  // points.
  const int32_t points = (overlay->columns + 1) * (overlay->rows + 1);
  // Written after attaching, so these are the weights in place when the loop starts. Even indices
  // get 1 and odd ones 0.5: of 2401 points, 1201 follow the head fully and 1200 are blended.
  for (int32_t i = 0; i < points; ++i) overlay->weight[i] = (i & 1) != 0 ? 0.5f : 1.0f;
  for (auto _ : state) {
    // The draw call takes no matrix, so the head turn is set beforehand as shared state. Setting
    // it in the loop puts its cost into each measured frame.
    FaceSetHeadMatrix(0.0f, 0.5f, 0.0f, 5.0f, 10.0f, 3.0f, 0.0f, 0.0f, 0.0f);
    FaceDrawShapeOverlays(face->overlays_a, face);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * points);
  // The overlay leaves the face's list before it is freed, and the face goes last, so the face
  // never holds a freed overlay.
  FaceDetachShapeOverlay(face, overlay);
  FaceFreeShapeOverlay(overlay);
  qv::bench::StopBenchFace(face);
}
BENCHMARK(BM_FaceDrawShapeOverlay);

// Follows the same course as the shape overlay run, but on the face with the 48 x 48 base mesh,
// and draws from the face's other overlay list.
void BM_FaceDrawGridOverlay(benchmark::State& state) {
  FaceContext* face = qv::bench::StartBenchFace(GridFacePlan());
  if (face == nullptr) {
    qv::bench::StopBenchFace(nullptr);
    state.SkipWithError("the face did not prepare");
    return;
  }
  FaceGridOverlay* overlay = FaceCreateGridOverlay(kOverlayText.data(), kOverlayText.size());
  const std::vector<uint8_t> map(64 * 64, 140);
  // The null test in the loop condition skips the maps when creation failed, leaving the check
  // below to report it. All three maps are given the same 64 x 64 bytes and are set before the
  // overlay is attached.
  for (int32_t j = 0; overlay != nullptr && j < 3; ++j)
    FaceSetGridOverlayMap(overlay, j, 64, 64, map.data(), 0.3f);
  if (overlay == nullptr || FaceAttachGridOverlay(face, overlay) != 1) {
    FaceFreeGridOverlay(overlay);
    qv::bench::StopBenchFace(face);
    state.SkipWithError("no overlay");
    return;
  }
  int image = 0;
  FaceSetGridOverlayImage(overlay, 0, reinterpret_cast<FaceImage*>(&image));
  // Taken from the overlay's own grid rather than from the base mesh, since the item count is in
  // overlay points.
  const int32_t points = (overlay->columns + 1) * (overlay->rows + 1);
  for (auto _ : state) {
    FaceSetHeadMatrix(0.0f, 0.5f, 0.0f, 5.0f, 10.0f, 3.0f, 0.0f, 0.0f, 0.0f);
    FaceDrawGridOverlays(face->overlays_b, face);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * points);
  FaceDetachGridOverlay(face, overlay);
  FaceFreeGridOverlay(overlay);
  qv::bench::StopBenchFace(face);
}
BENCHMARK(BM_FaceDrawGridOverlay);

// Fitting (done when a host puts them on) and one frame's drawing.
void BM_FaceGlasses(benchmark::State& state) {
  FaceContext* face = qv::bench::StartBenchFace(GridFacePlan());
  const std::vector<uint8_t> file = qv::test::BuildFaceGlasses(qv::test::SampleGlassesPlan());
  // Glasses are made only for a prepared face, so the single null check below covers both
  // failures. The stop call there accepts a null face.
  FaceGlasses* glasses = face != nullptr ? FaceCreateGlasses(file.data(), file.size()) : nullptr;
  if (glasses == nullptr) {
    qv::bench::StopBenchFace(face);
    state.SkipWithError("no glasses");
    return;
  }
  const std::string rims = qv::test::BuildFaceGlassesRims(qv::test::SampleGlassesRims(16));
  FaceReadGlassesRims(glasses, rims.data(), rims.size());
  int image = 0;
  // All five image slots get the same non-null handle, so that no pass is left out for want of an
  // image.
  for (int i = 0; i < 5; ++i) glasses->images[i] = reinterpret_cast<FaceImage*>(&image);
  FaceSetGlassesShine(glasses, 0.5f);
  const float tint[4] = {0.2f, 0.2f, 0.8f, 0.3f};
  FaceSetGlassesTint(glasses, tint);
  for (auto _ : state) {
    // Putting the glasses on again in each iteration is what brings the fitting into the measured
    // time; moved above the loop, only the drawing would be left.
    FaceSetGlasses(face, glasses, nullptr);
    FaceSetHeadMatrix(0.0f, 0.5f, 0.0f, 5.0f, 10.0f, 3.0f, 0.0f, 0.0f, 0.0f);
    FaceDrawGlasses(glasses, face);
    benchmark::ClobberMemory();
  }
  // Takes the glasses off the face before they are freed, so the face is not left pointing at
  // them.
  FaceSetGlasses(face, nullptr, nullptr);
  FaceFreeGlasses(glasses);
  qv::bench::StopBenchFace(face);
}
BENCHMARK(BM_FaceGlasses);

}  // namespace
