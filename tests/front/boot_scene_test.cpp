// The boot scene on the frame threads, with the user's data folder in a
// temporary folder: it reads the system file, or first writes one.
#include "front/boot_scene.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_requests.h"
#include "game/save/save_system.h"
#include "platform/core/file_system.h"
#include "support/file_faults.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/file_io.h"
#include "system/files/save_blocks.h"
#include "system/system_settings.h"
#include "system/task.h"

namespace {

// A file-level counter, because the end callback is a plain function that receives just the task.
// SetUp zeroes it, and a test that runs the scene several times must either reset it or expect the
// sum.
int g_ends = 0;
void CountEnd(CTask*) { ++g_ends; }

// The root's own step. It creates the scene on the root's frame 0 and returns on later frames, so
// one root yields at most one scene and g_ends can be compared with the number of RunScene calls.
void StartScene(CTask* root) {
  if (TaskGetFrameCount(root) != 0) return;
  if (CTask* scene = TaskCreate(root, nullptr, &BootSceneMove)) TaskSetOnEnd(scene, &CountEnd);
}

class BootSceneTest : public ::testing::Test {
 protected:
  // home_ is a fixture member and so is built before this runs: the user folder is already the
  // temporary one when the file and save systems start. Resetting the system data drops settings
  // left in memory by an earlier test.
  void SetUp() override {
    CFileIO::Init();
    CreateFrameThreads();
    TaskResetAll();
    InitSaveSystem();
    ResetSystemData();
    g_ends = 0;
  }
  void TearDown() override {
    // The frame threads stop first, so none of them can be running a task while the task table is
    // reset.
    StopFrameThreads();
    TaskResetAll();
    InitSaveSystem();
    CFileIO::Term();
  }

  // Runs the scene under a root until it signals; the frames it took, or
  // -1 when it never did.
  static int RunScene() {
    // Frames count from 1, so a positive result means the scene signalled and callers check for
    // greater than 0. The limit of 100 frames turns a scene that hangs into a failed assertion
    // instead of a test that never returns.
    CTask* root = TaskCreateRoot(&StartScene);
    for (int frame = 1; frame <= 100; ++frame) {
      TaskRunFrame();
      if (TaskGetSignal(root) == 1) {
        // The signal is seen before the scene's end callback is counted. Without this extra frame,
        // killing the root at once could leave g_ends short of the count the tests expect.
        TaskRunFrame();  // the scene's end
        TaskKill(root);
        return frame;
      }
    }
    TaskKill(root);
    return -1;
  }

  // The suffix picks a kept copy: ".bad" reads zov_sys01.dat.bad, and the default reads the live
  // file.
  std::vector<uint8_t> SystemFile(const char* suffix = "") const {
    return qv::test::ReadBytes(home_.UserPath(std::string("savedata/zov_sys01.dat") + suffix));
  }

