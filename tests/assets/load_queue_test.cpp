/*
 * Drives the asset load queue against real files in a temporary folder and checks what a request
 * leaves behind: its output buffer, its slot, the memory area and the asynchronous file. With a
 * QueueRig, a test queues requests and StepUntilIdle alternates between waiting for the job pool
 * and calling LoadStep until the head record is free. The two tests at the end use a FrameRig
 * instead, where task updates make the requests and frames carry them out. A bad request is often
 * followed by a good one in the same queue, which shows that a failure ends only its own request.
 * Buffers, entries and path strings are declared so that they live until the queue has drained.
 */
#include "assets/load_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "assets/cat_area_fixture.h"
#include "assets/cat_asset.h"
#include "assets/fake_loading_screen.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "support/alloc_counter.h"
#include "support/asset_files.h"
#include "support/cat_writer.h"
#include "support/file_faults.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

using qv::test::AsyncFileIsClosed;
using qv::test::PatternBytes;
using qv::test::StepUntilIdle;
using qv::test::WriteBytes;

// A path longer than the entry's array is cut short by snprintf and still ends in a zero, so the
// hash of a loaded file is compared with entry.path and not with the string given here.
FileNameEntry EntryFor(const std::string& path) {
  FileNameEntry e{};
  std::snprintf(e.path, sizeof e.path, "%s", path.c_str());
  return e;
}

// The folder is a member while the rigs are locals of the test bodies, so a rig closes the
// asynchronous file and ends its threads before the folder goes.
class LoadQueueTest : public qv::test::CatAreaTest {
 protected:
  // The fakes are reset first so that their counters start at zero for each test; one test counts
  // the loader's resets exactly. The tests use at most three slots at a time, which fits the
  // buffer made here.
  void SetUp() override {
    LoaderFakes().Reset();
    CatAreaTest::SetUp();
    cat.Init();
    ASSERT_TRUE(cat.MakeBuff(4));
  }

  // The write is checked with EXPECT because a gtest ASSERT returns without a value and cannot
  // stand in a function that returns a string.
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder / name;
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }

  qv::test::TempFolder folder;
};

}  // namespace

// A plain file load is all or nothing: with 99 bytes of room for a 100-byte file the buffer stays
// untouched rather than receiving the first 99 bytes.
TEST_F(LoadQueueTest, FileIntoABufferNeverPassesItsCapacity) {
  qv::test::QueueRig rig;
  const std::vector<uint8_t> content = PatternBytes(100, 3);
  const std::string path = File("f.bin", content);
  struct Case {
    const char* name;
    std::string path;
    int32_t capacity;
    bool nullBuffer;
    bool loads;
  };
  const Case cases[] = {
      {"exact fit", path, 100, false, true},      {"room to spare", path, 150, false, true},
      {"one byte short", path, 99, false, false}, {"missing file", folder / "none.bin", 150, false, false},
      {"no buffer", path, 150, true, false},
  };
  const std::string next = File("next.bin", PatternBytes(10, 9));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer is 10 bytes longer than the largest capacity used and filled with 0xEE, so a
    // write past the capacity or a partial write by a failed load shows up.
    std::vector<uint8_t> buffer(160, 0xEE);
    uint32_t size = 12345;
    std::vector<uint8_t> after(16, 0);
    uint32_t after_size = 0;
    LoadQueueAdd(kLoadFile, const_cast<char*>(c.path.c_str()), c.nullBuffer ? nullptr : buffer.data(),
                 c.capacity, &size);
    LoadQueueAdd(kLoadFile, const_cast<char*>(next.c_str()), after.data(), 16, &after_size);
    // Adding only fills a record; the load itself needs LoadStep, so the queue cannot be idle yet.
    EXPECT_FALSE(IsLoaderIdle());
    ASSERT_GE(StepUntilIdle(), 0);
    if (c.loads) {
      EXPECT_EQ(size, 100u);
      EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()));
      // Byte 100 is the first one behind the file's content. With a capacity of 150 it shows that
      // the load writes the file's length and not the whole capacity.
      EXPECT_EQ(buffer[100], 0xEE);
    } else {
      // A failed load into a caller's buffer leaves the size as it was, so the caller must preset
      // it to tell failure from success.
      EXPECT_EQ(size, 12345u);
      EXPECT_EQ(buffer, std::vector<uint8_t>(160, 0xEE));
    }
    // The request behind it runs normally.
    EXPECT_EQ(after_size, 10u);
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 10), PatternBytes(10, 9));
    EXPECT_TRUE(AsyncFileIsClosed());
  }
}

