/*
 * Turns viewing parameters into view and projection matrices and answers culling and picking
 * queries from them. Setters store values, and Update then builds the view, the projection and,
 * when marked stale, the side planes that TestBox reads. Matrices follow the row-vector
 * convention, so a point goes through world, then view, then projection. The planes live in view
 * space, which is why moving the camera does not make them stale while a new fov, aspect, near or
 * far does. Queries made between a setter and the next Update still see the old matrices.
 */
#include "graphics/camera.h"

#include <cmath>

#include "graphics/effect_hooks.h"
#include "graphics/viewport.h"

namespace {

// Ignores w, so points with w 1 and normals with w 0 can be mixed freely.
float Dot3(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

CCamera::CCamera() {
  // The matrices are built by the first Update; zero them so nothing reads
  // indeterminate values before that.
  ZeroMatrix(&view_);
  ZeroMatrix(&prev_view_);
  ZeroMatrix(&projection_);
  for (Float4& p : planes_) ClearFloat4(&p);
  for (Float4& c : corners_) ClearFloat4(&c);
  ClearFloat4(&eye_);
  ClearFloat4(&angles_);
  ClearFloat4(&target_);
  ClearFloat4(&up_);
  // Qualified because a derived camera's Reset cannot run while the base is still being
  // constructed.
  CCamera::Reset(1, 0);
}

void CCamera::Reset(int view_mode, int projection_mode) {
  SetViewMode(view_mode);
  SetProjectionMode(projection_mode);
  const Float4 eye{0.0f, 0.0f, 550.0f, 1.0f};
  const Float4 angles{0.0f, 0.0f, 0.0f, 1.0f};
  const Float4 target{0.0f, 0.0f, 0.0f, 1.0f};
  const Float4 up{0.0f, 1.0f, 0.0f, 1.0f};
  SetEye(&eye);
  SetAngles(&angles);
  SetTarget(&target);
  SetUp(&up);
  SetNearFar(kDefaultNear, kDefaultFar);
  SetAspect(kDefaultAspect);
  SetFov(kDefaultFov);
  SetOrthoRect(-5.0f, 5.0f, 5.0f, -5.0f);
  volume_up_to_date_ = 0;
  // Two builds raise this from -1 through 0 to 1, and the third is the first to save a previous
  // view.
  view_history_ = -1;
}

void CCamera::Release() {}

void CCamera::Update() {
  BuildView();
  BuildProjection();
  if (!volume_up_to_date_) UpdateVolume();
}

void CCamera::SetViewMode(int mode) { view_mode_ = mode; }
int CCamera::GetViewMode() { return view_mode_; }
void CCamera::SetProjectionMode(int mode) { projection_mode_ = mode; }
int CCamera::GetProjectionMode() { return projection_mode_; }
void CCamera::SetEye(const Float4* eye) { eye_ = *eye; }
void CCamera::GetEye(Float4* out) { *out = eye_; }
void CCamera::SetAngles(const Float4* angles) { angles_ = *angles; }
void CCamera::GetAngles(Float4* out) { *out = angles_; }
void CCamera::SetTarget(const Float4* target) { target_ = *target; }
void CCamera::GetTarget(Float4* out) { *out = target_; }
void CCamera::SetUp(const Float4* up) { up_ = *up; }
void CCamera::GetUp(Float4* out) { *out = up_; }

void CCamera::SetNearFar(float near_z, float far_z) {
  near_ = near_z;
  far_ = far_z;
  volume_up_to_date_ = 0;
}

void CCamera::GetNearFar(float* near_out, float* far_out) {
  *near_out = near_;
  *far_out = far_;
}

void CCamera::SetAspect(float aspect) {
  aspect_ = aspect;
  volume_up_to_date_ = 0;
}

float CCamera::GetAspect() { return aspect_; }

float CCamera::QueryAspect(float* out) {
  if (out != nullptr) *out = aspect_;
  return aspect_;
}

void CCamera::SetFov(float radians) {
  fov_ = radians;
  volume_up_to_date_ = 0;
}

float CCamera::GetFov() { return fov_; }

void CCamera::SetOrthoRect(float left, float right, float top, float bottom) {
  ortho_left_ = left;
  ortho_right_ = right;
  ortho_top_ = top;
  ortho_bottom_ = bottom;
}

void CCamera::GetOrthoRect(float* left, float* right, float* top, float* bottom) {
  *left = ortho_left_;
  *right = ortho_right_;
  *top = ortho_top_;
  *bottom = ortho_bottom_;
}

void CCamera::BuildView() {
  // The first two builds after Reset leave the previous view alone; from
  // the third on it is always the view of the build before.
  if (view_history_ > 0) {
    // Must be copied before view_ is rebuilt below. Calling BuildView twice in one frame therefore
    // makes the previous view one of the same frame.
    prev_view_ = view_;
  } else {
    ++view_history_;
  }
  // A mode other than 0 or 1 keeps the matrix from the last build.
  if (view_mode_ == 0) {
    Matrix44 camera_to_world;
    GetAngleMatrix(&camera_to_world);
    // GetAngleMatrix places the camera in the world; a view matrix goes the other way, hence the
    // inverse.
    InvertMatrix(&view_, &camera_to_world);
  } else if (view_mode_ == 1) {
    SetLookAtMatrix(&view_, &eye_, &target_, &up_);
  }
}

void CCamera::BuildProjection() {
  if (projection_mode_ == 0) {
    SetPerspectiveFovMatrix(&projection_, fov_, aspect_, near_, far_);
  } else if (projection_mode_ == 1) {
    // Bottom goes before top here, the reverse of the order SetOrthoRect takes them in.
    MakeOrthoOffCenter(&projection_, ortho_left_, ortho_right_, ortho_bottom_, ortho_top_, near_, far_);
  }
}

void CCamera::GetAngleMatrix(Matrix44* out) {
  Matrix44 rotation;
  RotationFromAnglesB(&rotation, angles_.x, angles_.y, angles_.z);
  TranslateMatrixByVector(out, &rotation, &eye_);
}

void CCamera::MultiplyByView(Matrix44* out, const Matrix44* in) { MultiplyMatrices(out, in, &view_); }
void CCamera::GetView(Matrix44* out) { *out = view_; }
void CCamera::MultiplyByPrevView(Matrix44* out, const Matrix44* in) {
  MultiplyMatrices(out, in, &prev_view_);
}
void CCamera::GetPrevView(Matrix44* out) { *out = prev_view_; }
void CCamera::GetProjection(Matrix44* out) { *out = projection_; }

// The order of a and b decides which way the normal points. With origin 0, a = (-1, 1, -1) and b =
// (1, 1, -1) the cross product is (0, 2, 2), normalised to about (0, 0.707, 0.707): up and out of
// the volume. Swapping them would turn the normal inward and invert the culling.
void CCamera::MakeVolumePlane(Float4* out, const Float4* origin, const Float4* a, const Float4* b) {
  const Float4 u{b->x - origin->x, b->y - origin->y, b->z - origin->z, 0.0f};
  const Float4 v{a->x - origin->x, a->y - origin->y, a->z - origin->z, 0.0f};
  Float4 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x, 0.0f};
  const float len = Length3(&n);
  // Collinear points give a zero vector, which is kept as it is rather than divided into NaNs.
  if (len != 0.0f) DivFloat4(&n, len);
  *out = n;
}

void CCamera::ComputeVolumeCorners() {
  // The fov is the full vertical angle, so t is the half height at distance 1. The defaults give h
  // about 0.414 and w about 0.736 on the near plane.
  const float t = std::tan(fov_ / 2);
  const float distances[2] = {near_, far_};
  for (int end = 0; end < 2; ++end) {
    const float d = distances[end];
    const float h = t * d;
    const float w = aspect_ * h;
    Float4* c = &corners_[end * 4];
    // Corners run top left, top right, bottom right, bottom left; UpdateVolume relies on this
    // order for outward normals.
    c[0] = {-w, h, -d, 1.0f};
    c[1] = {w, h, -d, 1.0f};
    c[2] = {w, -h, -d, 1.0f};
    c[3] = {-w, -h, -d, 1.0f};
  }
}

void CCamera::UpdateVolume() {
  // Orthographic sides are axis-aligned and only their directions are kept. TestBox takes their
  // positions from the rectangle, so SetOrthoRect need not mark the volume stale. The corners are
  // not refreshed in this branch.
  if (projection_mode_ != 0) {
    planes_[kPlaneTop] = {0.0f, 1.0f, 0.0f, 0.0f};
    planes_[kPlaneBottom] = {0.0f, -1.0f, 0.0f, 0.0f};
    planes_[kPlaneLeft] = {-1.0f, 0.0f, 0.0f, 0.0f};
    planes_[kPlaneRight] = {1.0f, 0.0f, 0.0f, 0.0f};
  } else {
    ComputeVolumeCorners();
    // The eye is the origin of view space, so the planes pass through 0 and need no stored offset.
    // The near corners suffice, since the far ones lie on the same planes.
    const Float4 eye{0.0f, 0.0f, 0.0f, 1.0f};
    const Float4* c = corners_;
    MakeVolumePlane(&planes_[kPlaneTop], &eye, &c[0], &c[1]);
    MakeVolumePlane(&planes_[kPlaneBottom], &eye, &c[2], &c[3]);
    MakeVolumePlane(&planes_[kPlaneLeft], &eye, &c[3], &c[0]);
    MakeVolumePlane(&planes_[kPlaneRight], &eye, &c[1], &c[2]);
  }
  volume_up_to_date_ = 1;
}

int CCamera::TestBox(const Matrix44* world, const Float4* centre, const Float4* half_extents, float near_z,
                     float far_z, int view_selector) {
  // Model drawing retries a culled box against the previous view, so a
  // model seen last frame is not dropped for one frame.
  const Matrix44* view = view_selector == 1 ? &prev_view_ : &view_;
  Matrix44 m;
  // Takes object space to view space, where the planes and the near and far distances are defined.
  MultiplyMatrices(&m, world, view);
  Float4 c;
  TransformPoint(&m, &c, centre);
  const Float4 e = *half_extents;

  int bits = 0;
  // Half the box's depth along view z. An unrotated box with half extents (1, 2, 3) gives 3;
  // turned 90 degrees about Y it gives 1.
  const float rz = e.x * std::fabs(m.r[0].z) + e.y * std::fabs(m.r[1].z) + e.z * std::fabs(m.r[2].z);
  // Visible z is negative, so c.z - rz is the farthest point and c.z + rz the nearest. With near 1
  // and rz 2, a centre at z 2 is culled (0 > -1), while one at z 0 still reaches past the near
  // plane and is kept.
  if (c.z - rz > -near_z || -far_z > c.z + rz) bits |= kClipNearFar;

  // The box's projected radius on a plane normal n: n turned into object
  // space by the transpose of m.
  auto radius_along = [&](const Float4& n) {
    const float ox = Dot3(m.r[0], n);
    const float oy = Dot3(m.r[1], n);
    const float oz = Dot3(m.r[2], n);
    return e.x * std::fabs(ox) + e.y * std::fabs(oy) + e.z * std::fabs(oz);
  };

  if (projection_mode_ == 0) {
    // The volume is symmetric, so the plane on the centre's own side is the one it lies farther
    // out against, and the opposite plane is skipped.
    const Float4& side = planes_[c.x < 0.0f ? kPlaneLeft : kPlaneRight];
    // Outside once the centre's distance reaches the radius, so merely touching counts as out.
    // With a 90 degree fov and aspect 1, a box of half extents 1 at (-5, 0, -2) has distance 2.12
    // against radius 1.41 and is culled.
    if (Dot3(c, side) >= radius_along(side)) bits |= kClipLeftRight;
    const Float4& cap = planes_[c.y >= 0.0f ? kPlaneTop : kPlaneBottom];
    if (Dot3(c, cap) >= radius_along(cap)) bits |= kClipTopBottom;
  } else {
    // The rectangle may be off centre, so the side is chosen by its midpoint instead of by sign.
    const float cx = (ortho_left_ + ortho_right_) / 2;
    const float cy = (ortho_top_ + ortho_bottom_) / 2;
    const bool right = c.x >= cx;
    const Float4& side = planes_[right ? kPlaneRight : kPlaneLeft];
    const Float4 side_point{right ? ortho_right_ : ortho_left_, 0.0f, 0.0f, 0.0f};
    // These planes do not pass through the eye, so the distance is measured from a point on the
    // edge. With right at 5 and half extent 1, a centre at x 7 is out (2 >= 1) and one at 5.5 is
    // kept.
    const Float4 from_side{c.x - side_point.x, c.y, c.z, 0.0f};
    if (Dot3(from_side, side) >= radius_along(side)) bits |= kClipLeftRight;
    const bool bottom = c.y < cy;
    const Float4& cap = planes_[bottom ? kPlaneBottom : kPlaneTop];
    const Float4 cap_point{0.0f, bottom ? ortho_bottom_ : ortho_top_, 0.0f, 0.0f};
    const Float4 from_cap{c.x, c.y - cap_point.y, c.z, 0.0f};
    if (Dot3(from_cap, cap) >= radius_along(cap)) bits |= kClipTopBottom;
  }
  return bits;
}

int CCamera::CullBox(const Matrix44* world, const Float4* centre, const Float4* half_extents,
                     int view_selector) {
  return TestBox(world, centre, half_extents, near_, far_, view_selector);
}

Float4* CCamera::UnprojectPoint(Float4* out, float x, float y, float depth) {
  Matrix44 view_projection;
  MultiplyMatrices(&view_projection, &view_, &projection_);
  Matrix44 inverse;
  // Returning before out is written is what leaves it untouched on failure.
  if (InvertMatrix(&inverse, &view_projection) == nullptr) return nullptr;
  // Flips y to point up and turns depth round: 1 becomes clip z 0, the near plane, and 0 becomes
  // 1.
  const Float4 clip{x, -y, 1.0f - depth, 1.0f};
  Float4 p{0.0f, 0.0f, 0.0f, 0.0f};
  // Row vector times matrix: each row of the inverse is weighted by one clip component and summed.
  // The division by w that follows undoes the perspective.
  for (int row = 0; row < 4; ++row) {
    const float s = row == 0 ? clip.x : row == 1 ? clip.y : row == 2 ? clip.z : clip.w;
    const Float4& r = inverse.r[row];
    p = {p.x + r.x * s, p.y + r.y * s, p.z + r.z * s, p.w + r.w * s};
  }
  *out = {p.x / p.w, p.y / p.w, p.z / p.w, 1.0f};
  return out;
}

void CCamera::GetNearPlanePoint(Float4* out, float px, float py) {
  float left, top, width, height;
  GetViewport(&left, &top, &width, &height);
  // Half the near plane's height, taken from the fov whatever the projection mode. In a viewport
  // 960 wide starting at 0, pixel 720 is (720 - 480) / 480 = 0.5, so x is half of the half width.
  const float t = std::tan(fov_ / 2) * near_;
  const float half_w = width / 2;
  const float half_h = height / 2;
  *out = {((px - left) - half_w) / half_w * t * aspect_, ((py - top) - half_h) / half_h * t, near_, 1.0f};
}
