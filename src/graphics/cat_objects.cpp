/*
 * Gives a packed asset slot one renderer object per model, motion, texture and camera-motion
 * entry, in arrays taken from the slot's work area. Creation allocates and constructs empty
 * objects, building then feeds them the entries' data, and release undoes both. Object i belongs
 * to entry i of its type, so lookups by name find the entry index first and then index the array.
 * Array lengths are not stored but recounted from the slot, so its entry counts, work area and
 * recovery flag must stay unchanged between creation and release.
 */
#include "graphics/cat_objects.h"

#include <new>

#include "assets/cat_object_hooks.h"
#include "graphics/device/device.h"

namespace {

// One array of count objects of T from the work area, constructed in index
// order; null when the work area has no room.
template <class T>
T* NewArray(CatBlockPool* work, int32_t count, const char* tag) {
  // Also null when there is nothing to allocate, so callers must check the count before treating
  // null as a failure.
  if (work == nullptr || count <= 0) return nullptr;
  // Multiplied in 64 bits because Alloc takes a 32-bit size; a product that wrapped would yield a
  // block too small for the loop below.
  const int64_t bytes = static_cast<int64_t>(sizeof(T)) * count;
  if (bytes > INT32_MAX) return nullptr;
  void* block = work->Alloc(static_cast<int32_t>(bytes), tag);
  if (block == nullptr) return nullptr;
  T* array = static_cast<T*>(block);
  for (int32_t i = 0; i < count; ++i) new (array + i) T();
  return array;
}

// Ends the objects' lives (each has released what it built) and gives the
// array back.
template <class T>
void DeleteArray(CatBlockPool* work, T* array, int32_t count) {
  if (array == nullptr) return;
  // Placement new built these, so the destructors must be called by hand before the memory goes
  // back.
  for (int32_t i = 0; i < count; ++i) array[i].~T();
  if (work != nullptr) work->Free(array);
}

// A negative first index means the type has no entries, whatever its entry count says.
int32_t Count(const CatAssetInfo* slot, int32_t type) {
  return slot->firstIndex[type] >= 0 ? slot->entryCount[type] : 0;
}

// Entry i of the type, with its size; null when it has no data.
uint8_t* Entry(const CatAssetInfo* slot, int32_t i, int32_t type, int32_t* size) {
  *size = 0;
  uint8_t* data = GetCatEntry(slot, i, type, size, nullptr);
  // A negative size is refused because the callers cast it to an unsigned type, where -1 would
  // become a huge length.
  if (data == nullptr || *size < 0) return nullptr;
  return data;
}

// Shared bounds check of the getters. A negative index, such as a failed name lookup, gives null.
template <class T>
T* ObjectAt(T* array, const CatAssetInfo* slot, int32_t type, int32_t i) {
  if (slot == nullptr || array == nullptr || i < 0 || i >= Count(slot, type)) return nullptr;
  return array + i;
}

}  // namespace

bool RendererCreateCatObjects(CatAssetInfo* slot) {
  if (slot == nullptr) return false;
  // Cleared first so that a failed creation leaves null arrays, which the build, release and
  // getter functions all accept.
  slot->pRmdArray = nullptr;
  slot->pRmoArray = nullptr;
  slot->pTextureArray = nullptr;
  slot->pRcmArray = nullptr;
  CatBlockPool* work = slot->workArea;
  const int32_t models = Count(slot, kCatModel);
  const int32_t motions = Count(slot, kCatMotion);
  const int32_t textures = Count(slot, kCatTexture);
  const int32_t cameras = Count(slot, kCatCameraMotion);
  const bool recovery = slot->recovery != 0;

  CRmd_Toon* rmd = NewArray<CRmd_Toon>(work, models, "CCatAsset::SetCatHeadData pAssetInfo->pRmdArray");
  CRmo* rmo = NewArray<CRmo>(work, motions, "CCatAsset::SetCatHeadData pAssetInfo->pRmoArray");
  CTexture* tex = NewArray<CTexture>(work, textures, "CCatAsset::SetCatHeadData pAssetInfo->pTextureArray");
  CRcm* rcm = NewArray<CRcm>(work, cameras, "CCatAsset::SetCatHeadData pAssetInfo->pRcmArray");
  // A null array is an error only for a type that has entries. A slot with 3 models and no motions
  // succeeds with a null rmo, but a null rmd fails it.
  if ((models > 0 && rmd == nullptr) || (motions > 0 && rmo == nullptr) || (textures > 0 && tex == nullptr) ||
      (cameras > 0 && rcm == nullptr)) {
    // All or nothing: the arrays that did succeed are given back in reverse order. DeleteArray
    // skips the null ones.
    DeleteArray(work, rcm, cameras);
    DeleteArray(work, tex, textures);
    DeleteArray(work, rmo, motions);
    DeleteArray(work, rmd, models);
    return false;
  }
  // The constructors have initialised every object.
  for (int32_t i = 0; recovery && i < models; ++i) {
    // Lets a device reset reach the model. Registration waits until all arrays exist, so the
    // failure path above has no hooks to take back.
    GetRecoverResourceManager().AddDeviceObject(rmd[i].GetRecoveryHook());
  }
  // Set here, before the build step loads any data into the textures.
  for (int32_t i = 0; !recovery && i < textures; ++i) tex[i].SetRecoverable(false);
  // The slot sees the arrays only once everything has succeeded.
  slot->pRmdArray = rmd;
  slot->pRmoArray = rmo;
  slot->pTextureArray = tex;
  slot->pRcmArray = rcm;
  return true;
}

