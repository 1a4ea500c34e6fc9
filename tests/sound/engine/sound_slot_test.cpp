// Sound slots: a cue's life from play to a free slot, the slot limit,
// fades counted in engine updates, the limit groups of the known banks,
// pausing, ducking of music and its recovery, and callback objects.
#include "sound/engine/sound_slot.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound/engine/cue_rules.h"
#include "sound/sound_fixture.h"
#include "system/frame_time.h"

namespace {

using qv::test::SoundEngineRig;
using qv::test::SoundTest;

// The bank the tests register their tone under unless they need a second one, which is then bank
// 2. Play defaults to it, so the two must stay in step.
constexpr int kBank = 1;

// Plays a cue of a registered bank as a sound effect and returns its slot, or -1 when the engine
// refuses it. Fades need a callback: with none given, a fade_in_steps above zero has no effect.
int Play(int cue, BRELOK::ISoundPlaybackCallback* callback = nullptr, float volume = 1.0f,
         int fade_in_steps = 0, int bank = kBank) {
  return SoundPlayCue(SoundEngineRig::Cue(bank, cue), kSoundEffect, -1, callback, volume, fade_in_steps);
}

TEST_F(SoundTest, CueLivesFromPlayToAFreeSlot) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "OTHER", 2), 1);
  CGameSoundCallback callback;
  const int slot = Play(1, &callback);
  // With all slots free the lowest is handed out, so the number is exact, and the callback's
  // handle receives the same number.
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(callback.handle, 0);
  EXPECT_EQ(SoundEngineRig::SlotState(slot), kSlotPlaying);
  EXPECT_TRUE(IsCuePlaying(SoundEngineRig::Cue(kBank, 1)));
  EXPECT_TRUE(IsSlotPlayingCue(slot, SoundEngineRig::Cue(kBank, 1)));
  EXPECT_EQ(GetSlotCueId(slot), 0x00010001);
  EXPECT_EQ(GetSlotBankIndex(slot), kBank);
  // A slot's volume runs from 0 to 1 and the cue's "Volume" variable from 0 to 100, so the default
  // 1.0 reads as 100.
  EXPECT_FLOAT_EQ(SoundEngineRig::CueVolume(slot), 100.0f);
  EXPECT_EQ(GetSoundSlot(slot)->channelCount, 1);

  EXPECT_EQ(StopCueSlot(slot), 1);
  // Stopping only asks for the end; an engine update releases the slot once the cue has stopped.
  // That may be the first or the second update, hence a range and not one number.
  const int updates = SoundEngineRig::UpdatesUntilFree(slot);
  EXPECT_GE(updates, 1);
  EXPECT_LE(updates, 2);
  // The release puts the handle back to -1. Slot numbers are reused, so a handle kept beyond this
  // point could name another cue.
  EXPECT_EQ(callback.handle, -1);
  EXPECT_FALSE(IsCuePlaying(SoundEngineRig::Cue(kBank, 1)));
  EXPECT_EQ(GetSlotBankIndex(slot), -1);
}

TEST_F(SoundTest, ThirtyThirdCueIsRefused) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "OTHER"), 1);
  ASSERT_EQ(GetSoundSlotCount(), 32);
  // Slots fill in rising order, so the play number i must land in slot i; any other number would
  // mean a slot was skipped or freed early.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(Play(0), i);
  EXPECT_EQ(Play(0), -1);
  SoundEngineRig::Update();
  EXPECT_EQ(Play(0), -1) << "limit groups free no slots";
  // The return value counts the slots that were told to stop. After two updates all are free and
  // the search starts again at slot 0.
  EXPECT_EQ(StopAllCues(), 32);
  SoundEngineRig::Update(2);
  EXPECT_EQ(Play(0), 0);
}

