// What the party answers the game states, and the party's steps of those
// states: switches, revival, the retire and intro lines, the cheats,
// comments, the clear pose and the statistics.
#include <algorithm>

#include "chara/playable/playable_character.h"
#include "chara/playable/story_playable.h"
#include "game/progress.h"
#include "game/session_state.h"
#include "stage/party/player_manager.h"
#include "stage/party/player_party.h"
#include "stage/stage_hooks.h"
#include "system/frame_time.h"
#include "system/system_settings.h"
#include "system/task.h"

namespace {

constexpr int kCheatSwitches = 5;
constexpr float kReviveSpread = 100.0f;
constexpr float kRetireLineSeconds = 20.0f;

// A missing slot counts as down, which lets callers pass a null slot pointer without a test of
// their own.
bool SlotDown(const PlayerSlot* slot) { return slot == nullptr || slot->IsDown(); }

}  // namespace

CCharacter* PlayerManager::GetLeadCharacterBase() { return Party().lead; }

// A standing lead settles the answer at once. With fewer than two players the partner slot is not
// asked, so a lone lead going down is enough for true.
bool PlayerManager::CheckBothSlots() {
  const PlayerParty& p = Party();
  if (!SlotDown(p.lead_slot)) return false;
  return p.player_count < 2 || SlotDown(p.partner_slot);
}

int PlayerManager::TakeSwitchRequest() {
  PlayerParty& p = Party();
  CStoryPlayable* lead = p.lead;
  if (lead == nullptr) return -1;
  const int request = lead->GetSwitchRequest();
  if (request == 0) {
    // Kept for when the lead stands again.
    if (lead->IsDefeated() || IsCharacterDead(lead)) return -1;
    return 0;
  }
  if (request == 1 && (!HasUsablePartner() || IsPartnerDown())) {
    PlayPartyRefusalCue();
    // A refused swap is dropped, otherwise the next call could find it again and repeat the cue.
    lead->ClearSwitchRequests();
    return -1;
  }
  return request;
}

void PlayerManager::PlayRetireLine() {
  if (Party().lead_slot != nullptr) Party().lead_slot->PlayVoice(22);
  // IsRetireLineDone counts from this zero, so the line has to be started before the wait is
  // polled.
  Party().retire_counter = 0;
}

bool PlayerManager::IsRetireLineDone() {
  PlayerParty& p = Party();
  // Counts calls, not time, so the wait must be polled once a frame. At 60 frames a second the
  // limit is 1200, and call 1201 ends the wait even if the voice is still busy.
  ++p.retire_counter;
  if (p.retire_counter > kRetireLineSeconds * GetTargetFrameRateF()) return true;
  return p.lead == nullptr || p.lead->IsPartyVoiceIdle();
}

void PlayerManager::ReviveAt(const Float4& position, const Float4& rotation) {
  PlayerParty& p = Party();
  // The lead comes first and the partner second; the placing below relies on this order.
  CStoryPlayable* members[2] = {p.lead, p.partner_slot != nullptr ? p.partner : nullptr};
  for (CStoryPlayable* c : members) {
    if (c == nullptr) continue;
    c->ClearFlag(kCastPushable);
    c->Setup();
    c->SetHp(1.0f);
    c->SetIgnoresSlowMotion(1);
    c->StartIdleVariant();
  }
  if (members[1] != nullptr) {
    const Float4 spread{kReviveSpread, 0.0f, 0.0f, 0.0f};
    Float4 side;
    // Turns the offset to the facing, so the two stand side by side around the given point. At
    // rotation 0 the lead gets x + 100 and the partner x - 100; a member without a partner stands
    // on the point itself.
    RotateVectorY(&side, &spread, rotation.y);
    const Float4 lead_at{position.x + side.x, position.y, position.z + side.z, position.w};
    const Float4 partner_at{position.x - side.x, position.y, position.z - side.z, position.w};
    if (members[0] != nullptr) members[0]->SetViewPoints(lead_at, rotation);
    members[1]->SetViewPoints(partner_at, rotation);
  } else if (members[0] != nullptr) {
    members[0]->SetViewPoints(position, rotation);
  }
  if (GetGameMode() != kGameModeVersus && members[0] != nullptr) {
    members[0]->PlayVoice(PartyUnseenIrregularQuest() ? 23 : 25, 25);
  }
}

int PlayerManager::GetPartyLevel() {
  const PlayerParty& p = Party();
  // With no party the answer is 99, so it does not pass for a low level.
  if (p.player_count <= 0 || p.lead_slot == nullptr) return 99;
  // The floor of 1 applies even if the slot reports 0. The partner can only raise the result:
  // lowest levels of 12 and 20 give 20.
  int level = std::max(p.lead_slot->GetLowestLevel(), 1);
  if (p.partner_slot != nullptr && p.player_count >= 2)
    level = std::max(level, p.partner_slot->GetLowestLevel());
  return level;
}

bool PlayerManager::IsLeadSlotDown() { return SlotDown(Party().lead_slot); }

CCharacter* PlayerManager::GetPartnerCharacter() { return Party().partner; }

