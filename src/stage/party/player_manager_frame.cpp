// The party's passes of the stage frame.
#include <algorithm>

#include "chara/playable/playable_character.h"
#include "chara/playable/story_playable.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "stage/party/player_manager.h"
#include "stage/party/player_party.h"
#include "system/achievements.h"

namespace {

constexpr int kStruggleStatus = 4;
constexpr int kAbilityDoubleGauge = 9;
constexpr int kAbilitySecondFormStart = 0;
constexpr int kFormSwitchRequest = 0;
constexpr float kStoryGaugeBonus = 0.1f;
// Achievements of the stage counters and the values they cross.
constexpr int kDefeatAchievement = 28;
constexpr int kHitAchievement = 27;
constexpr int kDamageAchievement = 26;
constexpr int kDefeatMark = 999;
constexpr int kHitMark = 999;
constexpr int kDamageMark = 9999999;

// The partner steps its motions only while it acts on the stage.
bool PartnerActs(const CStoryPlayable* partner) {
  // The motion, skeleton and post-motion passes each ask this afresh, so a partner that stops
  // acting between two passes misses the later ones.
  return partner != nullptr && (partner->IsInAction(8, -1) || partner->IgnoresSlowMotion());
}

int32_t HitValue(const CCharacter* c) { return static_cast<int32_t>(c->atkCtrl.GetComboHits()); }

// Adds the counters of both forms in both slots, so a form switch or a partner swap does not lower
// the total. The cap in UpdateFrame holds for one character, not for this sum.
int32_t PartyDefeats() {
  int32_t total = 0;
  for (int slot = 0; slot < 2; ++slot) {
    for (int form = 0; form < 2; ++form) {
      if (const CStoryPlayable* c = PlayerManager::GetSlot(slot)->GetForm(form)) total += c->iPartyCounter;
    }
  }
  return total;
}

StagePlayerRecord RecordOf(const PlayerSlot& slot) {
  // The active character is dereferenced untested, so the caller must check GetActive first, as
  // LateUpdate does.
  CStoryPlayable& c = *slot.GetActive();
  StagePlayerRecord r{};
  // The casts in this record drop the fraction: 99.9 is stored as 99, and 0.6 as 0.
  r.hp = static_cast<int32_t>(c.GetHp());
  r.max_hp = static_cast<int32_t>(c.GetMaxHp());
  r.skill_gauge = static_cast<int32_t>(c.GetSkillGauge());
  r.max_skill_gauge = static_cast<int32_t>(c.GetMaxSkillGauge());
  r.form_gauge = static_cast<int32_t>(c.GetFormGauge());
  r.max_form_gauge = static_cast<int32_t>(PlayerSlot::kFormGaugeMax);
  r.second_form = slot.IsSecondFormActive() ? 1 : 0;
  r.damage_state = static_cast<int32_t>(c.fDurability);
  r.max_damage_state = static_cast<int32_t>(c.fMaxDurability);
  r.hit_value = HitValue(&c);
  const Float4& p = c.PositionRef();
  r.position[0] = p.x;
  r.position[1] = p.y;
  r.position[2] = p.z;
  r.position[3] = p.w;
  r.id_name = c.GetName();
  return r;
}

// Stage counter i takes the value; the achievement is granted in the frame
// the counter crosses the mark.
void SetCounter(int i, int32_t value, int mark, int achievement) {
  // The old value must be read before the store, or the crossing could not be seen. With a mark of
  // 999, going from 998 to 1003 grants, while 1003 to 1010 does not. A counter that falls back and
  // crosses again grants again.
  const int before = GetStageCounter(i);
  SetStageCounter(i, value);
  if (before < mark && value >= mark) GrantAchievement(achievement);
}

}  // namespace

void PlayerManager::UpdateMotions(float dt) {
  PlayerParty& p = Party();
  if (p.lead != nullptr) p.lead->UpdateMotion(dt);
  if (PartnerActs(p.partner)) p.partner->UpdateMotion(dt);
}

void PlayerManager::UpdateSkeletons() {
  PlayerParty& p = Party();
  if (p.lead != nullptr) p.lead->UpdateSkeleton();
  if (PartnerActs(p.partner)) p.partner->UpdateSkeleton();
}

