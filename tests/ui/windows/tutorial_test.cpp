// The tutorials driven frame by frame as their owners drive them, over
// packages the tutorial writer makes, the message window, scripted keys and
// mouse and the sound front end's cues: the list's cursor, scrolling and
// locked rows; the manager's start, its seen mark and the system file; the
// text pages; the picture panel's turns, arrows and release; the text with
// pictures following the window; and what bad headers and oversized texts
// do.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/cat_objects.h"
#include "tutorial_fixture.h"

namespace {

using qv::test::kKeyCancel;
using qv::test::kKeyDecide;
using qv::test::kKeyDown;
using qv::test::kKeyGoLeft;
using qv::test::kKeyGoRight;
using qv::test::kKeyNext;
using qv::test::kKeyPrevious;
using qv::test::kKeyUp;
using qv::test::TutorialPackagePlan;
using qv::test::TutorialTest;
using Cues = std::vector<std::string>;

// These numbers index the models of GetTutorialPictureUi(). The same index goes to GetModel,
// GetCurrentClip, IsClipEnded and IsVisible, so the arrows are addressed just like the panel
// itself. StartPanel passes the panel's index as a plain 0.
constexpr int kPanel = 0, kLeftArrow = 1, kRightArrow = 2;

// The texture record that the panel's texture set holds in a slot, or null while the model or its
// set is missing. The tests compare record addresses with Picture(), not pixels. Slot 1 is the
// page at rest, slot 2 receives the page of a turn forward and slot 0 the page of a turn back.
const TextureRecord* PanelSlot(int slot) {
  ModelInstance* panel = GetTutorialPictureUi()->GetModel(kPanel);
  return panel != nullptr && panel->GetTextureSet() != nullptr ? panel->GetTextureSet()->GetTexture(slot)
                                                               : nullptr;
}

// The picture of page p in the loaded package, or null when there is none. Two nulls compare equal
// with PanelSlot(), so a test should first assert that a picture exists. Ask while the tutorial
// runs, since the loader has no package after it ends.
const TextureRecord* Picture(int p) {
  const CTexture* pictures = GetCatTexture(GetTutorialPackageLoader()->GetPackage(), "TUTO", 0);
  return pictures != nullptr ? pictures->GetTexture(p) : nullptr;
}

// Copies the pages into strings, so that an expected list is compared by text and not by the
// addresses of the controller's buffer.
std::vector<std::string> Pages(const TutorialControllerA& a) {
  std::vector<std::string> pages;
  for (int i = 0; i < a.GetTextPageCount(); ++i) pages.push_back(a.GetTextPage(i));
  return pages;
}

class TutorialRunTest : public TutorialTest {
 protected:
  // Starts the tutorial and runs frames until its panel takes input (the
  // loading screen finished, no turn); false past the limit.
  bool StartPanel(int number) {
    // Drives the manager for at most 200 frames and stops at the first one in which the panel
    // would accept a key. The tests rely on that state for their first tap.
    GetTutorialManager()->Start(number);
    for (int n = 0; n < 200; ++n) {
      ManagerFrame();
      auto* c = dynamic_cast<TutorialControllerC*>(GetTutorialManager()->GetController());
      // The cast gives null until the manager has made its controller, and for a controller that
      // is no picture panel. It also accepts the controller of the text with pictures, which the
      // kind 1 test starts through here. Clip 2 is the panel at rest.
      if (c != nullptr && c->IsSetUp() && !c->IsTurning() && GetTutorialPictureUi()->GetCurrentClip(0) == 2) {
        return true;
      }
    }
    // The loop ran out: the failure message spells out each condition it waited for, so a timeout
    // shows which of them was missing.
    auto* c = dynamic_cast<TutorialControllerC*>(GetTutorialManager()->GetController());
    ADD_FAILURE() << "controller " << (c != nullptr) << " set up " << (c != nullptr && c->IsSetUp())
                  << " clip " << GetTutorialPictureUi()->GetCurrentClip(0) << " idle "
                  << GetTutorialManager()->IsIdle();
    return false;
  }
  // Null once the manager has dropped its controller. SettleTurn tests for that, while the tests
  // dereference the result directly and so must call it while the tutorial is running.
  static TutorialControllerC* Panel() {
    return dynamic_cast<TutorialControllerC*>(GetTutorialManager()->GetController());
  }
  // Frames until the message window of that kind takes input.
  void SettleWindow(int kind) {
    for (int n = 0; n < 50 && WindowOf(kind)->GetCurrentClip(0) != 1; ++n) ManagerFrame();
    // A fatal assertion leaves just this function, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, without which they would go on with a window that
    // takes no input.
    ASSERT_EQ(WindowOf(kind)->GetCurrentClip(0), 1);
  }
  // Frames until the panel's turn has ended.
  void SettleTurn() {
    // Ends quietly after 100 frames even if the turn is still going on, or at once when no panel
    // is left. The expectations after the call are what notices a turn that never ends.
    for (int n = 0; n < 100 && Panel() != nullptr && Panel()->IsTurning(); ++n) ManagerFrame();
  }
};

// ------------------------------------------------------------------ the list

class TutorialListTest : public TutorialTest {
 protected:
  void SetUp() override {
    TutorialTest::SetUp();
    // A fatal failure in the base class's SetUp returns only from that function, so it is asked
    // for here before the list is bound to an asset that may not have been loaded.
    if (HasFatalFailure()) return;
    GetTutorialList()->Bind(FindCommonUiAsset(GetCommonUi()));
  }

