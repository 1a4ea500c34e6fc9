// The movie decoder and player over FFmpeg and SDL audio, on movies made
// by the test with FFmpeg's encoders.
#include "platform/movie/movie_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/movie_files.h"
#include "support/temp_folder.h"

using qv::platform::MovieDecoder;
using qv::platform::MoviePicture;
using qv::platform::MoviePlayer;
using qv::platform::MovieSound;
using qv::test::MoviePlan;
using qv::test::MovieVideo;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// The movie clock of these tests, in microseconds: it moves when a test
// moves it, and each reading may move it on by a set tick, which stands in
// for the time a read takes. A busy machine then slows a test down but
// never changes what the player sees.
std::atomic<int64_t> g_now_us{1000000000};
std::atomic<int64_t> g_tick_us{0};

Clock::time_point TestClock() {
  return Clock::time_point(std::chrono::microseconds(g_now_us.fetch_add(g_tick_us)));
}
Clock::time_point Now() { return Clock::time_point(std::chrono::microseconds(g_now_us.load())); }
void Advance(Clock::duration by) {
  g_now_us += std::chrono::duration_cast<std::chrono::microseconds>(by).count();
}

// Waits for what nothing but a stuck player takes a minute to do.
constexpr auto kGiveUp = std::chrono::seconds(60);

// Until the decoder has brought the picture due on the movie clock.
void WaitForDecoder(MoviePlayer* player) {
  const auto give_up = Clock::now() + kGiveUp;
  while (player->IsBehindClock() && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::platform::InitMovieDecoding();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_tick_us = 0;
    qv::platform::SetMovieClockForTesting(&TestClock);
  }
  void TearDown() override { qv::platform::SetMovieClockForTesting(nullptr); }

  std::string Make(const std::string& name, const MoviePlan& plan) {
    const std::string path = folder_ / name;
    std::string error;
    EXPECT_TRUE(qv::test::WriteMovieFile(path, plan, &error)) << error;
    return path;
  }

  qv::test::TempFolder folder_;
};

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

bool NearColour(uint32_t argb, uint32_t rgb, int tolerance) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(Channel(argb, shift) - Channel(rgb, shift)) > tolerance) return false;
  }
  return true;
}

uint32_t Centre(const MoviePicture& p) {
  return p.pixels[static_cast<size_t>(p.height / 2) * p.width + p.width / 2];
}

// Plays until the completion event, recording the centre colour of every
// new picture. The movie clock moves 10 ms at a time, once the decoder has
// the picture due, until it is `clock_limit` past where it started; there
// it stays. False when no completion came within a minute.
bool PlayToCompletion(MoviePlayer* player, std::vector<uint32_t>* colours, int* completions,
                      Clock::duration clock_limit = std::chrono::seconds(10)) {
  uint64_t last = 0;
  const auto clock_end = Now() + clock_limit;
  const auto give_up = Clock::now() + kGiveUp;
  while (Clock::now() < give_up) {
    WaitForDecoder(player);
    uint64_t serial = 0;
    auto picture = player->CurrentPicture(&serial);
    if (picture != nullptr && serial != last) {
      last = serial;
      if (colours != nullptr) colours->push_back(Centre(*picture) & 0xFFFFFF);
    }
    int32_t code = 0;
    if (player->GetEvent(&code, 1)) {
      EXPECT_EQ(code, qv::platform::kMovieEventComplete);
      ++*completions;
      return true;
    }
    if (Now() < clock_end) Advance(std::chrono::milliseconds(10));
  }
  return false;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes `head`, then zeros up to `size` bytes; the zeros are a hole in
// the file and take no disk.
bool WriteWithZeros(const std::string& path, const std::string& head, off_t size) {
  std::ofstream(path, std::ios::binary) << head;
  return truncate(path.c_str(), size) == 0;
}

}  // namespace

