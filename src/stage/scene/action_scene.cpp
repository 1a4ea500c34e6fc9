/*
 * Runs one stage as two nested tasks. Enter is the outer one: it sets up, steps Prepare until the
 * shared packages are loaded, starts Main as its child and waits for that child to be gone, then
 * goes round again for a next floor or signals its parent and ends. Main follows the main step
 * word from init through load and build to play, restart or leave. Loading is a counter in
 * World().work[0] that moves on over many updates and waits for the loader between steps. Both
 * tasks share the two static records behind World() and Scene(), which outlive them, so leftovers
 * must be cleared by hand. Release, the end callback of Main, clears one floor; Exit, that of
 * Enter, clears what the floors share.
 */
#include "stage/scene/action_scene.h"

#include <atomic>
#include <cstdio>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "camera/camera_manager.h"
#include "cast/attack/projectile.h"
#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "chara/character/character.h"
#include "chara/data/chara_resources.h"
#include "chara/data/chara_tables.h"
#include "effect/eff3d_ctrl.h"
#include "effect/fx3_ctrl.h"
#include "flow/act_cat.h"
#include "flow/flow_scenes.h"
#include "flow/loader_task.h"
#include "flow/party_assets.h"
#include "game/progress/unlocks.h"
#include "game/scenes/stage_state.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/screen/blur.h"
#include "graphics/screen/screen_filter.h"
#include "graphics/screen/wipe.h"
#include "sound/sound_front.h"
#include "sound/stage_sound.h"
#include "sound/voice/chara_act_voice.h"
#include "sound/voice/voice.h"
#include "sound/voice/voice_sequence.h"
#include "stage/field/touch_poly_store.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/result_screen.h"
#include "stage/party/player_manager.h"
#include "stage/scene/scene_state.h"
#include "stage/scene/stage_world.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"
#include "system/task.h"

// The flows go back on this outcome.
static_assert(kStageLoadFailed == kFlowStageLoadFailed);

