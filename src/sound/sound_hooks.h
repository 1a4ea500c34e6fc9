#pragma once
// What the stage sounds and the voices ask of the subsystems above them:
// the cameras (whose eye the game listens from for the hearing checks) and
// the action stage (its player slots and the caption display). Their
// owners register answers at start-up; a null entry keeps the stand-in
// named with it.
#include <cstdint>

#include "system/vector_math.h"

class CameraManager;

struct SoundHooks {
  // The global camera manager, or null before the stage has one. Stand-in:
  // null, so the stage sounds skip their hearing checks.
  CameraManager* (*camera_manager)() = nullptr;
  // The eye of the camera the manager uses, into eye; false when it has no
  // camera. Stand-in: false.
  bool (*current_eye)(CameraManager* manager, Float4* eye) = nullptr;
  // The character id number (0..19) of the player slot that holds the lead
  // character, +10 when that slot shows its second form (with flag true,
  // ids above 7 are returned as they are); partner_form_id the same for the
  // other slot. Stand-in: the session's party stands for the slots (-1
  // with no party).
  int (*lead_form_id)(bool flag) = nullptr;
  int (*partner_form_id)(bool flag) = nullptr;
  // The stage display shows caption line `line` (0..27) of the character
  // whose voice-set key is key. Stand-in: nothing is shown.
  void (*show_caption)(int line, uint32_t key) = nullptr;
};
void SetSoundHooks(const SoundHooks& hooks);

// The calls the sound code makes, through the hooks or their stand-ins.
CameraManager* SoundCameraManager();
bool SoundCurrentEye(CameraManager* manager, Float4* eye);
int SoundLeadFormId(bool flag);
int SoundPartnerFormId(bool flag);
void SoundShowCaption(int line, uint32_t key);
