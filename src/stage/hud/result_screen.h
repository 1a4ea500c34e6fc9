#pragma once
// The result screen after a cleared stage: the stage's five statistics
// rolling up to their final values, the rank, the experience each party
// member gains with its level-ups, the medal counters that rose during the
// stage and, with two members, the change of their pair rank, over the
// captured last picture of the stage.
//
// It is the display's one static instance: the display initialises,
// loads, sets up and releases it with the stage, ShowResult starts it, the
// display's update steps it in display state 5 and its draw pass draws it
// in states 5 and 6. The stage's clear state waits for IsDone.
//
// The party lives beside the display: what the screen reads of it (the
// forms' levels, scores and best chains, the experience rates) and what
// it asks of it (experience for both forms, the level-up voice) go
// through ResultPartyHooks, which the program registers.
//
// A missing widget, texture or layout leaves that piece undrawn; a step
// that waits on a missing widget's clip goes on, so the screen can always
// be finished.
//
// Threads: Init, Load, Setup, Release, Start and Update on MainThread
// (Update in the late update, under the render lock); Draw on DispThread.
#include <atomic>
#include <cstdint>

#include "assets/cat_asset.h"
#include "graphics/texture/texture.h"
#include "ui/ui_loaders.h"
#include "ui/widgets/general_ui.h"

struct TextureRecord;

// The party's calls the result screen makes. Slots are party members 0
// and 1; forms 0 and 1.
struct ResultPartyHooks {
  // Stand-in: 1.
  int (*form_level)(int slot, int form) = nullptr;
  // The form's share of the score statistic. Stand-in: 0.
  float (*form_score)(int slot, int form) = nullptr;
  // The form's best chain. Stand-in: 0.
  int (*form_best_chain)(int slot, int form) = nullptr;
  // The member's experience factor. Stand-in: 1.
  float (*exp_rate)(int slot) = nullptr;
  // Both forms of the member gain the experience. Stand-in: nothing.
  void (*add_exp_to_forms)(int slot, float exp) = nullptr;
  // The level-up voice of a voice character (a form id: +10 for a second
  // form). Stand-in: nothing.
  void (*play_level_up_voice)(int character) = nullptr;
};
void SetResultPartyHooks(const ResultPartyHooks& hooks);
const ResultPartyHooks& GetResultPartyHooks();

// The sounds the screen plays; the real ones unless a test replaces them.
struct ResultSoundCalls {
  void (*system_cue)(const char* name);  // cues of the "SYSTEM" bank
  void (*play_bgm)(const char* name);    // music of the "BGM" bank
  void (*stop_bgm)(int fade_steps);      // the running music
  void (*play_music_cue)(int cue);       // a music cue by its id
  void (*play_rank_voice)(int rank);     // the lead's line for the rank
};
// Null puts back the real calls.
void SetResultSoundCalls(const ResultSoundCalls* calls);

// The pair-rank panel of a party of two: the heart between the two
// members' pictures moves from the rank before the stage to the one after.
class PairRankPanel {
 public:
  static constexpr int kPictureBytes = 0x18000;
  static constexpr int kFrameSlot = 5;  // the heart's slot that shows the rank
  static constexpr int kMaxFrames = 16;

  void Init();
  // Both members' ids and the pair rank before the stage.
  void Snapshot(int id0, int id1, int rank_before);
  // The two character files ("cha0N" with N the member's id digit); an id
  // outside 0..9 loads nothing for that member.
  void Load(const char* table, const char* package);
  void Setup(const CatAssetInfo* layouts);
  void Release();

  void Step();
  void Draw();
  bool IsDone() const { return step_ >= 4; }
  int GetStep() const { return step_; }
  void SetStep(int step) { step_ = step; }
  int GetRankBefore() const { return rank_before_; }
  int GetRankAfter() const { return rank_after_; }
  // The heart's frame in its rank slot (-1: none shown yet).
  int GetShownFrame() const { return shown_frame_; }
  GeneralUIBase* GetBase() { return &base_; }
  GeneralUIBase* GetHeart() { return &heart_; }
  // Tests place the character files as their loads would.
  void UseFile(int member, const void* data, int32_t size);

