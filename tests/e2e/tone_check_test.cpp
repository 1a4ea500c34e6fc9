// The walk's tone checker over mixes made here: a tone is found from the
// window where it starts, and neither another frequency, silence nor noise
// counts as it.
#include "support/tone_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kRate = 48000;

// Stereo frames: `silent` seconds of nothing, then `seconds` of a sine of
// hz at peak, over a little noise throughout.
std::vector<float> Mix(double silent, double seconds, double hz, double peak) {
  const double pi = std::acos(-1.0);
  const size_t quiet = static_cast<size_t>(silent * kRate);
  const size_t frames = quiet + static_cast<size_t>(seconds * kRate);
  std::vector<float> out(frames * 2);
  uint32_t noise = 1;
  for (size_t i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    double x = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.002;
    if (i >= quiet) x += peak * std::sin(2.0 * pi * hz * static_cast<double>(i - quiet) / kRate);
    out[2 * i] = out[2 * i + 1] = static_cast<float>(x);
  }
  return out;
}

TEST(ToneCheckTest, ATonesStartIsFoundAndNothingElseCountsAsIt) {
  struct Case {
    const char* what;
    double silent, seconds, tone_hz, peak, sought_hz;
    double found_at;  // -1: not found
  };
  const Case cases[] = {
      {"the tone after half a second of silence", 0.5, 1.0, 440.0, 0.25, 440.0, 0.5},
      {"a quiet tone", 0.0, 0.5, 880.0, 0.03, 880.0, 0.0},
      {"another frequency", 0.0, 1.0, 660.0, 0.25, 440.0, -1.0},
      {"a neighbouring frequency", 0.0, 1.0, 500.0, 0.25, 440.0, -1.0},
      {"silence with noise", 1.0, 0.0, 440.0, 0.0, 440.0, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> mix = Mix(c.silent, c.seconds, c.tone_hz, c.peak);
    const auto windows = qv::test::ToneWindows(mix.data(), mix.size() / 2, 2, kRate, c.sought_hz, 0.05);
    ASSERT_FALSE(windows.empty());
    const double at = qv::test::FindTone(windows, 0.0);
    if (c.found_at < 0) {
      EXPECT_LT(at, 0.0);
    } else {
      EXPECT_NEAR(at, c.found_at, 0.051);
    }
  }
}

}  // namespace
