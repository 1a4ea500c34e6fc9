/*
 * Checks writing, reading, listing and deleting save files below the user's data folder, on real
 * files and with faults set at chosen steps. A file is a 0x8000-byte header block followed by the
 * payload; a write stamps length, date and time into the header and takes the final name by a
 * rename, so the earlier save stays in place until that moment. SaveFileTest gives each test its
 * own data folder and a filled header. Write goes through the code under test, while Place puts
 * down images from BuildSaveImage, so the reader can also be fed broken files. After each test the
 * fixture checks that no CFileIO slot is still in use.
 */
#include "system/files/save_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/file_system.h"
#include "support/file_faults.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/file_io.h"

namespace {

using qv::test::BuildSaveImage;
using qv::test::FileFaultPlan;
using qv::test::FileFaults;
using qv::test::GetU32;
using qv::test::PatternBytes;
using qv::test::ReadBytes;
using qv::test::SaveImage;
using qv::test::ScopedUserDataHome;
using qv::test::WriteBytes;

// Relative to the user's data folder. The save calls take this form and refuse absolute paths;
// home.UserPath turns it into the full path for direct checks on the disk.
constexpr const char* kSlotPath = "savedata/zov_story01.dat";

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CFileIO::Init();
    header = std::make_unique<SaveFileHeader>();
    // Bytes behind the texts must have a known value, because whole records are later compared
    // with memcmp.
    std::memset(header.get(), 0, sizeof(SaveFileHeader));
    std::strcpy(header->name, "Quorvale");
    std::strcpy(header->detail, "Chapter 3  Harbour district");
  }
  void TearDown() override {
    // Every operation closes what it opened.
    for (int slot = 0; slot < kFileSlotCount; ++slot) {
      EXPECT_EQ(CFileIO::SlotInfo(slot).state, kFileSlotFree) << slot;
    }
    CFileIO::Term();
  }

  // A file made by the test writer, under the user's data folder.
  std::string Place(const std::string& relative, const std::vector<uint8_t>& bytes) {
    std::string path = home.UserPath(relative);
    // The folder is everything before the last slash. It may not exist yet, since a test can place
    // a file before any save has made the folder.
    EXPECT_TRUE(qv::platform::MakeFolders(path.substr(0, path.rfind('/')).c_str()));
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }

  // The request only points at the payload and the header, so both must live until the call
  // returns. A successful write puts its stamp into h; null is allowed and saves a zero header
  // with a stamp.
  int Write(const char* path, const std::vector<uint8_t>& payload, SaveFileHeader* h) {
    SaveWriteRequest request{path, payload.data(), static_cast<int32_t>(payload.size()), h};
    return SaveFileWrite(&request);
  }

  ScopedUserDataHome home;
  std::unique_ptr<SaveFileHeader> header;
};

// The names in a folder, sorted; a file left behind by a write shows here.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, which differs from the one-name list the
  // tests expect.
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir returns names in no fixed order, so they are sorted before lists are compared.
  std::sort(names.begin(), names.end());
  return names;
}

// The tm fields count years from 1900 and months from 0, so callers add 1900 and 1 before
// comparing them with a stamp.
std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

