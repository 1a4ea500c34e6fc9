/*
 * Finds the folders the program writes to and reads its own data from. The environment is asked
 * anew on each call and nothing is cached. Paths for user files are built by UserDataPath, which
 * checks the relative part before joining it; the writability check goes through the same folder
 * lookup and leaves no probe file name behind on purpose.
 */
#include "platform/core/user_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/file_system.h"

namespace qv::platform {

namespace {

// HOME wins when it is absolute; otherwise the password database is asked for the real user's
// folder. Empty when neither gives an absolute path.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 for no fixed limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::string UserDataFolder() {
  // A relative XDG_DATA_HOME is to be ignored, like an empty one.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return {};
    base = home + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/quorvale";
}

bool CheckUserDataFolderWritable(std::string* problem) {
  const std::string folder = UserDataFolder();
  if (folder.empty()) {
    *problem = "neither XDG_DATA_HOME nor a home folder is known";
    return false;
  }
  if (!MakeFolders(folder.c_str())) {
    *problem = "the folder " + folder + " cannot be made";
    return false;
  }
  // A file of one byte, flushed: creating a name alone succeeds on a full
  // disk.
  std::string probe;
  const int fd = CreateFileBeside((folder + "/.write-test").c_str(), &probe);
  if (fd < 0) {
    *problem = "no file can be made in " + folder + " (" + std::strerror(errno) + ")";
    return false;
  }
  const char byte = 0;
  bool ok = WriteFileAt(fd, &byte, 1, 0) == 1 && SyncFile(fd) == 0;
  // Kept now, because closing and removing the file below may change errno.
  int error = ok ? 0 : errno;
  if (CloseFile(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  RemoveFile(probe.c_str());
  if (!ok) *problem = "no file can be written in " + folder + " (" + std::strerror(error) + ")";
  return ok;
}

bool IsConfinedPath(const char* relative) {
  if (relative == nullptr || relative[0] == '\0' || relative[0] == '/') return false;
  const char* part = relative;
  for (;;) {
    const char* end = std::strchr(part, '/');
    size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
    // Compares whole parts: "a/../b" is refused, while "a/..b" passes.
    if (length == 2 && part[0] == '.' && part[1] == '.') return false;
    if (end == nullptr) return true;
    part = end + 1;
  }
}

bool UserDataPath(const char* relative, bool create_folders, std::string* out) {
  if (!IsConfinedPath(relative)) return false;
  std::string folder = UserDataFolder();
  if (folder.empty()) return false;
  std::string path = folder + "/" + relative;
  if (create_folders) {
    size_t slash = path.rfind('/');
    // Cuts off the file name: for "savedata/x.dat" the folders are made up to "savedata".
    if (!MakeFolders(path.substr(0, slash).c_str())) return false;
  }
  if (out != nullptr) *out = std::move(path);
  return true;
}

std::string ProgramDataPath(const char* relative) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  // readlink writes no terminator; the byte held back from its size leaves room for this one.
  exe[n] = '\0';
  std::string folder(exe);
  const size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return {};
  folder.resize(slash);
  return folder + "/../data/" + relative;
}

}  // namespace qv::platform
