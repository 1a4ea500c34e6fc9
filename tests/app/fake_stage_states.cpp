#include "app/fake_stage_states.h"

#include "app/fake_stage_frame.h"
#include "stage/event_ctrl.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/player_manager.h"
#include "stage/stage_event_sequence.h"

namespace {
qv::test::FakeStageAnswers g_answers;
}  // namespace

namespace qv::test {
FakeStageAnswers& GetFakeStageAnswers() { return g_answers; }
void ResetFakeStageAnswers() { g_answers = FakeStageAnswers{}; }
}  // namespace qv::test

bool PlayerManager::CheckBothSlots() { return g_answers.both_down; }
int PlayerManager::TakeSwitchRequest() {
  const int request = g_answers.switch_request;
  g_answers.switch_request = -1;
  return request;
}
void PlayerManager::PlayRetireLine() { qv::test::LogStage("party.retire-line"); }
bool PlayerManager::IsRetireLineDone() { return g_answers.retire_line_done; }
int PlayerManager::GetPartyLevel() { return g_answers.party_level; }
void PlayerManager::ReviveAt(const Float4&, const Float4&) { qv::test::LogStage("party.revive"); }

uint32_t CEventCtrl::GetBossEventName() const { return g_answers.boss_event; }
bool CEventCtrl::FindEventTransform(int, int, Float4*, Float4*) const { return false; }

bool StageEventSequence::Select(uint32_t name) {
  qv::test::LogStage("sequence.select");
  return g_answers.sequences.contains(name);
}
bool StageEventSequence::IsApplicable(uint32_t name, bool cleared) const {
  if (name != g_answers.boss_event) return false;
  return cleared ? g_answers.event_if_cleared : g_answers.event_if_not_cleared;
}
bool StageEventSequence::HasRowWithMode(uint32_t, int) const { return g_answers.has_result_row; }
void StageEventSequence::Start() { qv::test::LogStage("sequence.start"); }
void StageEventSequence::Step() {}
bool StageEventSequence::IsFinished() const { return true; }
void StageEventSequence::Skip() {}
void StageEventSequence::Leave() { qv::test::LogStage("sequence.leave"); }

namespace ActUiCtrl {
void OpenPause() { qv::test::LogStage("ui.open-pause"); }
void ClosePause() { qv::test::LogStage("ui.close-pause"); }
void OpenPauseSubMenu(int menu) { qv::test::LogStage(menu != 0 ? "ui.sub-menu 1" : "ui.sub-menu 0"); }
void ReturnToPause() {}
bool IsPauseClosed() { return true; }
int GetPauseResult() { return g_answers.pause_result; }
void OpenContinuePrompt() { qv::test::LogStage("ui.continue"); }
bool IsContinuePromptDone() { return true; }
bool IsContinueDeclined() { return g_answers.continue_declined; }
void ShowResult() { qv::test::LogStage("ui.result"); }
bool IsResultDone() { return true; }
void AskTowerQuestion() { qv::test::LogStage("ui.ask-tower"); }
bool IsTowerQuestionClosed() { return true; }
bool IsTowerQuestionDeclined() { return g_answers.tower_declined; }
}  // namespace ActUiCtrl
