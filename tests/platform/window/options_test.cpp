/*
 * Runs the launch option parser over made-up command lines and checks the values it sets as well
 * as its refusals. Tables of argument lists go through one helper that builds an argv, then the
 * filled options are compared on success, or the error is searched for a telling word on failure.
 * The tables also fix the defaults, such as -1 for an unset frame count and 0 for an unset frame
 * size. Options that need or exclude one another are tried together, as with --frame-size, which
 * needs --headless, and --replay-input, which refuses --inject-key.
 */
#include "platform/window/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The arguments are taken by value to give the parser writable strings that live until it returns.
// They are gone afterwards, so whatever the options keep must be a copy. Unlike the argv of main,
// this one has no closing null pointer: the parser has to stop by the count, also when an option's
// value is missing at the end.
bool Parse(std::vector<std::string> args, qv::platform::LaunchOptions* out, std::string* error) {
  std::vector<char*> argv;
  static char name[] = "quorvale";
  argv.push_back(name);
  for (auto& a : args) argv.push_back(a.data());
  return qv::platform::ParseLaunchOptions(static_cast<int>(argv.size()), argv.data(), out, error);
}
}  // namespace

TEST(LaunchOptionsTest, GoodAndBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool headless;
    long frames;
  };
  // The numbers tried are zero, a negative one, one with a letter behind it and one too large for
  // a long; only zero is good. On rows that must fail, the expected values are not compared.
  const Case cases[] = {
      {{}, true, false, -1},
      {{"--headless", "--frames", "120"}, true, true, 120},
      {{"--frames", "0"}, true, false, 0},
      {{"--frames"}, false, false, -1},
      {{"--frames", "-3"}, false, false, -1},
      {{"--frames", "12x"}, false, false, -1},
      {{"--frames", "99999999999999999999999"}, false, false, -1},
      {{"--fullscreen"}, false, false, -1},
  };
  for (const auto& c : cases) {
    // Fresh options for each case, so that a value set by one command line cannot hide a missing
    // one in the next.
    qv::platform::LaunchOptions o;
    std::string error;
    EXPECT_EQ(Parse(c.args, &o, &error), c.ok) << ::testing::PrintToString(c.args);
    if (c.ok) {
      EXPECT_EQ(o.headless, c.headless);
      EXPECT_EQ(o.frames, c.frames);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(LaunchOptionsTest, StageOptions) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    long mission;
    bool trace;
  };
  // 2147483648 is one more than the largest 32-bit signed number. It would fit a 64-bit long, so
  // the parser needs its own limit and cannot rely on the conversion overflowing.
  const Case cases[] = {
      {{}, true, -1, false},
      {{"--stage", "0"}, true, 0, false},
      {{"--stage", "17", "--trace-stage"}, true, 17, true},
      {{"--trace-stage"}, true, -1, true},
      {{"--stage"}, false, -1, false},
      {{"--stage", "-1"}, false, -1, false},
      {{"--stage", "q1_00"}, false, -1, false},
      {{"--stage", "2147483648"}, false, -1, false},
  };
  for (const auto& c : cases) {
    qv::platform::LaunchOptions o;
    std::string error;
    EXPECT_EQ(Parse(c.args, &o, &error), c.ok) << ::testing::PrintToString(c.args);
    if (c.ok) {
      EXPECT_EQ(o.stage_mission, c.mission);
      EXPECT_EQ(o.trace_stage, c.trace);
    } else {
      // The message must name the option, so that a user with several on the line knows which one
      // was refused.
      EXPECT_NE(error.find("--stage"), std::string::npos) << error;
    }
  }
}

TEST(LaunchOptionsTest, TestFramesAreNumbersOrModeAnchors) {
  struct Case {
    const char* text;
    bool ok;
    long frame;
    int mode;
  };
  // A plain number is a frame with mode -1; "m2+45" is frame 45 counted from mode 2. Refused are a
  // missing plus, a missing number on either side, a sign in front of the frame, a mode without
  // its m, trailing letters and a mode of three digits.
  const Case cases[] = {
      {"0", true, 0, -1},      {"120", true, 120, -1}, {"m8+0", true, 0, 8}, {"m2+45", true, 45, 2},
      {"m8", false, 0, 0},     {"m+5", false, 0, 0},   {"m8+", false, 0, 0}, {"m8+-1", false, 0, 0},
      {"m123+1", false, 0, 0}, {"-1", false, 0, 0},    {"8+1", false, 0, 0}, {"m8+1x", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A good parse in the table never yields -7, so one that returned true without setting both
    // outputs would be caught.
    long frame = -7;
    int mode = -7;
    ASSERT_EQ(qv::platform::ParseFrameAnchor(c.text, &frame, &mode), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(frame, c.frame);
    EXPECT_EQ(mode, c.mode);
  }

  // Both options take them; frames may be dumped several times.
  qv::platform::LaunchOptions o;
  std::string error;
  // The dumps must keep the order of the command line. In "m8+40:K:down" the part before the first
  // colon is the anchor, giving frame 40 and mode 8.
  ASSERT_TRUE(Parse({"--headless", "--dump-frame", "10", "a.png", "--dump-frame", "m8+30", "b.png",
                     "--inject-key", "m8+40:K:down", "--audio-to", "mix.raw"},
                    &o, &error))
      << error;
  ASSERT_EQ(o.dumps.size(), 2u);
  EXPECT_EQ(o.dumps[0].frame, 10);
  EXPECT_EQ(o.dumps[0].mode, -1);
  EXPECT_EQ(o.dumps[0].path, "a.png");
  EXPECT_EQ(o.dumps[1].frame, 30);
  EXPECT_EQ(o.dumps[1].mode, 8);
  ASSERT_EQ(o.key_injections.size(), 1u);
  EXPECT_EQ(o.key_injections[0].frame, 40);
  EXPECT_EQ(o.key_injections[0].mode, 8);
  EXPECT_EQ(o.audio_to, "mix.raw");

  // The third case is refused although the same option passed above, where --headless stood beside
  // it. The last one has --headless but no file name.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--dump-frame", "m8", "x.png"},
                                                                            {"--inject-key", "m8+:K:down"},
                                                                            {"--audio-to", "mix.raw"},
                                                                            {"--headless", "--audio-to"}}) {
    EXPECT_FALSE(Parse(bad, &o, &error)) << ::testing::PrintToString(bad);
  }
}

