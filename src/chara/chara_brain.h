#pragma once
// What a character asks of the brain that drives it: its update once per
// step, with the step time (the brain's slot 5), and the owner it drives.
// The stage's brains (the pad brain, the script brains) implement it; the
// character only refers to its brain and never frees it.
class CCharacter;

class CharaBrain {
 public:
  virtual ~CharaBrain() = default;
  // Slot 5 of the brain: one update with the character's step time.
  virtual void Update(float step_time) = 0;
  virtual void SetOwner(CCharacter* owner) = 0;
};
