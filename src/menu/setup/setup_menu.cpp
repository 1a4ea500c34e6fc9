/*
 * Runs the entry list as a state machine: Move acts on input while step is kRunning, a choice
 * starts a clip on the list row, and OnRow0Finished takes the next step once that clip has ended.
 * While phase is 0 the list itself is moved, updated and drawn; when kLeaving ends, phase becomes
 * 1 and the frame calls go to page_ until it reports kMenuBack. Pages are looked up through
 * g_pages at the moment of use, so an entry without a built page is passed over. SetCharacters has
 * to come after Init, which clears the state, and before Load, which reads in_stage; Bind must
 * precede Open, which looks up clips and nodes in the package.
 */
#include "menu/setup/setup_menu.h"

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/renderer.h"
#include "input/input_pad.h"
#include "menu/char_sel_menu.h"
#include "menu/setup/setup_equip_page.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/memory/static_slot.h"
#include "ui/common_ui.h"
#include "ui/menu_assets.h"
#include "ui/pointer.h"
#include "ui/windows/tutorial_manager.h"

namespace {

// Both instances share g_pages below, so SetEntryPages changes the entries of the two menus
// together.
StaticSlot<CSetupMenuTop> g_setup_menus[2];

constexpr int kEntries = CSetupMenuTop::kEntries;
// The list row alone sets the pace of the steps: Row0Finished looks at no other row.
constexpr int kListRow = 0;
constexpr int kLineRow = 1;
constexpr int kPointerScreen = 4;
constexpr int kTutorial = 7;
constexpr int kTitleFrame = 1;
constexpr int kCharSelSetupMode = 1;
constexpr int kOpenVoiceLine = 1;
constexpr float kHelpUpperWidth = 760.0f;
constexpr float kHelpLowerWidth = 940.0f;
constexpr uint32_t kTutorialButton = 0x1;
// The character select's closing clips: variant 1 leaves for a page,
// variant 0 closes with the menu.
constexpr int kCharSelLeave = 1;
constexpr int kCharSelClose = 0;
// The cursor widget's clip on a decision.
constexpr int kCursorDecideClip = 4;

constexpr const char* kTopLayout = "SETUP_UI_TOP";
constexpr const char* kLineLayout = "SETUP_UI_LINE";
// Clips of the two layouts: motion and material animation n.
constexpr int kListIn = 0;
// Motions 1..4 between the two are the highlights: the code plays ClampedCursor() + 1, so entry 2
// has motion 3.
constexpr int kListLeave = 9;
constexpr int kLineIn = 0;
constexpr int kLineIdle = 1;
constexpr int kLineOut = 2;
constexpr float kInEnd = 7.0f;
constexpr float kHighlightEnd = 9.0f;
constexpr float kLineIdleEnd = 1.0f;
constexpr float kLeaveEnd = 8.0f;
constexpr float kToTheEnd = -1.0f;

constexpr const char* kHelpUpperList = "HELP_TEXT_SETUP_TOP_U0";
constexpr const char* kHelpUpperCharacter = "HELP_TEXT_SETUP_TOP_U1";

struct Entry {
  const char* rect;
  const char* lower_help;
};
// The index is the entry number, shared with kCursorNodes, kProgramPages and kMedalEntry. Moving
// an entry means moving it in all of them.
constexpr Entry kEntryTable[kEntries] = {
    {"top_setup", "HELP_TEXT_SETUP_TOP_D0"},
    {"top_command", "HELP_TEXT_SETUP_TOP_D1"},
    {"top_amity", "HELP_TEXT_SETUP_TOP_D2"},
    {"top_medal", "HELP_TEXT_SETUP_TOP_D3"},
};
constexpr const char* kEntryRects[kEntries] = {kEntryTable[0].rect, kEntryTable[1].rect, kEntryTable[2].rect,
                                               kEntryTable[3].rect};
constexpr const char* kCursorNodes[kEntries] = {"j_cur_00", "j_cur_01", "j_cur_02", "j_cur_03"};

// These wrappers exist for their return type: a function returning a pointer to a derived page
// does not convert to PageFn, though the pointer itself does.
CMenuChildBase* EquipPage() { return FindBuiltSetupEquipPage(); }
CMenuChildBase* CommandListPage() { return FindBuiltSetupCommandList(); }
CMenuChildBase* AmityRankPage() { return FindBuiltSetupAmityRank(); }
CMenuChildBase* MedalCollectionPage() { return FindBuiltSetupMedalCollection(); }

constexpr CSetupMenuTop::PageFn kProgramPages[kEntries] = {&EquipPage, &CommandListPage, &AmityRankPage,
                                                           &MedalCollectionPage};
// The table in use. kProgramPages above stays constant so that SetEntryPages(nullptr) has
// something to restore.
CSetupMenuTop::PageFn g_pages[kEntries] = {&EquipPage, &CommandListPage, &AmityRankPage,
                                           &MedalCollectionPage};

// The select while its package is loaded, else null.
CMenuCharSel* LoadedCharSel() {
  CMenuCharSel* select = GetCharSelMenu();
  return select != nullptr && select->IsLoaded() == 1 ? select : nullptr;
}

const char* GameText(const char* label) { return GetGameText(label, 0); }

}  // namespace

