/*
 * Steps the save and load sequence one call at a time and checks its answers, the files it leaves
 * and the data blocks in memory. A Begin call picks the sequence, repeated RunSaveLoadStep calls
 * advance it, and EndSaveLoad releases it; a fake window supplies the slot and records what it was
 * given. Files are compared byte for byte with blocks built at fixed offsets, so the tests pin
 * down the stored layout as well as the behaviour. Faults in writing, flushing, renaming, reading
 * and removing show what survives a failure.
 */
#include "game/save/save_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save_rig.h"
#include "platform/core/file_system.h"
#include "support/file_faults.h"
#include "support/save_block_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "system/files/file_io.h"
#include "system/files/save_blocks.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {

using qv::test::BuildSaveImage;
using qv::test::EmptyBlock;
using qv::test::FileFaultPlan;
using qv::test::FileFaults;
using qv::test::GetU32;
using qv::test::Put;
using qv::test::ReadBytes;
using qv::test::SaveImage;
using qv::test::ScopedUserDataHome;
using qv::test::WriteBytes;
namespace game_block = qv::test::game_block;
namespace system_block = qv::test::system_block;

// A save/load window that closes at once with the slot the test chose.
struct FakeWindow {
  int opened_for_save = 0;
  int opened_for_load = 0;
  int rows_given = 0;
  int open_count = 0;
  // Holds the caller's pointer, not a copy, so a test can compare it with GetSaveSlotRows and read
  // the rows as they are now.
  const SaveSlotRow* rows = nullptr;
  bool choose = true;
  int slot = 0;
};
FakeWindow g_window;

// The save and load openers differ only in the counter they raise, which tells a test which mode
// the sequence asked for. The window is closed as soon as it is asked, so waiting for it costs a
// single step.
const SaveLoadWinHooks kFakeWindow{
    .init = nullptr,
    .bind = nullptr,
    .move = nullptr,
    .release = nullptr,
    .draw = nullptr,
    .open_save =
        [](const SaveSlotRow* rows, int count) {
          ++g_window.opened_for_save;
          g_window.rows = rows;
          g_window.open_count = count;
        },
    .open_load =
        [](const SaveSlotRow* rows, int count) {
          ++g_window.opened_for_load;
          g_window.rows = rows;
          g_window.open_count = count;
        },
    .set_rows =
        [](const SaveSlotRow* rows) {
          ++g_window.rows_given;
          g_window.rows = rows;
        },
    .is_closed = [] { return true; },
    .is_slot_chosen = [] { return g_window.choose; },
    .get_chosen_slot = [] { return g_window.slot; },
    .set_dim_background = nullptr,
};

// Takes a copy, so a test can hold the state from before a step and compare it later. The pointer
// must reach at least kSaveBlockBytes bytes.
std::vector<uint8_t> BlockBytes(const void* block) {
  const auto* bytes = static_cast<const uint8_t*>(block);
  return std::vector<uint8_t>(bytes, bytes + kSaveBlockBytes);
}

// The name is relative to the user folder and includes "savedata/". kSystemFileIndex works too; an
// index without a name fails the check here.
std::string SlotName(int slot) {
  char name[64];
  EXPECT_TRUE(GetSaveFileName(slot, name, sizeof name));
  return name;
}

// A whole save file around `block`.
std::vector<uint8_t> SaveFileOf(const std::vector<uint8_t>& block, const std::string& detail = "") {
  SaveImage image;
  image.detail = detail;
  image.payload = block;
  return BuildSaveImage(image);
}

class SaveSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(qv::test::StartSaveRig());
    g_window = FakeWindow{};
    SetSaveLoadWinHooks(&kFakeWindow);
    // At factor 1 the one-second wait takes exactly 60 calls, which the step counts in these tests
    // rely on.
    GetPacingState().factor = 1.0f;
    SetPacingMode(0);
  }
  void TearDown() override { qv::test::StopSaveRig(); }

  void Place(const std::string& relative, const std::vector<uint8_t>& bytes) {
    const std::string path = home_.UserPath(relative);
    // Cuts the path at its last slash and makes that folder first, since a fresh home need not
    // have "savedata" yet and the file could not be created without it.
    ASSERT_TRUE(qv::platform::MakeFolders(path.substr(0, path.rfind('/')).c_str()));
    ASSERT_TRUE(WriteBytes(path, bytes));
  }
  bool Exists(const std::string& relative) const {
    return qv::platform::PathExists(home_.UserPath(relative).c_str());
  }

  // Steps until the sequence answers; the answers in order.
  static std::vector<int> RunToEnd(int limit = 500) {
    // The list includes the final answer, so back() is the result. If the limit is reached, back()
    // is kSaveRunning and the caller's comparison fails instead of the test hanging. Some tests
    // write the running answer as a plain 0.
    std::vector<int> answers;
    while (static_cast<int>(answers.size()) < limit) {
      answers.push_back(RunSaveLoadStep());
      if (answers.back() != kSaveRunning) break;
    }
    return answers;
  }

  // The game block with fields the checks keep, unlike the reset one.
  static std::vector<uint8_t> PlayedGameBlock() {
    // The values stay inside the limits that loading enforces (pending count 100, medals 999), so
    // a load must return this block byte for byte. Play time is counted in frames: 3600 seconds at
    // 60 per second is one hour.
    std::vector<uint8_t> block = EmptyBlock();
    Put<float>(&block, game_block::kPlayTime, 3600.0f * 60.0f);
    Put<int32_t>(&block, game_block::Character(3), 12);
    Put<int32_t>(&block, game_block::Character(3) + game_block::kBestFloor, 17);
    Put<int32_t>(&block, game_block::kMedals + 4, 31);
    Put<int32_t>(&block, game_block::kPendingCount, 2);
    return block;
  }

  ScopedUserDataHome home_;
};

// ------------------------------------------------------------------ names

