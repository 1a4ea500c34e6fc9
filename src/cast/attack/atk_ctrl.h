#pragma once
// The attack controller every character owns: a fixed pool of attack
// objects (the only controller that owns its casts), their serial numbers,
// the owner's combo counters and the damage totals the stage's result
// statistics read. The registered casts are the spawned attacks; place i
// of the table is always pool entry i.
//
// Everything runs on the stage's update thread; nothing locks.
#include <cstdint>

#include "cast/cast_ctrl.h"

class CAtkObj;
class CCast;
class CCharacter;
struct AttackDesc;

// Called after each landed hit with the controller's owner, the target
// character and the attack.
using AttackHitCallback = void (*)(CCast* owner, CCharacter* target, CAtkObj* attack);

class CAtkCtrl : public CCasts {
 public:
  static constexpr uint32_t kMaxComboHits = 9999;
  static constexpr float kMaxDamage = 9999999.0f;

  CAtkCtrl();
  ~CAtkCtrl() override;
  // The table and the pool from pool 2 whatever the table argument; every
  // attack object constructed and reset. Nothing can spawn when the pool
  // cannot supply either.
  void Create(int capacity, CCast** ignored, int ignored2) override;
  void Create(int capacity) { Create(capacity, nullptr, 0); }
  // The pool goes back to pool 2 (the attacks are not released one by
  // one), then the table. Before the pool goes, the projectiles fired
  // through this controller and those of its owner character end, and
  // every damage controller drops its records of the pool's attacks; a
  // Create over an earlier pool does the same.
  void Release() override;
  // The combo timer (its step scaled by the game speed) and the best
  // combo; attacks that ended leave the table; then each attack's update.
  // The step given is not used: the frame's scaled time is.
  void UpdateAll(float ignored) override;
  // ----------------------------------------------------------- slot 8
  // Empties the table, ends every attack and the running combo; full also
  // clears the best combo and the total damage. The owner character's
  // projectiles end last.
  virtual void Reset(bool full);

  // At the first free place, when its pool entry has ended: false, with
  // nothing changed, otherwise. out (when given) gets the attack or null.
  bool Spawn(const AttackDesc& desc, CAtkObj** out);
  // serial | owner kind << 24; the serial then advances, wrapping 65535 to
  // 0. 0 without an owner, the serial unmoved.
  int32_t NextAttackId();
  // Hits of the running combo, saturating at 9999 (a negative count adds
  // nothing); the combo timer restarts at the window.
  void AddHits(int n);
  // Into the combo's damage and the total, each capped at 9999999.
  void AddDamage(float damage);
  // With a target character, an attack and the attack's owner character:
  // the owner's reaction, then the hit callback.
  void DispatchHit(CCharacter* target, CAtkObj* attack);

  // Null outside the pool.
  CAtkObj* GetPoolEntry(int i) const;
  CCast* GetOwner() const { return owner_cast_; }
  void SetOwner(CCast* owner) { owner_cast_ = owner; }
  CCharacter* GetOwnerCharacter() const { return owner_character_; }
  void SetOwnerCharacter(CCharacter* character) { owner_character_ = character; }
  float GetComboWindow() const { return combo_window_; }
  void SetComboWindow(float window) { combo_window_ = window; }
  AttackHitCallback GetHitCallback() const { return hit_callback_; }
  void SetHitCallback(AttackHitCallback callback) { hit_callback_ = callback; }
  bool IsPaused() const { return paused_ != 0; }
  void SetPaused(bool paused) { paused_ = paused ? 1 : 0; }
  int32_t GetAttackSerial() const { return attack_serial_; }
  // Kept to 0..65535.
  void SetAttackSerial(int32_t serial) { attack_serial_ = serial & 0xFFFF; }
  float GetComboTimer() const { return combo_timer_; }
  void SetComboTimer(float time) { combo_timer_ = time; }
  uint32_t GetComboHits() const { return combo_hits_; }
  // At most 9999.
  void SetComboHits(uint32_t hits) { combo_hits_ = hits < kMaxComboHits ? hits : kMaxComboHits; }
  uint32_t GetBestCombo() const { return best_combo_; }
  float GetComboDamage() const { return combo_damage_; }
  void SetComboDamage(float damage) { combo_damage_ = damage < kMaxDamage ? damage : kMaxDamage; }
  float GetTotalDamage() const { return total_damage_; }

 private:
  void ClearOwnFields();
  void FreePool();

  int32_t attack_serial_;
  uint32_t combo_hits_;
  uint32_t best_combo_;
  float combo_damage_;
  float total_damage_;
  float combo_timer_;
  float combo_window_;
  uint8_t paused_;
  CCast* owner_cast_;
  CCharacter* owner_character_;
  CAtkObj* pool_;
  AttackHitCallback hit_callback_;
};
