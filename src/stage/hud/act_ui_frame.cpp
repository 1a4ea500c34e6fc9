// The display's passes of the stage frame.
#include "chara/camera_services.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "graphics/device/device.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/act_ui_data.h"
#include "stage/hud/result_screen.h"
#include "system/frame_time.h"
#include "system/system_settings.h"
#include "ui/common_camera.h"
#include "ui/widgets/bgm_note.h"

namespace {

using ActUiCtrl::HudPiece;
using ActUiCtrl::detail::Data;
using ActUiCtrl::detail::HudData;

// The states in which only the state's own window shows.
bool IsWindowState(int state) {
  // Relies on the numeric order of the states: 2 to 6 count as windows. Pause (1) lies outside, so
  // the gauges and the map stay drawn beneath the pause menu.
  return state >= ActUiCtrl::kHudContinue && state <= ActUiCtrl::kHudTowerQuestion;
}

void Reached(HudPiece piece) {
  if (auto* observer = Data().draw_observer) observer(piece);
}

// The pieces' steps that are not built keep nothing to step.
void CommonStep() {
  HudData& d = Data();
  const float step = GetScaledFrameTime();
  d.panel.Update();
  // The game matrices are the ones the last Draw took, so the popups follow the camera of the
  // previously drawn frame.
  d.damage_numbers.Update(step, d.game_view, d.game_projection, GetScreenWidth(), GetScreenHeight());
  d.lines.StepCounters(step, GetStageCounter(0), GetStageCounter(1), GetStageCounter(2));
  d.lines.StepRemaining(GetStageRemainingCount());
  d.lines.StepMessage(step);
  d.lines.StepCaption(step, d.caption_clock != nullptr && d.caption_clock());
}

// Identity goes in first, so a camera that is absent this frame leaves identity matrices instead
// of those of an earlier frame.
void TakeMatrices() {
  HudData& d = Data();
  SetIdentityMatrix(&d.ui_view);
  SetIdentityMatrix(&d.ui_projection);
  SetIdentityMatrix(&d.game_view);
  SetIdentityMatrix(&d.game_projection);
  if (CCamera* ui = GetUiCameraRecord()) {
    ui->GetView(&d.ui_view);
    ui->GetProjection(&d.ui_projection);
  }
  const CharaCameraServices& cameras = GetCharaCameraServices();
  if (d.camera_manager != nullptr && cameras.current_camera != nullptr) {
    if (CCamera* game = cameras.current_camera(d.camera_manager, nullptr, nullptr)) {
      game->GetView(&d.game_view);
      game->GetProjection(&d.game_projection);
    }
  }
}

}  // namespace

namespace ActUiCtrl {

// Only the costume-break scene's 3D layer moves between updates.
void Step() {
  HudData& d = Data();
  if (d.state == kHudCostumeBreak) d.costume_break.Step(GetScaledFrameTime());
}

// The state is read once, so a change made by a case takes effect at the next update. Pause and
// continue end in kHudClosed, which has no case here: the pieces then stand still until a caller
// sets another state.
void Update() {
  HudData& d = Data();
  switch (d.state) {
    case kHudPlay:
      d.skill_window.Move();
      CommonStep();
      break;
    case kHudPause:
      d.pause.Step();
      if (d.pause.IsClosed()) detail::SetStateWord(kHudClosed);
      break;
    case kHudContinue:
      d.prompt.Step();
      if (d.prompt.IsDone()) detail::SetStateWord(kHudClosed);
      break;
    case kHudCostumeBreak:
      d.costume_break.Update();
      break;
    case kHudResult:
      ResultScreen::Get().Update();
      break;
    case kHudStart:
      // Cleared before CommonStep, whose StepMessage would otherwise run on the old timer; this
      // repeats on each update of the start state.
      d.lines.ClearMessageTimer();
      CommonStep();
      break;
    default:
      break;
  }
}

void Draw() {
  HudData& d = Data();
  // One copy serves the whole pass, so a state change cannot mix the pieces of two states in one
  // frame.
  const int state = d.state;
  if (state == kHudHidden) return;
  TakeMatrices();
  const bool gauges = GetStageDisplaySwitch(kDisplayAll) != 0;
  const bool map = GetStageDisplaySwitch(kDisplay2D) != 0;
  const bool window_state = IsWindowState(state);

  Reached(HudPiece::kCostumeBreak);
  // Called in every state but hidden; the scene itself decides by its active flag whether its
  // model is drawn.
  d.costume_break.Draw();
  if (!window_state && gauges && IsDamageNumbersShown()) {
    Reached(HudPiece::kDamageNumbers);
    d.damage_numbers.Draw(GetScreenWidth(), GetScreenHeight());
  }

  d.lines.BeginDraw();
  if (!window_state) {
    if (gauges) {
      Reached(HudPiece::kComboCounter);
      d.lines.DrawCombo();
      Reached(HudPiece::kComboDamage);
      d.lines.DrawComboDamage();
      Reached(HudPiece::kDefeatCounter);
      d.lines.DrawDefeats();
      Reached(HudPiece::kGaugePanel);
      d.panel.Draw();
      Reached(HudPiece::kCaption);
      d.lines.DrawCaption(IsSubtitlesShown());
      Reached(HudPiece::kSkillWindow);
      d.skill_window.Draw();
    }
    if (map) {
      if (IsMiniMapShown()) {
        Reached(HudPiece::kMiniMap);
        d.mini_map.Draw();
      }
      Reached(HudPiece::kRemainingLine);
      d.lines.DrawRemaining();
    }
    // Outside both switches, so messages still show when the gauges and the map are switched off.
    Reached(HudPiece::kMessageLine);
    d.lines.DrawMessage();
  }

  switch (state) {
    case kHudPause:
      Reached(HudPiece::kPauseMenu);
      d.pause.Draw(d.ui_view, d.ui_projection);
      break;
    case kHudContinue:
      Reached(HudPiece::kContinuePrompt);
      d.prompt.Draw();
      break;
    // The result screen is drawn during the tower question too, though Update steps it only in
    // kHudResult.
    case kHudResult:
    case kHudTowerQuestion:
      Reached(HudPiece::kResult);
      ResultScreen::Get().Draw();
      break;
    default:
      break;
  }
  if (state == kHudPlay || state == kHudStart) {
    Reached(HudPiece::kMusicNote);
    DrawBgmNote();
  }
}

}  // namespace ActUiCtrl
