#include "effect/fx3_ctrl.h"

#include <gtest/gtest.h>

#include <vector>

#include "cast/effect_request.h"
#include "graphics/effect_hooks.h"

namespace {

Matrix44 Translation(float x) {
  Matrix44 m{};
  for (int i = 0; i < 4; ++i) m.At(i, i) = 1.0f;
  m.At(3, 0) = x;
  return m;
}

TEST(Fx3CtrlTest, HandlesBelowTheLimitArePlacedByTheMatrixAndOthersIgnored) {
  // The renderer's placements reach the controller once it is registered.
  SetEffectMatrixSetter(&Fx3CtrlSetMatrix);
  const Matrix44 m = Translation(7.0f);
  SetEffectMatrix(3, &m, 1);
  const CFx3Ctrl::Placement* p = GetFx3Ctrl()->GetPlacement(3);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->placed_by_matrix);
  EXPECT_EQ(p->flag, 1);
  EXPECT_FLOAT_EQ(p->matrix.At(3, 0), 7.0f);

  const Matrix44 other = Translation(9.0f);
  for (int handle : {-1, CFx3Ctrl::kMaxEffectInstances, CFx3Ctrl::kMaxEffectInstances + 5}) {
    SetEffectMatrix(handle, &other, 2);
    EXPECT_EQ(GetFx3Ctrl()->GetPlacement(handle), nullptr) << handle;
  }
  // The last handle in range is still stored; nothing else moved.
  SetEffectMatrix(CFx3Ctrl::kMaxEffectInstances - 1, &other, 0);
  EXPECT_TRUE(GetFx3Ctrl()->GetPlacement(CFx3Ctrl::kMaxEffectInstances - 1)->placed_by_matrix);
  EXPECT_FLOAT_EQ(GetFx3Ctrl()->GetPlacement(3)->matrix.At(3, 0), 7.0f);
  EXPECT_FALSE(GetFx3Ctrl()->GetPlacement(4)->placed_by_matrix);
}

TEST(Fx3CtrlTest, PackRecordsAreAskedForMarkedAndReleasedByTheirTwoKeys) {
  CFx3Ctrl ctrl;
  ctrl.Init();
  EXPECT_FALSE(ctrl.HasPacks());
  EXPECT_FALSE(ctrl.RequestPack(0, 5));
  ASSERT_TRUE(ctrl.RequestPack(100, 0));
  ASSERT_TRUE(ctrl.RequestPack(200, 7));
  EXPECT_FALSE(ctrl.RequestPack(100, 0)) << "the same pack twice";
  EXPECT_FALSE(ctrl.RequestPack(300, 7)) << "a second key already in use";
  EXPECT_TRUE(ctrl.HasPacks());

  // Only a record of both keys is marked; key 0 marks nothing.
  ctrl.MarkPackForRelease(200, 0);
  ctrl.MarkPackForRelease(0, 7);
  ctrl.MarkPackForRelease(100, 0);
  ctrl.UnloadAll();
  EXPECT_EQ(ctrl.GetPackRecord(0)->state, 0);
  EXPECT_EQ(ctrl.GetPackRecord(1)->key, 200u);
  EXPECT_EQ(ctrl.GetPackRecord(1)->state, 1);

  // With all sixteen in use, a new pack takes record 0.
  for (uint32_t key = 1; ctrl.GetPackRecord(15)->state == 0; ++key) ASSERT_TRUE(ctrl.RequestPack(key, 0));
  ASSERT_TRUE(ctrl.RequestPack(999, 0));
  EXPECT_EQ(ctrl.GetPackRecord(0)->key, 999u);

  ctrl.Shutdown();
  EXPECT_FALSE(ctrl.HasPacks());
  EXPECT_EQ(ctrl.GetPackRecord(16), nullptr);
  EXPECT_EQ(ctrl.GetPackRecord(-1), nullptr);
}

TEST(Fx3CtrlTest, APlayRequestResetsToItsDefaults) {
  EffectPlayRequest request{};
  request.effect_id = 9;
  request.kind = 1;
  request.follow_time_scale = 0;
  request.Reset();
  EXPECT_EQ(request.owner, nullptr);
  EXPECT_EQ(request.effect_id, 0);
  for (const Float4* v : {&request.position, &request.rotation, &request.offset, &request.rotation_offset}) {
    EXPECT_EQ(v->x, 0.0f);
    EXPECT_EQ(v->w, 1.0f);
  }
  for (const Float4* v : {&request.scale, &request.colour}) {
    EXPECT_EQ(v->x, 1.0f);
    EXPECT_EQ(v->w, 1.0f);
  }
  EXPECT_EQ(request.model_entry, -1);
  EXPECT_EQ(request.bone, -1);
  EXPECT_EQ(request.group_key, 0);
  EXPECT_EQ(request.kind, 0);
  EXPECT_EQ(request.follow_time_scale, 1);
}

