// The events' links and the handlers their triggers and end links run.
#include <cstdint>
#include <cstring>

#include "cast/effect_request.h"
#include "chara/character/character.h"
#include "effect/fx3_ctrl.h"
#include "game/progress/flag_store.h"
#include "input/input_pad.h"
#include "sound/sound_front.h"
#include "stage/ai/enemy_manager.h"
#include "stage/ai/enemy_scene_ctrl.h"
#include "stage/events/event_ctrl.h"
#include "stage/events/event_party.h"
#include "stage/items/item_ctrl.h"
#include "stage/party/player_manager.h"
#include "system/frame_time.h"
#include "system/name_hash.h"

namespace {

// Decides whether an event's links hold and carries out what its trigger or end does.
// EvaluateTrigger joins the answers of CheckLink and the frame pass hands the holding events to
// RunTrigger; CheckEndLink tells when RunEnd is due. The handlers share the event flags and the
// special slots: a flag marks that something is active, the slot names the event behind it.
// Questions about the party go through g_party, where a null hook falls back to PlayerManager.
EventPartyHooks g_party;

// The statuses an AreaState event applies, by its parameter A.
const char* const kStatusNames[10] = {"MUTEKI",  "EXPUP", "ATKUP",   "ATKDOWN",     "DEFUP",
                                      "DEFDOWN", "SPDUP", "SPDDOWN", "KAIFUKU_PER", ""};

bool FlagNamed(const char* name) { return IsFlagSet(name); }

// A button of the mask pressed this frame: the decide cue plays.
bool Pressed(int32_t mask) {
  // One button of the mask is enough, and a mask of 0 never passes. Each successful check asks for
  // the cue, so testing a link is not free of side effects.
  if ((GetPadPressed() & static_cast<PadButtons>(mask)) == 0) return false;
  PlaySeDecidePlain();
  return true;
}

}  // namespace

// The hooks are copied, so the caller's record need not outlive the call. Hooks left null keep the
// PlayerManager answer one by one.
void SetEventPartyHooks(const EventPartyHooks* hooks) {
  g_party = hooks != nullptr ? *hooks : EventPartyHooks{};
}

CCharacter* EventLead() {
  return g_party.lead != nullptr ? g_party.lead() : PlayerManager::GetLeadCharacterBase();
}

// Without a lead the answer is null and out is left untouched, so callers must use the returned
// pointer, not their buffer. Otherwise the pointer is out itself.
const Float4* EventLeadPosition(Float4* out) {
  CCharacter* lead = EventLead();
  if (lead == nullptr) return nullptr;
  *out = lead->PositionRef();
  return out;
}

int EventGetPadMode() {
  return g_party.get_pad_mode != nullptr ? g_party.get_pad_mode() : PlayerManager::GetPadBrainMode();
}

void EventSetPadMode(int mode) {
  if (g_party.set_pad_mode != nullptr) {
    g_party.set_pad_mode(mode);
  } else {
    PlayerManager::SetPadBrainMode(mode);
  }
}

int EventGrantFullGauge() {
  return g_party.grant_full_gauge != nullptr ? g_party.grant_full_gauge() : PlayerManager::GrantFullGauge();
}

bool EventPartyDown() {
  return g_party.both_down != nullptr ? g_party.both_down() : PlayerManager::CheckBothSlots();
}

// Kinds that ask the enemy manager or the enemy groups answer 0 when that service is null. point
// is null when there is no lead.
int CEventCtrl::CheckLink(const EventLink& link, const Float4* point) {
  EnemyManager* enemies = services_.enemies;
  const CEnemySceneCtrl* groups = services_.enemy_scene;
  const bool in_area = IsPointInEventArea(point, link.corners);
  switch (link.kind) {
    case 0:
      return in_area ? 1 : 0;
    case 1:
      return PointInAreas(link.value, point) ? 1 : 0;
    case 2:
      return enemies != nullptr && enemies->GetDefeatCount() >= link.value ? 1 : 0;
    case 3:
      return groups != nullptr && groups->IsKindDown(link.value) ? 1 : 0;
    case 4:
      return groups != nullptr && groups->IsNumberDown(link.value) ? 1 : 0;
    case 5:
    case 15:
      return FlagNamed(link.flag_name) ? 1 : 0;
    case 6:
      return 1;
    case 7:
      // The area is tested before the button, so a press outside it plays no cue.
      if (!in_area) return 0;
      return Pressed(link.button_mask) ? 1 : -1;
    case 8:
      if (!PointInAreas(link.value, point)) return 0;
      return Pressed(link.button_mask) ? 1 : -1;
    case 9:
      return Pressed(link.button_mask) ? 1 : -1;
    case 10:
      // Slot 5 counts only while flag 6 is set; the event it holds must carry the link's number.
      return IsFlagSet(kEventFlagSpecial6) && slots_[5] != nullptr &&
                     slots_[5]->params[CEvent::kParamNumber] == link.value
                 ? 1
                 : 0;
    case 12:
      return groups != nullptr && groups->IsKindAlive(link.value) ? 1 : 0;
    case 13:
      return groups != nullptr && groups->IsNumberAlive(link.value) ? 1 : 0;
    case 14:
      return EventPartyDown() ? 1 : 0;
    case 16:
      return FlagNamed(link.flag_name) ? 0 : 1;
    case 17:
      return in_area && FlagNamed(link.flag_name) ? 1 : 0;
    case 18:
      return in_area && !FlagNamed(link.flag_name) ? 1 : 0;
    default:  // 11 and kinds above 18: never
      return 0;
  }
}

