// Multi-model widgets drawn with the common UI camera on the GL device
// (headless) and read back: a quad attached to the bone of another
// widget's placed model lands at base x attach under Draw and at the
// attach matrix alone under DrawModel; the camera is taken anew at every
// draw; a texture slot swapped at run time shows at the next draw.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "assets/cat_asset.h"
#include "graphics/camera.h"
#include "support/headless_engine.h"
#include "support/ui_rig_writer.h"
#include "system/memory/game_mem.h"
#include "ui/common_ui.h"
#include "ui/ui_cat_fixture.h"
#include "ui/ui_gl_fixture.h"
#include "ui/widgets/general_ui.h"

namespace {

using namespace qv::test::argb;

// The quad's half size in layout units.
constexpr float kHalf = 50.0f;

// The writer's quad grown to 2 kHalf a side, white in slot 0, red in 1.
qv::test::UiRigModel BigQuad() {
  qv::test::UiRigModel m{qv::test::TexturedQuadPlan(), {{255, 255, 255, 255}, {255, 0, 0, 255}}};
  for (auto& v : m.model.vertices) {
    v.position[0] *= kHalf;
    v.position[1] *= kHalf;
  }
  for (float* box :
       {m.model.box_min, m.model.box_max, m.model.meshes[0].box_min, m.model.meshes[0].box_max}) {
    box[0] *= kHalf;
    box[1] *= kHalf;
  }
  return m;
}

// The box whose bone "tip" stands at (120, 40) of its model.
qv::test::UiRigModel Holder() {
  qv::test::UiRigModel m{qv::test::SkinnedBoxPlan()};
  m.model.bones[0].offset[0] = 0.0f;
  m.model.bones[1].offset[0] = 120.0f;
  m.model.bones[1].offset[1] = 40.0f;
  return m;
}

Matrix44 Placement(float scale, float x, float y) {
  Matrix44 s, t, m;
  SetUniformScalingMatrix(&s, scale);
  SetTranslationMatrix(&t, x, y, 0.0f);
  MultiplyMatrices(&m, &s, &t);
  return m;
}

class GeneralUiGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    qv::test::ReserveUiArea("GENERAL_UI_GL");
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(1));
    file_ = qv::test::BuildUiRigPackage({{"HOLDER", {Holder()}, {}}, {"QUAD", {BigQuad()}, {}}});
    CatAssetInfo* slot = cat_.FindSlot("GENERAL_UI_GL");
    ASSERT_NO_FATAL_FAILURE(qv::test::LoadUiPackage(slot, "GENERAL_UI_GL", "general_ui_gl.cat", file_));

    holder_.Bind(slot, "HOLDER", true);
    holder_.Update(0.0f);  // the bones' matrices
    holder_.SetAttachMatrix(0, &holder_place_);
    quad_.Bind(slot, "QUAD", true);
    ASSERT_TRUE(quad_.GetModel(0)->HasModel());
    quad_.Update(0.0f);
  }

  void TearDown() override {
    quad_.Release();
    holder_.Release();
    cat_.Release();
    UiGlTest::TearDown();
  }

  std::vector<uint32_t> Frame(const std::function<void()>& draw) {
    BeginModelFrame(kBackground);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The quad fills layout x0..x1, y0..y1 (y up) in `colour`: each corner
  // is probed just inside, and just outside across either edge and both.
  void ExpectQuadAt(const std::vector<uint32_t>& pixels, float x0, float y0, float x1, float y1,
                    uint32_t colour) const {
    EXPECT_EQ(AtScreen(pixels, (x0 + x1) / 2 + 480.0f, 272.0f - (y0 + y1) / 2), colour) << "centre";
    for (const QuadCorner& c : QuadCorners(x0, y0, x1, y1)) {
      SCOPED_TRACE(c.what);
      ExpectCorner(pixels, c, c.x + 480.0f, 272.0f - c.y, colour);
    }
  }

  CCatAsset cat_;
  std::vector<uint8_t> file_;
  // Halves the holder and moves it to (-200, -100).
  Matrix44 holder_place_ = Placement(0.5f, -200.0f, -100.0f);
  GeneralUI<1, 1> holder_;
  GeneralUI<1, 1> quad_;
};

}  // namespace

TEST_F(GeneralUiGlTest, AQuadOnAnotherWidgetsBoneLandsAtBaseTimesAttachUnderDrawAndAtAttachUnderDrawModel) {
  Matrix44 own = Placement(1.0f, 200.0f, -150.0f);
  const struct {
    const char* what;
    std::function<void()> place;
    bool draw_model;
    float cx, cy, half;  // where the quad's centre lands, and its half size
  } cases[] = {
      // The holder's placement first, then the bone: 0.5 p + (-200, -100)
      // + (120, 40).
      {"attached, Draw", [&] { quad_.AttachModelToWidget(&holder_, 0, "tip", 0); }, false, -80, -60,
       kHalf / 2},
      {"attached, DrawModel", [&] { quad_.AttachModelToWidget(&holder_, 0, "tip", 0); }, true, 120, 40,
       kHalf},
      // A base matrix alone places nothing.
      {"attach matrix removed, base kept", [&] { quad_.SetAttachMatrix(0, nullptr); }, false, 0, 0, kHalf},
      {"the owner's matrix",
       [&] {
         quad_.DetachModel(0);
         quad_.SetAttachMatrix(0, &own);
       },
       false, 200, -150, kHalf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.place();
    const std::vector<uint32_t> pixels = Frame([&] { c.draw_model ? quad_.DrawModel(0) : quad_.Draw(); });
    ExpectQuadAt(pixels, c.cx - c.half, c.cy - c.half, c.cx + c.half, c.cy + c.half, kWhite);
  }
}

TEST_F(GeneralUiGlTest, EveryDrawTakesTheCommonCameraAsItIsThenAndHiddenModelsDrawNothing) {
  ExpectQuadAt(Frame([&] { quad_.Draw(); }), -kHalf, -kHalf, kHalf, kHalf, kWhite);
  // The camera's window moves 100 units right: the quad appears 100 pixels
  // further left, under both draws.
  CCamera& camera = GetCommonUi()->GetCamera();
  camera.SetOrthoRect(-380.0f, 580.0f, 272.0f, -272.0f);
  camera.Update();
  ExpectQuadAt(Frame([&] { quad_.Draw(); }), -100 - kHalf, -kHalf, -100 + kHalf, kHalf, kWhite);
  ExpectQuadAt(Frame([&] { quad_.DrawModel(0); }), -100 - kHalf, -kHalf, -100 + kHalf, kHalf, kWhite);

  quad_.SetVisible(0, false);
  for (const std::vector<uint32_t>& pixels :
       {Frame([&] { quad_.Draw(); }), Frame([&] { quad_.DrawModel(0); })}) {
    EXPECT_EQ(AtScreen(pixels, 380.0f, 272.0f), kBackground);
  }
}

TEST_F(GeneralUiGlTest, ASwappedTextureSlotShowsAtTheNextDraw) {
  quad_.SwapTextures(0, 0, 1);
  ExpectQuadAt(Frame([&] { quad_.Draw(); }), -kHalf, -kHalf, kHalf, kHalf, kRed);
  quad_.SwapTextures(0, 0, 1);
  ExpectQuadAt(Frame([&] { quad_.Draw(); }), -kHalf, -kHalf, kHalf, kHalf, kWhite);
}
