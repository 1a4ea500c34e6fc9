#pragma once
// The in-stage display: gauge panel, damage numbers, mini map, pause menu,
// continue prompt, skill window, costume-break scene, result screen, the
// counters, message line and caption, switched by the display state
// (HudState 0..9).
//
// It loads the display package ("UI" / "ACTION" into the area
// "ACTION_UI"), binds the package's textures to the pieces, and the
// display state decides each frame which pieces update and draw. The
// gauge panel, the damage numbers, the counters, the message line, the
// caption, the pause menu, the continue prompt, the skill window, the mini
// map, the costume-break scene, the tower question and the result screen
// (stage/hud/result_screen.h) are built.
//
// The set-up menu, the character select and the settings screen live
// above the display: the program hands them over (SetMenus); without them
// the display's calls to them do nothing.
//
// Runs on MainThread (Step, Update and the calls of the stage) and on
// DispThread (Draw), the two never at once for the same frame.
#include <cstdint>

#include "system/vector_math.h"

class CameraManager;
class CCatAsset;
class CCharacter;
class CGaugePanel;
class CRmd_Toon;
struct CatAssetInfo;
class CTask;
class CTexture;
struct TextureRecord;
class FlowCharSel;
class FlowSettingsScreen;
class FlowSetupMenu;
class FlowSetupSubMenu;
class CPauseMenu;
class CContinuePrompt;

