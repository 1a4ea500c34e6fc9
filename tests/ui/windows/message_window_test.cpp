// The system message window driven frame by frame as the system task
// drives it, over its layouts from the message-window writer, scripted
// keys and mouse, and the sound front end: opening and replacing the text,
// paged windows with their arrows, page turns, the stick and the clicks,
// yes/no questions with the keys and the pointer, notices, wait messages,
// the close request, the frame's size, the text's anchor, squeeze and
// fade, the pointer-click mask, the cues and voices in order, and what
// bad kinds, texts and page arrays do.
#include "ui/windows/message_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "graphics/texture/texture.h"
#include "support/stereo_mix.h"
#include "support/temp_folder.h"
#include "ui/message_window_fixture.h"

namespace {

using qv::test::CaughtGlyphs;
using qv::test::DrawnGlyph;
using qv::test::kKeyBack;
using qv::test::kKeyCancel;
using qv::test::kKeyDecide;
using qv::test::kKeyGoLeft;
using qv::test::kKeyGoRight;
using qv::test::kKeyNext;
using qv::test::kKeyNothing;
using qv::test::kKeyPrevious;
using qv::test::kKeyStickLeft;
using qv::test::kKeyStickRight;
using qv::test::MessageWinTest;
using Cues = std::vector<std::string>;

// These index the models of window C's widget, where model 0 is the frame, so a button's clip and
// visibility are read from the same widget as the frame's.
constexpr int kYes = 1, kNo = 2;                      // window C's buttons
// A question's answered button is tested with >= kChosen, so any clip from 6 up counts as chosen;
// a notice's button is tested for exactly 6.
constexpr int kCurrent = 4, kOther = 5, kChosen = 6;  // their clips

// The projected text anchors: layout (X, Y) lands at (X + 480, 272 - Y).
constexpr float kFont00X = qv::test::kMessageWinFont00.x + 480.0f;
// Layout Y grows upwards and screen Y downwards, hence the subtraction: a layout Y of 100 would
// land on row 172.
constexpr float kFont00Y = 272.0f - qv::test::kMessageWinFont00.y;
constexpr float kFont01X = qv::test::kMessageWinFont01.x + 480.0f;
constexpr float kFont01Y = 272.0f - qv::test::kMessageWinFont01.y;
// A glyph of the test font at the anchors' scale: 32 x 32.
constexpr float kGlyph = 32.0f;

// The count must not be negative: the cast would turn -1 into an enormous length.
std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace

// ------------------------------------------------------------------ opening

TEST_F(MessageWinTest, OpeningWhileOpenChangesNothingAndANewTextReplacesTheShownOne) {
  SetMessageWinText("AB");
  OpenMessageWin(kMessageWinYesNo);
  // A second opening before the first has taken effect is ignored too.
  OpenMessageWin(kMessageWinNotice);
  // An opening that has not taken effect yet already counts as open, so a caller that polls right
  // after asking does not read "closed" and move on.
  EXPECT_FALSE(IsMessageWinClosed());
  EXPECT_EQ(GetMessageWinAnswer(), -1);
  ASSERT_GT(OpenAndSettle(kMessageWinYesNo), 0);
  EXPECT_EQ(Shown(), "AB");
  EXPECT_TRUE(Widget(kMessageWinFrameC)->IsVisible(kNo)) << "a question, not a notice";

  // The text is swapped under the open question while both openings of other kinds are dropped.
  // Three frames later the new text shows, the no button is still there, window A's frame is
  // hidden and no second opening cue has played.
  SetMessageWinText("CD");
  OpenMessageWin(kMessageWinNotice);
  OpenMessageWin(kMessageWinPaged);
  Frames(3);
  EXPECT_EQ(Shown(), "CD");
  EXPECT_TRUE(Widget(kMessageWinFrameC)->IsVisible(kNo));
  EXPECT_FALSE(Widget(kMessageWinFrameA)->IsVisible(0));
  EXPECT_EQ(cues_, (Cues{"SET"}));

  // Still the question: cancel answers no where a notice would leave none.
  Tap({kKeyCancel});
  ASSERT_GT(RunUntilClosed(), 0);
  EXPECT_EQ(GetMessageWinAnswer(), 0);
  EXPECT_EQ(cues_, (Cues{"SET", "CANCEL"}));
}

TEST_F(MessageWinTest, BindingShowsEveryWidgetAndOpeningHidesAllButTheWindowsOwn) {
  // The bound state has to be checked before anything is opened, because an opening decides the
  // visibility of every model again.
  for (int w = 0; w < kMessageWinWidgetCount; ++w) {
    SCOPED_TRACE(w);
    GeneralUIBase* widget = Widget(w);
    ASSERT_NE(widget, nullptr);
    for (int i = 0; i < widget->GetModelCount(); ++i) {
      EXPECT_TRUE(widget->GetModel(i)->HasModel()) << "model " << i;
      EXPECT_TRUE(widget->IsVisible(i)) << "model " << i;
    }
  }
  // Valid widget indices run from 0 to the count less one; the neighbours on both sides give null
  // instead of reading past the table.
  EXPECT_EQ(Widget(-1), nullptr);
  EXPECT_EQ(Widget(kMessageWinWidgetCount), nullptr);

  // The cases share one set of bound widgets, so each also shows that the models of the one before
  // are hidden again: the notice follows the question and must lose the no button.
  const struct {
    int kind;
    std::vector<std::pair<int, int>> shown;  // (widget, model); every other model hidden
  } cases[] = {
      {kMessageWinPaged, {{kMessageWinFrameA, 0}}},
      {kMessageWinPagedB, {{kMessageWinFrameB, 0}}},
      {kMessageWinYesNo, {{kMessageWinFrameC, 0}, {kMessageWinFrameC, kYes}, {kMessageWinFrameC, kNo}}},
      {kMessageWinNotice, {{kMessageWinFrameC, 0}, {kMessageWinFrameC, kYes}}},
      {kMessageWinWait, {{kMessageWinFrameC, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ClearCues();
    SetMessageWinText("A");
    ASSERT_GT(OpenAndSettle(c.kind), 0);
    for (int w = 0; w < kMessageWinWidgetCount; ++w) {
      for (int i = 0; i < Widget(w)->GetModelCount(); ++i) {
        // A pair that is not listed is expected hidden. For the notice, window C's models 0 and 1
        // are found and model 2 is not, so the no button must be invisible.
        const bool shown = std::find(c.shown.begin(), c.shown.end(), std::make_pair(w, i)) != c.shown.end();
        EXPECT_EQ(Widget(w)->IsVisible(i), shown) << "widget " << w << " model " << i;
      }
    }
    // The close request ends all five kinds, whereas a wait message ignores the keys, so one call
    // can close every case.
    CloseWaitMessage();
    ASSERT_GT(RunUntilClosed(), 0);
  }
}

// ------------------------------------------------------------------ paged

TEST_F(MessageWinTest, AOnePagePagedWindowClosesOnNextOrCancelAndIgnoresPrevious) {
  const struct {
    const char* what;
    int32_t key;  // 0: the close request
    bool closes;
  } cases[] = {
      {"decide", kKeyDecide, true},
      {"next page", kKeyNext, true},
      {"right", kKeyGoRight, true},
      {"cancel", kKeyCancel, true},
      {"back", kKeyBack, true},
      {"close request", 0, true},
      {"previous page", kKeyPrevious, false},
      {"left", kKeyGoLeft, false},
      {"a button of no use", kKeyNothing, false},
  };
  // Both paged variants must treat input alike, so the nine inputs run twice, on 18 windows in
  // all.
  for (int kind : {kMessageWinPaged, kMessageWinPagedB}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << c.what);
      ClearCues();
      SetMessageWinText("ABC");
      ASSERT_GT(OpenAndSettle(kind), 0);
      EXPECT_FALSE(Widget(kMessageWinRightArrow)->IsVisible(0));
      EXPECT_FALSE(Widget(kMessageWinLeftArrow)->IsVisible(0));
      // The request is not a key but a flag that a later frame takes up, so it is followed by
      // frames instead of going through a tap.
      if (c.key == 0) {
        CloseWaitMessage();
        Frames(2);
      } else {
        Tap({c.key});
      }
      if (c.closes) {
        EXPECT_EQ(cues_, (Cues{"WND_OPEN", "WND_CLOSE"}));
        ASSERT_GT(RunUntilClosed(), 0);
      } else {
        // Ten frames give a late close or turn time to show. The cancel after them then ends the
        // window, so that the next case starts from a closed one.
        Frames(10);
        EXPECT_FALSE(IsMessageWinClosed());
        EXPECT_EQ(cues_, (Cues{"WND_OPEN"})) << "nothing plays";
        Tap({kKeyCancel});
        ASSERT_GT(RunUntilClosed(), 0);
      }
      // A single page leaves no index to move to, and a paged window gives no answer, so both
      // values are the same whichever input was tried.
      EXPECT_EQ(GetMessageWinPage(), 0);
      EXPECT_EQ(GetMessageWinAnswer(), -1);
      EXPECT_FALSE(WindowOf(kind)->IsVisible(0));
    }
  }
}

TEST_F(MessageWinTest, PagesTurnWithTheirArrowsAndNextOnTheLastPageClosesThere) {
  // Three pages are the fewest that show every arrow state that can occur with a neighbour: right
  // only, both, and left only.
  const char* pages[] = {"AA", "BB", "CC"};
  SetMessageWinPages(pages, 3);
  ASSERT_GT(OpenAndSettle(kMessageWinPaged), 0);
  GeneralUIBase* right = Widget(kMessageWinRightArrow);
  GeneralUIBase* left = Widget(kMessageWinLeftArrow);
  const struct {
    int page;
    const char* text;
    bool left, right;
  } shown[] = {{0, "AA", false, true}, {1, "BB", true, true}, {2, "CC", true, false}};

  auto expect_page = [&](int p) {
    SCOPED_TRACE(testing::Message() << "page " << p);
    EXPECT_EQ(GetMessageWinPage(), shown[p].page);
    EXPECT_EQ(Shown(), shown[p].text);
    EXPECT_EQ(left->IsVisible(0), shown[p].left);
    EXPECT_EQ(right->IsVisible(0), shown[p].right);
  };
  expect_page(0);
  Tap({kKeyDecide});
  // Presses in the first two frames after a turn are lost, so each turn is given three frames
  // before the next tap.
  Frames(3);
  expect_page(1);
  Tap({kKeyGoLeft});
  Frames(3);
  expect_page(0);
  Tap({kKeyPrevious});  // before the first page: nothing
  Frames(3);
  expect_page(0);
  Tap({kKeyNext});
  Frames(3);
  Tap({kKeyGoRight});
  Frames(3);
  expect_page(2);
  // The four page cues are the turns 0 to 1, 1 to 0, 0 to 1 and 1 to 2; the refused previous on
  // page 0 leaves none.
  EXPECT_EQ(cues_, (Cues{"WND_OPEN", "WND_PAGE", "WND_PAGE", "WND_PAGE", "WND_PAGE"}));

  // Next has no page left to go to here, so it closes. The right arrow is already hidden on the
  // last page, yet its clip is expected to be the leaving one just as the left arrow's is.
  Tap({kKeyDecide});
  EXPECT_EQ(cues_.back(), "WND_CLOSE");
  // Both arrows play their way out with the frame.
  EXPECT_EQ(right->GetCurrentClip(0), 3);
  EXPECT_EQ(left->GetCurrentClip(0), 3);
  ASSERT_GT(RunUntilClosed(), 0);
  // Closing does not reset the page index, so a caller can still read on which page the window
  // ended.
  EXPECT_EQ(GetMessageWinPage(), 2);
  EXPECT_FALSE(right->IsVisible(0));
  EXPECT_FALSE(left->IsVisible(0));
}

TEST_F(MessageWinTest, ATurnedPageSkipsTheOpeningClipTakesInputFromItsThirdFrameAndFadesInOverTenFrames) {
  const char* pages[] = {"AA", "BB", "CC"};
  SetMessageWinPages(pages, 3);
  ASSERT_GT(OpenAndSettle(kMessageWinPaged), 0);
  // Ten frames let the first page finish its own fade, so the alphas collected below belong to the
  // turn alone.
  Frames(10);
  ASSERT_FLOAT_EQ(TextAlpha(), 1.0f);

  // One press costs exactly one frame, which makes it possible to count frames from the turn. The
  // key is let go after the frame, so the next frame is the first to see it up.
  auto press_once = [&](int32_t key) {
    input_.PressKey(key);
    Frame();
    input_.ReleaseKey(key);
  };
  press_once(kKeyDecide);  // the turn
  EXPECT_EQ(GetMessageWinPage(), 1);
  EXPECT_EQ(Widget(kMessageWinRightArrow)->GetCurrentClip(0), 2);
  // Next-page presses in the two frames after the turn are lost; the
  // frame's clip keeps looping instead of opening again.
  std::vector<float> alphas;
  // Successive frames use different keys: the same key released and pressed again between two
  // frames would look held to anything that samples once a frame, and would not prove that a new
  // press is ignored.
  for (int32_t key : {kKeyNext, kKeyGoRight}) {
    press_once(key);
    alphas.push_back(TextAlpha());
    EXPECT_EQ(GetMessageWinPage(), 1);
    EXPECT_EQ(Widget(kMessageWinFrameA)->GetCurrentClip(0), 1);
  }
  for (int i = 0; i < 10; ++i) {
    Frame();
    alphas.push_back(TextAlpha());
  }
  // Two values come from the lost presses and ten from the loop, twelve in all. Alpha gains 0.1 a
  // frame starting with the frame after the turn, reaches 1.0 on the tenth and stays there.
  const std::vector<float> expected = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f,
                                       0.7f, 0.8f, 0.9f, 1.0f, 1.0f, 1.0f};
  ASSERT_EQ(alphas.size(), expected.size());
  for (size_t i = 0; i < alphas.size(); ++i) EXPECT_NEAR(alphas[i], expected[i], 1e-5) << "frame " << i + 1;
  EXPECT_EQ(Shown(), "BB");

  // The third frame after a turn reads its press: here, next on the last
  // page.
  press_once(kKeyDecide);
  EXPECT_EQ(GetMessageWinPage(), 2);
  // These are the two frames in which input is lost; the press after them falls in the third and
  // must count. On page 2 of 0 to 2 it closes the window.
  Frames(2);
  press_once(kKeyNext);
  EXPECT_EQ(cues_, (Cues{"WND_OPEN", "WND_PAGE", "WND_PAGE", "WND_CLOSE"}));
  ASSERT_GT(RunUntilClosed(), 0);
  EXPECT_EQ(GetMessageWinPage(), 2);
}

TEST_F(MessageWinTest, TheStickOnlyAddsADirectionToAFrameWithAPressOfItsOwn) {
  const char* pages[] = {"AA", "BB", "CC"};
  SetMessageWinPages(pages, 3);
  ASSERT_GT(OpenAndSettle(kMessageWinPaged), 0);

  input_.PressKey(kKeyStickRight);
  // Thirty frames are far more than a turn needs, and the stick is read back as pushed beyond 0.7,
  // so an unchanged page cannot be blamed on a stick that never registered.
  Frames(30);
  Float4 stick{};
  GetMenuStick(&stick, 0);
  ASSERT_GT(stick.x, 0.7f) << "the stick is pushed";
  EXPECT_EQ(GetMessageWinPage(), 0) << "held alone, it turns nothing";
  // This button means nothing by itself, but it is a new press, and the held stick lends that
  // frame its direction: page 0 becomes 1.
  Tap({kKeyNothing});
  Frames(3);
  EXPECT_EQ(GetMessageWinPage(), 1);
  input_.ReleaseKey(kKeyStickRight);
  input_.PressKey(kKeyStickLeft);
  // Swinging the stick from right to left is not a press either, so the page waits at 1 until the
  // next button.
  Frames(5);
  EXPECT_EQ(GetMessageWinPage(), 1);
  Tap({kKeyNothing});
  Frames(3);
  EXPECT_EQ(GetMessageWinPage(), 0);
  input_.ReleaseKey(kKeyStickLeft);
  Frames(2);

  // With the stick lock on, the input layer turns the stick into direction
  // presses of its own and the window leaves the stick alone.
  SetMenuStickLock(true);
  input_.PressKey(kKeyStickRight);
  Frames(5);
  EXPECT_EQ(GetMessageWinPage(), 1) << "the push itself is a press";
  // The stick is still pushed right while the button goes down. If the window read the stick here
  // as well, the one push would count twice and the page would move on from 1 to 2.
  Tap({kKeyNothing});
  Frames(3);
  EXPECT_EQ(GetMessageWinPage(), 1);
  input_.ReleaseKey(kKeyStickRight);
  SetMenuStickLock(false);
  Tap({kKeyCancel});
  ASSERT_GT(RunUntilClosed(), 0);
  // The three page cues are 0 to 1 and back to 0 with the lock off, then 0 to 1 with it on; the
  // useless button has no cue of its own.
  EXPECT_EQ(cues_, (Cues{"WND_OPEN", "WND_PAGE", "WND_PAGE", "WND_PAGE", "WND_CLOSE"}));
}

TEST_F(MessageWinTest, ClicksOnThePageRectanglesTurnPagesOfTheSecondVariant) {
  const char* pages[] = {"AA", "BB"};
  SetMessageWinPages(pages, 2);
  ASSERT_GT(OpenAndSettle(kMessageWinPagedB), 0);
  // The button goes down over the rectangle; the click is its release.
  auto click_on = [&](const char* rect, bool close_request) {
    // The pointer moves in a frame of its own, so that both the press and the release find it
    // resting on the rectangle.
    MoveCursorOnto(rect);
    Frame();
    input_.SetMouseButton(0, true);
    Frame();
    // Asked for between press and release, the request is pending in the very frame that reads the
    // click, which sets the two against each other.
    if (close_request) CloseWaitMessage();
    input_.SetMouseButton(0, false);
    Frame();
    Frames(3);
  };
  click_on("page_r", false);
  EXPECT_EQ(GetMessageWinPage(), 1);
  click_on("page_l", false);
  EXPECT_EQ(GetMessageWinPage(), 0);
  // Elsewhere: the left button is masked, so no decide either.
  click_on("list_bar", false);
  EXPECT_EQ(GetMessageWinPage(), 0);
  EXPECT_FALSE(IsMessageWinClosed());
  EXPECT_EQ(cues_, (Cues{"WND_OPEN", "WND_PAGE", "WND_PAGE"}));
  // With a close request in the same frame the click does not count: the
  // window closes instead of turning.
  click_on("page_r", true);
  EXPECT_EQ(GetMessageWinPage(), 0);
  EXPECT_EQ(cues_, (Cues{"WND_OPEN", "WND_PAGE", "WND_PAGE", "WND_CLOSE"}));
  ASSERT_GT(RunUntilClosed(), 0);
}

// ------------------------------------------------------------------ yes/no

TEST_F(MessageWinTest, QuestionsAnswerAsTheirInputsSayAndTheDefaultIsYesAgainAfterwards) {
  // The table fixes which input wins. A direction goes round the two answers, so right twice from
  // yes passes no and returns to yes, answer 1. Cancel beats decide in the same frame, and a
  // direction beats decide: right with decide only moves to no, and the second decide answers 0.
  const struct {
    const char* what;
    bool default_yes;
    // Each inner list goes down together: {{a, b}} is two keys in one tap, {{a}, {b}} two taps in
    // turn.
    std::vector<std::vector<int32_t>> taps;  // {} stands for the close request
    int answer;
    // The closing cue follows the answer and not the key: a no sounds CANCEL even when it was
    // given with decide.
    Cues cues;
  } cases[] = {
      {"decide on the default", true, {{kKeyDecide}}, 1, {"SET", "sys_gamen_seni"}},
      {"decide on a default of no", false, {{kKeyDecide}}, 0, {"SET", "CANCEL"}},
      {"left, then decide", false, {{kKeyGoLeft}, {kKeyDecide}}, 1, {"SET", "CURSOR", "sys_gamen_seni"}},
      {"right twice, then decide",
       true,
       {{kKeyGoRight}, {kKeyGoRight}, {kKeyDecide}},
       1,
       {"SET", "CURSOR", "CURSOR", "sys_gamen_seni"}},
      {"cancel", true, {{kKeyCancel}}, 0, {"SET", "CANCEL"}},
      {"decide and cancel in one frame", true, {{kKeyDecide, kKeyCancel}}, 0, {"SET", "CANCEL"}},
      {"a direction with decide only moves",
       true,
       {{kKeyGoRight, kKeyDecide}, {kKeyDecide}},
       0,
       {"SET", "CURSOR", "CANCEL"}},
      {"the close request", true, {{}}, 0, {"SET", "CANCEL"}},
      {"back and the page keys mean nothing",
       true,
       {{kKeyBack}, {kKeyNext}, {kKeyDecide}},
       1,
       {"SET", "sys_gamen_seni"}},
  };
  GeneralUIBase* c_win = Widget(kMessageWinFrameC);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearCues();
    SetMessageWinText("AB");
    // The default lasts for one question only, so it is set again before each case opens.
    SetMessageWinDefault(c.default_yes);
    ASSERT_GT(OpenAndSettle(kMessageWinYesNo), 0);
    // The cursor starts on the default.
    EXPECT_EQ(c_win->GetCurrentClip(kYes), c.default_yes ? kCurrent : kOther);
    EXPECT_EQ(c_win->GetCurrentClip(kNo), c.default_yes ? kOther : kCurrent);
    for (const auto& keys : c.taps) {
      if (keys.empty()) {
        CloseWaitMessage();
        Frames(2);
      } else if (keys.size() == 1) {
        Tap({keys[0]});
      } else {
        Tap({keys[0], keys[1]});
      }
    }
    // The answer can be read as soon as it is given, while the window is still closing. It is read
    // again after the close because a question keeps it, unlike a notice.
    EXPECT_EQ(GetMessageWinAnswer(), c.answer);
    EXPECT_EQ(c_win->GetCurrentClip(c.answer == 1 ? kYes : kNo) >= kChosen, true) << "the chosen button";
    ASSERT_GT(RunUntilClosed(), 0);
    EXPECT_EQ(GetMessageWinAnswer(), c.answer);
    EXPECT_EQ(cues_, c.cues);
    EXPECT_FALSE(c_win->IsVisible(0));

    // The next question starts on yes.
    ASSERT_GT(OpenAndSettle(kMessageWinYesNo), 0);
    EXPECT_EQ(c_win->GetCurrentClip(kYes), kCurrent);
    Tap({kKeyDecide});
    ASSERT_GT(RunUntilClosed(), 0);
    EXPECT_EQ(GetMessageWinAnswer(), 1);
  }
}

