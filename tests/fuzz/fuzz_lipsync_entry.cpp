// Lip-sync entries over arbitrary bytes: the entry checked against its size
// and read into an envelope, the line started on a prepared sample face and
// the mouth updated a few dozen times through lead-in, speech and lead-out.
// Every sample the envelope points at must lie inside the entry.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "face2d/anim2d.h"
#include "face2d/runtime/face_create.h"
#include "face2d/runtime/face_idle.h"
#include "face2d/runtime/face_mouth.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_setup.h"
#include "face2d/runtime/face_system.h"
#include "support/face_model_writer.h"

namespace {

// Meshes of plain tokens that own their vertices' memory (stride 24).
void RegisterPort() {
  FacePortOps ops{};
  ops.create_grid = [](Anim2DDrawPort*, int32_t columns, int32_t rows, bool) {
    return reinterpret_cast<Anim2DMesh*>(
        new std::vector<uint8_t>(static_cast<size_t>(columns + 1) * (rows + 1) * 24));
  };
  ops.create_mesh = [](Anim2DDrawPort*, int32_t, int32_t, int32_t vertices, int32_t, bool) {
    return reinterpret_cast<Anim2DMesh*>(
        new std::vector<uint8_t>(static_cast<size_t>(vertices > 0 ? vertices : 0) * 24));
  };
  ops.free_mesh = [](Anim2DDrawPort*, Anim2DMesh* mesh) {
    delete reinterpret_cast<std::vector<uint8_t>*>(mesh);
  };
  ops.get_vertices = [](Anim2DDrawPort*, Anim2DMesh* mesh, int32_t* stride) -> void* {
    *stride = 24;
    auto* memory = reinterpret_cast<std::vector<uint8_t>*>(mesh);
    return memory->empty() ? nullptr : memory->data();
  };
  FaceSetPort(&ops);
}

FaceContext* SampleFace() {
  static FaceContext* face = [] {
    RegisterPort();
    FaceGridSettings grid;
    grid.lid_samples = 0;
    FaceInitSystem(nullptr, &grid);
    const auto model = qv::test::BuildFaceModel(qv::test::SampleFacePlan());
    FaceContext* made = FaceCreate(model.data(), model.size());
    if (made == nullptr || FacePrepare(made) != 1) std::abort();
    FaceSetMouthLayers(made, 5, 6, 7);
    return made;
  }();
  return face;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  FaceContext* face = SampleFace();
  // An exact-size copy, so a read past the entry is seen.
  std::vector<uint8_t> entry(data, data + size);
  const uint8_t* bytes = entry.empty() ? nullptr : entry.data();
  const auto length = static_cast<int32_t>(size);
  FaceEnvelope envelope{};
  if (Anim2DPrepareLipSync(&envelope, bytes, length) == 1) {
    if (envelope.samples < bytes || envelope.samples + envelope.count > bytes + size) std::abort();
  }
  static uint32_t now = 1;
  Anim2DFaceStartLipSync(face, &envelope, bytes, length, 100, 300);
  for (int i = 0; i < 40; ++i) {
    now += 1 + (i * 37) % 97;
    FaceUpdateIdleMotion(face, now);
  }
  FaceStopLipSync(face);
  FaceUpdateIdleMotion(face, ++now);
  return 0;
}
