// Grid overlays over the recording port: the image coordinates fitted to
// the face's levels and crossings, the grey maps and their channels, the
// points riding on the deformed base mesh (its depth, torso weights and the
// head turn), deformation follow, the list B, and the render drawing list
// B right after the part-1 sub-mesh.
#include "face2d/runtime/overlay/face_grid_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/draw/face_render.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/overlay/face_shape_overlay.h"
#include "face2d/runtime/overlay_face.h"
#include "face2d/runtime/prepared_face.h"
#include "support/face_text_writer.h"

namespace {

using qv::test::FacePoint;

// The grid has 12 x 12 cells but 13 x 13 points, so loops over points run to kGrid inclusive and
// the per-point arrays hold 169 entries.
constexpr int32_t kGrid = 12;
constexpr int32_t kSource = 16;  // the grey sources' side

// Fixture that builds a face whose base mesh matches a small shared grid, and keeps the overlays
// it makes so that TearDown can free them. A test gets its face from Face() and its overlays from
// Make(), attaches them, then reads the fitted arrays directly or the draws recorded by the port.
class GridOverlayTest : public qv::test::PreparedFaceTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first. The system is then shut down and started again, because the
    // grid size is given at initialisation and GridFacePlan() reads the stops of whatever grid is
    // current.
    PreparedFaceTest::SetUp();
    // A small shared grid, so that the base mesh can be one of its size.
    FaceShutdownSystem();
    const FaceGridSettings settings{kGrid, kGrid, 1};
    ASSERT_EQ(FaceInitSystem(nullptr, &settings), 1);
  }
  void TearDown() override {
    // Overlays go before the base TearDown, so that their memory is back by the time the base
    // fixture finishes the test.
    for (FaceGridOverlay* o : overlays_) FaceFreeGridOverlay(o);
    PreparedFaceTest::TearDown();
  }

  // The outlined sample face whose base mesh has one vertex per point of
  // the shared grid, at the grid's stops, every vertex listed; no layer
  // masks, and a mouth layer whose whole plateau moves.
  qv::test::FaceModelPlan GridFacePlan() {
    qv::test::FaceModelPlan plan = qv::test::OutlinedFacePlan(qv::test::SampleFacePlan());
    const FaceSystemState& grid = FaceGetSystem();
    qv::test::FaceMeshPlan mesh = qv::test::GridMeshPlan(kGrid, kGrid);
    for (int32_t r = 0; r <= kGrid; ++r) {
      for (int32_t c = 0; c <= kGrid; ++c) {
        // Points are stored row by row with 13 to a row, so column 2 of row 1 is vertex 15.
        // Index() uses the same order, which is what lets a test compare mesh vertex i with
        // overlay point i.
        mesh.vertices[r * (kGrid + 1) + c] = {grid.column_stops[c], grid.row_stops[r]};
      }
    }
    for (size_t i = 0; i < mesh.vertices.size(); ++i) mesh.ids.push_back(static_cast<uint16_t>(i));
    plan.meshes = {mesh};
    plan.masks.clear();
    plan.params[0].softness = 0.95f;
    // Layer 5 is the layer that Face() switches on, so its first control point decides which base
    // vertices leave their rest places.
    qv::test::FaceControlPointPlan& point = plan.layers[5].points[0];
    point.radius_x = point.radius_y = 1.0f;
    return plan;
  }
  // Prepared with depth (source 0) rising to the right and torso weights
  // (source 1) rising upwards, the base image set and the mouth layer on.
  FaceContext* Face() {
    // The order of the calls matters here: the source images are set before FacePrepare, and the
    // part image, layer values and head angles after it. The result is null when creation fails,
    // so a test should assert on it before use.
    FaceContext* face = Create(GridFacePlan());
    if (face == nullptr) return nullptr;
    depth_.resize(kSource * kSource);
    weight_.resize(kSource * kSource);
    for (int y = 0; y < kSource; ++y) {
      for (int x = 0; x < kSource; ++x) {
        // The factor 17 spreads the 16 steps over the whole byte range: x = 0 gives 0 and x = 15
        // gives 255.
        depth_[y * kSource + x] = static_cast<uint8_t>(x * 17);
        weight_[y * kSource + x] = static_cast<uint8_t>(y * 17);
      }
    }
    const int32_t indices[2] = {0, 1};
    // The buffers are fixture members and not locals, so the bytes stay in place after this method
    // returns. Entry k of indices names the source that entry k of images fills.
    const uint8_t* images[2] = {depth_.data(), weight_.data()};
    EXPECT_EQ(FaceSetSourceImages(face, 2, indices, kSource, kSource, images), 1);
    EXPECT_EQ(FacePrepare(face), 1) << FaceGetLastError();
    FaceSetPartImage(face, 0, Token(0));
    std::vector<float> values(face->layer_count, 0.0f);
    values[5] = 1.0f;
    FaceSetLayerValues(face, values.data());
    // All three angles are non-zero, so a point with torso weight ends up somewhere else than an
    // unturned one and a missed turn shows in the comparisons.
    const float angles[3] = {10.0f, -20.0f, 15.0f};
    FaceSetHeadAngles(face, angles);
    return face;
  }
  // The check is not fatal, so a failed creation still returns null to the caller. An overlay made
  // here belongs to the fixture, and a test that freed it as well would free it twice.
  FaceGridOverlay* Make(const std::string& text) {
    FaceGridOverlay* o = FaceCreateGridOverlay(text.data(), text.size());
    EXPECT_NE(o, nullptr) << FaceGetLastError();
    if (o != nullptr) overlays_.push_back(o);
    return o;
  }
  FaceGridOverlay* Make() { return Make(qv::test::BuildFaceOverlayText(qv::test::OverlayOutline())); }
  // The address of one of the tokens_ elements stands for an image. The tests only compare these
  // pointers, so k has to be 0 to 3 for the address to be a distinct element.
  FaceImage* Token(int k) { return reinterpret_cast<FaceImage*>(&tokens_[k]); }
  // The draws of `mesh` in the last render.
  std::vector<const qv::test::FakeDraw*> DrawsOf(const Anim2DMesh* mesh) const {
    // The result points into port.draws. Clearing the draws or rendering again can leave these
    // pointers dangling, so they are fetched anew after each render.
    std::vector<const qv::test::FakeDraw*> out;
    for (const auto& d : port.draws) {
      if (d.mesh == mesh) out.push_back(&d);
    }
    return out;
  }
  // Row 12, column 6 gives 12 * 13 + 6 = 162.
  static int32_t Index(int32_t column, int32_t row) { return row * (kGrid + 1) + column; }

  std::vector<FaceGridOverlay*> overlays_;
  std::vector<uint8_t> depth_, weight_;
  int tokens_[4] = {};
};