TEST_F(MessageWinTest, TheRectangleUnderAMovedPointerIsPointedAtAndAClickInThatFrameWaits) {
  SetMessageWinText("AB");
  // The pointer is parked and given a frame before the question opens, so that this move is
  // already past and does not count as pointing at an answer.
  MoveCursorTo(100, 100);
  Frame();
  ASSERT_GT(OpenAndSettle(kMessageWinYesNo), 0);
  EXPECT_EQ(IsPointerClickMasked(), 1) << "the question takes the left button";

  // Pressed elsewhere, moved onto "no" and released in one frame.
  input_.SetMouseButton(0, true);
  Frame();
  MoveCursorOnto("sel2_no");
  input_.SetMouseButton(0, false);
  Frame();
  // While a question is open its answer follows the button pointed at, so 0 here does not mean
  // that no was chosen. A caller has to wait for the window to be closed before taking the answer
  // as final.
  EXPECT_EQ(GetMessageWinAnswer(), 0);
  EXPECT_EQ(Widget(kMessageWinFrameC)->GetCurrentClip(kNo), kCurrent);
  Frames(10);
  EXPECT_FALSE(IsMessageWinClosed()) << "that click did not answer";
  EXPECT_EQ(cues_, (Cues{"SET", "CURSOR"}));

  // Moving onto the answer already pointed at plays nothing.
  MoveCursorOnto("sel2_yes");
  Frame();
  MoveCursorOnto("sel2_no");
  Frame();
  EXPECT_EQ(cues_, (Cues{"SET", "CURSOR", "CURSOR", "CURSOR"}));
  // The pointer moves but the answer does not change, so the list stays at four: SET and three
  // CURSOR.
  MoveCursorTo(1145, 645);  // still inside "no"
  Frame();
  EXPECT_EQ(cues_.size(), 4u);

  // A click of a still pointer answers.
  input_.SetMouseButton(0, true);
  Frame();
  input_.SetMouseButton(0, false);
  Frame();
  EXPECT_EQ(cues_.back(), "CANCEL");
  ASSERT_GT(RunUntilClosed(), 0);
  EXPECT_EQ(GetMessageWinAnswer(), 0);
  EXPECT_EQ(IsPointerClickMasked(), 0);
}