// Covers three outcomes of a pool load: a block handed to the caller, a block taken and returned
// after a failed read, and no block at all. They differ in what happens to the caller's two
// outputs.
TEST_F(LoadQueueTest, FileIntoAPoolBlockGivesTheBlockBackWhenTheReadFails) {
  qv::test::QueueRig rig;
  const std::string path = File("p.bin", PatternBytes(300, 5));
  std::vector<uint8_t> memory(4096);
  BlockPool pool;
  pool.Init();
  pool.AttachBuffer(memory.data(), static_cast<int32_t>(memory.size()), 1);

  void* block = nullptr;
  uint32_t size = 0;
  EXPECT_TRUE(QueuePoolFileLoad(path.c_str(), &pool, &block, &size));
  ASSERT_GE(StepUntilIdle(), 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 300u);
  EXPECT_EQ(std::memcmp(block, PatternBytes(300, 5).data(), 300), 0);
  // The caller owns the loaded block. It has to go back here, or the check for 4096 free bytes
  // after the failed read could not hold.
  pool.Free(block);

  {
    qv::test::FileFaultPlan plan;
    // Reads fail with EIO for as long as the faults object lives, that is, to the end of this
    // block.
    plan.preadErrno = EIO;
    qv::test::FileFaults faults(plan);
    // Both outputs start with values that no failed load would produce, so the null and the zero
    // below prove that the failure wrote them.
    block = reinterpret_cast<void*>(1);
    size = 7;
    QueuePoolFileLoad(path.c_str(), &pool, &block, &size);
    ASSERT_GE(StepUntilIdle(), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(pool.FreeSpace(), 4096);
    EXPECT_TRUE(AsyncFileIsClosed());
  }

  // A pool without room: nothing is stored.
  BlockPool small;
  small.Init();
  // The second pool reuses the same memory, which works because the first one has no block in use
  // any more. Its 128 bytes cannot hold the 300-byte file.
  small.AttachBuffer(memory.data(), 128, 1);
  block = nullptr;
  size = 7;
  QueuePoolFileLoad(path.c_str(), &small, &block, &size);
  QueuePoolFileLoad(path.c_str(), nullptr, &block, &size);
  ASSERT_GE(StepUntilIdle(), 0);
  EXPECT_EQ(block, nullptr);
  // Without a block the size is not written and keeps its 7, unlike the failed read above, which
  // sets it to 0.
  EXPECT_EQ(size, 7u);
  EXPECT_TRUE(AsyncFileIsClosed());
}

TEST_F(LoadQueueTest, ACatTakesAStepPerTypeBesidesOpeningReadingTheHeadAndClosing) {
  qv::test::QueueRig rig;
  const qv::test::CatFile file = qv::test::BuildCat(qv::test::SampleCatPlan());
  const FileNameEntry entry = EntryFor(File("s.cat", file.bytes));
  CatAssetInfo* slot = cat.FindSlot("SAMPLE");
  EXPECT_TRUE(RequestCatLoad(&entry, slot, area, nullptr));
  EXPECT_FALSE(IsLoaderIdle());
  const int steps = StepUntilIdle();
  // StepUntilIdle returns the number of LoadStep calls. Only the minimum is checked: one step per
  // type, plus one each for opening, reading the head and closing.
  EXPECT_GE(steps, kCatTypeCount + 3);
  ASSERT_TRUE(IsCatSlotLoaded(slot));
  EXPECT_EQ(slot->fileHash, HashName(entry.path));
  int32_t size = 0;
  const uint8_t* table = GetCatData(slot, "table", 0, &size);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(table), size), "id,value\n1,2\n");
  EXPECT_EQ(FindCatEntryIndex(slot, "face", 0, 0), 1);
  EXPECT_TRUE(AsyncFileIsClosed());
  EXPECT_TRUE(ReleaseCatSlotData(slot, false));
  // Releasing the slot must return everything the load placed in the area, so an empty area here
  // rules out a group that the slot lost track of.
  EXPECT_TRUE(AreaIsEmpty());
}

