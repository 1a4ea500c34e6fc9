/*
 * Edits the key and pad bindings of twenty actions in a scrolled list of two columns, and draws
 * the name of each binding shown. Input enters through WaitInput, which checks the bindings of the
 * device not in use and then runs one step of a state machine over state_ each frame. cursor_,
 * top_ and column_ together pick the slot being edited, and pending_ carries a swap from the
 * question to its answer. Bindings are read and written through GetKeyBinding and SetKeyBinding,
 * and a change made by listening reaches the input layer through ApplyInputBindings. For drawing,
 * PostUpdate stores the places of the texts and Draw the camera, and DrawNames combines the two.
 */
#include "menu/config/config_key_page.h"

#include <cstdio>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "input/input_settings.h"
#include "menu/config/settings_screen.h"
#include "sound/sound_front.h"
#include "system/system_settings.h"
#include "ui/pointer.h"
#include "ui/windows/message_window.h"

// Row number and code agree only up to 83; after that the codes have gaps (86 follows 83), so
// lookups must search by code. Names are not unique either: ". Key" stands for both 52 and 83. Row
// 0 must stay the empty binding, because NothingPressed starts its scan at row 1.
const KeyNameRow KeyboardKeyNames[kKeyboardKeyNameRows] = {
    {"NONE", 0},
    {"Escape Key", 1},
    {"1 Key", 2},
    {"2 Key", 3},
    {"3 Key", 4},
    {"4 Key", 5},
    {"5 Key", 6},
    {"6 Key", 7},
    {"7 Key", 8},
    {"8 Key", 9},
    {"9 Key", 10},
    {"0 Key", 11},
    {"- Key", 12},
    {"= Key", 13},
    {"Backspace Key", 14},
    {"TAB Key", 15},
    {"q Key", 16},
    {"w Key", 17},
    {"e Key", 18},
    {"r Key", 19},
    {"t Key", 20},
    {"y Key", 21},
    {"u Key", 22},
    {"i Key", 23},
    {"o Key", 24},
    {"p Key", 25},
    {"[ Key", 26},
    {"] Key", 27},
    {"Return Key", 28},
    {"Left Ctrl Key", 29},
    {"a Key", 30},
    {"s Key", 31},
    {"d Key", 32},
    {"f Key", 33},
    {"g Key", 34},
    {"h Key", 35},
    {"j Key", 36},
    {"k Key", 37},
    {"l Key", 38},
    {"; Key", 39},
    {"\" Key", 40},
    {"` Key", 41},
    {"Left Shift Key", 42},
    {"\\ Key", 43},
    {"z Key", 44},
    {"x Key", 45},
    {"c Key", 46},
    {"v Key", 47},
    {"b Key", 48},
    {"n Key", 49},
    {"m Key", 50},
    {", Key", 51},
    {". Key", 52},
    {"/ Key", 53},
    {"Right Shift Key", 54},
    {"Multiply Key", 55},
    {"Left Menu Key", 56},
    {"Space Key", 57},
    {"Caps Key", 58},
    {"F1 Key", 59},
    {"F2 Key", 60},
    {"F3 Key", 61},
    {"F4 Key", 62},
    {"F5 Key", 63},
    {"F6 Key", 64},
    {"F7 Key", 65},
    {"F8 Key", 66},
    {"F9 Key", 67},
    {"F10 Key", 68},
    {"Num Lock Key", 69},
    {"Scroll Lock Key", 70},
    {"Numpad7 Key", 71},
    {"Numpad8 Key", 72},
    {"Numpad9 Key", 73},
    {"Subtract Key", 74},
    {"Numpad4 Key", 75},
    {"Numpad5 Key", 76},
    {"Numpad6 Key", 77},
    {"Add Key", 78},
    {"Numpad1 Key", 79},
    {"Numpad2 Key", 80},
    {"Numpad3 Key", 81},
    {"Numpad0 Key", 82},
    {". Key", 83},
    {"OEM_102 Key", 86},
    {"F11 Key", 87},
    {"F12 Key", 88},
    {"F13 Key", 100},
    {"F14 Key", 101},
    {"F15 Key", 102},
    {"KANA Key", 112},
    {"Abnt C1 Key", 115},
    {"Convert Key", 121},
    {"Noconvert Key", 123},
    {"\\ Key", 125},
    {"Abnt C2 Key", 126},
    {"NumpadEquals Key", 141},
    {"Prevtrack Key", 144},
    {"@ Key", 145},
    {": Key", 146},
    {"_ Key", 147},
    {"KANJI Key", 148},
    {"Stop Key", 149},
    {"Ax Key", 150},
    {"Unlabeled Key", 151},
    {"Nexttrack Key", 153},
    {"NumpadReturn Key", 156},
    {"Right Ctl Key", 157},
    {"Mute Key", 160},
    {"Calculator Key", 161},
    {"Playpause Key", 162},
    {"Mediastop Key", 164},
    {"Volumedown Key", 174},
    {"Volumeup Key", 176},
    {"Webhome Key", 178},
    {"NumpadComma Key", 179},
    {"Divide Key", 181},
    {"Sysrq Key", 183},
    {"Right Menu Key", 184},
    {"Pause Key", 197},
    {"Home Key", 199},
    {"Up Key", 200},
    {"Page Up Key", 201},
    {"Left Key", 203},
    {"Right Key", 205},
    {"End Key", 207},
    {"Down Key", 208},
    {"Page Down Key", 209},
    {"Insert Key", 210},
    {"Delete Key", 211},
    {"Left Win Key", 219},
    {"Right Win Key", 220},
    {"Apps Key", 221},
    {"Power Key", 222},
    {"Sleep Key", 223},
    {"Wake Key", 227},
    {"Websearch Key", 229},
    {"Webfavorites Key", 230},
    {"Webrefresh Key", 231},
    {"Webstop Key", 232},
    {"Webforward Key", 233},
    {"Webback Key", 234},
    {"Mycomputer Key", 235},
    {"Mail Key", 236},
    {"Mediaselect Key", 237},
};

