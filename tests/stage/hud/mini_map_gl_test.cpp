// The mini map and the costume-break scene drawn on the GL device (headless,
// 960 x 544: one layout unit is one pixel) over the test display package
// and a field package of the map's picture, and read back: the backdrop
// alone without a map; the picture placed by the focus point and the zoom
// and clipped by the stencil to the mask's circle; the markers' sprites and
// sizes by kind; the players' arrows turned by their facing; the
// costume-break model with the handed-over texture while the scene lasts.
// One engine for the whole suite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/texture/texture.h"
#include "hud_package_load.h"
#include "map_field.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/costume_break.h"
#include "stage/hud/mini_map.h"
#include "support/headless_engine.h"
#include "support/hud_package_writer.h"
#include "support/image_files.h"
#include "support/mini_map_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/system_settings.h"
#include "ui/common_ui.h"

namespace {

using ActUiCtrl::CMiniMap;
using qv::test::MapRgba;

constexpr int kWidth = 960, kHeight = 544;
constexpr uint32_t kBackground = 0xFF102030u;
constexpr MapRgba kBackgroundRgba = {0x10, 0x20, 0x30, 255};
const auto& kQuad = qv::test::kTestMapQuadrants;
constexpr int kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3;
constexpr MapRgba kCostumeColour = {30, 200, 220, 255};
constexpr MapRgba kSecondCostumeColour = {230, 130, 20, 255};

bool Near(uint32_t argb, const MapRgba& c, int tolerance = 6) {
  return std::abs(qv::test::Channel(argb, 16) - c[0]) <= tolerance &&
         std::abs(qv::test::Channel(argb, 8) - c[1]) <= tolerance &&
         std::abs(qv::test::Channel(argb, 0) - c[2]) <= tolerance;
}

// The world x or z whose picture texel is u (the test record maps -1000..1000
// onto 0..256).
float WorldOfTexel(float u) { return -1000.0f + u * 2000.0f / 256.0f; }

class MiniMapGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = std::make_unique<qv::test::HeadlessEngine>();
    engine_->Start(kWidth, kHeight, QV_SHADER_PACKAGE);
  }
  static void TearDownTestSuite() {
    engine_->Stop();
    engine_.reset();
  }

  void SetUp() override {
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    ResetStageState();
    SetMiniMapShown(1);
    SetPartySize(1);
    SetPartyMember(0, 0, false);
    SetActiveStagePlayer(0);
    // The costume-break scene is seen through the common interface camera.
    GetCommonUi()->Init();
    GetCommonUi()->Move();

    ActUiCtrl::Init();
    package_ = qv::test::BuildHudPackage(qv::test::TestHudPackagePlan());
    GetGameMem()->AddArea(ActUiCtrl::kPackageArea);
    ASSERT_TRUE(qv::test::PlaceHudPackage(package_));
    ActUiCtrl::Setup();
    ASSERT_NE(ActUiCtrl::GetBoundTexture(ActUiCtrl::kTexMapMask), nullptr);
    ASSERT_NE(ActUiCtrl::GetBoundTexture(ActUiCtrl::kTexMapSheet), nullptr);
    ActUiCtrl::EnterPlayMode();
  }

  void TearDown() override {
    ActUiCtrl::Release();
    field_.Release();
    costume_.Release();
    GetCommonUi()->Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
  }

  void BindMap(float scale) {
    ASSERT_TRUE(field_.Load(qv::test::BuildMapField(true, qv::test::TestMapRecord(scale))));
    ActUiCtrl::BindFieldMap(field_.slot());
    ASSERT_TRUE(ActUiCtrl::GetMiniMap()->IsBound());
  }

  static void Focus(float x, float z) { SetStageFocusPoint(Float4{x, 0.0f, z, 1.0f}); }

  // A frame whose colour, depth and stencil are cleared, with the frame's
  // default states, through draw(), read back.
  template <class DrawFn>
  std::vector<uint32_t> Frame(DrawFn draw) {
    BeginFrameTarget();
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth | qv::gfx::kClearStencil, kBackground,
                       1.0f, 0);
    ResetRenderStates();
    ForgetTextureBindings();
    const Float4 white{1, 1, 1, 1};
    SetModelColour(&white);
    draw();
    std::vector<uint32_t> pixels = engine_->ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  std::vector<uint32_t> MapFrame() {
    return Frame([] { ActUiCtrl::GetMiniMap()->Draw(); });
  }

  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
  }

  struct Point {
    const char* what;
    int x, y;
    MapRgba colour;
  };
  static void Expect(const std::vector<uint32_t>& pixels, const std::vector<Point>& points) {
    for (const Point& p : points) {
      const uint32_t got = At(pixels, p.x, p.y);
      EXPECT_TRUE(Near(got, p.colour)) << p.what << " at " << p.x << "," << p.y << ": " << std::hex << got;
    }
  }

  static std::unique_ptr<qv::test::HeadlessEngine> engine_;
  std::vector<uint8_t> package_;
  qv::test::MapField field_;
  CTexture costume_;
  std::vector<uint8_t> costume_pack_;
};

