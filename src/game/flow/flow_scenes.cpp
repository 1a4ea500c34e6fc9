/*
 * Starts the play flows' child tasks through one replaceable table, with small helpers around
 * them. A flow starts a child from g_tasks, then polls TakeFlowSignal until the child reports its
 * end. Questions take a similar path over the message window hooks: ask, wait until closed, read
 * the answer. UpdateQuestCounters stands apart and copies progress into flags.
 */
#include "game/flow/flow_scenes.h"

#include <cstdio>

#include "adv/adv_scene.h"
#include "assets/text_table.h"
#include "front/vs_menu.h"
#include "game/flag_store.h"
#include "game/message_win_hooks.h"
#include "game/progress.h"
#include "game/scenario_tables.h"
#include "game/scene_requests.h"
#include "game/session_state.h"
#include "menu/char_sel_menu.h"
#include "menu/setup_menu.h"
#include "menu/tower_menu.h"
#include "menu/world_map.h"
#include "movie/movie.h"
#include "stage/action_scene.h"

namespace {

// The initializer is positional, so its order must follow FlowTasks' fields; GetOutcome and
// GetFloor fit each other's slot and would swap without a compile error.
FlowTasks Owners() {
  return FlowTasks{
      &AdvSceneTaskStep, &WorldMapSceneMove,       &ActionScene::Enter,
      &CreateMovieTask,  &ActionScene::GetOutcome, &ActionScene::GetFloor,
      GetTowerMenu(),    GetCharSelMenu(),         GetSetupMenu(),
      GetVsMenu(),
  };
}
FlowTasks g_tasks = Owners();

constexpr int kMessageYesNo = 2;

constexpr int kCharacters = 10;
// Story counter A above these opens the first and second character
// events, counter B above kCounterBThreshold the third.
constexpr int kCounterAFirst = 5;
constexpr int kCounterASecond = 11;
constexpr int kCounterBThreshold = 3;

// Character 3 with n 1 gives "Op_adv507_n03_01".
void OpenCharacterEvent(int character, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "Op_adv507_n%02d_%02d", character, n);
  if (!IsFlagSet(name)) SetFlagValue(name, 1);
}

}  // namespace

// Starts over from the owners' table, so an entry replaced by an earlier call does not linger;
// null restores them all.
void SetFlowTasks(const FlowTasks* tasks) {
  g_tasks = Owners();
  if (tasks == nullptr) return;
  if (tasks->scene != nullptr) g_tasks.scene = tasks->scene;
  if (tasks->world_map != nullptr) g_tasks.world_map = tasks->world_map;
  if (tasks->stage != nullptr) g_tasks.stage = tasks->stage;
  if (tasks->start_movie != nullptr) g_tasks.start_movie = tasks->start_movie;
  if (tasks->stage_outcome != nullptr) g_tasks.stage_outcome = tasks->stage_outcome;
  if (tasks->stage_floor != nullptr) g_tasks.stage_floor = tasks->stage_floor;
  if (tasks->tower_menu != nullptr) g_tasks.tower_menu = tasks->tower_menu;
  if (tasks->char_sel != nullptr) g_tasks.char_sel = tasks->char_sel;
  if (tasks->setup_menu != nullptr) g_tasks.setup_menu = tasks->setup_menu;
  if (tasks->vs_menu != nullptr) g_tasks.vs_menu = tasks->vs_menu;
}

CTask* StartFlowWorldMap(CTask* parent, const WorldMapRequest& request) {
  return TaskCreateWithData(parent, nullptr, g_tasks.world_map, &request);
}

CTask* StartFlowStage(CTask* parent) {
  // Whatever the caller put in the request before this call is lost, even when no task could be
  // made.
  ResetStageRequest();
  return TaskCreate(parent, nullptr, g_tasks.stage);
}

CTask* StartFlowMovie(CTask* parent, const char* name, const char* second) {
  MovieRequest movie{};
  movie.name = name;
  movie.second.text = second;
  return g_tasks.start_movie(parent, movie);
}

