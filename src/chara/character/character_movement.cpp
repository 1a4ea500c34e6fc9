// The movement phase: the running action turned into this frame's
// displacement (walk and run from the move speed, root motion for the
// rest, the steering of attacks), blended from last frame's with separate
// speed-up and slow-down rates; and the current motion's timeline events
// that change the motion speed, shake or bend the camera, switch the
// facial pattern, blur the screen and fade the character.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cast/attack/attack_codes.h"
#include "cast/cast_ctrl.h"
#include "chara/camera_services.h"
#include "chara/chara_helpers.h"
#include "chara/character/character.h"
#include "chara/character/character_attacks.h"
#include "chara/data/action_ids.h"
#include "chara/data/chara_data.h"
#include "chara/facial_controller.h"
#include "graphics/screen/blur.h"
#include "system/frame_time.h"

namespace {

using namespace chara_actions;

constexpr float kTimeEpsilon = 0.0001f;
// A negative timeline frame: never reached.
constexpr float kNeverFrame = 16777216.0f;

// Timeline arrays of the movement events.
constexpr int kSpeedChanges = 7;
constexpr int kCameraShakes = 10;
constexpr int kCameraRequests = 12;
constexpr int kFacialPatterns = 13;
constexpr int kBlurs = 14;
constexpr int kFades = 16;

// Attack-data pairs of the movement.
constexpr int kSpeedEntryPair = 10;
constexpr int kModifierEventPair = 11;

// The timed event kind that keeps the action's own blend rates.
constexpr int kKeepRatesEvent = 10;
constexpr int kMotionEntrySpeedWord = 11;

constexpr float kSteerBlend = 0.2f;
constexpr float kSteerDecay = 0.95f;
constexpr float kRunStopDecelDivisor = 1.8f;
constexpr float kShakeBase = 20.0f;
constexpr float kShakeTime = 8.0f;
constexpr float kShortestFade = 2.0f;
constexpr int kBlurPasses = 3;

float TimelineFrame(int32_t stored) { return stored < 0 ? kNeverFrame : 2.0f * static_cast<float>(stored); }

Float4 Scaled(const Float4& v, float s) { return {v.x * s, v.y * s, v.z * s, 0.0f}; }

float Squared(const Float4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// v turned by the rotation angles (row vector times the rotation matrix).
Float4 Turned(const Float4& v, const Float4& angles) {
  Matrix44 turn;
  MakeRotationMatrix(&turn, &angles);
  return {v.x * turn.r[0].x + v.y * turn.r[1].x + v.z * turn.r[2].x,
          v.x * turn.r[0].y + v.y * turn.r[1].y + v.z * turn.r[2].y,
          v.x * turn.r[0].z + v.y * turn.r[1].z + v.z * turn.r[2].z, 0.0f};
}

}  // namespace

float CCharacter::CurrentEntrySpeed() const {
  if (pCurMotion == nullptr) return 1.0f;
  float speed;
  std::memcpy(&speed, &vCurMotionEntry[kMotionEntrySpeedWord], sizeof speed);
  return speed;
}

void CCharacter::UpdateMovement() {  // 158
  const float t = fStepTime;
  if (t <= kTimeEpsilon) return;
  Float4 wanted{};
  Float4 steer{};
  float accel = fAccelRate;
  float decel = fDecelRate;
  bool scaled = false;
  const float s = GetMoveSpeed();

  // 1. What the action wants, in the character's own frame.
  const auto root_motion = [&] {
    wanted = {vBodyPosition.x - vRootPrev.x, vBodyPosition.y - vRootPrev.y, vBodyPosition.z - vRootPrev.z,
              0.0f};
    vRootPrev = vBodyPosition;
  };
  switch (iAction) {
    case kWalk:
      switch (iActionStep) {
        case 0:
          wanted.z = s;
          break;
        case 1:
          wanted.x = -s / 3.0f;
          break;
        case 2:
          wanted.z = -s / 3.0f;
          break;
        case 3:
          wanted.x = s / 3.0f;
          break;
        default:
          break;
      }
      scaled = true;
      break;
    case kRun:
      if (iActionStep == 0) wanted.z = s * fRunRamp;
      if (iActionStep == 1) wanted.z = s;
      if (iActionStep == 2) decel /= kRunStopDecelDivisor;
      scaled = true;
      break;
    case kAttack: {
      root_motion();
      float window = 0.0f;
      if (GetWindowValue(&window)) {
        vSteerVelocity = Scaled(vWorldWanted, GetScaledFrameTime());
        if (Squared(vMoveInput) > 0.0f) {
          Float4 input = vMoveInput;
          input.w = 0.0f;
          NormalizeVector3(&input, &input);
          const Float4 aim = Scaled(input, s * window);
          steer = {vSteerVelocity.x + (aim.x - vSteerVelocity.x) * kSteerBlend,
                   vSteerVelocity.y + (aim.y - vSteerVelocity.y) * kSteerBlend,
                   vSteerVelocity.z + (aim.z - vSteerVelocity.z) * kSteerBlend, 0.0f};
        }
      } else {
        vSteerVelocity = Scaled(vSteerVelocity, kSteerDecay);
        steer = vSteerVelocity;
      }
      break;
    }
    default:
      root_motion();
      break;
  }

  // 2. Into the world.
  Float4 world = Turned(wanted, rotation_);
  world = {world.x + steer.x, world.y + steer.y, world.z + steer.z, 0.0f};
  vWorldWanted = world;
  if (scaled) world = Scaled(world, t);
  vStepMove = {vStepMove.x + world.x, vStepMove.y + world.y, vStepMove.z + world.z, 0.0f};

  // 3. The take-off already has the air's feel.
  if (IsInAction(kJump, 0)) {
    accel = 0.325f;
    decel = 0.0375f;
  }

  // 4.
  const float rate = GetTimedSpeedRate();
  if (std::fabs(rate - 1.0f) >= kTimeEpsilon) vStepMove = Scaled(vStepMove, rate);

  // 5. The first movement after a walk lands on the new action's own
  // displacement when that is slower, and keeps the walk's when it is
  // faster. Only that first frame: a rate of 0 kept any longer would hold
  // the next action at the walk's displacement for good.
  if (iAction != kWalk && iPrevAction == kWalk && iMovedAction_ == kWalk) {
    accel = 0.0f;
    decel = 1.0f;
  }
  iMovedAction_ = iAction;

  // 6.
  if (!FindTimedEvent(kKeepRatesEvent, nullptr, nullptr, true, 0, false, 0, false) && iAction == kAttack) {
    if (iMode == kGround) {
      accel = 0.325f;
      decel = 0.175f;
    } else if (Squared(vStepMove) > kTimeEpsilon) {
      accel = 0.25f;
      decel = 0.1f;
    }
  }
  vPrevStepMove.y = vStepMove.y;
  const float blend = Squared(vStepMove) < Squared(vPrevStepMove) ? decel : accel;
  vStepMove = {vPrevStepMove.x + (vStepMove.x - vPrevStepMove.x) * blend,
               vPrevStepMove.y + (vStepMove.y - vPrevStepMove.y) * blend,
               vPrevStepMove.z + (vStepMove.z - vPrevStepMove.z) * blend, 0.0f};

  // 7.
  vPrevStepMove = {vStepMove.x, 0.0f, vStepMove.z, 0.0f};

  // 8.
  if (scaled) vStepMove = Scaled(vStepMove, GetMotionRate(iAction));

  // 9 .. 15.
  RunMotionSpeedEvents();
  if (iAction == kAttack && pActionData != nullptr) RunAttackSpeedEntries();
  RunTimelineViewEvents();

  // 16.
  vStepMove = Scaled(vStepMove, GetSpeedRate());
}

void CCharacter::ApplySpeedWindow(float start, float end, float speed) {
  if (IsFramePassed(fPrevMotionFrame, fMotionFrame, end + 1.0f)) {
    fMotionSpeed = CurrentEntrySpeed();
  } else if (IsFramePassed(start, end, fMotionFrame)) {
    fMotionSpeed = speed;
  }
}

void CCharacter::RunMotionSpeedEvents() {
  if (pCurTimeline == nullptr || pCurTimeline->iPresent == 0) return;
  const CountedRef& changes = pCurTimeline->arrays[kSpeedChanges];
  for (int32_t i = 0; i < changes.count; ++i) {
    const void* entry = GetArrayRecord(changes, kTimelineRecordBytes[kSpeedChanges], i);
    if (entry == nullptr) break;
    ApplySpeedWindow(TimelineFrame(RecordWord(entry, 2)), TimelineFrame(RecordWord(entry, 3)),
                     RecordFloat(entry, 1));
  }
}

void CCharacter::RunAttackSpeedEntries() {
  const CountedRef& speeds = pActionData->arrays[kSpeedEntryPair];
  for (int32_t i = 0; i < speeds.count; ++i) {
    const void* entry = GetArrayRecord(speeds, kAttackPairBytes[kSpeedEntryPair], i);
    if (entry == nullptr) break;
    if (!AttackEntryHolds(entry)) continue;
    ApplySpeedWindow(TimelineFrame(RecordWord(entry, 4)), TimelineFrame(RecordWord(entry, 5)),
                     RecordFloat(entry, 3));
  }
  const CountedRef& events = pActionData->arrays[kModifierEventPair];
  for (int32_t i = 0; i < events.count; ++i) {
    const void* entry = GetArrayRecord(events, kAttackPairBytes[kModifierEventPair], i);
    if (entry == nullptr) break;
    if (!AttackEntryHolds(entry)) continue;
    if (!IsFramePassed(fPrevMotionFrame, fMotionFrame, TimelineFrame(RecordWord(entry, 3)))) continue;
    // Another character or nobody: not this character's to apply.
    if (RecordWord(entry, 5) == 0) AddModifier(static_cast<uint32_t>(RecordWord(entry, 4)));
  }
}

void CCharacter::RunTimelineViewEvents() {
  const TimelineRecord* timeline = pCurTimeline;
  if (timeline == nullptr || timeline->iPresent == 0) return;
  const float a = fPrevMotionFrame;
  const float b = fMotionFrame;
  const auto each = [timeline](int array, auto&& visit) {
    const CountedRef& entries = timeline->arrays[array];
    for (int32_t i = 0; i < entries.count; ++i) {
      const void* entry = GetArrayRecord(entries, kTimelineRecordBytes[array], i);
      if (entry == nullptr) break;
      visit(entry);
    }
  };
  const CharaCameraServices& cameras = GetCharaCameraServices();
  const bool focus = IsCameraFocus();

  // 11. Shakes.
  if (pCamera != nullptr) {
    each(kCameraShakes, [&](const void* e) {
      if (!TestGatesB(timeline, RecordWord(e, 0))) return;
      if (RecordWord(e, 3) != 0 && !focus) return;
      if (!IsFramePassed(a, b, TimelineFrame(RecordWord(e, 1)))) return;
      cameras.shake(pCamera, ConvertRankCode(RecordWord(e, 2), kShakeBase), kShakeTime, focus, &position_);
    });
  }

  // 12. Facial patterns.
  if (FacialController* facial = GetFacialController()) {
    each(kFacialPatterns, [&](const void* e) {
      if (!TestGatesB(timeline, RecordWord(e, 0))) return;
      if (IsFramePassed(a, b, TimelineFrame(RecordWord(e, 2))))
        facial->SelectById(RecordWord(e, 1), RecordWord(e, 3) != 0);
    });
  }

  // 13. Blurs: a white tint, three passes, the screen captured once.
  each(kBlurs, [&](const void* e) {
    const float start = TimelineFrame(RecordWord(e, 1));
    const float end = 2.0f * static_cast<float>(RecordWord(e, 2));
    if (!IsFramePassed(a, b, start)) return;
    CBlur* blur = GetBlur();
    if (blur == nullptr) return;
    const Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
    blur->SetColour(&white);
    if (end - start > 0.0f)
      blur->Start(end - start, RecordFloat(e, 3), RecordFloat(e, 4), 1.0f, kBlurPasses, false);
  });

  // 14. Fades: at least two units long.
  each(kFades, [&](const void* e) {
    if (!IsFramePassed(a, b, TimelineFrame(RecordWord(e, 2)))) return;
    float length = 2.0f * static_cast<float>(RecordWord(e, 3)) - b;
    if (length < kShortestFade) length = kShortestFade;
    if (RecordWord(e, 1) == 0) {
      StartFadeFromOne(length, 0.0f);
    } else {
      StartFadeFromZero(length, 0.0f);
    }
  });

  // 15. Eye and target requests over the window's part of this step.
  if (pCamera != nullptr && focus) {
    each(kCameraRequests, [&](const void* e) {
      if (!TestGatesB(timeline, RecordWord(e, 0))) return;
      const float start = TimelineFrame(RecordWord(e, 1));
      const float end = TimelineFrame(RecordWord(e, 2));
      if (!IntervalOverlap(start, end, a, b, nullptr)) return;
      const Float4 v{RecordFloat(e, 4), RecordFloat(e, 5), RecordFloat(e, 6), 0.0f};
      const int32_t rate_a = RecordWord(e, 7);
      const int32_t rate_b = RecordWord(e, 8);
      switch (RecordWord(e, 3)) {
        case 0:
          cameras.override_eye(pCamera, v, rate_a, rate_b);
          break;
        case 1:
          cameras.freeze_eye(pCamera);
          break;
        case 2:
          cameras.override_target(pCamera, v, rate_a, rate_b);
          break;
        case 3:
          cameras.freeze_target(pCamera, rate_b);
          break;
        default:
          break;
      }
    });
  }
}
