// The voice sequence players over real voice banks: start rules, the
// lines spoken in turn with their gaps, the start delay of the variants at
// two game speeds, the random starters, the scripted exchanges, and
// players whose line cannot be prepared.
#include "sound/voice/voice_sequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "platform/core/clock.h"
#include "sound/voice_fixture.h"
#include "support/wait_until.h"
#include "system/frame_time.h"

namespace {

using qv::test::SoundFrontRig;

CueId VoiceCue(int index) { return MakeVoiceCueId(index); }

class VoiceSequenceTest : public qv::test::VoiceTest {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    ResetVoiceSequencePlayer();
    CancelVoiceSequenceB();
    SetGameTimeScale(1.0f);
  }
  void TearDown() override {
    SetGameTimeScale(1.0f);
    VoiceTest::TearDown();
  }
};

// The fixture's voices sound once, 2205 samples at 22050 Hz.
constexpr uint64_t kLineMicros = 100000;

struct Step {
  int state;
  int lineCounter;
  CueId cue;
  int before = kVoicePlayerIdle;  // the state the frame's update began in
  uint64_t began = 0;             // real time around the frame's updates
  uint64_t ended = 0;
};

Step ReadA() {
  const VoiceSequencePlayer& a = GetVoiceSequencePlayer();
  return {a.state, a.lineCounter, a.cueId};
}

Step ReadB() {
  const VoiceScriptPlayer& b = GetVoiceScriptPlayer();
  return {b.state, b.lineCounter, GetCurrentVoiceCueId()};
}

// Frames until the player is idle, with what each left. The lines sound at
// the mixer's pace, so only a player still busy after the patient limit of
// real time gives up.
std::vector<Step> RunUntilIdle(void (*update)(), Step (*read)()) {
  std::vector<Step> steps;
  const auto give_up = std::chrono::steady_clock::now() + qv::test::kPatientWait;
  while ((steps.empty() || steps.back().state != kVoicePlayerIdle) &&
         std::chrono::steady_clock::now() < give_up) {
    const int before = read().state;
    const uint64_t began = qv::platform::NowMicros();
    update();
    SoundFrontRig::Update();
    const uint64_t ended = qv::platform::NowMicros();
    qv::platform::SleepMillis(2);
    Step step = read();
    step.before = before;
    step.began = began;
    step.ended = ended;
    steps.push_back(step);
  }
  return steps;
}

std::vector<Step> RunA() { return RunUntilIdle(&UpdateVoiceSequence, &ReadA); }
std::vector<Step> RunB() { return RunUntilIdle(&UpdateVoiceSequenceB, &ReadB); }

// The real time each line was waited for: from the start of the frame that
// began playing it (the last to start in a state before WaitEnd) to the end
// of the frame that saw it end. A slow machine only lengthens it.
std::vector<uint64_t> LineWaits(const std::vector<Step>& steps) {
  std::vector<uint64_t> waits;
  int counter = 0;
  size_t play = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].before != kVoicePlayerWaitEnd) play = i;
    if (steps[i].lineCounter != counter) {
      waits.push_back(steps[i].ended - steps[play].began);
      counter = steps[i].lineCounter;
    }
  }
  return waits;
}

int CountState(const std::vector<Step>& steps, int state) {
  int n = 0;
  for (const Step& s : steps) n += s.state == state ? 1 : 0;
  return n;
}

std::vector<CueId> CuesInTurn(const std::vector<Step>& steps) {
  std::vector<CueId> cues;
  for (const Step& s : steps) {
    if (s.cue != kNoCue && (cues.empty() || cues.back() != s.cue)) cues.push_back(s.cue);
  }
  return cues;
}

}  // namespace

TEST_F(VoiceSequenceTest, TheCurrentSequenceIsNotRestartedWithoutForce) {
  // Sequence 0 is the current one at program start.
  EXPECT_FALSE(StartVoiceSequence(0, false));
  EXPECT_EQ(GetVoiceSequencePlayer().state, kVoicePlayerIdle);
  EXPECT_FALSE(IsVoiceSequencePlaying());
  EXPECT_TRUE(StartVoiceSequence(0, true));
  EXPECT_EQ(GetVoiceSequencePlayer().state, kVoicePlayerStart);
  EXPECT_EQ(GetVoiceSequencePlayer().entry, &tables_.sequences[0]);

  ASSERT_TRUE(StartVoiceSequence(3, false));
  // The first line ends at the mixer's pace.
  qv::test::WaitUntil(
      [] {
        if (GetVoiceSequencePlayer().lineCounter != 0) return true;
        UpdateVoiceSequence();
        SoundFrontRig::Update();
        return false;
      },
      qv::test::kPatientWait, std::chrono::milliseconds(2));
  ASSERT_EQ(GetVoiceSequencePlayer().lineCounter, 1);
  const VoiceSequencePlayer before = GetVoiceSequencePlayer();
  EXPECT_FALSE(StartVoiceSequence(3, false));
  EXPECT_EQ(GetVoiceSequencePlayer().lineCounter, 1) << "not reset";
  EXPECT_EQ(GetVoiceSequencePlayer().state, before.state);
  EXPECT_TRUE(IsVoiceSequencePlaying());
  StopVoice(0);
  EXPECT_FALSE(IsVoiceSequencePlaying());
}

