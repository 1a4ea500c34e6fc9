#pragma once
// The objects built from a packed asset slot's entries, by index or by
// entry name: the renderer's half of the cat layer's object arrays
// (assets/cat_object_hooks.h). The getters answer typed objects, so they
// live here rather than in the cat layer, which knows the classes only by
// name.
#include <cstdint>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "graphics/model/rcm.h"
#include "graphics/model/rmo.h"
#include "graphics/model/toon_model.h"
#include "graphics/texture/texture.h"

// Object i of the slot's array of its type; null for a null slot, an index
// outside the type's entry count, or a type without entries.
CRmd_Toon* GetCatModelObject(const CatAssetInfo* slot, int32_t i);
CTexture* GetCatTextureObject(const CatAssetInfo* slot, int32_t i);
CRmo* GetCatMotionObject(const CatAssetInfo* slot, int32_t i);
CRcm* GetCatCameraMotionObject(const CatAssetInfo* slot, int32_t i);

// The object of the n-th entry of the type that carries the name (a null
// name: the n-th entry); null when there is none.
CRmd_Toon* GetCatModel(const CatAssetInfo* slot, const char* name, int32_t n);
CTexture* GetCatTexture(const CatAssetInfo* slot, const char* name, int32_t n);
CRmo* GetCatMotion(const CatAssetInfo* slot, const char* name, int32_t n);

// The renderer's builders for SetCatObjectHooks: a toon model, texture,
// motion or camera motion per entry of types 0 to 3.
CatObjectHooks RendererCatObjectHooks();
