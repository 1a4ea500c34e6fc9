/*
 * Turns an encoded image in memory into a power-of-two, single-level texture, and writes 32-bit
 * ARGB pixels out as PNG. Loading checks the header first, decodes to RGBA, stretches the pixels
 * if either side is not a power of two, then swaps red and blue while copying into the locked
 * texture. The functions share no state, and the texture handed back belongs to the caller.
 */
#include "platform/image_loader.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <climits>
#include <cstring>
#include <vector>

namespace qv::gfx {

namespace {

// Rounds up: 300 gives 512, 256 stays 256, and 0 gives 1. The cap at 2^30 keeps the shift from
// running out of bits and looping forever, so a larger input also comes back as 2^30.
uint32_t NextPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < (1u << 30)) p <<= 1;
  return p;
}

// Bilinear scaling of RGBA8 pixels, for sizes rounded up to powers of two.
std::vector<uint8_t> Scale(const uint8_t* src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4);
  for (uint32_t y = 0; y < dh; ++y) {
    // Maps pixel centres rather than corners. Scaling 3 rows to 4, row 0 lands at -0.125 and is
    // clamped to source row 0, row 1 at 0.625 blends rows 0 and 1, and row 3 at 2.125 has both
    // neighbours clamped to row 2.
    const float fy = (static_cast<float>(y) + 0.5f) * static_cast<float>(sh) / static_cast<float>(dh) - 0.5f;
    const int y0 = fy < 0 ? 0 : static_cast<int>(fy);
    const int y1 = y0 + 1 < static_cast<int>(sh) ? y0 + 1 : static_cast<int>(sh) - 1;
    const float ty = fy < 0 ? 0.0f : fy - static_cast<float>(y0);
    for (uint32_t x = 0; x < dw; ++x) {
      const float fx = (static_cast<float>(x) + 0.5f) * static_cast<float>(sw) / static_cast<float>(dw) - 0.5f;
      const int x0 = fx < 0 ? 0 : static_cast<int>(fx);
      const int x1 = x0 + 1 < static_cast<int>(sw) ? x0 + 1 : static_cast<int>(sw) - 1;
      const float tx = fx < 0 ? 0.0f : fx - static_cast<float>(x0);
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int xx, int yy) { return static_cast<float>(src[(static_cast<size_t>(yy) * sw + xx) * 4 + c]); };
        const float top = at(x0, y0) * (1 - tx) + at(x1, y0) * tx;
        const float bottom = at(x0, y1) * (1 - tx) + at(x1, y1) * tx;
        // The added 0.5 makes the cast round to nearest instead of down.
        out[(static_cast<size_t>(y) * dw + x) * 4 + c] = static_cast<uint8_t>(top * (1 - ty) + bottom * ty + 0.5f);
      }
    }
  }
  return out;
}

}  // namespace

GfxResult GetImageInfoFromFileInMemory(const void* data, uint32_t size, ImageInfo* out) {
  // stb takes the length as an int, so larger sizes are refused before the cast below.
  if (data == nullptr || size == 0 || size > static_cast<uint32_t>(INT_MAX)) return GfxResult::kInvalidCall;
  int w = 0, h = 0, n = 0;
  // Parses just enough to learn the dimensions; on failure *out is left untouched.
  if (!stbi_info_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &n)) {
    return GfxResult::kInvalidCall;
  }
  out->width = static_cast<uint32_t>(w);
  out->height = static_cast<uint32_t>(h);
  out->mip_levels = 1;
  out->format = PixelFormat::kA8R8G8B8;
  return GfxResult::kOk;
}

GfxResult CreateTextureFromFileInMemory(Device* device, const void* data, uint32_t size, Texture** out,
                                        ImageInfo* info) {
  *out = nullptr;
  ImageInfo local;
  if (GetImageInfoFromFileInMemory(data, size, &local) != GfxResult::kOk) return GfxResult::kInvalidCall;
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes the rows w * 4 bytes whatever the file holds, which Scale and the
  // copy below rely on.
  stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &n, 4);
  if (pixels == nullptr) return GfxResult::kInvalidCall;
  const uint32_t tw = NextPowerOfTwo(static_cast<uint32_t>(w));
  const uint32_t th = NextPowerOfTwo(static_cast<uint32_t>(h));
  std::vector<uint8_t> rgba;
  if (tw != static_cast<uint32_t>(w) || th != static_cast<uint32_t>(h)) {
    rgba = Scale(pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h), tw, th);
  } else {
    rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  }
  // The pixels are in rgba by now; freeing them here leaves the later error returns nothing of
  // stb's to clean up.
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
    // The pitch may be wider than tw * 4, so each destination row is found from it, while the
    // source rows are tightly packed.
    auto* row = static_cast<uint8_t*>(dst) + static_cast<size_t>(y) * pitch;
    const uint8_t* src = rgba.data() + static_cast<size_t>(y) * tw * 4;
    for (uint32_t x = 0; x < tw; ++x) {
      row[x * 4 + 0] = src[x * 4 + 2];
      row[x * 4 + 1] = src[x * 4 + 1];
      row[x * 4 + 2] = src[x * 4 + 0];
      row[x * 4 + 3] = src[x * 4 + 3];
    }
  }
  texture->UnlockRect(0);
  *out = texture;
  // Reports the image's own size, not the rounded one: a 300x200 file yields a 512x256 texture but
  // info says 300x200.
  if (info != nullptr) *info = local;
  return GfxResult::kOk;
}

bool WritePngFile(const char* path, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || argb.size() < static_cast<size_t>(width) * height) return false;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  // Unpacks by shifts, so byte order does not matter: 0x80FF4020 becomes the bytes FF, 40, 20, 80.
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    rgba[i * 4 + 0] = static_cast<uint8_t>(argb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<uint8_t>(argb[i]);
    rgba[i * 4 + 3] = static_cast<uint8_t>(argb[i] >> 24);
  }
  return stbi_write_png(path, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                        static_cast<int>(width * 4)) != 0;
}

}  // namespace qv::gfx
