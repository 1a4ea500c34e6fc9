#include "cast/character_hooks.h"

namespace {

CCharacter* NoCharacter(const CCast*) { return nullptr; }
bool IgnoresNothing(const CCharacter*) { return false; }
bool AllowsEveryHit(CCharacter*, const void*, int, CCharacter*) { return true; }

constexpr CharacterHooks kDefaults{&NoCharacter, &IgnoresNothing, &AllowsEveryHit};
CharacterHooks g_hooks = kDefaults;

}  // namespace

void SetCharacterHooks(const CharacterHooks* hooks) {
  g_hooks = hooks != nullptr ? *hooks : kDefaults;
  if (g_hooks.from_cast == nullptr) g_hooks.from_cast = kDefaults.from_cast;
  if (g_hooks.ignores_slow_motion == nullptr) g_hooks.ignores_slow_motion = kDefaults.ignores_slow_motion;
  if (g_hooks.run_action_timeline == nullptr) g_hooks.run_action_timeline = kDefaults.run_action_timeline;
}

const CharacterHooks& GetCharacterHooks() { return g_hooks; }
