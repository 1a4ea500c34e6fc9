/*
 * Keeps the stage HUD's shared data and takes its pieces through loading, texture binding, play
 * and release. Load queues the package file into a memory area of its own, Setup builds the
 * package's objects and hands its textures to the pieces, and Release undoes both, so Setup
 * belongs after the file has arrived. The mode functions change one state word, and an observer is
 * told when it changes. The menus are registered from outside and are optional, so each call to
 * them is guarded by a null test.
 */
#include "stage/hud/act_ui_ctrl.h"

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "game/flow_menus.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "stage/hud/act_ui_data.h"
#include "stage/hud/result_screen.h"
#include "system/memory/game_mem.h"
#include "system/system_settings.h"

namespace ActUiCtrl::detail {

HudData& Data() {
  static HudData data;
  return data;
}

void SetStateWord(int state) {
  HudData& d = Data();
  // The exchange yields exactly the value it replaced, so the observer hears of real changes only,
  // and it runs when the new state is already readable through GetState.
  const int from = d.state.exchange(state);
  if (from != state && d.state_observer != nullptr) d.state_observer(from, state);
}

}  // namespace ActUiCtrl::detail

namespace {

using ActUiCtrl::detail::Data;
using ActUiCtrl::detail::HudData;
using ActUiCtrl::detail::SetStateWord;

// The package's slot once a file arrived in it.
CatAssetInfo* PackageSlot() {
  CCatAsset& package = Data().package;
  if (package.GetSlotCount() == 0 || !package.IsLoaded(ActUiCtrl::kPackageLabel)) return nullptr;
  return package.FindSlot(ActUiCtrl::kPackageLabel);
}

// Binds one texture of the package; false when it is missing.
bool Bind(const CatAssetInfo* slot, ActUiCtrl::HudTexture which, const char* name, int n) {
  CTexture* texture = GetCatTexture(slot, name, n);
  // Stored even when null, so a failed bind also removes an earlier pointer.
  Data().textures[which] = texture;
  return texture != nullptr;
}

bool BindEntry(const CatAssetInfo* slot, ActUiCtrl::HudTexture which) {
  // The HudTexture value doubles as the texture's number in the package, so reordering the enum
  // changes what is fetched.
  return Bind(slot, which, ActUiCtrl::kPackageLabel, which);
}

// Binds the package's textures in the order the pieces are set up; a
// missing texture of the pieces that cannot do without one ends it.
bool BindTextures(const CatAssetInfo* slot) {
  using namespace ActUiCtrl;
  HudData& d = Data();
  // These two may be missing: the results are ignored and the pieces are handed whatever was
  // found. The meter below is the first whose absence stops everything after it, even optional
  // textures such as the map's.
  Bind(slot, kTexPauseMenu, "PAUSE_UI_MENU", 0);
  Bind(slot, kTexContinue, "PAUSE_UI_CONTI", 0);
  d.pause.Bind(d.textures[kTexPauseMenu]);
  d.prompt.Bind(d.textures[kTexContinue]);
  if (!BindEntry(slot, kTexMeter)) return false;
  d.panel.BindMeter(d.textures[kTexMeter]);
  if (!BindEntry(slot, kTexSkillUp)) return false;
  d.panel.BindSkill(CGaugePanel::kSkillUp, d.textures[kTexSkillUp]);
  if (!BindEntry(slot, kTexSkillCenter)) return false;
  d.panel.BindSkill(CGaugePanel::kSkillCenter, d.textures[kTexSkillCenter]);
  if (!BindEntry(slot, kTexSkillDown)) return false;
  d.panel.BindSkill(CGaugePanel::kSkillDown, d.textures[kTexSkillDown]);
  if (!BindEntry(slot, kTexDamageIcon)) return false;
  d.panel.BindIcon(d.textures[kTexDamageIcon]);
  d.panel.Setup();
  if (!BindEntry(slot, kTexDamageDigits)) return false;
  d.damage_numbers.Bind(d.textures[kTexDamageDigits]);
  Bind(slot, kTexMapMask, "MAP_UI00", 0);
  Bind(slot, kTexMapSheet, "MAP_UI01", 0);
  d.mini_map.BindTextures(d.textures[kTexMapMask], d.textures[kTexMapSheet]);
  d.mini_map.Layout();
  if (!BindEntry(slot, kTexSkillWindow)) return false;
  d.skill_window.SetTexture(d.textures[kTexSkillWindow]);
  d.skill_window.Setup();
  for (HudTexture t : {kTexDefeat, kTexCombo, kTexComboDamage, kTexMessage, kTexCaption}) {
    BindEntry(slot, t);
    d.lines.Bind(t, d.textures[t]);
  }
  // The lines share the sheet bound above for the mini map, missing or not.
  d.lines.Bind(kTexMapSheet, d.textures[kTexMapSheet]);
  d.costume_model = GetCatModel(slot, "COSBRK_UI", 0);
  d.costume_motion = GetCatMotion(slot, "COSBRK_UI", 0);
  d.costume_mat_anim = GetCatMatAnim(slot, "COSBRK_UI", 0, nullptr);
  d.costume_break.Setup(slot);
  return true;
}

void ClearBindings() {
  HudData& d = Data();
  // The pieces were handed these pointers too, so emptying the table alone is not enough; they
  // must let go before the package is released.
  for (CTexture*& t : d.textures) t = nullptr;
  d.pause.Bind(nullptr);
  d.prompt.Bind(nullptr);
  d.skill_window.SetTexture(nullptr);
  d.costume_model = nullptr;
  d.costume_motion = nullptr;
  d.costume_mat_anim = nullptr;
  d.panel.BindMeter(nullptr);
  for (auto layer : {CGaugePanel::kSkillUp, CGaugePanel::kSkillCenter, CGaugePanel::kSkillDown}) {
    d.panel.BindSkill(layer, nullptr);
  }
  d.panel.BindIcon(nullptr);
  d.damage_numbers.Bind(nullptr);
  for (int t = 0; t < ActUiCtrl::kHudTextureCount; ++t)
    d.lines.Bind(static_cast<ActUiCtrl::HudTexture>(t), nullptr);
}

// The remaining line shows only for quests whose goal is a defeat count.
int RemainingNormKind() {
  if (GetGameMode() == kGameModeVersus) return ActUiCtrl::CHudLines::kNormNone;
  return GetCurrentGoalType() == 2 ? ActUiCtrl::CHudLines::kNormShown : ActUiCtrl::CHudLines::kNormNone;
}

// Asked again on each Init, Start and Restart, so the line follows the goal set at that moment.
void ResetLines() { Data().lines.Reset(RemainingNormKind()); }

}  // namespace

