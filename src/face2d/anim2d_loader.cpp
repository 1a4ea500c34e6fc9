/*
 * Turns a model image in memory into a prepared face, and takes that face and its images apart
 * again. Loading runs in a fixed order: the face is created, the base texture is attached, a
 * folder (when given) adds depth settings, source images, layer textures and masks, and then the
 * face is prepared. The masks live just for the length of the load, while texture holders and
 * source images stay in the caller's arrays until Anim2DFreeModelImages empties them. File access
 * by folder goes through Anim2DFolderPath, so a name that would leave the folder ends as an empty
 * path and a failed load. Failures are reported by return value, and a failed step leaves its
 * output slot as it was.
 */
#include "face2d/anim2d_loader.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "face2d/anim2d_folder_text.h"
#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "graphics/texture/texture_pack.h"
#include "platform/core/file_system.h"
#include "platform/gfx/image_loader.h"

namespace {

// Indexed by source number; Anim2DLoadModelSourceImage refuses numbers outside 0..2 before it
// looks here.
const char* const kSourceFiles[3] = {"facez.tga", "torso_factor.tga", "hairz.tga"};

// The masks of "layername.txt", kept until the face has read them at its
// preparation; the face's slots are emptied then, so it holds no pointer to
// a freed mask.
struct FolderMasks {
  // Stays null until the face is prepared. On a failed load the face is already destroyed when the
  // destructor runs, and the null keeps it from being touched.
  FaceContext* face = nullptr;
  // Owns every decoded mask, including those whose size did not fit and which the face never
  // received.
  std::vector<uint8_t*> blocks;
  // The lines whose mask the face did receive, so that exactly those slots are emptied.
  std::vector<Anim2DLayerLine> handed;
  // The slots are emptied before the blocks are freed, so the face never holds a dangling pointer
  // in between.
  ~FolderMasks() {
    for (const Anim2DLayerLine& line : handed) {
      if (face == nullptr) break;
      if (line.section == Anim2DLayerSection::kDepthMap) {
        FaceSetDepthMap(face, line.number, nullptr);
      } else {
        FaceSetTorsoMap(face, line.number, nullptr);
      }
    }
    for (uint8_t* block : blocks) delete[] block;
  }
};

void ReadConfig(FaceContext* face, const char* folder) {
  size_t size = 0;
  uint8_t* text = nullptr;
  // No settings file is a normal case: the face keeps the depth it was created with.
  if (!LoadWholeFile(folder, "Config.txt", &size, &text)) return;
  float scale = 0, pivot = 0;
  if (Anim2DParseConfig(reinterpret_cast<const char*>(text), size, &scale, &pivot))
    FaceSetDepth(face, scale, pivot);
  delete[] text;
}

// Source images at source 0's size into the array; false at the first that
// cannot be had (the runtime reads every one at that size).
bool ReadSourceImages(FaceContext* face, const char* folder, uint8_t** source_images, Anim2DDrawPort* port) {
  // A flags word of 0 adds the third image, "hairz.tga"; any other value loads the first two.
  const int32_t count = FaceGetInfo(face, 0) == 0 ? 3 : 2;
  int32_t list[3] = {0, 1, 2};
  int32_t width0 = 0, height0 = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t width = 0, height = 0;
    // Images loaded before a failure stay in source_images. The caller releases them through
    // Anim2DFreeModelImages, so nothing is freed here.
    if (!Anim2DLoadModelSourceImage(folder, list[i], &width, &height, &source_images[i], port)) return false;
    // Source 0 fixes the size. If it is 256 x 256, a later image of 256 x 128 fails the whole
    // load.
    if (i == 0) {
      width0 = width;
      height0 = height;
    } else if (width != width0 || height != height0) {
      return false;
    }
  }
  FaceSetSourceImages(face, count, list, width0, height0, source_images);
  return true;
}