TEST_F(SaveSystemTest, FileNamesCoverFiftySlotsAndTheSystemFile) {
  struct Case {
    int index;
    const char* name;  // null: no name
  };
  // Slot indices count from 0 and file numbers from 01, so index 4 is story05. Index 50, directly
  // after the last slot, is the system file, and 51 has no name.
  const Case cases[] = {
      {0, "savedata/zov_story01.dat"},
      {4, "savedata/zov_story05.dat"},
      {49, "savedata/zov_story50.dat"},
      {50, "savedata/zov_sys01.dat"},
      {-1, nullptr},
      {51, nullptr},
  };
  for (const Case& c : cases) {
    // The buffer starts with text in it, so the empty string expected for a refused index proves
    // that the call clears it.
    char name[64] = "junk";
    EXPECT_EQ(GetSaveFileName(c.index, name, sizeof name), c.name != nullptr) << c.index;
    EXPECT_STREQ(name, c.name != nullptr ? c.name : "") << c.index;
  }
  // The name has 24 characters and needs 25 bytes with its terminator, so 8 are too few. The call
  // must then refuse and leave an empty string, not a shortened path.
  char tiny[8] = "junk";
  EXPECT_FALSE(GetSaveFileName(0, tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "");
}

// -------------------------------------------------------------- slot list

TEST_F(SaveSystemTest, WithNoFilesEverySlotReadsNone) {
  BuildSaveSlotList();
  // SetUp replaced the window record after starting the rig, so the one hand-over counted here
  // comes from BuildSaveSlotList.
  ASSERT_EQ(g_window.rows_given, 1);
  ASSERT_EQ(g_window.rows, GetSaveSlotRows());
  for (int i = 0; i < kSaveSlotCount; ++i) {
    EXPECT_STREQ(g_window.rows[i].date, "NONE") << i;
    EXPECT_STREQ(g_window.rows[i].detail, "") << i;
    EXPECT_EQ(g_window.rows[i].exists, 0) << i;
  }
  EXPECT_FALSE(AnySaveFileExists());
}

TEST_F(SaveSystemTest, SlotRowsShowEachFilesDateAndDetail) {
  SaveImage good;
  good.detail = "Save Data  -03-\nPlay:1:00:00";
  good.payload = EmptyBlock();
  // The row shows month and day with two digits but does not pad the year, which is why an empty
  // header reads "0/00/00" below.
  good.date[0] = 2026, good.date[1] = 3, good.date[2] = 9;
  Place(SlotName(2), BuildSaveImage(good));
  // Too short to hold a header: still there, shown with an empty header.
  SaveImage cut = good;
  cut.cutTo = 100;
  Place(SlotName(7), BuildSaveImage(cut));

  BuildSaveSlotList();
  const SaveSlotRow* rows = GetSaveSlotRows();
  EXPECT_EQ(rows[2].exists, 1);
  EXPECT_STREQ(rows[2].date, "2026/03/09");
  EXPECT_STREQ(rows[2].detail, good.detail.c_str());
  EXPECT_STREQ(GetSaveSlotDetail(2), good.detail.c_str());
  EXPECT_EQ(rows[7].exists, 1);
  EXPECT_STREQ(rows[7].date, "0/00/00");
  EXPECT_STREQ(rows[7].detail, "");
  EXPECT_EQ(rows[8].exists, 0);
  // -1 and 50 are the first indices outside the fifty slots on either side; both give an empty
  // string, not a null pointer.
  EXPECT_STREQ(GetSaveSlotDetail(-1), "");
  EXPECT_STREQ(GetSaveSlotDetail(50), "");
  EXPECT_TRUE(AnySaveFileExists());
}

TEST_F(SaveSystemTest, ALongDetailIsCutToItsRow) {
  SaveImage image;
  // The file has room for this: the detail starts at 1024 and the length field at 9216, which
  // leaves 8192 bytes. The cut to 511 characters plus a terminator therefore comes from the row.
  image.detail = std::string(3000, 'd');
  image.payload = EmptyBlock();
  Place(SlotName(0), BuildSaveImage(image));
  BuildSaveSlotList();
  EXPECT_EQ(std::strlen(GetSaveSlotRows()[0].detail), 511u);
}

// ----------------------------------------------------------------- saving

TEST_F(SaveSystemTest, SavingIntoSlotFourWritesItsFileAfterOneSecond) {
  g_window.slot = 4;
  const std::vector<uint8_t> block = PlayedGameBlock();
  // Puts known contents into the live block, so the end of the written file can be compared with
  // them.
  std::memcpy(GetGameDataBlock(), block.data(), block.size());
  const std::string name = SlotName(4);
  ASSERT_EQ(name, "savedata/zov_story05.dat");

  BeginSaveGame();
  EXPECT_EQ(RunSaveLoadStep(), kSaveRunning);  // opens the window
  EXPECT_EQ(g_window.opened_for_save, 1);
  EXPECT_EQ(g_window.open_count, kSaveSlotCount);
  EXPECT_EQ(RunSaveLoadStep(), kSaveRunning);  // the window closed
  EXPECT_EQ(RunSaveLoadStep(), kSaveRunning);  // slot 4 chosen
  EXPECT_EQ(GetSaveSlotIndex(), 4);
  // Frames 1 to 59 only wait, and the file must not exist yet. A write that came one frame early
  // would stop the test here and name the frame.
  for (int frame = 1; frame < 60; ++frame) {
    ASSERT_EQ(RunSaveLoadStep(), kSaveRunning);
    ASSERT_FALSE(Exists(name)) << "written after " << frame << " frames";
  }
  // The clock is read on both sides of the write because the second may change in between; the
  // time in the file has to match one of the two readings.
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(RunSaveLoadStep(), kSaveRunning);  // the sixtieth frame writes
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(Exists(name));
  EXPECT_EQ(RunSaveLoadStep(), kSaveRunning);
  EXPECT_EQ(RunSaveLoadStep(), kSaveRunning);
  EXPECT_EQ(RunSaveLoadStep(), kSaveDone);

  const std::vector<uint8_t> file = ReadBytes(home_.UserPath(name));
  // The file is a 32768-byte header area followed by the 32768-byte block. In the header the
  // checks find the title at 0, the detail at 1024, the block length at 9216, a byte of 1 at 9220
  // and six 32-bit time fields from 9224.
  ASSERT_EQ(file.size(), 65536u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&file[0]), "Quorvale");
  const std::string detail(reinterpret_cast<const char*>(&file[1024]));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // detail shows the slot number counted from 1: slot 4 reads "-05-".
  EXPECT_EQ(detail.rfind("Save Data  -05-\n", 0), 0u) << detail;
  EXPECT_EQ(detail, GetSaveDescription());
  EXPECT_EQ(GetU32(file, 9216), 32768u);
  EXPECT_EQ(file[9220], 1);
  std::tm at{};
  bool matches_a_moment = false;
  for (std::time_t t : {before, after}) {
    localtime_r(&t, &at);
    // tm_year counts from 1900 and tm_mon from 0, while the file stores the calendar values, so
    // both are adjusted. All six fields must match the same reading.
    const uint32_t want[6] = {static_cast<uint32_t>(at.tm_year + 1900), static_cast<uint32_t>(at.tm_mon + 1),
                              static_cast<uint32_t>(at.tm_mday),        static_cast<uint32_t>(at.tm_hour),
                              static_cast<uint32_t>(at.tm_min),         static_cast<uint32_t>(at.tm_sec)};
    bool same = true;
    for (int i = 0; i < 6; ++i) same = same && GetU32(file, 9224 + 4 * i) == want[i];
    matches_a_moment = matches_a_moment || same;
  }
  EXPECT_TRUE(matches_a_moment);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 32768, file.end()), block);
}

