#include "stage/field/touch_poly_store.h"

namespace {
int g_capacity = 0;
}  // namespace

void TouchPolyStore::Create(int capacity) { g_capacity = capacity > 0 ? capacity : 0; }
void TouchPolyStore::Release() { g_capacity = 0; }
int TouchPolyStore::GetCapacity() { return g_capacity; }
int TouchPolyStore::GetCount() { return 0; }
