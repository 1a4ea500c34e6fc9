// The running attack's windows turned into attack objects of the
// character's pool (spawned when their hits fall due, placed on their
// bones every frame) and its projectile events fired into the stage's
// projectile pool.
#include <algorithm>
#include <cstring>

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/attack.h"
#include "cast/attack/attack_codes.h"
#include "cast/attack/projectile.h"
#include "chara/character/character.h"
#include "chara/character/character_attacks.h"
#include "chara/data/chara_data.h"

namespace {

// Pairs of an attack record.
constexpr int kHitAreaPair = 2;
// These numbers index both the record's arrays and kAttackPairBytes, so one constant selects the
// table and its stride together; see AttackEntry.
constexpr int kProjectileDefPair = 3;
constexpr int kProjectileHitDefPair = 4;
constexpr int kWindowPair = 5;
constexpr int kProjectileEventPair = 6;
constexpr int kTimedEventPair = 9;
constexpr int kSpeedWindowPair = 10;
// The timeline's speed changes (word 0 gate, 1 speed, 2 start, 3 end).
constexpr int kTimelineSpeedArray = 7;

// Every entry starts with two condition kinds and its gate id.
constexpr int kGateWord = 2;

// Attack window words.
constexpr int kWinFirst = 3;
// First and last are stored at half the scale of the motion clock and pass through Doubled before
// use. A negative last means the end of the body's motion.
constexpr int kWinLast = 4;
constexpr int kWinHits = 5;
constexpr int kWinInterval = 6;
constexpr int kWinDamageRate = 7;
constexpr int kWinPowerMax = 8;
constexpr int kWinRateMax = 9;
constexpr int kWinReaction = 10;
constexpr int kWinKnockInFrame = 11;
constexpr int kWinKnock = 12;  // 12, 13, 14
constexpr int kWinKnockDamping = 15;
constexpr int kWinPending = 16;
constexpr int kWinHitEffect = 19;  // 19, 20
constexpr int kWinRankA = 21;
constexpr int kWinRankB = 22;
constexpr int kWinSpeedCode = 23;
constexpr int kWinAreaFirst = 24;
constexpr int kWinAreaLast = 25;

// Hit area words.
constexpr int kAreaShape = 3;  // 0 sphere, 1 sector, 2 capsule
constexpr int kAreaRadius = 4;
constexpr int kAreaAngle = 5;  // degrees
// Read for sectors only, as their height; the other shapes use the radius for it.
constexpr int kAreaSecondSize = 6;
constexpr int kAreaModel = 7;   // -1: at the character's middle
constexpr int kAreaOffset = 8;  // 8, 9, 10: the offset, or a capsule's point A
constexpr int kAreaBone = 11;
constexpr int kAreaPointB = 19;  // 19, 20, 21
constexpr int32_t kAreaSector = 1;
constexpr int32_t kAreaCapsule = 2;

// Projectile event words.
constexpr int kEvFrame = 3;
constexpr int kEvOrigin = 6;  // 0 the body, 1..5 a part model
// A bone hash; 0 means no bone, and the projectile then starts from the character's own position.
constexpr int kEvBone = 7;
constexpr int kEvOffset = 8;  // 8, 9, 10
constexpr int kEvFullOrientation = 11;
constexpr int kEvDirection = 12;  // 12, 13, 14
constexpr int kEvBuildUpRate = 17;
constexpr int kEvDefFirst = 39;
constexpr int kEvDefLast = 40;
constexpr int kEvHitDefFirst = 41;
constexpr int kEvHitDefLast = 42;

// Attack-data speed window words.
constexpr int kSpeedValue = 3;
constexpr int kSpeedFirst = 4;
constexpr int kSpeedLast = 5;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kCountUpFlagTime = 210.0f;
constexpr float kOverride = 9999.0f;

// Reads three consecutive float words starting at word. The w is 0, so the result is an offset or
// direction, not a point.
Float4 Vector3(const void* record, int word) {
  return {RecordFloat(record, word), RecordFloat(record, word + 1), RecordFloat(record, word + 2), 0.0f};
}

// Frame words in the data count half as fast as the motion clock: a stored 15 is compared as 30.0.
float Doubled(int32_t stored) { return 2.0f * static_cast<float>(stored); }

const void* AttackEntry(const AttackRecord& record, int pair, int32_t i) {
  return GetArrayRecord(record.arrays[pair], kAttackPairBytes[pair], i);
}

// v turned by a matrix's rotation rows (its translation left out).
Float4 TurnBy(const Matrix44& m, const Float4& v) {
  // Vectors are rows here: each component of v scales one row of m, and row 3, the translation, is
  // added by the caller where it is wanted.
  return {v.x * m.r[0].x + v.y * m.r[1].x + v.z * m.r[2].x, v.x * m.r[0].y + v.y * m.r[1].y + v.z * m.r[2].y,
          v.x * m.r[0].z + v.y * m.r[1].z + v.z * m.r[2].z, 0.0f};
}

// The w comes from a alone, so the position goes first and the offset second.
Float4 Add3(const Float4& a, const Float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }

}  // namespace

