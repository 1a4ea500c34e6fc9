/*
 * Feeds image files built in memory to CreateTextureFromFileInMemory on a NullDevice and checks
 * the texture and ImageInfo that come back. PNG and TGA input must end as 32-bit pixels, while DDS
 * input must keep its own format and stored levels. Refused input must give kInvalidCall and a
 * null texture. Pixels are read back through a read-only lock of level 0, and a loaded texture is
 * released while its device still exists.
 */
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
  // Rows are stepped by the pitch, which may exceed width x 4. The 4 bytes per pixel make this
  // valid for 32-bit formats only, not for DXT blocks.
  const uint8_t* p = static_cast<const uint8_t*>(data) + y * pitch + x * 4;
  // Bytes lie in memory as B, G, R, A, so 30 20 10 80 reads as 0x80102030 whatever the host's byte
  // order. The casts keep an alpha of 0x80 or more from being shifted into the sign bit of an int.
  uint32_t v = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[1]) << 8 | p[0];
  t->UnlockRect(0);
  return v;
}
}  // namespace

// Four different pixels expose a flipped row or swapped channels: blue at (0, 1) holds only if the
// top row comes first. The last pixel keeps full white beside alpha 128, so colour must not be
// multiplied by alpha.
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
  // All 60 bytes are 200, or 0xC8, alpha included, so scaling has no edges to blend.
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
  // Pixel (3, 7) is the last of the 4 x 8 texture and lies outside the 3 x 5 source, so padding
  // with zeros instead of scaling would fail here.
  EXPECT_EQ(PixelAt(t, 3, 7), 0xC8C8C8C8u);  // a flat image stays flat when scaled
  t->Release();
}

TEST(ImageLoaderTest, DataInNoKnownFormatGivesNoTexture) {
  const uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  NullDevice device{PresentParameters{}};
  // A non-null start value shows that a failed load clears the output. It is never dereferenced.
  Texture* t = reinterpret_cast<Texture*>(1);
  EXPECT_EQ(CreateTextureFromFileInMemory(&device, junk, sizeof junk, &t, nullptr), GfxResult::kInvalidCall);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(CreateTextureFromFileInMemory(&device, nullptr, 0, &t, nullptr), GfxResult::kInvalidCall);
}

TEST(ImageLoaderTest, DdsLevelsKeepTheirFormatAndStoredMips) {
  // 4 x 2 with a 2 x 1 and a 1 x 1 level, 32-bit: B, G, R, A per pixel.
  std::vector<uint8_t> argb;
  // Level 0 takes 4 x 2 = 8 pixels; the next line adds 2 + 1 for the smaller levels, in another
  // colour.
  for (int i = 0; i < 8; ++i) argb.insert(argb.end(), {0x30, 0x20, 0x10, 0x80});  // 0x80102030
  for (int i = 0; i < 3; ++i) argb.insert(argb.end(), {0, 0, 0xFF, 0xFF});
  // A DXT1 block is 8 bytes, and a level smaller than 4 x 4 still fills a whole one.
  std::vector<uint8_t> dxt1(8 * 3, 0);  // 4 x 4, 2 x 2, 1 x 1: one block each
  dxt1[1] = 0xF8;                        // colour 0 pure red (R5G6B5 0xF800)
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    PixelFormat format;
    uint32_t width, levels;
  } cases[] = {
      {"argb", qv::test::MakeDds(4, 2, 3, "", 32, argb), PixelFormat::kA8R8G8B8, 4, 3},
      {"dxt1", qv::test::MakeDds(4, 4, 3, "DXT1", 0, dxt1), PixelFormat::kDxt1, 4, 3},
      {"dxt5 without its last level", qv::test::MakeDds(8, 8, 4, "DXT5", 0, std::vector<uint8_t>(64 + 16 + 16)),
       PixelFormat::kDxt5, 8, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NullDevice device{PresentParameters{}};
    Texture* t = nullptr;
    ImageInfo info;
    ASSERT_EQ(CreateTextureFromFileInMemory(&device, c.file.data(), static_cast<uint32_t>(c.file.size()), &t, &info),
              GfxResult::kOk);
    EXPECT_EQ(info.format, c.format);
    // In the last case the header announces 4 levels but the data holds 64 + 16 + 16 bytes, enough
    // for 8 x 8, 4 x 4 and 2 x 2. The load succeeds with those 3 levels.
    EXPECT_EQ(info.mip_levels, c.levels);
    EXPECT_EQ(t->GetLevelCount(), c.levels);
    SurfaceDesc desc;
    ASSERT_EQ(t->GetLevelDesc(0, &desc), GfxResult::kOk);
    EXPECT_EQ(desc.width, c.width);
    EXPECT_EQ(desc.format, c.format);
    if (c.format == PixelFormat::kA8R8G8B8) {
      EXPECT_EQ(PixelAt(t, 3, 1), 0x80102030u);
    }
    t->Release();
  }
}

TEST(ImageLoaderTest, DdsWithoutWholeLevelOrKnownFormatGivesNoTexture) {
  // Each file has one reason to be refused. A 4 x 4 DXT1 level needs 8 bytes and gets 7; the ATI2
  // and 16-bit files carry a full level, so their format decides; the last has a width of zero.
  const std::vector<std::vector<uint8_t>> files = {
      qv::test::MakeDds(4, 4, 1, "DXT1", 0, std::vector<uint8_t>(7)),  // level 0 cut short
      qv::test::MakeDds(4, 4, 1, "ATI2", 0, std::vector<uint8_t>(16)),
      qv::test::MakeDds(2, 2, 1, "", 16, std::vector<uint8_t>(8)),
      qv::test::MakeDds(0, 4, 1, "DXT1", 0, std::vector<uint8_t>(8)),
  };
  for (const auto& file : files) {
    NullDevice device{PresentParameters{}};
    Texture* t = nullptr;
    EXPECT_EQ(CreateTextureFromFileInMemory(&device, file.data(), static_cast<uint32_t>(file.size()), &t, nullptr),
              GfxResult::kInvalidCall);
    EXPECT_EQ(t, nullptr);
  }
}
