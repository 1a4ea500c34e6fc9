#include "stage/ai/enemy_scene_ctrl.h"

void CEnemySceneCtrl::Clear() {
  data_ = nullptr;
  size_ = 0;
}

void CEnemySceneCtrl::Load(const uint8_t* data, size_t size) {
  data_ = data;
  size_ = data != nullptr ? size : 0;
}

int CEnemySceneCtrl::ListEnemyKinds(uint32_t*, int, uint32_t*, int, uint8_t*) { return 0; }
int CEnemySceneCtrl::CountBossEnemies() const { return 0; }
void CEnemySceneCtrl::RewindAll() {}
void CEnemySceneCtrl::Release() { Clear(); }
