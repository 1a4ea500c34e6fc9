/*
 * Builds image files byte by byte in memory: PNGs through stb, TGA and DDS with headers filled in
 * by hand, and a pack that joins finished files behind a table of offsets. The functions share no
 * state and each returns its own vector. Width and height go into the headers as given, so the
 * pixel buffer must match them.
 */
#include "support/image_files.h"

#include <stb/stb_image_write.h>

#include <cstring>

namespace qv::test {

namespace {
// Write callback for stb: the context is the address of the caller's vector. It appends, so the
// output comes out whole however many pieces stb hands over.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

std::vector<uint8_t> MakePng(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  // The stride of width * 4 means rows without padding, 8 bytes for a width of 2. stb gets a bare
  // pointer, so rgba must hold width * height * 4 bytes.
  stbi_write_png_to_func(&Append, &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

std::vector<uint8_t> MakeTga(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // uncompressed true colour
  // Sizes are 16-bit, low byte first: 300 (0x12C) becomes 0x2C, 0x01. Above 65535 the upper bits
  // are lost.
  out[12] = static_cast<uint8_t>(width & 0xFF);
  out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height & 0xFF);
  out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = 32;
  out[17] = 0x28;  // 8 alpha bits, rows top first
  // TGA stores B, G, R, A, hence the swapped indices. Testing i + 3 leaves out an incomplete last
  // pixel and copes with an empty buffer, where size() - 3 would wrap.
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    out.push_back(rgba[i + 2]);
    out.push_back(rgba[i + 1]);
    out.push_back(rgba[i + 0]);
    out.push_back(rgba[i + 3]);
  }
  return out;
}

std::vector<uint8_t> MakeGreyPng(int width, int height, const std::vector<uint8_t>& grey) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(&Append, &out, width, height, 1, grey.data(), width);
  return out;
}

std::vector<uint8_t> MakeGreyTga(int width, int height, const std::vector<uint8_t>& grey) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 3;  // uncompressed grey
  out[12] = static_cast<uint8_t>(width & 0xFF);
  out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height & 0xFF);
  out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = 8;
  // The low four bits, the alpha depth, stay 0 because grey pixels have no alpha.
  out[17] = 0x20;  // rows top first
  out.reserve(out.size() + grey.size());
  out.insert(out.end(), grey.begin(), grey.end());
  return out;
}

std::vector<uint8_t> MakeDds(int width, int height, int mip_levels, const char* four_cc, int bits,
                             const std::vector<uint8_t>& levels) {
  std::vector<uint8_t> out(128, 0);
  // Shifting gives little-endian bytes on any host.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(out.data(), "DDS ", 4);
  put(4, 124);
  // Caps, height, width and pixel format are marked as present; the mip count flag joins them only
  // from two levels up.
  put(8, 0x1007u | (mip_levels > 1 ? 0x20000u : 0));
  put(12, static_cast<uint32_t>(height));
  put(16, static_cast<uint32_t>(width));
  put(28, static_cast<uint32_t>(mip_levels));
  put(76, 32);
  // Both null and "" choose uncompressed pixels. Any other code needs at least four characters, as
  // four are copied.
  if (four_cc != nullptr && four_cc[0] != '\0') {
    put(80, 0x4);
    std::memcpy(&out[84], four_cc, 4);
  } else {
    put(80, bits == 32 ? 0x41u : 0x40u);
    put(88, static_cast<uint32_t>(bits));
    // The masks apply to the pixel read as a little-endian number, so red in bits 16 to 23 is the
    // third byte in memory.
    put(92, 0xFF0000u);
    put(96, 0xFF00u);
    put(100, 0xFFu);
    put(104, bits == 32 ? 0xFF000000u : 0);
  }
  put(108, 0x1000);
  out.reserve(out.size() + levels.size());
  out.insert(out.end(), levels.begin(), levels.end());
  return out;
}

std::vector<uint8_t> MakeTexturePack(const std::vector<std::vector<uint8_t>>& files) {
  const uint32_t data_offset = 12 + 4 * static_cast<uint32_t>(files.size());
  std::vector<uint8_t> pack(data_offset);
  // Takes the address anew on each call, because the inserts below may move the pack's storage.
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&pack[at], &v, 4); };
  put(0, data_offset);
  put(4, static_cast<uint32_t>(files.size()));
  uint32_t at = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // Offsets count from data_offset, not from the pack's start: files of 70 and 50 bytes get 0
    // and 70, and the data end is 120.
    put(12 + 4 * i, at);
    pack.insert(pack.end(), files[i].begin(), files[i].end());
    at += static_cast<uint32_t>(files[i].size());
  }
  put(8, at);
  return pack;
}

}  // namespace qv::test
