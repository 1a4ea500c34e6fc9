// The game-state table, the states' handlers and the stage flags. Every
// handler runs inside ActionScene::Main or LateUpdate, which hold the render
// lock: the camera and fade changes the draws read need no lock of their own.
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "camera/camera_manager.h"
#include "cast/effect_request.h"
#include "cast/game_speed.h"
#include "chara/character/character.h"
#include "chara/playable/playable_character.h"
#include "effect/fx3_ctrl.h"
#include "flow/act_cat.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/device/display.h"
#include "graphics/screen/blur.h"
#include "graphics/screen/screen_fade.h"
#include "input/input_pad.h"
#include "sound/sound_front.h"
#include "sound/stage_sound.h"
#include "sound/voice/chara_act_voice.h"
#include "sound/voice/voice.h"
#include "sound/voice/voice_sequence.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/result_screen.h"
#include "stage/party/player_manager.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/scene_state.h"
#include "stage/scene/stage_world.h"
#include "stage/stage_timer.h"
#include "system/achievements.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/threads.h"

namespace {

StageWorld& World() { return GetStageWorld(); }
SceneState& Scene() { return GetSceneState(); }

constexpr uint32_t kButtonPause = 0x2;
constexpr uint32_t kButtonGoal = 0x4;
constexpr uint32_t kButtonMedals = 0x8;
constexpr uint32_t kButtonSkills = 0x20;
constexpr uint32_t kButtonDecide = 0x400;
constexpr int kEffectIntro = 72;
constexpr int kEffectClear = 76;
constexpr int kSwitchSound = 150;
constexpr float kCostumeBreakInvincible = 999.0f;
const Float4 kSwitchFieldColour{0.35f, 0.35f, 0.35f, 1.0f};

bool IsVersus() { return Scene().game_mode == kGameModeVersus; }

void TraceState(int state) {
  if (!IsStageTraceOn()) return;
  std::fprintf(stderr, "quorvale: frame %ld stage state %d\n", StageTraceFrame(), state);
}

// The handle returned goes into work[0] and is polled with EffectDone, so nothing else may use
// that slot while a state waits on its effect.
int PlayEffect(int id) {
  EffectPlayRequest request;
  request.Reset();
  request.effect_id = id;
  // Runs at its own speed through the slow motions.
  request.follow_time_scale = 0;
  return GetFx3Ctrl()->Play(request);
}

// A negative handle counts as finished; an effect that did not start would otherwise hold its
// state for good.
bool EffectDone(int handle) { return handle < 0 || GetFx3Ctrl()->IsFinished(handle); }

CCharacter* Lead() { return PlayerManager::GetLeadCharacterBase(); }

// A character's costume-break request: 0, 1, or -1 for none.
int CostumeBreakRequest(const CCharacter* character) {
  for (int request = 0; request < 2; ++request) {
    if (character->TestRequestFlag(CPlayableCharacter::kBreakRequestFirst + request)) return request;
  }
  return -1;
}

// ----------------------------------------------------------- state 0
void StepIntro() {
  // Steps run 0 to 4, then 5, 8 or 9 by game mode, then 10, which hands over to play. Step 11 is a
  // detour between 3 and 4 when the player skips the camera stream.
  StageWorld& w = World();
  SceneState& s = Scene();
  switch (w.sub_step) {
    case 0: {
      PlayerManager::SetPadBrainMode(7);
      w.events.ClearFlag(kEventFlagPlay);
      ActionScene::EnableVersusCommentary(false);
      if (GetPartySize() >= 2) GrantPairAchievement(GetPartyMemberId(0), GetPartyMemberId(1));
      StartStageMusic();
      InitPartyActVoices();
      if (CRcm* motion = FindActCatEntry("START_CAM")) {
        w.camera_manager.StartStream(motion, Lead(), 1, 0.0f, -1.0f, false);
      }
      SetFieldVisible(true);
      w.sub_step = 1;
      break;
    }
    case 1:
      // A restart from the pause menu sets intro_from_black and comes in from black; the game over
      // clears it, so a retry after its white fade comes in from white.
      if (w.intro_from_black != 0) {
        s.fade.FadeIn(15.0f, 1.0f);
      } else {
        s.fade.FadeInWhite(15.0f, 1.0f);
        StartScreenFadeInWhite(15.0f, 1.0f);
      }
      w.sub_step = 2;
      break;
    case 2:
      if (IsVersus()) {
        ActionScene::EnableVersusCommentary(true);
      } else {
        PlayerManager::PlayIntroLine();
      }
      w.sub_step = 3;
      break;
    case 3:
      if ((GetMenuButtonsPressed() & kButtonDecide) != 0) {
        // The skip hides the camera's jump: step 11 waits for the fade-out to end, starts the
        // fade-in and only then lets step 4 stop the stream.
        s.fade.FadeOut(5.0f, 1.0f);
        w.sub_step = 11;
      } else if (w.camera_manager.IsStreamFinished()) {
        w.sub_step = 4;
      }
      break;
    case 11:
      if (s.fade.IsFadeOutDone()) {
        s.fade.FadeIn(5.0f, 1.0f);
        w.sub_step = 4;
      }
      break;
    case 4: {
      w.camera_manager.ChooseMode(true);
      w.camera_manager.StopCurrent();
      PlayerManager::AlignBackCamera();
      w.work[0] = PlayEffect(kEffectIntro);
      if (!IsVersus()) PlayStageVoiceLine(0);
      w.second_line_pending = 0;
      switch (s.game_mode) {
        case kGameModeStory: {
          w.sub_step = 5;
          const int mission = GetCurrentMissionId();
          int line = 2;
          if (mission == MakeMissionId(0, kMissionNumber)) {
            line = 0;
          } else if (mission == MakeMissionId(1, kMissionNumber)) {
            line = 1;
          }
          w.second_line = line;
          if (line != 2) {
            w.second_line_pending = 1;
            w.second_line_played = 0;
          }
          break;
        }
        case kGameModeVersus:
          w.sub_step = 8;
          break;
        default:
          w.sub_step = 9;
          break;
      }
      ActUiCtrl::EnterPlayMode();
      break;
    }
    case 5:
    case 8:
    case 9:
      if (EffectDone(w.work[0])) {
        w.sub_step = 10;
        if (!IsVersus()) ActUiCtrl::ShowGoalMessage();
      }
      break;
    case 10:
      SetPointerInputMasked(1);
      PlayerManager::SetPadBrainMode(0);
      w.events.SetFlag(kEventFlagPlay);
      ActionScene::SetGameState(1);
      break;
    default:
      break;
  }
  ActionScene::UpdateWorld();
}

// The intro's steps are traced too: how long it waits on its effect shows
// in the trace.
void UpdateIntro(CTask*) {
  const int before = World().sub_step;
  StepIntro();
  const StageWorld& w = World();
  // SetGameState zeroes sub_step, so leaving step 10 for play looks like a change to step 0; the
  // state test keeps that out of the trace.
  if (w.state == 0 && w.sub_step != before && IsStageTraceOn()) {
    std::fprintf(stderr, "quorvale: frame %ld stage intro step %d\n", StageTraceFrame(), w.sub_step);
  }
}

// ----------------------------------------------------------- state 1
// The costume break of the lead when it asks for one, else of the enemy
// the enemies hold as candidate; a candidate that is down plays none.
bool StartCostumeBreak() {
  StageWorld& w = World();
  CCharacter* lead = Lead();
  CCharacter* candidate = nullptr;
  if (lead != nullptr && CostumeBreakRequest(lead) >= 0) {
    candidate = lead;
  } else {
    candidate = w.enemies.GetCostumeBreakCandidate();
  }
  if (candidate == nullptr || candidate->IsDefeated() || IsCharacterDead(candidate)) return false;
  candidate->SetInvincibleTime(kCostumeBreakInvincible);
  // An enemy candidate may carry no request: -1 then picks demo_cosbreak00 and leaves no flag to
  // clear.
  const int request = CostumeBreakRequest(candidate);
  ActionScene::SetGameState(5, candidate, 1, -1,
                            HashName(request == 1 ? "demo_cosbreak01" : "demo_cosbreak00"));
  // Left up, the flag would start the same event again as soon as it returns to play.
  if (request >= 0) candidate->ClearRequestFlag(CPlayableCharacter::kBreakRequestFirst + request);
  // Taken once: the event returns to play with the candidate still held.
  if (candidate != lead) w.enemies.SetCostumeBreakCandidate(nullptr);
  SetStageEndVoiceMute(false);
  GrantAchievement(18);
  if (IsVersus()) RestartSequenceFrom21();
  return true;
}

// Looks for a reason to leave play and takes the first it finds: tutorial, boss end event, party
// down, costume break, switch, clear. So a party that goes down in the frame the stage is cleared
// loses, unless the end event applies. True means the state has changed.
bool CheckPlayState() {
  StageWorld& w = World();
  if (w.events.IsFlagSet(kEventFlagTutorial)) {
    if (const CEvent* tutorial = w.events.GetSlot(0)) {
      ActionScene::SetGameState(8, nullptr, tutorial->GetParam(2));
      return true;
    }
  }
  const bool down = PlayerManager::CheckBothSlots() || w.events.IsFlagSet(kEventFlagDown);
  bool cleared = false;
  // The clear waits for the stage voice to end, while a down party is acted on at once.
  if (!IsStageVoicePlaying()) {
    cleared = IsVersus() ? GetStageCounter(2) > 0 : w.events.IsFlagSet(kEventFlagCleared);
  }
  if (down || cleared) {
    const uint32_t end_event = w.events.GetBossEventName();
    if (end_event != 0 && w.sequence.IsApplicable(end_event, cleared)) {
      SetPointerInputMasked(0);
      // The value becomes UpdateStageEnd's first step: 7 for the end event, 5 for a down party, 1
      // for a clear.
      ActionScene::SetGameState(10, nullptr, 7);
      return true;
    }
  }
  if (down) {
    SetPointerInputMasked(0);
    ActionScene::SetGameState(10, nullptr, 5);
    return true;
  }
  if (StartCostumeBreak()) return true;
  // Not reached in a frame that starts a costume break, so a switch request is not taken and then
  // dropped.
  const int request = PlayerManager::TakeSwitchRequest();
  if (request != -1) {
    ActionScene::SetGameState(2, nullptr, request);
    return true;
  }
  if (cleared) {
    ActionScene::SetGameState(10, nullptr, 1);
    w.enemies.StopBrains();
    return true;
  }
  return false;
}

void UpdatePlay(CTask* task) {
  StageWorld& w = World();
  const bool was_paused = ActionScene::TestStageFlag(kStageFlagPaused);
  ActionScene::UpdateWorld();
  // The clear keeps the track that plays.
  if (w.events.IsFlagSet(kEventFlagCleared)) StopFollowingStageMusic();
  UpdateStageMusic();
  if (was_paused && !ActionScene::TestStageFlag(kStageFlagPaused)) ActionScene::SetDrawCallbacks(task);
  // While paused the world call above has stepped the HUD and the music goes on, but no line is
  // spoken and play is not left from here.
  if (ActionScene::TestStageFlag(kStageFlagPaused)) return;
  if (w.second_line_pending != 0 && w.second_line_played == 0 && !IsStageVoicePlaying()) {
    PlayFlaggedStageVoiceLine(w.second_line, 0);
    w.second_line_played = 1;
  }
  CheckPlayState();
}

// Called once the HUD has its menu open. Sound, versus voices, the paused flag, pad mode and
// commentary are stopped or changed here and given back by result 1 in LatePause; anything added
// needs its counterpart there.
void OpenPauseMenu() {
  StageWorld& w = World();
  SetSoundPause(true);
  ActUiCtrl::PlayPauseCue();
  if (IsVersus()) PauseSequenceVoice();
  SetPointerInputMasked(0);
  SetPointerClickMasked(1);
  PlayerManager::RefreshAchievements();
  ActionScene::SetStageFlag(kStageFlagPaused);
  w.saved_pad_mode = PlayerManager::GetPadBrainMode();
  PlayerManager::SetPadBrainMode(7);
  w.camera_manager.ResetToBack();
  ActionScene::PauseVersusCommentary(true);
}

// Retiring from an irregular quest whose story was not seen counts as lost.
int RetireOutcome() {
  return IsIrregularQuest(-1) && !IsIrregularQuestStorySeen(-1) ? kStageLost : kStageRetired;
}

// Has three cases: outside main play it disarms the pause; with the menu open it acts on the
// menu's result; otherwise it looks for a reason to open it. pause_armed is what IsPauseAllowed
// checks before it leaves a request.
void LatePause(CTask*) {
  StageWorld& w = World();
  SceneState& s = Scene();
  if (w.main_step != ActionScene::kMainPlay) {
    s.pause_armed.store(0);
    return;
  }
  s.pause_armed.store(1);
  if (ActionScene::TestStageFlag(kStageFlagPaused)) {
    if (!ActUiCtrl::IsPauseClosed()) return;
    switch (ActUiCtrl::GetPauseResult()) {
      case 1:
        SetPointerInputMasked(1);
        SetSoundPause(false);
        if (IsVersus()) ResumeSequenceVoice();
        ActionScene::ClearStageFlag(kStageFlagPaused);
        PlayerManager::SetPadBrainMode(w.saved_pad_mode);
        PlayerManager::ApplyCheats();
        ActUiCtrl::ClosePause();
        ActionScene::PauseVersusCommentary(false);
        break;
      // The paused flag stays up, so the world holds still in the viewer and LateViewer can return
      // to the pause menu.
      case 2:
        ActUiCtrl::EnterViewerMode();
        ActionScene::SetGameState(6);
        ActionScene::SetStageFlag(kStageFlagViewer);
        break;
      case 4:
        SetPointerInputMasked(0);
        w.intro_from_black = 1;
        s.fade.FadeOut(15.0f, 1.0f);
        ActionScene::SetMainStep(ActionScene::kMainRestart);
        break;
      // The paused flag is left up here too; LateRetire clears it at its end, so the world does
      // not move behind the retire fade.
      case 5:
        SetPointerInputMasked(0);
        SetSoundPause(false);
        ActionScene::SetOutcome(RetireOutcome());
        ActionScene::SetGameState(9);
        break;
      default:
        break;
    }
    // Only result 1 has cleared the flag by now, so the camera and stick go back to play on a
    // resume and not on the other results.
    if (!ActionScene::TestStageFlag(kStageFlagPaused)) {
      w.camera_manager.ChooseMode(true);
      SetMenuStickLock(false);
    }
    return;
  }
  // The exchange takes the request as it reads it, so one request opens the menu once. The goal
  // message is shown without pausing.
  switch (PauseOpening(s.pause_request.exchange(0) != 0, GetMenuButtonsPressed())) {
    case PauseOpen::kTop:
      ActUiCtrl::OpenPause();
      OpenPauseMenu();
      break;
    case PauseOpen::kMedals:
      ActUiCtrl::OpenPauseSubMenu(true);
      OpenPauseMenu();
      break;
    case PauseOpen::kSkills:
      ActUiCtrl::OpenPauseSubMenu(false);
      OpenPauseMenu();
      break;
    case PauseOpen::kGoalMessage:
      ActUiCtrl::ShowGoalMessage();
      break;
    default:
      break;
  }
}

// ----------------------------------------------------------- state 2
// T1..T5 of a form switch (0) and a partner swap (1), and the end of the
// second phase.
constexpr float kSwitchTimes[2][5] = {{30.0f, 15.0f, 20.0f, 60.0f, 20.0f},
                                      {15.0f, 5.0f, 10.0f, 30.0f, 15.0f}};
// Measured from zero again, as step 3 resets switch_timer: a form switch ends 35 after the
// exchange, a partner swap 5 after.
constexpr float kSwitchSecondPhase[2] = {35.0f, 5.0f};
constexpr int kSwitchOutEffect[2] = {27, 28};

// The old lead's voice as the switch starts.
void PlaySwitchVoice(CCharacter* lead, int kind) {
  // A swap away from a lead who is down is silent and sets switch_skip, which gives the next lead
  // a short brain pause and invincibility in step 3. A form switch picks its line by the old
  // lead's form, gauge and exhaustion.
  SceneState& s = Scene();
  if (kind == 1) {
    if (PlayerManager::IsLeadSlotDown()) {
      s.switch_skip = 1;
    } else if (lead != nullptr) {
      lead->PlayVoice(14, 21);
    }
    return;
  }
  if (lead == nullptr) return;
  if (!lead->IsSecondForm()) {
    lead->PlayVoice(15, 25);
  } else if (lead->GetFormGauge() > 0.0f) {
    lead->PlayVoice(35, 99);
  } else {
    lead->PlayVoice(lead->IsFormExhausted() ? 34 : 33, 99);
  }
}

// Steps 0 and 1 set the switch up, 2 plays the old lead out on a timeline, 3 makes the exchange, 4
// lets the new lead come in, and the last restores the field's colour and returns to play. The
// world steps after each of them in the same frame.
void UpdateSwitch(CTask*) {
  StageWorld& w = World();
  SceneState& s = Scene();
  // Every value but 1 counts as a form switch, which keeps the index into the two-row tables in
  // range.
  const int kind = w.switch_kind == 1 ? 1 : 0;
  const float dt = GetScaledFrameTime();
  // Fetched before the step runs: up to step 3 this is the lead from before the exchange, from
  // step 4 on the one after it. Step 3 therefore asks again once it has switched.
  CCharacter* lead = Lead();
  switch (w.sub_step) {
    case 0:
      w.switch_timer = 0.0f;
      if (kind == 1) ActUiCtrl::ClearCaption();
      SetStageEndVoiceMute(true);
      s.switch_skip = 0;
      [[fallthrough]];
    case 1:
      w.field.FadeColourTo(kSwitchFieldColour, 15.0f);
      if (lead != nullptr) {
        lead->ReturnToIdle();
        lead->SetSwitchedOut(1);
        lead->SetInvincibleTime(600.0f);
      }
      StartCastSlowMotion(lead, 0.0f, -1.0f);
      if (kind == 0) StopStageMusic();
      PlaySwitchVoice(lead, kind);
      for (int i = 0; i < 5; ++i) s.switch_t[i] = kSwitchTimes[kind][i];
      w.sub_step = 2;
      break;
    case 2: {
      const float before = w.switch_timer;
      w.switch_timer += dt;
      // Comparing the times before and after the step fires each event once, however long the
      // frame. For a form switch the fade starts at 15 and lasts 20, the effect and sound come at
      // 30 and the exchange at 60; for a swap the fade starts at 5 and lasts 10, then 15 and 30.
      if (CrossesThreshold(before, w.switch_timer, s.switch_t[0]) && lead != nullptr) {
        Float4 position{};
        Float4 rotation{};
        lead->GetPosition(&position);
        lead->GetRotation(&rotation);
        lead->SpawnEffectAt(kSwitchOutEffect[kind], position, &rotation, nullptr, 0, 0);
        PlaySoundAt(ActionCueId(kSwitchSound), 2, &position.x, nullptr);
        lead->SetHideTime(120.0f);
      }
      if (CrossesThreshold(before, w.switch_timer, s.switch_t[1]) && lead != nullptr) {
        lead->StartFadeFromZero(s.switch_t[2], 0.0f);
      }
      if (CrossesThreshold(before, w.switch_timer, s.switch_t[3])) w.sub_step = 3;
      break;
    }
    case 3: {
      if (kind == 0) {
        PlayerManager::SwitchLeadForm();
        ClearStageMusicStopped();
      } else {
        PlayerManager::SwapToPartner();
      }
      if (CCharacter* next = Lead()) {
        if (s.switch_skip != 0) {
          next->SetBrainPauseTime(15.0f);
          next->SetInvincibleTime(15.0f);
        }
        next->StartFadeFromOne(s.switch_t[4], 0.0f);
      }
      w.switch_timer = 0.0f;
      w.sub_step = 4;
      break;
    }
    case 4: {
      const float before = w.switch_timer;
      w.switch_timer += dt;
      ClearSlowMotionExempts();
      if (CrossesThreshold(before, w.switch_timer, kSwitchSecondPhase[kind])) {
        if (kind == 0 && lead != nullptr) lead->PlayVoice(16, 21);
        w.sub_step = 5;
      }
      break;
    }
    default:
      w.field.RestoreColourAfterFade(kSwitchFieldColour, 15.0f, 10.0f);
      ActionScene::SetGameState(1);
      SetStageEndVoiceMute(false);
      break;
  }
  ActionScene::UpdateWorld();
  UpdateStageMusic();
}

// ----------------------------------------------------------- state 3
void LateGameOver(CTask* task) {
  // After step 3 the way parts. Continuing goes 4, 11, 8 and restarts; declining goes 4, 5, 6, 7
  // and leaves; versus offers no prompt and goes 9, 10, 7. The two missions tested in step 0 go
  // straight to 8.
  StageWorld& w = World();
  SceneState& s = Scene();
  switch (w.sub_step) {
    case 0: {
      w.intro_from_black = 0;
      const int mission = GetCurrentMissionId();
      if (mission >= 0 &&
          (mission == MakeMissionId(0, kMissionNumber) || mission == MakeMissionId(0, kMissionColosseum))) {
        FadeOutStageMusic();
        w.sub_step = 8;
        break;
      }
      ActionScene::SetOutcome(kStageLost);
      w.events.ClearFlag(kEventFlagPlay);
      w.enemies.ResetCounts();
      w.items.ClearAll();
      Float4 position{0.0f, 0.0f, 0.0f, 1.0f};
      Float4 rotation{0.0f, 0.0f, 0.0f, 0.0f};
      if (!w.events.FindEventTransform(1, -1, &position, &rotation)) {
        // The lookup with 0 is tried only when the one with 1 finds nothing.
        w.events.FindEventTransform(0, -1, &position, &rotation);
      }
      PlayerManager::ReviveAt(position, rotation);
      const float c = std::cos(rotation.y);
      const float sn = std::sin(rotation.y);
      const Float4 target{position.x, position.y + 95.0f, position.z, 1.0f};
      // The eye stands 250 from the revived party in the direction of rotation.y and 30 above the
      // target, 125 against 95. With rotation.y 0 the sine is 0 and the cosine 1, so the eye is at
      // z + 250; a quarter turn puts it at x + 250.
      const Float4 eye{position.x + 250.0f * sn, position.y + 125.0f, position.z + 250.0f * c, 1.0f};
      w.camera_manager.StopCurrent();
      w.camera_manager.StartFixed(false, &target, &eye);
      ActUiCtrl::Hide();
      w.sub_step = 1;
      break;
    }
    case 1:
      if (IsVersus()) StopVoice(15);
      StartScreenFadeInWhite(15.0f, 1.0f);
      w.sub_step = 2;
      break;
    case 2:
      if (!IsScreenFadeIdle()) break;
      w.sub_step = 3;
      [[fallthrough]];
    case 3:
      if (IsVersus()) {
        ActUiCtrl::EnterCostumeBreakMode();
        StartSequenceFrom30();
        w.sub_step = 9;
      } else {
        ActUiCtrl::OpenContinuePrompt();
        SetMenuStickLock(true);
        w.sub_step = 4;
      }
      break;
    case 4:
      if (!ActUiCtrl::IsContinuePromptDone()) break;
      SetMenuStickLock(false);
      if (!ActUiCtrl::IsContinueDeclined()) {
        PlayMenuVoice(4);
        w.sub_step = 11;
      } else {
        PlayerManager::PlayRetireLine();
        s.fade.FadeOut(60.0f, 1.0f);
        w.sub_step = 5;
      }
      ActUiCtrl::Hide();
      break;
    case 5:
      w.sub_step = 6;
      break;
    case 6:
      if (s.fade.IsIdle() && PlayerManager::IsRetireLineDone()) w.sub_step = 7;
      break;
    case 7:
      StopAllGameSounds();
      // The draws go first: the instant fade-in below would otherwise uncover the stage again
      // before the scene is left.
      ActionScene::ClearDrawCallbacks(task);
      s.fade.FadeIn(0.0f, 1.0f);
      ActionScene::SetMainStep(ActionScene::kMainLeave);
      break;
    case 8:
      if (s.fade.IsIdle()) ActionScene::SetMainStep(ActionScene::kMainRestart);
      break;
    case 9:
      if (!IsVoiceSequencePlaying()) {
        w.sub_step = 10;
        s.fade.FadeOut(60.0f, 1.0f);
      }
      break;
    case 10:
      if (s.fade.IsIdle()) w.sub_step = 7;
      break;
    case 11:
      if (!IsVoiceSequencePlaying()) {
        s.fade.FadeOutWhite(15.0f, 1.0f);
        w.sub_step = 8;
        FadeOutStageMusic();
      }
      break;
    default:
      break;
  }
}

// ------------------------------------------------------- states 4 and 5
void UpdateEvent(CTask*) {
  // Steps 0 and 1 get a picture of the screen, 2 plays the sequence, 3 leaves for the next main
  // step or state. Steps 4 to 6 lie on the way to the result, which needs a second picture.
  StageWorld& w = World();
  switch (w.sub_step) {
    case 0:
      ActionScene::RequestScreenCapture(1);
      w.sub_step = 1;
      [[fallthrough]];
    case 1:
      // Mask 2 is the bit asked for above; PostDraw clears it once the picture is taken. The world
      // keeps moving until then.
      if ((w.capture_bits.load() & 2u) != 0) {
        ActionScene::UpdateWorld();
        break;
      }
      w.sequence.Reset();
      // A name that cannot be selected goes straight to the exit in step 3, so the caller's next
      // state is still reached.
      if (!w.sequence.Select(w.event_name)) {
        w.sub_step = 3;
        break;
      }
      ActionScene::SetCurrentSequenceName(w.event_name);
      w.sequence.SetSlot(0, static_cast<CCharacter*>(w.event_character));
      w.sequence.SetContext(
          SequenceContext{w.screen_tex_ptr, &w.events, &w.camera_manager, &w.field, &w.enemies});
      w.sequence.Start();
      w.sub_step = 2;
      // From here StartJobs and FinishJobs run the sequence's job in place of the party's, so the
      // sequence is started before the flag goes up.
      ActionScene::SetStageFlag(kStageFlagSequence);
      PlayerManager::SetPadBrainMode(7);
      PlayerManager::BlockComments();
      SetEnemyVoiceMute(true);
      [[fallthrough]];
    case 2:
      if (!ActionScene::TestStageFlag(kStageFlagPaused)) {
        w.sequence.Step();
        ActionScene::UpdateWorldEvent();
        if (w.sequence.IsFinished()) {
          w.sub_step = 3;
          PlayerManager::UnblockComments();
          SetEnemyVoiceMute(false);
        }
      }
      if ((GetMenuButtonsPressed() & kButtonDecide) != 0) {
        w.sequence.Skip();
        PlayerManager::StopLeadLine();
      }
      break;
    case 3:
      ActionScene::UpdateWorldEvent();
      ActionScene::ClearStageFlag(kStageFlagPaused);
      ActionScene::ClearStageFlag(kStageFlagSequence);
      PlayerManager::SetPadBrainMode(0);
      // A next main step wins over a next state; -1 means none was given. The result is not
      // entered directly: versus first waits in step 6 for its voices, then every mode takes the
      // picture in steps 4 and 5.
      if (w.event_next_main_step != -1) {
        ActionScene::SetMainStep(w.event_next_main_step);
        w.sequence.Leave();
      } else if (w.event_next_state == 7) {
        w.sub_step = IsVersus() ? 6 : 4;
      } else {
        ActionScene::SetGameState(w.event_next_state);
        w.sequence.Leave();
      }
      break;
    case 4:
      ActionScene::RequestScreenCapture(1);
      w.sub_step = 5;
      [[fallthrough]];
    case 5:
      ActionScene::UpdateWorldEvent();
      if ((w.capture_bits.load() & 2u) == 0) {
        // The result screen gets a picture taken while the sequence is still up, so the sequence
        // is left only after the capture is done.
        ResultScreen::SetScreenTexture(w.screen_tex_ptr);
        ActionScene::SetGameState(7);
        w.sequence.Leave();
      }
      break;
    case 6:
      ActionScene::UpdateWorldEvent();
      if (!IsVoiceSequencePlaying()) w.sub_step = 4;
      break;
    default:
      break;
  }
}

// ----------------------------------------------------------- state 6
void UpdateViewer(CTask*) {
  StageWorld& w = World();
  if (w.sub_step == 0) w.sub_step = 1;
  w.camera_manager.Update();
}

void LateViewer(CTask*) {
  StageWorld& w = World();
  if (w.sub_step == 1) {
    // kButtonDecide, 0x400, is one of the two buttons in this mask. Step 2 leaves a frame later,
    // so the press is a frame old when the pause menu is back.
    if ((GetMenuButtonsPressed() & 0x600u) != 0) w.sub_step = 2;
  } else if (w.sub_step == 2) {
    ActionScene::SetGameState(1);
    ActUiCtrl::ReturnToPause();
    ActionScene::ClearStageFlag(kStageFlagViewer);
  }
}

// ----------------------------------------------------------- state 7
void UpdateResult(CTask*) {
  if (IsVersus()) {
    ActionScene::UpdateWorld();
  } else {
    ActionScene::UpdateWorldEvent();
  }
}

void OnDisplayModeChanged(void*) {
  ActUiCtrl::ReleaseResultHook();
  // A count of 1 makes step 4 of LateResult ask for a new picture on its next pass, since the old
  // one belongs to the former display mode.
  Scene().recapture_countdown.store(1);
}

// The party's entries again as the character records hold them after the
// result's rewards.
void RestorePartyEntries() {
  for (int i = 0; i < GetPartySize(); ++i) {
    SetPartyMember(i, GetPartyMemberId(i), IsPartyMemberSecondForm(i));
  }
}

// One more clear of the party's pair.
void CountPartyPairClear() {
  if (GetPartySize() >= 2) IncrementPairCounter(GetPartyMemberId(0), GetPartyMemberId(1));
}

void LateResult(CTask*) {
  // Steps are not in numeric order. A clear outside versus goes 0, 3, 4 and, in the tower below
  // the top floor, 1 and 2; every other outcome skips from 0 to 5. From there 5, 6, 7 and 9 fade
  // out and leave.
  StageWorld& w = World();
  SceneState& s = Scene();
  switch (w.sub_step) {
    case 0:
      if (PartyHasSpecialAccessory()) GrantAchievement(23);
      s.result_next_main_step = ActionScene::kMainLeave;
      PlayerManager::SetPadBrainMode(7);
      PlayerManager::CollectStageStats();
      if (ActionScene::GetOutcome() == kStageCleared && !IsVersus()) {
        if (s.game_mode == kGameModeTower) {
          for (int i = 0; i < GetPartySize(); ++i) {
            RaiseCharacterBestFloor(GetPartyMemberId(i), ActionScene::GetFloor());
          }
        }
        PlayerManager::RefreshAchievements();
        if (s.game_mode == kGameModeTower && ActionScene::GetFloor() >= kTowerFloors &&
            PlayerManager::GetPartyLevel() <= 1) {
          GrantAchievement(5);
        }
        CountPartyPairClear();
        w.sub_step = 3;
      } else {
        w.sub_step = 5;
      }
      break;
    case 3:
      ActUiCtrl::ShowResult();
      // Zeroed before the callback is registered, so a count left from an earlier result asks for
      // no capture.
      s.recapture_countdown.store(0);
      SetDisplayModeChangedCallback(&OnDisplayModeChanged, nullptr);
      w.sub_step = 4;
      [[fallthrough]];
    case 4: {
      int count = s.recapture_countdown.load();
      if (count > 0) {
        s.recapture_countdown.store(--count);
        if (count == 0) ActionScene::RequestScreenCapture(0);
      }
      if (!ActUiCtrl::IsResultDone()) break;
      PlayerManager::RefreshAchievements();
      RestorePartyEntries();
      w.sub_step = s.game_mode == kGameModeTower && ActionScene::GetFloor() < kTowerFloors ? 1 : 5;
      SetDisplayModeChangedCallback(nullptr, nullptr);
      break;
    }
    case 1:
      ActUiCtrl::AskTowerQuestion(ActionScene::GetFloor());
      w.sub_step = 2;
      break;
    case 2:
      if (!ActUiCtrl::IsTowerQuestionClosed()) break;
      if (!ActUiCtrl::IsTowerQuestionDeclined()) {
        // Both floor numbers move together: after floor 12 each is set to 13, and the outcome says
        // that the tower goes on.
        const int floor = ActionScene::GetFloor() + 1;
        ActionScene::SetFloor(floor);
        SetTowerFloor(floor);
        ActionScene::SetOutcome(kStageTowerGoOn);
      } else {
        ActionScene::SetOutcome(kStageTowerStop);
      }
      w.sub_step = 5;
      break;
    case 5:
      w.sub_step = 6;
      break;
    case 6:
      StartScreenFadeOut(10.0f, 1.0f);
      w.sub_step = 7;
      break;
    case 7:
      if (IsScreenFadeOutDone()) {
        ActUiCtrl::EnterCostumeBreakMode();
        w.sub_step = 9;
      }
      break;
    default:
      // State 11 has no handlers, so this step runs once and the result is not stepped again
      // before the main step changes.
      ActionScene::SetGameState(11);
      ActionScene::SetMainStep(s.result_next_main_step);
      break;
  }
}

// ----------------------------------------------------------- state 8
void EndTutorial() {
  StageWorld& w = World();
  w.events.ReleaseTutorial();
  // Has to come before SetGameState, which zeroes work and with it the tutorial's number.
  if (w.work[0] == 15) PlayerManager::FillFormGauges();
  ActUiCtrl::EnterNormalMode();
  ActionScene::ClearStageFlag(kStageFlagPaused);
  ActionScene::SetGameState(1);
}

void LateTutorial(CTask*) {
  StageWorld& w = World();
  switch (w.sub_step) {
    case 0:
      // Paused makes UpdateWorld step the HUD and nothing else while the tutorial is up;
      // EndTutorial takes the flag down.
      ActionScene::SetStageFlag(kStageFlagPaused);
      StopStageVoiceLine();
      ActUiCtrl::EnterCostumeBreakMode();
      PlayTutorialVoice(w.work[0]);
      if (IsTutorialSeen(w.work[0])) {
        EndTutorial();
        break;
      }
      w.tutorial.Start(w.work[0]);
      w.sub_step = 1;
      break;
    case 1:
      w.tutorial.Move();
      if (w.tutorial.IsIdle()) w.sub_step = 2;
      break;
    default:
      EndTutorial();
      break;
  }
}

// ----------------------------------------------------------- state 9
void LateRetire(CTask*) {
  StageWorld& w = World();
  switch (w.sub_step) {
    case 0:
      StartScreenFadeOut(15.0f, 1.0f);
      PlayerManager::PlayRetireLine();
      StopBgmFade30();
      w.sub_step = 1;
      break;
    case 1:
      if (PlayerManager::IsRetireLineDone() && IsScreenFadeIdle()) w.sub_step = 2;
      break;
    default:
      ActionScene::ClearStageFlag(kStageFlagPaused);
      ActionScene::SetMainStep(ActionScene::kMainLeave);
      break;
  }
}

// ---------------------------------------------------------- state 10
// The lead, or with a usable partner the partner too, is in its second
// form.
bool PartyInSecondForm() {
  CCharacter* lead = Lead();
  if (lead != nullptr && lead->IsSecondForm()) return true;
  CCharacter* partner = PlayerManager::HasUsablePartner() ? PlayerManager::GetPartnerCharacter() : nullptr;
  return partner != nullptr && partner->IsSecondForm();
}

void UpdateStageEnd(CTask*) {
  // Entered at the step CheckPlayState chose: 1 to 4 celebrate a clear and go to the clear event,
  // 5 and 6 lead to the game over, 7 and 8 to the boss's end event. Step 0 has no case, so only
  // the world and the music would run.
  StageWorld& w = World();
  SceneState& s = Scene();
  ActionScene::UpdateWorld();
  UpdateStageMusic();
  switch (w.sub_step) {
    case 1:
      SetStageMusicHold(true);
      s.end_timer = 0.0f;
      ActionScene::SetOutcome(kStageCleared);
      s.end_wait =
          StageClearWait(s.game_mode, GetQuest(-1) != nullptr, GetCurrentGoalType(), GetTargetFrameRateF());
      w.sub_step = 2;
      break;
    case 2:
      s.end_timer += GetScaledFrameTime60();
      if (IsStageVoicePlaying() || s.end_timer < s.end_wait) break;
      SetStageEnded(1);
      SetFloor50Accessory(GetTowerFloor() == kTowerFloors && IsAcce009Equipped() ? 1 : 0);
      PlayerManager::SetPadBrainMode(7);
      PlayStageVoiceLine(2);
      w.work[0] = PlayEffect(kEffectClear);
      if (!IsVersus() && PartyInSecondForm()) GrantAchievement(17);
      w.sub_step = 3;
      break;
    case 3:
      if (IsStageVoicePlaying() || !EffectDone(w.work[0])) break;
      FadeOutStageMusic();
      SetStageEndVoiceMute(true);
      StopSoundBanks(true, true);
      if (IsVersus()) StopVoice(15);
      w.sub_step = 4;
      StartScreenFadeOut(5.0f, 1.0f);
      break;
    case 4: {
      if (!IsScreenFadeIdle()) break;
      if (IsVersus()) StartVoiceSequenceByVariant();
      PlayerManager::PlayClearPose();
      PlayQuestClearJingle();
      CCharacter* lead = Lead();
      const char* event = "demo_clear_single";
      if (PlayerManager::HasUsablePartner()) {
        event = lead != nullptr && lead->IsSecondForm() ? "demo_clear_double_g" : "demo_clear_double";
      }
      // State 4 with next state 7 plays the event and then the result. The three names are also in
      // g_clear_sequences in action_scene_frame.cpp, by which DrawScene knows to show the lead's
      // result pose; keep the two in step.
      ActionScene::SetGameState(4, lead, 7, -1, HashName(event));
      SetPointerInputMasked(0);
      break;
    }
    case 5:
    case 7: {
      // Both endings share this wind-up of blur, white fade and slow motion. The fade and the slow
      // motion are both given 80, and steps 6 and 8 wait for the fade and the blur.
      const Float4 centre{1.0f, 1.0f, 1.0f, 1.0f};
      GetBlur()->SetColour(&centre);
      GetBlur()->Start(65.0f, 0.35f, 0.2f, 1.0f, 6, true);
      StartScreenFadeOutWhite(80.0f, 1.0f);
      StartCastSlowMotion(nullptr, 0.05f, 80.0f);
      PlayerManager::SetPadBrainMode(7);
      FadeOutStageMusic();
      w.sub_step = w.sub_step == 5 ? 6 : 8;
      break;
    }
    case 6:
      if (!IsScreenFadeIdle() || GetBlur()->IsActive()) break;
      PlayerManager::SetPadBrainMode(0);
      ClearSlowMotionExempts();
      ActionScene::SetGameState(3);
      break;
    case 8: {
      if (!IsScreenFadeIdle() || GetBlur()->IsActive()) break;
      const uint32_t event = w.events.GetBossEventName();
      ClearSlowMotionExempts();
      CCharacter* lead = Lead();
      // With a row in mode 1 the event goes on to the result; without one it leaves the stage once
      // it has played.
      if (w.sequence.HasRowWithMode(event, 1)) {
        ActionScene::SetGameState(5, lead, 7, -1, event);
      } else {
        ActionScene::SetGameState(5, lead, -1, ActionScene::kMainLeave, event);
      }
      SetStageEnded(1);
      ActionScene::SetOutcome(kStageCleared);
      break;
    }
    default:
      break;
  }
}

// One row per state. The late handler runs at the end of ActionScene::LateUpdate, the update
// handler inside ActionScene::Main; either may be null.
struct GameStateEntry {
  TaskCallback late;
  TaskCallback update;
};

void UpdateWorld(CTask*) { ActionScene::UpdateWorld(); }
void UpdateWorldLight(CTask*) { ActionScene::UpdateWorldLight(); }

// Must equal the row count: with fewer rows than this the remaining ones would silently hold null
// handlers.
constexpr int kGameStates = 12;
constexpr std::array<GameStateEntry, kGameStates> kGameStateTable{{
    {nullptr, &UpdateIntro},             // 0 intro
    {&LatePause, &UpdatePlay},           // 1 play
    {nullptr, &UpdateSwitch},            // 2 party switch
    {&LateGameOver, &UpdateWorldLight},  // 3 game over
    {nullptr, &UpdateEvent},             // 4 stage-clear event
    {nullptr, &UpdateEvent},             // 5 event
    {&LateViewer, &UpdateViewer},        // 6 viewer
    {&LateResult, &UpdateResult},        // 7 result
    {&LateTutorial, &UpdateWorld},       // 8 tutorial
    {&LateRetire, &UpdateWorld},         // 9 retire
    {nullptr, &UpdateStageEnd},          // 10 stage end
    {nullptr, nullptr},                  // 11 finished
}};

}  // namespace

