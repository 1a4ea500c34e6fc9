/*
 * Runs the floor-50 report from its opening clips, through a celebration when a character is newly
 * at the goal, to the shown loop. Open reads the best floors and goal records once, picks the
 * opening clips and fixes the two counts. Move then goes on each time row 0's clip ends, and on
 * the way writes the goal records and the reward flag. It also copies the report's bone poses, by
 * which Draw places the plates and the count line. Bind has to come before Open, because Open
 * looks up bones and sets portraits on the bound models.
 */
#include "menu/tower/tower_report.h"

#include <cmath>
#include <cstdio>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "menu/setup/setup_pages.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/memory/static_slot.h"
#include "ui/common_ui.h"
#include "ui/menu_assets.h"
#include "ui/windows/message_window.h"

namespace {

using Page = CZovTowerMenuClassSelect;

constexpr const char* kReportLayout = "TOWER_50";
constexpr const char* kEffectLayout = "TOWER_50_EFF";
constexpr const char* kPlateLayout = "TOWER_MIN_CHAR";
constexpr const char* kPortraitSet = "TOWER_TEX2";
constexpr const char* kPortraitMaterials[] = {"QZX7_geha", "QZX7_geha_s"};
constexpr const char* kRewardFlag = "ACCE114";
constexpr const char* kCelebrationCue = "KP_REPORT";

constexpr int kNoticeKind = 3;
constexpr float kHelpUpperWidth = 760.0f;
constexpr float kHelpLowerWidth = 940.0f;
constexpr uint32_t kCountLineFlags = 0x8000000Au;
constexpr float kCountLineWidthFactor = 0.75f;

StaticSlot<CZovTowerMenuClassSelect> g_report;

bool ValidCharacter(int k) { return k >= 0 && k < Page::kCharacters; }

// The length of an axis row of a pose is the scale along that axis: a row (0, 2, 0) gives 2.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

// Best floors outside 0..50 are bad records; they count as the nearest.
int ClampFloor(int floor) {
  if (floor < 0) return 0;
  return floor > Page::kGoalFloor ? Page::kGoalFloor : floor;
}

int PlateRow(int k) { return Page::kFirstPlateRow + k; }

void BindRow(CGame3DUi_Cat& layer, int row, const char* layout) {
  layer.AddModel(FindTowerUiModel(0, layout), FindTowerUiTexture(0, layout), row);
}

}  // namespace

void CZovTowerMenuClassSelect::Construct() { g_report.Construct(); }

void CZovTowerMenuClassSelect::Destroy() { g_report.Destroy(); }

// reward_input_ is not reset here: it belongs to the owner's call before Open and holds until the
// owner sets it again.
void CZovTowerMenuClassSelect::ClearState() {
  state_ = State{};
  // Bone 0 is a valid index, so a zeroed state would point at a real bone; -1 marks a node as not
  // found.
  for (int32_t& node : state_.nodes) node = -1;
  state_.font_node = -1;
  report_clip_ = -1;
  effect_clip_ = -1;
  for (int& clip : plate_clips_) clip = -1;
  effect_drawn_ = false;
  count_line_[0] = '\0';
}

void CZovTowerMenuClassSelect::Init() {
  ClearState();
  layer_.Init();
}

void CZovTowerMenuClassSelect::Release() {
  layer_.Release();
  ClearState();
}

void CZovTowerMenuClassSelect::Bind() {
  layer_.SetRowCount(kLayerRows);
  BindRow(layer_, 0, kReportLayout);
  BindRow(layer_, 1, kEffectLayout);
  for (int k = 0; k < kCharacters; ++k) BindRow(layer_, PlateRow(k), kPlateLayout);
}