// FindPadInputName indexes this table by id without comparing the code, so the rows must stay in
// id order with no gaps.
const KeyNameRow PadInputNames[kPadInputNameRows] = {{"Button  7", 0},
                                                     {"Button  8", 1},
                                                     {"POV 1 UP", 2},
                                                     {"POV 1 RIGHT", 3},
                                                     {"POV 1 DOWN", 4},
                                                     {"POV 1 LEFT", 5},
                                                     {"Button  5", 6},
                                                     {"Button  6", 7},
                                                     {"Button  9", 8},
                                                     {"Button 10", 9},
                                                     {"Button  4", 10},
                                                     {"Button  2", 11},
                                                     {"Button  1", 12},
                                                     {"Button  3", 13},
                                                     {"Negative y Axis", 14},
                                                     {"Positive y Axis", 15},
                                                     {"Negative x Axis", 16},
                                                     {"Positive x Axis", 17},
                                                     {"Negative y Rot", 18},
                                                     {"Positive y Rot", 19},
                                                     {"Negative x Rot", 20},
                                                     {"Positive x Rot", 21},
                                                     {"Positive z Axis", 22},
                                                     {"Negative z Axis", 23},
                                                     {"NONE", 24}};

// Linear search that stops before the table's last row. Code 0 finds "NONE"; a code without a row
// gives null, which the drawing code also shows as "NONE" but in white.
const char* FindKeyboardKeyName(int32_t code) {
  for (int row = 0; row < kKeyboardKeyLookupRows; ++row) {
    if (KeyboardKeyNames[row].code == code) return KeyboardKeyNames[row].name;
  }
  return nullptr;
}

// The id is the row number, so a range check is enough: 12 gives "Button  1", while 25 or -1 gives
// null.
const char* FindPadInputName(int32_t id) {
  return id >= 0 && id < kPadInputNameRows ? PadInputNames[id].name : nullptr;
}

