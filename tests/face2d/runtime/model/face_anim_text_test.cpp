// The keyframe text: headers and counts, the frame's line order, mask
// recoding and ease modes over a table of texts made by the text writer;
// reads bounded by the text's length; and the replacement of a face's
// layers (refused for precomputed tables, invalid texts and a prepared
// face's count change; the tables rebuilt and, on a prepared face, the
// displacements computed from the new points).
#include "face2d/runtime/model/face_anim_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/prepared_face.h"
#include "support/face_text_writer.h"

namespace {

using qv::test::FaceAnimTextPlan;
using qv::test::FaceLayerPlan;

constexpr int32_t kMasks[4] = {1, 2, 3, 5};

// n layers of values that tell them apart: layer l weighs l + 0.5, point j
// has mask kMasks[j % 4], centre x l + j / 100 and rotation j.
std::vector<FaceLayerPlan> Layers(int32_t n) {
  std::vector<FaceLayerPlan> layers(n);
  for (int32_t l = 0; l < n; ++l) {
    layers[l].weight = static_cast<float>(l) + 0.5f;
    for (int32_t j = 0; j < 16; ++j) {
      auto& p = layers[l].points[j];
      p.mask = kMasks[j % 4];
      p.centre_x = static_cast<float>(l) + static_cast<float>(j) / 100.0f;
      p.centre_y = 0.25f;
      p.move_x = -0.5f;
      p.radius_x = p.radius_y = 0.125f;
      p.rotation = static_cast<float>(j);
    }
  }
  return layers;
}

FaceAnimTextPlan Plan(int32_t version, int32_t count) {
  FaceAnimTextPlan plan;
  plan.version = version;
  plan.layers = Layers(count);
  plan.frame = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
  return plan;
}

struct Parsed {
  int result = -7;
  FaceDeformLayer* layers = nullptr;
  int32_t count = -7;
  float frame[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
};

// Parsed from an exactly sized copy, so a read past the end is caught.
Parsed Parse(const std::string& text) {
  Parsed p;
  std::vector<char> copy(text.begin(), text.end());
  p.result = FaceParseAnimText(copy.data(), copy.size(), &p.layers, &p.count, p.frame);
  return p;
}

class AnimTextTest : public qv::test::PreparedFaceTest {};

TEST_F(AnimTextTest, HeadersCountsRecodingAndEaseModes) {
  struct Case {
    const char* name;
    FaceAnimTextPlan plan;
    int32_t expected_count;  // 0: refused
    bool recoded;
  };
  FaceAnimTextPlan crlf = Plan(3, 16);
  crlf.newline = "\r\n\r\n";
  FaceAnimTextPlan too_many = Plan(4, 2);
  too_many.count = 1000000;
  const Case cases[] = {
      {"no header: 16 layers, no names, recoded", Plan(-1, 16), 16, true},
      {"version 0: as without a header", Plan(0, 16), 16, true},
      {"version 1 with 16: no names, recoded", Plan(1, 16), 16, true},
      {"version 1 with 15 refused", Plan(1, 15), 0, false},
      {"version 2 with 15 refused", Plan(2, 15), 0, false},
      {"version 2 with 16: names, recoded", Plan(2, 16), 16, true},
      {"version 3 with 15 accepted, names", Plan(3, 15), 15, true},
      {"version 3 with blank lines and CR LF", crlf, 16, true},
      {"version 4 keeps masks", Plan(4, 5), 5, false},
      {"version 4 with a count of 0 refused", Plan(4, 0), 0, false},
      {"version 5 refused", Plan(5, 16), 0, false},
      {"a count the text cannot hold refused", too_many, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed p = Parse(qv::test::BuildFaceAnimText(c.plan));
    if (c.expected_count == 0) {
      EXPECT_EQ(p.result, 0);
      EXPECT_EQ(p.count, -7);  // outputs untouched
      EXPECT_EQ(p.layers, nullptr);
      continue;
    }
    ASSERT_EQ(p.result, 1);
    ASSERT_EQ(p.count, c.expected_count);
    for (int32_t l = 0; l < p.count; ++l) {
      const FaceDeformLayer& layer = p.layers[l];
      // A name line read as a weight, or one not read, would shift every
      // value after it.
      EXPECT_FLOAT_EQ(layer.weight, static_cast<float>(l) + 0.5f) << l;
      EXPECT_EQ(layer.ease_mode, l == 4 ? 0 : 1) << l;
      for (int32_t j = 0; j < 16; ++j) {
        const FaceControlPoint& point = layer.points[j];
        static constexpr int32_t kRecoded[4] = {3, 1, 2, 0};
        EXPECT_EQ(point.mask, c.recoded ? kRecoded[j % 4] : kMasks[j % 4]) << l << "," << j;
        EXPECT_FLOAT_EQ(point.centre_x, static_cast<float>(l) + static_cast<float>(j) / 100.0f);
        EXPECT_FLOAT_EQ(point.move_x, -0.5f);
        EXPECT_FLOAT_EQ(point.rotation, static_cast<float>(j));
      }
    }
    const float frame[8] = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(p.frame[i], frame[i]) << i;
    FaceFree(p.layers);
  }
}

TEST_F(AnimTextTest, FrameLinesLandInTheirOrderAndMissingOnesAreZero) {
  // Lines 1..8 are y3 y2 y1 y0 x3 x2 x1 x0.
  std::string all = "faceanim:4\n1\n";
  for (int i = 1; i <= 8; ++i) all += std::to_string(i) + "\n";
  all += "w\n0.75\n";
  for (int j = 0; j < 16; ++j) all += "0 0 0 0 0 0 0 0\n";
  Parsed p = Parse(all);
  ASSERT_EQ(p.result, 1);
  const float expected[8] = {8, 4, 7, 3, 6, 2, 5, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.frame[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(p.layers[0].weight, 0.75f);
  FaceFree(p.layers);

  // Two frame lines, then the first name line, no number: the frame stops
  // there and the rest of it is 0.
  FaceAnimTextPlan plan = Plan(4, 3);
  plan.frame_lines = 2;
  p = Parse(qv::test::BuildFaceAnimText(plan));
  ASSERT_EQ(p.result, 1);
  const float partial[8] = {0, 0, 0, 0, 0, 0.31f, 0, 0.31f};  // y3 then y2
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(p.frame[i], partial[i]) << i;
  EXPECT_FLOAT_EQ(p.layers[0].weight, 0.5f);
  FaceFree(p.layers);
}

TEST_F(AnimTextTest, EveryCutOfATextIsReadWithinItsLength) {
  const size_t live = hooks.live.size();
  const std::string text = qv::test::BuildFaceAnimText(Plan(3, 15));
  for (size_t n = 0; n <= text.size(); n += 7) {
    const Parsed p = Parse(text.substr(0, n));
    if (p.result == 1) FaceFree(p.layers);
  }
  // A headerless text of nothing: 16 empty layers.
  const Parsed empty = Parse("");
  ASSERT_EQ(empty.result, 1);
  EXPECT_EQ(empty.count, 16);
  FaceFree(empty.layers);
  EXPECT_EQ(hooks.live.size(), live);
}

// The face's displacement buffers and masks as numbers to compare.
struct Snapshot {
  FaceDeformLayer* layers;
  int32_t count, masks;
  float* displacement;
  float frame[8];
  explicit Snapshot(const FaceContext* f)
      : layers(f->layers),
        count(f->layer_count),
        masks(f->mask_count),
        displacement(f->displacement_slots.buffers != nullptr ? f->displacement_slots.buffers[0] : nullptr) {
    std::memcpy(frame, f->deform_frame, sizeof(frame));
  }
  void ExpectSame(const FaceContext* f) const {
    EXPECT_EQ(f->layers, layers);
    EXPECT_EQ(f->layer_count, count);
    EXPECT_EQ(f->mask_count, masks);
    EXPECT_EQ(f->displacement_slots.buffers[0], displacement);
    EXPECT_EQ(std::memcmp(f->deform_frame, frame, sizeof(frame)), 0);
  }
};

int Load(FaceContext* face, const std::string& text) {
  std::vector<char> copy(text.begin(), text.end());
  return FaceLoadAnimTextFile(face, copy.data(), copy.size());
}

TEST_F(AnimTextTest, RefusalsLeaveTheFaceAsItWas) {
  FaceContext* face = Create(qv::test::SampleFacePlan());
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->layer_count, 8);
  ASSERT_EQ(face->mask_count, 1);
  const Snapshot before(face);
  const std::string valid = qv::test::BuildFaceAnimText(Plan(4, 8));

  face->precomputed = 1;
  EXPECT_EQ(Load(face, valid), -1);
  before.ExpectSame(face);
  face->precomputed = 0;

  EXPECT_EQ(Load(face, qv::test::BuildFaceAnimText(Plan(5, 8))), 0);
  before.ExpectSame(face);

  // Out of memory at every allocation of the replacement.
  const int start = hooks.allocations();
  ASSERT_EQ(Load(face, valid), 1);
  const int taken = hooks.allocations() - start;
  for (int k = 0; k < taken; ++k) {
    SCOPED_TRACE(k);
    const Snapshot now(face);
    hooks.fail_at = hooks.allocations() + k;
    EXPECT_EQ(Load(face, valid), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
    now.ExpectSame(face);
    hooks.fail_at = -1;
  }
  EXPECT_EQ(FaceLoadAnimTextFile(nullptr, valid.data(), valid.size()), 0);

  // Prepared: the layer count cannot change.
  FaceContext* prepared = Create(qv::test::SampleFacePlan());
  ASSERT_EQ(FacePrepare(prepared), 1);
  const Snapshot ready(prepared);
  EXPECT_EQ(Load(prepared, qv::test::BuildFaceAnimText(Plan(4, 9))), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  ready.ExpectSame(prepared);
}

TEST_F(AnimTextTest, ReplacingRebuildsTheTablesForTheNewLayers) {
  FaceContext* face = Create(qv::test::SampleFacePlan());
  ASSERT_NE(face, nullptr);
  // An unprepared face may change its count.
  FaceAnimTextPlan plan = Plan(4, 12);
  ASSERT_EQ(Load(face, qv::test::BuildFaceAnimText(plan)), 1);
  EXPECT_EQ(face->layer_count, 12);
  EXPECT_EQ(face->mask_count, 0);
  EXPECT_EQ(face->masks, nullptr);
  EXPECT_FLOAT_EQ(face->layers[11].weight, 11.5f);
  EXPECT_FLOAT_EQ(face->deform_frame[5], 0.31f);
  for (int32_t l = 0; l < 12; ++l) {
    for (const FaceMotionChannel& c : face->layer_motions[l].channels) {
      EXPECT_EQ(c.target_key, 0);
      EXPECT_EQ(c.move_x, 0.5f);
      EXPECT_EQ(c.scale[1], 1.0f);
      EXPECT_EQ(c.rotation[2], 0.0f);
    }
    EXPECT_EQ(face->eased_layers[l], 0.0f);
  }
  // N x D pairs per slot, zero until the face is prepared.
  const FaceSlotTable& d = face->displacement_slots;
  ASSERT_GT(d.count, 0);
  for (int32_t s = 0; s < d.count; ++s) {
    EXPECT_EQ(d.lengths[s] % (12 * 2), 0);
    for (int32_t i = 0; i < d.lengths[s]; ++i) ASSERT_EQ(d.buffers[s][i], 0.0f);
  }

  // Prepared with the new layers, then replaced once more (same count): a
  // point that moves the base face pushes its vertices at once.
  ASSERT_EQ(FacePrepare(face), 1) << FaceGetLastError();
  plan.layers = std::vector<FaceLayerPlan>(12);
  auto& point = plan.layers[3].points[0];
  point.mask = 1;  // mask bit 0: the base face's
  point.centre_x = 0.5f;
  point.centre_y = 0.5f;
  point.move_x = 0.05f;
  point.radius_x = point.radius_y = 0.2f;
  ASSERT_EQ(Load(face, qv::test::BuildFaceAnimText(plan)), 1);
  const float* table = FaceKeyDisplacement(face, 0, nullptr);
  ASSERT_NE(table, nullptr);
  int32_t vertices = 0;
  const float* rest = FaceFindParamRestPositions(face, 0, &vertices);
  // The vertex nearest (0.5, 0.5) moves by about the point's move on layer
  // 3 and on no other layer.
  int32_t nearest = 0;
  for (int32_t v = 0; v < vertices; ++v) {
    auto dist = [&](int32_t i) { return std::abs(rest[2 * i] - 0.5f) + std::abs(rest[2 * i + 1] - 0.5f); };
    if (dist(v) < dist(nearest)) nearest = v;
  }
  for (int32_t l = 0; l < 12; ++l) {
    const float dx = table[(int64_t{nearest} * 12 + l) * 2];
    if (l == 3) {
      EXPECT_GT(dx, 0.02f);
    } else {
      EXPECT_EQ(dx, 0.0f) << l;
    }
  }
}

}  // namespace
