/*
 * Takes the player from the versus menu to a stage or a story scene and back, with a save question
 * after a won tournament. The step number lives in the task's parameter, which the update and draw
 * callbacks also read so that they touch the menu only during its own step. Menus and sound banks
 * are unloaded before a stage or scene and loaded again from step 1, so g_versus carries the
 * choice and the outcome across. Its resume field tells ResumeMenu how to enter the menu again.
 */
#include "flow/versus_mode.h"

#include <cstdio>

#include "assets/load_queue.h"
#include "flow/flow_scenes.h"
#include "game/flow_menus.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "sound/sound_front.h"
#include "system/frame_time.h"
#include "system/task.h"
#include "ui/windows/tutorial_manager.h"

namespace {

VersusState g_versus;

// One list serves loading, preparing and unloading, so the three cannot drift apart.
constexpr const char* kBanks[] = {"ADVSE", "ADV_VOICE", "ADV_VOICEen"};
constexpr int kMenuStep = 6;
constexpr int kEndStep = 15;
// The notice of a stage that could not be loaded is open.
constexpr int kLoadFaultStep = 16;
constexpr int kFirstEntryWithoutScene = 10;
constexpr int kMusicFadeOut = 30;
constexpr int kLoadingGeneralTips = 1;
constexpr int kSaveDoneResult = 1;
constexpr int kOutcomeCleared = 1;
constexpr int kOutcomeFailed = 2;

void ReleaseMenus() {
  GetFlowVsMenu()->Release();
  GetFlowSetupMenu()->Release();
  GetFlowCharSel()->Release();
}

void UnloadBanks() {
  for (const char* bank : kBanks) UnloadSoundBankByName(bank);
}

// True when at least one load child was started (a bank already in the
// table starts none, and no signal would come for it).
bool LoadBanks(CTask* task) {
  bool started = false;
  for (const char* bank : kBanks) {
    // Asked before the load call: afterwards a newly loaded bank could look like one that was
    // already there.
    const bool known = FindSoundBank(bank) >= 0;
    if (LoadSoundBankByName(task, bank, nullptr) >= 0 && !known) started = true;
  }
  return started;
}

// Step 9: the scene the menu asked for, by whether the tournament was won
// and the entry number; null for none.
const uint8_t* StoryEvent() {
  // A won tournament takes precedence over the entry's own scene.
  if (g_versus.won != 0) return FindEventByName("adv401");
  if (g_versus.entry < 0 || g_versus.entry >= kFirstEntryWithoutScene) return nullptr;
  char name[kNextScriptNameBytes];
  // Entry 3 gives "adv505_n03_01"; entry 10 has already left with null.
  std::snprintf(name, sizeof name, "adv505_n%02d_01", g_versus.entry);
  return FindEventByName(name);
}

// After a story scene, or without one: the save question for a won
// tournament, else the menu again.
int AfterStory() {
  if (g_versus.won != 0) return 11;
  // Set before the return to step 1, so that step 5 resumes the menu instead of starting it
  // afresh.
  g_versus.resume = kVersusAfterStory;
  return 1;
}

void ResumeMenu(FlowVsMenu* menu) {
  switch (g_versus.resume) {
    case kVersusAfterBattle:
      // The menu was initialised again after the stage, so it gets the outcome from g_versus
      // before it resumes.
      menu->SetBattleOutcome(g_versus.outcome);
      menu->ResumeAfterBattle();
      break;
    case kVersusAfterStory:
      menu->ResumeAfterStory();
      break;
    default:
      menu->Start();
      break;
  }
}

// Returns the next step, or `step` to be polled again. Steps 1 to 5 load, 6 is the menu, 7 and 8
// the stage, 9 and 10 the story scene, 11 to 14 the save; the stage and the scene lead back to 1.
// Step 15 is handled in VersusModeStep.
int Step(CTask* task, int step) {
  FlowVsMenu* menu = GetFlowVsMenu();
  switch (step) {
    case 0:
      VersusModeInit();
      TaskSetOnEnd(task, &VersusModeRelease);
      TaskSetUpdate(task, &VersusModeUpdate);
      TaskSetPostDraw(task, &VersusModeDraw);
      return 1;
    case 1:
      StopScreenFade();
      // Stays on until step 5 has seen the loading screen finish.
      SetFastLoading(true);
      StartLoadingScreen(kLoadingGeneralTips);
      menu->Init();
      menu->Load();
      GetFlowSetupMenu()->Init();
      GetFlowSetupMenu()->Load();
      GetFlowCharSel()->Init();
      GetFlowCharSel()->Load();
      return 2;
    case 2:
      if (!IsLoaderIdle()) return step;
      menu->Bind();
      GetFlowSetupMenu()->Bind();
      GetFlowCharSel()->Bind();
      return 3;
    case 3:
      g_versus.banks_waiting = LoadBanks(task) ? 1 : 0;
      return 4;
    case 4:
      // The signal is taken first in either case; when LoadBanks started nothing, the step goes on
      // without one.
      if (TakeFlowSignal(task) == 0 && g_versus.banks_waiting != 0) return step;
      g_versus.banks_waiting = 0;
      for (const char* bank : kBanks) PrepareSoundBankByName(bank);
      FinishLoadingScreen();
      return 5;
    case 5:
      if (!IsLoadingScreenFinished()) return step;
      SetFastLoading(false);
      SetGameMode(kGameModeVersus);
      ResumeMenu(menu);
      return kMenuStep;
    case kMenuStep:
      menu->Move();
      if (!menu->IsFinished()) return step;
      // The results are copied before the menus are released; the later steps work from g_versus
      // alone.
      g_versus.menu_result = menu->GetResult();
      g_versus.won = menu->IsTournamentWon() ? 1 : 0;
      g_versus.entry = menu->GetSelectedChara();
      ReleaseMenus();
      UnloadBanks();
      if (g_versus.menu_result == FlowVsMenu::kResultLeave) {
        StopCurrentBgm(kMusicFadeOut);
        return kEndStep;
      }
      return g_versus.menu_result == FlowVsMenu::kResultStory ? 9 : 7;
    case 7:
      SetCurrentMissionId(MakeMissionId(0, kMissionColosseum));
      // Null means that no stage task was started, so the step stays and tries again.
      return StartFlowStage(task) != nullptr ? 8 : step;
    case 8:
      if (TakeFlowSignal(task) == 0) return step;
      VersusModeResult();
      if (g_versus.outcome == kFlowStageLoadFailed) {
        // Nothing was played: the notice names the file, then the menus
        // come back as after a retired match.
        ShowFlowStageLoadFault();
        return kLoadFaultStep;
      }
      return 1;
    case 9: {
      const uint8_t* event = StoryEvent();
      // Without a scene the flow goes on in the same call, and the quest counters are left as they
      // are.
      if (event == nullptr) return AfterStory();
      return StartFlowScene(task, event) ? 10 : step;
    }
    case 10:
      if (TakeFlowSignal(task) == 0) return step;
      UpdateQuestCounters();
      return AfterStory();
    case 11:
      AskFlowQuestion("SAVE_CONFIRM_VS");
      return 12;
    case 12:
      if (!IsFlowQuestionClosed()) return step;
      if (GetFlowQuestionAnswer() == 1) return 13;
      StopCurrentBgm(kMusicFadeOut);
      return kEndStep;
    case 13:
      GetSaveRequest()->ClearRequestState();
      return 14;
    case 14:
      if (!GetSaveRequest()->IsIdle()) return step;
      if (GetSaveRequest()->GetResult() != kSaveDoneResult) return 11;  // ask again
      StopCurrentBgm(kMusicFadeOut);
      return kEndStep;
    case kLoadFaultStep:
      return IsFlowQuestionClosed() ? 1 : step;
    default:
      return step;
  }
}

}  // namespace