namespace {

constexpr uint32_t kUp = 0x4;
constexpr uint32_t kRight = 0x8;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kDecide = 0x400;
constexpr int kPointerScreen = CConfigPageUi::kPointerScreen;
// Device numbers as GetInputDevice returns them and as the binding calls take them.
constexpr int kKeyboard = 0;
constexpr int kPad = 1;
constexpr int kNoKey = 0;
// Window kind for the caution, which is only waited on until closed; the kind below is for
// questions, where answer 1 counts as yes.
constexpr int kNoticeKind = 3;
constexpr int kQuestionKind = 2;
constexpr int kRightReleased = 3;
constexpr int kCancelBlockFrames = 3;
// Rectangles 0 to 15 are the binding slots, so index 16 is the first one past them, the reset
// button.
constexpr int kSlotRects = 16;
constexpr int kResetRect = 16;
constexpr uint32_t kNameFlags = 0x80000008u;
// Each visible position's label goes into this slot of the shown set.
constexpr int kLabelSlots[cConfigUi_Keycon_Kalvex::kVisible] = {5, 7, 6, 4, 9, 11, 10, 8};
constexpr Float4 kNameColour{0.239f, 0.055f, 0.392f, 1.0f};
constexpr Float4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The order is relied on by Browse: eight left slots, eight right slots, then the button. Index %
// 8 is the visible position and index / 8 the column, so "remap_R03" at index 10 is position 2,
// column 1.
constexpr const char* kRects[] = {"remap_L01", "remap_L02",     "remap_L03", "remap_L04", "remap_L05",
                                  "remap_L06", "remap_L07",     "remap_L08", "remap_R01", "remap_R02",
                                  "remap_R03", "remap_R04",     "remap_R05", "remap_R06", "remap_R07",
                                  "remap_R08", "default_button"};
constexpr const char* kScrollRect[] = {"scroll_bar"};
constexpr int kRectCount = static_cast<int>(sizeof kRects / sizeof kRects[0]);

constexpr ConfigPageShape kKeyconShape = {cConfigUi_Keycon_Kalvex::kRows,
                                          cConfigUi_Keycon_Kalvex::kMeshes,
                                          cConfigUi_Keycon_Kalvex::kMeshes - 1,
                                          8,
                                          9,
                                          false,
                                          kRects,
                                          kRectCount,
                                          false};

// The nodes after markers and cursors: the text places of the first and
// the second slot, then the scroll bar's.
constexpr int kFontNodes = 2 * cConfigUi_Keycon_Kalvex::kVisible;
// Index among the extra nodes, counted from 0: the sixteen text nodes take 0 to 15, and the scroll
// bar's follows at 16.
constexpr int kScrollNode = kFontNodes;

bool ValidAction(int action) { return action >= 0 && action < cConfigUi_Keycon_Kalvex::kActions; }
bool ValidSet(int set) { return set == 0 || set == 1; }

}  // namespace

// Page order is not action order: row 2 edits action 3 and row 3 edits action 2, so a row must go
// through this table before it is used as an action. Row 2 reads: action 3, input action 14,
// default key 30 ("a Key"), default pad input 16 ("Negative x Axis"). Each action and each input
// action from 0 to 19 appears exactly once, which keeps the reverse search in RowOfInputAction
// unambiguous.
const KeyPageRow cConfigUi_Keycon_Kalvex::kTable[kActions] = {
    {0, 12, 17, 14},  {1, 13, 31, 15}, {3, 14, 30, 16},  {2, 15, 32, 17}, {4, 16, 72, 18},
    {5, 17, 76, 19},  {7, 18, 75, 20}, {6, 19, 77, 21},  {8, 2, 200, 2},  {9, 4, 208, 4},
    {11, 5, 203, 5},  {10, 3, 205, 3}, {12, 11, 23, 13}, {13, 8, 24, 10}, {14, 9, 38, 11},
    {15, 10, 37, 12}, {16, 6, 16, 6},  {17, 7, 19, 7},   {18, 1, 15, 1},  {19, 0, 35, 0}};

// Reverse lookup for Listen, which gets an input-layer action from FindKeyAction and needs the
// settings action that feeds it. Input action 12 gives row 0; -1 for "not found" matches no row
// and stays -1.
int cConfigUi_Keycon_Kalvex::RowOfInputAction(int input_action) {
  for (int row = 0; row < kActions; ++row) {
    if (kTable[row].input_action == input_action) return row;
  }
  return -1;
}

cConfigUi_Keycon_Kalvex::cConfigUi_Keycon_Kalvex() : CConfigPageUi(kKeyconShape) {}

// ------------------------------------------------------------ lifecycle

void cConfigUi_Keycon_Kalvex::Reset() {
  state_ = kBrowsing;
  top_ = 0;
  column_ = 0;
  // A default PendingSwap has code -1, which FinishSwap skips.
  pending_[0] = pending_[1] = PendingSwap{};
  scroll_.Init();
  CConfigPageUi::Reset();
}

void cConfigUi_Keycon_Kalvex::Release() {
  CConfigPageUi::Release();
  scroll_.Release();
  // The flag guards the label set: it is released only if it was made, and clearing the flag keeps
  // a second Release from doing it again. icons_ was looked up in the package and not made here,
  // so it is only dropped.
  if (labels_made_) label_set_.Release();
  labels_made_ = false;
  icons_ = nullptr;
}

