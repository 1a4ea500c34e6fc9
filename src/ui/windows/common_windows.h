#pragma once
// The common windows, layout-driven widgets (CMenuBaseUi) bound to the
// common UI package by the common UI holder and drawn with its camera:
//   CSaveLoad         the save/load list ("SAVELOAD"): ten rows whose
//                     highlight is shown or collapsed, and a scroll marker;
//                     one instance, driven by the menus' save/load window;
//   CCommonWinTypeB   a frame with one text line whose height can be
//                     offset ("COMMON_WIN_B", the save/load window's
//                     detail text);
//   CCommonWinTypeC   the yes/no frame ("COMMON_WIN_C"): a frame with a
//                     text line and two buttons, answering 1 (yes, the
//                     first button) or 0 (no, the second, or cancelled);
//                     one instance, the program's close question;
//   CCmnWinBtn        one button of the yes/no frame.
//
// The yes/no frame's caller sets the text, calls Open, then every frame
// steps it (Move, then Update) and draws it, and reads GetAnswer once
// IsClosed is true. The system dialog task steps the shared frame with
// Move and Update(0.5) and keeps the input to it while it is open; the
// system task's post-draw draws it with DrawCommon. The frame reads the
// menu input (which its stepper takes for it first) and the pointer
// rectangles "sel2_yes" and "sel2_no" of pointer screen 13 in its loop clip
// only.
//
// Lifecycle: Init, SetMemArea(0), SetLayout once the common package is
// built (the holder's Bind), then open and close any number of times;
// Release (the holder's Release) before the package goes.
//
// Threads: Update runs on MainThread in the update pass; Move, Open,
// Close and SetRowHighlight write bone buffers the draws read, so they run
// in the second update pass under the render lock; Draw runs on DispThread.
// The texts are the caller's and must live while they are shown.
#include <cstdint>

#include "system/vector_math.h"
#include "ui/widgets/menu_base_ui.h"

struct CatAssetInfo;

// ------------------------------------------------------------ save/load list

class CSaveLoad : public CMenuClipUi<3> {
 public:
  static constexpr int kRows = 10;

  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayClip0(); }
  bool Close() override { return PlayClip2(); }

  // SetLayout with the common package and "SAVELOAD".
  void SetCommonLayout();
  // The model-space position of "j_scroll"; the origin (w 1) without a
  // model or that node.
  Float4 GetScrollPosition() const;
  // Shows row `row`'s highlight at full size or collapses it, through the
  // skinning matrix of "j_select_<row>"; a row outside 0..9 is row 0. The
  // widget's next buffer flip replaces it, so the owner sets every row
  // after each Move.
  void SetRowHighlight(int row, bool on);
};

CSaveLoad* GetSaveLoadWidget();

// ------------------------------------------------------------ frame B

class CCommonWinTypeB : public CMenuClipUi<3> {
 public:
  // Frame nodes: "root", "j_up", "j_down", "j_main", in this order.
  static constexpr int kFrameNodes = 4;
  // What SetLayout raises the frame nodes by.
  static constexpr float kFrameRaise[kFrameNodes] = {30.0f, 36.0f, -36.0f, 36.0f};
  // The text stands this far above its font node, plus the height offset.
  static constexpr float kTextRaise = 36.0f;
  static constexpr uint32_t kTextFlags = 0x80000000u;  // left edge and top at the point

  void Reset() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }
  // The parts, then the text at the font node while the loop clip is
  // current.
  void Draw(const Matrix44& view, const Matrix44& projection) override;

  // The caller's text, kept (not copied); null shows none.
  void SetText(const char* text) { text_ = text; }
  // Moves the four frame nodes to their rest height, their raise and the
  // offset.
  void SetHeightOffset(float offset);

  const char* GetText() const { return text_; }
  float GetHeightOffset() const { return height_offset_; }
  float GetRestHeight(int i) const { return i >= 0 && i < kFrameNodes ? rest_heights_[i] : 0.0f; }
  // 0 the font node, 1..4 the frame nodes; -1 when absent.
  int GetNode(int i) const { return i >= 0 && i <= kFrameNodes ? nodes_[i] : -1; }

 protected:
  // Looks up the font node and the frame nodes and records the frame
  // nodes' rest heights.
  void FindNodes(const char* font_node);
  // The frame nodes' rest y set to rest height + raise + offset.
  void PlaceFrameNodes(float offset);
  // The text at the font node, raised by `raise`, with `flags`.
  void DrawText(const Matrix44& view, const Matrix44& projection, float raise, uint32_t flags);

  float height_offset_ = 0.0f;
  float rest_heights_[kFrameNodes] = {};
  int32_t nodes_[kFrameNodes + 1] = {-1, -1, -1, -1, -1};
  const char* text_ = "none";
};

