/*
 * Implements the widgets of the versus mode: the opening card, the list menus, the character grid,
 * the versus card, the talk box, the result and champion screens, and the background and text
 * panels around them. A widget's Reset shapes its clip table and SetLayout binds that table to the
 * package; from then on Open, Close and PostUpdate drive it by asking which clip is current.
 * Widgets that wait for the player hold answer_ at -1 and change it once, and their steps stop
 * after that. The round's fighters, the character being placed and the run's choices are shared
 * through GetVsTournament and GetVsChoices. Larger widgets own smaller ones, such as bars, icons
 * or the start prompt, and pass Update, Draw and Release on to them.
 */
#include "front/vs_widgets.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "front/vs_tournament.h"
#include "game/save/save_requests.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "sound/voice/voice_sequence.h"
#include "system/frame_time.h"
#include "system/random.h"
#include "ui/pointer.h"
#include "ui/windows/tutorial_manager.h"

namespace {

constexpr uint32_t kDecide = 0x400;
constexpr uint32_t kCancel = 0x200;
constexpr uint32_t kSetupMenu = 0x800;
constexpr uint32_t kUp = 0x4;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kRight = 0x8;
constexpr int kIconDecidedClip = 6;
constexpr int kGridLoopClip = 2;
constexpr int kMonsterCell = 18;
constexpr int kKeyVoiceFirstSequence = 39;
// The card's timer plays cues below this value, so with a cue at each multiple of 8 the last one
// falls at 56.
constexpr float kCardCueLimit = 64.0f;
constexpr int kCardCueEvery = 8;
constexpr int kResultSeconds = 8;
constexpr int kChampSeconds = 10;
constexpr int kJingleFade = 30;
constexpr uint32_t kHelpFlags0 = 0x80000009u;
constexpr uint32_t kLineFlags = 0x80000008u;
constexpr uint32_t kSettingTitleFlags = 0x8000000au;
constexpr float kSettingXScale = 0.8f;
// Horizontal shift for each settings line, added after its node is projected to the screen.
constexpr float kSettingDx[4] = {20.0f, 40.0f, 0.0f, 40.0f};

// Each pair of tables describes one widget's clips by index: whether the clip loops, and which
// clip comes after it, with -1 for none. In this one clip 0 leads into the looping clip 1, and
// clip 2 stands apart for closing.
constexpr uint8_t kThreeLoops[3] = {0, 1, 0};
constexpr int32_t kThreeFollowUps[3] = {1, -1, -1};
constexpr uint8_t kHelpLoops[4] = {0, 1, 1, 0};
constexpr int32_t kHelpFollowUps[4] = {1, -1, -1, -1};
// Clip 0 leads to 1 and 1 leads to 3, so the card moves on without a press; clip 4 closes it and
// is started from code.
constexpr uint8_t kCardLoops[5] = {0, 0, 1, 0, 0};
constexpr int32_t kCardFollowUps[5] = {1, 3, -1, -1, -1};
// No follow-ups here: after clip 0 the bar goes to clip 1 or 2 depending on the cursor, which a
// fixed table can't express, so PostUpdate makes the step.
constexpr uint8_t kBarLoops[5] = {0, 1, 1, 0, 0};
constexpr int32_t kBarFollowUps[5] = {-1, -1, -1, -1, -1};
// Two ways in, clip 0 for choosing the player's character and clip 1 for placing an entry, and
// both end in the loop clip 2.
constexpr uint8_t kGridLoops[4] = {0, 0, 1, 0};
constexpr int32_t kGridFollowUps[4] = {2, 2, -1, -1};
constexpr uint8_t kIconLoops[9] = {0, 0, 1, 1, 1, 1, 0, 0, 0};
constexpr int32_t kIconFollowUps[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr uint8_t kCardVsLoops[4] = {0, 1, 0, 0};
constexpr int32_t kCardVsFollowUps[4] = {1, -1, 3, -1};
// Clip 0 has no follow-up because the winner's side decides the branch: 1 into loop 2 with closing
// clip 3 for side 0, or 4 into loop 5 with closing clip 6 for side 1.
constexpr uint8_t kResultLoops[7] = {0, 0, 1, 0, 0, 1, 0};
constexpr int32_t kResultFollowUps[7] = {-1, 2, -1, -1, 5, -1, -1};

// Loop flags and follow-ups only: the clip steps work before a package is
// bound and keep working when a layout lacks its motions.
void ShapeClips(ClipTableEntry* table, int count, const uint8_t* loops, const int32_t* follow_ups) {
  for (int n = 0; n < count; ++n) {
    table[n].start_frame = 0.0f;
    table[n].end_frame = -1.0f;
    table[n].loop = loops[n];
    table[n].follow_up = follow_ups[n];
  }
}

// Both ends of the range count, so 0, 2 tests clips 0, 1 and 2.
bool AnyClipCurrent(const CMenuBaseUi& widget, int first, int last) {
  for (int clip = first; clip <= last; ++clip) {
    if (widget.IsClipCurrent(clip)) return true;
  }
  return false;
}

float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

// Gives -1 when the widget has no model yet, so SetLayout of the base has to run before nodes are
// looked up.
int FindNode(CMenuBaseUi* widget, const char* name) {
  return widget->GetModel(0) != nullptr ? widget->FindBone(0, name) : -1;
}

const Matrix44* NodeMatrix(const CMenuBaseUi* widget, int node) {
  const ModelInstance* model = widget->GetModel(0);
  return model != nullptr ? model->GetBoneMatrix(node) : nullptr;
}

// Takes the position from the matrix's fourth row and the scale from the lengths of the first
// three, so a line grows and shrinks with its node. Without a matrix, placed becomes 0 and Draw
// skips the line, while position and scale keep their old values.
void ReadLine(const CMenuBaseUi* widget, VsTextLine* line) {
  const Matrix44* m = NodeMatrix(widget, line->node);
  line->placed = m != nullptr ? 1 : 0;
  if (m == nullptr) return;
  line->position = m->r[3];
  line->scale = Float4{RowLength(m->r[0]), RowLength(m->r[1]), RowLength(m->r[2]), 0.0f};
}

// The line's node projected onto the 960 x 544 screen.
Float4 LineAt(const VsTextLine& line, const Matrix44& view, const Matrix44& projection) {
  Float4 at = line.position;
  ProjectToUiScreen(&at, line.position, view, projection);
  return at;
}

// Does nothing without a model or a sheet, or with a negative image, so the material keeps what it
// showed before. The sheet must therefore be loaded before an image is picked.
void ShowImage(CMenuBaseUi* widget, const char* material, CTexture* sheet, int image) {
  ModelInstance* model = widget->GetModel(0);
  if (model == nullptr || sheet == nullptr || image < 0) return;
  model->SetMaterialTexture(material, 0, sheet, image);
}

bool InputOpen(bool tutorial_check) { return !tutorial_check || !IsAnyTutorialBusy(); }

// The label's text, or an empty one.
const char* TextOrEmpty(const char* label, int occurrence) {
  const char* text = occurrence >= 0 ? GetGameText(label, occurrence) : nullptr;
  return text != nullptr ? text : "";
}

}  // namespace

// ------------------------------------------------------------ shared

const int32_t kVsCellChara[kVsGridCells] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 9, 18};