TEST_F(GridOverlayTest, CreationTakesTheOutlineAndRefusals) {
  const std::vector<FacePoint> six = qv::test::OverlayOutline();
  FaceGridOverlay* o = Make();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->columns, kGrid);
  EXPECT_EQ(o->point_count, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(o->outline_x[i], six[i][0]);
    EXPECT_FLOAT_EQ(o->outline_y[i], six[i][1]);
  }
  // The profile's level is the mean height of points 2 and 4, the two lower side points, so an
  // outline that is not quite level still yields a single value.
  EXPECT_FLOAT_EQ(o->profile[kProfileM], (six[2][1] + six[4][1]) / 2);
  EXPECT_EQ(o->controls[kControlChinStretch], 1.1f);
  EXPECT_FALSE(o->mesh->coloured);

  // Image index 0 only.
  EXPECT_EQ(FaceSetGridOverlayImage(o, 0, Token(1)), 1);
  EXPECT_EQ(o->image, Token(1));
  // Both neighbours of the valid index are tried as well as a further one, and each refusal must
  // leave the image set before it untouched.
  for (int32_t index : {1, 2, -1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(FaceSetGridOverlayImage(o, index, Token(2)), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    EXPECT_EQ(o->image, Token(1));
  }

  // Maps: three slots, a size of at least 1 x 1, bytes given.
  const std::vector<uint8_t> bytes(6, 7);
  struct MapCase {
    const char* name;
    int32_t index, width, height;
    const uint8_t* bytes;
    bool taken;
  };
  const MapCase maps[] = {
      {"depth", 0, 3, 2, bytes.data(), true},    {"follow", 2, 1, 1, bytes.data(), true},
      {"index 3", 3, 3, 2, bytes.data(), false}, {"index -1", -1, 3, 2, bytes.data(), false},
      {"width 0", 1, 0, 2, bytes.data(), false}, {"height -4", 1, 3, -4, bytes.data(), false},
      {"no bytes", 1, 3, 2, nullptr, false},
  };
  for (const MapCase& c : maps) {
    SCOPED_TRACE(c.name);
    FaceGridOverlay* got = FaceSetGridOverlayMap(o, c.index, c.width, c.height, c.bytes, 0.5f);
    EXPECT_EQ(got, c.taken ? o : nullptr);
    // The last error is checked on success too: a good call that follows a refused one must report
    // no error, not the old one.
    EXPECT_EQ(FaceGetLastError(), c.taken ? kFaceErrorNone : kFaceErrorBadArgument);
  }
  // The overlay has not been attached yet, so the channel array exists as soon as its map is
  // taken. Slot 1 was named only in refused calls and must still be empty.
  EXPECT_NE(o->channels[0], nullptr);
  EXPECT_EQ(o->channels[1], nullptr);
  EXPECT_EQ(o->map_widths[0], 3);
  // A map set again replaces the first (nothing leaks: checked at the end
  // of every test by the hooks).
  EXPECT_EQ(FaceSetGridOverlayMap(o, 0, 1, 1, bytes.data(), 0.25f), o);
  EXPECT_EQ(o->map_widths[0], 1);
}

TEST_F(GridOverlayTest, MemoryShortAnywhereLeavesNothing) {
  const std::string text = qv::test::BuildFaceOverlayText(qv::test::OverlayOutline());
  const size_t live = hooks.live.size();
  const int start = hooks.allocations();
  FaceGridOverlay* o = FaceCreateGridOverlay(text.data(), text.size());
  ASSERT_NE(o, nullptr);
  // A successful creation is used to count the allocations. The loop below then makes each of them
  // fail in turn, which covers every partly built state without the test knowing the steps.
  const int taken = hooks.allocations() - start;
  FaceFreeGridOverlay(o);
  EXPECT_EQ(hooks.live.size(), live);
  EXPECT_TRUE(port.live.empty());
  for (int k = 0; k < taken; ++k) {
    SCOPED_TRACE(k);
    // The failing allocation is given as an absolute running number, so k is added to the count so
    // far. With 40 made already and k = 2, the third allocation of this creation fails. Setting -1
    // afterwards lets allocations succeed again.
    hooks.fail_at = hooks.allocations() + k;
    EXPECT_EQ(FaceCreateGridOverlay(text.data(), text.size()), nullptr);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
    EXPECT_EQ(hooks.live.size(), live);
    hooks.fail_at = -1;
  }
  // Here the memory hooks succeed and the port's next creation fails instead, so what was
  // allocated up to then must be given back.
  port.fail_at = port.creations;
  EXPECT_EQ(FaceCreateGridOverlay(text.data(), text.size()), nullptr);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
  EXPECT_EQ(hooks.live.size(), live);

  // A map whose copy cannot be taken leaves its slot empty.
  o = Make();
  const std::vector<uint8_t> bytes(4, 1);
  hooks.fail_at = hooks.allocations();
  EXPECT_EQ(FaceSetGridOverlayMap(o, 1, 2, 2, bytes.data(), 1.0f), nullptr);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
  hooks.fail_at = -1;
  EXPECT_EQ(o->maps[1], nullptr);
  EXPECT_EQ(o->channels[1], nullptr);
}

TEST_F(GridOverlayTest, TheImageIsFittedBetweenTheFacesLevelsAndCrossings) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceGridOverlay* o = Make();
  ASSERT_EQ(FaceAttachGridOverlay(face, o), 1);
  float measures[4], crossings[4];
  // The levels and crossings are measured again straight from the face, and the attached overlay
  // must hold exactly these values.
  FaceMeasureOverlayFace(face, measures, crossings);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(o->measures[k], measures[k]);
    EXPECT_EQ(o->crossings[k], crossings[k]);
  }
  const float u = measures[kMeasureChin], v = measures[kMeasureMouth], w = measures[kMeasureEye],
              B = measures[kMeasureEyeCentre];
  const std::vector<FacePoint> six = qv::test::OverlayOutline();
  // H is the outline's middle, taken from its top and bottom points. The left and right heights
  // are averaged because the fit uses one lower and one upper level for both sides.
  const float H = (six[0][0] + six[3][0]) / 2, lower = (six[2][1] + six[4][1]) / 2,
              upper = (six[1][1] + six[5][1]) / 2;
  const FaceSystemState& grid = FaceGetSystem();

  struct Case {
    const char* name;
    float spread, stretch, shift_x, shift_y;
  };
  const Case cases[] = {{"defaults", 1.0f, 1.1f, 0, 0},
                        {"spread and stretch", 1.5f, 2.0f, 0, 0},
                        {"shifted", 0.8f, 1.1f, 0.05f, -0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the controls fits the grid again at once. The overlay needs no second attach, which
    // would put the controls back to their defaults.
    ASSERT_EQ(FaceSetGridOverlayControls(face, o, c.spread, c.stretch, c.shift_x, c.shift_y), 1);
    // Spread scales a crossing's distance from the eye centre. A crossing at 0.8 with the centre
    // at 0.5 and spread 1.5 moves to 0.5 + 1.5 * 0.3 = 0.95.
    auto spread = [&](int k) { return B + c.spread * (crossings[k] - B); };
    for (int32_t r = 0; r <= kGrid; ++r) {
      const float R = grid.row_stops[r];
      for (int32_t col = 0; col <= kGrid; ++col) {
        const float S = grid.column_stops[col];
        const int32_t i = Index(col, r);
        // The texture coordinates are the image coordinates.
        ASSERT_EQ(o->mesh->uv[2 * i], o->x[i]);
        ASSERT_EQ(o->mesh->uv[2 * i + 1], o->y[i]);
        const bool right = S >= B;
        // The shift is taken off the image coordinates, so adding it back gives the unshifted fit.
        // With shift_x = 0.05, a point fitted at 0.5 is stored as 0.45, which moves the picture to
        // the right on the face.
        const float x = o->x[i] + c.shift_x, y = o->y[i] + c.shift_y;
        if (R >= v && R < w) {
          // Between the mouth and eye levels: the face's crossing at this
          // level (spread) meets the outline's side at this level.
          const float t = (R - v) / (w - v);
          const float side =
              right ? six[2][0] + t * (six[1][0] - six[2][0]) : six[4][0] + t * (six[5][0] - six[4][0]);
          const float cross = right ? spread(kCrossingD) + t * (spread(kCrossingF) - spread(kCrossingD))
                                    : spread(kCrossingC) + t * (spread(kCrossingE) - spread(kCrossingC));
          // At S = B the result is H, and at S = cross it is the side, so the outline's edge falls
          // on the face's edge. Points beyond the crossing continue the same line and may leave
          // the range 0 to 1.
          EXPECT_NEAR(x, H + (S - B) * (side - H) / (cross - B), 1e-4f) << col << "," << r;
          EXPECT_NEAR(y, lower + t * (upper - lower), 1e-5f) << col << "," << r;
        } else if (R >= w) {
          // Above the eyes the image's top stretches over chin stretch x
          // the eye-to-chin height.
          EXPECT_NEAR(y, upper + (R - w) * (six[0][1] - upper) / (c.stretch * (w - u)), 1e-5f) << r;
          // Above the eyes the side no longer changes with the row: the upper side points and the
          // crossings at the eye level hold for all the rows up to the top.
          const float side = right ? six[1][0] : six[5][0];
          const float cross = right ? spread(kCrossingF) : spread(kCrossingE);
          EXPECT_NEAR(x, H + (S - B) * (side - H) / (cross - B), 1e-4f) << col << "," << r;
        } else if (R >= u) {
          // Only y is checked from chin to mouth: it goes from the outline's bottom point at the
          // chin to the lower level at the mouth. Rows under the chin follow a rule of their own,
          // which the next test covers.
          EXPECT_NEAR(y, six[3][1] + (lower - six[3][1]) * (R - u) / (v - u), 1e-5f) << r;
        }
      }
    }
  }
  // Attaching again puts the controls back.
  ASSERT_EQ(FaceAttachGridOverlay(face, o), 1);
  EXPECT_EQ(o->controls[kControlSpread], 1.0f);
  EXPECT_EQ(o->controls[kControlShiftX], 0.0f);
}

