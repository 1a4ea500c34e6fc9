/*
 * Checks the task tree and the frame loop through what callbacks write to a shared log and through
 * the order in which active tasks are collected. One fixture works on the tree alone, while the
 * other starts the frame threads with fake draw hooks and drives them with TaskRunFrame. Most
 * setups depend on each record holding a current and a next block: setters write to next, and a
 * callback counts only once next has been copied to current. Tests that build tasks outside a
 * frame therefore copy the block by hand or call Settle before running or killing anything.
 */
#include "system/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"
#include "system/fake_draw_hooks.h"

namespace {

// Update and draw callbacks can run on different threads, so appends go through Log and its mutex.
// The tests read the vector directly, but only between frames.
std::vector<std::string> g_log;
std::mutex g_log_mutex;

void Log(const std::string& s) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.push_back(s);
}

// Reads the name pointer from the first pointer-sized slot of the task's user data. Named fills
// that slot through the first creation argument; a root gets no such argument, so tests that need
// its name write the slot themselves.
const char* NameOf(CTask* t) {
  return static_cast<const char*>(*reinterpret_cast<void**>(TaskGetUserData(t)));
}

// Only the pointer is passed on, so the name must outlive the task; string literals do.
CTask* Named(CTask* parent, const char* name, TaskCallback update = nullptr) {
  return TaskCreateNamed(parent, nullptr, update, reinterpret_cast<uintptr_t>(name), 0, 0, 0);
}

// Collects afresh on each call, so the result reflects the latest suspend, resume or priority
// change. Each active task needs a name, the root included, because building a std::string from a
// null pointer is undefined.
std::vector<std::string> FrameOrder() {
  TaskCollectActive();
  std::vector<std::string> out;
  for (int i = 0; i < TaskFrameListCount(); ++i) out.push_back(NameOf(TaskFrameListAt(i)));
  return out;
}

// What the end of a frame does: every record's next block becomes current.
// Tasks made between frames need it, or the next frame start discards them.
void Settle() {
  for (int i = 0; i < kTaskCount; ++i) {
    CTask* t = TaskRecord(i);
    if (t->in_use) t->current = t->next;
  }
}

// Tree operations without threads.
class TaskTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TaskResetAll();
    g_log.clear();
  }
};

// Whole frames on both frame threads.
class TaskFrameTest : public ::testing::Test {
 protected:
  // The hooks go in and the log is cleared before the threads start, so neither step can race with
  // a frame.
  void SetUp() override {
    DrawFakes().Reset();
    InstallFakeDrawHooks();
    g_log.clear();
    CreateFrameThreads();
    SetDrawEnabled(true);
  }
  void TearDown() override { StopFrameThreads(); }
};

}  // namespace

