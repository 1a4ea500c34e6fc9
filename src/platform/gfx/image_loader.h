#pragma once
// Image files held in memory become device textures: the decoding the
// renderer asks of its image library.
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_device.h"

namespace qv::gfx {

struct ImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mip_levels = 1;
  PixelFormat format = PixelFormat::kUnknown;
};

// Reads the size and format of an image file in memory without decoding
// it: kL8 for an 8-bit one-channel (grey) file, A8R8G8B8 for the other
// non-DDS files. kInvalidCall for data in no known format.
GfxResult GetImageInfoFromFileInMemory(const void* data, uint32_t size, ImageInfo* out);

// Creates a managed texture from an image file in memory: its size rounded
// up to powers of two (the image is scaled with a linear filter), the mip
// levels the file stores, the file's format (images without a device format
// of their own become A8R8G8B8). PNG, TGA and the other formats the image
// library reads; DDS uncompressed (24 or 32 bits) and DXT1/3/5 with their
// stored levels (a compressed DDS keeps its stored size; an uncompressed one
// that must be scaled keeps only its first level). kInvalidCall for data in
// no known format.
// The PNG decoder grows its buffer by a chunk's stated length before it
// finds the bytes missing: a few bytes claiming a chunk of gigabytes would
// cost that much memory. False for a PNG whose chunks run past the end of
// the data or that has no end chunk; true for any other data (not a PNG).
// CreateTextureFromFileInMemory refuses what this refuses.
bool PngChunksFit(const uint8_t* data, uint32_t size);

// The grey values of an 8-bit grey file (kL8 above), width x height bytes,
// rows top first, with its own (unscaled) size. False for any other file.
bool DecodeGreyImageFromFileInMemory(const void* data, uint32_t size, std::vector<uint8_t>* grey,
                                     uint32_t* width, uint32_t* height);

GfxResult CreateTextureFromFileInMemory(Device* device, const void* data, uint32_t size, Texture** out,
                                        ImageInfo* info);

// Writes pixels (0xAARRGGBB, rows top first) as a PNG file, in one step
// (platform::ReplaceFileContents): a failed write leaves no file of its own
// and an old file at path as it was. False when the file cannot be written
// whole, or when path names something other than a regular file.
bool WritePngFile(const char* path, const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);

}  // namespace qv::gfx
