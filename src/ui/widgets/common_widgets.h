#pragma once
// The small widgets many screens share, each a layout-driven widget
// (CMenuBaseUi) that adds its clip table, its nodes and its drawing:
//   CMenuTitleUi   the menu title ("TITLE"), whose title picture is a
//                  texture of the swap set "TITLE_SWAP";
//   CHelpWinUi     the two-line help window ("HELP_WIN"); each line can be
//                  collapsed and is squeezed to its maximum width;
//   CCursorLRUi,
//   CCursorUDUi    the left/right and up/down cursors, ten clips;
//   CYubiIconUi    the pointing finger, six clips of motions only;
//   CSlideBUi      the scroll bar ("SCROLL"): its thumb follows a range of
//                  rows by posing five nodes;
//   CSoundIconUi   the speaker icon, drawn with meshes 0 to 3 only.
// The menu title and the help window are single instances bound once by
// the common UI holder, which also steps them every frame; screens only
// open, close and draw them. The others are members of the screens that
// use them and live as any widget does (see ui/widgets/menu_base_ui.h).
//
// Threads: as every widget: Update on MainThread in the update pass, Move
// and PlayAnim in the second update pass, Draw on DispThread. The texts
// the help window draws are the caller's and must live while they are
// shown; the help window's setters only store pointers and numbers, so a
// screen may call them from its update while a draw runs.
#include <cstdint>

#include "system/vector_math.h"
#include "ui/widgets/menu_base_ui.h"

class CTexture;
struct CatAssetInfo;

// Draws a widget's parts (the base body) with the common UI camera. A null
// widget draws nothing.
void DrawWithCommonCamera(CMenuBaseUi* widget);

// ------------------------------------------------------------ menu title

class CMenuTitleUi : public CMenuClipUi<3> {
 public:
  // Part 0's bone work buffer from pool 0 is at least this large.
  static constexpr int kBoneWorkBytes = 1024;
  static constexpr const char* kTitleMaterial = "QZX7_cui_title_00";

  void Reset() override;
  // Binds the layout with its work memory from pool 0 (the entry block and
  // part 0's bone work buffer), the default clips and the swap texture set
  // "<name>_SWAP". A null package or name does nothing.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }

  // SetLayout with the common package and "TITLE".
  void SetCommonLayout();
  // SetTitleFrame(n), then Open: a title already shown only changes its
  // picture.
  bool OpenTitle(int n);
  // The title material shows texture n of the swap set; nothing without a
  // model.
  void SetTitleFrame(int n);
  CTexture* GetSwapTextures() const { return swap_textures_; }

 private:
  CTexture* swap_textures_ = nullptr;
};

CMenuTitleUi* GetMenuTitleUi();

// ------------------------------------------------------------ help window

class CHelpWinUi : public CMenuClipUi<3> {
 public:
  static constexpr int kLines = 2;
  static constexpr int kBoneWorkBytes = 3072;
  static constexpr float kDefaultMaxWidth = 960.0f;
  // Text box flags: line 0 ends at its node, line 1 starts there, both
  // centred vertically on it; bit 31 belongs to the font layer.
  static constexpr uint32_t kLineFlags[kLines] = {0x80000009u, 0x80000008u};

  void Reset() override;
  void ResetAnim() override;
  // As the menu title's, with the nodes "j_help_win_up",
  // "j_help_win_down", "font_00" and "font_01" looked up.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }
  // The pose hook: a line's window node scaled by its window scale when
  // that is below 1.
  void OnMotionUpdated(float dt) override;
  // The base's, then the font nodes' places kept for Draw (the drawing
  // thread must not read the skeleton the update pass writes).
  void PostUpdate() override;
  // The parts, then both lines at their font nodes, only while the loop
  // clip is current.
  void Draw(const Matrix44& view, const Matrix44& projection) override;

  void SetCommonLayout();
  // The caller's text (kept, not copied; null shows nothing) and the width
  // it is squeezed to when wider.
  void SetText1(const char* text, float max_width);
  void SetText2(const char* text, float max_width);
  bool SetTextAndOpen(const char* text0, const char* text1, float max_width0, float max_width1);
  void ShowUpper() { window_scales_[0] = 1.0f; }
  void HideUpper() { window_scales_[0] = 0.0f; }
  void ShowLower() { window_scales_[1] = 1.0f; }
  void HideLower() { window_scales_[1] = 0.0f; }
  // Draw with the common UI camera.
  void DrawCommon();