TEST_F(TaskTreeTest, PriorityExchangeSortOrder) {
  struct Case {
    int a, b, c;
    std::vector<std::string> order;
  };
  // Lower values come first, but ties do not reliably keep collection order. With 40, 32, 32 the
  // result is C, B, A although B was collected before C; a stable sort would give B, C, A and fail
  // here.
  const Case cases[] = {
      {40, 32, 32, {"C", "B", "A"}},
      {32, 10, 32, {"B", "A", "C"}},
      {32, 32, 10, {"C", "B", "A"}},
      {32, 32, 32, {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    TaskResetAll();
    // Collected in the order A (the root), B, C.
    CTask* a = TaskCreateRoot(nullptr);
    *reinterpret_cast<void**>(TaskGetUserData(a)) = const_cast<char*>("A");
    CTask* b = Named(a, "B");
    CTask* cc = Named(a, "C");
    TaskSetPriority(a, c.a);
    TaskSetPriority(b, c.b);
    TaskSetPriority(cc, c.c);
    EXPECT_EQ(FrameOrder(), c.order) << c.a << " " << c.b << " " << c.c;
  }
}

TEST_F(TaskTreeTest, SuspendTreeHidesFollowingSiblingsAndResumeOnlyTheTask) {
  CTask* root = TaskCreateRoot(nullptr);
  *reinterpret_cast<void**>(TaskGetUserData(root)) = const_cast<char*>("R");
  CTask* t = Named(root, "T");
  Named(t, "T1");
  CTask* s = Named(root, "S");
  Named(s, "S1");
  EXPECT_EQ(FrameOrder(), (std::vector<std::string>{"R", "T", "T1", "S", "S1"}));

  // Suspending T also hides its later sibling S and S1, not just T and T1. Resuming T brings back
  // T1 with it, but S stays hidden until it is resumed in its own right.
  TaskSuspendTree(t);
  EXPECT_EQ(FrameOrder(), (std::vector<std::string>{"R"}));
  TaskResume(t);
  EXPECT_EQ(FrameOrder(), (std::vector<std::string>{"R", "T", "T1"}));
  TaskResumeTree(s);
  EXPECT_EQ(FrameOrder(), (std::vector<std::string>{"R", "T", "T1", "S", "S1"}));
}

TEST_F(TaskTreeTest, ThirtyThirdTaskIsRefusedAndChangesNothing) {
  CTask* root = TaskCreateRoot(nullptr);
  ASSERT_NE(root, nullptr);
  std::vector<CTask*> made;
  // Starts at 1 because the root already holds one record, so this loop uses up the rest.
  for (int i = 1; i < kTaskCount; ++i) {
    CTask* t = TaskCreate(root, nullptr, nullptr);
    ASSERT_NE(t, nullptr) << i;
    made.push_back(t);
  }
  CTask* last_child = made.back();
  EXPECT_EQ(TaskCreate(root, nullptr, nullptr), nullptr);
  EXPECT_EQ(TaskCreateRoot(nullptr), nullptr);
  // A refused creation must not leave a half-linked sibling behind the last child.
  EXPECT_EQ(last_child->next.sibling.load(), nullptr);
  TaskCollectActive();
  EXPECT_EQ(TaskFrameListCount(), kTaskCount);
  // A freed record is taken again, lowest index first.
  TaskKill(made[3]);
  EXPECT_EQ(TaskCreate(root, nullptr, nullptr), made[3]);
}

TEST_F(TaskTreeTest, EndCallbacksRunDepthFirstPreOrder) {
  CTask* root = TaskCreateRoot(nullptr);
  CTask* a = Named(root, "A");
  CTask* a1 = Named(a, "A1");
  Named(a1, "A1x");
  Named(a, "A2");
  Named(root, "B");
  auto on_end = [](CTask* t) { Log(NameOf(t)); };
  for (int i = 0; i < kTaskCount; ++i) {
    CTask* t = TaskRecord(i);
    // The root is left out because it has no name for the callback to log.
    if (t->in_use && t != root) {
      TaskSetOnEnd(t, on_end);
      t->current = t->next;  // end callbacks come from the current block
    }
  }
  TaskKill(a);
  EXPECT_EQ(g_log, (std::vector<std::string>{"A", "A1", "A1x", "A2"}));
  // A is gone from the root's children; B stays.
  ASSERT_NE(TaskGetChild(root), nullptr);
  EXPECT_STREQ(NameOf(TaskGetChild(root)), "B");
  EXPECT_FALSE(a1->in_use);
}

TEST_F(TaskTreeTest, EndCallbackSetInTheSameFrameIsNotCalled) {
  CTask* root = TaskCreateRoot(nullptr);
  CTask* t = Named(root, "T");
  // The setter writes to the next block and nothing copies it to current before the kill, so the
  // kill finds no end callback.
  TaskSetOnEnd(t, [](CTask*) { Log("end"); });
  TaskKill(t);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(TaskFrameTest, ChildSignalIsSeenInTheSameFrameAndKeptUntilCleared) {
  // Static so that the lambda, which must capture nothing to serve as a plain callback, can reach
  // it. It is reset below because a static keeps its value if the test is repeated.
  static std::atomic<uint32_t> seen_in_locked{0};
  seen_in_locked = 0;
  CTask* root = TaskCreateRoot(nullptr);
  // The locked update runs after the update pass, so the root already sees the signal its child
  // raised in this frame.
  TaskSetLockedUpdate(root, [](CTask* t) { seen_in_locked = TaskGetSignal(t); });
  root->current = root->next;
  TaskCreate(root, nullptr, [](CTask* t) { TaskSignalParent(t, 1); });
  Settle();
  TaskRunFrame();
  EXPECT_EQ(seen_in_locked.load(), 1u);
  EXPECT_EQ(TaskGetSignal(root), 1u);
  TaskClearSignal(root);
  EXPECT_EQ(TaskGetSignal(root), 0u);
}

TEST_F(TaskFrameTest, TaskThatKillsItselfSkipsItsLockedUpdateAndFrameEnd) {
  CTask* root = TaskCreateRoot(nullptr);
  CTask* t = TaskCreate(
      root, [](CTask*) { Log("locked"); },
      [](CTask* self) {
        Log("update");
        TaskKill(self);
      });
  // Written straight into the next block; Settle then makes it current, so its absence from the
  // log is due to the kill alone.
  t->next.frame_end = [](CTask*) { Log("frame end"); };
  Settle();
  TaskRunFrame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"update"}));
  EXPECT_FALSE(t->in_use);
}

TEST_F(TaskFrameTest, DrawingDisabledRunsNoDrawCallbacksButTheFrameCompletes) {
  CTask* root = TaskCreateRoot(nullptr);
  TaskSetDraw(root, [](CTask*) { Log("draw"); });
  TaskSetPreDraw(root, [](CTask*) { Log("pre"); });
  TaskSetPostDraw(root, [](CTask*) { Log("post"); });
  root->current = root->next;
  SetDrawEnabled(false);
  // Compared as a difference, so the check does not depend on where the counter starts.
  const uint64_t disp_before = DispThreadFrames();
  TaskRunFrame();
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(DrawFakes().begin_draw.load(), 0);
  EXPECT_EQ(DispThreadFrames(), disp_before + 1);

  SetDrawEnabled(true);
  TaskRunFrame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"pre", "draw", "post"}));
  EXPECT_EQ(DrawFakes().begin_draw.load(), 1);
  EXPECT_EQ(DrawFakes().end_draw.load(), 1);
}

