// The descriptor layer's opens and the removal of what cut-short writes left.
#include "platform/core/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = qv::platform;
using qv::test::TempFolder;

// The system's open and close, counted, with the open's flags kept.
std::atomic<int> g_opens{0};
// Atomic because OpenWithin runs the open on another thread while the test's thread reads the
// counters.
std::atomic<int> g_closes{0};
std::atomic<int> g_last_flags{0};
// Counts just the opens that gave a descriptor, so equal counts of opens and closes mean that each
// descriptor was given back. The flags are kept even when the open fails.
int CountedOpen(const char* path, int flags, mode_t mode) {
  g_last_flags = flags;
  const int fd = fs::SystemFileOps().open(path, flags, mode);
  if (fd >= 0) ++g_opens;
  return fd;
}
int CountedClose(int fd) {
  ++g_closes;
  return fs::SystemFileOps().close(fd);
}

// Puts the counting calls in place for the length of a scope and starts the counters at zero. The
// table holds plain function pointers, which cannot carry state, so the counters are globals and
// two of these objects must not be alive at once. The table is a member so that it lasts as long
// as it is installed.
class CountedOps {
 public:
  CountedOps() {
    g_opens = 0;
    g_closes = 0;
    g_last_flags = 0;
    ops_ = fs::SystemFileOps();
    ops_.open = &CountedOpen;
    ops_.close = &CountedClose;
    fs::SetFileOps(&ops_);
  }
  ~CountedOps() { fs::SetFileOps(nullptr); }
  CountedOps(const CountedOps&) = delete;
  CountedOps& operator=(const CountedOps&) = delete;

 private:
  fs::FileOps ops_{};
};

void MakeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Opens on a thread of its own, so that an open that waits on a pipe fails
// the test instead of hanging it: after a while the pipe's other end is
// opened, which lets the open through.
int OpenWithin(const std::string& path, fs::FileMode mode, const std::string& fifo, bool* waited) {
  // Without the async policy the call could be deferred until get(), and the wait would then
  // measure nothing. The lambda refers to the parameters, which works because both ways out of
  // this function call get() first.
  auto opened = std::async(std::launch::async, [&] { return fs::OpenFile(path.c_str(), mode); });
  *waited = opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
  if (*waited) {
    // Opens the opposite end to the one being waited for. O_NONBLOCK keeps this open from hanging
    // in turn, and the end stays open until the other thread has returned.
    const int other = ::open(fifo.c_str(), (mode == fs::FileMode::kRead ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
    const int fd = opened.get();
    if (other >= 0) ::close(other);
    return fd;
  }
  return opened.get();
}

// Links are followed and the entry behind them is judged. A pipe opened for reading without
// blocking does open, so it has to be refused by its type and closed again. A pipe opened for
// writing with no reader fails in the system call itself, and both counts stay at zero.
TEST(OpenFileTest, OnlyRegularFilesOpenAndNothingElseIsWaitedOn) {
  TempFolder folder;
  const std::string file = folder / "file.bin";
  const std::string fifo = folder / "pipe";
  MakeFile(file, "bytes");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir((folder / "folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink(file.c_str(), (folder / "to_file").c_str()), 0);
  ASSERT_EQ(symlink(fifo.c_str(), (folder / "to_pipe").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (folder / "to_device").c_str()), 0);
  struct Case {
    std::string path;
    fs::FileMode mode;
    bool opens;
  };
  const Case cases[] = {
      {file, fs::FileMode::kRead, true},
      {folder / "to_file", fs::FileMode::kRead, true},
      {fifo, fs::FileMode::kRead, false},
      {folder / "to_pipe", fs::FileMode::kRead, false},
      {folder / "folder", fs::FileMode::kRead, false},
      {folder / "to_device", fs::FileMode::kRead, false},
      {file, fs::FileMode::kWrite, true},
      {fifo, fs::FileMode::kWrite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.mode == fs::FileMode::kRead ? " (read)" : " (write)"));
    // Made anew for each case, before the open, so that the counts and flags belong to that case
    // alone.
    CountedOps counted;
    bool waited = false;
    const int fd = OpenWithin(c.path, c.mode, fifo, &waited);
    EXPECT_FALSE(waited) << "the open waited on the pipe";
    EXPECT_NE(g_last_flags.load() & O_NONBLOCK, 0);
    EXPECT_EQ(fd >= 0, c.opens);
    if (fd >= 0) {
      EXPECT_EQ(fs::CloseFile(fd), 0);
    }
    // A refused entry's descriptor is given back.
    EXPECT_EQ(g_opens.load(), g_closes.load());
  }
}

// With a reader present, a non-blocking open for writing succeeds, so the refusal has to come from
// the file type afterwards. Exactly one open and one close show that the descriptor was not kept.
TEST(OpenFileTest, AWriteOpenOfAPipeWithAReaderIsRefusedToo) {
  TempFolder folder;
  const std::string fifo = folder / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Calls the system directly and before the counters are installed, so this descriptor does not
  // enter the counts.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  CountedOps counted;
  EXPECT_EQ(fs::OpenFile(fifo.c_str(), fs::FileMode::kWrite), -1);
  EXPECT_EQ(g_opens.load(), 1);
  EXPECT_EQ(g_closes.load(), 1);
  ::close(reader);
}

// Sets the access and modification times, following links. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void SetChangeTime(const std::string& path, std::time_t when) {
  const timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// A leftover is the target's own name, then ".tmp.", then exactly six letters or digits, and it
// must be older than the limit passed in. Old files here are an hour old and the limit is one
// minute back.
TEST(LeftoverTest, OnlyOldRegularFilesOfTheWritesOwnPatternAreRemoved) {
  TempFolder folder;
  const std::string target = folder / "zov_sys01.dat";
  const std::time_t now = std::time(nullptr);
  const std::time_t old = now - 3600;
  struct Case {
    const char* name;
    std::time_t changed;
    bool removed;
  };
  const Case cases[] = {
      {"zov_sys01.dat.tmp.Ab3xY9", old, true},
      {"zov_sys01.dat.tmp.000000", old, true},
      {"zov_sys01.dat.tmp.Ab3xY9", now, false},  // made by a write under way
      {"zov_sys01.dat", old, false},
      {"zov_sys01.dat.tmp.Ab3xY", old, false},
      {"zov_sys01.dat.tmp.Ab3xY90", old, false},
      {"zov_sys01.dat.tmp.Ab-xY9", old, false},
      {"zov_sys01.dat.bad", old, false},
      {"zov_sys01.dat.tmp.", old, false},
      {"zov_story01.dat.tmp.Ab3xY9", old, false},
      {"xzov_sys01.dat.tmp.Ab3xY9", old, false},
      {"notes.txt", old, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    MakeFile(path, "left");
    SetChangeTime(path, c.changed);
    // Each case's file is alone in the folder and is unlinked afterwards, so the number removed is
    // 0 or 1.
    EXPECT_EQ(fs::RemoveLeftoversBeside(target.c_str(), now - 60), c.removed ? 1 : 0);
    EXPECT_EQ(fs::PathExists(path.c_str()), !c.removed);
    ::unlink(path.c_str());
  }
  // Entries of the pattern that are not regular files are someone else's.
  const std::string named_folder = folder / "zov_sys01.dat.tmp.Folder";
  // "Folder" and "LinkTo" both have six letters, so the names fit the pattern and cannot be what
  // spares these entries.
  const std::string named_link = folder / "zov_sys01.dat.tmp.LinkTo";
  ASSERT_EQ(mkdir(named_folder.c_str(), 0700), 0);
  MakeFile(folder / "kept", "kept");
  ASSERT_EQ(symlink((folder / "kept").c_str(), named_link.c_str()), 0);
  // Made old, so that its age is not what keeps the folder.
  SetChangeTime(named_folder, old);
  EXPECT_EQ(fs::RemoveLeftoversBeside(target.c_str(), now - 60), 0);
  EXPECT_TRUE(fs::PathExists(named_folder.c_str()));
  EXPECT_TRUE(fs::PathExists(named_link.c_str()));
  // A folder that does not exist counts as nothing to remove.
  EXPECT_EQ(fs::RemoveLeftoversBeside((folder / "missing/zov_sys01.dat").c_str(), now), 0);
}

// Ties the pattern to the function that makes the names: if CreateFileBeside changed its naming,
// the cleanup would silently stop finding its files, and this test would fail.
TEST(LeftoverTest, TheNamesAreTheOnesCreateFileBesideMakes) {
  TempFolder folder;
  const std::string target = folder / "zov_story07.dat";
  std::string made;
  const int fd = fs::CreateFileBeside(target.c_str(), &made);
  ASSERT_GE(fd, 0);
  fs::CloseFile(fd);
  const std::string name = made.substr(made.rfind('/') + 1);
  EXPECT_TRUE(fs::IsTemporaryNameOf(name.c_str(), "zov_story07.dat")) << name;
  // A target that is merely a prefix of the real one must not match, or cleaning up for one file
  // would take another's temporary files.
  EXPECT_FALSE(fs::IsTemporaryNameOf(name.c_str(), "zov_story0"));
  // Two minutes old against a limit of one minute, so the file just made counts as left behind.
  SetChangeTime(made, std::time(nullptr) - 120);
  EXPECT_EQ(fs::RemoveLeftoversBeside(target.c_str(), std::time(nullptr) - 60), 1);
  EXPECT_FALSE(fs::PathExists(made.c_str()));
}

}  // namespace
