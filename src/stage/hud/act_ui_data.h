#pragma once
// What the display's files share: the namespace's one record.
#include <atomic>
#include <cstdint>

#include "assets/cat_asset.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/costume_break.h"
#include "stage/hud/damage_numbers.h"
#include "stage/hud/gauge_panel.h"
#include "stage/hud/hud_lines.h"
#include "stage/hud/mini_map.h"
#include "stage/hud/pause_menu.h"
#include "stage/hud/skill_window.h"
#include "system/vector_math.h"

class CRmo;

namespace ActUiCtrl::detail {

struct HudData {
  // Read by Draw on DispThread.
  std::atomic<int> state{kHudStart};
  CameraManager* camera_manager = nullptr;
  CCatAsset package;
  uint8_t package_queued = 0;
  CTexture* textures[kHudTextureCount] = {};
  CRmd_Toon* costume_model = nullptr;
  CRmo* costume_motion = nullptr;
  uint8_t* costume_mat_anim = nullptr;
  CGaugePanel panel;
  CPauseMenu pause;
  CContinuePrompt prompt;
  CSkillWindow skill_window;

  FlowSetupMenu* setup_menu = nullptr;
  FlowCharSel* char_sel = nullptr;
  FlowSettingsScreen* settings_screen = nullptr;
  FlowSetupSubMenu* sub_menus[2] = {};
  void (*draw_observer)(HudPiece) = nullptr;
  void (*state_observer)(int, int) = nullptr;

  // The matrices the last Draw took.
  Matrix44 ui_view, ui_projection, game_view, game_projection;

  CDamageNumbers damage_numbers;
  CHudLines lines;
  bool (*caption_clock)() = nullptr;

  int goal_entry = 0;
  char tower_text[256] = {};

  CMiniMap mini_map;
  CCostumeBreak costume_break;
};

HudData& Data();
// Changes the display state, telling the observer.
void SetStateWord(int state);

}  // namespace ActUiCtrl::detail
