/*
 * Runs a ten-slot tournament bracket screen: it fills the slots by hand or by random draw, then
 * slides a round's winner along its path while the path's lines light up. Entries, icon offsets
 * and line flags live in the shared tournament state, whereas the cursor, mode and current path
 * segment belong to the widget. Open clears the shared entries and lines; StartPlacement,
 * DrawRandomEntries and StartAdvance each choose a mode and replay the opening clip. PostUpdate
 * then routes input by that mode until answer_ leaves -1, and finally places every icon from its
 * layout bone plus its stored offset.
 */
#include "front/vs_bracket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cast/model_instance.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "system/random.h"
#include "ui/pointer.h"
#include "ui/windows/tutorial_manager.h"

namespace {

constexpr uint32_t kDecide = 0x400;
constexpr uint32_t kCancel = 0x200;
constexpr uint32_t kSetupMenu = 0x800;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kRight = 0x8;
constexpr int kFrameMeshes = 29;  // meshes 29..34 are the frame, group 0
// Clip numbers for SetChosenClip: the normal look, the look of an entry no longer in the
// tournament, and the look of the slot under the placement cursor.
constexpr int kHighlighted = 2;
constexpr int kLost = 3;
constexpr int kPlacing = 5;
// Clip 0 plays once and leads into clip 1, which loops; clip 2 plays once with nothing after it.
constexpr uint8_t kLoops[3] = {0, 1, 0};
constexpr int32_t kFollowUps[3] = {1, -1, -1};

constexpr const char* kPlaceRects[kVsSlots] = {"place_01", "place_02", "place_03", "place_04", "place_05",
                                               "place_06", "place_07", "place_08", "place_09", "place_10"};

// Only the sign of the distance matters, so each axis moves at the same speed however long the
// segment is. Zero gives a zero step, which Approach counts as already arrived.
float StepTowards(float distance) {
  if (distance > 0.0f) return kVsIconSpeed;
  if (distance < 0.0f) return -kVsIconSpeed;
  return 0.0f;
}

// Moves v by step towards target; true once there (a zero step is there).
bool Approach(float* v, float step, float target) {
  if (step == 0.0f) return true;
  *v += step;
  // Overshoot is cut back to the target: v 9, step 4 and target 10 gives 13, so v becomes 10 and
  // the result is true. An axis that arrived earlier is stepped and cut back again on later calls,
  // so it keeps answering true while the other catches up.
  if ((step > 0.0f && *v >= target) || (step < 0.0f && *v <= target)) {
    *v = target;
    return true;
  }
  return false;
}

}  // namespace

void CVsMenuTournamentUi::Reset() {
  CMenuBaseUi::Reset();
  for (int n = 0; n < 3; ++n) {
    clips_[n].start_frame = 0.0f;
    clips_[n].end_frame = -1.0f;
    clips_[n].loop = kLoops[n];
    clips_[n].follow_up = kFollowUps[n];
  }
  answer_ = -1;
  cursor_ = 0;
  mode_ = kIdle;
  for (int i = 0; i < kVsSlots; ++i) {
    icons_[i].Init();
    nodes_[i] = -1;
  }
  std::memset(mesh_groups_, -1, sizeof mesh_groups_);
  // Meshes below 29 each get the group of their own number, so a line can be switched alone. The
  // frame meshes share group 0 with mesh 0, which is why group 0 is kept visible here, in
  // SetLayout and in ClearLines.
  for (int m = 0; m < kVsBracketMeshes; ++m) mesh_groups_[m] = static_cast<int8_t>(m < kFrameMeshes ? m : 0);
  std::memset(group_visible_, 0, sizeof group_visible_);
  group_visible_[0] = 1;
  path_ = nullptr;
  moving_slot_ = 0;
  segment_ = segment_count_ = 0;
}

void CVsMenuTournamentUi::Release() {
  CMenuBaseUi::Release();
  for (CVsMenuCharaIcon& icon : icons_) icon.Release();
}

void CVsMenuTournamentUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  for (CVsMenuCharaIcon& icon : icons_) icon.Update(dt);
}

void CVsMenuTournamentUi::Draw(const Matrix44& view, const Matrix44& projection) {
  DrawWithGroupTables(view, projection, mesh_groups_, group_visible_);
  // Drawn from the last slot down, so slot 0 comes last.
  for (int slot = kVsSlots - 1; slot >= 0; --slot) icons_[slot].Draw(view, projection);
}

void CVsMenuTournamentUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillVsClips(clips_, 3, package, name, kLoops, kFollowUps);
  for (int slot = 0; slot < kVsSlots; ++slot) {
    char node[24];
    // Bones count from 00 but the pointer rectangles from 01: slot 3 uses "j_entry_03" and
    // "place_04".
    std::snprintf(node, sizeof node, "j_entry_%02d", slot);
    nodes_[slot] = GetModel(0) != nullptr ? FindBone(0, node) : -1;
    icons_[slot].SetLayout(package, "ICON");
  }
  // Only the widget's own visibility is reset; the shared line flags stay, and ApplyLines can
  // restore the lines from them.
  std::memset(group_visible_, 0, sizeof group_visible_);
  group_visible_[0] = 1;
}

// Wipes the shared entries, offsets and lines, so it must not be used to show a tournament in
// progress. The Start methods call PlayOpenClip directly for that reason.
bool CVsMenuTournamentUi::Open() {
  mode_ = kIdle;
  ClearEntries();
  for (CVsMenuCharaIcon& icon : icons_) icon.Open();
  ClearLines();
  ApplyLines();
  return PlayOpenClip();
}

bool CVsMenuTournamentUi::Close() {
  for (CVsMenuCharaIcon& icon : icons_) icon.Close();
  return PlayCloseClip();
}

// ------------------------------------------------------------ icons, lines

void CVsMenuTournamentUi::SetSlotIcon(int slot, int value) {
  if (IsVsSlot(slot)) icons_[slot].SetIconImage(VsIconImage(value));
}

void CVsMenuTournamentUi::RefreshIcons() {
  const VsTournamentState& t = GetVsTournament();
  for (int slot = 0; slot < kVsSlots; ++slot) SetSlotIcon(slot, t.entries[slot].chara);
}

void CVsMenuTournamentUi::ClearLines() {
  VsTournamentState& t = GetVsTournament();
  std::memset(t.lineFlags, 0, sizeof t.lineFlags);
  t.lineFlags[0] = 1;
}

// Writes both the visible group and the shared flag, so a line lit in one round is still lit when
// ApplyLines runs for the next.
void CVsMenuTournamentUi::SetLineVisible(int group, bool on) {
  if (group < 0 || group >= kVsLineGroups) return;
  group_visible_[group] = on ? 1 : 0;
  GetVsTournament().lineFlags[group] = on ? 1 : 0;
}

void CVsMenuTournamentUi::ApplyLines() {
  const VsTournamentState& t = GetVsTournament();
  for (int group = 0; group < kVsLineGroups; ++group) SetLineVisible(group, t.lineFlags[group] != 0);
}

// ----------------------------------------------------------------- entries

void CVsMenuTournamentUi::ClearEntries() {
  VsTournamentState& t = GetVsTournament();
  for (int slot = 0; slot < kVsSlots; ++slot) {
    t.entries[slot] = VsEntry{1, 0, kVsBlank, 0.0f, 0.0f, -1};
    SetSlotIcon(slot, kVsBlank);
    icons_[slot].SetChosenClip(kHighlighted);
    icons_[slot].SetPlayerMark(false);
  }
}

// Gives every slot a fresh entry with zero offsets; the player's slot is marked and pending, the
// rest are empty and can be filled by placement.
void CVsMenuTournamentUi::PrepareManualEntry() {
  VsTournamentState& t = GetVsTournament();
  for (int slot = 0; slot < kVsSlots; ++slot) {
    const bool player = slot == VsPlayerSlot;
    t.entries[slot] = VsEntry{
        1, static_cast<uint8_t>(player ? 1 : 0), player ? kVsPlayerPending : kVsEmpty, 0.0f, 0.0f, -1};
    icons_[slot].SetPlayerMark(player);
    SetSlotIcon(slot, t.entries[slot].chara);
    icons_[slot].SetChosenClip(kHighlighted);
  }
}

