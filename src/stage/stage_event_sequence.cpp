#include "stage/stage_event_sequence.h"

void StageEventSequence::Init() {}
void StageEventSequence::Reset() {}
void StageEventSequence::Release() {}

bool StageEventSequence::Select(uint32_t) { return false; }
bool StageEventSequence::IsApplicable(uint32_t, bool) const { return false; }
bool StageEventSequence::HasRowWithMode(uint32_t, int) const { return false; }
void StageEventSequence::Start() {}
void StageEventSequence::Step() {}
bool StageEventSequence::IsFinished() const { return true; }
void StageEventSequence::Skip() {}
void StageEventSequence::Leave() {}