void cConfigUi_Keycon_Kalvex::Update(float dt) {
  CConfigPageUi::Update(dt);
  scroll_.Update(dt);
}

void cConfigUi_Keycon_Kalvex::PostUpdate() {
  CConfigPageUi::PostUpdate();
  scroll_.SetPos(top_);
  // The bar follows the model's "j_scroll" node, so it is placed again on every pass before it
  // moves.
  PlaceAtNode(&scroll_, ExtraNode(kScrollNode));
  scroll_.Move();
  for (int k = 0; k < kVisible; ++k) {
    for (int c = 0; c < 2; ++c) {
      // Same numbering as ExtraNodeName: column 1, position 2 is extra node 10.
      const int node = ExtraNode(c * kVisible + k);
      const Matrix44* m = node >= 0 && PartHasModel(0) ? GetModel(0)->GetBoneMatrix(node) : nullptr;
      // Without a model or a node the old place stays in text_at_, and this flag is what makes
      // DrawNames skip the slot.
      text_placed_[k][c] = m != nullptr;
      // Row 3 of the bone matrix is its translation, the point where the text goes.
      if (m != nullptr) text_at_[k][c] = m->r[3];
    }
  }
}

void cConfigUi_Keycon_Kalvex::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CConfigPageUi::SetLayout(package, name);
  scroll_.SetMemArea(0);
  scroll_.SetCommonLayout();
  scroll_.SetLength(kScrollLength);
  // Twenty rows with eight visible give the top rows 0 to 12, the same limit as kMaxTop.
  scroll_.SetRange(kActions, kVisible);
  scroll_.SetPos(top_);
  icons_ = GetCatTexture(package, kLabelEntry, 0);
  // ApplyLabelTextures writes into the label set, so it has to exist first. If it cannot be made,
  // the page keeps its layout and scroll bar but gets no row labels.
  if (!MakeLabelSet(package, name, kTextureTag, kLayoutSlots, &label_set_, &labels_made_)) return;
  ApplyLabelTextures();
}

// Puts the icons of the rows now in view into the slots of the shown set, so it must run again
// whenever top_ changes. With top_ at 3, position 0 takes icon 3 into slot 5 and position 1 takes
// icon 4 into slot 7.
void cConfigUi_Keycon_Kalvex::ApplyLabelTextures() {
  if (!labels_made_) return;
  for (int k = 0; k < kVisible; ++k) {
    const int row = top_ + k;
    // A label the package lacks leaves its slot as it was.
    if (icons_ == nullptr || row >= icons_->GetCount() || icons_->GetTexture(row) == nullptr) continue;
    label_set_.ShareFrom(icons_, row, kLabelSlots[k]);
  }
  if (PartHasModel(0)) GetModel(0)->SetTextures(&label_set_);
}

void cConfigUi_Keycon_Kalvex::OpenExtras() { scroll_.Open(); }

void cConfigUi_Keycon_Kalvex::CloseExtras() { scroll_.Close(); }

int cConfigUi_Keycon_Kalvex::ExtraNodeCount() const { return kFontNodes + 1; }

// The returned pointers must outlive the call, so the names sit in a static array that the
// initialiser of `made` fills once. Node 10 becomes "j_font02_1": position first, then column.
const char* cConfigUi_Keycon_Kalvex::ExtraNodeName(int n) const {
  static char names[kFontNodes][16];
  static const bool made = [] {
    for (int i = 0; i < kFontNodes; ++i)
      std::snprintf(names[i], sizeof names[i], "j_font%02d_%d", i % 8, i / 8);
    return true;
  }();
  (void)made;
  if (n >= 0 && n < kFontNodes) return names[n];
  return n == kScrollNode ? "j_scroll" : nullptr;
}

int cConfigUi_Keycon_Kalvex::LitMarker() const { return state_ != kResetQuestion ? cursor_ - top_ : -1; }

// The reset row uses the node after the eight visible ones, wherever the list is scrolled. The
// test on k also sends a cursor below the visible rows there, instead of asking for a node past
// the last.
int cConfigUi_Keycon_Kalvex::ArrowNode() const {
  const int k = cursor_ - top_;
  if (cursor_ >= kResetRow || k >= kVisible) return GetCursorNode(kVisible);
  return GetCursorNode(k);
}

// ------------------------------------------------------------ drawing

void cConfigUi_Keycon_Kalvex::Draw(const Matrix44& view, const Matrix44& projection) {
  // The camera has to be stored before the base class draws, because DrawExtras takes no arguments
  // and reads it from these members.
  view_ = view;
  projection_ = projection;
  CConfigPageUi::Draw(view, projection);
  DrawWithCommonCamera(&scroll_);
}

