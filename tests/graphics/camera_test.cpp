/*
 * Drives a camera through its setters, builds it, and compares the results with values worked out
 * by hand. Setters store the inputs; Update turns them into the view matrix, the projection and
 * the planes of the view volume, which box culling and unprojection then use. Points are row
 * vectors, the camera looks down -z in view space, and the projection gives depth 0 at the near
 * plane and 1 at the far plane. Many cases rest on the default eye at z = 550, so a change of the
 * defaults moves their expected numbers too.
 */
#include "graphics/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <numbers>

#include "graphics/viewport.h"
#include "support/math_checks.h"

using namespace qv::test;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Returns a copy, so a test can keep one view and compare it with the camera after later builds.
Matrix44 View(CCamera& cam) {
  Matrix44 m;
  cam.GetView(&m);
  return m;
}

TEST(Camera, DefaultsLookAtTheOriginFrom550) {
  CCamera cam;
  cam.Update();

  Float4 v;
  cam.GetEye(&v);
  ExpectVec(v, V(0, 0, 550, 1), 0);
  cam.GetTarget(&v);
  ExpectVec(v, V(0, 0, 0, 1), 0);
  cam.GetUp(&v);
  ExpectVec(v, V(0, 1, 0, 1), 0);
  cam.GetAngles(&v);
  ExpectVec(v, V(0, 0, 0, 1), 0);
  float near_z, far_z;
  cam.GetNearFar(&near_z, &far_z);
  EXPECT_EQ(near_z, 1.0f);
  EXPECT_EQ(far_z, 16384.0f);
  EXPECT_FLOAT_EQ(cam.GetAspect(), 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(cam.GetFov(), kPi / 4);
  float l, r, t, b;
  cam.GetOrthoRect(&l, &r, &t, &b);
  EXPECT_EQ(l, -5.0f);
  EXPECT_EQ(r, 5.0f);
  EXPECT_EQ(t, 5.0f);
  EXPECT_EQ(b, -5.0f);
  EXPECT_EQ(cam.GetViewMode(), 1);
  EXPECT_EQ(cam.GetProjectionMode(), 0);

  // The default eye is at z = 550 and looks towards -z, so only z changes from world to view: the
  // origin lands at -550 while x and y stay.
  const Matrix44 view = View(cam);
  ExpectVec(Apply(V(0, 0, 0), view), V(0, 0, -550), 1e-3f);
  ExpectVec(Apply(V(3, 4, 0), view), V(3, 4, -550), 1e-3f);

  // pi/4 vertically: h = 1 / tan(pi/8), w = h / (16/9), q = 16384 / (1 - 16384).
  Matrix44 projection;
  cam.GetProjection(&projection);
  // With near = 1 the same q serves as scale and offset: clip z = q * z + q and w = -z. At z = -1
  // that is 0; at z = -16384 it is -16383 * q = 16384, which divided by w = 16384 gives 1.
  const float q = 16384.0f / (1.0f - 16384.0f);
  const Matrix44 expected{{{1.3579951f, 0, 0, 0}, {0, 2.4142137f, 0, 0}, {0, 0, q, -1}, {0, 0, q, 0}}};
  ExpectMatrix(projection, expected);

  // A point on the near plane gets depth 0, on the far plane depth 1; the
  // top right corner of the near rectangle is clip (1, 1).
  const float h = std::tan(kPi / 8);
  // The last case lies ten units out on the bottom left edge: clip z is -9 * q and w is 10, hence
  // 0.9 * 16384 / 16383.
  const struct {
    Float4 view_point;
    float ndc_x, ndc_y, depth;
  } cases[] = {
      {V(0, 0, -1), 0, 0, 0},
      {V(0, 0, -16384), 0, 0, 1},
      {V(h * 16 / 9, h, -1), 1, 1, 0},
      {V(-h * 16 / 9 * 10, -h * 10, -10), -1, -1, (16384.0f / 16383.0f) * 0.9f},
  };
  for (const auto& c : cases) {
    const Float4 clip = Apply(c.view_point, projection);
    EXPECT_NEAR(clip.x / clip.w, c.ndc_x, 1e-5f);
    EXPECT_NEAR(clip.y / clip.w, c.ndc_y, 1e-5f);
    EXPECT_NEAR(clip.z / clip.w, c.depth, 1e-5f);
  }
}

TEST(Camera, ViewFromAnglesIsTheInverseOfTheAngleMatrix) {
  CCamera cam;
  // View mode 0 builds the view from eye and angles; the default mode 1 uses eye, target and up.
  cam.Reset(0, 0);
  // Yawed a quarter turn, the camera at +x looks down -x at the origin.
  const Float4 eye = V(10, 0, 0), angles = V(0, kPi / 2, 0, 0);
  cam.SetEye(&eye);
  cam.SetAngles(&angles);
  cam.Update();
  const Matrix44 view = View(cam);
  ExpectVec(Apply(V(0, 0, 0), view), V(0, 0, -10));
  // Looking down -x with y up, the camera's right is world -z, so a point 5 towards -z appears at
  // view x = +5.
  ExpectVec(Apply(V(10, 0, -5), view), V(5, 0, 0));
  ExpectVec(Apply(V(10, 3, 0), view), V(0, 3, 0));

  // Any angles: camera-to-world x world-to-camera is the identity.
  const Float4 tilted = V(0.4f, -2.1f, 0.9f, 0), far_eye = V(-30, 12, 700);
  cam.SetAngles(&tilted);
  cam.SetEye(&far_eye);
  cam.Update();
  Matrix44 camera_to_world, product, identity;
  cam.GetAngleMatrix(&camera_to_world);
  // The result is angle matrix times view. It can only be the identity if the angle matrix carries
  // the eye position as well as the rotation, since the eye is far from the origin here.
  cam.MultiplyByView(&product, &camera_to_world);
  SetIdentityMatrix(&identity);
  ExpectMatrix(product, identity, 1e-4f);
}

TEST(Camera, UnknownModesLeaveTheMatricesAsTheyWere) {
  CCamera cam;
  cam.Update();
  const Matrix44 view = View(cam);
  Matrix44 projection;
  cam.GetProjection(&projection);

  cam.SetViewMode(2);
  cam.SetProjectionMode(7);
  // Eye and field of view are changed so that a rebuild of either matrix would give different
  // numbers; without that, the exact comparison below would prove nothing.
  const Float4 eye = V(100, 100, 100);
  cam.SetEye(&eye);
  cam.SetFov(1.0f);
  cam.Update();
  ExpectMatrix(View(cam), view, 0);
  Matrix44 after;
  cam.GetProjection(&after);
  ExpectMatrix(after, projection, 0);
}

TEST(Camera, OrthographicProjectionFromTheRectangle) {
  CCamera cam;
  cam.Reset(1, 1);
  // The order here is left, right, top, bottom, so 2 is the top and -4 the bottom.
  // MakeOrthoOffCenter takes the bottom first.
  cam.SetOrthoRect(-1, 3, 2, -4);
  cam.Update();
  Matrix44 projection;
  cam.GetProjection(&projection);
  // Handed over as left, right, bottom, top, near, far.
  Matrix44 expected;
  MakeOrthoOffCenter(&expected, -1.0f, 3.0f, -4.0f, 2.0f, 1.0f, 16384.0f);
  ExpectMatrix(projection, expected, 0);
  ExpectVec(Apply(V(3, 2, -1), projection), V(1, 1, 0, 1));
  ExpectVec(Apply(V(-1, -4, -1), projection), V(-1, -1, 0, 1));
}

TEST(Camera, PreviousViewLagsOneBuildFromTheThirdBuild) {
  CCamera cam;
  Matrix44 zero, prev;
  ZeroMatrix(&zero);
  Matrix44 views[5];
  // The counter starts at -1, rises with the first two builds and then stays at 1. Only a build
  // that finds it at 1 already saves the outgoing view as the previous one.
  const int expected_history[5] = {0, 1, 1, 1, 1};
  for (int i = 0; i < 5; ++i) {
    const Float4 eye = V(10.0f * i, 0, 550);
    cam.SetEye(&eye);
    cam.BuildView();
    views[i] = View(cam);
    EXPECT_EQ(cam.view_history(), expected_history[i]);
    cam.GetPrevView(&prev);
    SCOPED_TRACE(i);
    ExpectMatrix(prev, i < 2 ? zero : views[i - 1], 0);
  }
  // in x previous view.
  const Matrix44 move = Translation(1, 2, 3);
  Matrix44 out;
  // Five builds have run, so the previous view is that of the fourth, views[3]. The argument is
  // applied first: the origin moves to (1, 2, 3) and then goes through that view.
  cam.MultiplyByPrevView(&out, &move);
  ExpectVec(Apply(V(0, 0, 0), out), Apply(V(1, 2, 3), views[3]));

  // Reset sets the counter back but leaves the stored previous matrix, so the next two builds
  // still report the view from before the Reset.
  cam.Reset(1, 0);
  EXPECT_EQ(cam.view_history(), -1);
  cam.BuildView();
  cam.BuildView();
  cam.GetPrevView(&prev);
  ExpectMatrix(prev, views[3], 0);  // untouched by the first two builds
}

TEST(Camera, VolumeFollowsOnlyNearFarAspectAndFov) {
  CCamera cam;
  EXPECT_FALSE(cam.volume_up_to_date());
  cam.SetFov(kPi / 2);
  cam.SetAspect(1.0f);
  cam.Update();
  ASSERT_TRUE(cam.volume_up_to_date());
  // A 90 degree field of view at aspect 1 puts each side plane at 45 degrees, so its normal has
  // two components of sqrt(1/2). Normals point out of the volume: (0, 0, -1) gives -s against the
  // top plane, while (0, 1, -1) lies on it and gives 0.
  const float s = std::sqrt(0.5f);
  ExpectVec(cam.plane(CCamera::kPlaneTop), V(0, s, s, 0));
  ExpectVec(cam.plane(CCamera::kPlaneBottom), V(0, -s, s, 0));
  ExpectVec(cam.plane(CCamera::kPlaneLeft), V(-s, 0, s, 0));
  ExpectVec(cam.plane(CCamera::kPlaneRight), V(s, 0, s, 0));
  // Corners 0 and 2 lie on the near plane, top left and bottom right. At distance 1 with a half
  // angle of 45 degrees they are one unit from the axis.
  ExpectVec(cam.corner(0), V(-1, 1, -1));
  ExpectVec(cam.corner(2), V(1, -1, -1));

  // Eye, target, up, angles and the ortho rectangle leave it alone.
  const Float4 eye = V(5, 5, 5), angles = V(1, 1, 1, 0);
  cam.SetEye(&eye);
  cam.SetTarget(&angles);
  cam.SetUp(&angles);
  cam.SetAngles(&angles);
  cam.SetOrthoRect(0, 1, 1, 0);
  EXPECT_TRUE(cam.volume_up_to_date());

  // A new projection mode alone keeps the old planes.
  cam.SetProjectionMode(1);
  cam.Update();
  ExpectVec(cam.plane(CCamera::kPlaneTop), V(0, s, s, 0));

  // Any of the four setters brings them up to date at the next Update.
  const struct {
    const char* name;
    void (*change)(CCamera&);
  } setters[] = {
      {"near/far", [](CCamera& c) { c.SetNearFar(2, 300); }},
      {"aspect", [](CCamera& c) { c.SetAspect(2); }},
      {"fov", [](CCamera& c) { c.SetFov(1); }},
      {"reset", [](CCamera& c) { c.Reset(1, 1); }},
  };
  // A new camera for each setter, brought up to date first, so that the stale mark can only come
  // from the setter under test. The mode is set beforehand: the rebuilt planes then have the
  // straight orthographic normals, which tells them from the old ones.
  for (const auto& setter : setters) {
    CCamera c;
    c.Update();
    c.SetProjectionMode(1);
    setter.change(c);
    EXPECT_FALSE(c.volume_up_to_date()) << setter.name;
    c.Update();
    EXPECT_TRUE(c.volume_up_to_date()) << setter.name;
    ExpectVec(c.plane(CCamera::kPlaneTop), V(0, 1, 0, 0));
    ExpectVec(c.plane(CCamera::kPlaneLeft), V(-1, 0, 0, 0));
  }
}

// One box for CullBox: its world matrix, its half extents in object space and the expected result.
// Bit 1 means outside to the left or right, 2 above or below, 4 outside the near to far range; 0
// means that the box may be visible.
struct CullCase {
  const char* name;
  Matrix44 world;
  Float4 half;
  int bits;
};

TEST(Camera, CullBoxBehindBesideAndInside) {
  CCamera cam;
  cam.Update();
  // At 550 in front the view is about 405 wide and 228 high either side.
  Matrix44 wide = Translation(-450, 0, 0);
  wide.r[0].x = 100;  // scaled 100 along x: reaches from -550 to -350
  // A quarter turn about z lays the half length of 10 along y and leaves a reach of 0.1 in x.
  // Centred at -410 the box then stays outside the edge at about -405, while the same box unturned
  // reaches in to -400.
  Matrix44 upright;
  MakeRotationZMatrix(&upright, kPi / 2);
  upright.r[3] = V(-410, 0, 0, 1);
  // Behind the eye all three bits are set, because the side planes meet at the eye and a point on
  // the axis behind it is outside them too. A box beyond the far plane but near the axis gets bit
  // 4 alone.
  const CullCase cases[] = {
      {"inside", Translation(0, 0, 0), V(1, 1, 1, 0), 0},
      {"behind the eye", Translation(0, 0, 600), V(1, 1, 1, 0), 7},
      {"straddling the near plane", Translation(0, 0, 549.5f), V(1, 1, 1, 0), 0},
      {"beyond the far plane", Translation(0, 0, 550 - 20000), V(1, 1, 1, 0), 4},
      {"left", Translation(-500, 0, 0), V(1, 1, 1, 0), 1},
      {"right", Translation(500, 0, 0), V(1, 1, 1, 0), 1},
      {"above", Translation(0, 300, 0), V(1, 1, 1, 0), 2},
      {"below", Translation(0, -300, 0), V(1, 1, 1, 0), 2},
      {"above left", Translation(-500, 300, 0), V(1, 1, 1, 0), 3},
      {"across the left plane", Translation(-405, 0, 0), V(10, 10, 10, 0), 0},
      {"centre outside, unscaled", Translation(-450, 0, 0), V(1, 1, 1, 0), 1},
      {"centre outside, scaled across", wide, V(1, 1, 1, 0), 0},
      {"long box across the plane", Translation(-410, 0, 0), V(10, 0.1f, 0.1f, 0), 0},
      {"long box turned upright", upright, V(10, 0.1f, 0.1f, 0), 1},
  };
  for (const auto& c : cases) {
    const Float4 centre = V(0, 0, 0);
    EXPECT_EQ(cam.CullBox(&c.world, &centre, &c.half, 0), c.bits) << c.name;
  }

  // The centre is given in object space.
  const Matrix44 identity = Translation(0, 0, 0);
  const Float4 left_centre = V(-500, 0, 0), half = V(1, 1, 1, 0);
  EXPECT_EQ(cam.CullBox(&identity, &left_centre, &half, 0), 1);

  // TestBox takes its own near and far.
  const Float4 origin = V(0, 0, 0);
  // Seen from the eye at 550 the boxes are 50, 150 and 300 away. Only the middle one lies within
  // the 100 to 200 passed in; the camera's own range of 1 to 16384 would accept all three.
  const Matrix44 close = Translation(0, 0, 500), middle = Translation(0, 0, 400),
                 distant = Translation(0, 0, 250);
  EXPECT_EQ(cam.TestBox(&close, &origin, &half, 100, 200, 0), 4);
  EXPECT_EQ(cam.TestBox(&middle, &origin, &half, 100, 200, 0), 0);
  EXPECT_EQ(cam.TestBox(&distant, &origin, &half, 100, 200, 0), 4);
}

TEST(Camera, CullBoxWithThePreviousView) {
  CCamera cam;
  cam.Update();
  // Two builds are needed first, since a previous view is only saved from the third build on.
  cam.Update();
  const Float4 eye = V(1000, 0, 550), target = V(1000, 0, 0);
  cam.SetEye(&eye);
  cam.SetTarget(&target);
  cam.Update();  // third build: the previous view still looks at the origin
  const Matrix44 world = Translation(0, 0, 0);
  const Float4 centre = V(0, 0, 0), half = V(1, 1, 1, 0);
  // The last argument picks the view: 0 the current one, 1 the previous one. From the moved eye
  // the origin is 1000 to the left at distance 550, well past the edge at about 405.
  EXPECT_EQ(cam.CullBox(&world, &centre, &half, 0), 1);
  EXPECT_EQ(cam.CullBox(&world, &centre, &half, 1), 0);
}

TEST(Camera, CullBoxOrthographic) {
  CCamera cam;
  cam.Reset(1, 1);
  cam.Update();
  // View position (x, y, -5) is world (x, y, 545).
  const struct {
    const char* name;
    Float4 view_position;
    int bits;
  } cases[] = {
      {"inside", V(0, 0, -5), 0},
      {"right", V(10, 0, -5), 1},
      {"left", V(-10, 0, -5), 1},
      {"below", V(0, -10, -5), 2},
      {"above left", V(-10, 10, -5), 3},
      {"across the right edge", V(4.5f, 0, -5), 0},
      {"touching the right edge from outside", V(6, 0, -5), 1},
      {"behind", V(0, 0, 5), 4},
  };
  // With half size 1 and the default rectangle of -5 to 5, a centre at 4.5 spans 3.5 to 5.5 and is
  // kept, while one at 6 starts exactly on the edge and is culled. "behind" gives 4 alone, as the
  // sides run parallel and do not meet at the eye.
  const Float4 centre = V(0, 0, 0), half = V(1, 1, 1, 0);
  for (const auto& c : cases) {
    const Matrix44 world = Translation(c.view_position.x, c.view_position.y, c.view_position.z + 550);
    EXPECT_EQ(cam.CullBox(&world, &centre, &half, 0), c.bits) << c.name;
  }

  // An off-centre rectangle picks the side by its own centre (10, 5).
  cam.SetOrthoRect(0, 20, 10, 0);
  // The first box spans x 8 to 10 and y 0 to 2, left of and below the rectangle's centre but
  // inside its edges. The second spans x -3 to -1 and misses the left edge at 0.
  const Matrix44 inside = Translation(9, 1, 545), left = Translation(-2, 5, 545);
  EXPECT_EQ(cam.CullBox(&inside, &centre, &half, 0), 0);
  EXPECT_EQ(cam.CullBox(&left, &centre, &half, 0), 1);
}

TEST(Camera, UnprojectScreenPointsToTheWorld) {
  CCamera cam;
  cam.SetNearFar(2, 100);
  cam.Update();
  const float h = std::tan(kPi / 8);
  const float a = 16.0f / 9.0f;
  // Depth runs opposite to the projection's here. Near 2 and far 100 from the eye at 550 give
  // world z 548 and 450. At the far plane the half width is 100 * h * a, so x = 0.5 lands at 50 *
  // h * a.
  const struct {
    float x, y, depth;
    Float4 world;
  } cases[] = {
      {0, 0, 1, V(0, 0, 548)},                 // depth 1 is the near plane
      {1, -1, 1, V(2 * h * a, 2 * h, 548)},    // top right: y points down
      {-1, 1, 1, V(-2 * h * a, -2 * h, 548)},  // bottom left
      {0, 0, 0, V(0, 0, 450)},                 // depth 0 is the far plane
      {0.5f, 0, 0, V(50 * h * a, 0, 450)},
  };
  for (const auto& c : cases) {
    Float4 out;
    ASSERT_EQ(cam.UnprojectPoint(&out, c.x, c.y, c.depth), &out);
    ExpectVec(out, c.world, 1e-3f);
  }

  // Nothing built yet: the matrices cannot be inverted, out is left alone.
  CCamera fresh;
  Float4 out = V(7, 7, 7, 7);
  EXPECT_EQ(fresh.UnprojectPoint(&out, 0, 0, 1), nullptr);
  ExpectVec(out, V(7, 7, 7, 7), 0);
}

TEST(Camera, NearPlanePointUnderAViewportPixel) {
  // The viewport is set apart from the camera, and its offset must be taken off the pixel before
  // scaling.
  SetViewport(10.5f, 20, 200, 100);
  CCamera cam;
  cam.SetFov(kPi / 2);
  cam.SetAspect(2);
  cam.SetNearFar(2, 100);
  // At near distance 2 with a 90 degree field of view the half height is 2, and aspect 2 makes the
  // half width 4. Pixel (60.5, 95) is a quarter across and three quarters down, giving x = -2 and
  // y = 1. y grows downwards as pixels do, and z is the positive near distance.
  const struct {
    float px, py;
    Float4 point;
  } cases[] = {
      {210.5f, 120, V(4, 2, 2)},
      {110.5f, 70, V(0, 0, 2)},
      {10.5f, 20, V(-4, -2, 2)},
      {60.5f, 95, V(-2, 1, 2)},
  };
  for (const auto& c : cases) {
    Float4 out;
    cam.GetNearPlanePoint(&out, c.px, c.py);
    ExpectVec(out, c.point);
  }
}

TEST(Camera, ResetRestoresTheDefaults) {
  CCamera cam;
  const Float4 eye = V(1, 2, 3), other = V(4, 5, 6, 0);
  cam.SetEye(&eye);
  cam.SetAngles(&other);
  cam.SetTarget(&other);
  cam.SetUp(&other);
  cam.SetNearFar(5, 50);
  cam.SetAspect(1);
  cam.SetFov(1);
  cam.SetOrthoRect(1, 2, 3, 4);
  // Two builds move the history counter up to 1, so that the -1 expected after Reset is a real
  // change.
  cam.Update();
  cam.Update();

  cam.Reset(0, 1);
  EXPECT_EQ(cam.GetViewMode(), 0);
  EXPECT_EQ(cam.GetProjectionMode(), 1);
  EXPECT_FALSE(cam.volume_up_to_date());
  EXPECT_EQ(cam.view_history(), -1);
  Float4 v;
  cam.GetEye(&v);
  ExpectVec(v, V(0, 0, 550, 1), 0);
  cam.GetUp(&v);
  ExpectVec(v, V(0, 1, 0, 1), 0);
  float n, f;
  cam.GetNearFar(&n, &f);
  EXPECT_EQ(n, 1.0f);
  EXPECT_EQ(f, 16384.0f);
  float aspect = 0;
  // The aspect is both returned and written through the pointer; a null pointer skips the write
  // and still returns it.
  EXPECT_FLOAT_EQ(cam.QueryAspect(&aspect), 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(aspect, 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(cam.QueryAspect(nullptr), 16.0f / 9.0f);
  float l, r, t, b;
  cam.GetOrthoRect(&l, &r, &t, &b);
  EXPECT_EQ(l, -5.0f);
  EXPECT_EQ(b, -5.0f);
}

TEST(Camera, DeletingACameraInGameMemoryFreesNothing) {
  // Placement new needs storage aligned for the class, which a plain byte array does not promise.
  // Being static it is no heap block, so the delete below depends on CCamera having its own
  // operator delete that leaves the memory alone.
  alignas(CCamera) static unsigned char storage[sizeof(CCamera)];
  CCamera* cam = new (storage) CCamera;
  cam->Update();
  delete cam;  // runs the destructor only; the storage is not heap memory
  SUCCEED();
}

}  // namespace