TEST_F(GridOverlayTest, BelowTheChinTheImageEndsAtTheFacesBottomUnlessItsBandReachesIt) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  const FaceSystemState& grid = FaceGetSystem();
  struct Case {
    const char* name;
    float bottom;     // the outline's bottom y (point 3)
    bool band_stays;  // its lower band still above 0 at the face's bottom
  };
  // The sample face: chin 0.125, mouth 0.324; the outline's lower level
  // is 0.35.
  for (const Case& c : {Case{"bottom 0.2: the band carries on", 0.2f, true},
                        Case{"bottom 0.02: pulled to 0 at the bottom", 0.02f, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<FacePoint> outline = qv::test::OverlayOutline();
    outline[3][1] = c.bottom;
    FaceGridOverlay* o = Make(qv::test::BuildFaceOverlayText(outline));
    ASSERT_EQ(FaceAttachGridOverlay(face, o), 1);
    const float u = o->measures[kMeasureChin], v = o->measures[kMeasureMouth];
    const float lower = (outline[2][1] + outline[4][1]) / 2;
    // This makes sure each case is on the side it claims. With bottom 0.2 the band at level 0 is
    // 0.2 - 0.15 * 0.125 / 0.199, about 0.106, so it stays. With bottom 0.02 it is about -0.187,
    // below the image, so the other rule applies.
    ASSERT_EQ(c.bottom + (lower - c.bottom) * (0 - u) / (v - u) > 0, c.band_stays);
    for (int32_t r = 0; r <= kGrid; ++r) {
      const float R = grid.row_stops[r];
      if (R >= u) continue;
      const float band = c.bottom + (lower - c.bottom) * (R - u) / (v - u);
      // A band that stays keeps the slope it had between chin and mouth. Otherwise y shrinks in
      // proportion to the level, from the outline's bottom at R = u to 0 at R = 0, so the two
      // rules agree at the chin. Column 6 is the middle one.
      EXPECT_NEAR(o->y[Index(6, r)], c.band_stays ? band : c.bottom * R / u, 1e-5f) << r;
    }
    // Rows are numbered from the top down, so row kGrid lies at level 0.
    EXPECT_NEAR(o->y[Index(6, kGrid)],
                c.band_stays ? c.bottom + (lower - c.bottom) * (0 - u) / (v - u) : 0.0f, 1e-5f);
    FaceDetachGridOverlay(face, o);
  }
}

TEST_F(GridOverlayTest, MapsAreSampledAtTheNearestTexel) {
  FaceContext* face = Face();
  FaceGridOverlay* o = Make();
  // 4 x 2 maps: texel (x, y) = 10 + 40x + 100y.
  std::vector<uint8_t> bytes(8);
  for (int y = 0; y < 2; ++y) {
    // The eight texels are all different (10, 50, 90, 130, then 110, 150, 190, 230), so a sample
    // from the wrong column or row cannot pass unnoticed.
    for (int x = 0; x < 4; ++x) bytes[y * 4 + x] = static_cast<uint8_t>(10 + 40 * x + 100 * y);
  }
  ASSERT_EQ(FaceSetGridOverlayMap(o, kGridMapDepth, 4, 2, bytes.data(), 0.3f), o);
  // Amplitudes 9 and 0 would change the result plainly if the weight or follow channel used them.
  ASSERT_EQ(FaceSetGridOverlayMap(o, kGridMapWeight, 4, 2, bytes.data(), 9.0f), o);
  ASSERT_EQ(FaceSetGridOverlayMap(o, kGridMapFollow, 4, 2, bytes.data(), 0.0f), o);
  ASSERT_EQ(FaceAttachGridOverlay(face, o), 1);
  auto texel = [](float at, int size) {
    // Image coordinates can lie outside 0 to 1, so the index is clamped after the floor. With 4
    // texels, 0.6 gives 2.4 and so texel 2, while 1.0 gives 4 and is cut to 3.
    const int t = static_cast<int>(std::floor(at * static_cast<float>(size)));
    return t < 0 ? 0 : t > size - 1 ? size - 1 : t;
  };
  for (int32_t i = 0; i < (kGrid + 1) * (kGrid + 1); ++i) {
    const float sample = bytes[texel(o->y[i], 2) * 4 + texel(o->x[i], 4)];
    // The byte range is centred on zero: with amplitude 0.3, byte 0 gives -0.3 and byte 255 gives
    // +0.3.
    ASSERT_NEAR(o->channels[kGridMapDepth][i], 0.6f * sample / 255 - 0.3f, 1e-6f) << i;
    // Weight and follow are plain fractions whatever the amplitude.
    ASSERT_NEAR(o->channels[kGridMapWeight][i], sample / 255, 1e-6f) << i;
    ASSERT_NEAR(o->channels[kGridMapFollow][i], sample / 255, 1e-6f) << i;
  }
}

TEST_F(GridOverlayTest, WithoutMapsThePointsAreTheDeformedBaseMeshs) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceGridOverlay* o = Make();
  FaceSetGridOverlayImage(o, 0, Token(3));
  ASSERT_EQ(FaceAttachGridOverlay(face, o), 1);
  ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
  const auto base = DrawsOf(face->param_meshes[0]);
  const auto overlay = DrawsOf(o->mesh);
  ASSERT_FALSE(base.empty());
  ASSERT_EQ(overlay.size(), 1u);
  const std::vector<float>& b = base[0]->xyz;
  const std::vector<float>& g = overlay[0]->xyz;
  // The two vertex lists can be compared one to one only because GridFacePlan() gives the base
  // mesh a vertex for each grid point in the same order.
  ASSERT_EQ(g.size(), b.size());
  EXPECT_EQ(overlay[0]->texture, Token(3));
  // Drawn under the identity like the base face.
  EXPECT_EQ(overlay[0]->world, base[0]->world);
  for (size_t k = 0; k < g.size(); ++k) ASSERT_NEAR(g[k], b[k], 1e-5f) << k / 3 << "," << k % 3;
  // The layer moved the mouth region, and the head turn moved what has
  // torso weight: the check above is over a deformed, turned mesh.
  const int32_t n = (kGrid + 1) * (kGrid + 1);
  int moved = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Drawn positions are 4 * p - 2, so 0 to 1 becomes -2 to 2 and a stop at 0.5 is drawn at 0.
    // Taking i modulo 13 gives the column.
    const float rest_x = 4 * FaceGetSystem().column_stops[i % (kGrid + 1)] - 2;
    if (std::abs(g[3 * i] - rest_x) > 0.01f) ++moved;
  }
  EXPECT_GT(moved, n / 4);
}

