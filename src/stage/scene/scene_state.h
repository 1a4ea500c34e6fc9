#pragma once
// The scene's own state beside StageWorld, shared by the scene's files.
#include <array>
#include <atomic>
#include <cstdint>

#include "graphics/screen_fade.h"
#include "stage/scene/action_scene.h"

struct SceneState {
  int outcome = kStageRetired;
  // Drawn last in the post-draw pass.
  CFadeInst fade;
  int game_mode = 0;
  int floor = 0;
  uint8_t loading_started = 0;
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
