#pragma once
// Reading a movie file over FFmpeg: the first video stream becomes
// pictures of 32-bit pixels and the first audio stream blocks of
// interleaved stereo float samples, both stamped with their time from the
// start of the movie. Single-threaded; the movie player runs it on a
// decoding thread of its own.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv::platform {

struct MoviePicture {
  double time = 0.0;      // seconds from the start of the movie
  double duration = 0.0;  // seconds the picture stays
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows top first
};

struct MovieSound {
  double time = 0.0;
  int rate = 0;                // samples per second and channel
  std::vector<float> samples;  // left, right, left, right, ...
};

// How long opening a movie, or one read while it plays, may take. A
// damaged file can send a demuxer scanning gigabytes for its next marker;
// the game must not wait on that.
inline constexpr std::chrono::milliseconds kMovieReadTimeLimit{5000};

// The clock movies play by and time their reads against: the steady clock.
// A test stands in a clock of its own to move a movie's time in known steps,
// so that a slow machine delays playback but never skips through it; null
// brings the steady clock back. Changed only while no movie is open.
using MovieClock = std::chrono::steady_clock::time_point (*)();
std::chrono::steady_clock::time_point MovieClockNow();
void SetMovieClockForTesting(MovieClock clock);

// Once per process before movies are opened: keeps FFmpeg's own log quiet
// (a broken movie file is handled, not reported).
void InitMovieDecoding();

class MovieDecoder {
 public:
  enum class Next { kPicture, kSound, kEnd };

  MovieDecoder();
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // Opens a local file and the decoders of its first video and first audio
  // stream. Only the movie containers are read (Matroska, AVI, ASF, MPEG
  // program stream, NUT), never another file or protocol. False when the
  // file cannot be read as a movie, holds neither stream in a form that
  // can be decoded, or takes longer than `time_limit` to open; a read in
  // Decode that takes longer ends the movie as the end of the file would.
  // While `cancel` (optional) is true, reading gives up at once; it must
  // outlive the decoder.
  bool Open(const char* path, const std::atomic<bool>* cancel,
            std::chrono::milliseconds time_limit = kMovieReadTimeLimit);
  bool HasVideo() const;
  bool HasAudio() const;
  int VideoWidth() const;
  int VideoHeight() const;
  // The audio stream's own sample rate (0 without audio).
  int SourceSampleRate() const;
  // Sound comes out at this rate (default: the source rate); set before the
  // first Decode.
  void SetOutputSampleRate(int rate);

  // Decodes until one picture (into *picture) or one block of sound (into
  // *sound) is out; both must be given. Damaged packets and frames are
  // skipped; the end of the file, or a read error, flushes the decoders
  // and, once they are empty, answers kEnd for good.
  Next Decode(MoviePicture* picture, MovieSound* sound);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::platform