// A load dropped half way (its queue reset or its task killed) leaves its
// head buffers behind; the next cat load frees them rather than losing them.
TEST_F(LoadQueueTest, ACatLoadDroppedWhileReadingItsHeadLeaksNothing) {
  qv::test::QueueRig rig;
  const FileNameEntry first = EntryFor(File("first.cat", qv::test::CatBytes(qv::test::SampleCatPlan())));
  const FileNameEntry second = EntryFor(File("second.cat", qv::test::CatBytes(qv::test::SampleCatPlan())));
  CatAssetInfo* dropped = cat.FindSlot("DROPPED");
  CatAssetInfo* loaded = cat.FindSlot("LOADED");
  // Counting starts after the files, entries and slots exist, so that only heap use from the loads
  // themselves enters the comparison.
  const HeapCounter heap;
  RequestCatLoad(&first, dropped, area, nullptr);
  // Stops the load at step 2 with its request still in the head record. The limit turns a load
  // that never gets there into a failed assertion instead of a hang.
  for (int i = 0; i < 10000 && LoadQueueRecord(0)->step < 2; ++i) {
    qv::test::WaitJobsIdle();
    LoadStep();
  }
  ASSERT_EQ(LoadQueueRecord(0)->step, 2);
  // The reset empties the queue without running the remaining steps, so the dropped load will not
  // close its file. The loop below does that, repeating the close until it returns something other
  // than 0.
  ResetLoader();
  AsyncFileRequest none{nullptr};
  for (int i = 0; i < 1000 && AsyncFileClose(&none) == 0; ++i) qv::test::WaitJobsIdle();
  RequestCatLoad(&second, loaded, area, nullptr);
  ASSERT_GE(StepUntilIdle(), 0);
  EXPECT_TRUE(IsCatSlotLoaded(loaded));
  // Compared before the slot is released: the loaded data does not count as a heap allocation, and
  // the buffers of both the dropped and the finished load are already freed.
  EXPECT_EQ(heap.Allocations(), heap.Releases());
  EXPECT_TRUE(ReleaseCatSlotData(loaded, false));
}

// The same two slots serve every crafted file, so anything left by one round would disturb the
// next. A good cat queued behind each file must load whatever happened to the one before it.
TEST_F(LoadQueueTest, CraftedCatsFailTheirLoadAndLeaveNothingBehind) {
  qv::test::QueueRig rig;
  const FileNameEntry good = EntryFor(File("good.cat", qv::test::CatBytes(qv::test::SampleCatPlan())));
  CatAssetInfo* slot = cat.FindSlot("CRAFTED");
  CatAssetInfo* after = cat.FindSlot("AFTER");
  for (const auto& file : qv::test::CraftedCatFiles()) {
    SCOPED_TRACE(file.name);
    const FileNameEntry entry = EntryFor(File(file.name, file.bytes));
    RequestCatLoad(&entry, slot, area, nullptr);
    RequestCatLoad(&good, after, area, nullptr);
    ASSERT_GE(StepUntilIdle(), 0);
    EXPECT_EQ(IsCatSlotLoaded(slot), file.accepted);
    if (!file.accepted) {
      EXPECT_EQ(slot->fileHash, 0u);
      for (auto* buffer : slot->groupBuffer) EXPECT_EQ(buffer, nullptr);
      // The owner can say why: the head's fault when the head has one.
      ASSERT_NE(GetCatLoadError(slot), nullptr);
      // An empty file has no head to examine, so for it any error text will do. The same holds
      // when the head check finds nothing and the fault lies further into the file.
      const char* head = file.bytes.empty()
                             ? nullptr
                             : CatHeadError(file.bytes.data(), file.bytes.size(), file.bytes.size());
      if (head != nullptr) {
        EXPECT_STREQ(GetCatLoadError(slot), head);
      }
    } else {
      EXPECT_EQ(GetCatLoadError(slot), nullptr);
    }
    EXPECT_EQ(GetCatLoadError(after), nullptr);
    // A failed load clears the file hash but keeps the label, so the slot still belongs to its
    // name and can be loaded again.
    EXPECT_EQ(slot->labelHash, HashName("CRAFTED"));
    EXPECT_TRUE(IsCatSlotLoaded(after));
    EXPECT_TRUE(AsyncFileIsClosed());
    ReleaseCatSlotData(slot, false);
    ReleaseCatSlotData(after, false);
    EXPECT_TRUE(AreaIsEmpty());
    EXPECT_EQ(cat.WorkArea()->Count(), 1);
  }
}

