/*
 * Runs the state machine kept in g_tower, on top of a small start, run and end step in the mode
 * task's parameter. StartTowerState does the entry work of a state once, PollState names the state
 * that follows, and TowerModeFlowStep joins the two. Stages, scenes and movies are child tasks
 * that signal the mode task; the tower scene also leaves its choice in g_tower.scene_result. That
 * scene releases the menus as it closes, so each way back to it passes through the reload state.
 */
#include "flow/tower_mode.h"

#include <cstdio>

#include "assets/load_queue.h"
#include "flow/flow_scenes.h"
#include "game/flow_menus.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "sound/sound_front.h"
#include "system/achievements.h"
#include "system/frame_time.h"
#include "system/task.h"
#include "ui/windows/tutorial_manager.h"

namespace {

// Shared by the mode task and the tower scene task; other code gets it read-only through
// GetTowerState.
TowerState g_tower;

// The numbers start at 1 because PollState returns them as the next state and keeps 0 for staying
// and -1 for the end.
enum TowerStates : int32_t {
  kLoadMenus = 1,
  kTowerScene = 2,
  kPlayFloor = 3,
  kReloadMenus = 4,
  kFailedScene = 5,
  kEndingScene = 6,
  kEndingMovie = 7,
  kEndingRewards = 8,
  kSaveQuestion = 9,
  kSave = 10,
  kLeave = 11,
  // The notice of a floor that could not be loaded is open.
  kLoadFault = 12,
};

constexpr int kOutcomeCleared = 1;
constexpr int kOutcomeFailed = 2;
constexpr int kCharacters = 10;
constexpr int kAchievementFloor50 = 9;
constexpr int kAchievementAllAtFloor50 = 4;
constexpr int kMusicFadeOut = 30;
constexpr float kFadeInLength = 10.0f;
constexpr int kLoadingGeneralTips = 1;
constexpr int kLoadingIndicatorOnly = 0;
constexpr int kSaveDoneResult = 1;
// Values of the task's parameter, separate from TowerState::state; step 0, the start, has no name
// here.
constexpr int kModeStepStates = 1;
constexpr int kModeStepEnd = 2;

void Idle(CTask*) {}

// The failed floor's scene: "adv506_02" the first time, then the one of
// party member 0's character. Null when the name has no row (or the
// character number no two-digit form).
const uint8_t* FailedFloorEvent() {
  if (!IsFlagSet("adv506_02")) return FindEventByName("adv506_02");
  const int chara = GetPartyMemberId(0);
  // Keeps the printed number at two digits: character 7 gives "adv506_02_n07".
  if (chara < 0 || chara > 99) return nullptr;
  char name[kNextScriptNameBytes];
  std::snprintf(name, sizeof name, "adv506_02_n%02d", chara);
  return FindEventByName(name);
}

// States 1 and 4: loads behind the loading screen. True once done.
bool PollMenuLoads(bool reload) {
  FlowCharSel* char_sel = GetFlowCharSel();
  FlowTowerMenu* menu = GetFlowTowerMenu();
  switch (g_tower.loading) {
    case 0:
      if (reload) {
        StopScreenFade();
        StartLoadingScreen(kLoadingIndicatorOnly);
      } else {
        // Fast loading belongs to the first load alone; sub-step 1 turns it off again on the same
        // path.
        SetFastLoading(true);
        StartLoadingScreen(kLoadingGeneralTips);
      }
      char_sel->Load();
      menu->Load();
      g_tower.loading = 1;
      return false;
    case 1:
      // Binding has to wait for the loader, since the files asked for in sub-step 0 are not in
      // before it is idle.
      if (!IsLoaderIdle()) return false;
      char_sel->Bind();
      menu->BindCursors();
      FinishLoadingScreen();
      if (!reload) {
        SetFastLoading(false);
        return true;
      }
      // A reload takes one more sub-step and waits for the loading screen to finish; the first
      // load goes on right after binding.
      g_tower.loading = 2;
      return false;
    default:
      return IsLoadingScreenFinished();
  }
}

// State 3 is over: the next state by the stage's outcome and floor.
int AfterStage() {
  // Cleared before the first return, so the menu hears of floor 50 only directly after a clear of
  // it.
  g_tower.reached = 0;
  g_tower.floor = GetFlowStageFloor();
  const int outcome = GetFlowStageOutcome();
  if (outcome == kFlowStageLoadFailed) {
    // Nothing was played: the notice names the file, then the tower's menus.
    ShowFlowStageLoadFault();
    return kLoadFault;
  }
  if (outcome == kOutcomeFailed) return kFailedScene;
  // An outcome that is neither failed nor cleared, or a clear of floor 49, goes straight back to
  // the menus.
  if (outcome != kOutcomeCleared || g_tower.floor != kTowerFloors) return kReloadMenus;
  g_tower.reached = 1;
  GrantAchievement(kAchievementFloor50);
  // The ending needs all ten characters: with nine, the first achievement is granted and the menus
  // come back.
  if (CountCharactersAtFloor50() < kCharacters) return kReloadMenus;
  GrantAchievement(kAchievementAllAtFloor50);
  return kEndingScene;
}

// A scene or movie state: on at once when nothing started, else once the
// child has signalled.
bool AfterChild(CTask* task, bool counters) {
  // Without a child no signal would come, and the state would wait forever.
  if (g_tower.started == 0) return true;
  if (TakeFlowSignal(task) == 0) return false;
  if (counters) UpdateQuestCounters();
  return true;
}

// The next state once the current one is over; 0 while it goes on, -1
// once state 11 is over.
int PollState(CTask* task) {
  switch (g_tower.state) {
    case kLoadMenus:
      return PollMenuLoads(false) ? kTowerScene : 0;
    case kTowerScene:
      if (g_tower.started == 0) {
        // No task record was free: try again.
        g_tower.started = StartTowerScene(task) ? 1 : 0;
        // Returns 0 even when the start worked, so the signal is first looked for on the next
        // poll.
        return 0;
      }
      return TakeFlowSignal(task) != 0 ? g_tower.scene_result : 0;
    case kPlayFloor:
      if (g_tower.started == 0) {
        g_tower.started = StartFlowStage(task) != nullptr ? 1 : 0;
        return 0;
      }
      return TakeFlowSignal(task) != 0 ? AfterStage() : 0;
    case kReloadMenus:
      return PollMenuLoads(true) ? kTowerScene : 0;
    case kFailedScene:
      return AfterChild(task, true) ? kReloadMenus : 0;
    case kEndingScene:
      return AfterChild(task, true) ? kEndingMovie : 0;
    case kEndingMovie:
      return AfterChild(task, false) ? kEndingRewards : 0;
    case kEndingRewards:
      // A first special-attack reward starts a tutorial that the notices
      // wait for: nothing else steps it in this mode.
      GetTutorialManager()->Move();
      // Both the notices and the system save have to be over before the save question opens.
      return GetRewardNotice()->IsIdle() && GetSysSaveRequest()->IsIdle() ? kSaveQuestion : 0;
    case kSaveQuestion:
      if (!IsFlowQuestionClosed()) return 0;
      return GetFlowQuestionAnswer() == 1 ? kSave : kLeave;
    case kSave:
      if (!GetSaveRequest()->IsIdle()) return 0;
      // A save with another result returns to the question, where the player can try again or
      // leave.
      return GetSaveRequest()->GetResult() == kSaveDoneResult ? kLeave : kSaveQuestion;
    case kLeave:
      return -1;
    case kLoadFault:
      return IsFlowQuestionClosed() ? kReloadMenus : 0;
    default:
      return 0;
  }
}

}  // namespace