int GetFlowStageOutcome() { return g_tasks.stage_outcome(); }
int GetFlowStageFloor() { return g_tasks.stage_floor(); }
CZovTowerMenuTop* GetFlowTowerMenu() { return g_tasks.tower_menu; }
CMenuCharSel* GetFlowCharSel() { return g_tasks.char_sel; }
CSetupMenuTop* GetFlowSetupMenu() { return g_tasks.setup_menu; }
CVsMenuTop* GetFlowVsMenu() { return g_tasks.vs_menu; }

bool StartFlowScene(CTask* task, const uint8_t* event) {
  if (event == nullptr) return false;
  // The scene task plays the scene these two values name, so they are set before it exists; after
  // a failed start the retry writes them again.
  SetNextScriptKind(GetEventScenarioKind(event));
  SetNextScriptName(GetEventName(event));
  // The scene steps in the locked pass, apart from its own drawing.
  return TaskCreateNamed(task, g_tasks.scene, nullptr, 0, 0, 0, 0) != nullptr;
}

int PlayFlowScene(CTask* task, const uint8_t* event, int next_step, int else_step) {
  // StartFlowScene returns false both without a row and without a free task, so the row is tested
  // first. From step 3 with next 4 and else 7: no row gives 7, a started scene 4, no free task 3.
  if (event == nullptr) return else_step;
  if (!StartFlowScene(task, event)) return static_cast<int>(TaskGetParam(task));
  return next_step;
}

const uint8_t* PickTimingEvent(int bit) {
  if (bit < 0 || bit > 31) return nullptr;
  uint32_t mask[kTimingMaskWords] = {};
  // Only word 0 is filled, hence the limit of 31; bit 5 gives 0x20. The unsigned 1 keeps the shift
  // by 31 well defined.
  mask[0] = 1u << bit;
  return PickEvent(mask, -1);
}

uint32_t TakeFlowSignal(CTask* task) {
  const uint32_t signal = TaskGetSignal(task);
  // Cleared on reading so that this child's end is not taken for the next one's; the caller has to
  // keep the returned value.
  if (signal != 0) TaskClearSignal(task);
  return signal;
}

void AskFlowQuestion(const char* label) {
  const MessageWinHooks& win = GetMessageWinHooks();
  const char* text = GetGameText(label, 0);
  if (win.set_text != nullptr) win.set_text(text != nullptr ? text : "");
  if (win.open != nullptr) win.open(kMessageYesNo);
}

bool IsFlowQuestionClosed() {
  const MessageWinHooks& win = GetMessageWinHooks();
  return win.is_closed == nullptr || win.is_closed();
}

int GetFlowQuestionAnswer() {
  const MessageWinHooks& win = GetMessageWinHooks();
  return win.get_answer != nullptr ? win.get_answer() : -1;
}

void UpdateQuestCounters() {
  SetFlagValue("Irregular_ClearCnt", CountClearedQuests(1));
  SetFlagValue("Irregular_ChkCnt", CountClearedQuests(2));
  SetFlagValue("Pair_ClearCnt", CountClearedQuests(3));
  SetFlagValue("Skill_ClearCnt", CountClearedQuests(4));
  SetFlagValue("adv301_Cnt", CountSeenEventsWithPrefix("adv301"));
  SetFlagValue("adv304_Cnt", CountSeenEventsWithPrefix("adv304"));
  for (int c = 0; c < kCharacters; ++c) {
    const int a = GetStoryCounterA(c);
    // Flags are only opened here, not closed again. Counter A at 6 opens 00, at 12 both 00 and 01;
    // counter B opens 02 from 4.
    if (a > kCounterAFirst) OpenCharacterEvent(c, 0);
    if (a > kCounterASecond) OpenCharacterEvent(c, 1);
    if (GetStoryCounterB(c) > kCounterBThreshold) OpenCharacterEvent(c, 2);
  }
}
