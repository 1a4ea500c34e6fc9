#pragma once
// A movie player in the shape the movie playback code drives: a media
// control (run, pause, stop), a media event queue (completion), the sound's
// volume in hundredths of a decibel, and a video window placed over an
// owner window. Decoding runs on a thread of the player's own; sound goes
// to an SDL audio device; pictures are handed to whoever presents them.
// The player never draws: the owner's presenting code takes the picture
// due now (CurrentPicture) and draws it into the owner window's rectangle.
// The movie's time runs on MovieClockNow.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/movie/movie_decoder.h"
#include "platform/window/window.h"

namespace qv::platform {

inline constexpr int32_t kMovieEventComplete = 1;
inline constexpr int32_t kMovieVolumeSilent = -10000;  // hundredths of a decibel

// The gain a volume in hundredths of a decibel gives: 0 at -10000 and
// below, 1 at 0 and above.
float MovieVolumeGain(int32_t hundredths_db);

class MoviePlayer {
 public:
  enum class State { kStopped, kPaused, kRunning };

  MoviePlayer();
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // Opens the movie file and readies its decoders and the sound device.
  // False when the file is missing, cannot be read as a movie, or takes
  // longer than kMovieReadTimeLimit to open. A machine without a usable
  // sound device plays the pictures without sound.
  bool RenderFile(const char* path);

  // Media control. Run starts the movie, or resumes it after Pause. Stop
  // ends decoding and sound for good: a later Run does nothing.
  void Run();
  void Pause();
  void Stop();
  State GetState() const;

  // One event, waiting up to timeout_ms for it; false when none came. The
  // completion event comes once, when the running movie has played its
  // last picture and sound.
  bool GetEvent(int32_t* code, int timeout_ms);

  // Sound volume in hundredths of a decibel (0 full, -10000 silent).
  void SetVolume(int32_t hundredths_db);
  int32_t GetVolume() const;
  bool HasSoundDevice() const;

  // Video window: the owner it is shown over, its rectangle in the
  // owner's client pixels, and whether it shows.
  void SetOwner(WindowHandle owner);
  WindowHandle GetOwner() const;
  void SetWindowPosition(int x, int y, int width, int height);
  void GetWindowPosition(int* x, int* y, int* width, int* height) const;
  void SetVisible(bool visible);
  bool IsVisible() const;
  // The owner's window messages. The picture is drawn into the owner's
  // own framebuffer, so no message changes how it shows: they are taken
  // and dropped.
  void NotifyOwnerMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {}

  // The picture due now (null before the first), and a number that
  // changes whenever a newer picture becomes due.
  std::shared_ptr<const MoviePicture> CurrentPicture(uint64_t* serial);
  // True while the movie runs and the picture due now may still be on its
  // way: none is decoded ahead of the clock and the decoder has more to
  // give. Whoever moves the movie clock in steps (MovieClock) waits for
  // this to clear, so that a slow decoder delays pictures but drops none.
  bool IsBehindClock();

 private:
  using Clock = std::chrono::steady_clock;
  static void DecodeMain(MoviePlayer* self);
  void DecodeLoop();
  double PlayTimeLocked(Clock::time_point now) const;
  void AdvanceLocked(Clock::time_point now);
  bool CompletedLocked(Clock::time_point now);
  bool SoundQueueFull() const;
  void QueueSound(MovieSound* sound);
  void EndDecoding();

  MovieDecoder decoder_;
  bool opened_ = false;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  State state_ = State::kStopped;
  bool started_ = false;
  bool ended_ = false;       // stopped for good
  bool input_done_ = false;  // the decoder has given out everything
  bool completion_sent_ = false;
  double end_time_ = 0.0;  // where the last picture or sound ends
  double played_ = 0.0;    // play time before the last Run
  Clock::time_point run_since_{};
  std::deque<std::shared_ptr<MoviePicture>> pictures_;
  std::shared_ptr<const MoviePicture> current_;
  uint64_t serial_ = 0;

  uint32_t audio_device_ = 0;
  int audio_rate_ = 0;
  std::atomic<int32_t> volume_{0};

  WindowHandle owner_ = nullptr;
  int rect_[4] = {0, 0, 0, 0};
  bool visible_ = false;
};

}  // namespace qv::platform