namespace {

std::atomic<bool> g_trace{false};
std::atomic<long (*)()> g_frame_source{nullptr};

// The cast lists of the frame order.
constexpr int kCastCapacity = 128;
constexpr int kAttackCapacity = 128;
constexpr int kTouchPolys = 32;
constexpr int kOrdinaryEnemies = 40;
constexpr int kLargeEnemies = 4;
// The back camera's field of view on a stage (40 degrees).
constexpr float kStageBackFov = 0.69813174f;
constexpr int kLoadingScreenMode = 2;
// UpdateVersusCommentary takes GetScaledFrameTime off this on each call without a playing
// sequence, and puts it back to full while one plays.
constexpr float kCommentaryWait = 300.0f;
constexpr int kMemoryPoolStage = 3;
constexpr int kMemoryPoolScene = 2;

StageWorld& World() { return GetStageWorld(); }
SceneState& Scene() { return GetSceneState(); }

void TraceMainStep(int step) {
  if (!g_trace.load()) return;
  // The source is loaded once into a local, so the null test and the call see the same pointer
  // even if another thread replaces it in between.
  long (*source)() = g_frame_source.load();
  std::fprintf(stderr, "quorvale: frame %ld stage main step %d\n", source != nullptr ? source() : 0L, step);
}

// The lead's position on the trace, every 60 frames while the stage plays.
constexpr long kLeadTraceFrames = 60;
void TraceLeadPosition() {
  if (!g_trace.load()) return;
  long (*source)() = g_frame_source.load();
  const long frame = source != nullptr ? source() : 0L;
  CCharacter* lead = PlayerManager::GetLeadCharacterBase();
  // Without a frame source, frame is 0 and 0 % 60 passes, so the position is printed at every call
  // instead of every 60th frame.
  if (lead == nullptr || frame % kLeadTraceFrames != 0) return;
  Float4 at{};
  lead->GetPosition(&at);
  std::fprintf(stderr, "quorvale: frame %ld lead at %.1f %.1f %.1f\n", frame, at.x, at.y, at.z);
}

// The stage's counts of items taken (medals, recovery items, keys), on
// the trace whenever one of them changes while the stage plays.
void TraceItemCounts() {
  // Kept across stages, and not updated while the trace is off. Turning the trace on with counts
  // of 2, 0 and 1 therefore prints one line at the next update, because the stored counts are
  // still 0, 0 and 0.
  static int last[3] = {};
  if (!g_trace.load()) return;
  const CEventCtrl& events = World().events;
  bool changed = false;
  for (int k = 0; k < 3; ++k) {
    if (events.GetItemCount(k) != last[k]) changed = true;
    // Stored for each k even after a change was found: leaving the loop early would keep old
    // counts and print again on the next frame.
    last[k] = events.GetItemCount(k);
  }
  if (!changed) return;
  long (*source)() = g_frame_source.load();
  std::fprintf(stderr, "quorvale: frame %ld items taken %d %d %d\n", source != nullptr ? source() : 0L,
               last[0], last[1], last[2]);
}

// The party's normal-form ids: member 0, and member 1 in a party of two.
void AddPartyPackNames() {
  // A party size of 0 or 1 gives one member, and 3 or more still gives two. When both members have
  // the same normal form, AddPackName keeps it once.
  const int members = GetPartySize() >= 2 ? 2 : 1;
  for (int i = 0; i < members; ++i) ActionScene::AddPackName(ToNormalFormId(GetPartyMemberName(i)));
}

// Fills the kind arrays that RequestEnemyKindResources and Release walk up to kind_count, so it
// must run after the enemy scene is loaded and before the requests. Playable kinds also put their
// normal form on the pack list, which Load turns into effect pack requests one step later.
void ListEnemyKinds() {
  SceneState& s = Scene();
  // The arrays still hold the kinds of an earlier floor; zeroing them makes a slot the list leaves
  // unwritten read as not playable.
  s.kinds.fill(0);
  s.variants.fill(0);
  s.playable.fill(0);
  const int listed = World().enemy_scene.ListEnemyKinds(s.kinds.data(), ActionScene::kEnemyKindCapacity,
                                                        s.variants.data(), 0, s.playable.data());
  // The arrays hold 32 whatever the list answers.
  s.kind_count =
      listed < 0 ? 0 : (listed > ActionScene::kEnemyKindCapacity ? ActionScene::kEnemyKindCapacity : listed);
  for (int i = 0; i < s.kind_count; ++i) {
    if (s.playable[static_cast<size_t>(i)] != 0)
      ActionScene::AddPackName(ToNormalFormId(s.kinds[static_cast<size_t>(i)]));
  }
}

// Binds the files of each listed kind. A playable kind gets fixed costume and hair keys, a weapon
// key by game mode and its voice bank; any other kind gets its listed variant as the costume key.
// Without a store nothing is bound, but the voice banks are still asked for. Load waits for the
// loader in its next step before anything uses these files.
void RequestEnemyKindResources() {
  SceneState& s = Scene();
  CharaResourceStore* store = GetCharaResourceStore();
  for (int i = 0; i < s.kind_count; ++i) {
    const size_t k = static_cast<size_t>(i);
    CharaResourceRequest request{};
    request.charaId = s.kinds[k];
    if (s.playable[k] != 0) {
      request.costumeFileKey = HashName("c0");
      request.weaponFileKey =
          ActionScene::PlayableKindWeaponKey(s.kinds[k], s.game_mode, GetVersusChapterChoice());
      request.hairFileKey = HashName("h0");
      if (store != nullptr) store->BindFiles(request);
      LoadResidentSoundBank(GetLoaderTask(), MapVoiceGroup(s.kinds[k]));
    } else {
      request.costumeFileKey = s.variants[k];
      if (store != nullptr) store->BindFiles(request);
    }
  }
}

// The load steps of a load that failed: the loading screen closes (1),
// then the scene ends (2).
constexpr int32_t kLoadFailedClosing = 20;
constexpr int32_t kLoadFailedClosed = 21;

// A file the stage cannot do without did not load: nothing more is
// loaded, and the loading screen closes as after any load.
void FailLoad() {
  // Sends Load onto its failure path. The caller must return false straight after this: its step
  // variable is a reference to work[0], so a later write to step would overwrite the value set
  // here and the load would go on.
  SceneState& s = Scene();
  std::fprintf(stderr, "quorvale: the stage cannot be played: %s\n", s.faults.GetMessage().c_str());
  DisableFastLoading();
  s.loading_started = 0;
  FinishLoadingScreen();
  World().work[0] = kLoadFailedClosing;
}

// The stage package once the loader is idle; false when the stage cannot
// be played. Its header is read here: a stage whose field is not named
// has none to load.
bool TakeStagePackage() {
  SceneState& s = Scene();
  StageWorld& w = World();
  // A slot fault counts only when a package was really queued. With none queued the slot is not
  // looked at, and the load goes on without a stage package.
  if (s.stage_queued) {
    if (const char* why = GetCatSlotFault(w.scene_cat.GetSlot())) {
      s.faults.Report(StageFile::kStagePackage, w.scene_cat.GetPath(), why);
      return false;
    }
  }
  w.enemies.AllocateMemory(kOrdinaryEnemies, kLargeEnemies);
  // A non-null answer is the reason the header was refused. It is called in either case, but the
  // reason ends the load only for a queued package. Load's later field step relies on the header
  // state read here.
  const char* header = w.scene_cat.ReadSceneSettings();
  if (s.stage_queued && header != nullptr) {
    s.faults.Report(StageFile::kStagePackage, w.scene_cat.GetPath(), header);
    return false;
  }
  return true;
}

// The display's packages, the display's own and the result screen's: each
// whose load left its slot empty is noted.
void NoteDisplayPackageFaults() {
  const struct {
    const char* why;
    const char* table;
    const char* name;
  } packages[] = {
      {ActUiCtrl::GetPackageFault(), ActUiCtrl::kPackageTable, ActUiCtrl::kPackageName},
      {ResultScreen::Get().GetPackageFault(), ResultScreen::kTable, ResultScreen::kPackage},
  };
  // A fault here is only noted: the function returns nothing, and Prepare goes on to set up the
  // display.
  for (const auto& p : packages) {
    if (p.why == nullptr) continue;
    // The path is looked up only for a package with a fault. A name missing from the table gives a
    // null entry, and the fault is then reported without a path.
    const FileNameEntry* entry = FindFilePath(p.table, p.name, nullptr, nullptr, 0);
    Scene().faults.Report(StageFile::kDisplayPackage, entry != nullptr ? entry->path : nullptr, p.why);
  }
}

// The effect packs the loader was given: each that left its slot empty is
// noted.
void NoteEffectPackFaults() {
  CFx3Ctrl* fx = GetFx3Ctrl();
  for (int i = 0; i < CFx3Ctrl::kPackRecords; ++i) {
    const CFx3Ctrl::PackRecord* r = fx->GetPackRecord(i);
    // Records without a key are passed over, since there would be nothing to look the path up by.
    if (r == nullptr || r->state != 2 || r->key == 0) continue;
    const char* why = GetCatSlotFault(fx->GetPackSlot(i));
    if (why == nullptr) continue;
    const FileNameEntry* entry = FileDbFindPath(HashName("EFFECT"), r->key, 0, 0, 0);
    Scene().faults.Report(StageFile::kEffectPack, entry != nullptr ? entry->path : nullptr, why);
  }
}

// The model-effect sets the preparation loaded: each whose file left its
// table empty is noted. Table t is the k-th file of its request, k
// counting the tables before it from the same request.
void NoteModelEffectFaults() {
  CEff3DCtrl_New* sets = GetEff3DCtrl();
  for (int t = 0; t < sets->GetTableCount(); ++t) {
    const int r = sets->GetTableOrigin(t);
    if (r < 0) continue;
    int k = 0;
    // With table origins 0, 0, 1, 0, table 3 comes from request 0 and has two tables of that
    // request before it, so k is 2 and the request's third file is looked up.
    for (int before = 0; before < t; ++before) k += sets->GetTableOrigin(before) == r ? 1 : 0;
    const CEff3DCtrl_New::Request& request = sets->GetRequest(r);
    const FileNameEntry* entry =
        FileDbFindPath(HashName("EFFECT"), request.key, HashName("MODELEFFECT"), request.second_key, k);
    // A file the name table does not know has no path to report, so its empty slot is passed over.
    if (entry == nullptr) continue;
    if (const char* why = GetCatSlotFault(sets->GetTableSlot(t)))
      Scene().faults.Report(StageFile::kModelEffectSet, entry->path, why);
  }
}

// The start point of the events' start number: the origin when the stage
// has no Start event.
void FindStart(Float4* position, Float4* rotation) {
  if (World().events.FindStartTransform(position, rotation)) return;
  *position = {0.0f, 0.0f, 0.0f, 1.0f};
  *rotation = {0.0f, 0.0f, 0.0f, 1.0f};
}

}  // namespace

