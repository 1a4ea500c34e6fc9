/*
 * Joins the game's modules through tables of function pointers, then drives the program from
 * command line to exit code. AppMain parses the options and calls StartApplication, which
 * registers the hooks, reads the settings, opens the window and starts the engine. AppMain then
 * calls RunFrameLoopOnce until it returns false or a frame limit or test stage ends the run, and
 * StopApplication takes the engine, window and video down. A pass runs the tasks, presents, and
 * then steps the display-mode change and the error box, which both advance one state at a time.
 * The quit flag, stored settings and face runtime are reached through GetShellServices.
 */
#include "app/app.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adv/adv_face_clock.h"
#include "adv/adv_scene.h"
#include "adv_face/adv_face_bridge.h"
#include "app/menu_objects.h"
#include "app/model_effect_bridge.h"
#include "app/test_stage.h"
#include "assets/cat_asset.h"
#include "assets/load_queue.h"
#include "assets/loading_screen_hooks.h"
#include "assets/text_table.h"
#include "camera/camera_manager.h"
#include "camera/common_camera.h"
#include "cast/attack/attack_hooks.h"
#include "cast/attack/projectile_hooks.h"
#include "cast/character_hooks.h"
#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "chara/character/character_attacks.h"
#include "chara/data/chara_equipment.h"
#include "chara/effect_services.h"
#include "chara/playable/playable_character.h"
#include "chara/playable/story_playable.h"
#include "chara/stage_services.h"
#include "effect/fx3_ctrl.h"
#include "effect/particle/fx_particle_types.h"
#include "face2d/anim2d.h"
#include "flow/act_cat.h"
#include "flow/boot.h"
#include "flow/content_scan.h"
#include "flow/flow_scenes.h"
#include "flow/game_flow.h"
#include "front/boot_scene.h"
#include "front/front_hooks.h"
#include "front/front_scenes.h"
#include "front/vs_menu.h"
#include "game/character_tables.h"
#include "game/game_state.h"
#include "game/message_win_hooks.h"
#include "game/progress/reward_notice_hooks.h"
#include "game/save/content_packs.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save/save_system.h"
#include "game/settings.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/device/shader_package.h"
#include "graphics/effect_hooks.h"
#include "graphics/renderer.h"
#include "graphics/screen/screen_fade.h"
#include "graphics/texture/texture.h"
#include "input/controls_help.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "input/input_settings.h"
#include "menu/char_sel_menu.h"
#include "menu/config/settings_screen.h"
#include "menu/menu_hooks.h"
#include "menu/save_load_win.h"
#include "menu/setup/setup_menu.h"
#include "menu/tower/tower_menu.h"
#include "menu/world/world_map.h"
#include "movie/movie.h"
#include "platform/core/achievement_store.h"
#include "platform/core/clock.h"
#include "platform/core/stop_signal.h"
#include "platform/core/user_paths.h"
#include "platform/gfx/image_loader.h"
#include "platform/gl/gl_device.h"
#include "platform/movie/movie_decoder.h"
#include "platform/window/input_record.h"
#include "platform/window/options.h"
#include "sound/sound_hooks.h"
#include "sound/voice/voice.h"
#include "stage/field/stage_field.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/result_screen.h"
#include "stage/party/player_manager.h"
#include "stage/scene/action_scene.h"
#include "stage/stage_hooks.h"
#include "stage/stage_services.h"
#include "system/files/async_file.h"
#include "system/files/save_file.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/random.h"
#include "system/task.h"
#include "ui/common_camera.h"
#include "ui/pointer.h"
#include "ui/windows/common_windows.h"
#include "ui/windows/loading_screen.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

constexpr const char* kCloseText = "End the game? If you did not save\nyour game progress will be lost.";

// Shared by the frame loop, which posts render errors to it and steps it, and by ShowBootFailure
// after the engine has gone.
CSystemErrorMessageBox g_error_box;

ShellServices g_services;

// The frame the loop is in, for the mode trace the task threads print.
std::atomic<long> g_frame_number{0};

// Polled by the frame loop and by the settings load, and handed to the message boxes as their stop
// query.
bool StopAsked() { return qv::platform::StopSignal() != 0; }

void TraceMode(int mode) {
  std::fprintf(stderr, "quorvale: frame %ld mode %d\n", g_frame_number.load(), mode);
}

// The frame in which each mode last started, for the test options' frames
// "mM+N"; -1 until it has.
constexpr int kAnchorModes = 100;
// Atomic because the mode-start observer can write from a task thread while the main loop reads.
// Static storage starts at 0, which would read as "started at frame 0", so ResetModeStartFrames
// has to run before the entries are used.
std::atomic<long> g_mode_start_frame[kAnchorModes];
bool g_trace_modes = false;

void ResetModeStartFrames() {
  for (std::atomic<long>& f : g_mode_start_frame) f.store(-1);
}

// A later start of the same mode overwrites the earlier one, so frames counted from a mode follow
// its latest start. Modes outside 0 to 99 are dropped.
void NoteModeStartFrame(int mode) {
  if (mode >= 0 && mode < kAnchorModes) g_mode_start_frame[mode].store(g_frame_number.load());
}

// The flow's one mode-start observer: each test option's part in turn.
void OnModeStart(int mode) {
  if (g_trace_modes) TraceMode(mode);
  NoteModeStartFrame(mode);
  TestStageOnModeStart(mode);
}

// The frame a test option names, from 0; -1 while its mode has not
// started.
long AnchoredFrame(long frame, int mode) {
  // A negative mode means the frame is counted from the start of the run. Otherwise frame 30 with
  // a mode that started at 200 gives 230, and a mode of 100 or more gives -1, as it has no entry
  // to wait for.
  if (mode < 0) return frame;
  if (mode >= kAnchorModes) return -1;
  const long start = g_mode_start_frame[mode].load();
  return start < 0 ? -1 : start + frame;
}

// The lambdas look the frame up on each call, so the table can be a compile-time constant.
constexpr CloseQuestionFrame kYesNoFrame{
    [] { return GetYesNoFrame()->IsBound(); },
    [] { return GetYesNoFrame()->IsOpen(); },
    [] { return GetYesNoFrame()->Open(); },
    [](const char* text) { GetYesNoFrame()->SetText(text); },
};

}  // namespace

// ------------------------------------------------------------------- hooks

