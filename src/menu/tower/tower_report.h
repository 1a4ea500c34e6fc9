#pragma once
// The tower's floor-50 report: a portrait plate per character, marked once
// that character has reached floor 50, and a line telling how many are
// still short of it. Characters that reached floor 50 since the last
// showing are celebrated once (clip, effect, voice) and recorded in the
// progress flags "TowerGoal_00".."TowerGoal_09".
//
// A page (CMenuChildBase), one object for the whole run, driven only by
// the tower top as its child page 0; it draws from the tower package that
// the top loads (menu_assets.h): row 0 the report (model and texture 4,
// clips of "TOWER_50"), row 1 the celebration effect (5, "TOWER_50_EFF"),
// rows 2..11 the plates of characters 0..9 (6, "TOWER_MIN_CHAR") with
// their portraits from the set "TOWER_TEX2". Anything missing from the
// package is skipped.
//
// Steps: 0 closed, 1 opening, 2 celebration and then the shown loop; the
// page can be left (cancel or down) only at step 2 once nothing is being
// celebrated.
//
// Threads: main thread; Draw on the drawing thread.
#include <cstdint>

#include "menu/menu_child_base.h"
#include "system/vector_math.h"
#include "ui/widgets/ui_layers.h"

class CZovTowerMenuClassSelect : public CMenuChildBase {
 public:
  static constexpr int kCharacters = 10;
  static constexpr int kLayerRows = 12;
  static constexpr int kFirstPlateRow = 2;
  static constexpr int kNoticeBytes = 128;
  static constexpr int kCountLineBytes = 64;
  static constexpr int kGoalFloor = 50;

  // Clips of the report (row 0), the effect (row 1) and the plates.
  enum Clip : int {
    kReportOpening = 0,
    kReportShown = 1,
    kReportCelebration = 2,
    kEffectCelebration = 0,
    kPlateOpeningRecorded = 0,
    kPlateOpening = 1,
    kPlateShownGoal = 2,
    kPlateShownShort = 3,
    kPlateCelebration = 4,
  };

  static void Construct();
  static void Destroy();

  void Init() override;
  void Release() override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;
  int Open() override;
  void Bind() override;
  // Cancel or down pressed this frame leaves the page backwards.
  virtual void CheckClose();

  // Set by the tower top before Open: the floor-50 reward still waits to
  // be announced. Open takes it over.
  void SetRewardPending(bool pending) { reward_input_ = pending; }

  int GetStep() const { return state_.step; }
  // The best floor of character k read at Open (0 outside 0..9).
  int GetBestFloor(int k) const;
  bool IsCelebrating() const { return state_.celebrate != 0; }
  bool HasCelebrated() const { return state_.celebrated != 0; }
  int GetUnrecordedCount() const { return state_.unrecorded_count; }
  int GetShortCount() const { return state_.short_count; }
  bool IsRewardPending() const { return state_.reward_pending != 0; }
  const char* GetNotice() const { return state_.notice; }
  // The count the count line shows now.
  int GetCountLineValue() const;
  // The count line as Draw formats it ("" before the first Draw).
  const char* GetCountLine() const { return count_line_; }
  // The clip last played on row 0, row 1 and plate k; -1 for none.
  int GetReportClip() const { return report_clip_; }
  int GetEffectClip() const { return effect_clip_; }
  int GetPlateClip(int k) const;
  // Whether the last Draw drew the effect.
  bool WasEffectDrawn() const { return effect_drawn_; }
  CGame3DUi_Cat& GetLayer() { return layer_; }

 private:
  struct State {
    int32_t step;
    int32_t nodes[kCharacters];
    Matrix44 node_poses[kCharacters];
    int32_t best_floor[kCharacters];
    int32_t font_node;
    Matrix44 font_pose;
    Float4 font_scale;
    uint8_t celebrate;
    uint8_t celebrated;
    int32_t unrecorded_count;
    int32_t short_count;
    uint8_t reward_pending;
    char notice[kNoticeBytes];
  };

  void PlayClip(int row, const char* label, int clip, bool loop);
  bool RowEnded(int row) const;
  void ShowNotice();
  void ReadNodes();
  void ClearState();

  State state_{};
  CGame3DUi_Cat layer_;
  bool reward_input_ = false;
  int report_clip_ = -1;
  int effect_clip_ = -1;
  int plate_clips_[kCharacters] = {};
  bool effect_drawn_ = false;
  char count_line_[kCountLineBytes] = {};
};

// The one object (its address, built or not).
CZovTowerMenuClassSelect* GetTowerReportPage();