void CVsMenuTournamentUi::StartPlacement() {
  const VsTournamentState& t = GetVsTournament();
  mode_ = kPlacement;
  // A negative result leaves cursor_ where it was. The check on the entry below then keeps the
  // placing look off a slot that is already taken.
  const int first = NextEmptySlot(-1, kVsSlots, +1);
  if (first >= 0) cursor_ = first;
  const bool placing = IsVsSlot(cursor_) && t.entries[cursor_].chara < 0;
  for (int slot = 0; slot < kVsSlots; ++slot) {
    if (slot == cursor_ && placing) {
      SetSlotIcon(slot, t.placeChara);
      icons_[slot].SetChosenClip(kPlacing);
    } else {
      SetSlotIcon(slot, t.entries[slot].chara);
      icons_[slot].SetChosenClip(kHighlighted);
    }
    icons_[slot].Open();
  }
  PlayOpenClip();
}

void CVsMenuTournamentUi::DrawRandomEntries() {
  VsTournamentState& t = GetVsTournament();
  const int player = GetVsChoices().vsPlayerChara;
  mode_ = kDrawn;
  int count = 0;
  // The player's character is skipped, so it cannot be drawn as an opponent. Each remaining id
  // gets a random key, and sorting by that key shuffles them without repeats.
  for (int id = 0; id < kVsCharaIds && count < kVsDrawCandidates; ++id) {
    if (id == player) continue;
    t.draw[count++] = VsDrawPair{id, GetGameRandom()->RangeInt(0, 100)};
  }
  std::sort(t.draw, t.draw + count, [](const VsDrawPair& a, const VsDrawPair& b) { return a.key > b.key; });
  int next = 0;
  for (int slot = 0; slot < kVsSlots; ++slot) {
    VsEntry& e = t.entries[slot];
    e = VsEntry{1, 0, kVsEmpty, 0.0f, 0.0f, -1};
    if (slot == VsPlayerSlot) {
      e.isPlayer = 1;
      e.chara = player;
    } else {
      // The monster never meets the player first: skipped there, it is left
      // out of the draw.
      if (slot == kVsFirstOpponentSlot && next < count && t.draw[next].chara == VsMonsterCharaId) ++next;
      if (next < count) e.chara = t.draw[next++].chara;
    }
    icons_[slot].SetPlayerMark(e.isPlayer != 0);
    SetSlotIcon(slot, e.chara);
    icons_[slot].SetChosenClip(kHighlighted);
    icons_[slot].Open();
  }
  PlayOpenClip();
}

// ----------------------------------------------------------------- advance

void CVsMenuTournamentUi::StartSegment() {
  const VsEntry& e = GetVsTournament().entries[moving_slot_];
  // Targets are relative to the offset reached so far. Approach ends exactly on its target, so no
  // error builds up from one segment to the next.
  target_x_ = e.offsetX + path_->xSteps[segment_];
  target_y_ = e.offsetY + path_->ySteps[segment_];
  step_x_ = StepTowards(path_->xSteps[segment_]);
  step_y_ = StepTowards(path_->ySteps[segment_]);
}

