#pragma once
// Versus mode: a tournament of ten entries run as one step machine over
// the versus widgets (front/vs_widgets.h, the bracket of front/vs_bracket.h)
// and the tournament of front/vs_tournament.h: the opening card, the
// difficulty and entry-method menus, the player's character, the other nine
// entries placed by hand or drawn, the start confirmation, the rounds, the
// result of the player's match, the champion screen, the save question and
// the after-tournament menu. The set-up menu can be asked for from most of
// the menus.
//
// It plays no match and no story scene itself: when one is due, or the
// player leaves, it fades out, sets its exit code and stops. The versus
// flow (flow/versus_mode.cpp) then releases it, runs the stage or the scene
// and resumes it with ResumeAfterBattle or ResumeAfterStory. The mode-wide
// choices and the tournament are plain globals and survive meanwhile.
//
// The flows drive it through FlowVsMenu (game/flow_menus.h); the set-up
// menu it opens comes through the front end's hook table.
//
// Threads: main thread; Update in the update pass, Draw on the drawing
// thread while it runs.
#include <cstdint>

#include "assets/cat_asset.h"
#include "front/vs_bracket.h"
#include "front/vs_widgets.h"
#include "game/flow_menus.h"

class CVsMenuTop : public FlowVsMenu {
 public:
  static constexpr int kExitLeave = kResultLeave;
  static constexpr int kExitMatch = 1;
  static constexpr int kExitStory = kResultStory;
  static constexpr int kSetupStep = 57;
  static constexpr int kStoppedStep = 61;

  // One object for the whole run; its address never changes.
  static void Construct();
  static void Destroy();

  void Init() override;
  // Also frees its memory area.
  void Release() override;
  // Queues the package ("UI", "VSMODE") into "VSMENU_UI_MEM".
  void Load() override;
  // Builds the package and binds the widgets once it has arrived.
  void Bind() override;
  // Gives each widget its layout of the package (null binds none).
  void BindLayouts(const CatAssetInfo* package);
  // From the opening card, every choice cleared.
  void Start() override;
  // After a match; the flow hands it the stage's outcome first (1 won, 2
  // lost).
  void SetBattleOutcome(int outcome) override;
  void ResumeAfterBattle() override;
  // After a story scene, or when the scene was skipped: the
  // after-tournament menu.
  void ResumeAfterStory() override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;

  bool IsRunning() const override { return active_ != 0; }
  // Stopped by its closing fade since the last start or resume.
  bool IsFinished() const override { return active_ == 0 && step_ == kStoppedStep; }
  // The exit code: kExitLeave, kExitMatch or kExitStory.
  int GetResult() const override { return exit_code_; }
  // The champion's scene is due (the tournament was won before it was seen).
  bool IsTournamentWon() const override { return champion_scene_pending_ != 0; }
  // The player's character id (0..17), -1 while none is chosen.
  int GetSelectedChara() const override;

  int GetStep() const { return step_; }
  int GetReturnStep() const { return return_step_; }
  int GetMatchOutcome() const { return match_outcome_; }
  const CatAssetInfo* GetPackage();

  CVsMenuBgUi* GetBg() { return &bg_; }
  CVsMenuHelpUi* GetHelp() { return &help_; }
  CVsMenuTitleUi* GetTitle() { return &title_; }
  CVsMenuSettingUi* GetSetting() { return &setting_; }
  CVsMenuTournamentUi* GetBracket() { return &bracket_; }
  CVsMenuChapter00* GetCard() { return &card_; }
  CVsMenuChapter01* GetDifficultyMenu() { return &difficulty_; }
  CVsMenuChapter02* GetMethodMenu() { return &method_; }
  CVsMenuChapter03* GetStartMenu() { return &start_; }
  CVsMenuChapter04* GetAfterMenu() { return &after_; }
  CVsMenuCharaSel* GetGrid() { return &grid_; }
  CVsMenuCharaVS* GetVersusCard() { return &versus_; }
  CVsMenuVSTalk* GetTalk() { return &talk_; }
  CVsMenuResult* GetResultUi() { return &result_; }
  CVsMenuChamp* GetChamp() { return &champ_; }

  // Every choice back to -1, the frame and the difficulty menu opened.
  void OpenTopMenu();
  // Closes the background, the help line, the title, the settings panel and
  // the bracket.
  void CloseFrame();

 private:
  template <class F>
  void ForEachWidget(F f);
  int RunStep();
  int ToSetup();
  void RestoreVoiceBank();
  void AskBack();
  void PlayModeMusic();
  void Help(const char* first, const char* second);
  void DecideComputerMatch();
  void ResetAnswersAfterSetup();

  int32_t step_ = 0;
  int32_t exit_code_ = 0;
  int32_t return_step_ = 0;
  int32_t match_outcome_ = 0;
  int32_t saved_voice_bank_ = 0;
  uint8_t active_ = 0;
  uint8_t champion_scene_pending_ = 0;
  CVsMenuBgUi bg_;
  CVsMenuHelpUi help_;
  CVsMenuTitleUi title_;
  CVsMenuSettingUi setting_;
  CVsMenuTournamentUi bracket_;
  CVsMenuChapter00 card_;
  CVsMenuChapter01 difficulty_;
  CVsMenuChapter02 method_;
  CVsMenuChapter03 start_;
  CVsMenuChapter04 after_;
  CVsMenuCharaSel grid_;
  CVsMenuCharaVS versus_;
  CVsMenuVSTalk talk_;
  CVsMenuResult result_;
  CVsMenuChamp champ_;
  CCatAsset package_;
  uint8_t package_queued_ = 0;
};

CVsMenuTop* GetVsMenu();
