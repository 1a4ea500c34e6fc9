// Shared set-ups of the face benchmarks: a face written by the tests'
// model writer and prepared over a port that hands out vertex memory and
// draws nothing; the larger bench face plan; and the null graphics device
// with the face drawing port over it.
#pragma once

#include <cstdint>
#include <vector>

#include "face2d/anim2d_port.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "platform/gfx/null_device.h"
#include "support/face_model_writer.h"
#include "system/memory/memory.h"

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

// The sample face with a 48 x 48 base mesh (every vertex listed, and
// lookups that start a cell search next to its cell, as a model's do) and
// plain eyes of 24 outline points (12 x 8 eye grids).
inline qv::test::FaceModelPlan LargeFacePlan() {
  constexpr int kCells = 48;
  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  qv::test::FaceMeshPlan& base = plan.meshes[0];
  base = qv::test::GridMeshPlan(kCells, kCells);
  for (size_t i = 0; i < base.vertices.size(); ++i) base.ids.push_back(static_cast<uint16_t>(i));
  for (int k = 0; k <= 100; ++k) {
    base.column_lookup[k] = static_cast<uint8_t>(k * kCells / 100 > 0 ? k * kCells / 100 - 1 : 0);
    base.row_lookup[k] =
        static_cast<uint8_t>((100 - k) * kCells / 100 > 0 ? (100 - k) * kCells / 100 - 1 : 0);
  }
  plan.eye_layout = 0;
  for (int e = 0; e < 2; ++e) {
    qv::test::FaceEyeOutlinePlan& eye = plan.eyes[e];
    eye.count = 24;
    const float cx = e == 0 ? 0.6f : 0.4f;
    for (int j = 0; j < 12; ++j) {
      const float x = cx - 0.05f + 0.1f * static_cast<float>(j) / 11.0f;
      eye.points[j] = {x, 0.56f};
      eye.points[12 + j] = {x, 0.50f};
    }
  }
  return plan;
}

// The null graphics device of a 960 x 544 screen with the memory arena,
// the face drawing port over it and a 4 x 4 texture, for as long as the
// object lives. error() names what did not start (nothing after it was
// made), or is null.
class NullDeviceBench {
 public:
  NullDeviceBench() {
    if (!InitMemoryArena()) {
      error_ = "no arena";
      return;
    }
    arena_ = true;
    SetGfxAdapter(&adapter_);
    SetScreenSize(960, 544);
    SetDefaultShaderParams();
    if (SystemInit() != 0) {
      error_ = "no device";
      return;
    }
    system_ = true;
    port_ = Anim2DMakeDrawPort(960, GetDevice());
    GetDevice()->CreateTexture(4, 4, 1, 0, qv::gfx::PixelFormat::kA8R8G8B8, qv::gfx::MemoryPool::kManaged,
                               &texture_);
    image_ = FaceImage{texture_};
  }
  ~NullDeviceBench() {
    if (system_) {
      Anim2DSetTexture(&port_, nullptr);
      Anim2DReleaseDeviceObjects();
      if (texture_ != nullptr) texture_->Release();
      SystemTerm();
    }
    if (arena_) {
      SetGfxAdapter(nullptr);
      FreeMemoryArena();
    }
  }
  NullDeviceBench(const NullDeviceBench&) = delete;
  NullDeviceBench& operator=(const NullDeviceBench&) = delete;

  const char* error() const { return error_; }
  Anim2DDrawPort* port() { return &port_; }
  FaceImage* image() { return &image_; }

 private:
  qv::gfx::NullAdapter adapter_;
  const char* error_ = nullptr;
  bool arena_ = false, system_ = false;
  Anim2DDrawPort port_{};
  qv::gfx::Texture* texture_ = nullptr;
  FaceImage image_{};
};

}  // namespace qv::bench
