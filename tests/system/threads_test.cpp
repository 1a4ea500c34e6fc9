#include "system/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "support/wait_until.h"
#include "system/frame_time.h"

namespace {

std::atomic<bool> g_release{false};
std::atomic<int> g_started{0};

int32_t BlockingJob(void* value) {
  g_started.fetch_add(1);
  while (!g_release.load()) qv::platform::SleepMillis(1);
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
}

int32_t ReturnArgument(void* value) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(value)); }

// Polls until the job has ended; 0 only when it has not within the patient
// limit, however long a starved worker takes to run it.
int PollUntilDone(int handle, int32_t* result) {
  int r = 0;
  qv::test::WaitUntil([&] { return (r = JobPoll(handle, result, 0)) != 0; });
  return r;
}

class JobPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_release = false;
    g_started = 0;
    CreateJobThreads();
  }
  void TearDown() override {
    g_release = true;
    DestroyJobThreads();
  }
};

}  // namespace

TEST(MutexTest, RecursiveLockNeedsOneUnlockPerLock) {
  CMutex mutex;
  mutex.Lock();
  mutex.Lock();
  mutex.Unlock();
  // Still held once: another thread cannot take it yet.
  std::atomic<bool> taken{false};
  std::thread other([&] {
    mutex.Lock();
    taken = true;
    mutex.Unlock();
  });
  qv::platform::SleepMillis(20);
  EXPECT_FALSE(taken.load());
  mutex.Unlock();
  other.join();
  EXPECT_TRUE(taken.load());
}

TEST(MutexTest, UnlockingAMutexNotHeldRaisesSystemError) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer reports the deliberate misuse itself";
#endif
  CMutex mutex;
  EXPECT_THROW(mutex.Unlock(), std::system_error);
}

TEST(EventTest, ManualResetStaysSignalledUntilReset) {
  CEventFlg event;
  event.Create();
  event.Set();
  event.Wait();
  event.Wait();  // still signalled
  event.Reset();
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    event.Wait();
    woke = true;
  });
  qv::platform::SleepMillis(20);
  EXPECT_FALSE(woke.load());
  event.Set();
  waiter.join();
  EXPECT_TRUE(woke.load());
  event.Close();
  EXPECT_FALSE(event.HasEvent());
}

TEST_F(JobPoolTest, RunningJobPollsPendingThenDoneOnceThenBadHandle) {
  int handle = JobSubmit(1, &BlockingJob, reinterpret_cast<void*>(7), "FileRead");
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(qv::test::WaitUntil([] { return g_started.load() != 0; })) << "the job never started";
  int32_t result = 0;
  EXPECT_EQ(JobPoll(handle, &result, 0), 0);
  EXPECT_EQ(JobPoll(handle, &result, 0), 0);  // the handle stays valid
  g_release = true;
  EXPECT_EQ(PollUntilDone(handle, &result), 1);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(JobPoll(handle, &result, 0), -1);
}

TEST_F(JobPoolTest, UnderTheFixedStepAPollWaitsForItsJob) {
  // A file read that a frame polls ends in that frame, however slow the
  // worker: what the frame sees cannot hang on the machine's speed.
  SetFixedStep(true);
  const int handle = JobSubmit(1, &BlockingJob, reinterpret_cast<void*>(5), "FileRead");
  ASSERT_GE(handle, 0);
  std::thread releaser([] {
    qv::platform::SleepMillis(50);
    g_release = true;
  });
  int32_t result = 0;
  EXPECT_EQ(JobPoll(handle, &result, 0), 1);
  EXPECT_TRUE(g_release.load());
  EXPECT_EQ(result, 5);
  releaser.join();
  SetFixedStep(false);
}

TEST_F(JobPoolTest, StartingTheWorkersAgainWhileTheyRunChangesNothing) {
  // A second start would put a second set of threads on the same worker
  // records: they would take each other's jobs and never be stopped.
  CreateJobThreads();
  CreateJobThreads();
  std::atomic<int> runs{0};
  std::vector<int> handles;
  for (int i = 0; i < 16; ++i) {
    handles.push_back(JobSubmit(
        1,
        [](void* counter) {
          return static_cast<int32_t>(static_cast<std::atomic<int>*>(counter)->fetch_add(1));
        },
        &runs, "Count"));
  }
  for (int handle : handles) {
    ASSERT_GE(handle, 0);
    int32_t result = 0;
    EXPECT_EQ(PollUntilDone(handle, &result), 1);
  }
  EXPECT_EQ(runs.load(), 16) << "every job ran exactly once";
  // The teardown's one DestroyJobThreads stops every worker; the leak
  // checker sees no thread left behind.
}