// ------------------------------------------------------------------ notices

TEST_F(MessageWinTest, ANoticeIsAcknowledgedByDecideCancelALeftClickOrTheRequestAndLeavesNoAnswer) {
  const struct {
    const char* what;
    // Only positive values are taken as keys by the branches below, which leaves 0 and -1 free to
    // mark the two other inputs.
    int32_t key;  // -1 left click, 0 the close request
  } cases[] = {{"decide", kKeyDecide}, {"cancel", kKeyCancel}, {"left click", -1}, {"close request", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearCues();
    SetMessageWinText("ACE");
    ASSERT_GT(OpenAndSettle(kMessageWinNotice), 0);
    Frames(5);
    EXPECT_FALSE(IsMessageWinClosed());
    EXPECT_EQ(GetMessageWinAnswer(), -1);
    if (c.key > 0) {
      Tap({c.key});
    } else if (c.key < 0) {
      input_.SetMouseButton(0, true);
      Frame();
      input_.SetMouseButton(0, false);
      Frames(2);
    } else {
      CloseWaitMessage();
      Frames(2);
    }
    // The 1 exists only while the notice plays its way out; once closed it is back at -1. A caller
    // that polls after the close therefore finds no answer, and must go by the window being
    // closed.
    EXPECT_EQ(GetMessageWinAnswer(), 1) << "acknowledged";
    EXPECT_EQ(Widget(kMessageWinFrameC)->GetCurrentClip(kYes), kChosen);
    ASSERT_GT(RunUntilClosed(), 0);
    EXPECT_EQ(GetMessageWinAnswer(), -1);
    EXPECT_EQ(cues_, (Cues{"SET", "sys_gamen_seni"}));
    // A random character's line 1.
    EXPECT_GE(VoiceCue(), 1);
    // The speaker is random, so only a range can be checked: its 18 values match the 18 voice
    // characters, 0 to 17.
    EXPECT_LE(VoiceCue(), 18);
  }
}

TEST_F(MessageWinTest, EachKindTakesThePointerClickMaskItNeedsAndGivesBackTheOneItFound) {
  const struct {
    int kind;
    // The first value is the mask in force when the window opens, the second the one expected
    // while it is up. The first paged kind and the wait message leave it as found, the second
    // paged kind and the question set it so that they can read clicks on their rectangles, and the
    // notice clears it so that a click anywhere acknowledges.
    uint8_t before, open;
  } cases[] = {
      {kMessageWinPaged, 0, 0}, {kMessageWinPaged, 1, 1},  {kMessageWinPagedB, 0, 1},
      {kMessageWinYesNo, 0, 1}, {kMessageWinNotice, 1, 0}, {kMessageWinWait, 1, 1},
      {kMessageWinWait, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", mask " << int{c.before});
    ClearCues();
    // The mask is set before the opening because the window remembers the value it finds then and
    // restores that one.
    SetPointerClickMasked(c.before);
    SetMessageWinText("A");
    ASSERT_GT(OpenAndSettle(c.kind), 0);
    EXPECT_EQ(IsPointerClickMasked(), c.open);
    if (c.kind == kMessageWinWait) {
      CloseWaitMessage();
    } else {
      Tap({kKeyCancel});
    }
    ASSERT_GT(RunUntilClosed(), 0);
    // Wherever a kind forces a value, the case starts from the opposite one, so the return is a
    // visible change: a notice goes 1, 0, 1.
    EXPECT_EQ(IsPointerClickMasked(), c.before);
  }
}

// ------------------------------------------------------------------ wait and close request

TEST_F(MessageWinTest, AWaitMessageOfThreePagesNeedsThreeCloseRequests) {
  const char* pages[] = {"AA", "BB", "CC"};
  SetMessageWinPages(pages, 3);
  ASSERT_GT(OpenAndSettle(kMessageWinWait), 0);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    // A wait message has no time limit, so thirty idle frames must leave the page standing.
    Frames(30);
    EXPECT_FALSE(IsMessageWinClosed());
    EXPECT_EQ(Shown(), pages[p]);
    Tap({kKeyDecide});
    Tap({kKeyCancel});
    EXPECT_EQ(Shown(), pages[p]) << "the keys do not end it";
    CloseWaitMessage();
    Frame();
    // One request spends itself on one page and plays one cue in the frame that takes it, so after
    // page p there are p + 1 cues.
    EXPECT_EQ(cues_.size(), static_cast<size_t>(p + 1));
    // The loop ends when the next page's text appears or, after the last page, when the window
    // closes. The frame limit keeps a window that does neither from hanging the test.
    for (int n = 0; n < kFrameLimit && Shown() == pages[p] && !IsMessageWinClosed(); ++n) Frame();
  }
  EXPECT_TRUE(IsMessageWinClosed());
  EXPECT_EQ(cues_, (Cues{"WND_CLOSE", "WND_CLOSE", "WND_CLOSE"}));
}

