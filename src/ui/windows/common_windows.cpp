/*
 * Runs three kinds of shared window: a save/load list, a text frame whose height can shift, and a
 * question frame with two buttons. The question is driven by clips: Open starts the first clip,
 * input is read only while the looping clip runs, the end of a button's pressed clip calls Close,
 * and open_ drops when the closing clip has ended. The buttons are widgets of their own, placed on
 * bones of the frame each time it has been stepped. answer_ is 1 for the first button and 0 for
 * the second or for cancel.
 */
#include "ui/windows/common_windows.h"

#include <cmath>
#include <cstdio>

#include "cast/model_instance.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "input/input_pad.h"
#include "sound/sound_front.h"
#include "system/frame_time.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"

namespace {

// Entry i shares its index with rest_heights_ and kFrameRaise, but its node sits at nodes_[i + 1],
// because nodes_[0] is the text node.
constexpr const char* kFrameNodeNames[CCommonWinTypeB::kFrameNodes] = {"root", "j_up", "j_down", "j_main"};
// Names made from numbers are formatted into this many bytes.
constexpr size_t kRowNameBytes = 16;
// Where the buttons stand: nodes of the frame.
constexpr const char* kButtonNodes[CCommonWinTypeC::kButtons] = {"j_cur_00", "j_cur_02"};
// Same order as buttons_: a pointer hit of 0 is the first button and 1 the second.
constexpr const char* kAnswerRects[CCommonWinTypeC::kButtons] = {"sel2_yes", "sel2_no"};

// Clips of the buttons.
constexpr int kButtonSelected = 1, kButtonOther = 2, kButtonPressed = 3, kButtonOut = 4, kButtonGone = 5;

const CatAssetInfo* CommonPackage() { return FindCommonUiAsset(GetCommonUi()); }

// The length of a matrix row is the scale along that axis, whatever the rotation: (0, 2, 0) gives
// 2.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

CSaveLoad g_save_load;
CCommonWinTypeC g_yes_no;

}  // namespace

// ------------------------------------------------------------ save/load list

CSaveLoad* GetSaveLoadWidget() { return &g_save_load; }

void CSaveLoad::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
}

void CSaveLoad::SetCommonLayout() { SetLayout(CommonPackage(), "SAVELOAD"); }

Float4 CSaveLoad::GetScrollPosition() const {
  Float4 at{0.0f, 0.0f, 0.0f, 1.0f};
  if (!PartHasModel(0)) return at;
  const ModelInstance* model = GetModel(0);
  model->GetBonePosition(model->FindBone("j_scroll"), &at);
  return at;
}

void CSaveLoad::SetRowHighlight(int row, bool on) {
  if (row < 0 || row >= kRows) row = 0;
  if (!PartHasModel(0)) return;
  char name[kRowNameBytes];
  std::snprintf(name, sizeof name, "j_select_%02d", row);
  ModelInstance* model = GetModel(0);
  const int node = model->FindBone(name);
  if (node < 0) return;
  Matrix44 m;
  model->CopyBoneMatrix(node, &m);
  const float d = on ? 1.0f : 0.0f;
  // The bone's matrix does the switching: a diagonal of 1 keeps the highlight at its size, a
  // diagonal of 0 collapses it. Other rows are not touched, so the caller turns the old one off.
  for (int i = 0; i < 4; ++i) m.At(i, i) = d;
  model->SetSkinMatrix(node, m);
}

// ------------------------------------------------------------ frame B

void CCommonWinTypeB::Reset() {
  CMenuBaseUi::Reset();
  height_offset_ = 0.0f;
  for (float& h : rest_heights_) h = 0.0f;
  for (int32_t& n : nodes_) n = -1;
  text_ = "none";
}

