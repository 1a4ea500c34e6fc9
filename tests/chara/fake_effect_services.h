#pragma once
// A fake of the characters' effect services (chara/effect_services.h):
// it records every request, stop, show and hide the characters make. Each
// play gets the next handle from 0 (or -1 once `refuse` is set); a handle
// runs until it is stopped.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cast/effect_request.h"
#include "chara/effect_services.h"

struct FakeEffectStop {
  int handle;
  int force;
  bool now;  // StopNow, else StopLetFinish
};

struct FakeEffects {
  std::vector<EffectPlayRequest> plays;
  std::vector<FakeEffectStop> stops;
  std::vector<int> shown;
  std::vector<int> hidden;
  std::vector<int> running;  // handles not yet stopped
  std::vector<ModelEffectRequest> model_effects;
  // Effect texture names and the textures bound to them, in call order.
  std::vector<std::pair<std::string, const void*>> bound_textures;
  bool refuse = false;
  bool model_effect_controller = true;  // false: no model effects exist
};

// Clears the fake and registers it; SetCharaEffectServices(nullptr)
// restores the stand-ins.
FakeEffects& InstallFakeEffects();