void cConfigUi_Keycon_Kalvex::DrawExtras() {
  if (GetInputDevice() == kKeyboard) {
    DrawKeyboardNames(view_, projection_);
  } else {
    DrawPadNames(view_, projection_);
  }
}

void cConfigUi_Keycon_Kalvex::DrawKeyboardNames(const Matrix44& view, const Matrix44& projection) {
  DrawNames(kKeyboard, view, projection);
}

void cConfigUi_Keycon_Kalvex::DrawPadNames(const Matrix44& view, const Matrix44& projection) {
  DrawNames(kPad, view, projection);
}

// Text for one visible slot, looked up as DrawNames does it. Null means the position or column is
// out of range; a binding without a known name gives "NONE".
const char* cConfigUi_Keycon_Kalvex::GetSlotText(int k, int column) const {
  const int row = top_ + k;
  if (k < 0 || k >= kVisible || row < 0 || row >= kActions || !ValidSet(column)) return nullptr;
  const int device = GetInputDevice();
  const int value = GetKeyBinding(kTable[row].action, column, device);
  const char* name = device == kKeyboard ? FindKeyboardKeyName(value) : FindPadInputName(value);
  return name != nullptr ? name : "NONE";
}

void cConfigUi_Keycon_Kalvex::DrawNames(int device, const Matrix44& view, const Matrix44& projection) {
  SelectFont(0);
  for (int k = 0; k < kVisible; ++k) {
    const int row = top_ + k;
    if (row >= kActions) break;
    for (int c = 0; c < 2; ++c) {
      if (!text_placed_[k][c]) continue;
      const int value = GetKeyBinding(kTable[row].action, c, device);
      const char* name = device == kKeyboard ? FindKeyboardKeyName(value) : FindPadInputName(value);
      // On the reset row cursor_ is 20, which equals no listed row, so no name is lit.
      const bool lit = row == cursor_ && state_ != kResetQuestion && c == column_;
      // The condition groups as (no name, or lit): white marks the selected slot and also a
      // binding whose code has no name.
      const Float4& colour = name == nullptr || lit ? kWhite : kNameColour;
      Float4 at = text_at_[k][c];
      // The stored translation is a point, so w must be 1 for the matrices' translation to count
      // in the projection.
      at.w = 1.0f;
      ProjectToUiScreen(&at, at, view, projection);
      DrawTextAt(name != nullptr ? name : "NONE", at.x, at.y, colour.x, colour.y, colour.z, colour.w,
                 kNameScale, kNameScale, kNameFlags, 0.0f, kKeepSpacing, kKeepSpacing);
    }
  }
}

// ------------------------------------------------------------ validity

bool cConfigUi_Keycon_Kalvex::IsKeyboardInvalid() {
  // One filled slot is enough: keys 0 and 17 are fine, while 0 and 0 make the whole keyboard set
  // invalid. The loop counts actions rather than page rows, which is fine here because it covers
  // all twenty.
  for (int a = 0; a < kActions; ++a) {
    if (GetKeyBinding(a, 0, kKeyboard) == kNoKey && GetKeyBinding(a, 1, kKeyboard) == kNoKey) return true;
  }
  return false;
}

bool cConfigUi_Keycon_Kalvex::IsPadInvalid() {
  for (int a = 0; a < kActions; ++a) {
    if (GetKeyBinding(a, 0, kPad) == kNoPadSource && GetKeyBinding(a, 1, kPad) == kNoPadSource) return true;
  }
  return false;
}

bool cConfigUi_Keycon_Kalvex::IsInvalid() { return IsKeyboardInvalid() || IsPadInvalid(); }

// ------------------------------------------------------------ input

void cConfigUi_Keycon_Kalvex::RestoreFromCopy(int device) {
  // Overwrites every binding of the device in both sets, not just the empty ones, so edits made to
  // that device since the copy was taken are lost too.
  SystemSettings copy{};
  SettingsScreen::Get()->GetSettingsCopy(&copy);
  for (int set = 0; set < kSettingsBindingSets; ++set) {
    for (int a = 0; a < kActions; ++a) {
      SetKeyBinding(a, set, device == kKeyboard ? copy.keys[set][a] : copy.pad_sources[set][a], device);
    }
  }
}

