#pragma once
// The play modes the title starts: versus (3) and tower (4); the story
// (5) is game/flow/story_mode.h. Until their flows are built each ends at
// once, back to the title.
class CTask;

void VersusModeStep(CTask* task);
void TowerModeStep(CTask* task);
