/*
 * Swaps two entries of the stage services for functions over one file-wide record. The services
 * are read first and written back whole, so a field installed earlier stays.
 */
#include "fake_enemy_count.h"

#include "chara/stage_services.h"

namespace {

FakeEnemyCount g_enemies;

EnemyManager* Current() {
  // Count ignores the pointer; it just has to be non-null.
  static int manager = 0;
  return g_enemies.has_manager ? reinterpret_cast<EnemyManager*>(&manager) : nullptr;
}

int Count(EnemyManager*, const Float4& point, float radius, bool* boss) {
  ++g_enemies.calls;
  g_enemies.point = point;
  g_enemies.radius = radius;
  if (boss != nullptr) *boss = g_enemies.boss;
  return g_enemies.count;
}

}  // namespace

FakeEnemyCount& InstallFakeEnemyCount() {
  g_enemies = FakeEnemyCount{};
  CharaStageServices services = GetCharaStageServices();
  services.current_enemy_manager = &Current;
  services.count_active_enemies = &Count;
  SetCharaStageServices(&services);
  return g_enemies;
}