bool cConfigUi_Keycon_Kalvex::WaitInput() {
  // The check pauses while the notice is up. Pad bindings come back only when the notice closes,
  // so without this test the window would be opened again every frame.
  if (state_ != kCaution) {
    const int device = GetInputDevice();
    const bool keyboard_bad = device == kPad && IsKeyboardInvalid();
    if (keyboard_bad || (device == kKeyboard && IsPadInvalid())) {
      SetMessageWinText(GetGameText("KX_KEYCON_CAUTION", 0));
      OpenMessageWin(kNoticeKind);
      if (keyboard_bad) RestoreFromCopy(kKeyboard);
      state_ = kCaution;
      return false;
    }
  }
  // The result covers cursor, list and column only; a new binding or a change of state alone
  // returns false.
  const int before = cursor_;
  const int top_before = top_;
  const int column_before = column_;
  if (GetInputDevice() == kPad) {
    AssignButton();
  } else {
    AssignKey();
  }
  return cursor_ != before || top_ != top_before || column_ != column_before;
}

void cConfigUi_Keycon_Kalvex::AssignKey() { RunMachine(kKeyboard); }

void cConfigUi_Keycon_Kalvex::AssignButton() { RunMachine(kPad); }

// Asks only about the device given. The keyboard scan leaves out row 0, the empty binding, and the
// table's last row, which Listen does not hear either.
bool cConfigUi_Keycon_Kalvex::NothingPressed(int device) const {
  if (device == kPad) return ReadPadSourceForConfig() == kPadSourceNone;
  for (int row = 1; row < kKeyboardKeyLookupRows; ++row) {
    if (IsKeyboardKeyDown(KeyboardKeyNames[row].code)) return false;
  }
  return true;
}

int cConfigUi_Keycon_Kalvex::CursorAction() const {
  return cursor_ >= 0 && cursor_ < kActions ? kTable[cursor_].action : -1;
}

// Clamps the two values separately and does not pull the cursor into the visible rows; the code
// that moves them keeps them together.
void cConfigUi_Keycon_Kalvex::KeepCursorInRows() {
  if (top_ < 0) top_ = 0;
  if (top_ > kMaxTop) top_ = kMaxTop;
  if (cursor_ < 0) cursor_ = 0;
  if (cursor_ > kResetRow) cursor_ = kResetRow;
}

void cConfigUi_Keycon_Kalvex::AskReset() {
  SetMessageWinText(GetGameText("KX_CONFIG_RESET_WIN", 0));
  SetMessageWinDefault(false);
  OpenMessageWin(kQuestionKind);
  // The state goes first because RefreshHelp picks its text by it, and for this state it empties
  // the help line behind the question.
  state_ = kResetQuestion;
  RefreshHelp();
}

// Runs one step per frame. Binding a free input goes browsing, wait for release, listening, wait
// after, browsing; a taken input puts the swap question between listening and the wait after.
void cConfigUi_Keycon_Kalvex::RunMachine(int device) {
  switch (state_) {
    case kBrowsing:
      Browse();
      break;
    case kWaitRelease:
      // The key or button that chose the slot may still be down, and listening at once would take
      // it as the new binding.
      if (NothingPressed(device)) {
        state_ = kListening;
        RefreshHelp();
      }
      break;
    case kListening:
      Listen(device);
      break;
    case kSwapQuestion:
      if (IsMessageWinClosed()) FinishSwap(GetMessageWinAnswer() == 1);
      break;
    case kWaitAfter:
    case kWaitAfterCaution:
      // Waits for the release again, so that the input just bound is not also read as a menu
      // button by Browse.
      if (NothingPressed(device)) {
        state_ = kBrowsing;
        RefreshHelp();
      }
      break;
    case kResetQuestion:
      if (IsMessageWinClosed()) {
        if (GetMessageWinAnswer() == 1) ResetAnim();
        state_ = kBrowsing;
        RefreshHelp();
      }
      break;
    case kCaution:
      if (IsMessageWinClosed()) {
        // Restores the device that is not in use, the one the caution was about. For the keyboard
        // WaitInput has already done this, and doing it again writes the same copy.
        RestoreFromCopy(device == kKeyboard ? kPad : kKeyboard);
        state_ = kWaitAfterCaution;
      }
      break;
    // Catches values that are no state, such as 3, which the enum leaves out.
    default:
      state_ = kBrowsing;
      break;
  }
}

