#pragma once
// What the packed-asset layer needs of the renderer for the objects built
// from a slot's entries of types 0 to 3: a toon model per model entry, a
// texture object per texture entry, a motion per motion entry and a camera
// motion per camera-motion entry, each type in one array of the slot's
// work area. The cat layer decides when (layout, build, release); the
// renderer knows the classes and registers its builders at start-up; until
// then a slot gets no objects (its four array pointers stay null).
#include <cstdint>

class CTexture;
struct CatAssetInfo;

// Last step of laying out a slot: for each type 0..3 with entries, takes
// one array of that many objects from the slot's work area, constructs the
// objects in place in index order and resets them; models are registered
// for device-reset recovery and textures left recoverable only when the
// slot's recovery byte is set. False when the work area cannot hold an
// array: then no array is left taken and the four pointers are null.
bool CreateCatObjectArrays(CatAssetInfo* slot);

// Builds every object of the slot from its entry's data, in the fixed
// order models, motions, textures, camera motions. An entry without data
// leaves its object as it was; an object whose data does not build keeps
// the state its build leaves.
void BuildCatObjectArrays(CatAssetInfo* slot);

// Releases every object (models leave the recovery registry first when
// the slot's recovery byte is set), gives each array back to the work area
// and clears the four pointers.
void ReleaseCatObjectArrays(CatAssetInfo* slot);

// The texture object of the n-th texture entry of that name (a null name:
// the n-th entry); null when there is none.
CTexture* GetCatTextureByName(const CatAssetInfo* slot, const char* name, int32_t n);

// The renderer's three operations above and its texture lookup. A null
// entry keeps the stand-in for that step: create makes no arrays and
// answers true, build and release do nothing, no texture is found.
struct CatObjectHooks {
  bool (*create)(CatAssetInfo* slot) = nullptr;
  void (*build)(CatAssetInfo* slot) = nullptr;
  void (*release)(CatAssetInfo* slot) = nullptr;
  CTexture* (*texture)(const CatAssetInfo* slot, const char* name, int32_t n) = nullptr;
};
void SetCatObjectHooks(const CatObjectHooks& hooks);
