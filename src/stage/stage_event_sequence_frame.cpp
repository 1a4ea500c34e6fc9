// The sequence player's passes of the stage frame.
#include "stage/stage_event_sequence.h"

void StageEventSequence::UpdateSlotMotions(float) {}
void StageEventSequence::UpdateSlotSkeletons() {}
void StageEventSequence::UpdateSlots() {}
void StageEventSequence::DrawStep() {}
bool StageEventSequence::IsPictureShown() const { return false; }
void StageEventSequence::DrawPicture() {}
void StageEventSequence::DrawCaption() {}
