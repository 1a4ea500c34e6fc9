#pragma once
// A fake of the enemy manager's count in the characters' stage services
// (chara/stage_services.h), kept over whatever field is installed: a
// manager that answers a fixed count and boss flag, and records the point
// and radius it was asked about.
#include "system/vector_math.h"

struct FakeEnemyCount {
  bool has_manager = true;
  int count = 0;
  bool boss = false;
  int calls = 0;
  Float4 point{};
  float radius = 0.0f;
};

// Resets the fake and registers it beside the services already set.
FakeEnemyCount& InstallFakeEnemyCount();