// Each case stops the load at a different point, from a request without an entry to a group that
// finds no room. Afterwards the file must be closed and both areas must be as they were.
TEST_F(LoadQueueTest, ACatThatCannotBeOpenedReadOrPlacedEndsItsRequest) {
  qv::test::QueueRig rig;
  const std::vector<uint8_t> bytes = qv::test::CatBytes(qv::test::SampleCatPlan());
  const FileNameEntry entry = EntryFor(File("s.cat", bytes));
  const FileNameEntry missing = EntryFor(folder / "missing.cat");
  // Opening either must not wait on it or take it for a file that failed.
  const FileNameEntry a_folder = EntryFor(folder / "folder.cat");
  ASSERT_EQ(mkdir(a_folder.path, 0755), 0);
  const FileNameEntry a_pipe = EntryFor(folder / "pipe.cat");
  // A plain read-only open of a FIFO blocks until a writer appears, and none ever does here, so a
  // loader that opened it that way would hang.
  ASSERT_EQ(mkfifo(a_pipe.path, 0644), 0);
  // An area whose general buffer holds less than the raw-data group.
  GetGameMem()->ReserveArea("TINY_MEM", kMemKindGeneral, 16, 16);
  GameMemArea* tiny = GetGameMem()->FindArea("TINY_MEM");
  struct Case {
    const char* name;
    const FileNameEntry* entry;
    GameMemArea* area;
    bool failingReads;
    const char* why;  // what the slot's owner is told; null: the slot was not tried
  };
  const Case cases[] = {
      {"missing file", &missing, area, false, "the file cannot be opened"},
      {"a folder in its place", &a_folder, area, false, "the file is not a regular file"},
      {"a FIFO in its place", &a_pipe, area, false, "the file is not a regular file"},
      {"reads fail", &entry, area, true, "the file cannot be read"},
      {"no area", &entry, nullptr, false, "the memory area has no room for a group"},
      {"area too small", &entry, tiny, false, "the memory area has no room for a group"},
      {"no entry", nullptr, area, false, nullptr},
  };
  CatAssetInfo* slot = cat.FindSlot("FAILS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::test::FileFaultPlan plan;
    plan.preadErrno = c.failingReads ? EIO : 0;
    qv::test::FileFaults faults(plan);
    RequestCatLoad(c.entry, slot, c.area, nullptr);
    ASSERT_GE(StepUntilIdle(), 0);
    EXPECT_FALSE(IsCatSlotLoaded(slot));
    // A request without an entry never reaches the slot, which may still hold the error of the
    // case before it, so nothing is compared.
    if (c.why != nullptr) {
      EXPECT_STREQ(GetCatLoadError(slot), c.why);
    }
    EXPECT_EQ(slot->ppFilePtr, nullptr);
    EXPECT_TRUE(AsyncFileIsClosed());
    EXPECT_EQ(cat.WorkArea()->Count(), 1);
    EXPECT_TRUE(AreaIsEmpty());
    // The tiny area is checked in every case; for the one that loads into it, 16 free bytes mean
    // the failed load kept nothing.
    EXPECT_EQ(AreaKindFreeSpace(tiny, kMemKindGeneral), 16);
  }
}