TEST_F(GridOverlayTest, DeformationFollowBlendsBetweenTheGridAndTheDeformedMesh) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceGridOverlay* o = Make();
  FaceSetGridOverlayImage(o, 0, Token(3));
  // No head turn (weight 0) and a flat depth of 0.2 (amplitude 0.2 at
  // 255), so the points are the followed x and y.
  const uint8_t full = 255, none = 0;
  ASSERT_EQ(FaceSetGridOverlayMap(o, kGridMapDepth, 1, 1, &full, 0.2f), o);
  ASSERT_EQ(FaceSetGridOverlayMap(o, kGridMapWeight, 1, 1, &none, 0.0f), o);
  const FaceSystemState& grid = FaceGetSystem();
  // The three values are follow 0 (the plain grid), 1 (the deformed mesh) and 102 / 255 = 0.4, a
  // true mixture of both.
  for (uint8_t follow : {uint8_t{0}, uint8_t{255}, uint8_t{102}}) {
    SCOPED_TRACE(static_cast<int>(follow));
    ASSERT_EQ(FaceSetGridOverlayMap(o, kGridMapFollow, 1, 1, &follow, 0.0f), o);
    ASSERT_EQ(FaceAttachGridOverlay(face, o), 1);
    // The draws of the round before are dropped, so that the single draw found below belongs to
    // this render.
    port.draws.clear();
    ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
    const auto overlay = DrawsOf(o->mesh);
    ASSERT_EQ(overlay.size(), 1u);
    const std::vector<float>& g = overlay[0]->xyz;
    const float phi = static_cast<float>(follow) / 255;
    for (int32_t r = 0; r <= kGrid; ++r) {
      for (int32_t c = 0; c <= kGrid; ++c) {
        const int32_t i = Index(c, r);
        const float bx = face->base_positions[3 * i], by = face->base_positions[3 * i + 1];
        // With phi = 0.4, a base vertex at 0.6 over a stop at 0.5 gives 0.24 + 0.3 = 0.54, drawn
        // at 4 * 0.54 - 2 = 0.16.
        const float x = phi * bx + (1 - phi) * grid.column_stops[c];
        const float y = phi * by + (1 - phi) * grid.row_stops[r];
        ASSERT_NEAR(g[3 * i], 4 * x - 2, 1e-5f) << c << "," << r;
        ASSERT_NEAR(g[3 * i + 1], 4 * y - 2, 1e-5f) << c << "," << r;
        ASSERT_NEAR(g[3 * i + 2], 0.2f - kFaceDepthShift, 1e-5f);
      }
    }
  }
  // The mouth layer moved some base vertices, so follow 0 really pinned.
  int deformed = 0;
  for (int32_t i = 0; i < (kGrid + 1) * (kGrid + 1); ++i) {
    if (std::abs(face->base_positions[3 * i + 1] - grid.row_stops[i / (kGrid + 1)]) > 0.01f) ++deformed;
  }
  EXPECT_GT(deformed, 0);
}