// Clears the row's motions, then plays motion and material animation
// `clip` of the layout; what the package lacks is skipped.
void CZovTowerMenuClassSelect::PlayClip(int row, const char* label, int clip, bool loop) {
  // The clip number is noted before the model check, so the getters report the requested clip even
  // for a row that has no model.
  if (row == 0) report_clip_ = clip;
  if (row == 1) effect_clip_ = clip;
  if (row >= kFirstPlateRow && row < kLayerRows) plate_clips_[row - kFirstPlateRow] = clip;
  if (layer_.GetRowModel(row) == nullptr) return;
  layer_.ResetRowMotions(row);
  if (CRmo* motion = FindTowerUiMotion(clip, label)) {
    layer_.PlayMotion(row, motion, loop, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  }
  int32_t size = 0;
  const uint8_t* anim = FindTowerUiMatAnimSized(clip, label, &size);
  if (anim != nullptr && size > 0)
    layer_.PlayMatAnim(row, anim, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
}

// Both the motion and the material animation must be over. With no models at all, every row counts
// as ended, so the page still gets from step 1 to step 2 and can be left.
bool CZovTowerMenuClassSelect::RowEnded(int row) const {
  ModelInstance* m = layer_.GetRowModel(row);
  // A row the package lacks has nothing to wait for.
  return m == nullptr || (m->IsMotionFinished(0) && m->IsMatAnimFinished());
}

int CZovTowerMenuClassSelect::Open() {
  CHelpWinUi* help = GetHelpWin();
  help->ResetAnim();
  help->SetTextAndOpen(GetGameText("TOWER_TEXT_U1", 0), GetGameText("TOWER_TEXT_D1", 0), kHelpUpperWidth,
                       kHelpLowerWidth);

  // The plates and counts work from these copies, so a best floor that changes while the page is
  // up has no effect until the next Open.
  for (int k = 0; k < kCharacters; ++k) state_.best_floor[k] = ClampFloor(GetCharacterBestFloor(k));

  ModelInstance* report = layer_.GetRowModel(0);
  for (int k = 0; k < kCharacters; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "j_geha_n%02d", k);
    state_.nodes[k] = report != nullptr ? report->FindBone(name) : -1;
  }
  state_.font_node = report != nullptr ? report->FindBone("font_00") : -1;

  if (CTexture* portraits = FindTowerUiTexture(0, kPortraitSet)) {
    for (int k = 0; k < kCharacters; ++k) {
      ModelInstance* plate = layer_.GetRowModel(PlateRow(k));
      if (plate == nullptr) continue;
      for (const char* material : kPortraitMaterials) plate->SetMaterialTexture(material, 0, portraits, k);
    }
  }

  bool celebrate = false;
  int unrecorded = 0;
  int short_of_goal = 0;
  // Best floor 50 with a record opens with clip 0. Best floor 50 without one opens with clip 1 and
  // asks for the celebration. Best floor 30 opens with clip 1 and counts as short of the goal.
  for (int k = 0; k < kCharacters; ++k) {
    const bool at_goal = state_.best_floor[k] >= kGoalFloor;
    const bool recorded = IsTowerGoalReached(k);
    PlayClip(PlateRow(k), kPlateLayout, at_goal && recorded ? kPlateOpeningRecorded : kPlateOpening, false);
    celebrate = celebrate || (at_goal && !recorded);
    if (!recorded) ++unrecorded;
    if (!at_goal) ++short_of_goal;
  }
  PlayClip(0, kReportLayout, kReportOpening, false);

  state_.step = 1;
  state_.celebrate = celebrate ? 1 : 0;
  state_.celebrated = 0;
  state_.unrecorded_count = unrecorded;
  state_.short_count = short_of_goal;
  state_.reward_pending = reward_input_ ? 1 : 0;
  effect_drawn_ = false;
  CMenuChildBase::Open();
  return 0;
}

// The accessory notice: the item's name and the reward line, cut to the
// buffer on a character boundary.
void CZovTowerMenuClassSelect::ShowNotice() {
  char* out = state_.notice;
  out[0] = '\0';
  // The reward line follows only if the item's name was appended successfully; otherwise the
  // notice ends with what is there so far.
  if (AppendWholeChars(out, kNoticeBytes, GetTextByLabel(kTextBuki, kRewardFlag, 0))) {
    AppendWholeChars(out, kNoticeBytes, GetTextByLabel(kTextTutorial, "Op_Acce", 0));
  }
  SetMessageWinText(out);
  OpenMessageWin(kNoticeKind);
}

void CZovTowerMenuClassSelect::CheckClose() {
  if ((GetMenuButtonsPressed() & (kMenuButtonCancel | kMenuButtonDown)) == 0) return;
  GetHelpWin()->ResetAnim();
  SetEndState(kMenuBack);
}

void CZovTowerMenuClassSelect::ReadNodes() {
  ModelInstance* report = layer_.GetRowModel(0);
  if (report == nullptr) return;
  for (int k = 0; k < kCharacters; ++k) {
    if (state_.nodes[k] < 0) continue;
    // A bone that gives no matrix this time keeps its last pose.
    if (const Matrix44* b = report->GetBoneMatrix(state_.nodes[k])) state_.node_poses[k] = *b;
  }
  if (state_.font_node < 0) return;
  if (const Matrix44* b = report->GetBoneMatrix(state_.font_node)) {
    state_.font_pose = *b;
    // The text is drawn flat on the screen, so the bone's size has to be taken out of its matrix
    // and passed on as a text scale.
    state_.font_scale = {RowLength(b->r[0]), RowLength(b->r[1]), RowLength(b->r[2]), 1.0f};
  }
}

void CZovTowerMenuClassSelect::Move() {
  // celebrated is set while the celebration clip plays, which holds the notice back until the
  // shown loop has started.
  if (state_.step == 2 && state_.celebrated == 0 && IsMessageWinClosed() && GetFlagValue(kRewardFlag) == 0 &&
      state_.reward_pending != 0) {
    // This write is what stops the notice from repeating: reward_pending stays set, so without it
    // the condition would hold again as soon as the window closed.
    SetFlagValue(kRewardFlag, 1);
    ShowNotice();
  }
  // While a message is up the page stands still: no button is read for leaving, no clip is changed
  // and the layer's frame is not ended.
  if (!IsMessageWinClosed()) return;
  if (state_.step == 2 && state_.celebrate == 0) CheckClose();

  ReadNodes();

  // Runs once per ended clip of row 0. With a new goal the opening leads to the celebration
  // branch, which clears celebrate, so the end of that clip leads to the shown branch. Without one
  // the opening goes straight to the shown branch.
  if ((state_.step == 1 || state_.step == 2) && RowEnded(0)) {
    if (state_.celebrate == 0) {
      PlayClip(0, kReportLayout, kReportShown, true);
      for (int k = 0; k < kCharacters; ++k) {
        if (!RowEnded(PlateRow(k))) continue;
        PlayClip(PlateRow(k), kPlateLayout,
                 state_.best_floor[k] >= kGoalFloor ? kPlateShownGoal : kPlateShownShort, true);
      }
      state_.celebrated = 0;
    } else {
      PlayClip(0, kReportLayout, kReportCelebration, false);
      for (int k = 0; k < kCharacters; ++k) {
        // A plate still busy with its opening clip is passed over and not recorded, so its
        // character still counts as new at the next Open.
        if (!RowEnded(PlateRow(k)) || state_.best_floor[k] < kGoalFloor || IsTowerGoalReached(k)) continue;
        PlayClip(PlateRow(k), kPlateLayout, kPlateCelebration, false);
        // Recorded at the moment the celebration starts; the next Open then finds the goal
        // recorded and picks the other opening clip.
        SetTowerGoalReached(k);
        state_.celebrated = 1;
        PlayClip(1, kEffectLayout, kEffectCelebration, false);
      }
      // Placed after the loop so that several new goals share one cue.
      if (state_.celebrated != 0)
        PlayCueByName(GetSystemSeBankName(), kCelebrationCue, 0, 0, nullptr, 1.0f, 0);
      state_.celebrate = 0;
    }
    state_.step = 2;
  }
  layer_.EndFrame();
}

void CZovTowerMenuClassSelect::Update(float dt) { layer_.UpdateAll(dt); }

// While opening, the line still counts the characters without a record, then drops to the real
// number. With three characters at floor 50 and two of them recorded, it shows 8 during step 1 and
// 7 from step 2 on.
int CZovTowerMenuClassSelect::GetCountLineValue() const {
  if (state_.step == 1 && state_.unrecorded_count != state_.short_count) return state_.unrecorded_count;
  return state_.short_count;
}

void CZovTowerMenuClassSelect::Draw() {
  layer_.DrawRow(0);
  for (int row = kLayerRows - 1; row >= kFirstPlateRow; --row) {
    const int k = row - kFirstPlateRow;
    // A plate without its node has no place.
    if (state_.nodes[k] >= 0) layer_.DrawRowModel(row, &state_.node_poses[k]);
  }
  GetHelpWin()->Draw(layer_.GetView(), layer_.GetProjection());
  SelectFont(0);

  char number[16];
  std::snprintf(number, sizeof number, "%d", GetCountLineValue());
  count_line_[0] = '\0';
  // The chain stops at the first append that fails, so no later piece can follow a cut one.
  if (AppendWholeChars(count_line_, sizeof count_line_, GetGameText("TOWER_50TEXT_ATO", 0)) &&
      AppendWholeChars(count_line_, sizeof count_line_, " ") &&
      AppendWholeChars(count_line_, sizeof count_line_, number) &&
      AppendWholeChars(count_line_, sizeof count_line_, " ")) {
    AppendWholeChars(count_line_, sizeof count_line_, GetGameText("TOWER_50TEXT_CHAR", 0));
  }
  if (state_.font_node >= 0) {
    Float4 at = state_.font_pose.r[3];
    at.w = 1.0f;
    layer_.ProjectToScreen(&at, &state_.font_pose.r[3]);
    // The width is narrowed against the height: a bone scaled by 2 both ways gives a text scale of
    // 1.5 by 2.
    DrawTextAt(count_line_, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, state_.font_scale.x * kCountLineWidthFactor,
               state_.font_scale.y, kCountLineFlags, 0.0f, kKeepSpacing, kKeepSpacing);
  }

  // celebrated goes back to 0 when the shown loop starts, so the effect disappears together with
  // the celebration clip of row 0.
  effect_drawn_ = state_.step == 2 && state_.celebrated != 0;
  if (effect_drawn_) layer_.DrawRow(1);
}

int CZovTowerMenuClassSelect::GetBestFloor(int k) const {
  return ValidCharacter(k) ? state_.best_floor[k] : 0;
}

int CZovTowerMenuClassSelect::GetPlateClip(int k) const { return ValidCharacter(k) ? plate_clips_[k] : -1; }

CZovTowerMenuClassSelect* GetTowerReportPage() { return g_report.Get(); }
