// The mouse: button states, clicks on release, drags, the wheel, and the
// rules that keep it deaf for a while.
#include <vector>

#include "input/input_fixture.h"
#include "platform/window/window.h"

using qv::platform::MouseRead;

namespace {

constexpr int kLeft = 0, kRight = 1, kMiddle = 2;

class MouseTest : public InputTest {
 protected:
  // Runs n frames with the button down (true) or up; answers the state the
  // getter reported after each.
  std::vector<int32_t> Run(int button, bool down, int n, int32_t (*getter)()) {
    std::vector<int32_t> seen;
    for (int i = 0; i < n; ++i) {
      source_.SetMouseButton(button, down);
      Frame();
      seen.push_back(getter());
    }
    return seen;
  }
  // Holds the left button five frames, so it shows state 2 and may drag.
  void HoldLeftFiveFrames() {
    ASSERT_EQ(Run(kLeft, true, 5, &GetMouseLeftState), (std::vector<int32_t>{1, 1, 1, 1, 2}));
  }
};

struct ButtonCase {
  int button;
  int32_t (*state)();
  PadButtons click_bit;  // the button a click of it gives
};

}  // namespace

TEST_F(MouseTest, PressShowsOneForFourFramesThenTwoAndReleaseClicksForOneFrame) {
  const ButtonCase cases[] = {
      {kLeft, &GetMouseLeftState, kButtonDecide},
      {kRight, &GetMouseRightState, kButtonCancel},
      {kMiddle, &GetMouseMiddleState, 0},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.button);
    // A short click: released in the fourth frame.
    EXPECT_EQ(Run(c.button, true, 3, c.state), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(GetPadPressed(), 0u);
    EXPECT_EQ(Run(c.button, false, 1, c.state), (std::vector<int32_t>{3}));
    EXPECT_EQ(GetPadPressed(), c.click_bit);
    EXPECT_EQ(Run(c.button, false, 1, c.state), (std::vector<int32_t>{0}));
    EXPECT_EQ(GetPadPressed(), 0u);
    // A long hold without motion still clicks on release.
    EXPECT_EQ(Run(c.button, true, 6, c.state), (std::vector<int32_t>{1, 1, 1, 1, 2, 2}));
    EXPECT_EQ(Run(c.button, false, 2, c.state), (std::vector<int32_t>{3, 0}));
  }
}

TEST_F(MouseTest, PressAgainRightAfterReleaseStaysReleasedUntilHeld) {
  Run(kLeft, true, 2, &GetMouseLeftState);
  Run(kLeft, false, 1, &GetMouseLeftState);
  EXPECT_EQ(Run(kLeft, true, 6, &GetMouseLeftState), (std::vector<int32_t>{3, 3, 3, 3, 2, 2}));
}

TEST_F(MouseTest, ButtonRecordKeepsMotionCursorAndPressPosition) {
  OnMouseMove(100, 50);
  source_.MoveMouse(3, -2);
  source_.SetMouseButton(kLeft, true);
  Frame();
  MouseButtonRecord r;
  ASSERT_TRUE(GetMouseButtonPair(&r, kLeft));
  EXPECT_EQ(r.dx, 3);
  EXPECT_EQ(r.dy, -2);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 50);
  EXPECT_EQ(r.press_x, 100);
  EXPECT_EQ(r.press_y, 50);
  int32_t sx = 0, sy = 0;
  GetMouseSnapshot(&sx, &sy);
  EXPECT_EQ(sx, 100);
  EXPECT_EQ(sy, 50);

  // The press position stays through the hold and the release frame...
  OnMouseMove(120, 60);
  Frame();
  source_.SetMouseButton(kLeft, false);
  Frame();
  ASSERT_TRUE(GetMouseButtonPair(&r, kLeft));
  EXPECT_EQ(r.x, 120);
  EXPECT_EQ(r.press_x, 100);
  // ...and is gone once the button has been up a whole frame, when the pair
  // has nothing to report but the record is still there.
  Frame();
  EXPECT_FALSE(GetMouseButtonPair(&r, kLeft));
  ASSERT_TRUE(GetMouseButtonRecord(&r, kLeft));
  EXPECT_EQ(r.press_x, 0);
  EXPECT_EQ(r.press_y, 0);
  EXPECT_FALSE(GetMouseButtonRecord(&r, 2));
}

