// Achievements over the local achievements store, with the store file in a
// temporary user data folder.
#include "system/achievements.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/core/file_system.h"
#include "platform/core/user_paths.h"
#include "support/file_faults.h"
#include "support/temp_folder.h"

using qv::platform::AchievementStoreInit;
using qv::platform::AchievementStoreRunCallbacks;
using qv::platform::AchievementStoreShutdown;
using qv::platform::kStoreAchievementCount;

namespace {

// Counts the statistics-stored callbacks, as the store delivers them.
class StoredCounter final : public qv::platform::StoreCallbackBase {
 public:
  StoredCounter() { qv::platform::AchievementStoreRegisterCallback(this, qv::platform::kUserStatsStoredId); }
  ~StoredCounter() override { qv::platform::AchievementStoreUnregisterCallback(this); }
  void Run(const void* record) override {
    ++count;
    last_result = static_cast<const qv::platform::UserStatsStoredRecord*>(record)->result;
  }
  int GetRecordSize() const override { return sizeof(qv::platform::UserStatsStoredRecord); }
  int count = 0;
  int32_t last_result = 0;
};

class AchievementsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAchievementsForTesting(); }
  void TearDown() override {
    AchievementStoreShutdown();
    ResetAchievementsForTesting();
  }

  // The program's start and the achievement layer's: the store starts,
  // the statistics are asked for and arrive with the next callback pump.
  void Start() {
    ASSERT_TRUE(AchievementStoreInit());
    ASSERT_TRUE(InitAchievements());
    AchievementStoreRunCallbacks();
    ASSERT_TRUE(StatsReceived());
  }
  void Restart() {
    AchievementStoreShutdown();
    Start();
  }

  std::string StoreFile() const { return home_.UserPath(qv::platform::kAchievementStoreFileName); }
  void WriteStoreFile(const std::string& bytes) {
    std::string path;
    ASSERT_TRUE(qv::platform::UserDataPath(qv::platform::kAchievementStoreFileName, true, &path));
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The file's bytes; "(none)" when there is no such file.
  static std::string FileBytes(const std::string& path) {
    if (!qv::platform::PathExists(path.c_str())) return "(none)";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  int UnlockedCount() {
    int n = 0;
    for (int i = 0; i < AchievementCount(); ++i) n += StatsAchievementFlag(i) ? 1 : 0;
    return n;
  }

  qv::test::ScopedUserDataHome home_;
};

}  // namespace

TEST_F(AchievementsTest, NothingCountsBeforeTheStatisticsArrive) {
  ASSERT_TRUE(AchievementStoreInit());
  StoredCounter stored;
  ASSERT_TRUE(InitAchievements());
  EXPECT_FALSE(StatsReceived());
  UnlockAchievement(3);  // not queued for later
  EXPECT_FALSE(StatsAchievementFlag(3));
  AchievementStoreRunCallbacks();
  ASSERT_TRUE(StatsReceived());
  EXPECT_EQ(AchievementCount(), static_cast<int>(kStoreAchievementCount));
  EXPECT_FALSE(StatsAchievementFlag(3));
  EXPECT_EQ(stored.count, 0);
}

TEST_F(AchievementsTest, UnlockingTwiceTellsTheStoreAndStoresOnce) {
  Start();
  StoredCounter stored;
  testing::internal::CaptureStderr();
  UnlockAchievement(7);
  UnlockAchievement(7);
  AchievementStoreRunCallbacks();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(StatsAchievementFlag(7));
  EXPECT_EQ(stored.count, 1);
  EXPECT_EQ(stored.last_result, qv::platform::kStoreResultOk);
  EXPECT_EQ(log, "quorvale: achievement unlocked: ACH_07\n");
  EXPECT_EQ(UnlockedCount(), 1);
}

TEST_F(AchievementsTest, UnknownIndexesAreIgnored) {
  Start();
  StoredCounter stored;
  for (int i : {-1, static_cast<int>(kStoreAchievementCount), 1000000}) {
    UnlockAchievement(i);
    EXPECT_FALSE(StatsAchievementFlag(i)) << i;
  }
  AchievementStoreRunCallbacks();
  EXPECT_EQ(stored.count, 0);
  EXPECT_EQ(UnlockedCount(), 0);
}

