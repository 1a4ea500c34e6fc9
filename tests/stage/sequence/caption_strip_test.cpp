// The caption strip over the sound front end booted with tone banks of our
// own (the action banks hold the boss entrances' cues) and a subtitle pack
// of the text-table writer: its states frame by frame, the refusals, and
// the captions a boss entrance's voices request.
#include "stage/sequence/caption_strip.h"

#include <gtest/gtest.h>

#include <vector>

#include "assets/subtitle_table.h"
#include "sound/sound_front_fixture.h"
#include "stage/sequence/stage_event_sequence.h"
#include "support/text_table_writer.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {
using qv::test::BuildSubtitleEntry;
using qv::test::BuildSubtitlePack;
using qv::test::FrontBankPlan;

class CaptionTest : public qv::test::SoundFrontTest {
 protected:
  void SetUp() override {
    std::vector<FrontBankPlan> banks = qv::test::StandardBanks();
    for (FrontBankPlan& bank : banks) {
      // The voices sound once, for a tenth of a second.
      if (bank.name == "ACTSE" || bank.name == "ACTSEen") {
        bank.cues = {"hit", "99_05780", "99_05790", "never"};
        bank.looping = false;
        bank.toneSamples = 2205;
      }
    }
    rig_.Publish(banks);
    rig_.Boot();
    ASSERT_GE(qv::test::SoundFrontRig::LoadAndPrepare("ACTSE"), 0);
    ASSERT_GE(qv::test::SoundFrontRig::LoadAndPrepare("ACTSEen"), 0);
    pack_ = BuildSubtitlePack({BuildSubtitleEntry({{"99_05780", "the first line"},
                                                   {"99_05790", "shown"},
                                                   {"99_05790", "hidden"},
                                                   {"never", "silent"}})});
    CTextPackTable::Load(GetSubtitleTable(), pack_.data(), static_cast<uint32_t>(pack_.size()));
    SetVoiceLanguage(1);
    strip_ = GetCaptionStrip();
    ClearCaptionRequest(strip_);
  }
  void TearDown() override {
    ClearCaptionRequest(strip_);
    ClearTextPackTable();
    SetVoiceLanguage(0);
  }
  static int32_t Cue(const char* name) { return FindCueIdInBank("ACTSE", name); }

  std::vector<uint8_t> pack_;
  CCaptionStrip* strip_ = nullptr;
};

TEST_F(CaptionTest, TimedCaptionStaysUntilItsTimeReaches60ThenTwoFramesToIdle) {
  CaptionRequest request;
  InitCaptionRequest(&request);
  EXPECT_EQ(request.y, 480.0f);
  EXPECT_EQ(request.key, -1);
  request.key = Cue("99_05780");
  ASSERT_TRUE(strip_->Show(request));
  EXPECT_EQ(strip_->GetState(), 1);
  EXPECT_EQ(strip_->Update(), 1);  // timed: on at once
  EXPECT_EQ(strip_->GetState(), 2);
  strip_->Update();
  ASSERT_EQ(strip_->GetState(), 3);
  int frames = 0;
  while (strip_->GetState() == 3 && frames < 500) {
    strip_->Update();
    ++frames;
  }
  EXPECT_EQ(frames, 61) << "60 frames below 60 units, then the one that sees it";
  // The time grows in the update that ends the show too.
  EXPECT_EQ(strip_->GetDisplayTime(), 61.0f);
  EXPECT_EQ(strip_->Update(), 1);
  EXPECT_EQ(strip_->GetState(), 5);
  EXPECT_EQ(strip_->Update(), -1);
  EXPECT_EQ(strip_->GetState(), 6);
  EXPECT_EQ(strip_->Draw(), -1);
}

TEST_F(CaptionTest, TimedCaptionKeepsItsLongerMinimum) {
  CaptionRequest request;
  request.key = Cue("99_05780");
  request.minimum_time = 90.0f;
  ASSERT_TRUE(strip_->Show(request));
  int frames = 0;
  while (strip_->GetState() != 4 && frames < 500) {
    strip_->Update();
    ++frames;
  }
  EXPECT_EQ(strip_->GetDisplayTime(), 91.0f) << "shown until 90, grown once more";
}

TEST_F(CaptionTest, VoiceLinkedCaptionWaitsForItsCue) {
  ASSERT_TRUE(strip_->Request(0, Cue("never"), 416.0f, false));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(strip_->Update(), 1);
  EXPECT_EQ(strip_->GetState(), 1) << "the cue never starts";
  EXPECT_EQ(strip_->Draw(), 0) << "nothing is drawn while it waits";
}

TEST_F(CaptionTest, RefusalsLeaveTheStripAsItWas) {
  EXPECT_FALSE(strip_->Request(0, Cue("hit"), 416.0f, false)) << "no item names the cue";
  EXPECT_FALSE(strip_->Request(0, -1, 416.0f, false));
  EXPECT_FALSE(strip_->Request(1, Cue("99_05780"), 416.0f, false)) << "no table 1";
  EXPECT_EQ(strip_->GetState(), 0);
  EXPECT_EQ(strip_->Update(), -1);
  // A new request replaces the one shown.
  ASSERT_TRUE(strip_->Request(0, Cue("never"), 416.0f, false));
  ASSERT_TRUE(strip_->Request(0, Cue("99_05790"), 400.0f, true));
  EXPECT_EQ(strip_->GetRequest().key, Cue("99_05790"));
  EXPECT_EQ(strip_->GetRequest().band, 1);
  int index = -1;
  EXPECT_STREQ(FindSubtitleText(0, Cue("99_05790"), &index, &CaptionCueIdOf), "shown");
  EXPECT_EQ(index, 1) << "the first of two items with the cue's name";
  // Only states 0..6 are taken.
  strip_->SetState(7);
  EXPECT_EQ(strip_->GetState(), 1);
  strip_->SetState(-1);
  EXPECT_EQ(strip_->GetState(), 1);
  strip_->SetState(6);
  EXPECT_EQ(strip_->GetState(), 6);
}

// List F's first voice, stepped to: the caption of its cue at y 416 with
// voice language 1; none with language 0.
TEST_F(CaptionTest, BossEntranceVoiceRequestsItsCaption) {
  for (int language : {1, 0}) {
    SCOPED_TRACE(language);
    SetVoiceLanguage(language);
    ClearCaptionRequest(strip_);
    StageEventSequence seq;
    seq.Init();
    ASSERT_TRUE(seq.Select(HashName("BossEvent1")));
    seq.Start();
    seq.DrawStep();
    int frames = 0;
    while (seq.GetNextIndex() < 10 && frames < 500) {
      seq.Step();
      ++frames;
    }
    if (language == 1) {
      EXPECT_EQ(strip_->GetState(), 1);
      EXPECT_EQ(strip_->GetRequest().key, Cue("99_05780"));
      EXPECT_EQ(strip_->GetRequest().y, 416.0f);
      EXPECT_EQ(strip_->GetRequest().band, 0);
      EXPECT_EQ(strip_->GetRequest().kind, 1);
    } else {
      EXPECT_EQ(strip_->GetState(), 0);
    }
    seq.Release();
  }
}

}  // namespace