// How long a clear waits before it is celebrated, scaled by the frame rate. At rate 60 a stage
// without a quest or with goal 0 waits 90, a story quest with goal 3 waits 0, as does versus, and
// other quests wait 300.
float StageClearWait(int game_mode, bool has_quest, int goal_kind, float rate) {
  if (game_mode == kGameModeVersus) return 0.0f;
  if (!has_quest || goal_kind == 0) return 1.5f * rate;
  if (game_mode == kGameModeStory && goal_kind == 3) return 0.0f;
  return 5.0f * rate;
}

int PairAchievement(int a, int b) {
  // Puts the pair in order so that either member may come first: 4 and 0 become 0 and 4 and give
  // 31.
  if (a > b) std::swap(a, b);
  if (a == 0 && b == 4) return 31;
  if (a == 1 && b == 5) return 32;
  if (a == 2 && (b == 6 || b == 7)) return 33;
  if (a == 3 && b == 4) return 34;
  if (a == 8 && b == 9) return 30;
  return -1;
}

// The first match wins: a request or the pause button, then medals, skills and the goal message.
// Buttons 0x28 hold both medals and skills and open the medals.
PauseOpen PauseOpening(bool request, uint32_t buttons) {
  if (request || (buttons & kButtonPause) != 0) return PauseOpen::kTop;
  if ((buttons & kButtonMedals) != 0) return PauseOpen::kMedals;
  if ((buttons & kButtonSkills) != 0) return PauseOpen::kSkills;
  if ((buttons & kButtonGoal) != 0) return PauseOpen::kGoalMessage;
  return PauseOpen::kNone;
}

