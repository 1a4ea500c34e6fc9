// The boot scene on the frame threads, with the user's data folder in a
// temporary folder: it reads the system file, or first writes one.
#include "front/boot_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/progress.h"
#include "game/save_system.h"
#include "platform/core/file_system.h"
#include "support/file_faults.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/file_io.h"
#include "system/save_blocks.h"
#include "system/system_settings.h"
#include "system/task.h"

namespace {

int g_ends = 0;
void CountEnd(CTask*) { ++g_ends; }

void StartScene(CTask* root) {
  if (TaskGetFrameCount(root) != 0) return;
  if (CTask* scene = TaskCreate(root, nullptr, &BootSceneMove)) TaskSetOnEnd(scene, &CountEnd);
}

class BootSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CFileIO::Init();
    CreateFrameThreads();
    TaskResetAll();
    InitSaveSystem();
    ResetSystemData();
    g_ends = 0;
  }
  void TearDown() override {
    StopFrameThreads();
    TaskResetAll();
    InitSaveSystem();
    CFileIO::Term();
  }

  // Runs the scene under a root until it signals; the frames it took, or
  // -1 when it never did.
  static int RunScene() {
    CTask* root = TaskCreateRoot(&StartScene);
    for (int frame = 1; frame <= 100; ++frame) {
      TaskRunFrame();
      if (TaskGetSignal(root) == 1) {
        TaskRunFrame();  // the scene's end
        TaskKill(root);
        return frame;
      }
    }
    TaskKill(root);
    return -1;
  }

  std::vector<uint8_t> SystemFile() const {
    return qv::test::ReadBytes(home_.UserPath("savedata/zov_sys01.dat"));
  }

  qv::test::ScopedUserDataHome home_;
};

TEST_F(BootSceneTest, WithoutASystemFileItWritesOneAndTheNextBootReadsIt) {
  SetResolutionIndex(2);
  ASSERT_GT(RunScene(), 0);
  EXPECT_EQ(g_ends, 1);
  const std::vector<uint8_t> written = SystemFile();
  ASSERT_EQ(written.size(), 65536u);
  const auto* block = reinterpret_cast<const uint8_t*>(GetSystemDataBlock());
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 32768, written.end()),
            std::vector<uint8_t>(block, block + kSaveBlockBytes));

  // The next boot: the held block is the defaults until the file is read.
  ResetSystemData();
  ASSERT_NE(GetResolutionIndex(), 2);
  ASSERT_GT(RunScene(), 0);
  EXPECT_EQ(GetResolutionIndex(), 2);
  EXPECT_EQ(SystemFile(), written) << "a read leaves the file as it was";
}

TEST_F(BootSceneTest, AFileThatCannotBeWrittenStillEndsTheScene) {
  qv::test::FileFaultPlan full;
  full.writeLimit = 100;
  qv::test::FileFaults faults(full);
  ASSERT_GT(RunScene(), 0);
  EXPECT_EQ(g_ends, 1);
  EXPECT_FALSE(qv::platform::PathExists(home_.UserPath("savedata/zov_sys01.dat").c_str()));
}

}  // namespace