TEST_F(AchievementsTest, UnlocksSurviveARestart) {
  Start();
  UnlockAchievement(0);
  UnlockAchievement(34);
  AchievementStoreRunCallbacks();
  Restart();
  EXPECT_TRUE(StatsAchievementFlag(0));
  EXPECT_TRUE(StatsAchievementFlag(34));
  EXPECT_EQ(UnlockedCount(), 2);
  // Achieved on the store's side: unlocking again tells nobody anything.
  StoredCounter stored;
  testing::internal::CaptureStderr();
  UnlockAchievement(34);
  AchievementStoreRunCallbacks();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(stored.count, 0);
}

TEST_F(AchievementsTest, MissingOrDamagedStoreFileStartsEmpty) {
  struct Case {
    const char* what;
    std::string bytes;  // empty and missing: no file
    bool write;
    int unlocked;
  };
  const std::string header = "quorvale achievements 1\n";
  const Case cases[] = {
      {"missing", "", false, 0},
      {"empty", "", true, 0},
      {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11), true, 0},
      {"other header", "quorvale achievements 2\nACH_01\n", true, 0},
      {"no header", "ACH_01\nACH_02\n", true, 0},
      {"header only", header, true, 0},
      {"stray lines", header + "ACH_99\n\nach_01\nACH_01 \nACH_0\n", true, 0},
      {"zero inside a name", header + std::string("ACH_01\0x\n", 9), true, 0},
      {"one good line among bad", header + "junk\nACH_05\r\n", true, 1},
      {"no final newline", header + "ACH_05", true, 1},
      {"too large", header + std::string(qv::platform::kAchievementStoreMaxBytes, 'A'), true, 0},
  };
  for (const Case& c : cases) {
    std::remove(StoreFile().c_str());
    if (c.write) WriteStoreFile(c.bytes);
    Restart();
    EXPECT_EQ(UnlockedCount(), c.unlocked) << c.what;
    // The store goes on working: an unlock is stored over the bad file.
    UnlockAchievement(12);
    Restart();
    EXPECT_TRUE(StatsAchievementFlag(12)) << c.what;
    ResetAchievementsForTesting();
  }
}

TEST_F(AchievementsTest, StatisticsOfAnotherGameChangeNothing) {
  Start();
  UnlockAchievement(2);
  ASSERT_NE(GetStatsListener(), nullptr);
  // The store's side forgets the unlock; a notice for another game must
  // not refresh the list from it.
  AchievementStoreShutdown();
  std::remove(StoreFile().c_str());
  ASSERT_TRUE(AchievementStoreInit());
  const qv::platform::UserStatsReceivedRecord other{12345, qv::platform::kStoreResultOk, 1};
  GetStatsListener()->OnUserStatsReceived(&other);
  EXPECT_TRUE(StatsAchievementFlag(2));
  // The same notice for this game does.
  const qv::platform::UserStatsReceivedRecord ours{qv::platform::AchievementStoreUtils()->GetAppID(),
                                                   qv::platform::kStoreResultOk, 1};
  GetStatsListener()->OnUserStatsReceived(&ours);
  EXPECT_FALSE(StatsAchievementFlag(2));
}

// A store file that cannot be read whole is kept under another name before
// the next store writes a new one; a good one is simply written over.
TEST_F(AchievementsTest, AnUnreadableStoreFileIsKeptAsideBeforeTheNextStore) {
  const std::string header = "quorvale achievements 1\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::string earlier_bad;  // already at "<name>.bad"; empty: none
    const char* aside;        // where the bytes go; null: not moved
    std::string stored;       // the new file
  };
  const Case cases[] = {
      {"one byte of the header flipped", "quorvale achievemEnts 1\nACH_01\nACH_02\n", "",
       "achievements.txt.bad", header + "ACH_12\n"},
      {"a name with a flipped byte", header + "ACH_01\nACH_0r\n", "", "achievements.txt.bad",
       header + "ACH_01\nACH_12\n"},
      {"too large", header + "ACH_03\n" + std::string(qv::platform::kAchievementStoreMaxBytes, '#'), "",
       "achievements.txt.bad", header + "ACH_12\n"},
      {"an earlier damaged file is there", "garbage\n", "older garbage\n", "achievements.txt.bad.1",
       header + "ACH_12\n"},
      {"good", header + "ACH_01\n", "", nullptr, header + "ACH_01\nACH_12\n"},
      {"good with CRLF", "quorvale achievements 1\r\nACH_01\r\n", "", nullptr, header + "ACH_01\nACH_12\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::ScopedUserDataHome home;
    ResetAchievementsForTesting();
    WriteStoreFile(c.bytes);
    const std::string file = home.UserPath(qv::platform::kAchievementStoreFileName);
    if (!c.earlier_bad.empty()) std::ofstream(file + ".bad", std::ios::binary) << c.earlier_bad;
    Restart();

    testing::internal::CaptureStderr();
    UnlockAchievement(12);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(FileBytes(file), c.stored);
    if (c.aside != nullptr) {
      EXPECT_EQ(FileBytes(home.UserPath(c.aside)), c.bytes);
      EXPECT_NE(log.find("kept as " + home.UserPath(c.aside)), std::string::npos) << log;
    } else {
      EXPECT_EQ(log, "quorvale: achievement unlocked: ACH_12\n");
      EXPECT_EQ(FileBytes(file + ".bad"), "(none)");
    }
    if (!c.earlier_bad.empty()) {
      EXPECT_EQ(FileBytes(file + ".bad"), c.earlier_bad);
    }
    // Once aside, the new file is read and written as any other.
    UnlockAchievement(13);
    Restart();
    EXPECT_TRUE(StatsAchievementFlag(12));
    EXPECT_TRUE(StatsAchievementFlag(13));
    if (c.aside != nullptr) {
      EXPECT_EQ(FileBytes(home.UserPath(c.aside)), c.bytes);
    }
    AchievementStoreShutdown();
  }
}

