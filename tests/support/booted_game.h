#pragma once
// The whole program, in process, booted from the test data folder: for
// end-to-end tests of what a booted game does (they link the program, so
// only the end-to-end tests use this).
//
// Boot writes the folder (tests/support/test_data_folder.h) into a
// temporary folder with an "ApplicationConfig.ini" that names it, makes
// that folder the working folder and its "home" the user's data folder,
// starts the program headless as its entry does and runs frames until the
// mode switcher starts the first front-end mode: the title (mode 2), or
// the logo (mode 8) for a case that keeps it. A boot that stops, or that
// has not reached it within its frames, fails the test with the boot's
// last step. RunUntilMode then runs frames until a given mode starts.
// Unless its options say otherwise, the game runs on the fixed step,
// draws 640 x 360 frames, skips the logo and ends each screen fade in one
// frame.
//
// The test target defines QV_SHADER_PACKAGE, the build's shader package.
//
// Threads: the test's thread is the program's window thread.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/test_stage.h"
#include "flow/boot.h"
#include "flow/content_scan.h"
#include "flow/game_flow.h"
#include "game/game_state.h"
#include "graphics/draw/primitive.h"
#include "graphics/draw/sprite.h"
#include "platform/core/achievement_store.h"
#include "platform/window/options.h"
#include "support/build_tree.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/test_content_pack.h"
#include "support/test_data_folder.h"
#include "system/achievements.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"

namespace qv::test {

struct BootOptions {
  std::vector<std::string> without = {};  // "TABLE/KEY" entries left out of the file-name file
  // The mix goes to this file through SDL's disk audio driver (48 kHz
  // stereo floats) instead of the headless dummy; empty for none.
  std::string disk_audio_file = {};
  // The achievements store takes the statistics request and never answers.
  bool withhold_stats = false;
  int max_frames = 600;
  // The test content pack (support/test_content_pack.h) in the folder's
  // "dlc/": 0 none, 1 sound, 2 with an ".ifo" whose counts exceed its size.
  int content_pack = 0;
  // The frames' size (the program's --frame-size): the smallest window size
  // unless a check needs the settings' own (0 x 0), since drawing in
  // software costs by the pixel.
  int frame_width = 640;
  int frame_height = 360;
  // The game on the fixed step (system/frame_time.h): no frame waits for
  // the wall clock or runs late, and a load ends in the frame that asks
  // for it, on any machine; false for a check of the pacing itself.
  bool fixed_step = true;
  // The program's --skip-logo and --skip-fades: most cases' subject comes
  // after the logo and lies between the fades, which cost hundreds of
  // drawn frames per walk; a case about either keeps it.
  bool skip_logo = true;
  bool skip_fades = true;
  // Given the user's data folder ("home/quorvale") after the data folder is
  // written and before the program starts: the files a case finds there.
  std::function<void(const std::string& user_folder)> prepare_user_folder = {};
  // The stage of this QUEST row starts with the title, as the program's
  // --stage starts it (StartStage then runs to it); -1 none.
  int stage = -1;
};

class BootedGame {
 public:
  BootedGame() = default;
  BootedGame(const BootedGame&) = delete;
  BootedGame& operator=(const BootedGame&) = delete;
  ~BootedGame() { Stop(); }

