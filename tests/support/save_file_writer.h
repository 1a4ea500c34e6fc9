#pragma once
// Builds save-file images byte by byte from the file layout, without the
// container's own code, so tests and fuzz seeds can make good and broken
// files alike.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

inline constexpr size_t kImageHeaderBlock = 0x8000;
inline constexpr size_t kImageNameOffset = 0x0000, kImageNameBytes = 1024;
inline constexpr size_t kImageDetailOffset = 0x0400, kImageDetailBytes = 8192;
inline constexpr size_t kImageLengthOffset = 0x2400;
inline constexpr size_t kImageFlagOffset = 0x2404;
inline constexpr size_t kImageDateOffset = 0x2408;  // six i32: y m d h m s

struct SaveImage {
  // Texts of the field's size or longer fill it with no ending zero.
  std::string name = "Quorvale";
  std::string detail;
  std::vector<uint8_t> payload;
  std::optional<uint32_t> storedLength;  // default: the payload's size
  uint8_t stamped = 1;
  int32_t date[6] = {2024, 5, 17, 21, 4, 9};
  std::optional<size_t> cutTo;  // keep only this many bytes of the image
};

inline void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[at + i]} << (8 * i);
  return v;
}

inline std::vector<uint8_t> BuildSaveImage(const SaveImage& image) {
  std::vector<uint8_t> bytes(kImageHeaderBlock + image.payload.size(), 0);
  std::memcpy(&bytes[kImageNameOffset], image.name.data(), std::min(image.name.size(), kImageNameBytes));
  std::memcpy(&bytes[kImageDetailOffset], image.detail.data(),
              std::min(image.detail.size(), kImageDetailBytes));
  PutU32(&bytes, kImageLengthOffset,
         image.storedLength.value_or(static_cast<uint32_t>(image.payload.size())));
  bytes[kImageFlagOffset] = image.stamped;
  for (int i = 0; i < 6; ++i) {
    PutU32(&bytes, kImageDateOffset + 4 * i, static_cast<uint32_t>(image.date[i]));
  }
  std::copy(image.payload.begin(), image.payload.end(), bytes.begin() + kImageHeaderBlock);
  if (image.cutTo && *image.cutTo < bytes.size()) bytes.resize(*image.cutTo);
  return bytes;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A payload whose bytes differ from their neighbours and from zero.
inline std::vector<uint8_t> PatternBytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8) + 1);
  return bytes;
}

}  // namespace qv::test