// Cells and character ids differ from cell 9 on: cell 9 holds id 10, cell 16 holds id 17 and cell
// 17 holds id 9. The monster, id 18, is in the last cell, so a grid can leave it out simply by
// being one cell shorter. A cell out of range gives -1.
int VsCellChara(int cell) { return cell >= 0 && cell < kVsGridCells ? kVsCellChara[cell] : -1; }

// Ids 0 to 18 are their own image numbers. Of the markers, -3 and -2 have images of their own, and
// -1 shares the empty image with any other value out of range.
int VsIconImage(int value) {
  if (value >= 0 && value < kVsGridCells) return value;
  if (value == kVsBlank) return kVsIconImageBlank;
  if (value == kVsPlayerPending) return kVsIconImagePending;
  return kVsIconImageEmpty;
}

void FillVsClips(ClipTableEntry* table, int count, const CatAssetInfo* package, const char* name,
                 const uint8_t* loops, const int32_t* follow_ups) {
  // Shaping resets the frame range of each entry to 0 and -1, so it must come before the lookup by
  // index and not after it.
  ShapeClips(table, count, loops, follow_ups);
  for (int n = 0; n < count; ++n) FindClipByIndex(&table[n], package, name, n);
}

// ------------------------------------------------------- background, title

void CVsMenuBgUi::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 3, kThreeLoops, kThreeFollowUps);
}

void CVsMenuBgUi::SetLayout(const CatAssetInfo* package, const char* name) {
  // A null package or name leaves the widget as it was, with the clip table that Reset shaped. The
  // other SetLayout methods keep the same rule.
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 3, package, name, kThreeLoops, kThreeFollowUps);
}

bool CVsMenuBgUi::Open() { return PlayOpenClip(); }
bool CVsMenuBgUi::Close() { return PlayCloseClip(); }

void CVsMenuTitleUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
}

bool CVsMenuTitleUi::Open() { return PlayOpenClip(); }
bool CVsMenuTitleUi::Close() { return PlayCloseClip(); }

// ---------------------------------------------------------------- help

void CVsMenuHelpUi::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 4, kHelpLoops, kHelpFollowUps);
  for (VsTextLine& line : lines_) line = VsTextLine{};
  texts_[0] = texts_[1] = nullptr;
}

void CVsMenuHelpUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 4, package, name, kHelpLoops, kHelpFollowUps);
  lines_[0].node = FindNode(this, "font_00");
  lines_[1].node = FindNode(this, "font_01");
}

void CVsMenuHelpUi::PostUpdate() {
  CMenuBaseUi::PostUpdate();
  for (VsTextLine& line : lines_) ReadLine(this, &line);
}

void CVsMenuHelpUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  // The texts are drawn during the two looping clips and stay hidden while the panel opens with
  // clip 0 or closes with clip 3.
  if (!IsClipCurrent(1) && !IsClipCurrent(2)) return;
  SelectFont(0);
  for (int i = 0; i < 2; ++i) {
    if (lines_[i].placed == 0 || texts_[i] == nullptr) continue;
    const Float4 at = LineAt(lines_[i], view, projection);
    DrawTextAt(texts_[i], at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, lines_[i].scale.x, lines_[i].scale.y,
               i == 0 ? kHelpFlags0 : kLineFlags, 0.0f, kKeepSpacing, kKeepSpacing);
  }
}

bool CVsMenuHelpUi::Open() {
  // Refuses while the panel is opening or open, but accepts during the closing clip 3, so a panel
  // on its way out can be brought back.
  if (AnyClipCurrent(*this, 0, 2)) return false;
  return PlayAnim(0, 0, 1.0f, -1);
}

bool CVsMenuHelpUi::Close() {
  if (!AnyClipCurrent(*this, 0, 2)) return false;
  return PlayAnim(0, 3, 1.0f, -1);
}

// Keeps the pointers and not copies, so both strings must stay valid for as long as the panel can
// draw them. When the panel is already up, Open refuses and the new texts appear without the
// opening clip. A null text leaves its line out.
void CVsMenuHelpUi::OpenWithText(const char* first, const char* second) {
  texts_[0] = first;
  texts_[1] = second;
  Open();
}

// ------------------------------------------------------------- settings

void CVsMenuSettingUi::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 3, kThreeLoops, kThreeFollowUps);
  for (VsTextLine& line : lines_) line = VsTextLine{};
  for (auto& text : texts_) text[0] = '\0';
}

void CVsMenuSettingUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 3, package, name, kThreeLoops, kThreeFollowUps);
  static constexpr const char* kTitles[kLines] = {"VSMODE_MENU_DETAIL", "VSMODE_MENU_DIFF_TITLE",
                                                  "VSMODE_MENU_SEL_TITLE", "VSMODE_MENU_CHARA_TITLE"};
  for (int i = 0; i < kLines; ++i) {
    char node[24];
    std::snprintf(node, sizeof node, "font_%02d", i);
    lines_[i].node = FindNode(this, node);
    SetLine(i, GetGameText(kTitles[i], 0));
  }
}

