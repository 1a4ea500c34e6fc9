// The cameras' answers to the stage sounds. No camera manager runs yet:
// there is none, so the sounds skip their hearing checks.
#include "sound/camera_services.h"

CameraManager* GetCameraManager() { return nullptr; }

CCamera* CameraManagerGetCurrentCamera(CameraManager*, int*, int*) { return nullptr; }
