/*
 * Turns face plans held in memory into line-based texts. Both builders append to one string and
 * share one float formatter, and neither checks its plan, so a count that disagrees with the data
 * goes out as given.
 */
#include "support/face_text_writer.h"

#include <cstdio>

namespace qv::test {

namespace {

// Nine significant digits are enough for a finite float to read back as the same value.
std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(v));
  return text;
}

}  // namespace

std::string BuildFaceAnimText(const FaceAnimTextPlan& plan) {
  std::string out;
  const std::string& nl = plan.newline;
  if (plan.version >= 0) out += "faceanim:" + std::to_string(plan.version) + nl;
  if (plan.version >= 1 && plan.count_line) {
    const int32_t count = plan.count >= 0 ? plan.count : static_cast<int32_t>(plan.layers.size());
    out += std::to_string(count) + nl;
  }
  // Entry i is the frame index written on line i: the y values from the last corner back, then the
  // x values, so frame_lines 4 writes frame[7], [5], [3], [1] and no x.
  static constexpr int kTextOrder[8] = {7, 5, 3, 1, 6, 4, 2, 0};
  for (int i = 0; i < plan.frame_lines && i < 8; ++i) out += Number(plan.frame[kTextOrder[i]]) + nl;
  for (size_t l = 0; l < plan.layers.size(); ++l) {
    const FaceLayerPlan& layer = plan.layers[l];
    if (plan.version >= 2) out += "layer" + std::to_string(l) + nl;
    out += Number(layer.weight) + nl;
    for (const FaceControlPointPlan& p : layer.points) {
      out += std::to_string(p.mask);
      for (float v : {p.centre_x, p.centre_y, p.move_x, p.move_y, p.radius_x, p.radius_y, p.rotation}) {
        out += ' ';
        out += Number(v);
      }
      out += nl;
    }
  }
  return out;
}

std::string BuildFaceOverlayText(const std::vector<FacePoint>& points, int32_t count) {
  std::string out = std::to_string(count >= 0 ? count : static_cast<int32_t>(points.size())) + "\n";
  for (const FacePoint& p : points) out += Number(p[0]) + " " + Number(p[1]) + "\n";
  return out;
}

}  // namespace qv::test
