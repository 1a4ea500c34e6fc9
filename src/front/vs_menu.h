#pragma once
// The versus menu as the versus flow drives it: loaded behind the loading
// screen, started or resumed after a match or a story scene, stepped once
// a frame while it runs; when it has finished it tells the flow what comes
// next (its result), whether the tournament was won and the entry number
// of the chosen character. Its widgets (front/vs_widgets.h, the bracket of
// front/vs_bracket.h) are members, set up by Init and let go by Release;
// the tournament lives in the globals of front/vs_tournament.h. The step
// machine is not built yet: it loads nothing and, once started or resumed,
// finishes on its next step with result 0 (leave).
//
// The flows drive it through FlowVsMenu (game/flow_menus.h).
//
// Threads: main thread; Update in the update pass, Draw on the drawing
// thread while it runs.
#include "front/vs_bracket.h"
#include "front/vs_widgets.h"
#include "game/flow_menus.h"

class CVsMenuTop : public FlowVsMenu {
 public:
  // One object for the whole run; its address never changes.
  static void Construct();
  static void Destroy();

  void Init() override;
  // Also frees its memory area.
  void Release() override;
  void Load() override;
  // Binds its widgets once the package has arrived.
  void Bind() override;
  // From the first screen.
  void Start() override;
  // After a match; the flow hands it the stage's outcome first.
  void SetBattleOutcome(int outcome) override;
  void ResumeAfterBattle() override;
  // After a story scene, or when the scene was skipped.
  void ResumeAfterStory() override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;

  bool IsRunning() const override;
  bool IsFinished() const override;
  int GetResult() const override;
  bool IsTournamentWon() const override;
  // The versus entry number of the chosen character.
  int GetSelectedChara() const override;

  CVsMenuCharaSel* GetGrid() { return &grid_; }
  CVsMenuTournamentUi* GetBracket() { return &bracket_; }
  CVsMenuResult* GetResultUi() { return &result_; }

 private:
  enum State { kIdle, kRunning, kFinished };
  void Run();

  void InitWidgets();
  void ReleaseWidgets();

  CVsMenuBgUi bg_;
  CVsMenuTitleUi title_;
  CVsMenuHelpUi help_;
  CVsMenuSettingUi setting_;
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
  CVsMenuTournamentUi bracket_;
  State state_ = kIdle;
  int outcome_ = 0;
};

CVsMenuTop* GetVsMenu();
