#pragma once
// The single asynchronous data file of the packed-asset loader: opened, read
// by offset and size, and closed by jobs on the job pool, driven by a step
// machine that the loader calls once per frame until it answers non-zero
// (0 pending, 1 done, -1 failed).
//
// No lock: only the loader drives it, and its jobs run one at a time.
#include <cstdint>

inline constexpr int kAsyncFilePathSize = 512;

// The part of the loader's request the file reads: the path to open.
struct AsyncFileRequest {
  const char* path;
};

enum AsyncFileState : int32_t {
  kAsyncFileClosed = 0,
  kAsyncFileOpenRequested = 1,
  kAsyncFileOpening = 2,
  kAsyncFileOpened = 3,
  kAsyncFileReady = 4,
  kAsyncFileReading = 5,
  kAsyncFileCloseRequested = 7,
  kAsyncFileClosing = 8,
};

struct AsyncDataFile {
  int handle = -1;  // descriptor; -1 while closed
  uint32_t size = 0;
  int32_t state = kAsyncFileClosed;
  int32_t job = -1;
  char path[kAsyncFilePathSize] = {};
  uint32_t readOffset = 0;
  uint32_t readSize = 0;
  void* readBuffer = nullptr;
};

// Closed, no job. Run once at start-up.
void AsyncFileInit();

// 0 pending, 1 open (also while a file is already open), -1 failed: the path
// cannot be opened (or names no regular file), is too long, the file holds
// more than 4 GiB - 1 bytes, or no job could start. A failure leaves the
// file closed.
int AsyncFileOpen(const AsyncFileRequest* request);
// Reads size bytes at offset into buffer. 0 pending (and on a closed file,
// which it does not open), 1 read done, -1 failed or closing. A read that
// fails or comes short closes the file, so the caller can end its request
// and open the next file.
int AsyncFileRead(const AsyncFileRequest* request, void* buffer, uint32_t size, uint32_t offset);
int AsyncFileReadAll(const AsyncFileRequest* request, void* buffer, uint32_t size);
int AsyncFileReadAt(const AsyncFileRequest* request, void* buffer, uint32_t size, uint32_t offset);
// 0 pending (a running read finishes first), 1 closed, -1 failed (the file
// is closed all the same).
int AsyncFileClose(const AsyncFileRequest* request);
// The open file's length.
uint32_t AsyncFileSize();
// Always -1.
int AsyncFileQuery();

// Job bodies, run on a job-pool worker: 0 or -1.
int32_t AsyncFileOpenJob(void* record);
int32_t AsyncFileReadJob(void* record);
int32_t AsyncFileCloseJob(void* record);
// Copies path into destination (cleared by the caller). False, with nothing
// usable copied, for a null path or one that leaves no room for the ending
// zero.
bool MakeDataPath(char* destination, int size, const char* path);

// The record, for tests and diagnostics.
const AsyncDataFile& GetAsyncDataFile();
