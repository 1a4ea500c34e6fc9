#include "effect/fx3_ctrl.h"

#include <cstddef>

#include "cast/effect_request.h"

namespace {
CFx3Ctrl g_fx3_ctrl;
}

void CFx3Ctrl::Init() { packs_.fill(PackRecord{}); }

bool CFx3Ctrl::RequestPack(uint32_t key, uint32_t second_key) {
  if (key == 0) return false;
  for (const PackRecord& p : packs_) {
    const bool same = second_key != 0 ? (p.state != 0 && p.second_key == second_key) : p.key == key;
    if (same) return false;
  }
  PackRecord* slot = &packs_[0];
  for (PackRecord& p : packs_) {
    if (p.state == 0) {
      slot = &p;
      break;
    }
  }
  *slot = PackRecord{key, second_key, 1, 0};
  return true;
}

void CFx3Ctrl::MarkPackForRelease(uint32_t key, uint32_t second_key) {
  if (key == 0) return;
  for (PackRecord& p : packs_) {
    if (p.key == key && p.second_key == second_key) p.release = 1;
  }
}

void CFx3Ctrl::UnloadAll() {
  for (PackRecord& p : packs_) {
    if (p.release == 1) p = PackRecord{};
  }
}

bool CFx3Ctrl::LoadRequestedPacks(CTask*) { return false; }

void CFx3Ctrl::UnloadPack(uint32_t key, uint32_t second_key) {
  if (key == 0) return;
  for (PackRecord& p : packs_) {
    if (p.key == key && p.second_key == second_key) p = PackRecord{};
  }
}

void CFx3Ctrl::ReloadPacks() {}

void CFx3Ctrl::StopAll(bool) {
  std::lock_guard<std::mutex> lock(play_lock_);
  instances_.fill(Instance{});
}

void CFx3Ctrl::ReleasePacks() { packs_.fill(PackRecord{}); }

void CFx3Ctrl::Shutdown() {
  ReleasePacks();
  std::lock_guard<std::mutex> lock(play_lock_);
  instances_.fill(Instance{});
}

bool CFx3Ctrl::HasPacks() const {
  for (const PackRecord& p : packs_) {
    if (p.state == 1 || p.state == 2) return true;
  }
  return false;
}

const CFx3Ctrl::PackRecord* CFx3Ctrl::GetPackRecord(int i) const {
  return i >= 0 && i < kPackRecords ? &packs_[static_cast<size_t>(i)] : nullptr;
}

// No effect pack is loaded yet, so nothing lives in device memory.
void CFx3Ctrl::OnDeviceLost() {}
void CFx3Ctrl::OnDeviceReset() { ++device_resets_; }

CFx3Ctrl::Instance* CFx3Ctrl::Running(int handle) {
  if (handle < 0 || handle >= kMaxEffectInstances) return nullptr;
  Instance& i = instances_[static_cast<size_t>(handle)];
  return i.running ? &i : nullptr;
}

const CFx3Ctrl::Instance* CFx3Ctrl::Running(int handle) const {
  return const_cast<CFx3Ctrl*>(this)->Running(handle);
}

int CFx3Ctrl::Play(const EffectPlayRequest& request) {
  std::lock_guard<std::mutex> lock(play_lock_);
  for (int h = 0; h < kMaxEffectInstances; ++h) {
    Instance& i = instances_[static_cast<size_t>(h)];
    if (i.running) continue;
    i = Instance{true, true, request.effect_id};
    placements_[static_cast<size_t>(h)] = Placement{};
    return h;
  }
  return -1;
}

void CFx3Ctrl::StopNow(int handle, int) {
  std::lock_guard<std::mutex> lock(play_lock_);
  if (Instance* i = Running(handle)) *i = Instance{};
}

// Nothing is emitted without the runtime, so a stopped instance has nothing
// left to finish.
void CFx3Ctrl::StopLetFinish(int handle, int force) { StopNow(handle, force); }

bool CFx3Ctrl::IsFinished(int handle) const {
  std::lock_guard<std::mutex> lock(play_lock_);
  return Running(handle) == nullptr;
}

int32_t CFx3Ctrl::GetData(int handle) const {
  std::lock_guard<std::mutex> lock(play_lock_);
  const Instance* i = Running(handle);
  return i != nullptr ? i->data_id : -1;
}

