#pragma once
// The screen-filter parameters a stage's field package carries in its
// "FILTER" entry: a word and four colours. The stage loads, clears and
// places the filter; nothing draws from it.
#include <cstddef>
#include <cstdint>

#include "system/vector_math.h"

struct CatAssetInfo;

struct ScreenFilterParams {
  uint32_t word;
  Float4 colours[4];  // r, g, b from the entry, w 1.0
};
const ScreenFilterParams& GetScreenFilterParams();

// The entry's size: a word and four r, g, b float triples.
constexpr size_t kScreenFilterEntryBytes = 13 * 4;

// Fills out from an entry of size bytes; an entry too short to hold the
// record (or none) zeroes it. True when the entry was read.
bool ReadScreenFilter(const void* entry, size_t size, ScreenFilterParams* out);
// The raw-data entry "FILTER" of the package into the parameters, or zero.
void LoadScreenFilter(const CatAssetInfo* package);
void ClearScreenFilter();

// The filter's effect handle: -1 (none), which nothing changes.
int GetScreenFilterEffect();
void DisableScreenFilter();
// Moves the filter's effect to the position, when there is one.
void PlaceScreenFilter(const Float4* position);
