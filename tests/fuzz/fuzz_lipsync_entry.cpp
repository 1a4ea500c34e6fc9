// Lip-sync entries over arbitrary bytes: the entry checked against its size
// and read into an envelope, the line started on a prepared sample face and
// the mouth updated a few dozen times through lead-in, speech and lead-out.
// Every sample the envelope points at must lie inside the entry.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "face2d/anim2d.h"
#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/anim/face_mouth.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face_fuzz_port.h"
#include "support/face_model_writer.h"

namespace {

FaceContext* SampleFace() {
  static FaceContext* face = [] {
    face_fuzz::RegisterVertexMemoryPort();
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
