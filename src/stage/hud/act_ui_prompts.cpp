// The display's prompts as the game states see them. None is built yet:
// the pause menu closes with result 1 (go on playing), the continue prompt
// and the tower question are declined, and the result screen is done; the
// pause menu's cue plays.
#include "sound/sound_front.h"
#include "stage/hud/act_ui_ctrl.h"

namespace ActUiCtrl {

void ShowGoalMessage() {}
void PlayPauseCue() { PlaySysPause(); }
void ClearCaption() {}
void ReleaseResultHook() {}

void OpenPause() {}
void ClosePause() {}
void OpenPauseSubMenu(int) {}
void ReturnToPause() {}
bool IsPauseClosed() { return true; }
int GetPauseResult() { return 1; }
void OpenContinuePrompt() {}
bool IsContinuePromptDone() { return true; }
bool IsContinueDeclined() { return true; }
void ShowResult() {}
bool IsResultDone() { return true; }
void AskTowerQuestion(int) {}
bool IsTowerQuestionClosed() { return true; }
bool IsTowerQuestionDeclined() { return true; }

}  // namespace ActUiCtrl