void CFx3Ctrl::StopByData(int32_t data_id, int) {
  std::lock_guard<std::mutex> lock(play_lock_);
  for (Instance& i : instances_) {
    if (i.running && i.data_id == data_id) i = Instance{};
  }
}

bool CFx3Ctrl::IsDataInUse(int32_t data_id) const {
  std::lock_guard<std::mutex> lock(play_lock_);
  for (const Instance& i : instances_) {
    if (i.running && i.data_id == data_id) return true;
  }
  return false;
}

void CFx3Ctrl::Show(int handle) {
  std::lock_guard<std::mutex> lock(play_lock_);
  if (Instance* i = Running(handle)) i->shown = true;
}

void CFx3Ctrl::Hide(int handle) {
  std::lock_guard<std::mutex> lock(play_lock_);
  if (Instance* i = Running(handle)) i->shown = false;
}

bool CFx3Ctrl::IsShown(int handle) const {
  std::lock_guard<std::mutex> lock(play_lock_);
  const Instance* i = Running(handle);
  return i != nullptr && i->shown;
}

void CFx3Ctrl::BindTexture(const char*, const void*) {}

void CFx3Ctrl::ShowTypeOne() {}

void CFx3Ctrl::ResumeAll() {}

int CFx3Ctrl::CountRunning() const {
  std::lock_guard<std::mutex> lock(play_lock_);
  int n = 0;
  for (const Instance& i : instances_) n += i.running ? 1 : 0;
  return n;
}

void CFx3Ctrl::SetMatrix(int handle, const Matrix44* matrix, uint8_t flag) {
  // Negative handles are "no effect" as well.
  if (handle < 0 || handle >= kMaxEffectInstances || matrix == nullptr) return;
  Placement& p = placements_[static_cast<size_t>(handle)];
  p.matrix = *matrix;
  p.placed_by_matrix = true;
  p.flag = flag;
}

const CFx3Ctrl::Placement* CFx3Ctrl::GetPlacement(int handle) const {
  if (handle < 0 || handle >= kMaxEffectInstances) return nullptr;
  return &placements_[static_cast<size_t>(handle)];
}

CFx3Ctrl* GetFx3Ctrl() { return &g_fx3_ctrl; }

void Fx3CtrlOnDeviceLost() { g_fx3_ctrl.OnDeviceLost(); }
void Fx3CtrlOnDeviceReset() { g_fx3_ctrl.OnDeviceReset(); }

void Fx3CtrlSetMatrix(int handle, const Matrix44* matrix, uint8_t flag) {
  g_fx3_ctrl.SetMatrix(handle, matrix, flag);
}

int Fx3CtrlPlayAt(int32_t effect_id, const Float4* position, const Float4* rotation) {
  EffectPlayRequest request;
  request.Reset();
  request.effect_id = effect_id;
  request.position = *position;
  if (rotation != nullptr) request.rotation = *rotation;
  request.kind = 1;
  return g_fx3_ctrl.Play(request);
}

void Fx3CtrlStopNow(int handle, int mode) { g_fx3_ctrl.StopNow(handle, mode); }

bool Fx3CtrlIsFinished(int handle) { return g_fx3_ctrl.IsFinished(handle); }

int Fx3CtrlPlay(const EffectPlayRequest& request) { return g_fx3_ctrl.Play(request); }
void Fx3CtrlStopLetFinish(int handle, int force) { g_fx3_ctrl.StopLetFinish(handle, force); }
void Fx3CtrlShow(int handle) { g_fx3_ctrl.Show(handle); }
void Fx3CtrlHide(int handle) { g_fx3_ctrl.Hide(handle); }
int32_t Fx3CtrlGetData(int handle) { return g_fx3_ctrl.GetData(handle); }
void Fx3CtrlStopByData(int32_t data_id, int mode) { g_fx3_ctrl.StopByData(data_id, mode); }
bool Fx3CtrlIsDataInUse(int32_t data_id) { return g_fx3_ctrl.IsDataInUse(data_id); }
void Fx3CtrlBindTexture(const char* name, const void* texture) { g_fx3_ctrl.BindTexture(name, texture); }
void Fx3CtrlShowTypeOne() { g_fx3_ctrl.ShowTypeOne(); }
void Fx3CtrlResumeAll() { g_fx3_ctrl.ResumeAll(); }