const TowerState& GetTowerState() { return g_tower; }

// Has to run before the first load state, which loads the menus without initialising them; the
// reload state does that for itself.
void TowerModeInit() {
  g_tower = TowerState{};
  GetFlowCharSel()->Init();
  GetFlowTowerMenu()->Init();
}

void TowerModeDraw(CTask*) {
  if (g_tower.state == kEndingRewards) GetTutorialManager()->Draw();
}

// On the normal way out the tower scene has already released both menus, so this is a second call
// of their Release.
void TowerModeRelease(CTask*) {
  GetFlowCharSel()->Release();
  GetFlowTowerMenu()->Release();
}

void StartTowerState(CTask* task, int state) {
  g_tower.state = state;
  // Cleared before the switch, so a state that starts no child, such as an ending scene already
  // seen, is left at once through AfterChild.
  g_tower.started = 0;
  switch (state) {
    case kLoadMenus:
      g_tower.loading = 0;
      break;
    case kTowerScene:
      // This setup is done once per entry; when no task record is free, PollState repeats
      // StartTowerScene alone.
      ClearParty();
      SetGameMode(kGameModeTower);
      StartScreenFadeIn(kFadeInLength, 1.0f);
      g_tower.started = StartTowerScene(task) ? 1 : 0;
      break;
    case kPlayFloor:
      g_tower.started = StartFlowStage(task) != nullptr ? 1 : 0;
      break;
    case kReloadMenus:
      // The tower scene released both menus when it closed, so they are initialised again before
      // PollMenuLoads loads them.
      GetFlowCharSel()->Init();
      GetFlowTowerMenu()->Init();
      g_tower.loading = 0;
      break;
    case kFailedScene:
      g_tower.started = StartFlowScene(task, FailedFloorEvent()) ? 1 : 0;
      break;
    case kEndingScene:
      // When the flag is already set, the pair counters are not raised again and the flow goes on
      // to the movie.
      if (!IsFlagSet("adv506_03")) {
        RaisePairCounters();
        g_tower.started = StartFlowScene(task, FindEventByName("adv506_03")) ? 1 : 0;
      }
      break;
    case kEndingMovie:
      g_tower.started = StartFlowMovie(task, "ENDING", "STAFFROLL") != nullptr ? 1 : 0;
      break;
    case kEndingRewards:
      GetSysSaveRequest()->Prepare(kSysPartCheatFlags);
      // The unlocks are made between Prepare and StartIfChanged, so that their changes can count
      // for the system save; keep this order.
      UpdateEndingUnlocks();
      GetRewardNotice()->ClearRequestState();
      GetSysSaveRequest()->StartIfChanged();
      break;
    case kSaveQuestion:
      AskFlowQuestion("SAVE_CONFIRM");
      break;
    case kSave:
      GetSaveRequest()->ClearRequestState();
      break;
    case kLeave:
      StopCurrentBgm(kMusicFadeOut);
      break;
    default:
      break;
  }
}

