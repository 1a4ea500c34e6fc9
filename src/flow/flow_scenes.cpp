#include "flow/flow_scenes.h"

#include <cstdio>
#include <string>

#include "assets/text_table.h"
#include "game/flow_menus.h"
#include "game/message_win_hooks.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"

namespace {

// ---------------------------------------------------------- stand-ins
// What the flows meet when nothing above them is registered: every task
// ends at once, every menu closes as if the player left.

void EndAtOnce(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}

// The signal's value carries the map's result, so it differs from the plain 1 of EndAtOnce.
void WorldMapToTitle(CTask* task) {
  TaskSignalParent(task, static_cast<uint32_t>(kWorldMapToTitle));
  TaskKill(task);
}

void Stay(CTask*) {}
void Nothing() {}

// Makes a real child task rather than returning null, so the caller gets its signal just as from a
// movie that has finished.
CTask* MovieEndsAtOnce(CTask* parent, const char*, const char*) {
  return TaskCreate(parent, nullptr, &EndAtOnce);
}

int StageCleared() { return 1; }
const char* NoLoadFault() { return nullptr; }
int StageOnTowerFloor() { return GetTowerFloor(); }

// Closed from the start with "leave" as its result, so a flow that waits for the menu to close
// goes on at once.
class LeavingTowerMenu final : public FlowTowerMenu {
 public:
  void Init() override {}
  void Release() override {}
  void Load() override {}
  void BindCursors() override {}
  void Open(int, uint8_t) override {}
  void Move() override {}
  void Update(float) override {}
  void Draw() override {}
  bool IsClosed() const override { return true; }
  int GetResult() const override { return kResultLeave; }
};

class IdleCharSel final : public FlowCharSel {
 public:
  void Init() override {}
  void Load() override {}
  void Bind() override {}
  void Release() override {}
  void AdvanceModels(float) override {}
};

class IdleSetupMenu final : public FlowSetupMenu {
 public:
  void Init() override {}
  void SetCharacters(int, int, int) override {}
  void Load() override {}
  void Bind() override {}
  void Release() override {}
};

// Never running and finished from the start, with "leave" as its result; no tournament is won and
// the selected character is 0.
class LeavingVsMenu final : public FlowVsMenu {
 public:
  void Init() override {}
  void Release() override {}
  void Load() override {}
  void Bind() override {}
  void Start() override {}
  void SetBattleOutcome(int) override {}
  void ResumeAfterBattle() override {}
  void ResumeAfterStory() override {}
  void Move() override {}
  void Update(float) override {}
  void Draw() override {}
  bool IsRunning() const override { return false; }
  bool IsFinished() const override { return true; }
  int GetResult() const override { return kResultLeave; }
  bool IsTournamentWon() const override { return false; }
  int GetSelectedChara() const override { return 0; }
};

// The table keeps plain pointers to these, so they have to live as long as the program.
LeavingTowerMenu g_leaving_tower_menu;
IdleCharSel g_idle_char_sel;
IdleSetupMenu g_idle_setup_menu;
LeavingVsMenu g_leaving_vs_menu;

FlowTasks StandIns() {
  return FlowTasks{
      .scene = &EndAtOnce,
      .world_map = &WorldMapToTitle,
      .stage = &EndAtOnce,
      .start_movie = &MovieEndsAtOnce,
      .stage_outcome = &StageCleared,
      .stage_load_fault = &NoLoadFault,
      .stage_floor = &StageOnTowerFloor,
      .tower_menu = &g_leaving_tower_menu,
      .char_sel = &g_idle_char_sel,
      .setup_menu = &g_idle_setup_menu,
      .vs_menu = &g_leaving_vs_menu,
      .boot_scene = &EndAtOnce,
      .logo_scene = &EndAtOnce,
      .title_scene = &Stay,
      .init_movies = &Nothing,
      .init_effects = &Nothing,
      .release_effects = &Nothing,
  };
}
FlowTasks g_tasks = StandIns();

template <typename T>
void Take(T& entry, T given) {
  if (given != nullptr) entry = given;
}

constexpr int kMessageYesNo = 2;
constexpr int kMessageNotice = 3;

constexpr int kCharacters = 10;
// Story counter A above these opens the first and second character
// events, counter B above kCounterBThreshold the third.
constexpr int kCounterAFirst = 5;
constexpr int kCounterASecond = 11;
constexpr int kCounterBThreshold = 3;

// Character 3 with n 1 gives the flag "Op_adv507_n03_01". A flag that is already set is left
// alone, so a value other than 1 is not overwritten.
void OpenCharacterEvent(int character, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "Op_adv507_n%02d_%02d", character, n);
  if (!IsFlagSet(name)) SetFlagValue(name, 1);
}

}  // namespace