TEST_F(SaveFileTest, AWrittenFileIsTheHeaderBlockThenThePayload) {
  const std::vector<uint8_t> payload = PatternBytes(0x8000, 42);
  // The date can change while the file is being written, so the time is taken on both sides and
  // each date field may match either one.
  const std::tm before = LocalNow();
  ASSERT_EQ(Write(kSlotPath, payload, header.get()), 0);
  const std::tm after = LocalNow();

  const std::vector<uint8_t> file = ReadBytes(home.UserPath(kSlotPath));
  // 0x8000 bytes of header block and 0x8000 of payload.
  ASSERT_EQ(file.size(), 0x10000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[0])), "Quorvale");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[0x400])), header->detail);
  // The rest of the header block up to the payload must be zero, so that no stray memory ends up
  // in the file.
  for (size_t i = 0x2424; i < 0x8000; ++i) ASSERT_EQ(file[i], 0) << std::hex << i;
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 0x8000, file.end()), payload);

  // The stamp at 0x2400: length, flag 1, local date and time.
  EXPECT_EQ(GetU32(file, 0x2400), 0x8000u);
  EXPECT_EQ(file[0x2404], 1);
  // The flag is one byte and the year starts at 0x2408; the three bytes between are padding,
  // joined with OR so that one comparison covers them.
  EXPECT_EQ(file[0x2405] | file[0x2406] | file[0x2407], 0);
  const int32_t year = static_cast<int32_t>(GetU32(file, 0x2408));
  const int32_t day = static_cast<int32_t>(GetU32(file, 0x2410));
  EXPECT_TRUE(year == before.tm_year + 1900 || year == after.tm_year + 1900) << year;
  EXPECT_TRUE(day == before.tm_mday || day == after.tm_mday) << day;
  const int32_t month = static_cast<int32_t>(GetU32(file, 0x240C));
  EXPECT_TRUE(month == before.tm_mon + 1 || month == after.tm_mon + 1) << month;
  EXPECT_LE(GetU32(file, 0x2414), 23u);
  EXPECT_LE(GetU32(file, 0x2418), 59u);
  // 60 is allowed because tm_sec can reach it in a leap second.
  EXPECT_LE(GetU32(file, 0x241C), 60u);

  // The caller's record now holds the same stamp.
  EXPECT_EQ(std::memcmp(header.get(), file.data(), sizeof(SaveFileHeader)), 0);
  EXPECT_EQ(header->payloadLength, 0x8000u);
  EXPECT_EQ(header->stamped, 1);
  EXPECT_EQ(header->year, year);

  // And it reads back whole.
  std::vector<uint8_t> back(0x8000, 0xCC);
  auto read_header = std::make_unique<SaveFileHeader>();
  SaveReadRequest read{kSlotPath, back.data(), 0x8000, read_header.get(), 0};
  EXPECT_EQ(SaveFileRead(&read), 0);
  EXPECT_EQ(back, payload);
  EXPECT_EQ(std::memcmp(read_header.get(), header.get(), sizeof(SaveFileHeader)), 0);
  // A temporary file left behind by the write would show up as a second name.
  EXPECT_EQ(FolderEntries(home.UserPath("savedata")), std::vector<std::string>{"zov_story01.dat"});
}

TEST_F(SaveFileTest, AWriteWithoutAHeaderStampsAZeroHeader) {
  const std::vector<uint8_t> payload = PatternBytes(100, 1);
  ASSERT_EQ(Write("savedata/zov_sys01.dat", payload, nullptr), 0);
  const std::vector<uint8_t> file = ReadBytes(home.UserPath("savedata/zov_sys01.dat"));
  ASSERT_EQ(file.size(), 0x8000u + 100);
  // The name takes 0x400 bytes and the detail 0x2000, which makes 0x2400 bytes of text, all zero
  // here. The stamp behind them is filled in all the same.
  for (size_t i = 0; i < 0x2400; ++i) ASSERT_EQ(file[i], 0) << i;
  EXPECT_EQ(GetU32(file, 0x2400), 100u);
  EXPECT_EQ(file[0x2404], 1);
}

