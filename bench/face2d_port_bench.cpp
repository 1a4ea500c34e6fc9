// One frame of a face's draws through the drawing port on the null device:
// twenty coloured 48 x 48 grids, each recoloured (every vertex repacked)
// and drawn (vertices and indices copied into the dynamic buffers, indices
// checked, states set). Built with -DQV_BUILD_BENCHMARKS=ON; not run by the
// tests.
#include <benchmark/benchmark.h>

#include <vector>

#include "face2d/anim2d_port.h"
#include "face_bench_port.h"
#include "graphics/renderer.h"

namespace {

constexpr int kMeshes = 20;

void BM_FaceFrameDraws(benchmark::State& state) {
  qv::bench::NullDeviceBench device;
  if (device.error() != nullptr) {
    state.SkipWithError(device.error());
    return;
  }
  Anim2DDrawPort& port = *device.port();
  FaceImage& image = *device.image();
  std::vector<Anim2DMesh*> meshes;
  for (int i = 0; i < kMeshes; ++i) meshes.push_back(Anim2DCreateGrid(&port, 48, 48, true));
  float colour[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    Anim2DBeginOutput(&port, 0, 0, 400, 400);
    Anim2DSetTexture(&port, &image);
    Anim2DSetBlend(&port, 0, 0.01f);
    colour[3] = colour[3] > 0.5f ? 0.25f : 1.0f;
    for (Anim2DMesh* mesh : meshes) {
      Anim2DSetMeshColour(&port, mesh, colour);
      Anim2DDrawGrid(&port, mesh);
    }
    SwitchDynamicVertexBuffer();
  }
  state.SetItemsProcessed(state.iterations() * kMeshes);
  for (Anim2DMesh* mesh : meshes) Anim2DFreeMesh(&port, mesh);
}
BENCHMARK(BM_FaceFrameDraws)->Unit(benchmark::kMicrosecond);

}  // namespace
