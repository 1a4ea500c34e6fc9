// Arbitrary bytes as an effect pack: loaded into a pack slot of the effect
// controller over the effect manager and the test device, registered, each
// registered effect id played once and updated a few frames, then every
// pack unloaded. A refused pack leaves its record free; afterwards no
// record is in use and no instance runs.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "cast/effect_request.h"
#include "effect/eff_mgr.h"
#include "effect/fx3_ctrl.h"
#include "support/eff_mgr_rig.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

struct Rig {
  Rig() {
    if (!InitMemoryArena()) std::abort();
    GetGameMem()->Init();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  if (size > 0x100000) return 0;
  qv::test::EffMgrRig mgr(qv::test::EffPointKind::kQuiet);
  CFx3Ctrl ctrl;
  if (!ctrl.InitWith(mgr.Info(), mgr.Arena1())) __builtin_trap();
  const char* error = nullptr;
  const bool loaded = ctrl.LoadPackFromMemory(0x1234u, data, size, &error);
  if (loaded != (ctrl.GetPackRecord(0)->state == 2) || (!loaded && error == nullptr)) __builtin_trap();
  ctrl.ReloadPacks();
  std::set<int32_t> ids;
  for (int h = 0; h < kEffMgrSlotCount; ++h) {
    const EffectInstanceSlot* s = EffMgrSlotAt(h);
    if (s != nullptr && s->registered) ids.insert(s->effect_id);
  }
  for (int32_t id : ids) {
    EffectPlayRequest r;
    r.Reset();
    r.effect_id = id;
    r.position = {1.0f, 2.0f, 3.0f, 1.0f};
    if (ctrl.Play(r) < 0) __builtin_trap();
  }
  for (int frame = 0; frame < 3; ++frame) {
    ctrl.PrepareFrame(true);
    ctrl.Update(nullptr);
    ctrl.DrawMain();
    ctrl.DrawSecond();
  }
  ctrl.StopAll(true);
  ctrl.Update(nullptr);
  ctrl.UnloadPack(0x1234u, 0x1234u);
  ctrl.UnloadAll();
  if (ctrl.HasPacks() || ctrl.CountRunning() != 0) __builtin_trap();
  ctrl.Shutdown();
  return 0;
}
