// The display's prompts as the game states see them (the stage's scene
// tests stand their own in for this file's functions). The pause menu, the continue prompt and the result
// screen are not built: the pause menu closes with result 1 (go on playing), the continue prompt is declined
// and the result screen is done; the pause menu's cue plays.
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "game/message_win_hooks.h"
#include "sound/sound_front.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/act_ui_data.h"

namespace {

using ActUiCtrl::detail::Data;
using ActUiCtrl::detail::SetStateWord;

constexpr int kYesNoWindow = 2;
constexpr int kAnswerYes = 1;

// Appends text to the buffer, cutting what does not fit.
void Append(char* buffer, size_t size, const char* text) {
  if (text == nullptr) return;
  const size_t used = std::strlen(buffer);
  if (used + 1 >= size) return;
  std::snprintf(buffer + used, size - used, "%s", text);
}

}  // namespace

namespace ActUiCtrl {

void ShowGoalMessage() {}
void PlayPauseCue() { PlaySysPause(); }
void ClearCaption() {}
void ReleaseResultHook() {}

void OpenPause() {
  Data().panel.SetPaused(true);
  SetStateWord(kHudPause);
}
void ClosePause() {
  Data().panel.SetPaused(false);
  SetStateWord(kHudPlay);
}
void OpenPauseSubMenu(int) { SetStateWord(kHudPause); }
void ReturnToPause() { SetStateWord(kHudPause); }
bool IsPauseClosed() { return true; }
int GetPauseResult() { return 1; }
void OpenContinuePrompt() { SetStateWord(kHudContinue); }
bool IsContinuePromptDone() { return true; }
bool IsContinueDeclined() { return true; }
void ShowResult() { SetStateWord(kHudResult); }
bool IsResultDone() { return true; }

void AskTowerQuestion(int floor) {
  char* text = Data().tower_text;
  constexpr size_t kSize = sizeof Data().tower_text;
  text[0] = '\0';
  Append(text, kSize, GetGameText("TOWER_QUESTION", 0));
  char number[16];
  std::snprintf(number, sizeof number, "%2d", floor);
  Append(text, kSize, number);
  Append(text, kSize, GetGameText("TOWER_QUESTION", 1));
  const MessageWinHooks& window = GetMessageWinHooks();
  if (window.set_text != nullptr) window.set_text(text);
  if (window.set_lead_voice != nullptr) window.set_lead_voice();
  if (window.open != nullptr) window.open(kYesNoWindow);
  SetStateWord(kHudTowerQuestion);
}

bool IsTowerQuestionClosed() {
  const MessageWinHooks& window = GetMessageWinHooks();
  return window.is_closed == nullptr || window.is_closed();
}

bool IsTowerQuestionDeclined() {
  const MessageWinHooks& window = GetMessageWinHooks();
  return window.get_answer == nullptr || window.get_answer() != kAnswerYes;
}

}  // namespace ActUiCtrl
