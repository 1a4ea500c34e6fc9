// A field package's "FILTER" entry, as the screen filter reads it: a record
// is taken only from an entry that holds all of it, and never read past.
#include <cstdint>
#include <cstdlib>

#include "graphics/screen/screen_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScreenFilterParams params;
  const bool read = ReadScreenFilter(data, size, &params);
  if (read != (size >= kScreenFilterEntryBytes)) std::abort();
  // A record read carries w 1.0 in every colour; one refused is all zero.
  for (const Float4& c : params.colours) {
    if (c.w != (read ? 1.0f : 0.0f)) std::abort();
  }
  if (!read && params.word != 0) std::abort();
  return 0;
}
