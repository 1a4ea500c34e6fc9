// Receiving hits: whether an attack object connects with the character and
// what it adds to the frame's damage record; then, once per step, the
// damage taken off the hit points, the defeat, the build-ups, the hit
// reaction the poise allows, and the character's own landed hits turned
// into hit-stop, camera zoom and shake.
#include <algorithm>
#include <climits>
#include <cmath>

#include "cast/attack/attack.h"
#include "chara/camera_services.h"
#include "chara/chara_helpers.h"
#include "chara/character/character.h"
#include "chara/effect_services.h"
#include "chara/stage_services.h"
#include "game/scenes/scenario_tables.h"
#include "graphics/camera.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

constexpr float kPi = 3.14159265f;

constexpr int kPlayerSide = 0;
constexpr int kAttackAction = 3;
constexpr int kDamageAction = 6;
constexpr int kDefeatAction = 7;
constexpr int kLinkSpecialAction = 8;

constexpr int kEquipDeflect = 0;
constexpr int kEquipFlatKnock = 1;
constexpr int kEquipNoHold = 2;
constexpr int kEquipHalfDamage = 14;
constexpr int kStatusStun = 2;
constexpr int kStatusHold = 4;
constexpr int kStatusUntouchable = 7;
constexpr int kAbilityNoHpLoss = 1;
constexpr int kAbilityArmoured = 2;
constexpr int kAbilityKillingBlow = 3;
constexpr int kArmourModifier = 0;
constexpr int kInvincibleEvent = 0;

constexpr int kDeflectEffect = 89;
constexpr int kGuardBreakEffect = 90;
constexpr int kDeflectCue = 81;
constexpr int kDeflectPlayKind = 2;

// Reaction levels data may name; a level outside keeps the reaction held.
constexpr int32_t kLowestReaction = 0;
constexpr int32_t kHighestReaction = 10;
constexpr int32_t kStopReaction = 10;

// A stagger sum of this much breaks poise even in poise mode 1, though not in mode 2.
constexpr float kBreakThrough = 9999.0f;
constexpr float kPoiseBreak = 120.0f;
// Kept squared so that it compares with a squared distance and needs no root.
constexpr float kNearEyeSquared = 150.0f * 150.0f;

// The values of an attack object a hit reads, by their meaning.
struct HitValues {
  int32_t kind;
  int32_t reaction;
  int32_t source;  // -1 for attack windows, 0 without a window
  int32_t flags;
  float power;
  float stagger;
  float crit_rate;
  // The pointer as the attack returns it, not a copy of the five amounts, so it is read while the
  // attack is at hand.
  const int32_t* build_ups;  // five
  Float4 knock;
  float knock_damping;
  bool knocks_in_frame;
  int32_t pending_reaction;
  float shake;
  float hit_stop;
  int32_t effects[2];
};

// The values are matched to the fields by position: a field added or moved in HitValues has to
// move here too.
HitValues ReadHitValues(const CAtkObj& a) {
  const float* floats = a.GetAttackFloats();
  return {a.GetAttackType(),
          a.GetAttackWord2(),
          a.GetAttackWord3(),
          a.GetAttackFlags(),
          a.GetPower(),
          a.GetPowerB(),
          a.GetPowerD(),
          a.GetElementValues(),
          a.GetAttackVector(),
          a.GetAttackFloat(),
          a.GetAttackByte() != 0,
          a.GetAttackWord4(),
          floats[1],
          floats[2],
          {a.GetAttackWord5(), a.GetAttackWord6()}};
}

// Reaction class: the heavy levels 4, 5 and 9 outrank the rest.
int ReactionClass(int32_t level) { return level == 4 || level == 5 || level == 9 ? 1 : 0; }

