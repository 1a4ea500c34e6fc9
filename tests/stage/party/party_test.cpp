// The player party on the null device: parties of one and two members made
// from the running game's party (characters without packages, status from
// level tables of our own), their switches and refusals, the partner's
// rest, the gains, the comments through recording voice sets, the display
// records, the achievements and the result pose's draw order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chara/chara_model_rig.h"
#include "chara/data/chara_tables.h"
#include "chara/playable/story_playable.h"
#include "chara/playable_package.h"
#include "chara/stage_services.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "platform/core/achievement_store.h"
#include "sound/sound_front.h"
#include "sound/stage_sound.h"
#include "sound/voice/chara_act_voice.h"
#include "sound/voice/voice.h"
#include "stage/ai/brain_pad.h"
#include "stage/party/player_manager.h"
#include "stage/stage_hooks.h"
#include "stage/stage_services.h"
#include "support/chara_table_writer.h"
#include "support/flag_table_rig.h"
#include "support/name_key.h"
#include "support/temp_folder.h"
#include "system/achievements.h"
#include "system/name_hash.h"

namespace {

using qv::test::NameKey;

// Only the first stat rises with the level: 1100 at level 1, 1500 at level 5 and 10900 at level
// 99, which still fits the int16_t it is cast to. Levels outside 1 to 99 have no row.
qv::test::LevelTablePlan LevelTable(const char* id) {
  qv::test::LevelTablePlan table;
  table.id = NameKey(id);
  for (int level = 1; level <= 99; ++level) {
    qv::test::LevelRowPlan row;
    row.exp = 100 * level;
    row.level = static_cast<int16_t>(level);
    row.stats = {static_cast<int16_t>(1000 + 100 * level), 500, 100, 100, 100};
    row.resist = 30;
    table.rows.push_back(row);
  }
  return table;
}

// Records the rows the party's characters are asked to say.
class RecordingVoiceSet : public CCharaActVoice {
 public:
  // Answers 1 for every row and leaves `playing` alone, so a recorded line never counts as still
  // being spoken unless the test says so.
  int PlayAction(int row, const VoiceSource*, int priority) override {
    lines.push_back({row, priority});
    return 1;
  }
  bool IsPlaying() override { return playing; }
  struct Line {
    int row;
    int priority;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> lines;
  // What IsPlaying answers. A test sets it to hold a line open for as long as it likes.
  bool playing = false;
};

// Counts the calls of the show_partner_name hook. It stands outside the fixture because the hook's
// lambda captures nothing; SetUp puts it back to 0 for each test.
int g_partner_names = 0;

// Runs the real PlayerManager, whose state is static, so each test has to leave no party behind.
// SetUp lays down what a party is made from (flags, level tables, session state, hooks) and
// MakeParty then builds one from it.
class PartyTest : public CharaModelTest {
 protected:
  // The flag table is a member, so it is installed before SetUp writes SET_ACCE009 into it.
  PartyTest()
      : flags_({{2, 0, "SET_ACCE009", 0, -1},
                {2, 0, "MaxComboCnt", 0, 0},
                {0, 0, "n08_Henshin", 0, 0},
                {0, 0, "n09_Henshin", 0, 0}}) {}

  void SetUp() override {
    CharaModelTest::SetUp();
    SetFlagValue("SET_ACCE009", -1);
    // The bytes are held by the fixture, so the pointer given to InstallLevelTables stays good for
    // the whole test. Only characters 0 and 1 have tables: n00 and n01 for the normal forms, g00
    // and g01 for the second ones.
    levels_ = qv::test::LevelTablesEntry(
        {LevelTable("n00"), LevelTable("g00"), LevelTable("n01"), LevelTable("g01")});
    ASSERT_TRUE(InstallLevelTables(levels_.data(), static_cast<int32_t>(levels_.size())));
    ResetSessionState();
    SetGameMode(kGameModeStory);
    ResetStageSounds();
    SetStageEndVoiceMute(false);
    g_partner_names = 0;
    StageHooks hooks;
    hooks.show_partner_name = [] { ++g_partner_names; };
    SetStageHooks(hooks);
  }

  void TearDown() override {
    // Release comes first, while the hooks and tables the party was made with are still in place.
    // It also runs after tests that have already released their party, so it has to accept an
    // empty one.
    PlayerManager::Release();
    SetStageHooks(StageHooks{});
    ClearEquipmentTables();
    CharaModelTest::TearDown();
  }

