// Shape overlays over the recording port: the outline text, the face's
// measures and crossings, the fitted grid under its controls, depth and
// head weights from the grey maps, the ramp's tints, the list, the three
// passes and their matrices, and the render drawing list A last.
#include "face2d/runtime/overlay/face_shape_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/draw/face_render.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/overlay_face.h"
#include "face2d/runtime/prepared_face.h"
#include "support/face_text_writer.h"

namespace {

using qv::test::FacePoint;

// One grey byte per texel of a 512 x 512 map, the size handed over with each creation in these
// tests.
constexpr size_t kMapBytes = 512 * 512;

// Fixture that owns the shape overlays and the map bytes they are created from. Unlike the grid
// overlay tests it keeps the shared grid as the base fixture leaves it, and its faces are only
// created: a test that renders has to prepare the face itself.
class ShapeOverlayTest : public qv::test::PreparedFaceTest {
 protected:
  void TearDown() override {
    for (FaceShapeOverlay* o : overlays_) FaceFreeShapeOverlay(o);
    PreparedFaceTest::TearDown();
  }
  FaceShapeOverlay* Make(const std::string& text, uint8_t fill = 128) {
    // The buffer is filled anew on each call. The default 128 is nearly the middle of the byte
    // range, so the depth it gives is close to 0: 2 * 128 / 255 - 1 is about 0.004 of the depth
    // scale.
    map_.assign(kMapBytes, fill);
    // The copy has no terminating zero, unlike the string, so the reader is handed text that ends
    // exactly at the size given.
    std::vector<char> copy(text.begin(), text.end());
    FaceShapeOverlay* o = FaceCreateShapeOverlay(copy.data(), copy.size(), map_.data());
    EXPECT_NE(o, nullptr) << FaceGetLastError();
    if (o != nullptr) overlays_.push_back(o);
    return o;
  }
  FaceShapeOverlay* Make() { return Make(qv::test::BuildFaceOverlayText(qv::test::OverlayOutline())); }
  FaceContext* Face() { return Create(qv::test::OutlinedFacePlan(qv::test::SampleFacePlan())); }
  // A row has one more point than it has columns. The count is read from the overlay, so the tests
  // follow the size of the grid it was made with.
  static int32_t Index(const FaceShapeOverlay* o, int32_t column, int32_t row) {
    return row * (o->columns + 1) + column;
  }

