/*
 * Drives the asynchronous data file through opening, reading and closing, one call per simulated
 * frame, and checks its answers: 0 while work goes on, 1 when done, -1 on failure. There is one
 * such file for the whole program, so the tests look at its state, handle and job through
 * GetAsyncDataFile and must leave it closed. The work runs on job threads; injected file faults, a
 * gate on reads and a filled job queue bring about the failures and timings that plain files would
 * not.
 */
#include "system/files/async_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>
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
using qv::test::TempFolder;
using qv::test::WriteBytes;

class AsyncFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateJobThreads();
    AsyncFileInit();
  }
  // The order matters. A test that stopped early may leave a read waiting at the gate or jobs
  // holding the queue, and the close could not finish behind them. The close itself needs the job
  // threads, so they go last.
  void TearDown() override {
    FileFaults::OpenGate();
    g_hold_jobs = false;
    // Leave no handle behind for the next test.
    Drive([&] { return AsyncFileClose(&request); });
    DestroyJobThreads();
  }

  // Calls step once per "frame" until it answers non-zero (0 only when it
  // has not within the patient limit, however slow the job pool); the
  // query answers -1 whatever the state.
  int Drive(const std::function<int()>& step) {
    // A failure ends the loop as well as a success, since -1 is non-zero too; the caller tells
    // them apart by the returned value.
    int r = 0;
    qv::test::WaitUntil([&] {
      EXPECT_EQ(AsyncFileQuery(), -1);
      return (r = step()) != 0;
    });
    return r;
  }

  // Writes the file and returns a request that borrows the stored path, so it stays usable for as
  // long as the fixture lives.
  AsyncFileRequest Request(const std::string& name, const std::vector<uint8_t>& bytes) {
    paths.push_back(folder / name);
    EXPECT_TRUE(WriteBytes(paths.back(), bytes));
    return AsyncFileRequest{paths.back().c_str()};
  }

  // Takes every entry of the job queue until HoldRelease.
  void HoldQueue() {
    // Raised before the first submit; otherwise early jobs could end at once and give their
    // entries back, and the queue would never be full.
    g_hold_jobs = true;
    for (int i = 0; i < kJobQueueSize; ++i) {
      int h = JobSubmit(1, &HoldJob, nullptr, "hold");
      ASSERT_GE(h, 0);
      held.push_back(h);
    }
  }
  void HoldRelease() {
    // Lowered before the polls, because no held job can end while the flag is up.
    g_hold_jobs = false;
    for (int h : held) JobPoll(h, nullptr, -1);
    held.clear();
  }
  static int32_t HoldJob(void*) {
    while (g_hold_jobs.load()) qv::platform::SleepMillis(1);
    return 0;
  }

  static inline std::atomic<bool> g_hold_jobs{false};
  TempFolder folder;
  // A deque keeps its elements in place when it grows at the end. A vector could move the strings
  // and leave earlier requests with dangling path pointers.
  std::deque<std::string> paths;  // requests point into it
  AsyncFileRequest request{nullptr};
  std::vector<int> held;
};

TEST_F(AsyncFileTest, OpensReadsByOffsetAndCloses) {
  const std::vector<uint8_t> bytes = PatternBytes(5000, 11);
  request = Request("pack.cat", bytes);
  ASSERT_EQ(Drive([&] { return AsyncFileOpen(&request); }), 1);
  EXPECT_EQ(AsyncFileSize(), 5000u);
  EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileOpened);
  EXPECT_EQ(std::string(GetAsyncDataFile().path), paths.back());

  std::vector<uint8_t> head(12, 0);
  ASSERT_EQ(Drive([&] { return AsyncFileReadAt(&request, head.data(), 12, 0); }), 1);
  EXPECT_EQ(head, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12));
  std::vector<uint8_t> group(100, 0);
  // The last 100 bytes: 4900 + 100 is exactly the size of 5000, so a read may end right at the end
  // of the file.
  ASSERT_EQ(Drive([&] { return AsyncFileReadAt(&request, group.data(), 100, 4900); }), 1);
  EXPECT_EQ(group, std::vector<uint8_t>(bytes.begin() + 4900, bytes.end()));
  std::vector<uint8_t> whole(5000, 0);
  ASSERT_EQ(Drive([&] { return AsyncFileReadAll(&request, whole.data(), 5000); }), 1);
  EXPECT_EQ(whole, bytes);

  ASSERT_EQ(Drive([&] { return AsyncFileClose(&request); }), 1);
  EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileClosed);
  EXPECT_EQ(GetAsyncDataFile().handle, -1);
  EXPECT_EQ(AsyncFileSize(), 0u);
  EXPECT_EQ(AsyncFileQuery(), -1);
}