// The instance records: 2048 plays take distinct handles, the next one is
// refused, a stop frees its handle for the next play, and handles outside
// the records (-1 above all) change nothing.
TEST(Fx3CtrlTest, InstanceRecordsHandOutAndTakeBackHandles) {
  CFx3Ctrl& ctrl = *GetFx3Ctrl();
  ctrl.Shutdown();
  EffectPlayRequest request;
  InitCastEffectRequest(&request, nullptr);
  std::vector<bool> seen(CFx3Ctrl::kMaxEffectInstances, false);
  for (int i = 0; i < CFx3Ctrl::kMaxEffectInstances; ++i) {
    request.effect_id = 1000 + i;
    const int h = ctrl.Play(request);
    ASSERT_GE(h, 0);
    ASSERT_LT(h, CFx3Ctrl::kMaxEffectInstances);
    ASSERT_FALSE(seen[static_cast<size_t>(h)]) << "handle " << h << " given twice";
    seen[static_cast<size_t>(h)] = true;
  }
  EXPECT_EQ(ctrl.Play(request), -1);
  EXPECT_EQ(ctrl.CountRunning(), CFx3Ctrl::kMaxEffectInstances);

  for (int bad : {-1, -2, CFx3Ctrl::kMaxEffectInstances}) {
    ctrl.StopNow(bad, 1);
    ctrl.StopLetFinish(bad, 1);
    ctrl.Hide(bad);
    EXPECT_TRUE(ctrl.IsFinished(bad));
    EXPECT_EQ(ctrl.GetData(bad), -1);
  }
  EXPECT_EQ(ctrl.CountRunning(), CFx3Ctrl::kMaxEffectInstances);

  EXPECT_FALSE(ctrl.IsFinished(17));
  EXPECT_EQ(ctrl.GetData(17), 1017);
  ctrl.StopNow(17, 1);
  EXPECT_TRUE(ctrl.IsFinished(17));
  EXPECT_EQ(ctrl.GetData(17), -1);
  request.effect_id = 5;
  EXPECT_EQ(ctrl.Play(request), 17);
  EXPECT_EQ(ctrl.Play(request), -1);

  // Letting an instance finish frees it too: nothing is left to emit.
  ctrl.StopLetFinish(40, 0);
  EXPECT_TRUE(ctrl.IsFinished(40));
  EXPECT_EQ(Fx3CtrlPlayAt(6, &request.position, nullptr), 40);
  ctrl.Shutdown();
  EXPECT_EQ(ctrl.CountRunning(), 0);
}

TEST(Fx3CtrlTest, InstancesAreFoundByTheirDataAndShownOrHidden) {
  CFx3Ctrl& ctrl = *GetFx3Ctrl();
  ctrl.Shutdown();
  EffectPlayRequest request;
  InitCastEffectRequest(&request, nullptr);
  request.effect_id = 31;
  const int a = ctrl.Play(request);
  const int b = ctrl.Play(request);
  request.effect_id = 32;
  const int c = ctrl.Play(request);
  EXPECT_TRUE(ctrl.IsDataInUse(31));
  EXPECT_TRUE(ctrl.IsShown(a));
  ctrl.Hide(a);
  EXPECT_FALSE(ctrl.IsShown(a));
  EXPECT_TRUE(ctrl.IsShown(b));
  ctrl.Show(a);
  EXPECT_TRUE(ctrl.IsShown(a));
  ctrl.StopByData(31, 0);
  EXPECT_FALSE(ctrl.IsDataInUse(31));
  EXPECT_TRUE(ctrl.IsFinished(a));
  EXPECT_TRUE(ctrl.IsFinished(b));
  EXPECT_FALSE(ctrl.IsFinished(c));
  EXPECT_TRUE(ctrl.IsDataInUse(32));
  EXPECT_FALSE(ctrl.IsShown(a));  // an ended handle is not shown
  ctrl.Shutdown();
}

TEST(Fx3CtrlTest, ACastRequestFollowsItsOwner) {
  EffectPlayRequest request{};
  request.kind = 1;
  request.follow_time_scale = 0;
  InitCastEffectRequest(&request, reinterpret_cast<CCast*>(&request));
  EXPECT_EQ(request.owner, reinterpret_cast<CCast*>(&request));
  EXPECT_EQ(request.kind, 0);
  EXPECT_EQ(request.follow_time_scale, 1);
  EXPECT_EQ(request.speed, 1.0f);
  EXPECT_EQ(request.model_entry, -1);
  EXPECT_EQ(request.rotation.w, 1.0f);
}

}  // namespace