// Copies as many whole characters as fit in kVsSettingLineChars bytes and adds the terminator. A
// null text gives an empty line, which Draw skips.
void CVsMenuSettingUi::SetLine(int line, const char* text) {
  if (line < 0 || line >= kLines) return;
  char* out = texts_[line];
  int n = 0;
  if (text != nullptr) {
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    while (in[n] != 0) {
      // A cp932 lead byte starts a two-byte character: both fit or neither.
      const bool lead = (in[n] >= 0x81 && in[n] <= 0x9F) || (in[n] >= 0xE0 && in[n] <= 0xFC);
      // A lead byte right before the terminator counts as one byte, so the scan can't step over
      // the end of the string. With one byte of room left, a two-byte character stops the copy.
      const int width = lead && in[n + 1] != 0 ? 2 : 1;
      if (n + width > kVsSettingLineChars) break;
      n += width;
    }
    std::memcpy(out, text, static_cast<size_t>(n));
  }
  out[n] = '\0';
}

// Joins each title with the value chosen so far, or shows the title alone while the choice is
// below 0. Draw calls this on each frame it shows the lines, so a change in GetVsChoices appears
// without any notice to this widget.
void CVsMenuSettingUi::RebuildLines() {
  const VsModeChoices& choices = GetVsChoices();
  // The buffer is about twice as long as a line can be. If snprintf cuts the joined text, even in
  // the middle of a two-byte character, the cut lies beyond the part SetLine keeps, and SetLine
  // shortens the text on a character boundary.
  char line[2 * (kVsSettingLineChars + 1)];
  const auto build = [&](int i, const char* title, const char* value) {
    if (value == nullptr) {
      SetLine(i, title);
      return;
    }
    std::snprintf(line, sizeof line, "%s%s", title != nullptr ? title : "", value);
    SetLine(i, line);
  };
  const char* diff_title = GetGameText("VSMODE_MENU_DIFF_TITLE", 0);
  build(1, diff_title,
        choices.vsDifficulty < 0 ? nullptr : TextOrEmpty("VSMODE_MENU_DIFF", choices.vsDifficulty));
  const char* sel_title = GetGameText("VSMODE_MENU_SEL_TITLE", 0);
  build(2, sel_title,
        choices.vsEntryMethod < 0 ? nullptr : TextOrEmpty("VSMODE_MENU_SEL", choices.vsEntryMethod));
  const char* chara_title = GetGameText("VSMODE_MENU_CHARA_TITLE", 0);
  const char* name = nullptr;
  if (choices.vsPlayerChara >= 0) {
    name = GetText(kTextName, GetCharacterIdName(choices.vsPlayerChara), 0);
    // A character without a name gets an empty value, so its line falls back to the title alone.
    if (name == nullptr) name = "";
  }
  build(3, chara_title, name);
}

void CVsMenuSettingUi::PostUpdate() {
  CMenuBaseUi::PostUpdate();
  for (VsTextLine& line : lines_) ReadLine(this, &line);
}

void CVsMenuSettingUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  if (!IsInLoopClip()) return;
  RebuildLines();
  SelectFont(0);
  for (int i = 0; i < kLines; ++i) {
    if (lines_[i].placed == 0 || texts_[i][0] == '\0') continue;
    const Float4 at = LineAt(lines_[i], view, projection);
    const bool title = i == 0;
    DrawTextAt(texts_[i], at.x + kSettingDx[i], at.y, 1.0f, title ? 0.97f : 1.0f, title ? 0.54f : 1.0f, 1.0f,
               lines_[i].scale.x * kSettingXScale, lines_[i].scale.y, title ? kSettingTitleFlags : kLineFlags,
               0.0f, kKeepSpacing, kKeepSpacing);
  }
}

bool CVsMenuSettingUi::Open() { return PlayOpenClip(); }
bool CVsMenuSettingUi::Close() { return PlayCloseClip(); }

// --------------------------------------------------------- opening card

void CVsMenuChapter00::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 5, kCardLoops, kCardFollowUps);
  answer_ = -1;
  timer_ = 0.0f;
  last_cue_ = -1;
}

void CVsMenuChapter00::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 5, package, name, kCardLoops, kCardFollowUps);
}

// Restarts the timer and the cues but leaves answer_ alone. PostUpdate takes no steps until
// answer_ is -1 again.
bool CVsMenuChapter00::Open() {
  timer_ = 0.0f;
  // The timer starts at 0, so the last cue must be a value it never takes; with 0 here the first
  // cue would be lost.
  last_cue_ = -1;
  return PlayAnim(0, 0, 1.0f, -1);
}

bool CVsMenuChapter00::Close() {
  if (!AnyClipCurrent(*this, 0, 3)) return false;
  return PlayAnim(0, 4, 1.0f, -1);
}

// A press in clip 1 or 2 jumps to clip 3. The end of clip 3 plays the sound and calls Close, which
// accepts clip 3 and starts clip 4, and the end of clip 4 sets the answer to 0. The owner thus
// sees the answer after the card has finished closing.
void CVsMenuChapter00::PostUpdate() {
  if (answer_ == -1) {
    if (IsClipCurrent(1) || IsClipCurrent(2)) {
      if ((GetMenuButtonsPressed() & kDecide) != 0) {
        PlayAnim(0, 3, 1.0f, -1);
      } else {
        // Once at each whole value 0, 8, .., 56, however many frames the
        // timer rests on it.
        const int whole = static_cast<int>(timer_);
        if (timer_ < kCardCueLimit && whole % kCardCueEvery == 0 && whole != last_cue_) {
          PlaySe(GetAdvSeBankName(), "257", nullptr, 0);
          last_cue_ = whole;
        }
        timer_ += GetScaledFrameTime();
      }
    } else if (IsClipCurrent(3) && IsAnimEnd()) {
      PlaySe(GetSystemSeBankName(), "ENCNT_COLOSSEUM", nullptr, 0);
      Close();
    } else if (IsClipCurrent(4) && IsAnimEnd()) {
      answer_ = 0;
    }
  }
  CMenuBaseUi::PostUpdate();
}

// ------------------------------------------------------------ select bar

void CVsMenuSelectBar::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 5, kBarLoops, kBarFollowUps);
  chosen_clip_ = 0;
}

void CVsMenuSelectBar::SetLayoutData(const CatAssetInfo* package, const char* name, const char* data_name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 5, package, name, kBarLoops, kBarFollowUps);
  char sheet[64];
  // The bar's texts come from a sheet named after the layout and the menu's data name: SELECT and
  // DATA01 give SELECT_DATA01.
  std::snprintf(sheet, sizeof sheet, "%s_%s", name, data_name != nullptr ? data_name : "");
  sheet_ = GetCatTexture(package, sheet, 0);
}