TEST_F(SaveFileTest, WritesThatCannotBeMadeCreateNothing) {
  const std::vector<uint8_t> payload = PatternBytes(16, 1);
  struct Case {
    const char* what;
    const char* path;
    int32_t length;
  };
  // The path cases carry the true payload length of 16, so the path alone is the reason for the
  // refusal.
  const Case cases[] = {
      {"empty payload", kSlotPath, 0},
      {"negative length", kSlotPath, -5},
      {"absolute path", "/tmp/zov_story01.dat", 16},
      {"climbs out", "savedata/../../zov_story01.dat", 16},
      {"parent only", "..", 16},
      {"null path", nullptr, 16},
      {"empty path", "", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveWriteRequest request{c.path, payload.data(), c.length, header.get()};
    EXPECT_EQ(SaveFileWrite(&request), -1);
    EXPECT_EQ(header->stamped, 0);
  }
  EXPECT_FALSE(qv::platform::PathExists(home.UserPath(kSlotPath).c_str()));
  // This is where the climbing path would end up: from quorvale/savedata the first step up leads
  // to quorvale, the second to the home folder.
  EXPECT_FALSE(qv::platform::PathExists((home.home() + "/zov_story01.dat").c_str()));
  SaveWriteRequest no_payload{kSlotPath, nullptr, 16, nullptr};
  EXPECT_EQ(SaveFileWrite(&no_payload), -1);
  EXPECT_EQ(SaveFileWrite(nullptr), -1);
}

// The write stops somewhere between the first byte and the rename: the
// file that was there before must come through untouched.
TEST_F(SaveFileTest, AWriteThatFailsHalfWayLeavesThePreviousSaveIntact) {
  const std::vector<uint8_t> old_payload = PatternBytes(0x8000, 10);
  ASSERT_EQ(Write(kSlotPath, old_payload, header.get()), 0);
  const std::vector<uint8_t> old_file = ReadBytes(home.UserPath(kSlotPath));
  // A copy is needed because the loop below changes the record and passes it to each failing
  // write.
  const SaveFileHeader old_header = *header;

  struct Case {
    const char* what;
    FileFaultPlan plan;
  };
  std::vector<Case> cases(6);
  cases[0].what = "disk full inside the header block";
  cases[0].plan.writeLimit = 0x1000;
  cases[1].what = "disk full half-way through the payload";
  // 0xC000 is the 0x8000 header block plus 0x4000, half of the payload.
  cases[1].plan.writeLimit = 0xC000;
  cases[2].what = "nothing written at all";
  // A limit of 0 is a real limit, not a sign that none was set.
  cases[2].plan.writeLimit = 0;
  cases[3].what = "flush to the disk fails";
  cases[3].plan.fsyncErrno = EIO;
  cases[4].what = "rename fails";
  // By the time of the rename the new file is complete, so this case checks that a finished
  // temporary file is removed too.
  cases[4].plan.renameErrno = EXDEV;
  cases[5].what = "no new file can be made";
  cases[5].plan.createErrno = EACCES;

  const std::vector<uint8_t> new_payload = PatternBytes(0x8000, 99);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Marks the record as the newer one, so a header from this attempt can be told from the header
    // already on the disk.
    std::strcpy(header->detail, "a newer save");
    {
      // The faults end with this block; the checks after it need a disk that works normally.
      FileFaults faults(c.plan);
      EXPECT_EQ(Write(kSlotPath, new_payload, header.get()), -1);
    }
    EXPECT_EQ(ReadBytes(home.UserPath(kSlotPath)), old_file);
    EXPECT_EQ(FolderEntries(home.UserPath("savedata")), std::vector<std::string>{"zov_story01.dat"});
    // The caller's record did not get a stamp for a file never written.
    EXPECT_STREQ(header->detail, "a newer save");
    // Both payloads are 0x8000 bytes long, so the length alone could not give away a stamp that
    // was kept by mistake. The seconds can, once the clock has moved on.
    EXPECT_EQ(header->payloadLength, old_header.payloadLength);
    EXPECT_EQ(header->second, old_header.second);

    std::vector<uint8_t> back(0x8000, 0);
    auto read_header = std::make_unique<SaveFileHeader>();
    SaveReadRequest read{kSlotPath, back.data(), 0x8000, read_header.get(), 0};
    EXPECT_EQ(SaveFileRead(&read), 0);
    EXPECT_EQ(back, old_payload);
    EXPECT_STREQ(read_header->detail, old_header.detail);
  }
}