TEST_F(SoundTest, PreparedCueSoundsOnlyOncePlayed) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "OTHER"), 1);
  const int slot = SoundPrepareCue(SoundEngineRig::Cue(kBank, 0), kSoundVoice, 1, nullptr, 0.5f);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(SoundEngineRig::SlotState(slot), kSlotPrepared);
  EXPECT_TRUE(IsCueReady(SoundEngineRig::Cue(kBank, 0)));
  // The volume is handed over when the cue is prepared, not when it is played: 0.5 already reads
  // as 50 here.
  EXPECT_FLOAT_EQ(SoundEngineRig::CueVolume(slot), 50.0f);
  EXPECT_EQ(SoundPlayPreparedSlot(slot), 1);
  // The slot's state follows the cue during an update, so it is read as playing only after one.
  SoundEngineRig::Update();
  EXPECT_EQ(SoundEngineRig::SlotState(slot), kSlotPlaying);
}

TEST_F(SoundTest, LimitGroupsStopTheOldestCue) {
  // The bank's name picks the rule table. The bank needs 196 cues so that the highest index played
  // below, 182, exists in it.
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "ACTSE", 196), 1);
  struct Case {
    const char* what;
    std::vector<int> cues;      // played in order
    std::vector<bool> playing;  // afterwards
  };
  // When a group is full, the next play pushes out its oldest cue. For group 2 that gives 21, 74,
  // then 112 stops 21 and 30 stops 74, leaving the last two. The same cue played again counts as a
  // further entry, as 152 and 182 show.
  const Case cases[] = {
      {"group 0 holds one", {152, 152}, {false, true}},
      {"group 1 holds two", {79, 105, 170}, {false, true, true}},
      {"group 2 holds two", {21, 74, 112, 30}, {false, false, true, true}},
      {"the further group holds three", {182, 182, 182, 182}, {false, true, true, true}},
      {"cues without rules are not limited", {0, 0, 0}, {true, true, true}},
  };
  for (const Case& c : cases) {
    std::vector<int> slots;
    for (int cue : c.cues) {
      slots.push_back(Play(cue));
      ASSERT_GE(slots.back(), 0) << c.what;
    }
    // The plays follow each other without an update, so age is the order of play alone. The two
    // updates then give the cues that were pushed out time to leave their slots.
    SoundEngineRig::Update(2);
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(IsSlotActive(slots[i]), c.playing[i]) << c.what << ", cue " << i;
    }
    // Empties the slots between cases, so a cue left over from one cannot count against a limit in
    // the next.
    StopAllCues();
    SoundEngineRig::Update(2);
  }
}

TEST_F(SoundTest, CueIndexPastTheRuleTableHasNoRules) {
  // "BGM" rules know 62 cues; a bank with more gives the rest none.
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "BGM", 100), 1);
  const int a = Play(80);
  const int b = Play(99);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  SoundEngineRig::Update();
  // Both lists of all ducking groups must stay empty. A rule read from beyond the table would show
  // here as a cue that triggers or is lowered.
  for (int g = 0; g < kDuckingGroupCount; ++g) {
    EXPECT_TRUE(GetDuckingGroup(g)->Triggers().IsEmpty());
    EXPECT_TRUE(GetDuckingGroup(g)->Ducked().IsEmpty());
  }
  EXPECT_EQ(GetCueRule(0, 80).triggerMask, 0);
  // Mask 4 is bit 2, so cue 56 triggers ducking group 2. A non-zero entry in the same table shows
  // that the 0 for cue 80 comes from the bound and not from a table without rules.
  EXPECT_EQ(GetCueRule(0, 56).triggerMask, 4);
}

// A few slots in fixed states, for the group bookkeeping alone.
class FakeCue : public qv::audio::Cue {
 public:
  qv::audio::AudioResult Play() override { return {}; }
  qv::audio::AudioResult Stop(uint32_t) override { return {}; }
  qv::audio::AudioResult Pause(bool) override { return {}; }
  // Reports playing at all times, so what the group drops in this test depends on the slot's own
  // state field and not on the cue.
  uint32_t GetState() override { return qv::audio::kCuePlaying; }
  uint16_t GetVariableIndex(const char*) override { return qv::audio::kInvalidVariableIndex; }
  qv::audio::AudioResult SetVariable(uint16_t, float) override { return {}; }
  qv::audio::AudioResult GetVariable(uint16_t, float*) override { return {}; }
  qv::audio::AudioResult SetMatrixCoefficients(uint32_t, uint32_t, const float*, size_t) override {
    return {};
  }
  qv::audio::AudioResult GetProperties(qv::audio::CueProperties*) override { return {}; }
  void Destroy() override {}
};

