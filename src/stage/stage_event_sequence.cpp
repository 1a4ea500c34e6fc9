#include "stage/stage_event_sequence.h"

void StageEventSequence::Init() {}
void StageEventSequence::Reset() {}
void StageEventSequence::Release() {}