void ResetShellServices() {
  // The initialisers are positional: their order must follow the fields of ShellServices, and a
  // new field needs its entry at the same place here.
  g_services = ShellServices{
      &IsQuitRequested,    &SetQuitRequested, &BeginStartupLoad,    &RunSaveLoadStep,
      &EndSaveLoad,        &ResetModeRequest, &StartRootTask,       &GetResolutionIndex,
      &SetResolutionIndex, &GetDisplayMode,   &ClampScreenSize,     &PollInputDeviceSwitch,
      kYesNoFrame,         &GetGameText,      &Fx3CtrlOnDeviceLost, &Fx3CtrlOnDeviceReset,
      &Anim2DInit,         &Anim2DStampTime,  &Anim2DShutdown,      &Anim2DReinit,
      &PresentMovieFrame,  &GetBootFailure,
  };
}

// A null is_quit_requested marks the table as not filled yet, so the first caller fills it and no
// separate set-up call is needed. Callers get a reference to the live table, and a changed entry
// is seen by later calls.
ShellServices& GetShellServices() {
  if (g_services.is_quit_requested == nullptr) ResetShellServices();
  return g_services;
}

void RegisterFlowTasks() {
  FlowTasks owners{};
  owners.scene = &AdvSceneTaskStep;
  owners.world_map = &WorldMapSceneMove;
  owners.stage = &ActionScene::Enter;
  // The request's `second` is filled through `text` here but through `key` in the logo movie's
  // hook below; the fields not named stay at their value-initialised state.
  owners.start_movie = [](CTask* parent, const char* name, const char* second) {
    MovieRequest movie{};
    movie.name = name;
    movie.second.text = second;
    return CreateMovieTask(parent, movie);
  };
  owners.stage_outcome = &ActionScene::GetOutcome;
  owners.stage_load_fault = &ActionScene::GetLoadFault;
  owners.stage_floor = &ActionScene::GetFloor;
  owners.tower_menu = GetTowerMenu();
  owners.char_sel = GetCharSelMenu();
  owners.setup_menu = GetSetupMenu();
  owners.vs_menu = GetVsMenu();
  owners.boot_scene = &BootSceneMove;
  owners.logo_scene = &LogoSceneMove;
  owners.title_scene = &TitleSceneMove;
  owners.init_movies = &InitMovieSystem;
  owners.init_effects = [] { GetFx3Ctrl()->Init(); };
  owners.release_effects = [] {
    CFx3Ctrl* fx = GetFx3Ctrl();
    // Packs are asked for under the same name twice, as the stage does.
    fx->MarkPackForRelease(HashName("common"), HashName("common"));
    fx->UnloadAll();
    fx->ReleasePacks();
    fx->Shutdown();
  };
  SetFlowTasks(&owners);
}