  // Use as ASSERT_NO_FATAL_FAILURE(game.Boot()).
  void Boot(const BootOptions& options = {}) {
    std::string error;
    ASSERT_TRUE(WriteTestRunFolder(folder_.path(), options.without, &error)) << error;
    if (options.content_pack != 0) {
      ASSERT_TRUE(WriteTestContentPack(folder_ / "data", options.content_pack == 2, &error)) << error;
    }
    // The program finds its shader package beside its own folder; a test
    // binary lives elsewhere, so the data folder carries a copy.
    std::filesystem::create_directories(folder_ / "data/shader");
    std::filesystem::copy_file(QV_SHADER_PACKAGE, folder_ / "data/shader/initLoad.cat");
    if (options.prepare_user_folder) {
      std::filesystem::create_directories(folder_ / "home/quorvale");
      options.prepare_user_folder(folder_ / "home/quorvale");
    }
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    home_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (folder_ / "home").c_str());
    if (!options.disk_audio_file.empty()) {
      disk_file_ = std::make_unique<ScopedEnv>("SDL_DISKAUDIOFILE", options.disk_audio_file.c_str());
      disk_delay_ = std::make_unique<ScopedEnv>("SDL_DISKAUDIODELAY", "0");
    }
    // As a fresh process would find them, when tests share one.
    ResetAchievementsForTesting();
    qv::platform::AchievementStoreWithholdStats(options.withhold_stats);
    qv::platform::LaunchOptions launch;
    launch.headless = true;
    launch.frame_width = options.frame_width;
    launch.frame_height = options.frame_height;
    launch.skip_logo = options.skip_logo;
    launch.skip_fades = options.skip_fades;
    fixed_step_ = options.fixed_step;
    SetFixedStep(fixed_step_);
    ASSERT_EQ(StartApplication(launch), 0);
    started_ = true;
    // The program starts the store with its first window only; tests that
    // share a process start it again, over this test's data folder.
    qv::platform::AchievementStoreInit();
    // Headless start-up picks the dummy driver over the environment; the
    // sound engine opens its device later, at the boot.
    if (!options.disk_audio_file.empty())
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "disk", SDL_HINT_OVERRIDE);
    front_started_ = false;
    modes_started_.clear();
    DisarmTestStage();
    if (options.stage >= 0) ArmTestStage(options.stage);
    SetModeStartObserver(&OnModeStart);
    for (frames_ = 0; frames_ < options.max_frames && !front_started_; ++frames_) {
      ASSERT_TRUE(RunFrameLoopOnce()) << "the game quit at frame " << frames_ << ": "
                                      << (GetBootFailure() != nullptr ? GetBootFailure() : "no boot failure");
    }
    ASSERT_TRUE(front_started_) << "neither logo nor title after " << frames_
                                << " frames; the boot is at step " << GetBootStepNumber();
  }

  // After Boot(): runs frames until the title has started and then the
  // stage of QUEST row `mission`, as the program's --stage does; with the
  // logo skipped, the boot must have armed it (BootOptions::stage). Use as
  // ASSERT_NO_FATAL_FAILURE(game.StartStage(0)).
  void StartStage(int mission, int max_frames = 1200) {
    if (GetTestStageStatus() == TestStageStatus::kIdle) {
      // The stage starts with the title; a boot that went straight there
      // has passed that moment.
      ASSERT_TRUE(std::find(modes_started_.begin(), modes_started_.end(), kModeTitle) == modes_started_.end())
          << "the title started within the boot: give the stage in BootOptions::stage";
      ArmTestStage(mission);
    }
    ASSERT_EQ(GetTestStageMission(), mission) << "the boot armed another stage";
    for (int i = 0; i < max_frames && GetTestStageStatus() != TestStageStatus::kRunning; ++i) {
      ASSERT_NE(GetTestStageStatus(), TestStageStatus::kNoSuchRow) << "no QUEST row " << mission;
      ASSERT_NE(GetTestStageStatus(), TestStageStatus::kNoTask) << "no task record for the stage's driver";
      ASSERT_TRUE(RunFrame()) << "the game quit before the stage started";
    }
    ASSERT_EQ(GetTestStageStatus(), TestStageStatus::kRunning)
        << "the stage did not start within " << max_frames << " frames";
  }

  // Runs frames until the mode switcher starts `mode` (at most
  // max_frames); true when it did. Use as ASSERT_TRUE(game.RunUntilMode(2)).
  bool RunUntilMode(int mode, int max_frames = 1200) {
    const size_t seen = modes_started_.size();
    for (int i = 0; i < max_frames; ++i) {
      for (size_t m = seen; m < modes_started_.size(); ++m) {
        if (modes_started_[m] == mode) return true;
      }
      if (!RunFrame()) return false;
    }
    for (size_t m = seen; m < modes_started_.size(); ++m) {
      if (modes_started_[m] == mode) return true;
    }
    return false;
  }
  // The modes the switcher started since Boot began, in order.
  const std::vector<int>& ModesStarted() const { return modes_started_; }

  // One pass of the program's frame loop; false once the game quits.
  bool RunFrame() {
    ++frames_;
    return RunFrameLoopOnce();
  }
  void RunFrames(int n) {
    for (int i = 0; i < n; ++i) RunFrame();
  }

  void Stop() {
    if (!started_) return;
    started_ = false;
    SetModeStartObserver(nullptr);
    DisarmTestStage();
    StopApplication();
    if (fixed_step_) SetFixedStep(false);
    ForgetWhatTheProgramLeavesToItsExit();
    qv::platform::AchievementStoreWithholdStats(false);
    disk_delay_.reset();
    disk_file_.reset();
    home_.reset();
    if (!old_cwd_.empty()) {
      EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    }
  }

  // Frames run so far, the boot's included.
  int frames() const { return frames_; }
  const TempFolder& folder() const { return folder_; }

 private:
  // A program boots once and leaves some state to the end of its process;
  // the next boot in the same test process would trip on it.
  static void ForgetWhatTheProgramLeavesToItsExit() {
    // A game that ended by its quit question leaves the quit flag set: the
    // next boot would quit at its first frame.
    SetQuitRequested(false);
    // The sprite and primitive drawers keep their variants of the shader
    // bank the shut-down released; the next boot's first frames would draw
    // with them before its own bank is built. Looking them up again in the
    // now empty bank forgets them.
    LoadSpriteShaderBank();
    LoadPrimitiveShaderBank();
    // The named memory areas are never released: the next boot's Init
    // would drop the list and leak its nodes. Their arena is gone by now,
    // so this only gives the nodes (and any heap buffers) back.
    GetGameMem()->Release();
    // The content scan counts the pack costume rows it handed on per
    // process; the next boot's scan would count on from there.
    ResetPackCostumeRows();
  }

  static void OnModeStart(int mode) {
    if (mode == kModeLogo || mode == kModeTitle) front_started_ = true;
    modes_started_.push_back(mode);
    TestStageOnModeStart(mode);
  }

  static inline bool front_started_ = false;
  static inline std::vector<int> modes_started_;
  TempFolder folder_;
  std::string old_cwd_;
  std::unique_ptr<ScopedEnv> home_, disk_file_, disk_delay_;
  bool started_ = false;
  bool fixed_step_ = false;
  int frames_ = 0;
};

}  // namespace qv::test