std::unique_ptr<qv::test::HeadlessEngine> MiniMapGlTest::engine_;

const MapRgba kBackdrop = qv::test::kTestMapBackdropColour;

TEST_F(MiniMapGlTest, WithoutAMapPictureOnlyTheBackdropShows) {
  ASSERT_TRUE(field_.Load(qv::test::BuildMapField(false, qv::test::TestMapRecord(1.0f))));
  ActUiCtrl::BindFieldMap(field_.slot());
  ASSERT_FALSE(ActUiCtrl::GetMiniMap()->IsBound());
  AddStageMarker(4, Float4{0, 0, 0, 1});
  AddFocusEntry(Float4{0, 0, 0, 1}, 0, 0.0f);
  const std::vector<uint32_t> pixels = MapFrame();
  Expect(pixels, {{"window centre", 886, 74, kBackdrop},
                  {"top-left corner", 814, 2, kBackdrop},
                  {"bottom-right corner", 958, 146, kBackdrop},
                  {"left of the window", 808, 74, kBackgroundRgba},
                  {"below the window", 886, 152, kBackgroundRgba}});
}

TEST_F(MiniMapGlTest, AtTheMapsOriginThePicturesCornerLiesAtTheWindowsCentre) {
  BindMap(1.0f);
  Focus(-1000.0f, -1000.0f);
  const std::vector<uint32_t> pixels = MapFrame();
  // Zoom 0.5: the picture runs from (886.5, 74.5) over 128 pixels; its
  // quadrants meet 64 pixels from the corner, and the mask's circle (radius
  // 66.5) cuts it.
  Expect(pixels, {{"just inside the corner", 889, 77, kQuad[kTopLeft]},
                  {"left of the corner", 883, 77, kBackdrop},
                  {"above the corner", 889, 71, kBackdrop},
                  {"inside, right of the quadrants' edge", 951, 78, kQuad[kTopRight]},
                  {"inside, below the quadrants' edge", 890, 139, kQuad[kBottomLeft]},
                  {"beyond the circle", 940, 128, kBackdrop},
                  {"window corner", 814, 2, kBackdrop}});
}

TEST_F(MiniMapGlTest, ThePictureAndTheMarkersScrollWithTheFocusPointWhileTheWindowStays) {
  BindMap(1.0f);
  // A 32 x 32 marker (kind 4) at the world point of texel (76.8, 76.8).
  AddStageMarker(4, Float4{-400.0f, 0.0f, -400.0f, 1.0f});
  const MapRgba marker = qv::test::TestMapMarkerColour(4);
  // Focus on texel (64, 64): the picture starts at (854.5, 42.5), its
  // quadrants meet at (918.5, 106.5); the marker spans 876.9..908.9 in x
  // about its centre (892.9, 80.9).
  Focus(-500.0f, -500.0f);
  Expect(MapFrame(), {{"top-left quadrant", 870, 60, kQuad[kTopLeft]},
                      {"top-left quadrant near its right edge", 912, 60, kQuad[kTopLeft]},
                      {"top-right quadrant", 925, 60, kQuad[kTopRight]},
                      {"bottom-left quadrant", 870, 112, kQuad[kBottomLeft]},
                      {"bottom-right quadrant", 925, 112, kQuad[kBottomRight]},
                      {"left of the picture", 848, 74, kBackdrop},
                      {"marker", 892, 80, marker},
                      {"marker's right side", 900, 80, marker},
                      {"window corner", 814, 2, kBackdrop},
                      {"left of the window", 808, 74, kBackgroundRgba}});
  // 200 units further in x: texel 89.6, so the picture and the marker move
  // 12.8 pixels left; the window, its backdrop and the clear around it
  // stay.
  Focus(-300.0f, -500.0f);
  Expect(MapFrame(), {{"top-right quadrant, now left of where its edge was", 912, 60, kQuad[kTopRight]},
                      {"picture, where the backdrop showed", 848, 74, kQuad[kTopLeft]},
                      {"marker", 880, 80, marker},
                      {"where the marker's right side was", 900, 80, kQuad[kTopLeft]},
                      {"window corner", 814, 2, kBackdrop},
                      {"left of the window", 808, 74, kBackgroundRgba}});
}

