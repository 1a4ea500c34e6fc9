// A stand-in of the stage's enemy groups that lists the kinds a test asks
// for (replaces enemy_scene_ctrl.cpp at link time).
#include <cstdio>

#include "app/fake_stage_frame.h"
#include "stage/ai/enemy_scene_ctrl.h"
#include "system/name_hash.h"

namespace {
int g_reported = 0;
int g_playable = 0;
}  // namespace

namespace qv::test {

void SetFakeEnemyKinds(int reported, int playable) {
  g_reported = reported;
  g_playable = playable;
}

uint32_t FakeEnemyKind(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "enemy%02d", i);
  return HashName(name);
}

}  // namespace qv::test

// Every member of the real controller is defined here, so that its file
// is never linked: the stand-in has no groups.
CEnemySceneCtrl::~CEnemySceneCtrl() = default;
void CEnemySceneCtrl::Clear() {
  count_ = 0;
  groups_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}
void CEnemySceneCtrl::Load(const uint8_t* data, size_t size) {
  data_ = data;
  size_ = size;
}
int CEnemySceneCtrl::ListEnemyKinds(uint32_t* kinds, int capacity, uint32_t* variants, int,
                                    uint8_t* playable) {
  for (int i = 0; i < g_reported && i < capacity; ++i) {
    kinds[i] = qv::test::FakeEnemyKind(i);
    variants[i] = 0;
    playable[i] = i < g_playable ? 1 : 0;
  }
  return g_reported;
}
int CEnemySceneCtrl::CountBossEnemies() const { return 0; }
void CEnemySceneCtrl::RewindAll() {}
void CEnemySceneCtrl::Release() { Clear(); }
void CEnemySceneCtrl::DestroyGroups() {}
void CEnemySceneCtrl::HookAll() {}
void CEnemySceneCtrl::UpdateGroups(CEventCtrl*) {}
void CEnemySceneCtrl::TryEndGroups(const Float4*, CEventCtrl*) {}
void CEnemySceneCtrl::TryStartGroups(const Float4*, CEventCtrl*) {}
bool CEnemySceneCtrl::IsKindDown(int32_t) const { return false; }
bool CEnemySceneCtrl::IsNumberDown(int32_t) const { return false; }
bool CEnemySceneCtrl::IsKindAlive(int32_t) const { return false; }
bool CEnemySceneCtrl::IsNumberAlive(int32_t) const { return false; }
bool CEnemySceneCtrl::AllStartedDown() const { return true; }
bool CEnemySceneCtrl::AllDown() const { return true; }
