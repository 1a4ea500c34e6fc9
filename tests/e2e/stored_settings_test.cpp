// Runs the program over a user's data folder that holds a system save file:
// the window opens at the stored resolution, and a broken file leaves the
// defaults.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <string>
#include <vector>

#include "game/progress.h"
#include "platform/core/file_system.h"
#include "support/build_tree.h"
#include "support/run_program.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "system/files/save_blocks.h"
#include "system/system_settings.h"

namespace {

using qv::test::ProgramRun;
using qv::test::RunProgram;

// The saved frame's size after a run whose data home holds `system_file`
// (none when empty), with `options` added to its command line.
void ExpectFrameSize(const std::vector<uint8_t>& system_file, int width, int height,
                     const std::string& options = "") {
  const qv::test::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::string error;
  ASSERT_TRUE(qv::test::WriteTestRunFolder(folder.path(), {}, &error)) << error;
  if (!system_file.empty()) {
    ASSERT_TRUE(qv::platform::MakeFolders((folder / "home/quorvale/savedata").c_str()));
    ASSERT_TRUE(qv::test::WriteBytes(folder / "home/quorvale/savedata/zov_sys01.dat", system_file));
  }
  const std::string command = "cd '" + folder.path() + "' && XDG_DATA_HOME='" + (folder / "home") + "' '" +
                              QV_BINARY + "' --headless --frames 120 --dump-frame 2 out.png " + options;
  const ProgramRun run = RunProgram(command, folder / "err.txt");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load((folder / "out.png").c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  stbi_image_free(pixels);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
}

std::vector<uint8_t> SystemFileWithResolutionRow(int row) {
  ResetSystemData();
  SetResolutionIndex(row);
  const auto* block = reinterpret_cast<const uint8_t*>(GetSystemDataBlock());
  qv::test::SaveImage image;
  image.payload.assign(block, block + kSaveBlockBytes);
  return qv::test::BuildSaveImage(image);
}

}  // namespace

TEST(StoredSettingsTest, TheWindowOpensAtTheStoredResolution) {
  ExpectFrameSize(SystemFileWithResolutionRow(3), 1024, 576);
}

TEST(StoredSettingsTest, WithoutASystemFileOrWithABrokenOneTheDefaultsStand) {
  ExpectFrameSize({}, 1280, 720);
  std::vector<uint8_t> cut = SystemFileWithResolutionRow(3);
  cut.resize(40000);
  ExpectFrameSize(cut, 1280, 720);
}

// A test's frame size stands over the stored one for that run only.
TEST(StoredSettingsTest, TheTestFrameSizeStandsOverTheStoredResolution) {
  ExpectFrameSize(SystemFileWithResolutionRow(3), 640, 360, "--frame-size 640x360");
  ExpectFrameSize({}, 800, 450, "--frame-size 800x450");
}