  // As a member it outlives each TearDown, so the folder is still redirected while the threads
  // stop and the save system is reset.
  qv::test::ScopedUserDataHome home_;
};

// Each state the user's data folder can be in: what the scene leaves in
// the folder and on stderr, and that it always ends with one signal.
TEST_F(BootSceneTest, EachStateOfTheSystemFileEndsTheSceneOnceWithWhatItLeaves) {
  enum class Before { kReadable, kAbsent, kRefused };
  enum class After { kUnchanged, kWritten, kKeptAndWritten, kAbsent };
  struct Case {
    const char* what;
    Before before;
    bool write_fails;
    After after;
    const char* said;  // on stderr; null: nothing about the system file
  };
  const Case cases[] = {
      {"a readable file is read and not written", Before::kReadable, false, After::kUnchanged, nullptr},
      {"no file: one is written", Before::kAbsent, false, After::kWritten, nullptr},
      {"a file that does not read is kept beside the new one", Before::kRefused, false,
       After::kKeptAndWritten, "kept as savedata/zov_sys01.dat.bad"},
      {"a write that fails still ends the scene", Before::kAbsent, true, After::kAbsent,
       "the system file cannot be written"},
  };
  const std::string file = home_.UserPath("savedata/zov_sys01.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one temporary folder. A .bad file left by the case before would push the
    // next kept copy to another name, and the comparison with ".bad" would then read the old one.
    std::remove(file.c_str());
    std::remove((file + ".bad").c_str());
    std::vector<uint8_t> before;
    // Both states that need a file get it from the scene itself: with no file present, a first run
    // writes one holding volume 21, which differs from the default of 100.
    if (c.before != Before::kAbsent) {
      ResetSystemData();
      SetMusicVolume(21);
      ASSERT_GT(RunScene(), 0);
      before = SystemFile();
      ASSERT_EQ(before.size(), 65536u);
      if (c.before == Before::kRefused) {
        // Offset 32768 is where the block begins, after a first half of equal size, and its first
        // word is the block version. Writing 101 there gets the file refused while its length
        // stays right.
        qv::test::PutU32(&before, 32768, 101);
        ASSERT_TRUE(qv::test::WriteBytes(file, before));
      }
    }
    // The defaults go back into memory, so a volume of 21 after the next run can come only from
    // the file. The preparing run has also raised g_ends, hence the second reset.
    ResetSystemData();
    g_ends = 0;
    std::unique_ptr<qv::test::FileFaults> faults;
    if (c.write_fails) {
      qv::test::FileFaultPlan full;
      // 100 bytes is far below the 65536 a system file takes, so the write cannot complete.
      full.writeLimit = 100;
      faults = std::make_unique<qv::test::FileFaults>(full);
    }
    ::testing::internal::CaptureStderr();
    ASSERT_GT(RunScene(), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The faults end before the folder is inspected, so the checks below use ordinary file access.
    faults.reset();
    EXPECT_EQ(g_ends, 1) << "the scene ends once";
    if (c.said == nullptr) {
      EXPECT_EQ(said.find("system file"), std::string::npos) << said;
    } else {
      const size_t at = said.find(c.said);
      EXPECT_NE(at, std::string::npos) << said;
      // The second search starts one character past the first hit, so a repeated message is found.
      // If there was no first hit, npos + 1 wraps to 0 and this search finds nothing either,
      // leaving just the expectation above to fail.
      EXPECT_EQ(said.find(c.said, at + 1), std::string::npos) << "said once: " << said;
    }
    switch (c.after) {
      case After::kUnchanged:
        EXPECT_EQ(SystemFile(), before);
        EXPECT_EQ(GetMusicVolume(), 21) << "the stored settings are in use";
        break;
      case After::kWritten:
      case After::kKeptAndWritten: {
        const std::vector<uint8_t> written = SystemFile();
        ASSERT_EQ(written.size(), 65536u);
        const auto* block = reinterpret_cast<const uint8_t*>(GetSystemDataBlock());
        // The file's second half, bytes 32768 to 65535, must equal the block held in memory, which
        // shows that the settings in use are the ones stored.
        EXPECT_EQ(std::vector<uint8_t>(written.begin() + 32768, written.end()),
                  std::vector<uint8_t>(block, block + kSaveBlockBytes));
        if (c.after == After::kKeptAndWritten) {
          EXPECT_EQ(SystemFile(".bad"), before);
        }
        break;
      }
      case After::kAbsent:
        // A write that breaks off must not leave a partial file under the real name, where the
        // next boot would try to read it.
        EXPECT_FALSE(qv::platform::PathExists(file.c_str()));
        break;
    }
  }
}

TEST_F(BootSceneTest, WithoutASystemFileItWritesOneAndTheNextBootReadsIt) {
  SetResolutionIndex(2);
  ASSERT_GT(RunScene(), 0);
  EXPECT_EQ(g_ends, 1);
  const std::vector<uint8_t> written = SystemFile();
  ASSERT_EQ(written.size(), 65536u);
  const auto* block = reinterpret_cast<const uint8_t*>(GetSystemDataBlock());
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 32768, written.end()),
            std::vector<uint8_t>(block, block + kSaveBlockBytes));

  // The next boot: the held block is the defaults until the file is read.
  ResetSystemData();
  // Guards the test itself: if 2 were the default, the final check would pass without the file
  // having been read.
  ASSERT_NE(GetResolutionIndex(), 2);
  ASSERT_GT(RunScene(), 0);
  EXPECT_EQ(GetResolutionIndex(), 2);
  EXPECT_EQ(SystemFile(), written) << "a read leaves the file as it was";
}

