#pragma once
// The local achievements store: the operations the game's achievement code
// needs of an achievements store client (start-up, callbacks pumped once a
// frame, the current user's statistics, the achievements by index and API
// name, setting one and storing), kept in a file of the user's data folder
// instead of on a server. An unlock is written to the log once.
//
// Callbacks are records the store queues; AchievementStoreRunCallbacks
// hands each to the callback objects registered for its id, on the calling
// thread. The other calls may come from any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::platform {

// Callback ids the store posts.
inline constexpr int32_t kUserStatsReceivedId = 1101;
inline constexpr int32_t kUserStatsStoredId = 1102;

inline constexpr int32_t kStoreResultOk = 1;
inline constexpr int32_t kStoreResultFail = 2;

struct UserStatsReceivedRecord {
  uint64_t game_id;
  int32_t result;
  uint64_t user_id;
};
struct UserStatsStoredRecord {
  uint64_t game_id;
  int32_t result;
};

// A callback object: the store keeps its registration in the flags and id.
inline constexpr uint8_t kStoreCallbackRegistered = 0x1;
class StoreCallbackBase {
 public:
  virtual ~StoreCallbackBase() = default;
  virtual void Run(const void* record) = 0;
  virtual int GetRecordSize() const = 0;

  uint8_t registration_flags = 0;
  int32_t callback_id = 0;
};

// Registration works before start-up and after shut-down.
void AchievementStoreRegisterCallback(StoreCallbackBase* callback, int32_t id);
void AchievementStoreUnregisterCallback(StoreCallbackBase* callback);

// Reads the store file of the user's data folder (a missing or damaged
// file starts with nothing unlocked); true once the store can be used. A
// file that cannot be read whole is not overwritten: the next store first
// renames it to "<name>.bad" (or "<name>.bad.<n>" when that is taken) and
// says so on stderr.
bool AchievementStoreInit();
void AchievementStoreRunCallbacks();
// Drops the statistics and the queued callbacks; a later Init reads the
// file again.
void AchievementStoreShutdown();
// For tests: statistics requests are taken but never answered, as by a
// store that does not reply.
void AchievementStoreWithholdStats(bool on);

// The user-statistics interface.
class StoreUserStats {
 public:
  // Queues the statistics-received callback; true when queued.
  bool RequestCurrentStats();
  uint32_t GetNumAchievements();
  // The API name of achievement i; "" when there is none.
  const char* GetAchievementName(uint32_t i);
  // False for a name the store does not know.
  bool GetAchievement(const char* name, bool* achieved);
  bool SetAchievement(const char* name);
  // Writes the store file and queues the statistics-stored callback with
  // the write's result; true when written.
  bool StoreStats();
};
class StoreUtils {
 public:
  uint32_t GetAppID();
};
// Null while the store is not started.
StoreUserStats* AchievementStoreUserStats();
StoreUtils* AchievementStoreUtils();

// The store file: its name in the user's data folder and its text form, a
// first line naming the format and one line per unlocked achievement's API
// name.
inline constexpr const char* kAchievementStoreFileName = "achievements.txt";
inline constexpr size_t kAchievementStoreMaxBytes = 64 * 1024;
// The application's achievements, in the store's order.
inline constexpr uint32_t kStoreAchievementCount = 35;
const char* StoreAchievementApiName(uint32_t i);
// Reads a store file's bytes into one flag per achievement. False, with
// every flag clear, for a file that is not a store file; lines naming no
// achievement of the application are passed over. *every_line_known, when
// given, is true only for a store file in which no line was passed over.
bool ParseAchievementStoreFile(const char* data, size_t size, std::vector<uint8_t>* achieved,
                               bool* every_line_known = nullptr);
std::string FormatAchievementStoreFile(const std::vector<uint8_t>& achieved);

}  // namespace qv::platform