TEST_F(SaveSystemTest, TheWaitCountsFrameFactorNotCalls) {
  g_window.slot = 0;
  // Each call now counts as two frames, so the wait of 60 is over after 30 calls: 29 leave no file
  // and the thirtieth writes it. The three steps before the wait take the same number of calls as
  // at factor 1.
  GetPacingState().factor = 2.0f;
  BeginSaveGame();
  for (int i = 0; i < 3; ++i) RunSaveLoadStep();
  for (int frame = 1; frame < 30; ++frame) ASSERT_EQ(RunSaveLoadStep(), kSaveRunning);
  EXPECT_FALSE(Exists(SlotName(0)));
  RunSaveLoadStep();
  EXPECT_TRUE(Exists(SlotName(0)));
}

TEST_F(SaveSystemTest, ClosingTheWindowWithoutAChoiceCancels) {
  g_window.choose = false;
  // Saving and loading share this path: one step opens the window, one sees it closed, and the
  // third finds no choice and answers kSaveFailed. The slot index is -1 afterwards.
  for (bool load : {false, true}) {
    if (load) {
      BeginLoadGame();
    } else {
      BeginSaveGame();
    }
    EXPECT_EQ(RunSaveLoadStep(), kSaveRunning);
    EXPECT_EQ(RunSaveLoadStep(), kSaveRunning);
    EXPECT_EQ(RunSaveLoadStep(), kSaveFailed) << "load " << load;
    EndSaveLoad();
  }
  EXPECT_FALSE(AnySaveFileExists());
  EXPECT_EQ(GetSaveSlotIndex(), -1);
}

TEST_F(SaveSystemTest, ASlotOutsideTheFiftyCountsAsNoChoice) {
  for (int slot : {-1, 50, 1000}) {
    g_window.slot = slot;
    BeginSaveGame();
    EXPECT_EQ(RunToEnd().back(), kSaveFailed) << slot;
  }
  // Not even the folder may exist, which shows that the bad slot was refused before any
  // preparation for writing.
  EXPECT_FALSE(qv::platform::PathExists(home_.UserPath("savedata").c_str()));
}

TEST_F(SaveSystemTest, WithNoWindowRegisteredASaveEndsCancelled) {
  SetSaveLoadWinHooks(nullptr);
  BeginSaveGame();
  // The same three answers as when the player closes the window without choosing, so a caller
  // needs no separate case for a missing window.
  EXPECT_EQ(RunToEnd(), (std::vector<int>{0, 0, kSaveFailed}));
}