TEST_F(BootSceneTest, AFileThatCannotBeWrittenStillEndsTheScene) {
  qv::test::FileFaultPlan full;
  full.writeLimit = 100;
  // Declared in the test body, so the faults are gone before TearDown runs.
  qv::test::FileFaults faults(full);
  ASSERT_GT(RunScene(), 0);
  EXPECT_EQ(g_ends, 1);
  EXPECT_FALSE(qv::platform::PathExists(home_.UserPath("savedata/zov_sys01.dat").c_str()));
}

TEST_F(BootSceneTest, ARefusedSystemFileIsKeptAsideAndTheCheckNamedBeforeTheDefaultsAreWritten) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* check;  // what stderr says of the refusal
  };
  const Case cases[] = {
      {"a block version of 101", [](std::vector<uint8_t>& b) { qv::test::PutU32(&b, 32768, 101); },
       "its block version is 101, not 100"},
      {"one byte short", [](std::vector<uint8_t>& b) { b.pop_back(); },
       "it is not a whole save file: its length disagrees with its header"},
      {"a block one byte short, stored as such",
       [](std::vector<uint8_t>& b) {
         // Dropping the byte and also storing 32767 as the length keeps header and file in
         // agreement. The whole-file check then passes and the block size check is the one that
         // refuses, unlike the case above, where the header still says 32768.
         b.pop_back();
         qv::test::PutU32(&b, qv::test::kImageLengthOffset, 32767);
       },
       "its block is 32767 bytes, not 32768"},
  };
  const std::string file = home_.UserPath("savedata/zov_sys01.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(file.c_str());
    std::remove((file + ".bad").c_str());
    ResetSystemData();
    SetMusicVolume(37);
    // A second setting besides the volume, so the test can tell a full return to the defaults from
    // a partial one.
    MarkTutorialSeen(3);
    ::testing::internal::CaptureStderr();
    ASSERT_GT(RunScene(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("refused"), std::string::npos)
        << "no file is no refusal";
    std::vector<uint8_t> damaged = SystemFile();
    ASSERT_EQ(damaged.size(), 65536u);
    c.damage(damaged);
    ASSERT_TRUE(qv::test::WriteBytes(file, damaged));

    ResetSystemData();
    ::testing::internal::CaptureStderr();
    ASSERT_GT(RunScene(), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Two runs per case, the one that wrote the file and the one that refused it, each end once.
    // The reset lets the next case expect 2 again.
    EXPECT_EQ(g_ends, 2);
    g_ends = 0;
    EXPECT_NE(said.find(c.check), std::string::npos) << said;
    EXPECT_NE(said.find("kept as savedata/zov_sys01.dat.bad"), std::string::npos) << said;
    EXPECT_EQ(SystemFile(".bad"), damaged) << "the refused file is kept whole";
    // The defaults took its place.
    EXPECT_EQ(GetMusicVolume(), 100);
    EXPECT_FALSE(IsTutorialSeen(3));
    const std::vector<uint8_t> written = SystemFile();
    ASSERT_EQ(written.size(), 65536u);
    const auto* block = reinterpret_cast<const uint8_t*>(GetSystemDataBlock());
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 32768, written.end()),
              std::vector<uint8_t>(block, block + kSaveBlockBytes));
  }
}

TEST_F(BootSceneTest, ASecondRefusalIsKeptBesideTheFirst) {
  const std::string file = home_.UserPath("savedata/zov_sys01.dat");
  ASSERT_GT(RunScene(), 0);
  std::vector<uint8_t> first = SystemFile();
  qv::test::PutU32(&first, 32768, 101);
  ASSERT_TRUE(qv::test::WriteBytes(file, first));
  ASSERT_GT(RunScene(), 0);
  // The refusing run moved the first file aside and wrote the defaults, so this is a fresh,
  // readable file. It gets version 102, not 101, so that the two kept copies differ and a swap or
  // an overwrite would show.
  std::vector<uint8_t> second = SystemFile();
  qv::test::PutU32(&second, 32768, 102);
  ASSERT_TRUE(qv::test::WriteBytes(file, second));
  ::testing::internal::CaptureStderr();
  ASSERT_GT(RunScene(), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("kept as savedata/zov_sys01.dat.bad.1"),
            std::string::npos);
  EXPECT_EQ(SystemFile(".bad"), first);
  EXPECT_EQ(SystemFile(".bad.1"), second);
}