// StartApplication calls this before anything else, so the modules have their hooks before the
// settings are read or a task runs. The tables passed by address are static and stay valid for the
// whole run. A module that gains a dependency on another one gets its entry here, which keeps the
// two from including each other.
void RegisterGameHooks() {
  RegisterFlowTasks();
  static constexpr FrontHooks kFront{
      .start_logo_movie =
          [](CTask* parent, uint32_t id, int32_t no_skip, int32_t skip_frames) {
            MovieRequest movie{};
            movie.name = "LOGO";
            movie.second.key = id;
            movie.no_skip = no_skip;
            movie.skip_delay = skip_frames;
            return CreateMovieTask(parent, movie);
          },
      .settings_screen = []() -> FlowSettingsScreen* { return SettingsScreen::Get(); },
      .set_mode_request_word = &SetModeRequestWord,
      .story_scene_step = &AdvSceneTaskStep,
      .confirm_close = [](int at_once) { ConfirmClose(at_once != 0); },
      .stop_for_missing_file = &StopForMissingData,
      .setup_menu = []() -> FlowSetupMenu* { return GetSetupMenu(); },
  };
  SetFrontHooks(&kFront);
  SetTaskDrawHooks(RendererTaskDrawHooks());
  SetCatObjectHooks(RendererCatObjectHooks());
  SetLoadingScreenService(GetLoadingScreen());
  SetEffectMatrixSetter(&Fx3CtrlSetMatrix);
  FxRegisterParticleNodeTypes();
  SetPauseAllowedQuery(&ActionSceneIsPauseAllowed);
  SetCharacterHooks(CharaCharacterHooks());
  SetAttackHooks(CharaAttackHooks());
  SetSaveLoadWinHooks(MenuSaveLoadWinHooks());
  SetCharacterDefaultKeysQuery(&CharaDefaultKeys);
  SetCharaEquipmentHooks(CharaEquipmentTable());
  SetCommonCameraQuery(&GetCommonCameraRecord);
  SetAdvFaceClock(&Anim2DUpdateTime);
  SetAdvFaceHooks(&AdvFaceBridge());
  static constexpr MessageWinHooks kMessageWin{
      .set_text = &SetMessageWinText,
      .set_pages = &SetMessageWinPages,
      .set_default = &SetMessageWinDefault,
      .set_lead_voice = &SetMessageWinLeadVoice,
      .open = &OpenMessageWin,
      .close_wait = &CloseWaitMessage,
      .is_closed = &IsMessageWinClosed,
      .get_answer = &GetMessageWinAnswer,
      .get_page = &GetMessageWinPage,
  };
  SetMessageWinHooks(&kMessageWin);
  // The set-up pages open inside a stage on the form the lead slot shows.
  SetMenuHooks(MenuHooks{
      .confirm_close = [](int at_once) { ConfirmClose(at_once != 0); },
      .lead_form_id = [] { return PlayerManager::GetFormIdOfSlot(false); },
      .draw_cross_fade = &DrawCrossFadeTexture,
  });
  static constexpr RewardNoticeHooks kRewardNotice{
      .play_chara_voice_line3 = &PlayCharaVoiceLine3,
      .play_random_chara_voice_line7 = &PlayRandomCharaVoiceLine7,
      .start_tutorial = [](int n) { GetTutorialManager()->Start(n); },
      .is_tutorial_idle = [] { return GetTutorialManager()->IsIdle(); },
  };
  SetRewardNoticeHooks(&kRewardNotice);
  SetContentPackScanTask(&ScanContentPacks);
  static constexpr ProjectileHooks kProjectiles{
      .count_up_timer = &CharaCountUpTimer,
      .is_camera_focus = &CharaIsCameraFocus,
      .character_cast = &CharaAsCast,
      .sound_record = &CharaSoundRecord,
      .sound_table = &CharaSoundTable,
      .camera_shake = &CameraManagerShake,
      .lead_character = &GetLeadCharacter,
      .resolve_character_collision = &ResolveProjectileSweep,
      .wall_normal = &ProjectileWallNormal,
      .floor_normal = &ProjectileFloorNormal,
      .play_effect = &Fx3CtrlPlayAt,
      .stop_effect_now = &Fx3CtrlStopNow,
      .is_effect_finished = &Fx3CtrlIsFinished,
  };
  SetProjectileHooks(&kProjectiles);
  SetCharaStageServices(StageCharaServices());
  static constexpr StageHooks kStage{
      .show_damage_number =
          [](const Float4& position, int amount, bool critical, CCharacter* character) {
            ActUiCtrl::ShowDamageNumber(position, amount, critical, character);
            if (IsStageTraceOn())
              std::fprintf(stderr, "quorvale: frame %ld damage number %d\n", StageTraceFrame(), amount);
          },
      .is_result_shown = &ActUiCtrl::IsResultShown,
      .main_step = &ActionScene::GetMainStep,
      .game_state = &ActionScene::GetGameState,
      .is_tutorial_shown = nullptr,
      .show_partner_name = &ActUiCtrl::ShowPartnerName,
      .camera_follow = [](CameraManager* manager, CCharacter* character) { manager->SetTarget(character); },
      .align_back_camera = [](CameraManager* manager,
                              const Float4& angles) { manager->GetBackCamera()->SetAngles(&angles); },
      .set_goal = &ActUiCtrl::SetGoal,
      .can_show_hp_gauge = &ActUiCtrl::CanShowHpGauge,
      .request_partner_comment = [] { ActionScene::RequestPartnerComment(); },
      .play_defeat_lines = &ActionScene::PlayDefeatLines,
      .trace_line =
          [](const char* line) {
            if (IsStageTraceOn()) std::fprintf(stderr, "quorvale: frame %ld %s\n", StageTraceFrame(), line);
          },
      .act_slot = &GetActCatSlot,
      // Items and field objects send their notices without a prefix.
      .show_message =
          [](int n) {
            // Numbers 11 and 12 have display functions of their own; the other numbers go through
            // the general one.
            if (n == 11) {
              ActUiCtrl::ShowMessage11();
            } else if (n == 12) {
              ActUiCtrl::ShowMessage12();
            } else {
              ActUiCtrl::ShowMessage(n);
            }
          },
      .camera_set_enabled =
          [](CameraManager* manager, bool on) {
            // Null is accepted here, unlike in camera_follow and align_back_camera above, which
            // need a manager.
            if (manager != nullptr) manager->SetEnabled(on);
          },
      .display_mode =
          [](int mode) {
            if (mode == 1) {
              ActUiCtrl::EnterCostumeBreakMode();
            } else {
              ActUiCtrl::EnterNormalMode();
            }
          },
      // The sequences hand over the picture set; its first texture is the
      // costume the scene shows, and no set closes the scene.
      .costume_break_picture =
          [](CTexture* picture) {
            if (picture != nullptr) {
              ActUiCtrl::OpenCostumeBreak(0, picture->GetTexture(0));
            } else {
              ActUiCtrl::CloseCostumeBreak();
            }
          },
  };
  SetStageHooks(kStage);
  SetStageTraceFrameSource([] { return g_frame_number.load(); });
  ActUiCtrl::SetMenus(GetSetupMenu(), GetCharSelMenu(), SettingsScreen::Get());
  ActUiCtrl::SetSubMenus(GetSetupCommandSubMenu(), GetSetupMedalSubMenu());
  ActUiCtrl::SetQuitQuestion([] { ConfirmClose(false); });
  static constexpr ResultPartyHooks kResultParty{
      .form_level = &PlayerManager::GetFormLevel,
      .form_score = &PlayerManager::GetFormScore,
      .form_best_chain = &PlayerManager::GetFormBestChain,
      .exp_rate = &PlayerManager::GetSlotExpRate,
      .add_exp_to_forms = &PlayerManager::AddExpToForms,
      .play_level_up_voice = [](int character) { PlayAnswerVoiceLine(character); },
  };
  SetResultPartyHooks(kResultParty);
  ActUiCtrl::SetStateObserver([](int from, int to) {
    if (IsStageTraceOn())
      std::fprintf(stderr, "quorvale: frame %ld display state %d -> %d\n", StageTraceFrame(), from, to);
  });
  SetCharaCameraServices(CameraCharaServices());
  // The stage sounds hear from the current camera and ask the party for
  // its slots' forms; the voices' caption lines go to the display, whose
  // caption waits while the partner speaks.
  ActUiCtrl::SetCaptionClock([] {
    // Without a partner the answer is false, the same as while the partner's party voice is busy.
    CStoryPlayable* partner = PlayerManager::GetPartnerSlotCharacter();
    return partner != nullptr && partner->IsPartyVoiceIdle();
  });
  SoundHooks sound_hooks;
  sound_hooks.show_caption = &ActUiCtrl::SetCharacter;
  sound_hooks.camera_manager = &GetCameraManager;
  sound_hooks.lead_form_id = &PlayerManager::GetFormIdOfSlot;
  // The argument is ignored, since the partner query takes no slot.
  sound_hooks.partner_form_id = [](bool) { return PlayerManager::GetPartnerFormId(); };
  sound_hooks.current_eye = [](CameraManager* manager, Float4* eye) {
    // Without a current camera the hook returns false and leaves `eye` as the caller set it, so
    // the result has to be checked before the position is used.
    CCamera* camera = CameraManagerGetCurrentCamera(manager, nullptr, nullptr);
    if (camera == nullptr) return false;
    camera->GetEye(eye);
    return true;
  };
  SetSoundHooks(sound_hooks);
  static constexpr CharaEffectServices kCharaEffects{
      .play = &Fx3CtrlPlay,
      .is_finished = &Fx3CtrlIsFinished,
      .stop_let_finish = &Fx3CtrlStopLetFinish,
      .stop_now = &Fx3CtrlStopNow,
      .show = &Fx3CtrlShow,
      .hide = &Fx3CtrlHide,
      .get_data = &Fx3CtrlGetData,
      .stop_by_data = &Fx3CtrlStopByData,
      .is_data_in_use = &Fx3CtrlIsDataInUse,
      .bind_texture = &Fx3CtrlBindTexture,
      .show_type_one = &Fx3CtrlShowTypeOne,
      .resume_all = &Fx3CtrlResumeAll,
      .has_model_effects = &ModelEffectBridgeReady,
      .spawn_model_effect = &ModelEffectBridgeSpawn,
  };
  SetCharaEffectServices(&kCharaEffects);
  SetShadowTextureSource(&GetShadowTexture);
}

// ---------------------------------------------------------------- window