// A save that cannot finish leaves the old slot file and the game block as
// they were: the disk fills half-way, the flush fails, or the process dies
// before the new file takes the old one's place.
TEST_F(SaveSystemTest, AFailedSaveLeavesTheOldSlotFileWhole) {
  g_window.slot = 6;
  const std::vector<uint8_t> old_file = SaveFileOf(PlayedGameBlock(), "old");
  ASSERT_NO_FATAL_FAILURE(Place(SlotName(6), old_file));
  // Saving must not alter the block it stores, so its bytes are kept here and compared after each
  // failure.
  const std::vector<uint8_t> in_memory = BlockBytes(GetGameDataBlock());

  struct Case {
    const char* what;
    FileFaultPlan plan;
  };
  FileFaultPlan half;
  // 40000 of 65536 bytes get written, so the failure falls inside the block, after a complete
  // header. A save that wrote straight over the old file would leave it half replaced.
  half.writeLimit = 40000;
  FileFaultPlan fsync;
  fsync.fsyncErrno = EIO;
  for (const Case& c : {Case{"disk full half-way", half}, Case{"fsync fails", fsync}}) {
    // Lives for one round, so its faults are gone before the next case and before the final save
    // that has to succeed.
    FileFaults faults(c.plan);
    BeginSaveGame();
    EXPECT_EQ(RunToEnd().back(), kSaveFailed) << c.what;
    EndSaveLoad();
    EXPECT_EQ(ReadBytes(home_.UserPath(SlotName(6))), old_file) << c.what;
    EXPECT_EQ(BlockBytes(GetGameDataBlock()), in_memory) << c.what;
  }

  // The statement runs in a child process, so its exit does not end the test and the parent's
  // memory keeps its state. The files are on disk, where the parent can check what the child left.
  // Exit code 9 proves that the child got as far as the rename.
  EXPECT_EXIT(
      {
        FileFaultPlan plan;
        plan.exitBeforeRename = 9;
        FileFaults faults(plan);
        BeginSaveGame();
        RunToEnd();
      },
      ::testing::ExitedWithCode(9), "");
  EXPECT_EQ(ReadBytes(home_.UserPath(SlotName(6))), old_file);

  // And the slot can be saved again afterwards.
  BeginSaveGame();
  EXPECT_EQ(RunToEnd().back(), kSaveDone);
  EXPECT_NE(ReadBytes(home_.UserPath(SlotName(6))), old_file);
}

// ---------------------------------------------------------------- loading

TEST_F(SaveSystemTest, LoadingASlotReplacesTheGameBlock) {
  g_window.slot = 11;
  const std::vector<uint8_t> block = PlayedGameBlock();
  ASSERT_NO_FATAL_FAILURE(Place(SlotName(11), SaveFileOf(block)));

  BeginLoadGame();
  // Open, closed, chosen, then sixty frames of waiting (the last moves on
  // to the read), the read, and three more steps.
  const std::vector<int> answers = RunToEnd();
  // 68 answers in all. A save takes 66, because it writes in the sixtieth waiting frame, while a
  // load reads one step later and has one more step after that.
  ASSERT_EQ(answers.size(), 3u + 60u + 1u + 3u + 1u);
  EXPECT_EQ(answers.back(), kSaveDone);
  EXPECT_EQ(g_window.opened_for_load, 1);
  EXPECT_EQ(BlockBytes(GetGameDataBlock()), block);
  EXPECT_EQ(GetSaveSlotIndex(), 11);
}

TEST_F(SaveSystemTest, LoadingReservesTheLoadAreaUntilTheEnd) {
  BeginLoadGame();
  const int index = GetGameMem()->FindAreaIndex("saveload_mem");
  // Must be fatal, since a negative index would be passed to AreaAt next.
  ASSERT_GE(index, 0);
  GameMemKindBuffer* buffer = GameMemArea::KindBuffer(GetGameMem()->AreaAt(index), 1);
  ASSERT_NE(buffer, nullptr);
  // 262144 bytes is four times the size of a whole save file. The area must be given back by
  // EndSaveLoad, so the same buffer is checked again after that call.
  EXPECT_EQ(buffer->reserved, 262144);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->info.block) % 64, 0u);
  EndSaveLoad();
  EXPECT_EQ(buffer->reserved, 0);
}

// Save files made broken around a block in each way the container or the
// block checks must refuse; every one fails its read.
struct BadFileCase {
  const char* what;
  std::vector<uint8_t> file;
  // In force while the file is loaded, not while it is placed. An empty plan means that the file
  // itself is what is wrong.
  FileFaultPlan plan;
  int result;
};

// Takes a whole block, since the variants cut, extend or mislabel it. Each image breaks one thing:
// 40000 bytes keep the header but only 7232 bytes of the block, and the long file adds 7232 bytes
// after a correct block. The wrong length field claims 40000 for a payload of 32768. The
// unreadable case uses an intact file and makes the read fail.
std::vector<BadFileCase> BrokenFilesOf(const std::vector<uint8_t>& block) {
  SaveImage short_file;
  short_file.payload = block;
  short_file.cutTo = 40000;
  SaveImage long_file;  // a whole block, with more bytes after it
  long_file.payload = block;
  long_file.payload.resize(40000, 0xEE);
  long_file.storedLength = 32768;
  SaveImage short_block;  // a whole file, but of less than one block
  short_block.payload = block;
  short_block.payload.resize(20000);
  SaveImage wrong_length;
  wrong_length.payload = block;
  wrong_length.storedLength = 40000;
  FileFaultPlan unreadable;
  unreadable.preadErrno = EIO;
  return {
      {"short file", BuildSaveImage(short_file), {}, kSaveFailed},
      {"longer than its stored length", BuildSaveImage(long_file), {}, kSaveFailed},
      {"less than a block", BuildSaveImage(short_block), {}, kSaveFailed},
      {"wrong length field", BuildSaveImage(wrong_length), {}, kSaveFailed},
      {"unreadable", SaveFileOf(block), unreadable, kSaveFailed},
  };
}

