/*
 * Runs the hub as a step machine: Step does one step's work and returns the next one, and
 * WorldMapSceneMove stores that in the task. A sub-menu takes an opening step, a waiting step that
 * moves it, and a step back that resets the answer which led there. The update and draw callbacks
 * are set only once the menus are bound, and pick the menu to serve from the stored step. g_hub
 * holds what must outlast a step, such as the exit value and where to go after a save; it is one
 * object per program, so two hubs at a time would overwrite each other.
 */
#include "menu/world/world_map.h"

#include <cstdint>

#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "input/input_pad.h"
#include "menu/char_sel_menu.h"
#include "menu/config/settings_screen.h"
#include "menu/menu_hooks.h"
#include "menu/setup/setup_menu.h"
#include "menu/world/game_news.h"
#include "menu/world/quest_board.h"
#include "menu/world/sound_top.h"
#include "menu/world/world_ui.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/achievements.h"
#include "system/frame_time.h"
#include "system/task.h"
#include "ui/windows/common_windows.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_list.h"
#include "ui/windows/tutorial_manager.h"

namespace {

// The numbers leave this file: GetWorldMapSceneState returns them and WorldUi receives them
// through SetStep, where its draw order depends on one of them. Renumbering a step therefore
// touches more than the switch below.
enum HubStep : uint32_t {
  kInit = 0,
  kLoad = 1,
  kBind = 2,
  kLoaded = 3,
  kCloseLoading = 4,
  kOpen = 5,
  kWaitOpen = 6,
  kChecks = 7,
  kWaitChecks = 8,
  kAchievement = 9,
  kHub = kWorldMapHubStep,
  kBackQuestion = 11,
  kFadeOut = 12,
  kEnd = 13,
  kToPlaces = 14,
  kPlaces = 15,
  kBackFromPlaces = 16,
  kBoard = 17,
  kWaitBoard = 18,
  kBackFromBoard = 19,
  kToCities = 20,
  kCities = 21,
  kBackFromCities = 22,
  kNews = 23,
  kWaitNews = 24,
  kBackFromNews = 25,
  kSetup = 26,
  kWaitSetup = 27,
  kBackFromSetup = 28,
  kSound = 29,
  kWaitSound = 30,
  kBackFromSound = 31,
  kTutorials = 32,
  kWaitTutorials = 33,
  kBackFromTutorials = 34,
  kSettings = 35,
  kWaitSettings = 36,
  kBackFromSettings = 37,
  kSave = 38,
  kWaitSave = 39,
  kBackFromSave = 40,
  kQuit = 41,
  kWaitQuit = 42,
};

// Hub menu entries.
enum HubEntry : int {
  // The values are the hub menu's entry indexes, which also pick the pointer rectangle and the
  // WORLD_MENU_HELP text in world_ui.cpp. Entry 3, for instance, is the rectangle world_sound, so
  // a new order has to be made in each place.
  kEntryQuest = 0,
  kEntryCity = 1,
  kEntrySetup = 2,
  kEntrySound = 3,
  kEntryTutorials = 4,
  kEntrySettings = 5,
  kEntryQuit = 6,
};

// Widget answers.
constexpr int kDecided = 0;
// The menus hold -1 while nothing is answered, and take no input until an answer is reset to -1.
// An answer thus doubles as an input lock while another menu is in front.
constexpr int kCancelled = 1;
constexpr int kSaveAsked = 2;

constexpr int kLoadingScreenMode = 1;
constexpr int kYesNoKind = 2;
constexpr int kBackVoice = 3;
constexpr int kMessageYes = 1;
constexpr uint32_t kHelpButton = 0x1;
constexpr float kFadeSeconds = 1.0f;
constexpr int kSettingsFromHub = 0;
constexpr int kNewsBack = 1;

struct HubScene {
  // Set by Leave before the fade and read in kEnd, several frames later.
  int32_t exit_value = 0;
  // Where kBackFromSave goes, kHub or kPlaces; the step that asks for the save has to set it
  // first.
  uint32_t return_step = kHub;
  int32_t board_count = 0;
  uint32_t step = kInit;
  bool ended = false;  // the task signalled and was killed this frame
};
// Assigned afresh by WorldMapSceneInit, so no value carries over from one visit to the next.
HubScene g_hub;

// The hub music's callback; forgotten whenever a hub starts or ends.
CGameSoundCallback g_hub_sound;

void Nothing(CTask*) {}

const WorldMapRequest& Request(CTask* task) {
  return *static_cast<const WorldMapRequest*>(TaskGetUserData(task));
}

// Zero and negative values both count as a normal visit.
bool IsDirect(CTask* task) { return Request(task).first_visit > 0; }

void PlayHubMusic() { PlayBgm(kWorldMapMusic, &g_hub_sound, 0); }

// Fills the place list and the hub's NEW mark from one query. With two places of which only the
// second is uncleared, the bytes are 0 and 1: the second place gets a mark, and so does the quest
// entry of the hub menu.
void ListPlaces(WorldUi* ui) {
  int ids[kWorldPlaces] = {};
  bool uncleared[kWorldPlaces] = {};
  const int n = ListDungeonsWithOpenQuests(ids, uncleared);
  uint8_t bytes[kWorldPlaces] = {};
  for (int i = 0; i < n && i < kWorldPlaces; ++i) bytes[i] = uncleared[i] ? 1 : 0;
  ui->SetPlaceList(n, ids, bytes);
  ui->SetQuestNew(n, bytes);
}

// Records the exit value and nothing more; the caller must also return kFadeOut for the scene to
// end.
void Leave(int exit_value) { g_hub.exit_value = exit_value; }

// Turns the hub menu's answer into the next step. The answer stays set while a sub-menu runs,
// which keeps the hub menu deaf to input, until the matching step back resets it.
uint32_t Hub(WorldUi* ui) {
  switch (ui->GetMenuResult()) {
    case kDecided:
      switch (ui->GetMenuEntry()) {
        case kEntryQuest:
          ui->OpenPlaceList();
          // The list may still hold the cancel that closed it last time, since kBackFromPlaces
          // resets just the hub menu. Without this reset kPlaces would read that cancel and close
          // the list again.
          ui->ResetPlaceResult();
          return kToPlaces;
        case kEntryCity:
          ui->OpenCityMenu();
          // Needed for the same reason as with the place list: kBackFromCities leaves the city
          // menu's old answer in place.
          ui->ResetCityResult();
          return kToCities;
        case kEntrySetup:
          ui->HideHubMenu();
          return kSetup;
        case kEntrySound:
          ui->HideHubMenu();
          return kSound;
        case kEntryTutorials:
          ui->OpenTutorialHelp();
          return kTutorials;
        case kEntrySettings:
          ui->HideHubMenu();
          return kSettings;
        case kEntryQuit:
          return kQuit;
        default:
          // An entry without a step must not keep its answer, or the hub menu would take no more
          // input.
          ui->ResetMenuResult();
          return kHub;
      }
    case kCancelled:
      SetMessageWinDefault(false);
      SetMessageWinText(GetGameText("TITLE_BACK_CONFIRM", 0));
      OpenMessageWin(kYesNoKind);
      PlayMenuVoice(kBackVoice);
      return kBackQuestion;
    case kSaveAsked:
      g_hub.return_step = kHub;
      return kSave;
    default:
      break;
  }
  // Reached only while the menu has no answer. The tutorial starts by itself as long as it does
  // not count as seen, and after that on the help button.
  if (!IsTutorialSeen(kWorldMapTutorial) || (GetMenuButtonsPressed() & kHelpButton) != 0) {
    GetTutorialManager()->Start(kWorldMapTutorial);
  }
  return kHub;
}

// Returning the same step means waiting for another frame. Steps never fall through to one
// another, so even a step that only names its successor takes a frame of its own.
uint32_t Step(CTask* task, uint32_t step) {
  WorldUi* ui = GetWorldUi();
  switch (step) {
    case kInit:
      StopScreenFade();
      // Also clears an ended flag left true by the previous hub. WorldMapSceneMove tests that flag
      // right after this step, and would otherwise return without storing kLoad.
      WorldMapSceneInit();
      ui->SetHideMap(false);
      StartLoadingScreen(kLoadingScreenMode);
      return kLoad;
    case kLoad:
      // Set before the first load request, so a task killed while loading still releases what was
      // requested.
      TaskSetOnEnd(task, &WorldMapSceneRelease);
      SetFastLoading(true);
      ui->Load();
      GetQuestInfoTop()->Load();
      // Loaded in a first visit too: every hub entry stays usable after
      // the board is left without a quest.
      GetGameNewsTop()->Load();
      GetSetupMenu()->Load();
      GetSoundTop()->Load();
      SettingsScreen::Get()->Load();
      GetCharSelMenu()->Load();
      return kBind;
    case kBind:
      // WorldUi::Bind does nothing unless its package is loaded, so binding waits until the loader
      // has no work left.
      if (!IsLoaderIdle()) return kBind;
      ui->Bind();
      GetQuestInfoTop()->Bind();
      GetGameNewsTop()->Bind();
      GetSetupMenu()->Bind();
      GetSoundTop()->Bind();
      SettingsScreen::Get()->Setup();
      GetCharSelMenu()->Bind();
      return kLoaded;
    case kLoaded:
      return kCloseLoading;
    case kCloseLoading:
      FinishLoadingScreen();
      SetFastLoading(false);
      return kOpen;
    case kOpen: {
      if (!IsLoadingScreenFinished()) return kOpen;
      // Updating and drawing begin here and not earlier, because before kBind the widgets have no
      // layouts.
      TaskSetUpdate(task, &WorldMapSceneUpdate);
      TaskSetPreDraw(task, &Nothing);
      TaskSetPostDraw(task, &WorldMapSceneDraw);
      SetGameMode(0);
      ui->OpenHub();
      PlayHubMusic();
      ListPlaces(ui);
      ui->SetHideMap(false);
      if (!IsDirect(task)) return kWaitOpen;
      const WorldMapRequest& request = Request(task);
      SetCurrentMissionId(request.quest);
      // The answers are set as if the player had decided the quest entry and then the place.
      // Leaving the board without a quest can then unwind through kBackFromBoard, kPlaces and
      // kBackFromPlaces like a normal visit.
      ui->SetMenuResult(kDecided);
      ui->SetMenuEntry(kEntryQuest);
      ui->SetPlaceResult(kDecided);
      // Searches the list that ListPlaces filled above, so it must follow it. OpenPlaceList then
      // takes the selection from the cursor placed here, and ShowPlace shows that place.
      ui->SelectPlace(request.dungeon);
      ui->OpenPlaceList();
      ui->ShowPlace();
      ui->SetHideMap(true);
      return kBoard;
    }
    case kWaitOpen:
      return ui->IsAllOpen() ? kChecks : kWaitOpen;
    case kChecks:
      GetSysSaveRequest()->Prepare(kSysPartCheatFlags);
      // The unlocks are updated between Prepare and StartIfChanged, so that a change they make
      // falls inside the span the system save looks at.
      UpdateWorldUnlocks();
      GetRewardNotice()->ClearRequestState();
      GetSysSaveRequest()->StartIfChanged();
      return kWaitChecks;
    case kWaitChecks:
      // Both the notices and the save have to finish. WorldUi is neither moved nor updated during
      // this step, so the hub stands still and takes no input meanwhile.
      return GetRewardNotice()->IsIdle() && GetSysSaveRequest()->IsIdle() ? kAchievement : kWaitChecks;
    case kAchievement:
      // Asked for on each normal visit at 100 percent, not just the first; 99.9 does not qualify.
      if (GetQuestCompletionPercent() >= 100.0f) GrantAchievement(kWorldMapCompletionAchievement);
      return kHub;
    case kHub:
      return Hub(ui);
    case kBackQuestion:
      // The answer is read only after the window has closed.
      if (!IsMessageWinClosed()) return kBackQuestion;
      if (GetMessageWinAnswer() == kMessageYes) {
        ui->CloseAll();
        Leave(kWorldMapToTitle);
        return kFadeOut;
      }
      ui->ResetMenuResult();
      return kHub;
    case kFadeOut: {
      // The fade length in frames: at a target of 60 frames a second t is 60. Picture and music
      // share it, so they end together.
      const float t = static_cast<float>(GetTargetFrameRate()) * kFadeSeconds;
      StartScreenFadeOut(t, 1.0f);
      StopCurrentBgm(static_cast<int>(t));
      return kEnd;
    }
    case kEnd:
      if (IsColorFadeActive()) return kEnd;
      TaskSignalParent(task, static_cast<uint32_t>(g_hub.exit_value));
      // Tells WorldMapSceneMove to leave the task and the widgets alone for the rest of this
      // frame. The kEnd returned below is not stored in the task.
      g_hub.ended = true;
      TaskKill(task);
      return kEnd;
    case kToPlaces:
      return kPlaces;
    case kPlaces:
      // Called each frame so that the mark follows the list's cursor; the map ignores a place it
      // already marks.
      ui->ShowMapMark(true);
      switch (ui->GetPlaceResult()) {
        case kDecided:
          // The place's answer is left set on purpose: it keeps the list from reacting behind the
          // board until kBackFromBoard resets it.
          ui->ShowPlace();
          return kBoard;
        case kCancelled:
          ui->BackFromPlaceList();
          return kBackFromPlaces;
        case kSaveAsked:
          g_hub.return_step = kPlaces;
          return kSave;
        default:
          return kPlaces;
      }
    case kBackFromPlaces:
      ui->ResetMenuResult();
      return kHub;
    case kBoard: {
      const int place = ui->GetPlace();
      int rows[kWorldMapBoardRows] = {};
      const int n = ListOpenQuestsOfDungeon(place, rows, kWorldMapBoardRows, nullptr);
      g_hub.board_count = n;
      CQuestInfoTop* board = GetQuestInfoTop();
      board->SetList(place, rows, n);
      // An empty list opens no board: back to the place list.
      if (!board->Open(IsDirect(task))) {
        ui->BackFromQuestBoard();
        return kBackFromBoard;
      }
      return kWaitBoard;
    }
    case kWaitBoard: {
      CQuestInfoTop* board = GetQuestInfoTop();
      board->Move();
      if (board->IsActive()) return kWaitBoard;
      // Tested after the board has become inactive; zero means it was left without a quest.
      if (board->GetAccepted() != 0) {
        ui->CloseForQuest();
        Leave(kWorldMapQuest);
        return kFadeOut;
      }
      ui->BackFromQuestBoard();
      return kBackFromBoard;
    }
    case kBackFromBoard:
      ui->ResetPlaceResult();
      return kPlaces;
    case kToCities:
      return kCities;
    case kCities: {
      const int answer = ui->GetCityResult();
      ui->ShowMapMark(false);
      if (answer == kDecided) {
        const int city = ui->GetCity();
        if (city >= 0 && city < kWorldCities) {
          // The parent receives just the exit value, so the chosen city has to be in the flag
          // store before the scene ends.
          SetFlagValue("City_Id", city);
          ui->CloseAll();
          Leave(kWorldMapFreeEvent);
          return kFadeOut;
        }
        // The entry for character events is no city: it opens the news list over the city menu
        // instead of ending the scene.
        if (city == kWorldCityEvents) {
          ui->OpenNews();
          return kNews;
        }
        return kCities;
      }
      if (answer == kCancelled) {
        ui->BackFromCityMenu();
        return kBackFromCities;
      }
      return kCities;
    }
    case kBackFromCities:
      ui->ResetMenuResult();
      return kHub;
    case kNews:
      GetGameNewsTop()->Open();
      return kWaitNews;
    case kWaitNews: {
      CGameNewsTop* news = GetGameNewsTop();
      news->Move();
      if (news->IsRunning()) return kWaitNews;
      if (news->GetResult() == kNewsBack) {
        ui->BackFromNews();
        return kBackFromNews;
      }
      SetFlagValue("Chara_Id", news->GetCharaId());
      SetFlagValue("City_Id", news->GetCityId());
      ui->CloseAll();
      Leave(kWorldMapCharacterEvent);
      return kFadeOut;
    }
    case kBackFromNews:
      // Only the city menu listens again. The hub menu's answer stays set, because the player is
      // still one level below it.
      ui->ResetCityResult();
      return kCities;
    case kSetup:
      GetSetupMenu()->ClearTutorialDraw();
      GetSetupMenu()->Open();
      return kWaitSetup;
    case kWaitSetup:
      GetSetupMenu()->Move();
      if (GetSetupMenu()->GetActiveByte() != 0) return kWaitSetup;
      SetPointerClickMasked(0);
      ui->BackFromSetup();
      return kBackFromSetup;
    case kBackFromSetup:
      ui->ResetMenuResult();
      return kHub;
    case kSound:
      GetSoundTop()->Open();
      return kWaitSound;
    case kWaitSound:
      GetSoundTop()->Move();
      if (GetSoundTop()->IsRunning()) return kWaitSound;
      ui->BackFromSoundTest();
      // Music the sound test left playing goes on.
      if (!IsBgmSet()) PlayHubMusic();
      return kBackFromSound;
    case kBackFromSound:
      ui->ResetMenuResult();
      return kHub;
    case kTutorials:
      GetTutorialList()->Open();
      return kWaitTutorials;
    case kWaitTutorials:
      GetTutorialList()->Move();
      if (!GetTutorialList()->IsClipEnded()) return kWaitTutorials;
      ui->BackFromTutorials();
      return kBackFromTutorials;
    case kBackFromTutorials:
      ui->ResetMenuResult();
      return kHub;
    case kSettings:
      SettingsScreen::Get()->Open(kSettingsFromHub);
      return kWaitSettings;
    case kWaitSettings:
      SettingsScreen::Get()->Update();
      if (SettingsScreen::Get()->IsOpen()) return kWaitSettings;
      ui->BackFromConfig();
      return kBackFromSettings;
    case kBackFromSettings:
      ui->ResetMenuResult();
      return kHub;
    case kSave:
      GetSaveRequest()->ClearRequestState();
      return kWaitSave;
    case kWaitSave:
      return GetSaveRequest()->IsIdle() ? kBackFromSave : kWaitSave;
    case kBackFromSave:
      // Only the menu that asked for the save gets its answer reset. After a save from the place
      // list the hub menu must stay locked, since the list is still in front.
      if (g_hub.return_step == kHub) {
        ui->ResetMenuResult();
      } else {
        ui->ResetPlaceResult();
      }
      ui->BackFromSave();
      return g_hub.return_step;
    case kQuit:
      SetMessageWinDefault(false);
      GetMenuHooks().confirm_close(0);
      return kWaitQuit;
    case kWaitQuit:
      // A yes has asked the program to close; it ends from its frame loop.
      if (GetYesNoFrame()->IsOpen() || !IsMessageWinClosed()) return kWaitQuit;
      ui->ResetMenuResult();
      return kHub;
    default:
      return step;
  }
}

}  // namespace

