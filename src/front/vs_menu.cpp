/*
 * Runs versus mode as a numbered step machine: Move calls RunStep once a frame, and the number it
 * returns is the step for the next frame. Steps open a widget, poll its answer, close it and wait
 * for its animation, while the entries, round and fighters live in the globals of the tournament
 * module. A match or story scene ends the run through step 60, which fades out and leaves an exit
 * code; ResumeAfterBattle and ResumeAfterStory enter again at steps 33 and 49. Load, Bind and
 * Start come before the first frame, and Release gives back the package's memory and the voice
 * bank.
 */
#include "front/vs_menu.h"

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "front/front_hooks.h"
#include "front/vs_tournament.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/save/save_requests.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "sound/voice/voice_sequence.h"
#include "system/achievements.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/memory/static_slot.h"
#include "system/random.h"
#include "ui/common_ui.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

StaticSlot<CVsMenuTop> g_vs_menu;

constexpr const char* kArea = "VSMENU_UI_MEM";
constexpr const char* kSlotLabel = "VSMODE_UI";
constexpr const char* kMusic = "051_Tessaridun";
constexpr int kYesNo = 2;
constexpr int kMessageYes = 1;
constexpr int kBackVoice = 3;
constexpr int kTutorial = 1;
constexpr uint32_t kTutorialButton = 0x1;
constexpr int kFinalMusicFade = 30;
constexpr int kFirstChampionAchievement = 8;
constexpr int kAllChampionsAchievement = 3;
constexpr int kPlayerCharas = 18;  // ids 0..17; the monster is never the player's
constexpr int kSaved = 1;
constexpr int kMaxEntries = kVsSlots;

// The after-tournament menu's entries.
constexpr int kFinish = 0;
constexpr int kRestart = 1;
constexpr int kRetry = 2;

// Guards the party and champion calls against -1 (nothing chosen) and against ids past the
// playable range.
bool IsPlayerChara(int id) { return id >= 0 && id < kPlayerCharas; }

// Steps in which a widget may ask for the set-up menu.
bool CanAskSetup(int step) {
  switch (step) {
    case 2:
    case 6:
    case 9:
    case 15:
    case 18:
    case 21:
    case 24:
      return true;
    default:
      return false;
  }
}

// Steps after which a return from the set-up menu clears the grid's answer too. Of these, 9, 15
// and 21 are the ones that can ask for set-up.
bool GridReturn(int step) {
  switch (step) {
    case 8:
    case 9:
    case 10:
    case 14:
    case 15:
    case 16:
    case 20:
    case 21:
    case 22:
      return true;
    default:
      return false;
  }
}

// The same for the bracket: the steps from placing an entry (17) to leaving the drawn bracket
// (22).
bool BracketReturn(int step) { return step >= 17 && step <= 22; }

// Two seconds expressed in frames, for example 120 at a target rate of 60.
float FadeFrames() { return static_cast<float>(2 * GetTargetFrameRate()); }

// A null label stays null, which is how steps without a lower help line call Help.
const char* Text(const char* label, int n = 0) { return label != nullptr ? GetGameText(label, n) : nullptr; }

// Looked up at each use and may be null, so each caller tests it: ToSetup then stays on its step,
// and step 58 moves on to 59.
FlowSetupMenu* SetupMenu() { return GetFrontHooks().setup_menu(); }

}  // namespace

void CVsMenuTop::Construct() { g_vs_menu.Construct(); }

void CVsMenuTop::Destroy() { g_vs_menu.Destroy(); }

CVsMenuTop* GetVsMenu() { return g_vs_menu.Get(); }

// Init, Release, Move and Update all go through this list. A new widget has to be added here, in
// BindLayouts and in Draw's own list, or it misses part of its life cycle.
template <class F>
void CVsMenuTop::ForEachWidget(F f) {
  f(bg_);
  f(help_);
  f(title_);
  f(setting_);
  f(bracket_);
  f(card_);
  f(difficulty_);
  f(method_);
  f(start_);
  f(after_);
  f(grid_);
  f(versus_);
  f(talk_);
  f(result_);
  f(champ_);
}

