#pragma once
// Image files built in memory for tests.
#include <cstdint>
#include <vector>

namespace qv::test {

// RGBA8 pixels, rows top first.
std::vector<uint8_t> MakePng(int width, int height, const std::vector<uint8_t>& rgba);
// Uncompressed 32-bit TGA, rows top first.
std::vector<uint8_t> MakeTga(int width, int height, const std::vector<uint8_t>& rgba);
// 8-bit grey files, one byte per pixel, rows top first.
std::vector<uint8_t> MakeGreyPng(int width, int height, const std::vector<uint8_t>& grey);
std::vector<uint8_t> MakeGreyTga(int width, int height, const std::vector<uint8_t>& grey);
// DDS: the header for the format, then the level bytes as given (the
// caller lays out the levels, largest first). four_cc "DXT1", "DXT3",
// "DXT5", or empty for uncompressed pixels of bits 24 or 32 (B, G, R(, A)
// in memory).
std::vector<uint8_t> MakeDds(int width, int height, int mip_levels, const char* four_cc, int bits,
                             const std::vector<uint8_t>& levels);

// A texture entry of a packed asset: data offset, count, data end, the
// start of each file from the data offset, then the files back to back.
std::vector<uint8_t> MakeTexturePack(const std::vector<std::vector<uint8_t>>& files);

}  // namespace qv::test