TEST(CueLimitGroupTest, EntriesLeavingTogetherLeaveNoGaps) {
  FakeCue cue;
  // One slot more than the group holds: the fifth tests the full group first and later the place
  // of a new entry.
  SoundSlot slots[5];
  for (SoundSlot& s : slots) {
    s.Construct();
    s.cue = &cue;
    s.state = kSlotPlaying;
  }
  CueLimitGroup group(4);
  for (int i = 0; i < 4; ++i) group.Add(&slots[i]);
  EXPECT_TRUE(group.IsFull());
  group.Add(&slots[4]);
  EXPECT_EQ(group.Count(), 4) << "adding to a full group does nothing";

  // Two neighbours leave in one purge. If removing index 1 moved the next entry down and the loop
  // then stepped on, slot 2 would be missed. Paused slots leave a group just as stopped ones do.
  slots[1].state = kSlotStopped;
  slots[2].state = kSlotPaused;
  group.Purge();
  ASSERT_EQ(group.Count(), 2);
  EXPECT_EQ(group.At(0), &slots[0]);
  EXPECT_EQ(group.At(1), &slots[3]);
  group.Add(&slots[4]);
  EXPECT_EQ(group.At(2), &slots[4]) << "after the remaining oldest";
  // Taking the oldest removes index 0 and moves the rest down: slots 0, 3, 4 become 3, 4.
  EXPECT_EQ(group.TakeOldest(), &slots[0]);
  EXPECT_EQ(group.At(0), &slots[3]);
  EXPECT_EQ(group.Count(), 2);
  CueLimitGroup empty(1);
  EXPECT_EQ(empty.TakeOldest(), nullptr);
}

TEST_F(SoundTest, FadeOutOfThirtySteps) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "OTHER"), 1);
  // Without a callback the fade-out would be an immediate stop, and there would be no steps to
  // count.
  CGameSoundCallback callback;
  const int slot = Play(0, &callback);
  ASSERT_GE(slot, 0);
  ASSERT_EQ(FadeOutCueSlot(slot, 30), 1);
  for (int update = 1; update <= 30; ++update) {
    SoundEngineRig::Update();
    // Each update takes off 100/30, so update 15 reads 50 and update 30 reads 0. The slot still
    // counts as fading out at 0, because the end is only noticed by the following update.
    EXPECT_NEAR(SoundEngineRig::CueVolume(slot), 100.0f - update * 100.0f / 30.0f, 0.01f)
        << "update " << update;
    EXPECT_EQ(GetSoundSlot(slot)->fadeFlags, kFadingOut);
  }
  SoundEngineRig::Update();  // 31: the fade reports its end
  EXPECT_EQ(GetSoundSlot(slot)->fadeFlags, kStopAfterFade);
  EXPECT_EQ(callback.fadeMode, 0);
  EXPECT_TRUE(IsSlotActive(slot));
  SoundEngineRig::Update();  // 32: stopped
  EXPECT_EQ(GetSoundSlot(slot)->fadeFlags, 0u);
  // The cue is stopped but the slot has not let go of it yet, so its state can still be read
  // through the slot. After the release below that would no longer hold.
  EXPECT_EQ(GetSoundSlot(slot)->cue->GetState(), qv::audio::kCueStopped);
  const int after = SoundEngineRig::UpdatesUntilFree(slot);
  EXPECT_GE(after, 1);
  EXPECT_LE(after, 2);
  EXPECT_EQ(callback.handle, -1);
}