TEST_F(MessageWinTest, ACloseRequestMadeWhileClosedEndsTheNextWindowOnceItTakesInput) {
  const struct {
    int kind;
    int answer;
    Cues cues;
  } cases[] = {
      {kMessageWinPaged, -1, {"WND_OPEN", "WND_CLOSE"}},
      {kMessageWinPagedB, -1, {"WND_OPEN", "WND_CLOSE"}},
      {kMessageWinYesNo, 0, {"SET", "CANCEL"}},
      {kMessageWinNotice, -1, {"SET", "sys_gamen_seni"}},
      {kMessageWinWait, -1, {"WND_CLOSE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ClearCues();
    // With nothing open the request is not dropped: it survives the idle frames and waits for the
    // next window.
    CloseWaitMessage();
    Frames(5);
    SetMessageWinText("A");
    OpenMessageWin(c.kind);
    // Not before the opening clip has run.
    Frames(3);
    EXPECT_FALSE(IsMessageWinClosed());
    EXPECT_EQ(cues_.size(), c.kind == kMessageWinWait ? 0u : 1u);
    // No key is pressed on the way, so the kept request alone has to end the window, with the same
    // answer and cues as one made while it is open.
    ASSERT_GT(RunUntilClosed(), 0);
    EXPECT_EQ(GetMessageWinAnswer(), c.answer);
    EXPECT_EQ(cues_, c.cues);
    // Spent: the next window stays.
    ASSERT_GT(OpenAndSettle(c.kind), 0);
    Frames(20);
    EXPECT_FALSE(IsMessageWinClosed());
    CloseWaitMessage();
    ASSERT_GT(RunUntilClosed(), 0);
  }
}

// ------------------------------------------------------------------ frame and text

TEST_F(MessageWinTest, TheFrameGrowsTwelveUnitsUpAndDownPerLineBeyondItsBase) {
  // Each paged kind's first case is at the base size, where the text
  // anchor's place is taken.
  const struct {
    int kind;
    const char* text;
    // Every line beyond the base adds 12. The base is one line for a wait message and two for the
    // other kinds: three lines give (3 - 1) x 12 = 24 in a wait message, but (3 - 2) x 12 = 12 in
    // a question.
    float grow;
  } cases[] = {
      {kMessageWinYesNo, "A", 0},
      {kMessageWinYesNo, "A\nB", 0},
      {kMessageWinYesNo, "A\nB\nC", 12},
      {kMessageWinYesNo, "A\\nB\\nC", 12},
      {kMessageWinNotice, "A\nB\nC\nD", 24},
      {kMessageWinWait, "A", 0},
      {kMessageWinWait, "A\nB", 12},
      {kMessageWinWait, "A\nB\nC", 24},
      {kMessageWinPaged, "A\nB", 0},
      {kMessageWinPaged, "A\nB\nC", 12},
      {kMessageWinPagedB, "A", 0},
      {kMessageWinPagedB, "A\nB\nC\nD", 24},
  };
  // The kind itself is the index, so the two paged kinds have to be numbered 0 and 1.
  float anchor_base[2] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.text);
    ClearCues();
    // A backslash followed by an n in the text breaks the line just as a real newline does, which
    // is why the question written that way has three lines and grows by 12.
    SetMessageWinText(c.text);
    ASSERT_GT(OpenAndSettle(c.kind), 0);
    Frame();
    GeneralUIBase* w = WindowOf(c.kind);
    // The skinning matrices: the bones' moves from their rest places.
    EXPECT_NEAR(w->GetBoneFinalPosition(0, "j_up").y, c.grow, 1e-3);
    // Both edges move by the same amount in opposite directions, so each extra line makes the
    // frame 24 units taller and keeps its centre in place.
    EXPECT_NEAR(w->GetBoneFinalPosition(0, "j_down").y, -c.grow, 1e-3);
    if (c.kind <= kMessageWinPagedB) {
      // In the paged windows the text's anchor rides up with the top edge, so the first line keeps
      // its distance from that edge. Window C's anchor is not checked here.
      EXPECT_NEAR(w->GetBoneFinalPosition(0, "j_main").y, c.grow, 1e-3);
      const float anchor = w->GetBoneFinalPosition(0, "font_00").y;
      // A grown case ahead of its kind's base case would be compared with the initial 0, so the
      // order of the table matters.
      if (c.grow == 0) anchor_base[c.kind] = anchor;
      EXPECT_NEAR(anchor, anchor_base[c.kind] + c.grow, 1e-3);
    }
    CloseWaitMessage();
    ASSERT_GT(RunUntilClosed(), 0);
  }
}

