#pragma once
// The face runtime's text formats written from scratch: keyframe texts
// (the deformation layers in plain text) and overlay outline texts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/face_model_writer.h"

namespace qv::test {

struct FaceAnimTextPlan {
  int32_t version = 4;     // below 0: no header line
  int32_t count = -1;      // the count line (versions 1 and up); -1: layers.size()
  bool count_line = true;  // with a header of version 1 and up
  // The deformation frame, x0 y0 x1 y1 x2 y2 x3 y3; the text writes it
  // y3 y2 y1 y0 x3 x2 x1 x0, the first `frame_lines` of those.
  std::array<float, 8> frame{};
  int32_t frame_lines = 8;
  std::vector<FaceLayerPlan> layers;  // weight and points; ease modes are not written
  std::string newline = "\n";
};

// The text of `plan`: name lines "layerN" from version 2, masks as given.
std::string BuildFaceAnimText(const FaceAnimTextPlan& plan);

// An overlay outline text: the count (`count`, or the points' number when
// negative), then one "x y" line per point.
std::string BuildFaceOverlayText(const std::vector<FacePoint>& points, int32_t count = -1);

}  // namespace qv::test