TEST_F(VoiceSequenceTest, BothLinesAreSpokenInTurnTwoUnitsApart) {
  ASSERT_TRUE(StartVoiceSequence(3, true));
  const std::vector<Step> steps = RunA();
  ASSERT_EQ(steps.back().state, kVoicePlayerIdle);
  EXPECT_EQ(steps.back().lineCounter, 2);
  EXPECT_EQ(CuesInTurn(steps), (std::vector<CueId>{VoiceCue(3), VoiceCue(4)}));
  // A gap of 2 units at 0.5 a frame: the frame the first line ends and
  // three more end in it; the fourth starts the next line.
  EXPECT_EQ(CountState(steps, kVoicePlayerGap), 4);
  // Each line was heard to its end: waited for at least half its length
  // (the mixer never plays faster than real time; its buffering may take
  // a little off), where a player that did not wait takes one frame.
  const std::vector<uint64_t> waits = LineWaits(steps);
  ASSERT_EQ(waits.size(), 2u);
  for (uint64_t wait : waits) EXPECT_GE(wait, kLineMicros / 2) << "each line was heard to its end";
  EXPECT_FALSE(IsVoiceSequencePlaying());
  // Ended: further updates do nothing.
  UpdateVoiceSequence();
  EXPECT_EQ(GetVoiceSequencePlayer().state, kVoicePlayerIdle);

  // A one-line entry.
  ASSERT_TRUE(StartVoiceSequence(50, true));
  const std::vector<Step> one = RunA();
  EXPECT_EQ(CuesInTurn(one), (std::vector<CueId>{VoiceCue(50)}));
  EXPECT_EQ(CountState(one, kVoicePlayerGap), 0);
}

TEST_F(VoiceSequenceTest, TheVariantStartWaitsTwoSecondsOfGameTime) {
  struct Case {
    int variant;
    float timeScale;
    int sequence;
    int waitingFrames;
  };
  const Case cases[] = {{7, 1.0f, 28, 120}, {7, 0.5f, 28, 240}, {8, 1.0f, 27, 120}, {3, 1.0f, 29, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "variant " << c.variant << " scale " << c.timeScale);
    ResetVoiceSequencePlayer();
    SetGameTimeScale(c.timeScale);
    SetVoiceSequenceVariant(c.variant);
    ASSERT_TRUE(StartVoiceSequenceByVariant());
    EXPECT_EQ(GetVoiceSequencePlayer().sequence, c.sequence);
    int waiting = 0;
    while (waiting < 1000) {
      UpdateVoiceSequence();
      if (GetVoiceSequencePlayer().state != kVoicePlayerStart) break;
      ++waiting;
    }
    EXPECT_EQ(waiting, c.waitingFrames);
    EXPECT_EQ(GetVoiceSequencePlayer().cueId, VoiceCue(c.sequence));
    StopVoice(0);
    SoundFrontRig::Update(3);
  }
  // The same variant again is the current sequence: not started, though
  // the delay is set.
  ResetVoiceSequencePlayer();
  SetVoiceSequenceVariant(8);
  ASSERT_TRUE(StartVoiceSequenceByVariant());
  EXPECT_FALSE(StartVoiceSequenceByVariant());
}

TEST_F(VoiceSequenceTest, RandomStartersDrawFromTheirThreeSequences) {
  struct Case {
    bool (*start)();
    int current;
    std::set<int> allowed;
  };
  const Case cases[] = {
      {StartSequenceFrom6, 0, {6, 7, 8}},       {StartSequenceFrom9, 0, {9, 10, 11}},
      {StartSequenceFrom12, 13, {12, 14}},  // never the current one
      {StartSequenceFrom15, 0, {15, 16, 17}},   {StartSequenceFrom18Or12, 19, {18, 20, 12, 13, 14}},
      {StartSequenceFrom30, 0, {30, 31, 32}},   {RestartSequenceFrom21, 0, {21, 22, 23}},
      {RestartSequenceFrom24, 0, {24, 25, 26}},
  };
  for (const Case& c : cases) {
    std::set<int> seen;
    for (int i = 0; i < 60; ++i) {
      StartVoiceSequence(c.current, true);
      EXPECT_TRUE(c.start());
      seen.insert(GetVoiceSequencePlayer().sequence);
    }
    EXPECT_EQ(seen, c.allowed) << "from " << *c.allowed.begin();
  }

  // A restart stops the player's voice at once.
  ASSERT_TRUE(StartVoiceSequence(5, true));
  while (GetVoiceSequencePlayer().state != kVoicePlayerWaitEnd) {
    UpdateVoiceSequence();
    SoundFrontRig::Update();
  }
  const int slot = GetVoiceSequencePlayer().slot;
  ASSERT_TRUE(IsSlotActive(slot));
  RestartSequenceFrom21();
  SoundFrontRig::Update(3);
  EXPECT_FALSE(IsSlotActive(slot));
}

