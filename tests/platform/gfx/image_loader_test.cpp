/*
 * Checks the way from image bytes to textures and from pixels to a PNG file. The loading tests
 * build small files in memory, pass them to the loader with a NullDevice and read the pixels back
 * through PixelAt. The writing tests swap the platform's file calls for ones that fail at a chosen
 * step, then look at the folder to see that the old file survived and nothing else was left.
 */
#include "platform/gfx/image_loader.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/file_system.h"
#include "platform/gfx/null_device.h"
#include "support/image_files.h"
#include "support/temp_folder.h"

using namespace qv::gfx;

namespace {
// Pixel (x, y) of level 0 as 0xAARRGGBB.
uint32_t PixelAt(Texture* t, uint32_t x, uint32_t y) {
  void* data = nullptr;
  uint32_t pitch = 0;
  t->LockRect(0, &data, &pitch, kLockReadOnly);
  // Rows are found by the pitch that the lock reports, not by the width, as a row may be padded.
  // The four bytes of a pixel lie in the order B, G, R, A, so the texture must be in a 32-bit
  // format.
  const uint8_t* p = static_cast<const uint8_t*>(data) + y * pitch + x * 4;
  uint32_t v = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[1]) << 8 | p[0];
  t->UnlockRect(0);
  return v;
}

// A file that cannot be opened gives an empty string, which the comparisons with "old" would
// catch.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sorted because readdir promises no order. Comparing the full list is how the tests notice a
// temporary file that was left behind.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One step of a file write that fails: the system's calls otherwise.
enum class FailingStep { kNone, kWrite, kSync, kClose, kRename };
// Global because the replaced calls are plain function pointers and have no other way to learn
// which step should fail.
FailingStep g_failing = FailingStep::kNone;

// The first call, at offset 0, really writes up to 8 bytes and reports a short count. The writer
// has to go on from offset 8, and there it meets the full disk, so the failure comes with part of
// the data already in the file.
ssize_t FaultyPwrite(int fd, const void* data, size_t length, off_t offset) {
  if (g_failing == FailingStep::kWrite) {
    // The disk fills after a few bytes.
    if (offset > 0) {
      errno = ENOSPC;
      return -1;
    }
    length = std::min<size_t>(length, 8);
  }
  return qv::platform::SystemFileOps().pwrite(fd, data, length, offset);
}
int FaultyFsync(int fd) {
  if (g_failing == FailingStep::kSync) {
    errno = EIO;
    return -1;
  }
  return qv::platform::SystemFileOps().fsync(fd);
}
// Really closes the descriptor before it reports the error, so the simulated failure does not leak
// one.
int FaultyClose(int fd) {
  const int r = qv::platform::SystemFileOps().close(fd);
  if (g_failing == FailingStep::kClose) {
    errno = EIO;
    return -1;
  }
  return r;
}
// Fails without touching either name, as a rename between file systems does.
int FaultyRename(const char* from, const char* to) {
  if (g_failing == FailingStep::kRename) {
    errno = EXDEV;
    return -1;
  }
  return qv::platform::SystemFileOps().rename(from, to);
}

// Makes one step fail for the length of a scope. The step and the table are both global state, so
// only one of these may be alive at a time.
class ScopedFailingStep {
 public:
  explicit ScopedFailingStep(FailingStep step) {
    g_failing = step;
    // Built once and static, so the pointer that is installed stays valid beyond this constructor.
    static const qv::platform::FileOps ops = [] {
      qv::platform::FileOps o = qv::platform::SystemFileOps();
      o.pwrite = &FaultyPwrite;
      o.fsync = &FaultyFsync;
      o.close = &FaultyClose;
      o.rename = &FaultyRename;
      return o;
    }();
    qv::platform::SetFileOps(&ops);
  }
  ~ScopedFailingStep() {
    qv::platform::SetFileOps(nullptr);
    g_failing = FailingStep::kNone;
  }
  ScopedFailingStep(const ScopedFailingStep&) = delete;
  ScopedFailingStep& operator=(const ScopedFailingStep&) = delete;
};

// Opaque red and half-transparent green as 0xAARRGGBB. The colours and alpha values differ, so
// swapped channels or pixels would show.
const std::vector<uint32_t> kTwoPixels = {0xFFFF0000u, 0x8000FF00u};
}  // namespace