void SetFlowTasks(const FlowTasks* tasks) {
  g_tasks = StandIns();
  if (tasks == nullptr) return;
  Take(g_tasks.scene, tasks->scene);
  Take(g_tasks.world_map, tasks->world_map);
  Take(g_tasks.stage, tasks->stage);
  Take(g_tasks.start_movie, tasks->start_movie);
  Take(g_tasks.stage_outcome, tasks->stage_outcome);
  Take(g_tasks.stage_load_fault, tasks->stage_load_fault);
  Take(g_tasks.stage_floor, tasks->stage_floor);
  Take(g_tasks.tower_menu, tasks->tower_menu);
  Take(g_tasks.char_sel, tasks->char_sel);
  Take(g_tasks.setup_menu, tasks->setup_menu);
  Take(g_tasks.vs_menu, tasks->vs_menu);
  Take(g_tasks.boot_scene, tasks->boot_scene);
  Take(g_tasks.logo_scene, tasks->logo_scene);
  Take(g_tasks.title_scene, tasks->title_scene);
  Take(g_tasks.init_movies, tasks->init_movies);
  Take(g_tasks.init_effects, tasks->init_effects);
  Take(g_tasks.release_effects, tasks->release_effects);
}

const FlowTasks& GetFlowTasks() { return g_tasks; }

CTask* StartFlowWorldMap(CTask* parent, const WorldMapRequest& request) {
  return TaskCreateWithData(parent, g_tasks.world_map, nullptr, &request);
}

// The reset comes before the task is made, so it cannot wipe a request the new stage makes itself.
CTask* StartFlowStage(CTask* parent) {
  ResetStageRequest();
  return TaskCreate(parent, nullptr, g_tasks.stage);
}

CTask* StartFlowMovie(CTask* parent, const char* name, const char* second) {
  return g_tasks.start_movie(parent, name, second);
}

int GetFlowStageOutcome() { return g_tasks.stage_outcome(); }
const char* GetFlowStageLoadFault() { return g_tasks.stage_load_fault(); }
int GetFlowStageFloor() { return g_tasks.stage_floor(); }
FlowTowerMenu* GetFlowTowerMenu() { return g_tasks.tower_menu; }
FlowCharSel* GetFlowCharSel() { return g_tasks.char_sel; }
FlowSetupMenu* GetFlowSetupMenu() { return g_tasks.setup_menu; }
FlowVsMenu* GetFlowVsMenu() { return g_tasks.vs_menu; }

// The scene task is handed no event; the script's kind and name are left for it beforehand, so
// both must be set before the task is made. False means a null event or no task, and calling again
// simply sets them anew.
bool StartFlowScene(CTask* task, const uint8_t* event) {
  if (event == nullptr) return false;
  SetNextScriptKind(GetEventScenarioKind(event));
  SetNextScriptName(GetEventName(event));
  // The scene steps in the locked pass, apart from its own drawing.
  return TaskCreateNamed(task, g_tasks.scene, nullptr, 0, 0, 0, 0) != nullptr;
}