namespace ActUiCtrl {

class CSkillWindow;
class CDamageNumbers;
class CHudLines;
class CMiniMap;
class CCostumeBreak;

// Display states (HudState).
inline constexpr int kHudPlay = 0;
inline constexpr int kHudPause = 1;
inline constexpr int kHudContinue = 2;
inline constexpr int kHudViewer = 3;
inline constexpr int kHudCostumeBreak = 4;
inline constexpr int kHudResult = 5;
inline constexpr int kHudTowerQuestion = 6;
inline constexpr int kHudClosed = 7;
inline constexpr int kHudHidden = 8;
inline constexpr int kHudStart = 9;

// The display package: its file, area and slot label, and the size of the
// area.
inline constexpr const char* kPackageTable = "UI";
inline constexpr const char* kPackageName = "ACTION";
inline constexpr const char* kPackageArea = "ACTION_UI";
inline constexpr const char* kPackageLabel = "ACTION_UI";
inline constexpr int kPackageAreaBytes = 0x20000;
// Entries named kPackageLabel, by occurrence.
enum HudTexture : int {
  kTexMeter = 0,
  kTexCombo = 1,
  kTexDamageDigits = 2,
  kTexComboDamage = 3,
  kTexDefeat = 4,
  kTexSkillWindow = 5,
  kTexCaption = 6,
  kTexMessage = 7,
  kTexSkillUp = 8,
  kTexSkillCenter = 9,
  kTexSkillDown = 10,
  kTexDamageIcon = 11,
  // Named textures after them.
  kTexPauseMenu = 12,  // "PAUSE_UI_MENU"
  kTexContinue = 13,   // "PAUSE_UI_CONTI"
  kTexMapMask = 14,    // "MAP_UI00"
  kTexMapSheet = 15,   // "MAP_UI01", also the remaining line's box
  kHudTextureCount = 16,
};
// The texture a piece was bound to by the last Setup; null when that
// piece has none (never bound, missing from the package, or Setup stopped
// before it).
CTexture* GetBoundTexture(HudTexture which);
// The costume-break scene's model as Setup found it (null without one).
CRmd_Toon* GetCostumeBreakModel();

// The pieces as Draw calls them, in order, for SetDrawObserver.
enum class HudPiece : int {
  kCostumeBreak,
  kDamageNumbers,
  kComboCounter,
  kComboDamage,
  kDefeatCounter,
  kGaugePanel,
  kCaption,
  kSkillWindow,
  kMiniMap,
  kRemainingLine,
  kMessageLine,
  kPauseMenu,
  kContinuePrompt,
  kResult,
  kMusicNote,
};
// Called as Draw reaches each piece (null: none). Tests watch the order
// with it.
void SetDrawObserver(void (*observer)(HudPiece piece));
// Called with the old and the new state on each change of the display
// state (null: none).
void SetStateObserver(void (*observer)(int from, int to));

// The menus the display starts beside it; null for any of them makes its
// calls do nothing.
void SetMenus(FlowSetupMenu* setup_menu, FlowCharSel* char_sel, FlowSettingsScreen* settings_screen);
// The set-up sub-menus the pause menu opens for left (the command list)
// and right (the medal collection); null closes the menu at once.
void SetSubMenus(FlowSetupSubMenu* command_list, FlowSetupSubMenu* medals);
// The pause menu's quit item asks the program's quit question through it
// (null: the item only plays its cue).
void SetQuitQuestion(void (*ask)());

// The package, for tests that load it from memory.
CCatAsset* GetPackage();
CGaugePanel* GetGaugePanel();
CPauseMenu* GetPauseMenu();
CContinuePrompt* GetContinuePrompt();
CSkillWindow* GetSkillWindow();
CDamageNumbers* GetDamageNumbers();
CHudLines* GetLines();
CMiniMap* GetMiniMap();
CCostumeBreak* GetCostumeBreak();

void Init();
void SetCameraManager(CameraManager* manager);
CameraManager* GetCameraManager();
void Load();
// Why the package Load queued left its slot empty, once the loader is
// idle; null when it arrived or none was queued.
const char* GetPackageFault();
void Setup();
void Release();
// End of loading and a retry: display state 9.
void Start();
void Restart();

void EnterPlayMode();
void EnterNormalMode();
void EnterCostumeBreakMode();
void EnterViewerMode();
void Hide();
void SetState(int state);
int GetState();

// The scene's update sections, the late update and the draw pass.
void Step();
void Update();
void Draw();

// The mini map takes the field package's map picture and record.
void BindFieldMap(const CatAssetInfo* field_chunk);
// The costume-break scene: motion entry index (the package holds entry 0)
// with the costume texture, played anew over a running one; Close stops
// its drawing at once.
void OpenCostumeBreak(int index, TextureRecord* texture);
void CloseCostumeBreak();
// The next update clears every damage number (a retry).
void ClearDamageNumbers();
// A popup of amount over the character, from a world position above it; a
// critical hit takes the second glyph style. Dropped when the frame's
// requests or the popups are used up.
void ShowDamageNumber(const Float4& position, int amount, bool critical, CCharacter* character);
// False in the costume-break state, with the setting of enemy HP gauges
// off, or with the stage's enemy-gauge display flag clear.
bool CanShowHpGauge();
// The message line: message n of the "MESS" texts for 120 time units,
// after the prefix the sender set.
void ShowMessage(int n);
int GetMessageNumber();
// From the gauge panel: member's form gauge reached 50. Message 9 with the
// member's name, unless it shows its second form or has no life left.
void ShowFormReadyMessage(int member);
// From the party: the partner who stands again (message 10 with its name).
void ShowPartnerName();
// From items and from field objects: messages 11 and 12, no prefix.
void ShowMessage11();
void ShowMessage12();
// From the voice player: caption line 0..27 of a character id hash; the
// caption takes its text and the gauge panel shows the matching
// expression.
void SetCharacter(int line, uint32_t character_id);
// The quest goal entry the goal message names; a change shows it.
void SetGoal(int entry);
int GetGoal();
// The caption's timer runs only while clock() answers true: a partner
// exists and its voice is not playing (null: no partner, the timer holds).
void SetCaptionClock(bool (*clock)());

// The quest goal's message: its prefix and message number by the quest's
// goal kind; nothing in versus mode.
void ShowGoalMessage();
// The cue of the pause menu opening.
void PlayPauseCue();
// Drops the current and the pending caption.
void ClearCaption();
// Called when the display mode changes during the result.
void ReleaseResultHook();

void OpenPause();
void ClosePause();
// The medal collection (true) or the command list (false) inside the
// pause menu.
void OpenPauseSubMenu(bool medals);
void ReturnToPause();
bool IsPauseClosed();
// Why the pause menu closed: 1 go on playing, 2 the viewer, 4 restart, 5
// retire.
int GetPauseResult();

void OpenContinuePrompt();
bool IsContinuePromptDone();
bool IsContinueDeclined();

// Starts the result screen (display state 5); done once it has closed.
void ShowResult();
bool IsResultDone();
// True while the display shows the result (states 5 and 6).
bool IsResultShown();

// Asks whether to go on from this tower floor: a yes/no window whose
// answer the lead voices; the text stays readable.
void AskTowerQuestion(int floor);
const char* GetTowerQuestionText();
bool IsTowerQuestionClosed();
bool IsTowerQuestionDeclined();

}  // namespace ActUiCtrl
