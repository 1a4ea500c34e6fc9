#pragma once
// CFixCamera: a still shot that holds a given eye and target until it is
// given another. The camera manager places it when a stage state or event
// asks for a fixed view, starting it where the previous camera stood so the
// switch does not jump.
//
// Runs on the stage's update thread; keeps nothing but CCamera's values.
#include "graphics/camera.h"
#include "system/vector_math.h"

class CFixCamera : public CCamera {
 public:
  static constexpr float kFov = 0.8975979f;
  static constexpr float kNear = 1.0f;
  static constexpr float kFar = 100000.0f;

  // CCamera's reset, then field of view kFov, planes kNear and kFar.
  void Reset(int view_mode, int projection_mode) override;
  void Release() override;
  void Update() override;

  // Stores the eye and the target; the matrices follow at the next Update.
  void SetView(const Float4* target, const Float4* eye);
  // SetView, then Update: the shot is in force at once.
  void Begin(const Float4* target, const Float4* eye);
};