TEST_F(LoadQueueTest, TheQueueIsAFifoOfSixtyFourRecords) {
  qv::test::QueueRig rig;
  // Requests that end at their first step (no pool), told apart by path.
  std::vector<std::string> paths;
  // All strings are stored before any pointer to them is queued, since a growing vector may move
  // them and leave the records with stale pointers.
  for (int i = 0; i < kLoadQueueSize + 1; ++i) paths.push_back("request " + std::to_string(i));
  for (const std::string& p : paths) QueuePoolFileLoad(p.c_str(), nullptr, nullptr, nullptr);
  EXPECT_EQ(LoadQueueTake(), nullptr);
  // The pointers themselves are compared, not the characters: a record keeps the caller's pointer,
  // so the string must outlive the request.
  EXPECT_EQ(LoadQueueRecord(kLoadQueueSize - 1)->arg0, paths[kLoadQueueSize - 1].c_str());
  for (int i = 0; i < kLoadQueueSize; ++i) {
    // Record 0 is always the oldest request. Each step ends it and the next one moves up, so after
    // i steps paths[i] is at the head.
    ASSERT_EQ(LoadQueueRecord(0)->arg0, paths[i].c_str());
    LoadStep();
  }
  // The 65th found no record and was dropped.
  EXPECT_TRUE(IsLoaderIdle());
}

// Runs without a rig: no step or frame is executed, and only the queue records and the task tree
// are examined.
TEST_F(LoadQueueTest, TaskFormsQueueForTheLoaderAndNeedAFreeTaskRecord) {
  TaskResetAll();
  ResetLoader();
  CTask* loader = TaskCreateRoot(nullptr);
  SetLoaderTask(loader);
  char buffer[8];
  EXPECT_TRUE(RequestFileLoad(loader, "queued", buffer, 8, nullptr));
  EXPECT_EQ(LoadQueueRecord(0)->procedure, &LoadProcFile);
  // A null path or entry is refused at once and takes no record, which is why record 1 is still
  // empty afterwards.
  EXPECT_FALSE(RequestFileLoad(loader, nullptr, buffer, 8, nullptr));
  EXPECT_FALSE(RequestCatLoadTask(loader, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(LoadQueueRecord(1)->procedure, nullptr);

  // Any other task gets a child load task of priority 64.
  CTask* other = TaskCreate(loader, nullptr, nullptr);
  ASSERT_TRUE(RequestFileLoad(other, "child", buffer, 8, nullptr));
  CTask* child = TaskGetChild(other);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->next.locked_update, &ChildLoadTaskUpdate);
  EXPECT_EQ(child->next.priority, kChildLoadPriority);
  // Uses up the task records, so that the next request from an ordinary task cannot get a child
  // and has to report false.
  while (TaskCreate(loader, nullptr, nullptr) != nullptr) {
  }
  EXPECT_FALSE(RequestPoolFileLoad(other, "no record", nullptr, nullptr, nullptr));

  // The reset frees every record and the loader's switches.
  SetFastLoading(true);
  ResetLoader();
  EXPECT_EQ(LoadQueueRecord(0)->procedure, nullptr);
  EXPECT_FALSE(IsFastLoading());
  // Two resets: the one at the start of this test and the one just above.
  EXPECT_EQ(LoaderFakes().resets, 2);
  TaskResetAll();
}

// Entries and slots are declared before the rig, so they outlive its threads and the root body
// that refers to them.
TEST_F(LoadQueueTest, ThreeChildLoadsRunInTurnAndSignalAfterTheThird) {
  std::vector<FileNameEntry> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back(
        EntryFor(File("c" + std::to_string(i) + ".cat", qv::test::CatBytes(qv::test::SampleCatPlan()))));
  }
  CatAssetInfo* slots[3] = {cat.FindSlot("C0"), cat.FindSlot("C1"), cat.FindSlot("C2")};
  qv::test::FrameRig rig([&](CTask* root) {
    // The body runs in every frame; without this check each frame would request the three cats
    // again.
    if (TaskGetFrameCount(root) != 0) return;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(RequestCatLoadTask(root, &entries[i], slots[i], area, nullptr));
    }
  });
  TaskRunFrame();
  // Made in the first frame, the child loads register in the next.
  EXPECT_EQ(GetChildLoadState().pending, 0);
  EXPECT_TRUE(IsLoaderIdle());
  TaskRunFrame();
  EXPECT_EQ(GetChildLoadState().pending, 3);
  EXPECT_FALSE(IsLoaderIdle());

  bool signal_early = false, out_of_turn = false;
  ASSERT_TRUE(rig.RunUntil([&] {
    const bool loaded[3] = {IsCatSlotLoaded(slots[0]) && slots[0]->groupBuffer[kCatNames] != nullptr,
                            IsCatSlotLoaded(slots[1]) && slots[1]->groupBuffer[kCatNames] != nullptr,
                            IsCatSlotLoaded(slots[2]) && slots[2]->groupBuffer[kCatNames] != nullptr};
    // The condition is sampled between frames, so both flags stay set once raised; otherwise a
    // wrong order that lasted one frame would be forgotten. Slot 1 loaded while slot 0 is not
    // counts as out of turn, but two loads that finish between samples do not.
    out_of_turn = out_of_turn || (loaded[1] && !loaded[0]) || (loaded[2] && !loaded[1]);
    const bool signalled = TaskGetSignal(rig.root()) != 0;
    signal_early = signal_early || (signalled && !loaded[2]);
    return signalled;
  }));
  EXPECT_FALSE(signal_early);
  EXPECT_FALSE(out_of_turn);
  for (CatAssetInfo* slot : slots) EXPECT_NE(GetCatData(slot, "table", 0, nullptr), nullptr);
  EXPECT_EQ(TaskGetChild(rig.root()), nullptr);
  EXPECT_EQ(GetChildLoadState().pending, 0);
  EXPECT_EQ(GetChildLoadState().activity, 0);
  EXPECT_TRUE(IsLoaderIdle());
  EXPECT_TRUE(AsyncFileIsClosed());
}