void CVsMenuSelectBar::SetTextImage(int i) { ShowImage(this, "QZX7_select_text", sheet_, i); }

void CVsMenuSelectBar::PostUpdate() {
  // Moves from the opening clip to the one set with SetChosenClip, so the owner has to set it
  // before the opening ends.
  if (IsClipCurrent(0) && IsAnimEnd()) PlayChosenClip();
  CMenuBaseUi::PostUpdate();
}

bool CVsMenuSelectBar::Open() {
  if (AnyClipCurrent(*this, 0, 2)) return false;
  return PlayAnim(0, 0, 1.0f, -1);
}

bool CVsMenuSelectBar::Close() {
  if (!AnyClipCurrent(*this, 0, 2)) return false;
  return PlayAnim(0, 4, 1.0f, -1);
}

// ----------------------------------------------------------------- menus

namespace {

// Pointer areas in the order of the entries: the index of an area that is hit is used directly as
// the cursor.
constexpr const char* kDifficultyRects[3] = {"diff_wimpy", "diff_decent", "diff_pro"};
constexpr const char* kMethodRects[2] = {"method_pselect", "method_random"};
constexpr const char* kStartRects[2] = {"start_yes", "start_no"};
constexpr const char* kAfterRects[3] = {"proc_finish", "proc_restart", "proc_retry"};

}  // namespace

// Keeps the shape with its pointer to the area names, so those names must live as long as the
// menu; the arrays above are static. bars_ and nodes_ are walked up to entries_, so they need room
// for the largest menu, which has 3.
CVsMenuChapterBase::CVsMenuChapterBase(const Shape& shape) : shape_(shape), entries_(shape.entries) {}

CVsMenuChapter01::CVsMenuChapter01()
    : CVsMenuChapterBase({3, "DATA01", kDifficultyRects, kUp, kDown, true, true}) {}
CVsMenuChapter02::CVsMenuChapter02()
    : CVsMenuChapterBase({2, "DATA02", kMethodRects, kUp, kDown, true, true}) {}
CVsMenuChapter03::CVsMenuChapter03()
    : CVsMenuChapterBase({2, "DATA03", kStartRects, kLeft, kRight, true, true}) {}
// The one menu that takes neither cancel nor the setup button, and it also reads input while a
// tutorial is busy.
CVsMenuChapter04::CVsMenuChapter04()
    : CVsMenuChapterBase({3, "DATA04", kAfterRects, kUp, kDown, false, false}) {}

void CVsMenuChapterBase::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 3, kThreeLoops, kThreeFollowUps);
  for (int i = 0; i < entries_; ++i) {
    bars_[i].Init();
    nodes_[i] = -1;
  }
  answer_ = -1;
  cursor_ = 0;
}

void CVsMenuChapterBase::Release() {
  CMenuBaseUi::Release();
  for (int i = 0; i < entries_; ++i) bars_[i].Release();
}

void CVsMenuChapterBase::Update(float dt) {
  CMenuBaseUi::Update(dt);
  for (int i = 0; i < entries_; ++i) bars_[i].Update(dt);
}

void CVsMenuChapterBase::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  for (int i = 0; i < entries_; ++i) bars_[i].Draw(view, projection);
}

void CVsMenuChapterBase::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 3, package, name, kThreeLoops, kThreeFollowUps);
  for (int i = 0; i < entries_; ++i) {
    char node[24];
    std::snprintf(node, sizeof node, "j_menu_%02d", i);
    nodes_[i] = FindNode(this, node);
    // The bar loads its sheet here, so this has to come before SetTextImage, which does nothing
    // without a sheet.
    bars_[i].SetLayoutData(package, "SELECT", shape_.data_name);
    bars_[i].SetTextImage(i);
  }
}

// Sets the cursor without sound or clip changes, so it is meant for the time before Open, which
// hands the clips to the bars. An index out of range is ignored. MoveCursorTo is the counterpart
// for an open menu.
void CVsMenuChapterBase::SetCursor(int cursor) {
  if (cursor >= 0 && cursor < entries_) cursor_ = cursor;
}

bool CVsMenuChapterBase::Open() {
  for (int i = 0; i < entries_; ++i) {
    // Clip 1 is the bar under the cursor and clip 2 any other; each bar turns to its clip when its
    // own opening ends.
    bars_[i].SetChosenClip(i == cursor_ ? 1 : 2);
    bars_[i].Open();
  }
  return PlayOpenClip();
}

bool CVsMenuChapterBase::Close() {
  for (int i = 0; i < entries_; ++i) bars_[i].Close();
  return PlayCloseClip();
}

void CVsMenuChapterBase::MoveCursorTo(int cursor) {
  if (cursor == cursor_ || cursor < 0 || cursor >= entries_) return;
  bars_[cursor_].SetChosenClip(2);
  bars_[cursor_].PlayChosenClip();
  cursor_ = cursor;
  bars_[cursor_].SetChosenClip(1);
  bars_[cursor_].PlayChosenClip();
  PlaySeCursor(nullptr, 0);
}

// Reads input while the menu loops and has no answer yet. The answer becomes 0 for decide, 1 for
// cancel and 3 for the setup button; cursor_ then tells which entry was decided. A pointer hit
// comes before the buttons and ends the step, so one frame never acts on both.
void CVsMenuChapterBase::Step() {
  if (!InputOpen(shape_.tutorial_check) || answer_ != -1 || !IsInLoopClip()) return;
  const int moved = PointerHitMove(kVsPointerScreen, shape_.rects, entries_, nullptr);
  const int clicked = PointerHitClick(kVsPointerScreen, shape_.rects, entries_, nullptr);
  if (moved >= 0 || clicked >= 0) {
    // The move comes before the click, so when both arrive in one frame the answer goes with the
    // new cursor.
    if (moved >= 0) MoveCursorTo(moved);
    if (clicked >= 0) {
      answer_ = 0;
      PlaySeDecide(nullptr, 0);
    }
    return;
  }
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  if ((pressed & kDecide) != 0) {
    answer_ = 0;
    PlaySeDecide(nullptr, 0);
  } else if (shape_.cancel && (pressed & kCancel) != 0) {
    answer_ = 1;
    PlaySeCancel(nullptr, 0);
  } else if (shape_.cancel && (pressed & kSetupMenu) != 0) {
    answer_ = 3;
    PlaySeCursor(nullptr, 0);
  } else if ((repeat & shape_.previous) != 0) {
    // The cursor wraps at both ends: with three entries, previous from 0 goes to 2 and next from 2
    // goes to 0.
    MoveCursorTo(cursor_ == 0 ? entries_ - 1 : cursor_ - 1);
  } else if ((repeat & shape_.next) != 0) {
    MoveCursorTo(cursor_ == entries_ - 1 ? 0 : cursor_ + 1);
  }
}

