// The sound test as the hub runs it, on the null device: its package
// ("UI" / "SOUND") of the quest writer loaded through the loader, the
// common package (help window and scroll bar), the test data folder's
// entry texts, help lines and pointer rectangles, the music bank of the
// test data folder (each cue its own tone), the heard marks "bgm001" and
// "bgm002", scripted keys and mouse and the local achievements store in a
// user data folder of each case's own. A frame is the hub's: input poll,
// pointer, menu snapshot, Move, Update(1), Draw, then the sound engine's
// update.
#include "menu/world/sound_top.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "menu/setup/setup_equip_page.h"
#include "platform/core/achievement_store.h"
#include "support/flag_table_rig.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/quest_ui_writer.h"
#include "support/stereo_mix.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "support/tone_check.h"
#include "system/achievements.h"
#include "ui/common_win_fixture.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"

namespace qv::test {
namespace {

inline constexpr int32_t kKeyUpward = qv::platform::kKeyUp;
inline constexpr int32_t kKeyDownward = qv::platform::kKeyDown;
constexpr int kSettleFrames = 75;  // past a fade of 60 engine updates

// The banks of the message window's rig, with the test data folder's music
// bank (each cue its own tone) and every other bank's cues short tones well
// away from the music's.
std::vector<FrontBankPlan> SoundTestBanks() {
  std::vector<FrontBankPlan> banks = StandardBanks();
  const TestSoundBank& music = TestSoundBanks().at(0);
  for (FrontBankPlan& bank : banks) {
    if (bank.name == "BGM") {
      bank.cues = music.cues;
      bank.hertz.clear();
      for (size_t i = 0; i < music.cues.size(); ++i) bank.hertz.push_back(TestCueHertz(music, i));
    } else {
      bank.looping = false;
      bank.toneSamples = 1102;
      bank.hertz.assign(bank.cues.size(), 1500.0f);
    }
  }
  return banks;
}

class SoundTopTest : public CommonWinTest {
 protected:
  SoundTopTest() { banks_ = SoundTestBanks(); }

  void SetUp() override {
    CommonWinTest::SetUp();
    if (HasFatalFailure()) return;
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/sound.cat", BuildSoundUiPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"SOUND", "", "", "SOUND", "ui/sound.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    InitTextTables();
    for (int kind : {1, 10, 11, 12}) {
      std::vector<TextEntry> entries;
      for (const TestText& t : TestGameTexts()) {
        if (t.kind == kind) entries.push_back({NameKey(t.label), t.text});
      }
      texts_.push_back(BuildTextTable(entries));
      ASSERT_TRUE(BindTextTable(kind, texts_.back().data(), static_cast<int32_t>(texts_.back().size())));
    }
    const std::pair<int, int32_t> keys[] = {{2, kKeyUpward}, {4, kKeyDownward}};
    for (const auto& k : keys) {
      const int32_t slots[kKeySlotCount] = {k.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(k.first, slots));
    }
    flags_.emplace(std::vector<FlagRowPlan>{{0, 2, "bgm001"}, {0, 2, "bgm002"}});
    ResetFlagBank2(0);

    GetHelpWin()->Init();
    GetHelpWin()->SetCommonLayout();
    CSoundTop::Construct();
    top_ = GetSoundTop();
    ASSERT_NO_FATAL_FAILURE(Bind());
  }

  void TearDown() override {
    if (top_ != nullptr) top_->Release();
    CSoundTop::Destroy();
    StopAchievements();
    GetHelpWin()->Release();
    flags_.reset();
    ReleaseTextTables();
    ResetSessionState();
    rig_.reset();
    LeaveUiDataFolder();
    CommonWinTest::TearDown();
  }

  void Bind() {
    top_->Init();
    top_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    top_->Bind();
    ASSERT_NE(top_->GetLayer().GetRowModel(0), nullptr);
  }

  // A store of its own for each case, so that every case starts with
  // nothing unlocked.
  void StartAchievements() {
    StopAchievements();
    user_.emplace();
    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
    stored_.emplace();
  }
  void StopAchievements() {
    stored_.reset();
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    user_.reset();
  }