// Run by the first step, before anything is loaded. The stick lock set at its end is undone by
// WorldMapSceneRelease.
void WorldMapSceneInit() {
  g_hub = HubScene{};
  g_hub_sound.ReleaseHandle();
  ClearParty();
  GetWorldUi()->Init();
  GetQuestInfoTop()->Init();
  GetGameNewsTop()->Init();
  GetSetupMenu()->Init();
  GetSoundTop()->Init();
  SettingsScreen::Get()->Init();
  GetCharSelMenu()->Init();
  GetSaveRequest()->Reset();
  GetRewardNotice()->Reset();
  SetMenuStickLock(true);
}

void WorldMapSceneRelease(CTask*) {
  GetWorldUi()->Release();
  GetQuestInfoTop()->Release();
  GetGameNewsTop()->Release();
  GetSetupMenu()->Release();
  GetSoundTop()->Release();
  SettingsScreen::Get()->Release();
  GetCharSelMenu()->Release();
  GetSaveRequest()->Reset();
  GetRewardNotice()->Reset();
  SetMenuStickLock(false);
  g_hub_sound.ReleaseHandle();
}

// The tutorial moves first so that its input can be cleared before Step reads any. The widgets
// move after Step, so they already work with the answers it has reset.
void WorldMapSceneMove(CTask* task) {
  CTutorialManager* tutorial = GetTutorialManager();
  tutorial->Move();
  // Nothing below reacts to buttons while a tutorial shows.
  if (!tutorial->IsIdle()) ClearMenuInput();
  const uint32_t step = TaskGetParam(task);
  const uint32_t next = Step(task, step);
  g_hub.step = next;
  // The ended task's end callback has released the widgets.
  if (g_hub.ended) return;
  // Tests the coming step, not the one just run: the widgets stop in the very frame that enters
  // kWaitChecks and move again in the frame that leaves it.
  if (next != kWaitChecks) GetWorldUi()->Move();
  TaskSetParam(task, next);
  GetWorldUi()->SetStep(static_cast<int>(next));
}

