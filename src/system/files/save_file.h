#pragma once
// The save-file container: a header block of 0x8000 bytes that starts with
// a SaveFileHeader, then the payload. The container knows nothing of the
// payload; the save system fills the header's two texts and the payload.
//
// Paths are relative ("savedata/zov_sys01.dat") and resolve under the user's
// data folder, whose folders are made when a file is written. A path that
// is absolute or climbs out with ".." is refused.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "save files are little-endian and copied byte for byte");

inline constexpr int32_t kSaveHeaderBlockBytes = 0x8000;
inline constexpr int32_t kSaveNameBytes = 1024;
inline constexpr int32_t kSaveDetailBytes = 8192;

struct SaveFileHeader {
  char name[kSaveNameBytes];      // zero-terminated
  char detail[kSaveDetailBytes];  // zero-terminated
  // The stamp, written by the container.
  uint32_t payloadLength;
  uint8_t stamped;  // 1
  uint8_t reserved1[3];
  int32_t year;   // four digits
  int32_t month;  // 1..12
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t reserved2;
};
static_assert(sizeof(SaveFileHeader) == 0x2424);
static_assert(offsetof(SaveFileHeader, detail) == 0x400);
static_assert(offsetof(SaveFileHeader, payloadLength) == 0x2400);
static_assert(offsetof(SaveFileHeader, stamped) == 0x2404);
static_assert(offsetof(SaveFileHeader, year) == 0x2408);
static_assert(offsetof(SaveFileHeader, second) == 0x241C);
static_assert(offsetof(SaveFileHeader, reserved2) == 0x2420);

// The stamp is the 32 bytes at header offset 0x2400.
inline constexpr size_t kSaveStampOffset = offsetof(SaveFileHeader, payloadLength);
inline constexpr size_t kSaveStampBytes = 32;

struct SaveWriteRequest {
  const char* path;
  const void* payload;
  int32_t payloadLength;
  SaveFileHeader* header;  // may be null; receives the stamp on success
};

inline constexpr uint32_t kSaveReadHeaderOnly = 1;

struct SaveReadRequest {
  const char* path;
  void* payload;
  int32_t payloadSize;
  SaveFileHeader* header;  // may be null
  uint32_t flags;          // kSaveReadHeaderOnly
};

struct SaveHeaderListRequest {
  const char* const* paths;
  SaveFileHeader* headers;  // one per path; may be null
  int32_t* results;         // one per path; may be null
  int32_t count;
};

// Writes the header block and the payload to a new file of its own beside
// the old one, flushes it to the disk, only then puts it in the old one's
// place and flushes the folder: 0 once the new file is safe on the disk, or
// -1 with the old file as it was (when only the folder's flush failed, the
// new one may be in place but is not known to be safe). Writes of one path
// at once each leave a whole file; the last one to finish stays.
int SaveFileWrite(const SaveWriteRequest* request);
// Reads the header (zero-terminated texts) and, unless header-only, the
// payload (never more than the buffer holds; the buffer is cleared first).
// -1, with the caller's header untouched, for a missing file, a file shorter
// than the header block, or one whose length disagrees with its stored
// payload length.
int SaveFileRead(const SaveReadRequest* request);
// Header-only reads of every path; each result goes to results[i]. -1 for a
// null path array or count <= 0.
int ReadSaveHeaders(const SaveHeaderListRequest* request);
// 0 deleted, -1 when there was no such file.
int SaveFileDelete(const char* path);
// Moves a save file out of the way before it is written over: to
// "<path>.bad", or the first free "<path>.bad.<n>" (n up to 999). 0, with
// the new relative path in `aside`, once moved; -1 when it could not be
// (the file stays where it was).
int SaveFileKeepAside(const char* path, char* aside, size_t aside_size);
bool SaveFileExistsAt(const char* path);
// True when something other than a regular file has the save file's path
// (a folder, a pipe, a device): nothing can be read from or written to it.
bool SaveFileBlockedAt(const char* path);
// Removes the files that writes of the save file cut short (by a crash, a
// kill or a power loss) left beside it, once a minute old: a newer one may
// be another running copy's write. The count removed.
int SaveFileRemoveLeftovers(const char* path);
// Fills the 32 stamp bytes: payload length, flag 1, local date and time now.
void SaveFileStamp(void* stamp, const SaveWriteRequest* request);

// Checks the first bytes of a save file (up to the header block) against the
// file's length; on success the header, when given, receives them with both
// texts zero-terminated and *payload_length the stored length. -1 for a
// file shorter than the header block or of another length than the header
// block and the stored payload.
int ReadSaveFileHead(const void* head, size_t head_bytes, int64_t file_length, SaveFileHeader* header,
                     uint32_t* payload_length);
