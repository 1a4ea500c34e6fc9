#pragma once
// Stand-ins of what the party, the events and the sequence player answer
// the game states, set by each case; they replace the controllers'
// *_states.cpp files at link time. The calls they take are logged with
// qv::test::LogStage ("party.revive", "party.retire-line",
// "party.switch-form", "party.swap", "party.clear-pose",
// "party.intro-line", "party.refresh-achievements", "party.apply-cheats",
// "party.fill-form-gauges", "events.release-tutorial", "sequence.select",
// "sequence.start", "sequence.leave"), and so are the display's prompts
// ("ui.open-pause", "ui.sub-menu 1", "ui.sub-menu 0", "ui.close-pause",
// "ui.pause-cue", "ui.goal", "ui.caption-cleared", "ui.continue",
// "ui.result", "ui.ask-tower N").
#include <cstdint>
#include <set>
#include <string>

#include "chara/character/character.h"
#include "stage/events/event_ctrl.h"

namespace qv::test {

// A character that logs what the game states ask of it as
// "<name>.voice ROW PRIORITY", "<name>.effect ID" and "<name>.idle"; it is
// down or in its second form as set.
class RecordingCharacter : public CCharacter {
 public:
  explicit RecordingCharacter(std::string name) : name_(std::move(name)) {}
  bool PlayVoice(int voice_row, int priority) override;
  int SpawnEffectAt(int effect_id, const Float4& position, const Float4* rotation, const Float4* scale,
                    int colour_channel, uint8_t flag) override;
  bool ReturnToIdle() override;
  bool IsDefeated() override { return reports_down; }
  bool IsSecondForm() override { return second_form; }

  bool reports_down = false;
  bool second_form = false;

 private:
  std::string name_;
};

struct FakeStageAnswers {
  bool both_down = false;
  bool lead_down = false;
  int switch_request = -1;  // taken once
  bool retire_line_done = true;
  int party_level = 99;
  // The lead and the partner (null: none); a form switch makes
  // `other_form` the lead, a partner swap exchanges lead and partner.
  CCharacter* lead = nullptr;
  CCharacter* partner = nullptr;
  CCharacter* other_form = nullptr;
  bool usable_partner = false;
  uint32_t boss_event = 0;
  // The end event's sequence plays in these cases.
  bool event_if_cleared = false;
  bool event_if_not_cleared = false;
  // Names the sequence player knows.
  std::set<uint32_t> sequences;
  bool has_result_row = false;
  // The event in special slot 0 (null: none).
  CEvent* tutorial_event = nullptr;
  // The respawn points of kinds 0 and 1 the events know.
  bool has_respawn_kind0 = false;
  bool has_respawn_kind1 = false;
  // The display's prompts: the pause menu closes with this result; the
  // continue prompt and the tower question answer these.
  int pause_result = 1;
  bool continue_declined = true;
  bool result_done = true;
  bool tower_declined = true;
};

// The answers; reset by ResetFakeStageAnswers.
FakeStageAnswers& GetFakeStageAnswers();
void ResetFakeStageAnswers();

}  // namespace qv::test
