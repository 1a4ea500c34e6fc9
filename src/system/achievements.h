#pragma once
// Achievements through the achievements store: the current user's
// statistics are asked for once, the list of the application's
// achievements with their achieved flags is kept once it has arrived, and
// an achievement is unlocked at most once, the statistics being stored
// after each unlock. The store's callbacks arrive on the window thread
// (the message pump runs them); the game's achievement layer calls the
// operations from task updates.
#include <cstdint>

#include "platform/core/achievement_store.h"

inline constexpr int kAchievementNameChars = 31;

struct AchievementRecord {
  char api_name[kAchievementNameChars + 1];
  uint8_t achieved;
};

class StatsListener;

// A callback object of the store bound to a handler of the listener.
template <class Record>
class StatsCallback final : public qv::platform::StoreCallbackBase {
 public:
  using Handler = void (StatsListener::*)(const Record* record);
  StatsCallback(StatsListener* listener, Handler handler) : listener_(listener), handler_(handler) {}
  void Run(const void* record) override { (listener_->*handler_)(static_cast<const Record*>(record)); }
  int GetRecordSize() const override { return static_cast<int>(sizeof(Record)); }

 private:
  StatsListener* listener_;
  Handler handler_;
};

class StatsListener {
 public:
  // Registers the statistics-received and statistics-stored callbacks.
  StatsListener();
  void OnUserStatsReceived(const qv::platform::UserStatsReceivedRecord* record);
  void OnUserStatsStored(const qv::platform::UserStatsStoredRecord* record);

 private:
  StatsCallback<qv::platform::UserStatsReceivedRecord> received_;
  StatsCallback<qv::platform::UserStatsStoredRecord> stored_;
};

// Creates the listener (once; it lives until the process ends) and asks
// for the current user's statistics; the request's result.
bool InitAchievements();
// Unlocks achievement i once the statistics have arrived, unless it is
// achieved already; an index outside the list is ignored.
void UnlockAchievement(int i);
bool StatsReceived();
// False before the statistics have arrived and for an index outside the
// list.
bool StatsAchievementFlag(int i);
// The number of achievements in the list (0 before the statistics).
int AchievementCount();

// ------------------------------------------------------ the game's layer
// Asks for the statistics. The layer is ready once they have arrived, or
// at once when the store could not take the request (achievements are then
// not kept, and nothing waits for them).
void InitAchievementLayer();
bool AreAchievementsReady();
// Unlocks achievement i, and achievement 0 once 1..34 are all unlocked.
void GrantAchievement(int i);
// Whether achievement i is unlocked; false while the statistics are not
// there (also when the store could not be asked) and for an index outside
// the list.
bool IsAchievementUnlocked(int i);

// The listener InitAchievements made, or null.
StatsListener* GetStatsListener();
// Forgets the list, as before the first statistics (tests).
void ResetAchievementsForTesting();
