// The display's prompts as the game states see them (the stage's scene
// tests stand their own in for this file's functions): the pause menu, the
// continue prompt and the tower question. The result screen is not built:
// it is done at once.
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "game/message_win_hooks.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/act_ui_data.h"

namespace {

using ActUiCtrl::detail::Data;
using ActUiCtrl::detail::HudData;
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
  HudData& d = Data();
  SetMenuStickLock(true);
  SetStateWord(kHudPause);
  d.pause.Open();
  d.panel.SetPaused(true);
}

void OpenPauseSubMenu(bool medals) {
  SetMenuStickLock(true);
  SetStateWord(kHudPause);
  Data().pause.OpenSubMenu(medals);
}

void ReturnToPause() {
  SetStateWord(kHudPause);
  Data().pause.Return();
}

void ClosePause() {
  Data().panel.SetPaused(false);
  SetStateWord(kHudPlay);
}

bool IsPauseClosed() { return Data().pause.IsClosed(); }
int GetPauseResult() { return Data().pause.GetResult(); }

void OpenContinuePrompt() {
  Data().prompt.Open();
  SetStateWord(kHudContinue);
}
bool IsContinuePromptDone() { return Data().prompt.IsDone(); }
bool IsContinueDeclined() { return Data().prompt.GetAnswer() != 1; }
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
