#include <gtest/gtest.h>

#include "platform/image_loader.h"
#include "platform/null_device.h"
#include "support/image_files.h"

using namespace qv::gfx;

namespace {
// Pixel (x, y) of level 0 as 0xAARRGGBB.
uint32_t PixelAt(Texture* t, uint32_t x, uint32_t y) {
  void* data = nullptr;
  uint32_t pitch = 0;
  t->LockRect(0, &data, &pitch, kLockReadOnly);
  const uint8_t* p = static_cast<const uint8_t*>(data) + y * pitch + x * 4;
  uint32_t v = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[1]) << 8 | p[0];
  t->UnlockRect(0);
  return v;
}
}  // namespace

TEST(ImageLoaderTest, PngAndTgaBecomeA8R8G8B8TexturesTopRowFirst) {
  // 2 x 2: red, green / blue, half-transparent white.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  for (const auto& file : {qv::test::MakePng(2, 2, rgba), qv::test::MakeTga(2, 2, rgba)}) {
    NullDevice device{PresentParameters{}};
    Texture* t = nullptr;
    ImageInfo info;
    ASSERT_EQ(CreateTextureFromFileInMemory(&device, file.data(), static_cast<uint32_t>(file.size()), &t, &info),
              GfxResult::kOk);
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.format, PixelFormat::kA8R8G8B8);
    EXPECT_EQ(PixelAt(t, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(t, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(t, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(t, 1, 1), 0x80FFFFFFu);
    t->Release();
  }
}

TEST(ImageLoaderTest, SizesAreRoundedUpToPowersOfTwo) {
  std::vector<uint8_t> rgba(3 * 5 * 4, 200);
  const auto file = qv::test::MakePng(3, 5, rgba);
  NullDevice device{PresentParameters{}};
  Texture* t = nullptr;
  ImageInfo info;
  ASSERT_EQ(CreateTextureFromFileInMemory(&device, file.data(), static_cast<uint32_t>(file.size()), &t, &info),
            GfxResult::kOk);
  SurfaceDesc d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.width, 4u);
  EXPECT_EQ(d.height, 8u);
  EXPECT_EQ(info.width, 3u);  // the file's own size
  EXPECT_EQ(PixelAt(t, 3, 7), 0xC8C8C8C8u);  // a flat image stays flat when scaled
  t->Release();
}

TEST(ImageLoaderTest, DataInNoKnownFormatGivesNoTexture) {
  const uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  NullDevice device{PresentParameters{}};
  Texture* t = reinterpret_cast<Texture*>(1);
  EXPECT_EQ(CreateTextureFromFileInMemory(&device, junk, sizeof junk, &t, nullptr), GfxResult::kInvalidCall);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(CreateTextureFromFileInMemory(&device, nullptr, 0, &t, nullptr), GfxResult::kInvalidCall);
}