void CVsMenuTournamentUi::StartAdvance() {
  VsTournamentState& t = GetVsTournament();
  mode_ = kAdvancing;
  ApplyLines();
  path_ = nullptr;
  if (t.round >= 0 && t.round < kVsRounds && (t.winnerSide == 0 || t.winnerSide == 1)) {
    path_ = &VsBracketPath[t.round][t.winnerSide];
    moving_slot_ = 0;
    const VsBracketSide& list = VsBracketTable[t.round][t.winnerSide];
    // The side's list holds the slots that could have reached this match; the first one still in
    // the tournament is the one that moves.
    for (int i = 0; i < list.count; ++i) {
      if (t.entries[list.slots[i]].inTournament != 0) {
        moving_slot_ = list.slots[i];
        break;
      }
    }
    for (int i = 0; i < path_->lineCount; ++i) SetLineVisible(path_->lines[i], true);
    segment_ = 0;
    segment_count_ = path_->segments;
    const VsEntry& e = t.entries[moving_slot_];
    final_x_ = e.offsetX;
    final_y_ = e.offsetY;
    // The end point is summed in advance so that a decide press can jump there. From offset (10,
    // 0), x steps {0, 40} and y steps {30, 0} give (50, 30).
    for (int s = 0; s < segment_count_; ++s) {
      final_x_ += path_->xSteps[s];
      final_y_ += path_->ySteps[s];
    }
    // Reads segment 0 at once, so a path needs at least one segment.
    StartSegment();
  } else {
    // No such round or winner: nothing to move.
    mode_ = kAdvanced;
  }
  for (int slot = 0; slot < kVsSlots; ++slot) {
    const VsEntry& e = t.entries[slot];
    SetSlotIcon(slot, e.chara);
    icons_[slot].SetChosenClip(e.inTournament != 0 ? kHighlighted : kLost);
    icons_[slot].SetPlayerMark(e.isPlayer != 0);
    icons_[slot].Open();
  }
  PlayOpenClip();
}

void CVsMenuTournamentUi::StepAdvance(uint32_t pressed) {
  VsEntry& e = GetVsTournament().entries[moving_slot_];
  // Decide here only skips the movement; answering takes another press in kAdvanced. The offsets
  // are written to the shared entry, so the icon starts the next round from where it stopped.
  if (path_ == nullptr || (pressed & kDecide) != 0) {
    e.offsetX = final_x_;
    e.offsetY = final_y_;
    mode_ = kAdvanced;
    return;
  }
  const bool x_there = Approach(&e.offsetX, step_x_, target_x_);
  const bool y_there = Approach(&e.offsetY, step_y_, target_y_);
  // Both axes must arrive before the next segment starts, so the shorter one waits.
  if (!x_there || !y_there) return;
  if (++segment_ >= segment_count_) {
    mode_ = kAdvanced;
    return;
  }
  StartSegment();
}

// --------------------------------------------------------------- placement

void CVsMenuTournamentUi::MovePlacementCursor(int slot) {
  // Also drops a negative slot from a failed search. Only icons change here; the entry is written
  // in ConfirmPlacement.
  if (!IsVsSlot(slot) || slot == cursor_) return;
  if (IsVsSlot(cursor_)) {
    SetSlotIcon(cursor_, kVsEmpty);
    icons_[cursor_].SetChosenClip(kHighlighted);
    icons_[cursor_].PlayChosenClip();
  }
  cursor_ = slot;
  SetSlotIcon(cursor_, GetVsTournament().placeChara);
  icons_[cursor_].SetChosenClip(kPlacing);
  icons_[cursor_].PlayChosenClip();
  PlaySeCursor(nullptr, 0);
}

void CVsMenuTournamentUi::ConfirmPlacement() {
  VsTournamentState& t = GetVsTournament();
  if (!IsVsSlot(cursor_)) return;
  // A refused monster leaves answer_ at -1, so the player can go on and choose another slot.
  if (t.placeChara == VsMonsterCharaId && !CanPlaceMonster(cursor_)) {
    PlaySeError(nullptr, 0);
    return;
  }
  answer_ = 0;
  PlaySeDecide(nullptr, 0);
  t.entries[cursor_].chara = t.placeChara;
  // Records the entry's place in the order of entry; entryCount itself is not advanced here.
  t.entries[cursor_].order = t.entryCount;
  icons_[cursor_].SetChosenClip(kHighlighted);
  icons_[cursor_].PlayChosenClip();
}

