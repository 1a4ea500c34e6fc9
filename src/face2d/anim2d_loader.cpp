#include "face2d/anim2d_loader.h"

#include "face2d/runtime/face_create.h"
#include "face2d/runtime/face_params.h"
#include "face2d/runtime/face_setup.h"
#include "graphics/texture_pack.h"
#include "platform/image_loader.h"

FaceContext* Anim2DLoadModel(const void* model, size_t model_size, const void* tex, uint32_t tex_size,
                             FaceImage** part_images, FaceImage** layer_images, FaceImage** base_image,
                             uint8_t** source_images, int32_t mode, Anim2DDrawPort* port,
                             const char* folder) {
  (void)mode;
  (void)folder;
  FaceContext* face = FaceCreate(model, model_size);
  if (face == nullptr) return nullptr;
  if (Anim2DLoadBaseTexture(tex, tex_size, 255, base_image, port)) FaceSetBaseImage(face, *base_image);
  if (FacePrepare(face) != 1) {
    Anim2DFreeModelImages(face, part_images, layer_images, base_image, source_images);
    return nullptr;
  }
  return face;
}

void Anim2DFreeModelImages(FaceContext* face, FaceImage** part_images, FaceImage** layer_images,
                           FaceImage** base_image, uint8_t** source_images) {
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
      const uint32_t colour = (static_cast<uint32_t>(fill) & 0xFFu) * 0x010101u;
      for (uint32_t row = 0; row < level.height; ++row) {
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

void Anim2DReleaseTexture(FaceImage* holder) {
  if (holder == nullptr) return;
  if (holder->texture != nullptr) holder->texture->Release();
  delete holder;
}
