#include "effect/fx3_ctrl.h"

#include <cstddef>

#include "effect/effect_request.h"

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

void CFx3Ctrl::ReleasePacks() { packs_.fill(PackRecord{}); }

void CFx3Ctrl::Shutdown() { ReleasePacks(); }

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

int CFx3Ctrl::Play(const EffectPlayRequest&) { return -1; }

void CFx3Ctrl::StopNow(int, int) {}

bool CFx3Ctrl::IsFinished(int) const { return true; }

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