const CatAssetInfo* CVsMenuTop::GetPackage() { return package_.FindSlot(kSlotLabel); }

int CVsMenuTop::GetSelectedChara() const { return GetVsChoices().vsPlayerChara; }

// ---------------------------------------------------------- lifecycle

void CVsMenuTop::Init() {
  step_ = 0;
  exit_code_ = 0;
  return_step_ = 0;
  match_outcome_ = 0;
  saved_voice_bank_ = 0;
  active_ = 0;
  champion_scene_pending_ = 0;
  package_.Init();
  package_.MakeBuff(1);
  package_queued_ = 0;
  ForEachWidget([](CMenuBaseUi& w) { w.Init(); });
  GetSaveRequest()->Reset();
  GetRewardNotice()->Reset();
  SetMenuStickLock(true);
  // Kept so that RestoreVoiceBank and Release can put back the bank that was current before versus
  // mode.
  saved_voice_bank_ = GetVoiceBankIndex();
}

void CVsMenuTop::Release() {
  ForEachWidget([](CMenuBaseUi& w) { w.Release(); });
  package_.Release();
  // The area is released only if Load added it; the flag keeps the two calls paired, also when the
  // package was not found.
  if (package_queued_ != 0) GetGameMem()->ReleaseArea(kArea);
  package_queued_ = 0;
  GetSaveRequest()->Reset();
  GetRewardNotice()->Reset();
  SetMenuStickLock(false);
  SetVoiceBankIndex(saved_voice_bank_);
}

void CVsMenuTop::Load() {
  // A second call while the package is queued would add the area again.
  if (package_queued_ != 0) return;
  // Looked up first: a package that is not there takes no area.
  const FileNameEntry* file = FindFilePath("UI", "VSMODE", nullptr, nullptr, 0);
  CatAssetInfo* slot = package_.FindSlot(kSlotLabel);
  if (file == nullptr || slot == nullptr) return;
  CGameMem* mem = GetGameMem();
  mem->AddArea(kArea);
  package_queued_ = 1;
  RequestCatLoad(file, slot, mem->FindArea(kArea), nullptr);
}

void CVsMenuTop::Bind() {
  CatAssetInfo* slot = package_.FindSlot(kSlotLabel);
  if (package_queued_ != 0) BuildCatObjects(slot);
  // When nothing was queued the widgets are bound to null rather than to a slot that was never
  // filled.
  BindLayouts(package_queued_ != 0 ? slot : nullptr);
}

void CVsMenuTop::BindLayouts(const CatAssetInfo* package) {
  bg_.SetLayout(package, "BG");
  help_.SetLayout(package, "HELP");
  title_.SetLayout(package, "TITLE");
  setting_.SetLayout(package, "SETTING");
  bracket_.SetLayout(package, "TOURNA");
  card_.SetLayout(package, "CHAPTER00");
  difficulty_.SetLayout(package, "CHAPTER01");
  method_.SetLayout(package, "CHAPTER02");
  start_.SetLayout(package, "CHAPTER03");
  after_.SetLayout(package, "CHAPTER04");
  grid_.SetLayout(package, "CHASL");
  versus_.SetLayout(package, "CHA_VS");
  talk_.SetLayout(package, "TALK");
  result_.SetLayout(package, "AFTER");
  champ_.SetLayout(package, "WIN");
}

void CVsMenuTop::RestoreVoiceBank() { SetVoiceBankIndex(saved_voice_bank_); }

void CVsMenuTop::PlayModeMusic() {
  // Does nothing while music is set, so many steps can call this without starting the track over.
  if (!IsBgmSet()) PlayBgm(kMusic, nullptr, 0);
}