namespace {
// The parents' updates are plain functions and cannot capture locals, so they reach their paths
// and buffers through g_two, which must be set before the first frame runs.
struct TwoParents {
  std::string firstPath, secondPath;
  std::vector<uint8_t> first = std::vector<uint8_t>(64), second = std::vector<uint8_t>(64);
  CTask* parents[2] = {};
};
TwoParents* g_two = nullptr;

// Requests only in the task's first frame, so each parent has exactly one load in the batch.
void FirstParent(CTask* t) {
  if (TaskGetFrameCount(t) == 0)
    RequestFileLoad(t, g_two->firstPath.c_str(), g_two->first.data(), 64, nullptr);
}
void SecondParent(CTask* t) {
  if (TaskGetFrameCount(t) == 0)
    RequestFileLoad(t, g_two->secondPath.c_str(), g_two->second.data(), 64, nullptr);
}
}  // namespace

TEST_F(LoadQueueTest, ChildLoadsOfTwoParentsFormOneBatch) {
  TwoParents two;
  two.firstPath = File("one.bin", PatternBytes(64, 1));
  two.secondPath = File("two.bin", PatternBytes(64, 2));
  g_two = &two;
  qv::test::FrameRig rig([&](CTask* root) {
    if (TaskGetFrameCount(root) != 0) return;
    two.parents[0] = TaskCreate(root, nullptr, &FirstParent);
    two.parents[1] = TaskCreate(root, nullptr, &SecondParent);
  });
  // The second parent does not exist until the root's first update, and done() is evaluated before
  // that, hence the null check in front of the signal.
  ASSERT_TRUE(rig.RunUntil([&] { return two.parents[1] != nullptr && TaskGetSignal(two.parents[1]) != 0; }));
  // The first parent's load finished first and so never signals.
  EXPECT_EQ(two.first, PatternBytes(64, 1));
  EXPECT_EQ(two.second, PatternBytes(64, 2));
  EXPECT_EQ(TaskGetSignal(two.parents[0]), 0u);
  g_two = nullptr;
}
