// A walk as a player through a quest whose stage package is missing: from
// the first hub's board the quest is taken, the stage's load fails, the
// system message window names the file, and once it is closed the player
// is back on the same board with nothing lost: no result was applied and
// nothing in the user's data folder was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "assets/file_name_db.h"
#include "e2e/walk_support.h"
#include "game/progress/flag_store.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "menu/world/quest_board.h"
#include "platform/window/key_codes.h"
#include "stage/scene/action_scene.h"
#include "ui/windows/message_window.h"

namespace {

using qv::test::WalkRig;

// Every file under the folder with its bytes.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// The paths whose bytes differ, or that only one side has.
std::string Differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [path, bytes] : a) {
    const auto it = b.find(path);
    if (it == b.end()) {
      out += path + " is gone; ";
    } else if (it->second != bytes) {
      out += path + " changed; ";
    }
  }
  for (const auto& [path, bytes] : b) {
    if (!a.contains(path)) out += path + " is new; ";
  }
  return out;
}

TEST(StageLoadWalkTest, AMissingStagePackageIsNamedAndThePlayerIsBackOnTheBoardWithNothingLost) {
  WalkRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  ASSERT_NO_FATAL_FAILURE(rig.StartNewGame());
  ASSERT_NO_FATAL_FAILURE(rig.ReachFirstBoard());
  const int quest = GetCurrentMissionId();
  ASSERT_EQ(quest, FindQuestIndexByName("q1_00"));
  ASSERT_EQ(GetQuestInfoTop()->GetQuestAt(GetQuestInfoTop()->GetCursor()), quest);

  // The quest's stage package goes before the quest is taken.
  const FileNameEntry* stage = FindFilePath("STAGE", nullptr, nullptr, nullptr, quest);
  ASSERT_NE(stage, nullptr);
  const std::string path = stage->path;
  ASSERT_TRUE(std::filesystem::remove(path)) << path;

  // The party page saves the tutorial it showed; what is on disk once the
  // quest is taken must stay as it is.
  ASSERT_NO_FATAL_FAILURE(rig.TakeQuestWithCharacterZero());
  ASSERT_TRUE(rig.Until([] { return GetSysSaveRequest()->IsIdle(); }, 600)) << WalkRig::Where();
  const std::filesystem::path home = std::filesystem::path(rig.game_.folder().path()) / "home";
  const std::map<std::string, std::string> saved = FilesUnder(home);
  ASSERT_FALSE(saved.empty()) << "the system file is on disk";

  // The loading screen is confirmed as any; the load fails and the flow
  // opens the notice. No key is held once it opens.
  const int32_t k = qv::platform::kKeyK;
  int frame = 0;
  ASSERT_TRUE(rig.Until(
      [&] {
        if (frame % 20 == 0) rig.source_.PressKey(k);
        if (frame % 20 == 3) rig.source_.ReleaseKey(k);
        ++frame;
        return !IsMessageWinClosed();
      },
      3000))
      << "the notice: " << WalkRig::Where();
  rig.source_.ReleaseKey(k);
  rig.Reached("the notice");
  for (int i = 0; i < 30; ++i) rig.RunOneFrame();
  ASSERT_FALSE(IsMessageWinClosed()) << "the notice waits for the player";
  const std::string shown = GetMessageWinPageText();
  EXPECT_NE(shown.find("stage package " + path + " did not load"), std::string::npos) << shown;
  EXPECT_EQ(ActionScene::GetOutcome(), kStageLoadFailed);
  EXPECT_EQ(ActionScene::GetMainStep(), -1) << "no stage runs";
  EXPECT_FALSE(WalkRig::HubRunning());

  // Closed with decide: the same first hub, on the board of the same quest.
  ASSERT_TRUE(rig.TapUntil(k, [] { return IsMessageWinClosed(); })) << "notice closed: " << WalkRig::Where();
  ASSERT_NO_FATAL_FAILURE(rig.ReachFirstBoard());
  EXPECT_TRUE(GetQuestInfoTop()->IsDirect());
  EXPECT_EQ(GetCurrentMissionId(), quest);
  EXPECT_EQ(GetQuestInfoTop()->GetQuestAt(GetQuestInfoTop()->GetCursor()), quest);
  // No result was applied, and nothing was saved.
  EXPECT_EQ(GetFlagValue("Quest_Failed"), 0);
  EXPECT_EQ(GetFlagValue("Quest_Clear"), 0);
  EXPECT_EQ(GetFlagValue("q1_00"), 0);
  EXPECT_EQ(Differences(saved, FilesUnder(home)), "");
}

}  // namespace
