/*
 * Keeps effect requests in one record, g_fx, instead of playing them. Play stores a request and
 * lists its handle as running, the stop functions log the call and unlist the handle, and the
 * queries search that list. InstallFakeEffects empties the record before registering the table of
 * these functions.
 */
#include "fake_effect_services.h"

#include <algorithm>

namespace {

FakeEffects g_fx;

int Play(const EffectPlayRequest& request) {
  if (g_fx.refuse) return -1;
  // The handle is the request's index in plays, taken before the push; GetData and StopByData
  // index plays with it, so entries must not be removed while handles run.
  const int handle = static_cast<int>(g_fx.plays.size());
  g_fx.plays.push_back(request);
  g_fx.running.push_back(handle);
  return handle;
}

bool IsFinished(int handle) {
  return std::find(g_fx.running.begin(), g_fx.running.end(), handle) == g_fx.running.end();
}

// A handle that is not running is still logged, but the erase then changes nothing.
void Stop(int handle, int force, bool now) {
  g_fx.stops.push_back({handle, force, now});
  g_fx.running.erase(std::remove(g_fx.running.begin(), g_fx.running.end(), handle), g_fx.running.end());
}
void StopLetFinish(int handle, int force) { Stop(handle, force, false); }
void StopNow(int handle, int force) { Stop(handle, force, true); }
void Show(int handle) { g_fx.shown.push_back(handle); }
void Hide(int handle) { g_fx.hidden.push_back(handle); }

int32_t GetData(int handle) {
  if (IsFinished(handle)) return -1;
  return g_fx.plays[static_cast<size_t>(handle)].effect_id;
}

void StopByData(int32_t data_id, int mode) {
  // Stop erases from g_fx.running, so the loop walks a copy.
  const std::vector<int> running = g_fx.running;
  for (int h : running) {
    if (g_fx.plays[static_cast<size_t>(h)].effect_id == data_id) Stop(h, mode, true);
  }
}

bool IsDataInUse(int32_t data_id) {
  return std::any_of(g_fx.running.begin(), g_fx.running.end(),
                     [&](int h) { return g_fx.plays[static_cast<size_t>(h)].effect_id == data_id; });
}

void BindTexture(const char* name, const void* texture) { g_fx.bound_textures.emplace_back(name, texture); }

bool HasModelEffects() { return g_fx.model_effect_controller; }

void SpawnModelEffect(ModelEffectRequest* request, bool keep) {
  g_fx.model_effects.push_back(*request);
  // The copy stored above keeps the iResult from before this write.
  if (keep) request->iResult = static_cast<int32_t>(g_fx.model_effects.size()) - 1;
}

constexpr CharaEffectServices kFake{
    .play = &Play,
    .is_finished = &IsFinished,
    .stop_let_finish = &StopLetFinish,
    .stop_now = &StopNow,
    .show = &Show,
    .hide = &Hide,
    .get_data = &GetData,
    .stop_by_data = &StopByData,
    .is_data_in_use = &IsDataInUse,
    .bind_texture = &BindTexture,
    .show_type_one = nullptr,
    .resume_all = nullptr,
    .has_model_effects = &HasModelEffects,
    .spawn_model_effect = &SpawnModelEffect,
};

}  // namespace

FakeEffects& InstallFakeEffects() {
  g_fx = FakeEffects{};
  SetCharaEffectServices(&kFake);
  return g_fx;
}
