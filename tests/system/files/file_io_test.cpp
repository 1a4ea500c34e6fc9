/*
 * Exercises the slot-based file calls on real files in a temporary folder: blocking reads and
 * writes, the limit on open slots, and ReadEx, which the caller polls while a job thread reads.
 * FileIOTest brings CFileIO up and down around each test, and ReadExTest adds the job threads,
 * started after CFileIO and stopped before it. Disk trouble comes from FileFaults objects built
 * from a plan just ahead of the calls they should affect. Return codes are checked along with slot
 * states, since a failed call must not leave a slot taken by mistake.
 */
#include "system/files/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "support/file_faults.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"
#include "system/threads.h"

namespace {

using qv::test::FileFaultPlan;
using qv::test::FileFaults;
using qv::test::PatternBytes;
using qv::test::ReadBytes;
using qv::test::TempFolder;
using qv::test::WriteBytes;

class FileIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means there is no folder to work in; the fatal assertion then keeps the test
    // body from running at all.
    ASSERT_FALSE(folder.path().empty());
    CFileIO::Init();
  }
  void TearDown() override { CFileIO::Term(); }

  std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = folder / name;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }

  TempFolder folder;
};

// Polls a ReadEx as a frame loop would until it answers; 0 only when the
// read has not ended within the patient limit.
int PollReadEx(int slot, void* buffer) {
  int r = 0;
  // The answer is kept in r from inside the predicate: a finished read gives its 1 only once, so
  // asking ReadEx again afterwards would lose it.
  qv::test::WaitUntil([&] { return (r = CFileIO::ReadEx(slot, buffer)) != 0; });
  return r;
}

TEST_F(FileIOTest, SynchronousReadsFollowThePositionOrTheOffset) {
  const std::vector<uint8_t> bytes = PatternBytes(100, 3);
  const int slot = CFileIO::OpenRead(MakeFile("data.bin", bytes).c_str());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(CFileIO::GetSize(slot), 100);

  std::vector<uint8_t> got(100, 0);
  ASSERT_EQ(CFileIO::Read(slot, got.data(), 10), 0);
  ASSERT_EQ(CFileIO::Read(slot, got.data() + 10, 10), 0);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 20),
            std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
  EXPECT_EQ(CFileIO::SlotInfo(slot).state, kFileSlotFinished);

  // ReadAt moves the position: a plain read goes on after it.
  std::vector<uint8_t> tail(5);
  ASSERT_EQ(CFileIO::ReadAt(slot, tail.data(), 5, 90), 0);
  EXPECT_EQ(tail, std::vector<uint8_t>(bytes.begin() + 90, bytes.begin() + 95));
  // The position stands at 90 + 5 = 95, so this takes bytes 95 to 99 and leaves the file at its
  // end.
  ASSERT_EQ(CFileIO::Read(slot, tail.data(), 5), 0);
  EXPECT_EQ(tail, std::vector<uint8_t>(bytes.begin() + 95, bytes.end()));

  // At the end nothing more can be read; a read cut short still succeeds.
  EXPECT_EQ(CFileIO::Read(slot, tail.data(), 5), -1);
  // Only bytes 98 and 99 exist. The 0 does not tell the caller that three of the five bytes were
  // not delivered.
  EXPECT_EQ(CFileIO::ReadAt(slot, tail.data(), 5, 98), 0);
  EXPECT_EQ(CFileIO::ReadAt(slot, tail.data(), 5, -1), -1);

  EXPECT_EQ(CFileIO::Close(slot), 0);

  const int again = CFileIO::OpenRead((folder / "data.bin").c_str());
  std::vector<uint8_t> whole(100, 0);
  ASSERT_EQ(CFileIO::ReadWhole(again, whole.data()), 0);
  EXPECT_EQ(whole, bytes);
  EXPECT_EQ(CFileIO::CloseSlot(again), 0);
}