 private:
  void ShowFrame(int frame);

  TextureLoader loaders_[2];
  CTexture pictures_[2];
  const void* files_[2] = {};
  int32_t file_sizes_[2] = {};
  GeneralUI<1, 5> base_;
  // The heart names clips 3 and 4 in its follow-ups: it holds five.
  GeneralUI<1, 5> heart_;
  int32_t ids_[2] = {-1, -1};
  int32_t rank_before_ = 0;
  int32_t rank_after_ = 0;
  int32_t step_ = 0;
  int32_t shown_frame_ = -1;
  TextureRecord* frames_[kMaxFrames] = {};
  int32_t frame_count_ = 0;
};

class ResultScreen {
 public:
  // Windows by index.
  enum Window : int { kTitle = 0, kWindowA = 1, kRank = 2, kWindowB = 3, kWindows = 4 };
  static constexpr const char* kWindowNames[kWindows] = {"RESULT_TITLE", "RESULT_WINDOW_A", "RESULT_RANK",
                                                         "RESULT_WINDOW_B"};
  static constexpr const char* kTable = "UI";
  static constexpr const char* kPackage = "ACT_RESULT";
  static constexpr const char* kArea = "UI_ACT_RESULT_MEM";
  static constexpr const char* kLabel = "UI_ACT_RESULT";
  static constexpr int kAreaBytes = 0x2a0000;
  static constexpr int kDigitBytes = 0x18000;
  static constexpr int kBannerBytes = 0x88000;
  static constexpr int kMedals = 30;
  static constexpr int kShownMedals = 6;
  static constexpr int kLevelUpCue = 52;
  static constexpr float kMedalTextWidth = 150.0f;
  static constexpr int kTextBytes = 32;
  static constexpr int kMaxFrames = 16;
  // Text callbacks.
  enum TextKind : int { kTextNone = 0, kTextRolling = 1, kTextFinal = 2, kTextExperience = 3 };
  // The files Setup makes textures of.
  enum File : int { kFileDigits = 0, kFileBanner0 = 1, kFileBanner1 = 2, kFiles = 3 };

  // The display's instance, in static storage of its own.
  static ResultScreen& Get();
  // Build and destroy the instance: the run's menu objects do so at
  // start-up and exit (a built one is not built again).
  static void Construct();
  static void Destroy();
  static bool IsBuilt();

  // The screen texture handed over by the stage (null: none).
  static void SetScreenTexture(CTexture* texture);
  static CTexture* GetScreenTexture();

  void Init();
  void TakeParty();
  void SnapshotCounters();
  void Load();
  // Why the package Load queued left its slot empty, once the loader is
  // idle; null when it arrived or none was queued.
  const char* GetPackageFault();
  void Setup();
  void Release();
  void Start();
  void Update();
  void Draw();
  bool IsDone() const { return done_ != 0; }

  // The rank (0 best .. 3) of the statistics: X = trunc(statistic 4 -
  // score / 1000000), Y = statistic 5 - best chain / 300.
  static int RankOf(float score, int best_chain, int stat4, int stat5);
  // The experience a member gains: trunc(F x 0.05 x 0.37) + 5 C + the
  // rank's bonus, times the rate, truncated.
  static int ExperienceOf(float best_score, int best_chain, int rank, float rate);
  // Formats a statistic into out with the format ("%9d", "%3d", "+%d"):
  // a value wider than the field is written whole; never past out.
  static void FormatNumber(char (&out)[kTextBytes], const char* format, int value);
  // The file of a member's banner ("banner0N") or picture ("cha0N"): false,
  // and nothing written, for an id outside 0..9.
  static bool MemberFileName(const char* stem, int id, char (&out)[16]);

  void TakeStats();
  void ComputeRank();

