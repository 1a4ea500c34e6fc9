#pragma once
// The player's brain: turns the pad and the keyboard into the controlled
// character's operations. There is one, owned by the party, which binds it
// to the lead character and chooses its mode.
//
// Runs on the stage's update thread, inside the character's brain step.
#include "stage/ai/brain_base.h"

class CBrainPad : public CBrainBase {
 public:
  void Update(float dt) override;

  // The control mode word; mode 1 blocks Move.
  void SetMode(int mode) { iMode = mode; }
  int GetMode() const { return iMode; }

 private:
  int iMode = 0;
};
