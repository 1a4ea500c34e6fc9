/*
 * Answers what the game states ask of the party, the events, the sequence player and the prompts
 * from one global FakeStageAnswers, and logs actions through LogStage, in the same log as the
 * frame passes. A test resets the answers, sets the ones its case needs, runs the states and then
 * reads the log. Some calls write back to the answers: taking the switch request, changing form or
 * partner, and releasing the tutorial. Later questions therefore see the result of earlier
 * actions.
 */
#include "app/fake_stage_states.h"

#include <string>
#include <utility>

#include "app/fake_stage_frame.h"
#include "stage/events/event_ctrl.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/party/player_manager.h"
#include "stage/sequence/stage_event_sequence.h"

namespace {
// The character and event pointers in here are borrowed: nothing in this code deletes them, so a
// test must keep the objects alive while they are set.
qv::test::FakeStageAnswers g_answers;
}  // namespace

namespace qv::test {
FakeStageAnswers& GetFakeStageAnswers() { return g_answers; }
// Assigning a fresh struct brings back every default, such as party level 99 and no switch request
// (-1), and drops the pointers without deleting their objects.
void ResetFakeStageAnswers() { g_answers = FakeStageAnswers{}; }

bool RecordingCharacter::PlayVoice(int voice_row, int priority) {
  // A character named "lead" asked for row 3 at priority 1 logs "lead.voice 3 1".
  LogStage(name_ + ".voice " + std::to_string(voice_row) + " " + std::to_string(priority));
  return true;
}
int RecordingCharacter::SpawnEffectAt(int effect_id, const Float4&, const Float4*, const Float4*, int,
                                      uint8_t) {
  // Only the id is logged; position, rotation, scale, channel and flag leave no trace for a test
  // to check.
  LogStage(name_ + ".effect " + std::to_string(effect_id));
  return -1;
}
bool RecordingCharacter::ReturnToIdle() {
  LogStage(name_ + ".idle");
  return true;
}
}  // namespace qv::test

CCharacter* PlayerManager::GetLeadCharacterBase() { return g_answers.lead; }
bool PlayerManager::CheckBothSlots() { return g_answers.both_down; }
// Reading uses the request up: a request of 1 is answered once, and after that the answer is -1
// until a test sets another.
int PlayerManager::TakeSwitchRequest() {
  const int request = g_answers.switch_request;
  g_answers.switch_request = -1;
  return request;
}
void PlayerManager::PlayRetireLine() { qv::test::LogStage("party.retire-line"); }
bool PlayerManager::IsRetireLineDone() { return g_answers.retire_line_done; }
int PlayerManager::GetPartyLevel() { return g_answers.party_level; }
void PlayerManager::ReviveAt(const Float4&, const Float4&) { qv::test::LogStage("party.revive"); }
bool PlayerManager::IsLeadSlotDown() { return g_answers.lead_down; }
CCharacter* PlayerManager::GetPartnerCharacter() { return g_answers.partner; }
bool PlayerManager::HasUsablePartner() { return g_answers.usable_partner; }
void PlayerManager::SwitchLeadForm() {
  qv::test::LogStage("party.switch-form");
  // A swap rather than an assignment, so a second switch brings the first form back. If other_form
  // is null, the lead becomes null.
  std::swap(g_answers.lead, g_answers.other_form);
}
// Exchanges the two without looking at usable_partner, and reports success even when the partner
// is null, which leaves no lead.
bool PlayerManager::SwapToPartner() {
  qv::test::LogStage("party.swap");
  std::swap(g_answers.lead, g_answers.partner);
  return true;
}
void PlayerManager::PlayIntroLine() { qv::test::LogStage("party.intro-line"); }
void PlayerManager::AlignBackCamera() {}
void PlayerManager::RefreshAchievements() { qv::test::LogStage("party.refresh-achievements"); }
void PlayerManager::ApplyCheats() { qv::test::LogStage("party.apply-cheats"); }
// These empty calls add no entry, so the log cannot show whether they were made.
void PlayerManager::BlockComments() {}
void PlayerManager::UnblockComments() {}
void PlayerManager::StopLeadLine() {}
void PlayerManager::CollectStageStats() {}
void PlayerManager::PlayClearPose() { qv::test::LogStage("party.clear-pose"); }
int PlayerManager::FillFormGauges() {
  qv::test::LogStage("party.fill-form-gauges");
  return 1;
}

