// Multi-model widgets drawn with the common UI camera on the GL device
// (headless) and read back: a quad attached to the bone of another
// widget's placed model lands at base x attach under Draw and at the
// attach matrix alone under DrawModel; the camera is taken anew at every
// draw; a texture slot swapped at run time shows at the next draw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "assets/cat_asset.h"
#include "graphics/camera.h"
#include "graphics/cat_objects.h"
#include "support/headless_engine.h"
#include "support/ui_rig_writer.h"
#include "system/block_pool.h"
#include "system/game_mem.h"
#include "ui/common_ui.h"
#include "ui/general_ui.h"

namespace {

using namespace qv::test::argb;

constexpr int kWidth = 960, kHeight = 544;
constexpr uint32_t kBackground = kBlack;
// Probes sit this many pixels inside or outside an edge.
constexpr float kMargin = 3.0f;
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

class GeneralUiGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    GetCommonUi()->Init();
    GetCommonUi()->Move();  // the camera's matrices
    for (uint32_t kind : {kMemKindGeneral, kMemKindModel, kMemKindTexture}) {
      GetGameMem()->ReserveArea("GENERAL_UI_GL", kind, 1 << 20, 16);
    }
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(1));
    file_ = qv::test::BuildUiRigPackage({{"HOLDER", {Holder()}, {}}, {"QUAD", {BigQuad()}, {}}});
    CatAssetInfo* slot = cat_.FindSlot("GENERAL_UI_GL");
    ASSERT_NE(slot, nullptr);
    const char* error = nullptr;
    ASSERT_TRUE(CatLoadFromMemory(slot, GetGameMem()->FindArea("GENERAL_UI_GL"), "general_ui_gl.cat",
                                  file_.data(), file_.size(), &error))
        << (error != nullptr ? error : "");
    ASSERT_TRUE(BuildCatObjects(slot));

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
    GetCommonUi()->Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  std::vector<uint32_t> Frame(const std::function<void()>& draw) {
    BeginModelFrame(kBackground);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The pixel under the screen point (x, y) of the 960 x 544 screen.
  uint32_t AtScreen(const std::vector<uint32_t>& pixels, float x, float y) const {
    return At(pixels, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }

  // The quad fills layout x0..x1, y0..y1 (y up) in `colour`: each corner
  // is probed just inside, and just outside across either edge and both.
  void ExpectQuadAt(const std::vector<uint32_t>& pixels, float x0, float y0, float x1, float y1,
                    uint32_t colour) const {
    EXPECT_EQ(AtScreen(pixels, (x0 + x1) / 2 + 480.0f, 272.0f - (y0 + y1) / 2), colour) << "centre";
    const struct {
      const char* what;
      float x, y;
      float in_x, in_y;  // towards the inside, on the screen (y down)
    } corners[] = {
        {"top left", x0, y1, 1, 1},
        {"top right", x1, y1, -1, 1},
        {"bottom left", x0, y0, 1, -1},
        {"bottom right", x1, y0, -1, -1},
    };
    for (const auto& c : corners) {
      SCOPED_TRACE(c.what);
      const float sx = c.x + 480.0f, sy = 272.0f - c.y, dx = kMargin * c.in_x, dy = kMargin * c.in_y;
      EXPECT_EQ(AtScreen(pixels, sx + dx, sy + dy), colour) << "inside";
      EXPECT_EQ(AtScreen(pixels, sx - dx, sy + dy), kBackground) << "outside across the side";
      EXPECT_EQ(AtScreen(pixels, sx + dx, sy - dy), kBackground) << "outside across the top or bottom";
      EXPECT_EQ(AtScreen(pixels, sx - dx, sy - dy), kBackground) << "outside diagonally";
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
