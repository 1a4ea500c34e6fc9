// Defeat reports reaching a group on one thread while another reads its
// counters, as the enemies' reports and the groups' queries meet: the
// reads see whole values and no race. Run under ThreadSanitizer with the
// tests labelled threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "stage/ai/enemy_scene.h"

namespace {

TEST(EnemySceneThreadsTest, ReportsOnOneThreadAndReadsOnAnotherDoNotRace) {
  CEnemyScene group;
  group.Reset();
  constexpr int kReports = 20000;
  for (int slot = 0; slot < kEnemyGroupMembers; ++slot) {
    group.SetAlive(slot, kReports);
    group.SetRemaining(slot, kReports);
    group.SetReinforcementsLeft(slot, kReports);
  }
  std::atomic<bool> done{false};
  std::thread reporter([&] {
    // What a defeat report does, through the locked setters only.
    for (int i = 1; i <= kReports; ++i) {
      const int slot = i % kEnemyGroupMembers;
      group.SetSpawning(i % 2 == 0);
      group.SetDone(slot, i % 3 == 0);
      group.SetAlive(slot, kReports - i);
      group.SetRemaining(slot, kReports - i);
      group.SetReinforcementsLeft(slot, kReports - i - 1);
    }
    done = true;
  });
  int64_t reads = 0;
  bool in_range = true;
  do {
    for (int slot = 0; slot < kEnemyGroupMembers; ++slot) {
      const int32_t alive = group.GetAlive(slot);
      const int32_t remaining = group.GetRemaining(slot);
      const int32_t left = group.GetReinforcementsLeft(slot);
      in_range = in_range && alive >= 0 && alive <= kReports && remaining >= 0 && remaining <= kReports &&
                 left >= -1 && left <= kReports;
      (void)group.IsDone(slot);
      ++reads;
    }
    (void)group.IsSpawning();
    (void)group.IsAllDown();
  } while (!done);
  reporter.join();
  EXPECT_TRUE(in_range);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(group.GetAlive(kReports % kEnemyGroupMembers), 0);
  EXPECT_EQ(group.GetReinforcementsLeft(kReports % kEnemyGroupMembers), -1);
}

}  // namespace