// Works on the step that WorldMapSceneMove stored last. The tutorial list has no case here and is
// only moved and drawn.
void WorldMapSceneUpdate(CTask* task) {
  const float dt = GetScaledFrameTime();
  const uint32_t step = TaskGetParam(task);
  if (step != kWaitChecks) GetWorldUi()->Update(dt);
  switch (step) {
    case kWaitBoard:
      GetCharSelMenu()->AdvanceModels(dt);
      GetQuestInfoTop()->Update(dt);
      break;
    case kWaitNews:
      GetGameNewsTop()->Update(dt);
      break;
    case kWaitSetup:
      GetSetupMenu()->Update(dt);
      break;
    case kWaitSound:
      GetSoundTop()->Update(dt);
      break;
    case kWaitSettings:
      SettingsScreen::Get()->Advance(dt);
      break;
    default:
      break;
  }
}

// The widget set is drawn first and the open menu over it. The tutorial comes last, so that it
// covers both.
void WorldMapSceneDraw(CTask* task) {
  GetWorldUi()->Draw();
  switch (TaskGetParam(task)) {
    case kWaitBoard:
      GetQuestInfoTop()->Draw();
      break;
    case kWaitNews:
      GetGameNewsTop()->Draw();
      break;
    case kWaitSetup:
      GetSetupMenu()->Draw();
      break;
    case kWaitSound:
      GetSoundTop()->Draw();
      break;
    case kWaitTutorials:
      GetTutorialList()->Draw();
      break;
    case kWaitSettings:
      SettingsScreen::Get()->Draw();
      break;
    default:
      break;
  }
  GetTutorialManager()->Draw();
}

WorldMapSceneState GetWorldMapSceneState() {
  return {g_hub.step, g_hub.exit_value, g_hub.return_step, g_hub.board_count};
}
