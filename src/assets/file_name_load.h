#pragma once
// Filling the file-name database at boot: a task lists the data folder's
// "/Fnames/" folder, reads each listed file through the load queue's child
// loads into the database's read buffer and parses it, in listing order.
#include <cstdint>

class CTask;

inline constexpr int kListedFileCapacity = 256;
inline constexpr int kListPathBytes = 256;

struct ListedFile {
  uint32_t size;              // bytes, low 32 bits
  uint32_t word;              // 0
  char path[kListPathBytes];  // the folder followed by the file's name
  uint8_t directory;
};

// Copies up to 255 characters of the folder (which ends in "/"); false for
// null.
bool SetListFolder(const char* path);
// Locked update of the listing task: lists the folder's files (not its
// folders) in one frame, sorted by name, up to 256; signals its parent on
// the next frame and ends. A folder that cannot be listed gives no files.
void ListDirectoryTask(CTask* task);
int ListedFileCount();
// Null for i outside 0..count-1.
const char* ListedFilePath(int i);
const ListedFile* ListedFileAt(int i);

// Sets the listing folder to the data folder's "/Fnames/" and takes the
// read buffer.
void StartFileNamesLoad();
// Update of the task that fills the database; signals its parent with 1
// when every listed file has been read and parsed, then ends.
void LoadFileNamesTask(CTask* task);
// Its end callback: gives the read buffer back.
void LoadFileNamesEnd(CTask* task);

// The reason given for a file-name file larger than the read buffer.
inline constexpr const char* kFileNamesTooLarge =
    "it is too large: a file-name file holds at most 327680 bytes (the read buffer)";

// What the last file-name load found: how many files parsed, and the first
// listed file that could not be read or parsed (its path and why), or null.
struct FileNamesOutcome {
  int parsed = 0;
  const char* failed_path = nullptr;
  const char* failed_why = nullptr;
};
FileNamesOutcome GetFileNamesOutcome();
