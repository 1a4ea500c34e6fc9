#pragma once
// Finds a tone of a known frequency in a recorded mix (interleaved 32-bit
// floats, as SDL's disk audio driver writes them): the Goertzel filter over
// short windows, each window's share of its power at that frequency.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::test {

struct ToneWindow {
  double start_seconds;
  double rms;    // of the first channel
  double share;  // of the window's power at the frequency, 0..1 (about 1 for a pure tone)
};

// One entry per whole window of the first channel.
inline std::vector<ToneWindow> ToneWindows(const float* samples, size_t frames, int channels, int rate,
                                           double hz, double window_seconds) {
  std::vector<ToneWindow> out;
  const size_t n = static_cast<size_t>(window_seconds * rate);
  if (n == 0 || channels <= 0 || rate <= 0) return out;
  const double pi = std::acos(-1.0);
  const double coeff = 2.0 * std::cos(2.0 * pi * hz / rate);
  for (size_t start = 0; start + n <= frames; start += n) {
    double s1 = 0.0, s2 = 0.0, energy = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double x = samples[(start + i) * static_cast<size_t>(channels)];
      const double s0 = x + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
      energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double share = energy > 0.0 ? 2.0 * power / (static_cast<double>(n) * energy) : 0.0;
    out.push_back(
        ToneWindow{static_cast<double>(start) / rate, std::sqrt(energy / static_cast<double>(n)), share});
  }
  return out;
}

// The first window at or after `from_seconds` that holds the tone: a share
// of at least min_share at an rms of at least min_rms; -1 when none does.
inline double FindTone(const std::vector<ToneWindow>& windows, double from_seconds, double min_share = 0.5,
                       double min_rms = 0.01) {
  for (const ToneWindow& w : windows) {
    if (w.start_seconds >= from_seconds && w.share >= min_share && w.rms >= min_rms) return w.start_seconds;
  }
  return -1.0;
}

}  // namespace qv::test
