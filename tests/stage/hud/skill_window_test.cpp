// The skill window in normal play: its slide while the skill key is held
// and released, its cues, the costs the lead gives as pips, and the names
// and form-change line of the active character's form, on the null device
// through the stage's frames.
#include "stage/hud/skill_window.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "game/progress.h"
#include "pause_fixture.h"
#include "system/files/save_blocks.h"

namespace qv::test {
namespace {

constexpr int32_t kSkillKey = kKeyNext;  // menu bit 0x80

// The lead as the window asks it: costs by skill id and its form.
class CostCharacter : public CCharacter {
 public:
  std::map<int, float> costs;
  bool second = false;
  float GetSkillValue(int skill) override { return costs.count(skill) != 0 ? costs[skill] : 0.0f; }
  bool IsSecondForm() override { return second; }
};

// The service lambda captures nothing, so it reaches the fixture's lead through this pointer.
CostCharacter* g_lead = nullptr;

class SkillWindowTest : public PauseTest {
 protected:
  void SetUp() override {
    PauseTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so this one has to stop
    // itself.
    if (HasFatalFailure()) return;
    std::vector<TextEntry> help = {
        {NameKey("TRANS"), "ACE"}, {NameKey("TRANS_OFF"), "CEDE"}, {NameKey("NONE_HAVE_ARMS_FONT"), "EBB"}};
    help_file_ = BuildTextTable(help);
    ASSERT_TRUE(BindTextTable(kTextHelp, help_file_.data(), static_cast<int32_t>(help_file_.size())));
    std::vector<TextEntry> names;
    // The four entries share one key, so a name is found by its position after the first: skill 2
    // gives N2, or G2 in the second form.
    for (const char* n : {"N0", "N1", "N2", "N3"}) names.push_back({NameKey("n00"), n});
    for (const char* g : {"G0", "G1", "G2", "G3"}) names.push_back({NameKey("g00"), g});
    names_file_ = BuildTextTable(names);
    ASSERT_TRUE(BindTextTable(kTextMenu, names_file_.data(), static_cast<int32_t>(names_file_.size())));

    ResetGameData(0);
    CharacterRecord* record = GetCharacterRecord(0);
    ASSERT_NE(record, nullptr);
    const int32_t normal[3] = {0, 1, 2};
    // The ids run in a different order from the slots and end in -1, a slot without a skill, so
    // mixing up slot and id shows in the names and costs.
    const int32_t second[3] = {3, 2, -1};
    for (int i = 0; i < 3; ++i) {
      record->normal.words[i] = normal[i];
      record->second_form.words[i] = second[i];
    }
    ResetStageState();
    SetActiveStagePlayer(0);
    SetStatus(GetCharacterIdName(0), false, 0);

    g_lead = &lead_;
    services_.lead_character = [] { return static_cast<CCharacter*>(g_lead); };
    SetCharaStageServices(&services_);
    ActUiCtrl::EnterPlayMode();
    Window()->SetTexture(&texture_);
    Window()->Setup();
  }

  // The services belong to the fixture and lead to its character, so they are withdrawn before
  // either is destroyed.
  void TearDown() override {
    SetCharaStageServices(nullptr);
    g_lead = nullptr;
    PauseTest::TearDown();
  }

  // The maximum gauge is fixed at 100, so form_gauge reads as a percentage and 50 is exactly half.
  static void SetStatus(uint32_t id, bool second_form, int form_gauge) {
    StagePlayerRecord r{};
    r.id_name = id;
    r.second_form = second_form ? 1 : 0;
    r.form_gauge = form_gauge;
    r.max_form_gauge = 100;
    SetStagePlayerRecord(0, r);
  }

  static ActUiCtrl::CSkillWindow* Window() { return ActUiCtrl::GetSkillWindow(); }

  // The texts the last draw gave, in order.
  static std::vector<std::string> DrawnTexts() {
    std::vector<std::string> out;
    for (int n = 0; n < Window()->GetDrawnTextCount(); ++n) out.push_back(Window()->GetDrawnText(n)->text);
    return out;
  }
  // Pips are told apart by sprite number alone: a sprite that is not a pip must be numbered below
  // kPip0, or it is counted here.
  static int DrawnPips() {
    int pips = 0;
    for (int n = 0; n < Window()->GetDrawnSpriteCount(); ++n) {
      if (Window()->GetDrawnSprite(n) >= ActUiCtrl::CSkillWindow::kPip0) ++pips;
    }
    return pips;
  }

