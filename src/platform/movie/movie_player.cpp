/*
 * Plays a movie on a decoding thread that fills a short picture queue and SDL's audio queue, while
 * callers fetch the picture due now. Play time is measured with the movie clock and stands still
 * unless the state is running. The mutex guards the state, the picture queue and the timing, and
 * methods ending in Locked expect it to be held. RenderFile comes first, then Run starts the
 * thread or resumes after Pause. Stop is final: it joins the thread, and Run does nothing
 * afterwards.
 */
#include "platform/movie/movie_player.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace qv::platform {

namespace {

// Pictures decoded ahead of the one on screen.
constexpr size_t kPicturesAhead = 8;
// Sound queued on the device ahead of what it plays.
constexpr double kSoundAheadSeconds = 0.5;
// How long the decoding thread sleeps before it looks at the clock again.
constexpr auto kDecoderNap = std::chrono::milliseconds(5);
// A sound device that stops taking samples must not hold the movie: once
// the pictures and the clock are through, this much more time ends it.
constexpr double kSoundGraceSeconds = 1.0;

}  // namespace

// Turns hundredths of a decibel into an amplitude factor: -2000 gives 0.1 and -600 about 0.5.
// Positive values are capped at 1, so sound is never amplified.
float MovieVolumeGain(int32_t hundredths_db) {
  if (hundredths_db <= kMovieVolumeSilent) return 0.0f;
  if (hundredths_db >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

MoviePlayer::MoviePlayer() = default;

MoviePlayer::~MoviePlayer() {
  // The thread uses the decoder and the audio device, so it must be joined before the device
  // closes.
  EndDecoding();
  if (audio_device_ != 0) {
    SDL_CloseAudioDevice(audio_device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool MoviePlayer::RenderFile(const char* path) {
  // stop_ doubles as the decoder's cancel flag, which lets EndDecoding break off a blocked read. A
  // player opens one movie in its life.
  if (opened_ || !decoder_.Open(path, &stop_)) return false;
  opened_ = true;
  // Failing to get sound is not an error; the movie then plays silently. SDL opens devices paused,
  // so nothing is heard before Run.
  if (decoder_.HasAudio() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = decoder_.SourceSampleRate() > 0 ? decoder_.SourceSampleRate() : 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // SDL converts to whatever the device takes, so the decoder's stereo
    // float at the source rate is what gets queued.
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_device_ != 0) {
      audio_rate_ = want.freq;
      decoder_.SetOutputSampleRate(audio_rate_);
    } else {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
  return true;
}

void MoviePlayer::Run() {
  bool start_thread = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_ || ended_ || state_ == State::kRunning) return;
    state_ = State::kRunning;
    // A new running stretch is measured from here; time from earlier stretches is already in
    // played_.
    run_since_ = MovieClockNow();
    start_thread = !started_;
    started_ = true;
  }
  if (audio_device_ != 0) SDL_PauseAudioDevice(audio_device_, 0);
  if (start_thread) thread_ = std::thread(&MoviePlayer::DecodeMain, this);
  wake_.notify_all();
}

void MoviePlayer::Pause() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_ || ended_ || state_ == State::kPaused) return;
    // Must come before the state changes, because PlayTimeLocked stops counting once the state is
    // not running. The decoding thread is not stopped; it naps when its queues are full.
    if (state_ == State::kRunning) played_ = PlayTimeLocked(MovieClockNow());
    state_ = State::kPaused;
  }
  if (audio_device_ != 0) SDL_PauseAudioDevice(audio_device_, 1);
}

void MoviePlayer::Stop() {
  EndDecoding();
  if (audio_device_ != 0) {
    SDL_PauseAudioDevice(audio_device_, 1);
    // The thread is already joined, so no more sound can arrive after the queue is cleared.
    SDL_ClearQueuedAudio(audio_device_);
  }
}

// The lock is released before joining because the thread needs the mutex to reach its exit. A
// second call, as from the destructor after Stop, finds nothing to join.
void MoviePlayer::EndDecoding() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == State::kRunning) played_ = PlayTimeLocked(MovieClockNow());
    state_ = State::kStopped;
    ended_ = true;
  }
  stop_ = true;
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

MoviePlayer::State MoviePlayer::GetState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

// With 3 s in played_ and a stretch begun 2 s ago, the answer is 5 s.
double MoviePlayer::PlayTimeLocked(Clock::time_point now) const {
  if (state_ != State::kRunning) return played_;
  return played_ + std::chrono::duration<double>(now - run_since_).count();
}

// Takes every due picture and keeps only the latest. At 0.10 s with pictures at 0.04, 0.08 and
// 0.12, the current one becomes 0.08 and serial_ rises by 2.
void MoviePlayer::AdvanceLocked(Clock::time_point now) {
  const double t = PlayTimeLocked(now);
  while (!pictures_.empty() && pictures_.front()->time <= t) {
    current_ = std::move(pictures_.front());
    pictures_.pop_front();
    ++serial_;
  }
}

// Complete means decoding is done, no picture is waiting, the clock has reached end_time_ and the
// device queue is empty or its grace has run out. A paused movie never completes.
bool MoviePlayer::CompletedLocked(Clock::time_point now) {
  if (state_ != State::kRunning || !input_done_ || completion_sent_) return false;
  AdvanceLocked(now);
  if (!pictures_.empty()) return false;
  const double t = PlayTimeLocked(now);
  if (t < end_time_) return false;
  const bool sound_left = audio_device_ != 0 && SDL_GetQueuedAudioSize(audio_device_) > 0;
  return !sound_left || t >= end_time_ + kSoundGraceSeconds;
}