SceneState& GetSceneState() {
  static SceneState state;
  return state;
}

StageWorld& GetStageWorld() {
  static StageWorld world;
  return world;
}

namespace {
// Both records exist before the program's entry, so that no frame thread
// is the first to build them.
[[maybe_unused]] const SceneState& g_scene_at_start = GetSceneState();
[[maybe_unused]] const StageWorld& g_world_at_start = GetStageWorld();
}  // namespace

// Changes the step word alone. Unlike SetMainStep it leaves the sub-step, the work counters and
// the handlers as they are, so a caller moving to a step that counts in work[0] must clear that
// itself, as Main does before kMainLoad.
void SetMainStepWord(int step) {
  StageWorld& w = World();
  // Between two floors the main task is gone: its next start traces.
  if (w.main_step != step && Scene().running.load()) TraceMainStep(step);
  w.main_step = step;
}

void SetStageTrace(bool on) { g_trace.store(on); }
bool IsStageTraceOn() { return g_trace.load(); }
long StageTraceFrame() {
  long (*source)() = g_frame_source.load();
  return source != nullptr ? source() : 0L;
}
void SetStageTraceFrameSource(long (*frame_number)()) { g_frame_source.store(frame_number); }

// ------------------------------------------------------------- queries

int ActionScene::GetOutcome() { return Scene().outcome; }
// The faults stay until the next Setup clears them, so a flow can still ask after the scene task
// has ended.
const char* ActionScene::GetLoadFault() {
  const SceneState& s = Scene();
  return s.faults.HasFailed() ? s.faults.GetMessage().c_str() : nullptr;
}
void ActionScene::SetOutcome(int outcome) { Scene().outcome = outcome; }
int ActionScene::GetFloor() { return Scene().floor; }
void ActionScene::SetFloor(int floor) { Scene().floor = floor; }
int ActionScene::GetGameMode() { return Scene().game_mode; }

bool ActionScene::IsInStageEnd() { return World().main_step == kMainPlay && World().state == 10; }

bool ActionScene::IsResultShown() { return ActUiCtrl::IsResultShown(); }

bool ActionScene::RequestPartnerComment() {
  const bool blocked = PlayerManager::IsCommentBlocked();
  if (!blocked) PlayerManager::RequestComment(1, 26);
  return blocked;
}

void ActionScene::PlayDefeatLines() {
  PlayStageVoiceLine(1);
  PlayerManager::RequestComment(0, 17);
}

// Main sets the running flag at its first update and Release clears it, so the answer is -1 during
// Prepare and between two tower floors too.
int ActionScene::GetMainStep() { return Scene().running.load() ? static_cast<int>(World().main_step) : -1; }

// Handlers set before this call are lost, and the play step does nothing while update_handler is
// null. Main therefore enters game state 0 after this call and not before it.
void ActionScene::SetMainStep(int step) {
  StageWorld& w = World();
  SetMainStepWord(step);
  w.sub_step = 0;
  for (int32_t& c : w.work) c = 0;
  w.update_handler = nullptr;
  w.late_handler = nullptr;
}

int ActionScene::GetPackNameCount() { return Scene().pack_count; }
uint32_t ActionScene::GetPackName(int i) {
  // An index out of range gives 0, which cannot be mistaken for a listed name because AddPackName
  // refuses 0.
  return i >= 0 && i < Scene().pack_count ? Scene().pack_names[static_cast<size_t>(i)] : 0;
}

