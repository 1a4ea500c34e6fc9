/*
 * Answers the casts' questions about characters with fixed values and bundles three of the answers
 * in a hook table.
 */
#include "chara/character.h"

CCharacter* CCharacter::FromCast(const CCast*) { return nullptr; }

bool CCharacter::RunActionTimeline(const void*, int, CCharacter*) { return true; }

float CCharacter::GetCountUpTimer() const { return 0.0f; }

bool CCharacter::IsCameraFocus() const { return false; }

CCast* CCharacter::AsCast() { return nullptr; }

bool IgnoresSlowMotion(const CCharacter*) { return false; }

CharacterDefaultKeys DefaultCharacterKeys(int) { return {0, 0, 0}; }

namespace {

// A non-static member cannot fill a plain function pointer, so this adapter takes the owner as an
// argument, which must not be null.
bool RunTimeline(CCharacter* owner, const void* action_record, int frame, CCharacter* target) {
  return owner->RunActionTimeline(action_record, frame, target);
}

}  // namespace

const CharacterHooks* CharaCharacterHooks() {
  static const CharacterHooks hooks{&CCharacter::FromCast, &IgnoresSlowMotion, &RunTimeline};
  return &hooks;
}
