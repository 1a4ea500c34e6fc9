// The items' pass of the stage frame: the items move (item_base.cpp), then
// the controller takes the taken ones and drops the expired ones.
#include "cast/effect_request.h"
#include "cast/game_speed.h"
#include "chara/character/character.h"
#include "chara/playable/playable_character.h"
#include "effect/fx3_ctrl.h"
#include "sound/stage_sound.h"
#include "stage/events/event_ctrl.h"
#include "stage/events/event_party.h"
#include "stage/items/item_ctrl.h"
#include "stage/stage_hooks.h"

namespace {

constexpr int kMedalEffect = 71;
constexpr int kKeyEffect = 34;
constexpr int kKeyMessage = 11;
constexpr const char* kEffectBone = "lback";

void PlayAtLeadBone(CCharacter* lead, int effect_id) {
  EffectPlayRequest request;
  InitCastEffectRequest(&request, lead);
  request.effect_id = effect_id;
  request.position = lead->PositionRef();
  request.model_entry = 0;
  request.bone = lead->FindBone(0, kEffectBone);
  Fx3CtrlPlay(request);
}

}  // namespace

void CItemCtrl::Update(float dt) {
  // Rebuilt on each pass and cleared before the null check, so it reads 0 when there are no items.
  key_present_ = 0;
  if (items_ == nullptr) return;
  UpdateAll(dt * GetCastTimeScale(nullptr));
  for (int i = 0; i < kPoolSize; ++i) {
    CItemBase& item = items_[i];
    if (!item.IsActive()) continue;
    if (item.IsTaken()) {
      // The kind is saved and the slot released before Take runs, so Take works from the number
      // alone and not from an item that has been cleared.
      const int kind = item.GetKind();
      item.Clear();
      Unregister(i);
      Take(kind);
    } else if (!item.IsDirectPickup() && item.IsExpired()) {
      // A direct pickup is exempt from expiry here: it stays until it is taken, and meanwhile
      // holds key_present_ at 1.
      item.Clear();
      Unregister(i);
    } else if (item.IsDirectPickup()) {
      key_present_ = 1;
    }
  }
}

// Without a lead the sound and the event count still happen, and a key still shows its message;
// the effects and the recovery need a lead.
void CItemCtrl::Take(int kind) {
  CCharacter* lead = EventLead();
  if (kind < 0 || kind >= kItemKinds) return;
  PlayActionSe(kind);
  if (lead != nullptr) {
    if (kind == kItemKindMedal) {
      if (!IsCharacterDead(lead)) PlayAtLeadBone(lead, kMedalEffect);
    } else if (kind == kItemKindRecovery) {
      if (auto* playable = dynamic_cast<CPlayableCharacter*>(lead)) playable->FullRecover();
    } else {
      StageShowMessage(kKeyMessage);
      PlayAtLeadBone(lead, kKeyEffect);
    }
  } else if (kind == kItemKindKey) {
    StageShowMessage(kKeyMessage);
  }
  if (events_ != nullptr) events_->AddItemCount(kind);
}
