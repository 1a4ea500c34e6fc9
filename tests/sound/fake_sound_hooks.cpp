/*
 * Answers the questions the sound code asks through its hooks from one shared set of knobs, and
 * collects the captions it shows there. The hooks read the knobs at the moment of the call, so a
 * test can change them at any time. Reset must run first, since it is what registers the hooks.
 */
#include "sound/fake_sound_hooks.h"

#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "sound/sound_hooks.h"

// An empty type will do, as only its address is handed out.
class CameraManager {};

namespace {
FakeSoundServices g_fakes;
CameraManager g_camera_manager;

SoundHooks FakeHooks() {
  SoundHooks hooks;
  hooks.camera_manager = []() -> CameraManager* { return g_fakes.hasCamera ? &g_camera_manager : nullptr; };
  hooks.current_eye = [](CameraManager*, Float4* eye) {
    if (!g_fakes.hasCamera) return false;
    *eye = g_fakes.eye;
    return true;
  };
  hooks.lead_form_id = [](bool) { return g_fakes.leadForm; };
  hooks.partner_form_id = [](bool) { return g_fakes.partnerForm; };
  hooks.show_caption = [](int line, uint32_t key) { g_fakes.captions.emplace_back(line, key); };
  return hooks;
}
}  // namespace

FakeSoundServices& SoundFakes() { return g_fakes; }

void FakeSoundServices::Reset() {
  *this = FakeSoundServices{};
  SetSoundHooks(FakeHooks());
  ResetSessionState();
  // Empty tables, not a release: a flag table the test installed before
  // building its rig stays installed.
  static constexpr uint32_t kNoRows = 0;
  // A single zero word is a table with no rows.
  SetEventTable(&kNoRows, sizeof kNoRows);
  SetQuestTable(&kNoRows, sizeof kNoRows);
  SetQuestEventTable(&kNoRows, sizeof kNoRows);
}

void SetFakeParty(int size, int member0, bool member0_second_form) {
  SetPartySize(size);
  SetPartyMember(0, member0, member0_second_form);
  SetPartyMember(1, 1, false);
}
