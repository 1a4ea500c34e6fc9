// The stand-ins of the characters' stage, effect and camera services and
// their registration.
#include "chara/camera_services.h"
#include "chara/effect_services.h"
#include "chara/stage_services.h"

namespace {

// Puts the default in place of a null entry. F is deduced from both arguments, so a default whose
// signature differs from the entry's does not compile.
template <typename F>
void KeepDefault(F& entry, F fallback) {
  if (entry == nullptr) entry = fallback;
}

// ------------------------------------------------------------------ stage

bool NoGround(const CFieldCtrl*) { return false; }
// kNoGround is the whole answer. The int32_t output is not written, so a caller that reads it
// afterwards finds whatever it held before the call.
float NoHeight(CFieldCtrl*, const Float4&, int32_t*, bool) { return kNoGround; }
float NoHeightWithObjects(CFieldCtrl*, const Float4&, int32_t*, int, uint32_t*) { return kNoGround; }
// The record is cleared even though the answer is false, because a caller may reuse one: the
// distance goes back to 99999, the normal to (0, 1, 0) and the polygon to null, so an earlier
// contact cannot pass for a new one.
bool MissField(CFieldCtrl*, CollisionHit* hit, const FieldSweep&, int, uint32_t) {
  if (hit != nullptr) hit->Clear();
  return false;
}
bool MissObjects(CFieldCtrl*, CollisionHit* hit, const FieldSweep&, const Float4&, int, bool, uint32_t) {
  if (hit != nullptr) hit->Clear();
  return false;
}
// The output point is left unwritten, so after an answer of 0 it must not be read as a position.
uint32_t NoGroundPoint(CFieldCtrl*, const Float4&, Float4*, bool) { return 0; }
void NoBlur(CFieldCtrl*, CCharacter*) {}
void NoBlurEnd(CFieldCtrl*) {}
void NoFade(CFieldCtrl*, const Float4&, float) {}
void NoNormalFade(CFieldCtrl*, float) {}
bool NoFlag(int) { return false; }
bool NoResult() { return false; }
void NoPopup(const Float4&, int, bool, CCharacter*) {}
void Nothing() {}
EnemyManager* NoEnemies() { return nullptr; }
// The flag is written along with the count of 0, so a caller that passes an uninitialised bool
// reads false.
int NoActive(EnemyManager*, const Float4&, float, bool* boss) {
  if (boss != nullptr) *boss = false;
  return 0;
}
CCharacter* NoLead() { return nullptr; }
int PadMode0(const CBrainPad*) { return 0; }
void NoLowHealth(bool) {}
void NoAchievement(int) {}
// The null pointer and the size 0 go together, so a loop bounded by the size does not touch the
// pointer.
uint8_t* NoBuffer(int32_t* size) {
  if (size != nullptr) *size = 0;
  return nullptr;
}
// Neither stores nor frees the buffer: ownership stays with the caller, and NoBuffer still answers
// null afterwards.
void DropBuffer(uint8_t*, int32_t) {}

// The entries must stay in the order in which the struct declares them. One left out here would be
// null, and KeepDefault would then only copy null over null, so a new service needs a line here
// and another in SetCharaStageServices.
constexpr CharaStageServices kStageDefaults{
    .has_ground = &NoGround,
    .ground_height = &NoHeight,
    .ground_height_with_objects = &NoHeightWithObjects,
    .hit_field = &MissField,
    .hit_objects = &MissObjects,
    .find_ground_point = &NoGroundPoint,
    .start_focus_blur = &NoBlur,
    .end_focus_blur = &NoBlurEnd,
    .fade_colour_to = &NoFade,
    .fade_to_normal_colour = &NoNormalFade,
    .is_event_flag_set = &NoFlag,
    .is_result_shown = &NoResult,
    .show_damage_number = &NoPopup,
    .count_enemy_defeat = &Nothing,
    .add_defeat_score = &Nothing,
    .current_enemy_manager = &NoEnemies,
    .count_active_enemies = &NoActive,
    .lead_character = &NoLead,
    .pad_brain_mode = &PadMode0,
    .set_guard_broken_flag = &Nothing,
    .request_party_remark = &Nothing,
    .play_break_announcement = &Nothing,
    .play_low_health_announcement = &NoLowHealth,
    .grant_achievement = &NoAchievement,
    .party_work_buffer = &NoBuffer,
    .set_party_work_buffer = &DropBuffer,
    .clear_party_members = &Nothing,
};
// Initialised from a constant, so the table can be called through before any registration, even
// from the static constructors of other files.
CharaStageServices g_stage = kStageDefaults;

// ---------------------------------------------------------------- effects

int NoPlay(const EffectPlayRequest&) { return -1; }
// Answers true for any handle, so code that waits for an effect to end moves on at once. This fits
// NoPlay, whose -1 stands for an effect that never started.
bool Ended(int) { return true; }
void NoStop(int, int) {}
void NoHandle(int) {}
int32_t NoData(int) { return -1; }
void NoStopByData(int32_t, int) {}
bool DataUnused(int32_t) { return false; }
void NoTexture(const char*, const void*) {}
bool NoModelEffects() { return false; }
// Only a kept request receives the result -1, which replaces a handle left there by an earlier
// spawn. Without keep the request stays unchanged, and null is accepted either way.
void NoModelEffect(ModelEffectRequest* request, bool keep) {
  if (keep && request != nullptr) request->iResult = -1;
}

// One stub serves several entries where the signatures agree, such as NoStop for both stops and
// NoHandle for show and hide. Giving a shared stub behaviour would change each entry that points
// to it.
constexpr CharaEffectServices kEffectDefaults{
    .play = &NoPlay,
    .is_finished = &Ended,
    .stop_let_finish = &NoStop,
    .stop_now = &NoStop,
    .show = &NoHandle,
    .hide = &NoHandle,
    .get_data = &NoData,
    .stop_by_data = &NoStopByData,
    .is_data_in_use = &DataUnused,
    .bind_texture = &NoTexture,
    .show_type_one = &Nothing,
    .resume_all = &Nothing,
    .has_model_effects = &NoModelEffects,
    .spawn_model_effect = &NoModelEffect,
};
CharaEffectServices g_effects = kEffectDefaults;

// ---------------------------------------------------------------- cameras

CCharacter* NoFollowed(const CameraManager*) { return nullptr; }
// Both outputs are optional and are set before the null camera is returned, so the caller reads
// kind 0 and flag false instead of leftovers.
CCamera* NoCamera(const CameraManager*, int* kind, bool* flag) {
  if (kind != nullptr) *kind = 0;
  if (flag != nullptr) *flag = false;
  return nullptr;
}
void NoShake(CameraManager*, float, float, bool, const Float4*) {}
void NoPulse(CameraManager*, float, float, float) {}
void NoOverride(CameraManager*, const Float4&, int, int) {}
void NoRequest(CameraManager*) {}
void NoFreezeTarget(CameraManager*, int) {}
void NoStream(CameraManager*, CRcm*, CCharacter*, int, float, float, bool) {}
void NoChoose(CameraManager*, bool) {}
CCharacter* NoLockOn(CameraManager*) { return nullptr; }
bool NoBackCamera(CameraManager*) { return false; }
void NoSubTarget(CameraManager*, CCast*) {}
bool NoStreamMode(const CameraManager*) { return false; }

constexpr CharaCameraServices kCameraDefaults{
    .followed_character = &NoFollowed,
    .current_camera = &NoCamera,
    .shake = &NoShake,
    .start_zoom_pulse = &NoPulse,
    .override_eye = &NoOverride,
    .freeze_eye = &NoRequest,
    .override_target = &NoOverride,
    .freeze_target = &NoFreezeTarget,
    .start_stream = &NoStream,
    .clear_stream = &NoRequest,
    .choose_mode = &NoChoose,
    .stop_current = &NoRequest,
    .find_lock_on_target = &NoLockOn,
    .request_back_recentre = &NoBackCamera,
    .set_sub_target = &NoSubTarget,
    .is_stream_mode = &NoStreamMode,
};
CharaCameraServices g_cameras = kCameraDefaults;

}  // namespace