// Both tests must pass: the gate id against the running action data, and the entry's own two
// conditions. A null entry never holds.
bool CCharacter::AttackEntryHolds(const void* entry) {
  return entry != nullptr && TestGates(pActionData, RecordWord(entry, kGateWord), nullptr) &&
         TestEntryConditions(entry);
}

// The lowest index that holds wins, the reverse of LastHoldingEntry. With 5 records, a range of 2
// to 9 is searched as 2 to 4; a last of -1 leaves nothing to search and gives null.
const void* CCharacter::FindHitArea(const void* window) {
  if (pActionData == nullptr || window == nullptr) return nullptr;
  const CountedRef& areas = pActionData->arrays[kHitAreaPair];
  // A range naming records the data does not have only reaches the ones it has.
  const int32_t first = std::max(RecordWord(window, kWinAreaFirst), 0);
  const int32_t last = std::min(RecordWord(window, kWinAreaLast), areas.count - 1);
  for (int32_t i = first; i <= last; ++i) {
    const void* area = AttackEntry(*pActionData, kHitAreaPair, i);
    if (AttackEntryHolds(area)) return area;
  }
  return nullptr;
}

// The bound for every index into iAttackObjects in this code. It is 0 without action data, so
// loops over it may read pActionData without a test of their own.
int CCharacter::CountAttackWindows() const {
  if (pActionData == nullptr) return 0;
  // Windows past the character's object places are never spawned.
  return std::clamp(pActionData->arrays[kWindowPair].count, 0, kAttackObjectSlots);
}

// Turns the span from current to end into a life time by dividing by the body's motion speed, then
// corrects it for each speed section that overlaps the span. From 10 to 40 at speed 2 gives 15
// before corrections.
float CCharacter::AttackLifeTime(float end, float current) {
  const float body_speed = GetBodyMotionSpeed();
  float life = end - current;
  // A nearly stopped motion would make the life huge or divide by zero, so below 0.01 the span is
  // kept as it is.
  if (body_speed >= 0.01f) life /= body_speed;
  const int body = GetBodyModelIndex();
  const float motion_end = body >= 0 ? GetMotionEnd(body) : 0.0f;
  // A slower section inside the hit's life stretches the life by the time
  // it loses there.
  auto shorten = [&](float speed, float first, float last) {
    // The section is cut to the part inside the hit's life, and a last of 0 or less runs to the
    // motion's end. With current 10 and end 40, a section from 20 to 60 counts as 20 to 40.
    const float s = std::max(current, first);
    float e = last > 0.0f ? last : motion_end;
    e = std::min(e, end);
    if (current > e || s > end || e < current) return;
    const float len = e - s;
    // At body speed 1, a 10 frame section at speed 0.5 takes 20, so life grows by 10; at speed 2
    // it takes 5, so life shrinks by 5.
    if (len > 0.01f && speed > 0.01f && body_speed > 0.01f) life -= len - len / (speed / body_speed);
  };
  if (pCurTimeline != nullptr) {
    const CountedRef& sections = pCurTimeline->arrays[kTimelineSpeedArray];
    for (int32_t k = 0; k < sections.count; ++k) {
      const void* e = GetArrayRecord(sections, kTimelineRecordBytes[kTimelineSpeedArray], k);
      // Timeline sections are tested by their gate alone, while the attack data's windows below
      // must also meet their entry conditions. Corrections from both lists add up.
      if (e == nullptr || !TestGatesB(pCurTimeline, RecordWord(e, 0))) continue;
      shorten(RecordFloat(e, 1), Doubled(RecordWord(e, 2)), Doubled(RecordWord(e, 3)));
    }
  }
  if (pActionData != nullptr) {
    const CountedRef& windows = pActionData->arrays[kSpeedWindowPair];
    for (int32_t k = 0; k < windows.count; ++k) {
      const void* e = AttackEntry(*pActionData, kSpeedWindowPair, k);
      if (!AttackEntryHolds(e)) continue;
      shorten(RecordFloat(e, kSpeedValue), Doubled(RecordWord(e, kSpeedFirst)),
              Doubled(RecordWord(e, kSpeedLast)));
    }
  }
  return std::max(life, 1.0f);
}