TEST_F(FileIOTest, BadSlotsAndMissingFilesGiveMinusOne) {
  char byte = 0;
  // -1 and 8 lie just outside the slot table; 0 and 7 are its two ends, in range but not open.
  for (int slot : {-1, 0, 7, 8}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(CFileIO::GetSize(slot), -1);
    EXPECT_EQ(CFileIO::Read(slot, &byte, 1), -1);
    EXPECT_EQ(CFileIO::ReadAt(slot, &byte, 1, 0), -1);
    EXPECT_EQ(CFileIO::ReadWhole(slot, &byte), -1);
    EXPECT_EQ(CFileIO::Write(slot, &byte, 1), -1);
    EXPECT_EQ(CFileIO::Sync(slot), -1);
    EXPECT_EQ(CFileIO::Close(slot), -1);
    EXPECT_EQ(CFileIO::ReadEx(slot, &byte), -1);
  }
  EXPECT_EQ(CFileIO::OpenRead((folder / "missing").c_str()), -1);
  EXPECT_EQ(CFileIO::OpenRead(folder.path().c_str()), -1);  // a folder is no file
  EXPECT_EQ(CFileIO::OpenRead(nullptr), -1);
  EXPECT_EQ(CFileIO::OpenWrite((folder / "no/such/folder").c_str()), -1);
  // Each failed open must give its slot back, or a few missing files would use up the table.
  for (int slot = 0; slot < kFileSlotCount; ++slot) {
    EXPECT_EQ(CFileIO::SlotInfo(slot).state, kFileSlotFree);
  }
  EXPECT_FALSE(FileExists((folder / "missing").c_str()));
  EXPECT_TRUE(FileExists(folder.path().c_str()));
}

TEST_F(FileIOTest, WritesCreateOrEmptyTheFile) {
  // The old 300 bytes are more than the 60 written below, so a file that was not emptied would
  // show a leftover tail.
  const std::string path = MakeFile("out.bin", PatternBytes(300, 1));
  const int slot = CFileIO::OpenWrite(path.c_str());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(CFileIO::GetSize(slot), 0);
  const std::vector<uint8_t> a = PatternBytes(40, 9), b = PatternBytes(20, 77);
  EXPECT_EQ(CFileIO::Write(slot, a.data(), 40), 0);
  EXPECT_EQ(CFileIO::Write(slot, b.data(), 20), 0);
  EXPECT_EQ(CFileIO::Sync(slot), 0);
  EXPECT_EQ(CFileIO::Close(slot), 0);
  std::vector<uint8_t> expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(FileIOTest, AWriteTheDiskCannotTakeIsReported) {
  const std::vector<uint8_t> data = PatternBytes(64, 5);
  FileFaultPlan plan;
  // The limit is spent across calls: the first write leaves 24 - 16 = 8 bytes, the second uses
  // those and fails, the third finds nothing left.
  plan.writeLimit = 24;
  FileFaults faults(plan);
  const int slot = CFileIO::OpenWrite((folder / "full.bin").c_str());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(CFileIO::Write(slot, data.data(), 16), 0);
  EXPECT_EQ(CFileIO::Write(slot, data.data(), 16), -1);  // only 8 fit
  EXPECT_EQ(CFileIO::Write(slot, data.data(), 16), -1);  // none fit
  // Close succeeds even after failed writes, so its result cannot stand in for theirs.
  EXPECT_EQ(CFileIO::Close(slot), 0);

  FileFaultPlan sync_plan;
  sync_plan.fsyncErrno = EIO;
  // The first FileFaults object is still alive with its limit used up, yet the next write must
  // succeed: the newer plan is the one in force.
  FileFaults sync_faults(sync_plan);
  const int again = CFileIO::OpenWrite((folder / "sync.bin").c_str());
  EXPECT_EQ(CFileIO::Write(again, data.data(), 16), 0);
  EXPECT_EQ(CFileIO::Sync(again), -1);
  EXPECT_EQ(CFileIO::Close(again), 0);
}

TEST_F(FileIOTest, TheSlotKeepsAShortenedPathButOpensTheNamedFile) {
  std::string long_name(200, 'n');
  const std::vector<uint8_t> bytes = PatternBytes(8, 2);
  const std::string path = MakeFile(long_name, bytes);
  const int slot = CFileIO::OpenRead(path.c_str());
  ASSERT_GE(slot, 0);
  const FileSlot info = CFileIO::SlotInfo(slot);
  // Only the copy in the slot is cut, leaving room for the terminator. The read below would fail
  // if the open used that copy, since a shortened path does not name this file.
  EXPECT_EQ(std::string(info.path), path.substr(0, kFileSlotPathSize - 1));
  std::vector<uint8_t> got(8);
  EXPECT_EQ(CFileIO::ReadWhole(slot, got.data()), 0);
  EXPECT_EQ(got, bytes);
  CFileIO::Close(slot);
}

TEST_F(FileIOTest, TheNinthOpenFailsAndLeavesTheLockFree) {
  const std::string path = MakeFile("f.bin", PatternBytes(4, 0));
  std::vector<int> slots;
  for (int i = 0; i < kFileSlotCount; ++i) {
    int slot = CFileIO::OpenRead(path.c_str());
    // The lowest free slot is taken first, so eight opens on an empty table give 0 to 7 in order.
    ASSERT_EQ(slot, i);
    slots.push_back(slot);
  }
  EXPECT_EQ(CFileIO::OpenRead(path.c_str()), -1);
  // Opening for writing creates or empties the file, so the check for a free slot has to come
  // before the disk is touched.
  EXPECT_EQ(CFileIO::OpenWrite((folder / "g.bin").c_str()), -1);
  EXPECT_FALSE(FileExists((folder / "g.bin").c_str()));

  // Another thread gets through the lock (detached, so a held lock fails the
  // test instead of hanging it).
  auto done = std::make_shared<std::atomic<int32_t>>(-2);
  // The thread shares ownership of done, so it still writes to live memory if it is stuck past the
  // end of the test. -2 means no answer yet, as GetSize gives a size or -1.
  std::thread([done] { done->store(CFileIO::GetSize(3)); }).detach();
  qv::test::WaitUntil([&] { return done->load() != -2; });
  ASSERT_EQ(done->load(), 4);

  // A freed slot is the next one taken.
  CFileIO::Close(5);
  EXPECT_EQ(CFileIO::OpenRead(path.c_str()), 5);
}

class ReadExTest : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    CreateJobThreads();
  }
  void TearDown() override {
    // A read still held at the gate, as after a failed assertion, must be let go before the job
    // threads are taken down.
    FileFaults::OpenGate();
    DestroyJobThreads();
    FileIOTest::TearDown();
  }
};

