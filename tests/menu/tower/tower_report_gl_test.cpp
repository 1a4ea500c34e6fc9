// The tower's floor-50 report drawn on the GL device (headless) over the
// report writer's package and read back: the report, each character's
// plate at its node with its own portrait on both of its parts, and the
// effect only while the page celebrates.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "game/progress.h"
#include "menu/tower/tower_report.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/tower_report_writer.h"
#include "system/files/save_blocks.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_gl_fixture.h"

namespace qv::test {
namespace {

using Page = CZovTowerMenuClassSelect;

// Each test starts with a page that is loaded and bound but not yet open.
class TowerReportGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    // A failed assertion in the base SetUp only returns from that function, so the failure has to
    // be checked before going on without a device.
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/tower.cat", BuildTowerReportPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"TOWER", "", "", "TOWER", "ui/tower.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    ResetGameData(0);

    Page::Construct();
    page_ = GetTowerReportPage();
    page_->Init();
    LoadTowerUiAsset();
    // The load is only queued; the asset can be built, and the page bound to it, once the queue
    // has run dry.
    ASSERT_GE(StepUntilIdle(), 0);
    BuildTowerUiAsset();
    page_->Bind();
    // The last row having a model shows that binding got through, so a later wrong pixel is not
    // just a missing layout.
    ASSERT_NE(page_->GetLayer().GetRowModel(Page::kLayerRows - 1), nullptr);
  }

  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, when there is no page yet. The page
    // lets go of its models before the package they live in is released.
    if (page_ != nullptr) page_->Release();
    Page::Destroy();
    ReleaseTowerUiAsset();
    rig_.reset();
    LeaveUiDataFolder();
    UiGlTest::TearDown();
  }

  // Layer coordinates have their origin at (480, 272) with y upwards: (-100, 50) reads pixel (380,
  // 222).
  uint32_t Pixel(const std::vector<uint32_t>& pixels, float x, float y) const {
    return At(pixels, static_cast<int>(480.0f + x), static_cast<int>(272.0f - y));
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  Page* page_ = nullptr;
};

TEST_F(TowerReportGlTest, PlatesShowTheirPortraitsAtTheirNodesAndTheEffectOnlyWhileCelebrating) {
  struct Case {
    const char* what;
    int best_floor_0;
    int stop_clip;  // the report's clip at which the frame is drawn
    bool effect;
  };
  const Case cases[] = {
      {"shown, nobody at floor 50", 0, Page::kReportShown, false},
      {"celebrating character 0", 50, Page::kReportCelebration, true},
  };
  // Both cases share the game data, so the one with nobody at floor 50 comes first and leaves
  // character 0 new for the celebration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetCharacterRecord(0)->best_floor = c.best_floor_0;
    page_->Open();
    // The limit of 100 frames turns a clip that never comes into a failed assertion instead of a
    // hang.
    for (int n = 0; n < 100 && page_->GetReportClip() != c.stop_clip; ++n) {
      page_->Move();
      page_->Update(1.0f);
    }
    ASSERT_EQ(page_->GetReportClip(), c.stop_clip);
    page_->Move();
    BeginModelFrame(kBackground);
    page_->Draw();
    const std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();

    EXPECT_EQ(page_->WasEffectDrawn(), c.effect);
    const uint32_t report = Pixel(pixels, kTowerReportQuad.x, kTowerReportQuad.y);
    EXPECT_GT(Channel(report, 16), 200);
    EXPECT_GT(Channel(report, 0), 200);
    const uint32_t effect = Pixel(pixels, kTowerEffectQuad.x, kTowerEffectQuad.y);
    if (c.effect) {
      EXPECT_GT(Channel(effect, 16), 200);
    } else {
      // Without the effect the pixel must be the untouched background, an exact match.
      EXPECT_EQ(effect, kBackground);
    }
    for (int k = 0; k < Page::kCharacters; ++k) {
      SCOPED_TRACE(k);
      const std::array<uint8_t, 4> portrait = TowerPortraitColour(k);
      const TowerReportPoint node = TowerPlateNode(k);
      // With y upwards the negative offset reads below the node, where the plate's second part
      // shows.
      for (float dy : {0.0f, -kTowerPlateShadowOffset}) {
        const uint32_t at = Pixel(pixels, node.x, node.y + dy);
        // Shifts 16, 8 and 0 match portrait bytes 0, 1 and 2; the fourth byte is not compared.
        EXPECT_NEAR(Channel(at, 16), portrait[0], 8);
        EXPECT_NEAR(Channel(at, 8), portrait[1], 8);
        EXPECT_NEAR(Channel(at, 0), portrait[2], 8);
      }
      // Nothing between the plates.
      EXPECT_EQ(Pixel(pixels, node.x + 60.0f, node.y), kBackground);
    }
  }
}

}  // namespace
}  // namespace qv::test