// Walks the windows and spawns one object for each hit whose due time lies in the step from the
// previous to the current clock value.
void CCharacter::SpawnDueAttacks() {
  if (pActionData == nullptr) return;
  int kind = 0;
  if (iAction == 3) {
    kind = iActionStep >= 1 && iActionStep <= 5 ? iActionStep : 0;
  } else if (iAction == 8) {
    kind = iActionStep == 4 ? 6 : 0;
  }
  // Action 8 runs on its step time and the others on the motion frame. Both ends of the step must
  // come from the same clock, or hits would be missed or repeated.
  const float previous = iAction == 8 ? fPrevActionStepTime : fPrevMotionFrame;
  const float current = iAction == 8 ? fActionStepTime : fMotionFrame;
  const int body = GetBodyModelIndex();
  const float motion_end = body >= 0 ? GetMotionEnd(body) : 0.0f;
  const int count = CountAttackWindows();
  for (int i = 0; i < count; ++i) {
    const void* w = AttackEntry(*pActionData, kWindowPair, i);
    if (w == nullptr) continue;
    const int32_t hits = RecordWord(w, kWinHits);
    // Rejecting hit counts of 0 or less here also keeps the division by hits below from dividing
    // by zero.
    if (hits <= 0 || !AttackEntryHolds(w) || FindHitArea(w) == nullptr) continue;
    const float first = Doubled(RecordWord(w, kWinFirst));
    const int32_t stored_last = RecordWord(w, kWinLast);
    // The extra 1 keeps the last frame inside the window. A stored 5 to 14 becomes 10 to 29.
    const float last_end = (stored_last < 0 ? motion_end : Doubled(stored_last)) + 1.0f;
    if (first > current || last_end < previous) continue;
    const float interval = Doubled(RecordWord(w, kWinInterval));
    for (int32_t j = 0; j < hits; ++j) {
      const float due = first + static_cast<float>(j) * interval;
      // Later hits only come later: no need to walk a long count past now.
      if (interval > 0.0f && due > current) break;
      // The step includes its start but not its end, so a hit on the border of two moving steps
      // counts once. With first 10 and interval 4, the second hit is due at 14 and falls in the
      // step from 13 to 15. On a standing clock only an exact match counts.
      const bool passed = previous == current ? due == previous : (previous <= due && due < current);
      if (!passed) continue;
      // Each hit gets an equal share of the window. For 10 to 29 with 2 hits the share is 9.5, so
      // the hit due at 10 ends at 19.5.
      const float end = due + (last_end - first) / static_cast<float>(hits);
      SpawnAttack(kind, i, AttackLifeTime(end, current), -1, &iAttackObjects[i]);
    }
  }
}

