// The display's message line, the goal it names and the voice caption, as
// the gauge panel, the party, items, field objects, the event controller
// and the voice player reach them.
#include <cstdio>

#include "assets/text_table.h"
#include "game/session_state.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/act_ui_data.h"

namespace {

using ActUiCtrl::detail::Data;
using ActUiCtrl::detail::HudData;

constexpr int kFormReadyMessage = 9;
constexpr int kPartnerMessage = 10;
constexpr int kItemMessage = 11;
constexpr int kObjectMessage = 12;

// Message n after the name of the character whose id hash is given (no
// name for a hash that is no character's).
void ShowNamed(uint32_t id_name, int n) {
  HudData& d = Data();
  const int character = GetCharacterNumberByHash(id_name);
  const char* name = nullptr;
  if (character >= 0) {
    char label[16];
    std::snprintf(label, sizeof label, "n%02d", character);
    name = GetSystemText(label, 0);
  }
  d.lines.SetPrefix(name);
  d.lines.ShowMessage(n);
}

void ShowPlain(int n) {
  HudData& d = Data();
  d.lines.SetPrefix(nullptr);
  d.lines.ShowMessage(n);
}

}  // namespace

namespace ActUiCtrl {

void ShowMessage(int n) { Data().lines.ShowMessage(n); }
int GetMessageNumber() { return Data().lines.GetMessage(); }

void ShowFormReadyMessage(int member) {
  const StagePlayerRecord* r = GetStagePlayerRecord(member);
  if (r == nullptr || r->second_form != 0 || r->hp <= 0) return;
  ShowNamed(r->id_name, kFormReadyMessage);
}

void ShowPartnerName() {
  const int partner = GetActiveStagePlayer() == 1 ? 0 : 1;
  const StagePlayerRecord* r = GetStagePlayerRecord(partner);
  ShowNamed(r != nullptr ? r->id_name : 0, kPartnerMessage);
}

void ShowMessage11() { ShowPlain(kItemMessage); }
void ShowMessage12() { ShowPlain(kObjectMessage); }

void SetCharacter(int line, uint32_t character_id) {
  HudData& d = Data();
  int id = FindCharacterIdIndex(character_id);
  // The last two second forms speak with their normal forms' lines and
  // faces.
  if (id == 18 || id == 19) id -= kSecondFormOffset;
  const uint32_t label = id >= 0 ? GetCharacterIdName(id) : character_id;
  d.lines.SetPendingCaption(line >= 0 ? GetText(kTextVoice, label, line) : nullptr);
  d.panel.SetCharacter(line, id, true);
}

void SetGoal(int entry) {
  HudData& d = Data();
  if (entry == d.goal_entry) return;
  d.goal_entry = entry;
  ShowGoalMessage();
}
int GetGoal() { return Data().goal_entry; }

void SetCaptionClock(bool (*clock)()) { Data().caption_clock = clock; }

const char* GetTowerQuestionText() { return Data().tower_text; }

}  // namespace ActUiCtrl
