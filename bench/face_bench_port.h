// A face for the benchmarks: written by the tests' model writer and
// prepared over a port that hands out vertex memory and draws nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_create.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_setup.h"
#include "face2d/runtime/face_system.h"
#include "support/face_model_writer.h"

namespace qv::bench {

struct TokenMesh {
  std::vector<uint8_t> memory;
};

inline void RegisterTokenPort() {
  FacePortOps ops{};
  ops.create_grid = [](Anim2DDrawPort*, int32_t columns, int32_t rows, bool) {
    return reinterpret_cast<Anim2DMesh*>(
        new TokenMesh{std::vector<uint8_t>(size_t((columns + 1) * (rows + 1)) * 24)});
  };
  ops.create_mesh = [](Anim2DDrawPort*, int32_t, int32_t, int32_t vertices, int32_t, bool) {
    return reinterpret_cast<Anim2DMesh*>(new TokenMesh{std::vector<uint8_t>(size_t(vertices) * 24)});
  };
  ops.free_mesh = [](Anim2DDrawPort*, Anim2DMesh* mesh) { delete reinterpret_cast<TokenMesh*>(mesh); };
  ops.get_vertices = [](Anim2DDrawPort*, Anim2DMesh* mesh, int32_t* stride) -> void* {
    *stride = 24;
    return reinterpret_cast<TokenMesh*>(mesh)->memory.data();
  };
  FaceSetPort(&ops);
}

// The prepared face, or null (nothing kept) when it does not prepare.
inline FaceContext* StartBenchFace(const qv::test::FaceModelPlan& plan) {
  FaceInitSystem(nullptr, nullptr);
  RegisterTokenPort();
  const std::vector<uint8_t> bytes = qv::test::BuildFaceModel(plan);
  FaceContext* face = FaceCreate(bytes.data(), bytes.size());
  if (face != nullptr && FacePrepare(face) != 1) {
    FaceDestroy(face);
    face = nullptr;
  }
  return face;
}

inline void StopBenchFace(FaceContext* face) {
  if (face != nullptr) FaceDestroy(face);
  FaceSetPort(nullptr);
  FaceShutdownSystem();
}

}  // namespace qv::bench