TEST_F(MoviePlayerTest, DecoderGivesEveryPictureAndTheToneInOrder) {
  struct Case {
    MovieVideo video;
    int tolerance;  // per colour channel
  };
  for (const Case& c : {Case{MovieVideo::kFfv1, 0}, Case{MovieVideo::kMpeg4, 24}}) {
    MoviePlan plan;
    plan.video = c.video;
    plan.colours = {kRed, kGreen, kBlue, kWhite};
    plan.tone_peak = 0.25;
    const std::string path = Make("decode.mkv", plan);
    MovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str(), nullptr));
    EXPECT_TRUE(decoder.HasVideo());
    EXPECT_TRUE(decoder.HasAudio());
    EXPECT_EQ(decoder.VideoWidth(), plan.width);
    EXPECT_EQ(decoder.VideoHeight(), plan.height);
    EXPECT_EQ(decoder.SourceSampleRate(), plan.sample_rate);

    std::vector<MoviePicture> pictures;
    size_t sound_frames = 0;
    float peak = 0.0f;
    for (int guard = 0; guard < 10000; ++guard) {
      MoviePicture picture;
      MovieSound sound;
      const MovieDecoder::Next next = decoder.Decode(&picture, &sound);
      if (next == MovieDecoder::Next::kEnd) break;
      if (next == MovieDecoder::Next::kPicture) pictures.push_back(std::move(picture));
      if (next == MovieDecoder::Next::kSound) {
        EXPECT_EQ(sound.rate, plan.sample_rate);
        sound_frames += sound.samples.size() / 2;
        for (float s : sound.samples) peak = std::max(peak, std::abs(s));
      }
    }
    ASSERT_EQ(pictures.size(), plan.colours.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_TRUE(NearColour(Centre(pictures[i]), plan.colours[i], c.tolerance))
          << std::hex << Centre(pictures[i]) << " frame " << i;
      EXPECT_NEAR(pictures[i].time, static_cast<double>(i) / plan.frames_per_second, 1e-3);
      EXPECT_NEAR(pictures[i].duration, 1.0 / plan.frames_per_second, 1e-6);
      EXPECT_EQ(Centre(pictures[i]) >> 24, 0xFFu);  // opaque
    }
    EXPECT_NEAR(static_cast<double>(sound_frames), 4.0 / 25.0 * plan.sample_rate, 1024.0);
    EXPECT_NEAR(peak, 0.25f, 0.01f);
    // The end stays the end.
    MoviePicture picture;
    MovieSound sound;
    EXPECT_EQ(decoder.Decode(&picture, &sound), MovieDecoder::Next::kEnd);
  }
}

TEST_F(MoviePlayerTest, EachMovieContainerOpens) {
  struct Case {
    const char* container;
    MovieVideo video;
    bool sound;
  };
  const Case cases[] = {
      {"matroska", MovieVideo::kFfv1, true}, {"avi", MovieVideo::kMpeg4, true},
      {"asf", MovieVideo::kMpeg4, true},     {"nut", MovieVideo::kMpeg4, true},
      {"mpeg", MovieVideo::kMpeg1, false},
  };
  for (const Case& c : cases) {
    MoviePlan plan;
    plan.container = c.container;
    plan.video = c.video;
    plan.colours = {kRed, kGreen, kBlue};
    plan.tone_peak = c.sound ? 0.25 : 0.0;
    const std::string path = Make(std::string("movie.") + c.container, plan);
    MovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(path.c_str(), nullptr)) << c.container;
    EXPECT_EQ(decoder.HasAudio(), c.sound) << c.container;
    std::vector<uint32_t> colours;
    for (int guard = 0; guard < 10000; ++guard) {
      MoviePicture picture;
      MovieSound sound;
      const MovieDecoder::Next next = decoder.Decode(&picture, &sound);
      if (next == MovieDecoder::Next::kEnd) break;
      if (next == MovieDecoder::Next::kPicture) colours.push_back(Centre(picture));
    }
    ASSERT_EQ(colours.size(), plan.colours.size()) << c.container;
    for (size_t i = 0; i < colours.size(); ++i) {
      EXPECT_TRUE(NearColour(colours[i], plan.colours[i], 24)) << c.container << " frame " << i;
    }
  }
}

TEST_F(MoviePlayerTest, FilesThatAreNoMoviesAreRefused) {
  const std::string text = folder_ / "notes.mkv";
  std::ofstream(text) << "these are not the pictures you are looking for\n";
  const std::string empty = folder_ / "empty.mkv";
  std::ofstream(empty).flush();
  for (const std::string& path : {std::string(), folder_ / "missing.mkv", text, empty, folder_.path()}) {
    MoviePlayer player;
    EXPECT_FALSE(player.RenderFile(path.c_str())) << path;
    player.Run();  // nothing to run
    EXPECT_EQ(player.GetState(), MoviePlayer::State::kStopped);
    int32_t code = 0;
    EXPECT_FALSE(player.GetEvent(&code, 1));
  }
}

