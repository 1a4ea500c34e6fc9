#include "cast/character_hooks.h"

namespace {

CCharacter* NoCharacter(const CCast*) { return nullptr; }
bool IgnoresNothing(const CCharacter*) { return false; }

constexpr CharacterHooks kDefaults{&NoCharacter, &IgnoresNothing};
CharacterHooks g_hooks = kDefaults;

}  // namespace

void SetCharacterHooks(const CharacterHooks* hooks) {
  g_hooks = hooks != nullptr ? *hooks : kDefaults;
  if (g_hooks.from_cast == nullptr) g_hooks.from_cast = kDefaults.from_cast;
  if (g_hooks.ignores_slow_motion == nullptr) g_hooks.ignores_slow_motion = kDefaults.ignores_slow_motion;
}

const CharacterHooks& GetCharacterHooks() { return g_hooks; }
