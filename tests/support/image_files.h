#pragma once
// Image files built in memory for tests.
#include <cstdint>
#include <vector>

namespace qv::test {

// RGBA8 pixels, rows top first.
std::vector<uint8_t> MakePng(int width, int height, const std::vector<uint8_t>& rgba);
// Uncompressed 32-bit TGA, rows top first.
std::vector<uint8_t> MakeTga(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace qv::test