void CVsMenuChapterBase::PostUpdate() {
  Step();
  CMenuBaseUi::PostUpdate();
  for (int i = 0; i < entries_; ++i) {
    bars_[i].Move();
    // Ties each bar to its node of the menu. This follows the base PostUpdate, and a bar whose
    // node has no matrix keeps its former place.
    if (const Matrix44* at = NodeMatrix(this, nodes_[i])) bars_[i].SetWorldMatrix(*at);
  }
}

// ------------------------------------------------------- character icon

void CVsMenuCharaIcon::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 9, kIconLoops, kIconFollowUps);
  chosen_clip_ = 0;
  player_mark_ = 0;
  player_node_ = -1;
  image_ = -1;
}

void CVsMenuCharaIcon::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 9, package, name, kIconLoops, kIconFollowUps);
  player_node_ = FindNode(this, "j_player");
  char sheet[48];
  // The layout ICON takes its images from the sheet ICON_DATA.
  std::snprintf(sheet, sizeof sheet, "%s_DATA", name);
  sheet_ = GetCatTexture(package, sheet, 0);
}

// While the player mark is on, divides each axis of the marker node by its length: a row of 0.5,
// 0, 0 becomes 1, 0, 0. Rotation and position remain as the clip set them. The clip's scale is
// thereby undone, so this has to run again each time the motion writes the node.
void CVsMenuCharaIcon::OnMotionUpdated(float) {
  if (player_mark_ == 0) return;
  ModelInstance* model = GetModel(0);
  const Matrix44* local = model != nullptr ? model->GetLocalMatrix(player_node_) : nullptr;
  if (local == nullptr) return;
  // The marker at full size, wherever the clip puts it.
  Matrix44 m = *local;
  static const Float4 kAxes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (int r = 0; r < 3; ++r) {
    const float length = RowLength(m.r[r]);
    // A row shrunk to almost nothing has no direction left to normalize and would divide by zero,
    // so the plain axis takes its place.
    if (length > 1e-6f) {
      m.r[r] = Float4{m.r[r].x / length, m.r[r].y / length, m.r[r].z / length, 0.0f};
    } else {
      m.r[r] = kAxes[r];
    }
  }
  model->SetLocalMatrix(player_node_, m);
}

void CVsMenuCharaIcon::PostUpdate() {
  if ((IsClipCurrent(0) || IsClipCurrent(1)) && IsAnimEnd()) PlayChosenClip();
  CMenuBaseUi::PostUpdate();
}

// An icon already in clips 0 to 5 goes straight to its chosen clip. Otherwise it opens with clip 1
// when the chosen clip is 3 and with clip 0 for the rest, and PostUpdate plays the chosen clip
// afterwards. SetChosenClip therefore comes first.
bool CVsMenuCharaIcon::Open() {
  if (AnyClipCurrent(*this, 0, 5)) return PlayChosenClip();
  return PlayAnim(0, chosen_clip_ == 3 ? 1 : 0, 1.0f, -1);
}

bool CVsMenuCharaIcon::Close() {
  // The decided clip 6 lies outside this range, so an icon that is playing it ignores Close.
  if (!AnyClipCurrent(*this, 0, 5)) return false;
  return PlayAnim(0, chosen_clip_ == 3 ? 8 : 7, 1.0f, -1);
}

void CVsMenuCharaIcon::SetIconImage(int i) {
  image_ = i;
  ShowImage(this, "QZX7_cha_icon", sheet_, i);
}

// ----------------------------------------------------------------- grid

void CVsMenuCharaSel::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 4, kGridLoops, kGridFollowUps);
  // icons_ and nodes_ are indexed by character id, while cursor_ counts cells. Any step from the
  // cursor to an icon has to pass through VsCellChara.
  for (int i = 0; i < kVsGridCells; ++i) {
    icons_[i].Init();
    nodes_[i] = -1;
  }
  answer_ = -1;
  cursor_ = 0;
  mode_ = 0;
  cells_ = kVsGridCells;
}

void CVsMenuCharaSel::Release() {
  CMenuBaseUi::Release();
  for (CVsMenuCharaIcon& icon : icons_) icon.Release();
}

void CVsMenuCharaSel::Update(float dt) {
  CMenuBaseUi::Update(dt);
  for (CVsMenuCharaIcon& icon : icons_) icon.Update(dt);
}

void CVsMenuCharaSel::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  // Draws from the last icon to the first, so icon 0 is drawn last.
  for (int i = kVsGridCells - 1; i >= 0; --i) icons_[i].Draw(view, projection);
}

void CVsMenuCharaSel::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 4, package, name, kGridLoops, kGridFollowUps);
  for (int id = 0; id < kVsGridCells; ++id) {
    char node[24];
    // Ids 0 to 9 use nodes j_n00 to j_n09, ids 10 to 17 use j_g00 to j_g07, and the monster uses
    // j_etc.
    if (id < 10) {
      std::snprintf(node, sizeof node, "j_n%02d", id);
    } else if (id < VsMonsterCharaId) {
      std::snprintf(node, sizeof node, "j_g%02d", id - 10);
    } else {
      std::snprintf(node, sizeof node, "j_etc");
    }
    nodes_[id] = FindNode(this, node);
    icons_[id].SetLayout(package, "ICON");
    icons_[id].SetIconImage(id);
  }
}

void CVsMenuCharaSel::OpenIcons() {
  const int chosen = VsCellChara(cursor_);
  for (int id = 0; id < kVsGridCells; ++id) {
    icons_[id].SetChosenClip(id == chosen ? 2 : 3);
    icons_[id].Open();
  }
}

