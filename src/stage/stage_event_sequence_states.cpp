// What the sequence player answers the game states: no sequence is read
// yet, so none is found and none plays.
#include "stage/stage_event_sequence.h"

bool StageEventSequence::Select(uint32_t) { return false; }
bool StageEventSequence::IsApplicable(uint32_t, bool) const { return false; }
bool StageEventSequence::HasRowWithMode(uint32_t, int) const { return false; }
void StageEventSequence::Start() {}
void StageEventSequence::Step() {}
bool StageEventSequence::IsFinished() const { return true; }
void StageEventSequence::Skip() {}
void StageEventSequence::Leave() {}