TEST(ImageLoaderTest, PngAndTgaBecomeA8R8G8B8TexturesTopRowFirst) {
  // 2 x 2: red, green / blue, half-transparent white.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  // Both formats are built from the same pixels and must give the same texture. The input is in R,
  // G, B, A order, so the last pixel, 255, 255, 255, 128, reads back as 0x80FFFFFF.
  for (const auto& file : {qv::test::MakePng(2, 2, rgba), qv::test::MakeTga(2, 2, rgba)}) {
    NullDevice device{PresentParameters{}};
    Texture* t = nullptr;
    ImageInfo info;
    ASSERT_EQ(
        CreateTextureFromFileInMemory(&device, file.data(), static_cast<uint32_t>(file.size()), &t, &info),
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

// 3 becomes 4 and 5 becomes 8, each the next power of two. The fill value 200 is 0xC8 in all four
// channels, alpha included.
TEST(ImageLoaderTest, SizesAreRoundedUpToPowersOfTwo) {
  std::vector<uint8_t> rgba(3 * 5 * 4, 200);
  const auto file = qv::test::MakePng(3, 5, rgba);
  NullDevice device{PresentParameters{}};
  Texture* t = nullptr;
  ImageInfo info;
  ASSERT_EQ(
      CreateTextureFromFileInMemory(&device, file.data(), static_cast<uint32_t>(file.size()), &t, &info),
      GfxResult::kOk);
  SurfaceDesc d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.width, 4u);
  EXPECT_EQ(d.height, 8u);
  EXPECT_EQ(info.width, 3u);                 // the file's own size
  EXPECT_EQ(PixelAt(t, 3, 7), 0xC8C8C8C8u);  // a flat image stays flat when scaled
  t->Release();
}

TEST(ImageLoaderTest, DataInNoKnownFormatGivesNoTexture) {
  const uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  NullDevice device{PresentParameters{}};
  // An invalid but non-null pointer, so that the null found afterwards must have been written by
  // the call. It is never dereferenced.
  Texture* t = reinterpret_cast<Texture*>(1);
  EXPECT_EQ(CreateTextureFromFileInMemory(&device, junk, sizeof junk, &t, nullptr), GfxResult::kInvalidCall);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(CreateTextureFromFileInMemory(&device, nullptr, 0, &t, nullptr), GfxResult::kInvalidCall);
}

TEST(ImageLoaderTest, PngWhoseChunksRunPastTheEndIsRefusedBeforeDecoding) {
  const std::vector<uint8_t> good = qv::test::MakePng(2, 2, std::vector<uint8_t>(16, 0xFF));
  // 68 bytes whose data chunk claims 0x6000000B bytes: the decoder would
  // grow a buffer of gigabytes before finding them missing.
  const std::vector<uint8_t> claims_gigabytes = {
      0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 'I',  'H',  'D',  'R',  0x00,
      0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6B, 0x20, 0x60,
      0x00, 0x00, 0x0B, 'I',  'D',  'A',  'T',  0x78, 0x9C, 0x63, 0x60, 0x40, 0x07, 0x00, 0x00, 0x12, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 'I',  'E',  'N',  'D',  0x00, 0x00, 0x00, 0x00};
  // The end chunk is 12 bytes: a length of zero, the type and a checksum, with no data between
  // them.
  std::vector<uint8_t> no_end(good.begin(), good.end() - 12);
  std::vector<uint8_t> one_past = good;
  // Index 11 is the low byte of the first chunk's big-endian length, which follows the 8 signature
  // bytes and is 13 for IHDR. Adding the size of everything after the signature makes the chunk
  // claim more than the file has left.
  one_past[8 + 3] = static_cast<uint8_t>(one_past[8 + 3] + (good.size() - 8));  // IHDR's length
  const uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  // The check speaks only about PNG data. Bytes without the signature pass, so that files of other
  // kinds can go on to their own decoders.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool fits;
  } cases[] = {
      {"a whole picture", good, true},
      {"a chunk of gigabytes in 68 bytes", claims_gigabytes, false},
      {"no end chunk", no_end, false},
      {"a chunk past the end", one_past, false},
      {"not a picture at all", {std::begin(junk), std::end(junk)}, true},
  };
  NullDevice device{PresentParameters{}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PngChunksFit(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.fits);
    // Cases that pass end here, since passing does not mean that they decode: the junk bytes would
    // still give no texture.
    if (c.fits) continue;
    Texture* t = reinterpret_cast<Texture*>(1);
    EXPECT_EQ(CreateTextureFromFileInMemory(&device, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()),
                                            &t, nullptr),
              GfxResult::kInvalidCall);
    EXPECT_EQ(t, nullptr);
  }
}

