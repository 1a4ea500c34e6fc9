/*
 * Makes device textures from an image in memory or as empty one-level targets, and keeps each with
 * its level-0 surface in a record. The creation calls also store the format, kind and two creation
 * words, which is what it takes to make the texture again. ReleaseTexture drops only the two
 * device references, so that description survives it.
 */
#include "graphics/device/texture_record.h"

#include "graphics/device/device.h"
#include "platform/gfx/image_loader.h"

using qv::gfx::GfxResult;
using qv::gfx::PixelFormat;

PixelFormat TextureFormatFromIndex(int index) {
  switch (index) {
    case 0:
      return PixelFormat::kA8R8G8B8;
    case 1:
      return PixelFormat::kR8G8B8;
    case 2:
      return PixelFormat::kD24S8;
    default:
      return PixelFormat::kUnknown;
  }
}

bool TextureRecord::LoadFromMemory(const void* data, uint32_t size) {
  // A record that still holds a texture is refused, so a reload needs ReleaseTexture first.
  if (texture != nullptr) return false;
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return false;
  qv::gfx::ImageInfo info;
  if (qv::gfx::CreateTextureFromFileInMemory(device, data, size, &texture, &info) != GfxResult::kOk) {
    // Back to null, so the test at the top lets a later attempt through.
    texture = nullptr;
    return false;
  }
  texture->GetSurfaceLevel(0, &surface);
  format = info.format;
  kind = kTextureFromMemory;
  creation_word0 = reinterpret_cast<uintptr_t>(data);
  creation_word1 = size;
  return true;
}

namespace {
// The new texture stays in a local until creation succeeds, so a failure leaves the record as it
// was. On success both pointers are overwritten: release a record in use beforehand.
bool CreateOneLevel(TextureRecord* r, int width, int height, uint32_t usage, PixelFormat format) {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr || width <= 0 || height <= 0) return false;
  qv::gfx::Texture* texture = nullptr;
  if (device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, usage, format,
                            qv::gfx::MemoryPool::kDefault, &texture) != GfxResult::kOk) {
    return false;
  }
  r->texture = texture;
  texture->GetSurfaceLevel(0, &r->surface);
  r->format = format;
  r->creation_word0 = static_cast<uintptr_t>(width);
  r->creation_word1 = static_cast<uintptr_t>(height);
  return true;
}
}  // namespace

bool TextureRecord::CreateRenderTarget(int width, int height, int format_index) {
  if (!CreateOneLevel(this, width, height, qv::gfx::kUsageRenderTarget,
                      TextureFormatFromIndex(format_index))) {
    return false;
  }
  kind = kTextureRenderTarget;
  return true;
}

bool TextureRecord::CreateDepthTexture(int width, int height) {
  if (!CreateOneLevel(this, width, height, qv::gfx::kUsageDepthStencil, PixelFormat::kD24S8)) return false;
  kind = kTextureDepth;
  return true;
}

// Failure writes 0 to both outputs, which is why GetWidth and GetHeight can leave their locals
// unset and ignore the result.
bool TextureRecord::GetSize(int* width, int* height) const {
  qv::gfx::SurfaceDesc desc;
  if (texture == nullptr || texture->GetLevelDesc(0, &desc) != GfxResult::kOk) {
    *width = *height = 0;
    return false;
  }
  *width = static_cast<int>(desc.width);
  *height = static_cast<int>(desc.height);
  return true;
}

int TextureRecord::GetWidth() const {
  int w, h;
  GetSize(&w, &h);
  return w;
}

int TextureRecord::GetHeight() const {
  int w, h;
  GetSize(&w, &h);
  return h;
}

// Both pointers end up null, so a second call does nothing.
void TextureRecord::ReleaseTexture() {
  if (surface != nullptr) surface->Release();
  surface = nullptr;
  if (texture != nullptr) texture->Release();
  texture = nullptr;
}
