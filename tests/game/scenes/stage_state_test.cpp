// The game state's record of the stage header, as the scene cat fills it.
#include "game/scenes/stage_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(StageStateTest, SettersFillTheRecordAndTheTextIsCutToItsField) {
  ResetStageHeaderState();
  SetStageDataVersion(7);
  SetStageHeaderKind(3);
  SetStageHeaderText("short");
  SetStageFieldHash(0xABCDu);
  SetStageFieldNumber(12);
  SetStageHeaderValue(5);
  const StageHeaderState& s = GetStageHeaderState();
  EXPECT_EQ(s.dataVersion, 7u);
  EXPECT_EQ(s.headerKind, 3u);
  EXPECT_STREQ(s.headerText, "short");
  EXPECT_EQ(s.fieldHash, 0xABCDu);
  EXPECT_EQ(s.fieldNumber, 12u);
  EXPECT_EQ(s.headerValue, 5u);
  // 19 characters and the NUL at most, whatever the caller hands in.
  const std::string longer(40, 'x');
  SetStageHeaderText(longer.c_str());
  EXPECT_EQ(std::strlen(s.headerText), 19u);
  SetStageHeaderText(nullptr);
  EXPECT_STREQ(s.headerText, "");
}