// A refused file that cannot be moved aside holds the player's settings:
// the boot leaves it, and no later write of the run touches it, while the
// defaults are in use.
TEST_F(BootSceneTest, ARefusedFileThatCannotBeKeptAsideIsNeverWrittenOverInTheRun) {
  const std::string file = home_.UserPath("savedata/zov_sys01.dat");
  struct Case {
    const char* what;
    bool names_taken;  // ".bad" and ".bad.1" to ".bad.999" exist
    bool rename_fails;
  };
  const Case cases[] = {
      {"every .bad name taken", true, false},
      {"the rename fails", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(file.c_str());
    std::remove((file + ".bad").c_str());
    for (int n = 1; n <= 999; ++n) std::remove((file + ".bad." + std::to_string(n)).c_str());
    // Begins the case as a new run. The case before left system file writes held, and this one
    // needs its first scene to write a file.
    InitSaveSystem();
    ResetSystemData();
    SetMusicVolume(37);
    ASSERT_GT(RunScene(), 0);
    std::vector<uint8_t> refused = SystemFile();
    ASSERT_EQ(refused.size(), 65536u);
    qv::test::PutU32(&refused, 32768, 101);
    ASSERT_TRUE(qv::test::WriteBytes(file, refused));
    if (c.names_taken) {
      // With .bad and .bad.1 to .bad.999 present, all 1000 names are taken. Each holds the single
      // byte 1, so an overwritten one can be recognised.
      ASSERT_TRUE(qv::test::WriteBytes(file + ".bad", {1}));
      for (int n = 1; n <= 999; ++n)
        ASSERT_TRUE(qv::test::WriteBytes(file + ".bad." + std::to_string(n), {1}));
    }

    // The next run's boot.
    InitSaveSystem();
    ResetSystemData();
    qv::test::FileFaultPlan plan;
    if (c.rename_fails) {
      plan.renameErrno = EACCES;
      plan.renameFailsInto = ".bad";
    }
    // Stays in force to the end of the case, so the later settings save runs under the same faults
    // as the boot.
    qv::test::FileFaults faults(plan);
    ::testing::internal::CaptureStderr();
    ASSERT_GT(RunScene(), 0);
    EXPECT_EQ(g_ends, 2);
    g_ends = 0;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be kept aside; it is left as it is"),
              std::string::npos);
    EXPECT_TRUE(AreSystemFileWritesHeld());
    EXPECT_EQ(SystemFile(), refused);
    EXPECT_EQ(GetMusicVolume(), 100) << "the defaults are in use";

    // A settings change saved later in the same run.
    CSysSaveRequest* save = GetSysSaveRequest();
    // Prepare comes before the volume changes, so that StartIfChanged has a difference to find and
    // really starts a save.
    save->Prepare(kSysPartSettings);
    SetMusicVolume(12);
    ASSERT_TRUE(save->StartIfChanged());
    ::testing::internal::CaptureStderr();
    // Bounded at 20 Updates, so a request that never becomes idle fails the next check instead of
    // looping forever.
    for (int i = 0; i < 20 && !save->IsIdle(); ++i) save->Update();
    EXPECT_TRUE(save->IsIdle());
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("could not be written"), std::string::npos)
        << "a write held back is no failure to report again";
    EXPECT_EQ(SystemFile(), refused) << "byte for byte";
    if (c.names_taken) {
      // The first and last names of the range stand for the rest: neither end was overwritten to
      // make room.
      EXPECT_EQ(SystemFile(".bad"), std::vector<uint8_t>{1});
      EXPECT_EQ(SystemFile(".bad.999"), std::vector<uint8_t>{1});
    } else {
      EXPECT_FALSE(qv::platform::PathExists((file + ".bad").c_str()));
    }
  }
}

}  // namespace