float Dot3(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length3(const Float4& v) { return std::sqrt(Dot3(v, v)); }

// The side a knock comes from, seen from a character facing yaw: 0 front,
// 1 right, 2 back, 3 left.
int KnockDirection(const Float4& knock, float yaw) {
  Float4 d{knock.x, 0.0f, knock.z, 0.0f};
  const float length = Length3(d);
  // A purely vertical or zero knock has no side and counts as front; this also keeps the division
  // below from dividing by zero.
  if (length <= 0.0f) return 0;
  d = {d.x / length, 0.0f, d.z / length, 0.0f};
  const Float4 forward{std::sin(yaw), 0.0f, std::cos(yaw), 0.0f};
  const Float4 right{std::sin(yaw + kPi / 2.0f), 0.0f, std::cos(yaw + kPi / 2.0f), 0.0f};
  const float ahead = Dot3(forward, d);
  // A knock against the facing comes from the front. At yaw 0 the character faces +z, so a knock
  // of (0, 0, -1) gives -1 and direction 0. The limit 0.5 is the cosine of 60 degrees, which
  // leaves front and back 120 degrees each and the two sides 60 each.
  if (ahead < -0.5f) return 0;
  if (ahead > 0.5f) return 2;
  return Dot3(right, d) < 0.0f ? 3 : 1;
}

// The number a popup shows: the damage cut to an integer, within range.
int PopupAmount(float damage) {
  // Written as a negated test so that a NaN also gives 0.
  if (!(damage > 0.0f)) return 0;
  // INT_MAX rounds up to 2147483648 as a float, so this stops every value that the cast below
  // could not hold.
  if (damage >= static_cast<float>(INT_MAX)) return INT_MAX;
  return static_cast<int>(damage);
}

bool IsPlayerSide(const CCast* cast) { return cast != nullptr && cast->GetKind() == kPlayerSide; }

// The quest's rule spares enemies this hit.
bool QuestRuleSpares(const HitValues& a) {
  // Under rules 1 and 2 only attack kind 4 or 5 does damage. Rule 3 spares enemies only from
  // attacks with flag bit 0 set that are not kind 6.
  switch (GetQuestDamageRule()) {
    case 1:
      return a.kind != 4;
    case 2:
      return a.kind != 5;
    case 3:
      return a.kind != 6 && (a.flags & 1) != 0;
    default:
      return false;
  }
}

}  // namespace

// Defence comes off before a critical doubles: power 50 against defence 20 gives 60, then 54 to 66
// after the random spread. Positive power does at least 1, even when defence exceeds it, while
// power of 0 or less does nothing.
float ComputeDamage(float power, float defence, bool critical) {
  if (!(power > 0.0f)) return 0.0f;
  const float d = (power - defence) * (critical ? 2.0f : 1.0f);
  if (!(d >= 1.0f)) return 1.0f;
  return std::max(d * GetGameRandom()->RangeFloat(0.9f, 1.1f), 1.0f);
}

bool RollChance(float rate) { return rate >= GetGameRandom()->NextFloat(); }

// ------------------------------------------------------------- a hit