void RendererBuildCatObjects(CatAssetInfo* slot) {
  if (slot == nullptr) return;
  int32_t size = 0;
  // An entry without data is skipped, but its object stays in the array, constructed and not
  // built, so later indices still match their entries.
  for (int32_t i = 0; slot->pRmdArray != nullptr && i < Count(slot, kCatModel); ++i) {
    if (uint8_t* data = Entry(slot, i, kCatModel, &size)) {
      slot->pRmdArray[i].MakeFromMemory(data, static_cast<size_t>(size), 0, 1);
    }
  }
  for (int32_t i = 0; slot->pRmoArray != nullptr && i < Count(slot, kCatMotion); ++i) {
    if (uint8_t* data = Entry(slot, i, kCatMotion, &size)) {
      slot->pRmoArray[i].MakeFromMemory(data, static_cast<size_t>(size));
    }
  }
  for (int32_t i = 0; slot->pTextureArray != nullptr && i < Count(slot, kCatTexture); ++i) {
    if (uint8_t* data = Entry(slot, i, kCatTexture, &size)) {
      slot->pTextureArray[i].LoadInMemory(data, static_cast<uint32_t>(size), nullptr);
    }
  }
  for (int32_t i = 0; slot->pRcmArray != nullptr && i < Count(slot, kCatCameraMotion); ++i) {
    if (uint8_t* data = Entry(slot, i, kCatCameraMotion, &size)) {
      slot->pRcmArray[i].Bind(data, static_cast<size_t>(size), nullptr, 0);
    }
  }
}

void RendererReleaseCatObjects(CatAssetInfo* slot) {
  if (slot == nullptr) return;
  CatBlockPool* work = slot->workArea;
  if (CRmd_Toon* rmd = slot->pRmdArray) {
    const int32_t n = Count(slot, kCatModel);
    for (int32_t i = 0; i < n; ++i) {
      // The manager keeps a plain pointer to the hook, so it must go before the array is freed or
      // the next device reset would follow a dangling pointer. The recovery flag must still be
      // what it was at creation.
      if (slot->recovery != 0) GetRecoverResourceManager().RemoveDeviceObject(rmd[i].GetRecoveryHook());
      // Release comes first, while the object is alive; DeleteArray then only destroys it and
      // frees the block.
      rmd[i].Release();
    }
    DeleteArray(work, rmd, n);
  }
  if (CRmo* rmo = slot->pRmoArray) {
    const int32_t n = Count(slot, kCatMotion);
    for (int32_t i = 0; i < n; ++i) rmo[i].Release();
    DeleteArray(work, rmo, n);
  }
  if (CTexture* tex = slot->pTextureArray) {
    const int32_t n = Count(slot, kCatTexture);
    for (int32_t i = 0; i < n; ++i) tex[i].Release();
    DeleteArray(work, tex, n);
  }
  if (CRcm* rcm = slot->pRcmArray) {
    const int32_t n = Count(slot, kCatCameraMotion);
    for (int32_t i = 0; i < n; ++i) rcm[i].Release();
    DeleteArray(work, rcm, n);
  }
  // With the arrays null, a second release does nothing and the getters answer null.
  slot->pRmdArray = nullptr;
  slot->pRmoArray = nullptr;
  slot->pTextureArray = nullptr;
  slot->pRcmArray = nullptr;
}

CRmd_Toon* GetCatModelObject(const CatAssetInfo* slot, int32_t i) {
  // The slot is tested here as well as in ObjectAt because the array argument is read from it
  // before the call.
  return ObjectAt(slot != nullptr ? slot->pRmdArray : nullptr, slot, kCatModel, i);
}
CTexture* GetCatTextureObject(const CatAssetInfo* slot, int32_t i) {
  return ObjectAt(slot != nullptr ? slot->pTextureArray : nullptr, slot, kCatTexture, i);
}
CRmo* GetCatMotionObject(const CatAssetInfo* slot, int32_t i) {
  return ObjectAt(slot != nullptr ? slot->pRmoArray : nullptr, slot, kCatMotion, i);
}
CRcm* GetCatCameraMotionObject(const CatAssetInfo* slot, int32_t i) {
  return ObjectAt(slot != nullptr ? slot->pRcmArray : nullptr, slot, kCatCameraMotion, i);
}

CRmd_Toon* GetCatModel(const CatAssetInfo* slot, const char* name, int32_t n) {
  return GetCatModelObject(slot, FindCatEntryIndex(slot, name, n, kCatModel));
}
CTexture* GetCatTexture(const CatAssetInfo* slot, const char* name, int32_t n) {
  return GetCatTextureObject(slot, FindCatEntryIndex(slot, name, n, kCatTexture));
}
CRmo* GetCatMotion(const CatAssetInfo* slot, const char* name, int32_t n) {
  return GetCatMotionObject(slot, FindCatEntryIndex(slot, name, n, kCatMotion));
}

// Designated initialisers tie each function to its hook by name.
CatObjectHooks RendererCatObjectHooks() {
  return {
      .create = &RendererCreateCatObjects,
      .build = &RendererBuildCatObjects,
      .release = &RendererReleaseCatObjects,
      .texture = &GetCatTexture,
  };
}
