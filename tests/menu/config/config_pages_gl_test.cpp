// The settings pages drawn on the GL device (headless) with the common UI
// camera over the config writer's package, and read back: gauges stretched
// by their values, the current row's marker and the unchosen options'
// dimmers shown, the reset button and the locked language options grey,
// and the video page's resolution label from the texture set of the row.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "menu/config/config_pages.h"
#include "support/config_writer.h"
#include "system/system_settings.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"

namespace qv::test {
namespace {

constexpr const char* kArea = "CONFIG_PAGES_GL";
constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kGrey = 0x666666u;  // white x 0.4
constexpr uint32_t kNothing = 0x000000u;

uint32_t Rgb(const ConfigRgba& c) {
  return static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

class ConfigPagesGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    ReserveUiArea(kArea);
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(1));
    slot_ = cat_.FindSlot(kArea);
    file_ = BuildConfigPackage();
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(slot_, kArea, "config.cat", file_));
    ResetSystemSettings();
    cConfigUi_Win_Kalvex::ClearFrameStretchMark();
  }

  void TearDown() override {
    sound_.Release();
    video_.Release();
    cat_.Release();
    ResetSystemSettings();
    cConfigUi_Win_Kalvex::ClearFrameStretchMark();
    UiGlTest::TearDown();
  }

  // Opened, run into its loop clip with the nodes posed, then drawn once.
  std::vector<uint32_t> OpenAndDraw(CConfigPageUi* page, int tab, const std::function<void()>& open) {
    page->Init();
    page->SetLayout(slot_, kConfigPageLayouts[tab]);
    open();
    for (int i = 0; i < 2 * kConfigClipFrames + 4; ++i) {
      page->Update(1.0f);
      page->Move();
    }
    EXPECT_TRUE(page->IsInLoopClip());
    Matrix44 view, projection;
    GetUiViewMatrix(&view);
    GetUiProjectionMatrix(&projection);
    BeginModelFrame(kBackground);
    page->Draw(view, projection);
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The colour at a point of mesh `mesh`, dx layout units right of its
  // centre.
  uint32_t AtMesh(const std::vector<uint32_t>& pixels, int mesh, float dx = 0.0f) const {
    const ConfigPoint c = kConfigMeshCentre(mesh);
    return AtScreen(pixels, 480.0f + c.x + dx, 272.0f - c.y) & 0xFFFFFFu;
  }

  static void ExpectColour(uint32_t got, uint32_t want) {
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 3)
          << std::hex << got << " for " << want;
    }
  }

  CCatAsset cat_;
  CatAssetInfo* slot_ = nullptr;
  std::vector<uint8_t> file_;
  cConfigUi_SoundCam_Kalvex sound_;
  cConfigUi_Video_Kalvex video_;
};

TEST_F(ConfigPagesGlTest, SoundPageShowsItsValuesAndGreys) {
  SetMusicVolume(50);
  SetEffectVolume(100);
  SetVoiceVolume(0);
  SetCameraSpeed(1);
  const std::vector<uint32_t> pixels = OpenAndDraw(&sound_, 0, [this] { sound_.OpenPage(1); });
  const auto mesh = [](const char* node) { return ConfigNodeMesh(0, node); };
  const float quarter = kConfigMeshHalf.x / 2;
  const struct {
    const char* what;
    int mesh;
    float dx;
    uint32_t colour;
  } probes[] = {
      {"music at 50: the gauge's left half", mesh("j_gauge_00"), -quarter, kWhite},
      {"music at 50: not its right half", mesh("j_gauge_00"), quarter, kNothing},
      {"effects at 100: the whole gauge", mesh("j_gauge_01"), quarter, kWhite},
      {"voices at 0: nothing", mesh("j_gauge_02"), -quarter, kNothing},
      {"the current row's marker", mesh("j_select_00"), 0, kWhite},
      {"another row's marker hidden", mesh("j_select_01"), 0, kNothing},
      {"an option not chosen: its dimmer shows", mesh("j_sl_slow_s"), 0, kWhite},
      {"the chosen option: its dimmer hidden", mesh("j_sl_normal_s"), 0, kNothing},
      {"locked: both languages dimmed", mesh("j_sl_eng_00_s"), 0, kWhite},
      {"the language options grey while locked", cConfigUi_SoundCam_Kalvex::kLanguageMesh, 0, kGrey},
      {"the reset button grey off its row", 48, 0, kGrey},
      {"a plain mesh", 30, 0, kWhite},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(p.what);
    ASSERT_GE(p.mesh, 0);
    ExpectColour(AtMesh(pixels, p.mesh, p.dx), p.colour);
  }
}

TEST_F(ConfigPagesGlTest, VideoPageShowsTheLabelOfTheResolutionRow) {
  for (int row : {3, 9}) {
    SCOPED_TRACE(row);
    SetResolutionIndex(row);
    SetDisplayMode(2);
    const std::vector<uint32_t> pixels = OpenAndDraw(&video_, 2, [this] { video_.OpenPage(); });
    ExpectColour(AtMesh(pixels, kConfigVideoLabelMesh), Rgb(kConfigResoColour(row)));
    ExpectColour(AtMesh(pixels, ConfigNodeMesh(2, "j_sl_border_00_s")), kNothing);
    ExpectColour(AtMesh(pixels, ConfigNodeMesh(2, "j_sl_window_00_s")), kWhite);
    // The cursor on row 0: the resolution's dimmer hidden.
    ExpectColour(AtMesh(pixels, ConfigNodeMesh(2, "j_sl_reso_00_s")), kNothing);
    ExpectColour(AtMesh(pixels, 15), kGrey);
    video_.Release();
  }
}

}  // namespace
}  // namespace qv::test