TEST_F(ReadExTest, ReadsTheWholeFileThenAnswersZeroUntilReopened) {
  const std::vector<uint8_t> bytes = PatternBytes(70000, 4);
  const std::string path = MakeFile("model.bin", bytes);
  const int slot = CFileIO::OpenRead(path.c_str());
  std::vector<uint8_t> got(bytes.size(), 0);
  ASSERT_EQ(PollReadEx(slot, got.data()), 1);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(CFileIO::SlotInfo(slot).state, kFileSlotFinished);
  // After the single 1, an answer of 0 no longer means a read is going on, so a caller has to stop
  // polling once it has the 1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CFileIO::ReadEx(slot, got.data()), 0);
  CFileIO::Close(slot);

  const int again = CFileIO::OpenRead(path.c_str());
  // Cleared so that the bytes of the first read cannot satisfy the second comparison.
  std::fill(got.begin(), got.end(), 0);
  ASSERT_EQ(PollReadEx(again, got.data()), 1);
  EXPECT_EQ(got, bytes);
  CFileIO::Close(again);

  // An empty file is read completely by reading nothing.
  const int empty = CFileIO::OpenRead(MakeFile("empty.bin", {}).c_str());
  // A 0 here would keep a frame loop polling for ever.
  EXPECT_EQ(PollReadEx(empty, got.data()), 1);
  CFileIO::Close(empty);
}

