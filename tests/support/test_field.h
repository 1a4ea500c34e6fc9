#pragma once
// A stage field for the tests, registered through the characters' stage
// services (chara/stage_services.h): axis-aligned walls, ceilings and floor
// pieces, and a ground height function. It answers the field queries as the
// stage does: the hit byte, the contact point, the stop point the sweep's
// radius short of the contact along the travel, the normal, the distance
// (99999 and normal (0, 1, 0) on a miss), the attribute bits and the
// exclusion mask; a wall sweep casts one ray when coarse or without
// horizontal travel, else three parallel rays (the centre and half the
// radius to each side). Field objects hold nothing. It counts the queries.
//
// One field at a time (the services are process-wide); any CFieldCtrl
// pointer stands for it (TestFieldCtrl()).
#include <cstdint>
#include <functional>
#include <vector>

#include "chara/stage_services.h"
#include "system/vector_math.h"

class CFieldCtrl;

namespace qv::test {

// A vertical wall on the plane x = at (axis 0) or z = at (axis 2), facing
// the side `facing` (+1 or -1) of that axis, spanning lo..hi along the other
// horizontal axis and bottom..top in height.
struct TestWall {
  int axis;
  float at;
  float facing;
  float lo = -1e9f, hi = 1e9f;
  float bottom = -1e9f, top = 1e9f;
  uint32_t attribute = kHitWall;
  // The length of the normal the wall reports (a fault to survive below 1).
  float normal_length = 1.0f;
};

// A horizontal piece at height y over an x-z box: a ceiling faces down, a
// floor up.
struct TestPlate {
  float y;
  float min_x = -1e9f, max_x = 1e9f, min_z = -1e9f, max_z = 1e9f;
  uint32_t attribute = 0;  // kHitCeiling or kHitGround is added
};

struct TestFieldCounts {
  int ground_queries = 0;  // ground heights asked, with or without objects
  int wall_sweeps = 0;     // kind-0 calls on the field
  int wall_rays = 0;       // rays those calls cast
  int ceiling_rays = 0;
  int floor_rays = 0;
  int object_queries = 0;  // hit_objects calls
};

struct TestField {
  std::vector<TestWall> walls;
  std::vector<TestPlate> ceilings;
  std::vector<TestPlate> floors;
  // The ground height at (x, z); kNoGround where there is none. Empty: the
  // field has no ground grid.
  std::function<float(float x, float z)> ground;
  TestFieldCounts counts;
};

// Clears the field and registers it; SetCharaStageServices(nullptr)
// restores the stand-ins.
TestField& InstallTestField();
CFieldCtrl* TestFieldCtrl();

}  // namespace qv::test