TEST_F(MiniMapGlTest, TheMaskHidesMarkersOutsideItsCircleButInsideItsSquare) {
  BindMap(1.0f);
  Focus(0.0f, 0.0f);
  const MapRgba marker = qv::test::TestMapMarkerColour(3);
  // Kind 3 (16 x 16) at the screen's (826, 14): inside the mask's square
  // (820..953 x 8..141), 85 pixels from the centre; and at (906, 94),
  // inside the circle.
  auto at_screen = [](float x, float y) {
    return Float4{WorldOfTexel(128.0f + 2.0f * (x - 886.5f)), 0.0f, WorldOfTexel(128.0f + 2.0f * (y - 74.5f)),
                  1};
  };
  AddStageMarker(3, at_screen(826.0f, 14.0f));
  AddStageMarker(3, at_screen(906.0f, 94.0f));
  const std::vector<uint32_t> pixels = MapFrame();
  Expect(pixels, {{"marker outside the circle", 826, 14, kBackdrop},
                  {"marker outside the circle, its inner corner", 832, 20, kBackdrop},
                  {"marker inside the circle", 906, 94, marker}});
}

TEST_F(MiniMapGlTest, EachMarkerKindShowsItsSpriteAtItsSize) {
  BindMap(1.0f);
  Focus(0.0f, 0.0f);
  // Zoom 0.5 about the picture's centre: a screen offset d from the window's
  // centre is the world offset 15.625 d.
  struct Case {
    int kind;
    int dx, dy;
    int w, h;
  };
  const Case cases[] = {{0, -40, -30, 13, 17}, {1, -10, -40, 10, 10}, {2, 10, -40, 10, 10},
                        {3, 35, -30, 16, 16},  {4, -35, 10, 32, 32},  {5, 0, 10, 32, 32},
                        {6, 35, 10, 32, 32},   {7, 0, 45, 32, 32}};
  for (const Case& c : cases)
    AddStageMarker(c.kind, Float4{15.625f * (c.dx + 0.5f), 0.0f, 15.625f * (c.dy + 0.5f), 1.0f});
  // Kinds beyond the sheet draw nothing.
  AddStageMarker(8, Float4{15.625f * -30.5f, 0.0f, 15.625f * 40.5f, 1.0f});
  AddStageMarker(-1, Float4{15.625f * 30.5f, 0.0f, 15.625f * 40.5f, 1.0f});
  const std::vector<uint32_t> pixels = MapFrame();
  const int cx = 886, cy = 74;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const int x = cx + c.dx, y = cy + c.dy;
    const int hw = c.w / 2, hh = c.h / 2;
    if (c.kind == 0) {
      // The arrow sprite unturned: its tip above, its tail below.
      Expect(pixels, {{"tip", x, y - 4, qv::test::kTestMapArrowTip},
                      {"tail", x, y + 4, qv::test::kTestMapArrowTail}});
    } else {
      const MapRgba m = qv::test::TestMapMarkerColour(c.kind);
      Expect(pixels, {{"centre", x, y, m},
                      {"inside the left side", x - hw + 2, y, m},
                      {"inside the right side", x + hw - 2, y, m},
                      {"inside the top", x, y - hh + 2, m},
                      {"inside the bottom", x, y + hh - 2, m}});
    }
    for (auto [px, py] : {std::pair{x - hw - 2, y}, std::pair{x + hw + 2, y}, std::pair{x, y - hh - 3},
                          std::pair{x, y + hh + 3}}) {
      const uint32_t got = At(pixels, px, py);
      EXPECT_FALSE(Near(got, qv::test::TestMapMarkerColour(c.kind), 20))
          << "beyond the sprite at " << px << "," << py << ": " << std::hex << got;
    }
  }
  // The quadrants' colours where the kinds beyond the sheet lie.
  Expect(pixels, {{"kind 8", cx - 30, cy + 40, kQuad[kBottomLeft]},
                  {"kind -1", cx + 30, cy + 40, kQuad[kBottomRight]}});
}

