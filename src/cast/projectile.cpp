/*
 * Ends nothing yet: the owner is never read, null included.
 */
#include "cast/projectile.h"

void EndProjectilesOfOwner(CCharacter*) {}