// Says only that a partner exists outside versus mode. Whether it is down is a separate question,
// which TakeSwitchRequest asks through IsPartnerDown.
bool PlayerManager::HasUsablePartner() {
  const PlayerParty& p = Party();
  return GetGameMode() != kGameModeVersus && p.partner_slot != nullptr &&
         p.partner_slot->GetActive() != nullptr;
}

void PlayerManager::SwitchLeadForm() {
  PlayerParty& p = Party();
  if (p.lead_slot == nullptr) return;
  p.lead_slot->SwitchForm();
  // The lead pointer may still name the old form until this call, so it has to come before the
  // camera is told whom to follow.
  RefreshPartyCharacters();
  PartyCameraFollow(p.lead);
}

bool PlayerManager::SwapToPartner() {
  PlayerParty& p = Party();
  if (p.partner_slot == nullptr || p.partner_slot->IsDown() || p.lead == nullptr) return false;
  // Needs the outgoing lead, so it runs before the slots are exchanged and the characters are
  // taken again.
  p.partner_slot->TakeOver(p.lead);
  p.lead_index = p.lead_index == 0 ? 1 : 0;
  // The index and the two slot pointers change together, since LateUpdate reports the lead by
  // index while other code uses the pointers. After the refresh, p.lead is the character that has
  // just come in.
  std::swap(p.lead_slot, p.partner_slot);
  RefreshPartyCharacters();
  PartyCameraFollow(p.lead);
  if (p.lead != nullptr) p.lead->fCountUpTime = 0.0f;
  p.comment_cooldown = kCommentCooldown;
  return true;
}

void PlayerManager::PlayIntroLine() {
  if (Party().lead_slot != nullptr) Party().lead_slot->PlayVoice(IsLastTowerFloor() ? 20 : 19);
}

void PlayerManager::AlignBackCamera() {
  PlayerParty& p = Party();
  if (p.lead == nullptr || p.camera_manager == nullptr) return;
  Float4 rotation{};
  p.lead->GetRotation(&rotation);
  // Held until the function returns, so the camera is turned under the render lock.
  RenderLockGuard lock;
  StageAlignBackCamera(p.camera_manager, rotation);
}

// Stores the level and experience progress of each form of the counted members; nothing is granted
// here. It does nothing while the no-experience mirror is set.
void PlayerManager::RefreshAchievements() {
  if (GetNoExpMirror()) return;
  for (int member = 0; member < Party().player_count; ++member) {
    const PlayerSlot* slot = GetSlot(member);
    for (int form = 0; form < 2; ++form) {
      const CStoryPlayable* c = slot->GetForm(form);
      if (c == nullptr) continue;
      const int number = GetCharacterNumberByHash(c->GetName());
      SetCharacterLevel(number, c->GetLevel(), c->iExpProgress, static_cast<uint8_t>(form));
    }
  }
}

void PlayerManager::ApplyCheats() {
  for (int slot = 0; slot < 2; ++slot) {
    // Passes the switch's state both ways, so turning a cheat off also reaches the ability of the
    // same number, 1 to 5.
    for (int n = 1; n <= kCheatSwitches; ++n) GetSlot(slot)->SetAbility(n, IsCheatEnabled(n));
  }
}

void PlayerManager::BlockComments() { Party().comments_blocked = 1; }
void PlayerManager::UnblockComments() { Party().comments_blocked = 0; }

void PlayerManager::StopLeadLine() {
  if (Party().lead != nullptr) Party().lead->StopPartyVoice();
}

void PlayerManager::CollectStageStats() {
  float score = 0.0f;
  int32_t best_chain = 0;
  int32_t defeats = 0;
  int32_t hits_taken = 0;
  int32_t disappearances = 0;
  for (int slot = 0; slot < 2; ++slot) {
    for (int form = 0; form < 2; ++form) {
      const CStoryPlayable* c = GetSlot(slot)->GetForm(form);
      if (c == nullptr) continue;
      // Capped after each addition, so the running sum does not pass the cap.
      score = std::min(score + c->atkCtrl.GetTotalDamage(), kStageScoreCap);
      // The best chain is the largest of the characters, not a sum: 40 and 65 give 65. The three
      // counts below are added up.
      best_chain = std::max(best_chain, static_cast<int32_t>(c->atkCtrl.GetBestCombo()));
      defeats += c->iPartyCounter;
      hits_taken += c->iHitsTaken;
      disappearances += c->iDisappearCount;
    }
  }
  SetStageStatistics(score, best_chain, defeats, hits_taken, disappearances);
}

void PlayerManager::PlayClearPose() {
  PlayerParty& p = Party();
  CStoryPlayable* members[2] = {p.lead, p.partner_slot != nullptr ? p.partner : nullptr};
  for (CStoryPlayable* c : members) {
    if (c == nullptr) continue;
    c->Setup();
    c->SetIgnoresSlowMotion(1);
  }
}

int PlayerManager::FillFormGauges() {
  for (int member = 0; member < Party().player_count; ++member) {
    // Offers a full gauge whatever is already there and ignores the remainder that AddFormGauge
    // returns.
    GetSlot(member)->AddFormGauge(PlayerSlot::kFormGaugeMax);
  }
  return Party().player_count;
}
