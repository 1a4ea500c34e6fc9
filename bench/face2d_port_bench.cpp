// One frame of a face's draws through the drawing port on the null device:
// twenty coloured 48 x 48 grids, each recoloured (every vertex repacked)
// and drawn (vertices and indices copied into the dynamic buffers, indices
// checked, states set). Built with -DQV_BUILD_BENCHMARKS=ON; not run by the
// tests.
#include <benchmark/benchmark.h>

#include <vector>

#include "face2d/anim2d_port.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "platform/null_device.h"
#include "system/memory.h"

namespace {

constexpr int kMeshes = 20;

void BM_FaceFrameDraws(benchmark::State& state) {
  qv::gfx::NullAdapter adapter;
  if (!InitMemoryArena()) {
    state.SkipWithError("no arena");
    return;
  }
  SetGfxAdapter(&adapter);
  SetScreenSize(960, 544);
  SetDefaultShaderParams();
  if (SystemInit() != 0) {
    state.SkipWithError("no device");
    return;
  }
  Anim2DDrawPort port = Anim2DMakeDrawPort(960, GetDevice());
  qv::gfx::Texture* texture = nullptr;
  GetDevice()->CreateTexture(4, 4, 1, 0, qv::gfx::PixelFormat::kA8R8G8B8, qv::gfx::MemoryPool::kManaged,
                             &texture);
  FaceImage image{texture};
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
  Anim2DSetTexture(&port, nullptr);
  Anim2DReleaseDeviceObjects();
  texture->Release();
  SystemTerm();
  SetGfxAdapter(nullptr);
  FreeMemoryArena();
}
BENCHMARK(BM_FaceFrameDraws)->Unit(benchmark::kMicrosecond);

}  // namespace
