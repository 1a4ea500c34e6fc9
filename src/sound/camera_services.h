#pragma once
// What the stage sounds and the action voices need of the cameras: the
// stage's camera manager and the camera it uses, whose eye is where the
// game listens from for the hearing checks. Defined by src/camera.
class CCamera;
class CameraManager;

// The global camera manager, or null before the stage has one.
CameraManager* GetCameraManager();
// The camera in use, or null; kindOut and overrideOut may be null.
CCamera* CameraManagerGetCurrentCamera(CameraManager* manager, int* kindOut, int* overrideOut);
