// Camera path blocks over arbitrary bytes: the block is checked, then every
// path query runs on paths around the table with a few fixed positions,
// and each answer must lie on the path it names.
#include <cmath>
#include <cstdint>
#include <vector>

#include "camera/camera_path.h"

namespace {

const Float4 kPositions[] = {
    {0.0f, 0.0f, 0.0f, 1.0f},
    {150.0f, -20.0f, 75.0f, 1.0f},
    {-1e6f, 3e5f, 1e6f, 1.0f},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  // A copy of exactly the input's size, so a read past it is caught.
  std::vector<uint8_t> block(data, data + size);
  CameraPath path;
  path.SetBlock(block.data(), block.size());
  for (int n = -1; n < 8; ++n) {
    const int count = path.PointCount(n);
    for (const Float4& p : kPositions) {
      const int nearest = path.NearestVertex(p, n);
      if ((count == 0) != (nearest < 0) || nearest >= count) __builtin_trap();
      CameraPathPosition at{};
      for (int v = -1; v <= (count < 4 ? count : 4); ++v) {
        const bool projected = path.ProjectNear(&at, p, n, v);
        if (projected != (v >= 0 && v < count)) __builtin_trap();
        if (projected && (at.iSegment < 0 || at.iSegment >= count || !(at.fT >= 0.0f && at.fT <= 1.0f))) {
          __builtin_trap();
        }
      }
      CameraPathPosition located{-5, -5, 0.0f, {}};
      if (path.Locate(&located, p, n) != (count > 0)) __builtin_trap();
      path.PointAt(located);
      path.PointAt(CameraPathPosition{n, 1 << 30, 0.5f, {}});
    }
  }
  return 0;
}