TEST_F(AsyncFileTest, AClosedFileIsNeitherReadNorOpenedAndClosesAtOnce) {
  request = Request("a.bin", PatternBytes(64, 1));
  std::vector<uint8_t> got(64);
  // Reading a closed file answers 0 however often it is asked and starts no job, so a caller
  // cannot take 0 as a sign that a read is on its way.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(AsyncFileRead(&request, got.data(), 64, 0), 0);
  EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileClosed);
  EXPECT_EQ(GetAsyncDataFile().handle, -1);
  EXPECT_EQ(GetAsyncDataFile().job, -1);
  EXPECT_EQ(AsyncFileClose(&request), 1);
  EXPECT_EQ(AsyncFileQuery(), -1);
}

TEST_F(AsyncFileTest, OpeningWhileAFileIsOpenKeepsThatFile) {
  const std::vector<uint8_t> first = PatternBytes(40, 2);
  request = Request("first.bin", first);
  AsyncFileRequest other = Request("second.bin", PatternBytes(80, 3));
  ASSERT_EQ(Drive([&] { return AsyncFileOpen(&request); }), 1);
  // Answers 1 although second.bin was not opened: the size stays 40, and a read through the other
  // request delivers the bytes of first.bin.
  EXPECT_EQ(AsyncFileOpen(&other), 1);
  EXPECT_EQ(AsyncFileSize(), 40u);
  std::vector<uint8_t> got(40, 0);
  ASSERT_EQ(Drive([&] { return AsyncFileReadAll(&other, got.data(), 40); }), 1);
  EXPECT_EQ(got, first);
  // Still open, so opening again answers at once.
  EXPECT_EQ(AsyncFileOpen(&other), 1);
}

TEST_F(AsyncFileTest, CloseDuringAReadLetsTheReadFinishFirst) {
  const std::vector<uint8_t> bytes = PatternBytes(2048, 5);
  request = Request("slow.cat", bytes);
  ASSERT_EQ(Drive([&] { return AsyncFileOpen(&request); }), 1);
  FileFaultPlan plan;
  // The gate keeps the read job from finishing, so the closes below surely fall in the middle of a
  // read.
  plan.gateReads = true;
  FileFaults faults(plan);
  std::vector<uint8_t> got(bytes.size(), 0);
  EXPECT_EQ(AsyncFileReadAll(&request, got.data(), 2048), 0);  // opened -> ready
  EXPECT_EQ(AsyncFileReadAll(&request, got.data(), 2048), 0);  // read job started
  ASSERT_EQ(GetAsyncDataFile().state, kAsyncFileReading);

  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(AsyncFileClose(&request), 0);
    EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileReading);
    EXPECT_EQ(AsyncFileQuery(), -1);
  }
  FileFaults::OpenGate();
  qv::test::WaitUntil([&] {
    // The state is checked before the call: one more close after the read has ended would move the
    // file from ready to close requested, and the check for ready below would fail.
    if (GetAsyncDataFile().state != kAsyncFileReading) return true;
    EXPECT_EQ(AsyncFileClose(&request), 0);
    return false;
  });
  EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileReady);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(AsyncFileClose(&request), 0);
  EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileCloseRequested);
  EXPECT_EQ(AsyncFileRead(&request, got.data(), 16, 0), -1);  // reading while closing
  ASSERT_EQ(Drive([&] { return AsyncFileClose(&request); }), 1);
  EXPECT_EQ(GetAsyncDataFile().handle, -1);
  EXPECT_FALSE(FileFaults::ClosedWhileReading());
}

TEST_F(AsyncFileTest, AFailedReadClosesTheFileSoTheNextOneOpens) {
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t size;
    int preadErrno;
  };
  // The file has 100 bytes. The first case would end at 90 + 20 = 110, the second starts at 4000,
  // and the third lies within the file but has its read fail with EIO.
  const Case cases[] = {
      {"past the end", 90, 20, 0},
      {"starts beyond the end", 4000, 4, 0},
      {"read error", 0, 16, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    request = Request("bad.cat", PatternBytes(100, 7));
    ASSERT_EQ(Drive([&] { return AsyncFileOpen(&request); }), 1);
    FileFaultPlan plan;
    plan.preadErrno = c.preadErrno;
    FileFaults faults(plan);
    std::vector<uint8_t> got(c.size);
    EXPECT_EQ(Drive([&] { return AsyncFileReadAt(&request, got.data(), c.size, c.offset); }), -1);
    const AsyncDataFile& f = GetAsyncDataFile();
    EXPECT_EQ(f.state, kAsyncFileClosed);
    EXPECT_EQ(f.handle, -1);
    EXPECT_EQ(f.job, -1);
    EXPECT_EQ(AsyncFileQuery(), -1);
    EXPECT_EQ(AsyncFileClose(&request), 1);  // the caller ends its request
    AsyncFileRequest next = Request("next.cat", PatternBytes(30, 8));
    EXPECT_EQ(Drive([&] { return AsyncFileOpen(&next); }), 1);
    EXPECT_EQ(AsyncFileSize(), 30u);
    ASSERT_EQ(Drive([&] { return AsyncFileClose(&next); }), 1);
  }
}

