#pragma once
// The world-map hub task as the story flow starts it.
//
// Threads: task update pass, MainThread.
class CTask;

// What the world map signals its parent with.
inline constexpr int kWorldMapToTitle = -1;
inline constexpr int kWorldMapFreeEvent = 2;
inline constexpr int kWorldMapCharacterEvent = 3;  // "Chara_Id" and "City_Id" set
// Any other value: play the current mission, which the hub set.

// The update callback of the world-map task; its 64 bytes of user data are
// a WorldMapRequest (game/scene_requests.h). No hub is built yet: it
// signals kWorldMapToTitle on its first frame and ends.
void WorldMapSceneMove(CTask* task);
