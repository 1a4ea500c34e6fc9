// Runs the program and checks the frame it saved.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <string>

#include "support/temp_folder.h"

TEST(DumpFrameTest, ThirdFrameIsSavedAtTheWindowSizeInOpaqueBlack) {
  const qv::test::TempFolder folder;
  const std::string& dir = folder.path();
  ASSERT_FALSE(dir.empty());
  const std::string png = folder / "out.png";
  const std::string command = "cd '" + dir + "' && '" QV_BINARY "' --headless --frames 3 --dump-frame 2 out.png";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 4);
  ASSERT_NE(pixels, nullptr);
  // No settings file: the default row, 1280 x 720. Nothing is drawn yet, so
  // the frame is the cleared main target.
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  for (int i : {0, 640 * 4 + 360 * 1280 * 4, (1280 * 720 - 1) * 4}) {
    EXPECT_EQ(pixels[i + 0], 0) << i;
    EXPECT_EQ(pixels[i + 1], 0) << i;
    EXPECT_EQ(pixels[i + 2], 0) << i;
    EXPECT_EQ(pixels[i + 3], 255) << i;
  }
  stbi_image_free(pixels);
}

TEST(DumpFrameTest, UnwritableFileFailsTheRun) {
  const qv::test::TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string command = "cd '" + folder.path() + "' && '" QV_BINARY
                              "' --headless --frames 2 --dump-frame 1 no/such/folder/out.png 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
}
