// The loader task with the game flow's update and the real loading screen.
#include "flow/loader_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/task.h"
#include "ui/windows/loading_screen.h"

namespace {

int InUseRecords() {
  int n = 0;
  for (int i = 0; i < kLoadQueueSize; ++i) n += LoadQueueRecord(i)->procedure != nullptr;
  return n;
}

class LoaderTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLoadingScreenService(GetLoadingScreen());
    TaskResetAll();
    ResetChildLoads();
    ResetLoader();
    ResetLoadingIndicator();
    loader = TaskCreateRoot(nullptr);
    SetLoaderTask(loader);
  }
  void TearDown() override {
    DisableFastLoading();
    ResetLoader();
    TaskResetAll();
  }
  CTask* loader = nullptr;
};

}  // namespace

TEST_F(LoaderTaskTest, TheIndicatorComesOnAfterTenBusyFramesAndGoesAfterTenIdleOnes) {
  LoadingScreen* screen = GetLoadingScreen();
  // A child of the loader task keeps the loader busy.
  CTask* work = TaskCreate(loader, nullptr, nullptr);
  ASSERT_FALSE(IsLoaderIdle());
  for (int frame = 1; frame <= 12; ++frame) {
    LoadTaskUpdate(loader);
    EXPECT_EQ(screen->IndicatorShown(), frame >= 10) << "busy frame " << frame;
    EXPECT_FALSE(screen->IsLoaderIdleSeen()) << "the screen is told, busy frame " << frame;
  }
  EXPECT_EQ(GetLoadingIndicatorCount(), 10);

  TaskKill(work);
  ASSERT_TRUE(IsLoaderIdle());
  for (int frame = 1; frame <= 12; ++frame) {
    LoadTaskUpdate(loader);
    EXPECT_EQ(screen->IndicatorShown(), frame < 10) << "idle frame " << frame;
    EXPECT_TRUE(screen->IsLoaderIdleSeen()) << "the screen is told, idle frame " << frame;
  }
  EXPECT_EQ(GetLoadingIndicatorCount(), 0);
  // At its bound the counter switches the indicator every frame.
  screen->SetMode(1);
  LoadTaskUpdate(loader);
  EXPECT_FALSE(screen->IndicatorShown());

  // A short load never shows it.
  work = TaskCreate(loader, nullptr, nullptr);
  for (int frame = 0; frame < 9; ++frame) LoadTaskUpdate(loader);
  TaskKill(work);
  LoadTaskUpdate(loader);
  EXPECT_FALSE(screen->IndicatorShown());

  // Frame by frame from a settled counter: shown from busy frame
  // `first_shown` (0: never) through idle frame `last_idle_shown`.
  struct Case {
    int busy_frames;
    int first_shown;
    int last_idle_shown;
  };
  const Case cases[] = {{1, 0, 0}, {30, 10, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("load of " + std::to_string(c.busy_frames) + " frames");
    for (int settle = 0; settle < 20 && GetLoadingIndicatorCount() > 0; ++settle) LoadTaskUpdate(loader);
    ASSERT_EQ(GetLoadingIndicatorCount(), 0);
    ASSERT_FALSE(screen->IndicatorShown());
    work = TaskCreate(loader, nullptr, nullptr);
    for (int frame = 1; frame <= c.busy_frames; ++frame) {
      LoadTaskUpdate(loader);
      EXPECT_EQ(screen->IndicatorShown(), c.first_shown != 0 && frame >= c.first_shown)
          << "busy frame " << frame;
    }
    TaskKill(work);
    for (int frame = 1; frame <= 15; ++frame) {
      LoadTaskUpdate(loader);
      EXPECT_EQ(screen->IndicatorShown(), frame <= c.last_idle_shown) << "idle frame " << frame;
    }
  }
}

TEST_F(LoaderTaskTest, FastLoadingStepsTheQueueFiveTimesAFrame) {
  // Requests that end at their first step.
  for (int i = 0; i < 12; ++i) QueuePoolFileLoad("x", nullptr, nullptr, nullptr);
  LoadTaskUpdate(loader);
  EXPECT_EQ(InUseRecords(), 11);
  EnableFastLoading();
  LoadTaskUpdate(loader);
  EXPECT_EQ(InUseRecords(), 6);
  LoadTaskUpdate(loader);
  EXPECT_EQ(InUseRecords(), 1);
  // The game flow's reset turns it off.
  ResetLoader();
  EXPECT_FALSE(IsFastLoading());
}

TEST(LoaderTaskFrames, TheLoaderStepsTheQueueAndRunsItsChildrenOneAtATime) {
  qv::test::TempFolder folder;
  const std::string path = folder / "f.bin";
  ASSERT_TRUE(qv::test::WriteBytes(path, qv::test::PatternBytes(32, 4)));
  std::vector<uint8_t> buffer(32);
  uint32_t size = 0;
  // Each child ends itself after three runs; the second must not run
  // before the first has ended.
  static int runs[2];
  static bool together;
  runs[0] = runs[1] = 0;
  together = false;
  qv::test::FrameRig rig([&](CTask* root) {
    if (TaskGetFrameCount(root) != 0) return;
    CTask* loader = GetLoaderTask();
    TaskCreate(loader, nullptr, [](CTask* t) {
      if (++runs[0] == 3) TaskKill(t);
    });
    TaskCreate(loader, nullptr, [](CTask* t) {
      together = together || runs[0] < 3;
      if (++runs[1] == 3) TaskKill(t);
    });
    RequestFileLoad(loader, path.c_str(), buffer.data(), 32, &size);
  });
  StartLoaderTask(rig.root());
  // Made before the first frame: its link must hold from that frame on.
  TaskApplyPendingTree(rig.root());
  ASSERT_NE(GetLoaderTask(), nullptr);
  EXPECT_EQ(TaskGetChild(rig.root()), GetLoaderTask());

  ASSERT_TRUE(rig.RunUntil([&] { return size == 32 && runs[1] == 3; }));
  EXPECT_EQ(buffer, qv::test::PatternBytes(32, 4));
  EXPECT_FALSE(together);
  ASSERT_TRUE(rig.RunUntil([] { return IsLoaderIdle(); }));
}

TEST_F(LoaderTaskTest, TheLoadingScreenWaitsForTheLoaderInModeTwoAndClosesAfterItsCountdown) {
  // Not bound to a package: its clips read as ended, so the countdown runs
  // from the 5 that Start set.
  LoadingScreen* screen = GetLoadingScreen();
  EXPECT_FALSE(IsLoadingScreenFinished()) << "not finishing";
  CTask* work = TaskCreate(loader, nullptr, nullptr);
  StartLoadingScreen(2);
  EXPECT_EQ(screen->mode(), 2);
  EXPECT_TRUE(screen->IndicatorShown());
  UpdateLoadingScreen();
  EXPECT_FALSE(screen->IsReady()) << "the pictures wait for the loader";
  LoadTaskUpdate(loader);
  UpdateLoadingScreen();
  EXPECT_FALSE(screen->IsReady()) << "the loader task says it is busy";
  TaskKill(work);
  UpdateLoadingScreen();
  EXPECT_FALSE(screen->IsReady()) << "idle, but the loader task has not said so yet";
  LoadTaskUpdate(loader);
  UpdateLoadingScreen();
  EXPECT_TRUE(screen->IsReady());
  FinishLoadingScreen();
  for (int call = 1; call <= 5; ++call) EXPECT_FALSE(IsLoadingScreenFinished()) << "call " << call;
  EXPECT_TRUE(IsLoadingScreenFinished());
  EXPECT_FALSE(screen->IndicatorShown());
  EXPECT_FALSE(screen->IsReady());
  EXPECT_EQ(screen->mode(), 0) << "a mode-2 showing leaves mode 0";
}
