#pragma once
// The story-scene task. A mode names the scene with SetNextScriptKind and
// SetNextScriptName (game/scenes/scene_requests.h), creates a child task whose
// locked update is AdvSceneTaskStep with user words 0, and polls its
// signal: 5 when the scene ended, 7 when the script asked for the ending.
//
// The task loads the story sound banks and the scene behind the loading
// screen, then runs a child task that ticks, updates and draws the player
// every frame; a script may chain a following scene without leaving the
// task. User data: word 0 (fade to black at the end) and word 1 (start
// hold) are read once; word 1 is then the asset steps' counter and words
// 4, 5 and 6 the portrait, background and mob-picture counts.
//
// Threads: AdvSceneTaskStep and AdvSceneRunStep run in the locked update
// pass of the main frame thread, AdvSceneRunDraw on the display thread
// under the render lock.
#include <cstdint>

#include "adv/adv_player.h"

class CTask;

inline constexpr int kAdvStartNameBytes = 32;

// Values the scene task signals to its parent.
inline constexpr uint32_t kAdvSceneEnded = 5;
inline constexpr uint32_t kAdvEndingRequested = 7;

// The task's input and work area, with the one player.
struct AdvSceneStart {
  int32_t kind = 0;         // scenario kind of the packs
  int32_t scene_index = 0;  // used when the name is empty
  int32_t restart_wait = 0;
  int32_t result = 0;
  char name[kAdvStartNameBytes] = {};
  bool fade_at_end = false;
  bool start_hold = false;
  bool loading_screen = false;  // started by the task and not closed yet
  uint32_t saved_render_mode = 0;
  // Bank loads step 1 asked for; step 2 waits for their signal only then.
  int32_t bank_loads = 0;
  AdvPlayer player;
};

AdvSceneStart& GetAdvSceneStart();
// The player the running-scene task drives.
AdvPlayer* GetAdvRunPlayer();

void AdvSceneTaskStep(CTask* task);
void AdvSceneTaskBegin(CTask* task);
// End callback: also when the parent kills the task.
void AdvSceneTaskEnd(CTask* task);

// The running-scene task: step function (locked update), tick and draw.
void AdvSceneRunStep(CTask* task);
void AdvSceneRunUpdate(CTask* task);
void AdvSceneRunDraw(CTask* task);

// Copies at most dst_bytes - 1 bytes of src (read up to src_bytes) into
// dst without splitting a two-byte cp932 character; always terminates.
void CopyAdvSceneName(char* dst, int dst_bytes, const char* src, int src_bytes);
