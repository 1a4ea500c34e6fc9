// The sound test drawn on the GL device (headless) over its writer's
// package and the common package, and read back: the window while it runs,
// the scroll bar at "j_scroll" only while the list takes input, nothing
// once it has closed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "menu/world/sound_top.h"
#include "support/common_win_writer.h"
#include "support/fnm_writer.h"
#include "support/message_win_writer.h"
#include "support/quest_ui_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/ui_rig_writer.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_gl_fixture.h"

namespace qv::test {
namespace {

// Packs the first three bytes as 0xAARRGGBB with alpha forced to 0xFF, ignoring c[3], so the
// result can be compared with a read-back pixel: {0x10, 0x20, 0x30, n} gives 0xFF102030.
uint32_t Argb(const std::array<uint8_t, 4>& c) {
  return 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

class SoundTopGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would carry on after the failure.
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    std::vector<UiRigLayout> layouts = CommonWinLayouts();
    for (UiRigLayout& l : MessageWinLayouts()) layouts.push_back(std::move(l));
    LoadCommonUiPackage(BuildUiRigPackage(layouts));
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/sound.cat", BuildSoundUiPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"SOUND", "", "", "SOUND", "ui/sound.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    CSoundTop::Construct();
    top_ = GetSoundTop();
    top_->Init();
    top_->Load();
    // Load only queues the package; the loader has to finish it here, before Bind looks for the
    // models.
    ASSERT_GE(StepUntilIdle(), 0);
    top_->Bind();
    ASSERT_NE(top_->GetLayer().GetRowModel(0), nullptr);
  }
  // Also runs when SetUp stopped early, so top_ may still be null here.
  void TearDown() override {
    if (top_ != nullptr) top_->Release();
    CSoundTop::Destroy();
    rig_.reset();
    LeaveUiDataFolder();
    UiGlTest::TearDown();
  }

  // Draws without Move or Update, so a test steps the window itself through Frame. The pixels are
  // read before the frame target is ended.
  std::vector<uint32_t> Draw() {
    BeginModelFrame(kBackground);
    top_->Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  // Layout coordinates start at the screen's centre with y upward: layout (100, -100) is screen
  // pixel (580, 372).
  uint32_t AtLayout(const std::vector<uint32_t>& pixels, float x, float y) const {
    return AtScreen(pixels, 480.0f + x, 272.0f - y);
  }
  void Frame() {
    top_->Move();
    top_->Update(1.0f);
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  CSoundTop* top_ = nullptr;
};

TEST_F(SoundTopGlTest, TheWindowShowsWhileRunningAndTheBarOnlyWhileTheListTakesInput) {
  struct Probe {
    const char* what;
    float x, y;  // layout
  };
  const Probe window{"the window", kSoundWindowCentre.x + 100.0f, kSoundWindowCentre.y - 100.0f};
  const Probe bar{"the scroll bar at j_scroll", kSoundScrollNode.x, kSoundScrollNode.y};
  const uint32_t window_colour = Argb(kSoundWindowColour);
  const uint32_t bar_colour = Argb(kCommonGrey);

  std::vector<uint32_t> pixels = Draw();
  EXPECT_EQ(AtLayout(pixels, window.x, window.y), kBackground) << "not opened";

  top_->Open();
  Frame();
  pixels = Draw();
  EXPECT_EQ(top_->GetWindowState(), CSoundTop::kOpening);
  EXPECT_EQ(AtLayout(pixels, window.x, window.y), window_colour) << "opening";
  // The window's colour at this point also proves that the window covers it, so grey found there
  // later can only come from the bar.
  EXPECT_EQ(AtLayout(pixels, bar.x, bar.y), window_colour) << "no bar while opening";

  // The limit of 20 frames turns a window that never opens into a failed assertion instead of an
  // endless loop.
  for (int n = 0; n < 20 && top_->GetWindowState() != CSoundTop::kOpen; ++n) Frame();
  ASSERT_EQ(top_->GetWindowState(), CSoundTop::kOpen);
  Frame();
  // A widget's part shows from the draw after its clip started.
  Draw();
  Frame();
  pixels = Draw();
  EXPECT_EQ(AtLayout(pixels, window.x, window.y), window_colour);
  EXPECT_EQ(AtLayout(pixels, bar.x, bar.y), bar_colour);
  // A bar 20 wide cannot reach a point 30 to the right of its node, so the window shows there
  // again.
  EXPECT_EQ(AtLayout(pixels, bar.x + 30.0f, bar.y), window_colour) << "the bar is 20 wide";

  // Released and bound again, as by the next hub: nothing until opened.
  top_->Release();
  // Same order as in SetUp: Init, Load, loader run until idle, then Bind.
  top_->Init();
  top_->Load();
  ASSERT_GE(StepUntilIdle(), 0);
  top_->Bind();
  pixels = Draw();
  EXPECT_EQ(AtLayout(pixels, window.x, window.y), kBackground) << "released";
}

}  // namespace
}  // namespace qv::test
