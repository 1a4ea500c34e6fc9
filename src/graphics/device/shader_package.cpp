#include "graphics/device/shader_package.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "graphics/renderer.h"
#include "platform/core/user_paths.h"
#include "system/files/app_paths.h"
#include "system/files/file_io.h"
#include "system/memory/memory.h"

namespace {

MemAllocInfo g_package;

}  // namespace

namespace {

// "shader package PATH is missing" and the like, for *why or stderr.
bool Refuse(std::string* why, const std::string& reason) {
  if (why != nullptr) {
    *why = reason;
  } else {
    std::fprintf(stderr, "quorvale: the %s; nothing will be drawn with shaders\n", reason.c_str());
  }
  return false;
}

}  // namespace

bool LoadInitShaderCat(std::string* why) {
  if (g_package.position >= 0) FreeShaderPackage();
  // The program's own package comes first: the one in a game's data folder
  // holds programs for another graphics interface.
  const std::string own = qv::platform::ProgramDataPath(kShaderPackageName);
  std::string path = own;
  int slot = path.empty() ? -1 : CFileIO::OpenRead(path.c_str());
  if (slot < 0) {
    path = GetDataFilePath(kShaderPackageName);
    slot = CFileIO::OpenRead(path.c_str());
  }
  if (slot < 0) {
    // The data folder's is only a stand-in: the one to name is the
    // program's, which the build writes.
    const std::string named = own.empty() ? path : std::filesystem::path(own).lexically_normal().string();
    return Refuse(why, "shader package " + named + " is missing");
  }
  const int32_t size = CFileIO::GetSize(slot);
  bool ok = size > 0 && CMemory::MemAlloc(&g_package, size, kMemKindGeneral, 16, 1, "LoadInitShaderCat") &&
            CFileIO::ReadWhole(slot, g_package.block) >= 0;
  CFileIO::Close(slot);
  if (!ok) {
    if (g_package.position >= 0) CMemory::MemFree(&g_package);
    return Refuse(why, "shader package " + path + " cannot be read");
  }
  SetShaderPackage(static_cast<const uint8_t*>(g_package.block), static_cast<size_t>(size));
  ReloadShaders();
  return true;
}

void FreeShaderPackage() {
  SetShaderPackage(nullptr, 0);
  if (g_package.position >= 0) CMemory::MemFree(&g_package);
}
