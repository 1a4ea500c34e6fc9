#pragma once
// Faults for the file layer's seam: writes that stop half-way, flushes,
// renames and removals that fail, new files that cannot be made, folders that cannot be
// flushed, a process that dies before its rename, reads that fail or wait
// at a gate. Install one FileFaults at a time; the system's calls
// come back when it goes.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/core/file_system.h"

namespace qv::test {

struct FileFaultPlan {
  int64_t writeLimit = -1;  // >= 0: a file holds at most this many bytes
  int writeErrno = ENOSPC;
  int fsyncErrno = 0;   // non-zero: fsync fails with it
  int renameErrno = 0;  // non-zero: rename fails with it
  // With renameErrno: only a rename to a name that holds this fails.
  const char* renameFailsInto = nullptr;
  int unlinkErrno = 0;        // non-zero: removing a file fails with it
  int createErrno = 0;        // non-zero: making a new file of its own fails with it
  int folderSyncErrno = 0;    // non-zero: flushing a folder fails with it
  int exitBeforeRename = -1;  // >= 0: the process ends with this code instead
  int preadErrno = 0;         // non-zero: every read fails with it
  bool gateReads = false;     // reads wait until OpenGate
};

class FileFaults {
 public:
  explicit FileFaults(const FileFaultPlan& plan) {
    State().plan = plan;
    State().gateOpen = !plan.gateReads;
    State().readsWaiting = 0;
    State().closedWhileReading = false;
    State().readsDone = 0;
    static const qv::platform::FileOps ops = {
        qv::platform::SystemFileOps().open,
        &Close,
        &Pread,
        &Pwrite,
        &Fsync,
        &Rename,
        &Unlink,
        &Mkostemp,
        &SyncFolder,
    };
    qv::platform::SetFileOps(&ops);
  }
  ~FileFaults() {
    OpenGate();
    qv::platform::SetFileOps(nullptr);
  }
  FileFaults(const FileFaults&) = delete;
  FileFaults& operator=(const FileFaults&) = delete;

  static void OpenGate() {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().gateOpen = true;
    State().cond.notify_all();
  }
  // Reads that have reached the gate (and may be waiting there).
  static int ReadsWaiting() { return State().readsWaiting.load(); }
  // Reads that have returned.
  static int ReadsDone() { return State().readsDone.load(); }
  // Whether a descriptor was closed while a read was still under way.
  static bool ClosedWhileReading() { return State().closedWhileReading.load(); }

 private:
  struct Shared {
    FileFaultPlan plan;
    std::mutex mutex;
    std::condition_variable cond;
    bool gateOpen = true;
    std::atomic<int> readsWaiting{0};
    std::atomic<int> readsDone{0};
    std::atomic<bool> closedWhileReading{false};
  };
  static Shared& State() {
    static Shared shared;
    return shared;
  }

  static ssize_t Pread(int fd, void* buffer, size_t length, off_t offset) {
    Shared& s = State();
    ++s.readsWaiting;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.cond.wait(lock, [&] { return s.gateOpen; });
    }
    ssize_t r;
    if (s.plan.preadErrno != 0) {
      errno = s.plan.preadErrno;
      r = -1;
    } else {
      r = qv::platform::SystemFileOps().pread(fd, buffer, length, offset);
    }
    ++s.readsDone;
    return r;
  }
  static ssize_t Pwrite(int fd, const void* data, size_t length, off_t offset) {
    const FileFaultPlan& p = State().plan;
    if (p.writeLimit >= 0) {
      // The disk fills up once the file holds writeLimit bytes.
      if (offset >= p.writeLimit) {
        errno = p.writeErrno;
        return -1;
      }
      const size_t room = static_cast<size_t>(p.writeLimit - offset);
      if (length > room) length = room;
    }
    return qv::platform::SystemFileOps().pwrite(fd, data, length, offset);
  }
  static int Fsync(int fd) {
    if (State().plan.fsyncErrno != 0) {
      errno = State().plan.fsyncErrno;
      return -1;
    }
    return qv::platform::SystemFileOps().fsync(fd);
  }
  static int Rename(const char* from, const char* to) {
    const FileFaultPlan& p = State().plan;
    if (p.exitBeforeRename >= 0) _exit(p.exitBeforeRename);
    if (p.renameErrno != 0 &&
        (p.renameFailsInto == nullptr || std::strstr(to, p.renameFailsInto) != nullptr)) {
      errno = p.renameErrno;
      return -1;
    }
    return qv::platform::SystemFileOps().rename(from, to);
  }
  static int Unlink(const char* path) {
    if (State().plan.unlinkErrno != 0) {
      errno = State().plan.unlinkErrno;
      return -1;
    }
    return qv::platform::SystemFileOps().unlink(path);
  }
  static int Mkostemp(char* path_template, int flags) {
    if (State().plan.createErrno != 0) {
      errno = State().plan.createErrno;
      return -1;
    }
    return qv::platform::SystemFileOps().mkostemp(path_template, flags);
  }
  static int SyncFolder(const char* path) {
    if (State().plan.folderSyncErrno != 0) {
      errno = State().plan.folderSyncErrno;
      return -1;
    }
    return qv::platform::SystemFileOps().syncfolder(path);
  }
  static int Close(int fd) {
    if (State().readsWaiting.load() > State().readsDone.load()) State().closedWhileReading = true;
    return qv::platform::SystemFileOps().close(fd);
  }
};

}  // namespace qv::test
