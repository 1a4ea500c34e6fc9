// The gauge panel drawn on the GL device (headless, 960 x 544: one layout
// unit is one pixel) over the test display package and read back: the
// base plate, the life bar at full and half life, and the ready glow added
// with the blink as its alpha.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "hud_package_load.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/gauge_panel.h"
#include "support/headless_engine.h"
#include "support/hud_package_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"

namespace {

using qv::test::Rgba;

constexpr int kWidth = 960, kHeight = 544;
constexpr uint32_t kBackground = qv::test::argb::kBlack;

bool Near(uint32_t argb, int r, int g, int b, int tolerance = 3) {
  return std::abs(qv::test::Channel(argb, 16) - r) <= tolerance &&
         std::abs(qv::test::Channel(argb, 8) - g) <= tolerance &&
         std::abs(qv::test::Channel(argb, 0) - b) <= tolerance;
}
bool Is(uint32_t argb, const Rgba& c) { return Near(argb, c[0], c[1], c[2]); }

class GaugePanelGlTest : public qv::test::GlReadBackTest {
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
    package_ = qv::test::BuildHudPackage(qv::test::TestHudPackagePlan());
    CGameMem* mem = GetGameMem();
    mem->AddArea(ActUiCtrl::kPackageArea);
    ASSERT_TRUE(qv::test::PlaceHudPackage(package_));
    ActUiCtrl::Setup();
    ASSERT_NE(ActUiCtrl::GetBoundTexture(ActUiCtrl::kTexDamageIcon), nullptr);
  }

  void TearDown() override {
    ActUiCtrl::Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  std::vector<uint32_t> Render(int32_t hp, int32_t form, float blink) {
    StagePlayerRecord r{};
    r.hp = hp;
    r.max_hp = 1000;
    r.form_gauge = form;
    r.max_form_gauge = 100;
    r.max_damage_state = 1000;
    r.id_name = GetCharacterIdName(0);
    SetStagePlayerRecord(0, r);
    CGaugePanel* panel = ActUiCtrl::GetGaugePanel();
    panel->Update();
    panel->SetBlink(blink, CGaugePanel::kBlinkStep);
    BeginClearedFrame(kBackground);
    panel->Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  std::vector<uint8_t> package_;
};

TEST_F(GaugePanelGlTest, TheBasePlateTheLifeBarAndTheReadyGlowShow) {
  const Rgba plate = qv::test::kHudBasePlateColour, life = qv::test::kHudLifeColour;
  struct Case {
    const char* what;
    int32_t hp;
    int32_t form;
    float blink;
    // Pixels of the life bar's middle row (y 528; its left edge there lies
    // near x 138.5) that show the bar, and those beyond its end.
    std::vector<int> bar, beyond;
  };
  const Case cases[] = {
      {"full life", 1000, 0, 0.0f, {145, 250, 390}, {398, 450}},
      {"half life", 500, 100, 0.5f, {145, 200, 262}, {272, 390}},
      {"half life, dimmer glow", 500, 100, 0.25f, {145, 262}, {272}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> pixels = Render(c.hp, c.form, c.blink);
    // The base plate fills 0..512 x 448..544 where nothing lies over it.
    for (auto [x, y] : {std::pair{20, 460}, std::pair{400, 470}, std::pair{500, 540}, std::pair{260, 450}}) {
      EXPECT_TRUE(Is(At(pixels, x, y), plate)) << x << "," << y << " " << std::hex << At(pixels, x, y);
    }
    EXPECT_EQ(At(pixels, 520, 500), kBackground);
    EXPECT_EQ(At(pixels, 300, 440), kBackground);
    for (int x : c.bar)
      EXPECT_TRUE(Is(At(pixels, x, 528), life)) << x << " " << std::hex << At(pixels, x, 528);
    for (int x : c.beyond)
      EXPECT_TRUE(Is(At(pixels, x, 528), plate)) << x << " " << std::hex << At(pixels, x, 528);
    // The glow of the active member lies on the bottom row from x 110 over
    // 112 pixels at full form, seen through the base plate's window and
    // added at the blink's alpha.
    const Rgba glow = qv::test::kHudGlowColour;
    for (int x : {112, 150, 220}) {
      const uint32_t lit = At(pixels, x, 510);
      const int green = c.form >= 50 ? static_cast<int>(glow[1] * c.blink) : 0;
      EXPECT_TRUE(Near(lit, 0, green, 0, 4)) << x << " " << std::hex << lit;
    }
    EXPECT_EQ(At(pixels, 150, 490), kBackground);
  }
}

}  // namespace