bool ActionScene::AddPackName(uint32_t name) {
  SceneState& s = Scene();
  if (name == 0) return false;
  // Duplicates are looked for before the capacity is tested, so repeating a listed name on a full
  // list gives false without the stderr note.
  for (int i = 0; i < s.pack_count; ++i) {
    if (s.pack_names[static_cast<size_t>(i)] == name) return false;
  }
  if (s.pack_count >= kPackNameCapacity) {
    // The number printed is 16: the 15 names this list can hold and the "act" pack, which Load
    // requests on its own.
    std::fprintf(stderr, "quorvale: stage effect pack 0x%08x not loaded: all %d pack records are in use\n",
                 name, kPackNameCapacity + 1);
    return false;
  }
  s.pack_names[static_cast<size_t>(s.pack_count++)] = name;
  return true;
}

int ActionScene::GetEnemyKindCount() { return Scene().kind_count; }

uint32_t ActionScene::PlayableKindWeaponKey(uint32_t kind, int game_mode, int chapter_choice) {
  static const uint32_t kWeaponKeys[3] = {HashName("w0"), HashName("w1"), HashName("w2")};
  // A second form keeps "w0" in versus mode too, whatever the chapter choice.
  if (game_mode != kGameModeVersus || IsSecondFormId(kind)) return kWeaponKeys[0];
  // Choice 1 gives "w1"; -1 or 3 would index outside the array and gives "w0".
  return chapter_choice >= 0 && chapter_choice <= 2 ? kWeaponKeys[chapter_choice] : kWeaponKeys[0];
}
uint32_t ActionScene::GetCurrentSequenceName() { return Scene().sequence_name; }
void ActionScene::SetCurrentSequenceName(uint32_t name) { Scene().sequence_name = name; }

bool ActionSceneIsPauseAllowed() { return ActionScene::IsPauseAllowed(); }

// ------------------------------------------------------------ the task

void ActionScene::Enter(CTask* task) {
  // Prepare builds the stage's menus from the common models the loading
  // screen steps and draws on DispThread, and the post-draw pass draws the
  // fade: under the render lock, as Main.
  RenderLockGuard lock;
  SceneState& s = Scene();
  // The task parameter is the step of the scene task: 0 set-up, 1 prepare, 2 start Main, 3 wait
  // for Main, 4 end. One step is handled per update, and the fade is stepped after each but the
  // last.
  switch (TaskGetParam(task)) {
    case 0:
      Setup(task);
      s.fade.FadeOut(0.0f, 1.0f);
      World().work[0] = 0;
      TaskSetParam(task, 1);
      break;
    case 1:
      if (Prepare()) TaskSetParam(task, 2);
      break;
    case 2:
      // Main runs as a child, so the next step can tell that the floor is over by the child being
      // gone.
      TaskCreateNamed(task, nullptr, &ActionScene::Main, 0, 0, 0, 0);
      TaskSetParam(task, 3);
      break;
    case 3:
      if (TaskGetChild(task) != nullptr) break;
      // By now Release has emptied the floor's lists and cleared the running flag. Only the main
      // step word has to go back to init before step 2 starts a new Main.
      if (s.outcome == kStageTowerGoOn) {
        // The next floor loads and plays in this scene, without Prepare.
        SetMainStepWord(kMainInit);
        s.fade.FadeIn(0.0f, 1.0f);
        TaskSetParam(task, 2);
      } else {
        // Every other outcome ends the scene, a failed load included.
        TaskSetParam(task, 4);
      }
      break;
    case 4:
      TaskSignalParent(task, 1);
      TaskKill(task);
      return;
    default:
      break;
  }
  s.fade.Update(GetFrameTime());
}

void ActionScene::Setup(CTask* task) {
  SceneState& s = Scene();
  StageWorld& w = World();
  s.fade.Reset();
  // Cleared once per scene and not per floor, so faults noted for the shared packages in Prepare
  // are still there when a floor loads.
  s.faults.Clear();
  // The leading :: picks the session's function. Without it the call would find
  // ActionScene::GetGameMode, which returns this same field, and the mode would never be sampled.
  s.game_mode = ::GetGameMode();
  GetFx3Ctrl()->UnloadAll();
  GetBlur()->Init();
  GetWipe()->Reset();

  MemoryMapRelease(kMemoryPoolStage);
  MemoryMapRelease(kMemoryPoolScene);
  GetTouchPolyStore()->Create(kTouchPolys);
  SetMenuStickLock(false);

  ResetActCat();
  ResetState();
  CreateActCatMemory();

  // The camera manager is handed out as a pointer into the static world record. Exit takes it back
  // with a null after releasing the manager.
  SetCameraManager(&w.camera_manager);
  ActUiCtrl::Init();
  ActUiCtrl::SetCameraManager(&w.camera_manager);

  // From here on the end of the scene task runs Exit, also when the task is killed before Main was
  // ever started.
  TaskSetOnEnd(task, &ActionScene::Exit);

  s.floor = GetTowerFloor();
  SetNoExpMirror(IsAcce009Equipped());

  w.capture_bits = 0;
  w.screen_tex.Init();
  // The texture takes the screen size of this moment and serves every floor of the scene; Exit
  // releases it.
  w.screen_tex.Create(GetScreenWidth(), GetScreenHeight(), "m_cScreenTex", true, kTextureFormatA8R8G8B8, 1,
                      0);
  w.screen_tex_ptr = &w.screen_tex;

  SetCrossFadeTexturePhase(1);
  SetDisplayModeChangedCallback(nullptr, nullptr);
}