int CEventCtrl::CheckEndLink(EventEndLink& end_link, const Float4* point) {
  const EnemyManager* enemies = services_.enemies;
  const CEnemySceneCtrl* groups = services_.enemy_scene;
  switch (end_link.kind) {
    case 0:
      // Time is added at each check and never reset here; the triggers zero it. With value 3 and a
      // target rate of 60 the limit is 180, reached after 180 checks that add 1.0 each.
      end_link.elapsed += GetFrameFactor();
      // In 64 bits: any i32 of seconds times the frame rate fits.
      return end_link.elapsed >=
                     static_cast<float>(static_cast<int64_t>(end_link.value) * GetTargetFrameRate())
                 ? 1
                 : 0;
    case 1:
      return PointInAreas(end_link.value, point) ? 1 : 0;
    case 2:
      return enemies != nullptr && enemies->GetDefeatCount() >= end_link.value ? 1 : 0;
    case 3:
      return groups != nullptr && groups->IsKindDown(end_link.value) ? 1 : 0;
    case 4:
      return groups != nullptr && groups->IsNumberDown(end_link.value) ? 1 : 0;
    case 5:
    case 6:
      return FlagNamed(end_link.flag_name) ? 1 : 0;
    case 7:
      return FlagNamed(end_link.flag_name) ? 0 : 1;
    case 8:
      return groups != nullptr && groups->IsKindAlive(end_link.value) ? 1 : 0;
    case 9:
      return groups != nullptr && groups->IsNumberAlive(end_link.value) ? 1 : 0;
    default:
      return 0;
  }
}

// Only an answer of 1 counts as holding, so the -1 of an unpressed button is the same as 0 here.
// With A at 1 and B at -1, combine mode 0 gives -1 and another mode gives 1.
int CEventCtrl::EvaluateTrigger(CEvent* event, const Float4* point) {
  // Bit 0 is rebuilt at each call; the other status bits are kept.
  event->status_bits &= ~1;
  const bool a = CheckLink(event->link_a, point) == 1;
  bool holds = a;
  if (event->link_b.kind != -1) {
    const bool b = CheckLink(event->link_b, point) == 1;
    holds = event->link_b.combine_mode == 0 ? a && b : a || b;
  }
  if (holds) event->status_bits |= 1;
  return (event->status_bits & 1) != 0 ? 1 : -1;
}

void CEventCtrl::ApplyState(CEvent* event) {
  const int32_t status = event->params[CEvent::kParamA];
  // While flag 8 is set a second state area changes nothing, so statuses do not stack.
  if (IsFlagSet(kEventFlagState) || status < 0) return;
  SetFlag(kEventFlagState);
  slots_[6] = event;
  // The upper bound protects the ten-entry name table. A larger status still takes the flag, the
  // slot and the marker, but adds no modifier.
  if (CCharacter* lead = EventLead(); lead != nullptr && status < 10)
    lead->AddModifier(HashName(kStatusNames[status]));
  if (event->effect_slot < 0) PlayMarker(event);
  event->end_link.elapsed = 0.0f;
}

