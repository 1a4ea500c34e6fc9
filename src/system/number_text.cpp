/*
 * Reads numbers from a counted run of characters, accumulating in unsigned arithmetic so that an
 * overflow wraps instead of being undefined.
 */
#include "system/number_text.h"

#include <cstdint>

int ParseDecimal(const char* text, int length) {
  if (text == nullptr || length <= 0) return 0;
  const bool negative = text[0] == '-';
  uint32_t value = 0;
  for (int i = negative ? 1 : 0; i < length; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  // Negating as unsigned keeps "-2147483648" defined: 0 - 0x80000000 is 0x80000000 again, which
  // casts to INT_MIN.
  return static_cast<int>(negative ? 0u - value : value);
}

int ParseHex(const char* text, int length) {
  if (text == nullptr) return 0;
  uint32_t value = 0;
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      // A zero terminator also ends here, so length may exceed the text: "1Fg" with length 8 gives
      // 31.
      break;
    }
    value = value * 16u + digit;
  }
  return static_cast<int>(value);
}
