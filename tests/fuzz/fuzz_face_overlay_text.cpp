// Overlay outline texts over arbitrary bytes: the parser on an exact-size
// copy with a walk over the points it returns, then a shape overlay made
// from the same text (through a port of plain tokens) with its tints, and
// a grid overlay with its maps, both freed; the memory hooks and the port's
// meshes must balance.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/overlay/face_grid_overlay.h"
#include "face2d/runtime/overlay/face_overlay_text.h"
#include "face2d/runtime/overlay/face_shape_overlay.h"
#include "face_fuzz_memory.h"

namespace {

using face_fuzz::Alloc;
using face_fuzz::Free;
using face_fuzz::g_live;
int64_t g_meshes = 0;

void RegisterPort() {
  FacePortOps ops{};
  ops.create_grid = [](Anim2DDrawPort*, int32_t, int32_t, bool) {
    ++g_meshes;
    return reinterpret_cast<Anim2DMesh*>(new char);
  };
  ops.free_mesh = [](Anim2DDrawPort*, Anim2DMesh* mesh) {
    if (mesh == nullptr) return;
    --g_meshes;
    delete reinterpret_cast<char*>(mesh);
  };
  FaceSetPort(&ops);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool ready = [] {
    FaceSetAllocator(&Alloc, &Free);
    RegisterPort();
    return FaceInitSystem(nullptr, nullptr) == 1;
  }();
  if (!ready) __builtin_trap();
  static const std::vector<uint8_t> map(512 * 512, 99);
  const int64_t before = g_live;
  const std::vector<char> text(bytes, bytes + size);
  int32_t count = -1;
  float* points = nullptr;
  if (FaceParseOverlayText(text.data(), text.size(), &count, &points) == 1) {
    if (points == nullptr || count < 0) __builtin_trap();
    volatile float sum = 0;
    for (int32_t i = 0; i < 2 * count; ++i) sum = sum + points[i];
    FaceFree(points);
  }
  if (FaceShapeOverlay* overlay = FaceCreateShapeOverlay(text.data(), text.size(), map.data())) {
    float rgba[4];
    FaceShapeOverlayTint(overlay, overlay->outline_x[0], overlay->outline_y[0], rgba);
    FaceShapeOverlayTint(overlay, overlay->profile[kProfileH], overlay->profile[kProfileT], rgba);
    FaceFreeShapeOverlay(overlay);
  }
  if (FaceGridOverlay* grid = FaceCreateGridOverlay(text.data(), text.size())) {
    const uint8_t texel = size > 0 ? bytes[0] : 0;
    for (int32_t j = -1; j <= 3; ++j) FaceSetGridOverlayMap(grid, j, 1, 1, &texel, 0.5f);
    FaceSetGridOverlayMap(grid, 0, 1, 1, &texel, 0.25f);  // replaced
    FaceFreeGridOverlay(grid);
  }
  FaceGetLastError();
  if (g_live != before || g_meshes != 0) __builtin_trap();
  return 0;
}