// Called in every pass in which the event's links hold, so each kind needs its own guard against
// repeating: consumed, busy, an event flag or a latch.
void CEventCtrl::RunTrigger(CEvent* event, const Float4*) {
  const int32_t a = event->params[CEvent::kParamA];
  switch (event->Kind()) {
    case kEventEffect: {
      if (a < 0) return;
      EffectPlayRequest request;
      request.Reset();
      request.effect_id = a;
      request.position = event->PositionRef();
      request.rotation = event->RotationRef();
      request.scale = event->ScaleRef();
      // A non-zero parameter B ties the effect to the lead's bone; without a lead it plays at the
      // event's own transform.
      if (event->params[CEvent::kParamB] != 0) {
        if (CCharacter* lead = EventLead()) {
          request.owner = lead;
          request.model_entry = lead->GetBodyModelIndex();
          request.bone = lead->FindBone(request.model_entry, "ido");
        }
      }
      const int slot = PlayInRange(110, 117, request);
      // Nothing has been marked yet, so an event that got no handle tries again in the next pass
      // where its links hold.
      if (slot < 0) return;
      event->effect_slot = slot;
      // The end pass also advances the timers of idle events, so elapsed must restart here or the
      // effect could end at once.
      event->end_link.elapsed = 0.0f;
      event->consumed = 1;
      event->effect_running = 1;
      return;
    }
    case kEventAreaEscape:
      if (services_.enemies != nullptr) services_.enemies->EscapeGroup(a);
      return;
    case kEventAreaTutorial:
      // If two tutorial areas hold in one pass, the first in load order takes slot 0 and the
      // second returns unconsumed.
      if (IsFlagSet(kEventFlagTutorial) || a < 0) return;
      SetFlag(kEventFlagTutorial);
      slots_[0] = event;
      event->consumed = 1;
      return;
    case kEventAreaItem:
      if (services_.items == nullptr) return;
      services_.items->Spawn(a, event->PositionRef(), false, false, false, false, nullptr, 1);
      event->consumed = 1;
      return;
    case kEventAreaAdv:
    case kEventAreaDock:
      if (IsFlagSet(kEventFlagStory) || IsFlagSet(kEventFlagSpecial6) || IsFlagSet(kEventFlagSpecial7))
        return;
      // An Adv event is skipped when the flag of its own name is already set; Dock has no such
      // test.
      if (event->Kind() == kEventAreaAdv && FlagNamed(event->adv_name)) return;
      SetFlag(kEventFlagStory);
      slots_[1] = event;
      event->end_link.elapsed = 0.0f;
      // A busy event is left out of the trigger pass, and RunEnd does not clear the mark.
      event->busy = 1;
      ResetSpecialEvent();
      return;
    case kEventAreaTalk:
      if (IsFlagSet(kEventFlagSpecial6) || IsFlagSet(kEventFlagSpecial7) || services_.enemies == nullptr)
        return;
      if (services_.enemies->GetTargetedEnemy() != nullptr) return;
      event->end_link.elapsed = 0.0f;
      event->busy = 1;
      return;
    case kEventAreaWarp:
      if (IsFlagSet(kEventFlagWarp) || IsFlagSet(kEventFlagHold10)) return;
      SetFlag(kEventFlagWarp);
      slots_[2] = event;
      event->end_link.elapsed = 0.0f;
      return;
    case kEventAreaFloor:
      if (IsFlagSet(kEventFlagFloor) || IsFlagSet(kEventFlagSpecial6) || IsFlagSet(kEventFlagSpecial7))
        return;
      SetFlag(kEventFlagFloor);
      slots_[3] = event;
      event->end_link.elapsed = 0.0f;
      return;
    case kEventAreaState:
      // Applied once per stay: the latch opens again when the frame pass finds no state area
      // holding and clears flag 8.
      if (state_applied_ == 0) {
        ApplyState(event);
        state_applied_ = 1;
      }
      state_hit_ = 1;
      return;
    case kEventAreaMenu:
      if (menu_armed_ != 0) {
        if (!IsFlagSet(kEventFlagCameraHeld)) {
          SetFlag(kEventFlagCameraHeld);
          slots_[7] = event;
          // The mode must be saved before it is replaced, and only while flag 11 is clear;
          // otherwise kPadNone could be saved and later restored.
          saved_pad_mode_ = EventGetPadMode();
          EventSetPadMode(PlayerManager::kPadNone);
          event->end_link.elapsed = 0.0f;
        }
        menu_armed_ = 0;
      }
      // Set even when disarmed, which keeps the frame pass from re-arming while the lead is still
      // in the area.
      menu_hit_ = 1;
      return;
    default:
      return;
  }
}

void CEventCtrl::RunEnd(CEvent* event) {
  switch (event->Kind()) {
    case kEventEffect:
      StopHandle(event->effect_slot, false);
      event->effect_slot = -1;
      // Makes the Effect event repeatable; a tutorial or item event stays consumed.
      event->consumed = 0;
      event->effect_running = 0;
      return;
    case kEventAreaTutorial:
      slots_[0] = nullptr;
      ClearFlag(kEventFlagTutorial);
      return;
    case kEventAreaState:
      StopHandle(event->effect_slot, false);
      event->effect_slot = -1;
      event->effect_running = 0;
      // Flag 8 stays set here. The frame pass clears it once no state area holds, so the status is
      // not applied again during the same stay.
      slots_[6] = nullptr;
      return;
    case kEventAreaMenu:
      // Only the menu area that holds control gives it back: an end link
      // that holds while no menu is active must not change the pad mode.
      if (slots_[7] != event) return;
      slots_[7] = nullptr;
      ClearFlag(kEventFlagCameraHeld);
      EventSetPadMode(saved_pad_mode_);
      return;
    default:
      return;
  }
}
