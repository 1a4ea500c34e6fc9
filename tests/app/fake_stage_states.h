#pragma once
// Stand-ins of what the party, the events and the sequence player answer
// the game states, set by each case; they replace the controllers'
// *_states.cpp files at link time. The calls they take are logged with
// qv::test::LogStage ("party.revive", "party.retire-line",
// "sequence.select", "sequence.start", "sequence.leave"), and so are the
// display's prompts ("ui.open-pause", "ui.sub-menu 1", "ui.sub-menu 0",
// "ui.close-pause", "ui.continue", "ui.result", "ui.ask-tower").
#include <cstdint>
#include <set>

namespace qv::test {

struct FakeStageAnswers {
  bool both_down = false;
  int switch_request = -1;  // taken once
  bool retire_line_done = true;
  int party_level = 99;
  uint32_t boss_event = 0;
  // The end event's sequence plays in these cases.
  bool event_if_cleared = false;
  bool event_if_not_cleared = false;
  // Names the sequence player knows.
  std::set<uint32_t> sequences;
  bool has_result_row = false;
  // The display's prompts: the pause menu closes with this result; the
  // continue prompt and the tower question answer these.
  int pause_result = 1;
  bool continue_declined = true;
  bool tower_declined = true;
};

// The answers; reset by ResetFakeStageAnswers.
FakeStageAnswers& GetFakeStageAnswers();
void ResetFakeStageAnswers();

}  // namespace qv::test
