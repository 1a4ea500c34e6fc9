// Runs the program and checks the frame it saved.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <string>

#include "support/build_tree.h"
#include "support/run_program.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"

namespace {

using qv::test::ProgramRun;
using qv::test::RunProgram;

// Runs the program headless with `arguments` in a folder of its own, over
// the test data folder, then checks that the saved out.png has the default
// window size (no system file: row 5, 1280 x 720) and the colour 0xRRGGBB,
// opaque, at every pixel, each channel within `tolerance`.
void ExpectSavedFrame(const std::string& arguments, uint32_t rgb, int tolerance) {
  const qv::test::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::string error;
  ASSERT_TRUE(qv::test::WriteTestRunFolder(folder.path(), {}, &error)) << error;
  const std::string command = "cd '" + folder.path() + "' && XDG_DATA_HOME='" + (folder / "home") + "' '" +
                              QV_BINARY + "' --headless " + arguments;
  const ProgramRun run = RunProgram(command, folder / "err.txt");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load((folder / "out.png").c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  int wrong = 0, first_wrong = -1;
  for (int i = 0; w == 1280 && h == 720 && i < w * h * 4; i += 4) {
    const bool near = std::abs(pixels[i + 0] - static_cast<int>((rgb >> 16) & 0xFF)) <= tolerance &&
                      std::abs(pixels[i + 1] - static_cast<int>((rgb >> 8) & 0xFF)) <= tolerance &&
                      std::abs(pixels[i + 2] - static_cast<int>(rgb & 0xFF)) <= tolerance &&
                      pixels[i + 3] == 255;
    if (!near && wrong++ == 0) first_wrong = i / 4;
  }
  EXPECT_EQ(wrong, 0) << "first at x " << first_wrong % 1280 << ", y " << first_wrong / 1280;
  stbi_image_free(pixels);
}

}  // namespace

TEST(DumpFrameTest, ThirdFrameIsSavedAtTheWindowSizeInOpaqueBlack) {
  // Nothing is drawn yet, so the frame is the cleared main target.
  ExpectSavedFrame("--frames 3 --dump-frame 2 out.png", 0x000000, 0);
}

TEST(DumpFrameTest, TheBootDrawsNothingOfItsOwn) {
  // The boot and the logo's stand-in: the clear colour.
  ExpectSavedFrame("--frames 101 --dump-frame 100 out.png", 0x000000, 0);
}

TEST(DumpFrameTest, WhatTheFrameDrawsReachesTheSavedFile) {
  // The screen fade draws over the whole target with the package's sprite
  // program, and the composite copies the target onto the back buffer: the
  // saved frame is the fade's colour everywhere. The boot has read the
  // shader package long before frame 100.
  ExpectSavedFrame("--frames 101 --dump-frame 100 out.png --test-fade 3366CC", 0x3366CC, 1);
}

TEST(DumpFrameTest, UnwritableFileFailsTheRun) {
  const qv::test::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string command = "cd '" + folder.path() + "' && '" + QV_BINARY +
                              "' --headless --frames 2 --dump-frame 1 no/such/folder/out.png";
  const ProgramRun run = RunProgram(command, folder / "err.txt");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.err.find("no/such/folder/out.png"), std::string::npos) << run.err;
}