// Bad slot files: the load fails and the game block stays, or (for counts
// out of range) the block comes in clamped.
TEST_F(SaveSystemTest, BadSlotFilesNeverReachTheGameBlock) {
  g_window.slot = 9;
  std::vector<uint8_t> wrong_version = PlayedGameBlock();
  Put<int32_t>(&wrong_version, game_block::kVersion, 101);
  std::vector<uint8_t> big_counts = PlayedGameBlock();
  Put<int32_t>(&big_counts, game_block::kPendingCount, 500);
  // The first medal count is far above its limit of 999 and the pending count of 500 is above 100.
  // Such a file is still accepted, with these values clamped and the others kept, as the level of
  // 12 shows.
  Put<int32_t>(&big_counts, game_block::kMedals, 5000);
  std::vector<BadFileCase> cases = BrokenFilesOf(PlayedGameBlock());
  cases.push_back({"wrong version", SaveFileOf(wrong_version), {}, kSaveFailed});
  cases.push_back({"counts out of range", SaveFileOf(big_counts), {}, kSaveDone});

  for (const BadFileCase& c : cases) {
    // The files are made from the played block, so the memory has to hold something else first;
    // otherwise a load that let a bad file through would look like one that changed nothing.
    ResetGameData(0);
    const std::vector<uint8_t> before = BlockBytes(GetGameDataBlock());
    ASSERT_NO_FATAL_FAILURE(Place(SlotName(9), c.file));
    {
      // The inner scope ends the faults before the next file is placed.
      FileFaults faults(c.plan);
      BeginLoadGame();
      EXPECT_EQ(RunToEnd().back(), c.result) << c.what;
      EndSaveLoad();
    }
    if (c.result == kSaveFailed) {
      EXPECT_EQ(BlockBytes(GetGameDataBlock()), before) << c.what;
    } else {
      const std::vector<uint8_t> now = BlockBytes(GetGameDataBlock());
      EXPECT_EQ(qv::test::Get<int32_t>(now, game_block::kPendingCount), 100) << c.what;
      EXPECT_EQ(qv::test::Get<int32_t>(now, game_block::kMedals), 999) << c.what;
      EXPECT_EQ(qv::test::Get<int32_t>(now, game_block::Character(3)), 12) << c.what;
    }
  }
}

// --------------------------------------------------------- the system file

TEST_F(SaveSystemTest, WithNoSystemFileTheStartupReadFailsOnItsFourthCall) {
  const std::vector<uint8_t> defaults = BlockBytes(GetSystemDataBlock());
  BeginStartupLoad();
  // Three running answers and then the failure, with no window steps and no one-second wait,
  // because the startup read does not ask for a slot.
  EXPECT_EQ(RunToEnd(), (std::vector<int>{0, 0, 0, kSaveFailed}));
  // The step stays where it found nothing.
  EXPECT_EQ(RunSaveLoadStep(), kSaveFailed);
  EndSaveLoad();
  EXPECT_EQ(BlockBytes(GetSystemDataBlock()), defaults);
}

TEST_F(SaveSystemTest, TheStartupReadTakesTheSystemFilesBlock) {
  SetResolutionIndex(3);
  MarkTutorialSeen(5);
  const std::vector<uint8_t> stored = BlockBytes(GetSystemDataBlock());
  ASSERT_NO_FATAL_FAILURE(Place(SlotName(kSystemFileIndex), SaveFileOf(stored)));
  ResetSystemData();
  // Makes sure the reset really changed the block; if it still equalled the stored one, the
  // comparison after the load would prove nothing.
  ASSERT_NE(BlockBytes(GetSystemDataBlock()), stored);

  BeginStartupLoad();
  EXPECT_EQ(RunToEnd().back(), kSaveDone);
  EndSaveLoad();
  EXPECT_EQ(BlockBytes(GetSystemDataBlock()), stored);
  EXPECT_EQ(GetResolutionIndex(), 3);
}

