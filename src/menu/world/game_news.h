#pragma once
// The city news list of the world-map hub: a grid of ten character icons in
// two rows of five and, for the chosen one, a page of three city events,
// drawn as two rows of a 3D UI layer bound to the "GAMENEWS" package (row
// 0 the grid window "GAMENEWS_UI_W1", row 1 the page window
// "GAMENEWS_UI_W2"). An event is listed by name once available, else as
// "NEWS_HATENA"; a NEW mark flags available events not yet watched.
// Choosing an available event ends the list with result 2, the character
// and the event.
//
// The hub drives it: Init at scene start, Load and Bind while loading,
// Open, then every frame Move, Update(dt) and Draw while IsRunning, then
// GetResult, GetCharaId and GetCityId; Release at scene end.
//
// Threads: Move on MainThread (second update, under the render lock),
// Update in the update pass, Draw on DispThread.
#include <cstdint>

#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/ui_layers.h"

// Text `occurrence` (0 the first) of the label in the "NEWSTEXT" table;
// null when there is none or occurrence is negative.
const char* GetNewsText(const char* label, int occurrence);

class CGameNewsTop {
 public:
  static constexpr int kGridIndices = 10;
  static constexpr int kColumns = 5;
  static constexpr int kEvents = 3;
  static constexpr int kLabelBytes = 64;
  // A name longer than this many bytes is squeezed to fit.
  static constexpr int kFullNameBytes = 30;
  static constexpr float kTextScale = 0.8f;

  enum State : int32_t { kClosed = 0, kOpening = 1, kGrid = 2, kPage = 3, kLeaving = 4 };
  enum Result : int32_t { kRunning = 0, kBack = 1, kChosen = 2 };

  CGameNewsTop() = default;
  CGameNewsTop(const CGameNewsTop&) = delete;
  CGameNewsTop& operator=(const CGameNewsTop&) = delete;
  virtual ~CGameNewsTop();

  static void Construct();
  static void Destroy();

  void Init();
  void Release();
  void Load();
  void Bind();
  void Open();
  void Move();
  void Update(float dt);
  void Draw();

  int GetResult() const { return result_; }
  // The character of the grid index.
  int GetCharaId() const { return chara_id_; }
  // The event cursor of the grid index.
  int GetCityId() const { return event_cursor_[ValidIndex(grid_index_) ? grid_index_ : 0]; }

  // ------------------------------------------------------- what it shows
  bool IsRunning() const { return running_ != 0; }
  int GetState() const { return state_; }
  int GetGridColumn() const { return column_; }
  int GetGridRow() const { return row_; }
  int GetGridIndex() const { return grid_index_; }
  const char* GetLabel(int event) const { return ValidEvent(event) ? labels_[event] : ""; }
  // What event i shows: its name when available (the hidden text when the
  // table lacks it), else "NEWS_HATENA"; and whether it wears the mark.
  const char* EventText(int event) const;
  bool ShowsMark(int event) const;
  // The x scale a name is drawn at.
  static float NameScaleX(const char* name);
  CGame3DUi_Cat& GetLayer() { return layer_; }
  CNewIconUi& GetNewMark() { return new_mark_; }
  CCursorLRUi& GetCursor() { return cursor_; }

  // Grid index to character id; -1 outside 0..9.
  static int CharacterOf(int grid_index);

 private:
  static bool ValidIndex(int g) { return g >= 0 && g < kGridIndices; }
  static bool ValidEvent(int e) { return e >= 0 && e < kEvents; }
  void Clear();
  void MakeLabels(int grid_index);
  void PlayRow(int row, const char* layout, int motion, int mat_anim, bool loop);
  bool RowEnded(int row) const;
  void ShowGrid();
  void Leave(int result);
  void MoveGrid();
  void MovePage();
  void RefreshNodes();

  uint8_t running_ = 0;
  int32_t state_ = kClosed;
  int32_t column_ = 0;
  int32_t row_ = 0;
  int32_t grid_index_ = 0;
  int32_t event_cursor_[kGridIndices] = {};
  int32_t first_event_[kGridIndices] = {};
  int32_t last_event_[kGridIndices] = {};
  char labels_[kEvents][kLabelBytes] = {};
  Float4 font_positions_[kEvents] = {};
  Float4 mark_positions_[kEvents] = {};
  int32_t font_bones_[kEvents] = {};
  int32_t cursor_bones_[kEvents] = {};
  int32_t mark_bones_[kEvents] = {};
  Matrix44 cursor_matrices_[kEvents] = {};
  Matrix44 mark_matrices_[kEvents] = {};
  int32_t result_ = kRunning;
  int32_t chara_id_ = 0;
  CGame3DUi_Cat layer_;
  CNewIconUi new_mark_;
  CCursorLRUi cursor_;
};

CGameNewsTop* GetGameNewsTop();
