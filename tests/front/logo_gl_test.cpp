// A logo picture drawn on the GL device (headless) and read back: its
// file loaded through the load queue, its steps run on this thread, which
// holds the device. At the middle of the fade-in the picture is half
// blended over the black clear colour; through the hold its colour covers
// the frame, stretched or repeated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "front/logo_scene.h"
#include "graphics/device/frame.h"
#include "support/fnm_writer.h"
#include "support/headless_engine.h"
#include "support/logo_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/files/async_file.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/task.h"

namespace {

using namespace qv::test;

constexpr int kWidth = 320, kHeight = 180;
constexpr uint32_t kHoldFrames = 10;

class LogoGlTest : public GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    if (HasFatalFailure()) return;
    GetGameMem()->Init();
    const std::string data = folder_ / "data";
    std::filesystem::create_directories(data + "/logo");
    const std::string ini = folder_ / "ApplicationConfig.ini";
    const std::string text = "[database]\npath=" + data + "\n";
    ASSERT_TRUE(WriteBytes(ini, std::vector<uint8_t>(text.begin(), text.end())));
    ASSERT_EQ(ReadSettingsFrom(ini.c_str(), nullptr), SettingsResult::kRead);
    FnmTable logo{"LOGO", {}};
    const struct {
      uint32_t id;
      int w, h;
      uint32_t rgb;
    } pictures[] = {{0, 1024, 512, 0xE03010}, {1, 256, 128, 0x10C0E0}};
    for (const auto& p : pictures) {
      const std::string file = "pic" + std::to_string(p.id);
      ASSERT_TRUE(WriteBytes(data + "/logo/" + file + ".tex", BuildLogoPicture(p.w, p.h, p.rgb)));
      logo.entries.push_back(
          FnmEntry{"TEXTURE", LogoFileKey(p.id), "", file, "logo/" + file + ".tex", 0, {}});
    }
    FnmPlan plan;
    plan.tables = {logo};
    fnm_ = BuildFnm(plan);
    FileDbInit();
    ASSERT_TRUE(FileDbParse(fnm_.data(), fnm_.size(), nullptr));
    AsyncFileInit();
    ResetChildLoads();
    ResetLoader();
    TaskResetAll();
  }

  void TearDown() override {
    SetLoaderTask(nullptr);
    TaskResetAll();
    AsyncFileRequest none{nullptr};
    for (int i = 0; i < 1000 && AsyncFileClose(&none) == 0; ++i) WaitJobsIdle();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    GetGameMem()->Release();
    GlReadBackTest::TearDown();
  }

  // The picture's steps on this thread up to its fade-in: its file comes
  // through the queue, as a loader task's request does, and its arrival is
  // signalled as a child load's would be.
  // The picture's task, under root_.
  CTask* StartPicture(uint32_t id) {
    root_ = TaskCreateRoot(nullptr);
    CTask* picture = TaskCreateNamed(root_, &LogoTextureSceneMove, nullptr, id, 1, kHoldFrames, 0);
    SetLoaderTask(picture);
    LogoTextureSceneMove(picture);  // buffer
    LogoTextureSceneMove(picture);  // the load asked for
    EXPECT_GE(StepUntilIdle(), 0);
    CTask* arrived = TaskCreate(picture, nullptr, nullptr);
    TaskSignalParent(arrived, 1);
    TaskKill(arrived);
    LogoTextureSceneMove(picture);  // the texture
    LogoTextureSceneMove(picture);  // the fade starts
    EXPECT_EQ(GetLogoPictureState().step, 4u);
    return picture;
  }

  std::vector<uint32_t> Draw() {
    BeginClearedFrame(argb::kBlack);
    LogoTextureSceneDraw(nullptr);
    return ReadTarget();
  }

  TempFolder folder_;
  std::vector<uint8_t> fnm_;
  CTask* root_ = nullptr;
};

TEST_F(LogoGlTest, TheFadeInBlendsOverBlackAndTheHoldCoversTheFrame) {
  struct Case {
    const char* what;
    uint32_t id;
    uint32_t rgb;
  };
  const Case cases[] = {
      {"a picture 512 high, stretched", 0, 0xE03010},
      {"a smaller picture, repeated", 1, 0x10C0E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTask* picture = StartPicture(c.id);
    // Nine of the fade's eighteen frame periods: half way.
    for (int i = 0; i < 9; ++i) LogoTextureSceneMove(picture);
    ASSERT_NEAR(GetLogoPictureState().alpha, 0.5f, 1e-4f);
    std::vector<uint32_t> half = Draw();
    for (int shift : {16, 8, 0}) {
      const int full = static_cast<int>((c.rgb >> shift) & 0xFF);
      EXPECT_NEAR(Channel(At(half, kWidth / 2, kHeight / 2), shift), full / 2, 4) << "channel " << shift;
    }
    // On to the hold.
    while (GetLogoPictureState().step == 4) LogoTextureSceneMove(picture);
    ASSERT_EQ(GetLogoPictureState().step, 5u);
    const std::vector<uint32_t> held = Draw();
    const uint32_t colour = 0xFF000000u | c.rgb;
    for (const auto& [x, y] : {std::pair{kWidth / 2, kHeight / 2}, std::pair{2, 2}, std::pair{kWidth - 3, 2},
                               std::pair{2, kHeight - 3}, std::pair{kWidth - 3, kHeight - 3}}) {
      EXPECT_EQ(At(held, x, y), colour) << "at " << x << ", " << y;
    }
    // No frame has run, so the end callback the picture set is not in
    // place yet: it is called here.
    LogoTextureSceneRelease(picture);
    TaskKill(root_);
    SetLoaderTask(nullptr);
  }
}

}  // namespace