bool CCharacter::ReceiveAttack(CAtkObj* attack) {  // 29 OnAttackHit
  if (attack == nullptr) return false;
  CCast* owner = attack->GetOwner();
  // An attack without an owner has no side and no attacker.
  CCharacter* attacker = FromCast(owner);
  // Attackers outside the player side, and attacks without an owner, all share timer 0.
  const int attacker_index = IsPlayerSide(owner) ? owner->GetIndex() : 0;
  if (damageCtrl.GetTimerB(attacker_index) > 0.0f) return false;
  // Goes with damageCtrl.Add further down: an attack already entered there does not hit this
  // character again.
  if (damageCtrl.HasAttack(attack)) return false;
  const HitValues a = ReadHitValues(*attack);

  // Deflecting is tested before immunity, because it has to show its effect and play its cue
  // although the attack does no harm.
  if (HasEquipEffect(kEquipDeflect)) {
    const Float4& at = attack->PositionRef();
    Float4 p{position_.x, 0.0f, position_.z, 0.0f};
    float yaw = 0.0f;
    // Without a window or an owner the effect faces against the attack's own yaw; otherwise it
    // faces from this character toward the owner.
    if (a.source == 0 || owner == nullptr) {
      p.y = at.y + 105.0f;
      yaw = attack->RotationRef().y + kPi;
    } else {
      const Float4& from = owner->PositionRef();
      p.y = from.y + 125.0f;
      const float dx = from.x - position_.x;
      const float dz = from.z - position_.z;
      yaw = dx == 0.0f && dz == 0.0f ? 0.0f : std::atan2(dx, dz);
    }
    EffectPlayRequest request;
    InitCastEffectRequest(&request, this);
    request.effect_id = kDeflectEffect;
    request.position = p;
    request.rotation = {0.0f, yaw, 0.0f, 0.0f};
    PlayEffect(request);
    const int bank = FindSoundBank(GetActSeBankName());
    // The bank takes bits 16 to 27 and the cue the bits below: bank 3 with cue 81 gives
    // 0x00030051. The mask keeps a negative bank number out of the higher bits.
    PlaySoundAt(((bank & 0xfff) << 16) | kDeflectCue, kDeflectPlayKind, nullptr, nullptr);
    if (a.kind == 6 && attacker != nullptr) attacker->pDeflectedBy = this;
    return false;
  }
  if (IsImmuneTo(a.kind)) return false;

  // A stop left by an earlier level 10 reaction ends with the next hit of another level; a further
  // level 10 leaves it running.
  if (bHitStop != 0 && a.reaction != kStopReaction) {
    ClearHitStop(true);
    bHitStop = 0;
  }
  // The timer restarts only when a hit is counted, so a quick series counts as one until more than
  // 2 has passed since the last counted hit.
  if (fTimeSinceHit > 2.0f) {
    ++iHitsTaken;
    fTimeSinceHit = 0.0f;
  }
  const bool armour = GetModifierRate(kArmourModifier, nullptr);
  // Entered only after all the refusals above, so an attack that was deflected or met immunity is
  // not marked as having hit.
  damageCtrl.Add(attack);
  const bool no_damage = GetKind() != kPlayerSide && QuestRuleSpares(a);

  DamageRecord& r = damageRecord;
  // From here the hit is only gathered. Several hits may add to the record before ApplyDamage
  // settles them together.
  r.bPending = 1;
  if (attacker != nullptr && attacker->HasAbility(kAbilityKillingBlow)) r.bAttackerAbility3 = 1;
  bool critical = false;
  float damage = 0.0f;
  if (!no_damage) {
    // The roll comes first because ComputeDamage doubles by it.
    critical = RollChance(a.crit_rate);
    damage = ComputeDamage(a.power, GetDefence(), critical);
    if (cEquipEffect[kEquipHalfDamage] != 0) damage *= 0.5f;
    // Passed on before armour is applied below, so the attack is given the full amount even when
    // this character loses nothing.
    attack->AddDamageToOwner(damage);
  }
  r.bCritical |= critical ? 1 : 0;
  r.fDamage += damage;
  if (!no_damage) r.fStaggerSum += a.stagger;
  // Clears the sums as a whole, including what earlier hits had added to the record.
  if (armour) r.fDamage = r.fStaggerSum = 0.0f;
  // A negative amount from the data would take build-up away: it adds
  // nothing.
  for (int i = 0; i < kBuildUps; ++i) {
    if (a.build_ups[i] > 0) r.fBuildUp[i] += static_cast<float>(a.build_ups[i]);
  }
  // Times and shakes do not add up: the strongest hit in the record sets them.
  r.fHitStopTime = std::max(r.fHitStopTime, a.hit_stop);
  r.fShake = std::max(r.fShake, a.shake);

  const bool known_level = a.reaction >= kLowestReaction && a.reaction <= kHighestReaction;
  // A hit of equal or higher class replaces the reaction held. With level 4 held, a level 2 is
  // ignored and a level 5 takes over; between equals the later one wins. The initial -1 is in the
  // lower class, so any known level replaces it.
  if (known_level && ReactionClass(r.iReaction) <= ReactionClass(a.reaction)) {
    r.vAttackPosition = attack->PositionRef();
    r.vAttackRotation = attack->RotationRef();
    // The range test is needed because shifting a 32-bit value by 32 or more, or by a negative
    // count, is undefined.
    if (a.kind >= 0 && a.kind < 32) r.uKindBits |= 1u << a.kind;
    r.iReaction = a.reaction;
    // An attack without a character as owner leaves the attacker of an earlier hit in the record.
    if (attacker != nullptr) r.pAttacker = attacker;
    r.bNoTurn = 0;
    r.fKnockDamping = a.knock_damping;
    iPendingReaction = a.pending_reaction;
    const float yaw = attack->RotationRef().y;
    // Levels 0 and 1 move the character through its reaction motion, scaled by the knock, and give
    // it no knock velocity. The other levels do the reverse.
    if (a.reaction == 0 || a.reaction == 1) {
      if (a.knocks_in_frame) {
        r.bNoTurn = 1;
        iKnockDirection = 0;
      } else if (Dot3(a.knock, a.knock) > 1.0f) {
        Float4 v;
        RotateYaw(&v, &a.knock, yaw);
        iKnockDirection = KnockDirection(v, rotation_.y);
      } else {
        iKnockDirection = 0;
      }
      // A knock of length 100 plays the motion's movement at full size; (30, 0, 40) has length 50
      // and gives 0.5.
      r.fMoveScale = Length3(a.knock) / 100.0f;
      r.vKnock = {};
    } else {
      const Float4& at = attack->PositionRef();
      // The knock is turned either to the attack's own yaw or to the direction that leads from the
      // attack to this character, which pushes it away.
      const float toward = a.knocks_in_frame ? yaw : std::atan2(position_.x - at.x, position_.z - at.z);
      RotateYaw(&r.vKnock, &a.knock, toward);
      if (HasEquipEffect(kEquipFlatKnock)) r.vKnock.y = 0.0f;
      r.fMoveScale = 0.0f;
    }
    vVelocity.y = 0.0f;
  }

  // Hit effects sit on the body's surface toward the attack, unless that
  // is right in front of the camera's eye.
  Float4 middle = position_;
  middle.y += GetHalfHeight();
  Float4 to_attack{attack->PositionRef().x - middle.x, attack->PositionRef().y - middle.y,
                   attack->PositionRef().z - middle.z, 0.0f};
  const float distance = Length3(to_attack);
  // The share of the way to the attack that lies within the radius: radius 40 at distance 200
  // gives 0.2. An attack closer than the radius gives more than 1, which still ends on the
  // surface, and distance 0 leaves the effect at the middle.
  const float reach = distance > 0.0f ? GetRadius() / distance : 0.0f;
  const Float4 spot{middle.x + to_attack.x * reach, middle.y + to_attack.y * reach,
                    middle.z + to_attack.z * reach, middle.w};
  bool near_eye = false;
  if (pCamera != nullptr) {
    if (CCamera* camera = GetCharaCameraServices().current_camera(pCamera, nullptr, nullptr)) {
      Float4 eye;
      camera->GetEye(&eye);
      const Float4 d{eye.x - spot.x, eye.y - spot.y, eye.z - spot.z, 0.0f};
      near_eye = Dot3(d, d) < kNearEyeSquared;
    }
  }
  for (const int32_t id : a.effects) {
    // A negative id means no effect in that place.
    if (id < 0 || near_eye) continue;
    EffectPlayRequest request;
    InitCastEffectRequest(&request, this);
    request.effect_id = id;
    request.position = spot;
    if (r.pAttacker != nullptr) r.pAttacker->GetEffectColour(id, 0, &request.colour);
    PlayEffect(request);
  }
  // True means the hit was taken in, even if a quest rule or armour reduced its damage to 0.
  return true;
}