TEST_F(SoundTest, FadesRunOnTheCallersVolume) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "OTHER"), 1);
  struct Case {
    const char* what;
    float volume;
    int fadeIn;
    int fadeOutAfter;  // updates of fade-in before the fade-out starts; -1 none
    int fadeOut;
    std::vector<float> levels;  // "Volume" after each update
  };
  // The first case climbs to 60 in four steps of 15 and stays there. The second climbs by 10 to
  // 40, and its eight-step fade-out then divides the 40 reached, not the full 100, giving steps of
  // 5 and 0 at update 12.
  const Case cases[] = {
      {"fade-in to the volume", 0.6f, 4, -1, 0, {15, 30, 45, 60, 60, 60}},
      {"fade-out from the level the fade-in reached",
       1.0f,
       10,
       4,
       8,
       {10, 20, 30, 40, 35, 30, 25, 20, 15, 10, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    CGameSoundCallback callback;
    const int slot = Play(0, &callback, c.volume, c.fadeIn);
    ASSERT_GE(slot, 0) << c.what;
    EXPECT_NEAR(SoundEngineRig::CueVolume(slot), c.volume * 100.0f, 0.01f)
        << c.what << ": the start volume stands until the first update";
    for (size_t i = 0; i < c.levels.size(); ++i) {
      // Here i is the number of updates already done, so a value of 4 starts the fade-out after
      // the fourth and its first step shows in the fifth. The -1 never matches.
      if (static_cast<int>(i) == c.fadeOutAfter) FadeOutCueSlot(slot, c.fadeOut);
      SoundEngineRig::Update();
      EXPECT_NEAR(SoundEngineRig::CueVolume(slot), c.levels[i], 0.01f) << c.what << ", update " << i + 1;
    }
    // The callback lives for one round of the loop only, so its slot is emptied before it goes out
    // of scope.
    StopAllCues();
    SoundEngineRig::Update(2);
  }
}

TEST_F(SoundTest, FadesNeedACallback) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "OTHER"), 1);
  // Had the 20-step fade-in run, three updates would have brought the volume to 80 * 3 / 20 = 12
  // and not 80.
  const int slot = Play(0, nullptr, 0.8f, 20);
  ASSERT_GE(slot, 0);
  SoundEngineRig::Update(3);
  EXPECT_NEAR(SoundEngineRig::CueVolume(slot), 80.0f, 0.01f) << "no fade-in without callback";
  EXPECT_EQ(FadeInCueSlot(slot, 5), 0);
  EXPECT_EQ(FadeOutCueSlot(slot, 30), 1);
  EXPECT_EQ(SoundEngineRig::UpdatesUntilFree(slot), 1) << "a fade-out is an immediate stop";
  EXPECT_EQ(FadeOutCueSlot(slot, 30), 0) << "free slot";
  // A free slot and a slot number out of range are both answered with 0, so callers may pass a
  // handle that is already -1.
  EXPECT_EQ(FadeOutCueSlot(-1, 30), 0);
}

TEST_F(SoundTest, StopsByCueIdCallbackAndBank) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "OTHER", 2), 1);
  ASSERT_EQ(SoundEngineRig::RegisterTone(2, "ANOTHER"), 1);
  CGameSoundCallback callback;
  const int a = Play(0);
  const int b = Play(0);
  const int c = Play(1, &callback);
  const int d = Play(0, nullptr, 1.0f, 0, 2);
  // Stopping by cue id reaches both slots that hold the cue and returns their number. The other
  // cue of the bank and the same index in bank 2 go on.
  EXPECT_EQ(SoundStopCue(SoundEngineRig::Cue(kBank, 0), 0), 2);
  SoundEngineRig::Update(2);
  EXPECT_TRUE(IsSlotFree(a));
  EXPECT_TRUE(IsSlotFree(b));
  EXPECT_EQ(StopCueOfCallback(&callback, 5), 1);
  EXPECT_EQ(GetSoundSlot(c)->fadeFlags, kFadingOut);
  // A stop without a fade cuts short the five-step fade running in slot c. The count is 1 because
  // a and b are already free and d belongs to the other bank.
  EXPECT_EQ(StopCuesOfBank(kBank), 1);
  EXPECT_EQ(StopCuesOfBank(2), 1);
  SoundEngineRig::Update(2);
  EXPECT_TRUE(IsSlotFree(c));
  EXPECT_TRUE(IsSlotFree(d));
  EXPECT_EQ(StopCueOfCallback(&callback, 0), 0) << "released handle";
  EXPECT_EQ(StopCuesOfBank(kBank), 0);
}

