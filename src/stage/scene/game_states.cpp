// The game-state table and the stage flags. The states' own steps are not
// built yet: the table holds the world updates the states run, and state 0
// (the intro) runs the full world update.
#include <array>

#include "camera/camera_manager.h"
#include "cast/game_speed.h"
#include "game/session_state.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/scene_state.h"
#include "stage/scene/stage_world.h"

namespace {

void UpdateWorld(CTask*) { ActionScene::UpdateWorld(); }
void UpdateWorldLight(CTask*) { ActionScene::UpdateWorldLight(); }
void UpdateCameraOnly(CTask*) {
  RenderLockGuard lock;
  GetStageWorld().camera_manager.Update();
}
void UpdateResult(CTask*) {
  if (ActionScene::GetGameMode() == kGameModeVersus) {
    ActionScene::UpdateWorld();
  } else {
    ActionScene::UpdateWorldEvent();
  }
}

struct GameStateEntry {
  TaskCallback late;
  TaskCallback update;
};

constexpr int kGameStates = 12;
constexpr std::array<GameStateEntry, kGameStates> kGameStateTable{{
    {nullptr, &UpdateWorld},       // 0 intro
    {nullptr, nullptr},            // 1 play
    {nullptr, nullptr},            // 2 party switch
    {nullptr, &UpdateWorldLight},  // 3 game over
    {nullptr, nullptr},            // 4 stage-clear event
    {nullptr, nullptr},            // 5 event
    {nullptr, &UpdateCameraOnly},  // 6 viewer
    {nullptr, &UpdateResult},      // 7 result
    {nullptr, &UpdateWorld},       // 8 tutorial
    {nullptr, &UpdateWorld},       // 9 retire
    {nullptr, nullptr},            // 10 stage end
    {nullptr, nullptr},            // 11 finished
}};

}  // namespace

void ActionScene::SetGameState(int state, void* character, int value, int value2, uint32_t name) {
  StageWorld& w = GetStageWorld();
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
}

int ActionScene::GetGameState() { return GetStageWorld().state; }

bool ActionScene::TestStageFlag(int n) {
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