bool MoviePlayer::GetEvent(int32_t* code, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait is the caller's, on the steady clock; the movie's own clock
  // only says whether it has ended.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
  for (;;) {
    if (CompletedLocked(MovieClockNow())) {
      // Set under the lock, so completion is reported once, to one caller.
      completion_sent_ = true;
      if (code != nullptr) *code = kMovieEventComplete;
      return true;
    }
    if (Clock::now() >= deadline) return false;
    // Releases the mutex while waiting. After a timeout the loop checks for completion once more
    // before returning false.
    wake_.wait_until(lock, deadline);
  }
}

// Applied as blocks are queued, so sound already on the device, roughly half a second, keeps the
// old volume.
void MoviePlayer::SetVolume(int32_t hundredths_db) { volume_ = hundredths_db; }
int32_t MoviePlayer::GetVolume() const { return volume_; }
bool MoviePlayer::HasSoundDevice() const { return audio_device_ != 0; }

void MoviePlayer::SetOwner(WindowHandle owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  owner_ = owner;
}

WindowHandle MoviePlayer::GetOwner() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return owner_;
}

void MoviePlayer::SetWindowPosition(int x, int y, int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  rect_[0] = x;
  rect_[1] = y;
  rect_[2] = width;
  rect_[3] = height;
}

void MoviePlayer::GetWindowPosition(int* x, int* y, int* width, int* height) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (x) *x = rect_[0];
  if (y) *y = rect_[1];
  if (width) *width = rect_[2];
  if (height) *height = rect_[3];
}

void MoviePlayer::SetVisible(bool visible) {
  std::lock_guard<std::mutex> lock(mutex_);
  visible_ = visible;
}

bool MoviePlayer::IsVisible() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return visible_;
}

// Null until the first picture is due. The shared pointer keeps the picture alive after the player
// moves on, and a changed serial tells the caller there is a new one.
std::shared_ptr<const MoviePicture> MoviePlayer::CurrentPicture(uint64_t* serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  AdvanceLocked(MovieClockNow());
  if (serial != nullptr) *serial = serial_;
  return current_;
}

// True when the clock has used up the decoded pictures while more input may still come.
bool MoviePlayer::IsBehindClock() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::kRunning || input_done_) return false;
  // Whatever is still queued after the due pictures are taken is ahead.
  AdvanceLocked(MovieClockNow());
  return pictures_.empty();
}

void MoviePlayer::DecodeMain(MoviePlayer* self) { self->DecodeLoop(); }

bool MoviePlayer::SoundQueueFull() const {
  if (audio_device_ == 0) return false;
  // Two float channels at 48000 Hz take 384000 bytes a second, so the queue counts as full at
  // 192000 bytes.
  const double queued = SDL_GetQueuedAudioSize(audio_device_) / (2.0 * sizeof(float) * audio_rate_);
  return queued >= kSoundAheadSeconds;
}

void MoviePlayer::QueueSound(MovieSound* sound) {
  const float gain = MovieVolumeGain(volume_);
  if (gain != 1.0f) {
    for (float& s : sound->samples) s *= gain;
  }
  // SDL copies the samples, so the caller's block may go away at once.
  SDL_QueueAudio(audio_device_, sound->samples.data(),
                 static_cast<uint32_t>(sound->samples.size() * sizeof(float)));
}

void MoviePlayer::DecodeLoop() {
  for (;;) {
    auto picture = std::make_shared<MoviePicture>();
    MovieSound sound;
    // Decoding runs without the lock, so callers asking for pictures or state do not wait for it.
    const MovieDecoder::Next next = decoder_.Decode(picture.get(), &sound);
    std::unique_lock<std::mutex> lock(mutex_);
    // Checked before the result, because a cancelled read also looks like the end of the movie.
    if (stop_) return;
    if (next == MovieDecoder::Next::kEnd) {
      input_done_ = true;
      wake_.notify_all();
      return;
    }
    if (next == MovieDecoder::Next::kPicture) {
      // Pictures whose time has come leave the queue whether or not anyone
      // presents them, so decoding never waits on the presenter.
      for (;;) {
        AdvanceLocked(MovieClockNow());
        if (stop_) return;
        if (pictures_.size() < kPicturesAhead) break;
        wake_.wait_for(lock, kDecoderNap);
      }
      // Picture and sound may end at different times and the later one decides; sound dropped for
      // want of a device does not count.
      end_time_ = std::max(end_time_, picture->time + picture->duration);
      pictures_.push_back(std::move(picture));
      continue;
    }
    if (audio_device_ == 0) continue;
    end_time_ = std::max(end_time_, sound.time + static_cast<double>(sound.samples.size() / 2) / sound.rate);
    while (SoundQueueFull()) {
      if (stop_) return;
      // The wait lets go of the mutex, so Pause, Stop and the presenter can get in while the sound
      // queue drains.
      wake_.wait_for(lock, kDecoderNap);
    }
    lock.unlock();
    QueueSound(&sound);
  }
}

}  // namespace qv::platform