// Handles one frame of moving and choosing. Buttons are read only when neither the pointer nor the
// wheel did anything, and labels, help and the cursor sound follow only if the cursor, the list or
// the column changed.
bool cConfigUi_Keycon_Kalvex::Browse() {
  const int cursor_before = cursor_;
  const int top_before = top_;
  const int column_before = column_;
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  const int moved = PointerHitMove(kPointerScreen, kRects, kRectCount, nullptr);
  const int clicked = PointerHitClick(kPointerScreen, kRects, kRectCount, nullptr);
  RectOverlapResult bar[1] = {};
  const int held = PointerHitHold(kPointerScreen, kScrollRect, 1, bar);
  const int wheel = GetMouseWheel();
  const bool wheel_moved = wheel == kWheelAway || wheel == kWheelToward;
  if (moved >= 0 || clicked >= 0 || held >= 0 || wheel_moved) {
    // The click comes second so that it wins over the hover. Rectangle 10 with top_ at 4 gives row
    // 6, column 1.
    for (const int n : {moved, clicked}) {
      if (n >= 0 && n < kSlotRects) {
        cursor_ = top_ + n % kVisible;
        column_ = n / kVisible;
      } else if (n == kResetRect) {
        cursor_ = kResetRow;
      }
    }
    if (clicked >= 0 && clicked < kSlotRects) {
      state_ = kWaitRelease;
    } else if (clicked == kResetRect) {
      PlaySeDecide(nullptr, 0);
      AskReset();
    }
    // The wheel and the bar move the list; the cursor keeps its place in
    // it, and the reset row stays the reset row.
    const bool on_reset = cursor_ == kResetRow;
    // List and cursor move together, so the cursor keeps its place on screen, even when wrapping.
    // With top_ 12 and cursor 15, the steps give 13 and 16; 16 - 13 leaves cursor 3 at top 0,
    // still the fourth visible row.
    if (wheel == kWheelToward) {
      ++cursor_;
      if (++top_ > kMaxTop) {
        cursor_ -= top_;
        top_ = 0;
      }
    } else if (wheel == kWheelAway) {
      // The same wrap upwards: top 0 and cursor 3 become -1 and 2, then adding 13 gives cursor 15
      // with top 12.
      --cursor_;
      if (--top_ < 0) {
        cursor_ += kMaxTop + 1;
        top_ = kMaxTop;
      }
    } else if (held >= 0) {
      // Turns the place on the bar into a top row from 0 to 12. A value of 0.5 gives 0.509 * 12 =
      // 6.1, cut to 6; the small offset lets the last row be reached from about 0.991, and the
      // clamp takes care of values beyond the ends.
      int next = static_cast<int>((bar[0].top + 0.009f) * static_cast<float>(kMaxTop));
      next = next < 0 ? 0 : (next > kMaxTop ? kMaxTop : next);
      cursor_ += next - top_;
      top_ = next;
    }
    if (on_reset) cursor_ = kResetRow;
    KeepCursorInRows();
  } else if ((pressed & kDecide) != 0) {
    PlaySeDecide(nullptr, 0);
    if (cursor_ >= kResetRow) {
      AskReset();
    } else {
      state_ = kWaitRelease;
      RefreshHelp();
    }
  } else if ((repeat & kDown) != 0) {
    ++cursor_;
    // Stepping past the reset row wraps to the first row and scrolls the list back. Stepping onto
    // it does not scroll, since it is not part of the list; from row 7 with top 0 the cursor goes
    // to 8 and top to 1.
    if (cursor_ > kResetRow) {
      cursor_ = 0;
      top_ = 0;
    } else if (cursor_ - top_ > kVisible - 1 && cursor_ != kResetRow) {
      ++top_;
    }
  } else if ((repeat & kUp) != 0) {
    // The pointer can reach the reset row with the list scrolled anywhere, so the list jumps to
    // its end first and row 19 is in view when the cursor lands on it.
    if (cursor_ >= kResetRow) top_ = kMaxTop;
    --cursor_;
    if (cursor_ < 0) {
      cursor_ = kResetRow;
    } else if (cursor_ < top_) {
      --top_;
    }
  } else if ((repeat & kRight) != 0) {
    column_ = column_ == 1 ? 0 : column_ + 1;
  } else if ((repeat & kLeft) != 0) {
    column_ = column_ == 0 ? 1 : column_ - 1;
  }
  KeepCursorInRows();
  // Choosing a slot or opening the question without moving ends here; those branches have handled
  // their own sound and help.
  if (cursor_ == cursor_before && top_ == top_before && column_ == column_before) return false;
  ApplyLabelTextures();
  RefreshHelp();
  PlaySeCursor(nullptr, 0);
  return true;
}

