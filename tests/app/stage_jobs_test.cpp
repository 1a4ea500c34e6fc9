// The stage frame's job: the party's motions on a worker of the job pool
// while MainThread animates the 44 enemy slots, the skeletons after the
// job; the sequence actors instead while a sequence runs; nothing moved
// while the world is paused; and the party's motions on MainThread when the
// pool takes no more jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "app/fake_stage_frame.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/stage_world.h"
#include "system/threads.h"

namespace {

using Log = std::vector<std::string>;

// The job threads are shared by the whole suite, while the stage state and the two recordings
// start fresh for each test.
class StageJobsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CreateJobThreads(); }
  static void TearDownTestSuite() { DestroyJobThreads(); }
  void SetUp() override {
    ActionScene::ResetState();
    // Taking a recording also empties it, so the results here are dropped on purpose: entries left
    // by an earlier test would otherwise show up in this test's comparisons.
    qv::test::TakeStageLog();
    qv::test::TakeAnimatedSlots();
  }
  void TearDown() override { ActionScene::ResetState(); }
};

// The slot indices 0 to kSlots - 1 in ascending order. Comparing whole vectors catches a slot that
// is skipped, repeated or animated out of turn.
std::vector<int> AllSlots() {
  std::vector<int> slots(EnemyManager::kSlots);
  std::iota(slots.begin(), slots.end(), 0);
  return slots;
}

TEST_F(StageJobsTest, ThePartyMovesOnAWorkerWhileMainThreadAnimatesTheEnemies) {
  ActionScene::StartJobs();
  // A handle of 0 or more means the pool took the job; FinishJobs puts the field back to -1.
  EXPECT_GE(GetStageWorld().party_job, 0);
  ActionScene::FinishJobs();
  EXPECT_EQ(GetStageWorld().party_job, -1);
  EXPECT_EQ(qv::test::TakeAnimatedSlots(), AllSlots());
  EXPECT_EQ(qv::test::LastAnimateThread(), std::this_thread::get_id());
  EXPECT_NE(qv::test::LastPartyMotionThread(), std::this_thread::get_id());
  // Read only after FinishJobs, since the worker writes the first entry and the skeleton passes
  // follow it.
  EXPECT_EQ(qv::test::TakeStageLog(), (Log{"party.motions", "party.skeletons", "party.post-motion",
                                           "enemies.skeletons", "enemies.finish-skeletons"}));
}

TEST_F(StageJobsTest, ASequenceMovesItsActorsInsteadOfThePartyAndEnemies) {
  ActionScene::SetStageFlag(kStageFlagSequence);
  ActionScene::StartJobs();
  EXPECT_GE(GetStageWorld().sequence_job, 0);
  ActionScene::FinishJobs();
  EXPECT_TRUE(qv::test::TakeAnimatedSlots().empty());
  EXPECT_EQ(qv::test::TakeStageLog(), (Log{"sequence.motions", "sequence.skeletons"}));
}

TEST_F(StageJobsTest, APausedWorldSubmitsItsJobsButMovesNothing) {
  for (const bool sequence : {false, true}) {
    SCOPED_TRACE(sequence ? "sequence" : "party");
    ActionScene::ResetState();
    ActionScene::SetStageFlag(kStageFlagPaused);
    if (sequence) ActionScene::SetStageFlag(kStageFlagSequence);
    ActionScene::StartJobs();
    EXPECT_GE(sequence ? GetStageWorld().sequence_job : GetStageWorld().party_job, 0);
    ActionScene::FinishJobs();
    EXPECT_TRUE(qv::test::TakeAnimatedSlots().empty());
    // While paused, a sequence still gets its skeleton pass, but the party and the enemies log
    // nothing at all.
    EXPECT_EQ(qv::test::TakeStageLog(), sequence ? Log{"sequence.skeletons"} : Log{});
  }
}

// Atomic because the workers spin on it while the test's thread changes it.
std::atomic<bool> g_hold{true};
int32_t Blocker(void*) {
  while (g_hold.load()) std::this_thread::yield();
  return 0;
}

TEST_F(StageJobsTest, APoolThatTakesNoMoreJobsLeavesThePartysMotionsToMainThread) {
  g_hold = true;
  std::vector<int> held;
  // The ring and queue sizes together only cap the attempts; the loop normally ends at the first
  // negative handle.
  for (int i = 0; i < kJobRingSize + kJobQueueSize; ++i) {
    const int handle = JobSubmit(1, &Blocker, nullptr, "blocker");
    if (handle < 0) break;
    held.push_back(handle);
  }
  ASSERT_LT(JobSubmit(1, &Blocker, nullptr, "blocker"), 0) << "the pool still takes jobs";
  ActionScene::StartJobs();
  EXPECT_EQ(GetStageWorld().party_job, -1);
  // Checked before FinishJobs, which shows that StartJobs itself ran the motions when its
  // submission was refused.
  EXPECT_EQ(qv::test::LastPartyMotionThread(), std::this_thread::get_id());
  ActionScene::FinishJobs();
  EXPECT_EQ(qv::test::TakeStageLog(), (Log{"party.motions", "party.skeletons", "party.post-motion",
                                           "enemies.skeletons", "enemies.finish-skeletons"}));
  // Must come before the polls, as no blocker returns while this is true.
  g_hold = false;
  for (int handle : held) JobPoll(handle, nullptr, -1);
}

}  // namespace
