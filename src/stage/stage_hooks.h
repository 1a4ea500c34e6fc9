#pragma once
// What the stage's world asks of the floors above it: the in-stage display
// (damage numbers, the partner's name, the quest goal line), the scene's words (its main step,
// the running game state, whether the result screen runs), the tutorial
// manager and the camera manager (the character it follows, the back
// camera's angles). The
// program registers the real answers at start-up; until then, and for a
// null entry, the stand-in named with each entry answers.
#include "system/vector_math.h"

class CCharacter;
class CameraManager;
class CTexture;
struct CatAssetInfo;

struct StageHooks {
  // A damage-number popup for the character at the position. Stand-in:
  // nothing is shown.
  void (*show_damage_number)(const Float4& position, int amount, bool critical,
                             CCharacter* character) = nullptr;
  // True while the stage's result screen runs. Stand-in: false.
  bool (*is_result_shown)() = nullptr;
  // The scene's main step, -1 while no stage runs. Stand-in: -1.
  int (*main_step)() = nullptr;
  // The running game state. Stand-in: 0.
  int (*game_state)() = nullptr;
  // True while the tutorial manager shows a page. Stand-in: false.
  bool (*is_tutorial_shown)() = nullptr;
  // The display names the partner who stands again. Stand-in: nothing is
  // shown.
  void (*show_partner_name)() = nullptr;
  // The camera manager follows the character (null: none). Stand-in:
  // nothing changes.
  void (*camera_follow)(CameraManager* manager, CCharacter* character) = nullptr;
  // The manager's back camera takes the angles. Stand-in: nothing changes.
  void (*align_back_camera)(CameraManager* manager, const Float4& angles) = nullptr;
  // The display's goal line shows entry n of the quest goal. Stand-in:
  // nothing is shown.
  void (*set_goal)(int entry) = nullptr;
  // Whether the display lets the enemies' hit-point gauges show. Stand-in:
  // true.
  bool (*can_show_hp_gauge)() = nullptr;
  // The scene's answers to a boss enemy: the partner's comment when it
  // appears, the defeat lines when it falls. Stand-ins: nothing is said.
  void (*request_partner_comment)() = nullptr;
  void (*play_defeat_lines)() = nullptr;
  // One line of the stage trace (without its frame prefix), printed only
  // while the trace is on. Stand-in: nothing is printed.
  void (*trace_line)(const char* line) = nullptr;
  // The slot of the resident action package, where field objects find
  // their models first. Stand-in: null (none).
  CatAssetInfo* (*act_slot)() = nullptr;
  // The display's message line shows message n. Stand-in: nothing is
  // shown.
  void (*show_message)(int n) = nullptr;
  // The camera manager's per-frame step runs (true) or stands. Stand-in:
  // nothing changes.
  void (*camera_set_enabled)(CameraManager* manager, bool on) = nullptr;
  // The display's mode: 0 normal, 1 costume break. Stand-in: nothing
  // changes.
  void (*display_mode)(int mode) = nullptr;
  // The costume-break picture opens with the texture (null: it closes).
  // Stand-in: nothing is shown.
  void (*costume_break_picture)(CTexture* picture) = nullptr;
};
void SetStageHooks(const StageHooks& hooks);

// The calls the world makes, through the hooks or their stand-ins.
void StageShowDamageNumber(const Float4& position, int amount, bool critical, CCharacter* character);
bool StageIsResultShown();
int StageMainStep();
int StageGameState();
bool StageIsTutorialShown();
void StageShowPartnerName();
void StageCameraFollow(CameraManager* manager, CCharacter* character);
void StageAlignBackCamera(CameraManager* manager, const Float4& angles);
void StageSetGoal(int entry);
bool StageCanShowHpGauge();
void StageRequestPartnerComment();
void StagePlayDefeatLines();
void StageTraceLine(const char* line);
CatAssetInfo* StageActSlot();
void StageShowMessage(int n);
void StageCameraSetEnabled(CameraManager* manager, bool on);
void StageDisplayMode(int mode);
void StageCostumeBreakPicture(CTexture* picture);
