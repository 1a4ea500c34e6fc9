/*
 * Keeps a fixed set of achievement flags in memory, loads them from a text file in the user's data
 * folder and writes them back on request. AchievementStoreInit fills the one Store that the other
 * calls share under its mutex; before it and after shutdown the accessors give null and requests
 * are refused. RequestCurrentStats and StoreStats answer through a queue, which
 * AchievementStoreRunCallbacks later delivers to the callbacks registered for the record's id.
 * SetAchievement changes memory only, so an unlock reaches the disk with the next StoreStats.
 */
#include "platform/core/achievement_store.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/core/file_system.h"
#include "platform/core/user_paths.h"

namespace qv::platform {

namespace {

constexpr uint32_t kAppId = 1;
constexpr uint64_t kUserId = 1;
// Compared exactly with the first line of the file: if this text changes, existing files read as
// damaged.
constexpr const char* kFileHeader = "quorvale achievements 1";

// The id decides which of the two records is meaningful; the other keeps its defaults.
struct QueuedCallback {
  int32_t id = 0;
  UserStatsReceivedRecord received{};
  UserStatsStoredRecord stored{};
};

struct Store {
  std::mutex mutex;
  bool started = false;
  std::string path;  // empty when the user's data folder is unknown
  std::vector<uint8_t> achieved;
  bool keep_aside = false;  // the file on the disk must be kept before a write
  // Neither start nor shutdown resets this, so it can be set before the store starts.
  bool withhold_stats = false;
  std::deque<QueuedCallback> queue;
  // Not owned. The list outlives shutdown, so an object must unregister before it is destroyed.
  std::vector<StoreCallbackBase*> callbacks;
};

// Never destroyed: callback objects unregister from exit handlers.
Store& GetStore() {
  static Store* store = new Store;
  return *store;
}

StoreUserStats g_user_stats;
StoreUtils g_utils;

// The index returned is also the position in the flags; -1 for a null or unknown name.
int FindAchievement(const char* name) {
  if (name == nullptr) return -1;
  for (uint32_t i = 0; i < kStoreAchievementCount; ++i) {
    if (std::strcmp(name, StoreAchievementApiName(i)) == 0) return static_cast<int>(i);
  }
  return -1;
}

struct StoreFileContents {
  std::vector<uint8_t> achieved = std::vector<uint8_t>(kStoreAchievementCount, 0);
  // The file is there but could not be read whole: it holds something the
  // flags do not, so it must not be written over.
  bool damaged = false;
};

StoreFileContents ReadStoreFile(const std::string& path) {
  StoreFileContents contents;
  if (path.empty()) return contents;
  const int fd = OpenFile(path.c_str(), FileMode::kRead);
  if (fd < 0) {
    // A missing file is the normal first run; one that exists but won't open must not be
    // overwritten.
    contents.damaged = PathExists(path.c_str());
    return contents;
  }
  const int64_t length = FileLength(fd);
  // A length of zero takes neither branch: an empty file means nothing achieved, although the
  // parser would reject it for lacking a header.
  if (length < 0 || static_cast<uint64_t>(length) > kAchievementStoreMaxBytes) {
    contents.damaged = true;
  } else if (length > 0) {
    std::string data(static_cast<size_t>(length), '\0');
    bool whole = false;
    // Flags that were recognised are kept even when another line was not: ACH_03 beside an unknown
    // name is loaded, and the file is still marked damaged so that the unknown line survives the
    // next write.
    contents.damaged = ReadFileAt(fd, data.data(), length, 0) != length ||
                       !ParseAchievementStoreFile(data.data(), data.size(), &contents.achieved, &whole) ||
                       !whole;
  }
  CloseFile(fd);
  return contents;
}

// Renames a damaged store file out of the way: "<path>.bad", or the first
// free "<path>.bad.<n>". True when it was moved or is gone already.
bool KeepAside(const std::string& path) {
  std::string aside = path + ".bad";
  // The name tested is the one built in the previous round: n = 1 tests ".bad", n = 2 tests
  // ".bad.1". ".bad.999" is the last one tried.
  for (int n = 1; PathExists(aside.c_str()); ++n) {
    if (n > 999) return false;
    aside = path + ".bad." + std::to_string(n);
  }
  if (RenameFile(path.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr, "quorvale: achievements file %s could not be read; kept as %s\n", path.c_str(),
                 aside.c_str());
    return true;
  }
  return !PathExists(path.c_str());
}

// Writes a file of its own beside the store file and renames it over the
// old one once it is on the disk, so a failed write leaves the old file
// whole. A damaged old file is first kept aside; when that cannot be done
// nothing is written.
bool WriteStoreFile(const std::string& path, bool* keep_aside, const std::vector<uint8_t>& achieved) {
  if (path.empty()) return false;
  // The flag is cleared only after a successful move, so a failed one is tried again at the next
  // write.
  if (*keep_aside) {
    if (!KeepAside(path)) {
      std::fprintf(stderr, "quorvale: achievements file %s could not be read nor kept aside; not written\n",
                   path.c_str());
      return false;
    }
    *keep_aside = false;
  }
  const std::string text = FormatAchievementStoreFile(achieved);
  return ReplaceFileContents(path.c_str(), text.data(), static_cast<int64_t>(text.size())) == 0;
}

}  // namespace

const char* StoreAchievementApiName(uint32_t i) {
  static const char* const kNames[kStoreAchievementCount] = {
      "ACH_00", "ACH_01", "ACH_02", "ACH_03", "ACH_04", "ACH_05", "ACH_06", "ACH_07", "ACH_08",
      "ACH_09", "ACH_10", "ACH_11", "ACH_12", "ACH_13", "ACH_14", "ACH_15", "ACH_16", "ACH_17",
      "ACH_18", "ACH_19", "ACH_20", "ACH_21", "ACH_22", "ACH_23", "ACH_24", "ACH_25", "ACH_26",
      "ACH_27", "ACH_28", "ACH_29", "ACH_30", "ACH_31", "ACH_32", "ACH_33", "ACH_34",
  };
  return i < kStoreAchievementCount ? kNames[i] : "";
}

// Flags are gathered in a local vector and handed over at the end, so a failed parse leaves the
// output all zero. Success with every_line_known false means a good header but at least one
// unrecognised line.
bool ParseAchievementStoreFile(const char* data, size_t size, std::vector<uint8_t>* achieved,
                               bool* every_line_known) {
  achieved->assign(kStoreAchievementCount, 0);
  if (every_line_known != nullptr) *every_line_known = false;
  if (data == nullptr || size > kAchievementStoreMaxBytes) return false;
  std::vector<uint8_t> flags(kStoreAchievementCount, 0);
  size_t line_start = 0;
  bool header_seen = false;
  bool known = true;
  while (line_start < size) {
    const void* end = std::memchr(data + line_start, '\n', size - line_start);
    // A last line without a newline ends at size; line_start then becomes size + 1 and the loop
    // stops.
    const size_t line_end = end ? static_cast<size_t>(static_cast<const char*>(end) - data) : size;
    std::string line(data + line_start, line_end - line_start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!header_seen) {
      if (line != kFileHeader) return false;
      header_seen = true;
    } else {
      const int i = FindAchievement(line.c_str());
      // The name comparison stops at a zero byte, so the length check refuses "ACH_01" followed by
      // a zero byte and more text. A blank line matches no name and counts as unknown too.
      if (i >= 0 && line.size() == std::strlen(line.c_str())) {
        flags[static_cast<size_t>(i)] = 1;
      } else {
        known = false;
      }
    }
    line_start = line_end + 1;
  }
  if (!header_seen) return false;
  *achieved = std::move(flags);
  if (every_line_known != nullptr) *every_line_known = known;
  return true;
}

// Flags {1, 0, 1} give the header, ACH_00 and ACH_02, each on its own line.
std::string FormatAchievementStoreFile(const std::vector<uint8_t>& achieved) {
  std::string text = kFileHeader;
  text += '\n';
  for (uint32_t i = 0; i < kStoreAchievementCount && i < achieved.size(); ++i) {
    if (achieved[i] == 0) continue;
    text += StoreAchievementApiName(i);
    text += '\n';
  }
  return text;
}

void AchievementStoreRegisterCallback(StoreCallbackBase* callback, int32_t id) {
  if (callback == nullptr) return;
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Registering again only changes the id, so an object is listed once and hears one id at a time.
  if ((callback->registration_flags & kStoreCallbackRegistered) == 0) s.callbacks.push_back(callback);
  callback->registration_flags |= kStoreCallbackRegistered;
  callback->callback_id = id;
}

void AchievementStoreUnregisterCallback(StoreCallbackBase* callback) {
  if (callback == nullptr) return;
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::erase(s.callbacks, callback);
  callback->registration_flags &= static_cast<uint8_t>(~kStoreCallbackRegistered);
}

// Succeeds even without a usable path or file; the flags then start at zero. The file is read
// before the lock is taken.
bool AchievementStoreInit() {
  Store& s = GetStore();
  std::string path;
  if (!UserDataPath(kAchievementStoreFileName, true, &path)) path.clear();
  StoreFileContents contents = ReadStoreFile(path);
  std::lock_guard<std::mutex> lock(s.mutex);
  s.path = path;
  s.achieved = std::move(contents.achieved);
  s.keep_aside = contents.damaged;
  s.queue.clear();
  s.started = true;
  return true;
}

// Saves nothing: unlocks since the last StoreStats are dropped, as are undelivered records.
void AchievementStoreShutdown() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.started = false;
  s.queue.clear();
  s.achieved.clear();
  s.keep_aside = false;
  s.path.clear();
}