TEST_F(SoundTest, PausedCueIsNotPlaying) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "OTHER", 2), 1);
  const CueId id = SoundEngineRig::Cue(kBank, 0);
  const int a = Play(0);
  const int b = Play(0);
  EXPECT_FALSE(IsCuePlaying(SoundEngineRig::Cue(kBank, 1))) << "no slot holds it";
  EXPECT_TRUE(IsCuePlaying(id));
  EXPECT_EQ(PauseCueSlot(a, true), 1);
  SoundEngineRig::Update();
  EXPECT_EQ(SoundEngineRig::SlotState(a), kSlotPaused);
  // Slot b still plays this cue, yet one paused slot is enough for the id to be reported as
  // neither playing nor ready.
  EXPECT_FALSE(IsCuePlaying(id));
  EXPECT_FALSE(IsCueReady(id));
  // Slot a is paused already and is not counted, so only b is reached.
  EXPECT_EQ(PauseCue(id, true), 1) << "only active slots";
  // This count covers all 32 slots, free ones included, unlike the counts by cue and by bank.
  EXPECT_EQ(PauseAllCues(false), 32);
  SoundEngineRig::Update();
  EXPECT_EQ(SoundEngineRig::SlotState(a), kSlotPlaying);
  EXPECT_EQ(SoundEngineRig::SlotState(b), kSlotPlaying);
  EXPECT_TRUE(IsCuePlaying(id));
  EXPECT_EQ(PauseCuesOfBank(kBank, true), 2);
  SoundEngineRig::Update();
  EXPECT_EQ(SoundEngineRig::SlotState(b), kSlotPaused);
  // Resuming by bank and by cue reaches the paused slots.
  EXPECT_EQ(PauseCuesOfBank(kBank, false), 2);
  SoundEngineRig::Update();
  EXPECT_EQ(SoundEngineRig::SlotState(a), kSlotPlaying);
  EXPECT_EQ(SoundEngineRig::SlotState(b), kSlotPlaying);
  EXPECT_EQ(PauseCue(id, true), 2);
  SoundEngineRig::Update();
  EXPECT_EQ(PauseCue(id, false), 2);
  SoundEngineRig::Update();
  EXPECT_TRUE(IsCuePlaying(id));
}

TEST_F(SoundTest, MusicDucksUnderItsTriggerAndRecovers) {
  // Recovery times are given in milliseconds but advance by updates, so the numbers below hold at
  // 60 a second only: 1500 ms is 90 updates.
  ASSERT_EQ(GetTargetFrameRate(), 60);
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "BGM", 62), 1);
  const int music = Play(30);  // lowered by group 2 only
  SoundEngineRig::Update();
  EXPECT_FLOAT_EQ(SoundEngineRig::CueVolume(music), 100.0f);
  const int trigger = Play(56);
  SoundEngineRig::Update();
  // Group 2 lowers its music to a gain of 0.4, and the caller's volume of 1.0 is kept apart from
  // it.
  EXPECT_NEAR(SoundEngineRig::CueVolume(music), 40.0f, 0.01f);
  EXPECT_EQ(SoundSetSlotVolume(music, 0.5f), 1);
  // 0.5 * 0.4 * 100 = 20, and it reaches the cue at once, without an update in between.
  EXPECT_NEAR(SoundEngineRig::CueVolume(music), 20.0f, 0.01f) << "volume x gain";
  SoundSetSlotVolume(music, 1.0f);

  StopCueSlot(trigger);
  SoundEngineRig::Update();  // the trigger ends: recovery starts from the ducked level
  EXPECT_NEAR(SoundEngineRig::CueVolume(music), 40.0f, 0.01f);
  SoundEngineRig::Update(45);  // 750 of 1500 ms
  // Halfway through the recovery the level is halfway between 40 and 100.
  EXPECT_NEAR(SoundEngineRig::CueVolume(music), 70.0f, 0.1f);
  SoundEngineRig::Update(45);
  EXPECT_NEAR(SoundEngineRig::CueVolume(music), 100.0f, 0.01f);
  EXPECT_FALSE(GetDuckingGroup(2)->IsDucking());
}

