#pragma once
// The world-map hub task as the story flow starts it.
//
// Threads: task update pass, MainThread.
#include "game/scene_requests.h"

class CTask;

// The update callback of the world-map task; its 64 bytes of user data are
// a WorldMapRequest (game/scene_requests.h). No hub is built yet: it
// signals kWorldMapToTitle (game/scene_requests.h) on its first frame and
// ends.
void WorldMapSceneMove(CTask* task);
