// The skill list drawn on the GL device (headless) over the set-up pages
// writer's package and read back: the window row with its pictures and
// the help strip, each once at its own place, and nothing else (neither
// strip again at the arrow nodes nor any other row).
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "game/progress.h"
#include "menu/char_sel_menu.h"
#include "menu/setup/setup_pages.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/setup_pages_writer.h"
#include "support/temp_folder.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_gl_fixture.h"

namespace qv::test {
namespace {

struct Box {
  float x, y;  // layout units, y up
};

class SetupPagesGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/setup.cat", BuildSetupPagesPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"SETUP", "", "", "SETUP", "ui/setup.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    ResetGameData(0);

    // Outside a stage the page opens on the select's cursor cell (0).
    CMenuCharSel::Construct();
    CSetupMenuCommandList::Construct();
    page_ = GetSetupCommandList();
    page_->Init();
    LoadSetupUiAsset();
    ASSERT_GE(StepUntilIdle(), 0);
    BuildSetupUiAsset();
    page_->Bind();
    ASSERT_NE(page_->GetLayer().GetRowModel(1), nullptr);
  }

  void TearDown() override {
    if (page_ != nullptr) page_->Release();
    CSetupMenuCommandList::Destroy();
    CMenuCharSel::Destroy();
    ReleaseSetupUiAsset();
    rig_.reset();
    LeaveUiDataFolder();
    UiGlTest::TearDown();
  }

  static bool Inside(int x, int y, const Box& box) {
    const float cx = 480.0f + box.x;
    const float cy = 272.0f - box.y;
    const float reach = kSetupQuadHalf + 1.5f;
    return static_cast<float>(x) > cx - reach &&
           static_cast<float>(x)<cx + reach&& static_cast<float>(y)> cy - reach &&
           static_cast<float>(y) < cy + reach;
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  CSetupMenuCommandList* page_ = nullptr;
};

TEST_F(SetupPagesGlTest, TheSkillListDrawsItsTwoRowsOnceAndNothingElse) {
  page_->Open();
  for (int n = 0; n < 100 && page_->GetStep() != 2; ++n) {
    page_->Move();
    page_->Update(1.0f);
  }
  ASSERT_EQ(page_->GetStep(), 2);
  page_->Move();
  BeginModelFrame(kBackground);
  page_->Draw();
  const std::vector<uint32_t> pixels = ReadTarget();
  EndFrameTarget();

  // The window's three pictures and the strip, where their rows stand.
  const Box list = {kSkillListQuad.x, kSkillListQuad.y};
  const Box strip = {kSkillHelpQuad.x, kSkillHelpQuad.y};
  const Box mark = {-380.0f, 200.0f};
  const Box name = {-300.0f, 200.0f};
  const std::array<uint8_t, 4> page0 = SetupPictureColour(40);
  const uint32_t at_list = At(pixels, static_cast<int>(480.0f + list.x), static_cast<int>(272.0f - list.y));
  EXPECT_NEAR(Channel(at_list, 16), page0[0], 8);
  EXPECT_NEAR(Channel(at_list, 8), page0[1], 8);
  EXPECT_NEAR(Channel(at_list, 0), page0[2], 8);
  const uint32_t at_strip =
      At(pixels, static_cast<int>(480.0f + strip.x), static_cast<int>(272.0f - strip.y));
  EXPECT_GT(Channel(at_strip, 16), 200);
  EXPECT_GT(Channel(at_strip, 8), 200);

  // Nothing beyond the four quads: not the strip at either arrow node.
  const Box strip_at_up = {kSkillUpNode.x + strip.x, kSkillUpNode.y + strip.y};
  const Box strip_at_down = {kSkillDownNode.x + strip.x, kSkillDownNode.y + strip.y};
  int stray = 0;
  int at_arrows = 0;
  for (int y = 0; y < 544; ++y) {
    for (int x = 0; x < 960; ++x) {
      if (At(pixels, x, y) == kBackground) continue;
      if (Inside(x, y, strip_at_up) || Inside(x, y, strip_at_down)) ++at_arrows;
      if (!Inside(x, y, list) && !Inside(x, y, strip) && !Inside(x, y, mark) && !Inside(x, y, name)) ++stray;
    }
  }
  EXPECT_EQ(at_arrows, 0);
  EXPECT_EQ(stray, 0);
}

}  // namespace
}  // namespace qv::test
