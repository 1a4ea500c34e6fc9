#pragma once
// What the play flows hand to the scenes they start: the next story scene
// (read by the story-scene task) and the world-map request (the 64 bytes
// of user data of the world-map task). The flows sit above the scenes, so
// these records live here, below both.
//
// Threads: main thread only (task updates).
#include <cstdint>

// ------------------------------------------------------------ next scene
inline constexpr int kNextScriptNameBytes = 32;  // 31 characters and the end

// The scenario kind of the EVENT row to play (which story pack family).
void SetNextScriptKind(int16_t kind);
int16_t GetNextScriptKind();
// The event name, cut to 31 characters; null stores "".
void SetNextScriptName(const char* name);
const char* GetNextScriptName();

// ----------------------------------------------------- world-map request
// All zero, or for the first visit: first_visit 1, the QUEST row index of
// the first quest and that quest's dungeon number.
struct WorldMapRequest {
  int32_t first_visit;
  int32_t quest;
  int32_t dungeon;
  int32_t unused[13];
};
static_assert(sizeof(WorldMapRequest) == 64);

// What the world-map task signals its parent with.
inline constexpr int kWorldMapToTitle = -1;
inline constexpr int kWorldMapFreeEvent = 2;
inline constexpr int kWorldMapCharacterEvent = 3;  // "Chara_Id" and "City_Id" set
// Any other value: play the current mission, which the hub set.