  std::vector<uint8_t> help_file_, names_file_;
  CostCharacter lead_;
  CharaStageServices services_{};
  CTexture texture_;
};

TEST_F(SkillWindowTest, ItSlidesInWhileTheKeyIsHeldAndReversesFromWhereItIsOnRelease) {
  EXPECT_FLOAT_EQ(Window()->GetOffset(), 256.0f);
  input_.PressKey(kSkillKey);
  std::vector<float> offsets;
  for (int n = 0; n < 7; ++n) {
    StageFrame();
    offsets.push_back(Window()->GetOffset());
  }
  // Each frame moves the window by 50 with a clamp at the end: 256 goes to 206, 156, 106, 56 and
  // 6, then to 0 instead of -44.
  EXPECT_EQ(offsets, (std::vector<float>{206, 156, 106, 56, 6, 0, 0}));
  // Seven frames with the key down give one cue, so it belongs to the press and not to the hold.
  EXPECT_EQ(cues_, std::vector<std::string>{"CURSOR2"});
  ClearCues();
  cues_.clear();
  input_.ReleaseKey(kSkillKey);
  offsets.clear();
  for (int n = 0; n < 2; ++n) {
    StageFrame();
    offsets.push_back(Window()->GetOffset());
  }
  EXPECT_EQ(offsets, (std::vector<float>{50, 100}));
  // Held again mid-slide: back in from 100.
  input_.PressKey(kSkillKey);
  StageFrame();
  EXPECT_FLOAT_EQ(Window()->GetOffset(), 50.0f);
  input_.ReleaseKey(kSkillKey);
  ClearCues();
  cues_.clear();
  offsets.clear();
  for (int n = 0; n < 7; ++n) {
    StageFrame();
    offsets.push_back(Window()->GetOffset());
  }
  // The slide resumes from the 50 checked above; 250 + 50 would be 300, so the last step is cut to
  // 256.
  EXPECT_EQ(offsets, (std::vector<float>{100, 150, 200, 250, 256, 256, 256}));
  // "EQUIP" once, on reaching 256.
  EXPECT_EQ(cues_, std::vector<std::string>{"EQUIP"});
  // Hidden: only the key hint draws.
  Window()->Draw();
  EXPECT_EQ(Window()->GetDrawnSpriteCount(), 1);
  EXPECT_EQ(Window()->GetDrawnSprite(0), ActUiCtrl::CSkillWindow::kKeyHint);
  EXPECT_EQ(Window()->GetDrawnTextCount(), 0);
}

TEST_F(SkillWindowTest, CostsDrawOnePipPerFullThousand) {
  struct Case {
    float cost0, cost1, cost2;
    int pips;
  };
  // Thousands are cut per skill, not summed first: 999, 1000 and 3000 give 0 + 1 + 3 = 4. The
  // third row expects 5 where the full thousands add up to 7, so the pips drawn have a limit.
  const Case cases[] = {{2500, 0, 0, 2}, {999, 1000, 3000, 4}, {5000, 0, 2000, 5}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost0);
    lead_.costs = {{0, c.cost0}, {1, c.cost1}, {2, c.cost2}};
    input_.PressKey(kSkillKey);
    // One frame with the key held takes the window off 256, where just the key hint would draw,
    // and must also bring in this case's costs.
    StageFrame();
    input_.ReleaseKey(kSkillKey);
    EXPECT_EQ(Window()->GetCost(0), static_cast<int>(c.cost0));
    Window()->Draw();
    EXPECT_EQ(DrawnPips(), c.pips);
  }
}

TEST_F(SkillWindowTest, NamesAndTheFormLineFollowTheActiveForm) {
  struct Case {
    const char* what;
    uint32_t id;
    bool second_form;
    int form_gauge;
    std::vector<std::string> texts;
    float form_scale, form_b;
  };
  // The form line changes at half the gauge: 49 of 100 keeps scale 0.5 and blue 0.3, 50 gives 0.65
  // and 0.2. The second form can come from the status flag or from the character id alone, as id
  // name 10 shows with the flag off.
  const Case cases[] = {
      {"normal form, gauge low", GetCharacterIdName(0), false, 49, {"N0", "N1", "N2", "ACE"}, 0.5f, 0.3f},
      {"normal form, gauge at half",
       GetCharacterIdName(0),
       false,
       50,
       {"N0", "N1", "N2", "ACE"},
       0.65f,
       0.2f},
      // Skill -1 of the second form has no name.
      {"second form", GetCharacterIdName(0), true, 100, {"G3", "G2", "EBB", "CEDE"}, 0.65f, 1.0f},
      {"second form id", GetCharacterIdName(10), false, 0, {"G3", "G2", "EBB", "CEDE"}, 0.65f, 1.0f},
      {"no such character", 0x1234u, false, 0, {"EBB", "EBB", "EBB", "ACE"}, 0.5f, 0.3f},
  };
  lead_.costs = {{0, 1000}, {1, 1000}, {2, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetStatus(c.id, c.second_form, c.form_gauge);
    input_.PressKey(kSkillKey);
    StageFrame();
    input_.ReleaseKey(kSkillKey);
    Window()->Draw();
    EXPECT_EQ(DrawnTexts(), c.texts);
    // Fatal, because the form line is read below as the fourth text, after the three names.
    ASSERT_EQ(Window()->GetDrawnTextCount(), 4);
    const ActUiCtrl::CSkillWindow::DrawnText* form = Window()->GetDrawnText(3);
    EXPECT_FLOAT_EQ(form->scale_y, c.form_scale);
    EXPECT_FLOAT_EQ(form->b, c.form_b);
    // The lead still offers 1000 for skills 0 to 2, so a zero cost and no pips show that both
    // depend on the character being found.
    if (c.id == 0x1234u) {
      EXPECT_EQ(Window()->GetCharacter(), -1);
      EXPECT_EQ(Window()->GetCost(0), 0);
      EXPECT_EQ(DrawnPips(), 0);
    }
  }
}

TEST_F(SkillWindowTest, TheLeadInItsSecondFormCostsItsSecondFormsSkills) {
  lead_.costs = {{0, 1000}, {1, 2000}, {2, 3000}, {3, 3500}};
  lead_.second = true;
  // Lead and stage status both say second form here. Its slots hold skills 3, 2 and -1, so they
  // cost 3500, 3000 and 0; the 2000 of skill 1 must not appear.
  SetStatus(GetCharacterIdName(0), true, 0);
  input_.PressKey(kSkillKey);
  StageFrame();
  EXPECT_EQ(Window()->GetCost(0), 3500);
  EXPECT_EQ(Window()->GetCost(1), 3000);
  EXPECT_EQ(Window()->GetCost(2), 0);
}

TEST_F(SkillWindowTest, LongNamesAreSqueezedTo140Pixels) {
  const std::string long_name(200, 'A');
  std::vector<TextEntry> names = {{NameKey("n00"), long_name}, {NameKey("n00"), "B"}};
  // The assignment may free the bytes the fixture bound, so the new ones are bound before the
  // window runs again.
  names_file_ = BuildTextTable(names);
  ASSERT_TRUE(BindTextTable(kTextMenu, names_file_.data(), static_cast<int32_t>(names_file_.size())));
  Window()->Setup();
  input_.PressKey(kSkillKey);
  StageFrame();
  Window()->Draw();
  // The table has two names for three skills, so the checks rely on the first two texts alone.
  ASSERT_GE(Window()->GetDrawnTextCount(), 2);
  // Copied with bounds: the buffer keeps what fits.
  EXPECT_EQ(std::string(Window()->GetName(0)), long_name.substr(0, ActUiCtrl::CSkillWindow::kNameBytes - 1));
  const float width = MeasureWidestLine(Window()->GetName(0), 1, 1.0f);
  ASSERT_GT(width, 140.0f);
  // The usual scale of 0.5 shrinks by 140 / width, with the width measured at scale 1: a name 280
  // wide would get 0.25. The one-letter name keeps 0.5.
  EXPECT_NEAR(Window()->GetDrawnText(0)->scale_x, 0.5f * 140.0f / width, 1e-5f);
  EXPECT_FLOAT_EQ(Window()->GetDrawnText(1)->scale_x, 0.5f);
}

}  // namespace
}  // namespace qv::test
