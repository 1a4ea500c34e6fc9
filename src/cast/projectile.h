#pragma once
// The projectile pool of the stage: shots the characters fire, each
// carrying an attack object of its owner's attack controller.
//
// Runs on the stage's update thread; nothing locks.
class CCharacter;

// Ends every active projectile of the owner character. No projectile flies
// yet, so nothing ends.
void EndProjectilesOfOwner(CCharacter* owner);