// Opens the grid for choosing the player's character. The monster's cell drops out, leaving 18
// cells, and a cursor still on cell 18 from placing entries is pulled back to 17. The icons are
// set up even when the grid is already open and the method returns false.
bool CVsMenuCharaSel::Open() {
  mode_ = 0;
  cells_ = kVsGridCells - 1;
  if (cursor_ >= cells_) cursor_ = cells_ - 1;
  OpenIcons();
  if (AnyClipCurrent(*this, 0, 2)) return false;
  return PlayAnim(0, 0, 1.0f, -1);
}

// Opens the grid for placing an entry, with all 19 cells; Decide then writes the id to placeChara.
bool CVsMenuCharaSel::OpenForEntry() {
  mode_ = 1;
  cells_ = kVsGridCells;
  OpenIcons();
  if (AnyClipCurrent(*this, 0, 2)) return false;
  return PlayAnim(0, 1, 1.0f, -1);
}

// Plays the grid's closing clip alone. The icons keep their clips and go on following the grid's
// nodes through PlaceIcons.
bool CVsMenuCharaSel::Close() {
  if (!AnyClipCurrent(*this, 0, 2)) return false;
  return PlayAnim(0, 3, 1.0f, -1);
}

// Turns an id into its cell, so 9 gives cell 17. An unknown id leaves the cursor where it was. No
// clips change here, so call it before the grid opens.
void CVsMenuCharaSel::SetCursorToChara(int id) {
  for (int cell = 0; cell < kVsGridCells; ++cell) {
    if (kVsCellChara[cell] == id) {
      cursor_ = cell;
      return;
    }
  }
}

void CVsMenuCharaSel::MoveCursor(int cell) {
  // The limit is cells_ and not the full grid, which keeps the cursor off the monster while the
  // player's character is being chosen.
  if (cell == cursor_ || cell < 0 || cell >= cells_) return;
  CVsMenuCharaIcon& old_icon = icons_[VsCellChara(cursor_)];
  old_icon.SetChosenClip(3);
  old_icon.PlayChosenClip();
  cursor_ = cell;
  CVsMenuCharaIcon& new_icon = icons_[VsCellChara(cursor_)];
  new_icon.SetChosenClip(2);
  new_icon.PlayChosenClip();
  PlaySeCursor(nullptr, 0);
}

// Acts on the cell under the cursor and starts the icon's decided clip, but sets no answer; Step
// does that when the clip ends. In mode 1 the id goes to placeChara, and the monster is turned
// down with the error sound when no slot can take it. In mode 0 nothing is stored here.
void CVsMenuCharaSel::Decide() {
  const int id = VsCellChara(cursor_);
  if (id < 0) return;
  if (mode_ == 0) {
    PlaySeDecide(nullptr, 0);
    icons_[id].PlayDecidedClip();
    if (GetVsChoices().vsEntryMethod == 0) {
      StopVoice(0);
      // The bank must be selected before the sequence starts. Ids 0 to 9 speak from the adventure
      // bank and the others from the system bank; id 4, for example, starts sequence 43.
      SetVoiceBankIndex(FindSoundBank(id < 10 ? GetAdvVoiceBankName() : GetSystemVoiceBankName()));
      StartVoiceSequence(id + kKeyVoiceFirstSequence, true);
    }
    return;
  }
  if (id == VsMonsterCharaId && !HasMonsterPlace()) {
    PlaySeError(nullptr, 0);
    return;
  }
  PlaySeDecide(nullptr, 0);
  GetVsTournament().placeChara = id;
  icons_[id].PlayDecidedClip();
}

void CVsMenuCharaSel::Step() {
  if (IsAnyTutorialBusy() || answer_ != -1) return;
  const int cursor_id = VsCellChara(cursor_);
  // While the decided icon plays its clip, input is ignored, so the choice can't change or be made
  // twice. The end of the clip sets the answer to 0.
  if (cursor_id >= 0 && icons_[cursor_id].IsClipCurrent(kIconDecidedClip)) {
    if (icons_[cursor_id].IsAnimEnd()) answer_ = 0;
    return;
  }
  if (!IsClipCurrent(kGridLoopClip)) return;
  static const char* const kCells[kVsGridCells] = {
      "vs_cell_00", "vs_cell_01", "vs_cell_02", "vs_cell_03", "vs_cell_04", "vs_cell_05", "vs_cell_06",
      "vs_cell_07", "vs_cell_08", "vs_cell_09", "vs_cell_10", "vs_cell_11", "vs_cell_12", "vs_cell_13",
      "vs_cell_14", "vs_cell_15", "vs_cell_16", "vs_cell_17", "vs_cell_18"};
  const int moved = PointerHitMove(kVsPointerScreen, kCells, kVsGridCells, nullptr);
  const int clicked = PointerHitClick(kVsPointerScreen, kCells, kVsGridCells, nullptr);
  if (moved >= 0 || clicked >= 0) {
    // Area indices are cells, so they go to MoveCursor without conversion. The move runs first
    // because Decide looks at the cursor.
    if (moved >= 0 && (moved < kMonsterCell || mode_ == 1)) MoveCursor(moved);
    if (clicked >= 0) Decide();
    return;
  }
  const uint32_t pressed = GetMenuButtonsPressed();
  if ((pressed & kDecide) != 0) {
    Decide();
    return;
  }
  if ((pressed & kCancel) != 0) {
    answer_ = 1;
    PlaySeCancel(nullptr, 0);
    return;
  }
  if ((pressed & kSetupMenu) != 0) {
    answer_ = 3;
    PlaySeCursor(nullptr, 0);
    return;
  }
  const uint32_t repeat = GetMenuButtonsRepeat();
  const int n = cells_;
  int c = cursor_;
  // Vertical moves treat the grid as three rows, of which the last may be short. Up from column x
  // of the top row goes to the bottom row, or to the middle row if that place is missing.
  if ((repeat & kUp) != 0) {
    c -= kVsGridColumns;
    if (c < 0) c += 3 * kVsGridColumns;
    if (c >= n) c -= kVsGridColumns;
  } else if ((repeat & kDown) != 0) {
    c += kVsGridColumns;
    if (c >= n) c -= 3 * kVsGridColumns;
    // Going down from column x of the middle row to a missing place, the step back by three rows
    // gives x minus one row; adding a row lands on column x at the top.
    if (c < 0) c += kVsGridColumns;
  } else if ((repeat & kLeft) != 0) {
    const int row = c / kVsGridColumns;
    // Left from the first column wraps to the end of the same row, cut back to the last cell when
    // the row is short. Right from the last cell of a short row is cut back to that same cell, so
    // the cursor stays and MoveCursor makes no sound.
    c = c % kVsGridColumns == 0 ? row * kVsGridColumns + kVsGridColumns - 1 : c - 1;
    if (c >= n) c = n - 1;
  } else if ((repeat & kRight) != 0) {
    const int row = c / kVsGridColumns;
    c = c % kVsGridColumns == kVsGridColumns - 1 ? row * kVsGridColumns : c + 1;
    if (c >= n) c = n - 1;
  }
  MoveCursor(c);
}