// Setup calls this once per scene. Init and Restart do not, so a value that must start fresh on
// the next floor or on a retry has to be reset there as well.
void ActionScene::ResetState() {
  StageWorld& w = World();
  w.main_step = 0;
  w.previous_state = 0;
  w.state = 0;
  w.sub_step = 0;
  w.update_handler = nullptr;
  w.late_handler = nullptr;
  for (int32_t& c : w.work) c = 0;
  w.leave_timer = 0.0f;
  w.stage_flags = 0;
  w.event_character = nullptr;
  // The next state and next main step start at -1 because 0 is a real value for both: game state 0
  // is the one entered at play, and kMainInit is 0.
  w.event_next_state = -1;
  w.event_next_main_step = -1;
  w.event_name = 0;
  w.switch_kind = 0;
  w.switch_timer = 0.0f;
  w.second_line = 0;
  w.second_line_pending = 0;
  w.second_line_played = 0;
  w.party_job = -1;
  w.sequence_job = -1;
  w.intro_from_black = 1;
}

// Loads what the floors of one scene share, and returns true when done. Over the calls the counter
// goes 0, 1, 2, 4, 6, 8, 9, 10; a call that finds the loader busy leaves it where it is.
bool ActionScene::Prepare() {
  SceneState& s = Scene();
  int32_t& step = World().work[0];
  switch (step) {
    case 0:
      // Tells Load that the loading screen is already open, so the first floor does not start it a
      // second time.
      s.loading_started = 1;
      StartLoadingScreen(kLoadingScreenMode);
      EnableFastLoading();
      step = 1;
      return false;
    case 1:
      LoadActCat();
      step = 2;
      return false;
    case 2:
    case 3:
      if (step == 2) {
        if (!IsLoaderIdle()) return false;
        BuildShadowTexture();
      }
      ActUiCtrl::Load();
      step = 4;
      return false;
    case 4:
    case 5:
      if (step == 4) {
        if (!IsLoaderIdle()) return false;
        NoteDisplayPackageFaults();
        ActUiCtrl::Setup();
      }
      LoadResidentSoundBank(GetLoaderTask(), HashName(GetActSeBankName()));
      step = 6;
      return false;
    case 6:
      if (!IsLoaderIdle()) return false;
      FindActionSoundBank();
      // The list must start empty here, because the loop below requests a model-effect set for
      // each name on it.
      s.pack_count = 0;
      s.kind_count = 0;
      GetEff3DCtrl()->Create();
      // Only the party's names are listed at this point. Playable enemy kinds join the list later,
      // in Load, and so get an effect pack but no model-effect set from here.
      AddPartyPackNames();
      for (int i = 0; i < s.pack_count; ++i) {
        GetEff3DCtrl()->RequestSet(s.pack_names[static_cast<size_t>(i)],
                                   s.pack_names[static_cast<size_t>(i)]);
      }
      step = 8;
      return false;
    case 8:
      GetEff3DCtrl()->RequestLoad(GetLoaderTask());
      step = 9;
      return false;
    case 9:
      if (!IsLoaderIdle()) return false;
      NoteModelEffectFaults();
      GetEff3DCtrl()->BuildTables();
      step = 10;
      return false;
    default:
      // Step 10 has no case of its own and lands here, which lets Enter move on.
      return true;
  }
}

void ActionScene::Main(CTask* task) {
  // The stage's update holds the render lock: the draw callbacks and the
  // loading screen on DispThread read the characters, enemies, gauges,
  // messages and shared models this update writes, and must never see them
  // half-written. The world's job runs on the job pool meanwhile and takes
  // no render lock.
  RenderLockGuard lock;
  StageWorld& w = World();
  // The exchange gives false only at the first update of each floor, since Release clears the
  // flag. That update traces the step SetMainStepWord kept silent about.
  if (!Scene().running.exchange(true)) TraceMainStep(w.main_step);
  switch (w.main_step) {
    case kMainInit:
      Init(task);
      // Load counts in the same word as Prepare, which left it at 10. Without this reset the first
      // floor would enter Load at its field package step and skip the stage package.
      w.work[0] = 0;
      w.leave_timer = 0.0f;
      SetMainStepWord(kMainLoad);
      break;
    case kMainLoad:
      if (!Load()) {
        // False means either still loading or failed; only the closed value tells that the load
        // failed and the loading screen has finished.
        if (w.work[0] != kLoadFailedClosed) break;
        // A failed load: the flow reads the outcome and the fault.
        Scene().outcome = kStageLoadFailed;
        TaskSignalParent(task, 1);
        TaskKill(task);
        break;
      }
      // Build takes the draw callbacks off, and they are set again only after it has returned, so
      // no draw callback of this task sees a stage that is half built.
      Build(task);
      TaskSetLockedUpdate(task, &ActionScene::LateUpdate);
      SetDrawCallbacks(task);
      ActUiCtrl::Start();
      SetMainStep(kMainPlay);
      SetGameState(0);
      break;
    case kMainPlay:
      // Without a handler the whole frame is left out: the jobs, the sound requests and both
      // traces.
      if (w.update_handler == nullptr) break;
      StartJobs();
      FinishJobs();
      w.update_handler(task);
      UpdateSoundRequests();
      TraceLeadPosition();
      TraceItemCounts();
      break;
    case kMainRestart:
      // Restart needs two calls or more, and the step stays here until it returns true.
      if (!Restart(task)) break;
      SetMainStep(kMainPlay);
      SetGameState(0);
      break;
    case kMainLeave:
      FinishJobs();
      w.leave_timer = 0.0f;
      SetMainStep(kMainLeaving);
      // The draw callbacks go first, while the stage still exists; the task itself ends only after
      // the wait of the next step.
      TaskSetPreDraw(task, nullptr);
      TaskSetPostDraw(task, nullptr);
      TaskSetDraw(task, nullptr);
      break;
    case kMainLeaving:
      w.leave_timer += GetScaledFrameTime60();
      // At a target rate of 60 the limit is 90, and the timer must pass it, not just reach it.
      if (w.leave_timer > 1.5f * GetTargetFrameRateF()) {
        TaskSignalParent(task, 1);
        TaskKill(task);
      }
      break;
    default:
      break;
  }
  // Reached in every main step, so the party's voices are also stepped during loading, restart and
  // leaving.
  UpdatePartyActVoices();
}

