/*
 * Runs the life of the stage's one or two party members over file-wide statics: a party record,
 * two slots and four characters. Reset comes first, then Load binds characters to slots, Setup
 * loads them into the work buffer, and StartStage and PlaceAtStart put them on the field; Release
 * ends the cycle. A slot chooses which of its forms is active and hands the running state across
 * on a switch. The party record caches the lead and partner characters, so RefreshPartyCharacters
 * must follow a change of slot or active form.
 */
#include "stage/party/player_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chara/data/chara_resources.h"
#include "chara/data/chara_tables.h"
#include "chara/playable/playable_character.h"
#include "chara/playable/story_playable.h"
#include "game/game_state.h"
#include "game/progress.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "sound/sound_front.h"
#include "sound/stage_sound.h"
#include "sound/voice/chara_act_voice.h"
#include "sound/voice/voice.h"
#include "stage/party/player_party.h"
#include "stage/stage_hooks.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/random.h"
#include "system/system_settings.h"
#include "system/task.h"

namespace {

constexpr int kWorkPool = 2;
constexpr int32_t kWorkAlignment = 16;
// Abilities the party hands to its characters.
constexpr int kAbilitySecondFormStart = 0;
constexpr int kAbilityFullFormGauge = 4;
constexpr int kAbilityFullSkillGauge = 5;
constexpr int kAbilityQuickRevive = 6;
constexpr int kAbilityFormSwitch = 11;
// Pair ranks and the abilities they give.
constexpr int kPairRanks[4][2] = {{3, 6}, {5, 7}, {7, 8}, {10, 9}};
constexpr int kCheatSwitches = 5;
constexpr int kRefusalCue = 24;
constexpr int kSecondFormIdOffset = 10;
constexpr int kLastSharedVoiceId = 7;
// Cast flag cleared at set-up: the party's members draw their shadows.
constexpr int kCastFlagNoShadow = 8;
// Byte counter 10 of the timed states stops form-gauge gains.
constexpr int kFormGaugeHoldCounter = 10;

uint8_t* g_work_buffer = nullptr;
int32_t g_work_size = 0;

PlayerParty g_party;
PlayerSlot g_slots[2];
CBrainPad g_pad_brain;
// The slots and the party record point into this static array, so their character pointers are
// borrowed and must not be deleted.
CStoryPlayable g_characters[PlayerManager::kPartyCharacters];

// The build block's form loadouts: the normal form's first, then the
// second form's.
constexpr size_t kFormBuildBytes = sizeof(CharacterBuild);

// Null counts as down, so a caller that gets false may use the character without a null test of
// its own.
bool Down(const CCharacter* c) {
  return c == nullptr || const_cast<CCharacter*>(c)->IsDefeated() || IsCharacterDead(c);
}

}  // namespace

PlayerParty& Party() { return g_party; }
// An index other than 1 gives slot 0, unlike PlayerManager::GetSlot, which answers null for a bad
// index.
PlayerSlot& PartySlot(int i) { return g_slots[i == 1 ? 1 : 0]; }
CBrainPad& PartyPadBrain() { return g_pad_brain; }

// The lead and partner pointers are copies of what the slots show now. A form switch changes the
// slot alone, so until this runs again p.lead still names the earlier form.
void RefreshPartyCharacters() {
  PlayerParty& p = g_party;
  p.lead = p.lead_slot != nullptr ? p.lead_slot->GetActive() : nullptr;
  p.partner = p.partner_slot != nullptr ? p.partner_slot->GetActive() : nullptr;
}

void PartyCameraFollow(CCharacter* character) {
  if (g_party.camera_manager == nullptr) return;
  // The draw passes read the camera's followed character.
  RenderLockGuard lock;
  StageCameraFollow(g_party.camera_manager, character);
}

void PlayPartyRefusalCue() {
  const int bank = FindSoundBank(GetSystemSoundBank());
  PlaySoundAt(MakeBankCueId(bank, kRefusalCue), 0, nullptr, nullptr);
}

// ------------------------------------------------------------------ slot

void PlayerSlot::Reset() { *this = PlayerSlot{}; }

// Null is stored as the slot's voice, but the forms are then left with the voice set they already
// had.
void PlayerSlot::SetVoicePlayer(CCharaActVoice* player) {
  voice = player;
  for (CStoryPlayable* form : forms) {
    if (form != nullptr && player != nullptr) form->SetPartyVoiceSet(player);
  }
}

// Replaces the table entry but not the active pointer; SetActiveForm has to run afterwards when
// the replaced form is the active one.
void PlayerSlot::LoadForm(int i, CStoryPlayable* character) {
  if (i != 0 && i != 1) return;
  forms[i] = character;
  // The first form byte is the character's second-form flag.
  if (character != nullptr) character->cFormByte[0] = static_cast<uint8_t>(i);
}

// The active pointer becomes null when form i is not loaded, which SwitchForm uses to find out
// that there is no other form.
void PlayerSlot::SetActiveForm(int i) {
  if (i != 0 && i != 1) return;
  active_form = i;
  active = forms[i];
}

