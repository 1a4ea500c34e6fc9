/*
 * Gives character code a camera manager that only takes notes: plain functions in a service table
 * log requests in one shared record and answer queries from it. InstallFakeCameras empties that
 * record before registering the table, so a test installs first and sets its answers afterwards.
 * Starting a stream and choosing a mode also change the camera kind that later queries report.
 */
#include "fake_camera_services.h"

namespace {

FakeCameras g_cam;
// Only the address matters: it serves as a non-null manager and must never be dereferenced as one.
int g_manager_tag;

CCharacter* Followed(const CameraManager* m) { return m != nullptr ? g_cam.followed : nullptr; }
CCamera* Current(const CameraManager* m, int* kind, bool* flag) {
  if (kind != nullptr) *kind = m != nullptr ? g_cam.kind : 0;
  if (flag != nullptr) *flag = false;
  return m != nullptr ? g_cam.current : nullptr;
}
// The origin is copied, with a flag telling a null origin from a real one at zero.
void Shake(CameraManager*, float strength, float duration, bool no_falloff, const Float4* origin) {
  g_cam.shakes.push_back(
      {strength, duration, no_falloff, origin != nullptr, origin != nullptr ? *origin : Float4{}});
}
void Pulse(CameraManager*, float scale, float time, float fade) {
  g_cam.zoom_pulses.push_back({scale, time, fade, 0});
}
void EyeOffset(CameraManager*, const Float4&, int, int) { ++g_cam.eye_overrides; }
void EyeFreeze(CameraManager*) { ++g_cam.eye_freezes; }
void TargetOffset(CameraManager*, const Float4&, int, int) { ++g_cam.target_overrides; }
void TargetFreeze(CameraManager*, int) { ++g_cam.target_freezes; }
void Stream(CameraManager*, CRcm* motion, CCharacter* character, int mode, float start, float end,
            bool loop) {
  ++g_cam.streams;
  g_cam.stream_starts.push_back({motion, character, mode, start, end, loop});
  // StreamMode tests for this 4; clearing the stream leaves it, and only Choose sets it back to 0.
  g_cam.kind = 4;
}
void StreamClear(CameraManager*) { ++g_cam.stream_clears; }
void Choose(CameraManager*, bool) {
  ++g_cam.mode_choices;
  g_cam.kind = 0;
}
void Stop(CameraManager*) { ++g_cam.stops; }
CCharacter* LockOn(CameraManager* m) { return m != nullptr ? g_cam.lock_on : nullptr; }
bool Recentre(CameraManager* m) {
  if (m == nullptr) return false;
  ++g_cam.recentres;
  return true;
}
void SubTarget(CameraManager*, CCast* cast) { g_cam.sub_target = cast; }
bool StreamMode(const CameraManager* m) { return m != nullptr && g_cam.kind == 4; }

constexpr CharaCameraServices kFake{
    .followed_character = &Followed,
    .current_camera = &Current,
    .shake = &Shake,
    .start_zoom_pulse = &Pulse,
    .override_eye = &EyeOffset,
    .freeze_eye = &EyeFreeze,
    .override_target = &TargetOffset,
    .freeze_target = &TargetFreeze,
    .start_stream = &Stream,
    .clear_stream = &StreamClear,
    .choose_mode = &Choose,
    .stop_current = &Stop,
    .find_lock_on_target = &LockOn,
    .request_back_recentre = &Recentre,
    .set_sub_target = &SubTarget,
    .is_stream_mode = &StreamMode,
};

}  // namespace

FakeCameras& InstallFakeCameras() {
  g_cam = FakeCameras{};
  SetCharaCameraServices(&kFake);
  return g_cam;
}

CameraManager* FakeCameraManager() { return reinterpret_cast<CameraManager*>(&g_manager_tag); }