  int GetWindowNode(int line) const { return ValidLine(line) ? window_nodes_[line] : -1; }
  int GetFontNode(int line) const { return ValidLine(line) ? font_nodes_[line] : -1; }
  float GetWindowScale(int line) const { return ValidLine(line) ? window_scales_[line] : 0.0f; }
  const char* GetText(int line) const { return ValidLine(line) ? texts_[line] : nullptr; }
  float GetMaxWidth(int line) const { return ValidLine(line) ? max_widths_[line] : 0.0f; }

 private:
  static bool ValidLine(int line) { return line >= 0 && line < kLines; }

  int32_t window_nodes_[kLines] = {-1, -1};
  float window_scales_[kLines] = {1.0f, 1.0f};
  int32_t font_nodes_[kLines] = {-1, -1};
  Float4 text_positions_[kLines] = {};
  Float4 text_scales_[kLines] = {};
  bool text_placed_[kLines] = {false, false};
  const char* texts_[kLines] = {nullptr, nullptr};
  float max_widths_[kLines] = {kDefaultMaxWidth, kDefaultMaxWidth};
};

CHelpWinUi* GetHelpWin();

// ------------------------------------------------------------ cursors

// Ten clips by index: 0 in (then 1), 1 loop, 2 out, 3 loop, 4 (then 1),
// 5 active (then 6), 6 active loop, 7, 8 loop, 9 (then 6). The owners play
// them with PlayAnim, PlayActive and PlayInactive.
class CCursorUi : public CMenuClipUi<10> {
 public:
  void SetLayout(const CatAssetInfo* package, const char* name) override;
};

class CCursorLRUi : public CCursorUi {
 public:
  // SetLayout with the common package and "CUR_WIDTH".
  void SetCommonLayout();
};

class CCursorUDUi : public CCursorUi {};

// ------------------------------------------------------------ finger

// Six clips of motions only: 0 in (then 2), 1 in (then 3), 2 and 3 loops,
// 4 and 5 out: two sets of in, loop and out that the owners start with
// PlayAnim(0, 0 or 1).
class CYubiIconUi : public CMenuClipUi<6> {
 public:
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // The second set's out clip (5), only while that set shows (clip 1 or
  // 3); false otherwise.
  bool CloseAlt();
};

// ------------------------------------------------------------ new mark

// The "NEW" mark: the default in, loop and out clips and nothing more.
class CNewIconUi : public CMenuClipUi<3> {
 public:
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayClip0(); }
  bool Close() override { return PlayClip2(); }
  // SetLayout with the common package and "NEW".
  void SetCommonLayout();
};

// ------------------------------------------------------------ scroll bar

class CSlideBUi : public CMenuClipUi<3> {
 public:
  static constexpr float kDefaultLength = 294.0f;
  // The thumb never covers less than this fraction of the bar.
  static constexpr float kMinThumb = 0.06f;

  void Reset() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayClip0(); }
  bool Close() override { return PlayClip2(); }
  // Poses "j_main_up", "j_main_down", "j_bar_up", "j_bar_down" and "j_bar"
  // from the bar's length, thumb, step and first row.
  void OnMotionUpdated(float dt) override;

  // SetLayout with "SCROLL" of the package.
  virtual void SetScrollLayout(const CatAssetInfo* package);
  void SetCommonLayout();
  // `total` rows of which `visible` show at once.
  void SetRange(int total, int visible);
  void SetPos(int first_visible_row) { first_row_ = first_visible_row; }
  void SetLength(float length) { length_ = length; }

  float GetThumbSize() const { return thumb_size_; }
  float GetStep() const { return step_; }
  int GetPos() const { return first_row_; }
  float GetLength() const { return length_; }

 private:
  float thumb_size_ = 1.0f;
  float step_ = 0.0f;
  int32_t first_row_ = 0;
  float length_ = kDefaultLength;
};

// ------------------------------------------------------------ speaker

class CSoundIconUi : public CMenuClipUi<3> {
 public:
  // Meshes up to this many are mapped; a part of more meshes is not drawn.
  static constexpr int kMappedMeshes = 128;

  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayClip0(); }
  bool Close() override { return PlayClip2(); }
  // Draw with meshes 0 to 3 shown and mesh 4 hidden on every part.
  virtual void DrawIcon(const Matrix44& view, const Matrix44& projection);
  void DrawWithCommonCamera();
};