// The block must hold two CharacterBuild records back to back, even for a member with one form.
// Each is copied into a local first, because the source is a plain byte pointer with no promise of
// alignment.
void PlayerSlot::ApplyBuild(const void* member_build) {
  const auto* bytes = static_cast<const uint8_t*>(member_build);
  for (int i = 0; i < 2; ++i) {
    if (forms[i] == nullptr) continue;
    CharacterBuild build;
    std::memcpy(&build, bytes + static_cast<size_t>(i) * kFormBuildBytes, sizeof build);
    forms[i]->ApplyBuild(build);
  }
}

void PlayerSlot::ResetForms() {
  for (CStoryPlayable* form : forms) {
    if (form == nullptr) continue;
    form->SetupAndResetGauges();
    form->Appear();
  }
  rest_timer = 0.0f;
  SetActiveForm(0);
}

// Turning an ability off leaves the gauges as they are; the fill happens when it is turned on,
// even if the form already had it.
void PlayerSlot::SetAbility(int n, bool on) {
  for (CStoryPlayable* form : forms) {
    if (form == nullptr) continue;
    if (on) {
      form->AddAbility(n);
      if (n == kAbilityFullFormGauge) form->SetFormGauge(kFormGaugeMax);
      if (n == kAbilityFullSkillGauge) form->SetSkillGauge(form->GetMaxSkillGauge());
    } else {
      form->RemoveAbility(n);
    }
  }
}

// Unlike ResetForms this does not make the forms appear, but it also renews the partner link and
// gives the voice player the normal form's name.
void PlayerSlot::StartStage() {
  for (CStoryPlayable* form : forms) {
    if (form != nullptr) form->SetupAndResetGauges();
  }
  rest_timer = 0.0f;
  SetActiveForm(0);
  LinkPartner();
  if (voice != nullptr && active != nullptr) voice->SetVoiceSet(active->GetName());
}

void PlayerSlot::Revive() {
  for (CStoryPlayable* form : forms) {
    if (form == nullptr) continue;
    form->SetFlag(kCastPushable);
    form->AddHp(form->GetMaxHp());
  }
  if (forms[0] != nullptr) forms[0]->Setup();
}

// With a target rate of 60 a downed partner waits for 60 * 60 = 3600 timer units, or 20 * 60 =
// 1200 with the quick revival. The timer returns to 0 on revival, so the next defeat waits the
// full time again.
void PlayerSlot::UpdateResting() {
  if (active == nullptr) return;
  if (active->IsInAction(8, -1) || active->IgnoresSlowMotion()) active->Step(1.0f);
  if (IsDown()) {
    rest_timer += GetScaledFrameTime60();
    const float seconds = active->HasAbility(kAbilityQuickRevive) ? kQuickReviveSeconds : kReviveSeconds;
    if (rest_timer >= seconds * GetTargetFrameRateF()) {
      StageShowPartnerName();
      active->RestoreFullHp();
      rest_timer = 0.0f;
    }
    return;
  }
  // Reached only while the partner is standing. The rate is about 0.00033 a call, so a maximum of
  // 3000 gives back about 1 point each time.
  active->AddHp(active->GetMaxHp() * kRegenRate);
}

void PlayerSlot::LinkPartner() {
  CStoryPlayable* other = partner != nullptr ? partner->GetActive() : nullptr;
  if (other != nullptr && voice != nullptr) voice->SetPartner(other->GetName());
  for (CStoryPlayable* form : forms) {
    if (form != nullptr) form->SetLinkedForm(other);
  }
}

// The return value is what is left over, for the caller to use elsewhere. With the gauge at 70, x
// = 40 finds room for 30 and returns 10; with no active form or with gains on hold, all 40 come
// back.
float PlayerSlot::AddFormGauge(float x) {
  if (active == nullptr || active->HasEquipEffect(kFormGaugeHoldCounter)) return x;
  const float room = kFormGaugeMax - active->GetFormGauge();
  if (x <= room) {
    active->AddFormGauge(x);
    return 0.0f;
  }
  active->AddFormGauge(room);
  return x - room;
}

float PlayerSlot::GetExpRate() const {
  float rate = 0.0f;
  for (CStoryPlayable* form : forms) {
    if (form == nullptr) continue;
    const float r = form->GetExpRate();
    // One form at 0 or below stops experience for the whole slot, whatever the other form's rate
    // is. Otherwise the higher rate counts: 1.0 and 1.5 give 1.5.
    if (r <= 0.0f) return 0.0f;
    rate = std::max(rate, r);
  }
  return rate;
}