bool CCharacter::SpawnAttack(int attack_kind, int window, float life_time, int param, CAtkObj** out) {  // 165
  // Cleared before the checks, so a refused spawn leaves no old pointer behind. For a window with
  // several hits, the slot therefore gives up the earlier hit's object when the next one spawns.
  if (out != nullptr) *out = nullptr;
  if (pActionData == nullptr || window < 0 || window >= CountAttackWindows()) return false;
  const void* w = AttackEntry(*pActionData, kWindowPair, window);
  // Only the gate is tested here, not the window's entry conditions; SpawnDueAttacks has already
  // tested those before it calls.
  if (w == nullptr || !TestGates(pActionData, RecordWord(w, kGateWord), nullptr)) return false;
  const void* area = FindHitArea(w);
  if (area == nullptr) return false;
  const int32_t damage_rate = RecordWord(w, kWinDamageRate);
  const float rate_value = static_cast<float>(damage_rate);
  // The damage rate is in tenths: an attack power of 200 with rate 15 gives 300, and rate 10
  // leaves it unchanged.
  const float power = GetAttackPower(attack_kind) * rate_value * 0.1f;
  const int32_t area_shape = RecordWord(area, kAreaShape);

  AttackDesc desc;
  desc.Clear();
  desc.shape_kind = area_shape == kAreaSector    ? kShapeCylinderSector
                    : area_shape == kAreaCapsule ? kShapeCapsule
                                                 : kShapeSphere;
  desc.radius = RecordFloat(area, kAreaRadius);
  desc.size_b = area_shape == kAreaSector ? RecordFloat(area, kAreaAngle) * kDegreesToRadians : 0.0f;
  desc.height = area_shape == kAreaSector ? RecordFloat(area, kAreaSecondSize) : desc.radius;
  desc.attack_type = attack_kind;
  desc.attack_word1 = -1;
  desc.attack_word2 = RecordWord(w, kWinReaction);
  desc.attack_word3 = -1;
  desc.hit_mode = 2;
  desc.attack_flags = fCountUpTime > kCountUpFlagTime ? 1 : 0;
  desc.power = power;
  // A nonzero word replaces the computed value with 9999; the same holds for the rate on the next
  // line.
  desc.power_b = RecordWord(w, kWinPowerMax) != 0 ? kOverride : power;
  desc.power_c = RecordWord(w, kWinRateMax) != 0 ? kOverride : rate_value;
  desc.power_d = GetCritRate();
  float build_ups[kBuildUps];
  SumBuildUps(rate_value, build_ups);
  // The cast drops the fraction: 12.9 becomes 12.
  for (int n = 0; n < kBuildUps; ++n) desc.element_values[n] = static_cast<int32_t>(build_ups[n]);
  desc.attack_vector = Vector3(w, kWinKnock);
  desc.attack_float = RecordFloat(w, kWinKnockDamping);
  desc.attack_byte = RecordWord(w, kWinKnockInFrame) != 0 ? 1 : 0;
  desc.attack_word4 = RecordWord(w, kWinPending);
  desc.lifetime = life_time;
  desc.attack_floats[0] = ConvertRankCode(RecordWord(w, kWinRankA), rate_value);
  desc.attack_floats[1] = ConvertRankCode(RecordWord(w, kWinRankB), rate_value);
  desc.attack_floats[2] = ConvertSpeedCode(RecordFloat(w, kWinSpeedCode), rate_value);
  // A negative count is raised to 0 first, because converting it to unsigned would give a huge
  // number.
  desc.hit_count = static_cast<uint32_t>(std::max(RecordWord(w, kWinHits), 0));
  desc.attack_word5 = RecordWord(w, kWinHitEffect);
  desc.attack_word6 = RecordWord(w, kWinHitEffect + 1);
  desc.attack_word7 = param;
  // Despite the field's name, this is the window's gate id and not a frame.
  desc.timeline_frame = RecordWord(w, kGateWord);
  desc.action_record = pActionData;
  if (area_shape == kAreaCapsule) {
    // A capsule's two points go in as stored. PlaceAttackObjects leaves out the offset for
    // capsules, because the same words already serve as point A.
    desc.segment_start = Vector3(area, kAreaOffset);
    desc.segment_end = Vector3(area, kAreaPointB);
  }
  return atkCtrl.Spawn(desc, out);
}

// Tries the given model first, then the parts in order. On a hit in a part, model is changed to
// that part, so the caller must read the bone from the updated model. If nothing matches, it
// returns a negative index and leaves model alone.
int CCharacter::FindAttackBone(int* model, uint32_t hash) {
  int bone = *model >= 0 ? FindBoneByHash(*model, hash) : -1;
  for (int p = 0; bone < 0 && p < GetPartCount(); ++p) {
    const int part = GetPartId(p);
    if (part < 0) continue;
    bone = FindBoneByHash(part, hash);
    if (bone >= 0) *model = part;
  }
  return bone;
}

void CCharacter::PlaceAttackObjects() {
  const int count = CountAttackWindows();
  for (int i = 0; i < count; ++i) {
    CAtkObj* object = iAttackObjects[i];
    if (object == nullptr) continue;
    const void* w = AttackEntry(*pActionData, kWindowPair, i);
    if (w == nullptr || !TestGates(pActionData, RecordWord(w, kGateWord), nullptr)) continue;
    const void* area = FindHitArea(w);
    if (area == nullptr) continue;
    // A finished object is let go from its slot, so the window is skipped on later frames until
    // another hit fills it.
    if (!object->IsActive()) {
      iAttackObjects[i] = nullptr;
      continue;
    }
    const uint32_t hash = static_cast<uint32_t>(RecordWord(area, kAreaBone));
    Float4 position = position_;
    if (RecordWord(area, kAreaModel) == -1 || hash == 0) {
      position.y += GetHalfHeight();
    } else {
      int model = GetBodyModelIndex();
      const int bone = FindAttackBone(&model, hash);
      // Without the bone the object is not moved this frame and stays where it was last placed.
      if (bone < 0) continue;
      Matrix44 m;
      GetBoneWorldMatrix(&m, model, bone);
      position = m.r[3];
    }
    if (RecordWord(area, kAreaShape) != kAreaCapsule) {
      Matrix44 turn;
      MakeRotationMatrix(&turn, &rotation_);
      // The offset turns with the character's rotation, not the bone's: the bone gives only the
      // position.
      position = Add3(position, TurnBy(turn, Vector3(area, kAreaOffset)));
    }
    object->SetRotation(rotation_);
    object->PlaceAt(position);
  }
}

