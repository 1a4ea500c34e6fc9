#include "system/files/file_io.h"

#include <cstring>

#include "platform/core/file_system.h"
#include "system/threads.h"

namespace fs = qv::platform;

namespace {

FileSlot g_slots[kFileSlotCount];
// Built before anything can open a file and recursive, so that an operation
// may call another while holding it.
CMutex g_file_lock;

class SlotLock {
 public:
  SlotLock() { g_file_lock.Lock(); }
  ~SlotLock() { g_file_lock.Unlock(); }
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;
};

FileSlot* UsedSlot(int slot) {
  if (slot < 0 || slot >= kFileSlotCount) return nullptr;
  FileSlot* s = &g_slots[slot];
  return s->state == kFileSlotFree ? nullptr : s;
}

void FreeSlot(FileSlot* s) { *s = FileSlot{}; }

// Waits for a ReadEx job that still owns the slot: its body reads through
// the slot's descriptor, which must stay open until it is done.
void WaitForReadJob(FileSlot* s) {
  if (s->state != kFileSlotReading || s->job < 0) return;
  JobPoll(s->job, nullptr, -1);
  s->job = -1;
}

void CloseFreeSlot(FileSlot* s) {
  WaitForReadJob(s);
  if (s->file >= 0) fs::CloseFile(s->file);
  FreeSlot(s);
}

int Open(const char* path, fs::FileMode mode) {
  if (path == nullptr) return -1;
  int index = -1;
  {
    SlotLock lock;
    for (int i = 0; i < kFileSlotCount; ++i) {
      if (g_slots[i].state == kFileSlotFree) {
        index = i;
        break;
      }
    }
    if (index < 0) return -1;
    // The slot is taken before the open, which runs without the lock: a
    // slow disk then holds up only this caller, not every file call.
    FileSlot* s = &g_slots[index];
    s->state = kFileSlotOpen;
    // The record keeps a shortened copy; the file opened is the one named.
    std::strncpy(s->path, path, kFileSlotPathSize - 1);
    s->path[kFileSlotPathSize - 1] = '\0';
  }
  int fd = fs::OpenFile(path, mode);
  int64_t length = fd >= 0 ? fs::FileLength(fd) : -1;
  SlotLock lock;
  FileSlot* s = &g_slots[index];
  if (length < 0 || length > INT32_MAX) {
    if (fd >= 0) fs::CloseFile(fd);
    FreeSlot(s);
    return -1;
  }
  s->file = fd;
  s->size = static_cast<int32_t>(length);
  s->position = 0;
  return index;
}

// Plain read at the slot's position (or at offset when >= 0).
int ReadInto(int slot, void* buffer, int32_t length, int32_t offset) {
  SlotLock lock;
  FileSlot* s = UsedSlot(slot);
  if (s == nullptr || s->file < 0 || s->state == kFileSlotReading) return -1;
  if (length < 0) return -1;
  if (offset >= 0) s->position = offset;
  s->requestLength = length;
  s->requestOffset = offset >= 0 ? offset : 0;
  s->requestBuffer = buffer;
  int64_t got = fs::ReadFileAt(s->file, buffer, length, s->position);
  if (got > 0) s->position += got;
  s->state = kFileSlotFinished;
  return got > 0 ? 0 : -1;
}

int32_t ReadExJob(void* argument) {
  // The slot belongs to this job while it is in the reading state; the
  // caller only reads its fields until the job is polled done.
  const FileSlot* s = static_cast<const FileSlot*>(argument);
  int64_t got = fs::ReadFileAt(s->file, s->requestBuffer, s->requestLength, s->position);
  return got == s->requestLength ? 0 : -1;
}

// One poll of a running ReadEx job.
int PollReadEx(FileSlot* s) {
  int32_t result = 0;
  int done = JobPoll(s->job, &result, 0);
  if (done == 0) return 0;
  s->job = -1;
  if (done == 1 && result == 0) {
    s->position += s->requestLength;
    s->state = kFileSlotFinished;
    return 1;
  }
  s->state = kFileSlotFailed;
  return -1;
}

}  // namespace

void CFileIO::Init() {
  for (FileSlot& s : g_slots) FreeSlot(&s);
}

void CFileIO::Term() {
  for (FileSlot& s : g_slots) {
    // The workers have stopped: a job still queued will never run, and one
    // that ran has finished.
    if (s.state == kFileSlotReading && s.job >= 0) JobPoll(s.job, nullptr, 0);
    if (s.file >= 0) fs::CloseFile(s.file);
    FreeSlot(&s);
  }
}

int CFileIO::OpenRead(const char* path) { return Open(path, fs::FileMode::kRead); }

int CFileIO::OpenWrite(const char* path) { return Open(path, fs::FileMode::kWrite); }

int32_t CFileIO::GetSize(int slot) {
  SlotLock lock;
  FileSlot* s = UsedSlot(slot);
  return s != nullptr ? s->size : -1;
}

int CFileIO::ReadWhole(int slot, void* buffer) {
  SlotLock lock;
  FileSlot* s = UsedSlot(slot);
  if (s == nullptr) return -1;
  return ReadInto(slot, buffer, s->size, -1);
}

int CFileIO::Read(int slot, void* buffer, int32_t length) { return ReadInto(slot, buffer, length, -1); }

int CFileIO::ReadAt(int slot, void* buffer, int32_t length, int32_t offset) {
  if (offset < 0) return -1;
  return ReadInto(slot, buffer, length, offset);
}

int CFileIO::Write(int slot, const void* data, int32_t length) {
  SlotLock lock;
  FileSlot* s = UsedSlot(slot);
  if (s == nullptr || s->file < 0 || s->state == kFileSlotReading || length < 0) return -1;
  s->requestLength = length;
  s->requestOffset = 0;
  s->requestBuffer = const_cast<void*>(data);
  int64_t put = fs::WriteFileAt(s->file, data, length, s->position);
  if (put > 0) s->position += put;
  s->state = kFileSlotFinished;
  return put == length ? 0 : -1;
}

int CFileIO::Sync(int slot) {
  SlotLock lock;
  FileSlot* s = UsedSlot(slot);
  if (s == nullptr || s->file < 0) return -1;
  return fs::SyncFile(s->file);
}

int CFileIO::Close(int slot) {
  SlotLock lock;
  FileSlot* s = UsedSlot(slot);
  if (s == nullptr) return -1;
  CloseFreeSlot(s);
  return 0;
}

int CFileIO::CloseSlot(int slot) { return Close(slot); }

int CFileIO::ReadEx(int slot, void* buffer) {
  SlotLock lock;
  FileSlot* s = UsedSlot(slot);
  if (s == nullptr) return -1;
  switch (s->state) {
    case kFileSlotOpen:
      if (s->file < 0) return 0;
      s->requestLength = s->size;
      s->requestBuffer = buffer;
      s->requestOffset = 0;
      s->state = kFileSlotReading;
      s->job = JobSubmit(1, &ReadExJob, s, "CFileIO::ReadEx");
      if (s->job < 0) {
        CloseFreeSlot(s);
        return -1;
      }
      return PollReadEx(s);
    case kFileSlotReading:
      return PollReadEx(s);
    case kFileSlotFailed:
      return -1;
    default:
      return 0;
  }
}

FileSlot CFileIO::SlotInfo(int slot) {
  SlotLock lock;
  if (slot < 0 || slot >= kFileSlotCount) return FileSlot{};
  return g_slots[slot];
}

bool FileExists(const char* path) { return fs::PathExists(path); }
