#include "platform/core/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace qv::platform {

namespace {

int SysOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

int SysMkostemp(char* path_template, int flags) { return ::mkostemp(path_template, flags); }

int SysSyncFolder(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  const int error = errno;
  ::close(fd);
  errno = error;
  return r;
}

const FileOps kSystemOps = {
    &SysOpen, &::close, &::pread, &::pwrite, &::fsync, &::rename, &::unlink, &SysMkostemp, &SysSyncFolder,
};

// Read from the job-pool workers as well as from the caller's thread.
std::atomic<const FileOps*> g_ops{&kSystemOps};

const FileOps& Ops() { return *g_ops.load(std::memory_order_acquire); }

}  // namespace

const FileOps& SystemFileOps() { return kSystemOps; }
const FileOps& CurrentFileOps() { return Ops(); }

void SetFileOps(const FileOps* ops) {
  g_ops.store(ops != nullptr ? ops : &kSystemOps, std::memory_order_release);
}

int OpenFile(const char* path, FileMode mode) {
  if (path == nullptr) return -1;
  // Without O_NONBLOCK the open of a pipe waits for a writer (or a reader)
  // for ever; with it, the pipe opens at once and is refused below, as a
  // folder or a device is. A regular file does not heed the flag.
  const int flags = (mode == FileMode::kRead ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC)) | O_NONBLOCK;
  int fd;
  do {
    fd = Ops().open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // The descriptor's own kind, after any symbolic links: nothing can swap
  // the entry between this check and the reads.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Ops().close(fd);
    return -1;
  }
  return fd;
}

int CloseFile(int fd) {
  if (fd < 0) return -1;
  // Retrying a close after EINTR could close a descriptor another thread has
  // just been given, so it is not retried.
  return Ops().close(fd) == 0 ? 0 : -1;
}

int64_t ReadFileAt(int fd, void* buffer, int64_t length, int64_t offset) {
  if (fd < 0 || length < 0 || offset < 0) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < length) {
    ssize_t n = Ops().pread(fd, out + done, static_cast<size_t>(length - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t WriteFileAt(int fd, const void* data, int64_t length, int64_t offset) {
  if (fd < 0 || length < 0 || offset < 0) return -1;
  const auto* in = static_cast<const uint8_t*>(data);
  int64_t done = 0;
  while (done < length) {
    ssize_t n = Ops().pwrite(fd, in + done, static_cast<size_t>(length - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;  // nothing more will go in
    done += n;
  }
  return done;
}

int SyncFile(int fd) {
  if (fd < 0) return -1;
  int r;
  do {
    r = Ops().fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : -1;
}

int64_t FileLength(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int RenameFile(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  return Ops().rename(from, to) == 0 ? 0 : -1;
}

int RemoveFile(const char* path) {
  if (path == nullptr) return -1;
  return Ops().unlink(path) == 0 ? 0 : -1;
}

int CreateFileBeside(const char* path, std::string* created) {
  if (path == nullptr || path[0] == '\0' || created == nullptr) return -1;
  int fd;
  std::string name;
  do {
    // A failed attempt leaves its guess in the template; each try starts anew.
    name = std::string(path) + ".tmp.XXXXXX";
    fd = Ops().mkostemp(name.data(), O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  *created = std::move(name);
  return fd;
}

int SyncFolder(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return -1;
  if (Ops().syncfolder(folder) == 0) return 0;
  // EINVAL: the file system keeps no folder state to flush.
  return errno == EINVAL ? 0 : -1;
}

int ReplaceFileContents(const char* path, const void* data, int64_t length) {
  if (path == nullptr || length < 0 || (data == nullptr && length > 0)) return -1;
  // The new file takes the old one's place by a rename, which would also
  // replace a device or a pipe named as the target (as root, /dev/full).
  struct stat st {};
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return -1;
  std::string temporary;
  const int fd = CreateFileBeside(path, &temporary);
  if (fd < 0) return -1;
  bool ok = WriteFileAt(fd, data, length, 0) == length && SyncFile(fd) == 0;
  ok = CloseFile(fd) == 0 && ok;
  if (!ok || RenameFile(temporary.c_str(), path) != 0) {
    RemoveFile(temporary.c_str());
    return -1;
  }
  // Until the folder is on the disk, a power loss can bring back the old
  // name's file even though the write was reported done.
  const std::string p(path);
  const size_t slash = p.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  return SyncFolder(folder.c_str());
}

bool IsTemporaryNameOf(const char* name, const char* file_name) {
  if (name == nullptr || file_name == nullptr || file_name[0] == '\0') return false;
  static constexpr char kInfix[] = ".tmp.";
  const size_t base = std::strlen(file_name);
  const size_t infix = sizeof kInfix - 1;
  if (std::strlen(name) != base + infix + 6 || std::strncmp(name, file_name, base) != 0 ||
      std::strncmp(name + base, kInfix, infix) != 0) {
    return false;
  }
  // mkostemp fills the six places from letters and digits.
  for (const char* c = name + base + infix; *c != '\0'; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

int RemoveLeftoversBeside(const char* path, int64_t older_than) {
  if (path == nullptr || path[0] == '\0') return 0;
  const std::string p(path);
  const size_t slash = p.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const std::string file_name = slash == std::string::npos ? p : p.substr(slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> leftovers;
  while (const dirent* e = readdir(dir)) {
    if (IsTemporaryNameOf(e->d_name, file_name.c_str())) leftovers.emplace_back(folder + "/" + e->d_name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& leftover : leftovers) {
    // A link or a folder of that name is not one of ours; a recent file
    // may belong to a write that is still under way in another process.
    struct stat st {};
    if (lstat(leftover.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= older_than) continue;
    if (Ops().unlink(leftover.c_str()) == 0) ++removed;
  }
  return removed;
}

bool IsOtherThanFile(const char* path) {
  struct stat st {};
  return path != nullptr && stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

bool PathExists(const char* path) {
  struct stat st {};
  return path != nullptr && stat(path, &st) == 0;
}

bool MakeFolders(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string p(path);
  struct stat st {};
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i < p.size() && p[i] != '/') continue;
    std::string part = p.substr(0, i);
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qv::platform
