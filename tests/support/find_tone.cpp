// find_tone FILE HZ [--rate R] [--channels C] [--window SECONDS] [--from SECONDS]
// Looks for a tone of HZ in a mix recorded as interleaved 32-bit floats
// (the program's --audio-to): prints "tone HZ at SECONDS" for the first
// window that holds it and exits 0, or "no tone HZ in N windows" and exits
// 1; exits 2 for bad arguments or an unreadable file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tone_check.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: find_tone FILE HZ [--rate R] [--channels C] [--window S] [--from S]\n");
    return 2;
  }
  const double hz = std::atof(argv[2]);
  int rate = 48000, channels = 2;
  double window = 0.05, from = 0.0;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rate") == 0) {
      rate = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--channels") == 0) {
      channels = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--window") == 0) {
      window = std::atof(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--from") == 0) {
      from = std::atof(argv[i + 1]);
    } else {
      std::fprintf(stderr, "find_tone: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in || hz <= 0.0 || rate <= 0 || channels <= 0) {
    std::fprintf(stderr, "find_tone: cannot read %s or a bad argument\n", argv[1]);
    return 2;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  const auto windows = qv::test::ToneWindows(samples.data(), frames, channels, rate, hz, window);
  const double at = qv::test::FindTone(windows, from);
  if (at < 0.0) {
    std::printf("no tone %g in %zu windows\n", hz, windows.size());
    return 1;
  }
  std::printf("tone %g at %.3f\n", hz, at);
  return 0;
}
