/*
 * Answers false for every id hash, so callers always see packs as absent.
 */
#include "game/content_packs.h"

bool IsContentPackRegistered(uint32_t) { return false; }