// Fires the events whose frame lies in the current motion step, start included and end not. A
// stored 12 is frame 24 and fires in the step from 22 to 25; on a standing clock nothing fires.
void CCharacter::FireDueProjectiles() {
  if (pActionData == nullptr) return;
  const CountedRef& events = pActionData->arrays[kProjectileEventPair];
  for (int32_t i = 0; i < events.count; ++i) {
    const void* e = AttackEntry(*pActionData, kProjectileEventPair, i);
    if (!AttackEntryHolds(e)) continue;
    const float frame = Doubled(RecordWord(e, kEvFrame));
    if (frame < fPrevMotionFrame || frame >= fMotionFrame) continue;
    if (RecordWord(e, kEvDefFirst) < 0 || RecordWord(e, kEvDefLast) < 0) continue;
    FireProjectile(i, -1);
  }
}

// Searches downwards, so the highest index that holds wins. With 5 records, a range of 3 to 6
// tries 4, then 3. The caller must have checked pActionData.
const void* CCharacter::LastHoldingEntry(int pair, int32_t first, int32_t last) {
  if (first < 0 || last < 0) return nullptr;
  // Only the records the data has are looked at.
  last = std::min(last, pActionData->arrays[pair].count - 1);
  for (int32_t k = last; k >= first; --k) {
    const void* entry = AttackEntry(*pActionData, pair, k);
    if (AttackEntryHolds(entry)) return entry;
  }
  return nullptr;
}

bool CCharacter::FireProjectile(int event_index, int param) {  // 166
  if (pActionData == nullptr) return false;
  const void* e = AttackEntry(*pActionData, kProjectileEventPair, event_index);
  if (e == nullptr || !TestGates(pActionData, RecordWord(e, kGateWord), nullptr)) return false;
  const void* def =
      LastHoldingEntry(kProjectileDefPair, RecordWord(e, kEvDefFirst), RecordWord(e, kEvDefLast));
  // The projectile definition is required, but the hit definition may be null and is passed on as
  // such.
  if (def == nullptr) return false;
  const void* hit_def =
      LastHoldingEntry(kProjectileHitDefPair, RecordWord(e, kEvHitDefFirst), RecordWord(e, kEvHitDefLast));

  const int32_t origin = RecordWord(e, kEvOrigin);
  // Origins 1 to 5 select parts 0 to 4; other values use the body.
  int model = origin >= 1 && origin <= 5 ? GetPartModelIndex(origin - 1) : GetBodyModelIndex();
  const uint32_t hash = static_cast<uint32_t>(RecordWord(e, kEvBone));
  const int bone = hash != 0 ? FindAttackBone(&model, hash) : -1;
  // A named bone that no model has cancels the shot instead of falling back to the character's
  // position.
  if (bone < 0 && hash != 0) return false;

  const Float4 offset = Vector3(e, kEvOffset);
  Float4 direction = Vector3(e, kEvDirection);
  const float yaw = rotation_.y;
  Float4 start;
  Float4 turned;
  if (bone < 0) {
    RotateYaw(&turned, &offset, yaw);
    start = Add3(position_, turned);
    RotateYaw(&direction, &direction, yaw);
  } else {
    Matrix44 m;
    GetBoneWorldMatrix(&m, model, bone);
    start = Add3(m.r[3], TurnBy(m, offset));
    // Add3 carried over the w of the matrix's translation row; it is reset here.
    start.w = 0.0f;
    // At 0 the direction follows only the character's yaw, even though the start point follows the
    // bone. Otherwise the bone's full rotation turns it.
    if (RecordWord(e, kEvFullOrientation) == 0) {
      RotateYaw(&direction, &direction, yaw);
    } else {
      direction = TurnBy(m, direction);
    }
  }
  float build_ups[kBuildUps];
  SumBuildUps(static_cast<float>(RecordWord(e, kEvBuildUpRate)), build_ups);
  int32_t amounts[kBuildUps];
  for (int n = 0; n < kBuildUps; ++n) amounts[n] = static_cast<int32_t>(build_ups[n]);
  // Steps outside 0 to 5, and actions other than 3, count as kind 0. Unlike in SpawnDueAttacks,
  // action 8 has no kind of its own here.
  const int kind = iAction == 3 && iActionStep >= 0 && iActionStep <= 5 ? iActionStep : 0;
  const float power = GetAttackPower(kind);
  return LaunchProjectileFromAttack(this, &atkCtrl, e, def, start, direction, amounts, hit_def, kind, power,
                                    param, GetCritRate()) != nullptr;
}