TEST_F(VoiceSequenceTest, ScriptsAreFoundForEitherOrderOfThePairAndSpokenFiveUnitsApart) {
  StartVoiceSequenceB(5, 2, 1);
  ASSERT_TRUE(IsVoiceSequenceBPlaying());
  EXPECT_EQ(GetVoiceScriptPlayer().record, &tables_.scripts[1]);
  const std::vector<Step> steps = RunB();
  EXPECT_EQ(CuesInTurn(steps), (std::vector<CueId>{VoiceCue(11), VoiceCue(12), VoiceCue(13)}));
  // Two gaps of 5 units: the frame a line ends and nine more end in each.
  EXPECT_EQ(CountState(steps, kVoicePlayerGap), 20);
  EXPECT_EQ(steps.back().lineCounter, 7);
  EXPECT_FALSE(IsVoiceSequenceBPlaying());

  // No record for the pair and key: idle at once.
  StartVoiceSequenceB(2, 5, 2);
  EXPECT_FALSE(IsVoiceSequenceBPlaying());
  EXPECT_EQ(GetVoiceScriptPlayer().record, nullptr);
  // Events map to keys 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4.
  const int keys[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4};
  for (int e = 0; e < 11; ++e) EXPECT_EQ(VoiceScriptKeyOfEvent(e), keys[e]) << e;
  StartVoiceSequenceBForEvent(5, 2, 6);
  EXPECT_FALSE(IsVoiceSequenceBPlaying());
  StartVoiceSequenceBForEvent(5, 2, 9);
  EXPECT_EQ(GetVoiceScriptPlayer().record, &tables_.scripts[2]);

  // Cancel leaves the line playing; stop ends it.
  while (GetVoiceScriptPlayer().state != kVoicePlayerWaitEnd) {
    UpdateVoiceSequenceB();
    SoundFrontRig::Update();
  }
  const int slot = GetCurrentVoiceSlot();
  ASSERT_TRUE(IsSlotActive(slot));
  CancelVoiceSequenceB();
  SoundFrontRig::Update();
  EXPECT_FALSE(IsVoiceSequenceBPlaying());
  EXPECT_TRUE(IsSlotActive(slot));
  StartVoiceSequenceB(2, 5, 3);
  UpdateVoiceSequenceB();
  StopVoiceSequenceB();
  SoundFrontRig::Update(3);
  EXPECT_FALSE(IsVoiceSequenceBPlaying());
  EXPECT_FALSE(IsCurrentVoicePlaying());
}

TEST_F(VoiceSequenceTest, ALineThatCannotBePreparedEndsThePlayer) {
  // No bank under this index: nothing can be prepared.
  SetVoiceBankIndex(9);
  ASSERT_TRUE(StartVoiceSequence(3, true));
  UpdateVoiceSequence();
  EXPECT_EQ(GetVoiceSequencePlayer().state, kVoicePlayerIdle);
  EXPECT_EQ(GetVoiceSequencePlayer().slot, -1);
  EXPECT_FALSE(IsVoiceSequencePlaying());

  StartVoiceSequenceB(0, 1, 0);
  ASSERT_TRUE(IsVoiceSequenceBPlaying());
  UpdateVoiceSequenceB();
  EXPECT_FALSE(IsVoiceSequenceBPlaying()) << "not left waiting for a cue that never comes";

  // With the bank back both play again.
  SelectSystemVoiceBank();
  ASSERT_TRUE(StartVoiceSequence(3, true));
  EXPECT_EQ(CuesInTurn(RunA()).size(), 2u);
  StartVoiceSequenceB(1, 0, 0);
  EXPECT_EQ(CuesInTurn(RunB()), (std::vector<CueId>{VoiceCue(1), VoiceCue(2)}));
}

TEST_F(VoiceSequenceTest, PauseAndResumeReachThePlayersVoice) {
  ASSERT_TRUE(StartVoiceSequence(7, true));
  while (GetVoiceSequencePlayer().state != kVoicePlayerWaitEnd) {
    UpdateVoiceSequence();
    SoundFrontRig::Update();
  }
  const int slot = GetVoiceSequencePlayer().slot;
  PauseSequenceVoice();
  SoundFrontRig::Update();
  EXPECT_EQ(GetSoundSlot(slot)->state, kSlotPaused);
  ResumeSequenceVoice();
  SoundFrontRig::Update();
  EXPECT_EQ(GetSoundSlot(slot)->state, kSlotPlaying);
  StopVoice(0);
}