TEST_F(MiniMapGlTest, AFocusEntrysArrowIsTurnedByItsFacingPlusAHalfTurn) {
  BindMap(1.0f);
  Focus(0.0f, 0.0f);
  struct Case {
    const char* what;
    float angle;
    MapRgba above, below;
  };
  const Case cases[] = {
      {"facing 0: turned half round, the tip below", 0.0f, qv::test::kTestMapArrowTail,
       qv::test::kTestMapArrowTip},
      {"facing a half turn: unturned, the tip above", 3.14159265f, qv::test::kTestMapArrowTip,
       qv::test::kTestMapArrowTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStageMarkers();
    Focus(0.0f, 0.0f);
    AddFocusEntry(Float4{0.0f, 0.0f, 0.0f, 1.0f}, 0, c.angle);
    const std::vector<uint32_t> pixels = MapFrame();
    Expect(pixels, {{"above the centre", 886, 70, c.above}, {"below the centre", 886, 79, c.below}});
  }
}

TEST_F(MiniMapGlTest, TheRecordsScaleSetsTheZoom) {
  // Focus on texel (64, 64). Zoom 1 (scale 2): the picture starts at
  // (822.5, 10.5), its quadrants meet at x 950.5. Zoom 0.5 (scale 1): it
  // starts at (854.5, 42.5), the quadrants meet at x 918.5.
  struct Case {
    float scale;
    MapRgba at_840, at_930;
  };
  const Case cases[] = {{2.0f, kQuad[kTopLeft], kQuad[kTopLeft]}, {1.0f, kBackdrop, kQuad[kTopRight]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    field_.Release();
    BindMap(c.scale);
    Focus(-500.0f, -500.0f);
    Expect(MapFrame(), {{"x 840", 840, 70, c.at_840}, {"x 930", 930, 70, c.at_930}});
  }
}

// ------------------------------------------------------------ costume break

TEST_F(MiniMapGlTest, TheCostumeBreakModelShowsTheHandedOverTextureWhileItLasts) {
  // Two costumes of plain colours.
  auto plain = [](const MapRgba& c) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), c.begin(), c.end());
    return qv::test::MakePng(2, 2, rgba);
  };
  costume_pack_ = qv::test::MakeTexturePack({plain(kCostumeColour), plain(kSecondCostumeColour)});
  ASSERT_EQ(
      costume_.LoadInMemory(costume_pack_.data(), static_cast<uint32_t>(costume_pack_.size()), "costume"), 2);
  ActUiCtrl::CCostumeBreak& scene = *ActUiCtrl::GetCostumeBreak();
  ASSERT_NE(scene.GetModel(), nullptr);
  // The model is kHudCostumeHalf (120 x 80) about the screen's centre.
  auto shown = [&](const std::vector<uint32_t>& pixels) {
    return Near(At(pixels, 480, 272), kCostumeColour);
  };
  auto frame = [&] {
    ActUiCtrl::Step();
    ActUiCtrl::Update();
    return Frame([] { ActUiCtrl::Draw(); });
  };

  ActUiCtrl::EnterCostumeBreakMode();
  ActUiCtrl::OpenCostumeBreak(0, costume_.GetTexture(0));
  const std::vector<uint32_t> first = frame();
  ASSERT_TRUE(shown(first)) << std::hex << At(first, 480, 272);
  Expect(first, {{"inside the left side", 365, 272, kCostumeColour},
                 {"inside the top", 480, 196, kCostumeColour},
                 {"left of the model", 354, 272, kBackgroundRgba},
                 {"above the model", 480, 186, kBackgroundRgba}});

  // Shown through the frame in which its motion ends, and not after it.
  int ended = -1, frames = 1;
  while (ended < 0 && frames < 200) {
    const std::vector<uint32_t> pixels = frame();
    ++frames;
    if (scene.GetLayer().GetCast().IsMotionFinished(0)) ended = frames;
    ASSERT_TRUE(shown(pixels)) << "frame " << frames;
  }
  ASSERT_GT(ended, 3);
  EXPECT_FALSE(shown(frame()));
  EXPECT_FALSE(shown(frame()));

  // Closed before its end: gone in the same frame.
  ActUiCtrl::OpenCostumeBreak(0, costume_.GetTexture(0));
  ASSERT_TRUE(shown(frame()));
  ActUiCtrl::CloseCostumeBreak();
  EXPECT_FALSE(shown(Frame([] { ActUiCtrl::Draw(); })));

  // In the hidden state the display draws nothing, the scene neither; the
  // viewer state shows it.
  ActUiCtrl::OpenCostumeBreak(0, costume_.GetTexture(0));
  ActUiCtrl::Hide();
  EXPECT_FALSE(shown(Frame([] { ActUiCtrl::Draw(); })));
  ActUiCtrl::EnterViewerMode();
  EXPECT_TRUE(shown(Frame([] { ActUiCtrl::Draw(); })));

  // Opened again while it runs, with the other costume: that one shows.
  ActUiCtrl::EnterCostumeBreakMode();
  ASSERT_TRUE(shown(frame()));
  ActUiCtrl::OpenCostumeBreak(0, costume_.GetTexture(1));
  const std::vector<uint32_t> swapped = frame();
  EXPECT_TRUE(Near(At(swapped, 480, 272), kSecondCostumeColour)) << std::hex << At(swapped, 480, 272);
}

}  // namespace