void CVsMenuTop::Start() {
  active_ = 1;
  exit_code_ = 0;
  champion_scene_pending_ = 0;
  StopVoice(0);
  RestoreVoiceBank();
  PlayRandomSixLine();
  PlayModeMusic();
  // Step 0 waits for an answer of 0, so an answer left from an earlier run has to go first or the
  // card would be skipped.
  card_.ResetAnswer();
  card_.Open();
  step_ = 0;
  VsModeChoices& choices = GetVsChoices();
  choices.vsDifficulty = choices.vsEntryMethod = choices.vsPlayerChara = -1;
}

void CVsMenuTop::SetBattleOutcome(int outcome) { match_outcome_ = outcome; }

// Step 33 applies match_outcome_, so SetBattleOutcome has to be called before the next Move. Music
// is not started here: step 33 does so after a loss, step 36 after a win.
void CVsMenuTop::ResumeAfterBattle() {
  active_ = 1;
  exit_code_ = 0;
  champion_scene_pending_ = 0;
  step_ = 33;
}

void CVsMenuTop::ResumeAfterStory() {
  active_ = 1;
  exit_code_ = 0;
  champion_scene_pending_ = 0;
  PlayModeMusic();
  // Step 50 ignores the menu until this fade has ended.
  StartScreenFadeIn(FadeFrames(), 1.0f);
  step_ = 49;
}

// ---------------------------------------------------------- per frame

void CVsMenuTop::Move() {
  if (active_ == 0) return;
  CTutorialManager* tutorials = GetTutorialManager();
  if (tutorials->IsIdle() && !IsAnyTutorialBusy()) {
    // From the difficulty menu to the drawn bracket (steps 2 to 22) the tutorial starts by itself
    // until it has been seen, and later on the button.
    if (step_ > 1 && step_ < 23 &&
        (!IsTutorialSeen(kTutorial) || (GetMenuButtonsPressed() & kTutorialButton) != 0)) {
      tutorials->Start(kTutorial);
    }
  } else {
    tutorials->Move();
  }
  // The widgets go on moving under the closing fade.
  if (step_ == kStoppedStep && !IsColorFadeActive()) {
    // step_ stays at kStoppedStep, which together with the cleared flag is what IsFinished tests.
    active_ = 0;
    return;
  }
  // The step runs before the widgets move, so a widget it opens gets its first Move in the same
  // frame.
  step_ = RunStep();
  ForEachWidget([](CMenuBaseUi& w) { w.Move(); });
  UpdateVoiceSequence();
}

void CVsMenuTop::Update(float dt) {
  if (active_ == 0) return;
  // While the set-up menu is up it takes over Update and Draw. Move still moves the widgets
  // underneath, so they are there to go on with afterwards.
  if (step_ == 58) {
    if (FlowSetupMenu* setup = SetupMenu(); setup != nullptr) setup->Update(dt);
    return;
  }
  ForEachWidget([dt](CMenuBaseUi& w) { w.Update(dt); });
}

void CVsMenuTop::Draw() {
  if (active_ == 0) return;
  if (step_ == 58) {
    if (FlowSetupMenu* setup = SetupMenu(); setup != nullptr) setup->Draw();
    return;
  }
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  // Drawn in this order, which differs from ForEachWidget: the settings panel and the bracket come
  // before the help line and the title.
  CMenuBaseUi* order[] = {&bg_,    &setting_, &bracket_, &help_,   &title_, &card_,   &difficulty_, &method_,
                          &start_, &after_,   &grid_,    &versus_, &talk_,  &result_, &champ_};
  for (CMenuBaseUi* w : order) w->Draw(view, projection);
}

// ---------------------------------------------------------- named actions

void CVsMenuTop::Help(const char* first, const char* second) {
  help_.OpenWithText(Text(first), Text(second));
}

void CVsMenuTop::OpenTopMenu() {
  VsModeChoices& choices = GetVsChoices();
  choices.vsDifficulty = choices.vsEntryMethod = choices.vsPlayerChara = -1;
  bg_.Open();
  Help("VSMODE_TOP_HELP00", "VSMODE_MENU_HELP00");
  title_.Open();
  setting_.Open();
  bracket_.Open();
  // Step 2 polls this answer next; an old 0 or 1 would close the menu or ask to leave at once.
  difficulty_.ResetAnswer();
  difficulty_.Open();
}

