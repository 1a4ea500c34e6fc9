// Fakes of the packed-asset services engine start-up calls, for test
// binaries that do not link the asset layer itself.
#include "system/assets_services.h"

void ResetChildLoads() {}
void ClearCatShareTable() {}

// No packed asset is loaded: every entry is missing.
const uint8_t* GetPackageEntry(const uint8_t*, size_t, int32_t, int32_t* sizeOut) {
  if (sizeOut != nullptr) *sizeOut = 0;
  return nullptr;
}