TEST_F(GridOverlayTest, DetachingOnlyTakesOutWhatIsInTheList) {
  FaceContext* face = Face();
  FaceContext* other = Create(GridFacePlan());
  ASSERT_NE(other, nullptr);
  FaceGridOverlay* a = Make();
  FaceGridOverlay* b = Make();
  FaceGridOverlay* c = Make();
  ASSERT_EQ(FaceAttachGridOverlay(face, a), 1);
  ASSERT_EQ(FaceAttachGridOverlay(face, b), 1);
  auto list = [&]() {
    std::vector<FaceGridOverlay*> out;
    // The walk stops after 10 entries, so a list that loops back on itself fails the comparison
    // instead of hanging the test.
    for (FaceGridOverlay* o = face->overlays_b; o != nullptr && out.size() < 10; o = o->next)
      out.push_back(o);
    return out;
  };
  EXPECT_EQ(list(), (std::vector<FaceGridOverlay*>{b, a}));
  // None of these three calls may change the list: c was never attached, a is in the list of
  // another face, and the last one names no overlay.
  FaceDetachGridOverlay(face, c);
  FaceDetachGridOverlay(other, a);
  FaceDetachGridOverlay(face, nullptr);
  EXPECT_EQ(list(), (std::vector<FaceGridOverlay*>{b, a}));
  EXPECT_EQ(a->next, nullptr);
  // Attaching an overlay that is in the list already moves it to the front. A second entry for it
  // would close the chain into a loop.
  ASSERT_EQ(FaceAttachGridOverlay(face, a), 1);
  EXPECT_EQ(list(), (std::vector<FaceGridOverlay*>{a, b}));
  FaceDetachGridOverlay(face, b);
  EXPECT_EQ(list(), (std::vector<FaceGridOverlay*>{a}));
  FaceDetachGridOverlay(face, a);
  EXPECT_EQ(face->overlays_b, nullptr);
}

