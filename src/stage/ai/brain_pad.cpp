/*
 * Each step turns this frame's pad state into requests on the bound character, through the handler
 * of the current mode. Normal control updates the repeat counts first, then tries combinations,
 * falls back to single buttons when none counted, feeds follow-up input and applies movement last.
 * The attack-button records and the held yaw persist between frames, so the order of these steps
 * decides what a press means. The struggle and move-only modes read the sticks their own way and
 * leave the attack records alone.
 */
#include "stage/ai/brain_pad.h"

#include <cmath>

#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "graphics/camera.h"
#include "sound/sound_front.h"
#include "sound/stage_sound.h"
#include "sound/voice/voice.h"
#include "system/frame_time.h"
#include "system/system_settings.h"

namespace {

// The fixed combinations of PadButtons bits.
constexpr PadButtons kSwitchFormCombo = 0x480;
// This bit is also one of the struggle directions below; the mode decides which reading applies.
constexpr PadButtons kSwitchOutButton = 0x10;
// Face buttons and directions that count as struggle presses.
constexpr PadButtons kStruggleFaceButtons = 0x100 | 0x200 | 0x400 | 0x800;
constexpr PadButtons kStruggleDirections = 0x4 | 0x8 | 0x10 | 0x20;
// Not an attack kind: Combinations calls StartSpecial for it instead of Attack.
constexpr int kSpecial = -1;

// The combinations tried while 0x10 is not held, in order: the first whose
// bits are all held decides; kSpecial starts the special.
struct Combination {
  PadButtons bits;
  int attack_kind;
};
// Order matters where held buttons satisfy two rows. Holding 0x1C0 contains both 0x140 and 0x180,
// and the special wins because its row comes first.
constexpr Combination kCombinations[] = {
    {0x840, 21}, {0x140, kSpecial}, {0x180, 17}, {0x880, 18}, {0x280, 19},
};

// The attack kinds of a single press, a repeat, a hold and a release: A,
// then B.
constexpr int kPressAttack[2] = {0, 1};
constexpr int kRepeatAttack[2] = {8, 9};
constexpr int kHoldAttack[2] = {10, 11};
constexpr int kReleaseAttack[2] = {12, 13};
constexpr int kSpecialAttack = 22;

// Extra held buttons do not spoil a match: held 0x940 contains 0x840.
bool AllHeld(PadButtons held, PadButtons bits) { return (held & bits) == bits; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// An axis under the rest threshold counts as centred.
float Thresholded(float v) { return std::fabs(v) < CBrainPad::kStickRest ? 0.0f : v; }

}  // namespace

CBrainPad::CBrainPad() { Reset(); }

// Also gives the members their first values, as the constructor does nothing else.
void CBrainPad::Reset() {
  CBrainBase::Reset();
  pCameraManager = nullptr;
  iMode = kModeNormal;
  fFrameTime = 0.0f;
  fHeldYaw = 0.0f;
  bYawHeld = 0;
  iActionSerial = 0;
  for (AttackButton& b : buttons) b = AttackButton{0.0f, 0, 0};
  // A zero vector has a dot product of 0 with any push, below kStruggleTurn, so the first struggle
  // push counts even if the stick was not seen at rest.
  for (Float4& v : vStickRest) v = Float4{0.0f, 0.0f, 0.0f, 0.0f};
  fStickMinX = -1.0f;
  fStickMaxX = 1.0f;
  fStickMinY = -1.0f;
  fStickMaxY = 1.0f;
}

void CBrainPad::Update(float dt) {
  if (pCharacter == nullptr) return;
  fFrameTime = dt;
  switch (iMode) {
    case kModeNormal:
    case kModeStickVector:
      ControlNormal();
      break;
    case kModeStruggle:
      ControlStruggle();
      break;
    case kModeMoveOnly:
      ControlMoveOnly();
      break;
    case kModeNone:
      ControlNone();
      break;
    default:
      break;
  }
}

// ------------------------------------------------------------ movement

float CBrainPad::CameraYaw(int* kind, bool* overridden) const {
  *kind = 0;
  *overridden = false;
  // Both points stay at the origin without a camera, and atan2(0, 0) then yields yaw 0.
  Float4 eye{0.0f, 0.0f, 0.0f, 0.0f};
  Float4 target{0.0f, 0.0f, 0.0f, 0.0f};
  if (pCameraManager != nullptr) {
    CCamera* camera = GetCharaCameraServices().current_camera(pCameraManager, kind, overridden);
    if (camera != nullptr) {
      camera->GetEye(&eye);
      camera->GetTarget(&target);
    }
  }
  // Height is ignored. Yaw 0 looks along +z and a quarter turn along +x, matching the sin/cos
  // order in FormMoveVector.
  return std::atan2(target.x - eye.x, target.z - eye.z);
}

bool CBrainPad::ReadMoveVector(Float4* out, bool camera_kinds, bool stick_vector) {
  Float4 stick{0.0f, 0.0f, 0.0f, 0.0f};
  GetPadStick(&stick, 0, kStickDeadZone);
  return FormMoveVector(stick.x, stick.y, camera_kinds, stick_vector, out);
}

bool CBrainPad::FormMoveVector(float x, float y, bool camera_kinds, bool stick_vector, Float4* out) {
  // Each axis is cut separately, so a nearly straight push snaps to the axis: (0.9, 0.2) becomes
  // (0.9, 0).
  x = Thresholded(x);
  y = Thresholded(y);
  if (x == 0.0f && y == 0.0f) {
    bYawHeld = 0;
    return false;
  }
  // Returns before the camera is consulted, so the held yaw is neither taken nor changed here.
  if (stick_vector) {
    *out = Float4{x, y, 0.0f, 0.0f};
    return true;
  }
  int kind = 0;
  bool overridden = false;
  const float yaw = CameraYaw(&kind, &overridden);
  // The back camera (unless a fixed camera overrides it) and the lock-on
  // camera turn with the character, so movement follows them; other
  // cameras keep the yaw the stick started with.
  const bool follows = camera_kinds && ((kind == 0 && !overridden) || kind == 2);
  if (bYawHeld == 0 || follows) fHeldYaw = yaw;
  bYawHeld = 1;
  // Stick y of -1 adds atan2(0, 1) = 0 and moves along the camera's view; x of 1 turns a quarter
  // the other way from x of -1. The result has unit length, so how far the stick is pushed does
  // not reach Move.
  const float a = fHeldYaw + std::atan2(-x, -y);
  *out = Float4{std::sin(a), 0.0f, std::cos(a), 0.0f};
  return true;
}

// ------------------------------------------------------- normal control

void CBrainPad::CountRepeats(PadButtons pressed, PadButtons released) {
  // A changed serial means the character began another action. A running series keeps one press (3
  // becomes 1) while a lone press is forgotten (1 becomes 0), and holding counts again. This
  // precedes the press test so that a press in the same frame builds on the reduced count.
  if (pCharacter->iActionSerial != iActionSerial) {
    iActionSerial = pCharacter->iActionSerial;
    for (AttackButton& b : buttons) {
      b.iPressCount = b.iPressCount > 1 ? 1 : 0;
      b.bHoldLatch = 1;
    }
  }
  const int masks[2] = {GetPadButtonMask(kButtonA), GetPadButtonMask(kButtonB)};
  for (int i = 0; i < 2; ++i) {
    AttackButton& b = buttons[i];
    const auto mask = static_cast<PadButtons>(masks[i]);
    if ((pressed & mask) != 0) {
      // With the window at 12, a press 10 units after the last one raises the count, while one
      // after 13 starts again at 1.
      b.iPressCount = b.fPressTimer <= kRepeatWindow ? b.iPressCount + 1 : 1;
      b.fPressTimer = 0.0f;
    } else if ((released & mask) != 0) {
      // Letting go disarms the hold attack and the follow-up input until the next action starts,
      // even if the button is pressed again before then.
      b.bHoldLatch = 0;
    }
  }
}

int CBrainPad::RepeatThreshold() const {
  // The division truncates: a lead of 12 needs 3 presses, 10 needs 2, and one below 4 gives 0,
  // which any press meets.
  const float window = pCharacter->GetCancelLead();
  return window > 0.0f ? static_cast<int>(window / 4.0f) : kDefaultRepeatThreshold;
}

void CBrainPad::Lock(PadButtons released) {
  const auto lock = static_cast<PadButtons>(GetPadButtonMask(kLockButton));
  // Acts on release because the length of the hold decides between the two uses of the button.
  if (pCameraManager == nullptr || (released & lock) == 0) return;
  const CharaCameraServices& cameras = GetCharaCameraServices();
  // A short press without a target leaves the camera alone. With one, the character turns to it
  // and the camera is recentred as well.
  if (GetPadHoldFrames(lock) < kShortLockFrames) {
    CCharacter* target = cameras.find_lock_on_target(pCameraManager);
    if (target == nullptr) return;
    pCharacter->FaceCharacter(target);
  }
  cameras.request_back_recentre(pCameraManager);
}

void CBrainPad::PlayRefusedCue() {
  const int bank = FindSoundBank(GetSystemSoundBank());
  // The cue id packs the low 12 bits of the bank above the 16-bit cue number: bank 3 with cue 24
  // gives 0x30018.
  PlaySoundAt(static_cast<CueId>(((bank & 0xfff) << 16) | kRefusedCue), 0, nullptr, nullptr);
}

bool CBrainPad::Combinations(PadButtons pressed, PadButtons held) {
  CCharacter* c = pCharacter;
  // A combination counts in the frame one of its bits is newly pressed while all are held, so
  // keeping it held does not repeat it. A refused one still counts: it plays the cue and keeps
  // SingleButtons from reading the same press as a plain attack.
  bool counted = false;
  bool accepted = true;
  if (AllHeld(held, kSwitchFormCombo) && (pressed & kSwitchFormCombo) != 0) {
    counted = true;
    accepted = c->RequestSwitch1();
  } else if ((held & kSwitchOutButton) != 0) {
    if ((pressed & kSwitchOutButton) != 0) {
      counted = true;
      accepted = c->RequestSwitch2();
    }
  } else {
    for (const Combination& k : kCombinations) {
      if (!AllHeld(held, k.bits)) continue;
      if ((pressed & k.bits) != 0) {
        counted = true;
        accepted = k.attack_kind == kSpecial ? c->StartSpecial() : c->Attack(k.attack_kind);
      }
      // The first fully held row ends the search even when nothing in it was just pressed, so
      // later rows cannot fire while it stays held.
      break;
    }
  }
  if (counted && !accepted) PlayRefusedCue();
  return counted;
}

void CBrainPad::SingleButtons(PadButtons pressed, PadButtons held, PadButtons released, int threshold) {
  CCharacter* c = pCharacter;
  const PadButtons masks[2] = {static_cast<PadButtons>(GetPadButtonMask(kButtonA)),
                               static_cast<PadButtons>(GetPadButtonMask(kButtonB))};
  if ((pressed & static_cast<PadButtons>(GetPadButtonMask(kDashButton))) != 0) {
    // The dash is the character's jump request: a dash on the ground, an
    // air dash or the quick jump.
    c->Jump();
    // A dash press uses up the frame, accepted or not, so an attack button pressed with it is
    // ignored.
    return;
  }
  for (int i = 0; i < 2; ++i) {
    if ((pressed & masks[i]) == 0) continue;
    int kind = kPressAttack[i];
    // Falls back to the plain press attack when the character has no repeat attack for this
    // button.
    if (buttons[i].iPressCount >= threshold && c->HasAttack(kRepeatAttack[i])) kind = kRepeatAttack[i];
    c->Attack(kind);
    return;
  }
  if ((pressed & static_cast<PadButtons>(GetPadButtonMask(kSpecialButton))) != 0) {
    c->Attack(kSpecialAttack);
    return;
  }
  for (int i = 0; i < 2; ++i) {
    // Unlike a press, a refused hold attack does not end the search: the other button and then the
    // releases still get their turn.
    if ((held & masks[i]) != 0 && buttons[i].bHoldLatch != 0 && c->Attack(kHoldAttack[i])) return;
  }
  for (int i = 0; i < 2; ++i) {
    if ((released & masks[i]) != 0 && c->bChargeFired[i] != 0 && c->Attack(kReleaseAttack[i])) return;
  }
}

void CBrainPad::ControlNormal() {
  CCharacter* c = pCharacter;
  const PadButtons pressed = GetPadPressed();
  const PadButtons held = GetPadHeld();
  const PadButtons released = GetPadReleased();
  Float4 move{0.0f, 0.0f, 0.0f, 0.0f};
  const bool moving = ReadMoveVector(&move, true, iMode == kModeStickVector);

  CountRepeats(pressed, released);
  const int threshold = RepeatThreshold();
  // Aged after CountRepeats, so a press is compared with the time before this frame. The global
  // frame time is used, not the dt given to Update.
  for (AttackButton& b : buttons) b.fPressTimer += ::GetFrameTime();

  Lock(released);
  if (!Combinations(pressed, held)) SingleButtons(pressed, held, released, threshold);

  // Holding an attack button feeds the running attack's follow-up input.
  const int masks[2] = {GetPadButtonMask(kButtonA), GetPadButtonMask(kButtonB)};
  // Runs after a combination or dash too, independent of which attack was requested above.
  for (int i = 0; i < 2; ++i) {
    if ((held & static_cast<PadButtons>(masks[i])) != 0 && buttons[i].bHoldLatch != 0) c->HoldAttack(i);
  }
  if (moving) c->Move(move);
}

// ----------------------------------------------------- the other modes

void CBrainPad::ControlStruggle() {
  CCharacter* c = pCharacter;
  // Pushing a stick in a new direction is a press; from rest any push is
  // new, since the rest direction is orthogonal to every stick vector.
  const int sticks[2] = {1, 0};
  // Each stick and each button group can add its own struggle press, up to four in one frame.
  for (int i = 0; i < 2; ++i) {
    Float4 v{0.0f, 0.0f, 0.0f, 0.0f};
    if (!GetPadStick(&v, sticks[i], kStickDeadZone)) {
      vStickRest[i] = Float4{0.0f, 0.0f, 1.0f, 0.0f};
      continue;
    }
    v.z = 0.0f;
    v.w = 0.0f;
    const Float4& r = vStickRest[i];
    // For two full-length pushes 0.9 means a turn of about 26 degrees. The reference is the push
    // of the previous frame, since it is replaced below whether or not this one counted.
    if (r.x * v.x + r.y * v.y + r.z * v.z + r.w * v.w < kStruggleTurn) c->Struggle();
    vStickRest[i] = v;
  }
  const PadButtons pressed = GetPadPressed();
  if ((pressed & kStruggleFaceButtons) != 0) c->Struggle();
  if ((pressed & kStruggleDirections) != 0) c->Struggle();
}

void CBrainPad::ControlMoveOnly() {
  Float4 stick{0.0f, 0.0f, 0.0f, 0.0f};
  if (GetPadStick(&stick, 0, kStickDeadZone)) {
    // Limiting comes before the rest test, so an axis whose range is narrowed to 0 cannot cause
    // movement.
    stick.x = Clamp(stick.x, fStickMinX, fStickMaxX);
    stick.y = Clamp(stick.y, fStickMinY, fStickMaxY);
  }
  // Leaves the held yaw as it is; a stick that passes here but is under kStickRest on both axes
  // releases it in FormMoveVector.
  if (std::fabs(stick.x) <= kMoveOnlyRest && std::fabs(stick.y) <= kMoveOnlyRest) return;
  Float4 move{0.0f, 0.0f, 0.0f, 0.0f};
  // Without camera kinds the yaw taken at the start of the push stays in use until the stick is
  // released.
  if (FormMoveVector(stick.x, stick.y, false, false, &move)) pCharacter->Move(move);
}
