// Image files in memory, as texture packs hand them to the device.
#include <cstdint>

#include "platform/gfx/image_loader.h"
#include "platform/gfx/null_device.h"

namespace {

constexpr uint32_t kMaxSide = 1u << 12;
constexpr uint64_t kMaxPixels = 1u << 14;

uint32_t PowerOfTwoAtLeast(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::gfx::NullDevice device{qv::gfx::PresentParameters{}};
  qv::gfx::ImageInfo info;
  if (qv::gfx::GetImageInfoFromFileInMemory(data, static_cast<uint32_t>(size), &info) !=
      qv::gfx::GfxResult::kOk) {
    return 0;
  }
  // Keep each input to a fraction of a millisecond, so that thousands run
  // a second: large pictures are valid files, not faults, and the loader
  // does the same work on a small one. The loader widens each side to a
  // power of two, so that is what counts.
  if (info.width > kMaxSide || info.height > kMaxSide ||
      static_cast<uint64_t>(PowerOfTwoAtLeast(info.width)) * PowerOfTwoAtLeast(info.height) > kMaxPixels) {
    return 0;
  }
  qv::gfx::Texture* texture = nullptr;
  if (qv::gfx::CreateTextureFromFileInMemory(&device, data, static_cast<uint32_t>(size), &texture, &info) ==
      qv::gfx::GfxResult::kOk) {
    texture->Release();
  }
  return 0;
}
