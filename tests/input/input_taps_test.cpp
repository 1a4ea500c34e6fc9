// Presses shorter than a frame: the SDL input source fed with pushed events
// and read by the real frame poll, as the running program reads it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/input_devices.h"
#include "platform/window/key_codes.h"
#include "platform/window/window.h"
#include "system/frame_time.h"

namespace {

class TapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(qv::platform::InitVideo(true, &error)) << error;
    qv::platform::SetInputSourceForTesting(nullptr);
    GetPacingState().factor = 1.0f;
    InitKeyboardAndPads();
    InitDirectInput();
    SetInputBlocked(0);
    SetStickLock(0);
    SetPointerInputMasked(0);
    // The mouse is read only while the window has the focus.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    ASSERT_EQ(SDL_PushEvent(&focus), 1);
    OnWindowActivate(1);
    for (int i = 0; i < 4; ++i) PollInputOnce();
  }

  void TearDown() override {
    ClearPadStates();
    ReleaseDirectInput();
    qv::platform::QuitVideo();
  }

  static void Key(int32_t code, bool down) {
    qv::platform::PostKeyEvent(qv::platform::ScancodeFromKeyCode(code), down);
  }

  static void LeftButton(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  // What one frame's poll left: the decide bit of the pad masks and the
  // left button's state.
  struct Seen {
    bool pressed, held, released;
    int32_t left;
  };
  static Seen Frame() {
    PollInputOnce();
    return {(GetPadPressed() & kButtonDecide) != 0, (GetPadHeld() & kButtonDecide) != 0,
            (GetPadReleased() & kButtonDecide) != 0, GetMouseLeftState()};
  }
};

}  // namespace

TEST_F(TapTest, PressAndReleaseBetweenTwoFramesCountOnceAcrossTheNextTwo) {
  // K is the decide key of the start-up table; a left click decides when it
  // ends.
  struct Case {
    const char* what;
    void (*tap)();
    Seen frames[3];
  };
  const Case cases[] = {
      {"key K",
       [] {
         Key(qv::platform::kKeyK, true);
         Key(qv::platform::kKeyK, false);
       },
       {{true, true, false, kMouseUp}, {false, false, true, kMouseUp}, {false, false, false, kMouseUp}}},
      {"left button",
       [] {
         LeftButton(true);
         LeftButton(false);
       },
       {{false, false, false, kMousePressed},
        {true, true, false, kMouseReleased},
        {false, false, true, kMouseUp}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.tap();
    for (int f = 0; f < 3; ++f) {
      const Seen s = Frame();
      EXPECT_EQ(s.pressed, c.frames[f].pressed) << "frame " << f;
      EXPECT_EQ(s.held, c.frames[f].held) << "frame " << f;
      EXPECT_EQ(s.released, c.frames[f].released) << "frame " << f;
      EXPECT_EQ(s.left, c.frames[f].left) << "frame " << f;
    }
  }
}

TEST_F(TapTest, ALookAtTheKeyboardLeavesTheTapToTheFrame) {
  // The key-assignment page asks whether a key is down now: a tap already
  // over is not, and the asking must not use it up.
  Key(qv::platform::kKeyK, true);
  Key(qv::platform::kKeyK, false);
  EXPECT_FALSE(IsKeyboardKeyDown(qv::platform::kKeyK));
  EXPECT_TRUE(Frame().pressed);
  EXPECT_TRUE(Frame().released);
  // A held key is down to both.
  Key(qv::platform::kKeyK, true);
  EXPECT_TRUE(IsKeyboardKeyDown(qv::platform::kKeyK));
  EXPECT_TRUE(Frame().pressed);
  EXPECT_TRUE(Frame().held);
  Key(qv::platform::kKeyK, false);
  EXPECT_TRUE(Frame().released);
}