intptr_t WndProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  using namespace qv::platform;
  // The display hook sees each message before the switch does. Its result is not used, so it can
  // watch messages but cannot swallow them.
  if (GetDisplayState().hook != nullptr) GetDisplayState().hook(window, message, wparam, lparam);
  GetShellWindowState().last_window = window;
  switch (message) {
    case kMsgClose:
    case kMsgDestroy:
      // The request comes from the window itself, so no question is asked. Returning 0 keeps the
      // message from the default procedure; the frame loop picks the close request up in its next
      // pass and ends the run from there.
      ConfirmClose(true);
      return 0;
    case kMsgCreate:
    case kMsgSetCursor:
      return 0;
    case kMsgActivate:
      SetPaused(false, "app.cpp", __LINE__);
      // Only the low 16 bits hold the activation state; the upper half of the word carries other
      // information.
      OnWindowActivate(static_cast<int>(wparam & 0xFFFF));
      break;
    case kMsgKillFocus:
      SetPaused(true, "app.cpp", __LINE__);
      break;
    case kMsgMouseMove:
      if (GetShellWindowState().mouse_move != nullptr) {
        // The two coordinates are packed as 16-bit halves and must pass through int16_t to keep
        // their sign: 0x000AFFFB gives x = -5 and y = 10, where a plain mask would give x = 65531.
        const auto bits = static_cast<uint32_t>(lparam);
        GetShellWindowState().mouse_move(static_cast<int16_t>(bits & 0xFFFF),
                                         static_cast<int16_t>(bits >> 16));
      }
      break;
    default:
      // These messages are only observed here and still go on to the default procedure.
      if (message >= kMsgNcMouseFirst && message <= kMsgNcMouseLast) OnNonClientMouse(message);
      break;
  }
  return DefaultWindowProcedure(window, message, wparam, lparam);
}

// ------------------------------------------------------------ display mode

int DetectDisplayModeChange(int pacing_result) {
  // Posts at most one request per call, and none while an earlier one is pending, so a change in
  // progress is not overwritten. The branches are in order of urgency: a failed present comes
  // first, then a render error, then an error box that cannot be shown over a full screen. The
  // result is -1 only when a change was already pending; 0 does not tell whether a request was
  // made.
  if (IsDisplayModeChangePending()) return -1;
  DisplayModeRequest request;
  // The value is WaitFrame's result, where -1 means that the present failed. Size and mode stay as
  // they are, so the request serves only to get the device reset.
  if (pacing_result == -1) {
    request.Init();
    request.SetSize(GetScreenWidth(), GetScreenHeight());
    request.SetWaitForReset(true);
    request.mode = GetShellWindowState().current_display_mode;
    RequestDisplayModeChange(request);
  } else if (GetRenderErrorBit(0)) {
    // The reset keeps the current size and mode, and the error box gets its message queued
    // alongside. The box is not stepped while the change is pending, so the message appears after
    // the reset.
    request.Init();
    request.SetSize(GetScreenWidth(), GetScreenHeight());
    request.SetWaitForReset(false);
    request.mode = GetShellWindowState().current_display_mode;
    RequestDisplayModeChange(request);
    g_error_box.PostError(0);
  } else if (g_error_box.IsWaitingForWindow()) {
    // The box sits in state 2 until the window leaves full screen. This request moves the window
    // to a borderless one of desktop size, after which the box's Step goes on to show the message.
    request.Init();
    request.SetSize(GetShellWindowState().desktop_width, GetShellWindowState().desktop_height);
    request.SetWaitForReset(false);
    request.mode = kDisplayBorderless;
    RequestDisplayModeChange(request);
  }
  return 0;
}

// Advances at most one step per call, and the frame loop calls it once per pass, so a change spans
// at least four passes: drawing off, wait and pause, reset, resume. The passes between let frames
// already under way finish before the device is touched.
void DisplayModeChangeStep() {
  switch (GetDisplayState().mode_change_step) {
    case 0:
      if (GetDisplayState().mode_change_requested) {
        GetDisplayState().mode_change_requested = false;
        SetDrawEnabled(false);
        GetDisplayState().mode_change_step = 1;
      }
      break;
    case 1:
      // Stays in this step until the request reports ready. The pause comes one step before the
      // reset because the loop reads the paused state at the top of a pass and skips TaskRunFrame
      // while it is set.
      if (GetDisplayState().pending.IsReady()) {
        SetPaused(true, "app.cpp", __LINE__);
        GetDisplayState().mode_change_step = 2;
      }
      break;
    case 2:
      // Effects and the face runtime let go of their device resources before the window and device
      // change, and are rebuilt only after ResetDevice. The mode_changed callback comes last, so
      // it meets a device that is ready again.
      GetShellServices().effects_device_lost();
      GetShellServices().anim2d_shutdown();
      ChangeWindowMode(GetDisplayState().pending.width, GetDisplayState().pending.height,
                       GetDisplayState().pending.mode);
      ResetDevice(GetDisplayState().pending);
      GetShellServices().effects_device_reset();
      GetShellServices().anim2d_reinit();
      if (GetDisplayState().mode_changed != nullptr)
        GetDisplayState().mode_changed(GetDisplayState().mode_changed_data);
      GetDisplayState().mode_change_step = 3;
      break;
    case 3:
      // Undoes steps 0 and 1, then returns to step 0, where the next request can be taken.
      SetDrawEnabled(true);
      SetPaused(false, "app.cpp", __LINE__);
      GetDisplayState().mode_change_step = 0;
      break;
    default:
      break;
  }
}

// ----------------------------------------------------------------- closing

bool IsMessageWinOpen() {
  const CloseQuestionFrame& frame = GetShellServices().close_frame;
  return frame.is_open != nullptr && frame.is_open();
}

void SetModeFlag(int, bool) {}

// The one entry for ending the program, from the window or from the game. A request from the
// window is taken at once; one from the game asks first, in the game's own yes/no frame when that
// is bound, else in a system message box. Repeated calls do nothing once a close has been
// requested or while the question is on screen.
void ConfirmClose(bool from_window) {
  if (IsCloseRequested()) return;
  const CloseQuestionFrame& frame = GetShellServices().close_frame;
  const bool bound = frame.is_bound != nullptr && frame.is_bound();
  // This test comes before from_window is looked at, so closing the window while the question is
  // open has no effect: the answer on screen decides.
  if (bound && frame.is_open != nullptr && frame.is_open()) return;
  if (from_window) {
    SetCloseRequested();
    return;
  }
  // Before the yes/no frame is bound there is nothing of the game's own to ask with. This path
  // blocks until the box is answered, whereas the frame below only opens and returns.
  if (!bound || frame.open == nullptr) {
    auto answer = qv::platform::ShowMessageBox(GetShellWindowState().last_window != nullptr
                                                   ? GetShellWindowState().last_window
                                                   : GetShellWindowState().window,
                                               kCloseText, kAppTitle, qv::platform::MessageBoxKind::kYesNo,
                                               false, qv::platform::MessageBoxAnswer::kYes, &StopAsked);
    if (answer == qv::platform::MessageBoxAnswer::kYes) {
      // Sets the quit flag directly, so the current pass of the frame loop already returns false;
      // the close request used above is turned into that flag at the start of the next pass.
      GetShellServices().set_quit_requested(true);
      SetDrawEnabled(false);
    }
    return;
  }
  // The system dialog task takes the answer.
  if (!frame.open()) return;
  // The text table may have no such entry yet, in which case the built-in English text is shown.
  const char* text = GetShellServices().game_text("CLOSE_TEXT", 0);
  if (frame.set_text != nullptr) frame.set_text(text != nullptr ? text : kCloseText);
}