void CCommonWinTypeB::FindNodes(const char* font_node) {
  nodes_[0] = FindBone(0, font_node);
  for (int i = 0; i < kFrameNodes; ++i) {
    nodes_[i + 1] = FindBone(0, kFrameNodeNames[i]);
    Float4 rest{};
    ModelInstance* model = GetModel(0);
    // Remembered before PlaceFrameNodes changes the joints, because every later placement starts
    // from these heights.
    if (model != nullptr && model->GetJointRest(&rest, nodes_[i + 1], nullptr)) rest_heights_[i] = rest.y;
  }
}

void CCommonWinTypeB::PlaceFrameNodes(float offset) {
  ModelInstance* model = GetModel(0);
  if (model == nullptr) return;
  for (int i = 0; i < kFrameNodes; ++i) {
    Float4 rest{};
    if (!model->GetJointRest(&rest, nodes_[i + 1], nullptr)) continue;
    // Built from the stored height, not the current one, so repeated calls do not add up. With a
    // rest of 10 and a raise of 2, offset 5 gives 17 and a later offset 0 gives 12.
    rest.y = rest_heights_[i] + kFrameRaise[i] + offset;
    model->SetJointRest(&rest, nodes_[i + 1], false);
  }
}

void CCommonWinTypeB::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
  FindNodes("font_00");
  PlaceFrameNodes(0.0f);
}

void CCommonWinTypeB::SetHeightOffset(float offset) {
  // Kept as well as applied, since both Draw methods add it to the text's height.
  height_offset_ = offset;
  PlaceFrameNodes(offset);
}

void CCommonWinTypeB::DrawText(const Matrix44& view, const Matrix44& projection, float raise,
                               uint32_t flags) {
  if (!IsInLoopClip() || text_ == nullptr || nodes_[0] == -1 || !PartHasModel(0)) return;
  const Matrix44* m = GetModel(0)->GetBoneMatrix(nodes_[0]);
  if (m == nullptr) return;
  // Row 3 holds the bone's position. The raise is added before projection, so it is in scene
  // units, not pixels.
  Float4 at = m->r[3];
  at.y += raise;
  const float sx = RowLength(m->r[0]), sy = RowLength(m->r[1]);
  SelectFont(0);
  ProjectToUiScreen(&at, at, view, projection);
  DrawTextAt(text_, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, sx, sy, flags, 0.0f, kKeepSpacing, kKeepSpacing);
}

void CCommonWinTypeB::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  DrawText(view, projection, kTextRaise + height_offset_, kTextFlags);
}

// ------------------------------------------------------------ buttons

void CCmnWinBtn::Reset() {
  CMenuBaseUi::Reset();
  active_ = 0;
}

void CCmnWinBtn::Release() {
  CMenuBaseUi::Release();
  active_ = 0;
}

void CCmnWinBtn::SetCommonLayout(int n) {
  SetMemArea(0);
  SetLayoutButton(CommonPackage(), "COMMON_WIN_C", n);
}

void CCmnWinBtn::SetLayoutButton(const CatAssetInfo* package, const char* name, int n) {
  if (package == nullptr || name == nullptr) return;
  SetLayoutPart(package, name, n + 1);
  if (PartHasModel(0)) {
    GetModel(0)->SetMaterialTexture(kLabelMaterial, 0, GetCatTexture(package, name, n + 1), n == 0 ? 2 : 3);
  }
  // Indexed by clip number: the selected and unselected clips loop, and clip 0 plays once and goes
  // on to the unselected one.
  static constexpr uint8_t kLoops[6] = {0, 1, 1, 0, 0, 0};
  static constexpr int32_t kFollowUps[6] = {2, -1, -1, -1, -1, -1};
  for (int i = 0; i < 6; ++i) {
    ClipTableEntry& clip = clips_[i];
    clip.start_frame = 0.0f;
    clip.end_frame = -1.0f;
    clip.loop = kLoops[i];
    clip.follow_up = kFollowUps[i];
    // The package clips start at 3, so clip 3, the pressed one, is looked up at index 6.
    FindClipByIndex(&clip, package, name, 3 + i);
  }
  selected_ = 0;
}

