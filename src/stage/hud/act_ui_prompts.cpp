// The display's prompts as the game states see them (the stage's scene
// tests stand their own in for this file's functions): the pause menu, the
// continue prompt, the tower question, the goal message and the caption's
// clearing, and the result screen's start and end.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "assets/text_table.h"
#include "game/message_win_hooks.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/act_ui_data.h"
#include "stage/hud/result_screen.h"

namespace {

using ActUiCtrl::detail::Data;
using ActUiCtrl::detail::HudData;
using ActUiCtrl::detail::SetStateWord;

constexpr int kYesNoWindow = 2;
constexpr int kAnswerYes = 1;

// The goal message's number by the quest's goal kind.
constexpr int kGoalMessages[] = {0, 2, 1, 4, 8, 8, 6, 8, 13, 0};
constexpr int kFirstAreaMessage = 5;
constexpr int kIrregularMessage = 7;

// Appends text to the buffer, cutting what does not fit.
void Append(char* buffer, size_t size, const char* text) {
  if (text == nullptr) return;
  const size_t used = std::strlen(buffer);
  // The buffer must already hold a terminated string. With 256 bytes, 250 used leave room for 5
  // more characters and the terminator; 255 used leave none.
  if (used + 1 >= size) return;
  std::snprintf(buffer + used, size - used, "%s", text);
}

}  // namespace

namespace ActUiCtrl {

void ShowGoalMessage() {
  if (GetGameMode() == kGameModeVersus) return;
  HudData& d = Data();
  const int kind = GetCurrentGoalType();
  // Kinds beyond the table have no message.
  if (kind < 0 || kind >= static_cast<int>(std::size(kGoalMessages))) return;
  // Kinds 0 and 9 map to message 0, kind 4 to 8; the special cases below may still replace the
  // number.
  int message = kGoalMessages[kind];
  char prefix[CHudLines::kPrefixBytes] = {};
  switch (kind) {
    case 1:
      // SetGoal stores goal_entry before it calls here, so this names the new goal.
      Append(prefix, sizeof prefix,
             GetText(kTextName, static_cast<uint32_t>(GetQuestGoalKey(-1, d.goal_entry)), 0));
      break;
    case 2:
      std::snprintf(prefix, sizeof prefix, "%2d", GetStageRemainingCount());
      break;
    case 6:
      std::snprintf(prefix, sizeof prefix, "%3d", GetQuestGoalCount(-1, 0));
      break;
    default:
      break;
  }
  const char* name = GetQuestName(-1);
  if (kind == 3 && (std::strcmp(name, "q1_02") == 0 || std::strcmp(name, "q1_03") == 0))
    message = kFirstAreaMessage;
  // Checked last, so it wins over the kind's message and the quest names, and it drops any prefix
  // already built.
  if (IsIrregularQuest(-1)) {
    message = kIrregularMessage;
    prefix[0] = '\0';
  }
  d.lines.SetPrefix(prefix);
  d.lines.ShowMessage(message);
}

void PlayPauseCue() { PlaySysPause(); }
void ClearCaption() { Data().lines.ClearCaption(); }
void ReleaseResultHook() {}

void OpenPause() {
  HudData& d = Data();
  SetMenuStickLock(true);
  SetStateWord(kHudPause);
  d.pause.Open();
  d.panel.SetPaused(true);
}

// Sets the pause state itself, so the sub-menu can be opened from another state; the panel's
// paused flag stays as it was, unlike in OpenPause.
void OpenPauseSubMenu(bool medals) {
  SetMenuStickLock(true);
  SetStateWord(kHudPause);
  Data().pause.OpenSubMenu(medals);
}

void ReturnToPause() {
  SetStateWord(kHudPause);
  Data().pause.Return();
}

// Leaves the menu object alone, so GetPauseResult still reads its answer afterwards.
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
// Any answer but 1 counts as declined; whether the prompt has finished is told separately, by
// IsContinuePromptDone.
bool IsContinueDeclined() { return Data().prompt.GetAnswer() != 1; }
void ShowResult() {
  SetStateWord(kHudResult);
  ResultScreen::Get().Start();
}
bool IsResultDone() { return ResultScreen::Get().IsDone(); }

// Joins text 0, the floor padded to two places (7 gives " 7") and text 1. The result is kept in
// the display's record, so the pointer handed to the window outlives this call.
void AskTowerQuestion(int floor) {
  char* text = Data().tower_text;
  constexpr size_t kSize = sizeof Data().tower_text;
  // Append adds after what is there, so without this a second question would follow the first.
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
  // A missing hook counts as closed, so a caller waiting for the answer is not held up.
  return window.is_closed == nullptr || window.is_closed();
}

bool IsTowerQuestionDeclined() {
  const MessageWinHooks& window = GetMessageWinHooks();
  // A missing hook counts as a decline, as does any answer other than kAnswerYes.
  return window.get_answer == nullptr || window.get_answer() != kAnswerYes;
}

}  // namespace ActUiCtrl