// The gain is not shared out: with x = 10 and a rate of 1.5 each loaded form gets 15. The fraction
// is cut off, so a gain of 0.6 passes 0 on. The voice line is for the active form alone.
void PlayerSlot::AddExp(float x) {
  if (x <= 0.0f || GetNoExpMirror()) return;
  const float gain = x * GetExpRate();
  if (gain <= 0.0f) return;
  for (int i = 0; i < 2; ++i) {
    CStoryPlayable* form = forms[i];
    if (form == nullptr) continue;
    const auto amount = static_cast<int32_t>(gain);
    if (form->AddExperience(amount) && form == active) {
      PlayAnswerVoiceLine(FindCharacterIdIndex(form->GetName()));
    }
  }
}

// Expects SetActiveForm to have run already, since the successor is read from the active pointer.
// The successor is set up before position, mode and combo are copied, so that the copied values
// are the ones that stand.
void PlayerSlot::TakeOver(CStoryPlayable* old) {
  CStoryPlayable* next = active;
  if (next == nullptr || old == nullptr) return;
  for (CStoryPlayable* c : {old, next}) {
    // What a hit or a carrier left running does not pass to the next one.
    c->ClearHitStop(true);
    c->ClearCarrier();
  }
  next->Setup();
  if (brain != nullptr) {
    next->SetBrain(brain);
    next->pPadBrain = brain;
  }
  Float4 position{};
  Float4 rotation{};
  old->GetPosition(&position);
  old->GetRotation(&rotation);
  next->SetPosition(position);
  next->SetRotation(rotation);
  int32_t mode = 0;
  old->GetMode(&mode);
  next->SetMode(mode);
  StoryComboState combo{};
  old->GetComboState(&combo);
  next->SetComboState(combo);
  next->fCountUpTime = old->GetCountUpTimer();
  if (voice != nullptr) voice->SetVoiceSet(next->GetName());
  // The old character is set up last, after everything to be handed on has been read from it.
  old->Setup();
}

void PlayerSlot::SwitchForm() {
  CStoryPlayable* old = active;
  SetActiveForm(active_form == 0 ? 1 : 0);
  // The other form is not loaded, so the index is turned back and the slot keeps the form it had.
  if (active == nullptr) {
    SetActiveForm(active_form == 0 ? 1 : 0);
    return;
  }
  TakeOver(old);
  // TakeOver does not carry the form gauge, so it is copied here.
  if (old != nullptr) active->SetFormGauge(old->GetFormGauge());
  // Entering the second form adds a full maximum of hit points; going back to the normal form adds
  // none.
  if (active->IsSecondForm()) active->AddHp(active->GetMaxHp());
  // Skipped without a partner, because LinkPartner would then set the linked form of both forms to
  // null. It renews this slot's links alone, not those the partner holds to this slot.
  if (partner != nullptr) LinkPartner();
  SetCharacterMusic(active->GetName());
}

bool PlayerSlot::IsDown() const { return Down(active); }

bool PlayerSlot::IsSecondFormActive() const { return active != nullptr && active->IsSecondForm(); }

void PlayerSlot::PlayVoice(int n) {
  if (active != nullptr) active->PlayVoice(n, 99);
}

void PlayerSlot::PlayVoiceLow(int n) {
  if (active != nullptr) active->PlayVoice(n, 20);
}

int PlayerSlot::GetLowestLevel() const {
  int lowest = 0;
  for (CStoryPlayable* form : forms) {
    if (form == nullptr) continue;
    const int level = form->GetLevel();
    // A lowest value of 0 means that no form has been counted yet, so the first level is taken as
    // it is. Levels 12 and 30 give 12.
    lowest = lowest == 0 ? level : std::min(lowest, level);
  }
  return lowest;
}

float PlayerSlot::GetViewDepth(const Matrix44& view, const Float4& position) {
  const Float4& row = view.r[3];
  return row.x * position.x + row.y * position.y + row.z * position.z + row.w;
}

void PlayerSlot::DrawResultPose(CCamera* camera) {
  if (camera == nullptr || active == nullptr) return;
  Matrix44 view;
  Matrix44 projection;
  camera->GetView(&view);
  camera->GetProjection(&projection);
  struct Entry {
    CCharacter* character;
    float depth;
  } list[2]{};
  int count = 0;
  CCharacter* members[2] = {active, active->GetOtherForm()};
  for (CCharacter* c : members) {
    if (c == nullptr) continue;
    Float4 position{};
    c->GetPosition(&position);
    list[count++] = {c, GetViewDepth(view, position)};
  }
  // The larger depth comes first: with 5 and 8, the character at 8 is drawn before the one at 5.
  // Equal depths keep the active character in front of the other in the list.
  std::stable_sort(list, list + count, [](const Entry& a, const Entry& b) { return a.depth > b.depth; });
  for (int i = 0; i < count; ++i) list[i].character->Draw(view, projection);
  // A second loop, so that both characters' main draws are done before the first of these passes
  // starts.
  for (int i = 0; i < count; ++i) list[i].character->DrawPassA(view, projection);
}

// --------------------------------------------------------------- queries