TEST_F(MoviePlayerTest, PlaylistsAndScriptsAreRefusedAtOnce) {
  // Each names other files; the live playlist would reload itself for
  // minutes waiting for its missing piece. Timed on the steady clock, which
  // the reloading runs on; the bound only has to tell a refusal from those
  // minutes, however busy the machine.
  qv::platform::SetMovieClockForTesting(nullptr);
  const std::string other = Make("other.mkv", MoviePlan{});
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"live.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nx.ts\n"},
      {"absolute.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + other + "\n#EXT-X-ENDLIST\n"},
      {"concat.txt", "ffconcat version 1.0\nfile other.mkv\n"},
  };
  for (const Case& c : cases) {
    const std::string path = folder_ / c.name;
    std::ofstream(path, std::ios::binary) << c.text;
    const auto start = Clock::now();
    MoviePlayer player;
    EXPECT_FALSE(player.RenderFile(path.c_str())) << c.name;
    EXPECT_LT(Clock::now() - start, kGiveUp) << c.name;
  }
}

TEST_F(MoviePlayerTest, ReadsThatTakeTooLongGiveUp) {
  // A movie followed by a vast run of zeros, as a damaged or half-written
  // file may be: the demuxer scans the zeros for its next element.
  MoviePlan plan;
  // 3 s with sound: over half a megabyte, far more than opening reads.
  plan.colours.assign(75, kGreen);
  plan.tone_peak = 0.25;
  const std::string bytes = ReadAll(Make("source.mkv", plan));
  const size_t segment = bytes.find("\x18\x53\x80\x67");
  ASSERT_NE(segment, std::string::npos);
  ASSERT_EQ(bytes[segment + 4], '\x01');  // an eight-byte length
  // The segment's length made unknown, so that the zeros belong to it.
  std::string whole = bytes;
  whole.replace(segment + 4, 8, "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
  constexpr off_t kSize = off_t{1} << 38;
  constexpr auto kLimit = std::chrono::milliseconds(500);
  constexpr auto kWellWithin = std::chrono::seconds(5);
  // Each look at the clock while reading stands for a millisecond of it:
  // the limit is then a count of reads, the same on any machine.
  g_tick_us = 1000;

  // Opening: nothing but the file's head before the zeros.
  const std::string head_only = folder_ / "head_only.mkv";
  ASSERT_TRUE(WriteWithZeros(head_only, whole.substr(0, segment + 12), kSize));
  {
    MovieDecoder decoder;
    const auto start = Now();
    EXPECT_FALSE(decoder.Open(head_only.c_str(), nullptr, kLimit));
    EXPECT_LT(Now() - start, kWellWithin);
  }

  // Playing: the whole movie, then the zeros. It waits longer than the
  // limit before it decodes, as a paused movie does: each read gets its
  // own time.
  const std::string trailing = folder_ / "trailing_zeros.mkv";
  ASSERT_TRUE(WriteWithZeros(trailing, whole, kSize));
  MovieDecoder decoder;
  ASSERT_TRUE(decoder.Open(trailing.c_str(), nullptr, kLimit));
  Advance(kLimit + std::chrono::milliseconds(200));
  const auto start = Now();
  size_t pictures = 0;
  for (;;) {
    MoviePicture picture;
    MovieSound sound;
    const MovieDecoder::Next next = decoder.Decode(&picture, &sound);
    if (next == MovieDecoder::Next::kEnd) break;
    if (next == MovieDecoder::Next::kPicture) ++pictures;
  }
  EXPECT_EQ(pictures, plan.colours.size());
  EXPECT_LT(Now() - start, kWellWithin);
}

TEST_F(MoviePlayerTest, PicturesArriveInOrderAndCompletionComesOnce) {
  MoviePlan plan;
  plan.colours = {kRed, kRed, kGreen, kGreen, kBlue, kBlue};  // 0.24 s
  MoviePlayer player;
  ASSERT_TRUE(player.RenderFile(Make("order.mkv", plan).c_str()));
  uint64_t serial = 0;
  EXPECT_EQ(player.CurrentPicture(&serial), nullptr);  // nothing before it runs
  const auto start = Now();
  player.Run();
  std::vector<uint32_t> colours;
  int completions = 0;
  ASSERT_TRUE(PlayToCompletion(&player, &colours, &completions));
  // It plays in time, not as fast as it decodes.
  EXPECT_GE(Now() - start, std::chrono::milliseconds(200));
  // Every picture lasts four steps of the movie clock, and each step waits
  // for the decoder: each one is seen, once, in order, however slow the
  // machine.
  EXPECT_EQ(colours, plan.colours);
  int32_t code = 0;
  EXPECT_FALSE(player.GetEvent(&code, 20));
  EXPECT_EQ(completions, 1);
}

TEST_F(MoviePlayerTest, PauseHoldsThePictureAndTheEnd) {
  MoviePlan plan;
  plan.colours = {kRed, kGreen, kBlue};  // 0.12 s
  MoviePlayer player;
  ASSERT_TRUE(player.RenderFile(Make("pause.mkv", plan).c_str()));
  player.Run();
  // Into the second picture; a picture due before the pause may still be on
  // its way from the decoder, and is shown once it arrives.
  Advance(std::chrono::milliseconds(50));
  WaitForDecoder(&player);
  player.Pause();
  EXPECT_EQ(player.GetState(), MoviePlayer::State::kPaused);
  uint64_t held = 0;
  const auto picture = player.CurrentPicture(&held);
  ASSERT_NE(picture, nullptr);
  Advance(std::chrono::milliseconds(300));  // longer than the movie
  uint64_t serial = 0;
  int32_t code = 0;
  EXPECT_FALSE(player.GetEvent(&code, 1));
  EXPECT_EQ(player.CurrentPicture(&serial), picture);
  EXPECT_EQ(serial, held);
  player.Run();
  int completions = 0;
  EXPECT_TRUE(PlayToCompletion(&player, nullptr, &completions));
}

TEST_F(MoviePlayerTest, StopIsFinal) {
  MoviePlan plan;
  plan.colours.assign(50, kGreen);  // 2 s
  MoviePlayer player;
  ASSERT_TRUE(player.RenderFile(Make("stop.mkv", plan).c_str()));
  player.Run();
  player.Stop();
  EXPECT_EQ(player.GetState(), MoviePlayer::State::kStopped);
  player.Run();
  EXPECT_EQ(player.GetState(), MoviePlayer::State::kStopped);
  int32_t code = 0;
  EXPECT_FALSE(player.GetEvent(&code, 50));
}

TEST_F(MoviePlayerTest, DamagedMovieStillEnds) {
  // Everything after the file's head is overwritten with noise: what
  // decodes is shown, the rest skipped, and the movie completes.
  MoviePlan plan;
  plan.video = MovieVideo::kMpeg4;
  plan.colours.assign(12, kWhite);
  const std::string path = Make("damaged.mkv", plan);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string cluster = "\x1F\x43\xB6\x75";  // where the packets start
  const auto at = std::search(bytes.begin(), bytes.end(), cluster.begin(), cluster.end());
  ASSERT_NE(at, bytes.end());
  uint32_t noise = 12345;
  for (size_t i = static_cast<size_t>(at - bytes.begin()) + 24; i < bytes.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(noise >> 24);
  }
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  MoviePlayer player;
  ASSERT_TRUE(player.RenderFile(path.c_str()));
  player.Run();
  int completions = 0;
  EXPECT_TRUE(PlayToCompletion(&player, nullptr, &completions));
}

TEST_F(MoviePlayerTest, VolumeScalesTheSoundOnTheDevice) {
  // The sound goes to SDL's disk driver, which writes what the device
  // plays: stereo float samples at the movie's rate.
  struct Case {
    int32_t volume;  // hundredths of a decibel
    float peak;
  };
  for (const Case& c : {Case{0, 0.5f}, Case{-300, 0.5f * 0.70795f}, Case{-2000, 0.05f}, Case{-10000, 0.0f}}) {
    const std::string out = folder_ / ("sound" + std::to_string(-c.volume) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    MoviePlan plan;
    plan.colours = {kRed, kGreen};
    plan.tone_peak = 0.5;
    plan.tone_seconds = 0.2;
    {
      MoviePlayer player;
      ASSERT_TRUE(player.RenderFile(Make("tone.mkv", plan).c_str()));
      ASSERT_TRUE(player.HasSoundDevice());
      player.SetVolume(c.volume);
      EXPECT_EQ(player.GetVolume(), c.volume);
      player.Run();
      int completions = 0;
      // The clock stops past the tone, short of the time the player gives
      // a device that stopped taking sound: the movie completes once the
      // device has taken all of it.
      ASSERT_TRUE(PlayToCompletion(&player, nullptr, &completions, std::chrono::milliseconds(500)));
    }  // the device closes with the player
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t count = bytes.size() / sizeof(float);
    ASSERT_GE(count, static_cast<size_t>(0.2 * 48000 * 2)) << "volume " << c.volume;
    const auto* samples = reinterpret_cast<const float*>(bytes.data());
    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(samples[i]));
    EXPECT_NEAR(peak, c.peak, 0.01f) << "volume " << c.volume;
  }
}
