#pragma once
// The small widgets of the settings screen's pages, all bound to layouts of
// the "CONFIG" package:
//   cConfigUi_Win_Kalvex   the window frame under every page ("CONF_WIN_KX")
//                          that shows the current row's help text;
//   cConfigUi_CurL_Kalvex,
//   cConfigUi_CurR_Kalvex  the left and right arrows of the video page
//                          ("CONF_CUR_L_KX", "CONF_CUR_R_KX"), which flash
//                          when the resolution moves their way.
//
// The frame model is one for all seven pages. The first frame bound after a
// load of the package stretches it once: the rest positions of "j_up" and
// "j_main" go up by 12 and "j_down" down by 12. A program-wide mark keeps
// the other pages' frames from stretching the shared model again; the
// screen's Release clears it for the next load.
//
// Threads: as every widget (ui/widgets/menu_base_ui.h). The frame keeps the text's
// pointer, not a copy: the text must live while it shows.
#include <cstdint>

#include "ui/widgets/menu_base_ui.h"

struct CatAssetInfo;

class cConfigUi_Win_Kalvex : public CMenuClipUi<3> {
 public:
  // The frame's nodes, in the order of the node table.
  enum Node { kFont = 0, kRoot, kUp, kDown, kMain, kNodeCount };
  static constexpr float kJointRaise = 12.0f;
  static constexpr float kTextRaise = 12.0f;
  static constexpr float kTextScale = 0.6f;

  // Init: the base's, every node -1, the text "none".
  void Reset() override;
  // The layout, the default three clips (motions and material
  // animations), the nodes, and the one stretch per load of the package.
  // A null package or name does nothing.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }
  // The parts, then while the loop clip is current the text in white at
  // "font_00" raised by 12, font 0, scale 0.6. A null text or a missing
  // node draws no text.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  // The base's, then the font node's place kept for Draw (the drawing
  // thread must not read the skeleton the update pass writes).
  void PostUpdate() override;

  void SetText(const char* text) { text_ = text; }
  const char* GetText() const { return text_; }
  // A node's bone index, -1 when the layout lacks it or n is outside.
  int GetNode(int n) const { return n >= 0 && n < kNodeCount ? nodes_[n] : -1; }

  // The program-wide mark of the stretch.
  static bool IsFrameStretched();
  static void ClearFrameStretchMark();

 private:
  int32_t nodes_[kNodeCount] = {-1, -1, -1, -1, -1};
  const char* text_ = "none";
  Float4 text_at_{};
  bool text_placed_ = false;
};

// The arrows' shared body: four clips of the layout by index, 0 in (then
// 1), 1 loop, 2 push (once, then 1), 3 out (once).
class cConfigUi_Cur_Kalvex : public CMenuClipUi<4> {
 public:
  static constexpr int kClipIn = 0, kClipLoop = 1, kClipPush = 2, kClipOut = 3;

  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  // The out clip while the in, loop or push clip is current.
  bool Close() override;
  // The push clip, only while the loop clip is current.
  bool PlayArrowPush();
};

class cConfigUi_CurL_Kalvex : public cConfigUi_Cur_Kalvex {};
class cConfigUi_CurR_Kalvex : public cConfigUi_Cur_Kalvex {};
