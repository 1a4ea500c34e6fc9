#include "assets/file_name_load.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "system/files/app_paths.h"
#include "system/task.h"

namespace {

struct Listing {
  char folder[kListPathBytes] = {};
  int count = 0;
  ListedFile files[kListedFileCapacity] = {};
};
Listing g_list;

struct Outcome {
  int parsed = 0;
  char failed_path[kListPathBytes] = {};
  const char* failed_why = nullptr;
};
Outcome g_outcome;

// Why a listed file stored no bytes: the load reads none of a file larger
// than the read buffer or of something other than a file, and an empty one
// has none to give.
const char* UnreadReason(const char* path) {
  struct stat st {};
  if (path == nullptr || stat(path, &st) != 0) return "it cannot be read";
  // A pipe or a device gives no bytes to the load, whatever its size says.
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (st.st_size > kFileDbReadBufferBytes) return kFileNamesTooLarge;
  if (st.st_size == 0) return "it is empty";
  return "it cannot be read";
}

void NoteParse(const char* path, const uint8_t* buffer, uint32_t size) {
  if (FileDbParse(buffer, size, nullptr)) {
    ++g_outcome.parsed;
    return;
  }
  if (g_outcome.failed_why != nullptr) return;
  std::snprintf(g_outcome.failed_path, sizeof g_outcome.failed_path, "%s", path != nullptr ? path : "");
  g_outcome.failed_why = size > 0 ? FileDbCheck(buffer, size) : UnreadReason(path);
  if (g_outcome.failed_why == nullptr) g_outcome.failed_why = "it cannot be read";
}

// The load task's words: the file index and the size the load stores.
struct LoadNamesData {
  int32_t fileIndex;
  uint32_t size;
};
LoadNamesData* Data(CTask* task) { return static_cast<LoadNamesData*>(TaskGetUserData(task)); }

enum LoadNamesStep : uint32_t {
  kListStart = 0,
  kListWait = 1,
  kNextFile = 2,
  kFileWait = 3,
  kAllRead = 4,
  kSignal = 5,
};

void ListFolder() {
  g_list.count = 0;
  DIR* dir = opendir(g_list.folder);
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) names.emplace_back(e->d_name);
  closedir(dir);
  // In name order, so the files merge the same way on every run.
  std::sort(names.begin(), names.end());
  // A copy: the compiler cannot tell the folder apart from the paths written
  // into the same list.
  const std::string folder = g_list.folder;
  for (const std::string& name : names) {
    if (g_list.count >= kListedFileCapacity) break;
    ListedFile& f = g_list.files[g_list.count];
    const int n = std::snprintf(f.path, sizeof f.path, "%s%s", folder.c_str(), name.c_str());
    // A path that does not fit would name another file.
    if (n < 0 || n >= static_cast<int>(sizeof f.path)) continue;
    struct stat st {};
    if (stat(f.path, &st) != 0 || S_ISDIR(st.st_mode)) continue;
    f.size = static_cast<uint32_t>(st.st_size);
    f.word = 0;
    f.directory = 0;
    ++g_list.count;
  }
}

}  // namespace

bool SetListFolder(const char* path) {
  if (path == nullptr) return false;
  std::snprintf(g_list.folder, sizeof g_list.folder, "%s", path);
  return true;
}

void ListDirectoryTask(CTask* task) {
  if (TaskGetFrameCount(task) == 0) {
    ListFolder();
    TaskSetParam(task, 2);
    return;
  }
  if (TaskGetParam(task) == 2) {
    TaskSignalParent(task, 1);
    TaskKill(task);
    TaskSetParam(task, 3);
  }
}

int ListedFileCount() { return g_list.count; }

const char* ListedFilePath(int i) { return i >= 0 && i < g_list.count ? g_list.files[i].path : nullptr; }

const ListedFile* ListedFileAt(int i) { return i >= 0 && i < g_list.count ? &g_list.files[i] : nullptr; }

void StartFileNamesLoad() {
  char folder[kListPathBytes];
  std::snprintf(folder, sizeof folder, "%s/Fnames/", GetDataFolder());
  SetListFolder(folder);
  FileDbReadBuffer(nullptr);
}

void LoadFileNamesTask(CTask* task) {
  LoadNamesData* data = Data(task);
  if (TaskGetFrameCount(task) == 0) {
    StartFileNamesLoad();
    g_outcome = Outcome{};
    data->fileIndex = 0;
    TaskSetOnEnd(task, &LoadFileNamesEnd);
  }
  switch (TaskGetParam(task)) {
    case kListStart:
      if (TaskCreate(task, &ListDirectoryTask, nullptr) != nullptr) TaskSetParam(task, kListWait);
      break;
    case kListWait:
      if (TaskGetSignal(task) != 0) {
        TaskClearSignal(task);
        TaskSetParam(task, kNextFile);
      }
      break;
    case kNextFile:
      if (data->fileIndex < ListedFileCount()) {
        int32_t capacity = 0;
        void* buffer = FileDbReadBuffer(&capacity);
        if (buffer == nullptr) {
          TaskSetParam(task, kAllRead);
          break;
        }
        std::memset(buffer, 0, static_cast<size_t>(capacity));
        data->size = 0;
        // Without a free task record the request is made again next frame.
        if (RequestFileLoad(task, ListedFilePath(data->fileIndex), buffer, capacity, &data->size)) {
          TaskSetParam(task, kFileWait);
        }
      } else {
        TaskSetParam(task, kAllRead);
      }
      break;
    case kFileWait:
      if (TaskGetSignal(task) != 0) {
        TaskClearSignal(task);
        // A file that could not be read has stored no size and parses as
        // nothing.
        NoteParse(ListedFilePath(data->fileIndex), static_cast<const uint8_t*>(FileDbReadBuffer(nullptr)),
                  data->size);
        ++data->fileIndex;
        TaskSetParam(task, kNextFile);
      }
      break;
    case kAllRead:
      TaskSetParam(task, kSignal);
      break;
    case kSignal:
      TaskSignalParent(task, 1);
      TaskKill(task);
      break;
    default:
      break;
  }
}

void LoadFileNamesEnd(CTask*) { FileDbFreeReadBuffer(); }

FileNamesOutcome GetFileNamesOutcome() {
  return {g_outcome.parsed, g_outcome.failed_why != nullptr ? g_outcome.failed_path : nullptr,
          g_outcome.failed_why};
}