void GrantPairAchievement(int a, int b) {
  const int achievement = PairAchievement(a, b);
  if (achievement >= 0) GrantAchievement(achievement);
}

// Installs the state's handlers and starts it at step 0 with work cleared and slow motion
// cancelled. Arguments are kept only by the states in the switch below. When an update handler
// calls this, the new late handler already runs in the same frame, as LateUpdate follows the
// update.
void ActionScene::SetGameState(int state, void* character, int value, int value2, uint32_t name) {
  StageWorld& w = GetStageWorld();
  // A state past the table would call a wild handler.
  if (state < 0 || state >= kGameStates) return;
  w.previous_state = static_cast<int32_t>(w.state);
  w.state = state;
  w.sub_step = 0;
  for (int32_t& c : w.work) c = 0;
  CancelSlowMotion();
  w.late_handler = kGameStateTable[static_cast<size_t>(state)].late;
  w.update_handler = kGameStateTable[static_cast<size_t>(state)].update;
  switch (state) {
    case 2:
      w.switch_kind = value;
      break;
    case 4:
    case 5:
      w.event_character = character;
      w.event_next_state = value;
      w.event_next_main_step = value2;
      w.event_name = name;
      break;
    case 8:
      w.work[0] = value;
      break;
    case 10:
      w.sub_step = value;
      break;
    default:
      break;
  }
  TraceState(state);
}