void CSetupMenuTop::Construct(int instance) {
  if (instance == 0 || instance == 1) g_setup_menus[instance].Construct();
}

void CSetupMenuTop::Destroy(int instance) {
  if (instance == 0 || instance == 1) g_setup_menus[instance].Destroy();
}

// Reads kEntries pointers, so the array must hold at least four. A null among them is kept and
// makes EntryPage return null for that entry. A page already running in page_ is not touched.
void CSetupMenuTop::SetEntryPages(const PageFn* pages) {
  for (int e = 0; e < kEntries; ++e) g_pages[e] = pages != nullptr ? pages[e] : kProgramPages[e];
}

CMenuChildBase* CSetupMenuTop::EntryPage(int entry) {
  if (entry < 0 || entry >= kEntries || g_pages[entry] == nullptr) return nullptr;
  return g_pages[entry]();
}

CSetupMenuTop::CSetupMenuTop() { ClearState(); }

CSetupMenuTop::~CSetupMenuTop() { ClearState(); }

void CSetupMenuTop::ClearState() {
  state_ = State{};
  // Zero would pass the node >= 0 tests in PlaceCursor and follow a bone nobody looked up, so "no
  // node" has to be -1.
  for (int32_t& node : state_.cursor_nodes) node = -1;
}

int CSetupMenuTop::GetCursorNode(int entry) const {
  return entry >= 0 && entry < kEntries ? state_.cursor_nodes[entry] : -1;
}

// ------------------------------------------------------------ lifetime

void CSetupMenuTop::Init() {
  ClearState();
  page_ = nullptr;
  background_.Init(kBackgroundBytes);
  background_.SetTextureSize(1024, 512);
  layer_.Init();
  for (int e = 0; e < kEntries; ++e) {
    if (CMenuChildBase* page = EntryPage(e)) page->Init();
  }
  cursor_.Init();
  // ClearState has just set this to 0; without the line the tutorial window would be neither moved
  // nor drawn by the menu.
  state_.draws_tutorial = 1;
}

// Reaches the real pages by type and not through g_pages, so a page put in by SetEntryPages gets
// nothing from here. The medal set page is no entry of the list, which is why it is told
// separately.
void CSetupMenuTop::SetCharacters(int first, int second, int party) {
  // Exactly 1 means a stage; any other value counts as outside.
  const uint8_t in_stage = party == 1 ? 1 : 0;
  state_.in_stage = in_stage;
  state_.party_hashes[0] = GetCharacterIdName(first);
  state_.party_hashes[1] = GetCharacterIdName(second);
  const uint32_t a = state_.party_hashes[0];
  const uint32_t b = state_.party_hashes[1];
  if (CSetupMenuSetup* page = FindBuiltSetupEquipPage()) page->SetCharacters(in_stage, a, b);
  if (CSetupMenuCommandList* page = FindBuiltSetupCommandList()) page->SetCharacters(in_stage, a, b);
  if (CSetupMenuAmityRank* page = FindBuiltSetupAmityRank()) page->SetCharacters(in_stage, a, b);
  if (CSetupMenuMedalCollection* page = FindBuiltSetupMedalCollection()) page->SetCharacters(in_stage, a, b);
  if (CSetupMenuMedalCollection_Grandchild* page = FindBuiltSetupMedalSetPage())
    page->SetCharacters(in_stage, a, b);
}