// The new file is in place but its name may not survive a power loss: the
// save is not done, and nothing of the write is left beside it.
TEST_F(SaveFileTest, AFolderThatCannotBeFlushedFailsTheWrite) {
  ASSERT_EQ(Write(kSlotPath, PatternBytes(0x100, 10), header.get()), 0);
  const SaveFileHeader old_header = *header;
  for (int error : {EIO, ENOSPC}) {
    SCOPED_TRACE(error);
    FileFaultPlan plan;
    plan.folderSyncErrno = error;
    FileFaults faults(plan);
    EXPECT_EQ(Write(kSlotPath, PatternBytes(0x200, 99), header.get()), -1);
    // Here the rename has already happened, so unlike the earlier failures a -1 does not promise
    // that the old save is still there. The record keeps its length of 0x100 and does not take the
    // 0x200 of the failed write.
    EXPECT_EQ(header->payloadLength, old_header.payloadLength);
    EXPECT_EQ(FolderEntries(home.UserPath("savedata")), std::vector<std::string>{"zov_story01.dat"});
  }
}

// Two saves of one slot at once, many times over: the file is always one
// writer's whole image, and that writer was told it succeeded.
TEST_F(SaveFileTest, SavesOfOneSlotAtOnceLeaveOneWholeFile) {
  struct Writer {
    std::string detail;
    std::vector<uint8_t> payload;
    // Each writer needs a record of its own, because a write stamps the record it is given.
    std::unique_ptr<SaveFileHeader> header;
    // 9 is neither the 0 of success nor the -1 of failure, so a write that never ran is noticed.
    int result = 9;
  };
  Writer writers[2];
  // Sizes differ, so a file made of both shows in its length as well.
  writers[0].payload = PatternBytes(0x20000, 1);
  // With the header block the files are 0x28000 and 0x20000 bytes long.
  writers[1].payload = PatternBytes(0x18000, 2);
  for (int i = 0; i < 2; ++i) {
    writers[i].detail = "writer " + std::to_string(i);
    writers[i].header = std::make_unique<SaveFileHeader>();
  }
  // Builds the file a writer should leave, apart from the date. The name is not set here, so the
  // default in SaveImage has to match the one copied into each header below.
  auto image_of = [&](const Writer& w) {
    SaveImage image;
    image.detail = w.detail;
    image.payload = w.payload;
    return BuildSaveImage(image);
  };
  const std::vector<uint8_t> expected[2] = {image_of(writers[0]), image_of(writers[1])};

  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (Writer& w : writers) {
      // Wipes the stamp of the round before, which could otherwise pass for one made in this
      // round.
      std::memset(w.header.get(), 0, sizeof(SaveFileHeader));
      std::strcpy(w.header->name, "Quorvale");
      std::strcpy(w.header->detail, w.detail.c_str());
      w.result = 9;
      threads.emplace_back([&ready, &w] {
        ++ready;
        // Each thread counts itself and then spins until the other has arrived, so that the two
        // writes start as close together as possible.
        while (ready.load() < 2) {
        }
        SaveWriteRequest request{kSlotPath, w.payload.data(), static_cast<int32_t>(w.payload.size()),
                                 w.header.get()};
        w.result = SaveFileWrite(&request);
      });
    }
    // The threads use ready and the writers by reference, so they must end before the round does
    // and before any result is read.
    for (std::thread& t : threads) t.join();

    std::vector<uint8_t> file = ReadBytes(home.UserPath(kSlotPath));
    // The date stamp is the writer's own; compare everything else.
    int found = -1;
    for (int i = 0; i < 2; ++i) {
      if (file.size() != expected[i].size()) continue;
      std::vector<uint8_t> undated = file;
      // Puts the expected 24 bytes of date and time, six fields of four bytes, over the real ones.
      // Length and flag at 0x2400 to 0x2407 stay as they were read and are still compared.
      std::copy(expected[i].begin() + 0x2408, expected[i].begin() + 0x2420, undated.begin() + 0x2408);
      if (undated == expected[i]) found = i;
    }
    ASSERT_GE(found, 0) << "a file of " << file.size() << " bytes that is neither writer's";
    EXPECT_EQ(writers[0].result, 0);
    // Both writes succeed, including the one whose file was replaced a moment later: it was whole
    // while it stood under the name.
    EXPECT_EQ(writers[1].result, 0);
    // This comparison includes the date, so the stamp in the file must be the one given back to
    // the writer whose payload is there.
    EXPECT_EQ(std::memcmp(writers[found].header.get(), file.data(), sizeof(SaveFileHeader)), 0);
    ASSERT_EQ(FolderEntries(home.UserPath("savedata")), std::vector<std::string>{"zov_story01.dat"});
  }
}