  std::vector<uint8_t> map_;
  std::vector<FaceShapeOverlay*> overlays_;
};

TEST_F(ShapeOverlayTest, TheTextGivesTheOutlineAndProfile) {
  struct Case {
    const char* name;
    std::string text;
    int32_t points;
    std::vector<FacePoint> outline;  // the six outline points
  };
  const std::vector<FacePoint> six = qv::test::OverlayOutline();
  std::vector<FacePoint> seven = six;
  // The extra point is unlike the other six, so it would show if it got into the outline or the
  // profile. It still counts in point_count.
  seven.push_back({0.9f, 0.9f});
  const Case cases[] = {
      {"six points", qv::test::BuildFaceOverlayText(six), 6, six},
      {"seven: the first six are the outline", qv::test::BuildFaceOverlayText(seven), 7, six},
      {"three: the rest at 0",
       qv::test::BuildFaceOverlayText({six[0], six[1], six[2]}),
       3,
       {six[0], six[1], six[2], {0, 0}, {0, 0}, {0, 0}}},
      {"a count beyond the lines is cut to them",
       qv::test::BuildFaceOverlayText({six[0], six[1]}, 100000000),
       2,
       {six[0], six[1], {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"a negative count: none", qv::test::BuildFaceOverlayText(six, -3).substr(3), 0,
       std::vector<FacePoint>(6)},
      {"no count line: none", "x\n0.5 0.5\n", 0, std::vector<FacePoint>(6)},
      {"a line with one value",
       "2\n0.25\n\r\n0.5 0.75\n",
       2,
       {{0.25f, 0}, {0.5f, 0.75f}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceShapeOverlay* o = Make(c.text);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->point_count, c.points);
    for (int i = 0; i < 6; ++i) {
      EXPECT_FLOAT_EQ(o->outline_x[i], c.outline[i][0]) << i;
      EXPECT_FLOAT_EQ(o->outline_y[i], c.outline[i][1]) << i;
    }
    const auto& p = c.outline;
    // The profile holds the middle x, then the four side x values (points 4, 5, 2, 1), then the
    // four heights from bottom to top. Points that the text lacks count as 0 and are averaged in
    // all the same: with three points the middle is half of point 0's x.
    const float profile[9] = {
        (p[0][0] + p[3][0]) / 2, p[4][0], p[5][0], p[2][0], p[1][0], p[3][1], (p[2][1] + p[4][1]) / 2,
        (p[1][1] + p[5][1]) / 2, p[0][1]};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(o->profile[i], profile[i]) << i;
    EXPECT_EQ(o->colours[0], 1.0f);
    EXPECT_EQ(o->controls[kControlChinStretch], 1.1f);
  }
  // "-3" cut to "\n..." above: make sure the negative count itself is read.
  FaceShapeOverlay* negative = Make("-3\n0.5 0.5\n");
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(negative->point_count, 0);
}

TEST_F(ShapeOverlayTest, CreationRefusalsAndMemory) {
  // The missing map alone makes this call fail: it is refused as a bad argument, not reported as
  // lack of memory.
  EXPECT_EQ(FaceCreateShapeOverlay("6\n", 2, nullptr), nullptr);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  map_.assign(kMapBytes, 0);
  const size_t live = hooks.live.size();
  const int start = hooks.allocations();
  // The length 10 is the text without its terminating zero.
  FaceShapeOverlay* o = FaceCreateShapeOverlay("1\n0.5 0.5\n", 10, map_.data());
  ASSERT_NE(o, nullptr);
  const int taken = hooks.allocations() - start;
  FaceFreeShapeOverlay(o);
  EXPECT_EQ(hooks.live.size(), live);
  EXPECT_TRUE(port.live.empty());
  // The creation that succeeded above tells how many allocations there are. Each is now made to
  // fail once, and the number of live blocks must come back to its starting value every time.
  for (int k = 0; k < taken; ++k) {
    SCOPED_TRACE(k);
    hooks.fail_at = hooks.allocations() + k;
    EXPECT_EQ(FaceCreateShapeOverlay("1\n0.5 0.5\n", 10, map_.data()), nullptr);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
    EXPECT_EQ(hooks.live.size(), live);
    hooks.fail_at = -1;
  }
  // The last step that can fail is the port's creation, which the memory hooks do not cover, so it
  // is made to fail separately.
  port.fail_at = port.creations;
  EXPECT_EQ(FaceCreateShapeOverlay("1\n0.5 0.5\n", 10, map_.data()), nullptr);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
  EXPECT_EQ(hooks.live.size(), live);
}

TEST_F(ShapeOverlayTest, ImageIndicesAndTheRamp) {
  FaceShapeOverlay* o = Make();
  ASSERT_NE(o, nullptr);
  // The address of a fixture member serves as an image. It is only stored and compared here.
  auto* image = reinterpret_cast<FaceImage*>(&map_);
  for (int32_t index : {0, 1, 2}) {
    EXPECT_EQ(FaceSetShapeOverlayImage(o, index, image), 1);
    EXPECT_EQ(o->images[index], image);
  }
  for (int32_t index : {3, -1}) {
    EXPECT_EQ(FaceSetShapeOverlayImage(o, index, nullptr), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }

  // Stop k: (10k, 20k, 30k) at x = 0 and (10k + 5, 20k + 5, 30k + 5) at x = 1.
  int32_t ramp[9][6];
  for (int k = 0; k < 9; ++k) {
    for (int ch = 0; ch < 3; ++ch) {
      // The three channels rise at different rates and the two ends differ by 5, so mixing up
      // channels, stops or ends changes the result.
      ramp[k][ch] = 10 * (ch + 1) * k;
      ramp[k][3 + ch] = 10 * (ch + 1) * k + 5;
    }
  }
  uint8_t bytes[216];
  // The ramp is passed as raw bytes: 9 stops of 6 four-byte integers make the 216 bytes of the
  // buffer.
  std::memcpy(bytes, ramp, sizeof(bytes));
  FaceSetShapeOverlayRamp(o, bytes);
  struct Case {
    float x, y;
    float stop;  // stop k + fraction
  };
  // The stop is y * 8, held between 0 and 8, so 0.0625 gives 0.5, while 2.0 stays at 8 and -0.3 at
  // 0. At y = 1 the pair must be stops 7 and 8, since there is no ninth stop to blend towards.
  const Case cases[] = {
      {0.0f, 1.0f, 8.0f},  // stops 7 and 8 with fraction 1
      {1.0f, 1.0f, 8.0f},    {0.0f, 2.0f, 8.0f},  {0.0f, 0.5f, 4.0f},
      {0.0f, 0.0625f, 0.5f}, {0.0f, -0.3f, 0.0f}, {0.25f, 0.9375f, 7.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    float rgba[4];
    FaceShapeOverlayTint(o, c.x, c.y, rgba);
    for (int ch = 0; ch < 3; ++ch) {
      // For x = 0.25 and y = 0.9375 the stop is 7.5, so the first channel is (75 + 1.25) / 255,
      // about 0.299. The result is scaled to 0 to 1.
      const float expected = (10.0f * (ch + 1) * c.stop + 5.0f * c.x) / 255.0f;
      EXPECT_NEAR(rgba[ch], expected, 1e-5f) << ch;
    }
    EXPECT_EQ(rgba[3], 1.0f);
  }
}

TEST_F(ShapeOverlayTest, TheCrossingsOfASymmetricFaceAreSymmetricAboutTheEyeCentre) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceShapeOverlay* o = Make();
  ASSERT_EQ(FaceAttachShapeOverlay(face, o), 1);
  const float B = o->measures[kMeasureEyeCentre];
  EXPECT_FLOAT_EQ(B, 0.5f);
  EXPECT_NEAR(o->measures[kMeasureChin], 0.125f, 1e-6f);
  EXPECT_NEAR(o->measures[kMeasureMouth], 0.324f, 1e-6f);
  EXPECT_NEAR(o->measures[kMeasureEye], 0.53f, 1e-6f);
  const float* x = o->crossings;
  // D and F on the side walked down first (right), C and E on the way up.
  EXPECT_GT(x[kCrossingD], B);
  EXPECT_GT(x[kCrossingF], B);
  EXPECT_LT(x[kCrossingC], B);
  EXPECT_LT(x[kCrossingE], B);
  // The mirrored crossings are compared with a tolerance of 0.003, not for equality: they come
  // from two separate walks along the outline, one down and one up.
  EXPECT_NEAR(x[kCrossingC] - B, -(x[kCrossingD] - B), 0.003f);
  EXPECT_NEAR(x[kCrossingE] - B, -(x[kCrossingF] - B), 0.003f);
  // The face is wider at the eyes than at the mouth.
  EXPECT_GT(x[kCrossingF] - x[kCrossingD], 0.03f);
  EXPECT_NEAR(x[kCrossingF], 0.7946f, 0.01f);
}

TEST_F(ShapeOverlayTest, TheGridPutsTheOutlineOnTheFacesLevelsAndCrossings) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  // An outline on grid lines: sides at columns 12, 14 (left) and 36, 34
  // (right), the lower level on row 30 and the upper on row 18.
  const FaceSystemState& grid = FaceGetSystem();
  const float* cs = grid.column_stops;
  const float* rs = grid.row_stops;
  // Because the points lie on grid lines, each outline corner is itself a grid point, and its
  // fitted place can be read without interpolating. Rows count downwards, so row 4 is near the top
  // and row 44 near the bottom.
  const std::vector<FacePoint> outline = {{cs[24], rs[4]},  {cs[34], rs[18]}, {cs[36], rs[30]},
                                          {cs[24], rs[44]}, {cs[12], rs[30]}, {cs[14], rs[18]}};
  FaceShapeOverlay* o = Make(qv::test::BuildFaceOverlayText(outline));
  ASSERT_EQ(FaceAttachShapeOverlay(face, o), 1);
  const float B = o->measures[kMeasureEyeCentre], v = o->measures[kMeasureMouth],
              w = o->measures[kMeasureEye];
  struct Case {
    float spread, shift_x, shift_y;
  };
  for (const Case& c : {Case{1.0f, 0.0f, 0.0f}, Case{2.0f, 0.0f, 0.0f}, Case{0.5f, 0.1f, -0.05f}}) {
    SCOPED_TRACE(c.spread);
    ASSERT_EQ(FaceSetShapeOverlayControls(face, o, c.spread, 1.1f, c.shift_x, c.shift_y), 1);
    // The same scaling about the eye centre as for the grid overlays: with spread 0.5, a crossing
    // at 0.79 and the centre at 0.5 give 0.645.
    auto crossing = [&](int k) { return B + c.spread * (o->crossings[k] - B); };
    struct Corner {
      int32_t column, row;
      float x, y;
    };
    const Corner corners[] = {{36, 30, crossing(kCrossingD), v},
                              {12, 30, crossing(kCrossingC), v},
                              {34, 18, crossing(kCrossingF), w},
                              {14, 18, crossing(kCrossingE), w}};
    for (const Corner& k : corners) {
      const int32_t i = Index(o, k.column, k.row);
      // The fit runs the other way from the grid overlays: x and y are places on the face for
      // fixed points of the image. The shift is therefore added here, where the grid overlays
      // subtract it.
      EXPECT_NEAR(o->x[i], k.x + c.shift_x, 1e-5f) << k.column << "," << k.row;
      EXPECT_NEAR(o->y[i], k.y + c.shift_y, 1e-5f) << k.column << "," << k.row;
    }
    // The centre line stays on the eye centre.
    EXPECT_NEAR(o->x[Index(o, 24, 24)], B + c.shift_x, 1e-5f);
  }
  // Attaching again puts the controls back.
  ASSERT_EQ(FaceAttachShapeOverlay(face, o), 1);
  EXPECT_EQ(o->controls[kControlSpread], 1.0f);
  EXPECT_EQ(o->controls[kControlChinStretch], 1.1f);
  EXPECT_NEAR(o->x[Index(o, 36, 30)], o->crossings[kCrossingD], 1e-5f);
}

TEST_F(ShapeOverlayTest, DepthAndHeadWeightsComeFromTheMaps) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  const float D = face->depth_scale;
  // With a depth scale of 0 each expected depth would be 0, and the checks below would prove
  // nothing.
  ASSERT_NE(D, 0.0f);
  // The overlay map: 0 except its last column, 255.
  map_.assign(kMapBytes, 0);
  for (int r = 0; r < 512; ++r) map_[r * 512 + 511] = 255;
  std::vector<char> text;
  const std::string t = qv::test::BuildFaceOverlayText(qv::test::OverlayOutline());
  text.assign(t.begin(), t.end());
  // Make() would fill the map with a single value, so this overlay is created by hand and then
  // registered for TearDown.
  FaceShapeOverlay* o = FaceCreateShapeOverlay(text.data(), text.size(), map_.data());
  ASSERT_NE(o, nullptr);
  overlays_.push_back(o);
  // Source image 1: 4 wide and only 2 rows (row 0 = 0, row 1 = 255); the
  // weights read it within its rows.
  std::vector<uint8_t> source = {0, 0, 0, 0, 255, 255, 255, 255};
  // The face is pointed straight at a local buffer, so the source must stay alive for as long as
  // the overlay is fitted against it. Both of its rows are uniform, so only y decides the weight.
  face->grey_sources[1] = source.data();
  face->grey_width = 4;
  face->grey_height = 2;
  ASSERT_EQ(FaceAttachShapeOverlay(face, o), 1);
  const int32_t last = o->columns;
  for (int32_t r : {0, o->rows / 2, o->rows}) {
    // Map byte 0 means -D and 255 means +D. The middle column still reads zeros, because only the
    // last of the 512 map columns is set.
    EXPECT_NEAR(o->depth[Index(o, 0, r)], -D, 1e-5f);
    EXPECT_NEAR(o->depth[Index(o, last / 2, r)], -D, 1e-5f);
    // The right edge reads 0.999 of the last column.
    EXPECT_NEAR(o->depth[Index(o, last, r)], D * (2.0f * 0.999f - 1.0f), 1e-4f * std::abs(D));
  }
  for (int32_t i = 0; i < (o->columns + 1) * (o->rows + 1); ++i) {
    // With rows of 0 and 255 the interpolated value equals the row fraction. That is three times
    // y, held within 0.001 and 0.999: y = 0.2 gives 0.6, and anything above a third gives 0.999.
    const float y = std::min(std::max(o->y[i] * 3.0f, 0.001f), 0.999f);
    ASSERT_NEAR(o->weight[i], y, 1e-4f) << i;
  }
  // Without a source image no point follows the head.
  face->grey_sources[1] = nullptr;
  // Setting the controls takes the weights from the source again, so the change of source shows
  // without a new attach.
  ASSERT_EQ(FaceSetShapeOverlayControls(face, o, 1.0f, 1.1f, 0, 0), 1);
  for (int32_t i = 0; i < (o->columns + 1) * (o->rows + 1); ++i) ASSERT_EQ(o->weight[i], 0.0f);
}

TEST_F(ShapeOverlayTest, DetachingOnlyTakesOutWhatIsInTheList) {
  FaceContext* face = Face();
  FaceContext* other = Face();
  ASSERT_NE(other, nullptr);
  FaceShapeOverlay* a = Make();
  FaceShapeOverlay* b = Make();
  FaceShapeOverlay* c = Make();
  ASSERT_EQ(FaceAttachShapeOverlay(face, a), 1);
  ASSERT_EQ(FaceAttachShapeOverlay(face, b), 1);
  auto list = [&]() {
    std::vector<FaceShapeOverlay*> out;
    // The limit of 10 entries turns a looped list into a failed comparison, not an endless walk.
    for (FaceShapeOverlay* o = face->overlays_a; o != nullptr && out.size() < 10; o = o->next)
      out.push_back(o);
    return out;
  };
  EXPECT_EQ(list(), (std::vector<FaceShapeOverlay*>{b, a}));
  // Three calls that must leave the list as it is: an overlay never attached, one that hangs on a
  // different face, and none at all.
  FaceDetachShapeOverlay(face, c);
  FaceDetachShapeOverlay(other, a);
  FaceDetachShapeOverlay(face, nullptr);
  EXPECT_EQ(list(), (std::vector<FaceShapeOverlay*>{b, a}));
  // Attached again it moves to the head, never into a loop.
  ASSERT_EQ(FaceAttachShapeOverlay(face, a), 1);
  EXPECT_EQ(list(), (std::vector<FaceShapeOverlay*>{a, b}));
  // Attaching the overlay that is already at the head is a case of its own, since linking it in
  // front of itself would make it its own successor.
  ASSERT_EQ(FaceAttachShapeOverlay(face, a), 1);
  EXPECT_EQ(list(), (std::vector<FaceShapeOverlay*>{a, b}));
  FaceDetachShapeOverlay(face, b);
  EXPECT_EQ(list(), (std::vector<FaceShapeOverlay*>{a}));
  EXPECT_EQ(b->next, nullptr);
  FaceDetachShapeOverlay(face, a);
  EXPECT_EQ(face->overlays_a, nullptr);
  EXPECT_EQ(FaceAttachShapeOverlay(nullptr, a), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
}

TEST_F(ShapeOverlayTest, PointsFollowTheHeadByTheirWeight) {
  FaceContext* face = Face();
  FaceShapeOverlay* o = Make();
  ASSERT_EQ(FaceAttachShapeOverlay(face, o), 1);
  FaceSetShapeOverlayImage(o, 0, reinterpret_cast<FaceImage*>(&map_));
  // The values lie on and just beside the two limits, 0.001 and 0.999, where the rule changes from
  // flat to blended and from blended to fully turned.
  const float weights[] = {0.0f, 0.0005f, 0.001f, 0.0011f, 0.5f, 0.999f, 1.0f};
  // The weights are written after the attach, which would overwrite them with values from the map.
  // Every fiftieth point gets one, so the last lands on index 300.
  for (size_t k = 0; k < std::size(weights); ++k) o->weight[k * 50] = weights[k];
  // A head turn about a pivot.
  FaceSetHeadMatrix(0.1f, -0.2f, 0.3f, 10.0f, 20.0f, 30.0f, 0.05f, 0.0f, 0.0f);
  float m[16];
  FaceCopyMatrix(m);
  FaceDrawShapeOverlays(face->overlays_a, face);
  ASSERT_FALSE(port.draws.empty());
  const std::vector<float>& xyz = port.draws[0].xyz;
  for (size_t k = 0; k < std::size(weights); ++k) {
    SCOPED_TRACE(weights[k]);
    const size_t i = k * 50;
    const float px = 4 * o->x[i] - 2, py = 4 * o->y[i] - 2, pz = o->depth[i];
    // The point is multiplied as a row vector, so the matrix keeps its translation in elements 12
    // to 14.
    const float t[3] = {px * m[0] + py * m[4] + pz * m[8] + m[12], px * m[1] + py * m[5] + pz * m[9] + m[13],
                        px * m[2] + py * m[6] + pz * m[10] + m[14]};
    const float flat[3] = {px, py, pz - kFaceDepthShift};
    const float q = weights[k];
    for (int a = 0; a < 3; ++a) {
      float expected = flat[a];
      // Up to and including 0.001 the point stays flat, and from 0.999 on it follows the head
      // fully. In between the two places are mixed, so 0.5 gives their mean. The depth shift
      // belongs to the flat place only.
      if (q > 0.001f) expected = q >= 0.999f ? t[a] : q * t[a] + (1 - q) * flat[a];
      EXPECT_NEAR(xyz[3 * i + a], expected, 1e-5f) << a;
    }
  }
  // The head matrix is current again afterwards.
  float after[16];
  FaceCopyMatrix(after);
  // The bytes are compared exactly: the matrix has to be put back as it was, not worked out again
  // with rounding.
  EXPECT_EQ(std::memcmp(after, m, sizeof(m)), 0);
}

TEST_F(ShapeOverlayTest, ThePassesDrawTintedPlainAndShiftedUnderTheIdentity) {
  FaceContext* face = Face();
  FaceShapeOverlay* o = Make();
  ASSERT_EQ(FaceAttachShapeOverlay(face, o), 1);
  // Each entry holds its own address, which gives three distinct image pointers without any real
  // images.
  FaceImage* images[3] = {reinterpret_cast<FaceImage*>(&images[0]), reinterpret_cast<FaceImage*>(&images[1]),
                          reinterpret_cast<FaceImage*>(&images[2])};
  for (int i = 0; i < 3; ++i) FaceSetShapeOverlayImage(o, i, images[i]);
  FaceSetShapeOverlayShift(o, 0.25f, -0.5f);
  // The head is turned first, so a pass that used the head matrix instead of the identity would be
  // noticed.
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 15.0f, 0, 0, 0);
  float head[16];
  FaceCopyMatrix(head);
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float shifted[16];
  std::memcpy(shifted, identity, sizeof(shifted));
  shifted[12] = 0.25f;
  shifted[13] = -0.5f;
  auto expect_matrix = [](const std::array<float, 16>& got, const float* want) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
  };

  FaceDrawShapeOverlays(o, face);
  ASSERT_EQ(port.draws.size(), 3u);
  // The passes do not follow the image numbers: image 1 is drawn first, with the tint, then image
  // 0 plain, and image 2 last under the shift.
  EXPECT_EQ(port.draws[0].texture, images[1]);
  EXPECT_EQ(port.draws[1].texture, images[0]);
  EXPECT_EQ(port.draws[2].texture, images[2]);
  for (const auto& d : port.draws) {
    EXPECT_EQ(d.mesh, o->mesh);
    EXPECT_TRUE(d.if_textured);
  }
  expect_matrix(port.draws[0].world, identity);
  expect_matrix(port.draws[1].world, identity);
  expect_matrix(port.draws[2].world, shifted);
  // The last matrix handed to the port must be the head's again, so that whatever is drawn next
  // does not inherit the shift.
  expect_matrix(port.worlds.back(), head);
  EXPECT_TRUE(o->mesh->coloured);
  // The tint went to the mesh for the first pass; the plain passes are
  // white.
  for (float c : o->mesh->rgba) ASSERT_EQ(c, 1.0f);
  EXPECT_EQ(o->mesh->tint, (std::array<float, 4>{1, 1, 1, 1}));

  // Without images 1 and 2 only the plain pass draws.
  port.draws.clear();
  FaceSetShapeOverlayImage(o, 1, nullptr);
  FaceSetShapeOverlayImage(o, 2, nullptr);
  FaceDrawShapeOverlays(o, face);
  ASSERT_EQ(port.draws.size(), 1u);
  EXPECT_EQ(port.draws[0].texture, images[0]);
}

TEST_F(ShapeOverlayTest, TheRenderDrawsListALast) {
  FaceContext* face = Face();
  ASSERT_EQ(FacePrepare(face), 1);
  FaceShapeOverlay* a = Make();
  FaceShapeOverlay* b = Make();
  for (FaceShapeOverlay* o : {a, b}) FaceSetShapeOverlayImage(o, 0, reinterpret_cast<FaceImage*>(&map_));
  // The base part gets an image, so that the face draws something by itself and the count below
  // has a meaning.
  FaceSetPartImage(face, 0, reinterpret_cast<FaceImage*>(&map_));
  ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
  // The draws without overlays are counted first. The overlays must then add exactly two, placed
  // after all of these, which shows that list A comes last.
  const size_t bare = port.draws.size();
  ASSERT_GT(bare, 0u);
  ASSERT_EQ(FaceAttachShapeOverlay(face, a), 1);
  ASSERT_EQ(FaceAttachShapeOverlay(face, b), 1);
  port.draws.clear();
  ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
  ASSERT_EQ(port.draws.size(), bare + 2);
  // The newest overlay is drawn first, so b comes before a although a was attached earlier.
  EXPECT_EQ(port.draws[bare].mesh, b->mesh);
  EXPECT_EQ(port.draws[bare + 1].mesh, a->mesh);
  FaceDetachShapeOverlay(face, a);
  FaceDetachShapeOverlay(face, b);
}

}  // namespace