  // One frame of the hub with the sound test.
  void Step() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    top_->Move();
    top_->Update(1.0f);
    CaughtGlyphs().clear();
    top_->Draw();
    glyphs_ = CaughtGlyphs();
    CollectCues();
    SoundEngineUpdate();
    qv::platform::AchievementStoreRunCallbacks();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  void Press(int32_t key) {
    input_.PressKey(key);
    Step();
    input_.ReleaseKey(key);
    Step();
  }

  // Opened and run until it takes input.
  void OpenTop() {
    MoveCursorTo(10.0f, 10.0f);
    Step();
    top_->Open();
    for (int n = 0; n < kFrameLimit && top_->GetWindowState() != CSoundTop::kOpen; ++n) Step();
    ASSERT_EQ(top_->GetWindowState(), CSoundTop::kOpen);
    Step();
    cues_.clear();
  }

  // The music cues sounding (not yet freed) in the engine's slots.
  static std::vector<std::string> MusicSounding() {
    std::vector<std::string> names;
    const int bank = FindSoundBank("BGM");
    for (int s = 0; s < GetSoundSlotCount(); ++s) {
      if (IsSlotFree(s)) continue;
      const CueId id = GetSlotCueId(s);
      if (id != kNoCue && CueIdBank(id) == bank) names.push_back(GetBankCueName(bank, CueIdIndex(id)));
    }
    return names;
  }

  // The centre of the sound test's row j (other screens use the same
  // names).
  void PointAtRow(int j) {
    for (const TestPointerRect& r : TestPointerRects()) {
      if (r.screen == kTestSoundScreen && std::string(r.name) == kTestSoundRows[j]) {
        MoveCursorTo(r.x + r.width / 2, r.y + r.height / 2);
        return;
      }
    }
    ADD_FAILURE() << "no row " << j;
  }

  // What was drawn.
  std::string Drawn() const {
    std::string s;
    for (const DrawnGlyph& g : glyphs_) s += g.c;
    return s;
  }

  // Counts the store's statistics-stored callbacks: one per unlock.
  class StoredCounter final : public qv::platform::StoreCallbackBase {
   public:
    StoredCounter() {
      qv::platform::AchievementStoreRegisterCallback(this, qv::platform::kUserStatsStoredId);
    }
    ~StoredCounter() override { qv::platform::AchievementStoreUnregisterCallback(this); }
    void Run(const void*) override { ++count; }
    int GetRecordSize() const override { return sizeof(qv::platform::UserStatsStoredRecord); }
    int count = 0;
  };

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledFlagTable> flags_;
  std::vector<std::vector<uint8_t>> texts_;
  std::optional<ScopedUserDataHome> user_;
  std::optional<StoredCounter> stored_;
  std::vector<DrawnGlyph> glyphs_;
  CSoundTop* top_ = nullptr;
};

// ------------------------------------------------------------------- table

enum class Act { kUp, kDown, kDecide, kCancel, kHover, kClick, kBarEnd };
struct Action {
  Act act;
  int row = 0;
};
constexpr Action U{Act::kUp}, D{Act::kDown}, K{Act::kDecide}, X{Act::kCancel}, BarEnd{Act::kBarEnd};
constexpr Action Hover(int row) { return {Act::kHover, row}; }
constexpr Action Click(int row) { return {Act::kClick, row}; }

class SoundTopRunTest : public SoundTopTest {
 protected:
  void Run(const std::vector<Action>& script) {
    for (const Action& a : script) {
      switch (a.act) {
        case Act::kUp:
          Press(kKeyUpward);
          break;
        case Act::kDown:
          Press(kKeyDownward);
          break;
        case Act::kDecide:
          Press(kKeyDecide);
          break;
        case Act::kCancel:
          Press(kKeyCancel);
          break;
        case Act::kHover:
          PointAtRow(a.row);
          Step();
          break;
        case Act::kClick:
          PointAtRow(a.row);
          Step();
          input_.SetMouseButton(0, true);
          Step();
          input_.SetMouseButton(0, false);
          Step();
          break;
        case Act::kBarEnd:
          // One screen pixel (1.5 layout units) above the bar's bottom edge.
          MoveCursorTo(kTestSoundBar.x + kTestSoundBar.width / 2,
                       kTestSoundBar.y + kTestSoundBar.height - 1.5f);
          Step();
          input_.SetMouseButton(0, true);
          Step();
          Step();
          input_.SetMouseButton(0, false);
          Step();
          break;
      }
    }
  }