void CCmnWinBtn::Show() {
  if (active_ != 0) return;
  active_ = 1;
  SetModelVisible(0, true);
  PlayAnim(0, kButtonSelected, 1.0f, -1);
}

void CCmnWinBtn::Hide() { SetModelVisible(0, false); }

void CCmnWinBtn::Select(bool selected) {
  if (active_ == 0) return;
  selected_ = selected ? 1 : 0;
  PlayAnim(0, selected ? kButtonSelected : kButtonOther, 1.0f, -1);
}

void CCmnWinBtn::Press() {
  // Only the selected button reacts, so callers may press all of them.
  if (active_ != 0 && selected_ != 0) PlayAnim(0, kButtonPressed, 1.0f, -1);
}

void CCmnWinBtn::Step() {
  if (active_ == 0) return;
  const float dt = GetScaledFrameTime();
  if ((IsAnimEnd() && IsClipCurrent(kButtonOut)) || IsClipCurrent(kButtonGone)) active_ = 0;
  CMenuBaseUi::PostUpdate();
  CMenuBaseUi::Update(dt);
}

// ------------------------------------------------------------ frame C

CCommonWinTypeC* GetYesNoFrame() { return &g_yes_no; }

void CCommonWinTypeC::Reset() {
  CCommonWinTypeB::Reset();
  answer_ = 0;
  for (CCmnWinBtn& b : buttons_) b.Init();
  open_ = 0;
  draw_delay_ = 0;
  bound_ = 0;
}

void CCommonWinTypeC::Release() {
  for (CCmnWinBtn& b : buttons_) b.Release();
  CMenuBaseUi::Release();
  open_ = 0;
  draw_delay_ = 0;
  bound_ = 0;
}

void CCommonWinTypeC::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  // Calls the base layout, not frame B's: the text node is font_01 here, and the frame nodes stay
  // at rest until SetHeightOffset moves them.
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
  FindNodes("font_01");
  buttons_[0].SetCommonLayout(0);
  buttons_[1].SetCommonLayout(1);
  // A frame without a model could never close once opened: it stays
  // unbound, so the close question takes the system box instead.
  bound_ = PartHasModel(0) ? 1 : 0;
}

void CCommonWinTypeC::PlaceButtons() {
  if (!PartHasModel(0)) return;
  const ModelInstance* model = GetModel(0);
  for (int i = 0; i < kButtons; ++i) {
    Float4 at{};
    if (model->GetBonePosition(model->FindBone(kButtonNodes[i]), &at)) buttons_[i].SetPosition(at);
  }
}

bool CCommonWinTypeC::Open() {
  if (IsShown()) return false;
  for (CCmnWinBtn& b : buttons_) b.Show();
  // The question opens on the second button, so deciding at once answers 0.
  buttons_[0].Select(false);
  buttons_[1].Select(true);
  PlaceButtons();
  for (CCmnWinBtn& b : buttons_) b.Step();
  for (CCmnWinBtn& b : buttons_) b.Move();
  open_ = 1;
  draw_delay_ = kDrawDelay;
  return PlayAnim(0, 0, 1.0f, -1);
}

bool CCommonWinTypeC::Close() {
  if (!IsShown()) return false;
  for (CCmnWinBtn& b : buttons_) b.Hide();
  // open_ stays 1 here so that the closing clip is still updated and drawn; PostUpdate clears it
  // at the end.
  return PlayAnim(0, 2, 1.0f, -1);
}

void CCommonWinTypeC::Update(float dt) {
  if (open_ == 0) return;
  CMenuBaseUi::Update(dt);
  for (CCmnWinBtn& b : buttons_) b.Update(dt);
}

