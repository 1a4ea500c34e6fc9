#pragma once
// The stage's services to its characters: the stage event flags, the
// result screen and the damage popups (both reached through the stage
// hooks), the defeat statistics and the party's flags and remarks (both
// handed to the party), the enemy manager, the pad brain's mode, the
// announcements, and the table that hands them (with the field's queries,
// the lead character and the party's work buffer) to the characters'
// stage services.
//
// Runs on the stage's update thread.
#include "chara/chara_brain.h"
#include "stage/ai/enemy_manager.h"
#include "stage/events/event_ctrl.h"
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
