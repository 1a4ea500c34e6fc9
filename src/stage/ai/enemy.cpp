/*
 * Runs one enemy slot whose character and brain are reused from spawn to spawn. Setup fills the
 * slot from a spawn record, loading a character if the slot does not already hold the wanted one,
 * and Place puts it on the stage and installs the defeat hook. Update then steps it, the hook pays
 * out drops and rewards, and ReportDefeat settles the counts with the group. A non-null character_
 * marks the slot as occupied, and most operations do nothing without it. Leave empties the slot
 * but does not release the character, whereas Release does.
 */
#include "stage/ai/enemy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cast/effect_request.h"
#include "chara/data/chara_resources.h"
#include "chara/facial_controller.h"
#include "effect/fx3_ctrl.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/device/project_to_screen.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "stage/ai/enemy_scene.h"
#include "stage/events/event_ctrl.h"
#include "stage/items/item_ctrl.h"
#include "stage/party/player_manager.h"
#include "stage/stage_hooks.h"
#include "system/random.h"

namespace {

// Setup's values of the character: its parameter block, brain pause and
// hide times, and the versus stand-in's gauge.
constexpr float kParamBlockA = 40.0f;
constexpr float kParamBlockB = 25.0f;
constexpr float kBrainPauseTime = 40.0f;
constexpr float kHideTime = 10.0f;
constexpr float kVersusGauge = 1000.0f;
constexpr int kAppearVoice = 7;
// The gauge shows within this distance (squared) and height of the shown
// player.
constexpr float kGaugeRangeSq = 2250000.0f;
constexpr float kGaugeHeightRange = 250.0f;
constexpr float kGaugeTowardEye = 30.0f;
constexpr float kGaugeTowardEyeBoss = 100.0f;
constexpr float kGaugeWidth = 50.0f;
constexpr float kGaugeHeight = 4.0f;
constexpr float kGaugeInnerHeight = 2.0f;

}  // namespace

CEnemy::~CEnemy() = default;

// Clears the spawn's bookkeeping alone. The character, its own scale, the memory block and the
// item controller are left as they are.
void CEnemy::ClearState() {
  character_ = nullptr;
  playable_ = 0;
  facial_ = nullptr;
  drop_kind_ = -1;
  large_ = 0;
  slot_index_ = -1;
  group_ = nullptr;
  events_ = nullptr;
  settled_ = 0;
  retired_ = 0;
  leaving_ = 0;
  leave_timer_ = 0.0f;
  finished_ = 0;
}

void CEnemy::Reset() {
  ClearState();
  chara_.Reset();
  brain_.Reset();
  // Kind and enemy flag are set after the character's reset; Setup repeats the same sequence when
  // it swaps characters.
  chara_.SetKind(1);
  chara_.SetEnemyFlag(true);
}

// Does not set the kind and enemy flag again, so Reset follows it where the slot is to be reused,
// as in Setup's failure path.
void CEnemy::Release() {
  chara_.Release();
  brain_.Reset();
  ClearState();
}

void CEnemy::Show() {
  chara_.Appear();
  leaving_ = 0;
}

void CEnemy::Leave() {
  // Restarting instead of releasing lets a later Setup with the same character id skip the load.
  chara_.Restart(-1, 0, 0, true, true);
  chara_.ClearFlag(kCastActive);
  character_ = nullptr;
  leaving_ = 0;
}

void CEnemy::Update() {
  if (character_ == nullptr) return;
  if (events_ != nullptr && chara_.WasHitByPlayerSide()) {
    events_->MarkSeen(static_cast<uint32_t>(chara_.GetName()));
  }
  // Falls by the character's step time, or by 1 when that is 0, so the countdown goes on even
  // while the character's time stands still. Update does not act on reaching zero itself.
  if (leaving_ != 0 && leave_timer_ > 0.0f) leave_timer_ -= chara_.fStepTime > 0.0f ? chara_.fStepTime : 1.0f;
  chara_.Update(1.0f);
}

void CEnemy::StartLeaving() {
  if (character_ == nullptr) return;
  // Calling this again restarts the countdown from the full time; Show and Leave cancel it.
  leaving_ = 1;
  leave_timer_ = kEnemyLeaveTime;
}

void CEnemy::Finish() {
  chara_.StopEffectsAndSounds(true);
  finished_ = 1;
}

