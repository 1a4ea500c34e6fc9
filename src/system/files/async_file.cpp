/*
 * Runs one data file through open, read and close without blocking the loader. Each call looks at
 * the state in the shared record, submits a job when one is due, and polls it without waiting. The
 * jobs do the disk work on the record, while the state and the job number are written only by the
 * loader's side. A failed step goes through CloseNow, so the record is back at closed and a new
 * open can start.
 */
#include "system/files/async_file.h"

#include <cstring>

#include "platform/core/file_system.h"
#include "system/threads.h"

namespace fs = qv::platform;

namespace {

// Jobs receive the address of this record, so it has to outlive them.
AsyncDataFile g_file;

// Everything but the state and the job back to the closed record. The
// close job runs this while the loader may read the state, so those two are
// not written at all.
void ResetRecord(AsyncDataFile* f) {
  f->handle = -1;
  f->size = 0;
  std::memset(f->path, 0, sizeof f->path);
  f->readOffset = 0;
  f->readSize = 0;
  f->readBuffer = nullptr;
}

// Closes the handle on the loader's thread (no job holds it any more) and
// returns the file to closed.
void CloseNow(AsyncDataFile* f) {
  // A handle below 0 means there is nothing to close, as after a failed open.
  if (f->handle >= 0) fs::CloseFile(f->handle);
  ResetRecord(f);
  f->state = kAsyncFileClosed;
  f->job = -1;
}

// 0 running, 1 the job returned 0, -1 it returned -1 or is unknown.
int PollJob(AsyncDataFile* f) {
  int32_t result = 0;
  int done = JobPoll(f->job, &result, 0);
  if (done == 0) return 0;
  // Once the job is reported finished or unknown its number is dropped, so it is not polled again.
  f->job = -1;
  return done == 1 && result == 0 ? 1 : -1;
}

bool StartJob(AsyncDataFile* f, ThreadFunction body, const char* name) {
  f->job = JobSubmit(1, body, f, name);
  return f->job >= 0;
}

}  // namespace

// Overwrites the whole record without closing a handle or waiting for a job, so it must not run
// while a file is in use.
void AsyncFileInit() { g_file = AsyncDataFile{}; }

const AsyncDataFile& GetAsyncDataFile() { return g_file; }

bool MakeDataPath(char* destination, int size, const char* path) {
  if (destination == nullptr || size <= 0 || path == nullptr) return false;
  const size_t length = std::strlen(path);
  // A path that fills the field would have no ending zero.
  if (length >= static_cast<size_t>(size)) return false;
  std::memcpy(destination, path, length + 1);
  return true;
}

int32_t AsyncFileOpenJob(void* record) {
  auto* f = static_cast<AsyncDataFile*>(record);
  // Refuses to open over a live handle, which would otherwise be lost without being closed.
  if (f->handle >= 0) return -1;
  int fd = fs::OpenFile(f->path, fs::FileMode::kRead);
  if (fd < 0) return -1;
  // Offsets and sizes are 32-bit: a longer file would be read as its length
  // modulo 4 GiB.
  const int64_t length = fs::FileLength(fd);
  if (length < 0 || length > int64_t{UINT32_MAX}) {
    fs::CloseFile(fd);
    return -1;
  }
  // The handle is stored only after the length check, so each failure above leaves the record
  // without one.
  f->handle = fd;
  f->size = static_cast<uint32_t>(length);
  return 0;
}

int32_t AsyncFileReadJob(void* record) {
  auto* f = static_cast<AsyncDataFile*>(record);
  if (f->handle < 0) return -1;
  int64_t got = fs::ReadFileAt(f->handle, f->readBuffer, f->readSize, f->readOffset);
  // A short read counts as a failure: 100 bytes got of 128 asked gives -1.
  return got == int64_t{f->readSize} ? 0 : -1;
}

int32_t AsyncFileCloseJob(void* record) {
  auto* f = static_cast<AsyncDataFile*>(record);
  if (f->handle < 0) return -1;
  fs::CloseFile(f->handle);
  // The state stays at closing here; AsyncFileClose sets it to closed after polling the job.
  ResetRecord(f);
  return 0;
}

