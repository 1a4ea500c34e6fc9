/*
 * Lays out the whole block first, sized and zeroed, then writes the header, table and points into
 * place, so whatever is not written stays zero.
 */
#include "support/camera_path_writer.h"

#include <cstring>

namespace qv::test {

void PutPathWord32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  // A word that would cross the end is dropped whole; the block never grows.
  if (at + 4 > bytes->size()) return;
  for (size_t i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

CameraPathFile BuildCameraPath(const CameraPathPlan& plan) {
  CameraPathFile file;
  size_t total_points = 0;
  for (const auto& path : plan.paths) total_points += path.size();
  file.layout.table = 16;
  file.layout.points = file.layout.table + 16 * plan.paths.size();
  // Paths of 3 and 2 points put the points at 48 and end the block at 288; the second entry's
  // first point is 3.
  file.bytes.assign(file.layout.points + 48 * total_points, 0);
  PutPathWord32(&file.bytes, 4, static_cast<uint32_t>(file.layout.table));
  PutPathWord32(&file.bytes, 8, static_cast<uint32_t>(plan.paths.size()));
  PutPathWord32(&file.bytes, 12, static_cast<uint32_t>(file.layout.points));
  size_t first = 0;
  for (size_t n = 0; n < plan.paths.size(); ++n) {
    const size_t entry = file.layout.Entry(static_cast<int>(n));
    PutPathWord32(&file.bytes, entry, static_cast<uint32_t>(first));
    PutPathWord32(&file.bytes, entry + 4, static_cast<uint32_t>(plan.paths[n].size()));
    for (const PathPoint& p : plan.paths[n]) {
      std::memcpy(&file.bytes[file.layout.points + 48 * first], p.data(), 12);
      ++first;
    }
  }
  return file;
}

}  // namespace qv::test
