/*
 * Keeps a local list of the achievements' states and passes unlocks on to the platform's store.
 * InitAchievementLayer creates the listener and requests the statistics; the answer arrives later
 * in OnUserStatsReceived, which fills and publishes the list. Until then lookups find no entry, so
 * unlocking does nothing and flags read false. A failed request also counts as ready, so code
 * waiting on AreAchievementsReady is not held up.
 */
#include "system/achievements.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

using qv::platform::StoreCallbackBase;

// Set once, after its records are filled; refreshed in place by later
// statistics. The window thread writes it between task frames, the update
// thread reads it during them.
std::atomic<AchievementRecord*> g_list{nullptr};
// Relaxed access is enough on the read side: the size is written before the list pointer is
// released and read after that pointer is acquired.
std::atomic<uint32_t> g_list_size{0};

StatsListener* g_listener = nullptr;
// The layer's request could not be made.
std::atomic<bool> g_request_failed{false};

constexpr int kCompletionAchievement = 0;
// Entries 1 to 34 count towards entry 0; any entry past 34 does not hold it back.
constexpr int kLastCountedAchievement = 34;

// The store's callback 1005 needs an object from the start of the program
// to its end; nothing is done with it.
class StartupCallbackObject final : public StoreCallbackBase {
 public:
  StartupCallbackObject() {
    qv::platform::AchievementStoreRegisterCallback(this, 1005);
    std::atexit(&UnregisterAtExit);
  }
  void Run(const void*) override { EmptyCallback(); }
  int GetRecordSize() const override { return 0; }

 private:
  static void EmptyCallback() {}
  static void UnregisterAtExit();
};

// Never destroyed, so the exit handler always finds it.
StartupCallbackObject* const g_startup_callback = new StartupCallbackObject;

// An exit handler takes no arguments, so the object is reached through its global pointer. The
// flag test skips an object that is not registered.
void StartupCallbackObject::UnregisterAtExit() {
  if (g_startup_callback->registration_flags & qv::platform::kStoreCallbackRegistered) {
    qv::platform::AchievementStoreUnregisterCallback(g_startup_callback);
  }
}

uint64_t ApplicationGameId() {
  qv::platform::StoreUtils* utils = qv::platform::AchievementStoreUtils();
  return utils != nullptr ? static_cast<uint64_t>(utils->GetAppID()) : 0;
}

AchievementRecord* ListEntry(int i) {
  AchievementRecord* list = g_list.load(std::memory_order_acquire);
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (list == nullptr || i < 0 || static_cast<uint32_t>(i) >= g_list_size.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  return &list[i];
}

}  // namespace

StatsListener::StatsListener()
    : received_(this, &StatsListener::OnUserStatsReceived), stored_(this, &StatsListener::OnUserStatsStored) {
  qv::platform::AchievementStoreRegisterCallback(&received_, qv::platform::kUserStatsReceivedId);
  qv::platform::AchievementStoreRegisterCallback(&stored_, qv::platform::kUserStatsStoredId);
}

void StatsListener::OnUserStatsReceived(const qv::platform::UserStatsReceivedRecord* record) {
  // An answer that carries another application's id is ignored.
  if (record == nullptr || record->game_id != ApplicationGameId()) return;
  qv::platform::StoreUserStats* stats = qv::platform::AchievementStoreUserStats();
  const uint32_t n = stats != nullptr ? stats->GetNumAchievements() : 0;
  AchievementRecord* list = g_list.load(std::memory_order_acquire);
  // Only the first answer allocates. Later ones write into the same array, so entry pointers
  // already handed out stay valid.
  const bool fresh = list == nullptr;
  if (fresh) {
    list = new AchievementRecord[n]();
    g_list_size.store(n, std::memory_order_relaxed);
  }
  const uint32_t size = g_list_size.load(std::memory_order_relaxed);
  // The size stays as the first answer set it. If 35 entries came first and 40 later, only the
  // first 35 are refreshed. Without the statistics interface n is 0, so stats is not used here.
  for (uint32_t i = 0; i < n && i < size; ++i) {
    const char* name = stats->GetAchievementName(i);
    bool achieved = false;
    stats->GetAchievement(name, &achieved);
    std::strncpy(list[i].api_name, name, kAchievementNameChars);
    // strncpy writes no terminator when the name fills the whole field.
    list[i].api_name[kAchievementNameChars] = '\0';
    list[i].achieved = achieved ? 1 : 0;
  }
  // Published last, so a reader that sees the pointer also sees the size and the filled records.
  if (fresh) g_list.store(list, std::memory_order_release);
}

// Nothing follows a finished store of the statistics.
void StatsListener::OnUserStatsStored(const qv::platform::UserStatsStoredRecord*) {}

bool InitAchievements() {
  // The listener must exist before the request, or its answer would find no receiver. True means
  // only that the request was made.
  if (g_listener == nullptr) g_listener = new StatsListener;
  qv::platform::StoreUserStats* stats = qv::platform::AchievementStoreUserStats();
  return stats != nullptr && stats->RequestCurrentStats();
}

void UnlockAchievement(int i) {
  AchievementRecord* entry = ListEntry(i);
  if (entry == nullptr || entry->achieved != 0) return;
  // The local mark is set before the store is told, so GrantAchievement's check counts this unlock
  // at once.
  entry->achieved = 1;
  qv::platform::StoreUserStats* stats = qv::platform::AchievementStoreUserStats();
  if (stats == nullptr) return;
  stats->SetAchievement(entry->api_name);
  stats->StoreStats();
}

bool StatsReceived() { return g_list.load(std::memory_order_acquire) != nullptr; }

bool StatsAchievementFlag(int i) {
  const AchievementRecord* entry = ListEntry(i);
  return entry != nullptr && entry->achieved != 0;
}

int AchievementCount() {
  return StatsReceived() ? static_cast<int>(g_list_size.load(std::memory_order_relaxed)) : 0;
}

void InitAchievementLayer() { g_request_failed.store(!InitAchievements()); }

bool AreAchievementsReady() { return StatsReceived() || g_request_failed.load(); }

// Entry 0 follows once 1 to 34 are all unlocked. Granting 7 while 12 is still locked stops at 12.
// A missing entry reads as locked, so a list that is too short also stops here.
void GrantAchievement(int i) {
  UnlockAchievement(i);
  for (int a = kCompletionAchievement + 1; a <= kLastCountedAchievement; ++a) {
    if (!StatsAchievementFlag(a)) return;
  }
  UnlockAchievement(kCompletionAchievement);
}

bool IsAchievementUnlocked(int i) { return AreAchievementsReady() && StatsAchievementFlag(i); }

StatsListener* GetStatsListener() { return g_listener; }

void ResetAchievementsForTesting() {
  g_request_failed.store(false);
  // The pointer is swapped out before the array is freed, and the next answer allocates afresh. No
  // other thread may be using an entry meanwhile.
  delete[] g_list.exchange(nullptr);
  g_list_size = 0;
}
