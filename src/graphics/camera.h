#pragma once
// The base of every camera: viewing parameters, the view and projection
// matrices built from them, the previous view, the side planes of the view
// volume, and the visibility and picking questions asked of a camera.
//
// View space is right-handed: the camera looks along -z, x right, y up.
// Callers set parameters, call Update once per frame, then read the
// matrices. The action-stage cameras derive from it and replace the
// destructor, Reset, Release and Update.
#include <cstddef>
#include <cstdint>

#include "system/vector_math.h"

class CCamera {
 public:
  // Side planes, in the order they are kept.
  enum Plane { kPlaneTop = 0, kPlaneBottom = 1, kPlaneLeft = 2, kPlaneRight = 3 };
  // TestBox result bits; 0 means possibly visible.
  enum ClipBits : int { kClipLeftRight = 1, kClipTopBottom = 2, kClipNearFar = 4 };

  static constexpr float kDefaultNear = 1.0f;
  static constexpr float kDefaultFar = 16384.0f;
  static constexpr float kDefaultAspect = 16.0f / 9.0f;
  static constexpr float kDefaultFov = 0.7853982f;  // pi/4

  // Look-at view (mode 1), perspective projection (mode 0).
  CCamera();
  virtual ~CCamera() = default;

  // Cameras live in memory the game owns (arenas, larger records): deleting
  // one runs its destructor and frees nothing.
  static void operator delete(void*) noexcept {}

  virtual void Reset(int view_mode, int projection_mode);
  virtual void Release();
  // BuildView, BuildProjection, then UpdateVolume when the volume is out of
  // date.
  virtual void Update();

  virtual void SetViewMode(int mode);  // 0 from the angles, 1 look-at
  virtual int GetViewMode();
  virtual void SetProjectionMode(int mode);  // 0 perspective, 1 orthographic
  virtual int GetProjectionMode();
  virtual void SetEye(const Float4* eye);
  virtual void GetEye(Float4* out);
  virtual void SetAngles(const Float4* angles);
  virtual void GetAngles(Float4* out);
  virtual void SetTarget(const Float4* target);
  virtual void GetTarget(Float4* out);
  virtual void SetUp(const Float4* up);
  virtual void GetUp(Float4* out);
  virtual void SetNearFar(float near_z, float far_z);
  virtual void GetNearFar(float* near_out, float* far_out);
  virtual void SetAspect(float aspect);
  virtual float GetAspect();
  // Also writes the aspect through out when it is given.
  virtual float QueryAspect(float* out);
  virtual void SetFov(float radians);
  virtual float GetFov();
  // Leaves the view volume as it is.
  virtual void SetOrthoRect(float left, float right, float top, float bottom);
  virtual void GetOrthoRect(float* left, float* right, float* top, float* bottom);

  virtual void BuildView();
  virtual void BuildProjection();
  // Rotation from the angles, then translation to the eye: the
  // camera-to-world matrix of view mode 0.
  virtual void GetAngleMatrix(Matrix44* out);
  // out = in x view
  virtual void MultiplyByView(Matrix44* out, const Matrix44* in);
  virtual void GetView(Matrix44* out);
  // out = in x previous view
  virtual void MultiplyByPrevView(Matrix44* out, const Matrix44* in);
  virtual void GetPrevView(Matrix44* out);
  virtual void GetProjection(Matrix44* out);
  // Normalised (b - origin) x (a - origin).
  virtual void MakeVolumePlane(Float4* out, const Float4* origin, const Float4* a, const Float4* b);
  virtual void UpdateVolume();
  virtual void ComputeVolumeCorners();
  // The box: its object-to-world matrix, centre in object space and half
  // extents along the object's axes. View selector 0 tests against the
  // current view, 1 against the previous view. Answers ClipBits.
  virtual int TestBox(const Matrix44* world, const Float4* centre, const Float4* half_extents, float near_z,
                      float far_z, int view_selector);
  // TestBox with the camera's own near and far.
  virtual int CullBox(const Matrix44* world, const Float4* centre, const Float4* half_extents,
                      int view_selector);
  // x and y in normalised device coordinates (y down on the screen); depth
  // 1 is the near plane, 0 the far plane. Answers out, or null (out left
  // alone) when view x projection cannot be inverted.
  virtual Float4* UnprojectPoint(Float4* out, float x, float y, float depth);
  // The near-plane point under a pixel of the current viewport.
  virtual void GetNearPlanePoint(Float4* out, float px, float py);

  // Read-only views of the state. Model drawing retries a culled box against
  // the previous view only while the view history is above 0.
  const Float4& plane(int i) const { return planes_[i]; }
  const Float4& corner(int i) const { return corners_[i]; }
  bool volume_up_to_date() const { return volume_up_to_date_ != 0; }
  int view_history() const { return view_history_; }

 protected:
  Matrix44 view_;
  Matrix44 prev_view_;
  Matrix44 projection_;
  Float4 planes_[4];   // outward unit normals in view space, through the eye
  Float4 corners_[8];  // near rectangle, then far rectangle, in view space
  uint8_t volume_up_to_date_ = 0;
  int8_t view_history_ = -1;  // view builds since Reset
  Float4 eye_;
  Float4 angles_;
  Float4 target_;
  Float4 up_;
  float near_ = kDefaultNear;
  float far_ = kDefaultFar;
  float aspect_ = kDefaultAspect;
  float fov_ = kDefaultFov;
  float ortho_left_ = -5.0f;
  float ortho_right_ = 5.0f;
  float ortho_top_ = 5.0f;
  float ortho_bottom_ = -5.0f;
  int view_mode_ = 1;
  int projection_mode_ = 0;
};