// Run is called with the mutex released, because a callback may call the store again and the mutex
// is not recursive. Records queued by a callback are delivered in this same call, as the loop runs
// until the queue is empty.
void AchievementStoreRunCallbacks() {
  Store& s = GetStore();
  for (;;) {
    QueuedCallback item;
    std::vector<StoreCallbackBase*> targets;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.queue.empty()) return;
      item = s.queue.front();
      s.queue.pop_front();
      for (StoreCallbackBase* c : s.callbacks) {
        if (c->callback_id == item.id) targets.push_back(c);
      }
    }
    // Points into the local item, so a callback must copy whatever it wants to keep after Run
    // returns.
    const void* record = item.id == kUserStatsReceivedId ? static_cast<const void*>(&item.received)
                                                         : static_cast<const void*>(&item.stored);
    for (StoreCallbackBase* c : targets) c->Run(record);
  }
}

StoreUserStats* AchievementStoreUserStats() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.started ? &g_user_stats : nullptr;
}

StoreUtils* AchievementStoreUtils() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.started ? &g_utils : nullptr;
}

uint32_t StoreUtils::GetAppID() { return kAppId; }

void AchievementStoreWithholdStats(bool on) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.withhold_stats = on;
}

bool StoreUserStats::RequestCurrentStats() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.started) return false;
  // Taken, but never answered: a store that does not reply.
  if (s.withhold_stats) return true;
  QueuedCallback item;
  item.id = kUserStatsReceivedId;
  item.received = UserStatsReceivedRecord{kAppId, kStoreResultOk, kUserId};
  s.queue.push_back(item);
  return true;
}

