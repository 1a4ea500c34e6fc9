/*
 * Turns image files held in memory into textures or grey pixels, and writes pixels out as PNG. DDS
 * data is tried first and its levels are copied from the file; other data is decoded by stb_image
 * to a single level. Images whose sides are not powers of two are scaled up bilinearly before
 * upload, except compressed DDS, which keeps its size. The reported ImageInfo describes the file,
 * so its size can be smaller than the texture's. A texture is handed out only once it is
 * completely filled.
 */
#include "platform/gfx/image_loader.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/core/byte_read.h"
#include "platform/core/file_system.h"

namespace qv::gfx {

namespace {

// Smallest power of two not below v: 300 gives 512 and 256 stays 256. The bound on p stops the
// shift from overflowing, so larger values give 1 << 30.
uint32_t NextPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < (1u << 30)) p <<= 1;
  return p;
}

// Bilinear scaling of RGBA8 pixels, for sizes rounded up to powers of two.
std::vector<uint8_t> Scale(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4);
  for (uint32_t y = 0; y < dh; ++y) {
    // Maps pixel centres to pixel centres. Scaling 3 rows to 4, row 0 lands at -0.125 and takes
    // source row 0 alone; row 1 lands at 0.625 and mixes rows 0 and 1; row 3 lands at 2.125, where
    // y1 is held at the last row, 2.
    const float fy = (static_cast<float>(y) + 0.5f) * static_cast<float>(sh) / static_cast<float>(dh) - 0.5f;
    const int y0 = fy < 0 ? 0 : static_cast<int>(fy);
    const int y1 = y0 + 1 < static_cast<int>(sh) ? y0 + 1 : static_cast<int>(sh) - 1;
    const float ty = fy < 0 ? 0.0f : fy - static_cast<float>(y0);
    for (uint32_t x = 0; x < dw; ++x) {
      const float fx =
          (static_cast<float>(x) + 0.5f) * static_cast<float>(sw) / static_cast<float>(dw) - 0.5f;
      const int x0 = fx < 0 ? 0 : static_cast<int>(fx);
      const int x1 = x0 + 1 < static_cast<int>(sw) ? x0 + 1 : static_cast<int>(sw) - 1;
      const float tx = fx < 0 ? 0.0f : fx - static_cast<float>(x0);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int xx, int yy) {
          return static_cast<float>(src[(static_cast<size_t>(yy) * sw + xx) * 4 + c]);
        };
        const float top = at(x0, y0) * (1 - tx) + at(x1, y0) * tx;
        const float bottom = at(x0, y1) * (1 - tx) + at(x1, y1) * tx;
        // The cast cuts off the fraction, so adding 0.5 rounds to the nearest value.
        out[(static_cast<size_t>(y) * dw + x) * 4 + c] =
            static_cast<uint8_t>(top * (1 - ty) + bottom * ty + 0.5f);
      }
    }
  }
  return out;
}

// DDS files: "DDS ", a 124-byte header, then the levels, largest first.
constexpr uint32_t kDdsHeaderEnd = 128;
constexpr uint32_t kDdsFourCC = 0x4;
constexpr uint32_t kDdsRgb = 0x40;
constexpr uint32_t kDdsAlphaPixels = 0x1;
constexpr uint32_t kDdsMipCount = 0x20000;

// Exactly one of block_bytes and pixel_bytes is non-zero in a layout ReadDdsLayout accepts; the
// code below tells compressed from uncompressed by block_bytes.
struct DdsLayout {
  uint32_t width = 0, height = 0, levels = 1;
  PixelFormat format = PixelFormat::kUnknown;
  uint32_t block_bytes = 0;  // compressed: bytes per 4 x 4 block
  uint32_t pixel_bytes = 0;  // uncompressed: 3 or 4
};

// Compressed sides round up to whole blocks: a 5 x 5 DXT1 level takes 2 * 2 * 8 = 32 bytes, and a
// 1 x 1 level still takes 8. Uncompressed rows are counted without padding.
uint64_t DdsLevelBytes(const DdsLayout& d, uint32_t w, uint32_t h) {
  if (d.block_bytes != 0) return uint64_t{(w + 3) / 4} * ((h + 3) / 4) * d.block_bytes;
  return uint64_t{w} * h * d.pixel_bytes;
}

