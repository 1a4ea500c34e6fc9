// Glasses over the recording port: the file and its refusals, the rim
// outline text, the fitting to the eyes (scale, roll, centre, the lens
// grid on the face's depth, rims and bar), the draw passes and their
// texture coordinates, taking the glasses off, and the render drawing them
// unless group bit 0x200 is set.
#include "face2d/runtime/overlay/face_glasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/draw/face_render.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/prepared_face.h"
#include "support/face_glasses_writer.h"

namespace {

using qv::test::FacePoint;
constexpr float kPi = 3.1415927f;

// Owns the glasses: each object from Make is kept in glasses_ and freed in TearDown, as a face
// only refers to the glasses it wears.
class GlassesTest : public qv::test::PreparedFaceTest {
 protected:
  void TearDown() override {
    // Freed before the base fixture is torn down, because the glasses hold meshes and memory taken
    // through its port and hooks.
    for (FaceGlasses* g : glasses_) FaceFreeGlasses(g);
    PreparedFaceTest::TearDown();
  }
  FaceGlasses* Make(const qv::test::FaceGlassesPlan& plan = qv::test::SampleGlassesPlan()) {
    // The bytes are gone when Make returns, so the tests that read the glasses later also rely on
    // FaceCreateGlasses having copied them.
    const std::vector<uint8_t> bytes = qv::test::BuildFaceGlasses(plan);
    FaceGlasses* g = FaceCreateGlasses(bytes.data(), bytes.size());
    EXPECT_NE(g, nullptr) << FaceGetLastError();
    if (g != nullptr) glasses_.push_back(g);
    return g;
  }
  // The sample face with its eye outlines (lists 2 and 1) turned about
  // their midpoint by `tilt` degrees.
  FaceContext* Face(float tilt = 0.0f) {
    qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
    const float a = tilt * kPi / 180, c = std::cos(a), s = std::sin(a);
    for (int list : {1, 2}) {
      for (int i = 0; i < 6; ++i) {
        FacePoint& p = plan.lists[list].points[i];
        // x and y are taken before p is written, so the new x does not enter the new y. At a tilt
        // of 90 a point at (0.7, 0.53) goes to (0.5, 0.73).
        const float x = p[0] - 0.5f, y = p[1] - 0.53f;
        p = {0.5f + x * c - y * s, 0.53f + x * s + y * c};
      }
    }
    return Create(plan);
  }
  static void EyeCentre(const FaceContext* face, int list, float* out) {
    // x is midway between points 0 and 3. y weights points 1 and 2 by 0.3 each and 4 and 5 by 0.2
    // each, which add up to 1: with 0.5 for the first pair and 0.6 for the second it is 0.3 + 0.24
    // = 0.54.
    const auto& p = face->block.lists[list].points;
    out[0] = (p[0][0] + p[3][0]) / 2;
    out[1] = 0.2f * (p[4][1] + p[5][1]) + 0.3f * (p[1][1] + p[2][1]);
  }
  FaceImage* Token(int k) { return reinterpret_cast<FaceImage*>(&tokens_[k]); }

