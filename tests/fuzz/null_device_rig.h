#pragma once
// The graphics device alone (no engine threads) on the null adapter, for
// fuzz targets that build device objects from their input.
#include <cstdlib>

#include "graphics/device/device.h"
#include "graphics/shader/game_shader.h"
#include "platform/gfx/null_device.h"
#include "system/memory/memory.h"

struct NullDeviceRig {
  qv::gfx::NullAdapter adapter;
  NullDeviceRig() {
    if (!InitMemoryArena()) std::abort();
    SetGfxAdapter(&adapter);
    SetScreenSize(64, 36);
    SetDefaultShaderParams();
    if (!CreateD3DDevice(64, 36)) std::abort();
  }
};