// Puts each icon on its node's matrix. It runs after the base PostUpdate, and an icon whose node
// has no matrix keeps its former place.
void CVsMenuCharaSel::PlaceIcons() {
  ModelInstance* model = GetModel(0);
  for (int id = 0; id < kVsGridCells; ++id) {
    icons_[id].Move();
    const Matrix44* at = NodeMatrix(this, nodes_[id]);
    if (at == nullptr) continue;
    if (id == VsMonsterCharaId && mode_ == 0) {
      // The monster is no player character: its node shrinks to nothing and
      // takes the icon with it.
      Matrix44 zero{};
      // The position and its w of 1 are kept, so the matrix still marks a point while its axes are
      // zero.
      zero.r[3] = at->r[3];
      zero.r[3].w = 1.0f;
      // The model can't be null here, because NodeMatrix returns a matrix only when there is one.
      model->SetBoneMatrix(nodes_[id], zero);
      icons_[id].SetWorldMatrix(zero);
      continue;
    }
    icons_[id].SetWorldMatrix(*at);
  }
}

void CVsMenuCharaSel::PostUpdate() {
  Step();
  CMenuBaseUi::PostUpdate();
  PlaceIcons();
}

// ------------------------------------------------------------ versus card

void VsPortraitSheets::Bind(const CatAssetInfo* package) {
  portraits = GetCatTexture(package, "CHA_VS_ST", 0);
  names = GetCatTexture(package, "CHA_VS_NAME", 0);
}

void VsPortraitSheets::SetPortrait(CMenuBaseUi* widget, int side, int id) const {
  // A wrong side or a marker below 0 leaves the old picture standing. The side picks the material
  // and the id picks the image: side 1 is QZX7_cha_01.
  if ((side != 0 && side != 1) || !IsVsChara(id)) return;
  char material[32];
  std::snprintf(material, sizeof material, "QZX7_cha_%02d", side);
  ShowImage(widget, material, portraits, id);
}

void VsPortraitSheets::SetName(CMenuBaseUi* widget, int side, int id) const {
  if ((side != 0 && side != 1) || !IsVsChara(id)) return;
  char material[32];
  std::snprintf(material, sizeof material, "QZX7_cha_%02d_name", side);
  ShowImage(widget, material, names, id);
}

void CVsMenuVSStart::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 4, kCardVsLoops, kCardVsFollowUps);
  answer_ = -1;
}

void CVsMenuVSStart::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 4, package, name, kCardVsLoops, kCardVsFollowUps);
}

bool CVsMenuVSStart::Open() { return PlayOpenClip(); }

bool CVsMenuVSStart::Close() {
  if (!IsShown()) return false;
  return PlayAnim(0, 3, 1.0f, -1);
}

// A press during the loop fades the music, starts the jingle and plays clip 2, which leads into
// clip 3; the end of clip 3 gives the answer. Having left the loop, the widget can't take a second
// press.
void CVsMenuVSStart::PostUpdate() {
  if (answer_ == -1) {
    if (IsInLoopClip() && (GetMenuButtonsPressed() & kDecide) != 0) {
      StopCurrentBgm(kJingleFade);
      PlayBgmCue("055_jingle005_LvUp_new", nullptr, 0);
      PlayAnim(0, 2, 1.0f, -1);
    } else if (IsClipCurrent(3) && IsAnimEnd()) {
      answer_ = 0;
    }
  }
  CMenuBaseUi::PostUpdate();
}

void CVsMenuCharaVS::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 4, kCardVsLoops, kCardVsFollowUps);
  start_.Init();
  answer_ = -1;
  phase_ = 0;
}

void CVsMenuCharaVS::Release() {
  CMenuBaseUi::Release();
  start_.Release();
}

void CVsMenuCharaVS::Update(float dt) {
  CMenuBaseUi::Update(dt);
  start_.Update(dt);
}

void CVsMenuCharaVS::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  start_.Draw(view, projection);
}

void CVsMenuCharaVS::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 4, package, name, kCardVsLoops, kCardVsFollowUps);
  start_.SetLayout(package, "VS_START");
  sheets_.Bind(package);
}

// Greets the opponent with the player's voice, so vsPlayerChara and the round's opponentChara must
// be set before this call. The speaker is set first, then the line is played.
bool CVsMenuCharaVS::Open() {
  phase_ = 0;
  StopVoice(0);
  SelectSystemVoiceBank();
  const VsTournamentState& t = GetVsTournament();
  SetKeyVoiceChara(GetVsChoices().vsPlayerChara);
  PlayCharaKeyVoice(t.opponentChara);
  return PlayOpenClip();
}

bool CVsMenuCharaVS::Close() {
  if (!IsShown()) return false;
  return PlayAnim(0, 3, 1.0f, -1);
}

// Runs in three phases: wait for the card's loop and open the start prompt, wait for the prompt's
// answer and play clip 2, then wait for the end of clip 3, which follows it, and answer 0.
void CVsMenuCharaVS::PostUpdate() {
  if (answer_ == -1) {
    if (phase_ == 0) {
      if (IsInLoopClip()) {
        // The prompt's answer from an earlier match would still be 0 and would skip the wait, so
        // it is cleared before the prompt opens.
        start_.ResetAnswer();
        start_.Open();
        phase_ = 1;
      }
    } else if (phase_ == 1) {
      if (start_.GetAnswer() == 0) {
        PlayAnim(0, 2, 1.0f, -1);
        phase_ = 2;
      }
    } else if (IsClipCurrent(3) && IsAnimEnd()) {
      answer_ = 0;
    }
  }
  CMenuBaseUi::PostUpdate();
  start_.Move();
}

// -------------------------------------------------------------- talk box