void CEnemy::Retire(bool finish) {
  // An enemy that is not active is left untouched, so its HP and flags do not change.
  if (character_ == nullptr || !chara_.TestFlag(kCastActive)) return;
  // With finish false the HP still drops to 0, but the enemy is not marked retired and its effects
  // and sounds keep running.
  retired_ = finish ? 1 : 0;
  chara_.SetHp(0.0f);
  if (finish) Finish();
}

void CEnemy::PlayEffectAt(int effect_id) {
  if (character_ == nullptr) return;
  EffectPlayRequest request;
  request.Reset();
  request.effect_id = effect_id;
  request.position = chara_.PositionRef();
  // Raises the effect from the character's position by half its height, so it plays around the
  // middle of the body.
  request.position.y += chara_.GetHalfHeight();
  request.rotation = chara_.RotationRef();
  const Float4& scale = chara_.ScaleRef();
  request.scale = {scale.x, scale.y, scale.z, 1.0f};
  Fx3CtrlPlay(request);
}

bool CEnemy::Setup(const EnemySpawnRecord& record, const EnemyStageParams& params, FacialController* facial) {
  // Set before loading because PlayEffectAt, reached through Place, needs it; a failed load clears
  // it again.
  character_ = &chara_;
  playable_ = 1;
  drop_kind_ = record.drop_kind;
  const auto id = static_cast<uint32_t>(record.character_id);
  // Name 0 means nothing is loaded. The slot loads when it is empty or holds another character,
  // and a previous character is released first.
  if (chara_.GetName() == 0 || chara_.GetName() != id) {
    if (chara_.GetName() != 0) {
      chara_.Release();
      chara_.Reset();
      chara_.SetKind(1);
      chara_.SetEnemyFlag(true);
    }
    facial_ = facial;
    chara_.SetFacialController(facial);
    chara_.pCatAsset = record.resource != nullptr ? &record.resource->cat : nullptr;
    chara_.LoadCharacterModelParts();
    // The slot's block is the load's budget: a character that does not fit
    // it stops before it writes past the block into the next slot's.
    CharacterWorkBuffer work{block_, block_size_};
    const CharacterLoadOptions options{params.value1, params.camera_manager, params.value2, params.set};
    ++load_count_;
    // A slot without a block fails here without calling LoadResources, and the message then falls
    // back to its own text.
    const bool loaded = block_ != nullptr && chara_.LoadResources(id, record.level, &options, &work, nullptr);
    // Recorded for failed loads too, so it shows how far the load got.
    loaded_bytes_ = work.used;
    if (!loaded) {
      std::fprintf(stderr, "CEnemy::Setup: character %08x did not load within %d bytes: %s\n", id,
                   block_size_, work.error != nullptr ? work.error : "no memory block");
      // Leaves an empty slot with its kind and flag set, ready for another Setup.
      Release();
      Reset();
      return false;
    }
    chara_.SetVariant(static_cast<uint32_t>(record.variant));
    // The scale the character loaded with is its own; a later spawn into
    // this slot scales from it, not from the previous spawn's scale.
    own_scale_ = {1.0f, 1.0f, 1.0f, 1.0f};
    chara_.GetScale(&own_scale_);
  } else {
    // Same character as last time: no load, and own_scale_ keeps the value measured when it was
    // loaded.
    chara_.Restart(-1, 0, 0, true, true);
  }
  chara_.SetFlag(kCastActive);
  large_ = record.large;
  slot_index_ = record.slot_index;
  group_ = record.group;
  events_ = record.events;
  settled_ = 0;
  retired_ = 0;
  finished_ = 0;
  leaving_ = 0;
  if (large_ != 0) {
    chara_.SetupPhysics();
    chara_.ResetPhysicsPose(0);
  }
  // A record with version 0 counts as no action table, and the brain gets null.
  brain_.SetActionTable(chara_.aiRecord.iVersion != 0 ? &chara_.aiRecord : nullptr, record.level, true);
  brain_.ClearState();
  chara_.SetBrain(&brain_);
  chara_.SetInvulnerable(false);
  chara_.SetStageValue(field_);
  // Must come after the load, because Place multiplies by own_scale_, and after character_ is set
  // for the appear effect.
  Place(record.position, record.rotation, record.scale, record.appear_effect);
  chara_.SetLevel(record.level);
  chara_.InitStatus(params.set);
  chara_.InitParamBlock(kParamBlockA, kParamBlockB);
  chara_.SetBrainPauseTime(kBrainPauseTime);
  chara_.SetHideTime(kHideTime);
  if (record.versus != 0) {
    chara_.SetGaugeMax(kVersusGauge);
    chara_.AddGauge(kVersusGauge);
  }
  return true;
}