TEST(ImageLoaderTest, DdsLevelsKeepTheirFormatAndStoredMips) {
  // 4 x 2 with a 2 x 1 and a 1 x 1 level, 32-bit: B, G, R, A per pixel.
  std::vector<uint8_t> argb;
  // The eight pixels of level 0, all alike. The three opaque red ones after them fill the 2 x 1
  // and 1 x 1 levels.
  for (int i = 0; i < 8; ++i) argb.insert(argb.end(), {0x30, 0x20, 0x10, 0x80});  // 0x80102030
  for (int i = 0; i < 3; ++i) argb.insert(argb.end(), {0, 0, 0xFF, 0xFF});
  std::vector<uint8_t> dxt1(8 * 3, 0);  // 4 x 4, 2 x 2, 1 x 1: one block each
  dxt1[1] = 0xF8;                       // colour 0 pure red (R5G6B5 0xF800)
  // A DXT5 block is 16 bytes and covers 4 x 4 pixels, so 8 x 8 takes 64 bytes and the 4 x 4 and 2
  // x 2 levels 16 each. The header promises a fourth level with no bytes behind it, and the
  // texture is expected to have the three that are there.
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    PixelFormat format;
    uint32_t width, levels;
  } cases[] = {
      {"argb", qv::test::MakeDds(4, 2, 3, "", 32, argb), PixelFormat::kA8R8G8B8, 4, 3},
      {"dxt1", qv::test::MakeDds(4, 4, 3, "DXT1", 0, dxt1), PixelFormat::kDxt1, 4, 3},
      {"dxt5 without its last level",
       qv::test::MakeDds(8, 8, 4, "DXT5", 0, std::vector<uint8_t>(64 + 16 + 16)), PixelFormat::kDxt5, 8, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NullDevice device{PresentParameters{}};
    Texture* t = nullptr;
    ImageInfo info;
    ASSERT_EQ(CreateTextureFromFileInMemory(&device, c.file.data(), static_cast<uint32_t>(c.file.size()), &t,
                                            &info),
              GfxResult::kOk);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.mip_levels, c.levels);
    EXPECT_EQ(t->GetLevelCount(), c.levels);
    SurfaceDesc desc;
    ASSERT_EQ(t->GetLevelDesc(0, &desc), GfxResult::kOk);
    EXPECT_EQ(desc.width, c.width);
    EXPECT_EQ(desc.format, c.format);
    // PixelAt reads four bytes for a pixel, which has no meaning in the block-compressed formats.
    if (c.format == PixelFormat::kA8R8G8B8) {
      EXPECT_EQ(PixelAt(t, 3, 1), 0x80102030u);
    }
    t->Release();
  }
}

TEST(ImageLoaderTest, DdsWithoutWholeLevelOrKnownFormatGivesNoTexture) {
  // Each file has one thing wrong. The ATI2 and 16-bit ones carry all the bytes of their level, so
  // it is the format that gets them refused, and the last has a width of zero.
  const std::vector<std::vector<uint8_t>> files = {
      qv::test::MakeDds(4, 4, 1, "DXT1", 0, std::vector<uint8_t>(7)),  // level 0 cut short
      qv::test::MakeDds(4, 4, 1, "ATI2", 0, std::vector<uint8_t>(16)),
      qv::test::MakeDds(2, 2, 1, "", 16, std::vector<uint8_t>(8)),
      qv::test::MakeDds(0, 4, 1, "DXT1", 0, std::vector<uint8_t>(8)),
  };
  for (const auto& file : files) {
    NullDevice device{PresentParameters{}};
    Texture* t = nullptr;
    EXPECT_EQ(
        CreateTextureFromFileInMemory(&device, file.data(), static_cast<uint32_t>(file.size()), &t, nullptr),
        GfxResult::kInvalidCall);
    EXPECT_EQ(t, nullptr);
  }
}