void ActionScene::Init(CTask* task) {
  StageWorld& w = World();
  ResetCharaActVoices();
  GetFx3Ctrl()->UnloadAll();

  w.camera_manager.Create();
  PlayerManager::Reset();
  PlayerManager::SetCameraManager(&w.camera_manager);
  w.enemies.Reset();

  w.field.Init();
  w.field_objects.Init();
  w.items.Init();
  w.events.Init();
  w.events.SetCameraManager(&w.camera_manager);
  w.sequence.Init();
  w.scene_cat.Init();
  w.enemy_scene.Clear();

  GetBlur()->Stop();
  GetWipe()->Reset();

  CCastCtrl* list0 = GetCastList(0);
  list0->CreateWithAttackList(kCastCapacity, kAttackCapacity);
  // Both cast lists take the camera that is current now, so the camera manager must have been
  // created before this.
  list0->SetCamera(w.camera_manager.GetCurrentCamera());
  CCastCtrl* list1 = GetCastList(1);
  list1->Create(kCastCapacity, nullptr, 0);
  list1->SetCamera(w.camera_manager.GetCurrentCamera());

  DisableScreenFilter();
  ResetStageSounds();
  SceneState& s = Scene();
  s.commentary_enabled = s.commentary_holding = s.commentary_paused = s.commentary_first_played = 0;
  ResetProjectilePool();
  ClearCastSlowMotion();
  ResetGameSpeed();
  ResetStageState();

  s.sequence_name = 0;
  // From here on the end of the main task runs Release, so a load that fails or is cut short still
  // gives back what it had taken.
  TaskSetOnEnd(task, &ActionScene::Release);
}

// Loads one floor and returns true once the loading screen has closed. The counter goes 0, 1, 2,
// 5, then 7 or 8, then 9, 11 and 13. Steps that need files wait for the loader first; a missing
// stage or field package jumps to kLoadFailedClosing instead.
bool ActionScene::Load() {
  SceneState& s = Scene();
  StageWorld& w = World();
  int32_t& step = w.work[0];
  switch (step) {
    case 0:
      // On the first floor Prepare has opened the screen. On a later floor the flag is 0, because
      // the previous load cleared it, and the screen is opened here.
      if (s.loading_started == 0) StartLoadingScreen(kLoadingScreenMode);
      // On the first floor these names are already listed and AddPackName drops them. On later
      // floors Release has emptied the list, and this fills it again.
      AddPartyPackNames();
      EnableFastLoading();
      step = 1;
      return false;
    case 1:
      s.stage_queued = s.game_mode == kGameModeVersus
                           ? w.scene_cat.LoadSceneCatByName()
                           : w.scene_cat.LoadSceneCatByIndex(GetCurrentMissionId());
      step = 2;
      return false;
    case 2:
      if (!IsLoaderIdle()) return false;
      if (!TakeStagePackage()) {
        FailLoad();
        return false;
      }
      // 3
      w.enemy_scene.Load(w.scene_cat.GetEnemyData(), w.scene_cat.GetEnemyDataSize());
      // 4
      LoadPartyAssets(GetLoaderTask());
      // Reads the enemy scene loaded just above, and must come before the requests, which go
      // through the kinds it lists.
      ListEnemyKinds();
      w.enemies.SetBossCount(w.enemy_scene.CountBossEnemies());
      RequestEnemyKindResources();
      step = 5;
      return false;
    case 5: {
      if (!IsLoaderIdle()) return false;
      ReleaseCharaResources();
      PlayerManager::Load(GetLoaderTask());
      // 6
      CFx3Ctrl* fx = GetFx3Ctrl();
      const uint32_t act = HashName("act");
      fx->RequestPack(act, act);
      for (int i = 0; i < s.pack_count; ++i) {
        fx->RequestPack(s.pack_names[static_cast<size_t>(i)], s.pack_names[static_cast<size_t>(i)]);
      }
      // Step 7 waits for the loader before going on, while step 8 goes on at once.
      step = fx->LoadRequestedPacks(GetLoaderTask()) ? 7 : 8;
      return false;
    }
    case 7:
    case 8:
      if (step == 7 && !IsLoaderIdle()) return false;
      NoteEffectPackFaults();
      // Hash and number come from the header state, so this cannot run before TakeStagePackage has
      // read the header.
      w.field.LoadPackage(GetStageHeaderState().fieldHash,
                          static_cast<int>(GetStageHeaderState().fieldNumber));
      step = 9;
      return false;
    case 9:
    case 10:
      if (step == 9 && !IsLoaderIdle()) return false;
      // A null path means there is no field package to check, and the load goes on. With a path,
      // an empty slot ends the load, while display, effect and item package faults are only noted.
      if (const char* path = w.field.GetPackagePath()) {
        if (const char* why = GetCatSlotFault(w.field.GetFieldChunk())) {
          s.faults.Report(StageFile::kFieldPackage, path, why);
          FailLoad();
          return false;
        }
      }
      w.items.LoadCommon(GetLoaderTask());
      step = 11;
      return false;
    case 11:
      if (!IsLoaderIdle()) return false;
      if (const FileNameEntry* entry = FindFilePath("ITEM", "ITEM_COMMON", nullptr, nullptr, 0)) {
        if (const char* why = GetCatSlotFault(w.items.GetPackage()))
          s.faults.Report(StageFile::kItemPackage, entry->path, why);
      }
      w.items.BuildCommon();
      // 12
      DisableFastLoading();
      s.fade.FadeOut(0.0f, 1.0f);
      w.camera_manager.GetBackCamera()->SetFov(kStageBackFov);
      // Cleared so that the Load of a next tower floor opens the loading screen again.
      s.loading_started = 0;
      FinishLoadingScreen();
      // Step 13 has no case: the default below answers false until the screen has finished
      // closing, and Build waits for that.
      step = 13;
      return false;
    case kLoadFailedClosing:
      if (IsLoadingScreenFinished()) step = kLoadFailedClosed;
      return false;
    case kLoadFailedClosed:
      // Stays false for good, so Main never builds a stage from a failed load.
      return false;
    default:
      return IsLoadingScreenFinished();
  }
}