void CEnemy::Place(const Float4& position, const Float4& rotation, const Float4& scale, int appear_effect) {
  chara_.SetPosition(position);
  chara_.SetRotation(rotation);
  chara_.StorePosition();
  chara_.StoreRotation();
  Float4 s = scale;
  // The record's scale is relative: 2 on a character loaded at 1.5 gives 3. As own_scale_ itself
  // stays unchanged, repeated spawns do not build up.
  s.x *= own_scale_.x;
  s.y *= own_scale_.y;
  s.z *= own_scale_.z;
  chara_.SetScale(s);
  chara_.SetupVoice();
  chara_.Appear();
  chara_.PlayVoice(kAppearVoice, 0);
  chara_.pfnOnDefeat = &CEnemy::OnDefeatDrops;
  // The hook gets this slot's address, so the slot must stay in place for as long as its character
  // can call it.
  chara_.pOnDefeatContext = this;
  chara_.StartAction(0, 0, nullptr, -1, false);
  if (chara_.GetCharacterClass() == kEnemyBossClass) StageRequestPartnerComment();
  // Plays last because the effect reads position, rotation and scale back from the character.
  if (appear_effect == 1) PlayEffectAt(kEnemyAppearEffect);
}

void CEnemy::ReportDefeat(bool replace) {
  if (group_ == nullptr) return;
  CEnemyScene& g = *group_;
  const int slot = slot_index_;
  // With 2 reinforcements left and 3 alive, a replaced defeat leaves 1 and 2 and turns spawning
  // on. Remaining is not lowered, since another enemy takes the place. Without replace the
  // reinforcement count stays at 2.
  const int32_t left = g.GetReinforcementsLeft(slot);
  if (left > 0) {
    // A replacement comes: the group spawns again for this member.
    g.SetSpawning(true);
    g.SetAlive(slot, g.GetAlive(slot) - 1);
    g.SetDone(slot, false);
    if (replace) g.SetReinforcementsLeft(slot, left - 1);
  } else {
    // No replacement is due: 0 or less becomes -1, and both alive and remaining go down by one.
    g.SetReinforcementsLeft(slot, -1);
    g.SetAlive(slot, g.GetAlive(slot) - 1);
    g.SetRemaining(slot, g.GetRemaining(slot) - 1);
  }
}

void CEnemy::OnDefeatDrops(void* context, int value) {
  auto* self = static_cast<CEnemy*>(context);
  // Nonzero values are ignored here and again in OnDefeatRewards, so neither drops nor rewards are
  // given for them.
  if (self == nullptr || value != 0) return;
  CPlayableCharacter& c = self->chara_;
  const Float4 at = c.PositionRef();
  CItemCtrl* items = self->items_;
  // Key and medal exclude each other, while the recovery item below is decided separately and can
  // drop in addition. Without an item controller nothing is spawned, but the partner comment and
  // the rewards still happen.
  if (self->drop_kind_ == kDropKey) {
    // A key never expires.
    if (items != nullptr) items->Spawn(kItemKindKey, at, false, false, false, false, nullptr, 0);
    PlayerManager::RequestPartnerComment27();
  } else if (self->drop_kind_ == kDropMedal) {
    if (items != nullptr) items->Scatter(at, 1);
  }
  const CharaDropEntry* entry = c.FindDropEntry(c.GetDropKey());
  // The chance is rolled before the item controller is tested, so the roll takes place even when
  // nothing can be spawned.
  if (entry != nullptr && PlayerManager::RollScaledChance(entry->chance) && items != nullptr) {
    items->Spawn(kItemKindRecovery, at, false, false, false, false, nullptr, 0);
  }
  // The character's one defeat hook carries the rewards too.
  OnDefeatRewards(context, value);
}

void CEnemy::OnDefeatRewards(void* context, int value) {
  auto* self = static_cast<CEnemy*>(context);
  if (self == nullptr || value != 0) return;
  CPlayableCharacter& c = self->chara_;
  int32_t low = 0;
  int32_t high = 0;
  c.GetMedalBounds(&low, &high);
  // The gain is booked here, independent of what is scattered.
  const int n = PlayerManager::AddScaledGain(c.GetName(), low, high);
  if (n > 0 && self->items_ != nullptr) {
    // The number scattered is capped and not equal to the gain: 1 scatters 1, 2 rolls from 1 to 2,
    // and 5 rolls from 1 to 3.
    self->items_->Scatter(c.PositionRef(), n < 2 ? 1 : RandomBetween(1, std::min(n, 3)));
  }
  // Starts at 1 so that the experience is unscaled if no modifier changes it.
  float rate = 1.0f;
  c.GetModifierRate(1, &rate);
  PlayerManager::AddPendingExp(static_cast<float>(c.GetExpValue()) * rate);
}

