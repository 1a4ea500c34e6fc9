/*
 * Holds 32 event flags in an atomic word and publishes the controller through an atomic pointer,
 * so the static query also works from other threads and answers false while no controller is
 * current.
 */
#include "stage/event_ctrl.h"

#include <atomic>

namespace {
std::atomic<CEventCtrl*> g_current{nullptr};
}  // namespace

bool CEventCtrl::IsFlagSet(int flag) {
  const CEventCtrl* current = g_current.load();
  return current != nullptr && current->TestFlag(flag);
}

void CEventCtrl::Init() {
  flags_.store(0);
  record_ = {};
  g_current.store(this);
}

void CEventCtrl::LoadStage(const EventStageRecord& record, int) { record_ = record; }
void CEventCtrl::Start() {}
void CEventCtrl::Restart() {}

void CEventCtrl::Release() {
  flags_.store(0);
  record_ = {};
  camera_manager_ = nullptr;
  CEventCtrl* self = this;
  // Clears the pointer only if it still names this controller; another one initialised since then
  // stays current.
  g_current.compare_exchange_strong(self, nullptr);
}

void CEventCtrl::SetFlag(int flag) {
  if (flag >= 0 && flag < 32) flags_.fetch_or(1u << flag);
}
void CEventCtrl::ClearFlag(int flag) {
  if (flag >= 0 && flag < 32) flags_.fetch_and(~(1u << flag));
}
bool CEventCtrl::TestFlag(int flag) const {
  return flag >= 0 && flag < 32 && (flags_.load() >> flag & 1u) != 0;
}

bool CEventCtrl::FindStartTransform(int, Float4*, Float4*) { return false; }

int32_t CEvent::GetParam(int i) const { return i >= 0 && i < kParams ? params[i] : 0; }