TEST_F(MessageWinTest, TextLiesOnItsAnchorBoneAtTheBonesScale) {
  const struct {
    int kind;
    // Two glyphs are 64 pixels wide, so centred text starts 32 pixels, one glyph, left of its
    // anchor. Vertical centring of a single line lifts its top by half a glyph, 16 pixels.
    float left, top;  // of a one-line text of two glyphs
  } cases[] = {
      {kMessageWinPaged, kFont00X, kFont00Y - kGlyph / 2},  // left, vertically centred
      {kMessageWinPagedB, kFont00X, kFont00Y},              // left, top
      {kMessageWinYesNo, kFont01X - kGlyph, kFont01Y - kGlyph / 2},
      {kMessageWinNotice, kFont01X - kGlyph, kFont01Y - kGlyph / 2},
      {kMessageWinWait, kFont01X - kGlyph, kFont01Y - kGlyph / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ClearCues();
    SetMessageWinText("AB");
    ASSERT_GT(OpenAndSettle(c.kind), 0);
    ASSERT_EQ(Shown(), "AB");
    const Extent e = TextExtent();
    EXPECT_NEAR(e.left, c.left, 1.0);
    EXPECT_NEAR(e.top, c.top, 1.0);
    // The width counts both glyphs at 32 pixels and the height one, which shows that the bone's
    // scale reached the text on both axes.
    EXPECT_NEAR(e.Width(), 2 * kGlyph, 1.0);
    EXPECT_NEAR(e.bottom - e.top, kGlyph, 1e-3);
    CloseWaitMessage();
    ASSERT_GT(RunUntilClosed(), 0);
  }
}

TEST_F(MessageWinTest, WindowCSqueezesALineWiderThan520AndMeasuresOnlyTheFirstEightLines) {
  std::string nine = "A";
  // One line and seven more make eight single glyphs. The long line appended after them is the
  // ninth, just past those that are measured.
  for (int i = 0; i < 7; ++i) nine += "\nA";
  nine += "\n" + Repeat('A', 20);
  std::string seventy = "A";
  for (int i = 0; i < 69; ++i) seventy += "\nB";
  const struct {
    const char* what;
    std::string text;
    // The limit is 520 pixels. Sixteen glyphs take 512 and stay as they are; twenty take 640 and
    // are scaled by 520 / 640 = 0.8125; forty take 1280 and are scaled by 0.40625. The unmeasured
    // ninth line is drawn at its full 640.
    float width;  // of the widest line as drawn
  } cases[] = {
      {"sixteen glyphs fit", Repeat('A', 16), 16 * kGlyph},
      {"twenty are squeezed", Repeat('A', 20), 520},
      {"a squeezed second line", "AB\n" + Repeat('C', 40), 520},
      {"a wide ninth line is not measured", nine, 20 * kGlyph},
      {"more lines than the text layer holds", seventy, kGlyph},
  };
  for (int kind : {kMessageWinYesNo, kMessageWinNotice, kMessageWinWait}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << c.what);
      ClearCues();
      SetMessageWinText(c.text.c_str());
      ASSERT_GT(OpenAndSettle(kind), 0);
      ASSERT_FALSE(CaughtGlyphs().empty());
      const Extent e = TextExtent();
      EXPECT_NEAR(e.Width(), c.width, 2.0);
      // The squeeze works around the anchor, so the middle of the text stays on it and both ends
      // move in equally.
      EXPECT_NEAR((e.left + e.right) / 2, kFont01X, 1.0) << "centred";
      for (const DrawnGlyph& g : CaughtGlyphs()) EXPECT_NEAR(g.bottom - g.top, kGlyph, 1e-3) << "x alone";
      CloseWaitMessage();
      ASSERT_GT(RunUntilClosed(), 0);
    }
  }
}

