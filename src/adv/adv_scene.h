#pragma once
// The story-scene task as the play flows start it.
//
// Threads: task update pass, MainThread.
class CTask;

// The update callback of a story-scene task: it plays the event that
// SetNextScriptKind and SetNextScriptName (game/scene_requests.h) set and
// signals its parent when the scene is over; 7 asks for the ending. No
// scene player is built yet: it signals 1 on its first frame and ends.
void AdvSceneTaskStep(CTask* task);
