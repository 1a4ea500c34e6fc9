#pragma once
// Plain file access over descriptors. Every call that touches the disk goes
// through one table of operations, so tests can make a write fail half-way,
// a flush report an error or a rename never happen.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::platform {

// The system calls the file layer makes. Each behaves like its POSIX
// namesake: -1 with errno set on failure.
struct FileOps {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buffer, size_t length, off_t offset);
  ssize_t (*pwrite)(int fd, const void* data, size_t length, off_t offset);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  // Creates a new file from a name ending in "XXXXXX", which it fills in.
  int (*mkostemp)(char* path_template, int flags);
  // Not a single system call: opens the folder, fsyncs it and closes it.
  int (*syncfolder)(const char* path);
};

// The operating system's own calls.
const FileOps& SystemFileOps();
// The table in use; SetFileOps(nullptr) goes back to the system's. The
// table must outlive its use; it may be changed while no file call runs.
const FileOps& CurrentFileOps();
void SetFileOps(const FileOps* ops);

enum class FileMode {
  kRead,   // existing file, read only
  kWrite,  // created or emptied, write only
};
// A descriptor, or -1. Only a regular file (after symbolic links) is
// opened: a pipe, a device or a folder is refused at once, never waited on.
int OpenFile(const char* path, FileMode mode);
// 0, or -1 when the close reported an error (the descriptor is gone either
// way).
int CloseFile(int fd);
// Reads until length bytes are in or the file ends. The count read, or -1
// on an error before anything was read.
int64_t ReadFileAt(int fd, void* buffer, int64_t length, int64_t offset);
// Writes all length bytes. The count written (less than length only after an
// error), or -1 on an error before anything was written.
int64_t WriteFileAt(int fd, const void* data, int64_t length, int64_t offset);
// Flushes the file's data to the disk; 0 or -1.
int SyncFile(int fd);
// The file's length, or -1.
int64_t FileLength(int fd);
// Replaces `to` by `from` in one step; 0 or -1.
int RenameFile(const char* from, const char* to);
// 0, or -1 when there was nothing to remove or it could not be removed.
int RemoveFile(const char* path);
// Opens a new, empty file of its own for writing in the folder of `path`,
// named after it ("<path>.tmp.XXXXXX"), so that writers of the same file
// never share one. Its descriptor, with its name in *created; or -1.
int CreateFileBeside(const char* path, std::string* created);
// Flushes the folder's entries (names made, renamed or removed in it) to the
// disk; 0 or -1. A file system that cannot flush folders counts as done.
int SyncFolder(const char* folder);
// Puts the bytes in place of the file at `path` in one step: they go to a
// file of their own beside it, are flushed, renamed over it, and the folder
// is flushed so that the new name survives a power loss. 0 once all of that
// is done. -1 otherwise, with no file of the write left behind; the file at
// `path` is as it was, except when only the last flush of the folder
// failed, when it may hold the new bytes without their being safe yet.
// Writers of the same path at once each end with a whole file: the last to
// rename wins. A path that names something other than a regular file (a
// device, a pipe, a folder) is refused.
int ReplaceFileContents(const char* path, const void* data, int64_t length);
// True when `name` is one CreateFileBeside makes for a file named
// `file_name` in the same folder: "<file_name>.tmp." and six letters or
// digits.
bool IsTemporaryNameOf(const char* name, const char* file_name);
// Removes the files of CreateFileBeside for `path` that a write cut short
// left in its folder, when last changed before `older_than` (seconds since
// the epoch): a newer one may be another process's write under way. Only
// regular files of that pattern go; every other name stays. The count
// removed.
int RemoveLeftoversBeside(const char* path, int64_t older_than);
// True when the path names something other than a regular file (after
// symbolic links): a folder, a pipe, a device.
bool IsOtherThanFile(const char* path);
// True when the path names an existing entry of any kind.
bool PathExists(const char* path);
// Creates every missing folder of the path (which names a folder); true when
// it exists afterwards.
bool MakeFolders(const char* path);

}  // namespace qv::platform
