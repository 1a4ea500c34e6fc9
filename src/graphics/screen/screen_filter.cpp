/*
 * Keeps one shared set of filter parameters, filled from a package entry or zeroed, and hands it
 * out by const reference. ReadScreenFilter clears its output before it checks the entry, so a
 * failed load leaves zeros and not the colours of an earlier load.
 */
#include "graphics/screen/screen_filter.h"

#include <cstring>

#include "assets/cat_asset.h"

namespace {

ScreenFilterParams g_filter{};
int g_filter_effect = -1;

}  // namespace

const ScreenFilterParams& GetScreenFilterParams() { return g_filter; }

bool ReadScreenFilter(const void* entry, size_t size, ScreenFilterParams* out) {
  *out = ScreenFilterParams{};
  // The record is read only when the entry holds all of it.
  if (entry == nullptr || size < kScreenFilterEntryBytes) return false;
  const auto* bytes = static_cast<const uint8_t*>(entry);
  std::memcpy(&out->word, bytes, 4);
  for (int i = 0; i < 4; ++i) {
    float rgb[3];
    // Colour i starts at byte 4 + 12 x i; the last ends at byte 52, the size checked above.
    std::memcpy(rgb, bytes + 4 + 12 * i, 12);
    out->colours[i] = {rgb[0], rgb[1], rgb[2], 1.0f};
  }
  return true;
}

void LoadScreenFilter(const CatAssetInfo* package) {
  int32_t size = 0;
  const uint8_t* entry = package != nullptr ? GetCatData(package, "FILTER", 0, &size) : nullptr;
  ReadScreenFilter(entry, size > 0 ? static_cast<size_t>(size) : 0, &g_filter);
}

void ClearScreenFilter() { g_filter = ScreenFilterParams{}; }

int GetScreenFilterEffect() { return g_filter_effect; }

void DisableScreenFilter() { g_filter_effect = -1; }
