// The interface layers drawn on the GL device (headless) at the size of the
// interface space, read back: sprites cut from pixel and texel rectangles
// of a quadrant texture, a slanted free quad whose fourth corner hangs off
// vertex 2, and 3D rows placed by the cast's transform or a caller's
// matrix, seen through the common UI camera, with per-mesh colours chosen
// through the mesh-group map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "cast/model_instance.h"
#include "graphics/draw/sprite.h"
#include "graphics/model/rmd.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/texture/texture.h"
#include "support/headless_engine.h"
#include "support/image_files.h"
#include "support/rmd_writer.h"
#include "support/tint_checks.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "ui/common_ui.h"
#include "ui/widgets/ui_layers.h"

namespace {

using namespace qv::test::argb;

// One pixel per unit of the interface space.
constexpr int kWidth = 960, kHeight = 544;
constexpr uint32_t kBackground = 0xFF202020u;

// A 4 x 4 image of 2 x 2 quadrants: red, green on top; blue, white below.
std::vector<uint8_t> QuadrantImage() {
  const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint8_t* c = colours[(y / 2) * 2 + x / 2];
      rgba.insert(rgba.end(), c, c + 4);
    }
  }
  return qv::test::MakePng(4, 4, rgba);
}

class UiLayersGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    pack_ = qv::test::MakeTexturePack({QuadrantImage()});
    ASSERT_EQ(quadrants_.LoadInMemory(pack_.data(), static_cast<uint32_t>(pack_.size()), "quadrants"), 1);
    quadrants_.SetMinFilter(0, 1);
    quadrants_.SetMagFilter(0, 1);
    quadrants_.SetAddressU(0, 2);
    quadrants_.SetAddressV(0, 2);
  }
  void TearDown() override {
    quadrants_.Release();
    GlReadBackTest::TearDown();
  }

  // A frame of 2D drawing as an owner sets it up.
  void Begin2D() {
    BeginClearedFrame(kBackground);
    SetShaderKind(0);
    SetBlendMode(kSpriteTextured);
  }

  std::vector<uint8_t> pack_;
  CTexture quadrants_;
};

TEST_F(UiLayersGlTest, SpritesShowTheirTexelsAtTheirPixels) {
  CGame2DUi_Cat layer;
  layer.Init();
  layer.SetTexture(&quadrants_);
  layer.SetTextureSize(quadrants_.GetWidth(0), quadrants_.GetHeight(0));
  // The top half (red | green) over (100, 50)-(300, 150); the blue
  // quadrant over (500, 300)-(600, 500); the white one tinted magenta over
  // (700, 100)-(900, 200), drawn turned a quarter about its centre: it
  // then covers (750, 50)-(850, 250).
  layer.SetSprite(0, 100, 50, 300, 150, 0, 0, 4, 2);
  layer.SetSprite(7, 500, 300, 600, 500, 0, 2, 2, 4);
  layer.SetSprite(19, 700, 100, 900, 200, 2, 2, 4, 4);
  layer.SetSpriteColour(19, 1, 0, 1, 1);
  // Out of the table: never drawn.
  layer.SetSprite(20, 0, 0, 960, 544, 0, 0, 4, 4);

  Begin2D();
  for (int i : {0, 7, 20, -1}) layer.DrawSprite(i, 0.0f);
  layer.DrawSprite(19, 1.5707964f);
  const std::vector<uint32_t> pixels = ReadTarget();
  EndFrameTarget();

  const PixelPoint points[] = {
      {"red half, inside its corner", 103, 53, kRed},
      {"red half, near the middle", 197, 100, kRed},
      {"green half, near the middle", 203, 100, kGreen},
      {"green half, inside its corner", 296, 146, kGreen},
      {"left of the first sprite", 96, 100, kBackground},
      {"above the first sprite", 150, 46, kBackground},
      {"right of the first sprite", 304, 100, kBackground},
      {"below the first sprite", 250, 154, kBackground},
      {"blue sprite", 503, 303, kBlue},
      {"blue sprite, far corner", 596, 496, kBlue},
      {"below the blue sprite", 550, 504, kBackground},
      {"turned sprite", 800, 150, 0xFFFF00FFu},
      {"turned sprite, near its top", 800, 56, 0xFFFF00FFu},
      {"turned sprite, near its bottom", 840, 244, 0xFFFF00FFu},
      {"where the unturned sprite would be", 720, 150, kBackground},
      {"beyond the turned sprite", 854, 150, kBackground},
      {"away from every sprite", 400, 400, kBackground},
  };
  for (const PixelPoint& p : points) EXPECT_EQ(At(pixels, p.x, p.y), p.argb) << p.what;
}