  // Opens the list and runs frames until it takes input.
  void OpenSettled() {
    // The cases call this again and again without closing the list first. They count on Open
    // putting the cursor and the top row back to 0: the case after the one that ends on row 15
    // starts from row 0 again.
    GetTutorialList()->Open();
    for (int n = 0; n < 50; ++n) {
      ListFrame();
      if (GetTutorialList()->GetWindow()->GetCurrentClip(0) == 1) return;
    }
    ADD_FAILURE() << "the list never came to rest";
  }

  // The pointer on the bar at this fraction of its height from its top.
  void PointOnBar(float fraction) {
    // Finds the bar among the pointer rectangles by its screen and its name and aims at the middle
    // of its width. When no rectangle matches, the cursor stays where it was and the expectations
    // of the case fail.
    for (const qv::test::TestPointerRect& r : qv::test::TestPointerRects()) {
      if (r.screen == kTutorialListPointerScreen && std::string(r.name) == "list_bar")
        MoveCursorTo(r.x + r.width / 2, r.y + r.height * fraction);
    }
  }
};

TEST_F(TutorialListTest, CursorWrapsScrollsAndFollowsTheBar) {
  // Sixteen rows with seven visible let the top run from 0 to 9. Seven downs reach row 7, one past
  // the visible rows 0 to 6, so the top becomes 1. Eight ups wrap to row 15 with top 9 and go on
  // to row 8, which pulls the top to 8. The bar's results agree with the fraction times 16,
  // rounded down and capped at 9: 0.30 gives 4.8 and so 4, 0.57 gives 9.12 and so 9, 0.90 gives
  // 14.4 and so 9.
  const struct {
    const char* what;
    std::vector<int32_t> keys;  // tapped in order
    float bar = -1;             // then the pointer held there
    int cursor, top;
  } cases[] = {
      {"up on row 0", {kKeyUp}, -1, 15, 9},
      {"down on row 15", {kKeyUp, kKeyDown}, -1, 0, 0},
      {"down from row 6 with top 0", std::vector<int32_t>(7, kKeyDown), -1, 7, 1},
      {"up from row 9 with top 9", std::vector<int32_t>(8, kKeyUp), -1, 8, 8},
      {"bar held at 30 %", {}, 0.30f, 4, 4},
      {"bar held just below 56.25 %", {}, 0.57f, 9, 9},
      {"bar held at 90 %", {}, 0.90f, 9, 9},
      {"bar held at the top", {}, 0.02f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenSettled();
    for (int32_t key : c.keys) TapList({key});
    if (c.bar >= 0) {
      PointOnBar(c.bar);
      ListFrame();
      // The pointer has already rested on the bar for one frame when the button goes down. The
      // values are compared while the button is held and again after its release, which must leave
      // them alone.
      input_.SetMouseButton(0, true);
      ListFrame();
      EXPECT_EQ(GetTutorialList()->GetCursor(), c.cursor);
      EXPECT_EQ(GetTutorialList()->GetTop(), c.top);
      input_.SetMouseButton(0, false);
      ListFrame();
    }
    EXPECT_EQ(GetTutorialList()->GetCursor(), c.cursor);
    EXPECT_EQ(GetTutorialList()->GetTop(), c.top);
    EXPECT_EQ(GetTutorialList()->GetScrollBar()->GetPos(), c.top);
    EXPECT_TRUE(GetTutorialManager()->IsIdle());
  }
}

TEST_F(TutorialListTest, LockedRowsShowLabelZeroAndRefuseDecideUntilSeen) {
  const CTexture* labels = GetTutorialList()->GetRowLabels();
  ASSERT_NE(labels, nullptr);
  // Label 0 is what a locked row shows, and row r shows label r + 1, which makes 17 labels for 16
  // rows.
  ASSERT_EQ(labels->GetCount(), 17);
  // Rows 0 to 13 lead to tutorials 3 to 16 and the last two rows to tutorials 1 and 2. The
  // lockable rows 3, 13, 14 and 15 are thus tutorials 6, 16, 1 and 2.
  const int expected_tutorial[16] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2};
  // The unseen pass has to come first, because the marks set in the second pass stay and would
  // unlock the rows.
  for (const bool seen : {false, true}) {
    for (int row = 0; row < kTutorialListRows; ++row) {
      SCOPED_TRACE(testing::Message() << "row " << row << (seen ? " seen" : " unseen"));
      EXPECT_EQ(TutorialOfRow(row), expected_tutorial[row]);
      const bool lockable = row == 3 || row >= 13;
      if (seen) MarkTutorialSeen(TutorialOfRow(row));
      EXPECT_EQ(IsTutorialRowLocked(row), lockable && !seen);

      OpenSettled();
      // Down with wrap reaches every row; the row is then visible.
      for (int i = 0; i < row; ++i) TapList({kKeyDown});
      ASSERT_EQ(GetTutorialList()->GetCursor(), row);
      // The window's texture set is indexed by the position on screen and not by the row: row 15
      // with top 9 is slot 6.
      const int slot = row - GetTutorialList()->GetTop();
      ListFrame();
      const TextureRecord* shown =
          GetTutorialList()->GetWindow()->GetModel(0)->GetTextureSet()->GetTexture(slot);
      EXPECT_EQ(shown, labels->GetTexture(lockable && !seen ? 0 : row + 1));

      ClearCues();
      // The list starts its tutorials through a manager of its own. A refused row must leave that
      // manager's number as the previous row left it, so the number is taken before the key.
      const int before = GetTutorialList()->GetManager()->GetNumber();
      TapList({kKeyDecide});
      const bool refused = lockable && !seen;
      EXPECT_EQ(cues_, (Cues{refused ? "CANCEL" : "DECIDE"}));
      EXPECT_EQ(GetTutorialList()->GetManager()->GetNumber(), refused ? before : TutorialOfRow(row));
      // The row's package is not published: a chosen tutorial ends at once
      // and the list takes input again.
      for (int n = 0; n < 5; ++n) ListFrame();
      EXPECT_TRUE(GetTutorialList()->GetManager()->IsIdle());
      EXPECT_EQ(GetTutorialList()->GetWindow()->GetCurrentClip(0), 1);
    }
  }
}

// ------------------------------------------------------------------ manager

TEST_F(TutorialRunTest, AFirstStartWritesTheSystemFileBeforeTheFirstStepAndASeenOneWritesNone) {
  SetTutorialTexts({{"tuto03", "AB"}});
  PublishTutorial({3, 0, 1});
  char name[64];
  ASSERT_TRUE(GetSaveFileName(kSystemFileIndex, name, sizeof name));
  const std::string system_file = home_.UserPath(name);
  for (const bool seen_before : {false, true}) {
    SCOPED_TRACE(seen_before ? "seen before" : "first start");
    // Removing the file at the start of each pass makes a later non-empty file proof that this
    // very pass wrote it.
    qv::platform::RemoveFile(system_file.c_str());
    if (seen_before) MarkTutorialSeen(3);
    GetTutorialManager()->Start(3);
    EXPECT_EQ(LoaderFakes().started, 0) << "behind the loading screen";
    bool wrote = false;
    int frames = 0;
    for (; frames < 100 && IsMessageWinClosed(); ++frames) {
      ManagerFrame();
      EXPECT_TRUE(IsTutorialSeen(3));
      // The window opens in the controller's first step, which waits for
      // the write.
      if (!GetSysSaveRequest()->IsIdle()) {
        // The write is under way in this frame. The message window must still be closed, which
        // shows that the controller's first step waits for the request to become idle.
        wrote = true;
        EXPECT_TRUE(IsMessageWinClosed());
      }
    }
    ASSERT_FALSE(IsMessageWinClosed());
    EXPECT_EQ(wrote, !seen_before);
    EXPECT_EQ(!qv::test::ReadBytes(system_file).empty(), !seen_before);
    ASSERT_NO_FATAL_FAILURE(SettleWindow(kMessageWinPaged));
    Tap({kKeyCancel});
    // The helper's result above 0 is taken as the manager having come to rest, so the next pass
    // can start it again.
    EXPECT_GT(RunManagerIdle(), 0);
  }
}

TEST_F(TutorialRunTest, StartWhileAnyManagerIsBusyIsIgnored) {
  SetTutorialTexts({{"tuto03", "AB"}});
  PublishTutorial({3, 0, 1});
  GetTutorialManager()->Start(3);
  // Both of these starts must be dropped: the first goes to the manager that is already running,
  // the second to the list's own manager, which is free itself but shares the guard that
  // IsAnyTutorialBusy reports.
  GetTutorialManager()->Start(4);
  GetTutorialList()->GetManager()->Start(5);
  EXPECT_EQ(GetTutorialManager()->GetNumber(), 3);
  EXPECT_TRUE(GetTutorialList()->GetManager()->IsIdle());
  EXPECT_TRUE(IsAnyTutorialBusy());
  ManagerFrame();
  ASSERT_NE(GetTutorialManager()->GetController(), nullptr);
  // The same refusal is tried again once a controller exists, since the start above met a manager
  // that had not yet run a frame.
  GetTutorialManager()->Start(4);
  EXPECT_EQ(GetTutorialManager()->GetNumber(), 3);
  ASSERT_NO_FATAL_FAILURE(SettleWindow(kMessageWinPaged));
  Tap({kKeyCancel});
  ASSERT_GT(RunManagerIdle(), 0);
  EXPECT_FALSE(IsAnyTutorialBusy());
  GetTutorialList()->GetManager()->Start(5);
  EXPECT_FALSE(GetTutorialList()->GetManager()->IsIdle()) << "free again once the first has ended";
}

TEST_F(TutorialRunTest, AnUnusableHeaderReleasesThePackageAndGoesIdle) {
  const struct {
    const char* what;
    TutorialPackagePlan plan;
  } cases[] = {
      {"kind 7", {6, 7, 1}},
      {"kind -1", {7, -1, 1}},
      {"no raw data",
       [] {
         TutorialPackagePlan p{8, 0, 1};
         p.no_data = true;
         return p;
       }()},
      {"a header of 12 bytes",
       [] {
         TutorialPackagePlan p{9, 0, 1};
         p.use_raw_header = true;
         // A header that would otherwise be usable is cut to 12 bytes, so the refusal can come
         // from its length alone.
         p.raw_header = qv::test::TutorialHeaderBytes(9, 0, 1, 0);
         p.raw_header.resize(12);
         return p;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PublishTutorial(c.plan);
    GetTutorialManager()->Start(c.plan.number);
    // One frame is enough to meet the header, give the package back and go idle. The tutorial is
    // not marked as seen and no window opens. The next case can start straight away because the
    // guard was released.
    EXPECT_EQ(RunManagerIdle(), 1);
    EXPECT_EQ(GetTutorialPackageLoader()->GetPackage(), nullptr) << "the package was given back";
    EXPECT_TRUE(LoaderFakes().finished);
    EXPECT_FALSE(IsTutorialSeen(c.plan.number));
    EXPECT_TRUE(IsMessageWinClosed());
  }
  // The program-wide guard is free again.
  EXPECT_FALSE(IsAnyTutorialBusy());
}

// ------------------------------------------------------------------ text pages

TEST(TutorialTextPages, PageMarksCutPagesAndTheBoundsStopTheText) {
  const std::string long_text(3000, 'x');
  std::string marks;
  for (int i = 0; i < 40; ++i) marks += "y\\p\r\n";
  // A page mark is a backslash and a p, and the line breaks right after it are swallowed with it.
  // A mark at the end still opens a page, which stays empty. A backslash before another letter is
  // plain text, and a null text counts as an empty page.
  const struct {
    const char* what;
    std::vector<const char*> texts;
    std::vector<std::string> pages;
  } cases[] = {
      {"mark with CR LF", {"a\\p\r\nb"}, {"a", "b"}},
      {"mark with several breaks", {"a\\p\n\n\r\nb"}, {"a", "b"}},
      {"mark at the end", {"a\\p\r\n"}, {"a", ""}},
      {"backslash alone", {"a\\", "\\q"}, {"a\\", "\\q"}},
      {"each text its own page", {"a", "b\\pc"}, {"a", "b", "c"}},
      {"a missing text", {nullptr, "b"}, {"", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TutorialControllerA a;
    for (const char* t : c.texts) a.AddText(t);
    EXPECT_EQ(Pages(a), c.pages);
  }

  // 40 marks stop at 16 pages; every page ended inside the buffer.
  TutorialControllerA a;
  // Forty marks would make 41 pages. The controller stops at 16, so page 15 is still a whole "y"
  // and the text added afterwards gets no page.
  a.AddText(marks.c_str());
  a.AddText("more");
  ASSERT_EQ(a.GetTextPageCount(), TutorialControllerA::kMaxPages);
  EXPECT_EQ(a.GetTextPage(15), std::string("y"));
  EXPECT_LE(a.GetUsedBytes(), TutorialControllerA::kBufferBytes);

  // 3000 bytes stop at the buffer's end with the terminator inside.
  TutorialControllerA b;
  // "ab" takes 3 bytes with its terminator. The long text gets the rest of the buffer less one
  // byte for its own terminator, hence kBufferBytes - 3 - 1 characters. Nothing is left for "cd",
  // so the count stays at 2.
  b.AddText("ab");
  b.AddText(long_text.c_str());
  b.AddText("cd");
  ASSERT_EQ(b.GetTextPageCount(), 2);
  EXPECT_EQ(b.GetUsedBytes(), TutorialControllerA::kBufferBytes);
  EXPECT_EQ(std::string(b.GetTextPage(1)), std::string(TutorialControllerA::kBufferBytes - 3 - 1, 'x'));
}

TEST_F(TutorialRunTest, ATextTutorialShowsItsPagesInTheWindowAndEndsWhenItCloses) {
  // The header announces two texts, so the third one must not appear. The first text holds a page
  // mark and makes two pages, which gives A, B and C.
  SetTutorialTexts({{"tuto03", "A\\p\r\nB"}, {"tuto03", "C"}, {"tuto03", "not used"}});
  PublishTutorial({3, 0, 2});
  GetTutorialManager()->Start(3);
  for (int n = 0; n < 50 && IsMessageWinClosed(); ++n) ManagerFrame();
  auto* a = dynamic_cast<TutorialControllerA*>(GetTutorialManager()->GetController());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Pages(*a), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(WindowOf(kMessageWinPaged)->IsVisible(0)) << "kind 0";
  for (int n = 0; n < 20; ++n) ManagerFrame();
  EXPECT_EQ(Shown(), "A");
  EXPECT_FALSE(GetTutorialManager()->IsIdle());
  Tap({kKeyCancel});
  EXPECT_GT(RunManagerIdle(), 0);
  EXPECT_EQ(GetTutorialPackageLoader()->GetPackage(), nullptr);
}

// ------------------------------------------------------------------ picture panel

TEST_F(TutorialRunTest, PicturePanelTurnsWithTheKeysAndClosesOnTheLastPage) {
  // On the last page the right key closes the panel just as the decide key does, so the whole walk
  // runs once for each.
  for (const int32_t closing_key : {kKeyDecide, kKeyGoRight}) {
    SCOPED_TRACE(closing_key == kKeyDecide ? "decide" : "right");
    PublishTutorial({4, 2, 3, 1, 3});
    ASSERT_TRUE(StartPanel(4));
    ASSERT_NE(Picture(2), nullptr);
    EXPECT_EQ(PanelSlot(1), Picture(0));
    EXPECT_FALSE(GetTutorialPictureUi()->IsVisible(kLeftArrow));
    EXPECT_TRUE(GetTutorialPictureUi()->IsVisible(kRightArrow));

    // Left on page 0: nothing, not even a cue.
    ClearCues();
    TapWith(GetTutorialManager(), {kKeyGoLeft});
    EXPECT_EQ(Panel()->GetPage(), 0);
    EXPECT_FALSE(Panel()->IsTurning());
    EXPECT_EQ(cues_, Cues{});

    // The incoming picture goes into slot 2 while the panel turns and is found in slot 1 once the
    // turn has ended. With three pages the right arrow disappears on page 2, and the left one
    // shows from page 1 on.
    for (int page = 1; page <= 2; ++page) {
      ClearCues();
      TapWith(GetTutorialManager(), {kKeyGoRight});
      EXPECT_EQ(Panel()->GetPage(), page);
      EXPECT_EQ(cues_, Cues{"DECIDE"});
      EXPECT_EQ(PanelSlot(2), Picture(page)) << "the next page comes in";
      SettleTurn();
      EXPECT_EQ(PanelSlot(1), Picture(page));
      EXPECT_TRUE(GetTutorialPictureUi()->IsVisible(kLeftArrow));
      EXPECT_EQ(GetTutorialPictureUi()->IsVisible(kRightArrow), page < 2);
    }
    ClearCues();
    // The previous and next keys turn the panel like the left and right ones. A turn back brings
    // its picture in through slot 0.
    TapWith(GetTutorialManager(), {kKeyPrevious});
    EXPECT_EQ(Panel()->GetPage(), 1);
    EXPECT_EQ(PanelSlot(0), Picture(1));
    SettleTurn();
    TapWith(GetTutorialManager(), {kKeyNext});
    SettleTurn();
    ASSERT_EQ(Panel()->GetPage(), 2);

    ClearCues();
    // Pressed by hand with a single frame in between, so the checks below see the state right
    // after the frame that received the key.
    input_.PressKey(closing_key);
    ManagerFrame();
    input_.ReleaseKey(closing_key);
    ASSERT_TRUE(Panel()->IsClosing());
    EXPECT_EQ(GetTutorialPictureUi()->GetCurrentClip(kPanel), 5);
    EXPECT_EQ(cues_, Cues{}) << "closing plays no cue";

    // The release comes in the sixth frame that finds the closing clip
    // ended, and the manager is idle in that same frame.
    int ended_frames = 0;
    for (int n = 0; n < 100 && !GetTutorialManager()->IsIdle(); ++n) {
      // Asked before the frame runs, so the count covers the frames that begin with the clip
      // already ended. The manager must stay busy, with its model in place, for five of them and
      // let go in the sixth.
      if (GetTutorialPictureUi()->IsClipEnded(kPanel)) ++ended_frames;
      ManagerFrame();
      if (ended_frames < 6) {
        EXPECT_FALSE(GetTutorialManager()->IsIdle()) << "after " << ended_frames << " ended frames";
        EXPECT_TRUE(GetTutorialPictureUi()->GetModel(kPanel)->HasModel());
      }
    }
    EXPECT_EQ(ended_frames, 6);
    EXPECT_TRUE(GetTutorialManager()->IsIdle());
    EXPECT_FALSE(GetTutorialPictureUi()->GetModel(kPanel)->HasModel()) << "released";
    EXPECT_TRUE(IsTutorialSeen(4));
  }
}

TEST_F(TutorialRunTest, WithOnePageBothArrowsStayHiddenAndCancelCloses) {
  PublishTutorial({4, 2, 1, 0, 1});
  ASSERT_TRUE(StartPanel(4));
  for (int n = 0; n < 10; ++n) {
    ManagerFrame();
    EXPECT_FALSE(GetTutorialPictureUi()->IsVisible(kLeftArrow));
    EXPECT_FALSE(GetTutorialPictureUi()->IsVisible(kRightArrow));
  }
  TapWith(GetTutorialManager(), {kKeyCancel});
  EXPECT_TRUE(Panel()->IsClosing());
  EXPECT_GT(RunManagerIdle(), 0);
}

TEST_F(TutorialRunTest, APageCountFromDataBeyondThePicturesKeepsTheShownPicture) {
  // 1000 pages announced, two pictures held: the panel stops at 16 pages
  // and a page without a picture leaves the slot as it was.
  PublishTutorial({4, 2, 1000, 0, 2});
  ASSERT_TRUE(StartPanel(4));
  EXPECT_EQ(Panel()->GetPanelPageCount(), TutorialControllerA::kMaxPages);
  // Page 1 shows the second picture. Pages 2 and 3 have none, so the slot keeps picture 1 although
  // the page number goes on to 3.
  for (int page = 1; page <= 3; ++page) {
    TapWith(GetTutorialManager(), {kKeyGoRight});
    SettleTurn();
  }
  EXPECT_EQ(Panel()->GetPage(), 3);
  EXPECT_EQ(PanelSlot(1), Picture(1));
}

// ------------------------------------------------------------------ text with pictures

TEST_F(TutorialRunTest, TextWithPicturesTurnsThePictureOnlyWhenTheWindowReachesAnotherText) {
  // The first text fills two window pages and the second one a third, so window pages 0, 1 and 2
  // belong to pictures 0, 0 and 1.
  SetTutorialTexts({{"tuto05", "A\\pB"}, {"tuto05", "C"}});
  PublishTutorial({5, 1, 2, 0, 2});
  ASSERT_TRUE(StartPanel(5));
  auto* b = dynamic_cast<TutorialControllerB*>(GetTutorialManager()->GetController());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetPagePicture(0), 0);
  EXPECT_EQ(b->GetPagePicture(1), 0);
  EXPECT_EQ(b->GetPagePicture(2), 1);
  ASSERT_NO_FATAL_FAILURE(SettleWindow(kMessageWinPagedB));
  EXPECT_TRUE(WindowOf(kMessageWinPagedB)->IsVisible(0)) << "kind 1";
  EXPECT_EQ(PanelSlot(1), Picture(0));

  // Going from window page 0 to 1 stays within the first text and turns nothing. Reaching page 2
  // turns forward with clip 4 through slot 2, and going back to page 1 turns with clip 3 through
  // slot 0.
  const struct {
    int32_t key;
    int window_page;
    bool turns;
    int clip;  // of the turn
    int slot;  // the texture that comes in
    int picture;
  } steps[] = {
      {kKeyNext, 1, false, 0, 0, 0},
      {kKeyNext, 2, true, 4, 2, 1},
      {kKeyPrevious, 1, true, 3, 0, 0},
      {kKeyPrevious, 0, false, 0, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.window_page);
    input_.PressKey(s.key);
    ManagerFrame();
    input_.ReleaseKey(s.key);
    bool turned = false;
    for (int n = 0; n < 30 && GetMessageWinPage() != s.window_page; ++n) ManagerFrame();
    ASSERT_EQ(GetMessageWinPage(), s.window_page);
    // The window has just reached the page. One more frame lets the controller see the new page
    // and begin its turn, if there is one.
    ManagerFrame();
    if (b->IsTurning()) {
      turned = true;
      EXPECT_EQ(GetTutorialPictureUi()->GetCurrentClip(kPanel), s.clip);
      EXPECT_EQ(PanelSlot(s.slot), Picture(s.picture));
    }
    EXPECT_EQ(turned, s.turns);
    SettleTurn();
    // The window takes input again once its page has settled.
    for (int n = 0; n < 20; ++n) ManagerFrame();
    // This controller's page counts pictures, not window pages: on window page 1 it is still 0.
    EXPECT_EQ(b->GetPage(), s.picture);
    EXPECT_EQ(PanelSlot(1), Picture(s.picture));
    // The arrows stay hidden on both pictures, as here the message window leads and the panel
    // follows.
    EXPECT_FALSE(GetTutorialPictureUi()->IsVisible(kLeftArrow));
    EXPECT_FALSE(GetTutorialPictureUi()->IsVisible(kRightArrow));
  }
  // The panel closes with the window.
  Tap({kKeyCancel});
  EXPECT_GT(RunManagerIdle(), 0);
  EXPECT_FALSE(GetTutorialPictureUi()->GetModel(kPanel)->HasModel());
}

}  // namespace
