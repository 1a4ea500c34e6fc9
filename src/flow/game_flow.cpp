/*
 * Runs the game as a task tree: the root's first update starts the game systems and four tasks
 * under it, and the mode task among them keeps one mode running at a time. A mode gives way when
 * it leaves a nonzero signal in the mode task or when RequestMode fills the shared request. Either
 * way ModeTaskStep kills the old children, starts the next mode with the request's words and puts
 * the request back to -1. The quit flag ends the root, whose end callback stops the mode's scenes
 * before it releases the systems.
 */
#include "flow/game_flow.h"

#include <iterator>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "cast/game_speed.h"
#include "chara/data/chara_resources.h"
#include "flow/boot.h"
#include "flow/flow_scenes.h"
#include "flow/loader_task.h"
#include "flow/story_mode.h"
#include "flow/system_task.h"
#include "flow/tower_mode.h"
#include "flow/versus_mode.h"
#include "game/game_state.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_system.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/screen/screen_fade.h"
#include "graphics/screen/screen_filter.h"
#include "graphics/texture/texture.h"
#include "input/input_pad.h"
#include "sound/sound_front.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/random.h"
#include "system/system_settings.h"
#include "system/task.h"
#include "ui/common_ui.h"
#include "ui/windows/common_windows.h"
#include "ui/windows/tutorial_manager.h"

namespace {

struct FlowState {
  int current_mode = 0;
  ModeRequest request{};
  bool cross_fade_created = false;
};

FlowState g_flow;
CTexture g_cross_fade_texture;
CTask* g_root_task = nullptr;
CTask* g_mode_task = nullptr;
// Never null: SetModeStarter puts StartGameMode back when given null, so ModeTaskStep calls it
// without a test.
ModeStarter g_mode_starter = &StartGameMode;
void (*g_mode_observer)(int) = nullptr;
void (*g_systems_observer)(const char*) = nullptr;
bool g_skip_logo = false;

constexpr int kShaderSprite = 0;
constexpr int kShaderOpaqueCopy = 3;
constexpr int kZFuncLessEqual = 3;
constexpr int kAddressClamp = 2;
constexpr int kFilterPoint = 0;

struct SystemStep {
  const char* name;
  void (*run)();
};

void RunSteps(const SystemStep* steps, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (g_systems_observer != nullptr) g_systems_observer(steps[i].name);
    steps[i].run();
  }
}

void CreateCrossFadeTexture() {
  g_cross_fade_texture.Release();
  if (g_cross_fade_texture.Create(GetScreenWidth(), GetScreenHeight(), "CrossFadeTex", true,
                                  kTextureFormatA8R8G8B8, 1, 0) < 0) {
    return;
  }
  // The texture has the screen's size: point filtering keeps the copy sharp, and clamping stops
  // the far edge from bleeding in at the borders.
  g_cross_fade_texture.SetAddressU(0, kAddressClamp);
  g_cross_fade_texture.SetAddressV(0, kAddressClamp);
  g_cross_fade_texture.SetMinFilter(0, kFilterPoint);
  g_cross_fade_texture.SetMagFilter(0, kFilterPoint);
  g_flow.cross_fade_created = true;
}

// Run from top to bottom. The effect entry looks up GetFlowTasks() when it runs, so SetFlowTasks
// must be called before the root's first update for its init_effects to be used.
const SystemStep kInitSteps[] = {
    {"MemoryMapRelease", [] { MemoryMapRelease(0); }},
    {"CGameMem::Init", [] { GetGameMem()->Init(); }},
    {"CreateBootstrapMemory", &CreateBootstrapMemory},
    {"CFx3Ctrl::Init", [] { GetFlowTasks().init_effects(); }},
    {"FileDbInit", &FileDbInit},
    {"InitTextTables", &InitTextTables},
    {"CCommonUi::Init", [] { GetCommonUi()->Init(); }},
    {"InitBootCatAsset", &InitBootCatAsset},
    {"InitSoundSystem", &InitSoundSystem},
    {"InitScreenFade", [] { InitScreenFade(); }},
    {"ClearScreenFilter", &ClearScreenFilter},
    {"InitCharaResourceStore", &InitCharaResourceStore},
    {"ResetSystemData", &ResetSystemData},
    {"CreateCrossFadeTexture", &CreateCrossFadeTexture},
    {"SetPacingMode", [] { SetPacingMode(0); }},
};

// Not the start list reversed: the order is its own. The effects go before the text tables and the
// common UI, and the file database stays until all but the last step have run.
const SystemStep kReleaseSteps[] = {
    {"ReleaseCrossFadeTex", [] { g_cross_fade_texture.Release(); }},
    {"ReleaseScenarioData", &ReleaseScenarioData},
    {"InitSaveSystem", &InitSaveSystem},
    {"DestroyCharaResourceStore", &DestroyCharaResourceStore},
    {"ReleaseEffects", [] { GetFlowTasks().release_effects(); }},
    {"ReleaseTextTables", &ReleaseTextTables},
    // The tutorial's picture panel holds models of the common package:
    // before it goes, whether or not a tutorial is still open.
    {"ReleaseTutorialPictureUi", &ReleaseTutorialPictureUi},
    {"CCommonUi::Release", [] { GetCommonUi()->Release(); }},
    {"ReleaseBootCatAsset", &ReleaseBootCatAsset},
    {"ReleaseCrossFadeTexture", &ReleaseCrossFadeTexture},
    {"TermSoundSystem", &TermSoundSystem},
    {"ClearScreenFilter", &ClearScreenFilter},
    {"FileDbTerm", &FileDbTerm},
    {"ReleaseBootstrapCat", &ReleaseBootstrapCat},
};