TEST_F(MouseTest, DragOfHeldButtonEndsWithoutClick) {
  HoldLeftFiveFrames();
  source_.MoveMouse(10, 0);
  source_.SetMouseButton(kLeft, true);
  Frame();
  EXPECT_EQ(GetMouseLeftEvent(), kDragRight);
  EXPECT_EQ(GetMouseLeftDragAmount(3), 10);
  EXPECT_EQ(GetMouseLeftDragAmount(0), 0);
  // A still frame reports no motion, but the drag goes on.
  Frame();
  EXPECT_EQ(GetMouseLeftEvent(), kDragNone);
  EXPECT_EQ(GetMouseLeftDragAmount(3), 0);

  source_.SetMouseButton(kLeft, false);
  Frame();
  EXPECT_EQ(GetMouseLeftEvent(), kDragEnded);
  EXPECT_EQ(GetMouseLeftState(), 0);  // no click
  EXPECT_EQ(GetPadPressed() & kButtonDecide, 0u);
  MouseButtonRecord r;
  EXPECT_TRUE(GetMouseButtonPair(&r, kLeft));  // the drag's end is news
  Frame();
  EXPECT_EQ(GetMouseLeftEvent(), kDragNone);
}

TEST_F(MouseTest, RightButtonDragAlsoSwallowsItsClick) {
  Run(kRight, true, 5, &GetMouseRightState);
  source_.MoveMouse(0, -8);
  Run(kRight, true, 1, &GetMouseRightState);
  EXPECT_EQ(Run(kRight, false, 1, &GetMouseRightState), (std::vector<int32_t>{0}));
  EXPECT_EQ(GetPadPressed() & kButtonCancel, 0u);
  EXPECT_EQ(GetMouseLeftEvent(), kDragNone);  // the left drag code is the left button's
}