CStoryPlayable* PlayerManager::GetLeadCharacter() { return g_party.lead; }
PlayerSlot* PlayerManager::GetLeadSlot() { return g_party.lead_slot; }
PlayerSlot* PlayerManager::GetSlot(int i) { return i == 0 || i == 1 ? &g_slots[i] : nullptr; }
// Reads the slot itself and not the cached pointer, so it follows a form switch before
// RefreshPartyCharacters has run.
CStoryPlayable* PlayerManager::GetLeadSlotCharacter() {
  return g_party.lead_slot != nullptr ? g_party.lead_slot->GetActive() : nullptr;
}
CStoryPlayable* PlayerManager::GetPartnerSlotCharacter() {
  return g_party.partner_slot != nullptr ? g_party.partner_slot->GetActive() : nullptr;
}
CStoryPlayable* PlayerManager::GetPartyCharacter(int i) {
  return i >= 0 && i < kPartyCharacters ? &g_characters[i] : nullptr;
}
int PlayerManager::GetPlayerCount() { return g_party.player_count; }
int PlayerManager::GetLoadedCount() { return g_party.loaded_count; }
int PlayerManager::GetLeadIndex() { return g_party.lead_index; }
CBrainPad* PlayerManager::GetPadBrain() { return &g_pad_brain; }

namespace {

// The member's character id of a slot's normal form; -1 for none.
int MemberId(const PlayerSlot* slot) {
  const CStoryPlayable* normal = slot != nullptr ? slot->GetForm(0) : nullptr;
  return normal != nullptr ? GetCharacterNumberByHash(normal->GetName()) : -1;
}

}  // namespace

int PlayerManager::GetFormIdOfSlot(bool flag) {
  const int id = MemberId(g_party.lead_slot);
  if (id < 0) return -1;
  // Id 3 in its second form gives 13 with or without the flag. Id 9 in its second form gives 9
  // with the flag and 19 without it.
  if (flag && id > kLastSharedVoiceId) return id;
  return g_party.lead_slot->IsSecondFormActive() ? id + kSecondFormIdOffset : id;
}

int PlayerManager::GetPartnerFormId() {
  // A party of one has no partner slot, so the lead's slot answers instead. Here ids above 7 stay
  // plain in both forms: 9 stays 9, while 3 becomes 13 in its second form.
  const PlayerSlot* slot = g_party.partner_slot != nullptr ? g_party.partner_slot : g_party.lead_slot;
  const int id = MemberId(slot);
  if (id < 0) return -1;
  if (id > kLastSharedVoiceId) return id;
  return slot->IsSecondFormActive() ? id + kSecondFormIdOffset : id;
}

bool PlayerManager::IsPartnerDown() {
  return g_party.player_count < 2 || g_party.partner_slot == nullptr || g_party.partner_slot->IsDown();
}

namespace {
CStoryPlayable* FormOf(int slot, int form) {
  const PlayerSlot* s = PlayerManager::GetSlot(slot);
  return s != nullptr ? s->GetForm(form) : nullptr;
}
}  // namespace

int PlayerManager::GetFormLevel(int slot, int form) {
  const CStoryPlayable* c = FormOf(slot, form);
  return c != nullptr ? c->GetLevel() : 0;
}
float PlayerManager::GetFormScore(int slot, int form) {
  const CStoryPlayable* c = FormOf(slot, form);
  return c != nullptr ? c->atkCtrl.GetTotalDamage() : 0.0f;
}
int PlayerManager::GetFormBestChain(int slot, int form) {
  const CStoryPlayable* c = FormOf(slot, form);
  return c != nullptr ? static_cast<int>(c->atkCtrl.GetBestCombo()) : 0;
}
float PlayerManager::GetSlotExpRate(int slot) {
  const PlayerSlot* s = GetSlot(slot);
  return s != nullptr ? s->GetExpRate() : 0.0f;
}
void PlayerManager::AddExpToForms(int slot, float exp) {
  // GetSlot also returns a slot that no member fills, so the player count is checked as well.
  if (PlayerSlot* s = GetSlot(slot); s != nullptr && slot < g_party.player_count) s->AddExp(exp);
}

uint8_t* PlayerManager::GetWorkBuffer(int32_t* size) {
  if (size != nullptr) *size = g_work_size;
  return g_work_buffer;
}

// Swaps the pointer without freeing the earlier buffer. Release frees whatever is stored here to
// pool kWorkPool, so a buffer left here at that time must have come from that pool.
void PlayerManager::SetWorkBuffer(uint8_t* data, int32_t size) {
  g_work_buffer = data;
  g_work_size = data != nullptr ? size : 0;
}

// Drops the pointers without releasing the characters; Release therefore releases them itself
// before it calls this.
void PlayerManager::ClearMembers() {
  PlayerParty& p = g_party;
  p.lead_slot = p.partner_slot = nullptr;
  p.lead = p.partner = nullptr;
  p.player_count = 0;
  p.loaded_count = 0;
  for (PlayerSlot& slot : g_slots) slot.Reset();
}

// ------------------------------------------------------------ stage life

