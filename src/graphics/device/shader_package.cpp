#include "graphics/device/shader_package.h"

#include <cstdio>
#include <string>

#include "graphics/renderer.h"
#include "platform/core/user_paths.h"
#include "system/app_paths.h"
#include "system/file_io.h"
#include "system/memory.h"

namespace {

MemAllocInfo g_package;

}  // namespace

bool LoadInitShaderCat() {
  if (g_package.position >= 0) FreeShaderPackage();
  // The program's own package comes first: the one in a game's data folder
  // holds programs for another graphics interface.
  std::string path = qv::platform::ProgramDataPath(kShaderPackageName);
  int slot = path.empty() ? -1 : CFileIO::OpenRead(path.c_str());
  if (slot < 0) {
    path = GetDataFilePath(kShaderPackageName);
    slot = CFileIO::OpenRead(path.c_str());
  }
  if (slot < 0) {
    std::fprintf(stderr,
                 "quorvale: cannot open the shader package %s; nothing will be drawn with shaders. "
                 "Build the program (it writes data/shader/initLoad.cat beside its folder).\n",
                 path.c_str());
    return false;
  }
  const int32_t size = CFileIO::GetSize(slot);
  bool ok = size > 0 && CMemory::MemAlloc(&g_package, size, kMemKindGeneral, 16, 1, "LoadInitShaderCat") &&
            CFileIO::ReadWhole(slot, g_package.block) >= 0;
  CFileIO::Close(slot);
  if (!ok) {
    std::fprintf(stderr, "quorvale: cannot read the shader package %s; nothing will be drawn with shaders.\n",
                 path.c_str());
    if (g_package.position >= 0) CMemory::MemFree(&g_package);
    return false;
  }
  SetShaderPackage(static_cast<const uint8_t*>(g_package.block), static_cast<size_t>(size));
  ReloadShaders();
  return true;
}

void FreeShaderPackage() {
  SetShaderPackage(nullptr, 0);
  if (g_package.position >= 0) CMemory::MemFree(&g_package);
}