void ActionScene::Build(CTask* task) {
  StageWorld& w = World();
  PrepareResidentSoundBanks();
  LoadCommonAttackData();
  ClearDrawCallbacks(task);

  // The field is built first: the screen filter and the field map read its chunk below, and the
  // enemies, events, items, projectiles and camera are handed a pointer to it.
  w.field.Build(w.scene_cat.GetFieldData(), w.scene_cat.GetFieldDataSize());
  w.field.LinkObjects(&w.field_objects);
  LoadScreenFilter(w.field.GetFieldChunk());
  ActUiCtrl::BindFieldMap(w.field.GetFieldChunk());

  PlayerManager::Setup();

  w.enemies.SetStageParams(EnemyStageParams{&w.camera_manager, 1, 0});
  w.enemies.SetStageValue(&w.field);
  w.enemies.SetItemCtrl(&w.items);

  GetFx3Ctrl()->ReloadPacks();

  EventStageRecord record;
  record.resources = GetCharaResourceStore();
  record.enemies = &w.enemies;
  record.enemy_scene = &w.enemy_scene;
  record.scene_data = w.scene_cat.GetEventData();
  record.scene_data_size = w.scene_cat.GetEventDataSize();
  record.field = &w.field;
  record.objects = &w.field_objects;
  record.items = &w.items;
  w.events.LoadStage(record, -1);
  w.events.Start();

  w.field_objects.Build(FieldObjectBuildRecord{w.scene_cat.GetObjectData(), w.scene_cat.GetObjectDataSize(),
                                               &w.camera_manager, &w.items, &w.field});
  w.items.Build(ItemBuildRecord{&w.field, &w.events, nullptr});

  Float4 position;
  Float4 rotation;
  // The start point is an event, so it can be found only after the events have loaded the stage.
  FindStart(&position, &rotation);
  PlayerManager::SetField(&w.field);
  PlayerManager::PlaceAtStart(position, rotation);

  CreateProjectilePool();
  SetProjectilesField(&w.field);
  SetProjectilesCameraManager(&w.camera_manager);

  w.camera_manager.SetField(&w.field);
  // As in Restart, the camera is reset only after the party has been placed at its start point.
  w.camera_manager.Reset();
}

// Works in two phases. The first waits for the fade and then stops effects, music and voices; the
// next call rewinds the stage without loading anything and returns true. It needs work[0] at 0 on
// entry, which SetMainStep gives and SetMainStepWord does not.
bool ActionScene::Restart(CTask* task) {
  StageWorld& w = World();
  if (w.work[0] == 0) {
    if (!Scene().fade.IsIdle()) return false;
    w.camera_manager.ChooseMode(true);
    SetMenuStickLock(false);
    GetFx3Ctrl()->StopAll(true);
    GetEff3DCtrl()->RemoveAll();
    SetStageTimeScale(1.0f);
    SetSoundPause(false);
    FadeOutStageMusic();
    StopPartyActVoices();
    w.work[0] = 1;
    return false;
  }
  w.enemies.ResetCounts();
  w.enemy_scene.RewindAll();
  w.field.ResetVanish();
  w.field_objects.Restart();
  w.items.ClearAll();
  w.events.Restart();
  w.events.ClearFlag(kEventFlagPlay);
  w.sequence.Reset();
  ActUiCtrl::ClearDamageNumbers();
  ClearStageCounters();
  Float4 position;
  Float4 rotation;
  // Looked up again after the events have restarted, because the point depends on their start
  // number.
  FindStart(&position, &rotation);
  // State 1 holds only through the world update below: Main enters state 0 as soon as this returns
  // true.
  SetGameState(1);
  ClearStageFlag(kStageFlagPaused);
  PlayerManager::RestartAt(position, rotation);
  PlayerManager::SetPadBrainMode(7);
  w.camera_manager.SetSubTarget(nullptr);
  w.camera_manager.ChooseMode(true);
  w.camera_manager.Reset();
  SetMenuStickLock(false);
  SetDrawCallbacks(task);
  UpdateWorld();
  ActUiCtrl::Restart();
  return true;
}

