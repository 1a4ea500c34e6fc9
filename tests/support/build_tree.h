#pragma once
// Files the build makes (the shader package, the program, the data-folder
// writer), found from the running test binary's own place in the build tree.
// The paths are not compiled in, so that a fresh clone compiles the tests
// to the same objects and a compile cache shared between clones hits.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace qv::test {

// The build folder holding the running binary: the nearest folder above it
// with a CMakeCache.txt. Empty when the binary lives outside a build tree.
inline const std::filesystem::path& BuildTreeRoot() {
  static const std::filesystem::path root = [] {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    while (!ec && !dir.empty()) {
      if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return dir;
      if (dir == dir.root_path()) break;
      dir = dir.parent_path();
    }
    return std::filesystem::path();
  }();
  return root;
}

// The absolute path of a file given relative to the build folder. The
// pointer stays valid for the whole run.
inline const char* BuildTreeFile(const char* relative) {
  static std::mutex lock;
  static std::map<std::string, std::string> paths;
  const std::lock_guard<std::mutex> hold(lock);
  auto [it, added] = paths.try_emplace(relative);
  if (added) it->second = (BuildTreeRoot() / relative).string();
  return it->second.c_str();
}

}  // namespace qv::test

// What the test targets name with QV_SHADER_PACKAGE, QV_BINARY and
// QV_MAKE_TEST_DATA (their CMakeLists define the macros as these).
#define QV_BUILD_SHADER_PACKAGE ::qv::test::BuildTreeFile("data/shader/initLoad.cat")
#define QV_BUILD_PROGRAM ::qv::test::BuildTreeFile("src/quorvale")
#define QV_BUILD_MAKE_TEST_DATA ::qv::test::BuildTreeFile("tests/support/make_test_data")