// Works through the parsed lines in file order, and a line that fails is skipped without ending
// the load. The face's grey-map size must be known by now, since masks are compared with it.
void ReadLayerList(FaceContext* face, const char* folder, FaceImage** layer_images, bool base, int32_t mode,
                   Anim2DDrawPort* port, FolderMasks* masks) {
  size_t size = 0;
  uint8_t* text = nullptr;
  if (!LoadWholeFile(folder, "layername.txt", &size, &text)) return;
  const auto lines = Anim2DParseLayerList(reinterpret_cast<const char*>(text), size);
  // The parsed lines hold their own strings, so the text can go before they are used.
  delete[] text;
  int32_t holder = 0;
  for (const Anim2DLayerLine& line : lines) {
    if (line.section == Anim2DLayerSection::kDraw) {
      if (holder >= kAnim2DDrawLines) continue;
      FaceImage** slot = &layer_images[holder];
      // The holder index moves on only after a successful load, so layer_images fills without
      // gaps. With three DRAW lines of which the second cannot be read, the first and third land
      // in slots 0 and 1, while each still reaches the face under its own line number.
      if (!Anim2DLoadLayerTexture(folder, line.file.c_str(), 255, slot, port)) continue;
      ++holder;
      if (mode == 2 && base) {
        FaceSetLayerAlt(face, line.number, *slot);
      } else {
        FaceSetLayer(face, line.number, *slot);
      }
      continue;
    }
    const std::string path = Anim2DFolderPath(folder, line.file);
    uint8_t* mask = nullptr;
    int32_t width = 0, height = 0;
    if (path.empty() || !Anim2DLoadMask(path.c_str(), &mask, &width, &height, port)) continue;
    // Recorded before the size test, so a mask that is turned down below is still freed.
    masks->blocks.push_back(mask);
    // The face reads its maps at its grey-map size; another size would be
    // read past its end.
    if (width != face->grey_width || height != face->grey_height) continue;
    masks->handed.push_back(line);
    if (line.section == Anim2DLayerSection::kDepthMap) {
      FaceSetDepthMap(face, line.number, mask);
    } else {
      FaceSetTorsoMap(face, line.number, mask);
    }
  }
}

// Fills the block from the file's start. The length was taken in an earlier open, so a file that
// has shrunk since then gives a short read and fails.
bool ReadFile(const char* path, size_t size, uint8_t* block) {
  const int fd = qv::platform::OpenFile(path, qv::platform::FileMode::kRead);
  if (fd < 0) return false;
  const int64_t read = qv::platform::ReadFileAt(fd, block, static_cast<int64_t>(size), 0);
  qv::platform::CloseFile(fd);
  return read == static_cast<int64_t>(size);
}

}  // namespace

// The holder arrays and *base_image must come in as nulls: a failing load releases whatever they
// contain, and *base_image is tested to see whether a base texture was made. A null folder skips
// the settings, source images and layer list altogether.
FaceContext* Anim2DLoadModel(const void* model, size_t model_size, const void* tex, uint32_t tex_size,
                             FaceImage** part_images, FaceImage** layer_images, FaceImage** base_image,
                             uint8_t** source_images, int32_t mode, Anim2DDrawPort* port,
                             const char* folder) {
  FaceContext* face = FaceCreate(model, model_size);
  if (face == nullptr) return nullptr;
  if (Anim2DLoadBaseTexture(tex, tex_size, 255, base_image, port)) FaceSetBaseImage(face, *base_image);
  FolderMasks masks;
  if (folder != nullptr) {
    ReadConfig(face, folder);
    if (source_images != nullptr && !ReadSourceImages(face, folder, source_images, port)) {
      Anim2DFreeModelImages(face, part_images, layer_images, base_image, source_images);
      return nullptr;
    }
    ReadLayerList(face, folder, layer_images, *base_image != nullptr, mode, port, &masks);
  }
  // The masks must still be alive here, because preparation is when the face reads them.
  if (FacePrepare(face) != 1) {
    Anim2DFreeModelImages(face, part_images, layer_images, base_image, source_images);
    return nullptr;
  }
  // Set only after success; from here the destructor of masks empties the face's slots before
  // freeing the blocks.
  masks.face = face;
  return face;
}

