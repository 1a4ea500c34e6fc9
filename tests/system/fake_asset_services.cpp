// Fakes of the packed-asset services engine start-up calls, for test
// binaries that do not link the asset layer itself.
#include "system/assets_services.h"

void ResetChildLoads() {}
void ClearCatShareTable() {}
