/*
 * Runs the title as a step machine. TitleSceneMove takes the step from the task's work value, Step
 * does its work and answers the next step, and TitleSceneMove stores that for the next frame.
 * Loading, the unlock save, the pack scan with its notices and the rewards follow one another,
 * each waiting for the one before, and then come the logo, the menu and the fade. g_title carries
 * the timer, the chosen mode and the end mark between steps. The update and draw callbacks are
 * attached only after the package is bound.
 */
#include "front/front_scenes.h"

#include <string>

#include "assets/load_queue.h"
#include "front/front_hooks.h"
#include "front/title_ui.h"
#include "game/flow_menus.h"
#include "game/message_win_hooks.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/reward_notice_hooks.h"
#include "game/progress/unlocks.h"
#include "game/save/content_packs.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "input/input.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/frame_time.h"
#include "system/task.h"

namespace {

enum TitleStep : uint32_t {
  kInit = 0,
  kLoadNext = 5,
  kLoad = 6,
  kWaitLoad = 7,
  kSaveUnlocks = 8,
  kWaitUnlocks = 9,
  kScan = 10,
  kWaitScan = 11,
  kNextNotice = 12,
  kWaitNotice = 13,
  kWaitPackSave = 14,
  kRewards = 15,
  kWaitRewards = 16,
  kOpenLogo = 17,
  kPressStart = 18,
  kToMenuNext = 19,
  kToMenu = 20,
  kMenu = 21,
  kLeave = 23,
  kWaitFade = 24,
  kWaitLogo = 25,
  kEnd = 26,
  kTowerScene = 27,
  kWaitTowerScene = 28,
  // The game stops for want of the title package: nothing more happens.
  kStopped = 99,
};

constexpr int kModeVersus = 3;
constexpr int kModeTower = 4;
constexpr int kModeStory = 5;
constexpr int kModeAttract = 6;
constexpr float kVoiceSeconds = 1.0f;
constexpr float kMusicSeconds = 4.0f;
constexpr float kAttractSeconds = 64.0f;
constexpr float kFadeSeconds = 2.0f;
constexpr const char* kTowerEvent = "adv506_00";

struct TitleScene {
  // A copy for GetTitleSceneState; the machine itself goes by the task's work value.
  uint32_t step = 0;
  float idle_timer = 0.0f;
  bool voice_played = false;
  bool attract = false;
  int next_mode = 0;
  bool ended = false;  // the task signalled and was killed this frame
};
TitleScene g_title;

// The title music's callback; its cue handle is forgotten whenever a title
// starts or ends.
CGameSoundCallback g_title_sound;

void Nothing(CTask*) {}

// Turns seconds into frame periods, the unit of idle_timer: at a target rate of 60, 4 seconds are
// 240.
float Seconds(float s) { return s * static_cast<float>(GetTargetFrameRate()); }

FlowSettingsScreen* Settings() { return GetFrontHooks().settings_screen(); }

// May be called every frame: once a music is set, further calls do nothing.
void PlayTitleMusic() {
  if (!IsBgmSet()) PlayBgm(kTitleMusic, &g_title_sound, 0);
}

// Any use of the left mouse button: pressed, held, dragged or released.
bool LeftMouseUsed() {
  if (GetMouseLeftState() != 0) return true;
  for (int way = 0; way < 4; ++way) {
    if (GetMouseLeftDragAmount(way) != 0) return true;
  }
  return false;
}

// The timer, voice and music run on while the screen still fades in, but the start button and the
// idle exit wait for the fade to finish.
uint32_t PressStart() {
  TitleUi* ui = GetTitleUi();
  if (!g_title.voice_played && g_title.idle_timer >= Seconds(kVoiceSeconds)) {
    PlayTableVoiceLine(0);
    g_title.voice_played = true;
  }
  if (g_title.idle_timer >= Seconds(kMusicSeconds)) PlayTitleMusic();
  g_title.idle_timer += GetFrameFactor();
  if (!IsScreenFadeInDone()) return kPressStart;
  if (ui->GetLogoAnswer() == 0) {
    ui->AcceptStart();
    PlayTitleMusic();
    return kToMenuNext;
  }
  // Without the flag the title waits for ever, so the idle tests below are skipped.
  if (!IsFlagSet("OpeningMovie")) return kPressStart;
  if (g_title.idle_timer > Seconds(kAttractSeconds)) {
    g_title.attract = true;
    g_title.next_mode = kModeAttract;
    return kLeave;
  }
  // Input restarts the idle count only from 4 seconds on; a button held at 3 seconds leaves it
  // running. The voice is not said again after a restart, because voice_played stays set.
  if (g_title.idle_timer >= Seconds(kMusicSeconds) && (GetMenuButtonsHeld() != 0 || LeftMouseUsed())) {
    g_title.idle_timer = 0.0f;
  }
  return kPressStart;
}

// The cursor picks two different numbers: next_mode, which the task signals at its end, and the
// game mode. Cursor 2, for example, gives mode 4 and game mode 2. Any cursor other than 1 and 2
// means story.
uint32_t Menu() {
  TitleUi* ui = GetTitleUi();
  const int answer = ui->GetMenuAnswer();
  if (answer == 0) {
    switch (ui->GetMenuCursor()) {
      case 1:
        g_title.next_mode = kModeVersus;
        SetGameMode(1);
        break;
      case 2:
        g_title.next_mode = kModeTower;
        SetGameMode(2);
        break;
      default:
        g_title.next_mode = kModeStory;
        SetGameMode(0);
        break;
    }
    g_title.attract = false;
    return kLeave;
  }
  if (answer == 1) {
    // Cancel on the main list leads nowhere; kept for a menu that would
    // answer it: back to the press-start screen.
    g_title.idle_timer = 0.0f;
    ui->BackToLogo();
    ui->ResetLogoAnswer();
    ui->ResetMenu();
    return kPressStart;
  }
  return kMenu;
}

// Answering the same step waits a frame and tries again. Where a step calls Step itself, the next
// one runs at once in the same frame.
uint32_t Step(CTask* task, uint32_t step) {
  TitleUi* ui = GetTitleUi();
  switch (step) {
    case kInit:
      TitleSceneInit(task);
      // Set in the first step, so that the widgets are released when the task is killed.
      TaskSetOnEnd(task, &TitleSceneRelease);
      return kLoadNext;
    case kLoadNext:
    case kLoad:
      ResetLoadingIndicator();
      SetFastLoading(true);
      if (!ui->Load()) {
        GetFrontHooks().stop_for_missing_file("no file (\"UI\", \"TITLE\") in the file-name database");
        return kStopped;
      }
      Settings()->Load();
      return kWaitLoad;
    case kWaitLoad:
      ResetLoadingIndicator();
      // Bind needs the loaded package, so nothing goes on until the queue is empty.
      if (!IsLoaderIdle()) return kWaitLoad;
      SetFastLoading(false);
      // Prepared before the unlocks are updated, so that StartIfChanged in kSaveUnlocks can see
      // what they changed.
      GetSysSaveRequest()->Prepare(kSysPartFlagBank2);
      UpdateModeUnlocks();
      if (!ui->Bind()) {
        const char* why = GetCatLoadError(ui->GetPackage());
        GetFrontHooks().stop_for_missing_file(
            (std::string("the title package (\"UI\", \"TITLE\") did not load") + (why ? ": " : "") +
             (why ? why : ""))
                .c_str());
        return kStopped;
      }
      Settings()->Setup();
      TaskSetUpdate(task, &TitleSceneUpdate);
      TaskSetPreDraw(task, &Nothing);
      TaskSetDraw(task, &Nothing);
      TaskSetPostDraw(task, &TitleSceneDraw);
      StartScreenFadeIn(Seconds(kFadeSeconds), 1.0f);
      return kSaveUnlocks;
    case kSaveUnlocks:
      GetSysSaveRequest()->StartIfChanged();
      return kWaitUnlocks;
    case kWaitUnlocks:
      return GetSysSaveRequest()->IsIdle() ? kScan : kWaitUnlocks;
    case kScan: {
      GetSysSaveRequest()->Prepare(kSysPartContentPacks);
      const TaskCallback scan = GetContentPackScanTask();
      // The packs are scanned once per run; a later title goes on at once.
      if (GetRunTimeData()->content_scan_byte == 0 && scan != nullptr && TaskCreate(task, scan, nullptr)) {
        return Step(task, kWaitScan);
      }
      return Step(task, kNextNotice);
    }
    case kWaitScan:
      if (TaskGetSignal(task) == 0) return kWaitScan;
      // Cleared so that kWaitTowerScene, which reads the same signal, does not take this one for
      // the end of its scene.
      TaskClearSignal(task);
      GetRunTimeData()->content_scan_byte = 1;
      return kNextNotice;
    case kNextNotice:
      // Takes one new pack per pass and comes back here when its message window has closed, until
      // none is left.
      if (const ContentPackEntry* pack = TakeNextNewContentPack()) {
        GetMessageWinHooks().set_text(pack->text);
        GetMessageWinHooks().open(3);
        GetRewardNoticeHooks().play_random_chara_voice_line7();
        return kWaitNotice;
      }
      // Pairs with the Prepare in kScan, so changes made by the scan and by the notices go into
      // one save.
      GetSysSaveRequest()->StartIfChanged();
      return kWaitPackSave;
    case kWaitNotice:
      return GetMessageWinHooks().is_closed() ? kNextNotice : kWaitNotice;
    case kWaitPackSave:
      return GetSysSaveRequest()->IsIdle() ? kRewards : kWaitPackSave;
    case kRewards:
      GetRewardNotice()->ClearRequestState();
      return kWaitRewards;
    case kWaitRewards:
      return GetRewardNotice()->IsIdle() ? kOpenLogo : kWaitRewards;
    case kOpenLogo:
      // Idle time counts from the opening of the logo, not from the time spent on loading and
      // notices.
      g_title.idle_timer = 0.0f;
      ui->OpenLogo();
      g_title.voice_played = false;
      return kPressStart;
    case kPressStart:
      return PressStart();
    case kToMenuNext:
    case kToMenu:
      // The logo's clip has to end before the logo is closed and the menu opened.
      if (!ui->GetLogo()->IsAnimEndWrap()) return kToMenu;
      ui->CloseLogo();
      ui->ResetMenu();
      ui->OpenMenu();
      return kMenu;
    case kMenu:
      return Menu();
    case kLeave: {
      const int fade = static_cast<int>(Seconds(kFadeSeconds));
      // The picture and the music fade over the same time, 120 frames at a rate of 60.
      StartScreenFadeOut(Seconds(kFadeSeconds), 1.0f);
      StopBgm(kTitleMusic, fade);
      if (!g_title.attract) {
        ApplyContentPacks();
        ValidatePartyEquipment();
      }
      return kWaitFade;
    }
    case kWaitFade:
      // The widgets are closed only behind the finished fade, so their closing is not seen.
      if (!IsScreenFadeOutDone()) return kWaitFade;
      ui->Close();
      return kWaitLogo;
    case kWaitLogo:
      if (!ui->GetLogo()->IsAnimEndWrap()) return kWaitLogo;
      return g_title.next_mode == kModeTower ? Step(task, kTowerScene) : Step(task, kEnd);
    case kEnd:
      TaskSignalParent(task, static_cast<uint32_t>(g_title.next_mode));
      TaskKill(task);
      // Tells TitleSceneMove to leave the killed task and the released widgets alone.
      g_title.ended = true;
      return kEnd;
    case kTowerScene: {
      // The scene is skipped when it was seen or is not in the event table; the tower mode starts
      // either way.
      if (IsFlagSet(kTowerEvent)) return Step(task, kEnd);
      const uint8_t* event = FindEventByName(kTowerEvent);
      if (event == nullptr) return Step(task, kEnd);
      // Kind and name are set before the child is created, since its step plays whatever scene
      // they name.
      SetNextScriptKind(GetEventScenarioKind(event));
      SetNextScriptName(GetEventName(event));
      // With no task created the step is tried again next frame.
      if (TaskCreate(task, GetFrontHooks().story_scene_step, nullptr) == nullptr) return kTowerScene;
      return kWaitTowerScene;
    }
    case kWaitTowerScene:
      if (TaskGetSignal(task) == 0) return kWaitTowerScene;
      TaskClearSignal(task);
      return Step(task, kEnd);
    default:
      // A step without a case, such as kStopped, repeats itself, so the task lives on without
      // doing further work.
      return step;
  }
}

}  // namespace