TEST(ImageLoaderTest, PngFileTakesTheOldFilesPlaceWhole) {
  const qv::test::TempFolder folder;
  const std::string path = folder / "frame.png";
  // An old file of other contents, so that the test covers replacing and not just creating.
  std::ofstream(path) << "old";
  ASSERT_TRUE(WritePngFile(path.c_str(), kTwoPixels, 2, 1));
  // No second name may remain next to the picture once the write has succeeded.
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"frame.png"});
  const std::string file = ReadWhole(path);
  NullDevice device{PresentParameters{}};
  Texture* t = nullptr;
  ASSERT_EQ(
      CreateTextureFromFileInMemory(&device, file.data(), static_cast<uint32_t>(file.size()), &t, nullptr),
      GfxResult::kOk);
  EXPECT_EQ(PixelAt(t, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(PixelAt(t, 1, 0), 0x8000FF00u);
  t->Release();
}

TEST(ImageLoaderTest, FailedPngWriteLeavesTheOldFileAndNoOther) {
  // In each case the write fails before the new file has taken the old one's name, so the old
  // contents must still be there under that name.
  const struct {
    const char* name;
    FailingStep step;
  } cases[] = {
      {"disk full part-way", FailingStep::kWrite},
      {"flush fails", FailingStep::kSync},
      {"close fails", FailingStep::kClose},
      {"rename fails", FailingStep::kRename},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qv::test::TempFolder folder;
    const std::string path = folder / "frame.png";
    std::ofstream(path) << "old";
    {
      // The fault lasts for this one write. The scope ends before the results are looked at.
      ScopedFailingStep failing(c.step);
      EXPECT_FALSE(WritePngFile(path.c_str(), kTwoPixels, 2, 1));
    }
    EXPECT_EQ(ReadWhole(path), "old");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"frame.png"});
  }
}

TEST(ImageLoaderTest, PngIsNotWrittenInPlaceOfAPipeOrIntoAMissingFolder) {
  const qv::test::TempFolder folder;
  // The missing folders are not created either: the listing at the end of the test holds the pipe
  // alone.
  EXPECT_FALSE(WritePngFile((folder / "no/such/frame.png").c_str(), kTwoPixels, 2, 1));
  // A rename would replace the pipe (or, for root, a device such as
  // /dev/full) with a plain file.
  const std::string pipe = folder / "pipe.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Without a reader, opening the pipe for writing would fail or wait by itself, and the test
  // would not show that the writer refuses a pipe.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);  // a writer's open must not wait
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(WritePngFile(pipe.c_str(), kTwoPixels, 2, 1));
  close(reader);
  // Asks for the type of what now stands under the name, as a plain file put there by a rename
  // would have the same name in the listing.
  struct stat st {};
  ASSERT_EQ(stat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"pipe.png"});
}

TEST(ImageLoaderTest, GreyFilesAreLuminanceAndDecodeToTheirOwnBytes) {
  const std::vector<uint8_t> grey{10, 20, 30, 40, 50, 60, 70, 80};  // 4 x 2, rows top first
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    qv::gfx::PixelFormat format;
    bool decodes;
  };
  // The colour picture has equal red, green and blue in its pixels, 4 x 2 x 4 = 32 bytes of 90,
  // and still does not decode as grey. What counts is how the file stores its pixels, not how they
  // look.
  const Case cases[] = {
      {"grey PNG", qv::test::MakeGreyPng(4, 2, grey), qv::gfx::PixelFormat::kL8, true},
      {"grey TGA", qv::test::MakeGreyTga(4, 2, grey), qv::gfx::PixelFormat::kL8, true},
      {"colour PNG", qv::test::MakePng(4, 2, std::vector<uint8_t>(32, 90)), qv::gfx::PixelFormat::kA8R8G8B8,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::gfx::ImageInfo info;
    ASSERT_EQ(
        qv::gfx::GetImageInfoFromFileInMemory(c.file.data(), static_cast<uint32_t>(c.file.size()), &info),
        qv::gfx::GfxResult::kOk);
    EXPECT_EQ(info.format, c.format);
    std::vector<uint8_t> bytes;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(qv::gfx::DecodeGreyImageFromFileInMemory(c.file.data(), static_cast<uint32_t>(c.file.size()),
                                                       &bytes, &w, &h),
              c.decodes);
    if (!c.decodes) continue;
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 2u);
    // The bytes must match exactly and in the same row order, with no padding between rows and no
    // scaling of the values.
    EXPECT_EQ(bytes, grey);
  }
}
