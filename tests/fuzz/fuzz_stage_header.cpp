// Stage headers over arbitrary bytes: a header that is taken lies inside
// the bytes, its texts end within their fields, and the layout data starts
// at or before the end.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/scenes/stage_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> bytes(data, data + size);
  StageHeader h;
  if (ReadStageHeader(bytes.data(), bytes.size(), &h) != nullptr) return 0;
  if (h.bytes > size || h.bytes < 9) __builtin_trap();
  if (std::memchr(h.fieldName, 0, sizeof h.fieldName) == nullptr) __builtin_trap();
  if (std::memchr(h.text, 0, sizeof h.text) == nullptr) __builtin_trap();
  if (!h.hasVersion && (h.version != 0 || h.hasText)) __builtin_trap();
  if (h.hasText != (h.hasVersion && h.kind == kStageTextKind)) __builtin_trap();
  return 0;
}