// Runs at the end of every floor. It leaves what Setup and Prepare made, such as the screen
// texture and the model-effect tables, for the next floor or for Exit.
void ActionScene::Release(CTask*) {
  SceneState& s = Scene();
  StageWorld& w = World();
  // The enemies' models belong to their characters' files: the enemies go
  // before the files are unloaded.
  w.enemies.Release();
  CharaResourceStore* store = GetCharaResourceStore();
  for (int i = 0; i < s.kind_count; ++i) {
    if (store != nullptr) store->UnloadCharacter(s.kinds[static_cast<size_t>(i)]);
  }
  // With the count at 0, a second pass would unload nothing, and no kind of this floor carries
  // over to the next.
  s.kind_count = 0;
  ResetEnemyActVoices();

  // Only listed names are unloaded here; "act" is not on the list and is left to Exit or to the
  // next Init.
  for (int i = 0; i < s.pack_count; ++i) {
    GetFx3Ctrl()->UnloadPack(s.pack_names[static_cast<size_t>(i)], s.pack_names[static_cast<size_t>(i)]);
  }
  s.pack_count = 0;

  PlayerManager::Release();
  // The objects' models come from the packages the field releases.
  w.field_objects.Release();
  w.field.Release();
  w.items.Release();
  w.events.Release();
  w.sequence.Release();
  w.scene_cat.Release();
  w.enemy_scene.Release();

  GetCastList(0)->Release();
  GetCastList(1)->Release();
  ReleaseProjectilePool();
  ClearCastSlowMotion();
  CancelSlowMotion();
  // Only the stage pool is given back per floor. The scene pool lasts until Exit.
  MemoryMapRelease(kMemoryPoolStage);
  // Cleared last: GetMainStep answers -1 from here, and the next Main traces its first step.
  s.running.store(false);
}

void ActionScene::Exit(CTask* task) {
  // The main task releases the stage first.
  TaskKillChildren(task);
  SceneState& s = Scene();
  StageWorld& w = World();
  s.fade.Disable();
  // A scene ended in the middle of a load has not reached the DisableFastLoading call, so fast
  // loading may still be on.
  SetFastLoading(false);

  ReleaseActCat();
  w.screen_tex.Release();
  // The record outlives the texture, so the pointer is cleared with it.
  w.screen_tex_ptr = nullptr;
  GetBlur()->Release();
  ResetStageSounds();
  GetWipe()->Reset();
  w.camera_manager.Release();
  SetCameraManager(nullptr);
  ActUiCtrl::Release();
  if (CharaResourceStore* store = GetCharaResourceStore()) store->UnloadAll();

  const uint32_t act = HashName("act");
  GetFx3Ctrl()->UnloadPack(act, act);
  GetEff3DCtrl()->Release();
  GetFx3Ctrl()->UnloadAll();
  GetTouchPolyStore()->Release();
  DisableScreenFilter();

  // The world record is static and stays after the task, so the step words and handlers are put
  // back by hand.
  w.main_step = 0;
  w.state = 0;
  w.sub_step = 0;
  w.update_handler = nullptr;
  w.late_handler = nullptr;

  StopSoundBanks(true, true);
  SetStageEndVoiceMute(false);
  UnloadResidentSoundBanks();
  MemoryMapRelease(kMemoryPoolScene);
  SetCrossFadeTexturePhase(0);
  SetDisplayModeChangedCallback(nullptr, nullptr);
}

// Turning it on starts a full wait; turning it off leaves the countdown and the first-played flag
// alone, so turning it on again does not replay the opening sequence.
void ActionScene::EnableVersusCommentary(bool on) {
  SceneState& s = Scene();
  s.commentary_enabled = on ? 1 : 0;
  if (on) s.commentary_countdown = kCommentaryWait;
}

void ActionScene::PauseVersusCommentary(bool paused) { Scene().commentary_paused = paused ? 1 : 0; }

// Starts the opening sequence at the first call that finds none playing, then a further one after
// each full wait of silence. While off or paused it does nothing: neither the sequence nor the
// countdown moves.
void ActionScene::UpdateVersusCommentary() {
  SceneState& s = Scene();
  if (s.commentary_enabled == 0 || s.commentary_paused != 0) return;
  UpdateVoiceSequence();
  if (IsVoiceSequencePlaying()) {
    // Refilled on every call while a sequence plays, so the wait is measured from the end of the
    // sequence and not from its start.
    s.commentary_countdown = kCommentaryWait;
    return;
  }
  if (s.commentary_first_played == 0) {
    StartSequenceFrom6();
    s.commentary_first_played = 1;
    s.commentary_holding = 1;
    return;
  }
  if (s.commentary_holding == 0) return;
  s.commentary_countdown -= GetScaledFrameTime();
  // The countdown must go below 0. With a frame time of 1.0 it reaches 0 after 300 calls, and the
  // 301st starts the next sequence.
  if (s.commentary_countdown < 0.0f) {
    StartSequenceFrom18Or12();
    s.commentary_countdown = kCommentaryWait;
  }
}
