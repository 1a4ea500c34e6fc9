#pragma once
// The party as the stage events see it, through the hooks of
// SetEventPartyHooks or the stage's party.
#include "system/vector_math.h"

class CCharacter;

CCharacter* EventLead();
// The lead's position into *out and out; null without a lead.
const Float4* EventLeadPosition(Float4* out);
int EventGetPadMode();
void EventSetPadMode(int mode);
int EventGrantFullGauge();
bool EventPartyDown();
