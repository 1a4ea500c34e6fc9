#pragma once
// The one record of an action stage: the scene's words and every
// controller of the stage, owned by value, built before the program's
// entry and destroyed at its exit (members are built in this order and
// destroyed in the reverse one). The scene fills and empties it; it lives
// as long as the program.
//
// Threads: the update runs on MainThread, the draws on DispThread; the
// words a draw reads (main step, game state, stage flags, capture
// requests) are relaxed atomics.
#include <atomic>
#include <cstdint>

#include "camera/camera_manager.h"
#include "game/scenes/scene_cat.h"
#include "graphics/texture/texture.h"
#include "stage/ai/enemy_manager.h"
#include "stage/ai/enemy_scene_ctrl.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage/items/item_ctrl.h"
#include "stage/sequence/stage_event_sequence.h"
#include "system/task.h"
#include "ui/windows/tutorial_manager.h"

// Stage flags.
inline constexpr int kStageFlagViewer = 0;
inline constexpr int kStageFlagPaused = 1;
inline constexpr int kStageFlagSequence = 4;

struct StageWorld {
  // The scene words.
  RelaxedAtomic<int32_t> main_step{0};
  RelaxedAtomic<int32_t> previous_state{0};
  RelaxedAtomic<int32_t> state{0};
  int32_t sub_step = 0;

  CameraManager camera_manager;
  EnemyManager enemies;
  CFieldCtrl field;
  CFieldObjectCtrl field_objects;
  CEventCtrl events;
  StageEventSequence sequence;
  CItemCtrl items;
  SceneCat scene_cat;
  CEnemySceneCtrl enemy_scene;
  CTutorialManager tutorial;

  RelaxedAtomic<uint32_t> stage_flags{0};
  int32_t party_job = -1;
  int32_t sequence_job = -1;

  // Timers and the game states' parameters.
  float leave_timer = 0.0f;
  uint8_t intro_from_black = 1;
  int32_t saved_pad_mode = 0;
  int32_t switch_kind = 0;
  float switch_timer = 0.0f;
  void* event_character = nullptr;
  int32_t event_next_state = -1;
  int32_t event_next_main_step = -1;
  uint32_t event_name = 0;
  int32_t second_line = 0;
  uint8_t second_line_pending = 0;
  uint8_t second_line_played = 0;

  // Bit 0: a capture after the 3D scene; bit 1: after the whole frame.
  std::atomic<uint32_t> capture_bits{0};
  CTexture screen_tex;
  CTexture* screen_tex_ptr = nullptr;

  int32_t work[4] = {};
  TaskCallback update_handler = nullptr;
  TaskCallback late_handler = nullptr;
};

StageWorld& GetStageWorld();