bool CCharacter::IsImmuneTo(int attack_kind) {  // 167
  if (TestStatus(kStatusUntouchable)) return true;
  if (iAction == kAttackAction &&
      FindTimedEvent(kInvincibleEvent, nullptr, nullptr, true, 0, false, 0, false)) {
    return true;
  }
  if (iAction == kDamageAction) {
    for (const int step : {36, 39, 13, 37, 40}) {
      if (iActionStep == step) return true;
    }
  }
  if (iAction == kAttackAction && (iActionStep == 4 || iActionStep == 5)) return true;
  if (iAction == kLinkSpecialAction) return true;
  if (fInvincibleTime > 0.0f) return true;
  // Kind 6 is the one attack kind that the deflecting equipment does not make the character immune
  // to.
  if (HasEquipEffect(kEquipDeflect) && attack_kind != 6) return true;
  return TestRequestFlag(0) || TestRequestFlag(1);
}

void CCharacter::BreakGuard() {
  cEquipEffect[kEquipDeflect] = 0;
  EffectPlayRequest request;
  request.Reset();
  request.effect_id = kGuardBreakEffect;
  request.position = position_;
  PlayEffect(request);
  PlayVoice(8, -1);
  GetCharaStageServices().set_guard_broken_flag();
}

// Reads the damage record, which ApplyDamage clears once it is settled. The defeat callback runs
// before that, so the answer still holds there.
bool CCharacter::WasHitByPlayerSide() const { return IsPlayerSide(damageRecord.pAttacker); }