// --------------------------------------------------------------- error box

bool CSystemErrorMessageBox::PostError(int error) {
  if (error == 0) mask_ |= 1u;
  if (state_ == 0) state_ = 1;
  return true;
}

// Texts gather one per line until the box is shown, within the bounds of text_.
void CSystemErrorMessageBox::PostText(const char* text) {
  AppendBounded(text_, sizeof text_, text);
  AppendBounded(text_, sizeof text_, "\n");
  if (state_ == 0) state_ = 1;
}

// True only in state 2 and in full screen; DetectDisplayModeChange polls it to learn that the
// window has to change first.
bool CSystemErrorMessageBox::IsWaitingForWindow() const { return state_ == 2 && IsFullScreenMode(); }

// State 0 is idle, 1 posted, 2 waiting for the window, 3 ready to show. Posted in a window, the
// message is shown by the third call: 1 to 2, 2 to 3, then the box. In full screen it stays at 2
// until a mode change has taken the window out of it.
void CSystemErrorMessageBox::Step() {
  switch (state_) {
    case 1:
      state_ = 2;
      break;
    case 2:
      if (!IsFullScreenMode()) state_ = 3;
      break;
    case 3: {
      // The 128 extra bytes hold the fixed sentence, 62 characters with its line break, so even a
      // full text_ still fits behind it.
      char text[sizeof text_ + 128] = {};
      if (mask_ & 1u) {
        AppendBounded(text, sizeof text, "[D3DERR_OUTOFVIDEOMEMORY] happens and game play is difficult.");
        AppendBounded(text, sizeof text, "\n");
      }
      AppendBounded(text, sizeof text, text_);
      qv::platform::ShowMessageBox(nullptr, text, "GameError", qv::platform::MessageBoxKind::kOk, true,
                                   qv::platform::MessageBoxAnswer::kOk, &StopAsked);
      // Cleared only after the blocking box has been closed, so errors posted while it was up are
      // dropped along with the ones shown.
      mask_ = 0;
      text_[0] = '\0';
      state_ = 0;
      break;
    }
    default:
      break;
  }
}

CSystemErrorMessageBox& GetSystemErrorMessageBox() { return g_error_box; }
void ShowGameError() { g_error_box.Step(); }

void ShowBootFailure(const char* text) {
  g_error_box.PostText(text);
  // The device is gone by now, so no full-screen picture hides the box.
  g_error_box.ShowNow();
}

// ----------------------------------------------------- start-up, shut-down

bool InitSystems() {
  if (!InitMemoryArena()) {
    std::fprintf(stderr, "quorvale: cannot reserve the memory arena\n");
    return false;
  }
  // Screen mode, size, formats and window must all be set before SystemInit, which creates the
  // device from them.
  SetFullScreenMode(GetShellWindowState().startup_screen_mode == kDisplayFullScreen);
  SetScreenSize(GetShellWindowState().client_width, GetShellWindowState().client_height);
  SetRenderMode(2);
  SetMainTargetFormat(0);
  SetDefaultShaderParams();
  SetDeviceWindow(GetShellWindowState().window);
  if (SystemInit() != 0) {
    std::fprintf(stderr, "quorvale: cannot create the graphics device\n");
    FreeMemoryArena();
    return false;
  }
  InitKeyboardAndPads();
  InitDirectInput();
  SetMipLodBias(-1.0f);
  AddFixedKeyBindings();
  SetPadThresholds();
  SetPacingMode(0);
  // A fixed-step run gets a constant seed, so that two runs with the same input draw the same
  // random numbers; other runs are seeded from the clock.
  GetGameRandom()->SetSeed(IsFixedStep() ? kFixedStepSeed
                                         : static_cast<uint32_t>(qv::platform::WallClockSeconds()));
  AsyncFileInit();
  InitTextState();
  // The memory map has to stand before the face runtime starts, since that keeps its tables in it;
  // TermSystems takes the two down in the opposite order.
  SetupMemoryMap();
  GetShellServices().anim2d_init();
  GetShellServices().anim2d_stamp_time();
  ResetChildLoads();
  ClearCatShareTable();
  GetAppRecoverResourceManager().Clear();
  GetShellServices().reset_mode_request();
  SetMouseMoveCallback(&OnMouseMove);
  return true;
}

bool StartupGame() {
  // A close request left from an earlier run in the same process would end this one in its first
  // pass.
  ClearCloseRequested();
  if (!InitSystems()) return false;
  // The menu objects are built before the root task starts, so the flow finds them from its first
  // step.
  ConstructMenuObjects();
  StartGameFlow();
  return true;
}

void StartGameFlow() {
  GetShellServices().start_root_task();
  GetPointerState().Clear();
}

void EndGameFlow() {
  // A run that ends without the quit flag (a frame limit, a failed start)
  // still ends the root once, so the game systems are released in order.
  if (CTask* root = GetRootTask()) TaskKill(root);
  SetModeStartObserver(nullptr);
  GetPointerState().Clear();
  FreeShaderPackage();
}

void TermSystems() {
  ReleaseFonts();
  // The face runtime's tables live in the memory map.
  GetShellServices().anim2d_shutdown();
  TermMemoryMap();
  SystemTerm();
  // The frame threads, which read the input getters, have stopped.
  ClearPadStates();
  ReleaseDirectInput();
  // The arena was reserved first and goes last, after everything that may hold memory from it.
  FreeMemoryArena();
}

void ShutdownGame() {
  EndGameFlow();
  // The root's end has released what the menus held.
  DestroyMenuObjects();
  TermSystems();
}

// -------------------------------------------------------------- frame loop

int WaitFrame() {
  if (PresentFrame() != 0) return -1;
  PollInputOnce();
  PaceFrame();
  return 0;
}

