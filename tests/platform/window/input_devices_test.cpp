// The key-code table and the SDL input source fed with pushed events.
#include "platform/window/input_devices.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/window/key_codes.h"
#include "platform/window/window.h"

using namespace qv::platform;

// A round trip only works if no two listed codes share a scancode. If two did, the reverse lookup
// could give back just one of them and the other would fail the second check.
TEST(KeyCodeTest, EveryListedKeyMapsToAnSdlKeyAndBack) {
  // The codes the key-assignment page lists: 1..83 and these.
  std::vector<int32_t> codes;
  for (int32_t c = 1; c <= 83; ++c) codes.push_back(c);
  for (int32_t c : {86,  87,  88,  100, 101, 102, 112, 115, 121, 123, 125, 126, 141, 144, 153, 156, 157, 160,
                    161, 162, 164, 174, 176, 178, 181, 183, 184, 197, 199, 200, 201, 203, 205, 207, 208, 209,
                    210, 211, 219, 220, 221, 222, 223, 229, 230, 231, 232, 233, 234, 235, 236, 237}) {
    codes.push_back(c);
  }
  for (int32_t code : codes) {
    const int scancode = ScancodeFromKeyCode(code);
    EXPECT_NE(scancode, SDL_SCANCODE_UNKNOWN) << code;
    EXPECT_EQ(KeyCodeFromScancode(scancode), code) << code;
  }
  // Keys of boards SDL does not know have no scancode.
  for (int32_t code : {145, 146, 147, 148, 149, 150, 151, 179, 227}) {
    EXPECT_EQ(ScancodeFromKeyCode(code), SDL_SCANCODE_UNKNOWN) << code;
  }
}

// The round trip above would still pass if two codes had swapped their keys in both directions, so
// this table pins single pairs. It also covers scancodes that share a code, which a round trip
// starting from codes cannot reach.
TEST(KeyCodeTest, KnownCodesAndAliases) {
  struct Case {
    SDL_Scancode scancode;
    int32_t code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},
      {SDL_SCANCODE_F1, 59},
      {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_UP, 200},
      {SDL_SCANCODE_RIGHT, 205},
      {SDL_SCANCODE_DOWN, 208},
      {SDL_SCANCODE_LEFT, 203},
      {SDL_SCANCODE_F11, 87},
      {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_KP_2, 80},
      {SDL_SCANCODE_KP_0, 82},
      {SDL_SCANCODE_KP_PERIOD, 83},
      {SDL_SCANCODE_RETURN, 28},
      {SDL_SCANCODE_BACKSPACE, 14},
      {SDL_SCANCODE_KP_1, 79},
      {SDL_SCANCODE_KP_8, 72},
      {SDL_SCANCODE_KP_5, 76},
      {SDL_SCANCODE_KP_4, 75},
      {SDL_SCANCODE_KP_6, 77},
      {SDL_SCANCODE_KP_ENTER, 156},
      {SDL_SCANCODE_RCTRL, 157},
      {SDL_SCANCODE_KP_DIVIDE, 181},
      {SDL_SCANCODE_RALT, 184},
      {SDL_SCANCODE_LGUI, 219},
      // Two SDL names for one key.
      {SDL_SCANCODE_MUTE, 160},
      {SDL_SCANCODE_AUDIOMUTE, 160},
      {SDL_SCANCODE_SYSREQ, 183},
      {SDL_SCANCODE_PRINTSCREEN, 183},
      {SDL_SCANCODE_NONUSHASH, 43},
      // Keys the game has no code for.
      {SDL_SCANCODE_F16, 0},
      {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyCodeFromScancode(c.scancode), c.code) << c.scancode;
  // Both lookups must accept values outside their range and answer "no key" instead of reading
  // past a table: 0 for codes, SDL_SCANCODE_UNKNOWN for scancodes. SDL_NUM_SCANCODES is one past
  // the last valid scancode.
  EXPECT_EQ(KeyCodeFromScancode(-1), 0);
  EXPECT_EQ(KeyCodeFromScancode(SDL_NUM_SCANCODES), 0);
  EXPECT_EQ(ScancodeFromKeyCode(256), SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(ScancodeFromKeyCode(-1), SDL_SCANCODE_UNKNOWN);
}

namespace {

// The input source is reached through GetInputSource(), not made per test, so a device left open
// would carry over into the next test. TearDown therefore closes all three kinds, and does so
// before QuitVideo, while SDL is still up.
class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(InitVideo(true, &error)) << error;
  }
  void TearDown() override {
    GetInputSource().CloseKeyboard();
    GetInputSource().CloseMouse();
    GetInputSource().ClosePads();
    QuitVideo();
  }
  // SDL_PushEvent gives 1 only when the event was queued; 0 means a filter dropped it. The ASSERT
  // leaves this helper, not the calling test, which runs on after the recorded failure.
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  static void Key(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    Push(e);
  }
  static void Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    Push(e);
  }
};

}  // namespace

