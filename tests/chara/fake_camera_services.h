#pragma once
// A fake of the characters' camera services (chara/camera_services.h): a
// camera manager that follows a given character and has a current camera
// of a given kind, and records the shakes, zoom pulses and view requests
// the characters make (and the back camera's recentring the pad brain
// asks). Any non-null manager pointer stands for it
// (FakeCameraManager()); a null manager follows nothing.
#include <vector>

#include "chara/camera_services.h"
#include "system/vector_math.h"

class CCamera;
class CCast;
class CCharacter;
class CameraManager;
class CRcm;

struct FakeCameraShake {
  float strength;
  float duration;
  bool no_falloff;
  bool has_origin;
  Float4 origin;
};

struct FakeStreamStart {
  CRcm* motion;
  CCharacter* character;
  int mode;
  float start;
  float end;
  bool loop;
};

struct FakeCameras {
  CCharacter* followed = nullptr;
  CCamera* current = nullptr;
  int kind = 0;
  CCharacter* lock_on = nullptr;
  CCast* sub_target = nullptr;
  std::vector<FakeCameraShake> shakes;
  std::vector<Float4> zoom_pulses;  // (scale, time, fade time, 0)
  int eye_overrides = 0;
  int eye_freezes = 0;
  int target_overrides = 0;
  int target_freezes = 0;
  int streams = 0;
  std::vector<FakeStreamStart> stream_starts;
  int stream_clears = 0;
  int mode_choices = 0;
  int stops = 0;
  int recentres = 0;
};

// Clears the fake and registers it; SetCharaCameraServices(nullptr)
// restores the stand-ins.
FakeCameras& InstallFakeCameras();
CameraManager* FakeCameraManager();