  // The entries' texts the rows show from `first`: the title when the
  // entry is unlocked (0 and 1 here), else "???".
  static std::vector<std::string> RowsFrom(int first) {
    std::vector<std::string> rows;
    for (int n = first; n < first + CSoundTop::kVisibleRows; ++n)
      rows.push_back(n < 2 ? TestSoundTitle(n) : "???");
    return rows;
  }
  std::vector<std::string> ShownRows() const {
    std::vector<std::string> rows;
    for (int p = 0; p < CSoundTop::kVisibleRows; ++p) {
      const char* text = top_->RowText(p);
      rows.push_back(text != nullptr ? text : "(none)");
    }
    return rows;
  }
};

TEST_F(SoundTopRunTest, CursorRowsMusicIconAndAchievement) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* what;
    const char* hub_music;  // playing when the sound test opens; null none
    std::vector<Action> script;
    int cursor, first;
    bool running;
    const char* info;  // what the information line shows
    Names music;       // the music cues sounding once the fades have run
    bool playing;
    int icon;  // icon state afterwards
    Names cues;
    int unlocks;  // achievement unlocks stored
  };
  const Case cases[] = {
      {"up on entry 0 goes to 50 with rows 44..50",
       nullptr,
       {U},
       50,
       44,
       true,
       "???",
       {},
       false,
       0,
       {"CURSOR"},
       0},
      {"down on entry 50 goes to 0 with rows 0..6",
       nullptr,
       {U, D},
       0,
       0,
       true,
       TestSoundInfo(0),
       {},
       false,
       0,
       {"CURSOR", "CURSOR"},
       0},
      {"down to row 6 keeps the list, down again scrolls it by one",
       nullptr,
       {D, D, D, D, D, D, D},
       7,
       1,
       true,
       "???",
       {},
       false,
       0,
       Names(7, "CURSOR"),
       0},
      {"a locked entry refuses with the error sound and leaves the music",
       "002_WorldMap",
       {D, D, K},
       2,
       0,
       true,
       "???",
       {"002_WorldMap"},
       false,
       0,
       {"CURSOR", "CURSOR", "ERROR"},
       0},
      {"decide on an unlocked entry plays it with the icon and the achievement",
       "002_WorldMap",
       {K},
       0,
       0,
       true,
       TestSoundInfo(0),
       {"001_Title"},
       true,
       2,
       {},
       1},
      {"decide on the playing entry stops it and hides the icon",
       nullptr,
       {K, K},
       0,
       0,
       true,
       TestSoundInfo(0),
       {},
       false,
       0,
       {},
       1},
      {"another unlocked entry switches the music; the achievement only once",
       nullptr,
       {K, D, K},
       1,
       0,
       true,
       TestSoundInfo(1),
       {"002_WorldMap"},
       true,
       2,
       {"CURSOR"},
       1},
      {"the bar dragged to its end puts cursor and first row at 43",
       nullptr,
       {BarEnd},
       43,
       43,
       true,
       "???",
       {},
       false,
       0,
       {},
       0},
      {"the pointer over row 5 moves the cursor there",
       nullptr,
       {Hover(5)},
       5,
       0,
       true,
       "???",
       {},
       false,
       0,
       {},
       0},
      {"a click on row 1 decides it",
       nullptr,
       {Click(1)},
       1,
       0,
       true,
       TestSoundInfo(1),
       {"002_WorldMap"},
       true,
       2,
       {},
       1},
      {"a click on a locked row refuses", nullptr, {Click(4)}, 4, 0, true, "???", {}, false, 0, {"ERROR"}, 0},
      {"cancel closes and the music plays on",
       nullptr,
       {K, X},
       0,
       0,
       false,
       TestSoundInfo(0),
       {"001_Title"},
       true,
       0,
       {"CANCEL"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartAchievements());
    SetFlagValue("bgm001", 1);
    SetFlagValue("bgm002", 1);
    if (c.hub_music != nullptr) {
      ASSERT_GE(PlayBgm(c.hub_music, nullptr, 0), 0);
    }
    ASSERT_NO_FATAL_FAILURE(OpenTop());
    Run(c.script);
    EXPECT_EQ(cues_, c.cues);
    Steps(kSettleFrames);
    EXPECT_EQ(top_->IsRunning(), c.running);
    EXPECT_EQ(top_->GetCursor(), c.cursor);
    EXPECT_EQ(top_->GetFirstVisible(), c.first);
    EXPECT_EQ(top_->GetLastVisible(), c.first + 6);
    EXPECT_EQ(top_->GetScrollBar().GetPos(), c.first);
    // The highlight on the cursor's row, or the closing clip.
    EXPECT_EQ(top_->GetWindowClip(), c.running ? 1 + c.cursor - c.first : CSoundTop::kCloseClip);
    EXPECT_EQ(ShownRows(), RowsFrom(c.first));
    ASSERT_NE(top_->InfoText(), nullptr);
    EXPECT_STREQ(top_->InfoText(), c.info);
    EXPECT_EQ(MusicSounding(), c.music);
    EXPECT_EQ(top_->IsPlaying(), c.playing);
    if (c.playing) {
      EXPECT_STREQ(GetCurrentBgmName(), c.music.at(0).c_str());
    }
    EXPECT_EQ(top_->GetIconState(), c.icon);
    EXPECT_EQ(IsAchievementUnlocked(CSoundTop::kAchievement), c.unlocks > 0);
    EXPECT_EQ(stored_->count, c.unlocks);
    if (c.running) {
      // The drawn texts: the rows, then the information line ("???"
      // draws as three blanks).
      std::string want;
      for (const std::string& row : RowsFrom(c.first)) want += row;
      want += c.info;
      EXPECT_EQ(Drawn(), want);
    }
    // As the hub leaves its scene: the sound test stops the music.
    top_->Release();
    StopAllCues();
    ClearCues();
    ASSERT_NO_FATAL_FAILURE(Bind());
  }
}

// ----------------------------------------------------------- drawn texts

TEST_F(SoundTopRunTest, TextsFadeInOverFiveDrawsAndAreNotDrawnWhileClosing) {
  SetFlagValue("bgm001", 1);
  MoveCursorTo(10.0f, 10.0f);
  top_->Open();
  EXPECT_TRUE(top_->IsRunning());
  EXPECT_EQ(top_->GetWindowState(), CSoundTop::kOpening);
  // Opening: the window, no texts yet at alpha 0.
  int frames = 0;
  while (top_->GetWindowState() == CSoundTop::kOpening && frames < kFrameLimit) {
    Step();
    ++frames;
    if (top_->GetWindowState() == CSoundTop::kOpening) {
      EXPECT_FLOAT_EQ(top_->GetTextAlpha(), 0.0f);
    }
  }
  ASSERT_EQ(top_->GetWindowState(), CSoundTop::kOpen);
  // The frame that reached state 2 drew once already.
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
  float alpha = top_->GetTextAlpha();
  EXPECT_NEAR(alpha, 0.2f, 1e-5f);
  for (size_t i = 1; i < std::size(expected); ++i) {
    Step();
    EXPECT_NEAR(top_->GetTextAlpha(), expected[i], 1e-5f) << "draw " << i + 1;
  }
  ASSERT_FALSE(glyphs_.empty());
  for (const DrawnGlyph& g : glyphs_) EXPECT_NEAR(g.alpha, 1.0f, 1e-5f);
  EXPECT_EQ(Drawn(), std::string(TestSoundTitle(0)) + std::string(18, '?') + TestSoundInfo(0));

  // The information line at "font_07": its node's x scale times 0.75.
  const Float4& row = top_->GetTextScale(0);
  const Float4& info = top_->GetTextScale(CSoundTop::kInfoNode);
  EXPECT_NEAR(row.x, 1.0f, 1e-4f);
  EXPECT_NEAR(info.x, kSoundInfoScale, 1e-4f);
  EXPECT_NEAR(info.y, kSoundInfoScale, 1e-4f);
  const std::string title = TestSoundTitle(0);
  const DrawnGlyph& first_title = glyphs_.front();
  const DrawnGlyph& first_info = glyphs_.at(title.size() + 18);
  const float title_width = first_title.right - first_title.left;
  const float info_width = first_info.right - first_info.left;
  EXPECT_NEAR(info_width / title_width, kSoundInfoScale * 0.75f, 0.02f);
  const float title_shape = title_width / (first_title.bottom - first_title.top);
  EXPECT_NEAR(info_width / (first_info.bottom - first_info.top) / title_shape, 0.75f, 0.02f);

  // Closing: nothing more is drawn, and the saved click mask is back.
  SetPointerClickMasked(0);
  Press(kKeyCancel);
  EXPECT_EQ(top_->GetWindowState(), CSoundTop::kClosing);
  EXPECT_TRUE(glyphs_.empty());
  EXPECT_EQ(IsPointerClickMasked(), 0);
  for (int n = 0; n < kFrameLimit && top_->IsRunning(); ++n) {
    Step();
    EXPECT_TRUE(glyphs_.empty());
  }
  EXPECT_FALSE(top_->IsRunning());
  EXPECT_EQ(top_->GetWindowState(), CSoundTop::kClosed);
}

TEST_F(SoundTopRunTest, OpenMasksTheClickAndTheListReopensWhereItWasLeft) {
  SetPointerClickMasked(0);
  ASSERT_NO_FATAL_FAILURE(OpenTop());
  EXPECT_EQ(IsPointerClickMasked(), 1);
  EXPECT_STREQ(GetHelpWin()->GetText(0), kTestSoundHelp[0]);
  EXPECT_STREQ(GetHelpWin()->GetText(1), kTestSoundHelp[1]);
  EXPECT_FLOAT_EQ(GetHelpWin()->GetMaxWidth(0), 760.0f);
  EXPECT_FLOAT_EQ(GetHelpWin()->GetMaxWidth(1), 940.0f);
  EXPECT_FLOAT_EQ(top_->GetScrollBar().GetLength(), CSoundTop::kBarLength);
  Run({U, U, U});
  Press(kKeyCancel);
  EXPECT_EQ(IsPointerClickMasked(), 0);
  for (int n = 0; n < kFrameLimit && top_->IsRunning(); ++n) Step();
  ASSERT_FALSE(top_->IsRunning());
  ASSERT_NO_FATAL_FAILURE(OpenTop());
  EXPECT_EQ(top_->GetCursor(), 48);
  EXPECT_EQ(top_->GetFirstVisible(), 44);
  // Init starts over at entry 0.
  top_->Release();
  ASSERT_NO_FATAL_FAILURE(Bind());
  ASSERT_NO_FATAL_FAILURE(OpenTop());
  EXPECT_EQ(top_->GetCursor(), 0);
  EXPECT_EQ(top_->GetFirstVisible(), 0);
}

TEST_F(SoundTopRunTest, ReleaseStopsTheMusicItLeftPlayingWithAFadeOfSixty) {
  SetFlagValue("bgm001", 1);
  ASSERT_NO_FATAL_FAILURE(OpenTop());
  Run({K, X});
  Steps(kSettleFrames);
  ASSERT_FALSE(top_->IsRunning());
  ASSERT_EQ(MusicSounding(), std::vector<std::string>{"001_Title"}) << "the music outlives the sound test";
  top_->Release();
  EXPECT_FALSE(IsBgmSet());
  // Fading through 60 engine updates, then stopped and freed.
  int updates = 0;
  while (!MusicSounding().empty() && updates < 100) {
    SoundEngineUpdate();
    ++updates;
  }
  EXPECT_GE(updates, 60);
  EXPECT_LE(updates, 64);
  ASSERT_NO_FATAL_FAILURE(Bind());
}

// Entries whose texts the tables lack: a missing title or information
// draws nothing; a missing cue name locks the entry.
TEST_F(SoundTopRunTest, TextsTheTablesLackDrawNothing) {
  std::vector<TextEntry> cues = {{NameKey("SOUND_CUE_00"), "001_Title"},
                                 {NameKey("SOUND_CUE_01"), "002_WorldMap"}};
  texts_.push_back(BuildTextTable(cues));
  ASSERT_TRUE(BindTextTable(12, texts_.back().data(), static_cast<int32_t>(texts_.back().size())));
  std::vector<TextEntry> titles = {{NameKey("SOUND_TITLE_01"), "BAD"}};
  texts_.push_back(BuildTextTable(titles));
  ASSERT_TRUE(BindTextTable(10, texts_.back().data(), static_cast<int32_t>(texts_.back().size())));
  BindTextTable(11, nullptr, 0);
  SetFlagValue("bgm001", 1);
  SetFlagValue("bgm002", 1);
  ASSERT_NO_FATAL_FAILURE(OpenTop());
  EXPECT_EQ(top_->RowText(0), nullptr) << "unlocked, without a title";
  EXPECT_STREQ(top_->RowText(1), "BAD");
  EXPECT_STREQ(top_->RowText(2), "???") << "no cue name: locked";
  EXPECT_EQ(top_->InfoText(), nullptr);
  EXPECT_EQ(Drawn(), "BAD" + std::string(15, '?'));
  EXPECT_FALSE(CSoundTop::IsUnlocked(2));
  EXPECT_EQ(CSoundTop::CueName(51), nullptr);
  EXPECT_EQ(CSoundTop::CueName(-1), nullptr);
  EXPECT_EQ(top_->RowText(7), nullptr);
  EXPECT_EQ(GetSoundInfoText(nullptr, 0), nullptr);
  EXPECT_EQ(GetSoundTitleText(nullptr, 0), nullptr);
}

// ------------------------------------------------------------------ heard

class SoundTopHeardTest : public SoundTopTest {
 protected:
  SoundTopHeardTest() { mix_file_ = mix_folder_ / "mix.raw"; }

