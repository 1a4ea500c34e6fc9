/*
 * Binds named layouts of a UI package to small shared widgets and adds what they need beyond the
 * base: clip tables, bone posing, text and mesh selection. SetLayout comes first, since it finds
 * the models, bones and clips the other calls work on. After that, OnMotionUpdated changes local
 * bone matrices, the help window's PostUpdate copies where its texts belong, and its Draw reads
 * only those copies.
 */
#include "ui/widgets/common_widgets.h"

#include <cmath>
#include <cstdio>

#include "assets/cat_asset.h"
#include "cast/model_instance.h"
#include "graphics/cat_objects.h"
#include "graphics/model/rmd.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "ui/common_ui.h"

namespace {

// The resident widgets take their work memory from this pool.
constexpr int kResidentPool = 0;
// Names made from a layout name are formatted into this many bytes.
constexpr size_t kNameBytes = 32;

const CatAssetInfo* CommonPackage() { return FindCommonUiAsset(GetCommonUi()); }

float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

// Table slot n takes package entry first_index + n, while loops and follow_ups are read at n
// itself. The motions_only clearing must follow the lookup, or material data stored by it would
// stay.
void FillClips(ClipTableEntry* table, int count, const CatAssetInfo* package, const char* name,
               const uint8_t* loops, const int32_t* follow_ups, int first_index, bool motions_only) {
  for (int n = 0; n < count; ++n) {
    ClipTableEntry& clip = table[n];
    clip.start_frame = 0.0f;
    clip.end_frame = -1.0f;
    clip.loop = loops[n];
    clip.follow_up = follow_ups[n];
    FindClipByIndex(&clip, package, name, first_index + n);
    if (motions_only) {
      clip.material_animation = nullptr;
      clip.material_animation_size = 0;
    }
  }
}

void CommonCamera(Matrix44* view, Matrix44* projection) {
  GetUiViewMatrix(view);
  GetUiProjectionMatrix(projection);
}

CMenuTitleUi g_menu_title;
CHelpWinUi g_help_win;

}  // namespace

void DrawWithCommonCamera(CMenuBaseUi* widget) {
  if (widget == nullptr) return;
  Matrix44 view, projection;
  CommonCamera(&view, &projection);
  // The qualified call skips virtual dispatch: a help window passed here draws its parts but not
  // its two lines of text, while DrawCommon draws both.
  widget->CMenuBaseUi::Draw(view, projection);
}

// ------------------------------------------------------------ menu title

CMenuTitleUi* GetMenuTitleUi() { return &g_menu_title; }

void CMenuTitleUi::Reset() {
  CMenuBaseUi::Reset();
  swap_textures_ = nullptr;
}

void CMenuTitleUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  BindLayoutFrom(package, name, CountSlotModels(package, name), 0, kResidentPool, kBoneWorkBytes);
  SetDefaultClips(clips_, package, name);
  char swap[kNameBytes];
  // snprintf returns the length the full name needs, so 32 or more means it was cut. "TITLE" makes
  // 10 characters and fits; a name over 26 characters gets null, not the set of a shortened name.
  const int length = std::snprintf(swap, sizeof swap, "%s_SWAP", name);
  swap_textures_ =
      length > 0 && static_cast<size_t>(length) < sizeof swap ? GetCatTexture(package, swap, 0) : nullptr;
}

void CMenuTitleUi::SetCommonLayout() { SetLayout(CommonPackage(), "TITLE"); }

bool CMenuTitleUi::OpenTitle(int n) {
  SetTitleFrame(n);
  return Open();
}

void CMenuTitleUi::SetTitleFrame(int n) {
  if (!PartHasModel(0)) return;
  GetModel(0)->SetMaterialTexture(kTitleMaterial, 0, swap_textures_, n);
}

// ------------------------------------------------------------ help window

CHelpWinUi* GetHelpWin() { return &g_help_win; }

void CHelpWinUi::Reset() {
  CMenuBaseUi::Reset();
  for (int line = 0; line < kLines; ++line) {
    window_nodes_[line] = -1;
    window_scales_[line] = 1.0f;
    font_nodes_[line] = -1;
    texts_[line] = nullptr;
    max_widths_[line] = kDefaultMaxWidth;
    text_placed_[line] = false;
  }
}

// Unlike Reset, this keeps the bone indices and maximum widths of the bound layout. The texts are
// dropped, so callers must set them again afterwards.
void CHelpWinUi::ResetAnim() {
  CMenuBaseUi::ResetAnim();
  for (int line = 0; line < kLines; ++line) {
    window_scales_[line] = 1.0f;
    texts_[line] = nullptr;
  }
}

void CHelpWinUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  BindLayoutFrom(package, name, CountSlotModels(package, name), 0, kResidentPool, kBoneWorkBytes);
  SetDefaultClips(clips_, package, name);
  window_nodes_[0] = FindBone(0, "j_help_win_up");
  window_nodes_[1] = FindBone(0, "j_help_win_down");
  font_nodes_[0] = FindBone(0, "font_00");
  font_nodes_[1] = FindBone(0, "font_01");
}

void CHelpWinUi::SetCommonLayout() { SetLayout(CommonPackage(), "HELP_WIN"); }

void CHelpWinUi::SetText1(const char* text, float max_width) {
  texts_[0] = text;
  max_widths_[0] = max_width;
}

void CHelpWinUi::SetText2(const char* text, float max_width) {
  texts_[1] = text;
  max_widths_[1] = max_width;
}

bool CHelpWinUi::SetTextAndOpen(const char* text0, const char* text1, float max_width0, float max_width1) {
  SetText1(text0, max_width0);
  SetText2(text1, max_width1);
  return Open();
}

void CHelpWinUi::OnMotionUpdated(float dt) {
  CMenuBaseUi::OnMotionUpdated(dt);
  if (!PartHasModel(0)) return;
  ModelInstance* model = GetModel(0);
  for (int line = 0; line < kLines; ++line) {
    // Scales of 1 and above, and NaN, leave the pose alone. A hidden line has scale 0, which
    // shrinks its window node to nothing without closing the widget.
    if (!(window_scales_[line] < 1.0f)) continue;
    const Matrix44* local = model->GetLocalMatrix(window_nodes_[line]);
    if (local == nullptr) continue;
    Matrix44 scaled;
    ScaleMatrixUniform(&scaled, local, window_scales_[line]);
    model->SetLocalMatrix(window_nodes_[line], scaled);
  }
}

void CHelpWinUi::PostUpdate() {
  CMenuBaseUi::PostUpdate();
  const ModelInstance* model = PartHasModel(0) ? GetModel(0) : nullptr;
  for (int line = 0; line < kLines; ++line) {
    const Matrix44* m = model != nullptr ? model->GetBoneMatrix(font_nodes_[line]) : nullptr;
    // Written on both outcomes, so a line whose bone matrix is gone is skipped by Draw instead of
    // being drawn at an old position.
    text_placed_[line] = m != nullptr;
    if (m == nullptr) continue;
    // Row 3 is the translation. The lengths of rows 0 to 2 give the scale without the rotation: a
    // row of (0, 2, 0) gives 2.
    text_positions_[line] = m->r[3];
    text_scales_[line] = Float4{RowLength(m->r[0]), RowLength(m->r[1]), RowLength(m->r[2]), 0.0f};
  }
}

void CHelpWinUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  if (!PartHasModel(0)) return;
  // Texts show only while the window holds still: not in its in and out
  // clips.
  if (!IsInLoopClip()) return;
  SelectFont(0);
  for (int line = 0; line < kLines; ++line) {
    if (!text_placed_[line]) continue;
    Float4 at = text_positions_[line];
    ProjectToUiScreen(&at, at, view, projection);
    const char* text = texts_[line];
    if (text == nullptr) continue;
    const float sx = text_scales_[line].x, sy = text_scales_[line].y;
    const float width = MeasureTextWidth(text, sx);
    // Only the horizontal scale shrinks: a text 1200 wide with a maximum of 960 is drawn at 0.8 of
    // sx and full sy. Narrower texts are not stretched.
    const float squeeze = width > max_widths_[line] ? max_widths_[line] / width : 1.0f;
    DrawTextAt(text, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, sx * squeeze, sy, kLineFlags[line], 0.0f,
               kKeepSpacing, kKeepSpacing);
  }
}

void CHelpWinUi::DrawCommon() {
  Matrix44 view, projection;
  CommonCamera(&view, &projection);
  Draw(view, projection);
}

// ------------------------------------------------------------ cursors

void CCursorUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  static constexpr uint8_t kLoops[10] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0};
  static constexpr int32_t kFollowUps[10] = {1, -1, -1, -1, 1, 6, -1, -1, -1, 6};
  FillClips(clips_, 10, package, name, kLoops, kFollowUps, 0, false);
}

void CCursorLRUi::SetCommonLayout() { SetLayout(CommonPackage(), "CUR_WIDTH"); }

// ------------------------------------------------------------ finger

void CYubiIconUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  static constexpr uint8_t kLoops[6] = {0, 0, 1, 1, 0, 0};
  static constexpr int32_t kFollowUps[6] = {2, 3, -1, -1, -1, -1};
  FillClips(clips_, 6, package, name, kLoops, kFollowUps, 0, true);
}

bool CYubiIconUi::CloseAlt() {
  // Clip 1 leads into clip 3, so testing both lets the set close before its opening has finished.
  // Otherwise the running clip is left alone.
  if (current_clip_ != 1 && current_clip_ != 3) return false;
  return PlayAnim(0, 5, 1.0f, -1);
}