// The face must be valid and is gone afterwards. Slots are nulled as they are released, so the
// arrays can be used for another load.
void Anim2DFreeModelImages(FaceContext* face, FaceImage** part_images, FaceImage** layer_images,
                           FaceImage** base_image, uint8_t** source_images) {
  // Read first, because the counts below depend on it and the face is destroyed at the end.
  const bool plain = FaceGetInfo(face, 0) == 0;
  const int parts = plain ? 14 : 10;
  for (int i = 0; i < parts; ++i) {
    Anim2DReleaseTexture(part_images[i]);
    part_images[i] = nullptr;
  }
  for (int i = 0; i < 131; ++i) {
    Anim2DReleaseTexture(layer_images[i]);
    layer_images[i] = nullptr;
  }
  Anim2DReleaseTexture(*base_image);
  *base_image = nullptr;
  if (source_images != nullptr) {
    for (int i = 0; i < (plain ? 3 : 2); ++i) {
      delete[] source_images[i];
      source_images[i] = nullptr;
    }
  }
  FaceDestroy(face);
}

// The image's stored format decides whether it is treated as a coverage, since the texture made
// from it is expected in A8R8G8B8 either way. On success the new holder takes over the texture
// reference, which Anim2DReleaseTexture gives back.
bool Anim2DMakeTexture(const void* data, uint32_t size, int32_t fill, FaceImage** out, Anim2DDrawPort* port) {
  if (data == nullptr || port == nullptr || port->device == nullptr) return false;
  qv::gfx::ImageInfo file;
  if (qv::gfx::GetImageInfoFromFileInMemory(data, size, &file) != qv::gfx::GfxResult::kOk) return false;
  qv::gfx::Texture* texture = nullptr;
  qv::gfx::ImageInfo made;
  if (qv::gfx::CreateTextureFromFileInMemory(port->device, data, size, &texture, &made) !=
          qv::gfx::GfxResult::kOk ||
      texture == nullptr) {
    return false;
  }
  if (file.format == qv::gfx::PixelFormat::kL8) {
    // A grey image is a coverage: fill colour, the grey as its alpha.
    void* bits = nullptr;
    uint32_t pitch = 0;
    qv::gfx::SurfaceDesc level;
    if (texture->GetLevelDesc(0, &level) == qv::gfx::GfxResult::kOk &&
        level.format == qv::gfx::PixelFormat::kA8R8G8B8 &&
        texture->LockRect(0, &bits, &pitch, 0) == qv::gfx::GfxResult::kOk) {
      // The multiplication copies the low byte of fill into red, green and blue: 0x80 becomes
      // 0x808080. With fill 255, a grey of 0x40 ends as the texel 0x40FFFFFF.
      const uint32_t colour = (static_cast<uint32_t>(fill) & 0xFFu) * 0x010101u;
      for (uint32_t row = 0; row < level.height; ++row) {
        // Rows are stepped by the pitch, which may be larger than width x 4 bytes.
        auto* texels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + row * pitch);
        for (uint32_t col = 0; col < level.width; ++col) texels[col] = (texels[col] & 0xFFu) << 24 | colour;
      }
      texture->UnlockRect(0);
    }
  }
  *out = new FaceImage{texture};
  return true;
}

bool Anim2DLoadBaseTexture(const void* tex, uint32_t tex_size, int32_t fill, FaceImage** out,
                           Anim2DDrawPort* port) {
  const uint8_t* image = nullptr;
  uint32_t image_size = 0;
  if (tex == nullptr || !GetTexturePackFile(tex, tex_size, 0, &image, &image_size)) return false;
  return Anim2DMakeTexture(image, image_size, fill, out, port);
}

bool Anim2DLoadLayerTexture(const char* folder, const char* file, int32_t fill, FaceImage** out,
                            Anim2DDrawPort* port) {
  size_t size = 0;
  uint8_t* data = nullptr;
  if (!LoadWholeFile(folder, file, &size, &data)) return false;
  // The size test comes first, so the narrowing to 32 bits cannot cut a length short.
  const bool made =
      size <= UINT32_MAX && Anim2DMakeTexture(data, static_cast<uint32_t>(size), fill, out, port);
  delete[] data;
  return made;
}

