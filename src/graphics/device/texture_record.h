#pragma once
// One device texture with its level-0 surface, sampler settings and what
// it was made from, so the recovery manager can make it again after a
// device reset. Texture objects of the renderer group these records; the
// device's main targets are records too.
#include <cstdint>

#include "platform/gfx/gfx_device.h"

enum TextureRecordKind : uint8_t {
  kTextureNotCreated = 0,
  kTextureFromMemory = 1,    // an image file held in memory
  kTextureRenderTarget = 2,  // colour render target
  kTextureDepth = 3,         // depth-stencil texture
};

// Format index of created textures: 0 A8R8G8B8, 1 R8G8B8, 2 D24S8.
qv::gfx::PixelFormat TextureFormatFromIndex(int index);

struct TextureRecord {
  qv::gfx::Texture* texture = nullptr;
  qv::gfx::Surface* surface = nullptr;
  uint8_t address_u = 2;  // 0 wrap, 1 mirror, 2 clamp
  uint8_t address_v = 2;
  uint8_t mag_filter = 2;  // 0 none, 1 point, 2 linear
  uint8_t min_filter = 2;
  uint8_t mip_filter = 0;
  qv::gfx::PixelFormat format = qv::gfx::PixelFormat::kUnknown;
  uint8_t kind = kTextureNotCreated;
  // Kind 1: the image file's address and byte size (the bytes must outlive
  // the record). Kinds 2 and 3: width and height.
  uintptr_t creation_word0 = 0;
  uintptr_t creation_word1 = 0;
  TextureRecord* attached = nullptr;

  // All false on failure; the record then has no texture.
  bool LoadFromMemory(const void* data, uint32_t size);
  bool CreateRenderTarget(int width, int height, int format_index);
  bool CreateDepthTexture(int width, int height);
  bool GetSize(int* width, int* height) const;
  int GetWidth() const;
  int GetHeight() const;
  // Gives the surface and the texture back; the settings stay.
  void ReleaseTexture();
};