void CVsMenuVSTalk::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 3, kThreeLoops, kThreeFollowUps);
  answer_ = -1;
  phase_ = 0;
}

void CVsMenuVSTalk::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
}

bool CVsMenuVSTalk::Open() { return PlayOpenClip(); }
bool CVsMenuVSTalk::Close() { return PlayCloseClip(); }

// Phase 0 is the talk before a match. Sequences 0 to 3 serve ordinary opponents, and 4 and 5 the
// monster.
void CVsMenuVSTalk::StartMatchTalk(bool monster) {
  answer_ = -1;
  phase_ = 0;
  Open();
  StopVoice(0);
  SelectSystemVoiceBank();
  StartVoiceSequence(monster ? RandomBelow(2) + 4 : RandomBelow(4), false);
}

// Phase 1 is the talk after the tournament. It picks one of sequences 33 to 35 when something new
// was unlocked and one of 36 to 38 otherwise.
void CVsMenuVSTalk::StartChampionTalk(bool new_unlocks) {
  answer_ = -1;
  phase_ = 1;
  Open();
  StopVoice(0);
  SelectSystemVoiceBank();
  StartVoiceSequence(RandomBelow(3) + (new_unlocks ? 33 : 36), false);
}

// The talk ends when its voice ends or a press cuts it off, and in phase 0 that is the answer. In
// phase 1 it starts the reward notice and the save first, and phase 2 holds the answer back until
// both are idle; presses aren't read there.
void CVsMenuVSTalk::PostUpdate() {
  if (IsInLoopClip() && answer_ == -1) {
    if (phase_ == 0 || phase_ == 1) {
      bool done = !IsVoiceSequencePlaying();
      if ((GetMenuButtonsPressed() & kDecide) != 0) {
        StopVoice(0);
        PlaySeDecide(nullptr, 0);
        done = true;
      }
      if (done && phase_ == 0) {
        answer_ = 0;
      } else if (done) {
        GetRewardNotice()->ClearRequestState();
        GetSysSaveRequest()->StartIfChanged();
        phase_ = 2;
      }
    } else if (GetRewardNotice()->IsIdle() && GetSysSaveRequest()->IsIdle()) {
      answer_ = 0;
    }
  }
  CMenuBaseUi::PostUpdate();
}

// ---------------------------------------------------------------- result

void CVsMenuResult::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 7, kResultLoops, kResultFollowUps);
  answer_ = -1;
  winner_side_ = 0;
  timer_ = 0.0f;
}

void CVsMenuResult::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 7, package, name, kResultLoops, kResultFollowUps);
  sheets_.Bind(package);
}

namespace {

// Counts the opening clip and both branches with their loops, but not the closing clips 3 and 6,
// so Close can't restart itself.
bool ResultShown(const CMenuBaseUi& w) {
  return w.IsClipCurrent(0) || w.IsClipCurrent(1) || w.IsClipCurrent(4) || w.IsClipCurrent(2) ||
         w.IsClipCurrent(5);
}

}  // namespace

bool CVsMenuResult::Open() {
  if (ResultShown(*this)) return false;
  return PlayAnim(0, 0, 1.0f, -1);
}

bool CVsMenuResult::Close() {
  if (!ResultShown(*this)) return false;
  // Picks the closing clip by the same side that chose the branch, so winner_side_ must not change
  // between the end of clip 0 and Close.
  return PlayAnim(0, winner_side_ != 0 ? 6 : 3, 1.0f, -1);
}

// When clip 0 ends, branches by the winner's side and starts the countdown; the jingle plays only
// if the player has not lost. The winner's side and playerLost must be set by then.
void CVsMenuResult::PostUpdate() {
  if (answer_ == -1) {
    if (IsClipCurrent(0) && IsAnimEnd()) {
      if (GetVsTournament().playerLost == 0) PlayBgmCue("057_jingle099", nullptr, 0);
      PlayAnim(0, winner_side_ != 0 ? 4 : 1, 1.0f, -1);
      // The countdown is in frames at the target rate: 8 seconds at 60 frames make 480, and each
      // update takes off the frame factor.
      timer_ = static_cast<float>(kResultSeconds * GetTargetFrameRate());
    } else if (IsClipCurrent(2) || IsClipCurrent(5)) {
      timer_ -= GetFrameFactor();
      if (timer_ <= 0.0f) {
        answer_ = 0;
      } else if ((GetMenuButtonsPressed() & kDecide) != 0) {
        answer_ = 0;
        PlaySeDecide(nullptr, 0);
      }
    }
  }
  CMenuBaseUi::PostUpdate();
}

// -------------------------------------------------------------- champion

void CVsMenuChamp::Reset() {
  CMenuBaseUi::Reset();
  ShapeClips(clips_, 3, kThreeLoops, kThreeFollowUps);
  answer_ = -1;
  timer_ = 0.0f;
}

void CVsMenuChamp::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 3, package, name, kThreeLoops, kThreeFollowUps);
  portraits_ = GetCatTexture(package, "CHA_VS_ST", 0);
}

void CVsMenuChamp::SetPortrait(int id) {
  if (IsVsChara(id)) ShowImage(this, "QZX7_st_cha", portraits_, id);
}

// Selects the voice bank and the speaker before the line is played, and sets 10 seconds on the
// timer, 600 frames at a rate of 60. The time starts to run in the loop clip, so the opening clip
// takes nothing from it.
bool CVsMenuChamp::Open() {
  StopVoice(0);
  SelectSystemVoiceBank();
  SetKeyVoiceChara(GetVsChoices().vsPlayerChara);
  PlayKeyCharaLine28();
  PlayBgmCue("056_jingle098", nullptr, 0);
  timer_ = static_cast<float>(kChampSeconds * GetTargetFrameRate());
  return PlayOpenClip();
}

bool CVsMenuChamp::Close() { return PlayCloseClip(); }

void CVsMenuChamp::PostUpdate() {
  if (IsInLoopClip() && answer_ == -1) {
    timer_ -= GetFrameFactor();
    // Running out of time gives the same answer as a press, but without the decide sound.
    if (timer_ <= 0.0f) {
      answer_ = 0;
    } else if ((GetMenuButtonsPressed() & kDecide) != 0) {
      answer_ = 0;
      PlaySeDecide(nullptr, 0);
    }
  }
  CMenuBaseUi::PostUpdate();
}