  std::vector<FaceGlasses*> glasses_;
  int tokens_[6] = {};
};

TEST_F(GlassesTest, TheFileIsRefusedUnlessItIsWholeAndSaysSLGM) {
  FaceGlasses* g = Make();
  ASSERT_NE(g, nullptr);
  const qv::test::FaceGlassesPlan plan = qv::test::SampleGlassesPlan();
  for (int l = 0; l < 3; ++l) {
    EXPECT_EQ(g->lists[l].count, plan.lists[l].count);
    // All 32 slots are compared, so entries past a list's count must be copied too.
    for (int p = 0; p < 32; ++p) {
      EXPECT_EQ(g->lists[l].points[p][0], plan.lists[l].points[p][0]);
      EXPECT_EQ(g->lists[l].points[p][1], plan.lists[l].points[p][1]);
    }
  }
  EXPECT_EQ(port.live.size(), 6u);

  struct Case {
    const char* name;
    std::array<char, 4> magic;
    size_t size;
    int32_t error;  // 0: accepted
  };
  const Case cases[] = {
      {"whole", {'S', 'L', 'G', 'M'}, 820, 0},
      {"longer", {'S', 'L', 'G', 'M'}, 900, 0},
      {"byte-swapped magic", {'M', 'G', 'L', 'S'}, 820, kFaceErrorBadFile},
      {"other magic", {'S', 'L', 'G', 'X'}, 820, kFaceErrorBadFile},
      {"one byte short", {'S', 'L', 'G', 'M'}, 819, kFaceErrorBadFile},
      {"cut inside rim 1", {'S', 'L', 'G', 'M'}, 300, kFaceErrorBadFile},
      {"magic only", {'S', 'L', 'G', 'M'}, 4, kFaceErrorBadFile},
      {"three bytes", {'S', 'L', 'G', 'M'}, 3, kFaceErrorBadFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::test::FaceGlassesPlan broken = plan;
    broken.magic = c.magic;
    broken.size = c.size;
    // An exact-size copy, so that reading past it is caught by the
    // sanitizers.
    const std::vector<uint8_t> bytes = qv::test::BuildFaceGlasses(broken);
    FaceGlasses* made = FaceCreateGlasses(bytes.data(), bytes.size());
    EXPECT_EQ(made != nullptr, c.error == 0);
    EXPECT_EQ(FaceGetLastError(), c.error);
    // A refused file passes null here, so FaceFreeGlasses has to accept it.
    FaceFreeGlasses(made);
  }
  EXPECT_EQ(FaceCreateGlasses(nullptr, 820), nullptr);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  // The count is back at the six of g: refused files left no mesh and the accepted ones were
  // freed.
  EXPECT_EQ(port.live.size(), 6u);
}

TEST_F(GlassesTest, MemoryOrAMeshShortLeavesNothing) {
  const std::vector<uint8_t> bytes = qv::test::BuildFaceGlasses(qv::test::SampleGlassesPlan());
  const size_t live = hooks.live.size();
  // allocations() is the number of the next allocation, so the first one FaceCreateGlasses asks
  // for fails.
  hooks.fail_at = hooks.allocations();
  EXPECT_EQ(FaceCreateGlasses(bytes.data(), bytes.size()), nullptr);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
  hooks.fail_at = -1;
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    // Round k refuses the mesh after k have been made, and those k must be freed again. A refused
    // mesh is reported as lack of memory.
    port.fail_at = port.creations + k;
    EXPECT_EQ(FaceCreateGlasses(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
    EXPECT_TRUE(port.live.empty());
    EXPECT_EQ(hooks.live.size(), live);
  }
}

TEST_F(GlassesTest, TheRimTextStoresRim0LastLineFirstAndStopsAtAnUnendedLine) {
  FaceGlasses* g = Make();
  ASSERT_NE(g, nullptr);
  // Column k of rim r: x = r + k / 10, upper = 0.6 + k / 100, lower = 0.3.
  auto plan_of = [](int32_t n) {
    qv::test::FaceGlassesRimPlan plan;
    for (int r = 0; r < 2; ++r) {
      // n counts the steps between columns, so a rim has n + 1 of them and the text twice as many
      // column lines.
      for (int32_t k = 0; k <= n; ++k) plan.rims[r].push_back({r + k / 10.0f, 0.6f + k / 100.0f, 0.3f});
    }
    return plan;
  };
  struct Case {
    const char* name;
    std::string text;
    int32_t result;         // n, or -1 refused
    int32_t read[2];        // columns of each rim that were read
    int32_t outline_count;  // as stored
  };
  qv::test::FaceGlassesRimPlan unended = plan_of(4);
  unended.final_newline = false;
  qv::test::FaceGlassesRimPlan crlf = plan_of(2);
  // Ends each line with two CRLF pairs, which puts a blank line after it.
  crlf.newline = "\r\n\r\n";
  std::string half = qv::test::BuildFaceGlassesRims(plan_of(3));
  // The inner find stops at the newline after the count, the outer at the one after the first
  // column; the text is kept up to there and a line with two values and no newline is added.
  half = half.substr(0, half.find('\n', half.find('\n') + 1) + 1) + "0.1 0.2";  // count, one line, a cut one
  // A short text is not refused: the result is still its n and the columns not read stay zero. A
  // missing or unended count reads as 0, which is no refusal either; counts outside 0..16 give -1.
  const Case cases[] = {
      {"n 4", qv::test::BuildFaceGlassesRims(plan_of(4)), 4, {5, 5}, 4},
      {"n 16, the most the record holds", qv::test::BuildFaceGlassesRims(plan_of(16)), 16, {17, 17}, 16},
      {"the last line has no newline", qv::test::BuildFaceGlassesRims(unended), 4, {5, 4}, 4},
      {"carriage returns and blank lines", qv::test::BuildFaceGlassesRims(crlf), 2, {3, 3}, 2},
      {"cut after rim 0's first line", half, 3, {1, 0}, 3},
      {"n 0", qv::test::BuildFaceGlassesRims(plan_of(0)), 0, {1, 1}, 0},
      {"n 17 is refused", qv::test::BuildFaceGlassesRims(plan_of(17)), -1, {0, 0}, 7},
      {"n -1 is refused", "-1\n0 0 0\n", -1, {0, 0}, 7},
      {"no count", "x\n0.1 0.2 0.3\n", 0, {0, 0}, 0},
      {"a count without a newline", "4", 0, {0, 0}, 0},
      {"empty", "", 0, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker a refusal must leave alone.
    g->outline_count = 7;
    g->outline_columns[1][0][0] = 99.0f;
    const std::vector<char> text(c.text.begin(), c.text.end());  // no terminator
    EXPECT_EQ(FaceReadGlassesRims(g, text.data(), text.size()), c.result);
    EXPECT_EQ(g->outline_count, c.outline_count);
    if (c.result < 0) {
      EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
      EXPECT_EQ(g->outline_columns[1][0][0], 99.0f);
      continue;
    }
    const int32_t n = c.result;
    for (int r = 0; r < 2; ++r) {
      // All 17 slots are checked, so a shorter text has to zero the columns that an earlier one
      // filled, the marker 99 included.
      for (int32_t k = 0; k <= 16; ++k) {
        const float* col = g->outline_columns[r][k];
        // Rim 0 is written last first: line j holds column n - j.
        const int32_t line = r == 0 ? n - k : k;
        const bool read = k <= n && line < c.read[r];
        EXPECT_FLOAT_EQ(col[0], read ? r + k / 10.0f : 0.0f) << r << "," << k;
        EXPECT_FLOAT_EQ(col[1], read ? 0.6f + k / 100.0f : 0.0f) << r << "," << k;
        EXPECT_FLOAT_EQ(col[2], read ? 0.3f : 0.0f) << r << "," << k;
      }
    }
  }
  EXPECT_EQ(FaceReadGlassesRims(nullptr, "1\n", 2), -1);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
}

TEST_F(GlassesTest, ImageIndices) {
  FaceGlasses* g = Make();
  for (int32_t index = 0; index < 4; ++index) {
    EXPECT_EQ(FaceSetGlassesImage(g, index, Token(index)), 1);
    EXPECT_EQ(g->images[index], Token(index));
  }
  // Shine index 0 is the same slot as image index 3, filled in the loop above, and index 1 is slot
  // 4, which FaceSetGlassesImage refuses.
  EXPECT_EQ(FaceSetGlassesShineImage(g, 0, Token(4)), 1);
  EXPECT_EQ(g->images[kGlassesShine], Token(4));
  EXPECT_EQ(FaceSetGlassesShineImage(g, 1, Token(5)), 1);
  EXPECT_EQ(g->images[kGlassesTint], Token(5));
  for (int32_t index : {4, -1}) {
    EXPECT_EQ(FaceSetGlassesImage(g, index, Token(0)), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }
  for (int32_t index : {2, -1}) {
    EXPECT_EQ(FaceSetGlassesShineImage(g, index, Token(0)), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }
  EXPECT_EQ(g->images[kGlassesTint], Token(5));
}

TEST_F(GlassesTest, TheFitTakesScaleAndRollFromTheEyesAndTheBar) {
  struct Case {
    const char* name;
    float tilt;               // of the face's eyes, degrees
    float bar_tilt;           // of bar points 2 -> 5, as a rise over their run of 0.4
    std::vector<float> pose;  // empty: none
  };
  const Case cases[] = {
      {"level", 0.0f, 0.0f, {}},
      {"tilted eyes", 12.0f, 0.0f, {}},
      {"tilted eyes and bar", -8.0f, 0.1f, {}},
      {"with a pose", 12.0f, 0.0f, {1.5f, 5.0f, -7.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceContext* face = Face(c.tilt);
    ASSERT_NE(face, nullptr);
    qv::test::FaceGlassesPlan plan = qv::test::SampleGlassesPlan();
    // Raises one end of the bar, so points 2 and 5 rise by bar_tilt over 0.4.
    plan.lists[2].points[5][1] += c.bar_tilt;
    FaceGlasses* g = Make(plan);
    ASSERT_EQ(FaceSetGlasses(face, g, c.pose.empty() ? nullptr : c.pose.data()), 1);
    EXPECT_EQ(FaceGetGlasses(face), g);

    float e0[2], e1[2];
    EyeCentre(face, 2, e0);
    EyeCentre(face, 1, e1);
    // The pose is a factor on the scale followed by three angles in degrees, which are added to
    // the rotation; null counts as 1, 0, 0, 0.
    const float k = c.pose.empty() ? 1.0f : c.pose[0];
    const float eyes = std::hypot(e1[0] - e0[0], e1[1] - e0[1]);
    const float bar = std::hypot(0.4f, c.bar_tilt);
    // The bar's span is brought to the distance between the eyes: eyes 0.3 apart over a level bar
    // of 0.4 give 0.75, and a pose factor of 1.5 makes it 1.125.
    EXPECT_NEAR(g->scale, k * eyes / bar, 1e-5f);
    // The difference of the two slopes' angles, in degrees.
    const float roll = std::atan2(c.bar_tilt, 0.4f) * 180 / kPi - c.tilt;
    const float extra[3] = {c.pose.empty() ? 0 : c.pose[1], c.pose.empty() ? 0 : c.pose[2],
                            c.pose.empty() ? 0 : c.pose[3]};
    EXPECT_NEAR(g->rotation[0], extra[0], 1e-5f);
    EXPECT_NEAR(g->rotation[1], extra[1], 1e-5f);
    // For the tilted bar, atan(0.1 / 0.4) is about 14 degrees, and with eyes at -8 the roll is
    // about 14 + 8 = 22.
    EXPECT_NEAR(g->rotation[2], roll + extra[2], 1e-3f);
    // The eye midpoint is the target; the bar's middle, scaled about the
    // square's centre, is the glasses' centre (screen space).
    EXPECT_NEAR(g->target[0], 4 * (e0[0] + e1[0]) / 2 - 2, 1e-5f);
    EXPECT_NEAR(g->target[1], 4 * (e0[1] + e1[1]) / 2 - 2, 1e-5f);
    // 4 * v - 2 takes the unit square to -2..2. The bar's middle is at x 0.5, so this is 0 at any
    // scale; in the y below, a rise of 0.1 puts the middle at 0.55 before scaling.
    EXPECT_NEAR(g->centre[0], 4 * ((0.5f - 0.5f) * g->scale + 0.5f) - 2, 1e-5f);
    EXPECT_NEAR(g->centre[1], 4 * ((0.5f + c.bar_tilt / 2 - 0.5f) * g->scale + 0.5f) - 2, 1e-5f);
    // Taken off so that the face holds no pointer to glasses that TearDown is about to free.
    FaceSetGlasses(face, nullptr, nullptr);
  }
}

TEST_F(GlassesTest, TheFittedPiecesLieOnTheEyesAndTheFace) {
  FaceContext* face = Face(10.0f);
  ASSERT_NE(face, nullptr);
  FaceGlasses* g = Make();
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0.125f, 0, 0);
  float current[16];
  FaceCopyMatrix(current);
  ASSERT_EQ(FaceSetGlasses(face, g, nullptr), 1);
  // The fitting leaves the current matrix alone.
  float after[16];
  FaceCopyMatrix(after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], current[i]);

  // dz is the cap on the depth of the lens grid and the plane the rims lie in.
  const float s = g->scale, dz = 0.64f * face->depth_scale;
  ASSERT_NE(dz, 0.0f);
  // Lens grid: 17 x 9 points, the middle one on the eye midpoint (the bar
  // is centred), its corners turned by the roll.
  const std::vector<float>& lens = g->lens_grid->xyz;
  ASSERT_EQ(lens.size(), 153u * 3);
  // Row 4 of 0..8 and column 8 of 0..16: point 76.
  const int mid = 4 * 17 + 8;
  EXPECT_NEAR(lens[3 * mid], g->target[0], 1e-5f);
  EXPECT_NEAR(lens[3 * mid + 1], g->target[1], 1e-5f);
  const float roll = g->rotation[2] * kPi / 180;
  const float corner[2] = {-2 * s, s};  // top left
  // Row vectors: a positive angle turns clockwise.
  const float turned[2] = {corner[0] * std::cos(roll) + corner[1] * std::sin(roll),
                           -corner[0] * std::sin(roll) + corner[1] * std::cos(roll)};
  EXPECT_NEAR(lens[0], g->target[0] + turned[0], 1e-4f);
  EXPECT_NEAR(lens[1], g->target[1] + turned[1], 1e-4f);
  // Each point's depth is the face's under it, at most Dz; without a
  // depth source that is the base mesh's.
  for (int i = 0; i < 153; ++i) ASSERT_LE(lens[3 * i + 2], dz);
  // With a depth source: all 255 is above the cap, all 0 is -D.
  for (uint8_t level : {uint8_t{255}, uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(level));
    const std::vector<uint8_t> source(16, level);
    // Set directly rather than through FaceSetSourceImages; the grid takes its depth from it when
    // the glasses are fitted, hence the second fitting.
    face->grey_sources[0] = source.data();
    face->grey_width = face->grey_height = 4;
    ASSERT_EQ(FaceSetGlasses(face, g, nullptr), 1);
    const float want = level == 255 ? dz : -face->depth_scale;
    for (int i = 0; i < 153; ++i) ASSERT_NEAR(g->lens_grid->xyz[3 * i + 2], want, 1e-6f) << i;
    // source dies at the end of the round, so the face must not keep its address.
    face->grey_sources[0] = nullptr;
  }

  // Rims: two rows of six at Dz in the glasses' own space; rim 1 (the
  // mirror of rim 0) starts at its point 5, so both run the same way.
  const qv::test::FaceGlassesPlan plan = qv::test::SampleGlassesPlan();
  // Points 0..5 run along the top and 6..11 back along the bottom, so for rim 0 the second row is
  // read as 11..6 to line each bottom point up with the top one over it.
  const int order[2][12] = {{0, 1, 2, 3, 4, 5, 11, 10, 9, 8, 7, 6}, {5, 4, 3, 2, 1, 0, 6, 7, 8, 9, 10, 11}};
  for (int r = 0; r < 2; ++r) {
    const std::vector<float>& rim = g->rims[r]->xyz;
    ASSERT_EQ(rim.size(), 36u);
    for (int k = 0; k < 12; ++k) {
      const FacePoint& p = plan.lists[r].points[order[r][k]];
      // The unit square goes to -2..2 and is scaled about its centre: x 0.1 gives 2 * s * -0.8 =
      // -1.6 * s.
      EXPECT_NEAR(rim[3 * k], 2 * s * (2 * p[0] - 1), 1e-5f);
      EXPECT_NEAR(rim[3 * k + 1], 2 * s * (2 * p[1] - 1), 1e-5f);
      EXPECT_EQ(rim[3 * k + 2], dz);
    }
    // Both run left to right along the top.
    EXPECT_LT(rim[0], rim[15]);
  }
  // Bar: the x of points 0..7, rows at +s and -s, the ends bent back.
  const std::vector<float>& bar = g->bar->xyz;
  ASSERT_EQ(bar.size(), 48u);
  // Offsets from dz for each column. The lower row lies 0.2 behind the upper one throughout, and
  // the two ends, at -0.65 and -0.85, lie far behind the middle.
  const float upper[8] = {-0.65f, 0.05f, 0.10f, 0.15f, 0.15f, 0.10f, 0.05f, -0.65f};
  const float lower[8] = {-0.85f, -0.15f, -0.10f, -0.05f, -0.05f, -0.10f, -0.15f, -0.85f};
  for (int i = 0; i < 8; ++i) {
    const float x = 2 * s * (2 * plan.lists[2].points[i][0] - 1);
    EXPECT_NEAR(bar[3 * i], x, 1e-5f);
    EXPECT_NEAR(bar[3 * (8 + i)], x, 1e-5f);
    EXPECT_EQ(bar[3 * i + 1], s);
    EXPECT_EQ(bar[3 * (8 + i) + 1], -s);
    EXPECT_NEAR(bar[3 * i + 2], dz + upper[i], 1e-6f);
    EXPECT_NEAR(bar[3 * (8 + i) + 2], dz + lower[i], 1e-6f);
  }
}

TEST_F(GlassesTest, PassesDrawOnlyWithTheirImageAndValue) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceGlasses* g = Make();
  for (int i = 0; i < 5; ++i) g->images[i] = Token(i);
  const float tint[4] = {0.2f, 0.4f, 0.6f, 0.5f};
  FaceSetGlassesTint(g, tint);
  FaceSetGlassesShine(g, 0.75f);
  struct Case {
    const char* name;
    bool rims;  // a rim text read
    float shine, tint_alpha;
    bool shine_image, tint_image;
    std::vector<int> textures;  // drawn, in order (image numbers)
  };
  // The order is the lens grid (2), then for each rim the lens (0), shine (3) and tint (4), and
  // last the bar (1). A shine or tint pass whose image is null or whose alpha is 0 drops out
  // alone, leaving the others in order.
  const Case cases[] = {
      {"without a rim text only the lens pass", false, 0.75f, 0.5f, true, true, {2, 0, 0, 1}},
      {"every pass", true, 0.75f, 0.5f, true, true, {2, 0, 3, 4, 0, 3, 4, 1}},
      {"shine 0", true, 0.0f, 0.5f, true, true, {2, 0, 4, 0, 4, 1}},
      {"tint alpha 0", true, 0.75f, 0.0f, true, true, {2, 0, 3, 0, 3, 1}},
      {"no shine image", true, 0.75f, 0.5f, false, true, {2, 0, 4, 0, 4, 1}},
      {"no tint image", true, 0.75f, 0.5f, true, false, {2, 0, 3, 0, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A text with count 0 stands for no rim text, and also clears the outline the previous case
    // may have left.
    const std::string rims = qv::test::BuildFaceGlassesRims(qv::test::SampleGlassesRims(c.rims ? 4 : 0));
    ASSERT_EQ(FaceReadGlassesRims(g, rims.data(), rims.size()), c.rims ? 4 : 0);
    FaceSetGlassesShine(g, c.shine);
    float t[4] = {tint[0], tint[1], tint[2], c.tint_alpha};
    FaceSetGlassesTint(g, t);
    g->images[kGlassesShine] = c.shine_image ? Token(3) : nullptr;
    g->images[kGlassesTint] = c.tint_image ? Token(4) : nullptr;
    ASSERT_EQ(FaceSetGlasses(face, g, nullptr), 1);
    port.draws.clear();
    FaceDrawGlasses(g, face);
    std::vector<int> drawn;
    for (const auto& d : port.draws) {
      for (int i = 0; i < 5; ++i) {
        if (d.texture == Token(i)) drawn.push_back(i);
      }
    }
    EXPECT_EQ(drawn, c.textures);
    for (const auto& d : port.draws) {
      if (d.texture == Token(3)) {
        // Shine is drawn white with its value as alpha, whereas the tint pass uses all four tint
        // values as given.
        EXPECT_EQ(d.tint, (std::array<float, 4>{1, 1, 1, c.shine}));
        EXPECT_TRUE(d.mesh == g->outlines[0] || d.mesh == g->outlines[1]);
      }
      if (d.texture == Token(4)) {
        EXPECT_EQ(d.tint, (std::array<float, 4>{t[0], t[1], t[2], t[3]}));
      }
    }
  }
}

TEST_F(GlassesTest, RimTextureCoordinatesSlideWithTheHeadAngles) {
  FaceContext* face = Face();
  FaceGlasses* g = Make();
  g->images[kGlassesLens] = Token(0);
  const qv::test::FaceGlassesPlan plan = qv::test::SampleGlassesPlan();
  // Rim 0: points 0 and 5 at x 0.1 and 0.45 give c = 0.275; points 2, 3
  // (top) and 9, 8 (bottom) give cy = 0.5.
  const float c = 0.275f, cy = 0.5f;
  const int order[12] = {0, 1, 2, 3, 4, 5, 11, 10, 9, 8, 7, 6};
  struct Case {
    float ax, ay, az;
  };
  for (const Case& a : {Case{0, 0, 0}, Case{30, 0, 0}, Case{0, -20, 0}, Case{10, 20, 90}}) {
    SCOPED_TRACE(testing::Message() << a.ax << "," << a.ay << "," << a.az);
    const float angles[3] = {a.ax, a.ay, a.az};
    FaceSetHeadAngles(face, angles);
    ASSERT_EQ(FaceSetGlasses(face, g, nullptr), 1);
    FaceDrawGlasses(g, face);
    const std::vector<float>& uv = g->rims[0]->uv;
    ASSERT_EQ(uv.size(), 24u);
    const float r = a.az * kPi / 180;
    for (int k = 0; k < 12; ++k) {
      const FacePoint& p = plan.lists[0].points[order[k]];
      const float x = p[0] - c, y = p[1] - cy;
      // The offset from the rim's centre is turned by az, stretched by 4 in u and 3 in v, then
      // slid by the sines of ay and ax. With no angles point 0 gets u = (0.1 - 0.275) * 4 + 0.5 =
      // -0.2; an ax of 30 moves v by 0.5 * 0.5 = 0.25.
      EXPECT_NEAR(uv[2 * k],
                  (y * std::sin(r) + x * std::cos(r)) * 4 + 0.5f - 0.5f * std::sin(a.ay * kPi / 180), 1e-5f)
          << k;
      EXPECT_NEAR(uv[2 * k + 1],
                  (y * std::cos(r) - x * std::sin(r)) * 3 + 0.5f + 0.5f * std::sin(a.ax * kPi / 180), 1e-5f)
          << k;
    }
  }
}

TEST_F(GlassesTest, TakingThemOffKeepsThemAndTheRenderDrawsThemUnlessHidden) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FacePrepare(face), 1);
  FaceSetPartImage(face, 0, Token(0));
  FaceGlasses* g = Make();
  FaceSetGlassesImage(g, kGlassesLensGrid, Token(2));
  FaceSetGlassesImage(g, kGlassesBar, Token(1));
  ASSERT_EQ(FaceSetGlasses(face, g, nullptr), 1);
  // Looks at all draws recorded since the last clear, hence the clear before each later render.
  auto drawn = [&](const Anim2DMesh* mesh) {
    for (const auto& d : port.draws) {
      if (d.mesh == mesh) return true;
    }
    return false;
  };
  ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
  ASSERT_TRUE(drawn(g->lens_grid));
  // The bar is the last thing drawn, under the glasses' turn.
  EXPECT_EQ(port.draws.back().mesh, g->bar);

  // Group 9 is bit 1 << 9 = 0x200 of the hide mask; the glasses stay on the face meanwhile.
  FaceSetGroupHidden(face, 9, 1);
  port.draws.clear();
  ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
  EXPECT_FALSE(drawn(g->lens_grid));
  EXPECT_FALSE(drawn(g->bar));
  FaceSetGroupHidden(face, 9, 0);

  // Off: nothing freed, nothing drawn; on again they draw.
  EXPECT_EQ(FaceSetGlasses(face, nullptr, nullptr), 1);
  EXPECT_EQ(FaceGetGlasses(face), nullptr);
  // Taking them off must leave the meshes alive, since the same object is put on again below.
  EXPECT_EQ(port.live.count(g->lens_grid), 1u);
  port.draws.clear();
  ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
  EXPECT_FALSE(drawn(g->lens_grid));
  ASSERT_EQ(FaceSetGlasses(face, g, nullptr), 1);
  port.draws.clear();
  ASSERT_EQ(FaceRender(face, 0, 0, 64, 64), 1);
  EXPECT_TRUE(drawn(g->bar));
  EXPECT_EQ(FaceSetGlasses(nullptr, g, nullptr), -1);
  EXPECT_EQ(FaceGetGlasses(nullptr), nullptr);
  FaceSetGlasses(face, nullptr, nullptr);
}

}  // namespace
