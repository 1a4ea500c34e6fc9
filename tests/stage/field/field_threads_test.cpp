// Two threads querying field objects that share one touch chunk, on
// different locks of the field controller, each get the answers they get
// alone: every query tests with its own copy of the chunk's matrices. Run
// under ThreadSanitizer with the tests labelled threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "stage/collision_fixture.h"
#include "stage/field/field_object_ctrl.h"

namespace {

using qv::test::AddFloor;
using qv::test::CollisionTest;
using qv::test::GroundGridPlan;
using qv::test::TouchChunkPlan;

using FieldThreadsTest = CollisionTest;

TEST_F(FieldThreadsTest, TwoThreadsOnOneSharedChunkGetTheirOwnAnswers) {
  // One ground chunk for two objects: one in place over x in [-100, 100),
  // one lifted by 500 and moved to x = 1000.
  TouchChunkPlan floor;
  floor.origin_x = floor.origin_z = -200.0f;
  floor.columns = floor.rows = 4;
  AddFloor(&floor.polygons, -100, -100, 100, 100, 0);
  const int shared = AddChunk(floor);
  ASSERT_GE(shared, 0);
  FieldObjectCollision objects[2];
  const float at_x[2] = {0.0f, 1000.0f}, at_y[2] = {0.0f, 500.0f};
  for (int i = 0; i < 2; ++i) {
    objects[i].exists = objects[i].collision_on = true;
    objects[i].bounds_min = {at_x[i] - 100, 0, -100, 1};
    objects[i].bounds_max = {at_x[i] + 100, 0, 100, 1};
    SetTranslationMatrix(&objects[i].world, at_x[i], at_y[i], 0);
    objects[i].touch_chunk[kTouchGround] = shared;
  }
  CFieldObjectCtrl objects_ctrl;
  objects_ctrl.SetCollisionObjects(objects, 2, nullptr, 0);
  CFieldCtrl field;
  field.Init();
  field.SetFieldObjectCtrl(&objects_ctrl);

  // A ground hit on the first (object-hit lock) and a floor list on the
  // second (object-floor lock).
  auto hit_first = [&] {
    CollisionHit hit;
    field.HitObjects(&hit, {10, 50, -20, 1}, {10, -50, -20, 1}, {10, 0, -20, 1}, kTouchGround, nullptr, 0,
                     nullptr, false);
    return hit.bHit != 0 ? hit.vStop.y : 12345.0f;
  };
  auto list_second = [&] {
    CollisionHit list[8];
    field.CollectObjectFloors(list, 8, {1010, 600, -20, 1}, 0, false);
    return list[0].bHit != 0 ? list[0].fDistance : 12345.0f;
  };
  const float first_alone = hit_first();
  const float second_alone = list_second();
  ASSERT_FLOAT_EQ(first_alone, 0.0f);
  ASSERT_FLOAT_EQ(second_alone, 100.0f);
  int first_wrong = 0, second_wrong = 0;
  std::thread a([&] {
    for (int i = 0; i < 3000; ++i) first_wrong += hit_first() != first_alone;
  });
  std::thread b([&] {
    for (int i = 0; i < 3000; ++i) second_wrong += list_second() != second_alone;
  });
  a.join();
  b.join();
  EXPECT_EQ(first_wrong, 0);
  EXPECT_EQ(second_wrong, 0);
  field.Release();
}

}  // namespace