void CSetupMenuTop::Load() {
  LoadSetupUiAsset();
  for (int e = 0; e < kEntries; ++e) {
    if (CMenuChildBase* page = EntryPage(e)) page->Load();
  }
  if (state_.in_stage == 0) background_.Load("UI", "SETUP_UI", "bg00", nullptr, 0);
}

void CSetupMenuTop::Bind() {
  // Has to come first: the models bound below and the pages' own Bind look things up in the built
  // package.
  BuildSetupUiAsset();
  layer_.SetRowCount(kLayerRows);
  layer_.AddModel(FindSetupUiModel(0, nullptr), FindSetupUiTexture(0, nullptr), kListRow);
  layer_.AddModel(FindSetupUiModel(1, nullptr), FindSetupUiTexture(1, nullptr), kLineRow);
  for (int e = 0; e < kEntries; ++e) {
    if (CMenuChildBase* page = EntryPage(e)) page->Bind();
  }
  if (state_.in_stage == 0) {
    background_.CreateTexture();
    background_.SetTextureSize(1024, 512);
    background_.SetRect(0, 0.0f, 0.0f, 960.0f, 544.0f, 0, 0, 1024, 512);
  }
  // Stays unbound while the common package is absent.
  cursor_.SetCommonLayout();
}

void CSetupMenuTop::Release() {
  background_.Release();
  layer_.Release();
  // The pages' rows point into the package: they go before it.
  for (int e = 0; e < kEntries; ++e) {
    if (CMenuChildBase* page = EntryPage(e)) page->Release();
  }
  ReleaseSetupUiAsset();
  cursor_.Release();
  page_ = nullptr;
  // Row0Finished would otherwise go on waiting for a material animation of the released package.
  row_mat_anim_[0] = row_mat_anim_[1] = false;
  ClearState();
}

// ------------------------------------------------------------ clips

