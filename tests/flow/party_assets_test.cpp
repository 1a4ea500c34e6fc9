// The party's assets as the sound front end takes them: each member's voice
// bank becomes resident, over banks of our own listed in the file-name
// database; and the character file request a member's build fills.
#include "flow/party_assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chara/data/chara_resources.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "sound/sound_front_fixture.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {

class PartyAssetsTest : public qv::test::SoundFrontTest {
 protected:
  void SetUp() override {
    SetVoiceLanguage(0);  // the voice banks of language 0 end in "en"
    std::vector<qv::test::FrontBankPlan> banks = qv::test::StandardBanks();
    for (const char* name : {"n03en", "n07en", "n05en"}) banks.push_back({name, qv::test::NumberedCues(4)});
    rig_.Publish(banks);
    rig_.Boot();
    InitCharaResourceStore();
  }
  void TearDown() override {
    UnloadResidentSoundBanks();
    DestroyCharaResourceStore();
    ResetSessionState();
    ResetSystemSettings();
  }

  static std::vector<std::string> ResidentVoiceBanks() {
    std::vector<std::string> resident;
    for (const char* name : {"n03en", "n07en", "n05en", "n03", "g03en"}) {
      if (IsResidentSoundBank(HashName(name))) resident.push_back(name);
    }
    return resident;
  }
};

TEST_F(PartyAssetsTest, EachMembersNormalFormVoiceBankBecomesResident) {
  struct Case {
    const char* what;
    int size;
    bool cleared;
    std::vector<std::string> resident;
  } cases[] = {
      {"two members", 2, false, {"n03en", "n07en"}},
      {"one member: member 1 is not the party's", 1, false, {"n03en"}},
      {"a cleared party", 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSessionState();
    // Member 0 starts in its second form: its voice is still the normal
    // form's bank.
    SetPartyMember(0, 3, true);
    SetPartyMember(1, 7, false);
    SetPartySize(c.size);
    if (c.cleared) ClearParty();
    LoadPartyAssets(nullptr);
    EXPECT_EQ(ResidentVoiceBanks(), c.resident);
    UnloadResidentSoundBanks();
  }

  // Without a character store only the voices load.
  DestroyCharaResourceStore();
  SetPartySize(1);
  SetPartyMember(0, 5, false);
  LoadPartyAssets(nullptr);
  EXPECT_EQ(ResidentVoiceBanks(), std::vector<std::string>{"n05en"});
}

// The store lives from Init to Destroy, with its 12 slots.
TEST(CharaResourceStoreLifeTest, InitMakesTwelveSlotsAndDestroyForgetsThem) {
  EXPECT_EQ(GetCharaResourceStore(), nullptr);
  InitCharaResourceStore();
  ASSERT_NE(GetCharaResourceStore(), nullptr);
  EXPECT_EQ(GetCharaResourceStore()->SlotCount(), 12);
  DestroyCharaResourceStore();
  EXPECT_EQ(GetCharaResourceStore(), nullptr);
}

}  // namespace
