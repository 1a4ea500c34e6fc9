/*
 * Pushes SDL events at a headless window and checks which window messages come out, in what order
 * and with which parameters. The fixture's window procedure stores each message it gets in a
 * global list; peeking takes messages from the queue and dispatching hands them to that procedure.
 * Video has to be started before the window is made and is quit after the window is destroyed.
 * Message boxes and the choice of SDL drivers are checked separately.
 */
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/scoped_env.h"

using namespace qv::platform;

namespace {
// Global because the window procedure is a plain function and cannot carry the fixture with it.
// SetUp empties it for each test.
std::vector<WindowMessage> g_seen;
intptr_t Record(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
  g_seen.push_back({w, m, wp, lp});
  return 0;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(InitVideo(true, &error)) << error;
    window_ = CreateNativeWindow("test", 0, 0, 320, 180, kStyleCaptionWindow, &Record, &error);
    ASSERT_NE(window_, nullptr) << error;
    WindowMessage m;
    // Messages left from making the window are dropped here, and those already recorded are
    // cleared below, so each test counts from zero.
    while (PeekWindowMessage(&m)) {
    }
    g_seen.clear();
  }
  void TearDown() override {
    DestroyNativeWindow(window_);
    QuitVideo();
  }
  void Push(Uint8 window_event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = window_event;
    SDL_PushEvent(&e);
  }
  // Returns the ids in the order they came. The quit message is listed but not dispatched, so it
  // never shows up in g_seen, and the loop goes on past it to whatever was queued behind.
  std::vector<uint32_t> Pump() {
    std::vector<uint32_t> ids;
    WindowMessage m;
    while (PeekWindowMessage(&m)) {
      ids.push_back(m.message);
      if (m.message != kMsgQuit) DispatchWindowMessage(m);
    }
    return ids;
  }
  WindowHandle window_ = nullptr;
};
}  // namespace

TEST_F(WindowTest, SdlEventsBecomeWindowMessages) {
  Push(SDL_WINDOWEVENT_FOCUS_LOST);
  Push(SDL_WINDOWEVENT_FOCUS_GAINED);
  Push(SDL_WINDOWEVENT_CLOSE);
  // Losing focus gives two messages, gaining it only one. The second kMsgActivate therefore stands
  // at index 2, not 1.
  EXPECT_EQ(Pump(), (std::vector<uint32_t>{kMsgActivate, kMsgKillFocus, kMsgActivate, kMsgClose}));
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[0].wparam, 0u);  // inactive
  EXPECT_EQ(g_seen[2].wparam, 1u);  // active
  EXPECT_EQ(g_seen[0].window, window_);
}

TEST_F(WindowTest, MouseMotionPacksSignedCoordinates) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = -5;
  e.motion.y = 300;
  SDL_PushEvent(&e);
  Pump();
  ASSERT_EQ(g_seen.size(), 1u);
  // x sits in the low 16 bits and y in the high 16: -5 is 0xFFFB and 300 is 0x012C, together
  // 0x012CFFFB. Without masking x first, its sign bits would run over y.
  const auto bits = static_cast<uint32_t>(g_seen[0].lparam);
  EXPECT_EQ(static_cast<int16_t>(bits & 0xFFFF), -5);
  EXPECT_EQ(static_cast<int16_t>(bits >> 16), 300);
}

TEST_F(WindowTest, QuitMessageIsDeliveredInOrder) {
  Push(SDL_WINDOWEVENT_FOCUS_GAINED);
  // Posted between two SDL events and expected between their messages: quit must neither overtake
  // what was queued before it nor fall behind what came after.
  PostQuitMessage(0);
  Push(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(Pump(), (std::vector<uint32_t>{kMsgActivate, kMsgQuit, kMsgClose}));
}

TEST_F(WindowTest, HeadlessMessageBoxAnswersTheDefault) {
  // A headless run has nobody to press a button, so the default passed in must come back without
  // waiting.
  EXPECT_EQ(ShowMessageBox(window_, "text", "GameError", MessageBoxKind::kOk, true, MessageBoxAnswer::kOk),
            MessageBoxAnswer::kOk);
  EXPECT_EQ(ShowMessageBox(window_, "q?", "t", MessageBoxKind::kYesNo, false, MessageBoxAnswer::kNo),
            MessageBoxAnswer::kNo);
}

using qv::test::ScopedEnv;

TEST(InitVideoTest, HeadlessDriversWinAndOtherwiseOnlyADisplayWillDo) {
  struct Case {
    bool headless;
    const char* video_env;
    const char* audio_env;
    bool ok;
  };
  // A headless start must override both environment variables, even with drivers that do not
  // exist. A normal start must refuse drivers that show nothing, since the user would have no
  // window to see.
  const Case cases[] = {
      {true, "no-such-driver", "no-such-driver", true},
      {true, "x11", "pulseaudio", true},
      {false, "offscreen", nullptr, false},
      {false, "dummy", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.headless ? "headless, " : "") + c.video_env);
    ScopedEnv video("SDL_VIDEODRIVER", c.video_env);
    ScopedEnv audio("SDL_AUDIODRIVER", c.audio_env);
    std::string error;
    const bool started = InitVideo(c.headless, &error);
    EXPECT_EQ(started, c.ok) << error;
    if (!started) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    if (c.ok) {
      EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
      // SDL settles on an audio driver when audio starts, so it is started here to read the name
      // and stopped again to balance the call.
      EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
      EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    QuitVideo();
  }
}
