/*
 * Passes stage requests on to functions held in one shared table, so callers need not know who
 * carries them out. SetStageHooks replaces that table, and each call tests its own entry first.
 * Where the entry is null, an action does nothing and a query returns a fixed default.
 */
#include "stage/stage_hooks.h"

namespace {
StageHooks g_hooks;
}  // namespace

// The whole table is copied over the old one, so an entry left null in the new table switches off
// a hook set earlier.
void SetStageHooks(const StageHooks& hooks) { g_hooks = hooks; }

void StageShowDamageNumber(const Float4& position, int amount, bool critical, CCharacter* character) {
  if (g_hooks.show_damage_number != nullptr)
    g_hooks.show_damage_number(position, amount, critical, character);
}

bool StageIsResultShown() { return g_hooks.is_result_shown != nullptr && g_hooks.is_result_shown(); }

// Without a hook this gives -1, whereas StageGameState below gives 0.
int StageMainStep() { return g_hooks.main_step != nullptr ? g_hooks.main_step() : -1; }

int StageGameState() { return g_hooks.game_state != nullptr ? g_hooks.game_state() : 0; }

bool StageIsTutorialShown() { return g_hooks.is_tutorial_shown != nullptr && g_hooks.is_tutorial_shown(); }

void StageShowPartnerName() {
  if (g_hooks.show_partner_name != nullptr) g_hooks.show_partner_name();
}

void StageCameraFollow(CameraManager* manager, CCharacter* character) {
  if (g_hooks.camera_follow != nullptr) g_hooks.camera_follow(manager, character);
}

void StageAlignBackCamera(CameraManager* manager, const Float4& angles) {
  if (g_hooks.align_back_camera != nullptr) g_hooks.align_back_camera(manager, angles);
}

void StageSetGoal(int entry) {
  if (g_hooks.set_goal != nullptr) g_hooks.set_goal(entry);
}

// The default is the reverse of the other yes-or-no queries: with no hook the answer is true.
bool StageCanShowHpGauge() { return g_hooks.can_show_hp_gauge == nullptr || g_hooks.can_show_hp_gauge(); }

void StageRequestPartnerComment() {
  if (g_hooks.request_partner_comment != nullptr) g_hooks.request_partner_comment();
}

void StagePlayDefeatLines() {
  if (g_hooks.play_defeat_lines != nullptr) g_hooks.play_defeat_lines();
}

void StageTraceLine(const char* line) {
  if (g_hooks.trace_line != nullptr) g_hooks.trace_line(line);
}

CatAssetInfo* StageActSlot() { return g_hooks.act_slot != nullptr ? g_hooks.act_slot() : nullptr; }

void StageShowMessage(int n) {
  if (g_hooks.show_message != nullptr) g_hooks.show_message(n);
}

// The manager is passed on unchecked; the sequence player's Enter can hand over null here.
void StageCameraSetEnabled(CameraManager* manager, bool on) {
  if (g_hooks.camera_set_enabled != nullptr) g_hooks.camera_set_enabled(manager, on);
}

void StageDisplayMode(int mode) {
  if (g_hooks.display_mode != nullptr) g_hooks.display_mode(mode);
}

void StageCostumeBreakPicture(CTexture* picture) {
  if (g_hooks.costume_break_picture != nullptr) g_hooks.costume_break_picture(picture);
}
