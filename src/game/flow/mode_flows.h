#pragma once
// The play modes the title starts: versus (3), tower (4) and story (5).
// Until their flows are built each ends at once, back to the title.
class CTask;

void VersusModeStep(CTask* task);
void TowerModeStep(CTask* task);
void StoryModeStep(CTask* task);
