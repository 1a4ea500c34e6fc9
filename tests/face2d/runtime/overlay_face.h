#pragma once
// A face with an outline for the shape overlays: the sample face (eye
// anchors at x 0.6 and 0.4, so the eye centre is 0.5 at eye level 0.53;
// mouth level 0.324) with a left-right symmetric outline in point list 0,
// running from the top down the right side, across the chin (points 6 and
// 7, chin level 0.125) and up the left side; and an overlay outline of the
// same shape's six points.
#include <vector>

#include "support/face_model_writer.h"

namespace qv::test {

inline FaceModelPlan OutlinedFacePlan(FaceModelPlan plan) {
  static constexpr FacePoint kOutline[14] = {{0.5f, 0.95f},  {0.68f, 0.9f}, {0.78f, 0.75f}, {0.8f, 0.6f},
                                             {0.78f, 0.45f}, {0.72f, 0.3f}, {0.62f, 0.15f}, {0.5f, 0.1f},
                                             {0.38f, 0.15f}, {0.28f, 0.3f}, {0.22f, 0.45f}, {0.2f, 0.6f},
                                             {0.22f, 0.75f}, {0.32f, 0.9f}};
  plan.lists[0].count = 14;
  for (int i = 0; i < 14; ++i) plan.lists[0].points[i] = kOutline[i];
  return plan;
}

// Top, right upper and lower, bottom, left lower and upper.
inline std::vector<FacePoint> OverlayOutline() {
  return {{0.5f, 0.9f}, {0.75f, 0.7f}, {0.75f, 0.35f}, {0.5f, 0.1f}, {0.25f, 0.35f}, {0.25f, 0.7f}};
}

}  // namespace qv::test
