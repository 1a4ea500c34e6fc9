#pragma once
// The damage controller of a character or field object: the attack objects
// that already hit its owner, so that one attack does not hit it twice.
// The owner's ReceiveAttack refuses an attack HasAttack finds and records
// the ones it takes with CCasts::Add; the controller points at them and
// owns none. A record lasts until the next PostUpdateAll, or, for an
// attack of hit mode 2, while that attack lives.
//
// Two sets of four timers (A and B) belong to the record and run down in
// the post-update; timer B of an attacker index is that attacker's guard
// time, during which its attacks are refused.
//
// Everything runs on the stage's update thread; nothing locks.
#include "cast/cast_ctrl.h"

class CAtkObj;

class CDamageCtrl : public CCasts {
 public:
  static constexpr int kTimerCount = 4;

  CDamageCtrl();
  ~CDamageCtrl() override;
  // As CCasts, with the timers stopped.
  void Create(int capacity, CCast** table, int ignored) override;
  void Release() override;
  // Nothing: records change only in the post-update.
  void UpdateAll(float) override {}
  // Each record's post-update, the timers, then every record whose attack
  // may no longer stay is dropped.
  void PostUpdateAll() override;
  // ----------------------------------------------------------- slot 8
  // Timers stopped, every record dropped.
  virtual void Reset();

  // True when a record is the same attack: the same id from the same
  // owner.
  bool HasAttack(const CAtkObj* attack) const;
  // 0 for an index outside 0..3.
  float GetTimerB(int index) const;
  // Starts the guard timer of an attacker index; nothing outside 0..3.
  void SetTimerB(int index, float time);

  // Drops, from every damage controller that exists, the records of attack
  // objects in [begin, end): an attack pool about to be freed.
  static void DropRecordsWithin(const CAtkObj* begin, const CAtkObj* end);

 private:
  void StopTimers();
  bool MayStay(const CAtkObj& attack) const;

  float timers_a_[kTimerCount];
  float timers_b_[kTimerCount];
};