TEST_F(SaveFileTest, AProcessThatDiesBeforeTheRenameLeavesThePreviousSaveIntact) {
  const std::vector<uint8_t> old_payload = PatternBytes(0x8000, 10);
  ASSERT_EQ(Write(kSlotPath, old_payload, header.get()), 0);
  const std::vector<uint8_t> old_file = ReadBytes(home.UserPath(kSlotPath));

  const std::vector<uint8_t> new_payload = PatternBytes(0x8000, 99);
  // The statement runs in a child process. Its changes on the disk remain, but its changes to
  // header are lost with it. Exiting just before the rename also skips the clean-up, so a
  // temporary file can stay behind.
  EXPECT_EXIT(
      {
        FileFaultPlan plan;
        plan.exitBeforeRename = 7;
        FileFaults faults(plan);
        Write(kSlotPath, new_payload, header.get());
      },
      ::testing::ExitedWithCode(7), "");

  EXPECT_EQ(ReadBytes(home.UserPath(kSlotPath)), old_file);
  std::vector<uint8_t> back(0x8000, 0);
  SaveReadRequest read{kSlotPath, back.data(), 0x8000, nullptr, 0};
  EXPECT_EQ(SaveFileRead(&read), 0);
  EXPECT_EQ(back, old_payload);
  // The next write goes through over the leftover of the dead one.
  EXPECT_EQ(Write(kSlotPath, new_payload, header.get()), 0);
  EXPECT_EQ(SaveFileRead(&read), 0);
  EXPECT_EQ(back, new_payload);
}

TEST_F(SaveFileTest, HeaderOnlyReadsLeaveThePayloadUntouched) {
  ASSERT_EQ(Write(kSlotPath, PatternBytes(64, 3), header.get()), 0);
  // With a size of 64 an ordinary read would clear and fill the buffer. The flag has to win over a
  // buffer that could be used.
  for (int32_t size : {0, 64}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> payload(64, 0xAB);
    auto got = std::make_unique<SaveFileHeader>();
    SaveReadRequest read{kSlotPath, payload.data(), size, got.get(), kSaveReadHeaderOnly};
    EXPECT_EQ(SaveFileRead(&read), 0);
    EXPECT_EQ(payload, std::vector<uint8_t>(64, 0xAB));
    EXPECT_STREQ(got->detail, header->detail);
    EXPECT_EQ(got->payloadLength, 64u);
  }
  // With neither buffer nor header the call still checks the file and answers whether it is sound.
  SaveReadRequest no_header{kSlotPath, nullptr, 0, nullptr, kSaveReadHeaderOnly};
  EXPECT_EQ(SaveFileRead(&no_header), 0);
}

