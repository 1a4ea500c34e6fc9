#pragma once
// The content switch list of the title's menu (layout "DLC"): a window of
// seven rows over the title, one per content pack "ACTIONQUORVALE01" ..
// "ACTIONQUORVALE07", each with an on/off switch, and a text window
// ("WIN_DLC") with the description of the row under the cursor. A row
// whose pack is registered is switched with left and right; an absent
// row is drawn grey. Cancel is the only way out: it stores the switches in
// the settings record and writes the system file when the record changed.
//
// Model meshes 15..21 are the rows' own meshes (the ones greyed); the
// bones "j_cur_%02d" (arrows), "j_select_%02d" (highlight),
// "j_sl_on_%02d_s" and "j_sl_off_%02d_s" (shades) are posed per row.
//
// Threads: as every widget (ui/widgets/menu_base_ui.h).
#include <cstdint>

#include "ui/widgets/common_widgets.h"
#include "ui/widgets/menu_base_ui.h"
#include "ui/windows/common_windows.h"

// The description window: the common frame B's nodes, raise and text.
class CControlDLCWin : public CCommonWinTypeB {};

class CControlDLC : public CMenuClipUi<3> {
 public:
  static constexpr int kRows = 7;
  static constexpr int kMeshTable = 50;
  static constexpr int kFirstRowMesh = 15;
  // Pointer screen of the list's rectangles.
  static constexpr int kPointerScreen = 9;
  static constexpr float kVeil = 0.6f;
  static constexpr float kGrey = 0.4f;

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  // The input, the rows' shades and highlight and the arrows, while open;
  // then the clips of the list, the arrows and the window.
  void PostUpdate() override;
  // Nothing while closed.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  // The default three clips, the text window on "WIN_DLC" and the rows'
  // bones; a null package or name does nothing.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // Snapshots the settings record, reads presence and switches, starts on
  // row 0 with its description.
  bool Open() override;
  // Stores the switches and writes the system file when they changed.
  bool Close() override;
  bool IsClosed() const { return open_ == 0; }

  int GetCursor() const { return cursor_; }
  bool IsSwitchOn(int row) const { return ValidRow(row) && switches_[row] != 0; }
  bool IsPresent(int row) const { return ValidRow(row) && present_[row] != 0; }
  // Per mesh: 1 while the mesh is an absent row's (drawn grey), else 0.
  int8_t GetMeshColourIndex(int mesh) const {
    return mesh >= 0 && mesh < kMeshTable ? mesh_colour_index_[mesh] : 0;
  }
  // 0 cursor, 1 highlight, 2 on-shade, 3 off-shade bone of a row; -1 when
  // absent.
  int GetRowBone(int kind, int row) const;

  // The arrows the title binds with the common package.
  CCursorLRUi* GetCursorArrows() { return &arrows_; }
  CControlDLCWin* GetTextWindow() { return &text_window_; }

 private:
  static bool ValidRow(int row) { return row >= 0 && row < kRows; }
  void ReadInput();
  void PoseRows();
  // Colour table 0 for entry 0, 1 for the rest; meshes of absent rows 1.
  void FillColourTables();

  int32_t cursor_bones_[kRows];
  int32_t select_bones_[kRows];
  int32_t on_shade_bones_[kRows];
  int32_t off_shade_bones_[kRows];
  int32_t cursor_ = 0;
  uint8_t open_ = 0;
  uint8_t switches_[kRows] = {};
  int8_t colour_table_[kMeshTable] = {};
  int8_t mesh_colour_index_[kMeshTable] = {};
  uint8_t present_[kRows] = {};
  CCursorLRUi arrows_;
  CControlDLCWin text_window_;
};