void CVsMenuTournamentUi::StepPlacement(uint32_t pressed, uint32_t repeat) {
  const VsTournamentState& t = GetVsTournament();
  const int moved = PointerHitMove(kVsPointerScreen, kPlaceRects, kVsSlots, nullptr);
  const int clicked = PointerHitClick(kVsPointerScreen, kPlaceRects, kVsSlots, nullptr);
  // The pointer takes precedence: while it hits a rectangle, buttons are ignored for that frame.
  // The move comes before the click, so both in one frame confirm the newly chosen slot.
  if (moved >= 0 || clicked >= 0) {
    if (moved >= 0 && moved != cursor_ && t.entries[moved].chara < 0) MovePlacementCursor(moved);
    if (clicked >= 0) ConfirmPlacement();
    return;
  }
  if ((pressed & kDecide) != 0) {
    ConfirmPlacement();
  } else if ((pressed & kCancel) != 0) {
    // Answers are 0 for decide, 1 for cancel and 3 for the setup menu. Cancel also takes the
    // unplaced character's icon off the slot.
    answer_ = 1;
    PlaySeCancel(nullptr, 0);
    if (IsVsSlot(cursor_)) {
      SetSlotIcon(cursor_, kVsEmpty);
      icons_[cursor_].SetChosenClip(kHighlighted);
      icons_[cursor_].PlayChosenClip();
    }
  } else if ((pressed & kSetupMenu) != 0) {
    answer_ = 3;
    PlaySeCursor(nullptr, 0);
  } else if ((repeat & kLeft) != 0) {
    MovePlacementCursor(NextEmptySlot(cursor_, kVsSlots, -1));
  } else if ((repeat & kRight) != 0) {
    MovePlacementCursor(NextEmptySlot(cursor_, kVsSlots, +1));
  }
}

// -------------------------------------------------------------- per frame

bool CVsMenuTournamentUi::GetIconMatrix(int slot, Matrix44* out) const {
  if (!IsVsSlot(slot) || out == nullptr) return false;
  const ModelInstance* model = GetModel(0);
  const Matrix44* at = model != nullptr ? model->GetBoneMatrix(nodes_[slot]) : nullptr;
  if (at == nullptr) return false;
  *out = *at;
  const VsEntry& e = GetVsTournament().entries[slot];
  out->r[3].x += e.offsetX;
  out->r[3].y += e.offsetY;
  return true;
}

void CVsMenuTournamentUi::PlaceIcons() {
  for (int slot = 0; slot < kVsSlots; ++slot) {
    icons_[slot].Move();
    Matrix44 m;
    if (GetIconMatrix(slot, &m)) icons_[slot].SetWorldMatrix(m);
  }
}

void CVsMenuTournamentUi::PostUpdate() {
  // Input stops while a tutorial is busy or an answer is waiting, which also pauses a moving icon.
  if (!IsAnyTutorialBusy() && answer_ == -1) {
    const uint32_t pressed = GetMenuButtonsPressed();
    // The advance runs during the opening clip too; the other modes wait for the loop clip, so
    // early presses do nothing.
    if (mode_ == kAdvancing) {
      StepAdvance(pressed);
    } else if (IsInLoopClip()) {
      switch (mode_) {
        case kPlacement:
          StepPlacement(pressed, GetMenuButtonsRepeat());
          break;
        case kDrawn:
        case kDrawnAgain:
          if ((pressed & kDecide) != 0) {
            answer_ = 0;
            PlaySeDecide(nullptr, 0);
          } else if ((pressed & kCancel) != 0) {
            answer_ = 1;
            PlaySeCancel(nullptr, 0);
          } else if ((pressed & kSetupMenu) != 0) {
            answer_ = 3;
            PlaySeCursor(nullptr, 0);
          }
          break;
        case kAdvanced:
          if ((pressed & kDecide) != 0) {
            answer_ = 0;
            PlaySeDecide(nullptr, 0);
          }
          break;
        default:
          break;
      }
    }
  }
  CMenuBaseUi::PostUpdate();
  // Comes after the input step, so an offset changed in this frame already shows in the icon's
  // matrix.
  PlaceIcons();
}
