// The hit sound a ground-material sound table gives: nothing without a
// table, else the sound of the entry for the ground under the point, which
// without a field's materials is entry 0.
#include <gtest/gtest.h>

#include "cast/attack.h"
#include "chara/character_attacks.h"

namespace {

TEST(GroundSoundTest, TheEntryOfMaterial0GivesTheSound) {
  const SoundEntry stone{{}, 31}, wood{{}, 32}, silent{{}, -1};
  const GroundSoundTable stone_first{{&stone, &wood}};
  const GroundSoundTable empty_first{{nullptr, &wood}};
  const GroundSoundTable silent_first{{&silent, &wood}};
  struct Case {
    const char* name;
    const GroundSoundTable* table;
    int expected;
  };
  const Case cases[] = {
      {"no table", nullptr, -1},
      {"entry 0 set", &stone_first, 31},
      {"entry 0 empty", &empty_first, -1},
      {"entry 0 without a sound", &silent_first, -1},
  };
  const Float4 point{120.0f, 0.0f, -40.0f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SoundByGroundMaterial(c.table, point, nullptr), c.expected);
    // The attacks ask through the hook the program registers.
    EXPECT_EQ(CharaAttackHooks()->sound_by_ground_material(c.table, &point), c.expected);
  }
}

}  // namespace