// Makes at most one state change per call; the new state is first polled on the next one.
bool TowerModeFlowStep(CTask* task) {
  const int next = PollState(task);
  if (next < 0) return true;
  if (next > 0) StartTowerState(task, next);
  return false;
}

bool StartTowerScene(CTask* task) {
  SetPartySize(2);
  SetPartyMember(0, 0, false);
  SetPartyMember(1, 1, false);
  // The menu is opened before the task exists, because TowerSceneStep ends the scene as soon as it
  // finds the menu closed.
  GetFlowTowerMenu()->Open(g_tower.floor, g_tower.reached);
  CTask* scene = TaskCreate(task, &TowerSceneStep, &TowerSceneUpdate);
  if (scene == nullptr) return false;
  TaskSetPostDraw(scene, &TowerSceneDraw);
  return true;
}

void TowerSceneUpdate(CTask*) { GetFlowCharSel()->AdvanceModels(GetScaledFrameTime()); }

void TowerSceneStep(CTask* task) {
  FlowTowerMenu* menu = GetFlowTowerMenu();
  menu->Move();
  menu->Update(GetScaledFrameTime());
  if (!menu->IsClosed()) return;
  // Read before the menu is released. The stored value is itself a state number, which PollState
  // returns as the next state once it has taken the signal.
  g_tower.scene_result = menu->GetResult() == FlowTowerMenu::kResultLeave ? kLeave : kPlayFloor;
  TaskSignalParent(task, 1);
  TaskKill(task);
  GetFlowCharSel()->Release();
  menu->Release();
  g_tower.floor = GetTowerFloor();
}

void TowerSceneDraw(CTask*) {
  FlowTowerMenu* menu = GetFlowTowerMenu();
  // A closed menu has been released by TowerSceneStep, so it must not be drawn.
  if (!menu->IsClosed()) menu->Draw();
}

void TowerModeStep(CTask* task) {
  switch (TaskGetParam(task)) {
    case 0:
      TowerModeInit();
      TaskSetOnEnd(task, &TowerModeRelease);
      TaskSetUpdate(task, &Idle);
      TaskSetPostDraw(task, &TowerModeDraw);
      StartTowerState(task, kLoadMenus);
      TaskSetParam(task, kModeStepStates);
      break;
    case kModeStepStates:
      // The signal and the kill are left to the next call, after the leave state is over.
      if (TowerModeFlowStep(task)) TaskSetParam(task, kModeStepEnd);
      break;
    default:
      TaskSignalParent(task, 1);
      TaskKill(task);
      break;
  }
}
