#include "platform/window/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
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
      EXPECT_NE(error.find("--stage"), std::string::npos) << error;
    }
  }
}