TEST_F(MessageWinTest, TheWidestLineIsMeasuredOverTheFirstNLinesOnly) {
  // The measuring function is called here without a window, so the font it measures with has to be
  // selected by hand.
  SelectFont(0);
  const float a = 32 * 0.4f;  // one glyph at scale 1
  std::string nine = "A";
  for (int i = 0; i < 7; ++i) nine += "\nAA";
  nine += "\\n";  // (apart: GCC 12's optimiser warns wrongly about a literal + a temporary string)
  nine += Repeat('A', 9);
  std::string many = Repeat('A', 3);
  for (int i = 1; i < 70; ++i) {
    many += '\n';
    many += Repeat('A', i < 64 ? 2 : 12);
  }
  const struct {
    const char* what;
    // The table borrows the characters of the strings built above, so those must not be changed
    // once it exists.
    const char* text;
    int n;
    // The width grows in proportion: four glyphs of 12.8 make 51.2 at scale 1 and 128 at 2.5.
    float scale;
    float widest;
  } cases[] = {
      {"null text", nullptr, 8, 1, 0},
      {"no lines counted", "AAAA", 0, 1, 0},
      {"a negative count", "AAAA", -3, 1, 0},
      {"one line", "AAAA", 8, 1, 4 * a},
      {"at a scale", "AAAA", 8, 2.5f, 4 * a * 2.5f},
      {"nine lines, eight counted", nine.c_str(), 8, 1, 2 * a},
      {"nine lines, nine counted", nine.c_str(), 9, 1, 9 * a},
      {"lines past the text layer's", many.c_str(), 1000, 1, 3 * a},
      {"an empty text", "", 8, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(MeasureWidestLine(c.text, c.n, c.scale), c.widest, 1e-3) << c.what;
  }
}

// ------------------------------------------------------------------ textures

TEST_F(MessageWinTest, AQuestionSwapsTheNoButtonsLabelUntilItFinishes) {
  GeneralUIBase* c_win = Widget(kMessageWinFrameC);
  CTexture* no_set = c_win->GetModel(kNo)->GetTextureSet();
  CTexture* yes_set = c_win->GetModel(kYes)->GetTextureSet();
  ASSERT_NE(no_set, nullptr);
  ASSERT_NE(yes_set, nullptr);
  // The records are noted before anything opens and compared by address later, so a swap is
  // recognised without looking at the pictures.
  const TextureRecord* no2 = no_set->GetTexture(2);
  const TextureRecord* no3 = no_set->GetTexture(3);
  const TextureRecord* yes2 = yes_set->GetTexture(2);
  // With the same record in both slots the test could not tell a swap from none.
  ASSERT_NE(no2, no3);

  // A notice exchanges the no button's records too, although it keeps that button hidden, so it
  // has to put them back as a question does.
  for (int kind : {kMessageWinYesNo, kMessageWinNotice}) {
    SCOPED_TRACE(kind);
    ClearCues();
    SetMessageWinText("A");
    ASSERT_GT(OpenAndSettle(kind), 0);
    EXPECT_EQ(no_set->GetTexture(2), no3);
    EXPECT_EQ(no_set->GetTexture(3), no2);
    // The notice's own label is worn only while it draws.
    EXPECT_EQ(yes_set->GetTexture(2), yes2);
    Tap({kKeyDecide});
    ASSERT_GT(RunUntilClosed(), 0);
    // The texture set outlives the window. A swap left in place would be reversed by the next
    // opening, and the labels would be wrong in every second window.
    EXPECT_EQ(no_set->GetTexture(2), no2);
    EXPECT_EQ(no_set->GetTexture(3), no3);
  }
  // A wait message leaves the buttons alone.
  SetMessageWinText("A");
  ASSERT_GT(OpenAndSettle(kMessageWinWait), 0);
  EXPECT_EQ(no_set->GetTexture(2), no2);
  CloseWaitMessage();
  ASSERT_GT(RunUntilClosed(), 0);
}

// ------------------------------------------------------------------ voices

TEST_F(MessageWinTest, AnswersAreVoicedByTheLeadWhenAskedAndTheRequestLastsOneQuestion) {
  // Member 0 is character 7 in its second form: voice character 17.
  SetPartySize(1);
  SetPartyMember(0, 7, true);
  const struct {
    const char* what;
    bool lead;
    int32_t key;
    // The lead has one fixed line, so both ends of the range are equal; a random speaker only
    // allows a range.
    int first_cue, last_cue;
  } cases[] = {
      {"lead, yes", true, kKeyDecide, qv::test::LineCue(17, 4), qv::test::LineCue(17, 4)},
      {"lead, no", true, kKeyCancel, qv::test::LineCue(17, 1), qv::test::LineCue(17, 1)},
      // A random character 0..17: its line 1 or 2.
      {"anyone, yes", false, kKeyDecide, 1, 18},
      {"anyone, no", false, kKeyCancel, 2, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearCues();
    SetMessageWinText("A");
    // Asked for anew in each lead case, since closing the question uses the request up.
    if (c.lead) SetMessageWinLeadVoice();
    ASSERT_GT(OpenAndSettle(kMessageWinYesNo), 0);
    Tap({c.key});
    EXPECT_GE(VoiceCue(), c.first_cue);
    EXPECT_LE(VoiceCue(), c.last_cue);
    ASSERT_GT(RunUntilClosed(), 0);
  }
  // The request ends with its question; so it does with a notice.
  SetMessageWinLeadVoice();
  ASSERT_GT(OpenAndSettle(kMessageWinNotice), 0);
  Tap({kKeyDecide});
  ASSERT_GT(RunUntilClosed(), 0);
  // A request left over would have the lead speak in the first of these questions. Ten rounds
  // repeat the check over as many random speakers.
  for (int i = 0; i < 10; ++i) {
    ClearCues();
    ASSERT_GT(OpenAndSettle(kMessageWinYesNo), 0);
    Tap({kKeyDecide});
    EXPECT_NE(VoiceCue(), qv::test::LineCue(17, 4));
    ASSERT_GT(RunUntilClosed(), 0);
  }
}

// ------------------------------------------------------------------ bad input

TEST_F(MessageWinTest, KindsOutsideTheTablesOpenNothing) {
  SetMessageWinText("A");
  // A real question is answered first, so there is an answer of 1 for the bad kinds to leave
  // alone.
  ASSERT_GT(OpenAndSettle(kMessageWinYesNo), 0);
  Tap({kKeyDecide});
  ASSERT_GT(RunUntilClosed(), 0);
  ASSERT_EQ(GetMessageWinAnswer(), 1);
  ClearCues();
  // The mask is set to the value that a notice would clear, so a bad kind taken for one would show
  // up here.
  SetPointerClickMasked(1);
  // The five kinds are 0 to 4, so -1 and 5 are the nearest wrong values; the extremes catch an
  // index that is used or calculated with before it is checked.
  for (int kind : {-1, 5, 24, 25, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(kind);
    OpenMessageWin(kind);
    // Checked at once and again after some frames, because an opening takes effect later: a bad
    // kind must be neither queued nor picked up afterwards.
    EXPECT_TRUE(IsMessageWinClosed());
    Frames(5);
    EXPECT_TRUE(IsMessageWinClosed());
    EXPECT_EQ(GetMessageWinAnswer(), 1) << "the last answer stands";
    EXPECT_TRUE(CaughtGlyphs().empty());
    EXPECT_EQ(IsPointerClickMasked(), 1);
  }
  EXPECT_TRUE(cues_.empty());
  // The window still opens.
  ASSERT_GT(OpenAndSettle(kMessageWinNotice), 0);
  // The text set at the start is still there: refused openings do not use it up, and neither does
  // a window that has closed.
  EXPECT_EQ(Shown(), "A");
}

TEST_F(MessageWinTest, MissingTextsAndPageArraysShowOneEmptyPage) {
  const char* with_gap[] = {"AA", nullptr, "CC"};
  const struct {
    const char* what;
    const char* const* pages;  // null with text: SetMessageWinText(nullptr)
    int count;
    bool text;
  } cases[] = {
      {"null text", nullptr, 0, true},
      {"null page array", nullptr, 3, false},
      {"no pages", with_gap, 0, false},
      {"a negative page count", with_gap, -2, false},
  };
  for (int kind = 0; kind < kMessageWinKinds; ++kind) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << c.what);
      ClearCues();
      if (c.text) {
        SetMessageWinText(nullptr);
      } else {
        SetMessageWinPages(c.pages, c.count);
      }
      ASSERT_GT(OpenAndSettle(kind), 0);
      // The window itself does open; only the glyphs are missing. Bad input gives a caller an
      // empty window to close, not one that never appears.
      EXPECT_TRUE(CaughtGlyphs().empty());
      EXPECT_FALSE(Widget(kMessageWinRightArrow)->IsVisible(0));
      EXPECT_NEAR(WindowOf(kind)->GetBoneFinalPosition(0, "j_up").y, 0.0f, 1e-3) << "one line";
      // One input ends it: one page.
      if (kind == kMessageWinWait) {
        CloseWaitMessage();
      } else {
        Tap({kKeyDecide});
      }
      ASSERT_GT(RunUntilClosed(), 0);
      // A wait message steps its page on even when the request ends the last one, so it closes at
      // 1, one past its only page; the other kinds close where they stand, on page 0.
      EXPECT_EQ(GetMessageWinPage(), kind == kMessageWinWait ? 1 : 0);
    }
  }

  // A null page among others is an empty page of its own.
  SetMessageWinPages(with_gap, 3);
  ASSERT_GT(OpenAndSettle(kMessageWinPaged), 0);
  EXPECT_EQ(Shown(), "AA");
  Tap({kKeyDecide});
  Frames(3);
  EXPECT_EQ(GetMessageWinPage(), 1);
  EXPECT_TRUE(CaughtGlyphs().empty());
  Tap({kKeyDecide});
  Frames(3);
  EXPECT_EQ(Shown(), "CC");
  Tap({kKeyDecide});
  ASSERT_GT(RunUntilClosed(), 0);
}

