// A whole story scene played by the scene task on both frame threads
// (tests/app/adv_scene_play_rig.h): its pages, wait, branch, music and
// flag, and the backlog over it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adv_face/adv_scene_play_rig.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "sound/sound_front.h"
#include "support/stereo_mix.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"

namespace {

using qv::test::AdvScenePlayTest;
using qv::test::AdvSceneRig;
using qv::test::g_scene_parent;
using qv::test::Utf8ToCp932;

constexpr size_t kReadRecordBytes = 5000;

// Played with FLAG_A set and unset: the pages come in order with exactly
// their texts, the branch's page following the flag; the interpreter stays
// on the wait's line for its frames; the music plays and is heard; FLAG_B
// reads back; every page shown is marked read; the parent gets 5.
TEST_F(AdvScenePlayTest, AScenePlaysItsPagesWaitBranchMusicAndFlag) {
  for (const bool flag : {true, false}) {
    SCOPED_TRACE(flag ? "FLAG_A set" : "FLAG_A unset");
    std::memset(GetMessageReadRecord(), 0, kReadRecordBytes);
    SetFlagValue("FLAG_A", flag ? 1 : 0);
    SetFlagValue("FLAG_B", 0);
    // No music named before the scene plays its own.
    StopCurrentBgm(0);
    const int32_t face_pool_free = GetMemoryMapPool(12)->FreeSpace();
    Begin();
    ASSERT_TRUE(AdvSceneRig::RunUntil([] { return AdvSceneRig::Step() == 14; }));
    AdvPlayer& p = AdvSceneRig::Player();
    CAdvTalkUi& talk = p.widgets.GetTalkWindow();
    ASSERT_EQ(p.portrait_count, 1);
    const AdvPortrait& hana = p.portraits[0];
    EXPECT_TRUE(hana.HasFace()) << "built from the listed package";
    EXPECT_LT(GetMemoryMapPool(12)->FreeSpace(), face_pool_free);
    bool spoke = false;

    std::vector<std::string> pages;
    std::vector<int32_t> numbers;
    int wait_line = -1;   // the wait's line, once read
    int held_frames = 0;  // frames after it in which no later line was read
    bool music_heard = false;
    for (int frame = 0; frame < 3000 && !Ended(); ++frame) {
      // Decide once the page shows whole with its cursor.
      const bool decide = talk.GetCursor().IsOpen() && p.message_shown;
      if (decide) {
        pages.push_back(talk.GetShownText());
        numbers.push_back(p.shown_message);
      }
      // The voiced first page lip-syncs the shown portrait, which wears
      // expression 2 (part set 1).
      if (!spoke && p.lipsyncing_count > 0) {
        spoke = true;
        EXPECT_TRUE(hana.IsVisible());
        EXPECT_EQ(hana.GetSlot(), 1);
        EXPECT_EQ(hana.GetExpression(), 2);
        EXPECT_NE(GetAdvFacePortrait(hana.GetFace())->envelope.samples, nullptr)
            << "the line plays on the face";
      }
      Frame(decide);
      if (Ended()) break;
      const int32_t cursor = p.current_level >= 0 ? p.levels[p.current_level].cursor : -1;
      if (wait_line < 0 && p.wait_counter > 0) {
        wait_line = cursor;
      } else if (wait_line >= 0 && cursor == wait_line) {
        ++held_frames;
      }
      if (!music_heard && std::string(GetCurrentBgmName()) == "001_Title") {
        EXPECT_GE(p.music[0].handle, 0);
        const qv::test::StereoLevels heard = qv::test::ListenSettled(mix_, [] { SoundEngineUpdate(); });
        EXPECT_GT(heard.left + heard.right, 0.02) << "the music is heard";
        music_heard = true;
      }
    }
    ASSERT_TRUE(Ended());
    EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
    EXPECT_TRUE(spoke);
    EXPECT_EQ(p.portraits, nullptr);
    EXPECT_EQ(GetMemoryMapPool(12)->FreeSpace(), face_pool_free) << "every face was given back";
    GameMemArea* area = GetGameMem()->FindArea(AdvPortrait::kAreaName);
    for (uint32_t kind : {1u, 2u, 5u}) EXPECT_EQ(GameMemArea::KindBuffer(area, kind)->info.block, nullptr);

    const std::vector<std::string> expected = {
        Utf8ToCp932("最初の頁です"), Utf8ToCp932(flag ? "旗が立った" : "旗はない"), Utf8ToCp932("終わり")};
    EXPECT_EQ(pages, expected);
    EXPECT_EQ(held_frames, 9) << "the next line is read on the 10th frame after the wait's";
    EXPECT_TRUE(music_heard);
    EXPECT_EQ(GetFlagValue("FLAG_B"), 1);
    ASSERT_EQ(FindEventIndex(kScene), kEventRow);
    for (const int32_t n : numbers) EXPECT_TRUE(IsMessageRead(kEventRow, n)) << "message " << n;
    EXPECT_FALSE(IsMessageRead(kEventRow, flag ? 2 : 1)) << "the other branch's page was not shown";
    AdvSceneRig::Frame();
  }
}

// The backlog opened over the running scene from the data folder's package
// shows the page recorded before, closes on cancel and gives the scene
// back, which then plays to its end and records every page.
TEST_F(AdvScenePlayTest, TheBacklogOpensOverTheSceneAndClosesBackIntoIt) {
  constexpr uint32_t kBacklogButton = 0x100;
  SetBacklogCount(0);
  SetFlagValue("FLAG_A", 1);
  Begin();
  ASSERT_TRUE(AdvSceneRig::RunUntil([] { return AdvSceneRig::Step() == 14; }));
  AdvPlayer& p = AdvSceneRig::Player();
  CAdvTalkUi& talk = p.widgets.GetTalkWindow();
  auto page_ready = [&] { return talk.GetCursor().IsOpen() && p.message_shown; };
  // The first page read, the second shown whole.
  for (int frame = 0; frame < 1000 && !(GetBacklogCount() == 1 && page_ready()); ++frame)
    Frame(page_ready() && GetBacklogCount() == 0);
  ASSERT_EQ(GetBacklogCount(), 1);
  ASSERT_TRUE(page_ready());

  FrameButtons(kBacklogButton);
  FrameButtons(0);
  ASSERT_EQ(p.mode, 14);
  for (int frame = 0; frame < 200 && !p.backlog->IsClipCurrent(1); ++frame) FrameButtons(0);
  ASSERT_TRUE(p.backlog->IsClipCurrent(1)) << "the window takes input";
  EXPECT_EQ(p.backlog->GetEntryCount(), 1);
  EXPECT_EQ(std::string(p.backlog->GetLine(0).GetText()), Utf8ToCp932("最初の頁です"));
  EXPECT_EQ(p.mode, 14) << "the scene waits";

  FrameButtons(qv::test::kMenuCancel);
  FrameButtons(0);
  for (int frame = 0; frame < 200 && p.mode == 14; ++frame) FrameButtons(0);
  EXPECT_EQ(p.mode, 0);
  EXPECT_TRUE(p.backlog->IsInactive());

  for (int frame = 0; frame < 3000 && !Ended(); ++frame) Frame(page_ready());
  ASSERT_TRUE(Ended());
  EXPECT_EQ(g_scene_parent.signal, kAdvSceneEnded);
  EXPECT_EQ(GetBacklogCount(), 3);
  AdvSceneRig::Frame();
  SetBacklogCount(0);
}

}  // namespace
