// The pointer's rectangle table over arbitrary file contents: every screen,
// record and name the table yields must lie inside the file, and the hit
// tests by name read nothing else.
#include <cstdint>
#include <cstring>
#include <vector>

#include "ui/pointer.h"

namespace {

volatile float g_sink;

void CheckInside(const std::vector<uint8_t>& file, const void* p, size_t n) {
  const auto* q = static_cast<const uint8_t*>(p);
  if (q < file.data() || n > file.size() || q > file.data() + file.size() - n) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the file's size, so any read past it is caught.
  const std::vector<uint8_t> file(data, data + size);
  PointerState& pointer = GetPointerState();
  pointer.SetTable(file.data(), file.size());
  for (int32_t n = -1; n <= PointerRectTable::kScreenCount + 2; ++n) {
    if (const uint8_t* screen = PointerRectTable::Screen(n)) CheckInside(file, screen, 4);
    const int32_t count = PointerRectTable::Count(n);
    if (count == 0) continue;
    const PointerRectRecord* records = PointerRectTable::Records(n);
    CheckInside(file, records, sizeof(PointerRectRecord) * static_cast<size_t>(count));
    std::vector<const char*> names;
    for (int32_t i = 0; i < count; ++i) {
      g_sink = records[i].rect.x + records[i].rect.height;
      const char* name = PointerRectTable::RecordName(n, &records[i]);
      if (name == nullptr) continue;
      CheckInside(file, name, std::strlen(name) + 1);
      const PointerRectRecord* found = PointerRectTable::FindByName(n, name);
      if (found == nullptr || found > &records[i]) __builtin_trap();
      if (names.size() < 40) names.push_back(name);
    }
    names.push_back("NONE");
    RectOverlapResult results[64];
    const int32_t hit = pointer.HitNamedRects(records[0].rect.x, records[0].rect.y, n, names.data(),
                                              static_cast<int32_t>(names.size()), results);
    if (hit < -1 || hit >= 32) __builtin_trap();
  }
  pointer.Clear();
  return 0;
}
