/*
 * Runs the system-save, game-save and reward-notice requests frame by frame and checks the files,
 * notices, voices and tutorials that come out. Fake window hooks answer at once and record into
 * globals, which SetUp clears before each test. A test changes the system data, sets faults or
 * appends rewards, then starts a request and steps it until idle. For a system save the baseline
 * must be taken before the change, since the request compares against it. The game-save and reward
 * requests are shared objects, so they are reset between tests.
 */
#include "game/save/save_requests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "game/message_win_hooks.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/reward_notice_hooks.h"
#include "game/progress/unlocks.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save/save_system.h"
#include "game/save_rig.h"
#include "game/settings.h"
#include "platform/core/achievement_store.h"
#include "platform/core/file_system.h"
#include "support/file_faults.h"
#include "support/flag_table_rig.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "system/achievements.h"
#include "system/files/file_io.h"
#include "system/files/save_blocks.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {

using qv::test::FileFaultPlan;
using qv::test::FileFaults;
using qv::test::FlagRowPlan;
using qv::test::InstalledFlagTable;
using qv::test::ReadBytes;
using qv::test::ScopedUserDataHome;
using qv::test::TextEntry;

// The save/load window: closes at once, with slot 3 chosen unless a test
// cancels.
bool g_choose_slot = true;
const SaveLoadWinHooks kFakeSaveWindow{
    .init = nullptr,
    .bind = nullptr,
    .move = nullptr,
    .release = nullptr,
    .draw = nullptr,
    .open_save = nullptr,
    .open_load = nullptr,
    .set_rows = nullptr,
    .is_closed = [] { return true; },
    .is_slot_chosen = [] { return g_choose_slot; },
    .get_chosen_slot = [] { return 3; },
    .set_dim_background = nullptr,
};

// The message window: records each notice and acknowledges it at once.
struct Notices {
  std::vector<std::string> texts;
  std::vector<int> kinds;
};
Notices g_notices;
// A null text is stored as "(null)", because building a std::string from a null pointer is
// undefined. The hooks are plain function pointers, so these lambdas capture nothing and write to
// the global instead.
const MessageWinHooks kFakeMessageWin{
    .set_text = [](const char* text) { g_notices.texts.push_back(text != nullptr ? text : "(null)"); },
    .set_pages = nullptr,
    .set_default = nullptr,
    .set_lead_voice = nullptr,
    .open = [](int kind) { g_notices.kinds.push_back(kind); },
    .close_wait = nullptr,
    .is_closed = [] { return true; },
    .get_answer = nullptr,
    .get_page = nullptr,
};

// Voices and tutorials: the calls made.
struct Calls {
  std::vector<int> line3_characters;
  int line7 = 0;
  std::vector<int> tutorials;
};
Calls g_calls;
// The tutorial hook reports idle at once, so a notice that starts a tutorial has nothing to wait
// for and the test needs no tutorial code. Both voice hooks return 0 and leave only their trace in
// g_calls.
const RewardNoticeHooks kFakeRewardHooks{
    .play_chara_voice_line3 =
        [](int c, bool) {
          g_calls.line3_characters.push_back(c);
          return 0;
        },
    .play_random_chara_voice_line7 =
        [] {
          ++g_calls.line7;
          return 0;
        },
    .start_tutorial = [](int n) { g_calls.tutorials.push_back(n); },
    .is_tutorial_idle = [] { return true; },
};

class SaveRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper only returns from that helper, so this wrapper is what stops
    // SetUp when the rig cannot start.
    ASSERT_NO_FATAL_FAILURE(qv::test::StartSaveRig());
    g_choose_slot = true;
    g_notices = Notices{};
    g_calls = Calls{};
    SetSaveLoadWinHooks(&kFakeSaveWindow);
    SetMessageWinHooks(&kFakeMessageWin);
    SetRewardNoticeHooks(&kFakeRewardHooks);
    // With a factor of 1 each Update counts as one frame of waiting, which keeps a game save well
    // inside RunIdle's 500 frames.
    GetPacingState().factor = 1.0f;
    SetPacingMode(0);
    GetSaveRequest()->Reset();
    GetRewardNotice()->Reset();
  }
  void TearDown() override {
    SetMessageWinHooks(nullptr);
    SetRewardNoticeHooks(nullptr);
    qv::test::StopSaveRig();
  }

  // Updates a request until it is idle (at most `limit` frames); the frames.
  template <class Request>
  static int RunIdle(Request* request, int limit = 500) {
    // The limit turns a request that never finishes into a failed check instead of a hang. The
    // check is an EXPECT because the fatal ASSERT macros cannot be used in a function that returns
    // a value.
    int frames = 0;
    while (!request->IsIdle() && frames < limit) {
      request->Update();
      ++frames;
    }
    EXPECT_TRUE(request->IsIdle());
    return frames;
  }

  std::string SystemFile() const {
    char name[64];
    EXPECT_TRUE(GetSaveFileName(kSystemFileIndex, name, sizeof name));
    return home_.UserPath(name);
  }
  std::string SlotFile(int slot) const {
    char name[64];
    EXPECT_TRUE(GetSaveFileName(slot, name, sizeof name));
    return home_.UserPath(name);
  }

  // As a member it is built before SetUp and destroyed after TearDown, so the rig starts and stops
  // while this home is in place, and each test gets a new one.
  ScopedUserDataHome home_;
};