void TitleSceneInit(CTask*) {
  // Also clears the end mark of the title before; were it left set, TitleSceneMove would return
  // early each frame and never store a step.
  g_title = TitleScene{};
  g_title_sound.ReleaseHandle();
  GetTitleUi()->Init();
  Settings()->Init();
  GetRewardNotice()->Reset();
  SetMenuStickLock(true);
  StopSoundBanks(true, true);
  FinishLoadingScreen();
}

void TitleSceneRelease(CTask*) {
  GetTitleUi()->Release();
  Settings()->Release();
  GetRewardNotice()->Reset();
  SetMenuStickLock(false);
  // Reads g_title, which therefore has to keep its values until the task has ended.
  if (g_title.attract) StopSoundBanks(true, true);
  g_title_sound.ReleaseHandle();
  StopScreenFade();
}

void TitleSceneMove(CTask* task) {
  const uint32_t step = TaskGetParam(task);
  const uint32_t next = Step(task, step);
  g_title.step = next;
  // The ended task's end callback has released the widgets.
  if (g_title.ended) return;
  // The title's widgets stand still while the reward notices run; TitleSceneUpdate skips the same
  // step. Drawing goes on.
  if (step != kWaitRewards) GetTitleUi()->Move();
  TaskSetParam(task, next);
}

void TitleSceneUpdate(CTask* task) {
  if (TaskGetParam(task) == kWaitRewards) return;
  GetTitleUi()->Update(GetFrameFactor());
}

void TitleSceneDraw(CTask*) { GetTitleUi()->Draw(); }

TitleSceneState GetTitleSceneState() {
  return {g_title.step, g_title.idle_timer, g_title.voice_played, g_title.attract, g_title.next_mode};
}
