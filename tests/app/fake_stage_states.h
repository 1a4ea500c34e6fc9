#pragma once
// Stand-ins of what the party, the events and the sequence player answer
// the game states, set by each case; they replace the controllers'
// *_states.cpp files at link time. The calls they take are logged with
// qv::test::LogStage ("party.revive", "party.retire-line",
// "sequence.select", "sequence.start", "sequence.leave").
#include <cstdint>
#include <set>

namespace qv::test {

struct FakeStageAnswers {
  bool both_down = false;
  int switch_request = -1;  // taken once
  bool retire_line_done = true;
  uint32_t boss_event = 0;
  // The end event's sequence plays in these cases.
  bool event_if_cleared = false;
  bool event_if_not_cleared = false;
  // Names the sequence player knows.
  std::set<uint32_t> sequences;
  bool has_result_row = false;
};

// The answers; reset by ResetFakeStageAnswers.
FakeStageAnswers& GetFakeStageAnswers();
void ResetFakeStageAnswers();

}  // namespace qv::test