TEST_F(SoundTest, TwoTriggersKeepTheDuckUntilTheLastEnds) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "BGM", 62), 1);
  ASSERT_EQ(SoundEngineRig::RegisterTone(2, "n00", 286), 1);
  // Music cue 2 is lowered by all three groups; the talk cues trigger
  // group 0 only, and the lowest level of the groups stands.
  const int music = Play(2);
  const int first = Play(39, nullptr, 1.0f, 0, 2);
  const int second = Play(40, nullptr, 1.0f, 0, 2);
  SoundEngineRig::Update();
  EXPECT_NEAR(SoundEngineRig::CueVolume(music), 50.0f, 0.01f);
  StopCueSlot(first);
  // Twenty updates are 333 ms, longer than the 200 ms recovery of group 0. Had the end of the
  // first trigger started it, the music would be back at 100 by now.
  SoundEngineRig::Update(20);
  EXPECT_NEAR(SoundEngineRig::CueVolume(music), 50.0f, 0.01f);
  StopCueSlot(second);
  SoundEngineRig::Update();
  EXPECT_NEAR(SoundEngineRig::CueVolume(music), 50.0f, 0.01f);
  SoundEngineRig::Update(12);  // group 0 recovers in 200 ms
  EXPECT_NEAR(SoundEngineRig::CueVolume(music), 100.0f, 0.01f);
}

TEST_F(SoundTest, FullDuckedListLetsItsOldestGoAtFullGain) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "BGM", 62), 1);
  const int trigger = Play(56);
  std::vector<int> music;
  // The trigger already plays when the nine music cues arrive. The ducked list holds eight, so the
  // ninth pushes out cue 1, which must get its full gain back or it would stay quiet with no group
  // left to raise it.
  for (int cue = 1; cue <= 9; ++cue) music.push_back(Play(cue));
  SoundEngineRig::Update();
  EXPECT_NEAR(SoundEngineRig::CueVolume(music[0]), 100.0f, 0.01f) << "dropped from the list";
  for (int i = 1; i < 9; ++i) EXPECT_NEAR(SoundEngineRig::CueVolume(music[i]), 40.0f, 0.01f) << i;
  EXPECT_TRUE(IsSlotActive(trigger));
}

TEST_F(SoundTest, DestroyedCallbackLetsGoOfItsSlot) {
  ASSERT_EQ(SoundEngineRig::RegisterTone(kBank, "OTHER"), 1);
  int slot = -1;
  {
    CGameSoundCallback callback;
    slot = Play(0, &callback, 1.0f, 30);
    ASSERT_GE(slot, 0);
    SoundEngineRig::Update(3);
  }
  // The callback's destructor clears the slot's pointer to it; otherwise the next update would
  // carry on the fade through an object that is gone.
  EXPECT_EQ(GetSoundSlot(slot)->callback, nullptr);
  SoundEngineRig::Update(3);
  EXPECT_TRUE(IsSlotActive(slot));
  // Three of thirty steps had run, 3 * 100 / 30 = 10, and with the callback gone the fade goes no
  // further.
  EXPECT_NEAR(SoundEngineRig::CueVolume(slot), 10.0f, 0.01f) << "plays on at the level reached";
}

}  // namespace
