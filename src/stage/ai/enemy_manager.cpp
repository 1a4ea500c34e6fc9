#include "stage/ai/enemy_manager.h"

#include <atomic>

namespace {
std::atomic<EnemyManager*> g_current{nullptr};
}  // namespace

EnemyManager* EnemyManager::GetCurrent() { return g_current.load(); }

int EnemyManager::CountActive(const Float4&, float, bool* boss) {
  if (boss != nullptr) *boss = false;
  return 0;
}

CCharacter* EnemyManager::FindNearest(const Float4&) { return nullptr; }

void EnemyManager::Reset() {
  boss_count_ = 0;
  costume_break_candidate_ = nullptr;
  brains_stopped_ = 0;
  g_current.store(this);
}

void EnemyManager::AllocateMemory(int ordinary, int large) {
  ordinary_ = ordinary;
  large_ = large;
}

void EnemyManager::SetStageParams(const EnemyStageParams& params) { params_ = params; }
void EnemyManager::SetStageValue(CFieldCtrl* field) { field_ = field; }
void EnemyManager::SetItemCtrl(CItemCtrl* items) { items_ = items; }
void EnemyManager::ResetCounts() {}

void EnemyManager::Release() {
  ordinary_ = 0;
  large_ = 0;
  field_ = nullptr;
  items_ = nullptr;
  EnemyManager* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}
