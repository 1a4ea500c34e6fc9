/*
 * Keeps one program-wide copy of the registered hooks, so the caller's struct may go away after
 * SetCharacterHooks.
 */
#include "cast/character_hooks.h"

namespace {

bool AllowsEveryHit(CCharacter*, const void*, int, CCharacter*) { return true; }

constexpr CharacterHooks kDefaults{.run_action_timeline = &AllowsEveryHit};
CharacterHooks g_hooks = kDefaults;

}  // namespace

void SetCharacterHooks(const CharacterHooks* hooks) {
  g_hooks = hooks != nullptr ? *hooks : kDefaults;
  // Fills in a null query, because CheckAttacks calls it without testing.
  if (g_hooks.run_action_timeline == nullptr) g_hooks.run_action_timeline = kDefaults.run_action_timeline;
}

const CharacterHooks& GetCharacterHooks() { return g_hooks; }