// ------------------------------------------------------- CSysSaveRequest

TEST_F(SaveRequestsTest, NothingChangedStartsNothingForEveryPart) {
  // Parts 0 to 5 are the accepted range; PartOutsideTheListRemembersNothing tries the numbers on
  // either side of it.
  for (int part = 0; part <= 5; ++part) {
    SCOPED_TRACE(part);
    CSysSaveRequest request;
    request.Prepare(part);
    EXPECT_FALSE(request.StartIfChanged());
    EXPECT_TRUE(request.IsIdle());
  }
}

TEST_F(SaveRequestsTest, OneSettingsChangeWritesTheSystemFileOnce) {
  CSysSaveRequest request;
  request.Prepare(kSysPartSettings);
  // Picks a value that differs from the current one whatever the default is: 3 becomes 5, anything
  // else becomes 3. Setting an equal value would leave the bytes unchanged and start nothing.
  SetMusicVolume(GetSystemDataBlock()->settings.music_volume == 3 ? 5 : 3);
  ASSERT_TRUE(request.StartIfChanged());
  RunIdle(&request);
  const std::vector<uint8_t> written = ReadBytes(SystemFile());
  ASSERT_FALSE(written.empty());

  // The image is not refreshed: the same change would start again, but
  // without a start further updates write nothing.
  ASSERT_EQ(qv::platform::RemoveFile(SystemFile().c_str()), 0);
  for (int frame = 0; frame < 20; ++frame) request.Update();
  EXPECT_TRUE(ReadBytes(SystemFile()).empty());
}

