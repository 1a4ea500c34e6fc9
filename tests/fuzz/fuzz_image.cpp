// Image files in memory, as texture packs hand them to the device.
#include <cstdint>

#include "platform/image_loader.h"
#include "platform/null_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::gfx::NullDevice device{qv::gfx::PresentParameters{}};
  qv::gfx::ImageInfo info;
  if (qv::gfx::GetImageInfoFromFileInMemory(data, static_cast<uint32_t>(size), &info) != qv::gfx::GfxResult::kOk) {
    return 0;
  }
  // Keep decoding cheap: huge declared sizes are valid files, not faults.
  if (static_cast<uint64_t>(info.width) * info.height > (1u << 22)) return 0;
  qv::gfx::Texture* texture = nullptr;
  if (qv::gfx::CreateTextureFromFileInMemory(&device, data, static_cast<uint32_t>(size), &texture, &info) ==
      qv::gfx::GfxResult::kOk) {
    texture->Release();
  }
  return 0;
}