  // A party of the characters given (0..9), each at its level (normal
  // form, second form), loaded, set up and started.
  struct Member {
    int character;
    int level;
    int second_level;
  };
  // The session's size, levels and members are written first because the manager builds the party
  // from them; then Reset, Load, Setup and StartStage follow in that order. At most two members
  // may be given, as voices_ has two entries. The voices are attached last, so nothing said while
  // the party is being set up is recorded.
  void MakeParty(const std::vector<Member>& members) {
    SetPartySize(static_cast<int>(members.size()));
    for (size_t i = 0; i < members.size(); ++i) {
      SetCharacterLevel(members[i].character, members[i].level, 0, 0);
      // The last argument picks the form whose level is set: 0 the normal form, 1 the second.
      SetCharacterLevel(members[i].character, members[i].second_level, 0, 1);
      SetPartyMember(static_cast<int>(i), members[i].character, false);
    }
    PlayerManager::Reset();
    PlayerManager::Load(nullptr);
    PlayerManager::Setup();
    PlayerManager::StartStage();
    for (int i = 0; i < static_cast<int>(members.size()); ++i)
      PlayerManager::GetSlot(i)->SetVoicePlayer(&voices_[i]);
  }

  // Asks the manager anew at each call. After a form switch or a swap it answers another object,
  // so tests that compare before and after keep the old pointer themselves.
  CStoryPlayable* Lead() { return PlayerManager::GetLeadCharacter(); }
  CStoryPlayable* Partner() { return PlayerManager::GetPartnerSlotCharacter(); }

  qv::test::InstalledFlagTable flags_;
  std::vector<uint8_t> levels_;
  // Indexed by party slot, not by role: voices_[1] belongs to the second member even once a swap
  // has made it the lead.
  RecordingVoiceSet voices_[2];
};

TEST_F(PartyTest, APartyOfOneHasNoPartnerAndRefusesSwapsWithTheSystemCue) {
  MakeParty({{0, 5, 3}});
  ASSERT_NE(Lead(), nullptr);
  EXPECT_EQ(PlayerManager::GetPlayerCount(), 1);
  EXPECT_EQ(PlayerManager::GetPartnerSlotCharacter(), nullptr);
  EXPECT_EQ(PlayerManager::GetPartnerCharacter(), nullptr);
  EXPECT_FALSE(PlayerManager::HasUsablePartner());
  EXPECT_EQ(Lead()->GetName(), HashName("n00"));
  EXPECT_EQ(Lead()->pBrain, PlayerManager::GetPadBrain());
  EXPECT_EQ(Lead()->pPadBrain, PlayerManager::GetPadBrain());
  EXPECT_EQ(PlayerManager::GetLeadCharacterBase(), Lead());

  // Form gauge gains go to the lead.
  Lead()->SetFormGauge(10.0f);
  PlayerManager::AddPendingGauge();
  PlayerManager::UpdateFrame();
  // One pending gauge gain is worth 0.55, and with no partner to share it the lead gets it whole:
  // 10 + 0.55.
  EXPECT_NEAR(Lead()->GetFormGauge(), 10.55f, 1e-4f);

  // A partner swap: cue 24 of the system bank, refused, requests cleared.
  Lead()->SetRequestFlag(1);
  EXPECT_EQ(PlayerManager::TakeSwitchRequest(), -1);
  EXPECT_EQ(Lead()->GetSwitchRequest(), -1);
  ASSERT_NE(GetSoundRequest(0), nullptr);
  const int bank = FindSoundBank(GetSystemSoundBank());
  // The cue id packs the low 12 bits of the bank index above a 16-bit cue number; bank 3 with cue
  // 24 would give 0x30018.
  EXPECT_EQ(GetSoundRequest(0)->cueId, ((bank & 0xfff) << 16) | 24);
  EXPECT_FALSE(PlayerManager::SwapToPartner());

  // A form switch while the lead reports itself down is refused and kept.
  Lead()->SetRequestFlag(0);
  Lead()->bDefeatedMark = 1;
  EXPECT_EQ(PlayerManager::TakeSwitchRequest(), -1);
  // Unlike the refused swap, which dropped its request, this one stays at 0. Once the mark is
  // lifted, the next TakeSwitchRequest answers it without a new SetRequestFlag.
  EXPECT_EQ(Lead()->GetSwitchRequest(), 0);
  Lead()->bDefeatedMark = 0;
  EXPECT_EQ(PlayerManager::TakeSwitchRequest(), 0);
}

TEST_F(PartyTest, FormSwitchShowsTheSecondFormWithFullHitPointsAndTheOldGauge) {
  MakeParty({{0, 5, 3}});
  CStoryPlayable* normal = Lead();
  // The gauge and the position are set on the normal form alone, so finding them on the second
  // form shows that the switch carried them over. Hit points are not carried: the second form
  // comes in at its own maximum.
  normal->SetFormGauge(60.0f);
  Float4 at{10.0f, 0.0f, 20.0f, 1.0f};
  normal->SetPosition(at);
  PlayerManager::SwitchLeadForm();
  CStoryPlayable* second = Lead();
  ASSERT_NE(second, normal);
  EXPECT_EQ(second->GetName(), HashName("g00"));
  EXPECT_TRUE(second->IsSecondForm());
  EXPECT_EQ(second->GetFormGauge(), 60.0f);
  EXPECT_EQ(second->GetHp(), second->GetMaxHp());
  EXPECT_EQ(second->PositionRef().x, 10.0f);
  EXPECT_EQ(second->pBrain, PlayerManager::GetPadBrain());
  // For character 0 the id is 0 in the normal form and 10 in the second.
  EXPECT_EQ(PlayerManager::GetFormIdOfSlot(false), 10);
  PlayerManager::SwitchLeadForm();
  // Switching back brings out the same object as before, not a newly made one.
  EXPECT_EQ(Lead(), normal);
  EXPECT_EQ(PlayerManager::GetFormIdOfSlot(false), 0);
}

TEST_F(PartyTest, ASwapHandsTheLeadItsPlaceAndTheBrain) {
  MakeParty({{0, 5, 3}, {1, 5, 3}});
  CStoryPlayable* first = Lead();
  CStoryPlayable* second = Partner();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->pLinkedForm, second);
  Float4 at{300.0f, 0.0f, -40.0f, 1.0f};
  first->SetPosition(at);
  // An odd value on the outgoing lead, to show below that the timer is not handed over with the
  // place: the new lead's reads 0.
  first->fCountUpTime = 77.0f;
  first->SetRequestFlag(1);
  // TakeSwitchRequest only answers which switch is due, 1 for the partner and 0 for the form. The
  // swap itself is the separate call that follows.
  EXPECT_EQ(PlayerManager::TakeSwitchRequest(), 1);
  ASSERT_TRUE(PlayerManager::SwapToPartner());
  EXPECT_EQ(Lead(), second);
  EXPECT_EQ(Partner(), first);
  EXPECT_EQ(PlayerManager::GetLeadIndex(), 1);
  EXPECT_EQ(second->PositionRef().x, 300.0f);
  EXPECT_EQ(second->pBrain, PlayerManager::GetPadBrain());
  EXPECT_EQ(second->GetCountUpTimer(), 0.0f);
  PlayerManager::LateUpdate();
  // The display records are kept by slot, so after the swap the active one is 1 and it holds the
  // second member's name.
  EXPECT_EQ(GetActiveStagePlayer(), 1);
  EXPECT_EQ(GetStagePlayerRecord(1)->id_name, HashName("n01"));

