/*
 * Plays the renderer's side of the cat layer: it makes, builds and releases a slot's object
 * arrays, and counts the calls in one shared record. Reset clears that record and registers the
 * three functions as hooks, so it has to run before a slot is loaded. The arrays are blocks of the
 * slot's work area, so a test can see a missing release in the area's block count.
 */
#include "assets/fake_cat_objects.h"

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"

namespace {
FakeCatObjects g_fakes;

// A negative first index means the slot has no entry of this type, and entryCount is then not
// read.
int32_t Count(const CatAssetInfo* slot, int type) {
  return slot->firstIndex[type] >= 0 ? slot->entryCount[type] : 0;
}

void* Take(CatAssetInfo* slot, int type) {
  const int32_t n = Count(slot, type);
  return n > 0 ? slot->workArea->Alloc(16 * n, "fake object array") : nullptr;
}
}  // namespace

FakeCatObjects& CatObjectFakes() { return g_fakes; }

namespace {

bool FakeCreate(CatAssetInfo* slot) {
  // The call and the recovery byte are noted before the refusal, so a refused create counts too.
  // It leaves the array pointers untouched.
  ++g_fakes.creates;
  g_fakes.recovery = slot->recovery;
  if (g_fakes.refuse) return false;
  slot->pRmdArray = static_cast<CRmd_Toon*>(Take(slot, kCatModel));
  slot->pTextureArray = static_cast<CTexture*>(Take(slot, kCatTexture));
  slot->pRmoArray = static_cast<CRmo*>(Take(slot, kCatMotion));
  slot->pRcmArray = static_cast<CRcm*>(Take(slot, kCatCameraMotion));
  for (int t = 0; t < 4; ++t) g_fakes.made[t] = Count(slot, t);
  return true;
}

void FakeBuild(CatAssetInfo* slot) {
  ++g_fakes.builds;
  for (int t = 0; t < 4; ++t) {
    for (int32_t i = 0; i < Count(slot, t); ++i) {
      // An entry that GetCatEntry does not find is not counted as built.
      if (GetCatEntry(slot, i, t, nullptr, nullptr) != nullptr) ++g_fakes.built[t];
    }
  }
}

void FakeRelease(CatAssetInfo* slot) {
  ++g_fakes.releases;
  for (void* p : {static_cast<void*>(slot->pRmdArray), static_cast<void*>(slot->pTextureArray),
                  static_cast<void*>(slot->pRmoArray), static_cast<void*>(slot->pRcmArray)}) {
    if (p != nullptr) slot->workArea->Free(p);
  }
  // Cleared pointers keep a later release from freeing the same blocks again.
  slot->pRmdArray = nullptr;
  slot->pTextureArray = nullptr;
  slot->pRmoArray = nullptr;
  slot->pRcmArray = nullptr;
}

}  // namespace

void FakeCatObjects::Reset() {
  *this = FakeCatObjects{};
  SetCatObjectHooks({
      .create = &FakeCreate,
      .build = &FakeBuild,
      .release = &FakeRelease,
  });
}
