#pragma once
// Reading the image files out of a texture entry of a packed asset file.
#include <cstdint>

// The block of image files of a texture entry (little-endian): data offset
// from the start of the pack, file count n, data end (from the data
// offset), then n file starts (from the data offset, ascending).
struct TexturePack {
  uint32_t data_offset;
  uint32_t count;
  uint32_t data_end;
  uint32_t starts[1];
};

// The bytes of file i of a pack of pack_size bytes. False when the header
// or the file's start and end do not lie inside the pack (or i is out of
// range); the file is then left out.
bool GetTexturePackFile(const void* pack, uint32_t pack_size, int i, const uint8_t** data, uint32_t* size);
// The pack's file count; 0 when the header or the start table does not fit
// in the pack or it holds no file.
int GetTexturePackCount(const void* pack, uint32_t pack_size);
