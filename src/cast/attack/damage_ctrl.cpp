#include "cast/attack/damage_ctrl.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "cast/attack/attack.h"
#include "system/frame_time.h"

namespace {

constexpr int kPartyKind = 0;
constexpr int kRecordWhileAlive = 2;

// Every damage controller that exists, so that a freed attack pool can take
// its records out of all of them. Controllers are made and destroyed on
// several threads (stage and character loads); the list is locked.
struct Registry {
  std::mutex mutex;
  std::vector<CDamageCtrl*> controllers;
};

// Never destroyed: controllers of static storage outlive any other static.
Registry& GetRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

CDamageCtrl::CDamageCtrl() {
  StopTimers();
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.controllers.push_back(this);
}

CDamageCtrl::~CDamageCtrl() {
  StopTimers();
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::erase(r.controllers, this);
}

void CDamageCtrl::DropRecordsWithin(const CAtkObj* begin, const CAtkObj* end) {
  const auto first = reinterpret_cast<uintptr_t>(begin);
  const auto last = reinterpret_cast<uintptr_t>(end);
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (CDamageCtrl* c : r.controllers) {
    for (int i = 0; i < c->capacity_; ++i) {
      const auto at = reinterpret_cast<uintptr_t>(static_cast<const CAtkObj*>(c->table_[i]));
      if (at != 0 && at >= first && at < last) c->Unregister(i);
    }
  }
}

void CDamageCtrl::StopTimers() {
  for (int i = 0; i < kTimerCount; ++i) timers_a_[i] = timers_b_[i] = 0.0f;
}

void CDamageCtrl::Create(int capacity, CCast** table, int ignored) {
  CCasts::Create(capacity, table, ignored);
  StopTimers();
}

void CDamageCtrl::Release() {
  CCasts::Release();
  StopTimers();
}

void CDamageCtrl::Reset() {
  StopTimers();
  Clear();
}

bool CDamageCtrl::MayStay(const CAtkObj& attack) const {
  if (attack.GetHitMode() == kRecordWhileAlive) return attack.IsActive() && attack.GetLifetime() >= 0.0f;
  const CCast* owner = attack.GetOwner();
  return owner != nullptr && owner->GetKind() == kPartyKind && GetTimerB(owner->GetIndex()) > 0.0f;
}

void CDamageCtrl::PostUpdateAll() {
  CCasts::PostUpdateAll();
  const float dt = GetScaledFrameTime();
  for (int i = 0; i < kTimerCount; ++i) {
    for (float* timer : {&timers_a_[i], &timers_b_[i]}) {
      if (*timer > 0.0f) *timer = *timer - dt > 0.0f ? *timer - dt : 0.0f;
    }
  }
  // The records are the attack objects their owner took.
  for (int i = 0; i < capacity_; ++i) {
    const auto* attack = static_cast<const CAtkObj*>(table_[i]);
    if (attack != nullptr && !MayStay(*attack)) Unregister(i);
  }
}

bool CDamageCtrl::HasAttack(const CAtkObj* attack) const {
  if (attack == nullptr) return false;
  // Serials are counted per controller, so two owners of one kind give
  // the same ids: the owner tells their attacks apart.
  for (int i = 0; i < capacity_; ++i) {
    const auto* record = static_cast<const CAtkObj*>(table_[i]);
    if (record != nullptr && record->GetAttackId() == attack->GetAttackId() &&
        record->GetOwner() == attack->GetOwner()) {
      return true;
    }
  }
  return false;
}

float CDamageCtrl::GetTimerB(int index) const {
  return index >= 0 && index < kTimerCount ? timers_b_[index] : 0.0f;
}

void CDamageCtrl::SetTimerB(int index, float time) {
  if (index >= 0 && index < kTimerCount) timers_b_[index] = time;
}