void CVsMenuTop::CloseFrame() {
  bg_.Close();
  help_.Close();
  title_.Close();
  setting_.Close();
  bracket_.Close();
}

// Opens the yes/no question that steps 3 and 51 wait on. The voice bank is restored before the
// line is played because the line number is looked up in the current bank.
void CVsMenuTop::AskBack() {
  SetMessageWinDefault(false);
  SetMessageWinText(GetGameText("TITLE_BACK_CONFIRM", 0));
  OpenMessageWin(kYesNo);
  StopVoice(0);
  RestoreVoiceBank();
  PlayMenuVoice(kBackVoice);
}

// Returns the next step, and remembers the present one so that step 59 can come back to it.
int CVsMenuTop::ToSetup() {
  return_step_ = step_;
  if (SetupMenu() == nullptr) {
    // Nothing to open: the same widget goes on with a fresh answer.
    ResetAnswersAfterSetup();
    return step_;
  }
  return kSetupStep;
}

// An answer of 3 left standing would ask for the set-up menu again on the next frame. The grid and
// the bracket are cleared by the step returned to: step 9 clears the grid, 18 the bracket, 21
// both.
void CVsMenuTop::ResetAnswersAfterSetup() {
  card_.ResetAnswer();
  difficulty_.ResetAnswer();
  method_.ResetAnswer();
  start_.ResetAnswer();
  after_.ResetAnswer();
  if (GridReturn(return_step_)) grid_.ResetAnswer();
  if (BracketReturn(return_step_)) bracket_.ResetAnswer();
  versus_.ResetAnswer();
  result_.ResetAnswer();
  champ_.ResetAnswer();
}

// Picks the winner of a match the player is not in. The monster loses such a match whichever side
// it is on; otherwise the remainder of a random number by 2 names side 0 or 1. ApplyMatchResult
// then has to be called with outcome 0, which keeps this choice.
void CVsMenuTop::DecideComputerMatch() {
  VsTournamentState& t = GetVsTournament();
  if (t.fighterChara[0] == VsMonsterCharaId) {
    t.winnerSide = 1;
  } else if (t.fighterChara[1] == VsMonsterCharaId) {
    t.winnerSide = 0;
  } else {
    t.winnerSide = GetGameRandom()->NextPositive() % 2;
  }
}

// ---------------------------------------------------------- the steps

