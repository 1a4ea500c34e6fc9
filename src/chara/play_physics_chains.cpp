// The chain part routines and the bust spring with their write-back. Every
// part switch is off at run time, so these are not reached yet; they stay
// empty until the routines themselves land.
#include "chara/play_physics.h"

void CPlayPhysics::StepHairChains() {}
void CPlayPhysics::StepSkirtChains() {}
void CPlayPhysics::StepCostumeChains() {}
void CPlayPhysics::StepBust(int) {}
void CPlayPhysics::ApplyHairChains(int) {}
void CPlayPhysics::ApplySkirtChains(int) {}
void CPlayPhysics::ApplyCostumeChains(int) {}
void CPlayPhysics::ApplyBust(int) {}
