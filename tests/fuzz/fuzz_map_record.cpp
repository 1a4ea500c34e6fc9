// A field package's "mapbin" entry, as the mini map reads it: a record is
// taken only from an entry that holds all five floats, and then only with
// finite values whose end lies above the origin, whose extent is finite and
// whose scale is above 0; never read past.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "stage/hud/mini_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past the entry is caught.
  const std::vector<uint8_t> entry(data, data + size);
  const auto bytes = static_cast<int32_t>(size > 0x7fffffff ? 0x7fffffff : size);
  ActUiCtrl::MapRecord r;
  const bool read = ActUiCtrl::ReadMapRecord(entry.empty() ? nullptr : entry.data(), bytes, &r);
  if (read && size < 20) std::abort();
  if (!read) {
    if (r.origin_x != 0.0f || r.extent_x != 0.0f || r.zoom != 0.0f) std::abort();
    return 0;
  }
  for (float f : {r.origin_x, r.origin_z, r.end_x, r.end_z, r.extent_x, r.extent_z, r.zoom}) {
    if (!std::isfinite(f)) std::abort();
  }
  if (!(r.extent_x > 0.0f) || !(r.extent_z > 0.0f) || !(r.zoom > 0.0f)) std::abort();
  return 0;
}
