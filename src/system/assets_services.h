#pragma once
// What the engine core needs of the packed-asset layer (src/assets).
#include <cstddef>
#include <cstdint>

// Forgets the program-wide batch of child loads.
void ResetChildLoads();
// Empties the table of loaded cat files that slots share.
void ClearCatShareTable();

// Entry n of the type-0 group of a packed asset file held whole in memory
// (size bytes); null when it does not lie inside. *sizeOut receives the
// entry's size (0 for null).
const uint8_t* GetPackageEntry(const uint8_t* cat, size_t size, int32_t n, int32_t* sizeOut);