void CCommonWinTypeC::PostUpdate() {
  if (open_ == 0) return;
  if (IsInLoopClip()) HandleInput();
  CMenuBaseUi::PostUpdate();
  if (!PartHasModel(0)) return;
  bool done = false;
  for (CCmnWinBtn& b : buttons_) {
    // Only the selected button plays this clip, so at most one of them can set done.
    if (b.IsClipCurrent(kButtonPressed)) done = b.IsAnimEnd();
  }
  if (done) Close();
  if ((IsAnimEnd() && IsClipCurrent(2)) || IsClipCurrent(-1)) open_ = 0;
  PlaceButtons();
  for (CCmnWinBtn& b : buttons_) b.Step();
  for (CCmnWinBtn& b : buttons_) b.Move();
}

void CCommonWinTypeC::SetCursor(bool second) {
  // Keeps exactly one button selected, which Press and the toggle in HandleInput rely on.
  buttons_[0].Select(!second);
  buttons_[1].Select(second);
}

void CCommonWinTypeC::Decide() {
  for (CCmnWinBtn& b : buttons_) b.Press();
  if (buttons_[0].IsSelected()) {
    PlaySysScreenChange();
    answer_ = 1;
  } else {
    PlaySeCancel(nullptr, 0);
    answer_ = 0;
  }
}

void CCommonWinTypeC::HandleInput() {
  for (const CCmnWinBtn& b : buttons_) {
    // A button already playing its pressed clip ends input here, so one question takes one
    // decision.
    if (!b.IsClipCurrent(kButtonSelected) && !b.IsClipCurrent(kButtonOther)) return;
  }
  const uint32_t pressed = GetMenuButtonsPressed();
  const int32_t over = PointerHitMove(kPointerScreen, kAnswerRects, kButtons, nullptr);
  const int32_t click = PointerHitClick(kPointerScreen, kAnswerRects, kButtons, nullptr);
  // The pointer wins over the pad: while it is on an answer, the method returns before the pad
  // buttons are looked at. The IsSelected tests keep a resting pointer from repeating the cursor
  // sound.
  if (over >= 0 || click >= 0) {
    // Pointing selects first; a click then decides for what is selected.
    if (over == 0 && !buttons_[0].IsSelected()) {
      SetCursor(false);
      PlaySeCursor(nullptr, 0);
    }
    if (over == 1 && !buttons_[1].IsSelected()) {
      SetCursor(true);
      PlaySeCursor(nullptr, 0);
    }
    if (click == 0 || click == 1) {
      for (CCmnWinBtn& b : buttons_) b.Press();
      if (buttons_[0].IsSelected()) {
        PlaySysScreenChange();
        answer_ = 1;
      } else if (buttons_[1].IsSelected()) {
        PlaySeCancel(nullptr, 0);
        answer_ = 0;
      }
    }
    return;
  }
  if ((pressed & (kButtonLeft | kButtonRight)) != 0) {
    // With two buttons, left and right both mean the other one: if the first is selected, true
    // selects the second.
    SetCursor(buttons_[0].IsSelected());
    PlaySeCursor(nullptr, 0);
  } else if ((pressed & kButtonDecide) != 0) {
    Decide();
  } else if ((pressed & kButtonCancel) != 0) {
    // Selects the second button first, so that Press acts on it and the window closes by the usual
    // path.
    SetCursor(true);
    for (CCmnWinBtn& b : buttons_) b.Press();
    PlaySeCancel(nullptr, 0);
    answer_ = 0;
  }
}

void CCommonWinTypeC::Draw(const Matrix44& view, const Matrix44& projection) {
  if (open_ == 0) return;
  // Counts Draw calls, not time: a delay of 2 skips two calls and the third draws.
  if (draw_delay_ > 0) {
    --draw_delay_;
    return;
  }
  CMenuBaseUi::Draw(view, projection);
  DrawText(view, projection, height_offset_, kTextFlags);
  for (CCmnWinBtn& b : buttons_) b.Draw(view, projection);
}

void CCommonWinTypeC::DrawCommon() {
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  Draw(view, projection);
}
