/*
 * Converts one game text to UTF-8 through iconv, opening and closing a converter in each call, so
 * calls share no state.
 */
#include "platform/core/text_encoding.h"

#include <iconv.h>

#include <cstring>

namespace qv::platform {

bool Cp932ToUtf8(const char* text, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  if (text == nullptr) return false;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(text);
  size_t in_left = std::strlen(text);
  char* to = out;
  size_t to_left = size - 1;  // room for the terminator
  const size_t r = iconv(cd, &in, &in_left, &to, &to_left);
  iconv_close(cd);
  // iconv can fail after converting a first part; clearing out keeps a caller from using that
  // half.
  if (r == static_cast<size_t>(-1) || in_left != 0) {
    out[0] = '\0';
    return false;
  }
  *to = '\0';
  return true;
}

}  // namespace qv::platform
