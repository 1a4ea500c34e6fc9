#pragma once
// The common base of the brains that drive a character through its public
// operations: the pad brain and the computer brains. A brain keeps the
// character that adopted it (CCharacter::SetBrain hands it over) and
// forgets it on Reset.
//
// Runs on the stage's update thread, inside the character's brain step.
#include "chara/chara_brain.h"

class CCharacter;

class CBrainBase : public CharaBrain {
 public:
  ~CBrainBase() override = default;
  // Forgets the character.
  virtual void Reset() { pCharacter = nullptr; }
  virtual void Release() {}
  virtual void ClearState() {}
  // A hook without arguments that no brain fills.
  virtual void Hook() {}
  void Update(float dt) override = 0;
  // The distance band of the brain's target; 0 for brains without one.
  virtual int GetBand() { return 0; }

  void SetOwner(CCharacter* owner) override { pCharacter = owner; }
  CCharacter* GetCharacter() const { return pCharacter; }

 protected:
  CCharacter* pCharacter = nullptr;
};
