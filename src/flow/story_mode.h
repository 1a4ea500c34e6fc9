#pragma once
// Mode 5, the story: one task that alternates story scenes, the world-map
// hub and action stages (started through flow/flow_scenes.h), records
// each quest's result in progress flags, plays the opening and the ending
// movies and ends with a save confirmation. Every scene is an EVENT row,
// found by name or picked by timing bit.
//
// The task's user data are the mode request's words: word 0 is 0 for a
// new game and 1 for a game continued from a slot, word 1 the opening
// choice (0 or 1), which the flow changes once the other opening is due.
// It signals the mode task with 1 at its end, back to the title.
//
// Threads: the mode task's second update pass (render lock held), main
// thread.
class CTask;

// The second-update callback of the mode 5 task.
void StoryModeStep(CTask* task);
// The task's start and its end callback; both reset the save request.
void StoryModeInit();
void StoryModeRelease(CTask* task);

// Records the result of the quest just played (the current mission):
// "Quest_Id", "Irregular_Quest", then by the stage's outcome "Quest_Clear"
// with the quest's own flag and the party's story counter B, or
// "Quest_Failed", and the story flags that clearing some quests sets. With
// no QUEST row for the current mission nothing changes.
void ApplyQuestResult();
