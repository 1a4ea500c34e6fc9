/*
 * Hands out attack objects from a preallocated pool and keeps the owner's combo and damage sums.
 * Create builds table and pool together, Spawn fills the entry matching the first free table
 * place, and UpdateAll frees the places of ended attacks before updating the rest. A landed attack
 * reports back through AddHits, AddDamage and DispatchHit. The owner, combo window and callback
 * must be set after Create, which clears them.
 */
#include "cast/attack/atk_ctrl.h"

#include <cstdint>
#include <new>

#include "cast/attack/attack.h"
#include "cast/attack/attack_hooks.h"
#include "cast/attack/damage_ctrl.h"
#include "cast/attack/projectile.h"
#include "cast/game_speed.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"

namespace {

constexpr int kCastPool = 2;
constexpr int32_t kSerialMask = 0xFFFF;

float CappedDamage(float sum) { return sum < CAtkCtrl::kMaxDamage ? sum : CAtkCtrl::kMaxDamage; }

}  // namespace

CAtkCtrl::CAtkCtrl() { ClearOwnFields(); }

CAtkCtrl::~CAtkCtrl() { CAtkCtrl::Release(); }

void CAtkCtrl::ClearOwnFields() {
  attack_serial_ = 0;
  combo_hits_ = best_combo_ = 0;
  combo_damage_ = total_damage_ = combo_timer_ = combo_window_ = 0.0f;
  paused_ = 0;
  owner_cast_ = nullptr;
  owner_character_ = nullptr;
  pool_ = nullptr;
  hit_callback_ = nullptr;
}

// Relies on capacity_ still being this pool's size, so Create and Release call it before the base
// class changes the table.
void CAtkCtrl::FreePool() {
  if (pool_ == nullptr) return;
  // Nothing may point into the pool once it is gone: the projectiles that
  // carry its attacks (and the owner's others) end, and the targets'
  // records of its attacks are dropped.
  EndProjectilesOfController(this);
  if (owner_character_ != nullptr) EndProjectilesOfOwner(owner_character_);
  CDamageCtrl::DropRecordsWithin(pool_, pool_ + capacity_);
  for (int i = 0; i < capacity_; ++i) pool_[i].~CAtkObj();
  MemoryMapFree(kCastPool, pool_);
  pool_ = nullptr;
}

void CAtkCtrl::Create(int capacity, CCast**, int) {
  FreePool();  // the pool of an earlier Create
  CCasts::Create(capacity, nullptr, 0);
  ClearOwnFields();
  if (capacity_ == 0) return;
  const int64_t bytes = static_cast<int64_t>(sizeof(CAtkObj)) * capacity_ + 16;
  void* block = bytes <= INT32_MAX ? MemoryMapAlloc(kCastPool, static_cast<int32_t>(bytes), 16) : nullptr;
  if (block == nullptr) {
    // Without attack objects no place may be taken.
    CCasts::Release();
    return;
  }
  pool_ = static_cast<CAtkObj*>(block);
  for (int i = 0; i < capacity_; ++i) {
    new (&pool_[i]) CAtkObj();
    pool_[i].Reset();
  }
}

void CAtkCtrl::Release() {
  FreePool();
  ClearOwnFields();
  CCasts::Release();
}

void CAtkCtrl::UpdateAll(float) {
  const float dt = GetScaledFrameTime();
  if (combo_timer_ >= 0.0f && paused_ == 0) {
    // A combo ends only when the timer passes below 0: 0.5 less a step of 1 ends it, while exactly
    // 0 lasts until the next step.
    combo_timer_ -= GetCastTimeScale(nullptr) * dt;
    if (combo_timer_ < 0.0f) {
      combo_timer_ = 0.0f;
      combo_hits_ = 0;
      combo_damage_ = 0.0f;
    }
  }
  if (best_combo_ < combo_hits_) best_combo_ = combo_hits_ < kMaxComboHits ? combo_hits_ : kMaxComboHits;
  // An attack that ends during the update below keeps its place until the next call, when this
  // loop frees it.
  for (int i = 0; i < capacity_; ++i) {
    const auto* attack = static_cast<const CAtkObj*>(table_[i]);
    if (attack != nullptr && !attack->IsActive()) Unregister(i);
  }
  CCasts::UpdateAll(dt);
}

void CAtkCtrl::Reset(bool full) {
  Clear();
  combo_hits_ = 0;
  combo_damage_ = 0.0f;
  combo_timer_ = 0.0f;
  paused_ = 0;
  if (pool_ != nullptr) {
    // Spawn refuses an entry that is still active, so the emptied places are usable again only
    // once this is done.
    for (int i = 0; i < capacity_; ++i) pool_[i].SetActive(false);
  }
  if (full) {
    best_combo_ = 0;
    total_damage_ = 0.0f;
  }
  EndProjectilesOfOwner(owner_character_);
}

bool CAtkCtrl::Spawn(const AttackDesc& desc, CAtkObj** out) {
  if (out != nullptr) *out = nullptr;
  const int index = FindFreeIndex();
  if (index < 0 || pool_ == nullptr) return false;
  CAtkObj& attack = pool_[index];
  if (attack.IsActive()) return false;
  attack.Setup(desc);
  // Setup leaves the owner, controller and id alone, so they are filled in before Add puts the
  // attack in the table.
  attack.SetOwner(owner_cast_);
  attack.SetOwnerCharacter(owner_character_);
  attack.SetController(this);
  attack.SetAttackId(NextAttackId());
  Add(&attack);
  if (out != nullptr) *out = &attack;
  return true;
}

int32_t CAtkCtrl::NextAttackId() {
  if (owner_cast_ == nullptr) return 0;
  const uint32_t kind = static_cast<uint32_t>(owner_cast_->GetKind());
  // Kind 3 with serial 5 gives 0x03000005; the serial stays below 65536, so it cannot reach the
  // kind's bits.
  const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(attack_serial_) | kind << 24);
  attack_serial_ = (attack_serial_ + 1) & kSerialMask;
  return id;
}

void CAtkCtrl::AddHits(int n) {
  // A negative n becomes 0 before the unsigned cast, which would make it huge. At 9990 hits the
  // room left is 9, so adding 20 gives 9999.
  const uint32_t added = n > 0 ? static_cast<uint32_t>(n) : 0;
  // Compared against the room left, so no count can wrap.
  combo_hits_ = combo_hits_ >= kMaxComboHits || added > kMaxComboHits - combo_hits_ ? kMaxComboHits
                                                                                    : combo_hits_ + added;
  combo_timer_ = combo_window_;
}

void CAtkCtrl::AddDamage(float damage) {
  // Combo expiry clears only this first sum; the total runs on until a full Reset, a Create or a
  // Release.
  combo_damage_ = CappedDamage(combo_damage_ + damage);
  total_damage_ = CappedDamage(total_damage_ + damage);
}

void CAtkCtrl::DispatchHit(CCharacter* target, CAtkObj* attack) {
  if (target == nullptr || attack == nullptr || attack->GetOwnerCharacter() == nullptr) return;
  GetAttackHooks().on_attack_connected(attack->GetOwnerCharacter(), target);
  if (hit_callback_ != nullptr) hit_callback_(owner_cast_, target, attack);
}

CAtkObj* CAtkCtrl::GetPoolEntry(int i) const {
  return pool_ != nullptr && i >= 0 && i < capacity_ ? &pool_[i] : nullptr;
}