// --------------------------------------------------------- the damage step

void CCharacter::ApplyDamage() {  // 149
  // Settles the hits received first and the hits landed second. Both records are cleared after
  // use, so a step without new hits skips both parts.
  const CharaStageServices& stage = GetCharaStageServices();
  const CharaCameraServices& cameras = GetCharaCameraServices();
  DamageRecord& r = damageRecord;
  if (r.bPending != 0) {
    // Taken before the hit points change, so that a character already dead is not counted as
    // defeated again.
    const bool was_dead = IsCharacterDead(this);
    // The mode says what the hit does to poise: 0 wears it down, 1 leaves it alone, and -1 breaks
    // it whatever is left. Poise mode 2 withstands even a break-through, poise mode 1 only what
    // lies below it.
    int mode = 0;
    if (was_dead) {
      mode = -1;
    } else if (iPoiseMode == 2) {
      mode = 1;
    } else if (r.fStaggerSum < kBreakThrough) {
      mode = iPoiseMode == 1 ? 1 : 0;
    } else {
      mode = -1;
    }
    // Armour is asked for again here, so armour that began after the hit still cancels the damage.
    const float damage = GetModifierRate(kArmourModifier, nullptr) ? 0.0f : r.fDamage;
    // Stands before the checks below on purpose of order: an attacker with this ability takes all
    // hit points even where ordinary damage would be held off.
    if (r.bAttackerAbility3 != 0) SetHp(0.0f);
    if (!stage.is_result_shown() && !HasAbility(kAbilityNoHpLoss) && !TestRequestFlag(0) &&
        !TestRequestFlag(1)) {
      AddHp(-damage);
    }
    // The number appears for any character outside the player side, also when the checks above
    // kept its hit points from falling.
    if (GetKind() != kPlayerSide) {
      Float4 above = position_;
      above.y += 100.0f;
      stage.show_damage_number(above, PopupAmount(damage), r.bCritical != 0, this);
    }
    const bool killed = !was_dead && IsCharacterDead(this);
    if (killed) {
      PlayVoice(0, -1);
      if (pfnOnDefeat != nullptr) pfnOnDefeat(pOnDefeatContext, 0);
      if (GetKind() != kPlayerSide) {
        stage.count_enemy_defeat();
        // A defeat always counts, but it scores only when neither kind 5 nor kind 6 is among the
        // kinds recorded.
        if ((r.uKindBits & ((1u << 5) | (1u << 6))) == 0) stage.add_defeat_score();
      }
    }
    // Still -1 when no hit had a known level; build-ups and the reaction are then dropped with the
    // record.
    if (r.iReaction != -1) {
      if (HasEquipEffect(kEquipNoHold)) r.fBuildUp[kStatusHold] = 0.0f;
      for (int i = 0; i < kBuildUps; ++i) {
        if (r.fBuildUp[i] > 0.0f) AddBuildUp(i, r.fBuildUp[i]);
      }
      // Tested after the build-ups because they may just have brought this status on, and a held
      // character's poise breaks outright.
      if (TestStatus(kStatusHold)) mode = -1;
      ReactToHit(mode, killed);
    }
    r = {};
    // Level 0 is a real reaction, so "none" has to be set as -1.
    r.iReaction = -1;
  }

  LandedHitRecord& l = landedHits;
  if (l.bHitLanded != 0) {
    SetHitStop(l.fHitPause, 0.05f, false);
    if (IsCameraFocus()) {
      if (l.iImpactScore >= 1) {
        // A score of 10 gives 1.25, and from 60 on the zoom stays at 2.5. Only a larger zoom
        // replaces one that is still waiting.
        const float zoom = std::min(1.0f + 0.025f * static_cast<float>(l.iImpactScore), 2.5f);
        if (zoom > fHitZoom) fHitZoom = zoom;
      }
      if (l.fHitShake > 0.0f) cameras.shake(pCamera, l.fHitShake, 8.0f, true, nullptr);
    }
    l = {};
    bAttackHit = 1;
  }
  // The zoom waits for the hit-stop and the slow-down to end.
  if (IsCameraFocus() && fHitZoom > 0.0f && fHitStopTime <= 0.0f && !IsSlowMotionActive()) {
    cameras.start_zoom_pulse(pCamera, fHitZoom, 40.0f, 25.0f);
    // Marks the zoom as used, so that the pulse starts once and not on each following step.
    fHitZoom = -1.0f;
  }
}

