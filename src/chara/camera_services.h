#pragma once
// What the characters ask of the camera manager, which sits above them: the
// followed character and the current camera, shake and zoom pulse, the four
// view requests, the stream camera, choosing and resetting the current
// camera, the lock-on candidate, the back camera's recentring, the
// sub-target and the stream mode (the pad brain asks the current camera,
// the lock-on candidate and the recentring too). A
// character keeps a reference to its stage's manager and hands it back
// with every call. The cameras register theirs at start-up; until then
// (and for a null table, a null entry or a null manager) nothing is
// followed, no camera is current, every request is taken and does nothing,
// there is no lock-on candidate, no back camera and no stream runs.
//
// Called on the stage's update thread.
#include "system/vector_math.h"

class CCamera;
class CCast;
class CCharacter;
class CRcm;
class CameraManager;

struct CharaCameraServices {
  CCharacter* (*followed_character)(const CameraManager* manager);
  // The kind and the flag outputs may be null.
  CCamera* (*current_camera)(const CameraManager* manager, int* kind, bool* flag);
  void (*shake)(CameraManager* manager, float strength, float duration, bool no_falloff,
                const Float4* origin);
  void (*start_zoom_pulse)(CameraManager* manager, float scale, float time, float fade_time);
  void (*override_eye)(CameraManager* manager, const Float4& offset, int rate_in, int rate_out);
  void (*freeze_eye)(CameraManager* manager);
  void (*override_target)(CameraManager* manager, const Float4& offset, int rate_in, int rate_out);
  void (*freeze_target)(CameraManager* manager, int rate);
  void (*start_stream)(CameraManager* manager, CRcm* motion, CCharacter* character, int play_mode,
                       float start, float end, bool loop);
  void (*clear_stream)(CameraManager* manager);
  void (*choose_mode)(CameraManager* manager, bool carry_view);
  void (*stop_current)(CameraManager* manager);
  CCharacter* (*find_lock_on_target)(CameraManager* manager);
  // Asks the back camera to turn behind its target at its next update;
  // false when there is no back camera.
  bool (*request_back_recentre)(CameraManager* manager);
  void (*set_sub_target)(CameraManager* manager, CCast* cast);
  bool (*is_stream_mode)(const CameraManager* manager);
};

// Null restores the defaults; a null entry keeps its default. Register
// before the update thread runs.
void SetCharaCameraServices(const CharaCameraServices* services);
const CharaCameraServices& GetCharaCameraServices();
