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

namespace qv::test {

struct StereoLevels {
  double left = 0, right = 0;
  int64_t frames = 0;  // how many frames were measured; 0 when the mix wrote none
};

inline int64_t MixFileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// RMS of each channel over what the mix writes in the next 60 ms.
inline StereoLevels ReadMixWindow(const std::string& path) {
  constexpr int64_t kFrameBytes = 2 * sizeof(float);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int64_t from = MixFileSize(path);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const int64_t to = MixFileSize(path);
  const int64_t frames = std::min<int64_t>((to - from) / kFrameBytes, 12000);
  StereoLevels levels;
  if (frames <= 0) return levels;
  std::vector<float> samples(static_cast<size_t>(frames) * 2);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return levels;
  // Whole frames only: the file may end inside one.
  const int64_t end = to / kFrameBytes * kFrameBytes;
  std::fseek(f, static_cast<long>(end - frames * kFrameBytes), SEEK_SET);
  const size_t got = std::fread(samples.data(), kFrameBytes, static_cast<size_t>(frames), f);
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
// which the mixer wrote nothing (its thread not scheduled on a busy machine)
// is no reading, so it neither agrees nor counts as silence.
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
