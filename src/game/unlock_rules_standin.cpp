// Temporary: the unlock rules are built elsewhere; until they arrive the
// save request's call opens nothing.
#include "game/unlocks.h"

void UnlockVersusModeAfterStory() {}