bool Anim2DLoadMask(const char* path, uint8_t** mask, int32_t* width, int32_t* height, Anim2DDrawPort* port) {
  (void)port;  // decoded in memory: no texture on the device is needed
  if (path == nullptr) return false;
  const size_t size = Anim2DFileSize(path);
  // Zero stands for an empty file as well as for one that could not be opened, and both are
  // refused.
  if (size == 0 || size > UINT32_MAX) return false;
  std::vector<uint8_t> file(size);
  if (!ReadFile(path, size, file.data())) return false;
  const auto length = static_cast<uint32_t>(size);
  qv::gfx::ImageInfo info;
  if (qv::gfx::GetImageInfoFromFileInMemory(file.data(), length, &info) != qv::gfx::GfxResult::kOk)
    return false;
  if (info.format != qv::gfx::PixelFormat::kL8) {
    std::fprintf(stderr, "illegal file format: \"%s\" must be 8bit gray scale.\n", path);
    return false;
  }
  std::vector<uint8_t> grey;
  uint32_t w = 0, h = 0;
  if (!qv::gfx::DecodeGreyImageFromFileInMemory(file.data(), length, &grey, &w, &h) || w > INT32_MAX ||
      h > INT32_MAX) {
    return false;
  }
  // The product is formed in size_t, so it does not wrap at 32 bits on a 64-bit build. In the copy
  // below, with four rows, row 0 is filled from the image's row 3 and row 3 from its row 0.
  auto* block = new (std::nothrow) uint8_t[size_t{w} * h];
  if (block == nullptr) return false;
  // The mask's first row is the image's last.
  for (uint32_t row = 0; row < h; ++row)
    std::memcpy(block + size_t{row} * w, grey.data() + size_t{h - 1 - row} * w, w);
  *mask = block;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

bool Anim2DLoadModelSourceImage(const char* folder, int32_t source, int32_t* width, int32_t* height,
                                uint8_t** mask, Anim2DDrawPort* port) {
  if (folder == nullptr || source < 0 || source > 2) return false;
  const std::string path = Anim2DFolderPath(folder, kSourceFiles[source]);
  return Anim2DLoadMask(path.c_str(), mask, width, height, port);
}

bool LoadWholeFile(const char* folder, const char* file, size_t* size, uint8_t** block) {
  if (folder == nullptr || file == nullptr) return false;
  // An empty path means the name was refused, and nothing is opened for it.
  const std::string path = Anim2DFolderPath(folder, file);
  if (path.empty()) return false;
  const int fd = qv::platform::OpenFile(path.c_str(), qv::platform::FileMode::kRead);
  if (fd < 0) return false;
  const int64_t length = qv::platform::FileLength(fd);
  uint8_t* data = nullptr;
  // The upper bound keeps the extra byte from overflowing the size. That byte stays zero behind
  // the contents and is not counted in *size.
  if (length >= 0 && static_cast<uint64_t>(length) < SIZE_MAX / 2) {
    data = new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]();
    // A short read is a failure, not a block with zeros at its end.
    if (data != nullptr && qv::platform::ReadFileAt(fd, data, length, 0) != length) {
      delete[] data;
      data = nullptr;
    }
  }
  qv::platform::CloseFile(fd);
  if (data == nullptr) return false;
  *size = static_cast<size_t>(length);
  *block = data;
  return true;
}

// A file of unknown or negative length also gives 0, so callers cannot tell it from an empty one.
size_t Anim2DFileSize(const char* path) {
  if (path == nullptr) return 0;
  const int fd = qv::platform::OpenFile(path, qv::platform::FileMode::kRead);
  if (fd < 0) return 0;
  const int64_t length = qv::platform::FileLength(fd);
  qv::platform::CloseFile(fd);
  return length > 0 ? static_cast<size_t>(length) : 0;
}

// Frees the holder itself, so other pointers to it, such as the port's current texture, must be
// replaced beforehand.
void Anim2DReleaseTexture(FaceImage* holder) {
  if (holder == nullptr) return;
  if (holder->texture != nullptr) holder->texture->Release();
  delete holder;
}
