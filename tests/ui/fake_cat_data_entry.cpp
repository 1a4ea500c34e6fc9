/*
 * Clears the size, bounds-checks the index against the slot's raw-data count, then hands over to
 * GetCatEntry.
 */
#include "ui/fake_cat_data_entry.h"

#include "assets/cat_asset.h"

uint8_t* FakeCatDataEntry(const CatAssetInfo* slot, int32_t i, int32_t* size_out) {
  if (size_out != nullptr) *size_out = 0;
  if (slot == nullptr || i < 0 || i >= CountCatEntries(slot, kCatData, nullptr)) return nullptr;
  return GetCatEntry(slot, i, kCatData, size_out, nullptr);
}