  // A downed partner cannot take over: the swap is refused with the cue.
  Partner()->bDefeatedMark = 1;
  Lead()->SetRequestFlag(1);
  EXPECT_EQ(PlayerManager::TakeSwitchRequest(), -1);
  EXPECT_FALSE(PlayerManager::SwapToPartner());
  EXPECT_EQ(Lead(), second);
}

TEST_F(PartyTest, StageStatisticsSumEveryFormAndCapTheScore) {
  struct Case {
    const char* what;
    float damage;
    float score;
  } cases[] = {{"summed", 1000.0f, 4000.0f}, {"capped", 3000000.0f, 9999999.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeParty({{0, 5, 3}, {1, 5, 3}});
    for (int slot = 0; slot < 2; ++slot) {
      for (int form = 0; form < 2; ++form) {
        CStoryPlayable* m = PlayerManager::GetSlot(slot)->GetForm(form);
        ASSERT_NE(m, nullptr);
        m->atkCtrl.AddDamage(c.damage);
        m->atkCtrl.SetComboTimer(CCharacter::kComboWindow);
        // Gives the four forms 10, 20, 30 and 40 hits, so a best chain of 40 can be told from
        // their sum of 100.
        m->atkCtrl.SetComboHits(static_cast<uint32_t>(10 + 10 * (2 * slot + form)));
        // A step of zero time runs the attack controller's update without using up the combo
        // window set above.
        m->atkCtrl.UpdateAll(0.0f);
        m->iPartyCounter = 1;
        m->iHitsTaken = 2;
        m->iDisappearCount = 3;
      }
    }
    PlayerManager::CollectStageStats();
    const StageRequest& r = GetStageRequest();
    EXPECT_EQ(r.score, c.score);
    EXPECT_EQ(r.counts[0], 40);  // the best chain is the highest
    // The other three counts are sums over the four forms: 4 x 1, 4 x 2 and 4 x 3.
    EXPECT_EQ(r.counts[1], 4);
    EXPECT_EQ(r.counts[2], 8);
    EXPECT_EQ(r.counts[3], 12);
    PlayerManager::Release();
  }
}

TEST_F(PartyTest, ADownedPartnerStandsAgainAfterItsRestAndALivingOneRegains) {
  struct Case {
    const char* what;
    bool quick;
    // Calls of UpdateResting at 60 a second: 3600 for 60 seconds, 1200 for 20.
    int frames;
  } cases[] = {{"60 seconds", false, 3600}, {"20 seconds with ability 6", true, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeParty({{0, 5, 3}, {1, 5, 3}});
    PlayerSlot* partner = PlayerManager::GetSlot(1);
    ASSERT_EQ(Partner(), partner->GetActive());
    if (c.quick) {
      partner->SetAbility(6, true);
    } else {
      partner->SetAbility(6, false);
    }
    Partner()->SetHp(0.0f);
    Partner()->bDefeatedMark = 1;
    g_partner_names = 0;
    // Starts at 1, so it makes one call fewer than the rest needs. The partner must still be down
    // after 3599 calls and stand up on the 3600th, which pins the length to the exact frame.
    for (int f = 1; f < c.frames; ++f) partner->UpdateResting();
    EXPECT_TRUE(partner->IsDown());
    EXPECT_EQ(g_partner_names, 0);
    partner->UpdateResting();
    EXPECT_FALSE(partner->IsDown());
    EXPECT_EQ(Partner()->GetHp(), Partner()->GetMaxHp());
    // The partner's name is shown once, on the frame it stands up, and not while it rests.
    EXPECT_EQ(g_partner_names, 1);
    EXPECT_EQ(partner->GetRestTimer(), 0.0f);
    PlayerManager::Release();
  }

  MakeParty({{0, 5, 3}, {1, 5, 3}});
  Partner()->SetHp(100.0f);
  const float max = Partner()->GetMaxHp();
  PlayerManager::GetSlot(1)->UpdateResting();
  // A living partner regains 1% of its maximum a second, taken in steps of a thirtieth: with a
  // maximum of 1500, one call gives 0.5.
  EXPECT_FLOAT_EQ(Partner()->GetHp(), 100.0f + max * 0.01f * 0.033333335f);
}

TEST_F(PartyTest, PendingGainsReachTheSlots) {
  MakeParty({{0, 5, 3}, {1, 5, 3}});
  // Defeats stop the lead's count at 9999.
  Lead()->iPartyCounter = 9990;
  // Twenty defeats are gathered before one UpdateFrame hands them over: 9990 + 20 would be 10010,
  // so the cap cuts in.
  for (int i = 0; i < 20; ++i) PlayerManager::AddPendingDefeat();
  PlayerManager::UpdateFrame();
  EXPECT_EQ(Lead()->iPartyCounter, 9999);

  // The partner takes the form gauge first, the lead the rest.
  Partner()->SetFormGauge(99.5f);
  Lead()->SetFormGauge(10.0f);
  PlayerManager::AddPendingGauge();
  PlayerManager::UpdateFrame();
  EXPECT_EQ(Partner()->GetFormGauge(), 100.0f);
  EXPECT_NEAR(Lead()->GetFormGauge(), 10.05f, 1e-4f);
  // Applied once: the pending gains are cleared.
  PlayerManager::UpdateFrame();
  EXPECT_NEAR(Lead()->GetFormGauge(), 10.05f, 1e-4f);
}

TEST_F(PartyTest, AddFormGaugeAnswersWhatTheGaugeCannotTake) {
  struct Case {
    const char* what;
    float gauge;
    bool held;
    float x;
    // What AddFormGauge answers: the part that did not go in. From 90, a gain of 30 fills the
    // gauge with 10 and answers 20; while effect 10 is on, nothing goes in and the whole gain
    // comes back.
    float rest;
    float after;
  } cases[] = {
      {"fits", 40.0f, false, 30.0f, 0.0f, 70.0f},
      {"fills up", 90.0f, false, 30.0f, 20.0f, 100.0f},
      {"already full", 100.0f, false, 5.0f, 5.0f, 100.0f},
      {"counter 10 running", 40.0f, true, 30.0f, 30.0f, 40.0f},
  };
  MakeParty({{0, 5, 3}});
  PlayerSlot* lead = PlayerManager::GetLeadSlot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lead()->SetFormGauge(c.gauge);
    // Written in every case, also to 0, because all the cases share one party.
    Lead()->cEquipEffect[10] = c.held ? 1 : 0;
    EXPECT_FLOAT_EQ(lead->AddFormGauge(c.x), c.rest);
    EXPECT_FLOAT_EQ(Lead()->GetFormGauge(), c.after);
  }
}

// The rates of the two forms are multiplied and both forms gain the same amount. Effect 5 makes a
// rate 3 and effect 6 makes it 0, so 50 becomes 50 x 3 x 1 = 150 with the first alone and 50 x 3 x
// 0 = 0 with both.
TEST_F(PartyTest, ExperienceFollowsTheFormsRates) {
  struct Case {
    const char* what;
    int normal_effect;  // equip effect set on the normal form, -1 none
    int second_effect;
    bool no_exp_mirror;
    int32_t gained;
  } cases[] = {
      {"both at 1", -1, -1, false, 50},
      {"triple on one form", 5, -1, false, 150},
      {"triple and none: none", 5, 6, false, 0},
      {"the no-EXP accessory", -1, -1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeParty({{0, 5, 3}});
    PlayerSlot* slot = PlayerManager::GetLeadSlot();
    if (c.normal_effect >= 0) slot->GetForm(0)->cEquipEffect[c.normal_effect] = 1;
    if (c.second_effect >= 0) slot->GetForm(1)->cEquipEffect[c.second_effect] = 1;
    SetNoExpMirror(c.no_exp_mirror);
    PlayerManager::AddPendingExp(50.0f);
    PlayerManager::UpdateFrame();
    EXPECT_EQ(slot->GetForm(0)->iExpGained, c.gained);
    EXPECT_EQ(slot->GetForm(1)->iExpGained, c.gained);
    // The mirror is not part of the party, so Release would leave it set for whatever runs next.
    SetNoExpMirror(false);
    PlayerManager::Release();
  }
}

TEST_F(PartyTest, ScaledGainsDoubleWithTheLeadsFlagAndTakeReversedBounds) {
  MakeParty({{0, 5, 3}});
  // The gain is a hundredth of a value between the two bounds. Equal bounds leave no choice, so
  // 300 must give exactly 3, and 6 with effect 7 on the lead.
  EXPECT_EQ(PlayerManager::AddScaledGain(0, 300, 300), 3);
  Lead()->cEquipEffect[7] = 1;
  EXPECT_EQ(PlayerManager::AddScaledGain(0, 300, 300), 6);
  Lead()->cEquipEffect[7] = 0;
  // With the bounds apart the result may differ from call to call, so fifty are taken and only the
  // range is checked. The higher bound is given first and still yields 2 to 9.
  for (int i = 0; i < 50; ++i) {
    const int v = PlayerManager::AddScaledGain(0, 900, 200);
    EXPECT_GE(v, 2);
    EXPECT_LE(v, 9);
  }
}

// Each slot counts with the lower level of its two forms, and the higher slot wins: levels 5 and 3
// give 3, 10 and 8 give 8, so the party is at 8.
TEST_F(PartyTest, PartyLevelIsTheHigherOfTheSlotsLowestLevels) {
  struct Case {
    std::vector<Member> members;
    int level;
  } cases[] = {
      {{{0, 5, 3}}, 3},
      {{{0, 5, 9}}, 5},
      {{{0, 5, 3}, {1, 10, 8}}, 8},
      {{{0, 40, 30}, {1, 2, 2}}, 30},
  };
  // With no party the answer is 99, so this has to be asked before the loop makes the first one.
  EXPECT_EQ(PlayerManager::GetPartyLevel(), 99);
  for (const Case& c : cases) {
    MakeParty(c.members);
    EXPECT_EQ(PlayerManager::GetPartyLevel(), c.level);
    PlayerManager::Release();
  }
}

TEST_F(PartyTest, ThePartnerComments) {
  MakeParty({{0, 5, 3}, {1, 5, 3}});
  auto frame = [&](uint32_t hits) {
    // A running combo: the lead's step keeps its hits.
    Lead()->atkCtrl.SetComboHits(hits);
    Lead()->atkCtrl.SetComboTimer(CCharacter::kComboWindow);
    PlayerManager::UpdateFrame();
    PlayerManager::UpdateComments();
  };
  using Line = RecordingVoiceSet::Line;
  const std::vector<Line> line29{{29, 20}};
  // The partner speaks when the combo passes a multiple of 500. 100 and 499 stay below the first
  // mark, 500 reaches it, and 700 and 999 lie in the same stretch and add nothing.
  for (uint32_t hits : {100u, 499u}) frame(hits);
  EXPECT_TRUE(voices_[1].lines.empty());
  frame(500);
  EXPECT_EQ(voices_[1].lines, line29);
  frame(700);
  frame(999);
  EXPECT_EQ(voices_[1].lines, line29);
  voices_[1].lines.clear();

  // Not while blocked, nor during the cooldown after a swap.
  PlayerManager::BlockComments();
  // The mark at 1000 passes while comments are blocked. It is used up, not saved: 1400, after the
  // unblocking, brings no late line.
  frame(1000);
  PlayerManager::UnblockComments();
  frame(1400);
  EXPECT_TRUE(voices_[1].lines.empty());
  PlayerManager::SetCommentCooldown(PlayerManager::kCommentCooldown);
  // Twenty frames from 1500 to 6250 pass mark after mark, all inside the cooldown. The next frame,
  // at 7000, is the first that may speak, and it says one line though 6500 and 7000 were both
  // passed.
  for (int i = 0; i < 20; ++i) frame(1500u + 250u * static_cast<uint32_t>(i));
  EXPECT_TRUE(voices_[1].lines.empty());
  frame(7000);
  EXPECT_EQ(voices_[1].lines, line29);

  // The lead's request 17 plays its voice 17.
  voices_[0].lines.clear();
  PlayerManager::RequestLeadComment17();
  // The hits stay at 7000, so no new mark is passed and only the request can cause a line.
  frame(7000);
  EXPECT_EQ(voices_[0].lines, (std::vector<Line>{{17, 99}}));
}

TEST_F(PartyTest, TheLeadsLinesAndTheRetireLinesEnd) {
  using Line = RecordingVoiceSet::Line;
  MakeParty({{0, 5, 3}});
  PlayerManager::PlayIntroLine();
  PlayerManager::PlayLeadStartLine();
  PlayerManager::PlayRetireLine();
  EXPECT_EQ(voices_[0].lines, (std::vector<Line>{{19, 99}, {21, 99}, {22, 99}}));

  // Done once the voice has finished, or after 20 seconds of calls.
  EXPECT_TRUE(PlayerManager::IsRetireLineDone());
  voices_[0].playing = true;
  PlayerManager::PlayRetireLine();
  // Counts the call that finally answers true. The voice never stops here, so only the time limit
  // can end the wait: 1200 calls answer false and the 1201st true. The bound of 5000 keeps a
  // failure from looping for ever.
  int calls = 1;
  while (!PlayerManager::IsRetireLineDone() && calls < 5000) ++calls;
  EXPECT_EQ(calls, 20 * 60 + 1);
}

TEST_F(PartyTest, AGameOverRevivesBothMembersBesideThePointFacingItsWay) {
  MakeParty({{0, 5, 3}, {1, 5, 3}});
  const Float4 point{1000.0f, 50.0f, 2000.0f, 1.0f};
  const float kHalfTurn = 3.14159265f;
  const Float4 rotation{0.0f, kHalfTurn / 2.0f, 0.0f, 0.0f};  // +x turns to -z
  PlayerManager::ReviveAt(point, rotation);
  EXPECT_EQ(Lead()->GetHp(), 1.0f);
  EXPECT_EQ(Partner()->GetHp(), 1.0f);
  EXPECT_TRUE(Lead()->IgnoresSlowMotion());
  EXPECT_FALSE(Lead()->TestFlag(kCastPushable));
  EXPECT_NEAR(Lead()->vStoredCameraPos.x, 1000.0f, 1e-3f);
  // The members are placed 100 to either side of the point along its own x axis. The quarter turn
  // sends +x to -z, so the lead lands at 2000 - 100 and the partner at 2000 + 100.
  EXPECT_NEAR(Lead()->vStoredCameraPos.z, 1900.0f, 1e-3f);
  EXPECT_NEAR(Partner()->vStoredCameraPos.z, 2100.0f, 1e-3f);
  EXPECT_EQ(Lead()->vStoredCameraRot.y, rotation.y);
  EXPECT_EQ(voices_[0].lines, (std::vector<RecordingVoiceSet::Line>{{25, 25}}));
}

TEST_F(PartyTest, TheCharactersStageServicesReachTheParty) {
  MakeParty({{0, 5, 3}});
  const CharaStageServices* services = StageCharaServices();
  EXPECT_EQ(services->lead_character(), Lead());
  Lead()->SetFormGauge(0.0f);
  Lead()->iPartyCounter = 0;
  // The counts, the gauge gain and the remark are only noted by these calls and take effect in
  // UpdateFrame and UpdateComments below. The guard broken flag is the exception: it reads true at
  // once and lasts until the next StartStage.
  services->count_enemy_defeat();
  services->add_defeat_score();
  services->request_party_remark();
  EXPECT_FALSE(PlayerManager::IsGuardBroken());
  services->set_guard_broken_flag();
  EXPECT_TRUE(PlayerManager::IsGuardBroken());
  PlayerManager::UpdateFrame();
  PlayerManager::UpdateComments();
  EXPECT_EQ(Lead()->iPartyCounter, 1);
  EXPECT_NEAR(Lead()->GetFormGauge(), 0.55f, 1e-5f);
  EXPECT_EQ(voices_[0].lines, (std::vector<RecordingVoiceSet::Line>{{17, 99}}));
  PlayerManager::StartStage();
  EXPECT_FALSE(PlayerManager::IsGuardBroken());
}

TEST_F(PartyTest, TheDisplayRecordHoldsTheLeadsWordsInOrder) {
  MakeParty({{0, 5, 3}});
  CStoryPlayable* lead = Lead();
  // The fields are written directly, with fractions, to show that the record drops them without
  // rounding: 512.7 becomes 512 and 33.9 becomes 33.
  lead->fHp = 512.7f;
  lead->fMaxHp = 1000.0f;
  lead->fSkillGauge = 33.9f;
  lead->fMaxSkillGauge = 300.0f;
  lead->fFormGauge = 42.5f;
  lead->fDurability = 17.2f;
  lead->fMaxDurability = 80.0f;
  lead->atkCtrl.SetComboHits(12);
  Float4 at{10.0f, 20.0f, 30.0f, 1.0f};
  lead->SetPosition(at);
  PlayerManager::LateUpdate();
  const StagePlayerRecord* r = GetStagePlayerRecord(0);
  ASSERT_NE(r, nullptr);
  const int32_t words[] = {r->hp,
                           r->max_hp,
                           r->skill_gauge,
                           r->max_skill_gauge,
                           r->form_gauge,
                           r->max_form_gauge,
                           r->second_form,
                           r->damage_state,
                           r->max_damage_state,
                           r->hit_value};
  // In the order of `words`. The 100 is the form gauge's maximum, which the test does not set, and
  // the 0 says that the normal form is out.
  const int32_t expected[] = {512, 1000, 33, 300, 42, 100, 0, 17, 80, 12};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
  EXPECT_EQ(r->position[0], 10.0f);
  EXPECT_EQ(r->position[2], 30.0f);
  EXPECT_EQ(r->id_name, HashName("n00"));
  EXPECT_EQ(GetActiveStagePlayer(), 0);
  // The lead's combo hits go to stage counter 0 as well as to the record's hit_value.
  EXPECT_EQ(GetStageCounter(0), 12);

  ClearStagePlayerRecord(0);
  EXPECT_EQ(r->hp, 0);
  EXPECT_EQ(r->hit_value, 0);
  // Clearing zeroes the values but keeps the name, so the record still tells whose it is.
  EXPECT_EQ(r->id_name, HashName("n00"));
}

class PartyAchievementTest : public PartyTest {
 protected:
  void SetUp() override {
    PartyTest::SetUp();
    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    // The store's callbacks have to run once after the layer is started; the readiness check comes
    // only after that.
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
  }
  void TearDown() override {
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    PartyTest::TearDown();
  }
  // Built with the fixture, so it is in place before SetUp starts the store and is still there
  // when TearDown shuts it down.
  qv::test::ScopedUserDataHome home_;
};

TEST_F(PartyAchievementTest, CountersCrossingTheirMarksGrantTheirAchievements) {
  MakeParty({{0, 5, 3}});
  // Both counters start one short of 999 and are then raised one at a time, which shows that the
  // hits grant only 27 and the defeats only 28. The granting happens in LateUpdate.
  Lead()->atkCtrl.SetComboHits(998);
  Lead()->iPartyCounter = 998;
  PlayerManager::LateUpdate();
  EXPECT_FALSE(StatsAchievementFlag(27));
  EXPECT_FALSE(StatsAchievementFlag(28));
  Lead()->atkCtrl.SetComboHits(999);
  PlayerManager::LateUpdate();
  EXPECT_TRUE(StatsAchievementFlag(27));
  EXPECT_FALSE(StatsAchievementFlag(28));
  Lead()->iPartyCounter = 999;
  PlayerManager::LateUpdate();
  EXPECT_TRUE(StatsAchievementFlag(28));
  EXPECT_FALSE(StatsAchievementFlag(26));
}

// Members loaded from a package of the package writer into a work buffer
// of the test's size: a member that does not fit what is left is left out.
class PartyLoadTest : public PartyTest {
 protected:
  void SetUp() override {
    PartyTest::SetUp();
    package_.SetUp();
    package_.Load(qv::test::CompleteCharaPackagePlan());
    // What one member takes of a buffer.
    std::vector<uint8_t> probe(static_cast<size_t>(GetPlayableCharacterMemory()));
    CStoryPlayable& m = package_.Bound<CStoryPlayable>();
    // LoadMember answers the bytes it took. The cases size their buffers from this figure, so they
    // hold even if a member's memory needs change.
    one_member_ = m.LoadMember(HashName("n00"), nullptr, probe.data(), static_cast<int32_t>(probe.size()));
    ASSERT_GT(one_member_, 0);
  }
  void TearDown() override {
    // The party goes before the package because its characters point at package_.cat. The base
    // TearDown then releases once more, on an empty party.
    PlayerManager::Release();
    package_.TearDown();
    PartyTest::TearDown();
  }

  // The members' characters bound to the package, set up in a buffer of
  // `bytes` (the party's own, handed back before the party frees it).
  void LoadParty(int members, int32_t bytes) {
    buffer_.assign(static_cast<size_t>(bytes), 0);
    SetPartySize(members);
    for (int i = 0; i < members; ++i) {
      SetCharacterLevel(i, 5, 0, 0);
      SetCharacterLevel(i, 5, 0, 1);
      SetPartyMember(i, i, false);
    }
    PlayerManager::SetWorkBuffer(buffer_.data(), bytes);
    PlayerManager::Reset();
    PlayerManager::Load(nullptr);
    // Runs over the characters that were really loaded, which may be fewer than asked for. Each
    // gets its package and model parts here, between Load and Setup.
    for (int i = 0; i < PlayerManager::GetLoadedCount(); ++i) {
      CStoryPlayable* c = PlayerManager::GetPartyCharacter(i);
      c->pCatAsset = &package_.cat;
      c->LoadCharacterModelParts();
    }
    PlayerManager::Setup();
    PlayerManager::SetWorkBuffer(nullptr, 0);
  }

  PlayablePackage package_;
  std::vector<uint8_t> buffer_;
  int32_t one_member_ = 0;
};

TEST_F(PartyLoadTest, MembersThatDoNotFitTheBufferAreLeftOut) {
  struct Case {
    const char* what;
    int members;
    int32_t bytes;
    int players;
    bool second_form;
  } cases[] = {
      {"every form fits", 2, 0, 2, true},
      {"room for the first character only", 2, 1, 1, false},
      {"no room for member 0: no lead", 2, 16, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two values of `bytes` are codes: 0 means room for four members, that is two characters in
    // two forms each, and 1 means room for one with 16 bytes over. Other values are taken as they
    // are.
    const int32_t bytes = c.bytes == 0 ? 4 * one_member_ : c.bytes == 1 ? one_member_ + 16 : c.bytes;
    LoadParty(c.members, bytes);
    EXPECT_EQ(PlayerManager::GetPlayerCount(), c.players);
    if (c.players == 0) {
      EXPECT_EQ(PlayerManager::GetLeadCharacterBase(), nullptr);
      // Without a lead, CheckBothSlots answers true, and the frame calls below have to get through
      // with no character to work on.
      EXPECT_TRUE(PlayerManager::CheckBothSlots());
      EXPECT_EQ(PlayerManager::TakeSwitchRequest(), -1);
      PlayerManager::UpdateFrame();
      PlayerManager::LateUpdate();
      continue;
    }
    ASSERT_NE(Lead(), nullptr);
    EXPECT_EQ(Lead()->GetName(), HashName("n00"));
    // Where only one member fits, it is the lead's normal form: the lead then has no second form
    // to switch to, and there is no partner.
    EXPECT_EQ(PlayerManager::GetLeadSlot()->GetForm(1) != nullptr, c.second_form);
    EXPECT_EQ(PlayerManager::GetPartnerSlotCharacter() != nullptr, c.players == 2);
    EXPECT_FALSE(PlayerManager::CheckBothSlots());
  }
}

// A party character that records its draws.
class DrawRecorder : public CStoryPlayable {
 public:
  // Both recorders write to the same log, so it holds the order of the draws across the two
  // characters and not just within each.
  DrawRecorder(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
  void Draw(const Matrix44&, const Matrix44&) override { log_->push_back(name_ + ".draw"); }
  void DrawPassA(const Matrix44&, const Matrix44&) override { log_->push_back(name_ + ".passA"); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class FixedViewCamera : public CCamera {
 public:
  void GetView(Matrix44* out) override { *out = view; }
  Matrix44 view{};
};

TEST_F(PartyTest, TheResultPoseDrawsTheFartherCharacterFirst) {
  std::vector<std::string> log;
  auto lead_owner = std::make_unique<DrawRecorder>(&log, "lead");
  auto partner_owner = std::make_unique<DrawRecorder>(&log, "partner");
  DrawRecorder& lead = *lead_owner;
  DrawRecorder& partner = *partner_owner;
  lead.Reset();
  partner.Reset();
  // The slot is given the lead alone; it reaches the partner through this link.
  lead.SetLinkedForm(&partner);
  // Declared after the two owners, so it is destroyed before the characters it points at.
  PlayerSlot slot;
  slot.LoadForm(0, &lead);
  slot.SetActiveForm(0);
  FixedViewCamera camera;
  // Depth grows with x.
  camera.view.r[3] = Float4{1.0f, 0.0f, 0.0f, 0.0f};
  struct Case {
    float lead_x, partner_x;
    std::vector<std::string> order;
  } cases[] = {
      {5.0f, 1.0f, {"lead.draw", "partner.draw", "lead.passA", "partner.passA"}},
      {1.0f, 5.0f, {"partner.draw", "lead.draw", "partner.passA", "lead.passA"}},
  };
  for (const Case& c : cases) {
    log.clear();
    Float4 a{c.lead_x, 0.0f, 0.0f, 1.0f};
    Float4 b{c.partner_x, 0.0f, 0.0f, 1.0f};
    lead.SetPosition(a);
    partner.SetPosition(b);
    slot.DrawResultPose(&camera);
    EXPECT_EQ(log, c.order);
  }
  lead.Release();
  partner.Release();
}

}  // namespace
