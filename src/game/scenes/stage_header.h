#pragma once
// The stage header at the start of a stage file's "FIELD" entry.
#include <cstddef>
#include <cstdint>

// Stage header. A string is a signed length byte (0..31) and that many
// bytes, with no NUL; integers are u32 little-endian, unaligned:
//   ["Ver." version kind [text if kind is 3]] name fieldNumber value
inline constexpr int kStageStringMax = 31;
inline constexpr int kStageVersionTextMax = 19;
inline constexpr uint32_t kStageTextKind = 3;

struct StageHeader {
  bool hasVersion = false;
  uint32_t version = 0;  // 0 without a version part
  uint32_t kind = 0;
  bool hasText = false;
  char text[kStageVersionTextMax + 1] = {};
  char fieldName[kStageStringMax + 1] = {};
  uint32_t fieldNumber = 0;
  uint32_t value = 0;
  size_t bytes = 0;  // the header's length: the layout data follows
};

// Reads the header at the start of size bytes. Null when it is sound, else
// a short reason, and *out is then not to be used: every string and number
// must lie inside the bytes, a string's length must be 0..31 and the
// version text's at most 19.
const char* ReadStageHeader(const uint8_t* data, size_t size, StageHeader* out);