// ------------------------------------------------------------ new mark

void CNewIconUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
}

void CNewIconUi::SetCommonLayout() { SetLayout(CommonPackage(), "NEW"); }

// ------------------------------------------------------------ scroll bar

void CSlideBUi::Reset() {
  CMenuBaseUi::Reset();
  thumb_size_ = 1.0f;
  step_ = 0.0f;
  first_row_ = 0;
  length_ = kDefaultLength;
}

void CSlideBUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
}

void CSlideBUi::SetScrollLayout(const CatAssetInfo* package) { SetLayout(package, "SCROLL"); }

// Goes through the virtual SetScrollLayout, so a subclass that picks another layout name is
// honoured here too.
void CSlideBUi::SetCommonLayout() { SetScrollLayout(CommonPackage()); }

void CSlideBUi::SetRange(int total, int visible) {
  float thumb = static_cast<float>(visible) / static_cast<float>(total);
  // 0 / 0 gives NaN, which fails the comparison, hence the negated test. A total of 0 with visible
  // rows gives infinity, which passes here and is cut to 1 below.
  if (!(thumb >= kMinThumb)) thumb = kMinThumb;  // also when total is 0
  const int hidden = total - visible;
  // Uses the raised thumb, so a long list still ends at the bar's end: 10 of 1000 rows gives a
  // thumb of 0.06 and a step of 0.94 / 990.
  step_ = hidden > 0 ? (1.0f - thumb) / static_cast<float>(hidden) : 0.0f;
  thumb_size_ = thumb > 1.0f ? 1.0f : thumb;
}

void CSlideBUi::OnMotionUpdated(float dt) {
  CMenuBaseUi::OnMotionUpdated(dt);
  if (!PartHasModel(0)) return;
  ModelInstance* model = GetModel(0);
  // The first row is used unclamped, so SetPos must stay between 0 and the hidden row count or the
  // thumb leaves the bar.
  const float l = length_, s = thumb_size_, t = step_, p = static_cast<float>(first_row_);
  // For the default length 294, a and b are both 2. With a thumb of 0.25, rest is 110.25, half the
  // length left free, so j_bar_up sits at -108.25 and j_bar_down at 112.25. With step 0.05, j_bar
  // runs from 110.25 at row 0 to -110.25 at row 15.
  const float a = l * 0.5f - 145.0f;
  const float b = -l * 0.5f + 149.0f;
  const float rest = l * 0.5f - l * s * 0.5f;
  const struct {
    const char* node;
    float y;
  } poses[] = {
      {"j_main_up", a},
      {"j_main_down", b},
      {"j_bar_up", a - rest},
      {"j_bar_down", b + rest},
      {"j_bar", (145.0f + a) - l * s * 0.5f - l * t * p},
  };
  for (const auto& pose : poses) {
    const int node = model->FindBone(pose.node);
    const Matrix44* local = model->GetLocalMatrix(node);
    if (local == nullptr) continue;
    Matrix44 m = *local;
    m.r[3].y = pose.y;
    model->SetLocalMatrix(node, m);
  }
}

// ------------------------------------------------------------ speaker

void CSoundIconUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
}

void CSoundIconUi::DrawIcon(const Matrix44& view, const Matrix44& projection) {
  // Meshes 0 to 4 are groups 0 to 4; any further mesh names no group and
  // stays hidden.
  static const struct MeshMap {
    int8_t groups[kMappedMeshes];
    MeshMap() {
      for (int i = 0; i < kMappedMeshes; ++i) groups[i] = static_cast<int8_t>(i < 5 ? i : -1);
    }
  } kMap;
  static constexpr uint8_t kVisible[5] = {1, 1, 1, 1, 0};
  Matrix44 world;
  GetWorldMatrix(&world);
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (!PartHasModel(i)) continue;
    ModelInstance* model = GetModel(i);
    // The map covers so many meshes; a model of more is not the icon.
    if (model->GetModel()->GetMeshCount() <= kMappedMeshes) {
      model->DrawAllMeshes(view, projection, world, kMap.groups, kVisible, 0, true);
    }
    // Served after the draw and outside the mesh count test, so a part too large to draw still has
    // its request taken, once. A part without a model keeps its request pending.
    if (GetShowRequest(i) != 0) {
      SetModelVisible(i, true);
      SetShowRequest(i, 0);
    }
  }
}

void CSoundIconUi::DrawWithCommonCamera() {
  Matrix44 view, projection;
  CommonCamera(&view, &projection);
  // Calls the virtual DrawIcon, so overrides apply. The free function of the same name would run
  // the base drawing, without the mesh selection.
  DrawIcon(view, projection);
}
