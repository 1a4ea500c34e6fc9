// The pause menu's items and the continue prompt's options drawn on the GL
// device (headless, 960 x 544: one layout unit is one pixel) over a test
// display package (whose item strip has a distinct colour per row) and
// read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "assets/cat_asset.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "hud_package_load.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/pause_menu.h"
#include "support/headless_engine.h"
#include "support/hud_package_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"

namespace {

using qv::test::Rgba;

constexpr int kWidth = 960, kHeight = 544;
constexpr uint32_t kBackground = qv::test::argb::kBlack;

const auto& kRows = qv::test::kHudPauseRowColours;
const Rgba kBackdrop = {90, 180, 30, 255};
const Rgba kYes = {250, 100, 50, 255};
const Rgba kNo = {50, 100, 250, 255};

bool Near(uint32_t argb, float r, float g, float b, int tolerance = 4) {
  return std::abs(qv::test::Channel(argb, 16) - static_cast<int>(r + 0.5f)) <= tolerance &&
         std::abs(qv::test::Channel(argb, 8) - static_cast<int>(g + 0.5f)) <= tolerance &&
         std::abs(qv::test::Channel(argb, 0) - static_cast<int>(b + 0.5f)) <= tolerance;
}
bool Tinted(uint32_t argb, const Rgba& c, float tint) {
  return Near(argb, c[0] * tint, c[1] * tint, c[2] * tint);
}

qv::test::HudPackagePlan PausePlan() {
  qv::test::HudPackagePlan plan = qv::test::TestHudPackagePlan();
  for (qv::test::HudTexturePlan& t : plan.textures) {
    if (t.name == "PAUSE_UI_CONTI") {
      // The backdrop over v 0..0.515625 (33 of 64 rows), the options below
      // it at u 0..0.459 and 0.459..0.918.
      t = {"PAUSE_UI_CONTI", 128, 64, {0, 0, 0, 0}, {}};
      t.regions = {{0, 0, 128, 33, kBackdrop}, {0, 33, 58, 64, kYes}, {59, 33, 117, 64, kNo}};
    }
  }
  return plan;
}

class PauseGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    ResetStageState();
    SetPartySize(1);
    SetPartyMember(0, 0, false);
    SetActiveStagePlayer(0);

    ActUiCtrl::Init();
    package_ = qv::test::BuildHudPackage(PausePlan());
    CGameMem* mem = GetGameMem();
    mem->AddArea(ActUiCtrl::kPackageArea);
    ASSERT_TRUE(qv::test::PlaceHudPackage(package_));
    ActUiCtrl::Setup();
    ASSERT_NE(ActUiCtrl::GetBoundTexture(ActUiCtrl::kTexPauseMenu), nullptr);
    ASSERT_NE(ActUiCtrl::GetBoundTexture(ActUiCtrl::kTexContinue), nullptr);
  }

  void TearDown() override {
    ActUiCtrl::Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    SetMenuStickLock(false);
    GlReadBackTest::TearDown();
  }

  template <class DrawFn>
  std::vector<uint32_t> Render(DrawFn draw) {
    BeginClearedFrame(kBackground);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  std::vector<uint8_t> package_;
};

TEST_F(PauseGlTest, TheItemsShowTheirRowsWithTheCursorsWhiteAndTheOthersGrey) {
  ActUiCtrl::OpenPause();
  const std::vector<uint32_t> pixels = Render([] {
    Matrix44 identity;
    SetIdentityMatrix(&identity);
    ActUiCtrl::GetPauseMenu()->Draw(identity, identity);
  });
  for (int i = 0; i < CPauseMenu::kItems; ++i) {
    SCOPED_TRACE(i);
    const float tint = i == 0 ? 1.0f : CPauseMenu::kGrey;
    const int y = 62 + 60 * i;
    // The quad's centre and points near its left and right edges.
    for (int x : {300, 456, 610}) {
      EXPECT_TRUE(Tinted(At(pixels, x, y), kRows[i], tint)) << x << " " << std::hex << At(pixels, x, y);
    }
    // Outside the quads only the dimmed background shows.
    EXPECT_TRUE(Near(At(pixels, 280, y), 0, 0, 0)) << std::hex << At(pixels, 280, y);
    EXPECT_TRUE(Near(At(pixels, 632, y), 0, 0, 0)) << std::hex << At(pixels, 632, y);
  }
}

TEST_F(PauseGlTest, TheContinuePromptsOptionsLieAtTheirCentres) {
  ActUiCtrl::OpenContinuePrompt();
  const std::vector<uint32_t> pixels = Render([] { ActUiCtrl::GetContinuePrompt()->Draw(); });
  EXPECT_TRUE(Tinted(At(pixels, 477, 71), kBackdrop, 1.0f)) << std::hex << At(pixels, 477, 71);
  EXPECT_TRUE(Tinted(At(pixels, 260, 60), kBackdrop, 1.0f)) << std::hex << At(pixels, 260, 60);
  // The cursor's option (the first) is white, the other grey.
  for (int dx : {-100, 0, 100}) {
    EXPECT_TRUE(Tinted(At(pixels, 345 + dx, 146), kYes, 1.0f))
        << dx << " " << std::hex << At(pixels, 345 + dx, 146);
    EXPECT_TRUE(Tinted(At(pixels, 614 + dx, 146), kNo, CContinuePrompt::kGrey))
        << dx << " " << std::hex << At(pixels, 614 + dx, 146);
  }
  // Between the options and beyond them nothing is drawn.
  for (auto [x, y] : {std::pair{479, 146}, std::pair{200, 146}, std::pair{760, 146}, std::pair{477, 190}}) {
    EXPECT_EQ(At(pixels, x, y), kBackground) << x << "," << y;
  }
}

}  // namespace
