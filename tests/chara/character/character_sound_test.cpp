// The timed sounds a character holds go quiet when it stops its effects
// and sounds or leaves the stage: playing slots of the sound engine (over
// SDL's dummy driver) are stopped, those past the held count stay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/character/character.h"
#include "chara/data/chara_data.h"
#include "chara/playable/playable_character.h"
#include "sound/sound_front_fixture.h"
#include "sound/voice/voice.h"
#include "support/chara_package_writer.h"

namespace {

class CharaSoundTest : public qv::test::SoundFrontTest {
 protected:
  // A looping system cue, playing.
  int PlayingSlot(const char* cue) {
    const int slot = PlaySe("SYSTEM", cue, nullptr, 0);
    qv::test::SoundFrontRig::Update();
    EXPECT_TRUE(IsCueSlotActive(slot));
    return slot;
  }
};

TEST_F(CharaSoundTest, HeldTimedSoundsStopWithTheCharacter) {
  struct Case {
    const char* what;
    bool disappear;
  };
  for (const Case& k : {Case{"stop effects and sounds", false}, Case{"disappear", true}}) {
    SCOPED_TRACE(k.what);
    CCharacter c;
    for (int32_t& h : c.iTimedSound) h = -1;
    const int held = PlayingSlot("CURSOR");
    const int beyond = PlayingSlot("EQUIP");
    ASSERT_GE(held, 0);
    ASSERT_GE(beyond, 0);
    c.iTimedSound[3] = held;
    c.iTimedSound[12] = beyond;
    c.iTimedSoundCount = 1;  // only the first is counted as held
    if (k.disappear) {
      c.bAppeared = 1;
      c.Disappear(false);
    } else {
      c.StopEffectsAndSounds(false);
    }
    qv::test::SoundFrontRig::Update(3);
    EXPECT_FALSE(IsCueSlotActive(held));
    EXPECT_TRUE(IsCueSlotActive(beyond));
    EXPECT_EQ(c.iTimedSound[3], -1);
    StopCueSlotFade(beyond, 0);
    qv::test::SoundFrontRig::Update(3);
  }
}

// Restart with stopSounds stops the timed sounds the character does not
// own (all of them when full) and forgets every one; the owned ones play
// on.
TEST_F(CharaSoundTest, RestartStopsTheTimedSoundsItDoesNotOwn) {
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "not full");
    auto c = std::make_unique<CPlayableCharacter>();
    c->Reset();
    // A body entry with its instance: Restart runs whole.
    const int counts[3] = {0, 0, 1};
    // In a buffer of our own: no pools here.
    std::vector<uint8_t> entries(static_cast<size_t>(c->GetWorkSize(3, counts)) + 16);
    c->SetupModels(3, entries.data(), static_cast<int>(entries.size()), counts);
    ASSERT_NE(c->GetModel(2), nullptr);
    const int owned = PlayingSlot("CURSOR");
    const int loose = PlayingSlot("EQUIP");
    ASSERT_GE(owned, 0);
    ASSERT_GE(loose, 0);
    c->timedSounds[0] = {owned, 1, 0.0f};
    c->timedSounds[5] = {loose, 0, 0.0f};
    c->Restart(-1, 0, 0, true, full);
    qv::test::SoundFrontRig::Update(3);
    EXPECT_EQ(IsCueSlotActive(owned), !full);
    EXPECT_FALSE(IsCueSlotActive(loose));
    for (const auto& s : c->timedSounds) {
      EXPECT_EQ(s.iCue, -1);
      EXPECT_EQ(s.iOwner, 0);
    }
    StopCueSlotFade(owned, 0);
    qv::test::SoundFrontRig::Update(3);
    c->Release();
  }
}

