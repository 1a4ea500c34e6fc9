// The timed sounds a character holds go quiet when it stops its effects
// and sounds or leaves the stage: playing slots of the sound engine (over
// SDL's dummy driver) are stopped, those past the held count stay.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/chara_data.h"
#include "chara/character.h"
#include "sound/sound_front_fixture.h"
#include "sound/voice.h"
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

}  // namespace