TEST_F(MessageWinTest, FewerPagesGivenToAnOpenWindowPullItsPageBack) {
  const char* pages[] = {"AA", "BB", "CC"};
  SetMessageWinPages(pages, 3);
  ASSERT_GT(OpenAndSettle(kMessageWinPaged), 0);
  Tap({kKeyDecide});
  Frames(3);
  Tap({kKeyDecide});
  Frames(3);
  ASSERT_EQ(GetMessageWinPage(), 2);
  // A single text counts as one page, so index 2 would now lie past the end. The next frame brings
  // it back to 0 and shows the new text without the window being opened again.
  SetMessageWinText("DE");
  Frame();
  EXPECT_EQ(GetMessageWinPage(), 0);
  EXPECT_EQ(Shown(), "DE");
  // Page 0 is now also the last, so a single decide closes the window.
  Tap({kKeyDecide});
  ASSERT_GT(RunUntilClosed(), 0);
}

// ------------------------------------------------------------------ release

TEST_F(MessageWinTest, ReleasingClosesAnOpenWindowAndDropsWhatWasAskedFor) {
  SetMessageWinText("AB");
  SetMessageWinDefault(false);
  SetMessageWinLeadVoice();
  ASSERT_GT(OpenAndSettle(kMessageWinYesNo), 0);
  // By now a default of no, a lead voice, a close request and a second opening have all been asked
  // for. The release comes before another frame can use up the last two.
  CloseWaitMessage();
  OpenMessageWin(kMessageWinNotice);
  ReleaseMessageWin();
  EXPECT_TRUE(IsMessageWinClosed());
  // An open question that stands on no reads as 0, so the release has to clear the answer as well
  // as close the window.
  EXPECT_EQ(GetMessageWinAnswer(), -1);
  Frames(3);
  EXPECT_TRUE(IsMessageWinClosed()) << "the queued opening went too";
  EXPECT_TRUE(CaughtGlyphs().empty());

  // After a release the widgets have to be bound to the package again before a window can be
  // opened.
  BindMessageWin(package_);
  SetMessageWinText("AB");
  ASSERT_GT(OpenAndSettle(kMessageWinYesNo), 0);
  EXPECT_EQ(Widget(kMessageWinFrameC)->GetCurrentClip(kYes), kCurrent) << "default back to yes";
  // A request that had survived would end the question as soon as the opening clip is over, so ten
  // idle frames are enough to reveal it.
  Frames(10);
  EXPECT_FALSE(IsMessageWinClosed()) << "no close request left";
}