TEST_F(ReadExTest, AFailedOrShortReadAnswersMinusOneAndKeepsAnsweringIt) {
  struct Case {
    const char* what;
    bool ioError;
    bool shrink;
  };
  const Case cases[] = {
      {"read error", true, false},
      {"file shorter than when opened", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = MakeFile("short.bin", PatternBytes(1000, 8));
    const int slot = CFileIO::OpenRead(path.c_str());
    ASSERT_GE(slot, 0);
    if (c.shrink) {
      // Cut after the open, so the slot expects 1000 bytes and the read meets the end at 10.
      ASSERT_EQ(truncate(path.c_str(), 10), 0);
    }
    FileFaultPlan plan;
    plan.preadErrno = c.ioError ? EIO : 0;
    FileFaults faults(plan);
    std::vector<uint8_t> got(1000);
    EXPECT_EQ(PollReadEx(slot, got.data()), -1);
    // Polling again must not look like a read still going on.
    EXPECT_EQ(CFileIO::ReadEx(slot, got.data()), -1);
    // The size is the one taken at the open, even when the file now holds only 10 bytes.
    EXPECT_EQ(CFileIO::GetSize(slot), 1000);
    EXPECT_EQ(CFileIO::Close(slot), 0);
    EXPECT_EQ(CFileIO::SlotInfo(slot).state, kFileSlotFree);
  }
}

// Atomic because the test clears it while job threads are polling it.
std::atomic<bool> g_hold_jobs{false};
int32_t HoldJob(void*) {
  while (g_hold_jobs.load()) qv::platform::SleepMillis(1);
  return 0;
}

TEST_F(ReadExTest, AReadThatCannotStartFreesTheSlot) {
  // Every queue entry taken: three jobs run, the rest wait.
  g_hold_jobs = true;
  std::vector<int> held;
  for (int i = 0; i < kJobQueueSize; ++i) {
    int h = JobSubmit(1, &HoldJob, nullptr, "hold");
    ASSERT_GE(h, 0);
    held.push_back(h);
  }
  const int slot = CFileIO::OpenRead(MakeFile("x.bin", PatternBytes(16, 1)).c_str());
  std::vector<uint8_t> got(16);
  // Unlike a read that fails later, a read that cannot start gives the slot back itself. The
  // caller must not close it again, as the number may by then belong to another open.
  EXPECT_EQ(CFileIO::ReadEx(slot, got.data()), -1);
  EXPECT_EQ(CFileIO::SlotInfo(slot).state, kFileSlotFree);
  // The held jobs loop until the flag drops, so it is cleared before they are polled for their
  // end.
  g_hold_jobs = false;
  for (int h : held) EXPECT_EQ(JobPoll(h, nullptr, -1), 1);
}

TEST_F(ReadExTest, ClosingDuringAReadWaitsForTheReadBeforeClosingTheFile) {
  const std::vector<uint8_t> bytes = PatternBytes(4096, 6);
  const int slot = CFileIO::OpenRead(MakeFile("slow.bin", bytes).c_str());
  FileFaultPlan plan;
  plan.gateReads = true;
  FileFaults faults(plan);
  std::vector<uint8_t> got(bytes.size(), 0);
  ASSERT_EQ(CFileIO::ReadEx(slot, got.data()), 0);
  // Without this wait Close might run before the read has begun, and the test would not cover the
  // overlap.
  qv::test::WaitUntil([] { return FileFaults::ReadsWaiting() != 0; });
  ASSERT_EQ(FileFaults::ReadsWaiting(), 1);

  std::atomic<int> closed{-2};
  std::thread closer([&] { closed = CFileIO::Close(slot); });
  // Gives Close time to return too early. A slow closer thread cannot make the next check fail, it
  // only makes it weaker.
  qv::platform::SleepMillis(20);
  EXPECT_EQ(closed.load(), -2);  // still waiting for the read
  FileFaults::OpenGate();
  closer.join();
  EXPECT_EQ(closed.load(), 0);
  EXPECT_FALSE(FileFaults::ClosedWhileReading());
  // The whole buffer is filled by the time Close has returned, so the buffer has to stay alive
  // until then.
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(CFileIO::SlotInfo(slot).state, kFileSlotFree);
}

}  // namespace
