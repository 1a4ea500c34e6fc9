// The logo scene over "LOGO" packages written for each case, the loader
// reading them on the job threads, and scripted movie children: the order
// of its entries, the pictures' fades, holds, skips, scale and buffer, the
// movies' words, and what a list or a picture it cannot use does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "front/logo_rig.h"

namespace {

using qv::test::LogoFrame;
using qv::test::LogoStepPlan;

constexpr uint32_t kPicture = 0;
constexpr uint32_t kMovie = 1;
constexpr uint32_t kFadeIn = 4, kHold = 5, kFadeOut = 6;

class LogoSceneTest : public qv::test::LogoRig {};

// Presses decide once in each phase of a picture, on the fourth frame the
// phase is seen.
bool PressOncePerPhase(const std::vector<LogoFrame>& frames) {
  if (frames.empty()) return false;
  const uint32_t step = frames.back().picture.step;
  if (step < kFadeIn || step > kFadeOut) return false;
  int seen = 0;
  for (auto it = frames.rbegin(); it != frames.rend() && it->picture.step == step; ++it) ++seen;
  return seen == 3;
}

// Presses decide on every other frame, so that each press is a new one.
bool PressOften(const std::vector<LogoFrame>& frames) { return frames.size() % 2 == 0; }

TEST_F(LogoSceneTest, EachListPlaysItsEntriesInOrderWithTheirTimesSkipsAndScale) {
  struct Picture {
    uint32_t id;
    int fade_in, hold, fade_out;  // frames
    float sx, sy;
  };
  struct Movie {
    uint32_t id;
    int32_t no_skip, frames;
  };
  struct Case {
    const char* what;
    std::vector<LogoStepPlan> steps;
    float factor;
    bool (*press)(const std::vector<LogoFrame>&);
    std::vector<Picture> pictures;
    std::vector<Movie> movies;
    // The entries' order: P for a picture, M for a movie, with the id.
    const char* order;
  };
  const Case cases[] = {
      {"three entries, each after the one before has signalled",
       {{kPicture, 0, 0, 0.1f}, {kMovie, 2, 1, 1.5f}, {kPicture, 1, 0, 0.1f}},
       1.0f,
       nullptr,
       {{0, 18, 6, 18, 1.0f, 1.0f}, {1, 18, 6, 18, 3.75f, 4.25f}},
       {{2, 0, 90}},
       "P0 M2 P1"},
      {"2.0 seconds at full opacity between fades of 0.3",
       {{kPicture, 0, 0, 2.0f}},
       1.0f,
       nullptr,
       {{0, 18, 120, 18, 1.0f, 1.0f}},
       {},
       "P0"},
      {"the same at a frame factor of 3",
       {{kPicture, 0, 0, 2.0f}},
       3.0f,
       nullptr,
       {{0, 6, 40, 6, 1.0f, 1.0f}},
       {},
       "P0"},
      {"a picture that is not skippable ignores decide",
       {{kPicture, 1, 0, 0.5f}},
       1.0f,
       &PressOften,
       {{1, 18, 30, 18, 3.75f, 4.25f}},
       {},
       "P1"},
      {"a skippable picture ends one phase per press",
       {{kPicture, 1, 1, 0.5f}},
       1.0f,
       &PressOncePerPhase,
       {{1, 3, 3, 3, 3.75f, 4.25f}},
       {},
       "P1"},
      {"movies: not skippable, and one of less than a frame",
       {{kMovie, 2, 0, 2.0f}, {kMovie, 5, 1, 0.001f}},
       1.0f,
       nullptr,
       {},
       {{2, 1, 120}, {5, 0, 1}},
       "M2 M5"},
  };
  fake_.SetMovieFrames(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSteps(c.steps);
    GetPacingState().factor = c.factor;
    const uint32_t heap_before = GetHeapState().usedCount;
    const size_t calls_before = fake_.Calls().size();
    ASSERT_TRUE(RunLogo(c.press));

    // Order: each entry starts after the one before it has signalled.
    std::vector<std::pair<long, std::string>> events;  // start frame, name
    std::vector<std::pair<long, long>> spans;          // start, end
    for (size_t i = 0; i < frames_.size(); ++i) {
      const LogoFrame& f = frames_[i];
      const bool started = f.picture.step == 1 && (i == 0 || frames_[i - 1].picture.step != 1);
      if (started) {
        events.emplace_back(static_cast<long>(i), "P" + std::to_string(f.picture.id));
        spans.emplace_back(static_cast<long>(i), -1);
      }
      if (f.picture.step == 8 && i > 0 && frames_[i - 1].picture.step != 8 && !spans.empty()) {
        spans.back().second = static_cast<long>(i);
      }
    }
    for (size_t m = calls_before; m < fake_.Calls().size(); ++m) {
      const LogoMovieCall& call = fake_.Calls()[m];
      events.emplace_back(call.asked_at, "M" + std::to_string(call.id));
      spans.emplace_back(call.asked_at, call.signaled_at);
    }
    std::sort(events.begin(), events.end());
    std::sort(spans.begin(), spans.end());
    std::string order;
    for (const auto& e : events) order += (order.empty() ? "" : " ") + e.second;
    EXPECT_EQ(order, c.order);
    for (size_t i = 0; i + 1 < spans.size(); ++i) {
      EXPECT_GE(spans[i].second, 0) << "entry " << i << " never signalled";
      EXPECT_GT(spans[i + 1].first, spans[i].second)
          << "entry " << i + 1 << " started before " << i << " ended";
    }

    // Pictures: frames per phase, alpha 1 through the hold, the scale,
    // and the buffer back in the arena once each has ended.
    const auto phases = PhaseFrames();
    for (const Picture& p : c.pictures) {
      SCOPED_TRACE("picture " + std::to_string(p.id));
      ASSERT_EQ(phases.count(p.id), 1u);
      const std::map<uint32_t, int>& counts = phases.at(p.id);
      EXPECT_EQ(counts.count(kFadeIn) ? counts.at(kFadeIn) : 0, p.fade_in);
      EXPECT_EQ(counts.count(kHold) ? counts.at(kHold) : 0, p.hold);
      EXPECT_EQ(counts.count(kFadeOut) ? counts.at(kFadeOut) : 0, p.fade_out);
      float last_alpha = 0.0f;
      bool scaled = false;
      for (size_t i = 0; i < frames_.size(); ++i) {
        const LogoFrame& f = frames_[i];
        if (f.picture.id != p.id) continue;
        if (f.picture.step == kFadeIn) {
          EXPECT_GT(f.picture.alpha, last_alpha - 1e-6f);
          EXPECT_LT(f.picture.alpha, 1.0f);
        }
        if (f.picture.step == kHold) {
          EXPECT_FLOAT_EQ(f.picture.alpha, 1.0f);
        }
        if (f.picture.step >= kFadeIn && f.picture.step <= kFadeOut) {
          ASSERT_TRUE(f.drawn);
          EXPECT_TRUE(f.buffer);
          EXPECT_FLOAT_EQ(f.block.u_right, p.sx);
          EXPECT_FLOAT_EQ(f.block.v_bottom, p.sy);
          EXPECT_FLOAT_EQ(f.block.a, f.picture.alpha);
          scaled = true;
        }
        // Step 8 ran (and ended the picture) in the frame after it was set.
        if (f.picture.step == 8 && i > 0 && frames_[i - 1].picture.step == 8) {
          EXPECT_FALSE(f.buffer) << "the buffer is freed when the picture ends";
          EXPECT_FALSE(f.drawn);
        }
        last_alpha = f.picture.alpha;
      }
      EXPECT_TRUE(scaled);
    }
    EXPECT_EQ(GetHeapState().usedCount, heap_before) << "the logo's memory is back in the arena";

    // Movies: the words the movie task gets.
    ASSERT_EQ(fake_.Calls().size() - calls_before, c.movies.size());
    for (size_t m = 0; m < c.movies.size(); ++m) {
      const LogoMovieCall& call = fake_.Calls()[calls_before + m];
      EXPECT_EQ(call.id, c.movies[m].id);
      EXPECT_EQ(call.no_skip, c.movies[m].no_skip);
      EXPECT_EQ(call.skip_frames, c.movies[m].frames);
    }
  }
}

// Lists and pictures the scene cannot use: the mode ends at once, or the
// picture is left out, with the reason on stderr and nothing drawn.
TEST_F(LogoSceneTest, WhatCannotBePlayedIsLeftOutWithANote) {
  const LogoStepPlan one{kPicture, 1, 0, 0.1f};
  const std::vector<uint8_t> empty = qv::test::BuildLogoStepsRaw(0, {}, 4);
  const std::vector<uint8_t> past = qv::test::BuildLogoStepsRaw(2, {one}, 20);
  const std::vector<uint8_t> huge = qv::test::BuildLogoStepsRaw(1u << 30, {one}, 20);
  const std::vector<uint8_t> cut = qv::test::BuildLogoStepsRaw(1, {one}, 19);
  const std::vector<uint8_t> none;
  const std::vector<uint8_t> pictures =
      qv::test::BuildLogoSteps({{kPicture, qv::test::kLogoUndecodable, 0, 0.1f},
                                {kPicture, qv::test::kLogoTooLarge, 0, 0.1f},
                                {kPicture, 9, 0, 0.1f},
                                one});
  struct Case {
    const char* what;
    bool table_listed;
    const std::vector<uint8_t>* steps;  // null: no "STEP" entry
    std::vector<const char*> said;
    std::vector<uint32_t> shown;  // the pictures that reached their hold
  };
  const Case cases[] = {
      {"no table", false, &pictures, {"there is no \"LOGO\" / \"TABLE\""}, {}},
      {"no STEP entry", true, nullptr, {"has no \"STEP\" entry"}, {}},
      {"an empty entry", true, &none, {"shorter than its count"}, {}},
      {"n = 0", true, &empty, {"list is empty"}, {}},
      {"n one past the entry", true, &past, {"runs past its entry"}, {}},
      {"n of 2^30", true, &huge, {"runs past its entry"}, {}},
      {"a record cut short", true, &cut, {"runs past its entry"}, {}},
      {"pictures that do not decode, do not fit, do not exist",
       true,
       &pictures,
       {"picture 3 holds no image that decodes", "picture 4 cannot be read into its buffer",
        "there is no picture 9"},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseFileNames(c.table_listed);
    WriteTable(c.steps);
    const uint32_t heap_before = GetHeapState().usedCount;
    ::testing::internal::CaptureStderr();
    const bool ended = RunLogo();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    for (const char* text : c.said) EXPECT_NE(said.find(text), std::string::npos) << said;
    std::vector<uint32_t> shown;
    for (size_t i = 0; i < frames_.size(); ++i) {
      const LogoFrame& f = frames_[i];
      if (f.picture.step == kHold && (i == 0 || frames_[i - 1].picture.step != kHold))
        shown.push_back(f.picture.id);
      if (f.drawn) {
        EXPECT_EQ(f.picture.id, 1u) << "only a picture that decoded is drawn";
      }
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(fake_.Calls().empty());
    EXPECT_EQ(GetHeapState().usedCount, heap_before);
  }
}

// With every task record in use the scene cannot start its loader child:
// it stays on its step, says so once, and goes on once a record is free.
TEST_F(LogoSceneTest, AFullTaskPoolHoldsTheStepUntilARecordIsFree) {
  WriteSteps({{kPicture, 1, 0, 0.1f}});
  StartLogo();
  Frame();  // the root starts the logo
  std::vector<CTask*> fillers;
  while (CTask* t = TaskCreate(root_, nullptr, nullptr)) fillers.push_back(t);
  ASSERT_FALSE(fillers.empty());
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 10; ++i) Frame();
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Ended());
  const std::string note = "no task record is free";
  const size_t at = said.find(note);
  EXPECT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find(note, at + 1), std::string::npos) << "said once: " << said;

  for (CTask* t : fillers) TaskKill(t);
  const auto give_up = std::chrono::steady_clock::now() + qv::test::kPatientWait;
  bool held = false;
  while (!Ended() && std::chrono::steady_clock::now() < give_up) {
    Frame();
    held = held || frames_.back().picture.step == kHold;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_TRUE(Ended());
  EXPECT_TRUE(held) << "the picture played once records were free";
}

}  // namespace