  // The level of a tone of `hz` in the mix written over the next quarter
  // second, frames of the hub running meanwhile: the tone's part of each
  // 50 ms window, the smallest of them (a tone that plays throughout).
  double ToneLevel(double hz) {
    const int64_t from = MixFileSize(mix_file_);
    for (int i = 0; i < 5; ++i) {
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int64_t to = WaitForMix(mix_file_, from, 48000 / 4, std::chrono::milliseconds(30));
    std::vector<float> samples(static_cast<size_t>((to - from) / sizeof(float)) + 2);
    std::FILE* f = std::fopen(mix_file_.c_str(), "rb");
    if (f == nullptr) return -1.0;
    std::fseek(f, static_cast<long>(from / kMixFrameBytes * kMixFrameBytes), SEEK_SET);
    const size_t frames = std::fread(samples.data(), kMixFrameBytes, samples.size() / 2, f);
    std::fclose(f);
    double least = 1e9;
    for (const ToneWindow& w : ToneWindows(samples.data(), frames, 2, 48000, hz, 0.05)) {
      least = std::min(least, w.rms * std::sqrt(w.share));
    }
    return least == 1e9 ? -1.0 : least;
  }
  // The mixer runs ahead of the game: readings until two in a row agree.
  double SettledToneLevel(double hz) {
    double last = ToneLevel(hz);
    for (int i = 0; i < 20; ++i) {
      const double next = ToneLevel(hz);
      if (std::fabs(next - last) <= 0.05 * std::max(next, last) + 1e-3) return next;
      last = next;
    }
    return last;
  }

  TempFolder mix_folder_;
};

TEST_F(SoundTopHeardTest, DecideOnEntriesPlaysSwitchesAndStopsTheirTones) {
  const TestSoundBank& music = TestSoundBanks().at(0);
  const double title_hz = TestCueHertz(music, 0);
  const double world_hz = TestCueHertz(music, 1);
  SetFlagValue("bgm001", 1);
  SetFlagValue("bgm002", 1);
  StopAllCues();
  ClearCues();
  ASSERT_NO_FATAL_FAILURE(OpenTop());
  // Past the interface sounds of the opening.
  Steps(5);
  ASSERT_LT(SettledToneLevel(title_hz), 0.01) << "no music at first";
  ASSERT_LT(SettledToneLevel(world_hz), 0.01);

  Press(kKeyDecide);
  Steps(35);  // the fade-in of 30
  EXPECT_GT(SettledToneLevel(title_hz), 0.05) << "entry 0's tone";
  EXPECT_LT(SettledToneLevel(world_hz), 0.01);

  Press(kKeyDownward);
  Press(kKeyDecide);
  Steps(kSettleFrames);
  EXPECT_LT(SettledToneLevel(title_hz), 0.01) << "faded out";
  EXPECT_GT(SettledToneLevel(world_hz), 0.05) << "entry 1's tone";

  Press(kKeyDecide);
  Steps(kSettleFrames);
  EXPECT_LT(SettledToneLevel(title_hz), 0.01);
  EXPECT_LT(SettledToneLevel(world_hz), 0.01) << "stopped";
}

}  // namespace
}  // namespace qv::test
