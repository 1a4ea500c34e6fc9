#pragma once
// The scene's own state beside StageWorld, shared by the scene's files.
#include <array>
#include <atomic>
#include <cstdint>

#include "graphics/screen/screen_fade.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/stage_load_faults.h"

struct SceneState {
  int outcome = kStageRetired;
  // Drawn last in the post-draw pass.
  CFadeInst fade;
  int game_mode = 0;
  int floor = 0;
  uint8_t loading_started = 0;
  // What the stage's load met; whether its stage package was queued.
  StageLoadFaults faults;
  bool stage_queued = false;
  std::array<uint32_t, ActionScene::kPackNameCapacity> pack_names{};
  int pack_count = 0;
  std::array<uint32_t, ActionScene::kEnemyKindCapacity> kinds{};
  std::array<uint32_t, ActionScene::kEnemyKindCapacity> variants{};
  std::array<uint8_t, ActionScene::kEnemyKindCapacity> playable{};
  int kind_count = 0;
  // Read by the draw pass.
  std::atomic<uint32_t> sequence_name{0};
  // True from the main task's start to its release.
  std::atomic<bool> running{false};
  // The pause check is armed while the main step is 4; the window thread
  // sets the request byte that the pause control reads and clears.
  std::atomic<uint8_t> pause_armed{0};
  std::atomic<uint8_t> pause_request{0};
  // The party switch's timings, skip byte and lead at its start.
  float switch_t[5] = {};
  uint8_t switch_skip = 0;
  // The result's recapture count-down (set by the display-mode callback on
  // the window thread) and the main step after it.
  std::atomic<int> recapture_countdown{0};
  int result_next_main_step = ActionScene::kMainLeave;
  // The stage end's wait timer and wait.
  float end_timer = 0.0f;
  float end_wait = 0.0f;
  // Versus commentary.
  uint8_t commentary_enabled = 0;
  uint8_t commentary_holding = 0;
  uint8_t commentary_paused = 0;
  uint8_t commentary_first_played = 0;
  float commentary_countdown = 300.0f;
};

SceneState& GetSceneState();

// The main step word alone, traced when the trace is on.
void SetMainStepWord(int step);