void PlayerManager::PostMotion() {
  PlayerParty& p = Party();
  if (p.lead != nullptr) p.lead->OnSkeletonUpdated();
  if (PartnerActs(p.partner)) p.partner->OnSkeletonUpdated();
}

void PlayerManager::UpdateFrame() {
  PlayerParty& p = Party();
  CStoryPlayable* lead = p.lead;
  if (p.lead_slot != nullptr && lead != nullptr) {
    lead->Step(1.0f);
    // Normal and struggle modes follow the lead's status; any other mode is left as it was set.
    // The hit value is refreshed in normal mode only, so the comments keep the last one during a
    // struggle.
    switch (GetPadBrainMode()) {
      case kPadNormal:
        p.comment.hit_value = HitValue(lead);
        if (lead->TestStatus(kStruggleStatus)) SetPadBrainMode(kPadStruggle);
        break;
      case kPadStruggle:
        if (!lead->TestStatus(kStruggleStatus)) SetPadBrainMode(kPadNormal);
        break;
      default:
        break;
    }
    p.comment.hp_ratio = GetHpRatio(lead);
  }
  if (p.partner_slot != nullptr) p.partner_slot->UpdateResting();

  // The story bonus joins before the doubling and needs no pending gain: 0.4 pending in that quest
  // becomes 0.5, or 1.0 with the ability.
  float gauge = p.pending_gauge;
  if (GetGameMode() == kGameModeStory && IsQuestNamed_q3_06(-1) && p.story_bonus_stopped == 0) {
    gauge += kStoryGaugeBonus;
  }
  if (lead != nullptr && lead->HasAbility(kAbilityDoubleGauge)) gauge *= 2.0f;
  if (gauge > 0.0f) {
    // The partner is served first, and the returned remainder replaces the gauge so that only this
    // rest is offered to the lead. Without a partner slot the lead is offered the whole amount.
    if (p.partner_slot != nullptr) gauge = p.partner_slot->AddFormGauge(gauge);
    // What the lead cannot take is dropped.
    if (gauge > 0.0f && p.lead_slot != nullptr) p.lead_slot->AddFormGauge(gauge);
  }

  // The second form ends when its gauge runs out.
  if (lead != nullptr && lead->IsSecondForm() && lead->GetFormGauge() <= 0.0f &&
      !lead->HasAbility(kAbilitySecondFormStart) && lead->ShouldRevertForm()) {
    // The gauge was tested after this frame's gain was paid out, so a gain that reaches the lead
    // can still keep the form. This only raises a request; the change itself is made by
    // SwitchLeadForm.
    lead->SetRequestFlag(kFormSwitchRequest);
  }
  if (p.lead_slot != nullptr) p.lead_slot->AddExp(p.pending_exp);
  if (lead != nullptr) lead->iPartyCounter = std::min(lead->iPartyCounter + p.pending_defeats, kMaxDefeats);
  // Cleared whether or not somebody could take them, so gains do not build up while there is no
  // lead and are not paid twice.
  p.pending_exp = 0.0f;
  p.pending_gauge = 0.0f;
  p.pending_defeats = 0;
}

void PlayerManager::LateUpdate() {
  PlayerParty& p = Party();
  for (int i = 0; i < 2; ++i) {
    const PlayerSlot* slot = GetSlot(i);
    if (slot->GetActive() != nullptr) SetStagePlayerRecord(i, RecordOf(*slot));
  }
  // The records above are ordered by slot, not by role. This index tells which one is the lead's,
  // and SwapToPartner flips it.
  SetActiveStagePlayer(p.lead_index);
  if (p.lead != nullptr) {
    // Counters 0 and 1 follow the current lead alone and keep their last values while there is
    // none. Counter 2 below covers the whole party and is written either way.
    SetCounter(0, HitValue(p.lead), kHitMark, kHitAchievement);
    SetCounter(1, static_cast<int32_t>(p.lead->atkCtrl.GetComboDamage()), kDamageMark, kDamageAchievement);
  }
  SetCounter(2, PartyDefeats(), kDefeatMark, kDefeatAchievement);
  if (p.lead != nullptr) {
    const Float4& at = p.lead->PositionRef();
    SetStageFocusPoint(at);
    AddFocusEntry(at, 0, p.lead->RotationRef().y);
  }
  UpdateComments();
}