TEST(LaunchOptionsTest, FixedStepAndInputRecords) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool fixed;
    const char* record;
    const char* replay;
    const char* error_names;  // a word the refusal holds
  };
  // Recording goes together with injected keys, but replaying does not, and one run cannot both
  // record and replay. An empty file name is refused like a missing one.
  const Case cases[] = {
      {{"--fixed-step"}, true, true, "", "", ""},
      {{"--headless", "--fixed-step", "--audio-to", "mix.raw"}, true, true, "", "", ""},
      {{"--record-input", "play.qvi", "--inject-key", "3:K:down"}, true, false, "play.qvi", "", ""},
      {{"--fixed-step", "--replay-input", "play.qvi"}, true, true, "", "play.qvi", ""},
      {{"--record-input"}, false, false, "", "", "--record-input"},
      {{"--replay-input", ""}, false, false, "", "", "--replay-input"},
      {{"--replay-input", "a", "--inject-key", "3:K:down"}, false, false, "", "", "--inject-key"},
      {{"--replay-input", "a", "--record-input", "b"}, false, false, "", "", "together"},
  };
  for (const auto& c : cases) {
    qv::platform::LaunchOptions o;
    std::string error;
    EXPECT_EQ(Parse(c.args, &o, &error), c.ok) << ::testing::PrintToString(c.args);
    if (c.ok) {
      EXPECT_EQ(o.fixed_step, c.fixed);
      // An option that was not given leaves an empty string, which is what "" means in these two
      // columns of the good rows.
      EXPECT_EQ(o.record_input, c.record);
      EXPECT_EQ(o.replay_input, c.replay);
    } else {
      EXPECT_NE(error.find(c.error_names), std::string::npos) << error;
    }
  }
  // The usage text is checked as well, so an option cannot be added or renamed without its help.
  // Only these fragments are fixed; the wording around them may change.
  const std::string usage = qv::platform::LaunchUsage();
  for (const char* option :
       {"--fixed-step", "--record-input FILE", "--replay-input FILE", "not frame-locked"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

// The cheaper runs' options: a headless frame size within the window's
// sizes, and the boot straight to the title.
TEST(LaunchOptionsTest, FrameSizeAndSkippedLogo) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int width, height;
    const char* error_names;
  };
  // Both ends of the range are allowed, 640x360 and 1920x1080. 639 is one below the smallest width
  // and 1081 one above the largest height. The refusal must quote the size as it was typed.
  const Case cases[] = {
      {{"--headless", "--frame-size", "640x360"}, true, 640, 360, ""},
      {{"--headless", "--frame-size", "1920x1080"}, true, 1920, 1080, ""},
      {{"--headless"}, true, 0, 0, ""},
      {{"--frame-size", "640x360"}, false, 0, 0, "--headless"},
      {{"--headless", "--frame-size"}, false, 0, 0, "WIDTHxHEIGHT"},
      {{"--headless", "--frame-size", "639x360"}, false, 0, 0, "'639x360'"},
      {{"--headless", "--frame-size", "640x1081"}, false, 0, 0, "'640x1081'"},
      {{"--headless", "--frame-size", "640x"}, false, 0, 0, "'640x'"},
      {{"--headless", "--frame-size", "x360"}, false, 0, 0, "'x360'"},
      {{"--headless", "--frame-size", "640x360x2"}, false, 0, 0, "'640x360x2'"},
      {{"--headless", "--frame-size", "-640x360"}, false, 0, 0, "'-640x360'"},
  };
  for (const auto& c : cases) {
    qv::platform::LaunchOptions o;
    std::string error;
    EXPECT_EQ(Parse(c.args, &o, &error), c.ok) << ::testing::PrintToString(c.args);
    if (c.ok) {
      EXPECT_EQ(o.frame_width, c.width);
      EXPECT_EQ(o.frame_height, c.height);
    } else {
      EXPECT_NE(error.find(c.error_names), std::string::npos) << error;
    }
  }
  // The same options object goes through both parses below. The first shows that skipping the logo
  // does not also skip the fades; skip_logo is not looked at again after the second parse.
  qv::platform::LaunchOptions o;
  std::string error;
  EXPECT_FALSE(o.skip_logo);
  EXPECT_FALSE(o.skip_fades);
  ASSERT_TRUE(Parse({"--skip-logo"}, &o, &error)) << error;
  EXPECT_TRUE(o.skip_logo);
  EXPECT_FALSE(o.skip_fades);
  ASSERT_TRUE(Parse({"--skip-fades"}, &o, &error)) << error;
  EXPECT_TRUE(o.skip_fades);
  const std::string usage = qv::platform::LaunchUsage();
  for (const char* option : {"--frame-size WIDTHxHEIGHT", "--skip-logo", "--skip-fades"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}