// The layout of a DDS file whose levels all lie in the file; false for
// anything else.
bool ReadDdsLayout(const uint8_t* p, uint32_t size, DdsLayout* out) {
  // Offsets count from the start of the file, so they include the 4 magic bytes. The size test
  // comes first, as it covers every header read below.
  if (size < kDdsHeaderEnd || std::memcmp(p, "DDS ", 4) != 0 || ReadLe32(p + 4) != 124 ||
      ReadLe32(p + 76) != 32)
    return false;
  DdsLayout d;
  d.height = ReadLe32(p + 12);
  d.width = ReadLe32(p + 16);
  if (d.width == 0 || d.height == 0 || d.width > 16384 || d.height > 16384) return false;
  // 15 levels are enough for the largest side allowed: 16384 halves to 1 in 14 steps. A missing
  // flag or a count of 0 leaves one level.
  if ((ReadLe32(p + 8) & kDdsMipCount) != 0 && ReadLe32(p + 28) > 1)
    d.levels = std::min(ReadLe32(p + 28), 15u);
  const uint32_t pf_flags = ReadLe32(p + 80);
  if ((pf_flags & kDdsFourCC) != 0) {
    const uint8_t* cc = p + 84;
    if (std::memcmp(cc, "DXT1", 4) == 0) {
      d.format = PixelFormat::kDxt1, d.block_bytes = 8;
    } else if (std::memcmp(cc, "DXT3", 4) == 0) {
      d.format = PixelFormat::kDxt3, d.block_bytes = 16;
    } else if (std::memcmp(cc, "DXT5", 4) == 0) {
      d.format = PixelFormat::kDxt5, d.block_bytes = 16;
    } else {
      return false;
    }
  } else if ((pf_flags & kDdsRgb) != 0) {
    const uint32_t bits = ReadLe32(p + 88);
    // These masks mean blue comes first in memory, the order A8R8G8B8 has too, so pixels need no
    // channel swap later. Other orders are refused.
    const bool bgr_masks =
        ReadLe32(p + 92) == 0xFF0000u && ReadLe32(p + 96) == 0xFF00u && ReadLe32(p + 100) == 0xFFu;
    if (!bgr_masks || (bits != 32 && bits != 24)) return false;
    d.pixel_bytes = bits / 8;
    const bool alpha = (pf_flags & kDdsAlphaPixels) != 0 && ReadLe32(p + 104) == 0xFF000000u;
    d.format = bits == 24 ? PixelFormat::kR8G8B8 : alpha ? PixelFormat::kA8R8G8B8 : PixelFormat::kX8R8G8B8;
  } else {
    return false;
  }
  // Levels below 1 x 1 do not exist; levels the file does not hold are
  // left out.
  uint64_t at = kDdsHeaderEnd;
  uint32_t w = d.width, h = d.height, held = 0;
  for (uint32_t i = 0; i < d.levels; ++i) {
    // For a 4 x 4 DXT1 file of 144 bytes claiming 3 levels, the ends fall at 136, 144 and 152; the
    // third is past the file, so 2 levels are kept.
    at += DdsLevelBytes(d, w, h);
    if (at > size) break;
    ++held;
    if (w == 1 && h == 1) break;
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  if (held == 0) return false;
  d.levels = held;
  *out = d;
  return true;
}

// Also true for 0, which ReadDdsLayout has already refused as a side.
bool IsPowerOfTwo(uint32_t v) { return (v & (v - 1)) == 0; }

// Uncompressed levels as stored (24-bit pixels become A8R8G8B8 with alpha
// 255, as the device has no 24-bit textures to fill); compressed levels
// block row by block row.
GfxResult CreateDdsTexture(Device* device, const uint8_t* p, const DdsLayout& d, Texture** out) {
  const PixelFormat format = d.format == PixelFormat::kR8G8B8 ? PixelFormat::kA8R8G8B8 : d.format;
  // Only uncompressed pixels can go through Scale. A scaled texture gets just the first level,
  // since the stored smaller ones would not match the new size.
  const bool scale = d.block_bytes == 0 && !(IsPowerOfTwo(d.width) && IsPowerOfTwo(d.height));
  const uint32_t levels = scale ? 1 : d.levels;
  const uint32_t tw = scale ? NextPowerOfTwo(d.width) : d.width;
  const uint32_t th = scale ? NextPowerOfTwo(d.height) : d.height;
  Texture* texture = nullptr;
  GfxResult r = device->CreateTexture(tw, th, levels, 0, format, MemoryPool::kManaged, &texture);
  if (r != GfxResult::kOk) return r;
  const uint8_t* src = p + kDdsHeaderEnd;
  uint32_t w = d.width, h = d.height;
  for (uint32_t level = 0; level < levels; ++level) {
    void* dst = nullptr;
    uint32_t pitch = 0;
    if (texture->LockRect(level, &dst, &pitch, 0) != GfxResult::kOk) {
      // Gives back the creator's reference, so a texture that could not be filled does not outlive
      // the call.
      texture->Release();
      return GfxResult::kInvalidCall;
    }
    auto* out_bytes = static_cast<uint8_t*>(dst);
    if (d.block_bytes != 0) {
      // A row here is a row of blocks, four pixels high, and pitch is the distance between such
      // rows in the locked level.
      const uint32_t row_bytes = (w + 3) / 4 * d.block_bytes;
      for (uint32_t row = 0; row < (h + 3) / 4; ++row) {
        std::memcpy(out_bytes + static_cast<size_t>(row) * pitch, src + static_cast<size_t>(row) * row_bytes,
                    std::min(row_bytes, pitch));
      }
    } else {
      // B, G, R(, A) in memory, as A8R8G8B8 is.
      std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
      for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        const uint8_t* px = src + i * d.pixel_bytes;
        bgra[i * 4 + 0] = px[0];
        bgra[i * 4 + 1] = px[1];
        bgra[i * 4 + 2] = px[2];
        // X8R8G8B8 has a fourth byte too, but it carries no alpha, so it is set to 255 like that
        // of 24-bit pixels.
        bgra[i * 4 + 3] = d.pixel_bytes == 4 && format == PixelFormat::kA8R8G8B8 ? px[3] : 255;
      }
      if (scale) {
        // The scaler works on four channels in any order.
        bgra = Scale(bgra.data(), w, h, tw, th);
      }
      const uint32_t lw = scale ? tw : w, lh = scale ? th : h;
      for (uint32_t y = 0; y < lh; ++y) {
        // Copied row by row because the device's pitch may differ from the packed row length.
        std::memcpy(out_bytes + static_cast<size_t>(y) * pitch, bgra.data() + static_cast<size_t>(y) * lw * 4,
                    std::min(lw * 4, pitch));
      }
    }
    texture->UnlockRect(level);
    // Steps by the stored size, not the scaled one. The halving must stay the same as in
    // ReadDdsLayout, whose walk proved that these levels lie within the file.
    src += DdsLevelBytes(d, w, h);
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  *out = texture;
  return GfxResult::kOk;
}

}  // namespace