void cConfigUi_Keycon_Kalvex::Listen(int device) {
  // Tested before any key, so a cancel wins over an input pressed in the same frame.
  if (GetMouseRightState() == kRightReleased) {
    state_ = kWaitAfter;
    // The same release must not also cancel the screen.
    SetMouseBlockFrames(kCancelBlockFrames);
    PlaySeCancel(nullptr, 0);
    return;
  }
  const int action = CursorAction();
  const int set = column_;
  // The reset row has no action, so there is nothing to bind; the page goes back to browsing
  // through the usual wait.
  if (!ValidAction(action) || !ValidSet(set)) {
    state_ = kWaitAfter;
    return;
  }
  int32_t code = -1;
  int holder = -1;
  int holder_set = -1;
  if (device == kKeyboard) {
    // The first key down in table order is taken: with q (16) and Space (57) both held, q is
    // bound.
    for (int row = 0; row < kKeyboardKeyLookupRows && code < 0; ++row) {
      if (IsKeyboardKeyDown(KeyboardKeyNames[row].code)) code = KeyboardKeyNames[row].code;
    }
    if (code < 0) return;
    // Looks for the key in the first slot of the actions, then in the second. The answer is an
    // input-layer action, so it is turned into a page row and then into the settings action that
    // SetKeyBinding takes.
    for (int slot = 0; slot < 2 && holder < 0; ++slot) {
      const int row = RowOfInputAction(FindKeyAction(code, slot));
      if (row >= 0) {
        holder = kTable[row].action;
        holder_set = slot;
      }
    }
  } else {
    code = ReadPadSourceForConfig();
    // No input held yet, so the page stays in this state and tries again next frame.
    if (code < 0 || code >= kPadSourceNone) return;
    if (IsPadButtonBound(code)) {
      for (int slot = 0; slot < 2 && holder < 0; ++slot) {
        holder = FindPadButtonAction(code, slot);
        holder_set = slot;
      }
      // The input is reported as bound but neither slot names an action for it, so nothing is
      // changed and listening goes on.
      if (holder < 0) return;
    }
  }
  if (!ValidAction(holder)) {
    SetKeyBinding(action, set, code, device);
    ApplyInputBindings();
    PlaySeDecide(nullptr, 0);
    state_ = kWaitAfter;
    return;
  }
  // Nothing is written until the question is answered. If a slot holding 17 is given 31, the first
  // entry puts 31 here and the second puts 17 where 31 was. If this slot was empty, the other slot
  // ends up empty.
  pending_[0] = {code, action, set};
  pending_[1] = {GetKeyBinding(action, set, device), holder, holder_set};
  SetMessageWinText(GetGameText("KX_CONFIG_HELP_KEY_USED_ALREADY", 0));
  OpenMessageWin(kQuestionKind);
  state_ = kSwapQuestion;
}

// Writes both halves of the swap before the one call that applies them. Any other answer leaves
// both bindings as they were, and the entries are cleared either way.
void cConfigUi_Keycon_Kalvex::FinishSwap(bool yes) {
  if (yes) {
    const int device = GetInputDevice();
    // Only entries that were set, and only within the actions and sets.
    for (const PendingSwap& p : pending_) {
      if (p.code >= 0 && ValidAction(p.action) && ValidSet(p.set))
        SetKeyBinding(p.action, p.set, p.code, device);
    }
    ApplyInputBindings();
  }
  pending_[0] = pending_[1] = PendingSwap{};
  state_ = kWaitAfter;
}

// States not listed keep the text already shown: the row's help stays during the wait for release,
// and the listening prompt stays until browsing resumes. The reset row has an empty help text.
void cConfigUi_Keycon_Kalvex::RefreshHelp() {
  switch (state_) {
    case kBrowsing:
      window_.SetText(cursor_ >= 0 && cursor_ < kActions ? GetGameText("KX_CONFIG_KEYCON", cursor_) : "");
      break;
    case kListening:
      window_.SetText(GetGameText("KX_CONFIG_KEYCON_WAIT", 0));
      break;
    case kResetQuestion:
      window_.SetText("");
      break;
    default:
      break;
  }
}

void cConfigUi_Keycon_Kalvex::ApplyChange() { ApplyInputBindings(); }

// Resets both devices, whichever one is in use.
void cConfigUi_Keycon_Kalvex::ResetSettings() {
  ResetKeyboardBindings();
  ResetPadBindings();
}