void PlayerManager::Reset() {
  PlayerParty& p = g_party;
  p.lead = p.partner = nullptr;
  p.lead_index = 0;
  p.comment = p.previous = PartyCommentRecord{};
  p.comment_cooldown = 0;
  p.comments_blocked = 0;
  p.pending_exp = p.pending_gauge = 0.0f;
  p.pending_defeats = 0;
  p.guard_broken = 0;
  p.story_bonus_stopped = 0;
  p.retire_counter = 0;
  g_pad_brain.Reset();
  g_pad_brain.SetMode(kPadNormal);
  for (CStoryPlayable& c : g_characters) {
    c.Reset();
    c.SetKind(0);
  }
  for (PlayerSlot& slot : g_slots) slot.Reset();
  p.loaded_count = 0;
  p.player_count = 0;
  std::memset(p.loaded_names, 0, sizeof p.loaded_names);
  p.lead_slot = &g_slots[0];
  p.partner_slot = &g_slots[1];
  // A buffer that is already held is used again, so repeated calls do not allocate a second one.
  if (g_work_buffer == nullptr) {
    const int32_t size = GetPlayableCharacterMemory();
    SetWorkBuffer(static_cast<uint8_t*>(MemoryMapAlloc(kWorkPool, size, kWorkAlignment)), size);
  }
}

void PlayerManager::SetCameraManager(CameraManager* manager) { g_party.camera_manager = manager; }
CameraManager* PlayerManager::GetCameraManager() { return g_party.camera_manager; }
void PlayerManager::SetField(CFieldCtrl* field) { g_party.field = field; }
CFieldCtrl* PlayerManager::GetField() { return g_party.field; }

namespace {

// Binds the next party character to the files of one form of a member.
CStoryPlayable* LoadPartyForm(const CharacterBuild& normal, uint32_t id_name) {
  PlayerParty& p = g_party;
  // A zero name or a full array takes no place: loaded_count grows only for a form that is
  // accepted, which keeps loaded_names and g_characters in step.
  if (id_name == 0 || p.loaded_count >= PlayerManager::kPartyCharacters) return nullptr;
  CharaResourceRequest request{};
  request.charaId = id_name;
  request.kind = 1;
  // The request is filled from the normal form's build for the second form too; the character id
  // is what tells the two apart.
  MakeCharaResourceRequest(normal, &request);
  CharaResourceStore* store = GetCharaResourceStore();
  CharaResourceSlot* slot = store != nullptr ? store->FindSlot(request) : nullptr;
  const int i = p.loaded_count++;
  p.loaded_names[i] = id_name;
  CStoryPlayable& c = g_characters[i];
  // A form whose files are not found still takes its place in load order, with a null asset.
  c.pCatAsset = slot != nullptr ? &slot->cat : nullptr;
  c.LoadCharacterModelParts();
  return &c;
}

void LoadMemberForms(int member) {
  uint8_t build[kPartyBuildBytes];
  CopyPartyMemberBuild(member, build);
  CharacterBuild normal;
  std::memcpy(&normal, build, sizeof normal);
  PlayerSlot& slot = g_slots[member];
  slot.LoadForm(0, LoadPartyForm(normal, GetPartyMemberName(member)));
  // Has to follow LoadForm, because the active pointer is copied from the form table at this
  // moment.
  slot.SetActiveForm(0);
  if (const uint32_t second = GetPartyMemberSecondFormName(member); second != 0) {
    slot.LoadForm(1, LoadPartyForm(normal, second));
  }
}

}  // namespace

// Needs a Reset before it, since the forms are added from the current loaded_count on. A party
// size above 2 is treated as 2.
void PlayerManager::Load(CTask*) {
  PlayerParty& p = g_party;
  // The members' files have arrived (the loader is idle): their models,
  // motions and textures are made before the members lay out their parts.
  BuildCharaResources();
  p.player_count = 1;
  LoadMemberForms(0);
  if (GetPartySize() >= 2) {
    p.player_count = 2;
    LoadMemberForms(1);
  }
}