namespace {
// Tasks made by both frame threads at the same moment: see the test below.
constexpr int kMadeBySide = 15;  // 2 x 15 and the root fit the 32 records
// Each side writes only its own row, so the array needs no lock; the test reads it after
// TaskRunFrame returns.
CTask* g_made[2][kMadeBySide];
std::atomic<int> g_arrived{0};

void MakeTasksOnceBothArrive(int side) {
  ++g_arrived;
  // A busy machine may keep the other thread away for a long while; the
  // limit only keeps a frame whose passes never meet from hanging the test.
  qv::test::WaitUntil([] { return g_arrived.load() >= 2; }, qv::test::kPatientWait,
                      std::chrono::milliseconds(0));
  for (CTask*& t : g_made[side]) t = TaskCreate(nullptr, nullptr, nullptr);
}
}  // namespace

TEST_F(TaskFrameTest, TasksMadeOnBothFrameThreadsAtOnceGetRecordsOfTheirOwn) {
  // The update pass (MainThread) and the draw pass (DispThread) of one frame
  // run at the same time; each makes tasks as fast as it can once both are
  // there. Every task made must have a record of its own.
  CTask* root = TaskCreateRoot(nullptr);
  TaskSetUpdate(root, [](CTask*) { MakeTasksOnceBothArrive(0); });
  TaskSetDraw(root, [](CTask*) { MakeTasksOnceBothArrive(1); });
  root->current = root->next;
  for (int frame = 0; frame < 200; ++frame) {
    // Without this reset the count would still be 2 from the frame before, and neither side would
    // wait for the other.
    g_arrived = 0;
    TaskRunFrame();
    std::set<CTask*> records;
    for (auto& side : g_made) {
      for (CTask* t : side) {
        ASSERT_NE(t, nullptr) << "frame " << frame;
        // The insert reports false when the pointer is already in the set, meaning two creations
        // were handed the same record.
        EXPECT_TRUE(records.insert(t).second) << "one record made twice in frame " << frame;
      }
    }
    ASSERT_EQ(records.size(), 2u * kMadeBySide);
    // Each frame needs 30 free records and the root leaves 31, so a second frame would run out if
    // these were not released.
    for (CTask* t : records) TaskKill(t);
  }
}

TEST_F(TaskFrameTest, TaskMadeInFrameNRunsFromNPlusOneWithFrameCountZero) {
  static std::vector<uint32_t> counts;
  static CTask* made = nullptr;
  counts.clear();
  made = nullptr;
  TaskCreateRoot([](CTask* root) {
    // Creates the task once only; later frames run this callback again.
    if (made == nullptr) {
      made = TaskCreate(root, nullptr, [](CTask* self) { counts.push_back(TaskGetFrameCount(self)); });
    }
  });
  TaskRunFrame();  // frame 1 makes the task
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(counts.empty());
  TaskRunFrame();
  TaskRunFrame();
  // Frame 2 records 0 and frame 3 records 1. The count rises after the update has run, so it reads
  // 2 once frame 3 is over.
  EXPECT_EQ(counts, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(TaskGetFrameCount(made), 2u);
}

TEST_F(TaskFrameTest, CallbackChangesTakeEffectNextFrame) {
  CTask* root = TaskCreateRoot([](CTask* self) {
    Log("first");
    TaskSetUpdate(self, [](CTask*) { Log("second"); });
  });
  TaskRunFrame();
  TaskRunFrame();
  TaskRunFrame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"first", "second", "second"}));
  (void)root;
}

TEST_F(TaskFrameTest, LoaderChildrenRunOneAtATime) {
  CTask* root = TaskCreateRoot(nullptr);
  // Each frame the loader suspends everything and then resumes only its first child. As "one"
  // never ends, it stays first and "two" never gets a turn.
  CTask* loader = TaskCreate(root, nullptr, [](CTask*) {
    TaskSuspendAll();
    if (CTask* first = TaskGetChild(GetLoaderTask())) TaskResume(first);
  });
  SetLoaderTask(loader);
  TaskCreate(loader, nullptr, [](CTask*) { Log("one"); });
  TaskCreate(loader, nullptr, [](CTask*) { Log("two"); });
  Settle();
  EXPECT_TRUE(LoaderHasChildTask());
  for (int i = 0; i < 4; ++i) TaskRunFrame();
  for (const auto& s : g_log) EXPECT_EQ(s, "one");
  // The loop above passes on an empty log, so this shows that the first child did run.
  EXPECT_FALSE(g_log.empty());
}
