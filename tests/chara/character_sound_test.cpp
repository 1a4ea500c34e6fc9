// The timed sounds a character holds go quiet when it stops its effects
// and sounds or leaves the stage: playing slots of the sound engine (over
// SDL's dummy driver) are stopped, those past the held count stay.
#include <gtest/gtest.h>

#include "chara/character.h"
#include "sound/sound_front_fixture.h"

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

}  // namespace
