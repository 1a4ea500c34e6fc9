#pragma once
// Levels of the stereo float mix that SDL's disk audio driver writes to a
// file, read while the mix is still being written.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/wait_until.h"

namespace qv::test {

struct StereoLevels {
  double left = 0, right = 0;
  int64_t frames = 0;  // how many frames were measured; 0 when the mix wrote none
};

inline int64_t MixFileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

inline constexpr int64_t kMixFrameBytes = 2 * sizeof(float);
// The most a window measures: a quarter second at 48 kHz.
inline constexpr int64_t kMixWindowFrames = 12000;

// Waits at least `at_least`, and until the mix has written `frames` more
// frames than the file held at `from` bytes: on a busy machine the mixer's
// thread may go a long while unscheduled. Only a mixer that stopped takes
// the minute after which this gives up. The file's size then.
inline int64_t WaitForMix(const std::string& path, int64_t from, int64_t frames,
                          std::chrono::milliseconds at_least) {
  std::this_thread::sleep_for(at_least);
  int64_t size = 0;
  WaitUntil(
      [&] {
        size = MixFileSize(path);
        return size - from >= frames * kMixFrameBytes;
      },
      kPatientWait, std::chrono::milliseconds(5));
  return size;
}

// RMS of each channel over the next window of the mix. A change first gets
// 30 ms and a sixteenth of a second of mix to reach it; the window then
// takes at least 60 ms and a whole quarter second of mix.
inline StereoLevels ReadMixWindow(const std::string& path) {
  const int64_t from =
      WaitForMix(path, MixFileSize(path), kMixWindowFrames / 4, std::chrono::milliseconds(30));
  const int64_t to = WaitForMix(path, from, kMixWindowFrames, std::chrono::milliseconds(60));
  const int64_t frames = std::min<int64_t>((to - from) / kMixFrameBytes, kMixWindowFrames);
  StereoLevels levels;
  if (frames <= 0) return levels;
  std::vector<float> samples(static_cast<size_t>(frames) * 2);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return levels;
  // Whole frames only: the file may end inside one.
  const int64_t end = to / kMixFrameBytes * kMixFrameBytes;
  std::fseek(f, static_cast<long>(end - frames * kMixFrameBytes), SEEK_SET);
  const size_t got = std::fread(samples.data(), kMixFrameBytes, static_cast<size_t>(frames), f);
  std::fclose(f);
  if (got == 0) return levels;
  levels.frames = static_cast<int64_t>(got);
  double l = 0, r = 0;
  for (size_t i = 0; i < got; ++i) {
    l += samples[2 * i] * samples[2 * i];
    r += samples[2 * i + 1] * samples[2 * i + 1];
  }
  levels.left = std::sqrt(l / static_cast<double>(got));
  levels.right = std::sqrt(r / static_cast<double>(got));
  return levels;
}

// Runs three of the game's frames (a cue's first wave may start after the
// first of them), then reads windows until two in a row agree. A window in
// which the mixer wrote nothing (it stopped) is no reading, so it neither
// agrees nor counts as silence.
inline StereoLevels ListenSettled(const std::string& path, const std::function<void()>& frame) {
  for (int i = 0; i < 3; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  StereoLevels last = ReadMixWindow(path);
  for (int i = 0; i < 40; ++i) {
    const StereoLevels next = ReadMixWindow(path);
    if (next.frames == 0) continue;
    if (last.frames > 0 && std::fabs(next.left - last.left) <= 0.05 * std::max(next.left, last.left) + 1e-4 &&
        std::fabs(next.right - last.right) <= 0.05 * std::max(next.right, last.right) + 1e-4) {
      return next;
    }
    last = next;
  }
  return last;
}

}  // namespace qv::test