// Walks the chunks of a PNG and tells whether each lies within the data up to an IEND chunk. Data
// without the PNG signature gives true, so other formats pass on to the decoder. Checksums are not
// looked at.
bool PngChunksFit(const uint8_t* data, uint32_t size) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) return true;
  uint64_t at = sizeof kSignature;
  while (at + 12 <= size) {
    const uint32_t length = (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
                            (uint32_t{data[at + 2]} << 8) | uint32_t{data[at + 3]};
    // The 12 bytes are a chunk's length, type and checksum. The loop condition keeps this
    // subtraction from wrapping. With 33 bytes, a first chunk of length 13 just fits (33 - 8 - 12
    // = 13); the walk then ends at 33 without IEND, and the result is false.
    if (length > size - at - 12) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + uint64_t{length};
  }
  return false;
}

GfxResult GetImageInfoFromFileInMemory(const void* data, uint32_t size, ImageInfo* out) {
  // stb_image takes the length as an int, so larger sizes are refused before the casts below.
  if (data == nullptr || size == 0 || size > static_cast<uint32_t>(INT_MAX)) return GfxResult::kInvalidCall;
  DdsLayout dds;
  if (ReadDdsLayout(static_cast<const uint8_t*>(data), size, &dds)) {
    out->width = dds.width;
    out->height = dds.height;
    out->mip_levels = dds.levels;
    out->format = dds.format;
    return GfxResult::kOk;
  }
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &n)) {
    return GfxResult::kInvalidCall;
  }
  out->width = static_cast<uint32_t>(w);
  out->height = static_cast<uint32_t>(h);
  out->mip_levels = 1;
  // One channel of 8 bits is a grey (luminance) file; the rest decode to
  // A8R8G8B8.
  const bool grey =
      n == 1 && !stbi_is_16_bit_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size));
  out->format = grey ? PixelFormat::kL8 : PixelFormat::kA8R8G8B8;
  return GfxResult::kOk;
}