TEST_F(MouseTest, DragNeedsSixCountsInOneFrame) {
  struct Case {
    int32_t dx, dy;
    int32_t code;
  };
  const Case cases[] = {
      {5, 0, kDragNone},     {-5, 5, kDragNone},     {0, -5, kDragNone},     {6, 0, kDragRight},
      {-6, 0, kDragLeft},    {0, -6, kDragUp},       {0, 6, kDragDown},      {-6, -6, kDragUpLeft},
      {6, -7, kDragUpRight}, {-9, 6, kDragDownLeft}, {7, 8, kDragDownRight}, {5, -6, kDragUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    HoldLeftFiveFrames();
    source_.MoveMouse(c.dx, c.dy);
    Run(kLeft, true, 1, &GetMouseLeftState);
    EXPECT_EQ(GetMouseLeftEvent(), c.code);
    // A motion that was no drag leaves the release a click.
    Run(kLeft, false, 1, &GetMouseLeftState);
    EXPECT_EQ(GetPadPressed() & kButtonDecide, c.code == kDragNone ? kButtonDecide : 0u);
    Run(kLeft, false, 1, &GetMouseLeftState);
  }
}

TEST_F(MouseTest, MotionBeforeTheFifthFrameNeverDrags) {
  for (int i = 0; i < 4; ++i) {
    source_.MoveMouse(20, -20);
    Run(kLeft, true, 1, &GetMouseLeftState);
    EXPECT_EQ(GetMouseLeftEvent(), kDragNone);
    EXPECT_EQ(GetMouseLeftDragAmount(0), 0);
  }
  EXPECT_EQ(Run(kLeft, false, 1, &GetMouseLeftState), (std::vector<int32_t>{3}));
  EXPECT_EQ(GetPadPressed(), kButtonDecide);
}

TEST_F(MouseTest, WheelCodeLastsOneFrameAndActsAsUpAndDown) {
  source_.TurnWheel(2);
  Frame();
  EXPECT_EQ(GetMouseWheel(), kWheelAway);
  EXPECT_EQ(GetPadPressed(), kButtonUp);
  Frame();
  EXPECT_EQ(GetMouseWheel(), kWheelNone);
  EXPECT_EQ(GetPadHeld(), 0u);

  source_.TurnWheel(-1);
  Frame();
  EXPECT_EQ(GetMouseWheel(), kWheelToward);
  EXPECT_EQ(GetPadPressed(), kButtonDown);
}

TEST_F(MouseTest, BlockFramesSilenceEveryGetterForThatManyPolls) {
  // Something to report on every getter once the block is over.
  HoldLeftFiveFrames();
  SetMouseBlockFrames(60);
  for (int poll = 1; poll <= 60; ++poll) {
    SCOPED_TRACE(poll);
    MouseButtonRecord r;
    EXPECT_EQ(GetMouseLeftState(), 0);
    EXPECT_FALSE(GetMouseButtonRecord(&r, kLeft));
    EXPECT_FALSE(GetMouseButtonPair(&r, kLeft));
    source_.MoveMouse(10, 10);
    source_.TurnWheel(1);
    source_.SetMouseButton(kRight, poll % 2 == 1);  // right clicks every other poll
    Frame();
    if (poll == 60) break;
    EXPECT_EQ(GetMouseLeftState(), 0);
    EXPECT_EQ(GetMouseRightState(), 0);
    EXPECT_EQ(GetMouseMiddleState(), 0);
    EXPECT_EQ(GetMouseWheel(), 0);
    EXPECT_EQ(GetMouseLeftEvent(), 0);
    EXPECT_EQ(GetMouseLeftDragAmount(1), 0);
    EXPECT_EQ(GetPadHeld() & (kButtonUp | kButtonCancel), 0u);
  }
  // The 60th poll lifts the block; its own frame already counts.
  EXPECT_FALSE(IsMouseBlocked());
  EXPECT_EQ(GetMouseLeftState(), 2);
  EXPECT_EQ(GetMouseLeftEvent(), kDragDownRight);
  EXPECT_EQ(GetMouseLeftDragAmount(1), 10);
  EXPECT_EQ(GetMouseWheel(), kWheelAway);
  EXPECT_EQ(GetPadHeld() & kButtonUp, kButtonUp);
}

TEST_F(MouseTest, ZeroOrNegativeBlockLiftsAtOnce) {
  for (int32_t n : {0, -5}) {
    SetMouseBlockFrames(30);
    EXPECT_TRUE(IsMouseBlocked());
    EXPECT_EQ(SetMouseBlockFrames(n), 0);
    EXPECT_FALSE(IsMouseBlocked());
    EXPECT_EQ(GetMouseBlockFrames(), 0);
  }
}

TEST_F(MouseTest, NonClientPressSilencesOnlyItsButtonForThreeFrames) {
  using namespace qv::platform;
  struct Case {
    uint32_t message;
    int silenced;
  };
  const Case cases[] = {
      {kMsgNcLButtonDown, kLeft},    {kMsgNcLButtonDblClk, kLeft}, {kMsgNcRButtonDown, kRight},
      {kMsgNcRButtonDblClk, kRight}, {kMsgNcMButtonDown, kMiddle}, {kMsgNcMButtonDblClk, kMiddle},
  };
  int32_t (*const state[3])() = {&GetMouseLeftState, &GetMouseRightState, &GetMouseMiddleState};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (int b = 0; b < 3; ++b) source_.SetMouseButton(b, true);
    Frame();
    OnNonClientMouse(c.message);
    // The frame of the message and the two after it are deaf.
    for (int frame = 0; frame < 3; ++frame) {
      for (int b = 0; b < 3; ++b) EXPECT_EQ(state[b]() == 0, b == c.silenced) << "button " << b;
      Frame();
    }
    for (int b = 0; b < 3; ++b) EXPECT_NE(state[b](), 0) << "button " << b;
    for (int b = 0; b < 3; ++b) source_.SetMouseButton(b, false);
    Frame();
    Frame();
  }
}