// One pass of the main loop; false means the run should end. The order matters: messages first,
// then the tasks, the present, and only then mode changes and the error box, when no task frame is
// running.
bool RunFrameLoopOnce() {
  // A close request or a stop signal only sets the quit flag here. The pass still runs to its end,
  // so the tasks get one more frame with the flag set.
  if (IsCloseRequested() || StopAsked()) {
    GetShellServices().set_quit_requested(true);
    SetDrawEnabled(false);
  }
  PumpMessages();
  RestoreCursor();
  // The window is asked directly as well, so a minimised one is paused even when no message has
  // said so.
  if (!GetDisplayState().paused && qv::platform::IsNativeWindowMinimised(GetShellWindowState().window)) {
    SetPaused(true, "app.cpp", __LINE__);
  }
  // Both states are read once and kept for the whole pass. A change requested by a task therefore
  // still finds BeginFrameTarget matched by EndFrameTarget, and the context is taken back if it
  // was released.
  const bool paused = GetDisplayState().paused;
  const bool change_pending = IsDisplayModeChangePending();
  if (!change_pending) BeginFrameTarget();
  if (!paused) {
    // The display thread draws with the device's context during the task
    // frame; the window thread takes it back to compose and present.
    qv::gfx::Device* device = GetDevice();
    if (device != nullptr) device->ReleaseContext();
    TaskRunFrame();
    if (device != nullptr) device->AcquireContext();
  }
  // Stays 0 when a pending change skips the present, so the skipped frame is not taken for a
  // failed one.
  int result = 0;
  if (!change_pending) {
    ComposeFrame();
    EndFrameTarget();
    result = WaitFrame();
    GetShellServices().poll_input_device_switch();
    // With the normal present switched off, the movie puts its own picture on the screen.
    if (!IsPresentEnabled()) GetShellServices().present_movie_frame();
  }
  DetectDisplayModeChange(result);
  DisplayModeChangeStep();
  ApplyDelayedPause();
  ApplyPendingPresent();
  // Uses the state from the start of the pass, so the box is also left alone in the pass that
  // finishes a change.
  if (!change_pending) ShowGameError();
  return !GetShellServices().is_quit_requested();
}

namespace {

bool IsDirectory(const char* path) {
  // stat follows symbolic links, so a link to a folder passes; a missing or unreadable path gives
  // false.
  struct stat st {};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// VmHWM of /proc/self/status: the most memory the process held at once.
long PeakResidentKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  // Stays -1, and is returned as such, when no line matches.
  long kib = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib;
}

// Saves what the last frame presented, for tests.
bool DumpBackBuffer(const std::string& path) {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return false;
  qv::gfx::Surface* back = nullptr;
  if (device->GetBackBuffer(&back) != qv::gfx::GfxResult::kOk) return false;
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  const bool read = device->ReadPixels(back, &pixels, &width, &height) == qv::gfx::GfxResult::kOk;
  // The surface from GetBackBuffer holds a reference and is let go whether the read worked or not.
  back->Release();
  return read && qv::gfx::WritePngFile(path.c_str(), pixels, width, height);
}

// Returns 1 so that a caller can print and leave with the exit code in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "quorvale: %s\n", message.c_str());
  return 1;
}

// The clocks that would read the wall clock, on the steps' clock instead.
uint32_t FixedStepMillis() { return static_cast<uint32_t>(FrameTimeNow() / 1000u); }
std::chrono::steady_clock::time_point FixedStepMovieClock() {
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(FrameTimeNow()));
}

// The input record the run writes or plays, installed as the input source
// for the whole run.
struct InputRecording {
  // At most one of the two is set. The installed input source points into this record, so it must
  // outlive the run, and EndInputRecording must uninstall the source before the record goes.
  std::unique_ptr<qv::platform::InputRecorder> recorder;
  std::unique_ptr<qv::platform::InputPlayer> player;
  std::string path;
  bool failed = false;
};

// Nothing when the options ask for neither; false with the run's message
// printed when the record cannot be read or the file made.
bool StartInputRecording(const qv::platform::LaunchOptions& options, InputRecording* rec) {
  std::string why;
  // Replay wins when both options are given. Recorder and player each wrap the source that was in
  // place before, and each is installed only once its file is open, so a failure leaves the input
  // untouched.
  if (!options.replay_input.empty()) {
    rec->path = options.replay_input;
    qv::platform::InputRecord record;
    if (!qv::platform::ReadInputRecordFile(rec->path.c_str(), &record, &why)) {
      Fail("cannot replay the input record " + rec->path + ": " + why);
      return false;
    }
    rec->player =
        std::make_unique<qv::platform::InputPlayer>(&qv::platform::GetInputSource(), std::move(record));
    qv::platform::SetInputSourceForTesting(rec->player.get());
  } else if (!options.record_input.empty()) {
    rec->path = options.record_input;
    rec->recorder = std::make_unique<qv::platform::InputRecorder>(&qv::platform::GetInputSource());
    if (!rec->recorder->Open(rec->path.c_str(), &why)) {
      Fail("cannot record the input to " + rec->path + ": " + why);
      return false;
    }
    qv::platform::SetInputSourceForTesting(rec->recorder.get());
  }
  return true;
}

void BeforeRecordedFrame(InputRecording* rec, long frame) {
  // SetFrame tells whether the record has just run out, and the message is printed only then;
  // without a player nothing is done.
  if (rec->player == nullptr || !rec->player->SetFrame(static_cast<uint32_t>(frame))) return;
  std::fprintf(stderr,
               "quorvale: the input record %s ends at frame %ld%s; no key or button is held from there on\n",
               rec->path.c_str(), frame, rec->player->Record().cut_short ? " (the file is cut short)" : "");
}

// The first failed write prints its message and sets `failed`; later frames are then skipped, so
// the message appears once.
void AfterRecordedFrame(InputRecording* rec, long frame) {
  if (rec->recorder == nullptr || rec->failed) return;
  if (!rec->recorder->EndFrame(static_cast<uint32_t>(frame))) {
    rec->failed = true;
    Fail("cannot record the input to " + rec->path + ": " + rec->recorder->Failure());
  }
}

// After the engine has let go of the devices. False when the record could
// not be written whole.
bool EndInputRecording(InputRecording* rec, long frames) {
  // Uninstalled first and in all cases, since the recorder or player it points to dies with the
  // caller's record.
  qv::platform::SetInputSourceForTesting(nullptr);
  if (rec->recorder == nullptr) return true;
  if (rec->failed) return false;
  if (!rec->recorder->Close(static_cast<uint32_t>(frames))) {
    Fail("cannot record the input to " + rec->path + ": " + rec->recorder->Failure());
    return false;
  }
  return true;
}

}  // namespace

