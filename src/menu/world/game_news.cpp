/*
 * Lets the player pick a character on a two-row grid and then one of that character's three
 * events. Open plays the opening clips and looks up the page's bones; Move runs the state from
 * opening to grid, to page and back, and to leaving. The grid index drives everything shown:
 * MakeLabels turns it into the text labels and the character id, and both the availability checks
 * and Draw rely on these. The package has to be requested by Load and built by Bind before Open.
 * The result is set when leaving begins, but the menu keeps running until its closing clips have
 * ended.
 */
#include "menu/world/game_news.h"

#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/memory/static_slot.h"
#include "ui/menu_assets.h"
#include "ui/pointer.h"

namespace {

StaticSlot<CGameNewsTop> g_game_news;

constexpr int kGridIndices = CGameNewsTop::kGridIndices;
constexpr int kColumns = CGameNewsTop::kColumns;
constexpr int kEvents = CGameNewsTop::kEvents;

// Grid order is not character order: index 4, the last of the upper row, is character 8, and index
// 5, the first of the lower row, is character 4.
constexpr int kCharacterOf[kGridIndices] = {0, 1, 2, 3, 8, 4, 5, 6, 7, 9};

constexpr int kGridRow = 0;
constexpr int kPageRow = 1;
constexpr const char* kGridClips = "GAMENEWS_UI_W1";
constexpr const char* kPageClips = "GAMENEWS_UI_W2";
// The grid's motions are numbered by use: 0 opens, 1..10 loop on the selected cell, 11..20 confirm
// it and 21 leaves.
constexpr int kLeaveMotion = 21;

constexpr int kPointerScreen = 3;
constexpr const char* kGridRects[kGridIndices] = {
    "arccicon_u01", "arccicon_u02", "arccicon_u03", "arccicon_u04", "arccicon_u05",
    "arccicon_d01", "arccicon_d02", "arccicon_d03", "arccicon_d04", "arccicon_d05"};
constexpr const char* kEventRects[kEvents] = {"repotitle_01", "repotitle_02", "repotitle_03"};

constexpr const char* kFontNodes[kEvents] = {"font_00", "font_01", "font_02"};
constexpr const char* kCursorNodes[kEvents] = {"j_cur_00", "j_cur_01", "j_cur_02"};
constexpr const char* kMarkNodes[kEvents] = {"j_new_00", "j_new_01", "j_new_02"};

constexpr int kVoiceLine = 1;
constexpr float kMarkStep = 1.0f;

// The remainder of a negative number is negative in C++, hence the second step: -1 of 5 gives -1,
// then 4, while 5 of 5 gives 0.
int Wrap(int value, int count) { return ((value % count) + count) % count; }

}  // namespace

const char* GetNewsText(const char* label, int occurrence) {
  if (label == nullptr || occurrence < 0) return nullptr;
  return GetTextByLabel(kTextNews, label, occurrence);
}

void CGameNewsTop::Construct() { g_game_news.Construct(); }
void CGameNewsTop::Destroy() { g_game_news.Destroy(); }
CGameNewsTop* GetGameNewsTop() { return g_game_news.Get(); }

CGameNewsTop::~CGameNewsTop() = default;

int CGameNewsTop::CharacterOf(int grid_index) {
  return ValidIndex(grid_index) ? kCharacterOf[grid_index] : -1;
}

void CGameNewsTop::Clear() {
  running_ = 0;
  state_ = kClosed;
  column_ = row_ = grid_index_ = 0;
  for (int g = 0; g < kGridIndices; ++g) event_cursor_[g] = first_event_[g] = last_event_[g] = 0;
  for (int e = 0; e < kEvents; ++e) {
    labels_[e][0] = '\0';
    font_positions_[e] = mark_positions_[e] = Float4{};
    font_bones_[e] = cursor_bones_[e] = mark_bones_[e] = -1;
    cursor_matrices_[e] = mark_matrices_[e] = Matrix44{};
  }
  result_ = kRunning;
  chara_id_ = 0;
}

void CGameNewsTop::Init() {
  Clear();
  layer_.Init();
  new_mark_.Init();
  cursor_.Init();
}

void CGameNewsTop::Release() {
  // The rows' instances point into the package: they go first.
  layer_.Release();
  ReleaseGameNewsUiAsset();
  new_mark_.Release();
  cursor_.Release();
  Clear();
}

