#pragma once
// Builds small movie files with FFmpeg's own encoders: pictures of one
// known colour each, and a tone of known amplitude.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

enum class MovieVideo {
  kNone,
  kFfv1,   // lossless, stored as 32-bit RGB: colours come back exactly
  kMpeg4,  // 4:2:0, as most movies are: colours come back approximately
  kMpeg1,  // 4:2:0, for MPEG program streams
};

struct MoviePlan {
  MovieVideo video = MovieVideo::kFfv1;
  int width = 64;
  int height = 36;
  int frames_per_second = 25;
  // One picture per entry, 0xRRGGBB.
  std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF};
  // A sine tone of this peak (0..1) on every channel, as 16-bit PCM; no
  // sound when 0.
  double tone_peak = 0.0;
  double tone_hz = 1000.0;
  double tone_seconds = 0.0;  // 0: as long as the pictures
  int sample_rate = 48000;
  int channels = 2;
  std::string container = "matroska";
};

// Writes the movie; false with a reason when FFmpeg refuses.
bool WriteMovieFile(const std::string& path, const MoviePlan& plan, std::string* error);

}  // namespace qv::test
