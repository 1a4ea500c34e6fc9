// Damage numbers and counters drawn by the display on the GL device
// (headless, 1920 x 1080, so the 960 x 544 layout is scaled) over the test
// package and read back: a popup of 507 shows the glyph cells of 5, 0 and
// 7 side by side at its point, in the style's row of the digit sheet; the
// counters' labels and the message box stand at their layout places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "assets/cat_asset.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "hud_package_load.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/damage_numbers.h"
#include "support/headless_engine.h"
#include "support/hud_package_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/system_settings.h"

namespace {

using ActUiCtrl::CDamageNumbers;
using qv::test::Rgba;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr uint32_t kBackground = qv::test::argb::kBlack;

bool Near(uint32_t argb, const Rgba& c, int tolerance = 4) {
  return std::abs(qv::test::Channel(argb, 16) - c[0]) <= tolerance &&
         std::abs(qv::test::Channel(argb, 8) - c[1]) <= tolerance &&
         std::abs(qv::test::Channel(argb, 0) - c[2]) <= tolerance;
}

char g_enemy;
CCharacter* const kEnemy = reinterpret_cast<CCharacter*>(&g_enemy);

class DamageNumbersGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    ResetStageState();
    SetDamageNumbersShown(1);
    SetPartySize(1);
    SetPartyMember(0, 0, false);

    ActUiCtrl::Init();
    package_ = qv::test::BuildHudPackage(qv::test::TestHudPackagePlan());
    CGameMem* mem = GetGameMem();
    mem->AddArea(ActUiCtrl::kPackageArea);
    ASSERT_TRUE(qv::test::PlaceHudPackage(package_));
    ActUiCtrl::Setup();
    ASSERT_NE(ActUiCtrl::GetDamageNumbers()->GetTexture(), nullptr);
    ActUiCtrl::Start();
    ActUiCtrl::EnterPlayMode();
  }

  void TearDown() override {
    ActUiCtrl::Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  std::vector<uint8_t> package_;
};

TEST_F(DamageNumbersGlTest, PopupsShowTheirDigitsAndCountersTheirLabelsAtTheirPlaces) {
  // Without a camera manager the display projects with identity matrices:
  // a world point is its own clip-space point.
  BeginModelFrame(kBackground);
  ActUiCtrl::Draw();
  EndFrameTarget();

  struct Case {
    const char* what;
    bool critical;
    Float4 position;
    int style;
  };
  const Case cases[] = {
      {"a plain hit left of the centre", false, {-0.3f, 0.1f, 0.5f, 1.0f}, 0},
      {"a critical hit right of the centre", true, {0.4f, -0.2f, 0.5f, 1.0f}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActUiCtrl::ShowDamageNumber(c.position, 507, c.critical, kEnemy);
    // Ten time units on: the squash has settled to 0.85 and nothing has
    // risen or faded yet.
    for (int i = 0; i < 20; ++i) ActUiCtrl::Update();
    const CDamageNumbers* numbers = ActUiCtrl::GetDamageNumbers();
    const int slot = numbers->FindPopup(kEnemy);
    ASSERT_GE(slot, 0);
    const CDamageNumbers::Popup& p = numbers->GetPopup(slot);
    ASSERT_FLOAT_EQ(p.time, 10.0f);
    const float px = p.screen_x + p.offset_x, py = p.screen_y + p.offset_y;
    EXPECT_NEAR(px, (c.position.x + 1.0f) * kWidth / 2.0f, CDamageNumbers::kSpread);
    EXPECT_NEAR(py, (1.0f - c.position.y) * kHeight / 2.0f, CDamageNumbers::kSpread);

    BeginModelFrame(kBackground);
    ActUiCtrl::Draw();
    const std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();

    // A 32-texel cell spans 32 x 0.925 x 0.85 pixels on this screen; the
    // three cells sit side by side centred on the popup's point.
    const float cell = 32.0f * 0.925f * 0.85f;
    const int digits[3] = {5, 0, 7};
    for (int i = 0; i < 3; ++i) {
      const int x = static_cast<int>(px + (static_cast<float>(i) - 1.0f) * cell);
      for (int dy : {-6, 0, 6}) {
        const uint32_t got = At(pixels, x, static_cast<int>(py) + dy);
        EXPECT_TRUE(Near(got, qv::test::HudDigitColour(digits[i], c.style)))
            << "digit " << digits[i] << " at " << x << "," << static_cast<int>(py) + dy << " " << std::hex
            << got;
      }
    }
    // Nothing above, below or beside the row of glyphs.
    for (auto [dx, dy] : {std::pair{0, -22}, std::pair{0, 22}, std::pair{-60, 0}, std::pair{60, 0}}) {
      const uint32_t got = At(pixels, static_cast<int>(px) + dx, static_cast<int>(py) + dy);
      EXPECT_EQ(got, kBackground) << dx << "," << dy << " " << std::hex << got;
    }
  }

  // The counters' labels and the message box, laid out in 960 x 544 and
  // drawn twice as large here: each shows its texture's colour (the test
  // package's plain textures of those entries) at its place.
  SetStageCounter(0, 12);
  SetStageCounter(1, 345);
  SetStageCounter(2, 3);
  ActUiCtrl::ShowMessage11();
  for (int i = 0; i < 20; ++i) ActUiCtrl::Update();
  BeginModelFrame(kBackground);
  ActUiCtrl::Draw();
  const std::vector<uint32_t> pixels = ReadTarget();
  EndFrameTarget();
  struct Place {
    const char* what;
    int x, y;  // layout
    int entry;
  };
  const Place places[] = {
      {"combo label", 100, 170, ActUiCtrl::kTexCombo},
      {"combo digit", 60, 150, ActUiCtrl::kTexCombo},
      {"combo damage label", 120, 240, ActUiCtrl::kTexComboDamage},
      {"defeat label", 790, 200, ActUiCtrl::kTexDefeat},
      {"message box, left", 240, 272, ActUiCtrl::kTexMessage},
      {"message box, right", 720, 324, ActUiCtrl::kTexMessage},
  };
  for (const Place& p : places) {
    const uint32_t got = At(pixels, 2 * p.x, static_cast<int>(p.y * 1080.0f / 544.0f));
    EXPECT_TRUE(Near(got, qv::test::HudEntryColour(p.entry))) << p.what << " " << std::hex << got;
  }
  EXPECT_EQ(At(pixels, 2 * 200, static_cast<int>(150 * 1080.0f / 544.0f)), kBackground);
  for (int i = 0; i < 3; ++i) SetStageCounter(i, 0);
}

}  // namespace