uint32_t StoreUserStats::GetNumAchievements() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.started ? kStoreAchievementCount : 0;
}

const char* StoreUserStats::GetAchievementName(uint32_t i) { return StoreAchievementApiName(i); }

bool StoreUserStats::GetAchievement(const char* name, bool* achieved) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int i = FindAchievement(name);
  // The flags are empty while the store is stopped, so this check must come before indexing them.
  if (!s.started || i < 0) return false;
  if (achieved != nullptr) *achieved = s.achieved[static_cast<size_t>(i)] != 0;
  return true;
}

bool StoreUserStats::SetAchievement(const char* name) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int i = FindAchievement(name);
  if (!s.started || i < 0) return false;
  uint8_t& flag = s.achieved[static_cast<size_t>(i)];
  if (flag == 0) std::fprintf(stderr, "quorvale: achievement unlocked: %s\n", name);
  flag = 1;
  return true;
}

bool StoreUserStats::StoreStats() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.started) return false;
  // Written under the mutex, so the flags cannot change midway; other calls wait for the disk.
  const bool written = WriteStoreFile(s.path, &s.keep_aside, s.achieved);
  // A failed write is also reported through the queue, with the same outcome as the return value.
  QueuedCallback item;
  item.id = kUserStatsStoredId;
  item.stored = UserStatsStoredRecord{kAppId, written ? kStoreResultOk : kStoreResultFail};
  s.queue.push_back(item);
  return written;
}

}  // namespace qv::platform