  // What the tests read.
  int GetStep() const { return step_; }
  int GetRank() const { return rank_; }
  int GetTextKind() const { return text_kind_; }
  float GetTextAlpha() const { return text_alpha_; }
  float GetTextAlphaStep() const { return text_alpha_step_; }
  int GetMemberId(int m) const { return m >= 0 && m < 2 ? ids_[m] : -1; }
  int GetShownExp(int m, int f) const { return Valid(m, f) ? shown_exp_[m][f] : 0; }
  int GetShownLevel(int m, int f) const { return Valid(m, f) ? shown_level_[m][f] : 0; }
  int GetGainedExp(int m, int f) const { return Valid(m, f) ? gained_exp_[m][f] : 0; }
  int GetExpStep(int m, int f) const { return Valid(m, f) ? exp_step_[m][f] : 0; }
  int GetChangedMedalCount() const { return changed_count_; }
  int GetMedalChange(int i) const { return i >= 0 && i < kMedals ? medal_changes_[i] : -1; }
  // The changed counters the final texts list, in order (at most six).
  int ListShownMedals(int (&out)[kShownMedals]) const;
  const float* GetStats() const { return stats_; }
  PairRankPanel& GetPanel() { return panel_; }
  GeneralUIBase* GetWindow(int w) { return w >= 0 && w < kWindows ? &windows_[w] : nullptr; }
  GeneralUIBase* GetPrompt() { return &prompt_; }
  GeneralUIBase* GetBanner() { return &banner_; }
  GeneralUIBase* GetBackground() { return &bg_; }
  CCatAsset* GetPackage() { return &package_; }
  // Tests place the files as their loads would.
  void UseFile(File which, const void* data, int32_t size);
  // The rank window's frame in its slot 2 (-1: none shown yet).
  int GetRankFrame() const { return rank_frame_; }

 private:
  static bool Valid(int m, int f) { return m >= 0 && m < 2 && f >= 0 && f < 2; }
  int Members() const;
  void StepOnce();
  void AfterStep();
  void BeginExperience();
  void GrantStep();
  void ShowRankFrame(int frame);
  void DrawBanners();
  void DrawTexts();
  void DrawRolling(bool rolling);
  void DrawMedals();
  void DrawExperience();
  bool DrawAt(GeneralUIBase* widget, int model, const char* bone, const char* text, float scale_x,
              float scale_y, uint32_t flags);
  uint32_t NextRandom();

  GeneralUI<1, 4> windows_[kWindows];
  GeneralUI<1, 4> prompt_;
  GeneralUI<4, 4> banner_;
  GeneralUI<1, 3> bg_;
  TextureLoader digit_loader_;
  CTexture digits_;
  TextureLoader banner_loaders_[2];
  CTexture banners_[2];
  const void* files_[kFiles] = {};
  int32_t file_sizes_[kFiles] = {};
  CCatAsset package_;
  uint8_t package_queued_ = 0;
  TextureRecord* bg_saved_ = nullptr;
  uint8_t bg_swapped_ = 0;
  TextureRecord* rank_frames_[kMaxFrames] = {};
  int32_t rank_frame_count_ = 0;
  int32_t rank_frame_ = -1;

  int32_t step_ = 0;
  float stats_[5] = {};  // score, best chain, defeats, statistics 4 and 5
  int32_t stat_ints_[5] = {};
  int32_t pair_rank_ = 0;
  int32_t rank_ = 3;
  int32_t ids_[2] = {-1, -1};
  int32_t levels_[2][2] = {};
  uint8_t has_second_[2] = {};
  int32_t shown_level_[2][2] = {};
  int32_t shown_exp_[2][2] = {};
  int32_t exp_step_[2][2] = {};
  int32_t gained_exp_[2][2] = {};
  float text_alpha_ = 0.0f;
  float text_alpha_step_ = 0.0f;
  std::atomic<int> text_kind_{kTextNone};
  PairRankPanel panel_;
  int32_t medal_snapshot_[kMedals] = {};
  int32_t medal_changes_[kMedals] = {};
  int32_t changed_count_ = 0;
  int32_t first_medal_shown_ = 0;
  int32_t level_up_wait_ = 0;
  int32_t grant_member_ = 0;
  int32_t grant_form_ = 0;
  uint8_t level_up_ = 0;
  uint8_t auto_advance_ = 0;
  int32_t wait_ = 0;
  std::atomic<uint8_t> done_{0};
  std::atomic<uint8_t> windows_shown_{0};
  std::atomic<uint8_t> bg_shown_{0};
  uint32_t random_ = 0x2545F491u;
};