void CEnemy::DrawGauge(const Matrix44& view, const Matrix44& projection) {
  // The maximum HP test also guards the division for the life bar; written as a negated
  // comparison, it rejects NaN as well.
  if (character_ == nullptr || !chara_.TestFlag(kCastActive) || IsCharacterDead(&chara_) ||
      !(chara_.GetMaxHp() > 0.0f) || GetCamera() == nullptr) {
    return;
  }
  const StagePlayerRecord* shown = GetStagePlayerRecord(GetActiveStagePlayer());
  if (shown == nullptr) return;
  const Float4& e = chara_.PositionRef();
  const float dx = e.x - shown->position[0];
  const float dy = e.y - shown->position[1];
  const float dz = e.z - shown->position[2];
  // The squared limit is 1500 units and spares a square root. Distance is measured from the shown
  // player, not from the camera.
  if (dx * dx + dy * dy + dz * dz >= kGaugeRangeSq) return;
  // A separate height limit: an enemy 300 units directly above is within range but gets no gauge.
  if (dy > kGaugeHeightRange || dy < -kGaugeHeightRange) return;

  Matrix44 camera;
  InvertMatrix(&camera, &view);
  // Row 3 of the inverted view matrix is the camera's position in the world.
  const Float4& eye = camera.r[3];
  Float4 toward{eye.x - e.x, eye.y - e.y, eye.z - e.z, 0.0f};
  const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
  const float pull = chara_.GetCharacterClass() == kEnemyBossClass ? kGaugeTowardEyeBoss : kGaugeTowardEye;
  Matrix44 anchor;
  SetIdentityMatrix(&anchor);
  anchor.r[3] = e;
  // Moves the anchor 30 units toward the camera, or 100 for a boss. A camera exactly at the enemy
  // has no direction, and dividing by its zero length must be avoided.
  if (length > 0.0f) {
    anchor.r[3].x += toward.x / length * pull;
    anchor.r[3].y += toward.y / length * pull;
    anchor.r[3].z += toward.z / length * pull;
  }
  // Added after the pull, so the gauge height is straight up in the world whatever the camera
  // angle.
  anchor.r[3].y += chara_.GetGaugeHeight();
  anchor.r[3].w = 1.0f;
  Float4 p{};
  ProjectToScreen(&p, &anchor, &view, &projection);
  const auto width = static_cast<float>(GetScreenWidth());
  const auto height = static_cast<float>(GetScreenHeight());
  // Tests the anchor point alone, so a bar near the edge may reach up to 25 pixels past it. The
  // depth limits drop points outside the view's depth range.
  if (!(p.x >= 0.0f && p.x <= width && p.y >= 0.0f && p.y <= height && p.z > 0.0f && p.z < 1.0f)) return;

  // Bars centred on the anchor, in fractions of the screen.
  const float left = (p.x - kGaugeWidth * 0.5f) / width;
  const float full = kGaugeWidth / width;
  // Keeps the red bar within the black one even if HP is outside 0 to the maximum.
  const float life = std::clamp(chara_.GetHp() / chara_.GetMaxHp(), 0.0f, 1.0f);
  // Grey is 4 pixels high and black 2, which leaves a one-pixel line above and below but none at
  // the sides.
  const SpriteRect grey{
      left, (p.y - kGaugeHeight * 0.5f) / height, 0.0f, full, kGaugeHeight / height, 0.3f, 0.3f, 0.3f, 1.0f};
  const SpriteRect black{left,
                         (p.y - kGaugeInnerHeight * 0.5f) / height,
                         0.0f,
                         full,
                         kGaugeInnerHeight / height,
                         0.0f,
                         0.0f,
                         0.0f,
                         1.0f};
  // Shares the left edge, so life drains toward the left: 30 of 120 HP fills 12.5 of the 50
  // pixels.
  const SpriteRect red{left,
                       (p.y - kGaugeInnerHeight * 0.5f) / height,
                       0.0f,
                       full * life,
                       kGaugeInnerHeight / height,
                       1.0f,
                       0.0f,
                       0.0f,
                       1.0f};
  // Drawn back to front: the frame, the empty bar, then the life over it.
  DrawSprite(&grey, 0.0f);
  DrawSprite(&black, 0.0f);
  if (life > 0.0f) DrawSprite(&red, 0.0f);
}