namespace {

// The party's part of a member's set-up after its load.
void SetupCharacter(CStoryPlayable& c) {
  c.ClearFlag(kCastFlagNoShadow);
  c.SetupPhysics();
  c.ResetPhysicsPose(0);
  const CommonAttackTables tables = GetCommonAttackTables();
  // The address of the first record is taken only when the table has at least one; otherwise the
  // character gets null.
  c.SetCommonAttackData(tables.data != nullptr && tables.data->iAttackCount > 0 ? &tables.data->records[0]
                                                                                : nullptr);
  // A party member's defeat drops nothing and rewards nobody.
  c.pfnOnDefeat = nullptr;
  c.pOnDefeatContext = nullptr;
}

// A member whose character failed to load, or whose id is no character,
// is left out of its slot.
void DropFailedForms(const bool failed[PlayerManager::kPartyCharacters]) {
  for (PlayerSlot& slot : g_slots) {
    for (int f = 0; f < 2; ++f) {
      CStoryPlayable* c = slot.GetForm(f);
      if (c == nullptr) continue;
      // The forms point into g_characters, so the pointer difference is the load index that the
      // failure flags use.
      const auto index = static_cast<size_t>(c - g_characters);
      if (!failed[index]) continue;
      slot.LoadForm(f, nullptr);
    }
    // Without its normal form a member has no playable form.
    if (slot.GetForm(0) == nullptr) slot.Reset();
  }
}

// The ranks add up: rank 7 passes 3, 5 and 7 and gives abilities 6, 7 and 8, while rank 2 gives
// none.
void ApplyPairRank(PlayerSlot& slot, int rank) {
  for (const auto& pair : kPairRanks) {
    if (rank >= pair[0]) slot.SetAbility(pair[1], true);
  }
}

// A member that starts in its second form has ability 0 and shows that
// form.
void StartInSecondForm(PlayerSlot& slot, int member) {
  if (!IsPartyMemberSecondForm(member) || slot.GetForm(1) == nullptr) return;
  slot.SetAbility(kAbilitySecondFormStart, true);
  // SwitchForm toggles, so a slot that already shows its second form must not be switched again.
  if (!slot.IsSecondFormActive()) slot.SwitchForm();
}

void AdoptPadBrain(CStoryPlayable* lead) {
  if (lead == nullptr) return;
  lead->SetBrain(&g_pad_brain);
  lead->pPadBrain = &g_pad_brain;
}

}  // namespace

// Loads the characters in load order, drops those that failed, then builds up the slots. The later
// steps rely on that order: builds before gauges, partners before pair abilities, and the lead
// last, once the active forms are settled.
void PlayerManager::Setup() {
  PlayerParty& p = g_party;
  g_pad_brain.SetCameraManager(p.camera_manager);
  g_pad_brain.SetMode(kPadNormal);
  p.story_bonus_stopped = 0;
  p.guard_broken = 0;
  int32_t budget = 0;
  uint8_t* memory = GetWorkBuffer(&budget);
  bool failed[kPartyCharacters] = {};
  const CharacterLoadOptions options{0, p.camera_manager, 0, 0};
  for (int i = 0; i < p.loaded_count; ++i) {
    CStoryPlayable& c = g_characters[i];
    const uint32_t id = p.loaded_names[i];
    if (!IsCharacterId(id)) {
      std::fprintf(stderr, "PlayerManager::Setup: party character %d has no character id; left out\n", i);
      failed[i] = true;
      continue;
    }
    c.SetMemberId(id, (i & 1) != 0 ? &g_characters[i - 1] : nullptr);
    const int32_t used = c.LoadMember(id, &options, memory, budget);
    if (used < 0) {
      std::fprintf(stderr,
                   "PlayerManager::Setup: party character %d did not load within %d bytes; left out\n", i,
                   budget);
      failed[i] = true;
      // What it placed before it stopped lies where the next member goes.
      c.Release();
      continue;
    }
    // The members share one buffer, each starting where the last one ended. With a budget of 1000
    // and 300 used, the next starts 300 bytes further on with 700 left. A failed load does not
    // move the pointer, so its place is used again.
    if (memory != nullptr) {
      memory += used;
      budget -= used;
    }
    c.uNameHash = id;
    SetupCharacter(c);
  }
  DropFailedForms(failed);
  // A party whose first member failed has no lead.
  if (g_slots[0].GetForm(0) == nullptr) {
    // The whole party is given up here, even when the second member loaded; the lead has to be
    // slot 0.
    ClearMembers();
    return;
  }
  // Losing the second member turns the party into a single one, which keeps the loops and the
  // partner links below away from slot 1.
  if (p.player_count >= 2 && g_slots[1].GetForm(0) == nullptr) p.player_count = 1;

  for (PlayerSlot& slot : g_slots) {
    slot.SetBrain(&g_pad_brain);
    slot.SetPartner(nullptr);
  }
  for (int member = 0; member < p.player_count; ++member) {
    PlayerSlot& slot = g_slots[member];
    uint8_t build[kPartyBuildBytes];
    CopyPartyMemberBuild(member, build);
    slot.ApplyBuild(build);
    slot.ResetForms();
    slot.SetVoicePlayer(GetPartyActVoice(member));
  }
  if (p.player_count >= 2) {
    g_slots[0].SetPartner(&g_slots[1]);
    g_slots[1].SetPartner(&g_slots[0]);
    const int rank = GetPartyPairRank();
    ApplyPairRank(g_slots[0], rank);
    ApplyPairRank(g_slots[1], rank);
  }
  for (int member = 0; member < p.player_count; ++member) {
    // Ability 0 is taken away first, so that afterwards it is held by just those members that
    // start in their second form.
    g_slots[member].SetAbility(kAbilitySecondFormStart, false);
    StartInSecondForm(g_slots[member], member);
  }
  // A form switch above renews its own slot's links only. Linking both once more makes each slot
  // point to the form its partner really shows.
  if (p.player_count >= 2) {
    g_slots[0].LinkPartner();
    g_slots[1].LinkPartner();
  }
  p.lead_index = 0;
  p.lead_slot = &g_slots[0];
  p.partner_slot = p.player_count >= 2 ? &g_slots[1] : nullptr;
  RefreshPartyCharacters();
  AdoptPadBrain(p.lead);
  ApplyCheats();
}