// ------------------------------------------------------------------ heard

namespace {

// Adds hearing to the window tests: the mix goes to a file in a folder of the test's own, and its
// loudness is measured while window and sound engine are stepped together. This checks that a cue
// is audible, where the cue list only checks that it was asked for.
class MessageWinSoundTest : public MessageWinTest {
 protected:
  // The body runs once the folder exists and before SetUp, so the path is in place when the
  // fixture sets itself up.
  MessageWinSoundTest() { mix_file_ = folder_ / "mix.raw"; }

  // The system task's frame, with the sound engine's update after the
  // window's step.
  double Level() {
    // Listening makes time pass: the window is stepped too, so an opening asked for just before
    // takes effect during the call. The engine is updated after the window, so cues started in a
    // step are handled in the same round. Only the left channel is returned.
    return qv::test::ListenSettled(mix_file_,
                                   [this] {
                                     Frame();
                                     SoundEngineUpdate();
                                   })
        .left;
  }

  // Belongs to the test object, so the folder is still there while TearDown runs.
  qv::test::TempFolder folder_;
};

}  // namespace

TEST_F(MessageWinSoundTest, OpeningANoticeSoundsTheSystemBankAndAWaitMessageIsSilent) {
  ASSERT_LT(Level(), 1e-3) << "silent before";
  SetMessageWinText("A");
  OpenMessageWin(kMessageWinWait);
  EXPECT_LT(Level(), 1e-3);
  CloseWaitMessage();
  ASSERT_GT(RunUntilClosed(), 0);
  // Closing the wait message plays WND_CLOSE. That cue is stopped and the engine updated, so that
  // the level measured before the notice starts from silence again.
  StopAllCues();
  SoundEngineUpdate();
  ASSERT_LT(Level(), 1e-3);

  OpenMessageWin(kMessageWinNotice);
  EXPECT_GT(Level(), 0.1) << "the system bank's tone";
  // WND_CLOSE comes from the wait message's end and SET from the notice's opening; the wait
  // message's own opening has left nothing in the list.
  EXPECT_EQ(cues_, (Cues{"WND_CLOSE", "SET"}));
}