uint32_t CEventCtrl::GetBossEventName() const { return g_answers.boss_event; }
bool CEventCtrl::FindEventTransform(int kind, int, Float4* position, Float4*) const {
  // Kinds other than 0 and 1 are never found.
  const bool found = kind == 1 ? g_answers.has_respawn_kind1 : kind == 0 && g_answers.has_respawn_kind0;
  if (found) {
    qv::test::LogStage("events.respawn " + std::to_string(kind));
    // Only x is written, 1 for kind 0 and 2 for kind 1, so a test can tell from the position which
    // point was used. The other components and the second output keep the caller's values, and a
    // point that is not found is neither written nor logged.
    position->x = static_cast<float>(kind + 1);
  }
  return found;
}
CEvent* CEventCtrl::GetSlot(int i) const { return i == 0 ? g_answers.tutorial_event : nullptr; }
void CEventCtrl::ReleaseTutorial() {
  qv::test::LogStage("events.release-tutorial");
  // Slot 0 answers null from here on, and the flag is cleared along with it so that the two agree.
  g_answers.tutorial_event = nullptr;
  ClearFlag(kEventFlagTutorial);
}

bool StageEventSequence::Select(uint32_t name) {
  // Logged before the lookup and without the name, so an unknown sequence leaves the same entry as
  // a known one.
  qv::test::LogStage("sequence.select");
  return g_answers.sequences.contains(name);
}
bool StageEventSequence::IsApplicable(uint32_t name, bool cleared) const {
  // The name has to match the boss event first; only then does `cleared` choose which of the two
  // flags answers.
  if (name != g_answers.boss_event) return false;
  return cleared ? g_answers.event_if_cleared : g_answers.event_if_not_cleared;
}
bool StageEventSequence::HasRowWithMode(uint32_t, int) const { return g_answers.has_result_row; }
void StageEventSequence::Start() { qv::test::LogStage("sequence.start"); }
void StageEventSequence::Step() {}
// Finished from the outset, so a state that waits for the sequence gets its answer at the first
// question.
bool StageEventSequence::IsFinished() const { return true; }
bool StageEventSequence::Skip() { return false; }
void StageEventSequence::Leave() { qv::test::LogStage("sequence.leave"); }

namespace ActUiCtrl {
void ShowGoalMessage() { qv::test::LogStage("ui.goal"); }
void PlayPauseCue() { qv::test::LogStage("ui.pause-cue"); }
void ClearCaption() { qv::test::LogStage("ui.caption-cleared"); }
void ReleaseResultHook() {}
void OpenPause() { qv::test::LogStage("ui.open-pause"); }
void ClosePause() { qv::test::LogStage("ui.close-pause"); }
void OpenPauseSubMenu(bool medals) { qv::test::LogStage(medals ? "ui.sub-menu 1" : "ui.sub-menu 0"); }
void ReturnToPause() {}
// The menu counts as closed at once, so the result a test put in pause_result can be read without
// waiting.
bool IsPauseClosed() { return true; }
int GetPauseResult() { return g_answers.pause_result; }
void OpenContinuePrompt() { qv::test::LogStage("ui.continue"); }
bool IsContinuePromptDone() { return true; }
bool IsContinueDeclined() { return g_answers.continue_declined; }
void ShowResult() { qv::test::LogStage("ui.result"); }
bool IsResultDone() { return g_answers.result_done; }
// The floor is part of the entry: floor 7 logs "ui.ask-tower 7".
void AskTowerQuestion(int floor) { qv::test::LogStage("ui.ask-tower " + std::to_string(floor)); }
bool IsTowerQuestionClosed() { return true; }
bool IsTowerQuestionDeclined() { return g_answers.tower_declined; }
}  // namespace ActUiCtrl