int CVsMenuTop::RunStep() {
  // A case that returns its own number waits and is run again next frame. In the polling steps a
  // widget's answer of 0 goes on, 1 goes back and 3 asks for the set-up menu; other values mean
  // still undecided.
  VsModeChoices& choices = GetVsChoices();
  VsTournamentState& t = GetVsTournament();
  switch (step_) {
    case 0:
      if (card_.GetAnswer() != 0) return 0;
      PlayModeMusic();
      return 1;
    case 1:
      OpenTopMenu();
      return 2;
    case 2:
      switch (difficulty_.GetAnswer()) {
        case 0:
          difficulty_.Close();
          ClearParty();
          SetVersusDifficulty(difficulty_.GetChoice());
          choices.vsDifficulty = difficulty_.GetChoice();
          return 5;
        case 1:
          AskBack();
          return 3;
        case 3:
          return ToSetup();
        default:
          return 2;
      }
    case 3:
      if (!IsMessageWinClosed()) return 3;
      if (GetMessageWinAnswer() == kMessageYes) {
        difficulty_.Close();
        return 4;
      }
      // Without this the answer of 1 would still stand and step 2 would open the question again.
      difficulty_.ResetAnswer();
      return 2;
    case 4:
      if (!difficulty_.IsAnimEnd()) return 4;
      CloseFrame();
      exit_code_ = kExitLeave;
      return 60;
    case 5:
      // Step 10 also leads here when the player backs out of the character grid, so the method
      // menu opens again with the bracket's entries cleared.
      if (!difficulty_.IsAnimEnd()) return 5;
      Help("VSMODE_TOP_HELP01", "VSMODE_MENU_HELP01");
      method_.ResetAnswer();
      method_.Open();
      bracket_.ClearEntries();
      return 6;
    case 6:
      switch (method_.GetAnswer()) {
        case 0:
          method_.Close();
          choices.vsEntryMethod = method_.GetChoice();
          return 8;
        case 1:
          method_.Close();
          return 7;
        case 3:
          return ToSetup();
        default:
          return 6;
      }
    case 7:
      if (!method_.IsAnimEnd()) return 7;
      // Going back to the top clears every choice, so the difficulty has to be picked again.
      OpenTopMenu();
      return 2;
    case 8:
      if (!method_.IsAnimEnd()) return 8;
      Help("VSMODE_TOP_HELP01", "VSMODE_MENU_HELP02");
      grid_.ResetAnswer();
      grid_.Open();
      bracket_.PrepareManualEntry();
      return 9;
    case 9:
      switch (grid_.GetAnswer()) {
        case 0:
          choices.vsPlayerChara = grid_.GetChara();
          // Zero tells step 14 that the player's own entry has not been made yet.
          t.entryCount = 0;
          grid_.Close();
          // Method 0 places the other entries by hand, starting at step 14; any other value has
          // them drawn at step 20.
          return choices.vsEntryMethod == 0 ? 14 : 20;
        case 1:
          grid_.Close();
          return 10;
        case 3:
          return ToSetup();
        default:
          return 9;
      }
    case 10:
      if (!grid_.IsAnimEnd()) return 10;
      choices.vsEntryMethod = -1;
      StopVoice(0);
      return 5;
    case 14:
      if (!grid_.IsAnimEnd()) return 14;
      Help("VSMODE_TOP_HELP01", "VSMODE_MENU_HELP03");
      grid_.ResetAnswer();
      grid_.OpenForEntry();
      // True only on the first pass. The player takes a fixed slot with order 0 and the count
      // becomes 1; later passes, once per further entry, skip this and just open the grid.
      if (t.entryCount == 0) {
        VsEntry& e = t.entries[VsPlayerSlot];
        e.chara = choices.vsPlayerChara;
        e.order = 0;
        bracket_.SetSlotIcon(VsPlayerSlot, e.chara);
        t.entryCount = 1;
      }
      return 15;
    case 15:
      switch (grid_.GetAnswer()) {
        case 0:
          grid_.Close();
          return 17;
        case 1:
          grid_.Close();
          // Lowered before step 16 because TakeBackLastEntry looks for the order equal to the
          // count. With four entries in, orders 0 to 3, the count drops to 3 and the entry of
          // order 3 is taken out.
          --t.entryCount;
          return 16;
        case 3:
          return ToSetup();
        default:
          return 15;
      }
    case 16:
      if (!grid_.IsAnimEnd()) return 16;
      // Above zero an opponent was taken back: it is held in placeChara and goes straight to
      // placement again. At zero only the player was in, so the choice of character is reopened.
      if (t.entryCount > 0) {
        t.placeChara = TakeBackLastEntry();
        return 17;
      }
      // The cursor is set before the choice is cleared, since it is read from that choice.
      grid_.SetCursorToChara(choices.vsPlayerChara);
      choices.vsPlayerChara = -1;
      return 8;
    case 17:
      if (!grid_.IsAnimEnd()) return 17;
      Help("VSMODE_TOP_HELP01", "VSMODE_MENU_HELP04");
      bracket_.ResetAnswer();
      bracket_.StartPlacement();
      return 18;
    case 18:
      switch (bracket_.GetAnswer()) {
        case 0:
          ++t.entryCount;
          // The tenth entry raises the count from 9 to 10 and ends placement; before that the grid
          // opens for the next one.
          return t.entryCount < kMaxEntries ? 14 : 23;
        case 1:
          return 19;
        case 3:
          return ToSetup();
        default:
          return 18;
      }
    case 19:
      // The held character was not counted yet, so entryCount stays as it is and only the grid's
      // cursor goes back to it.
      grid_.SetCursorToChara(t.placeChara);
      return 14;
    case 20:
      if (!grid_.IsAnimEnd()) return 20;
      Help("VSMODE_TOP_HELP01", "VSMODE_MENU_HELP05");
      bracket_.ResetAnswer();
      bracket_.DrawRandomEntries();
      return 21;
    case 21:
      switch (bracket_.GetAnswer()) {
        case 0:
          return 23;
        case 1:
          return 22;
        case 3:
          return ToSetup();
        default:
          return 21;
      }
    case 22:
    case 26:
      // Step 26 comes from the start menu and has to wait for it to close; step 22 comes from the
      // bracket and has nothing to wait for. Both keep the entry method and ask for the character
      // again.
      if (step_ == 26 && !start_.IsAnimEnd()) return 26;
      grid_.SetCursorToChara(choices.vsPlayerChara);
      choices.vsPlayerChara = -1;
      bracket_.PrepareManualEntry();
      return 8;
    case 23:
      Help("VSMODE_TOP_HELP02", "VSMODE_MENU_HELP06");
      start_.ResetAnswer();
      start_.Open();
      return 24;
    case 24:
      switch (start_.GetAnswer()) {
        case 0:
          start_.Close();
          // Choice 0 starts the tournament; the other choice goes back to picking a character.
          if (start_.GetChoice() == 0) {
            ResetTournament(&bracket_);
            return 27;
          }
          return 26;
        case 1:
          start_.Close();
          return 25;
        case 3:
          return ToSetup();
        default:
          return 24;
      }
    case 25:
      if (!start_.IsAnimEnd()) return 25;
      if (choices.vsEntryMethod == 0) {
        // Back from a full bracket placed by hand: the count goes from 10 to 9 and the entry of
        // order 9 is removed. The character is dropped, not held for placement as in step 16, and
        // the grid is opened here, so step 15 follows instead of 14.
        --t.entryCount;
        TakeBackLastEntry();
        Help("VSMODE_TOP_HELP01", "VSMODE_MENU_HELP03");
        grid_.ResetAnswer();
        grid_.OpenForEntry();
        // The entry was removed from the tournament state directly, so the icons have to be
        // brought in line with it.
        bracket_.RefreshIcons();
        return 15;
      }
      Help("VSMODE_TOP_HELP01", "VSMODE_MENU_HELP05");
      bracket_.ResetAnswer();
      // Shows the existing draw; going through step 20 would draw the entries anew.
      bracket_.SetMode(CVsMenuTournamentUi::kDrawnAgain);
      return 21;
    case 27:
      if (!start_.IsAnimEnd()) return 27;
      // Also reached from step 38 for each further round and from step 52 for a restart. It fills
      // in the fighters and playerMatch, which the lines below depend on.
      SetUpRound();
      if (t.playerMatch != 0) {
        versus_.ResetAnswer();
        for (int side = 0; side < 2; ++side) {
          versus_.SetPortrait(side, t.fighterChara[side]);
          versus_.SetName(side, t.fighterChara[side]);
        }
        versus_.Open();
        return 28;
      }
      // A match without the player is not fought: the panels close to make room for a talk, and
      // step 32 decides the winner.
      title_.Close();
      setting_.Close();
      bracket_.Close();
      return 29;
    case 28: {
      if (versus_.GetAnswer() != 0) return 28;
      SetVoiceSequenceVariant(t.round);
      const int id = choices.vsPlayerChara;
      SetPartySize(1);
      // The id splits into a number and a half of the roster: id 7 gives 7 and false, id 13 gives
      // 3 and true.
      if (IsPlayerChara(id)) SetPartyMember(0, id % 10, id / 10 != 0);
      // The monster's row of the id table is its name; ids past the grid
      // name nobody, and the stage keeps its own enemy.
      SetVersusOpponentName(IsVsChara(t.opponentChara) ? GetCharacterIdName(t.opponentChara) : 0);
      CloseFrame();
      exit_code_ = kExitMatch;
      return 60;
    }
    case 29:
      if (!title_.IsAnimEnd() || !setting_.IsAnimEnd() || !bracket_.IsAnimEnd()) return 29;
      return 30;
    case 30:
      Help("VSMODE_TOP_HELP04", nullptr);
      talk_.StartMatchTalk(t.monsterMatch != 0);
      return 31;
    case 31:
      if (talk_.GetAnswer() != 0) return 31;
      talk_.Close();
      return 32;
    case 32:
      if (!talk_.IsAnimEnd()) return 32;
      // The winner has to be chosen before the result is applied, as outcome 0 leaves winnerSide
      // untouched. The result screen is skipped.
      DecideComputerMatch();
      match_outcome_ = 0;
      ApplyMatchResult(match_outcome_, &result_);
      return 36;
    case 33:
      ApplyMatchResult(match_outcome_, &result_);
      if (t.playerLost != 0) PlayModeMusic();
      bg_.Open();
      Help("VSMODE_TOP_HELP04", nullptr);
      result_.ResetAnswer();
      result_.Open();
      return 34;
    case 34:
      if (result_.GetAnswer() != 0) return 34;
      result_.Close();
      return 35;
    case 35:
      if (!result_.IsAnimEnd()) return 35;
      // A loss ends the tournament here with the story exit and no champion scene pending.
      if (t.playerLost != 0) {
        CloseFrame();
        exit_code_ = kExitStory;
        return 60;
      }
      return 36;
    case 36:
      PlayModeMusic();
      bg_.Open();
      Help("VSMODE_TOP_HELP04", nullptr);
      title_.Open();
      setting_.Open();
      bracket_.ResetAnswer();
      // winnerSide is settled by now on both ways in, from step 32 and from step 35.
      bracket_.StartAdvance();
      return 37;
    case 37:
      return bracket_.GetAnswer() == 0 ? 38 : 37;
    case 38:
      ++t.round;
      // A round is a single match. After the last one the music fades out ahead of the champion
      // screen.
      if (t.round < kVsRounds) return 27;
      StopCurrentBgm(kFinalMusicFade);
      return 39;
    case 39: {
      const int id = choices.vsPlayerChara;
      champ_.ResetAnswer();
      if (IsPlayerChara(id)) champ_.SetPortrait(id);
      champ_.Open();
      // Set before step 40 counts the bits, so this win is included.
      if (IsPlayerChara(id)) SetVersusChampionBit(id);
      return 40;
    }
    case 40: {
      if (champ_.GetAnswer() != 0) return 40;
      champ_.Close();
      bracket_.Close();
      setting_.Close();
      int champions = 0;
      for (int id = 0; id < kPlayerCharas; ++id) champions += IsVersusChampionBit(id) ? 1 : 0;
      // Any champion earns the first achievement; the second needs all 18 characters. The calls
      // repeat on later wins as well.
      if (champions > 0) GrantAchievement(kFirstChampionAchievement);
      if (champions == kPlayerCharas) GrantAchievement(kAllChampionsAchievement);
      return 41;
    }
    case 41:
      return champ_.IsAnimEnd() && bracket_.IsAnimEnd() ? 42 : 41;
    case 42:
      PlayModeMusic();
      Help("VSMODE_TOP_HELP04", nullptr);
      GetSysSaveRequest()->Prepare(kSysPartCheatFlags);
      // The champion bit from step 39 is already set when the unlocks are updated, and their
      // result selects the talk.
      talk_.StartChampionTalk(UpdateVersusUnlocks());
      return 43;
    case 43:
      if (talk_.GetAnswer() != 0) return 43;
      talk_.Close();
      return 44;
    case 44:
      if (!talk_.IsAnimEnd()) return 44;
      // With the flag set the scene is passed over and the save question follows. Otherwise the
      // pending mark makes IsTournamentWon true for the flow that runs the scene.
      if (IsFlagSet("adv401")) {
        PlayModeMusic();
        bg_.Open();
        title_.Open();
        Help("VSMODE_TOP_HELP03", nullptr);
        return 45;
      }
      champion_scene_pending_ = 1;
      CloseFrame();
      exit_code_ = kExitStory;
      return 60;
    case 45:
      SetMessageWinText(GetGameText("SAVE_CONFIRM_VS", 0));
      OpenMessageWin(kYesNo);
      return 46;
    case 46:
      if (!IsMessageWinClosed()) return 46;
      return GetMessageWinAnswer() == kMessageYes ? 47 : 49;
    case 47:
      GetSaveRequest()->ClearRequestState();
      return 48;
    case 48:
      if (!GetSaveRequest()->IsIdle()) return 48;
      // Anything but a completed save asks again, so the player can retry or decline.
      return GetSaveRequest()->GetResult() == kSaved ? 49 : 45;
    case 49:
      bg_.Open();
      title_.Open();
      after_.ResetAnswer();
      after_.Open();
      // Read after Open so that the help line matches the entry the menu starts on.
      help_.OpenWithText(Text("VSMODE_TOP_HELP03"), Text("VSMODE_MENU_HELP07", after_.GetChoice()));
      return 50;
    case 50:
      if (IsColorFadeActive()) return 50;
      // Refreshed every frame so the text follows the cursor.
      help_.SetLowerText(Text("VSMODE_MENU_HELP07", after_.GetChoice()));
      if (after_.GetAnswer() != 0) return 50;
      switch (after_.GetChoice()) {
        case kFinish:
          AskBack();
          return 51;
        case kRestart:
          after_.Close();
          return 52;
        case kRetry:
          after_.Close();
          return 53;
        default:
          after_.ResetAnswer();
          return 50;
      }
    case 51:
      if (!IsMessageWinClosed()) return 51;
      if (GetMessageWinAnswer() == kMessageYes) {
        after_.Close();
        CloseFrame();
        exit_code_ = kExitLeave;
        return 60;
      }
      after_.ResetAnswer();
      return 50;
    case 52:
      if (!after_.IsAnimEnd()) return 52;
      // The line-up is kept: ResetTournament puts all entries back in and sets round 0, and step
      // 27 sets up the first match again.
      ResetTournament(&bracket_);
      return 27;
    case 53:
      if (!after_.IsAnimEnd()) return 53;
      // Starts over from the difficulty, with every choice cleared.
      OpenTopMenu();
      return 2;
    // Lasts one frame, so that the set-up menu is open before step 58 begins to move and draw it.
    case kSetupStep: {
      StopVoice(0);
      RestoreVoiceBank();
      FlowSetupMenu* setup = SetupMenu();
      if (setup != nullptr) setup->Open();
      return 58;
    }
    case 58: {
      FlowSetupMenu* setup = SetupMenu();
      if (setup == nullptr) return 59;
      setup->Move();
      return setup->GetActiveByte() == 0 ? 59 : 58;
    }
    case 59:
      // The widget that asked is still open, and its answer of 3 would lead straight back into
      // set-up.
      ResetAnswersAfterSetup();
      if (!CanAskSetup(return_step_)) {
        // Only those steps store it; anything else starts the menus afresh.
        OpenTopMenu();
        return 2;
      }
      return return_step_;
    case 60: {
      const float frames = FadeFrames();
      StartScreenFadeOut(frames, 1.0f);
      // The music keeps playing only into the scene after a lost match; leaving, a match and the
      // champion's scene all fade it with the screen.
      if (exit_code_ != kExitStory || champion_scene_pending_ != 0) StopCurrentBgm(static_cast<int>(frames));
      return kStoppedStep;
    }
    default:
      // Holds kStoppedStep until Move sees the fade end.
      return step_;
  }
}