// Returns the step the caller should take next. For a caller at step 4 with next 5 and else 8: no
// event gives 8, a started scene gives 5, and a task that could not be made gives 4, so the same
// step tries again on its next update.
int PlayFlowScene(CTask* task, const uint8_t* event, int next_step, int else_step) {
  if (event == nullptr) return else_step;
  if (!StartFlowScene(task, event)) return static_cast<int>(TaskGetParam(task));
  return next_step;
}

// Only the first mask word is used, hence the limit of 31; a shift by 32 or more would be
// undefined. Bit 5, for example, makes mask[0] 0x20 and leaves the other words 0.
const uint8_t* PickTimingEvent(int bit) {
  if (bit < 0 || bit > 31) return nullptr;
  uint32_t mask[kTimingMaskWords] = {};
  mask[0] = 1u << bit;
  return PickEvent(mask, -1);
}

// Reads and clears in one go, so a signal is acted on once; 0 means none has come yet.
uint32_t TakeFlowSignal(CTask* task) {
  const uint32_t signal = TaskGetSignal(task);
  if (signal != 0) TaskClearSignal(task);
  return signal;
}

// A label without a text still opens the window, with an empty text, so the flow gets its answer
// the usual way.
void AskFlowQuestion(const char* label) {
  const MessageWinHooks& win = GetMessageWinHooks();
  const char* text = GetGameText(label, 0);
  if (win.set_text != nullptr) win.set_text(text != nullptr ? text : "");
  if (win.open != nullptr) win.open(kMessageYesNo);
}

void ShowFlowStageLoadFault() {
  const MessageWinHooks& win = GetMessageWinHooks();
  const char* fault = GetFlowStageLoadFault();
  // The window keeps the text's pointer until it closes.
  static std::string text;
  // Assigning here changes the string the window points to, so call this only when no earlier
  // notice is still open.
  text = std::string("The stage cannot be played:\n") +
         (fault != nullptr ? fault : "its files did not load") + ".";
  if (win.set_text != nullptr) win.set_text(text.c_str());
  if (win.open != nullptr) win.open(kMessageNotice);
}

// Without a window the question counts as closed, which keeps a waiting flow from hanging;
// GetFlowQuestionAnswer then gives -1.
bool IsFlowQuestionClosed() {
  const MessageWinHooks& win = GetMessageWinHooks();
  return win.is_closed == nullptr || win.is_closed();
}

int GetFlowQuestionAnswer() {
  const MessageWinHooks& win = GetMessageWinHooks();
  return win.get_answer != nullptr ? win.get_answer() : -1;
}

// The counts are worked out afresh and stored over the old ones, so calling this repeatedly does
// no harm. Character event flags are only ever set here, never cleared, even if a counter falls.
void UpdateQuestCounters() {
  SetFlagValue("Irregular_ClearCnt", CountClearedQuests(1));
  SetFlagValue("Irregular_ChkCnt", CountClearedQuests(2));
  SetFlagValue("Pair_ClearCnt", CountClearedQuests(3));
  SetFlagValue("Skill_ClearCnt", CountClearedQuests(4));
  SetFlagValue("adv301_Cnt", CountSeenEventsWithPrefix("adv301"));
  SetFlagValue("adv304_Cnt", CountSeenEventsWithPrefix("adv304"));
  for (int c = 0; c < kCharacters; ++c) {
    // The limits are exclusive and tested separately: counter A at 5 opens nothing, 6 opens event
    // 0, and 12 opens events 0 and 1 together even if the counter jumped there. Event 2 depends on
    // counter B alone, from 4 up.
    const int a = GetStoryCounterA(c);
    if (a > kCounterAFirst) OpenCharacterEvent(c, 0);
    if (a > kCounterASecond) OpenCharacterEvent(c, 1);
    if (GetStoryCounterB(c) > kCounterBThreshold) OpenCharacterEvent(c, 2);
  }
}