// When the damaged file cannot be moved, it is not written over either.
TEST_F(AchievementsTest, ADamagedStoreFileThatCannotBeMovedIsNotOverwritten) {
  const std::string bytes = "quorvale achievemEnts 1\nACH_01\n";
  WriteStoreFile(bytes);
  Start();
  StoredCounter stored;
  {
    qv::test::FileFaultPlan plan;
    plan.renameErrno = EACCES;
    qv::test::FileFaults faults(plan);
    testing::internal::CaptureStderr();
    UnlockAchievement(12);
    testing::internal::GetCapturedStderr();
  }
  AchievementStoreRunCallbacks();
  EXPECT_EQ(stored.count, 1);
  EXPECT_EQ(stored.last_result, qv::platform::kStoreResultFail);
  EXPECT_EQ(FileBytes(StoreFile()), bytes);
  EXPECT_EQ(FileBytes(StoreFile() + ".bad"), "(none)");
}

namespace {

TEST_F(AchievementsTest, TheLastOfOneToThirtyFourAlsoGrantsTheCompletionOne) {
  ASSERT_TRUE(AchievementStoreInit());
  InitAchievementLayer();
  EXPECT_FALSE(AreAchievementsReady()) << "not before the statistics arrive";
  AchievementStoreRunCallbacks();
  ASSERT_TRUE(AreAchievementsReady());
  for (int i = 34; i >= 2; --i) GrantAchievement(i);
  EXPECT_FALSE(StatsAchievementFlag(0)) << "one of 1..34 is still missing";
  GrantAchievement(1);
  EXPECT_TRUE(StatsAchievementFlag(0));
  EXPECT_EQ(UnlockedCount(), 35);
}

TEST_F(AchievementsTest, WithAStoreThatCannotStartTheLayerIsReadyAtOnce) {
  // The store was never started: no request can be made, nothing will
  // arrive, and nobody must wait for it.
  InitAchievementLayer();
  EXPECT_TRUE(AreAchievementsReady());
  GrantAchievement(3);
  EXPECT_FALSE(StatsAchievementFlag(3));
}

TEST_F(AchievementsTest, UnlockedReadsFalseUntilTheStatisticsAndForUnknownIndexes) {
  ASSERT_TRUE(AchievementStoreInit());
  InitAchievementLayer();
  EXPECT_FALSE(IsAchievementUnlocked(29)) << "before the statistics";
  AchievementStoreRunCallbacks();
  ASSERT_TRUE(AreAchievementsReady());
  EXPECT_FALSE(IsAchievementUnlocked(29));
  GrantAchievement(29);
  EXPECT_TRUE(IsAchievementUnlocked(29));
  EXPECT_FALSE(IsAchievementUnlocked(28));
  for (int i : {-1, AchievementCount(), 1 << 20}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(IsAchievementUnlocked(i));
  }
  // A store that cannot start: ready, yet nothing is unlocked.
  AchievementStoreShutdown();
  ResetAchievementsForTesting();
  InitAchievementLayer();
  ASSERT_TRUE(AreAchievementsReady());
  EXPECT_FALSE(IsAchievementUnlocked(29));
}

}  // namespace
