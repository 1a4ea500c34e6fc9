// Field objects drawn on the GL device (headless) and read back: an object
// is drawn only with the current camera's eye between 100 and 14400 units
// of it (unless its grid is restricted, when the near limit does not
// apply), and only once it has appeared. The camera comes through a fake
// of the characters' camera services; the object's model is a quad of the
// field package writer in the action package's slot.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "assets/cat_asset.h"
#include "chara/camera_services.h"
#include "graphics/camera.h"
#include "graphics/cat_objects.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/field_fixture.h"
#include "stage/stage_hooks.h"
#include "support/headless_engine.h"
#include "support/stage_layout_writer.h"

namespace {

using qv::test::FieldModelPlan;
using qv::test::FieldPackagePlan;
using qv::test::QuadAtDepthPlan;
using namespace qv::test::argb;

constexpr int kWidth = 64, kHeight = 48;
constexpr float kScale = 0.25f;

CatAssetInfo* g_act_slot = nullptr;
CCamera* g_camera = nullptr;

class FieldObjectGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    rig_.SetUp();
    act_.Init();
    act_.MakeBuff(1);
    g_act_slot = act_.FindSlot("BOOTSTRAP");
    StageHooks hooks;
    hooks.act_slot = [] { return g_act_slot; };
    SetStageHooks(hooks);
    g_camera = &camera_;
    services_ = GetCharaCameraServices();
    services_.current_camera = [](const CameraManager*, int*, bool*) { return g_camera; };
    SetCharaCameraServices(&services_);
    SetIdentityMatrix(&view_);
    projection_ = view_;
    projection_.r[0].x = projection_.r[1].y = projection_.r[2].z = kScale;

    FieldPackagePlan plan;
    FieldModelPlan quad;
    quad.name = "crate";
    quad.model = QuadAtDepthPlan(2.0f, 2.0f);
    quad.colour = kRed;
    plan.models = {quad};
    package_ = qv::test::BuildFieldPackage(plan);
    const char* why = nullptr;
    ASSERT_TRUE(CatLoadFromMemory(g_act_slot, GetGameMem()->FindArea("BOOTSTRAP_ACT"), "act.cat",
                                  package_.data(), package_.size(), &why))
        << (why != nullptr ? why : "");
    BuildCatObjects(g_act_slot);
    qv::test::StageLayoutRecordPlan record;
    record.name = "crate";
    block_ = qv::test::BuildLayoutBlock(std::vector<qv::test::StageLayoutRecordPlan>{record});
    // Any manager: the fake services answer the camera whatever it is.
    objects_.Init();
    objects_.Build(FieldObjectBuildRecord{block_.data(), block_.size(),
                                          reinterpret_cast<CameraManager*>(&camera_), nullptr, &rig_.field});
    ASSERT_EQ(objects_.GetBuiltCount(), 1);
  }
  void TearDown() override {
    objects_.Release();
    act_.Release();
    SetCharaCameraServices(nullptr);
    SetStageHooks(StageHooks{});
    g_act_slot = nullptr;
    g_camera = nullptr;
    rig_.TearDown();
    GlReadBackTest::TearDown();
  }

  CObjectBase* Object() { return static_cast<CObjectBase*>(objects_.Get(0)); }
  // The centre pixel of the object drawn with the eye at the point.
  uint32_t DrawnFrom(const Float4& eye) {
    camera_.SetEye(&eye);
    BeginModelFrame(kBlack);
    Object()->Draw(view_, projection_);
    Object()->DrawPassA(view_, projection_);
    const std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return AtClip(pixels, 0.0f, 0.0f);
  }

  qv::test::FieldRig rig_;
  CCatAsset act_;
  CCamera camera_;
  CharaCameraServices services_{};
  CFieldObjectCtrl objects_;
  std::vector<uint8_t> package_;
  std::vector<uint8_t> block_;
  Matrix44 view_, projection_;
};

TEST_F(FieldObjectGlTest, AnObjectIsDrawnOnlyBetween100And14400UnitsOfTheEye) {
  EXPECT_EQ(DrawnFrom({0.0f, 0.0f, -500.0f, 0.0f}), kBlack) << "not appeared yet";
  Object()->Appear();
  struct Case {
    Float4 eye;
    bool restricted;
    uint32_t centre;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, -500.0f, 0.0f}, false, kRed},    {{0.0f, 0.0f, -100.0f, 0.0f}, false, kRed},
      {{0.0f, 0.0f, -99.0f, 0.0f}, false, kBlack},   {{0.0f, 99.0f, 0.0f, 0.0f}, false, kBlack},
      {{0.0f, 0.0f, -99.0f, 0.0f}, true, kRed},      {{14400.0f, 0.0f, 0.0f, 0.0f}, false, kRed},
      {{14401.0f, 0.0f, 0.0f, 0.0f}, false, kBlack}, {{0.0f, 0.0f, 14401.0f, 0.0f}, true, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eye.x << ", " << c.eye.y << ", " << c.eye.z << " restricted "
                                    << c.restricted);
    Object()->SetGridRestricted(c.restricted);
    EXPECT_EQ(DrawnFrom(c.eye), c.centre);
  }
}

}  // namespace
