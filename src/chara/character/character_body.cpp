// The character's landed-hit record and its body queries: which model entry
// is the body, the head or the hair, and where a bone of the body is.
#include <cstdint>

#include "cast/attack/attack.h"
#include "cast/attack/projectile.h"
#include "chara/character/character.h"
#include "system/name_hash.h"

namespace {

// The values of an attack object that a landed hit reads. The shape's
// size is its horizontal reach and its height.
struct LandedAttack {
  int32_t kind;
  Float4 size;
  float damage;
  float shake;
  float hit_stop;
};

LandedAttack ReadLandedAttack(const CAtkObj& attack) {
  const float* floats = attack.GetAttackFloats();
  return {attack.GetAttackType(),
          {attack.GetRadius(), attack.GetHeight(), attack.GetRadius(), 0.0f},
          attack.GetPower(),
          floats[1],
          floats[2]};
}

// The impact an attack of kinds 2 to 8 adds by the squared length of
// (size.x, size.y / 2, size.z).
int SizeBand(const Float4& size) {
  const float y = size.y * 0.5f;
  const float s = size.x * size.x + y * y + size.z * size.z;
  if (s > 3600.0f) return 6;
  if (s > 2025.0f) return 5;
  if (s > 900.0f) return 4;
  if (s > 225.0f) return 3;
  if (s > 25.0f) return 1;
  return 0;
}

constexpr int kDefeatPlaces = 6;
constexpr float kImmortalDefeatDamage = 70000.0f;

}  // namespace

void CharacterHitCallback(CCast* owner, CCharacter* hit, CAtkObj* attack) {
  if (CCharacter* character = CCharacter::FromCast(owner)) character->OnAttackLanded(hit, attack);
  CountProjectileHits(attack);
}

bool CCharacter::OnAttackLanded(CCast* hit, CAtkObj* attack) {  // 62
  if (hit == nullptr || attack == nullptr || hit->GetKind() >= 10) return false;
  const LandedAttack a = ReadLandedAttack(*attack);
  LandedHitRecord& r = landedHits;
  if (a.kind >= 2 && a.kind <= 8) r.iImpactScore += SizeBand(a.size);

  bool defeated = false;
  CCharacter* target = FromCast(hit);
  if (target != nullptr) {
    defeated = target->fHp > 0.0f && target->fHp - target->GetPendingDamage() <= 0.0f;
    if (target->IsImmortal() && a.damage < kImmortalDefeatDamage) defeated = false;
    if (defeated) {
      if (r.iDefeatCount < kDefeatPlaces) {
        r.pDefeated[r.iDefeatCount] = target;
      } else if (target->GetBossIndex() != -1) {
        // A boss outranks the first ordinary character kept.
        for (CCharacter*& kept : r.pDefeated) {
          if (kept != nullptr && kept->GetBossIndex() == -1) {
            kept = target;
            break;
          }
        }
      }
      ++r.iDefeatCount;
    }
    ++r.iHitCount;
  }

  if (a.shake > r.fHitShake) r.fHitShake = a.shake;
  if (target == nullptr) {
    r.fDamageDealt += a.damage;
  } else if (!IsCharacterDead(target)) {
    r.fDamageDealt += a.damage;
    r.fLastDamage = a.damage;
  }
  r.iLastAttackType = a.kind;
  r.fHitPause = a.hit_stop;
  r.bHitLanded = 1;
  return defeated;
}

int CCharacter::GetBodyModelParts(int32_t out[2]) {
  if (GetVariantCount(2) > 0) {
    if (out != nullptr) out[0] = 2;
    return 1;
  }
  if (GetVariantCount(3) <= 0 && GetVariantCount(4) <= 0) return 0;
  if (out != nullptr) {
    out[0] = 3;
    out[1] = 4;
  }
  return 2;
}

int CCharacter::GetBodyModelIndex() {  // 63
  int32_t parts[2] = {-1, -1};
  return GetBodyModelParts(parts) > 0 ? parts[0] : -1;
}

int CCharacter::GetHairModelIndex() { return GetVariantCount(0) > 0 ? 0 : GetHeadModelIndex(); }  // 64

int CCharacter::GetHeadModelIndex() { return GetVariantCount(1) > 0 ? 1 : GetBodyModelIndex(); }  // 65

// The part table's records name no slot that this query matches.
int CCharacter::FindPartSlot(int) { return -1; }  // 66

int CCharacter::GetPartModelIndex(int record) {  // 70
  if (pPartTable == nullptr || record < 0 || record >= pPartTable->iRecordCount ||
      record >= kPartRecordsPerTable) {
    return -1;
  }
  return pPartTable->records[record].iPartSlot;
}

int CCharacter::FindBodyBone(uint32_t hash) {
  if (hash == 0) return -1;
  const int body = GetBodyModelIndex();
  return body >= 0 ? FindBoneByHash(body, hash) : -1;
}

int CCharacter::FindBodyBoneByName(const char* name) {
  return name != nullptr ? FindBodyBone(HashName(name)) : -1;
}

void CCharacter::GetBodyBoneMatrix(Matrix44* out, int bone) {
  if (out == nullptr) return;
  SetIdentityMatrix(out);
  const int body = GetBodyModelIndex();
  const ModelInstance* instance = body >= 0 ? GetModel(body) : nullptr;
  if (bone < 0 || instance == nullptr) return;
  // GetBoneMatrix answers null for a bone at or past the model's count.
  const Matrix44* bone_matrix = instance->GetBoneMatrix(bone);
  if (bone_matrix == nullptr) {
    *out = world_;
  } else {
    MultiplyMatrices(out, bone_matrix, &world_);
  }
}

float CCharacter::GetBodyMotionSpeed() {
  const int body = GetBodyModelIndex();
  return body >= 0 ? GetMotionSpeed(body) : 0.0f;
}

int32_t CCharacter::FillEffectPlacement(int32_t value, const Float4& position, Float4* out_position,
                                        const Float4* colour, Float4* out_colour) const {
  if (out_position != nullptr) *out_position = position;
  if (pFieldCtrl != nullptr && out_colour != nullptr) {
    *out_colour = colour != nullptr ? *colour : Float4{1.0f, 1.0f, 1.0f, 1.0f};
  }
  return value;
}
