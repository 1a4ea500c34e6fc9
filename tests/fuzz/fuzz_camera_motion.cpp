// Camera-motion blocks over arbitrary bytes: a refused block is left as it
// was; a bound one is evaluated at times inside and outside its range into
// a buffer of three matrices with a caller's table of two tracks and with
// its own, and unbinding gives the lens offset back.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/model/rcm.h"
#include "system/memory/memory.h"

namespace {

void Exercise(CRcm* rcm) {
  Matrix44 m[3];
  rcm->SetMatrixBuffer(m, 3);
  const float frames = static_cast<float>(rcm->GetFrameCount());
  const float times[] = {0.0f, 1.0f, 2.5f, frames * 0.5f + 0.25f, frames - 1.0f, frames + 3.0f, -2.0f};
  for (const bool loop : {false, true}) {
    rcm->SetLoop(loop);
    for (const float t : times) {
      rcm->SetTime(t);
      rcm->Evaluate();
      rcm->Evaluate();
    }
  }
  Matrix44 view;
  Float4 v;
  rcm->GetViewMatrix(&view);
  rcm->GetProjectionMatrix(&view);
  rcm->GetUp(&v);
  rcm->SampleChannel(&v, 1, 1, 3, 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = InitMemoryArena();
  if (!ready || size > 0x10000) return 0;
  std::vector<uint8_t> block(data, data + size);
  const uint16_t lens = size >= 12 ? static_cast<uint16_t>(data[10] | (data[11] << 8)) : 0;
  {
    CRcm rcm;
    if (!rcm.Bind(block.data(), block.size(), nullptr, 0)) {
      if (rcm.IsLoaded() || (size != 0 && std::memcmp(block.data(), data, size) != 0)) __builtin_trap();
      return 0;
    }
    Exercise(&rcm);
    if (rcm.Unbind() != lens) __builtin_trap();
  }
  // A caller's table with room for two tracks. Cursor writes may have
  // changed a block whose records overlap, so the bind may now be refused.
  std::vector<CRcm::GroupRef> table(6);
  CRcm rcm;
  if (!rcm.Bind(block.data(), block.size(), table.data(), table.size() * sizeof(CRcm::GroupRef))) {
    return 0;
  }
  Exercise(&rcm);
  // Bound again while held: the cursors are reset, the table kept (or
  // refused, for the same reason as above, keeping the binding).
  if (rcm.Bind(block.data(), block.size(), nullptr, 0)) Exercise(&rcm);
  if (!rcm.IsLoaded()) __builtin_trap();
  rcm.Unbind();
  return 0;
}