namespace ActUiCtrl {

void SetMenus(FlowSetupMenu* setup_menu, FlowCharSel* char_sel, FlowSettingsScreen* settings_screen) {
  HudData& d = Data();
  d.setup_menu = setup_menu;
  d.char_sel = char_sel;
  d.settings_screen = settings_screen;
  // The pages are rebuilt from every stored menu, so SetMenus and SetSubMenus may be called in
  // either order.
  CPauseMenu::Pages pages;
  pages.setup_menu = setup_menu;
  pages.settings_screen = settings_screen;
  pages.sub_menus[0] = d.sub_menus[0];
  pages.sub_menus[1] = d.sub_menus[1];
  d.pause.SetPages(pages);
}

void SetSubMenus(FlowSetupSubMenu* command_list, FlowSetupSubMenu* medals) {
  HudData& d = Data();
  d.sub_menus[0] = command_list;
  d.sub_menus[1] = medals;
  SetMenus(d.setup_menu, d.char_sel, d.settings_screen);
}

void SetQuitQuestion(void (*ask)()) { Data().pause.SetQuitQuestion(ask); }

void SetDrawObserver(void (*observer)(HudPiece piece)) { Data().draw_observer = observer; }
void SetStateObserver(void (*observer)(int from, int to)) { Data().state_observer = observer; }

CCatAsset* GetPackage() { return &Data().package; }
CGaugePanel* GetGaugePanel() { return &Data().panel; }
CPauseMenu* GetPauseMenu() { return &Data().pause; }
CContinuePrompt* GetContinuePrompt() { return &Data().prompt; }
CSkillWindow* GetSkillWindow() { return &Data().skill_window; }
CDamageNumbers* GetDamageNumbers() { return &Data().damage_numbers; }
CHudLines* GetLines() { return &Data().lines; }

CTexture* GetBoundTexture(HudTexture which) {
  // An index outside the table and a texture that is not bound both read as null.
  return which >= 0 && which < kHudTextureCount ? Data().textures[which] : nullptr;
}
CRmd_Toon* GetCostumeBreakModel() { return Data().costume_model; }

void Init() {
  HudData& d = Data();
  SetStateWord(kHudStart);
  d.panel.Init();
  d.pause.Init();
  d.prompt.Init();
  d.skill_window.Init();
  d.damage_numbers.Init();
  d.lines.Init();
  d.mini_map.Init();
  d.costume_break.Init();
  ResultScreen::Get().Init();
  ClearBindings();
  ResetLines();
  d.tower_text[0] = '\0';
  // Only menus registered before this call are initialised by it.
  if (d.setup_menu != nullptr) d.setup_menu->Init();
  if (d.char_sel != nullptr) d.char_sel->Init();
  if (d.settings_screen != nullptr) d.settings_screen->Init();
}

void SetCameraManager(CameraManager* manager) { Data().camera_manager = manager; }
CameraManager* GetCameraManager() { return Data().camera_manager; }

void Load() {
  HudData& d = Data();
  const int members = GetPartySize();
  for (int i = 0; i < 2; ++i) {
    StagePlayerRecord record{};
    // Both records are written every time: with a party of one, the second gets the name 0 instead
    // of a leftover.
    record.id_name = i < members ? GetPartyMemberName(i) : 0;
    SetStagePlayerRecord(i, record);
  }
  // Once Load is done, 1 means that the package area is held. That keeps a second Load from
  // queuing again and tells Release whether there is an area to free.
  if (d.package_queued == 0) {
    // Looked up first: a package that is not there takes no area.
    if (const FileNameEntry* file = FindFilePath(kPackageTable, kPackageName, nullptr, nullptr, 0)) {
      CGameMem* mem = GetGameMem();
      mem->AddArea(kPackageArea);
      mem->ReserveMain(kPackageArea, kPackageAreaBytes, 16);
      d.package.Init();
      if (d.package.MakeBuff(1)) {
        d.package_queued =
            RequestCatLoad(file, d.package.FindSlot(kPackageLabel), mem->FindArea(kPackageArea), nullptr) ? 1
                                                                                                          : 0;
      }
      // A failure after the reservation gives the package and its area back, so a later Load can
      // try again.
      if (d.package_queued == 0) {
        d.package.Release();
        mem->ReleaseArea(kPackageArea);
      }
    }
  }
  d.panel.Prepare();
  d.panel.Load();
  ResultScreen::Get().Load();
  if (d.setup_menu != nullptr) {
    d.setup_menu->SetCharacters(GetPartyMemberId(0), GetPartyMemberId(1), 1);
    d.setup_menu->Load();
  }
  if (d.settings_screen != nullptr) d.settings_screen->Load();
}

const char* GetPackageFault() {
  HudData& d = Data();
  // Null covers two cases here: nothing was queued, or the file has arrived.
  if (d.package_queued == 0 || PackageSlot() != nullptr) return nullptr;
  return GetCatSlotFault(d.package.GetSlotCount() > 0 ? d.package.FindLabelledSlot(kPackageLabel) : nullptr);
}

void Setup() {
  HudData& d = Data();
  // Cleared first because BindTextures may stop half way, and the pieces after that point must not
  // keep older pointers.
  ClearBindings();
  CatAssetInfo* slot = PackageSlot();
  // The objects are built before BindTextures looks them up.
  if (slot != nullptr) BuildCatObjects(slot);
  ResultScreen::Get().Setup();
  // A missing required texture ends Setup here, so the setup menu is not bound and the settings
  // screen is not set up. The result screen comes earlier and does not depend on it.
  if (!BindTextures(slot)) return;
  if (d.setup_menu != nullptr) d.setup_menu->Bind();
  if (d.settings_screen != nullptr) d.settings_screen->Setup();
}

void Release() {
  HudData& d = Data();
  // The users of the package go first, then the pointers into it, then the package and last the
  // area it was loaded into. The menus stay registered for the next Init.
  if (d.settings_screen != nullptr) d.settings_screen->Release();
  if (d.setup_menu != nullptr) d.setup_menu->Release();
  if (d.char_sel != nullptr) d.char_sel->Release();
  d.panel.Release();
  d.skill_window.Release();
  d.mini_map.Release();
  d.costume_break.Release();
  ResultScreen::Get().Release();
  ClearBindings();
  if (d.package.GetSlotCount() > 0) d.package.Release();
  if (d.package_queued != 0) {
    GetGameMem()->ReleaseArea(kPackageArea);
    d.package_queued = 0;
  }
  d.camera_manager = nullptr;
}

void Start() {
  ResultScreen::Get().SnapshotCounters();
  ResetLines();
  SetStateWord(kHudStart);
  // This call is the one difference from Restart, which leaves the skill window as it is.
  Data().skill_window.Setup();
}

void Restart() {
  ResultScreen::Get().SnapshotCounters();
  ResetLines();
  SetStateWord(kHudStart);
}

void EnterPlayMode() { SetStateWord(kHudPlay); }
void EnterNormalMode() { SetStateWord(kHudPlay); }
void EnterCostumeBreakMode() { SetStateWord(kHudCostumeBreak); }
void EnterViewerMode() { SetStateWord(kHudViewer); }
void Hide() { SetStateWord(kHudHidden); }
void SetState(int state) { SetStateWord(state); }
int GetState() { return Data().state; }
bool IsResultShown() {
  // Read once, so both comparisons judge the same value even if the state changes in between.
  const int state = Data().state;
  return state == kHudResult || state == kHudTowerQuestion;
}

void BindFieldMap(const CatAssetInfo* field_chunk) { Data().mini_map.BindFieldMap(field_chunk); }

void OpenCostumeBreak(int index, TextureRecord* texture) { Data().costume_break.Open(index, texture); }
void CloseCostumeBreak() { Data().costume_break.Close(); }
CMiniMap* GetMiniMap() { return &Data().mini_map; }
CCostumeBreak* GetCostumeBreak() { return &Data().costume_break; }
void ClearDamageNumbers() { Data().damage_numbers.Clear(); }
void ShowDamageNumber(const Float4& position, int amount, bool critical, CCharacter* character) {
  Data().damage_numbers.Request(position, amount, critical ? 1 : 0, character);
}

bool CanShowHpGauge() {
  // The costume-break state hides the gauge whatever the two switches say.
  return Data().state != kHudCostumeBreak && IsHpGaugeShown() && GetStageDisplaySwitch(kDisplayHealth) != 0;
}

}  // namespace ActUiCtrl