// The mode after the running one, from its signal; 0 for none.
int NextMode(int current, uint32_t signal) {
  // Only the title's signal has a meaning beyond nonzero: it is the next mode's number, so 3
  // starts versus and 5 the story. For the others any nonzero value just says the mode has ended.
  switch (current) {
    case kModeBoot:
      return g_skip_logo ? kModeTitle : kModeLogo;
    case kModeTitle:
      return static_cast<int>(signal);
    case kModeVersus:
    case kModeTower:
    case kModeStory:
    case kModeOpeningMovie:
      return kModeTitle;
    case kModeLogo:
      return IsFlagSet("OpeningMovie") ? kModeOpeningMovie : kModeTitle;
    default:
      // The ending movie comes here too: its signal has been cleared by then, and the mode task
      // waits for a RequestMode.
      return 0;
  }
}

void ModeTaskCallback(CTask* task) { ModeTaskStep(task); }
// The dialog task does its work in the second update pass only.
void DialogTaskIdle(CTask*) {}

}  // namespace

// ---------------------------------------------------------------- requests

void ResetModeRequest() {
  g_flow.current_mode = 0;
  g_flow.request = ModeRequest{};
}

// Leaves the words alone, so they may be set before or after the mode, as long as it is before the
// mode task's next step, which hands them over and clears them.
void RequestMode(int mode) { g_flow.request.mode = mode; }

void SetModeRequestWord(int value, int index) {
  if (index < 0 || index >= kModeRequestWords) return;
  g_flow.request.words[index] = value;
}

// Only -1 means none. The 0 left by ResetModeRequest counts as a request, and ModeTaskStep would
// turn it into the logo unless RootTaskStep's request for the boot replaces it first.
bool IsModeRequested() { return g_flow.request.mode != -1; }
const ModeRequest& GetModeRequest() { return g_flow.request; }
int GetCurrentMode() { return g_flow.current_mode; }

// ------------------------------------------------------------------- root

void StartRootTask() {
  // Every object runs at full speed from the start.
  ClearCastSlowMotion();
  ResetGameSpeed();
  SeedRandom();
  ResetBootstrapCat();
  ResetBootState();
  CacheCharaKeyHashes();
  ResetLoader();
  ResetMenuInput();
  g_root_task = TaskCreateRoot(&RootTaskStep);
  g_mode_task = nullptr;
}

CTask* GetRootTask() { return g_root_task; }
CTask* GetModeTask() { return g_mode_task; }

void RootTaskStep(CTask* task) {
  if (TaskGetParam(task) == 0) {
    StartRootChildren(task);
    RequestMode(kModeBoot);
    TaskSetParam(task, 1);
    return;
  }
  // From the second frame on, when the end callback is in place.
  if (IsQuitRequested()) TaskKill(task);
}

void StartRootChildren(CTask* root) {
  InitGameSystems();
  // Set only after the systems have started, so that the release cannot run before the start has
  // finished.
  TaskSetOnEnd(root, &RootTaskOnEnd);
  g_mode_task = TaskCreate(root, nullptr, &ModeTaskCallback);
  StartLoaderTask(root);
  StartSystemTask(root);
  if (CTask* dialog = TaskCreate(root, &SystemDialogTaskStep, &DialogTaskIdle)) TaskSetPriority(dialog, 0);
}

void RootTaskOnEnd(CTask* task) {
  // The running mode's scenes end first: their end callbacks release
  // widgets bound to the resident packages the systems' release frees.
  if (task == g_root_task && g_mode_task != nullptr) TaskKillChildren(g_mode_task);
  ReleaseGameSystems();
  TaskClearSignal(task);
  if (task == g_root_task) {
    g_root_task = nullptr;
    g_mode_task = nullptr;
  }
}

// ------------------------------------------------------------------- modes

CTask* StartGameMode(CTask* mode_task, int mode, const int32_t words[kModeRequestWords]) {
  TaskCallback step = nullptr;
  switch (mode) {
    case kModeBoot:
      step = &BootStep;
      break;
    case kModeTitle:
      step = GetFlowTasks().title_scene;
      break;
    case kModeVersus:
      step = &VersusModeStep;
      break;
    case kModeTower:
      step = &TowerModeStep;
      break;
    case kModeStory:
      step = &StoryModeStep;
      break;
    case kModeLogo:
      step = GetFlowTasks().logo_scene;
      break;
    case kModeOpeningMovie:
    case kModeEndingMovie:
      return StartFlowMovie(mode_task, mode == kModeOpeningMovie ? "OPENING" : "ENDING",
                            mode == kModeOpeningMovie ? "OPENING" : "STAFFROLL");
    default:
      return nullptr;
  }
  return TaskCreateWithData(mode_task, step, nullptr, words);
}