TEST_F(MouseTest, TitleBarPressSwallowsReleasesOfTheNextTwoPolls) {
  // A non-client release is no press: nothing goes deaf.
  OnNonClientMouse(qv::platform::kMsgNcLButtonUp);
  source_.SetMouseButton(kLeft, true);
  Frame();
  source_.SetMouseButton(kLeft, false);
  Frame();
  EXPECT_EQ(GetPadPressed(), kButtonDecide);

  // A press on the title bar: a release in the second poll after it is
  // still ignored, one in the third is a click (the countdown runs before
  // the buttons become pad buttons).
  for (int release_poll : {1, 2, 3}) {
    SCOPED_TRACE(release_poll);
    source_.SetMouseButton(kLeft, true);
    Frame();
    OnNonClientMouse(qv::platform::kMsgNcLButtonDown);
    for (int poll = 1; poll <= release_poll; ++poll) {
      source_.SetMouseButton(kLeft, poll < release_poll);
      Frame();
    }
    EXPECT_EQ(GetPadPressed(), release_poll == 3 ? kButtonDecide : 0u);
    Frame();
    Frame();
  }
}

TEST_F(MouseTest, LostMouseIsAcquiredAgainAndReset) {
  HoldLeftFiveFrames();
  const int acquires = source_.mouse_acquires;
  source_.mouse_result = MouseRead::kInputLost;
  source_.mouse_acquirable = false;
  Frame();
  EXPECT_EQ(source_.mouse_acquires, acquires + 1);
  EXPECT_EQ(GetMouseLeftState(), 0);

  // Other failures keep the last state: a press stays a press.
  source_.mouse_result = MouseRead::kOk;
  source_.mouse_acquirable = true;
  Run(kLeft, true, 1, &GetMouseLeftState);
  source_.mouse_result = MouseRead::kFailed;
  EXPECT_EQ(Run(kLeft, false, 3, &GetMouseLeftState), (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(MouseTest, ActivationAcquiresAndResetsWhenItCan) {
  HoldLeftFiveFrames();
  const int acquires = source_.mouse_acquires;
  OnWindowActivate(0);  // inactive: nothing
  EXPECT_EQ(source_.mouse_acquires, acquires);
  EXPECT_EQ(GetMouseLeftState(), 2);

  source_.mouse_acquirable = false;
  OnWindowActivate(1);
  EXPECT_EQ(source_.mouse_acquires, acquires + 1);
  EXPECT_EQ(GetMouseLeftState(), 2);

  source_.mouse_acquirable = true;
  OnWindowActivate(2);
  EXPECT_EQ(source_.mouse_acquires, acquires + 2);
  EXPECT_EQ(GetMouseLeftState(), 0);
}

TEST_F(MouseTest, NoMouseDeviceLeavesTheStateCleared) {
  ReleaseDirectInput();
  source_.mouse_present = false;
  InitDirectInput();
  const int acquires = source_.mouse_acquires;
  source_.SetMouseButton(kLeft, true);
  source_.TurnWheel(1);
  Frame();
  EXPECT_EQ(GetMouseLeftState(), 0);
  EXPECT_EQ(GetMouseWheel(), 0);
  OnWindowActivate(1);
  EXPECT_EQ(source_.mouse_acquires, acquires);
}

TEST_F(MouseTest, KeyboardKeyIsReadDirectly) {
  using namespace qv::platform;
  source_.PressKey(kKeyK);
  EXPECT_TRUE(IsKeyboardKeyDown(kKeyK));  // no poll needed
  EXPECT_FALSE(IsKeyboardKeyDown(kKeyL));
  EXPECT_FALSE(IsKeyboardKeyDown(256));
  EXPECT_FALSE(IsKeyboardKeyDown(-1));
  source_.keyboard_readable = false;
  EXPECT_FALSE(IsKeyboardKeyDown(kKeyK));
}
