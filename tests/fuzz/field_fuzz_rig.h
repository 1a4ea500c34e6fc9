#pragma once
// The null device with the memory map, the cat object builders and the
// touch-polygon store a stage has when its field loads, for the field fuzz
// targets.
#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "fuzz/field_fuzz_package.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "platform/gfx/null_device.h"
#include "stage/field/touch_poly_store.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace qv::test {

// Once per process: the device, the memory map and the store; false when
// any cannot be had.
inline bool SetupFieldFuzz() {
  static gfx::NullAdapter adapter;
  if (!InitMemoryArena()) return false;
  SetGfxAdapter(&adapter);
  SetScreenSize(64, 36);
  SetDefaultShaderParams();
  // The device alone: the engine's threads would outlive the process.
  if (!CreateD3DDevice(64, 36) || !SetupMemoryMap()) return false;
  SetCatObjectHooks(RendererCatObjectHooks());
  ClearCatShareTable();
  return GetGameMem()->Init() && GetTouchPolyStore()->Create(32);
}

}  // namespace qv::test
