// The display's message line and the voice caption's face, as the gauge
// panel and the voice player reach them.
#include "game/session_state.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/act_ui_data.h"

namespace {

using ActUiCtrl::detail::Data;

constexpr float kMessageTime = 120.0f;
constexpr int kFormReadyMessage = 9;

}  // namespace

namespace ActUiCtrl {

void ShowMessage(int n) {
  Data().message = n;
  Data().message_timer = kMessageTime;
}
int GetMessageNumber() { return Data().message; }
void ShowFormReadyMessage(int) { ShowMessage(kFormReadyMessage); }

void SetCharacter(int line, uint32_t character_id) {
  int face = FindCharacterIdIndex(character_id);
  // The last two second forms speak with their normal faces.
  if (face == 18 || face == 19) face -= kSecondFormOffset;
  Data().panel.SetCharacter(line, face, true);
}

const char* GetTowerQuestionText() { return Data().tower_text; }

}  // namespace ActUiCtrl