TEST_F(JobPoolTest, FailedJobResultIsDeliveredAndNullResultIsNotWritten) {
  int handle = JobSubmit(1, &ReturnArgument, reinterpret_cast<void*>(-1), "FileOpen");
  ASSERT_GE(handle, 0);
  int32_t result = 123;
  EXPECT_EQ(JobPoll(handle, &result, -1), 1);
  EXPECT_EQ(result, -1);

  handle = JobSubmit(1, &ReturnArgument, reinterpret_cast<void*>(5), "FileOpen");
  EXPECT_EQ(JobPoll(handle, nullptr, -1), 1);
}

TEST_F(JobPoolTest, SixtyFifthJobFailsAndFreesItsRingSlot) {
  int handles[kJobQueueSize];
  for (int i = 0; i < kJobQueueSize; ++i) {
    handles[i] = JobSubmit(1, &BlockingJob, nullptr, "FileRead");
    ASSERT_GE(handles[i], 0) << i;
  }
  const int failed = JobSubmit(1, &BlockingJob, nullptr, "FileRead");
  EXPECT_EQ(failed, -1);
  // The slot the failed call probed after the last taken one is free again:
  // polling it is a bad handle, and the next start takes it.
  const int next_slot = handles[kJobQueueSize - 1] + 1;
  EXPECT_EQ(JobPoll(next_slot, nullptr, 0), -1);

  g_release = true;
  for (int h : handles) EXPECT_EQ(PollUntilDone(h, nullptr), 1);
  for (int e = 0; e < kJobQueueSize; ++e) EXPECT_EQ(JobQueueEntryState(e), 0);
  // And the next submission is given that very slot.
  int32_t result = 0;
  const int reused = JobSubmit(1, &ReturnArgument, reinterpret_cast<void*>(3), "FileRead");
  EXPECT_EQ(reused, next_slot);
  EXPECT_EQ(JobPoll(reused, &result, -1), 1);
  EXPECT_EQ(result, 3);
}

TEST_F(JobPoolTest, FinishedJobsQueueEntryIsReused) {
  int first = JobSubmit(1, &ReturnArgument, reinterpret_cast<void*>(1), "a");
  ASSERT_EQ(JobPoll(first, nullptr, -1), 1);
  // With the queue empty again, a full queue's worth fits once more.
  g_release = false;
  int handles[kJobQueueSize];
  for (int i = 0; i < kJobQueueSize; ++i) {
    handles[i] = JobSubmit(1, &BlockingJob, nullptr, "b");
    ASSERT_GE(handles[i], 0);
  }
  g_release = true;
  for (int h : handles) EXPECT_EQ(PollUntilDone(h, nullptr), 1);
}

TEST(JobPollTest, HandlesOutOfRangeOrFreeAreBad) {
  EXPECT_EQ(JobPoll(-1, nullptr, 0), -1);
  EXPECT_EQ(JobPoll(kJobRingSize, nullptr, 0), -1);
  EXPECT_EQ(JobPoll(100, nullptr, 0), -1);
  EXPECT_EQ(JobStart(2, &ReturnArgument, nullptr, 0, 0, 0, nullptr), -1);
}

TEST(OsThreadTest, WaitOnFinishedThreadReturnsDoneAndClosesIt) {
  int handle = JobStart(0, &ReturnArgument, nullptr, 0, 0, 0x80000, "T");
  ASSERT_GE(handle, 0);
  int r = 0;
  qv::test::WaitUntil([&] { return (r = JobPoll(handle, nullptr, 0)) != 0; });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(JobPoll(handle, nullptr, 0), -1);

  CThread_OS never_started;
  EXPECT_EQ(never_started.Wait(nullptr, 0), 1);
}

TEST(UserJobTest, TimedWaitGivesUpWithoutWorkers) {
  // No workers run: the job stays queued and a bounded wait times out.
  CThread_User job;
  ASSERT_EQ(job.Start(&ReturnArgument, nullptr, 0, 0, 0, nullptr), 0);
  const uint64_t start = qv::platform::NowMicros();
  EXPECT_EQ(job.Wait(nullptr, 3000), 0);
  EXPECT_GE(qv::platform::NowMicros() - start, 3000u);
}