TEST_F(UiLayersGlTest, TheSlantedQuadsFourthCornerHangsOffVertexTwo) {
  UiQuad quad;
  quad.Init();
  quad.InitScreenScale();
  quad.SetTexture(quadrants_.GetTexture(0));
  // Vertex 0 at (200, 100); vertex 1 400 to the right; vertex 2 at
  // (300, 300); vertex 3 500 right of vertex 2 at (800, 300), not the
  // parallelogram's (700, 300). The whole texture: each corner shows its
  // quadrant.
  quad.SetVertex0({200, 100, 0, 0});
  quad.SetVertex1({400, 0, 4, 0});
  quad.SetVertex2({100, 200, 0, 4});
  quad.SetVertex3({500, 0, 4, 0});
  // Colours per vertex, then all four white at once: any vertex missed
  // would tint its corner.
  for (int i = 0; i < 4; ++i) quad.SetColour(1, 0.2f * i, 0.5f, 0.1f, i);
  quad.SetColour(1, 1, 1, 1, -1);

  Begin2D();
  quad.Draw();
  const std::vector<uint32_t> pixels = ReadTarget();
  EndFrameTarget();

  const PixelPoint points[] = {
      {"vertex 0", 206, 104, kRed},
      {"vertex 1", 594, 104, kGreen},
      {"vertex 2", 306, 296, kBlue},
      {"vertex 3", 790, 296, kWhite},
      // Inside only because vertex 3 is placed from vertex 2.
      {"right of the parallelogram's corner", 760, 290, kWhite},
      {"left of vertex 0", 196, 104, kBackground},
      {"above the top edge", 400, 96, kBackground},
      {"left of the slanted edge", 240, 200, kBackground},
      {"below vertex 3", 790, 304, kBackground},
      {"right of the edge from vertex 1 to 3", 740, 190, kBackground},
  };
  for (const PixelPoint& p : points) EXPECT_EQ(At(pixels, p.x, p.y), p.argb) << p.what;
}

class UiRowsGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    // The rows take their work from memory-map pool 2.
    ASSERT_TRUE(SetupMemoryMap());
    GetGameMem()->Init();
    GetCommonUi()->Init();
    GetCommonUi()->Move();
    quad_block_ = qv::test::BuildRmd(qv::test::TexturedQuadPlan());
    ASSERT_EQ(quad_.MakeFromMemory(quad_block_.data(), quad_block_.size(), 0, 1), 0);
    box_block_ = qv::test::BuildRmd(qv::test::SkinnedBoxPlan());
    ASSERT_EQ(box_.MakeFromMemory(box_block_.data(), box_block_.size(), 0, 1), 0);
    pack_ = qv::test::MakeTexturePack({qv::test::MakePng(2, 2, std::vector<uint8_t>(16, 255))});
    ASSERT_EQ(white_.LoadInMemory(pack_.data(), static_cast<uint32_t>(pack_.size()), "white"), 1);

    layer_.Init();
    layer_.SetRowCount(2);
    layer_.AddModel(&quad_, &white_, 0);
    layer_.AddModel(&box_, &white_, 1);
    ASSERT_NE(layer_.GetRowModel(0), nullptr);
    ASSERT_NE(layer_.GetRowModel(1), nullptr);
  }
  void TearDown() override {
    layer_.Release();
    white_.Release();
    box_.Release();
    quad_.Release();
    GetCommonUi()->Release();
    GetGameMem()->Release();
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  // The update passes of one frame, then the draw, read back.
  template <class DrawFn>
  std::vector<uint32_t> Frame(DrawFn draw) {
    layer_.UpdateAll(0.0f);
    layer_.EndFrame();
    BeginModelFrame(kBackground);
    EXPECT_TRUE(draw());
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The pixel at layout point (x, y) (origin at the centre, y up).
  uint32_t AtLayout(const std::vector<uint32_t>& pixels, float x, float y) const {
    return At(pixels, static_cast<int>(std::floor(x + 480.0f)), static_cast<int>(std::floor(272.0f - y)));
  }

  // A square of the layout from (x0, y0) to (x1, y1) is drawn, and nothing
  // just outside its sides.
  void ExpectSquare(const std::vector<uint32_t>& pixels, float x0, float y0, float x1, float y1) const {
    const float m = 3.0f;
    EXPECT_NE(AtLayout(pixels, (x0 + x1) / 2, (y0 + y1) / 2), kBackground) << "centre";
    EXPECT_NE(AtLayout(pixels, x0 + m, y0 + m), kBackground) << "bottom left";
    EXPECT_NE(AtLayout(pixels, x1 - m, y1 - m), kBackground) << "top right";
    EXPECT_EQ(AtLayout(pixels, x0 - m, (y0 + y1) / 2), kBackground) << "left";
    EXPECT_EQ(AtLayout(pixels, x1 + m, (y0 + y1) / 2), kBackground) << "right";
    EXPECT_EQ(AtLayout(pixels, (x0 + x1) / 2, y0 - m), kBackground) << "below";
    EXPECT_EQ(AtLayout(pixels, (x0 + x1) / 2, y1 + m), kBackground) << "above";
  }

  std::vector<uint8_t> quad_block_, box_block_, pack_;
  CRmd quad_, box_;
  CTexture white_;
  CGame3DUi_Cat layer_;
};

TEST_F(UiRowsGlTest, ARowIsDrawnAtTheCastsTransformOrTheCallersMatrix) {
  // The quad is 2 x 2 about its origin: scaled by 100 at (150, 60) it
  // covers 50..250 by -40..160 of the layout.
  const Float4 scale{100, 100, 1, 1};
  Float4 position{150, 60, 0, 0};
  layer_.GetCast().SetScale(scale);
  layer_.GetCast().SetPosition(position);
  ExpectSquare(Frame([&] { return layer_.DrawRow(0); }), 50, -40, 250, 160);

  // The caller's matrix instead: scale 50 at (-300, -150).
  Matrix44 world;
  SetIdentityMatrix(&world);
  world.r[0].x = world.r[1].y = 50.0f;
  world.r[3] = {-300, -150, 0, 1};
  ExpectSquare(Frame([&] { return layer_.DrawRowModel(0, &world); }), -350, -200, -250, -100);

  // The same with mesh-group tables of the caller's: the quad's one mesh
  // is in group 3, shown or hidden.
  const int8_t groups[1] = {3};
  uint8_t visible[128] = {};
  visible[3] = 1;
  ExpectSquare(Frame([&] { return layer_.DrawRowAt(0, &world, groups, visible); }), -350, -200, -250, -100);
  visible[3] = 0;
  const std::vector<uint32_t> hidden = Frame([&] { return layer_.DrawRowAt(0, &world, groups, visible); });
  EXPECT_EQ(AtLayout(hidden, -300, -150), kBackground);
}

TEST_F(UiRowsGlTest, DrawRowExChoosesEachMeshsColourThroughTheMeshGroupMap) {
  // The box is 2 x 1 about its origin: scaled by 100 its root half (mesh
  // 0) covers x -100..0, its tip half (mesh 1) 0..100.
  Matrix44 world;
  SetIdentityMatrix(&world);
  world.r[0].x = world.r[1].y = world.r[2].z = 100.0f;
  const int8_t groups[2] = {1, 2};  // mesh 0 in group 1, mesh 1 in group 2
  uint8_t visible[128] = {};
  visible[1] = visible[2] = 1;
  const std::vector<uint32_t> plain = Frame([&] { return layer_.DrawRowAt(1, &world, groups, visible); });
  const uint32_t plain_root = AtLayout(plain, -50, 0), plain_tip = AtLayout(plain, 50, 0);
  ASSERT_NE(plain_root, kBackground);
  ASSERT_NE(plain_tip, kBackground);

  const Float4 colour1{1.0f, 0.5f, 0.0f, 1.0f};
  const Float4 colour2{0.0f, 0.25f, 1.0f, 1.0f};
  // Colour groups per mesh; mesh i's choice is groups[colour_groups[i]]
  // (1 colour1, 2 colour2), whatever group the mesh itself is in.
  const struct {
    const char* what;
    int8_t colour_groups[2];
    const Float4* root;
    const Float4* tip;
  } cases[] = {
      {"crossed", {1, 0}, &colour2, &colour1},
      {"both through entry 0", {0, 0}, &colour1, &colour1},
      {"both through entry 1", {1, 1}, &colour2, &colour2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> pixels = Frame(
        [&] { return layer_.DrawRowEx(1, &world, &colour1, &colour2, groups, visible, c.colour_groups); });
    {
      SCOPED_TRACE("root");
      qv::test::ExpectTint(AtLayout(pixels, -50, 0), plain_root, *c.root);
    }
    {
      SCOPED_TRACE("tip");
      qv::test::ExpectTint(AtLayout(pixels, 50, 0), plain_tip, *c.tip);
    }
  }
}

}  // namespace
