// Arbitrary bytes as a model-effect file: loaded as a table of the
// model-effect controller, its casts set up, every id from -1 to 255 asked
// for, a few frames run and everything removed. A refused file keeps no
// table; at most three casts play, each at its own place.
#include <cstdint>
#include <cstdlib>

#include "effect/eff3d_ctrl.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

struct Rig {
  Rig() {
    if (!InitMemoryArena() || !SetupMemoryMap()) std::abort();
    GetGameMem()->Init();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  if (size > 0x100000) return 0;
  CEff3DCtrl_New* ctrl = GetEff3DCtrl();
  ctrl->Create();
  const char* error = nullptr;
  const bool loaded = ctrl->LoadTableFromMemory(0x1234u, 0x1234u, data, size, &error);
  if (loaded != (ctrl->GetTableOrigin(0) == 0) || (!loaded && error == nullptr && size > 0)) __builtin_trap();
  ctrl->BuildTables();
  for (int32_t id = -1; id < 256; ++id) {
    ModelEffectSpawn spawn;
    spawn.id = id;
    ctrl->SpawnForFrame(spawn, (id & 1) != 0);
    if (ctrl->GetCount() > CEff3DCtrl_New::kCasts) __builtin_trap();
  }
  for (int i = 0; i < CEff3DCtrl_New::kCasts; ++i) {
    if (ctrl->Get(i) != nullptr && ctrl->Get(i) != ctrl->GetEffect(i)) __builtin_trap();
  }
  for (int frame = 0; frame < 3; ++frame) {
    ctrl->UpdateAll(1.0f);
    ctrl->PostUpdateAll();
  }
  ctrl->PauseAll();
  ctrl->ResumeAll();
  ctrl->RemoveAll();
  if (ctrl->GetCount() != 0) __builtin_trap();
  ctrl->Release();
  return 0;
}
