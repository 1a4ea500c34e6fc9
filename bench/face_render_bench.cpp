// One frame of one portrait: the idle update and the render of a face
// larger than the sample one (a 48 x 48 base mesh, 16 layers of 16 control
// points, 8 keyed parameters of which five on 8 x 8 feature meshes, eye
// grids of 12 x 8 vertices) through the
// face drawing port on the null device, every piece with a texture. A
// scene draws up to eight portraits a frame. Built with
// -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "face2d/anim2d_port.h"
#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/anim/face_mouth.h"
#include "face2d/runtime/draw/face_render.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face_bench_port.h"
#include "graphics/renderer.h"
#include "support/face_model_writer.h"

namespace {

qv::test::FaceModelPlan BenchPlan() {
  constexpr int kLayers = 16;
  qv::test::FaceModelPlan plan = qv::bench::LargeFacePlan();
  plan.layers.assign(kLayers, {});
  plan.motions.resize(kLayers, plan.motions[0]);
  for (int j = 0; j < kLayers; ++j) {
    plan.layers[j].weight = 0.1f;
    for (int c = 0; c < 16; ++c) {
      qv::test::FaceControlPointPlan& p = plan.layers[j].points[c];
      p.mask = 0xFF;
      p.centre_x = 0.2f + 0.04f * static_cast<float>(c);
      p.centre_y = 0.2f + 0.03f * static_cast<float>(j);
      p.move_x = 0.01f;
      p.move_y = -0.01f;
      p.radius_x = p.radius_y = 0.3f;
    }
  }
  plan.masks.clear();
  plan.mouth_rows.clear();
  plan.waves = {};
  // Keys 0, 1 and 2 on the base mesh and five keyed meshes on feature
  // meshes of their own (8 x 8), one with flag A and one with flag B; each
  // parameter moved by its own mask bit.
  qv::test::FaceMeshPlan feature = qv::test::GridMeshPlan(8, 8);
  for (size_t i = 0; i < feature.vertices.size(); ++i) feature.ids.push_back(static_cast<uint16_t>(i));
  plan.meshes.push_back(feature);
  const qv::test::FaceParamPlan base = plan.params[0];
  plan.params.clear();
  for (int32_t key = 0; key < 8; ++key) {
    qv::test::FaceParamPlan p = base;
    p.key = key;
    p.mesh = key < 3 ? 0 : 1;
    p.mask_bit = key;
    p.value = 0.8f;
    p.flag_a = key == 4 ? 1 : 0;
    p.flag_b = key == 2 || key == 6 ? 1 : 0;
    plan.params.push_back(p);
  }
  plan.params[0].value = 1.0f;
  return plan;
}

void BM_FaceFrame(benchmark::State& state) {
  qv::bench::NullDeviceBench device;
  if (device.error() != nullptr) {
    state.SkipWithError(device.error());
    return;
  }
  const FaceGridSettings game{48, 48, 0};
  FaceInitSystem(device.port(), &game);
  FaceSetPort(&Anim2DPortOps());
  FaceImage& image = *device.image();

  const std::vector<uint8_t> bytes = qv::test::BuildFaceModel(BenchPlan());
  FaceContext* face = FaceCreate(bytes.data(), bytes.size());
  if (face != nullptr) {
    for (int32_t id = 0; id <= 20; ++id) FaceSetPartImage(face, id, &image);
    for (int32_t key = 0; key < 8; ++key) FaceSetLayer(face, key, &image);
    if (FacePrepare(face) != 1) {
      FaceDestroy(face);
      face = nullptr;
    }
  }
  if (face == nullptr) {
    state.SkipWithError("the face did not prepare");
  } else {
    // Every layer held at half weight, so that all of them deform.
    const std::vector<float> half(16, 0.5f);
    FaceFadeLayers(face, 1, half.data(), 1.0f);
    uint32_t now = 1000;
    for (auto _ : state) {
      now += 16;
      FaceUpdateIdleMotion(face, now);
      FaceRender(face, 100, 50, 400, 400);
      SwitchDynamicVertexBuffer();
    }
    state.SetItemsProcessed(state.iterations());
    FaceDestroy(face);
  }
  FaceSetPort(nullptr);
  FaceShutdownSystem();
}
BENCHMARK(BM_FaceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