TEST_F(SaveFileTest, BrokenFilesAreRefusedAndTheHeaderIsNotTouched) {
  struct Case {
    const char* what;
    SaveImage image;
    int expected;
  };
  std::vector<Case> cases;
  // Starts each case from a sound image with a 256-byte payload and lets edit change it, so a
  // refusal comes from that one change.
  auto add = [&](const char* what, int expected, auto edit) {
    SaveImage image;
    image.payload = PatternBytes(256, 7);
    edit(image);
    cases.push_back({what, image, expected});
  };
  add("well formed", 0, [](SaveImage&) {});
  add("empty file", -1, [](SaveImage& i) { i.cutTo = 0; });
  // 0x2000 lies inside the detail text, before the stamp at 0x2400, so there is not even a length
  // to read.
  add("cut inside the header", -1, [](SaveImage& i) { i.cutTo = 0x2000; });
  // The whole stamp is present here; only the last byte of the block is missing.
  add("cut inside the header block", -1, [](SaveImage& i) { i.cutTo = 0x7FFF; });
  // The reader accepts an empty payload although SaveFileWrite refuses to write one.
  add("header block only, length 0", 0, [](SaveImage& i) { i.payload.clear(); });
  add("header block only, length says 256", -1, [](SaveImage& i) { i.cutTo = 0x8000; });
  add("payload cut short", -1, [](SaveImage& i) { i.cutTo = 0x8000 + 100; });
  // The file holds 256 payload bytes and the header says 200. The length has to match exactly; 56
  // bytes too many are as bad as too few.
  add("bytes after the payload", -1, [](SaveImage& i) { i.storedLength = 200; });
  // In 32 bits 0x8000 + 0xFFFFFFFF wraps round to 0x7FFF, and as a signed number this length is
  // -1. Neither reading may let the file through.
  add("huge stored length", -1, [](SaveImage& i) { i.storedLength = 0xFFFFFFFFu; });

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(kSlotPath, BuildSaveImage(c.image));
    // Each case has the same result with both flags: a header-only read also compares the stored
    // length with the size of the file.
    for (uint32_t flags : {0u, kSaveReadHeaderOnly}) {
      SCOPED_TRACE(flags);
      std::vector<uint8_t> payload(512, 0xAB);
      auto got = std::make_unique<SaveFileHeader>();
      // A known fill shows whether a refused read wrote to the record; four such bytes read as
      // 0x11111111.
      std::memset(got.get(), 0x11, sizeof(SaveFileHeader));
      SaveReadRequest read{kSlotPath, payload.data(), 512, got.get(), flags};
      EXPECT_EQ(SaveFileRead(&read), c.expected);
      if (c.expected == 0) {
        EXPECT_STREQ(got->name, "Quorvale");
        EXPECT_EQ(got->payloadLength, c.image.payload.size());
      } else {
        EXPECT_EQ(got->name[0], 0x11);
        EXPECT_EQ(got->payloadLength, 0x11111111u);
      }
      if (flags == kSaveReadHeaderOnly) {
        EXPECT_EQ(payload[0], 0xAB);
      } else {
        // Cleared first; filled only from a sound file.
        std::vector<uint8_t> expected(512, 0);
        if (c.expected == 0) {
          // A sound file fills the first 256 of the 512 bytes, and the other 256 stay zero.
          std::copy(c.image.payload.begin(), c.image.payload.end(), expected.begin());
        }
        EXPECT_EQ(payload, expected);
      }
    }
  }
}

TEST_F(SaveFileTest, TextsReadFromAHeaderAreAlwaysTerminated) {
  SaveImage image;
  // Both texts are longer than their fields of 1024 and 8192 bytes, so the file has no terminator
  // in either. The reader gives up the last byte of each field for one, which leaves 1023 and 8191
  // characters.
  image.name = std::string(2000, 'N');
  image.detail = std::string(9000, 'D');
  image.payload = PatternBytes(8, 1);
  Place(kSlotPath, BuildSaveImage(image));
  auto got = std::make_unique<SaveFileHeader>();
  SaveReadRequest read{kSlotPath, nullptr, 0, got.get(), kSaveReadHeaderOnly};
  ASSERT_EQ(SaveFileRead(&read), 0);
  EXPECT_EQ(std::strlen(got->name), 1023u);
  EXPECT_EQ(std::strlen(got->detail), 8191u);
  EXPECT_EQ(got->payloadLength, 8u);
}

TEST_F(SaveFileTest, APayloadLargerThanTheBufferFillsOnlyTheBuffer) {
  const std::vector<uint8_t> payload = PatternBytes(300, 5);
  ASSERT_EQ(Write(kSlotPath, payload, nullptr), 0);
  // The 16 extra bytes are a guard area behind the 100 that the request admits to.
  std::vector<uint8_t> small(100 + 16, 0xEE);
  SaveReadRequest read{kSlotPath, small.data(), 100, nullptr, 0};
  // The result is 0 although 200 of the 300 bytes were not delivered. A caller who needs to know
  // has to compare payloadLength with the size of the buffer.
  EXPECT_EQ(SaveFileRead(&read), 0);
  EXPECT_EQ(std::vector<uint8_t>(small.begin(), small.begin() + 100),
            std::vector<uint8_t>(payload.begin(), payload.begin() + 100));
  EXPECT_EQ(small[100], 0xEE);  // nothing past the buffer
}

