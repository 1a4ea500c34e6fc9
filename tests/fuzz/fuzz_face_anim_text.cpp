// Keyframe texts over arbitrary bytes: the parser on an exact-size copy
// (so a read past the length is caught), a walk over every layer it
// returns, and the memory hooks balanced after the table is given back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_anim_text.h"
#include "face_fuzz_memory.h"

namespace {

using face_fuzz::Alloc;
using face_fuzz::Free;
using face_fuzz::g_live;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool ready = [] {
    FaceSetAllocator(&Alloc, &Free);
    return true;
  }();
  (void)ready;
  const int64_t before = g_live;
  const std::vector<char> text(bytes, bytes + size);
  FaceDeformLayer* layers = nullptr;
  int32_t count = -1;
  float frame[8];
  if (FaceParseAnimText(text.data(), text.size(), &layers, &count, frame) == 1) {
    if (layers == nullptr || count < 1) __builtin_trap();
    volatile float sum = frame[0] + frame[7];
    for (int32_t l = 0; l < count; ++l) {
      sum = sum + layers[l].weight + static_cast<float>(layers[l].ease_mode);
      for (const FaceControlPoint& p : layers[l].points) sum = sum + static_cast<float>(p.mask) + p.rotation;
    }
    FaceFree(layers);
  }
  FaceGetLastError();
  if (g_live != before) __builtin_trap();
  return 0;
}
