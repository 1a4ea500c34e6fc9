#pragma once
// Rail sets for the rail camera, made from scratch: per rail a camera path
// block from the path writer, its placement in the world and its zones.
// The set keeps the blocks and zones that the camera points at, so it must
// outlive the rails handed to a camera.
#include <memory>
#include <vector>

#include "camera/rail_camera.h"
#include "support/camera_path_writer.h"
#include "system/vector_math.h"

namespace qv::test {

struct RailPlan {
  CameraPathPlan paths;
  // Where the path's local frame lies in the world (a translation).
  Float4 offset{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<RailZone> zones;
};

class RailSet {
 public:
  explicit RailSet(const std::vector<RailPlan>& plans) {
    for (const RailPlan& plan : plans) {
      blocks_.push_back(std::make_unique<CameraPathFile>(BuildCameraPath(plan.paths)));
      zones_.push_back(std::make_unique<std::vector<RailZone>>(plan.zones));
      RailDesc desc{};
      desc.block = blocks_.back()->bytes.data();
      desc.blockSize = blocks_.back()->bytes.size();
      SetTranslationMatrix(&desc.localToWorld, plan.offset.x, plan.offset.y, plan.offset.z);
      SetTranslationMatrix(&desc.worldToLocal, -plan.offset.x, -plan.offset.y, -plan.offset.z);
      desc.zones = zones_.back()->data();
      desc.zoneCount = static_cast<int>(zones_.back()->size());
      descs_.push_back(desc);
    }
  }

  const RailDesc* descs() const { return descs_.data(); }
  int count() const { return static_cast<int>(descs_.size()); }
  CameraPathFile& block(int rail) { return *blocks_[rail]; }

 private:
  std::vector<std::unique_ptr<CameraPathFile>> blocks_;
  std::vector<std::unique_ptr<std::vector<RailZone>>> zones_;
  std::vector<RailDesc> descs_;
};

inline RailZone Zone(float x, float y, float z, float radius) { return RailZone{{x, y, z, 1.0f}, radius}; }

}  // namespace qv::test