// A timeline's held sound names its playing slot, so that passing the
// entry's end frame silences exactly that sound.
TEST_F(CharaSoundTest, ATimelinesHeldSoundPlaysUntilItsEndFrame) {
  // The action bank of the voice language names the cue.
  ASSERT_GE(qv::test::SoundFrontRig::LoadAndPrepare("ACTSE"), 0);
  ASSERT_GE(qv::test::SoundFrontRig::LoadAndPrepare("ACTSEen"), 0);
  qv::test::MotionSetPlan plan;
  plan.cues.table_a = {std::string(GetActSeBankName()) == "ACTSEen" ? "swing_en" : "swing"};
  // Gate 0, start 1 (frame 2), table-A cue 0, no cue sets, condition 0,
  // end 4 (frame 8).
  plan.timelines[3].arrays[4].records = {{0, 1, 0, -1, -1, -1, -1, -1, -1, -1, 0, 4}};
  const std::vector<uint8_t> bytes = qv::test::BuildMotionSetEntry(plan);
  DataCursor cursor = MakeDataCursor(bytes.data(), static_cast<int64_t>(bytes.size()));
  int32_t version = 0;
  ASSERT_TRUE(CopyAndAdvance(&version, &cursor, 4));
  auto c = std::make_unique<CCharacter>();
  ASSERT_TRUE(ReadMotionSet(version, &cursor, &c->motionSet));
  ASSERT_GE(c->motionSet.cueTables.iCueIdA[0], 0) << "the action bank knows the cue";
  for (int32_t& h : c->iTimedSound) h = -1;
  c->pMotionSet = &c->motionSet;
  c->pCurTimeline = &c->motionSet.timelines[3];
  c->iCurMotionId = 3;
  const auto step = [&](float a, float b) {
    c->fPrevMotionFrame = a;
    c->fMotionFrame = b;
    c->UpdateTimedVoices();
    qv::test::SoundFrontRig::Update();
  };
  step(1.5f, 2.5f);
  ASSERT_EQ(c->iTimedSoundCount, 1);
  const int slot = c->iTimedSound[0];
  EXPECT_TRUE(IsCueSlotActive(slot));
  step(7.5f, 8.5f);
  qv::test::SoundFrontRig::Update(3);
  EXPECT_EQ(c->iTimedSoundCount, 0);
  EXPECT_FALSE(IsCueSlotActive(slot));
}

// StopSoundsInWindow stops the timed sounds started inside the window
// [from, to) (only at exactly `from` when the two are equal, none when
// from lies above to) and forgets those that ended by themselves.
TEST_F(CharaSoundTest, TimedSoundsStartedInTheWindowStop) {
  struct Case {
    const char* what;
    float from, to;
    bool kept_flag;
    std::vector<bool> stopped;  // the sounds started at 9, 10, 10.5 and 15
  };
  const Case cases[] = {
      {"a point window", 10, 10, false, {false, true, false, false}},
      {"a reversed window", 20, 10, false, {false, false, false, false}},
      {"the window 5..15", 5, 15, false, {true, true, true, false}},
      {"the window 10..11", 10, 11, false, {false, true, true, false}},
      {"sounds kept", 5, 15, true, {false, false, false, false}},
  };
  const float starts[] = {9.0f, 10.0f, 10.5f, 15.0f};
  const char* cues[] = {"CURSOR", "EQUIP", "CANCEL", "DECIDE"};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto c = std::make_unique<CPlayableCharacter>();
    c->Reset();
    if (k.kept_flag) c->uFlags |= 1u << 4;
    int slots[4];
    for (int i = 0; i < 4; ++i) {
      slots[i] = PlayingSlot(cues[i]);
      ASSERT_GE(slots[i], 0);
      c->timedSounds[i] = {slots[i], 0, starts[i]};
    }
    // A sound that has ended is forgotten wherever it started.
    c->timedSounds[6] = {slots[0] + 40, 0, 100.0f};
    ASSERT_FALSE(IsCueSlotActive(slots[0] + 40));
    c->StopSoundsInWindow(k.from, k.to);
    qv::test::SoundFrontRig::Update(3);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(IsCueSlotActive(slots[i]), !k.stopped[i]) << starts[i];
      EXPECT_EQ(c->timedSounds[i].iCue, k.stopped[i] ? -1 : slots[i]) << starts[i];
    }
    EXPECT_EQ(c->timedSounds[6].iCue, k.kept_flag ? slots[0] + 40 : -1);
    for (int slot : slots) StopCueSlotFade(slot, 0);
    qv::test::SoundFrontRig::Update(3);
    c->Release();
  }
}

}  // namespace
