#include "system/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The characters alone, on the heap and without a terminator, so that a
// read past `length` is caught by the address sanitizer.
std::unique_ptr<char[]> Exact(const std::string& text) {
  auto bytes = std::make_unique<char[]>(text.empty() ? 1 : text.size());
  std::memcpy(bytes.get(), text.data(), text.size());
  return bytes;
}

struct NumberCase {
  std::string text;  // exactly the bytes the reader is given
  int length;
  int expected;
};

TEST(ParseDecimal, ReadsExactlyTheLengthGiven) {
  const NumberCase cases[] = {
      {"123", 3, 123},
      {"-42", 3, -42},
      {"0", 1, 0},
      {"-0", 2, 0},
      {"007", 3, 7},
      {"12x", 2, 12},  // the 'x' lies past the length
      {"12x", 3, -1},
      {"5-3", 3, -1},  // a '-' is a sign only in front
      {"--5", 3, -1},
      {"+5", 2, -1},
      {" 5", 2, -1},
      {"5 ", 2, -1},
      {"-", 1, 0},
      {"", 0, 0},
      {"123", 0, 0},
      {"123", -4, 0},
      {"2147483647", 10, INT_MAX},
      {"-2147483648", 11, INT_MIN},
  };
  for (const NumberCase& c : cases) {
    const auto bytes = Exact(c.text);
    EXPECT_EQ(ParseDecimal(bytes.get(), c.length), c.expected) << '"' << c.text << "\", " << c.length;
  }
  EXPECT_EQ(ParseDecimal(nullptr, 3), 0);
}

TEST(ParseDecimal, OverflowWrapsLikeA32BitInteger) {
  // 99999999999 = 23 * 2^32 + 1215752191.
  const NumberCase cases[] = {
      {"2147483648", 10, INT_MIN},
      {"4294967295", 10, -1},
      {"4294967296", 10, 0},
      {"99999999999", 11, 1215752191},
      {"-99999999999", 12, -1215752191},
      {"-4294967297", 11, -1},
  };
  for (const NumberCase& c : cases) {
    const auto bytes = Exact(c.text);
    EXPECT_EQ(ParseDecimal(bytes.get(), c.length), c.expected) << c.text;
  }
}

TEST(ParseHex, StopsAtTheFirstOtherCharacterOrTheLength) {
  const NumberCase cases[] = {
      {"ff", 2, 255},
      {"FFz9", 4, 255},
      {"12345", 3, 0x123},
      {"aBcDeF", 6, 0xABCDEF},
      {"AbCdEf09", 8, static_cast<int>(0xABCDEF09u)},
      {"0", 1, 0},
      {"0x1f", 4, 0},  // no prefix: the 'x' ends it
      {"g1", 2, 0},
      {"-1", 2, 0},
      {" 1", 2, 0},
      {"ff", 1, 15},
      {"ff", 0, 0},
      {"ff", -1, 0},
      {"", 0, 0},
      {std::string("ff\0", 3), 10, 255},  // the terminator ends it before the length
      {"7fffffff", 8, INT_MAX},
      {"ffffffff", 8, -1},
      {"123456789", 9, 0x23456789},  // the leading digit is shifted out
  };
  for (const NumberCase& c : cases) {
    const auto bytes = Exact(c.text);
    EXPECT_EQ(ParseHex(bytes.get(), c.length), c.expected) << '"' << c.text << "\", " << c.length;
  }
  EXPECT_EQ(ParseHex(nullptr, 4), 0);
}

}  // namespace
