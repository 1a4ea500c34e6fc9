#pragma once
// The stage's services to its characters: the stage event flags, the
// result screen and the damage popups (both reached through the stage
// hooks), the defeat statistics, the enemy manager, the pad brain's mode,
// the party's flags and the announcements, and the table that hands them
// (with the field's queries and the lead character) to the characters'
// stage services. Most of these parts of the stage do not run yet: no flag
// is set, there is no enemy manager, and the statistics and flags take the
// call and do nothing.
//
// Runs on the stage's update thread.
#include "stage/ai/enemy_manager.h"
#include "stage/event_ctrl.h"
#include "system/vector_math.h"

class CCharacter;
struct CharaStageServices;

void CountEnemyDefeat();
void AddDefeatScore();
void SetGuardBrokenFlag();
void RequestPartyRemark();
void PlayBreakAnnouncement();
void PlayLowHealthAnnouncement(bool flag);

// The table the program registers with SetCharaStageServices.
const CharaStageServices* StageCharaServices();