void CSetupMenuTop::PlayClip(int row, const char* layout, int n, float end, bool loop) {
  // Without a model the clip is dropped, and Row0Finished then reports the row as finished, so the
  // steps still go on.
  if (layer_.GetRowModel(row) == nullptr) return;
  layer_.ResetRowMotions(row);
  if (CRmo* motion = FindSetupUiMotion(n, layout)) {
    layer_.PlayMotion(row, motion, loop, 0.0f, end, 1.0f, 0.0f, 0.0f, 0);
  }
  int32_t size = 0;
  const uint8_t* anim = FindSetupUiMatAnimSized(n, layout, &size);
  // Written for a missing animation too: a true left from the previous clip would make
  // Row0Finished wait for an animation this clip never started.
  row_mat_anim_[row] = anim != nullptr && size > 0;
  if (row_mat_anim_[row]) layer_.PlayMatAnim(row, anim, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
}

// A row without a model, or a clip without a material animation, has
// nothing to wait for: the menu never hangs on what the package lacks.
bool CSetupMenuTop::Row0Finished() const {
  ModelInstance* m = layer_.GetRowModel(kListRow);
  if (m == nullptr) return true;
  return m->IsMotionFinished(0) && (!row_mat_anim_[kListRow] || m->IsMatAnimFinished());
}

// Keeps the table lookups in range whatever the state holds: -1 gives 0 and 7 gives 3.
int CSetupMenuTop::ClampedCursor() const {
  const int c = state_.cursor;
  return c < 0 ? 0 : (c >= kEntries ? kEntries - 1 : c);
}

void CSetupMenuTop::SetHelp(const char* upper, const char* lower) {
  CHelpWinUi* help = GetHelpWin();
  help->SetText1(GameText(upper), kHelpUpperWidth);
  help->SetText2(GameText(lower), kHelpLowerWidth);
}

// The upper line depends on sub_step, so callers change sub_step first. The medal entry asks for
// no character and keeps the list's upper line in any case.
void CSetupMenuTop::ShowCursorHelp() {
  const int c = ClampedCursor();
  if (c == kMedalEntry) {
    SetHelp(kHelpUpperList, kEntryTable[kMedalEntry].lower_help);
    return;
  }
  SetHelp(state_.sub_step == 1 ? kHelpUpperCharacter : kHelpUpperList, kEntryTable[c].lower_help);
}

// ------------------------------------------------------------ open

void CSetupMenuTop::Open() {
  state_.active = 1;
  PlayClip(kListRow, kTopLayout, kListIn, kInEnd, false);
  PlayClip(kLineRow, kLineLayout, kLineIn, kInEnd, false);
  GetMenuTitleUi()->OpenTitle(kTitleFrame);
  CHelpWinUi* help = GetHelpWin();
  help->ResetAnim();
  SetHelp(kHelpUpperList, kEntryTable[0].lower_help);
  help->Open();

  // No input is taken in this step; OnRow0Finished moves on to kRunning when the opening clip has
  // ended.
  state_.step = kOpening;
  state_.sub_step = 0;
  state_.cursor = 0;
  if (CMenuCharSel* select = LoadedCharSel()) {
    select->Start(kCharSelSetupMode, -1);
    select->PlayOpen(false);
  }
  cursor_.PlayOpenClip();
  if (ModelInstance* list = layer_.GetRowModel(kListRow)) {
    // Needs the model from Bind. A name the model lacks gives a negative node, which PlaceCursor
    // skips.
    for (int e = 0; e < kEntries; ++e) state_.cursor_nodes[e] = list->FindBone(kCursorNodes[e]);
  }
  if (state_.in_stage == 0) PlayRandomCharaVoiceLine(kOpenVoiceLine);
  // Read before the mask is set, or the menu's own 1 would be saved and later put back as if it
  // were the former value.
  state_.saved_click_mask = IsPointerClickMasked();
  SetPointerClickMasked(1);
}

// ------------------------------------------------------------ move

void CSetupMenuTop::Move() {
  if (state_.active == 0) return;
  CTutorialManager* tutorial = GetTutorialManager();
  // Nothing takes input while a tutorial shows.
  if (tutorial->IsIdle()) {
    CMenuCharSel* select = GetCharSelMenu();
    if (select != nullptr) {
      // The select shows its cursor just while a character is being asked for. Open is called on
      // each such frame; the matching Close is in ChooseCharacter.
      if (state_.step == kRunning) {
        if (state_.sub_step == 1) {
          select->SetCursor(true);
          select->Open();
        } else {
          select->SetCursor(false);
        }
      }
      // Stands before the phase test, so the select is updated while a page runs as well.
      select->Update();
    }
    const uint32_t pressed = GetMenuButtonsPressed();
    const uint32_t repeat = GetMenuButtonsRepeat();

    if (state_.phase == 1) {
      // A page not built counts as having come back.
      if (page_ != nullptr) page_->Move();
      if (page_ == nullptr || page_->GetEndState() == kMenuBack) BackFromPage();
    } else {
      // The frame that starts the tutorial does nothing else, so the press that asked for it
      // cannot also choose an entry.
      bool tutorial_started = false;
      if (state_.step == kRunning && state_.in_stage == 0 &&
          (!IsTutorialSeen(kTutorial) || (pressed & kTutorialButton) != 0)) {
        tutorial->Start(kTutorial);
        tutorial_started = true;
      }
      if (!tutorial_started) {
        if (state_.step == kRunning) {
          if (state_.sub_step == 0) {
            ChooseEntry(pressed, repeat);
          } else {
            ChooseCharacter(pressed);
          }
        }
        // Comes after the choice: with no list model Row0Finished is true at once, and a decision
        // reaches its page within the same Move.
        if (Row0Finished()) OnRow0Finished();
        PlaceCursor();
      }
    }
  }
  // Runs outside the idle test. A showing tutorial needs its Move to get on, and the menu takes no
  // input until it is idle again.
  if (state_.draws_tutorial == 1) tutorial->Move();
}

// Leaves the cursor alone: coming back from entry 2 plays the opening clip and then highlight
// motion 3 again.
void CSetupMenuTop::BackFromPage() {
  state_.phase = 0;
  page_ = nullptr;
  PlayClip(kListRow, kTopLayout, kListIn, kInEnd, false);
  // The help shows the first entry's line whatever the cursor is on,
  // until the cursor moves.
  SetHelp(kHelpUpperList, kEntryTable[0].lower_help);
  if (CMenuCharSel* select = LoadedCharSel()) select->PlayOpen(false);
  cursor_.PlayOpenClip();
  state_.step = kOpening;
  state_.sub_step = 0;
  // The list takes the pointer again: a left click outside the entries
  // must not decide, as at Open.
  state_.saved_click_mask = IsPointerClickMasked();
  SetPointerClickMasked(1);
}

void CSetupMenuTop::ChooseEntry(uint32_t pressed, uint32_t repeat) {
  const int over = PointerHitMove(kPointerScreen, kEntryRects, kEntries, nullptr);
  const int clicked = PointerHitClick(kPointerScreen, kEntryRects, kEntries, nullptr);
  // A click decides the entry the cursor is on.
  if (clicked >= 0) pressed |= kMenuButtonDecide;

  bool moved = false;
  bool decided = false;
  if ((pressed & kMenuButtonDecide) != 0) {
    cursor_.PlayAnim(0, kCursorDecideClip, 1.0f, -1);
    if (ClampedCursor() != kMedalEntry && state_.in_stage == 0) {
      // Step stays kRunning, so from the next frame Move sends the buttons to ChooseCharacter
      // instead.
      state_.sub_step = 1;
    } else {
      PlayClip(kListRow, kTopLayout, kListLeave, kLeaveEnd, false);
      if (CMenuCharSel* select = LoadedCharSel()) select->PlayClipSet2or3(kCharSelLeave);
      state_.step = kLeaving;
      SetPointerClickMasked(state_.saved_click_mask);
    }
    PlaySeDecide(nullptr, 0);
    if (state_.in_stage == 0) PlayRandomCharaVoiceLine(kOpenVoiceLine);
    decided = true;
  } else if ((pressed & kMenuButtonCancel) != 0) {
    PlayClip(kListRow, kTopLayout, kListLeave, kToTheEnd, false);
    PlayClip(kLineRow, kLineLayout, kLineOut, kToTheEnd, false);
    if (CMenuCharSel* select = LoadedCharSel()) select->PlayClipSet2or3(kCharSelClose);
    cursor_.PlayCloseClip();
    state_.step = kClosing;
    PlaySeCancel(nullptr, 0);
    GetHelpWin()->ResetAnim();
    SetPointerClickMasked(state_.saved_click_mask);
  } else {
    const int before = state_.cursor;
    // The pointer goes before the buttons; resting on the entry already chosen it leaves them free
    // to move the cursor.
    if (over >= 0 && over < kEntries && over != state_.cursor) {
      state_.cursor = over;
    } else if ((repeat & kMenuButtonUp) != 0) {
      --state_.cursor;
    } else if ((repeat & kMenuButtonDown) != 0) {
      ++state_.cursor;
    }
    // The list wraps round: up from 0 gives -1 and so 3, down from 3 gives 4 and so 0.
    if (state_.cursor < 0) state_.cursor = kEntries - 1;
    if (state_.cursor >= kEntries) state_.cursor = 0;
    moved = state_.cursor != before;
  }
  if (moved || decided) ShowCursorHelp();
  // Not for a decision: the highlight would replace the leaving clip just started on the same row.
  if (moved) PlayClip(kListRow, kTopLayout, ClampedCursor() + 1, kHighlightEnd, true);
  if (moved || decided) PlaySeCursor(nullptr, 0);
}

void CSetupMenuTop::ChooseCharacter(uint32_t pressed) {
  if (cursor_.IsAnimEnd()) cursor_.ResetAnim();
  CMenuCharSel* select = GetCharSelMenu();
  if ((pressed & kMenuButtonDecide) != 0) {
    PlayClip(kListRow, kTopLayout, kListLeave, kLeaveEnd, false);
    if (CMenuCharSel* loaded = LoadedCharSel()) loaded->PlayClipSet2or3(kCharSelLeave);
    state_.step = kLeaving;
    PlaySeDecide(nullptr, 0);
    if (state_.in_stage == 0) {
      // Without a select, cell 0 stands in and the voice is that of character 0.
      PlayVoiceLine4Of(SetupCellCharacter(select != nullptr ? select->GetCursorCell() : 0));
    }
    if (select != nullptr) select->Close();
  } else if ((pressed & kMenuButtonCancel) != 0) {
    cursor_.PlayOpenClip();
    // Set before ShowCursorHelp so that the upper line goes back to the list's. Step is still
    // kRunning, so no opening clip is played.
    state_.sub_step = 0;
    ShowCursorHelp();
    PlaySeCancel(nullptr, 0);
    if (select != nullptr) select->Close();
    state_.saved_click_mask = IsPointerClickMasked();
    SetPointerClickMasked(1);
  }
}

// Called on any frame that finds row 0 finished, so a case must move the state on or it would run
// again. kLeaving does so through phase, which keeps Move from coming here while the page runs.
void CSetupMenuTop::OnRow0Finished() {
  switch (state_.step) {
    case kOpening:
      PlayClip(kListRow, kTopLayout, ClampedCursor() + 1, kHighlightEnd, true);
      PlayClip(kLineRow, kLineLayout, kLineIdle, kLineIdleEnd, true);
      if (CMenuCharSel* select = LoadedCharSel()) select->PlayClipSet4();
      state_.step = kRunning;
      break;
    case kClosing:
      state_.step = kClosed;
      state_.active = 0;
      // Undoes ClearTutorialDraw, so an owner that moves the tutorial itself must call that before
      // each Open.
      state_.draws_tutorial = 1;
      break;
    case kLeaving:
      page_ = EntryPage(ClampedCursor());
      // Set even without a page: the next Move finds page_ null and goes back to the list.
      state_.phase = 1;
      if (page_ != nullptr) page_->Open();
      break;
    default:
      break;
  }
}

void CSetupMenuTop::PlaceCursor() {
  if (state_.step == kLeaving && cursor_.IsAnimEnd()) cursor_.ResetAnim();
  ModelInstance* list = layer_.GetRowModel(kListRow);
  // Without the list model the cursor is not moved and the layer's EndFrame is skipped too.
  if (list == nullptr) return;
  for (int e = 0; e < kEntries; ++e) {
    if (state_.cursor_nodes[e] < 0) continue;
    if (const Matrix44* pose = list->GetBoneMatrix(state_.cursor_nodes[e])) state_.cursor_poses[e] = *pose;
  }
  cursor_.Move();
  const int c = ClampedCursor();
  // A node the layout lacks leaves the cursor where it was.
  if (state_.cursor_nodes[c] >= 0) {
    Matrix44 place;
    SetIdentityMatrix(&place);
    // Takes the node's position alone; rotation and scale stay those of the identity, so the
    // widget keeps its own size and facing.
    place.r[3] = state_.cursor_poses[c].r[3];
    place.r[3].w = 1.0f;
    cursor_.SetWorldMatrix(place);
  }
  layer_.EndFrame();
}

// ------------------------------------------------------------ update, draw

void CSetupMenuTop::Update(float dt) {
  if (state_.active == 0) return;
  // In phase 1 layer_ is not updated, although Draw goes on drawing its line row under the title.
  if (state_.phase == 0) {
    layer_.UpdateAll(dt);
    cursor_.Update(dt);
  } else if (page_ != nullptr) {
    page_->Update(dt);
  }
  if (CMenuCharSel* select = GetCharSelMenu()) select->AdvanceModels(dt);
}

void CSetupMenuTop::Draw() {
  if (state_.active == 0) return;
  // In a stage Load never fetched the background, so there is nothing to draw here.
  if (state_.in_stage == 0) {
    SetBlendMode(0);
    background_.DrawRect(0);
  }
  if (state_.phase == 0) {
    if (state_.in_stage == 0) {
      if (CMenuCharSel* select = LoadedCharSel()) select->UpdateModels();
    }
    layer_.DrawRow(kListRow);
    DrawWithCommonCamera(&cursor_);
    GetHelpWin()->DrawCommon();
  } else if (page_ != nullptr) {
    page_->Draw();
  }
  // Shared by the list and the pages, hence outside the phase test, with the title and the
  // tutorial drawn after it.
  layer_.DrawRow(kLineRow);
  GetMenuTitleUi()->Draw(layer_.GetView(), layer_.GetProjection());
  if (state_.draws_tutorial == 1) GetTutorialManager()->Draw();
}

CSetupMenuTop* GetSetupMenu() { return g_setup_menus[0].Get(); }

CSetupMenuTop* GetTowerSetupMenu() { return g_setup_menus[1].Get(); }