void SetCharaStageServices(const CharaStageServices* services) {
  // Copies the table, so the caller's may go out of scope and later changes to it have no effect
  // here. Nothing is merged with the previous registration: if a first table sets lead_character
  // and a second leaves it null, the result is NoLead, not the first table's function.
  g_stage = services != nullptr ? *services : kStageDefaults;
  const CharaStageServices& d = kStageDefaults;
  CharaStageServices& s = g_stage;
  // Until the last of these lines has run, entries can still be null, so registration must not
  // overlap a call through g_stage.
  KeepDefault(s.has_ground, d.has_ground);
  KeepDefault(s.ground_height, d.ground_height);
  KeepDefault(s.ground_height_with_objects, d.ground_height_with_objects);
  KeepDefault(s.hit_field, d.hit_field);
  KeepDefault(s.hit_objects, d.hit_objects);
  KeepDefault(s.find_ground_point, d.find_ground_point);
  KeepDefault(s.start_focus_blur, d.start_focus_blur);
  KeepDefault(s.end_focus_blur, d.end_focus_blur);
  KeepDefault(s.fade_colour_to, d.fade_colour_to);
  KeepDefault(s.fade_to_normal_colour, d.fade_to_normal_colour);
  KeepDefault(s.is_event_flag_set, d.is_event_flag_set);
  KeepDefault(s.is_result_shown, d.is_result_shown);
  KeepDefault(s.show_damage_number, d.show_damage_number);
  KeepDefault(s.count_enemy_defeat, d.count_enemy_defeat);
  KeepDefault(s.add_defeat_score, d.add_defeat_score);
  KeepDefault(s.current_enemy_manager, d.current_enemy_manager);
  KeepDefault(s.count_active_enemies, d.count_active_enemies);
  KeepDefault(s.lead_character, d.lead_character);
  KeepDefault(s.pad_brain_mode, d.pad_brain_mode);
  KeepDefault(s.set_guard_broken_flag, d.set_guard_broken_flag);
  KeepDefault(s.request_party_remark, d.request_party_remark);
  KeepDefault(s.play_break_announcement, d.play_break_announcement);
  KeepDefault(s.play_low_health_announcement, d.play_low_health_announcement);
  KeepDefault(s.grant_achievement, d.grant_achievement);
  KeepDefault(s.party_work_buffer, d.party_work_buffer);
  KeepDefault(s.set_party_work_buffer, d.set_party_work_buffer);
  KeepDefault(s.clear_party_members, d.clear_party_members);
}

