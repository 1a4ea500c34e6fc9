#pragma once
// A fixture for preparation tests: the shared grid, counting memory hooks,
// the recording port, and faces created from the writer's models.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "face2d/runtime/counting_hooks.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/fake_port.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_create.h"
#include "support/face_model_writer.h"

namespace qv::test {

// An eye outline of n points: the upper lid at y 0.56, the lower at 0.50,
// both from x cx - 0.05 to cx + 0.05.
inline FaceEyeOutlinePlan LidOutline(float cx, int32_t n) {
  FaceEyeOutlinePlan eye;
  eye.count = n;
  const int32_t c = n / 2;
  for (int32_t j = 0; j < c; ++j) {
    const float x = c > 1 ? cx - 0.05f + 0.1f * static_cast<float>(j) / static_cast<float>(c - 1) : cx;
    eye.points[j] = {x, 0.56f};
    eye.points[c + j] = {x, 0.50f};
  }
  return eye;
}

// A part entry whose texture rectangle is `tex` (rectangle B, so the
// reader keeps it as written) over the model rectangle `model`.
inline FacePartPlan TexPart(uint16_t id, std::array<float, 4> tex,
                            std::array<float, 4> model = {0, 0, 1, 1}) {
  FacePartPlan part;
  part.id = id;
  part.tex_b = tex;
  part.model_rect = model;
  return part;
}

inline FaceParamPlan KeyParam(int32_t key, int32_t flag_a = 0, int32_t flag_b = 0) {
  FaceParamPlan p;
  p.key = key;
  p.flag_a = flag_a;
  p.flag_b = flag_b;
  p.width = p.height = 1.0f;
  return p;
}

// The sample face with full-size outlines of `points` points per eye and
// the plain eye layout.
inline FaceModelPlan EyeFacePlan(int32_t points = 16) {
  FaceModelPlan plan = SampleFacePlan();
  plan.eye_layout = 0;
  plan.eyes[0] = LidOutline(0.6f, points);
  plan.eyes[1] = LidOutline(0.4f, points);
  return plan;
}

// The plan with every vertex of every mesh in the mesh's vertex-id list
// (the vertices the deformation and drawing visit).
inline FaceModelPlan WithVertexIds(FaceModelPlan plan) {
  for (FaceMeshPlan& mesh : plan.meshes) {
    mesh.ids.clear();
    for (size_t i = 0; i < mesh.vertices.size(); ++i) mesh.ids.push_back(static_cast<uint16_t>(i));
  }
  return plan;
}

class PreparedFaceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FaceInitSystem(nullptr, nullptr), 1); }
  void TearDown() override {
    for (FaceContext* face : faces_) FaceDestroy(face);
    FaceShutdownSystem();
  }

  // A created face (destroyed at the end of the test unless Release()d).
  FaceContext* Create(FaceModelPlan plan) {
    int32_t keys = 0;
    for (const FaceParamPlan& p : plan.params) keys = std::max(keys, p.key + 1);
    std::erase_if(plan.parts,
                  [&](const FacePartPlan& part) { return part.id < 161 && part.id >= keys + 31; });
    bytes_ = BuildFaceModel(plan);
    FaceContext* face = FaceCreate(bytes_.data(), bytes_.size());
    EXPECT_NE(face, nullptr) << FaceGetLastError();
    if (face != nullptr) faces_.push_back(face);
    return face;
  }
  // Created and prepared with `flags`, the parts `lit` in state 1 (their
  // own texture rectangle); null when either fails.
  FaceContext* Prepare(const FaceModelPlan& plan, uint32_t flags, std::initializer_list<int32_t> lit = {}) {
    FaceContext* face = Create(plan);
    if (face == nullptr) return nullptr;
    for (int32_t id : lit) face->part_states[id] = 1;
    const int result = FaceBuildMeshes(face, flags);
    EXPECT_EQ(result, 1) << FaceGetLastError();
    return result == 1 ? face : nullptr;
  }
  void Release(FaceContext* face) {
    std::erase(faces_, face);
    FaceDestroy(face);
  }

  CountingHooks hooks;
  FakePort port;

 private:
  std::vector<uint8_t> bytes_;
  std::vector<FaceContext*> faces_;
};

}  // namespace qv::test
