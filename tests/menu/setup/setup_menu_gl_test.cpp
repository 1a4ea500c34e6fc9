// The set-up menu drawn on the GL device (headless) over the set-up top
// writer's package and background and read back: outside a stage the
// background "bg00" covers the whole screen with the whole picture (its
// four quadrants where they belong); inside a stage the screen behind the
// menu is left as it was.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "input/input_pad.h"
#include "menu/char_sel_menu.h"
#include "menu/setup/setup_menu.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/setup_top_writer.h"
#include "support/temp_folder.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_gl_fixture.h"

namespace qv::test {
namespace {

// Not a colour of the background's.
constexpr uint32_t kBehind = 0xFF305070u;

class SetupMenuGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/setup.cat", BuildSetupTopPackage()));
    ASSERT_TRUE(WriteBytes(data_ + "/ui/bg00.bin", BuildSetupBackgroundFile()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI",
                            {FnmEntry{"SETUP", "", "", "SETUP", "ui/setup.cat", 0, {}},
                             FnmEntry{"SETUP_UI", "bg00", "", "bg00", "ui/bg00.bin", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    ResetGameData(0);
    MarkTutorialSeen(7);

    const CSetupMenuTop::PageFn none[CSetupMenuTop::kEntries] = {nullptr, nullptr, nullptr, nullptr};
    CSetupMenuTop::SetEntryPages(none);
    CMenuCharSel::Construct();
    CSetupMenuTop::Construct(0);
    menu_ = GetSetupMenu();
  }

  void TearDown() override {
    if (menu_ != nullptr) menu_->Release();
    CSetupMenuTop::Destroy(0);
    CMenuCharSel::Destroy();
    CSetupMenuTop::SetEntryPages(nullptr);
    SetPointerClickMasked(0);
    rig_.reset();
    LeaveUiDataFolder();
    UiGlTest::TearDown();
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  CSetupMenuTop* menu_ = nullptr;
};

uint32_t Argb(const std::array<uint8_t, 4>& c) {
  return 0xFF000000u | (static_cast<uint32_t>(c[0]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[2];
}

TEST_F(SetupMenuGlTest, TheBackgroundCoversTheScreenOnlyOutsideAStage) {
  struct Case {
    const char* what;
    bool in_stage;
  };
  const Case cases[] = {{"outside a stage", false}, {"in a stage", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu_->Init();
    if (c.in_stage) menu_->SetCharacters(0, 1, 1);
    menu_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    menu_->Bind();
    menu_->Open();
    for (int n = 0; n < 60 && menu_->GetStep() != CSetupMenuTop::kRunning; ++n) {
      menu_->Move();
      menu_->Update(1.0f);
    }
    ASSERT_EQ(menu_->GetStep(), CSetupMenuTop::kRunning);
    menu_->Move();
    BeginModelFrame(kBehind);
    menu_->Draw();
    const std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();

    // Points clear of the list's quads and the line, a quarter into each
    // quadrant of the picture (texels 0..1024 x 0..512 over 960 x 544),
    // and two more than half a texel in from the screen's corners.
    const struct {
      const char* where;
      int x, y, quadrant;
    } probes[] = {{"top left", 300, 136, 0},
                  {"top right", 660, 136, 1},
                  {"bottom left", 300, 408, 2},
                  {"bottom right", 660, 408, 3},
                  {"near the top-left corner", 130, 70, 0},
                  {"near the bottom-right corner", 830, 474, 3}};
    for (const auto& p : probes) {
      const uint32_t want = c.in_stage ? kBehind : Argb(kSetupBackgroundColours[p.quadrant]);
      const uint32_t got = At(pixels, p.x, p.y);
      EXPECT_NEAR(Channel(got, 16), Channel(want, 16), 6) << p.where;
      EXPECT_NEAR(Channel(got, 8), Channel(want, 8), 6) << p.where;
      EXPECT_NEAR(Channel(got, 0), Channel(want, 0), 6) << p.where;
    }
    menu_->Release();
  }
}

}  // namespace
}  // namespace qv::test
