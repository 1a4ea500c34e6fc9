#pragma once
// Eight file slots under one recursive lock, with synchronous reads and
// writes and one asynchronous whole-file read that runs on the job pool
// while the caller polls once per frame.
#include <cstdint>

inline constexpr int kFileSlotCount = 8;
inline constexpr int kFileSlotPathSize = 128;

// Slot states.
inline constexpr int32_t kFileSlotFree = -1;
inline constexpr int32_t kFileSlotOpen = 0;
inline constexpr int32_t kFileSlotReading = 1;   // a ReadEx job owns the slot
inline constexpr int32_t kFileSlotFailed = 2;    // a ReadEx read failed
inline constexpr int32_t kFileSlotFinished = 3;  // an operation finished

struct FileSlot {
  int file = -1;  // descriptor, or -1
  int32_t job = -1;
  int32_t requestLength = 0;
  int32_t requestOffset = 0;
  void* requestBuffer = nullptr;
  int32_t size = -1;  // the file's length when opened; -1 while free
  int32_t state = kFileSlotFree;
  char path[kFileSlotPathSize] = {};  // as opened, cut to 127 characters
  int64_t position = 0;               // where the next plain read or write starts
};

class CFileIO {
 public:
  // All slots free. Run by the engine's start-up.
  static void Init();
  // Closes every slot that still has a file and frees all. Run at shutdown
  // after the job-pool workers have stopped.
  static void Term();

  // A slot, or -1 when the file cannot be opened (a pipe, a device or a
  // folder is refused) or every slot is in use.
  // Files of 2 GiB or more are refused: a slot's size is an i32.
  static int OpenRead(const char* path);
  // The file is created or emptied.
  static int OpenWrite(const char* path);
  // The size, or -1 for a bad or free slot.
  static int32_t GetSize(int slot);

  // Reads the file's size in bytes from the current position.
  static int ReadWhole(int slot, void* buffer);
  // Reads length bytes from the current position.
  static int Read(int slot, void* buffer, int32_t length);
  // Reads length bytes starting at offset from the start.
  static int ReadAt(int slot, void* buffer, int32_t length, int32_t offset);
  // The reads give -1 for a bad slot or when no byte could be read; a read
  // cut short by the end of the file is not reported.

  // -1 for a bad slot, or when not every byte went to the file.
  static int Write(int slot, const void* data, int32_t length);
  // Flushes what was written to the disk; -1 for a bad slot or when the
  // disk reports an error.
  static int Sync(int slot);

  // Close the file and free the slot; -1 for a bad slot. A slot whose
  // ReadEx job still runs is closed once the job has finished.
  static int Close(int slot);
  static int CloseSlot(int slot);

  // Reads the whole file into buffer on the job pool: 0 pending, 1 done,
  // -1 failed (bad slot, the job could not start, or fewer bytes than the
  // file's size were read). After 1 it answers 0 and after -1 it answers -1
  // until the slot is closed.
  static int ReadEx(int slot, void* buffer);

  // A copy of the slot's record (for tests and diagnostics); a free record
  // for a slot outside 0..7.
  static FileSlot SlotInfo(int slot);
};

// True when the file system has an entry for the path.
bool FileExists(const char* path);