int AsyncFileOpen(const AsyncFileRequest* request) {
  AsyncDataFile* f = &g_file;
  switch (f->state) {
    case kAsyncFileClosed:
      // The cases fall through, so one call can copy the path, submit the job and poll it, and may
      // even return 1 at once.
      f->state = kAsyncFileOpenRequested;
      [[fallthrough]];
    case kAsyncFileOpenRequested:
      std::memset(f->path, 0, sizeof f->path);
      // The path is copied into the record, so the request need not live longer than this call.
      if (request == nullptr || !MakeDataPath(f->path, kAsyncFilePathSize, request->path) ||
          !StartJob(f, &AsyncFileOpenJob, "FileOpen")) {
        CloseNow(f);
        return -1;
      }
      f->state = kAsyncFileOpening;
      [[fallthrough]];
    case kAsyncFileOpening:
      switch (PollJob(f)) {
        case 0:
          return 0;
        case 1:
          f->state = kAsyncFileOpened;
          return 1;
        default:
          CloseNow(f);
          return -1;
      }
    default:
      // The requested path is not compared with the open file's. To change files, close the
      // current one first.
      return 1;
  }
}

int AsyncFileRead(const AsyncFileRequest* request, void* buffer, uint32_t size, uint32_t offset) {
  AsyncDataFile* f = &g_file;
  switch (f->state) {
    case kAsyncFileClosed:
      return 0;
    case kAsyncFileOpenRequested:
    case kAsyncFileOpening:
      AsyncFileOpen(request);
      return 0;
    case kAsyncFileOpened:
      // This step takes a call of its own; the read is submitted by the next one.
      f->state = kAsyncFileReady;
      return 0;
    case kAsyncFileReady:
      // The arguments are taken only here. Calls made while the read runs just poll it and ignore
      // theirs, and the buffer must stay valid until the answer is not 0.
      f->readOffset = offset;
      f->readSize = size;
      f->readBuffer = buffer;
      if (!StartJob(f, &AsyncFileReadJob, "FileRead")) {
        CloseNow(f);
        return -1;
      }
      f->state = kAsyncFileReading;
      [[fallthrough]];
    case kAsyncFileReading:
      switch (PollJob(f)) {
        case 0:
          return 0;
        case 1:
          // Back to ready, so another call after the 1 starts a new read.
          f->state = kAsyncFileReady;
          return 1;
        default:
          CloseNow(f);
          return -1;
      }
    default:
      return -1;
  }
}

int AsyncFileReadAll(const AsyncFileRequest* request, void* buffer, uint32_t size) {
  return AsyncFileRead(request, buffer, size, 0);
}

int AsyncFileReadAt(const AsyncFileRequest* request, void* buffer, uint32_t size, uint32_t offset) {
  return AsyncFileRead(request, buffer, size, offset);
}

int AsyncFileClose(const AsyncFileRequest* request) {
  AsyncDataFile* f = &g_file;
  switch (f->state) {
    case kAsyncFileClosed:
      return 1;
    case kAsyncFileOpenRequested:
    case kAsyncFileOpening:
      // An open under way is driven to its end first, because its job may still be writing the
      // handle.
      AsyncFileOpen(request);
      return 0;
    case kAsyncFileOpened:
    case kAsyncFileReady:
      f->state = kAsyncFileCloseRequested;
      return 0;
    case kAsyncFileReading:
      // Passes the running read its own values again, which only polls it. When it succeeds, a
      // later call asks for the close; when it fails, the file is already closed and the next call
      // returns 1.
      AsyncFileRead(request, f->readBuffer, f->readSize, f->readOffset);
      return 0;
    case kAsyncFileCloseRequested:
      if (!StartJob(f, &AsyncFileCloseJob, "FileClose")) {
        // With no job to do it, the handle is closed on the calling thread.
        CloseNow(f);
        return -1;
      }
      f->state = kAsyncFileClosing;
      [[fallthrough]];
    case kAsyncFileClosing:
      switch (PollJob(f)) {
        case 0:
          return 0;
        case 1:
          // The job has already closed the handle and cleared the record, so only the state is
          // left to set.
          f->state = kAsyncFileClosed;
          return 1;
        default:
          CloseNow(f);
          return -1;
      }
    default:
      return -1;
  }
}

// Gives 0 while the file is closed, because closing clears the record.
uint32_t AsyncFileSize() { return g_file.size; }

int AsyncFileQuery() { return -1; }