void CGameNewsTop::Load() { LoadGameNewsUiAsset(); }

void CGameNewsTop::Bind() {
  // The package must be built first, since the models and textures bound below are looked up in
  // it.
  BuildGameNewsUiAsset();
  layer_.Init();
  layer_.SetRowCount(2);
  layer_.AddModel(FindGameNewsUiModel(0, nullptr), FindGameNewsUiTexture(0, nullptr), kGridRow);
  layer_.AddModel(FindGameNewsUiModel(1, nullptr), FindGameNewsUiTexture(1, nullptr), kPageRow);
  new_mark_.SetCommonLayout();
  cursor_.SetCommonLayout();
}

// Labels go by grid index but availability goes by character: index 4 gives "NEWS_NAME_04_01" for
// event 1 and sets chara_id_ to 8. Each change of grid_index_ therefore needs a call here, or
// names and availability would belong to different characters.
void CGameNewsTop::MakeLabels(int grid_index) {
  if (!ValidIndex(grid_index)) return;
  for (int e = 0; e < kEvents; ++e) {
    std::snprintf(labels_[e], sizeof labels_[e], "%s%02d_%02d", "NEWS_NAME_", grid_index, e);
  }
  chara_id_ = CharacterOf(grid_index);
}

void CGameNewsTop::PlayRow(int row, const char* layout, int motion, int mat_anim, bool loop) {
  // A missing model or clip is skipped, and RowEnded counts a missing row as ended, so the menu
  // can still be stepped through.
  if (layer_.GetRowModel(row) == nullptr) return;
  layer_.ResetRowMotions(row);
  if (CRmo* m = FindGameNewsUiMotion(motion, layout)) {
    layer_.PlayMotion(row, m, loop, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  }
  // A negative number asks for the motion alone, as the grid's selection clips do.
  if (mat_anim < 0) return;
  int32_t size = 0;
  const uint8_t* anim = FindGameNewsUiMatAnimSized(mat_anim, layout, &size);
  if (anim != nullptr && size > 0)
    layer_.PlayMatAnim(row, anim, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
}

bool CGameNewsTop::RowEnded(int row) const {
  ModelInstance* m = layer_.GetRowModel(row);
  // A row the package lacks has nothing to wait for.
  if (m == nullptr) return true;
  return m->IsMotionFinished(0) && m->IsMatAnimFinished();
}

// Clear puts all event cursors back to 0, so a choice from an earlier run is not kept.
void CGameNewsTop::Open() {
  Clear();
  running_ = 1;
  MakeLabels(0);
  if (ModelInstance* page = layer_.GetRowModel(kPageRow)) {
    for (int e = 0; e < kEvents; ++e) {
      font_bones_[e] = page->FindBone(kFontNodes[e]);
      cursor_bones_[e] = page->FindBone(kCursorNodes[e]);
      mark_bones_[e] = page->FindBone(kMarkNodes[e]);
    }
  }
  for (int g = 0; g < kGridIndices; ++g) {
    event_cursor_[g] = 0;
    first_event_[g] = 0;
    last_event_[g] = kEvents - 1;
  }
  PlayRow(kGridRow, kGridClips, 0, 0, false);
  PlayRow(kPageRow, kPageClips, 0, 0, false);
  new_mark_.Open();
  state_ = kOpening;
  PlaySeWndOpen(nullptr, 0);
  PlayRandomCharaVoiceLine(kVoiceLine);
  result_ = kRunning;
}

// Entered when the opening ends and when the page is cancelled; grid_index_ is untouched, so the
// player returns to the same cell.
void CGameNewsTop::ShowGrid() {
  PlayRow(kGridRow, kGridClips, grid_index_ + 1, -1, true);
  MakeLabels(grid_index_);
  state_ = kGrid;
}

void CGameNewsTop::Leave(int result) {
  // The result is known from here on, but running_ stays 1 until Move sees both rows' closing
  // clips end.
  result_ = result;
  PlayRow(kGridRow, kGridClips, kLeaveMotion, 1, false);
  PlayRow(kPageRow, kPageClips, 2, 2, false);
  new_mark_.Close();
  state_ = kLeaving;
}

void CGameNewsTop::MoveGrid() {
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  // Cancel is tested before decide and decide before movement, so one frame carries out one action
  // at most.
  if ((pressed & kMenuButtonCancel) != 0) {
    PlaySeCancel(nullptr, 0);
    Leave(kBack);
    return;
  }
  if ((pressed & kMenuButtonDecide) != 0) {
    PlaySeDecide(nullptr, 0);
    PlayVoiceLine4Of(CharacterOf(grid_index_));
    // Cell 4 plays motion 15 here, against motion 5 for its selected loop.
    PlayRow(kGridRow, kGridClips, grid_index_ + 11, -1, false);
    MakeLabels(grid_index_);
    cursor_.PlayClip0();
    state_ = kPage;
    return;
  }
  int column = column_, row = row_;
  bool moved = false;
  const int hit = PointerHitMove(kPointerScreen, kGridRects, kGridIndices, nullptr);
  // With five columns, hit 7 is column 2 of row 1. A pointer resting on the current cell counts as
  // no move, yet it still keeps the direction buttons from being looked at.
  if (hit >= 0 && hit < kGridIndices) {
    column = hit % kColumns;
    row = hit > kColumns - 1 ? 1 : 0;
    moved = column != column_ || row != row_;
  } else if ((repeat & kMenuButtonUp) != 0) {
    --row;
    moved = true;
  } else if ((repeat & kMenuButtonRight) != 0) {
    ++column;
    moved = true;
  } else if ((repeat & kMenuButtonDown) != 0) {
    ++row;
    moved = true;
  } else if ((repeat & kMenuButtonLeft) != 0) {
    --column;
    moved = true;
  }
  if (!moved) return;
  PlaySeCursor(nullptr, 0);
  // Each axis wraps by itself: right from the last column returns to the first one of the same
  // row, and up from row 0 goes to row 1.
  row_ = Wrap(row, 2);
  column_ = Wrap(column, kColumns);
  grid_index_ = row_ * kColumns + column_;
  PlayRow(kGridRow, kGridClips, grid_index_ + 1, -1, true);
  MakeLabels(grid_index_);
}

void CGameNewsTop::MovePage() {
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  // A reference into the array, so each grid cell remembers its own event while the menu is open,
  // even after going back to the grid.
  int& cursor = event_cursor_[grid_index_];
  if ((pressed & kMenuButtonCancel) != 0) {
    ShowGrid();
    cursor_.PlayClip2();
    PlaySeCancel(nullptr, 0);
    return;
  }
  if ((pressed & kMenuButtonDecide) != 0) {
    // An event that is not available answers with the cancel sound and the page stays open.
    if (IsCityEventAvailable(chara_id_, cursor)) {
      cursor_.PlayClip2();
      PlaySeDecide(nullptr, 0);
      Leave(kChosen);
    } else {
      PlaySeCancel(nullptr, 0);
    }
    return;
  }
  const int hit = PointerHitMove(kPointerScreen, kEventRects, kEvents, nullptr);
  if (hit >= 0 && hit < kEvents) {
    if (hit != cursor) {
      cursor = hit;
      PlaySeCursor(nullptr, 0);
    }
  } else if ((repeat & kMenuButtonUp) != 0) {
    // With the range 0..2 set by Open, up from 0 goes to 2 and down from 2 goes to 0.
    cursor = cursor <= first_event_[grid_index_] ? last_event_[grid_index_] : cursor - 1;
    PlaySeCursor(nullptr, 0);
  } else if ((repeat & kMenuButtonDown) != 0) {
    cursor = cursor >= last_event_[grid_index_] ? first_event_[grid_index_] : cursor + 1;
    PlaySeCursor(nullptr, 0);
  }
}

// Names are drawn as screen text and need projected positions, while the new marks are placed in
// the world and need the whole matrix. Both are taken again on each Move, so they follow the
// page's animation.
void CGameNewsTop::RefreshNodes() {
  ModelInstance* page = layer_.GetRowModel(kPageRow);
  if (page == nullptr) return;
  for (int e = 0; e < kEvents; ++e) {
    if (const Matrix44* m = page->GetBoneMatrix(font_bones_[e])) {
      Float4 at = m->r[3];
      layer_.ProjectToScreen(&at, &m->r[3]);
      font_positions_[e] = at;
    }
    if (const Matrix44* m = page->GetBoneMatrix(mark_bones_[e])) {
      Float4 at = m->r[3];
      layer_.ProjectToScreen(&at, &m->r[3]);
      mark_positions_[e] = at;
      mark_matrices_[e] = *m;
    }
  }
}

void CGameNewsTop::Move() {
  if (running_ == 0) return;
  switch (state_) {
    case kOpening:
      // Cursor places are copied only during the opening, before its clip is replaced by the loop;
      // the later states keep using the last copy.
      if (ModelInstance* page = layer_.GetRowModel(kPageRow)) {
        for (int e = 0; e < kEvents; ++e) {
          if (const Matrix44* m = page->GetBoneMatrix(cursor_bones_[e])) cursor_matrices_[e] = *m;
        }
      }
      // Both rows must be done, because the page's loop and the grid's selection clip would cut
      // off whichever opening clip is still playing.
      if (RowEnded(kGridRow) && RowEnded(kPageRow)) {
        PlayRow(kPageRow, kPageClips, 1, 1, true);
        ShowGrid();
      }
      break;
    case kGrid:
      MoveGrid();
      break;
    case kPage:
      MovePage();
      break;
    case kLeaving:
      if (RowEnded(kGridRow) && RowEnded(kPageRow)) {
        state_ = kClosed;
        running_ = 0;
      }
      break;
    default:
      break;
  }
  RefreshNodes();
  layer_.EndFrame();
  new_mark_.Move();
  cursor_.Move();
}

void CGameNewsTop::Update(float dt) {
  if (running_ == 0) return;
  layer_.UpdateAll(dt);
  // The widgets step by a fixed frame, whatever the frame time.
  new_mark_.Update(kMarkStep);
  cursor_.Update(kMarkStep);
}

// An event that is not available never reveals its name. The result can still be null for an event
// outside the range, so callers have to check it.
const char* CGameNewsTop::EventText(int event) const {
  if (!ValidEvent(event)) return nullptr;
  const char* hidden = GetGameText("NEWS_HATENA", 0);
  if (!IsCityEventAvailable(chara_id_, event)) return hidden;
  // A name the table lacks shows as the hidden text.
  const char* name = GetNewsText(labels_[event], 0);
  return name != nullptr ? name : hidden;
}

bool CGameNewsTop::ShowsMark(int event) const {
  return ValidEvent(event) && IsCityEventAvailable(chara_id_, event) && !IsCityEventSeen(chara_id_, event);
}

// Long names are squeezed to the width of a full one: twice kFullNameBytes gives half of
// kTextScale. The length is in bytes, not characters, and a null name gets the plain scale.
float CGameNewsTop::NameScaleX(const char* name) {
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  if (length > static_cast<size_t>(kFullNameBytes)) {
    return static_cast<float>(kFullNameBytes) / static_cast<float>(length) * kTextScale;
  }
  return kTextScale;
}

void CGameNewsTop::Draw() {
  if (running_ == 0) return;
  layer_.DrawRow(kGridRow);
  layer_.DrawRow(kPageRow);
  const Matrix44& view = layer_.GetView();
  const Matrix44& projection = layer_.GetProjection();
  if (state_ == kGrid || state_ == kPage) {
    SelectFont(0);
    for (int e = 0; e < kEvents; ++e) {
      const char* text = EventText(e);
      if (text == nullptr) continue;
      // The hidden text keeps the plain scale; squeezing applies to real names alone.
      const bool named = IsCityEventAvailable(chara_id_, e) && GetNewsText(labels_[e], 0) != nullptr;
      DrawTextAt(text, font_positions_[e].x, font_positions_[e].y, 1.0f, 1.0f, 1.0f, 1.0f,
                 named ? NameScaleX(text) : kTextScale, kTextScale, 0x80000008u, 0.0f, -64.0f, -64.0f);
    }
    for (int e = 0; e < kEvents; ++e) {
      if (!ShowsMark(e)) continue;
      new_mark_.SetWorldMatrix(mark_matrices_[e]);
      new_mark_.Draw(view, projection);
    }
  }
  // The cursor shown is the one remembered for the current cell, so it takes that cell's place as
  // soon as the selection moves.
  const int cursor = event_cursor_[ValidIndex(grid_index_) ? grid_index_ : 0];
  if (ValidEvent(cursor)) cursor_.SetWorldMatrix(cursor_matrices_[cursor]);
  cursor_.Draw(view, projection);
}
