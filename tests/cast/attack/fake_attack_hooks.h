#pragma once
// Fakes of what the attack objects ask of the characters
// (cast/attack/attack_hooks.h): a landed hit runs the test's reaction, and the
// ground-material lookup answers the test's sound id and remembers what it
// was asked.
#include <functional>

#include "system/vector_math.h"

class CCharacter;
struct GroundSoundTable;

struct FakeAttackHooks {
  std::function<void(CCharacter* owner, CCharacter* target)> on_landed;
  int ground_sound = -1;
  int lookups = 0;
  const GroundSoundTable* asked_table = nullptr;
  Float4 asked_position{};
};

// Clears the fakes and registers them (SetAttackHooks); SetAttackHooks(nullptr)
// restores the defaults.
FakeAttackHooks& InstallFakeAttackHooks();
