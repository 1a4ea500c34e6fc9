#pragma once
// CVsMenuTournamentUi: the tournament bracket of versus mode, layout
// "TOURNA" of the package ("UI", "VSMODE"). It shows the ten entries of the
// tournament (front/vs_tournament.h) as character icons at the nodes
// "j_entry_00".."j_entry_09" plus each entry's offsets, lets the player
// place an entry into a free slot, draws the random bracket, and moves the
// winner's icon along the bracket lines after each match.
//
// The bracket model's 35 meshes fall into 30 line groups: meshes 0..28 the
// group of their number, 29..34 group 0, the frame, which is always lit.
//
// Modes: 0 idle, 1 placement, 2 drawn bracket, 3 drawn bracket shown
// again, 4 winner advancing, 5 advance finished. Answer: -1 undecided, 0
// go on, 1 back, 3 the set-up menu asked for.
//
// Threads: as the other versus widgets (front/vs_widgets.h).
#include <cstdint>

#include "front/vs_tournament.h"
#include "front/vs_widgets.h"
#include "ui/widgets/menu_base_ui.h"

inline constexpr int kVsBracketMeshes = 35;

class CVsMenuTournamentUi : public CMenuClipUi<3> {
 public:
  enum Mode : int32_t {
    kIdle = 0,
    kPlacement = 1,
    kDrawn = 2,
    kDrawnAgain = 3,
    kAdvancing = 4,
    kAdvanced = 5,
  };

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }
  int GetMode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  int GetCursor() const { return cursor_; }

  // The slot's icon shows the value's image (markers and stale ids as
  // VsIconImage maps them).
  void SetSlotIcon(int slot, int value);
  void RefreshIcons();
  void ClearLines();
  void SetLineVisible(int group, bool on);
  void ApplyLines();
  bool IsGroupVisible(int group) const {
    return group >= 0 && group < kVsLineGroups && group_visible_[group] != 0;
  }
  void ClearEntries();
  void PrepareManualEntry();
  void StartPlacement();
  void DrawRandomEntries();
  void StartAdvance();

  CVsMenuCharaIcon* GetIcon(int slot) { return IsVsSlot(slot) ? &icons_[slot] : nullptr; }
  // The slot's icon position in the bracket model's space (its node plus
  // the entry's offsets); false without the node.
  bool GetIconMatrix(int slot, Matrix44* out) const;
  int GetMovingSlot() const { return moving_slot_; }

 private:
  void StepPlacement(uint32_t pressed, uint32_t repeat);
  void ConfirmPlacement();
  void MovePlacementCursor(int slot);
  void StepAdvance(uint32_t pressed);
  void StartSegment();
  void PlaceIcons();

  CVsMenuCharaIcon icons_[kVsSlots];
  int32_t nodes_[kVsSlots];
  int32_t answer_ = -1;
  int32_t cursor_ = 0;
  int32_t mode_ = kIdle;
  // The model draws meshes by these tables; wide enough for any mesh and
  // group number the drawer may look up.
  int8_t mesh_groups_[256];
  uint8_t group_visible_[128];
  // Advance state.
  const VsBracketPathRow* path_ = nullptr;
  int32_t moving_slot_ = 0;
  int32_t segment_ = 0;
  int32_t segment_count_ = 0;
  float target_x_ = 0.0f, target_y_ = 0.0f;
  float step_x_ = 0.0f, step_y_ = 0.0f;
  float final_x_ = 0.0f, final_y_ = 0.0f;
};