bool DecodeGreyImageFromFileInMemory(const void* data, uint32_t size, std::vector<uint8_t>* grey,
                                     uint32_t* width, uint32_t* height) {
  ImageInfo info;
  // The format test also turns away DDS files, as ReadDdsLayout never reports kL8.
  if (GetImageInfoFromFileInMemory(data, size, &info) != GfxResult::kOk || info.format != PixelFormat::kL8) {
    return false;
  }
  if (!PngChunksFit(static_cast<const uint8_t*>(data), size)) return false;
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &n, 1);
  if (pixels == nullptr) return false;
  // One channel was asked for, so the buffer holds w * h bytes with no padding between rows. The
  // copy lets stb's memory be freed here.
  grey->assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h));
  stbi_image_free(pixels);
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

GfxResult CreateTextureFromFileInMemory(Device* device, const void* data, uint32_t size, Texture** out,
                                        ImageInfo* info) {
  *out = nullptr;
  ImageInfo local;
  // Runs before any decoding, so unknown data is refused early. The result is kept in local and
  // reaches the caller's info only on success.
  if (GetImageInfoFromFileInMemory(data, size, &local) != GfxResult::kOk) return GfxResult::kInvalidCall;
  DdsLayout dds;
  if (ReadDdsLayout(static_cast<const uint8_t*>(data), size, &dds)) {
    const GfxResult r = CreateDdsTexture(device, static_cast<const uint8_t*>(data), dds, out);
    if (r == GfxResult::kOk && info != nullptr) *info = local;
    return r;
  }
  if (!PngChunksFit(static_cast<const uint8_t*>(data), size)) return GfxResult::kInvalidCall;
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &n, 4);
  if (pixels == nullptr) return GfxResult::kInvalidCall;
  // Sides are rounded separately: a 300 x 200 image becomes a 512 x 256 texture, while info still
  // reports 300 x 200.
  const uint32_t tw = NextPowerOfTwo(static_cast<uint32_t>(w));
  const uint32_t th = NextPowerOfTwo(static_cast<uint32_t>(h));
  std::vector<uint8_t> rgba;
  if (tw != static_cast<uint32_t>(w) || th != static_cast<uint32_t>(h)) {
    rgba = Scale(pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h), tw, th);
  } else {
    rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  }
  // Freed before the device is used, so the early returns below have only the texture to give
  // back.
  stbi_image_free(pixels);
  Texture* texture = nullptr;
  GfxResult r = device->CreateTexture(tw, th, 1, 0, PixelFormat::kA8R8G8B8, MemoryPool::kManaged, &texture);
  if (r != GfxResult::kOk) return r;
  void* dst = nullptr;
  uint32_t pitch = 0;
  if (texture->LockRect(0, &dst, &pitch, 0) != GfxResult::kOk) {
    texture->Release();
    return GfxResult::kInvalidCall;
  }
  // A8R8G8B8 is stored B, G, R, A in memory.
  for (uint32_t y = 0; y < th; ++y) {
    auto* row = static_cast<uint8_t*>(dst) + static_cast<size_t>(y) * pitch;
    const uint8_t* src = rgba.data() + static_cast<size_t>(y) * tw * 4;
    for (uint32_t x = 0; x < tw; ++x) {
      // stb_image delivers R, G, B, A, so red and blue change places; green and alpha keep theirs.
      row[x * 4 + 0] = src[x * 4 + 2];
      row[x * 4 + 1] = src[x * 4 + 1];
      row[x * 4 + 2] = src[x * 4 + 0];
      row[x * 4 + 3] = src[x * 4 + 3];
    }
  }
  texture->UnlockRect(0);
  *out = texture;
  if (info != nullptr) *info = local;
  return GfxResult::kOk;
}

// Pixels are 0xAARRGGBB, rows top first. An argb longer than width * height is accepted and the
// rest ignored; a shorter one or an empty size gives false.
bool WritePngFile(const char* path, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || argb.size() < static_cast<size_t>(width) * height) return false;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    rgba[i * 4 + 0] = static_cast<uint8_t>(argb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(argb[i]);
    rgba[i * 4 + 3] = static_cast<uint8_t>(argb[i] >> 24);
  }
  std::vector<uint8_t> png;
  // stb_image_write may deliver the file in several pieces, so each is added to the end of png,
  // which arrives as context. Nothing reaches the disk until the encoding has succeeded.
  auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  if (stbi_write_png_to_func(append, &png, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                             static_cast<int>(width * 4)) == 0 ||
      png.empty()) {
    return false;
  }
  return platform::ReplaceFileContents(path, png.data(), static_cast<int64_t>(png.size())) == 0;
}

}  // namespace qv::gfx