TEST_F(GridOverlayTest, AttachingNeedsABaseMeshOfTheSharedGrid) {
  FaceGridOverlay* o = Make();
  // The plain sample face's base mesh is 8 x 8.
  FaceContext* small = Create(qv::test::OutlinedFacePlan(qv::test::SampleFacePlan()));
  ASSERT_NE(small, nullptr);
  struct Case {
    const char* name;
    FaceContext* face;
    FaceGridOverlay* overlay;
  };
  // Attaching and setting the controls share the same preconditions, so both are tried with each
  // bad pair.
  for (const Case& c :
       {Case{"8 x 8 base mesh", small, o}, Case{"no face", nullptr, o}, Case{"no overlay", small, nullptr}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FaceAttachGridOverlay(c.face, c.overlay), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    EXPECT_EQ(FaceSetGridOverlayControls(c.face, c.overlay, 1, 1, 0, 0), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }
  EXPECT_EQ(small->overlays_b, nullptr);
}

TEST_F(GridOverlayTest, TheRenderDrawsListBAfterTheBaseFaceAndBeforeListA) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceGridOverlay* a = Make();
  FaceGridOverlay* b = Make();
  FaceSetGridOverlayImage(a, 0, Token(2));
  FaceSetGridOverlayImage(b, 0, Token(3));
  ASSERT_EQ(FaceAttachGridOverlay(face, a), 1);
  ASSERT_EQ(FaceAttachGridOverlay(face, b), 1);
  const std::vector<uint8_t> map(512 * 512, 128);
  const std::string text = qv::test::BuildFaceOverlayText(qv::test::OverlayOutline());
  FaceShapeOverlay* shape = FaceCreateShapeOverlay(text.data(), text.size(), map.data());
  ASSERT_NE(shape, nullptr);
  FaceSetShapeOverlayImage(shape, 0, Token(1));
  ASSERT_EQ(FaceAttachShapeOverlay(face, shape), 1);
  ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
  // An undrawn mesh gives the number of draws, which is larger than any real index. The order
  // checks alone would therefore accept a mesh missing at the end, hence the separate ASSERT_LT
  // against the size.
  auto first = [&](const Anim2DMesh* mesh) {
    for (size_t k = 0; k < port.draws.size(); ++k) {
      if (port.draws[k].mesh == mesh) return k;
    }
    return port.draws.size();
  };
  const size_t base = first(face->param_meshes[0]), at_b = first(b->mesh), at_shape = first(shape->mesh);
  ASSERT_LT(at_b, port.draws.size());
  EXPECT_LT(base, at_b);
  // Newest first, one after the other.
  EXPECT_EQ(first(a->mesh), at_b + 1);
  EXPECT_LT(at_b + 1, at_shape);
  ASSERT_LT(at_shape, port.draws.size());

  // Group bit 0x020 hides the sub-mesh and list B together.
  FaceSetGroupHidden(face, 5, 1);
  port.draws.clear();
  ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
  EXPECT_TRUE(DrawsOf(a->mesh).empty());
  EXPECT_TRUE(DrawsOf(b->mesh).empty());
  EXPECT_FALSE(DrawsOf(shape->mesh).empty());
  // The shape overlay was not made through the fixture, so it is freed here, and it is taken out
  // of the face's list before that so the list never points at freed memory.
  FaceDetachShapeOverlay(face, shape);
  FaceFreeShapeOverlay(shape);
  FaceDetachGridOverlay(face, a);
  FaceDetachGridOverlay(face, b);
}

}  // namespace