TEST_F(SdlInputTest, PushedKeyEventsReachTheKeyState) {
  InputSource& source = GetInputSource();
  ASSERT_TRUE(source.OpenKeyboard());
  ASSERT_TRUE(source.AcquireKeyboard());
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_KP_ENTER, true);
  // The array starts uninitialised, so the 0 expected for the main Enter key shows that a read
  // also writes the keys that are up. It shows too that the numpad's Enter is kept apart from the
  // main one.
  uint8_t keys[kKeyStateSize];
  ASSERT_TRUE(source.ReadKeyboard(keys));
  EXPECT_EQ(keys[kKeyW], 0x80);
  EXPECT_EQ(keys[kKeyNumpadEnter], 0x80);
  EXPECT_EQ(keys[kKeyEnter], 0);
  Key(SDL_SCANCODE_W, false);
  ASSERT_TRUE(source.ReadKeyboard(keys));
  EXPECT_EQ(keys[kKeyW], 0);

  // A closed keyboard can be neither acquired nor read until it is opened again.
  source.CloseKeyboard();
  EXPECT_FALSE(source.AcquireKeyboard());
  EXPECT_FALSE(source.ReadKeyboard(keys));
}

TEST_F(SdlInputTest, MouseIsReadOnlyWhileTheWindowHasFocus) {
  InputSource& source = GetInputSource();
  ASSERT_TRUE(source.OpenMouse());
  MouseSample s;
  // Opening the mouse is not enough: without focus it cannot be acquired, and reading a mouse that
  // is not acquired gives kFailed.
  Focus(false);
  EXPECT_FALSE(source.AcquireMouse());
  EXPECT_EQ(source.ReadMouse(&s), MouseRead::kFailed);

  Focus(true);
  ASSERT_TRUE(source.AcquireMouse());
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = 3;
  motion.motion.yrel = -4;
  // Movement adds up between reads: two events of (3, -4) give (6, -8). Keeping only the last
  // event would give (3, -4).
  Push(motion);
  Push(motion);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  Push(wheel);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  // SDL numbers the right button 3, while the sample holds it at index 1, next to the left button
  // at 0.
  button.button.button = SDL_BUTTON_RIGHT;
  Push(button);
  ASSERT_EQ(source.ReadMouse(&s), MouseRead::kOk);
  EXPECT_EQ(s.dx, 6);
  EXPECT_EQ(s.dy, -8);
  EXPECT_EQ(s.wheel, 1);
  EXPECT_EQ(s.buttons[1], 0x80);
  EXPECT_EQ(s.buttons[0], 0);
  // Counts are handed over once.
  ASSERT_EQ(source.ReadMouse(&s), MouseRead::kOk);
  EXPECT_EQ(s.dx, 0);
  EXPECT_EQ(s.wheel, 0);
  // Buttons are a state, not a count: no release was pushed, so the right button still reads as
  // held although the movement is back to 0.
  EXPECT_EQ(s.buttons[1], 0x80);

  // Losing focus takes the mouse away once; then it is not acquired.
  Focus(false);
  EXPECT_EQ(source.ReadMouse(&s), MouseRead::kInputLost);
  EXPECT_EQ(source.ReadMouse(&s), MouseRead::kFailed);
}

TEST_F(SdlInputTest, NoPadWithoutAController) {
  InputSource& source = GetInputSource();
  source.OpenPads();
  PadSample s;
  // A marker value: a failed read must leave the sample alone, which the last line checks.
  s.buttons = 0x1234;
  EXPECT_FALSE(source.ReadPad(1, &s));  // one pad, user 0
  // A machine running the tests may have a real controller, so user 0 is only expected to fail
  // when SDL reports no joystick. With one attached, user 0 is never read and the marker check
  // still holds.
  if (SDL_NumJoysticks() == 0) {
    EXPECT_FALSE(source.ReadPad(0, &s));
  }
  EXPECT_EQ(s.buttons, 0x1234);  // left as it was
}