// Runs the save system's start-up load to its end before there is a window, because the window's
// size and mode come from it. The result tells whether stored settings were read; without them the
// default resolution is used.
bool ApplyStoredSettings() {
  GetShellServices().begin_startup_load();
  int result = 0;
  do {
    // Blocks step by step until the load succeeds or fails; a stop signal also ends it, so a load
    // that hangs cannot keep the program from being stopped.
    result = GetShellServices().run_save_load_step();
  } while (result != kSaveDone && result != kSaveFailed && !StopAsked());
  GetShellServices().end_save_load();
  const bool read = result == 1;
  if (read) {
    int index = GetShellServices().get_resolution_index();
    // A stored index outside the range is pulled into 0 to 9: -3 becomes 0 and 12 becomes 9.
    if (index < 0) index = 0;
    if (index >= 9) index = 9;
    GetShellServices().set_resolution_index(index);
  } else {
    SetWindowClientSize(kResolutionTable[kDefaultResolutionRow].width,
                        kResolutionTable[kDefaultResolutionRow].height);
  }
  GetShellServices().clamp_screen_size(read);
  return read;
}

// Brings the program up to the point where the frame loop can run; 0 means ready, anything else is
// the exit code with the reason already printed. Checks that need only the file system come before
// the video driver is started, so their failures have nothing to undo.
int StartApplication(const qv::platform::LaunchOptions& options) {
  std::string error;
  RegisterGameHooks();
  SetSkipLogo(options.skip_logo);
  SetScreenFadesOneStep(options.skip_fades);
  ResetDisplayState();
  switch (ReadSettings(&error)) {
    case SettingsResult::kUnreadable:
      return Fail("cannot read the settings file " + GetSettingsOrigin().file + ": " + error);
    case SettingsResult::kPathTooLong:
      return Fail("cannot use [database] path in " + GetSettingsOrigin().file + ": " + error);
    default:
      break;
  }
  if (!IsDirectory(GetDataFolder())) {
    return Fail(std::string("the data folder '") + GetDataFolder() + "' does not exist\n" +
                DataFolderAdvice());
  }
  // Only a warning: the game can be played without a writable folder, it just cannot keep
  // anything.
  if (std::string problem; !qv::platform::CheckUserDataFolderWritable(&problem)) {
    std::fprintf(stderr, "quorvale: warning: saves and achievements will not be kept: %s\n", problem.c_str());
  }
  RemoveSaveLeftovers();
  // Neither read nor written over: whatever it is, it is not ours to move.
  if (char name[64]; GetSaveFileName(kSystemFileIndex, name, sizeof name) && SaveFileBlockedAt(name)) {
    return Fail("the system file " + qv::platform::UserDataFolder() + "/" + name +
                " is not a regular file (a folder, a pipe or a device); move it away to start");
  }
  if (!qv::platform::InitVideo(options.headless, &error)) {
    if (options.headless) return Fail("cannot start the offscreen video driver: " + error);
    return Fail("cannot open a window: no display is available (" + error +
                "); run with --headless to go without one");
  }
  // Static because SetGfxAdapter keeps using the address after this function returns, until
  // StopApplication sets it to null.
  static qv::gfx::GlAdapter gl_adapter(nullptr);
  SetGfxAdapter(&gl_adapter);
  FindAdapterFullScreenMode();
  ApplyStoredSettings();
  // Comes after the stored settings, so a size given on the command line wins over the saved one.
  if (options.frame_width > 0) SetWindowClientSize(options.frame_width, options.frame_height);

  WindowParams params;
  params.SetWindowProc(&WndProc);
  params.SetClientSize(GetShellWindowState().client_width, GetShellWindowState().client_height);
  params.SetClassName(kAppTitle);
  params.SetDisplayMode(GetShellServices().get_display_mode());
  params.SetIcon(nullptr, 101);
  if (!CreateAppWindow(params, &error)) {
    qv::platform::QuitVideo();
    return Fail("cannot create the window: " + error);
  }
  if (!StartupGame()) {
    qv::platform::QuitVideo();
    return Fail("the engine could not start");
  }
  // Drawing is allowed only once the engine has started; the quit and mode-change paths switch it
  // off again.
  SetDrawEnabled(true);
  return 0;
}

// Takes the program down from the engine to the video driver and returns 1 when the boot had
// failed. The window goes only after ShutdownGame has ended the device drawing to it, and the boot
// failure box is shown between the two.
int StopApplication() {
  // Read before the shut-down, which forgets the boot.
  std::string boot_failure;
  if (const char* failure = GetShellServices().boot_failure()) boot_failure = failure;
  ShutdownGame();
  if (!boot_failure.empty()) ShowBootFailure(boot_failure.c_str());
  qv::platform::DestroyNativeWindow(GetShellWindowState().window);
  GetShellWindowState().window = nullptr;
  SetGfxAdapter(nullptr);
  qv::platform::AchievementStoreShutdown();
  qv::platform::QuitVideo();
  SetScreenFadesOneStep(false);
  SetSkipLogo(false);
  return boot_failure.empty() ? 0 : 1;
}