TEST_F(SaveFileTest, MissingFilesAndBadRequestsFail) {
  std::vector<uint8_t> payload(32, 0xAB);
  SaveReadRequest missing{kSlotPath, payload.data(), 32, nullptr, 0};
  EXPECT_EQ(SaveFileRead(&missing), -1);
  EXPECT_EQ(payload, std::vector<uint8_t>(32, 0));  // cleared all the same
  // A size of 0 is accepted only together with the header-only flag.
  SaveReadRequest no_buffer{kSlotPath, payload.data(), 0, nullptr, 0};
  EXPECT_EQ(SaveFileRead(&no_buffer), -1);
  SaveReadRequest outside{"../quorvale/savedata/x.dat", payload.data(), 32, nullptr, 0};
  EXPECT_EQ(SaveFileRead(&outside), -1);
  EXPECT_EQ(SaveFileRead(nullptr), -1);
}

TEST_F(SaveFileTest, FoldersAreMadeOnDemand) {
  // Makes sure the data folder is not there yet; otherwise the test would not show that the write
  // creates it.
  ASSERT_FALSE(qv::platform::PathExists((home.home() + "/quorvale").c_str()));
  EXPECT_FALSE(SaveFileExistsAt(kSlotPath));
  ASSERT_EQ(Write(kSlotPath, PatternBytes(8, 1), nullptr), 0);
  EXPECT_TRUE(SaveFileExistsAt(kSlotPath));
  struct stat st {};
  ASSERT_EQ(stat((home.home() + "/quorvale/savedata").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SaveFileTest, DeleteRemovesOnlyAnExistingFile) {
  EXPECT_EQ(SaveFileDelete(kSlotPath), -1);
  ASSERT_EQ(Write(kSlotPath, PatternBytes(8, 1), nullptr), 0);
  ASSERT_EQ(Write("savedata/zov_story02.dat", PatternBytes(8, 2), nullptr), 0);
  EXPECT_EQ(SaveFileDelete(kSlotPath), 0);
  EXPECT_FALSE(SaveFileExistsAt(kSlotPath));
  EXPECT_TRUE(SaveFileExistsAt("savedata/zov_story02.dat"));
  EXPECT_EQ(SaveFileDelete(kSlotPath), -1);
  // This leads to an existing file inside the data folder and is still refused: a path is judged
  // by the .. in its text, not by where it ends up.
  EXPECT_EQ(SaveFileDelete("savedata/../savedata/zov_story02.dat"), -1);
  EXPECT_EQ(SaveFileDelete(nullptr), -1);
  EXPECT_TRUE(SaveFileExistsAt("savedata/zov_story02.dat"));
  // An absolute path is answered with false whether or not such a file exists on the machine.
  EXPECT_FALSE(SaveFileExistsAt("/etc/passwd"));
}

TEST_F(SaveFileTest, HeaderListsGiveEachPathItsOwnResult) {
  std::strcpy(header->detail, "slot one");
  ASSERT_EQ(Write("savedata/zov_story01.dat", PatternBytes(8, 1), header.get()), 0);
  SaveImage broken;
  broken.payload = PatternBytes(8, 1);
  // One more than the 8 bytes present, so this file exists but is refused.
  broken.storedLength = 9;
  Place("savedata/zov_story03.dat", BuildSaveImage(broken));
  std::strcpy(header->detail, "slot four");
  ASSERT_EQ(Write("savedata/zov_story04.dat", PatternBytes(8, 1), header.get()), 0);

  const char* paths[] = {"savedata/zov_story01.dat", "savedata/zov_story02.dat", "savedata/zov_story03.dat",
                         "savedata/zov_story04.dat"};
  auto headers = std::make_unique<SaveFileHeader[]>(4);
  std::memset(headers.get(), 0, 4 * sizeof(SaveFileHeader));
  // Preset to 9, so an entry that was passed over would show.
  int32_t results[4] = {9, 9, 9, 9};
  SaveHeaderListRequest list{paths, headers.get(), results, 4};
  // The 0 only says that the list was worked through. A failure of a single path appears in
  // results and nowhere else.
  EXPECT_EQ(ReadSaveHeaders(&list), 0);
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], -1);
  EXPECT_EQ(results[2], -1);
  EXPECT_EQ(results[3], 0);
  EXPECT_STREQ(headers[0].detail, "slot one");
  // Entries that fail are not written to. They are empty here because the array was zeroed
  // beforehand, so callers should go by results and not by the header.
  EXPECT_EQ(headers[1].name[0], 0);
  EXPECT_EQ(headers[2].name[0], 0);
  EXPECT_STREQ(headers[3].detail, "slot four");

  // Without headers or results the reads still happen.
  SaveHeaderListRequest bare{paths, nullptr, nullptr, 4};
  EXPECT_EQ(ReadSaveHeaders(&bare), 0);
  SaveHeaderListRequest none{nullptr, nullptr, results, 4};
  EXPECT_EQ(ReadSaveHeaders(&none), -1);
  // A count of 0 is an error, not an empty list that succeeds.
  SaveHeaderListRequest zero{paths, nullptr, results, 0};
  EXPECT_EQ(ReadSaveHeaders(&zero), -1);
}

}  // namespace