void PlayerManager::StartStage() {
  PlayerParty& p = g_party;
  for (int member = 0; member < p.player_count; ++member) g_slots[member].StartStage();
  // The slots' StartStage has put each member back into its normal form, so the start in the
  // second form is made again here.
  for (int member = 0; member < p.player_count; ++member) StartInSecondForm(g_slots[member], member);
  p.lead_index = 0;
  p.lead_slot = p.player_count >= 1 ? &g_slots[0] : nullptr;
  p.partner_slot = p.player_count >= 2 ? &g_slots[1] : nullptr;
  // The slots must be assigned before the refresh, and the pad brain and the camera need the lead
  // that the refresh finds.
  RefreshPartyCharacters();
  AdoptPadBrain(p.lead);
  SetPadBrainMode(p.start_pad_mode);
  PartyCameraFollow(p.lead);
  ApplyCheats();
  for (int i = 0; i < p.loaded_count; ++i) g_characters[i].uNameHash = p.loaded_names[i];
  // With both records at zero, the first comparison in UpdateComments cannot take the stage's
  // opening hit-point ratio for a fall.
  p.comment = p.previous = PartyCommentRecord{};
  p.story_bonus_stopped = 0;
  p.guard_broken = 0;
}

void PlayerManager::PlaceAtStart(const Float4& position, const Float4& rotation) {
  PlayerParty& p = g_party;
  if (p.lead != nullptr) {
    Float4 at = position;
    p.lead->SetPosition(at);
    p.lead->SetRotation(rotation);
  }
  if (p.camera_manager != nullptr) {
    // The lock covers the alignment alone and is let go before PartyCameraFollow takes its own.
    RenderLockGuard lock;
    StageAlignBackCamera(p.camera_manager, rotation);
  }
  PartyCameraFollow(p.lead);
  for (int i = 0; i < p.loaded_count; ++i) {
    CStoryPlayable& c = g_characters[i];
    // The members move against the stage's field and its objects.
    c.pFieldCtrl = p.field;
    // Comes after the lead was moved, so its physics start from the new place. Inactive characters
    // get the field but keep their pose.
    if (c.TestFlag(kCastActive)) c.ResetPhysicsPose(0);
  }
}

// Revive restores the hit points first, then StartStage chooses the forms and renews the cached
// lead, which PlaceAtStart needs in order to move the right character.
void PlayerManager::RestartAt(const Float4& position, const Float4& rotation) {
  for (int member = 0; member < g_party.player_count; ++member) g_slots[member].Revive();
  StartStage();
  PlaceAtStart(position, rotation);
}

void PlayerManager::Release() {
  PlayerParty& p = g_party;
  // Every character's Reset took an attack pool, loaded or not.
  for (CStoryPlayable& c : g_characters) c.Release();
  if (g_work_buffer != nullptr) {
    MemoryMapFree(kWorkPool, g_work_buffer);
    SetWorkBuffer(nullptr, 0);
  }
  ClearMembers();
  // The camera manager is carried over the clearing of the record; the field pointer is not, and
  // must be set again.
  const CameraManager* camera = p.camera_manager;
  g_party = PlayerParty{};
  g_party.camera_manager = const_cast<CameraManager*>(camera);
  g_pad_brain.Reset();
}

void PlayerManager::SetPadBrainMode(int mode) { g_pad_brain.SetMode(mode); }
int PlayerManager::GetPadBrainMode() { return g_pad_brain.GetMode(); }

// ----------------------------------------------------- gains and requests

void PlayerManager::AddPendingExp(float x) { g_party.pending_exp += x; }
void PlayerManager::AddPendingGauge() { g_party.pending_gauge += kDefeatGauge; }
void PlayerManager::AddPendingDefeat() { ++g_party.pending_defeats; }

int PlayerManager::GrantFullGauge() {
  for (int member = 0; member < g_party.player_count; ++member) {
    PlayerSlot& slot = g_slots[member];
    CStoryPlayable* normal = slot.GetForm(0);
    // The normal form decides for the member: if it has ability 11, neither form is touched. The
    // return value is the player count, not the number of members that gained something.
    if (normal == nullptr || normal->HasAbility(kAbilityFormSwitch)) continue;
    for (int f = 0; f < 2; ++f) {
      if (CStoryPlayable* form = slot.GetForm(f)) {
        form->AddAbility(kAbilityFormSwitch);
        form->AddFormGauge(PlayerSlot::kFormGaugeMax);
      }
    }
  }
  return g_party.player_count;
}

