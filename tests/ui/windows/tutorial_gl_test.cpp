// The picture panel drawn with the common UI camera on the GL device and
// read back: the panel shows texture 1, the current page's picture, and
// after a turn the next page's. The packages are the tutorial writer's,
// loaded through the file-name database and the loader; the turn is a
// scripted key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "assets/fake_loading_screen.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/device/frame.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "support/common_win_writer.h"
#include "support/fnm_writer.h"
#include "support/message_win_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/tutorial_writer.h"
#include "system/files/app_paths.h"
#include "ui/ui_gl_fixture.h"
#include "ui/ui_loaders.h"
#include "ui/windows/tutorial_manager.h"

namespace {

using qv::test::TutorialPictureColour;

uint32_t Argb(const qv::test::TutorialRgba& c) {
  return 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

class TutorialGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    qv::test::ReserveUiArea(CCommonUi::kAreaName);
    std::vector<qv::test::UiRigLayout> layouts = qv::test::CommonWinLayouts();
    for (auto& layout : qv::test::MessageWinLayouts()) layouts.push_back(std::move(layout));
    ASSERT_NO_FATAL_FAILURE(LoadCommonUiPackage(qv::test::BuildUiRigPackage(layouts)));

    data_ = folder_ / "data";
    std::filesystem::create_directories(data_);
    const std::string ini = folder_ / "ApplicationConfig.ini";
    std::ofstream(ini) << "[database]\npath=" << data_ << "\n";
    ReadSettingsFrom(ini.c_str(), nullptr);
    FileDbInit();
    rig_.emplace();
    LoaderFakes().Reset();
    ResetSystemData();
    qv::test::TutorialPackagePlan plan;
    plan.number = 4;
    plan.kind = 2;
    plan.count = 2;
    plan.pictures = 2;
    ASSERT_NO_FATAL_FAILURE(Publish("base", qv::test::BuildTutorialBasePackage()));
    ASSERT_NO_FATAL_FAILURE(Publish("tuto04", qv::test::BuildTutorialPackage(plan)));

    qv::platform::SetInputSourceForTesting(&input_);
    InitPacingState();
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    SetPointerClickMasked(0);
    SetPadThresholds();
    const int32_t none[kInputActionCount][kKeySlotCount] = {};
    SetKeyBindings(none);
    const int32_t right[kKeySlotCount] = {qv::platform::kKeyRight, 0, 0, 0};
    ASSERT_TRUE(SetActionKeys(3, right));
  }

  void TearDown() override {
    for (int i = 0; i < 200 && !GetTutorialManager()->IsIdle(); ++i) {
      input_.PressKey(qv::platform::kKeyRight);
      Step();
      input_.ReleaseKey(qv::platform::kKeyRight);
      Step();
    }
    ReleaseTutorialPictureUi();
    GetTutorialPackageLoader()->Release();
    ClearPadStates();
    ReleaseDirectInput();
    qv::platform::SetInputSourceForTesting(nullptr);
    rig_.reset();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    UiGlTest::TearDown();
  }

  void Publish(const std::string& key, const std::vector<uint8_t>& bytes) {
    const std::string path = key + ".cat";
    ASSERT_TRUE(qv::test::WriteBytes(data_ + "/" + path, bytes));
    qv::test::FnmPlan plan;
    plan.tables = {qv::test::FnmTable{"UI", {qv::test::FnmEntry{"TUTORIAL", key, "", key, path, 0, {}}}}};
    const std::vector<uint8_t> fnm = qv::test::BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
  }

  // The owner's update pass, then a drawn frame read back.
  std::vector<uint32_t> Step() {
    PollInputOnce();
    UpdateMenuInput();
    if (!IsLoaderIdle()) {
      EXPECT_GE(qv::test::StepUntilIdle(), 0);
    }
    GetTutorialManager()->Move();
    BeginModelFrame(kBackground);
    GetTutorialManager()->Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  static auto* Panel() { return dynamic_cast<TutorialControllerC*>(GetTutorialManager()->GetController()); }

  uint32_t PanelCentre(const std::vector<uint32_t>& pixels) const { return AtScreen(pixels, 480.0f, 272.0f); }

  qv::test::TempFolder folder_;
  std::string data_;
  std::optional<qv::test::QueueRig> rig_;
  qv::platform::ScriptedInputSource input_;
};

}  // namespace

TEST_F(TutorialGlTest, ThePanelShowsTheCurrentPicturesTextureAndAfterATurnTheNextOnes) {
  // Seen already: no system file to write, which would hold the tutorial.
  MarkTutorialSeen(4);
  GetTutorialManager()->Start(4);
  std::vector<uint32_t> pixels;
  for (int n = 0; n < 100; ++n) {
    pixels = Step();
    if (Panel() != nullptr && Panel()->IsSetUp() && GetTutorialPictureUi()->GetCurrentClip(0) == 2) break;
  }
  ASSERT_EQ(GetTutorialPictureUi()->GetCurrentClip(0), 2);
  pixels = Step();
  EXPECT_EQ(PanelCentre(pixels), Argb(TutorialPictureColour(0)));
  // The panel's own texture 1 (the base package's grey) was replaced.
  EXPECT_NE(PanelCentre(pixels), Argb(qv::test::kTutorialBaseColours[1]));
  // Its edges: the quad of the writer's half size.
  const float right = 480.0f + qv::test::kTutorialPanelHalf.x, top = 272.0f - qv::test::kTutorialPanelHalf.y;
  EXPECT_EQ(AtScreen(pixels, right - kMargin, top + kMargin), Argb(TutorialPictureColour(0)));
  // The arrows hang on the panel's edge bones; page 0 shows only the right.
  EXPECT_EQ(AtScreen(pixels, right, 272.0f), Argb(qv::test::kMessageWinColourRight));
  EXPECT_EQ(AtScreen(pixels, 480.0f - qv::test::kTutorialPanelHalf.x + kMargin, 272.0f),
            Argb(TutorialPictureColour(0)));

  input_.PressKey(qv::platform::kKeyRight);
  Step();
  input_.ReleaseKey(qv::platform::kKeyRight);
  for (int n = 0; n < 100 && Panel()->IsTurning(); ++n) pixels = Step();
  ASSERT_FALSE(Panel()->IsTurning());
  pixels = Step();
  EXPECT_EQ(Panel()->GetPage(), 1);
  EXPECT_EQ(PanelCentre(pixels), Argb(TutorialPictureColour(1)));
  // The last page: the left arrow shows, the right one is gone.
  EXPECT_EQ(AtScreen(pixels, 480.0f - qv::test::kTutorialPanelHalf.x, 272.0f),
            Argb(qv::test::kMessageWinColourLeft));
  EXPECT_EQ(AtScreen(pixels, right - kMargin, 272.0f), Argb(TutorialPictureColour(1)));
}
