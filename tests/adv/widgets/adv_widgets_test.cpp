// The story scene's widget set on the null device over the ADV writer's
// package: the player's message handed to the talk window, the routing
// by the news-mode flag, drawing switched off while the clips still run,
// the chapter card's own pace, hiding and reopening the window, a set
// without its package, and Load's answer without the package's file.
#include "adv/widgets/adv_widgets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "adv/adv_player.h"
#include "adv/adv_widgets_rig.h"
#include "assets/file_name_db.h"
#include "cast/model_instance.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"

namespace {

using qv::test::AdvWidgetsTest;

class AdvWidgetSetTest : public AdvWidgetsTest {
 protected:
  // Opens every widget the set draws.
  void OpenAll() {
    HandOver("AB");
    set_.ShowLive(0);
    set_.OpenNewsBar();
    set_.ShowCrowd(0);
    set_.ShowAutoIndicator();
    set_.ShowPlaceName("A", 0);
    set_.ShowChapterCard(0);
  }
};

// The message mailbox as the window takes it: text, colour with its
// fourth word, the row id as name image and page tag, speaker, voice and
// whether the read marks hold the message.
TEST_F(AdvWidgetSetTest, SetPageHandsThePlayersMessageToTheTalkWindow) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  auto player = std::make_unique<AdvPlayer>();
  AdvPlayer& p = *player;
  std::strcpy(p.requests.message.text, "ABC");
  p.requests.message.colour[0] = 0.25f;
  p.requests.message.colour[1] = 0.5f;
  p.requests.message.colour[2] = 1.0f;
  p.requests.message.colour_extra = 0x12345678;
  p.requests.message.row = 1;
  std::strcpy(p.requests.message.speaker, "Hana");
  std::strcpy(p.requests.message.voice, "v001");
  p.read_row = 3;
  p.requests.message.number = 37;
  for (bool read : {false, true}) {
    SCOPED_TRACE(read);
    ResetFlagStore();
    if (read) MarkMessageRead(3, 37);
    set_.SetPage(p);
    if (!read) {
      EXPECT_STREQ(Talk().GetShownText(), "") << "taken at the next move";
    }
    Frame();
    EXPECT_STREQ(Talk().GetShownText(), "ABC");
    EXPECT_STREQ(set_.GetShownText(), "ABC");
    EXPECT_STREQ(set_.GetSpeakerName(), "Hana");
    EXPECT_STREQ(set_.GetVoiceName(), "v001");
    EXPECT_EQ(set_.GetPageTag(), 1);
    EXPECT_EQ(Talk().GetNamePlate().GetNameIndex(), 1);
    const float* colour = Talk().GetShownColour();
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(colour[1], 0.5f);
    EXPECT_EQ(colour[2], 1.0f);
    int32_t extra = 0;
    std::memcpy(&extra, &colour[3], sizeof extra);
    EXPECT_EQ(extra, 0x12345678);
    EXPECT_EQ(set_.IsLineRead(), read);
    EXPECT_EQ(Talk().GetCursor().IsLineRead(), read);
  }
  ResetFlagStore();
  p.Release();
}

// In news mode the text operations reach the news window and leave the
// talk window alone; the page's speaker still reaches the backlog readers
// through the news window's unbound name plate, which never opens.
TEST_F(AdvWidgetSetTest, TheNewsModeFlagRoutesTheWindowOperations) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  set_.SetNewsMode(true);
  CAdvNewsUi& news = set_.GetNewsWindow();
  auto player = std::make_unique<AdvPlayer>();
  std::strcpy(player->requests.message.text, "ABC");
  std::strcpy(player->requests.message.speaker, "Hana");
  std::strcpy(player->requests.message.voice, "v001");
  player->requests.message.row = 1;
  set_.SetPage(*player);
  set_.SetNameVisible(true);
  set_.SetSkipMode(true);
  for (int n = 0; n < 12; ++n) Frame();
  EXPECT_FALSE(Talk().IsOpen());
  EXPECT_STREQ(Talk().GetShownText(), "");
  EXPECT_FALSE(Talk().IsSkipMode());
  EXPECT_TRUE(news.IsSkipMode() && news.GetCursor().IsSkipMode());
  EXPECT_TRUE(set_.IsWindowOpen());
  EXPECT_STREQ(set_.GetShownText(), "ABC");
  EXPECT_STREQ(set_.GetSpeakerName(), "Hana");
  EXPECT_STREQ(set_.GetVoiceName(), "v001");
  EXPECT_EQ(set_.GetPageTag(), 1);
  EXPECT_FALSE(news.GetNamePlate().IsBound());
  EXPECT_FALSE(news.GetNamePlate().IsOpen()) << "names on: still no plate";
  ASSERT_TRUE(news.GetCursor().IsOpen()) << "skip mode: the page all shows";
  set_.SetNameVisible(false);
  EXPECT_FALSE(set_.IsNameVisible());
  EXPECT_TRUE(Talk().IsNameVisible()) << "the talk window's switch is its own";
  set_.HideWindow();
  EXPECT_TRUE(news.IsClipCurrent(2));
  EXPECT_FALSE(news.GetCursor().IsOpen());
  EXPECT_TRUE(set_.IsWindowHiddenByPlayer());
  for (int n = 0; n < 10; ++n) Frame();
  set_.ReopenWindow();
  EXPECT_TRUE(news.IsClipCurrent(0));
  EXPECT_TRUE(news.GetCursor().IsOpen()) << "back with the window";
  EXPECT_FALSE(Talk().IsOpen());
  player->Release();
}