// The exit code is 0 for a clean run, 1 for a failure, and 128 plus the signal number when a
// signal stopped the run. Help and version return before anything is started.
int AppMain(int argc, char** argv) {
  // Installed first, so a signal during the long start-up is noted and not lost.
  qv::platform::InstallStopSignalHandlers();
  qv::platform::LaunchOptions options;
  std::string error;
  if (!qv::platform::ParseLaunchOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "quorvale: %s\n%s", error.c_str(), qv::platform::LaunchUsage());
    return 1;
  }
  if (options.show_version) {
    std::fputs(qv::platform::ProgramVersionLine(), stdout);
    return 0;
  }
  if (options.show_help) {
    std::fputs(qv::platform::LaunchUsage(), stdout);
    // Where this run would keep them, with the environment as it is.
    if (const std::string folder = qv::platform::UserDataFolder(); !folder.empty()) {
      std::printf("Here, saves go to %s/\n", folder.c_str());
    }
    std::printf("\n%s", ControlsHelpText().c_str());
    return 0;
  }
  qv::platform::SetHeadlessAudioFile(options.audio_to);
  // Has to be set before StartApplication, because InitSystems chooses the random seed by it.
  SetFixedStep(options.fixed_step);
  if (options.fixed_step) {
    Anim2DSetTickSource(&FixedStepMillis);
    qv::platform::SetMovieClockForTesting(&FixedStepMovieClock);
  }
  InputRecording input_recording;
  if (!StartInputRecording(options, &input_recording)) return 1;
  if (const int failed = StartApplication(options); failed != 0) {
    EndInputRecording(&input_recording, 0);
    return failed;
  }
  // Cleared before the observer is installed, so no mode start is wiped and no stale 0 is taken
  // for a start.
  ResetModeStartFrames();
  g_trace_modes = options.trace_modes;
  SetModeStartObserver(&OnModeStart);
  if (options.stage_mission >= 0) ArmTestStage(static_cast<int>(options.stage_mission));
  SetStageTrace(options.trace_stage);

  long frames = 0;
  uint32_t traced_pressed = 0;
  bool dump_failed = false;
  bool stage_failed = false;
  // One flag per option, since the tests below ask for "this frame or later" and would otherwise
  // act again in each following pass.
  std::vector<bool> injected(options.key_injections.size(), false);
  std::vector<bool> dumped(options.dumps.size(), false);
  for (;;) {
    if (options.frames >= 0 && frames >= options.frames) break;
    for (size_t i = 0; i < options.key_injections.size(); ++i) {
      const auto& k = options.key_injections[i];
      // Checked before the frame runs. For a key at offset 0 from a mode that starts during frame
      // 200, the start is known only in the next pass, so the key is pushed before frame 201.
      const long at = AnchoredFrame(k.frame, k.mode);
      if (injected[i] || at < 0 || frames < at) continue;
      injected[i] = true;
      qv::platform::PostKeyEvent(k.scancode, k.down);
    }
    // The option's colour is shifted up by one byte, leaving the lowest byte zero: 0x102030
    // becomes 0x10203000.
    if (options.test_fade >= 0 && frames == 1) {
      // After the root's first frame has started the screen fade; two
      // frames to the full colour, the frames after show it alone.
      StartScreenFadeOutColor(1.0f, static_cast<uint32_t>(options.test_fade) << 8, 1.0f);
    }
    // Published before the frame runs, so the traces printed by the task threads carry the number
    // of the frame they belong to.
    g_frame_number.store(frames);
    BeforeRecordedFrame(&input_recording, frames);
    const bool go_on = RunFrameLoopOnce();
    AfterRecordedFrame(&input_recording, frames);
    for (size_t i = 0; i < options.dumps.size(); ++i) {
      const auto& d = options.dumps[i];
      // Checked after the frame has been presented, so offset 0 from a mode that starts in frame
      // 200 saves frame 200 itself. The loop's end is tested further down, which lets the last
      // frame be saved too.
      const long at = AnchoredFrame(d.frame, d.mode);
      if (dumped[i] || at < 0 || frames < at) continue;
      dumped[i] = true;
      if (!DumpBackBuffer(d.path)) {
        std::fprintf(stderr, "quorvale: cannot save frame %ld to %s\n", frames, d.path.c_str());
        dump_failed = true;
      }
    }
    // Prints only when the mask changes; letting go of the last button prints 0x0.
    if (options.trace_input && GetPadPressed() != traced_pressed) {
      traced_pressed = GetPadPressed();
      std::fprintf(stderr, "quorvale: frame %ld pressed 0x%x\n", frames, traced_pressed);
    }
    ++frames;
    if (!go_on) break;
    // A test stage ends the run by itself. Reaching an outcome is a success unless the stage could
    // not be loaded; a missing table row or task record, handled below, is a failure.
    if (GetTestStageStatus() == TestStageStatus::kEnded) {
      std::fprintf(stderr, "quorvale: stage outcome %d\n", GetTestStageOutcome());
      if (GetTestStageOutcome() == kStageLoadFailed) {
        const char* fault = ActionScene::GetLoadFault();
        std::fprintf(stderr, "quorvale: cannot play the stage of QUEST row %d: %s\n", GetTestStageMission(),
                     fault != nullptr ? fault : "its files did not load");
        stage_failed = true;
      }
      break;
    }
    if (GetTestStageStatus() == TestStageStatus::kNoSuchRow) {
      std::fprintf(stderr,
                   "quorvale: cannot start the stage of QUEST row %d: the scenario tables hold no such row\n",
                   GetTestStageMission());
      stage_failed = true;
      break;
    }
    if (GetTestStageStatus() == TestStageStatus::kNoTask) {
      std::fprintf(stderr, "quorvale: cannot start the stage of QUEST row %d: no task record is free\n",
                   GetTestStageMission());
      stage_failed = true;
      break;
    }
  }
  // Read while the frame threads still exist; the report further down is printed after the
  // shut-down.
  const long main_frames = static_cast<long>(MainThreadFrames());
  const long disp_frames = static_cast<long>(DispThreadFrames());
  const int stopped = StopApplication();
  const bool recorded = EndInputRecording(&input_recording, frames);
  // A picture that was asked for but not saved fails the run. A negative frame means that its mode
  // never started; otherwise the run was simply too short.
  for (size_t i = 0; i < options.dumps.size(); ++i) {
    if (dumped[i]) continue;
    const auto& d = options.dumps[i];
    const long at = AnchoredFrame(d.frame, d.mode);
    if (at < 0) {
      std::fprintf(stderr, "quorvale: mode %d never started; nothing saved to %s\n", d.mode, d.path.c_str());
    } else {
      std::fprintf(
          stderr,
          "quorvale: frame %ld was not reached (the run ended after %ld frames); nothing saved to %s\n", at,
          frames, d.path.c_str());
    }
    dump_failed = true;
  }
  for (size_t i = 0; i < options.key_injections.size(); ++i) {
    const auto& k = options.key_injections[i];
    // Only keys tied to a mode that never started are reported. A key whose frame lay beyond the
    // end of the run is passed over without a message.
    if (injected[i] || k.mode < 0 || AnchoredFrame(k.frame, k.mode) >= 0) continue;
    std::fprintf(stderr, "quorvale: mode %d never started; a key was not pushed at m%d+%ld\n", k.mode, k.mode,
                 k.frame);
    dump_failed = true;
  }
  if (options.frames >= 0) {
    std::fprintf(stderr, "quorvale: ran %ld frames (MainThread %ld, DispThread %ld), peak resident %ld KiB\n",
                 frames, main_frames, disp_frames, PeakResidentKiB());
  }
  // Follows the shell's convention: SIGINT, number 2, gives 130 and SIGTERM, number 15, gives 143.
  // It takes precedence over the failures collected above.
  if (const int signal_number = qv::platform::StopSignal(); signal_number != 0) {
    std::fprintf(stderr, "quorvale: stopped by %s\n", qv::platform::StopSignalName(signal_number));
    return 128 + signal_number;
  }
  return dump_failed || stage_failed || stopped != 0 || !recorded ? 1 : 0;
}