TEST_F(SaveRequestsTest, WatchedPartsSeeOnlyTheirOwnBytes) {
  struct Case {
    const char* what;
    int part;
    // Runs between Prepare and StartIfChanged, so the baseline holds the bytes from before it.
    void (*change)();
    bool started;
  };
  // The cases pair a change with a part that covers it or one that does not. The last pack entry
  // checks that the compared range reaches the end of the array, and unused[0] checks that even
  // the whole-block part stops short of that field.
  const Case cases[] = {
      {"settings change, part 2", kSysPartFlagBank2, [] { SetMusicVolume(1); }, false},
      {"settings change, part 0", kSysPartWhole, [] { SetMusicVolume(1); }, true},
      {"tutorial seen, part 4", kSysPartTutorials, [] { MarkTutorialSeen(3); }, true},
      {"tutorial seen, part 1", kSysPartSettings, [] { MarkTutorialSeen(3); }, false},
      {"pack count, part 5", kSysPartContentPacks, [] { GetSystemDataBlock()->handled_pack_count = 1; },
       true},
      {"last pack, part 5", kSysPartContentPacks,
       [] { GetSystemDataBlock()->handled_packs[kHandledPackCapacity - 1] = 7; }, true},
      {"beyond the image, part 0", kSysPartWhole, [] { GetSystemDataBlock()->unused[0] = 1; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the reset a change could carry over into the next baseline. The first two cases both
    // set the music volume to 1, so the second would find 1 already there and see no change.
    ResetSystemData();
    CSysSaveRequest request;
    request.Prepare(c.part);
    c.change();
    EXPECT_EQ(request.StartIfChanged(), c.started);
    EXPECT_EQ(request.IsIdle(), !c.started);
  }
}

TEST_F(SaveRequestsTest, CheatPartComparesOnlyTheCheatBits) {
  // "Other" shares the bank's first word with the cheats.
  std::vector<FlagRowPlan> rows = {{kFlagBit, 2, "Other"}};
  for (const char* name : {"CheatHenshin", "CheatMuteki", "CheatTeppeki", "CheatAtkKill", "CheatExe"}) {
    rows.push_back({kFlagBit, 2, name});
  }
  InstalledFlagTable table(rows);
  // The bank is reset after the table that defines its flags is installed and before the baseline
  // is taken, so setting "Other" to 1 below is a real change that the request has to ignore.
  ResetFlagBank2(0);

  CSysSaveRequest request;
  request.Prepare(kSysPartCheatFlags);
  SetFlagValue("Other", 1);
  EXPECT_FALSE(request.StartIfChanged()) << "a flag of no cheat";
  EXPECT_TRUE(request.IsIdle());

  // "CheatSkill" has no row and is skipped; a defined cheat counts.
  SetCheatUnlocked(4, 1);
  EXPECT_TRUE(request.StartIfChanged());

  // A fresh baseline takes the cheat's bit in.
  request.Prepare(kSysPartCheatFlags);
  EXPECT_FALSE(request.StartIfChanged());
}

TEST_F(SaveRequestsTest, PartOutsideTheListRemembersNothing) {
  // -1 and 6 lie directly beside the valid range 0 to 5, and 1000 lies far outside it.
  for (int part : {-1, 6, 1000}) {
    SCOPED_TRACE(part);
    CSysSaveRequest request;
    request.Prepare(part);
    // There is no reset between rounds, so the value has to alternate: from any start but 2 the
    // rounds set 2, 4 and 2, and each differs from what was there.
    SetMusicVolume(GetSystemDataBlock()->settings.music_volume == 2 ? 4 : 2);
    GetSystemDataBlock()->version += 1;
    EXPECT_FALSE(request.StartIfChanged());
    EXPECT_TRUE(request.IsIdle());
    request.Update();
    EXPECT_TRUE(ReadBytes(SystemFile()).empty());
  }
}

TEST_F(SaveRequestsTest, FailedSystemWriteIsNotedAndGoesIdle) {
  CSysSaveRequest request;
  request.Prepare(kSysPartWhole);
  GetSystemDataBlock()->version += 1;
  ASSERT_TRUE(request.StartIfChanged());
  FileFaultPlan plan;
  // 100 bytes is far less than a whole save file, so the write is cut off. The plan is installed
  // after the start and before the updates, so the fault meets a request that is already running.
  plan.writeLimit = 100;
  FileFaults faults(plan);
  ::testing::internal::CaptureStderr();
  RunIdle(&request);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("system file could not be written"), std::string::npos) << err;
}

// ---------------------------------------------------------- CSaveRequest

TEST_F(SaveRequestsTest, CompletedGameSaveIsFollowedByTheWholeSystemFile) {
  CSaveRequest* request = GetSaveRequest();
  // Despite its name this call sets the request going: afterwards it is not idle, so RunIdle has
  // frames to run. SetUp's Reset leaves it at rest.
  request->ClearRequestState();
  RunIdle(request);
  EXPECT_EQ(request->GetResult(), kSaveDone);
  EXPECT_FALSE(ReadBytes(SlotFile(3)).empty());
  const std::vector<uint8_t> system_file = ReadBytes(SystemFile());
  // Must be fatal: with a shorter file the unsigned subtraction below would wrap and memcmp would
  // read far outside the vector.
  ASSERT_GE(system_file.size(), static_cast<size_t>(kSaveBlockBytes));
  // The whole block, as it is in memory, ends the file.
  EXPECT_EQ(std::memcmp(system_file.data() + system_file.size() - kSaveBlockBytes, GetSystemDataBlock(),
                        kSaveBlockBytes),
            0);
}

TEST_F(SaveRequestsTest, CancelledOrFailedGameSaveWritesNoSystemFile) {
  struct Case {
    const char* what;
    bool choose;
    bool disk_full;
  };
  // Both ways of not saving give the same result, kSaveFailed: one never gets a slot, the other
  // gets slot 3 but cannot write its file. The follow-up system file depends on kSaveDone.
  for (const Case& c : {Case{"cancelled", false, false}, Case{"disk full", true, true}}) {
    SCOPED_TRACE(c.what);
    g_choose_slot = c.choose;
    FileFaultPlan plan;
    if (c.disk_full) plan.writeLimit = 100;
    // Built inside the loop, so the faults of one case end with it. The cancelled case uses a
    // default plan, which sets no limit.
    FileFaults faults(plan);
    CSaveRequest* request = GetSaveRequest();
    request->ClearRequestState();
    RunIdle(request);
    EXPECT_EQ(request->GetResult(), kSaveFailed);
    EXPECT_TRUE(ReadBytes(SystemFile()).empty());
  }
}

// Once the run holds system file writes back, every way of saving leaves the
// file byte for byte and says nothing more; a game save still writes its
// slot.
TEST_F(SaveRequestsTest, HeldSystemFileWritesLeaveTheFileAsItIs) {
  struct Case {
    const char* what;
    bool game_save;  // the game save and then the whole system file
  };
  const Case cases[] = {{"a settings change", false}, {"a game save", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitSaveSystem();
    // Clears what an earlier case may have left, so a slot file found after the game save was
    // written by that save.
    std::remove(SlotFile(3).c_str());
    // As large as a real save file but filled with one byte value, so a rewrite would show in the
    // comparison even if the size stayed the same.
    const std::vector<uint8_t> kept(65536, 0x5A);
    ASSERT_TRUE(qv::platform::MakeFolders(home_.UserPath("savedata").c_str()));
    ASSERT_TRUE(qv::test::WriteBytes(SystemFile(), kept));
    HoldSystemFileWrites();
    ::testing::internal::CaptureStderr();
    if (c.game_save) {
      CSaveRequest* request = GetSaveRequest();
      request->ClearRequestState();
      RunIdle(request);
      EXPECT_EQ(request->GetResult(), kSaveDone);
      EXPECT_FALSE(ReadBytes(SlotFile(3)).empty());
    } else {
      CSysSaveRequest request;
      request.Prepare(kSysPartSettings);
      SetMusicVolume(GetSystemDataBlock()->settings.music_volume == 3 ? 5 : 3);
      // The hold does not change the start: the request still sees the difference and runs to
      // idle. What is held back is the write itself.
      ASSERT_TRUE(request.StartIfChanged());
      RunIdle(&request);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadBytes(SystemFile()), kept);
    EXPECT_EQ(err.find("system file"), std::string::npos) << err;
  }
}

// --------------------------------------------------------- CRewardNotice

class RewardNoticeTest : public SaveRequestsTest {
 protected:
  void BindTable(int kind, const std::vector<TextEntry>& entries) {
    // tables_ owns the bytes until the test ends. When it grows, the inner vectors are moved and
    // keep their buffers, so a pointer bound earlier still points at its table.
    tables_.push_back(qv::test::BuildTextTable(entries));
    ASSERT_TRUE(BindTextTable(kind, tables_.back().data(), static_cast<int32_t>(tables_.back().size())));
  }
  void BindFixtureTexts() {
    BindTable(kTextBuki, {{HashName("ACCE001"), "Ring"}});
    BindTable(kTextName, {{HashName("n03"), "Mira"}});
    // The suffixes start with a space because the notice joins them straight onto the name: "Ring"
    // and " is yours" give "Ring is yours". The entries without a leading space are whole notices.
    BindTable(kTextTutorial, {{HashName("Op_Acce"), " is yours"},
                              {HashName("Op_Cos00"), " first"},
                              {HashName("Op_Cos01"), " second"},
                              {HashName("Op_Cos02"), " third"},
                              {HashName("Op_Tower"), "The tower opens"},
                              {HashName("Op_AmityAttack"), "Pair attacks"},
                              {HashName("All_Quest_Clear"), "All quests"},
                              {HashName("Op_VSMode_Champ"), "Champion"}});
  }
  static void Show() {
    CRewardNotice* notice = GetRewardNotice();
    // Sets the shared notice going, as for the save request; without it the notice stays idle and
    // RunIdle returns after 0 frames.
    notice->ClearRequestState();
    RunIdle(notice);
  }

  std::vector<std::vector<uint8_t>> tables_;
};

TEST_F(RewardNoticeTest, NoPendingRewardGoesIdleWithoutANotice) {
  Show();
  EXPECT_TRUE(g_notices.texts.empty());
}

TEST_F(RewardNoticeTest, TextsAndVoicesByKind) {
  BindFixtureTexts();
  struct Case {
    int kind;
    const char* name;
    const char* text;
    int line3;
    int line7;
  };
  const Case cases[] = {
      {1, "ACCE001", "Ring is yours", 1, 0},
      {2, "n03", "Mira first", 1, 0},
      {3, "n03", "Mira second", 1, 0},
      {4, "n03", "Mira third", 1, 0},
      {0, "Op_Tower", "The tower opens", 0, 1},
      {7, "Op_Tower", "The tower opens", 0, 1},
      {0, "All_Quest_Clear", "All quests", 0, 0},
      {0, "Op_VSMode_Champ", "Champion", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.name);
    g_notices = Notices{};
    g_calls = Calls{};
    ASSERT_TRUE(AppendPendingReward(c.kind, HashName(c.name)));
    Show();
    ASSERT_EQ(g_notices.texts.size(), 1u);
    EXPECT_EQ(g_notices.texts[0], c.text);
    // The braces make a list holding the single value 3, not three elements: one window was
    // opened, with kind 3.
    EXPECT_EQ(g_notices.kinds, std::vector<int>{3});
    EXPECT_EQ(static_cast<int>(g_calls.line3_characters.size()), c.line3);
    // The case does not fix which character speaks, so the check accepts any from 0 to 9.
    for (int character : g_calls.line3_characters) {
      EXPECT_GE(character, 0);
      EXPECT_LE(character, 9);
    }
    EXPECT_EQ(g_calls.line7, c.line7);
  }
}

TEST_F(RewardNoticeTest, MissingTextsShowAsEmptyParts) {
  BindTable(kTextTutorial, {{HashName("Op_Cos01"), " second"}});
  struct Case {
    int kind;
    const char* name;
    const char* text;
  };
  // A missing text drops out and the rest stays: kind 3 with an unknown name still shows "
  // second", while kind 4 lacks both its parts and shows "". Even then a notice is opened.
  const Case cases[] = {
      {1, "ACCE404", ""},
      {3, "n99", " second"},
      {4, "n99", ""},
      {0, "Op_Nowhere", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.name);
    g_notices = Notices{};
    ASSERT_TRUE(AppendPendingReward(c.kind, HashName(c.name)));
    Show();
    ASSERT_EQ(g_notices.texts.size(), 1u);
    EXPECT_EQ(g_notices.texts[0], c.text);
  }
}

TEST_F(RewardNoticeTest, ThreePendingRewardsShowInEntryOrder) {
  BindFixtureTexts();
  ASSERT_TRUE(AppendPendingReward(0, HashName("Op_Tower")));
  ASSERT_TRUE(AppendPendingReward(1, HashName("ACCE001")));
  ASSERT_TRUE(AppendPendingReward(2, HashName("n03")));
  // One run shows all three, so the request goes on to the next pending entry before it becomes
  // idle, and the list is empty afterwards.
  Show();
  EXPECT_EQ(g_notices.texts, (std::vector<std::string>{"The tower opens", "Ring is yours", "Mira first"}));
  EXPECT_EQ(GetPendingRewardCount(), 0);
  EXPECT_TRUE(g_calls.tutorials.empty());
}

TEST_F(RewardNoticeTest, SpecialAttackStartsTutorialUnlessSeenAndGrantsAchievement) {
  BindFixtureTexts();
  ASSERT_TRUE(qv::platform::AchievementStoreInit());
  ASSERT_TRUE(InitAchievements());
  // The callbacks have to run between InitAchievements and the StatsReceived check, as the store
  // delivers its results through them.
  qv::platform::AchievementStoreRunCallbacks();
  ASSERT_TRUE(StatsReceived());

  // The unseen case has to come first, because the mark set in the second round is not taken back.
  for (bool seen : {false, true}) {
    SCOPED_TRACE(seen ? "seen before" : "not seen");
    g_calls = Calls{};
    g_notices = Notices{};
    if (seen) MarkTutorialSeen(16);
    GetRewardNotice()->Reset();
    ASSERT_TRUE(AppendPendingReward(0, HashName("Op_Tower")));
    // Placed between two ordinary rewards, so the text count of 3 also shows that the notice after
    // the tutorial still appears.
    ASSERT_TRUE(AppendPendingReward(0, HashName("Op_AmityAttack")));
    ASSERT_TRUE(AppendPendingReward(1, HashName("ACCE001")));
    Show();
    EXPECT_EQ(g_notices.texts.size(), 3u);
    EXPECT_EQ(GetPendingRewardCount(), 0);
    EXPECT_EQ(g_calls.tutorials, seen ? std::vector<int>{} : std::vector<int>{16});
    EXPECT_TRUE(StatsAchievementFlag(24));
  }
  qv::platform::AchievementStoreShutdown();
  ResetAchievementsForTesting();
}

}  // namespace
