// The shader package reader over arbitrary file contents: the game's shader
// control answers from the package, the bank is built from those answers on
// the null device, and every program the variant table binds must be one
// the bank created, every program text must lie inside the package.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/shader/game_shader.h"
#include "graphics/shader/shader_bank.h"
#include "null_device_rig.h"
#include "platform/gfx/null_device.h"
#include "system/memory/memory.h"

namespace {

using Rig = NullDeviceRig;

void Inside(const void* p, size_t n, const uint8_t* data, size_t size) {
  const auto* q = static_cast<const uint8_t*>(p);
  if (q < data || n > size || q + n > data + size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Rig rig;
  // A copy of exactly the file's size, so any read past it is caught.
  const std::vector<uint8_t> file(bytes, bytes + size);
  const uint8_t* data = file.data();
  CGameShaderInCtrl& control = GetGameShaderControl();
  SetShaderPackage(data, size);
  const int nv = control.GetVertexShaderCount();
  const int np = control.GetPixelShaderCount();
  for (int i = -1; i <= nv; ++i) {
    size_t bytes = 0;
    if (const void* code = control.GetVertexShaderCode(i, &bytes)) Inside(code, bytes, data, size);
  }
  for (int i = -1; i <= np; ++i) {
    size_t bytes = 0;
    if (const void* code = control.GetPixelShaderCode(i, &bytes)) Inside(code, bytes, data, size);
    control.GetPixelShaderFlags(i);
  }

  ReloadShaders();
  std::set<const void*> vertex, pixel;
  for (int i = 0; i < CDynamicShaderBankBase::GetVertexShaderCount(); ++i) {
    vertex.insert(CDynamicShaderBankBase::GetVertexShader(i));
  }
  for (int i = 0; i < CDynamicShaderBankBase::GetPixelShaderCount(); ++i) {
    pixel.insert(CDynamicShaderBankBase::GetPixelShader(i));
  }
  for (int i = 0; i < CDynamicShaderBankBase::GetVariantCount(); ++i) {
    for (const auto& pass : CDynamicShaderBankBase::GetVariant(i)->pass) {
      if (pass.vertex == nullptr && pass.pixel == nullptr) continue;
      if (!vertex.count(pass.vertex) || !pixel.count(pass.pixel)) __builtin_trap();
    }
  }
  for (int id = -1; id <= kGameShaderCount; ++id) {
    if (const ShaderDesc* d = control.GetShaderDesc(id)) FindShaderIdByKey(d->key);
    const VertexElementDesc position{0, 0, kVertexFloat, 3, kUsagePosition, 0};
    FindShaderVariant(id, &position, 1, 1);
  }
  CDynamicShaderBankBase::ReleaseShaders();
  SetShaderPackage(nullptr, 0);
  return 0;
}