TEST_F(AdvWidgetSetTest, WithDrawingOffNothingDrawsWhileTheClipsRunOn) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  OpenAll();
  set_.SetDrawEnabled(false);
  set_.SetBackgroundsVisible(true);
  for (int n = 0; n < 12; ++n) {
    Frame();
    set_.DrawBackground();
    set_.DrawStillBackground();
  }
  // A part started by a clip shows once it has been drawn.
  CMenuBaseUi* drawn[] = {&Talk(),
                          &set_.GetChapterCard(),
                          &set_.GetCrowd(),
                          &set_.GetLiveBanner(),
                          &set_.GetLiveBar(),
                          &set_.GetNewsBar(),
                          &set_.GetModeIndicator(),
                          &set_.GetPlaceName()};
  for (CMenuBaseUi* w : drawn) {
    EXPECT_EQ(w->GetShowRequest(0), 1) << "not drawn";
    EXPECT_FALSE(w->GetModel(0)->IsVisible());
  }
  EXPECT_TRUE(Talk().IsClipCurrent(4)) << "the talk window reached its loop (second style under the banner)";
  EXPECT_TRUE(set_.GetChapterCard().IsClipCurrent(1));
  EXPECT_TRUE(set_.GetCrowd().IsClipCurrent(1));
  EXPECT_TRUE(set_.GetLiveBanner().IsClipCurrent(1));
  EXPECT_TRUE(set_.IsModeIndicatorShown());
  set_.SetDrawEnabled(true);
  Frame();
  for (CMenuBaseUi* w : drawn) {
    EXPECT_EQ(w->GetShowRequest(0), 0) << "drawn";
    EXPECT_TRUE(w->GetModel(0)->IsVisible());
  }
}

TEST_F(AdvWidgetSetTest, TheChapterCardGainsOneFramePerUpdateWhateverTheFrameTime) {
  qv::test::UiPackagePlan plan = qv::test::AdvUiPlan();
  // In clips long enough not to end within the test.
  for (qv::test::UiLayoutPlan& layout : plan.layouts) layout.clips[0].motion_frames = 40;
  ASSERT_NO_FATAL_FAILURE(Bind(plan, 2));
  set_.ShowChapterCard(0);
  const ModelInstance* card = set_.GetChapterCard().GetModel(0);
  const ModelInstance* talk = Talk().GetModel(0);
  HandOver("A");
  Frame(2.0f);
  for (int n = 0; n < 3; ++n) {
    const float card_before = card->GetFrame(0), talk_before = talk->GetFrame(0);
    Frame(2.0f);
    EXPECT_FLOAT_EQ(card->GetFrame(0) - card_before, 1.0f) << "update " << n;
    EXPECT_FLOAT_EQ(talk->GetFrame(0) - talk_before, 2.0f) << "the window follows the frame time";
  }
}

TEST_F(AdvWidgetSetTest, ReopenWindowOpensOnlyWhatHideWindowClosed) {
  ASSERT_NO_FATAL_FAILURE(Bind(3));
  // Found closed: nothing to hide, nothing to reopen.
  set_.HideWindow();
  EXPECT_FALSE(set_.IsWindowHiddenByPlayer());
  set_.ReopenWindow();
  EXPECT_FALSE(set_.IsWindowOpen());
  // Open with its cursor shown: hidden, then back with the cursor.
  HandOver("A");
  ASSERT_TRUE(OpenTalk());
  for (int n = 0; n < 4; ++n) Frame();
  ASSERT_TRUE(Talk().GetCursor().IsOpen());
  set_.HideWindow();
  EXPECT_TRUE(set_.IsWindowHiddenByPlayer());
  EXPECT_FALSE(set_.IsWindowOpen());
  EXPECT_FALSE(Talk().GetCursor().IsOpen());
  for (int n = 0; n < 10; ++n) Frame();
  set_.ReopenWindow();
  EXPECT_FALSE(set_.IsWindowHiddenByPlayer());
  EXPECT_TRUE(set_.IsWindowOpen());
  EXPECT_TRUE(Talk().GetCursor().IsOpen());
}

TEST_F(AdvWidgetSetTest, ModesReachTheGameStateAndTheTalkWindow) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  set_.SetAutoMode(true);
  set_.SetSkipMode(true);
  set_.SetReadSkipMode(true);
  EXPECT_TRUE(GetAdvAutoFlag() && GetAdvSkipFlag() && GetAdvReadSkipFlag());
  EXPECT_TRUE(Talk().IsAutoMode() && Talk().IsSkipMode() && Talk().IsReadSkipMode());
  EXPECT_TRUE(Talk().GetCursor().IsSkipMode() && Talk().GetCursor().IsReadSkipMode());
  set_.SetSkipMode(false);
  EXPECT_FALSE(GetAdvSkipFlag());
  EXPECT_FALSE(Talk().GetCursor().IsSkipMode());
}

TEST_F(AdvWidgetSetTest, WithoutThePackageEveryWidgetStaysUnbound) {
  set_.Release();
  set_.Reset();
  set_.Bind();
  set_.SetDrawEnabled(true);
  OpenAll();
  for (int n = 0; n < 20; ++n) {
    Frame();
    EXPECT_EQ(set_.CheckAdvance(0, 0x400, 0), -1);
  }
  EXPECT_EQ(Talk().GetEntryCount(), 0);
  EXPECT_FALSE(set_.IsWindowOpen());
  EXPECT_FALSE(set_.IsModeIndicatorShown());
  EXPECT_FALSE(set_.GetChapterCard().IsOpen());
  EXPECT_TRUE(set_.IsChapterCardDone());
}

TEST_F(AdvWidgetSetTest, LoadIsFalseWithoutTheUiPackagesFile) {
  FileDbInit();
  set_.Reset();
  EXPECT_FALSE(set_.Load());
  FileDbTerm();
}

}  // namespace