TEST_F(AsyncFileTest, AFailedOpenLeavesTheFileClosed) {
  // The file name alone has kAsyncFilePathSize characters, so the path cannot fit whatever the
  // folder is called.
  const std::string too_long = folder.path() + "/" + std::string(kAsyncFilePathSize, 'p');
  const std::string missing = folder / "missing.cat";
  const AsyncFileRequest cases[] = {{missing.c_str()}, {too_long.c_str()}, {nullptr}};
  for (const AsyncFileRequest& bad : cases) {
    EXPECT_EQ(Drive([&] { return AsyncFileOpen(&bad); }), -1);
    EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileClosed);
    EXPECT_EQ(GetAsyncDataFile().handle, -1);
    EXPECT_EQ(AsyncFileClose(&bad), 1);
  }
  // A missing request fails on the first call, so no driving is needed.
  EXPECT_EQ(AsyncFileOpen(nullptr), -1);
  request = Request("good.cat", PatternBytes(10, 1));
  EXPECT_EQ(Drive([&] { return AsyncFileOpen(&request); }), 1);
}

TEST_F(AsyncFileTest, AJobThatCannotStartFailsTheCallAndLeavesTheFileClosed) {
  request = Request("q.cat", PatternBytes(32, 4));
  std::vector<uint8_t> got(32);

  HoldQueue();
  EXPECT_EQ(AsyncFileOpen(&request), -1);
  EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileClosed);
  HoldRelease();

  // Read: the file is open when the queue fills.
  ASSERT_EQ(Drive([&] { return AsyncFileOpen(&request); }), 1);
  HoldQueue();
  // The first call just moves the file from opened to ready and needs no job. The second has to
  // submit one, finds the queue full, fails and closes the file.
  EXPECT_EQ(AsyncFileRead(&request, got.data(), 32, 0), 0);
  EXPECT_EQ(AsyncFileRead(&request, got.data(), 32, 0), -1);
  EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileClosed);
  EXPECT_EQ(GetAsyncDataFile().handle, -1);
  HoldRelease();

  // Close: the handle is closed all the same.
  ASSERT_EQ(Drive([&] { return AsyncFileOpen(&request); }), 1);
  HoldQueue();
  // Here too the first call merely notes the request; the second cannot get its job and answers
  // -1, yet the handle is gone, so the file can be opened again afterwards.
  EXPECT_EQ(AsyncFileClose(&request), 0);
  EXPECT_EQ(AsyncFileClose(&request), -1);
  EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileClosed);
  EXPECT_EQ(GetAsyncDataFile().handle, -1);
  HoldRelease();
  EXPECT_EQ(Drive([&] { return AsyncFileOpen(&request); }), 1);
}

TEST_F(AsyncFileTest, AFileLongerThanTheOffsetsReachIsRefused) {
  // Sparse: the lengths cost no disk.
  struct Case {
    const char* name;
    int64_t length;
    int opened;
  };
  // Sizes and offsets are 32-bit. UINT32_MAX still fits; one byte more would wrap to a size of 0,
  // and UINT32_MAX + 11 to 10, making a huge file pass for a tiny one.
  const Case cases[] = {
      {"largest.cat", int64_t{UINT32_MAX}, 1},
      {"four_gib.cat", int64_t{UINT32_MAX} + 1, -1},
      {"four_gib_and_ten.cat", int64_t{UINT32_MAX} + 11, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    paths.push_back(folder / c.name);
    ASSERT_TRUE(WriteBytes(paths.back(), {}));
    ASSERT_EQ(truncate(paths.back().c_str(), c.length), 0);
    const AsyncFileRequest file{paths.back().c_str()};
    EXPECT_EQ(Drive([&] { return AsyncFileOpen(&file); }), c.opened);
    if (c.opened == 1) {
      EXPECT_EQ(AsyncFileSize(), UINT32_MAX);
      EXPECT_EQ(Drive([&] { return AsyncFileClose(&file); }), 1);
    } else {
      EXPECT_EQ(GetAsyncDataFile().state, kAsyncFileClosed);
      EXPECT_EQ(GetAsyncDataFile().handle, -1);
    }
  }
}

// Seven characters and the ending zero fill the 8 bytes exactly; eight characters would need 9 and
// are refused, as is a null path.
TEST(MakeDataPathTest, CopiesOnlyPathsThatFitWithTheirEndingZero) {
  char out[8] = {};
  EXPECT_TRUE(MakeDataPath(out, 8, "abcdefg"));
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_FALSE(MakeDataPath(out, 8, "abcdefgh"));
  EXPECT_FALSE(MakeDataPath(out, 8, nullptr));
}

}  // namespace
