/*
 * Sends the sound code's questions to registered functions and, where an entry is null, answers
 * with no camera, no caption, or a form read from the session's party.
 */
#include "sound/sound_hooks.h"

#include "game/session_state.h"

namespace {

SoundHooks g_hooks;

// -1, a form no voice has, for a member the party does not hold.
int FormOfMember(int i) {
  if (i >= GetPartySize()) return -1;
  return GetPartyMemberId(i) + (IsPartyMemberSecondForm(i) ? 10 : 0);
}

}  // namespace

void SetSoundHooks(const SoundHooks& hooks) { g_hooks = hooks; }

CameraManager* SoundCameraManager() {
  return g_hooks.camera_manager != nullptr ? g_hooks.camera_manager() : nullptr;
}

bool SoundCurrentEye(CameraManager* manager, Float4* eye) {
  return g_hooks.current_eye != nullptr && g_hooks.current_eye(manager, eye);
}

int SoundLeadFormId(bool flag) {
  return g_hooks.lead_form_id != nullptr ? g_hooks.lead_form_id(flag) : FormOfMember(0);
}

int SoundPartnerFormId(bool flag) {
  if (g_hooks.partner_form_id != nullptr) return g_hooks.partner_form_id(flag);
  // A party of one answers with its first member for both forms.
  return FormOfMember(GetPartySize() >= 2 ? 1 : 0);
}

void SoundShowCaption(int line, uint32_t key) {
  if (g_hooks.show_caption != nullptr) g_hooks.show_caption(line, key);
}