const VersusState& GetVersusState() { return g_versus; }

void VersusModeStep(CTask* task) {
  const int step = static_cast<int>(TaskGetParam(task));
  // Handled before Step, so that the parameter is not written after TaskKill.
  if (step == kEndStep) {
    TaskSignalParent(task, 1);
    TaskKill(task);
    return;
  }
  TaskSetParam(task, static_cast<uint32_t>(Step(task, step)));
}

void VersusModeInit() { g_versus = VersusState{}; }

// Covers an end at any step. After the menu step the menus and banks have already been released
// once, and this does it again.
void VersusModeRelease(CTask*) {
  ReleaseMenus();
  UnloadBanks();
}

void VersusModeUpdate(CTask* task) {
  // Outside this step the menu may be half loaded or already released.
  if (TaskGetParam(task) == kMenuStep) GetFlowVsMenu()->Update(GetScaledFrameTime());
}

void VersusModeDraw(CTask* task) {
  if (TaskGetParam(task) != kMenuStep) return;
  GetFlowVsMenu()->Draw();
  GetTutorialManager()->Draw();
}

void VersusModeResult() {
  g_versus.outcome = GetFlowStageOutcome();
  // Outcomes 1 and 2 give the menu a battle result to show; any other, a failed load included,
  // resumes it without one.
  g_versus.resume = g_versus.outcome == kOutcomeCleared || g_versus.outcome == kOutcomeFailed
                        ? kVersusAfterBattle
                        : kVersusAfterStory;
}
