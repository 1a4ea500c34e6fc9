#include "system/name_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HashCase {
  std::string bytes;
  uint32_t key;
};

// Expected keys come from zlib's crc32 run with the same start value and the
// final inversion undone, so they do not depend on this table.
TEST(HashName, KnownKeys) {
  const HashCase cases[] = {
      {"abc", 0xC8232689u},  // its CRC-32 would be 0x352441C2
      {"ABC", 0x5E846403u},
      {"a", 0x4DB26158u},
      {"c0", 0x5A3F6A4Au},
      {"h0", 0xB9CBB381u},
      {"COMMON_UI_MEM", 0xFC4ACC43u},
      {"SCENE_MEM", 0x9D536F17u},
      {"\xFE", 0x2D02EF8Du},              // indexes the last table entry
      {"\x82\xA0\x82\xA2", 0x20278C8Au},  // two cp932 characters
  };
  for (const HashCase& c : cases) {
    EXPECT_EQ(HashName(c.bytes.c_str()), c.key) << c.bytes;
  }
}

TEST(HashName, NullAndEmptyShareKeyZero) {
  EXPECT_EQ(HashName(nullptr), 0u);
  EXPECT_EQ(HashName(""), 0u);
}

TEST(HashName, HighBytesIndexTheTableUnsigned) {
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  EXPECT_EQ(HashName(high.c_str()), 0x172DE216u);
}

TEST(HashName, CaseSensitiveAndStopsAtTheTerminator) {
  EXPECT_NE(HashName("abc"), HashName("ABC"));
  EXPECT_NE(HashName("Fnames/a"), HashName("Fnames\\a"));
  const char embedded[] = "abc\0def";
  EXPECT_EQ(HashName(embedded), HashName("abc"));
  // The explicit-length loop does not stop at a zero byte.
  EXPECT_NE(CrcStep(embedded, 7), HashName("abc"));
}

TEST(CrcStep, NonPositiveLengthRunsNoStep) {
  EXPECT_EQ(CrcStep("abc", 0), 0u);
  EXPECT_EQ(CrcStep(nullptr, 0), 0u);
  EXPECT_EQ(CrcStep("abc", -5), 0xFFFFFFFBu);
}

}  // namespace