void ModeTaskStep(CTask* task) {
  if (!IsModeRequested()) {
    const uint32_t signal = TaskGetSignal(task);
    if (signal == 0) return;
    // Cleared before the next mode starts, or the old signal would be read as the new mode's end.
    TaskClearSignal(task);
    const int next = NextMode(g_flow.current_mode, signal);
    if (next == 0) return;
    RequestMode(next);
  }
  // Also done for a number outside the range, so no mode runs until the next step starts the logo.
  TaskKillChildren(task);
  const int mode = g_flow.request.mode;
  if (mode < kModeBoot || mode > kModeLogo) {
    RequestMode(kModeLogo);
    return;
  }
  if (g_mode_observer != nullptr) g_mode_observer(mode);
  g_mode_starter(task, mode, g_flow.request.words);
  g_flow.current_mode = mode;
  // The starter has had the words by now, so they can be cleared; a request made from inside the
  // starter is lost here. ModeRequest{} leaves mode 0, which counts as a request, so -1 must
  // follow.
  g_flow.request = ModeRequest{};
  g_flow.request.mode = -1;
}

void SystemDialogTaskStep(CTask*) {
  CCommonWinTypeC* frame = GetYesNoFrame();
  // Read before Move and Update, which may close the window: the press that closed it is then
  // still hidden from the other tasks by the ClearMenuInput below.
  const bool open = frame->IsOpen();
  if (open) {
    // The frame reads this frame's pads through the menu input, taken
    // afresh: the system task's last one is a frame old, or empty while
    // the pads were blocked.
    SetInputBlocked(0);
    UpdateMenuInput();
  }
  frame->Move();
  frame->Update(0.5f);
  if (frame->IsClosed()) {
    // Read on each frame the window is closed, not just once, so a yes asks for the close again
    // until the answer changes.
    if (frame->GetAnswer() == 1) SetCloseRequested();
  } else {
    // No other task sees pad input this frame.
    SetInputBlocked(1);
  }
  // What the frame read was its own: the other tasks see no menu input
  // this frame, as when the system task took it with the pads blocked.
  if (open) ClearMenuInput();
}

// ----------------------------------------------------------- game systems

void InitGameSystems() { RunSteps(kInitSteps, std::size(kInitSteps)); }
void ReleaseGameSystems() { RunSteps(kReleaseSteps, std::size(kReleaseSteps)); }

// ------------------------------------------------------ flow's screen copy

void DrawCrossFadeTexture() {
  if (!g_flow.cross_fade_created || g_cross_fade_texture.GetCount() <= 0) return;
  g_cross_fade_texture.CaptureScreen(0, 0, 0, 0, 0);
  SetShaderKind(kShaderSprite);
  SetZFunc(kZFuncAlways);
  SetZWrite(false);
  SetBlendMode(kSpriteCrossFade);
  BindTexture(&g_cross_fade_texture, 0, 0);
  const SpriteParams whole = {0, 0, 1.0f, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  DrawSpriteEx(&whole, 0.0f);
  // Puts back the shader kind, depth test and depth writes; the blend mode and the bound texture
  // are not put back here, so later draws must set their own.
  SetShaderKind(kShaderOpaqueCopy);
  SetZFunc(kZFuncLessEqual);
  SetZWrite(true);
}

// ---------------------------------------------------------- window's size

int ClampScreenSize(bool settings_read) {
  int width = kResolutionTable[kDefaultResolutionRow].width;
  int height = kResolutionTable[kDefaultResolutionRow].height;
  int mode = 0;
  if (settings_read) {
    const ResolutionRow& row = kResolutionTable[GetResolutionIndex()];
    width = row.width;
    height = row.height;
    mode = GetDisplayMode();
    SetStartupScreenMode(mode);
    SetCurrentDisplayMode(mode);
  }
  // Each side is clamped by itself, so the shape can change: 2560 by 1080 becomes 1920 by 1080,
  // and 800 by 300 becomes 800 by 360.
  if (width < 640) width = 640;
  if (width > 1920) width = 1920;
  if (height < 360) height = 360;
  if (height > 1080) height = 1080;
  // These sizes replace the clamped one and are not clamped themselves, so a 2560 by 1440 desktop
  // gives a borderless window of that size.
  if (settings_read && mode == kDisplayFullScreen) {
    width = GetAdapterModeWidth();
    height = GetAdapterModeHeight();
  } else if (settings_read && mode == kDisplayBorderless) {
    QueryPrimaryScreenSize(&width, &height);
  }
  SetWindowClientSize(width, height);
  return 0;
}

// ------------------------------------------------------------- test seams

void SetModeStarter(ModeStarter starter) { g_mode_starter = starter != nullptr ? starter : &StartGameMode; }
void SetSkipLogo(bool skip) { g_skip_logo = skip; }
void SetModeStartObserver(void (*observer)(int mode)) { g_mode_observer = observer; }
void SetGameSystemsObserver(void (*observer)(const char* step)) { g_systems_observer = observer; }
