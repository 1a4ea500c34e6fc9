#pragma once
// Camera path blocks made from scratch: a 16-byte header (word 4 the path
// table's offset, word 8 the path count, word 12 the point array's offset),
// a table of 16-byte entries (first point, point count) and 48-byte points
// (x, y, z, then zeros). The layout is returned so tests can break one
// field at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::test {

using PathPoint = std::array<float, 3>;

struct CameraPathPlan {
  // The points of each path, stored one path after the other.
  std::vector<std::vector<PathPoint>> paths;
};

struct CameraPathLayout {
  size_t table = 0;
  size_t points = 0;
  size_t Entry(int path) const { return table + 16 * size_t(path); }
};

struct CameraPathFile {
  std::vector<uint8_t> bytes;
  CameraPathLayout layout;
};

CameraPathFile BuildCameraPath(const CameraPathPlan& plan);

void PutPathWord32(std::vector<uint8_t>* bytes, size_t at, uint32_t value);

}  // namespace qv::test