TEST_F(SaveSystemTest, BadSystemFilesLeaveTheHeldBlock) {
  std::vector<uint8_t> base = BlockBytes(GetSystemDataBlock());
  std::vector<uint8_t> wrong_version = base;
  Put<int32_t>(&wrong_version, system_block::kVersion, 7);
  std::vector<uint8_t> many_packs = base;
  // A count of 100000 must come in as 200. Were it kept, code that walks the pack list by this
  // count would run far past its end.
  Put<int32_t>(&many_packs, system_block::kPackCount, 100000);
  std::vector<BadFileCase> cases = BrokenFilesOf(base);
  cases.push_back({"wrong version", SaveFileOf(wrong_version), {}, kSaveFailed});
  cases.push_back({"pack count out of range", SaveFileOf(many_packs), {}, kSaveDone});

  for (const BadFileCase& c : cases) {
    ResetSystemData();
    SetResolutionIndex(6);  // the held block differs from the defaults
    const std::vector<uint8_t> before = BlockBytes(GetSystemDataBlock());
    ASSERT_NO_FATAL_FAILURE(Place(SlotName(kSystemFileIndex), c.file));
    {
      FileFaults faults(c.plan);
      BeginStartupLoad();
      EXPECT_EQ(RunToEnd().back(), c.result) << c.what;
      EndSaveLoad();
    }
    if (c.result == kSaveFailed) {
      EXPECT_EQ(BlockBytes(GetSystemDataBlock()), before) << c.what;
    } else {
      EXPECT_EQ(qv::test::Get<int32_t>(BlockBytes(GetSystemDataBlock()), system_block::kPackCount), 200)
          << c.what;
    }
  }
}

TEST_F(SaveSystemTest, WritingTheSystemFileStoresTheWholeBlock) {
  SetResolutionIndex(2);
  const std::vector<uint8_t> block = BlockBytes(GetSystemDataBlock());
  // The part number does not narrow what is stored: for 0 and for 3 the file ends with the same
  // whole block.
  for (int part : {0, 3}) {
    BeginSaveSystemData(part);
    EXPECT_EQ(RunToEnd(), (std::vector<int>{0, 0, 0, kSaveDone})) << part;
    const std::vector<uint8_t> file = ReadBytes(home_.UserPath("savedata/zov_sys01.dat"));
    ASSERT_EQ(file.size(), 65536u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[0]), "Quorvale");
    // The system file has no description, so its detail text ends at its first byte.
    EXPECT_EQ(file[1024], 0);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 32768, file.end()), block);
  }
  EndSaveLoad();

  FileFaultPlan full;
  full.writeLimit = 1000;
  FileFaults faults(full);
  BeginSaveSystemData(0);
  // The failure is the third answer, one earlier than the success above, so the sequence ends at
  // the write and skips its last step.
  EXPECT_EQ(RunToEnd(), (std::vector<int>{0, 0, kSaveFailed}));
}

TEST_F(SaveSystemTest, NothingActiveAnswersDone) {
  EXPECT_EQ(RunSaveLoadStep(), kSaveDone);
  BeginStartupLoad();
  // Ending a read before its first step drops it entirely: the next step finds nothing active and
  // answers done, where the read itself would have ended in kSaveFailed.
  EndSaveLoad();
  EXPECT_EQ(RunSaveLoadStep(), kSaveDone);
}

// ----------------------------------------------------------------- delete

TEST_F(SaveSystemTest, DeleteSaysWhetherAFileWasRemoved) {
  FileFaultPlan locked;
  locked.unlinkErrno = EACCES;
  struct Case {
    const char* what;
    int slot;
    bool place;
    FileFaultPlan plan;
    bool removed;
  };
  const Case cases[] = {
      {"existing file", 3, true, {}, true},          {"no slot", -1, false, {}, false},
      {"slot past the fifty", 50, false, {}, false}, {"missing file", 4, false, {}, false},
      {"removal fails", 5, true, locked, false},
  };
  for (const Case& c : cases) {
    // Files are placed only for valid slots. SlotName fails its own check for -1 and 50, so it
    // must not be called for them.
    if (c.place) {
      ASSERT_NO_FATAL_FAILURE(Place(SlotName(c.slot), SaveFileOf(EmptyBlock())));
    }
    // Installed after the file is placed, so the fault meets the deletion. With the removal
    // refused, the file must still be there.
    FileFaults faults(c.plan);
    EXPECT_EQ(DeleteSaveFile(c.slot), c.removed) << c.what;
    if (c.place) {
      EXPECT_EQ(Exists(SlotName(c.slot)), !c.removed) << c.what;
    }
  }
}