// Refers to the live table, so a held reference sees later registrations, while a function pointer
// copied out of it does not.
const CharaStageServices& GetCharaStageServices() { return g_stage; }

// Swaps the functions but does not touch running effects: a handle obtained through the earlier
// table goes to the new functions from then on.
void SetCharaEffectServices(const CharaEffectServices* services) {
  g_effects = services != nullptr ? *services : kEffectDefaults;
  const CharaEffectServices& d = kEffectDefaults;
  CharaEffectServices& s = g_effects;
  KeepDefault(s.play, d.play);
  KeepDefault(s.is_finished, d.is_finished);
  KeepDefault(s.stop_let_finish, d.stop_let_finish);
  KeepDefault(s.stop_now, d.stop_now);
  KeepDefault(s.show, d.show);
  KeepDefault(s.hide, d.hide);
  KeepDefault(s.get_data, d.get_data);
  KeepDefault(s.stop_by_data, d.stop_by_data);
  KeepDefault(s.is_data_in_use, d.is_data_in_use);
  KeepDefault(s.bind_texture, d.bind_texture);
  KeepDefault(s.show_type_one, d.show_type_one);
  KeepDefault(s.resume_all, d.resume_all);
  KeepDefault(s.has_model_effects, d.has_model_effects);
  KeepDefault(s.spawn_model_effect, d.spawn_model_effect);
}

const CharaEffectServices& GetCharaEffectServices() { return g_effects; }

// A partial table is enough: with only current_camera and shake set, the other 14 entries come
// from kCameraDefaults.
void SetCharaCameraServices(const CharaCameraServices* services) {
  g_cameras = services != nullptr ? *services : kCameraDefaults;
  const CharaCameraServices& d = kCameraDefaults;
  CharaCameraServices& s = g_cameras;
  KeepDefault(s.followed_character, d.followed_character);
  KeepDefault(s.current_camera, d.current_camera);
  KeepDefault(s.shake, d.shake);
  KeepDefault(s.start_zoom_pulse, d.start_zoom_pulse);
  KeepDefault(s.override_eye, d.override_eye);
  KeepDefault(s.freeze_eye, d.freeze_eye);
  KeepDefault(s.override_target, d.override_target);
  KeepDefault(s.freeze_target, d.freeze_target);
  KeepDefault(s.start_stream, d.start_stream);
  KeepDefault(s.clear_stream, d.clear_stream);
  KeepDefault(s.choose_mode, d.choose_mode);
  KeepDefault(s.stop_current, d.stop_current);
  KeepDefault(s.find_lock_on_target, d.find_lock_on_target);
  KeepDefault(s.request_back_recentre, d.request_back_recentre);
  KeepDefault(s.set_sub_target, d.set_sub_target);
  KeepDefault(s.is_stream_mode, d.is_stream_mode);
}

const CharaCameraServices& GetCharaCameraServices() { return g_cameras; }
