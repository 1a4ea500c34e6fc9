#pragma once
// Tests follow what the game asks to play: an observer told of every cue a
// caller asks the slots to start or prepare, before the slots look at it
// (so a cue that then fails to start is told too). Null: none.
//
// Threads: called on the thread that asks for the cue; set it between
// frames.
#include "sound/engine/sound_slot.h"

using CueStartObserver = void (*)(CueId cue_id);
void SetCueStartObserver(CueStartObserver observer);