// ------------------------------------------------------------ description

TEST_F(SaveSystemTest, TheDescriptionNamesPlayTimeTopCharacterQuestsAndTheTower) {
  const std::vector<uint8_t> texts = qv::test::BuildTextTable({
      {HashName("SAVE_PLAYTIME"), "Time"},
      {HashName("SAVE_LEVEL"), "Lv"},
      {HashName("SAVE_NAME_ST"), " ("},
      {HashName("SAVE_NAME_ED"), ")"},
      {HashName("SAVE_QUEST"), "Quests"},
      {HashName("SAVE_TOWER"), "Tower"},
      {HashName("SAVE_PEOPLE"), " people"},
      {HashName("n02"), "Ilse"},
      {HashName("n07"), "Maro"},
  });
  struct Case {
    const char* what;
    bool with_texts;
    int at_floor_50;
    const char* expected;
  };
  // The slot reads "-00-" because none is chosen: the index is -1 and the text shows it plus 1.
  // The tower line appears only when someone has reached floor 50. Without texts the labels, the
  // name and its brackets vanish, but the numbers and line breaks stay.
  const Case cases[] = {
      {"nobody at the top", true, 0, "Save Data  -00-\nTime:1:02:03\nLv:14 (Maro)\nQuests:0.0%"},
      {"three at the top", true, 3,
       "Save Data  -00-\nTime:1:02:03\nLv:14 (Maro)\nQuests:0.0%\nTower:3 people"},
      {"no texts", false, 1, "Save Data  -00-\n:1:02:03\n:14\n:0.0%\n:1"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> none = qv::test::BuildTextTable({});
    const std::vector<uint8_t>& table = c.with_texts ? texts : none;
    ASSERT_TRUE(BindTextTable(kTextName, table.data(), static_cast<int32_t>(table.size())));
    // Clears levels and floors from the round before; otherwise the three characters at floor 50
    // would still count in the last case, which expects one.
    ResetGameData(0);
    GetGameDataBlock()->play_time = (3600.0f + 120.0f + 3.0f) * 60.0f;  // 1 h 2 min 3 s
    SetCharacterLevel(2, 14, 100, 0);
    // Characters 2 and 7 are both at level 14, so the experience of 200 against 100 decides and
    // the text names character 7.
    SetCharacterLevel(7, 14, 200, 0);  // same level, more experience
    for (int i = 0; i < c.at_floor_50; ++i) RaiseCharacterBestFloor(i, 50);
    // One floor short of 50, so this character must not be counted among those at the top.
    RaiseCharacterBestFloor(9, 49);
    BuildSaveDescription();
    EXPECT_STREQ(GetSaveDescription(), c.expected) << c.what;
  }
}

TEST_F(SaveSystemTest, ALongDescriptionIsCutAt511Characters) {
  const std::string long_text(400, 'x');
  const std::vector<uint8_t> texts = qv::test::BuildTextTable({
      {HashName("SAVE_PLAYTIME"), long_text},
      {HashName("SAVE_LEVEL"), long_text},
      {HashName("SAVE_QUEST"), long_text},
  });
  ASSERT_TRUE(BindTextTable(kTextName, texts.data(), static_cast<int32_t>(texts.size())));
  BuildSaveDescription();
  const std::string description = GetSaveDescription();
  // The first line takes 16 characters, the cut play time 255 and its line break 1, which makes
  // 272. The level text fills the remaining 239, so the quest line no longer fits.
  EXPECT_EQ(description.size(), 511u);
  // Each piece is cut to its 255-character line first.
  EXPECT_EQ(description.substr(0, 16), "Save Data  -00-\n");
  EXPECT_EQ(description.substr(16, 255), std::string(255, 'x'));
  EXPECT_EQ(description.substr(271, 2), "\nx");
}

}  // namespace
