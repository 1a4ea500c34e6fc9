#pragma once
// The result screen over the writer's result package on the display's
// device: the party's per-form values and the medal counters set by the
// test, the screen's sounds and music recorded, decide pressed through the
// menu snapshot. A frame is one update of display state 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "game/progress.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "hud_fixture.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/result_screen.h"
#include "support/result_screen_writer.h"
#include "system/memory/game_mem.h"

namespace qv::test {

// What the fake party holds and what was asked of it.
struct FakeResultParty {
  int levels[2][2] = {{5, 5}, {5, 5}};
  float scores[2][2] = {};
  int chains[2][2] = {};
  float rates[2] = {1.0f, 1.0f};
  // Experience at which a form's level rises by one (0: never).
  int level_up_at = 0;
  std::vector<std::pair<int, float>> grants;
  std::vector<int> voices;
};
inline FakeResultParty& ResultParty() {
  static FakeResultParty party;
  return party;
}
inline std::vector<std::string>& ResultSounds() {
  static std::vector<std::string> sounds;
  return sounds;
}

inline const ResultPartyHooks kFakeResultParty{
    .form_level = [](int slot, int form) { return ResultParty().levels[slot & 1][form & 1]; },
    .form_score = [](int slot, int form) { return ResultParty().scores[slot & 1][form & 1]; },
    .form_best_chain = [](int slot, int form) { return ResultParty().chains[slot & 1][form & 1]; },
    .exp_rate = [](int slot) { return ResultParty().rates[slot & 1]; },
    .add_exp_to_forms =
        [](int slot, float exp) {
          FakeResultParty& p = ResultParty();
          p.grants.emplace_back(slot, exp);
          if (p.level_up_at > 0 && exp >= static_cast<float>(p.level_up_at)) {
            for (int f = 0; f < 2; ++f) p.levels[slot & 1][f] += static_cast<int>(exp) / p.level_up_at;
          }
        },
    .play_level_up_voice = [](int character) { ResultParty().voices.push_back(character); },
};

inline const ResultSoundCalls kRecordingSounds{
    [](const char* name) { ResultSounds().push_back(std::string("se ") + name); },
    [](const char* name) { ResultSounds().push_back(std::string("bgm ") + name); },
    [](int fade) { ResultSounds().push_back("stop " + std::to_string(fade)); },
    [](int cue) { ResultSounds().push_back("music " + std::to_string(cue)); },
    [](int rank) { ResultSounds().push_back("rank voice " + std::to_string(rank)); },
};

class ResultTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    if (HasFatalFailure()) return;
    ResetGameData(0);
    ResultParty() = FakeResultParty{};
    ResultSounds().clear();
    SetResultPartyHooks(kFakeResultParty);
    SetResultSoundCalls(&kRecordingSounds);
    ResetStageRequest();
    for (int i = 0; i < ResultScreen::kMedals; ++i) SetMedalCount(i, 0);
    package_ = BuildResultPackage();
    digits_ = ResultDigitFile();
    for (int c = 0; c < 2; ++c) {
      banners_[c] = ResultBannerFile(c);
      pictures_[c] = ResultCharaFile(c);
    }
  }

  void TearDown() override {
    Screen().Release();
    SetResultSoundCalls(nullptr);
    SetResultPartyHooks({});
    ResetMenuInput();
    HudTest::TearDown();
  }

  static ResultScreen& Screen() { return ResultScreen::Get(); }

  // A party of one or two of characters 0 and 1.
  static void SetParty(int members, bool second_form = false) {
    SetPartySize(members);
    for (int m = 0; m < members; ++m) SetPartyMember(m, m, second_form);
  }

  // Init (party and counters taken), the package and files placed as their
  // loads would, Setup; with_package and with_files false leave them out.
  void Prepare(bool with_package = true, bool with_files = true) {
    Screen().Release();
    Screen().Init();
    if (with_package) {
      CGameMem* mem = GetGameMem();
      mem->ReserveMain(ResultScreen::kArea, ResultScreen::kAreaBytes, 16);
      CCatAsset* cat = Screen().GetPackage();
      cat->Init();
      ASSERT_TRUE(cat->MakeBuff(1));
      const char* why = nullptr;
      ASSERT_TRUE(CatLoadFromMemory(cat->FindSlot(ResultScreen::kLabel), mem->FindArea(ResultScreen::kArea),
                                    "ui/act_result.cat", package_.data(), package_.size(), &why))
          << (why != nullptr ? why : "");
    }
    if (with_files) {
      Screen().UseFile(ResultScreen::kFileDigits, digits_.data(), static_cast<int32_t>(digits_.size()));
      for (int m = 0; m < 2; ++m) {
        const int id = Screen().GetMemberId(m);
        if (id < 0 || id > 1) continue;
        Screen().UseFile(static_cast<ResultScreen::File>(ResultScreen::kFileBanner0 + m), banners_[id].data(),
                         static_cast<int32_t>(banners_[id].size()));
        Screen().GetPanel().UseFile(m, pictures_[id].data(), static_cast<int32_t>(pictures_[id].size()));
      }
    }
    Screen().Setup();
  }

  // The stage's statistics at the clear.
  static void SetStats(float score, int best_chain, int defeats, int stat4, int stat5) {
    SetStageStatistics(score, best_chain, defeats, stat4, stat5);
  }

  // The display shows the result: state 5 and the screen's start.
  static void Show() {
    ActUiCtrl::ShowResult();
    ASSERT_EQ(ActUiCtrl::GetState(), ActUiCtrl::kHudResult);
  }

  // One frame of the result state; decide pressed in it when asked.
  static void Frame(bool decide = false) {
    if (decide) AddMenuButtonsPressed(0x400);
    ActUiCtrl::Update();
    ResetMenuInput();
  }

  // Frames without decide until the step is reached; the frames run, or -1
  // past the limit.
  static int RunTo(int step, int limit = 400) {
    for (int n = 0; n <= limit; ++n) {
      if (Screen().GetStep() == step) return n;
      Frame();
    }
    return -1;
  }

  // To the step, pressing decide wherever the screen waits for it.
  static int DecideThrough(int step, int limit = 800) {
    for (int n = 0; n <= limit; ++n) {
      const int s = Screen().GetStep();
      if (s == step) return n;
      Frame(s == 5 || s == 8 || s == 10 || s == 12);
    }
    return -1;
  }

  std::vector<uint8_t> package_, digits_, banners_[2], pictures_[2];
};

}  // namespace qv::test