// With a = 100, b = 300 and a factor of 2, the draw lies between 200 and 600; a draw of 550 gives
// 5. The division drops the rest, so a value below 100 becomes 0 and no medals are added.
int PlayerManager::AddScaledGain(uint32_t key, int a, int b) {
  const int m = g_party.lead != nullptr ? g_party.lead->GetGainFactor() : 1;
  const int low = a * m;
  const int high = b * m;
  int value = low;
  // Bounds given the wrong way round are drawn between them all the same.
  if (low != high) value = RandomBetween(std::min(low, high), std::max(low, high));
  value /= 100;
  if (value > 0) AddMedalCountByKey(key, value);
  return value;
}

// The factor multiplies the percentage before the roll: p = 30 with a factor of 2 rolls at 60.
bool PlayerManager::RollScaledChance(int p) {
  const int m = g_party.lead != nullptr ? g_party.lead->GetChanceFactor() : 1;
  return RandomPercent(p * m);
}

void PlayerManager::StopStoryGaugeBonus() { g_party.story_bonus_stopped = 1; }
void PlayerManager::SetGuardBroken() { g_party.guard_broken = 1; }
bool PlayerManager::IsGuardBroken() { return g_party.guard_broken != 0; }
bool PlayerManager::IsCommentBlocked() { return g_party.comments_blocked != 0; }

// Requests are flags and not a queue, so the same one made twice before the next update is spoken
// once.
void PlayerManager::RequestComment(int slot, int n) {
  PartyCommentRecord& r = g_party.comment;
  if (slot == 0 && n == 17) r.request17 = 1;
  if (slot != 1) return;
  if (n == 26) r.request26 = 1;
  if (n == 27) r.request27 = 1;
  if (n == 28) r.request28 = 1;
}
void PlayerManager::RequestLeadComment17() { RequestComment(0, 17); }
void PlayerManager::RequestPartnerComment27() { RequestComment(1, 27); }
void PlayerManager::RequestPartnerComment28() { RequestComment(1, 28); }
void PlayerManager::SetCommentCooldown(int frames) {
  // Stored in 16 bits, so the frame count must not exceed 32767.
  g_party.comment_cooldown = static_cast<int16_t>(frames);
}

void PlayerManager::UpdateComments() {
  PlayerParty& p = g_party;
  PartyCommentRecord& now = p.comment;
  // The lead's line ignores the cooldown and the comment block, which hold back the partner's
  // lines only.
  if (now.request17 != 0) {
    if (p.lead_slot != nullptr) p.lead_slot->PlayVoice(17);
    now.request17 = 0;
  }
  PlayerSlot* partner = p.partner_slot;
  // IsDown is tested before GetActive is used, since it also covers a slot without an active
  // character.
  if (GetGameMode() != kGameModeVersus && p.player_count >= 2 && partner != nullptr && !partner->IsDown() &&
      !partner->GetActive()->IsInAction(8, -1) && p.comments_blocked == 0 && p.comment_cooldown <= 0) {
    // Speaks when the hit value climbs past a multiple of 500: 480 to 510 does, 510 to 900 does
    // not, and a drop is ignored.
    if (now.hit_value > p.previous.hit_value && now.hit_value / 500 != p.previous.hit_value / 500) {
      partner->PlayVoiceLow(29);
    }
    // True just on the update that crosses a half or a quarter: 0.55 to 0.45 and 0.30 to 0.20
    // count, 0.45 to 0.40 does not.
    const bool fell = (now.hp_ratio < 0.5f && p.previous.hp_ratio >= 0.5f) ||
                      (now.hp_ratio < 0.25f && p.previous.hp_ratio >= 0.25f);
    if (fell) {
      // A request 28 waiting at the same time stays set and is left for the next update.
      partner->PlayVoiceLow(28);
    } else if (now.request28 != 0) {
      partner->PlayVoiceLow(28);
      now.request28 = 0;
    }
    if (now.request26 != 0) {
      partner->PlayVoiceLow(26);
      now.request26 = 0;
    }
    if (now.request27 != 0) {
      partner->PlayVoiceLow(27);
      now.request27 = 0;
    }
  }
  // Copied even when the partner had to keep silent, so a threshold crossed during that time is
  // not spoken about later.
  p.previous = now;
  if (p.comment_cooldown > 0) {
    --p.comment_cooldown;
    // Requests made during the cooldown are thrown away. Those held back by a block or a downed
    // partner, with the cooldown at 0, stay set until the partner can speak.
    now.request26 = now.request27 = now.request28 = 0;
  }
}

namespace {
// An irregular quest whose story was not seen and whose flag is clear.
bool IsUnseenIrregularQuest() {
  return IsIrregularQuest(-1) && !IsIrregularQuestStorySeen(-1) && !IsQuestFlagSet(-1);
}
}  // namespace

void PlayerManager::PlayLeadStartLine() {
  if (g_party.lead_slot != nullptr) g_party.lead_slot->PlayVoice(IsUnseenIrregularQuest() ? 24 : 21);
}

CCharacter* GetLeadCharacter() { return PlayerManager::GetLeadCharacterBase(); }

bool PartyUnseenIrregularQuest() { return IsUnseenIrregularQuest(); }