// ------------------------------------------------------------ buttons

// Clips 0 in (then 2), 1 selected, 2 not selected, 3 pressed, 4 out (the
// button deactivates when it ends), 5 (deactivates at the next step): the
// motions and material animations 3 to 8 of "COMMON_WIN_C".
class CCmnWinBtn : public CMenuClipUi<6> {
 public:
  static constexpr const char* kLabelMaterial = "QZX7_select_text";

  void Reset() override;
  void Release() override;

  // Pool 0, then SetLayoutButton with the common package and
  // "COMMON_WIN_C".
  void SetCommonLayout(int n);
  // Model and texture set n + 1 of the name as the only part, its label
  // texture 2 (button 0) or 3 (button 1) of that set, the six clips. A
  // null package or name does nothing.
  void SetLayoutButton(const CatAssetInfo* package, const char* name, int n);
  void Show();
  // Hides the part; the button stays active.
  void Hide();
  void Select(bool selected);
  // Only the selected button reacts.
  void Press();
  // The frame's per-frame step: the end of clips 4 and 5, then Move and
  // Update with the scaled frame time.
  void Step();

  bool IsActive() const { return active_ != 0; }
  bool IsSelected() const { return selected_ != 0; }

 private:
  uint8_t active_ = 0;
  uint8_t selected_ = 0;
};

// ------------------------------------------------------------ frame C

class CCommonWinTypeC : public CCommonWinTypeB {
 public:
  static constexpr int kButtons = 2;
  static constexpr int kDrawDelay = 2;
  static constexpr uint32_t kTextFlags = 0x8000000Au;  // centred both ways
  static constexpr int32_t kPointerScreen = 13;

  void Reset() override;
  void Release() override;
  // The frame, its font node "font_01" and frame nodes (not moved), then
  // both buttons; bound once the frame has a model.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // False while the in or loop clip plays. Otherwise shows both buttons
  // with the second (no) selected and starts the in clip; nothing is drawn
  // for the next two draws.
  bool Open() override;
  // The out clip, buttons hidden; false unless the in or loop clip plays.
  bool Close() override;
  // Only while open: the frame's parts, then both buttons.
  void Update(float dt) override;
  // Only while open: input in the loop clip, the clips, closing after a
  // pressed button's clip, the buttons' places and steps.
  void PostUpdate() override;
  // Only while open, after the draw delay: frame, text, buttons.
  void Draw(const Matrix44& view, const Matrix44& projection) override;

  // The input step, in the loop clip while both buttons stand selected or
  // not: the pointer first, then left/right, decide, cancel.
  void HandleInput();
  void DrawCommon();
  // Button 0 selected when false, button 1 when true.
  void SetCursor(bool second);

  int GetAnswer() const { return answer_; }
  bool IsOpen() const { return open_ != 0; }
  bool IsClosed() const { return open_ == 0; }
  bool IsBound() const { return bound_ != 0; }
  CCmnWinBtn* GetButton(int i) { return i >= 0 && i < kButtons ? &buttons_[i] : nullptr; }
  int GetDrawDelay() const { return draw_delay_; }

 private:
  void PlaceButtons();
  void Decide();

  int32_t answer_ = 0;
  CCmnWinBtn buttons_[kButtons];
  uint8_t open_ = 0;
  int32_t draw_delay_ = 0;
  uint8_t bound_ = 0;
};

// The shared yes/no frame: the program's close question.
CCommonWinTypeC* GetYesNoFrame();