int ActionScene::GetGameState() { return GetStageWorld().state; }

// Besides answering, it acts: a yes leaves a request that LatePause takes on its next pass, and a
// no withdraws one still waiting.
bool ActionScene::IsPauseAllowed() {
  StageWorld& w = GetStageWorld();
  SceneState& s = GetSceneState();
  const int mode = s.game_mode;
  if (s.pause_armed.load() != 0 && !TestStageFlag(kStageFlagPaused) && mode >= 0 && mode <= 2 &&
      w.state == 1) {
    s.pause_request.store(1);
    return true;
  }
  s.pause_request.store(0);
  return false;
}

bool ActionScene::TestStageFlag(int n) {
  // Numbers outside 0 to 31 read as not set; shifting a 32-bit value that far is undefined.
  return n >= 0 && n < 32 && (GetStageWorld().stage_flags >> static_cast<uint32_t>(n) & 1u) != 0;
}

void ActionScene::SetStageFlag(int n) {
  if (n < 0 || n >= 32) return;
  StageWorld& w = GetStageWorld();
  w.stage_flags = w.stage_flags | (1u << static_cast<uint32_t>(n));
}

void ActionScene::ClearStageFlag(int n) {
  if (n < 0 || n >= 32) return;
  StageWorld& w = GetStageWorld();
  w.stage_flags = w.stage_flags & ~(1u << static_cast<uint32_t>(n));
}
