#pragma once
// The raw-data lookup the effects core registers for the tutorials, as a
// fake over the cat layer: the i-th raw-data entry of the slot in package
// order, null outside its raw-data entries.
#include <cstdint>

struct CatAssetInfo;

uint8_t* FakeCatDataEntry(const CatAssetInfo* slot, int32_t i, int32_t* size_out);