TEST_F(SaveFileTest, LeftoversOfCutShortWritesGoOnceAMinuteOld) {
  const std::string stale = Place("savedata/zov_story01.dat.tmp.Ab3xY9", PatternBytes(8, 1));
  const std::string recent = Place("savedata/zov_story01.dat.tmp.Zz9yX8", PatternBytes(8, 2));
  const std::string other = Place("savedata/zov_story01.dat.old", PatternBytes(8, 3));
  const std::time_t now = std::time(nullptr);
  // The recent file has the name of a leftover but not the age, and the last file has the age but
  // not the name. Only the first meets both conditions.
  const std::pair<std::string, int> ages[] = {{stale, 120}, {recent, 10}, {other, 120}};
  for (const auto& [path, age] : ages) {
    // utimes takes the access time first and the modification time second; both are set to the
    // same age.
    const timeval times[2] = {{now - age, 0}, {now - age, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
  }
  // The result is the number of files removed. A temporary file only 10 seconds old may belong to
  // a write still under way, so it has to stay.
  EXPECT_EQ(SaveFileRemoveLeftovers(kSlotPath), 1);
  EXPECT_FALSE(qv::platform::PathExists(stale.c_str()));
  EXPECT_TRUE(qv::platform::PathExists(recent.c_str()));
  EXPECT_TRUE(qv::platform::PathExists(other.c_str()));
  // A refused path counts as nothing removed and gives 0, where the read, write and delete calls
  // give -1.
  EXPECT_EQ(SaveFileRemoveLeftovers("../savedata/zov_story01.dat"), 0);
  EXPECT_EQ(SaveFileRemoveLeftovers(nullptr), 0);
}

TEST_F(SaveFileTest, APathHeldByAFolderOrAPipeIsBlocked) {
  // A missing file does not block the path, and neither does the regular file placed next, since a
  // save can replace it.
  EXPECT_FALSE(SaveFileBlockedAt(kSlotPath));
  Place(kSlotPath, PatternBytes(8, 1));
  EXPECT_FALSE(SaveFileBlockedAt(kSlotPath));
  // MakeFolders is given the full save path, so the last part becomes a folder as well.
  ASSERT_TRUE(qv::platform::MakeFolders(home.UserPath("savedata/zov_story02.dat").c_str()));
  EXPECT_TRUE(SaveFileBlockedAt("savedata/zov_story02.dat"));
  ASSERT_EQ(mkfifo(home.UserPath("savedata/zov_story03.dat").c_str(), 0600), 0);
  EXPECT_TRUE(SaveFileBlockedAt("savedata/zov_story03.dat"));
  // A pipe reads as no save at all, at once.
  std::vector<uint8_t> payload(32);
  SaveReadRequest read{"savedata/zov_story03.dat", payload.data(), 32, nullptr, 0};
  // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
  // here, so a reader that opened it in the plain way would hang instead of giving -1.
  EXPECT_EQ(SaveFileRead(&read), -1);
}