// The kill is already seen through the hit points: the flag is not read.
void CCharacter::ReactToHit(int mode, bool) {
  DamageRecord& r = damageRecord;
  // This one character's stagger neither wears its poise nor shakes it.
  static const uint32_t kStaggerProof = HashName("en29_00");
  if (uNameHash == kStaggerProof) r.fStaggerSum = 0.0f;
  fPoiseRegenDelay = 60.0f;
  fPoiseRegenTimer = 1000.0f;
  // Any positive stagger wears poise by at least 1, since ComputeDamage has that floor; a stagger
  // of 0 takes nothing.
  if (mode != 1) AddPoise(-ComputeDamage(r.fStaggerSum, GetDefence(), false));
  // A break already running is not restarted, so further hits cannot prolong it.
  if ((fPoise <= 0.0f || mode == -1) && fPoiseBreakTime <= 0.0f)
    fPoiseBreakTime = fPoiseRefillTime = kPoiseBreak;

  if (iMode == 1 && fWobbleTime <= 0.0f) {
    // Damage 20 with stagger 10 gives 15; a sum of 60 or more reaches the limit of 30.
    const float size = std::min((r.fDamage + r.fStaggerSum) * 0.5f, 30.0f);
    Float4 d{RandomRangeFloat(-1.0f, 1.0f), 0.0f, RandomRangeFloat(-1.0f, 1.0f), 0.0f};
    // Two zero draws would have no direction and a length of 0 to divide by.
    if (d.x == 0.0f && d.z == 0.0f) d.x = 1.0f;
    const float length = Length3(d);
    StartWobble({d.x / length * size, 0.0f, d.z / length * size, 0.0f}, 6.0f);
  }

  const bool opposite =
      (r.vKnock.y > 0.0f && vKnockVelocity.y < 0.0f) || (r.vKnock.y < 0.0f && vKnockVelocity.y > 0.0f);
  // During a damage action a weaker knock does not replace a stronger one, unless it turns the
  // vertical movement around.
  const bool knock_applies = !IsInAction(kDamageAction, -1) ||
                             Dot3(r.vKnock, r.vKnock) >= Dot3(vKnockVelocity, vKnockVelocity) || opposite;
  const bool dead = IsCharacterDead(this);
  const bool armoured = HasAbility(kAbilityArmoured);
  const bool held = TestStatus(kStatusHold) || TestStatus(kStatusStun);
  // The break time may come from an earlier hit, so hits during a running break also stagger the
  // character unless the mode is 1.
  const bool broken = mode != 1 && fPoiseBreakTime > 0.0f;

  int voice_kind = 1;
  bool countered = false;
  // Death passes over every other test: armour, a hold or a weak knock cannot keep a dead
  // character standing.
  if (dead || (broken && !armoured && knock_applies && !held)) {
    pLastAttacker = r.pAttacker;
    if (r.bNoTurn != 0) {
      // The two half turns make a full one, so the heading is the attack's yaw plus the knock's.
      // This flag is set only for levels 0 and 1, whose knock is zero, which leaves the attack's
      // yaw.
      const float heading = r.vAttackRotation.y + kPi + std::atan2(r.vKnock.x, r.vKnock.z) + kPi;
      SetFacing({0.0f, heading, 0.0f, 0.0f});
    }
    switch (r.iReaction) {
      case 2:
      case 3:
        StartAction(kDamageAction, 14, nullptr, -1, false);
        break;
      case 7:
        StartAction(kDamageAction, 18, nullptr, -1, false);
        break;
      case kStopReaction:
        break;
      default:
        // This is still the velocity from before this hit, as the new knock is stored further
        // down. A character already rising fast takes step 18 instead of a standing reaction.
        if (vKnockVelocity.y > 16.0f || iMode == 2) {
          StartAction(kDamageAction, 18, nullptr, -1, false);
        } else if (!dead || bIgnoreSlowMotion != 0) {
          // Level 1 uses the second set of four steps: direction 2 gives 2 + 2 + 4 = 8, while
          // level 0 from the same side gives 4.
          const int step = 2 + iKnockDirection + (r.iReaction == 1 ? 4 : 0);
          if (HasActionMotion(kDamageAction, step)) {
            StartAction(kDamageAction, step, nullptr, -1, false);
          } else {
            ReturnToIdle();
          }
        } else {
          StartAction(kDefeatAction, 0, nullptr, -1, false);
        }
        break;
    }
    if (r.iReaction == 2 || r.iReaction == 3 || r.iReaction == 7 || r.iReaction == 8) {
      const Float4& at = r.vAttackPosition;
      SetFacing({0.0f, std::atan2(at.x - position_.x, at.z - position_.z), 0.0f, 0.0f});
      if (TestStatus(kStatusHold)) ClearStatus(kStatusHold);
      voice_kind = 2;
    }
  } else {
    // The character stands its ground and may answer with an attack instead. If that starts, the
    // return below skips the voice, knock, hit-stop and shake.
    countered = Attack(16);
    bHitInAction = 1;
  }
  if (countered) return;

  if (!dead) PlayVoice(voice_kind, 10);
  if (knock_applies) {
    fKnockDamping = r.fKnockDamping;
    vKnockVelocity = r.vKnock;
    fMotionMoveScale = r.fMoveScale;
    // A character that stands its ground only slides.
    if (!dead && (armoured || !broken || held)) {
      // Lift is removed and the rest halved when longer than 1: (12, 5, 0) becomes (6, 0, 0).
      vKnockVelocity.y = 0.0f;
      if (Dot3(vKnockVelocity, vKnockVelocity) > 1.0f) {
        vKnockVelocity = {vKnockVelocity.x * 0.5f, 0.0f, vKnockVelocity.z * 0.5f, vKnockVelocity.w};
      }
    }
  }
  if (r.iReaction == kStopReaction) {
    // Remembered so that ReceiveAttack can end this long stop when the next hit of another level
    // arrives.
    bHitStop = 1;
    SetHitStop(120.0f, 0.015f, true);
  } else {
    SetHitStop(r.fHitStopTime, 0.05f, false);
  }
  // Being hit drops a zoom still waiting from earlier landed hits. ApplyDamage handles this step's
  // landed hits afterwards, so those can still set a new one.
  fHitZoom = -1.0f;
  if (IsCameraFocus() && r.fShake > 0.0f)
    GetCharaCameraServices().shake(pCamera, r.fShake, 8.0f, true, nullptr);
}
