#pragma once
// The mouse as a pointer over the menus: the cursor in layout coordinates
// (the 1920 x 1080 reference layout, or the 960 x 544 interface layout at
// scale 2), corrected for the bars of a letterboxed picture; click, drag,
// move and hold events; hit tests of points against rectangles; and the
// table of named rectangles of the menu screens, loaded once at boot.
//
// Everything here runs on the main frame thread (the system task's update
// and the menus' task callbacks); the hit tests share module scratch
// storage and are not re-entrant. Clear runs on the window thread when the
// game flow starts and ends, while no frame runs.
#include <cstddef>
#include <cstdint>

#include "system/vector_math.h"

// A layout space. button 2 selects the right mouse button, anything else
// the left.
struct PointerLayout {
  float width;
  float height;
  float scale;
  int32_t button;
};
inline constexpr int32_t kPointerRightButton = 2;
// The reference layout: 1920, 1080, scale 1, left button. The menu
// rectangles are in its units.
void InitPointerLayout1080(PointerLayout* layout);
// The interface layout: 960, 544, scale 2.
PointerLayout PointerLayoutUi(int32_t button);

// A rectangle as the table holds it: a position that the anchors say is
// an edge or the centre. A point is a rectangle of size 0 with anchors 0.
struct NamedRect {
  float x;
  float y;
  float width;
  float height;
  uint8_t anchor_x;  // 0 x is the left edge, 1 the centre, 2 the right edge
  uint8_t anchor_y;  // 0 y is the top edge, 1 the centre, 2 the bottom edge
  uint8_t spare[2];
};
static_assert(sizeof(NamedRect) == 20);

// One record of a screen of the rectangle table.
struct PointerRectRecord {
  uint32_t name_offset;  // from the start of the screen
  NamedRect rect;
};
static_assert(sizeof(PointerRectRecord) == 24);

// Where the first rectangle lies in the second: its edges as fractions of
// the second's width and height from its left and top edges (not clamped).
// For a point left = right and top = bottom.
struct RectOverlapResult {
  bool hit;
  float left;
  float right;
  float top;
  float bottom;
};

// A named rectangle moved by an offset (lists that scroll).
struct PointerRectItem {
  const char* name;
  float offset_x;
  float offset_y;
};

// 22 words per record, filled for the caller by FillPointerRecords; the
// words it does not write keep what the caller put there.
struct PointerRecord {
  static constexpr int kWords = 22;
  uint32_t word[kWords];

  float Float(int i) const;
  void SetFloat(int i, float value);
  int32_t Int(int i) const { return static_cast<int32_t>(word[i]); }
  void SetInt(int i, int32_t value) { word[i] = static_cast<uint32_t>(value); }
};

// ------------------------------------------------------------ coordinates

// A cursor position (pixels) as fractions 0..1 of the visible 16:9 picture.
// Either output may be null.
void PointerToLayout(float x, float y, float* u, float* v);
// The cursor in layout units (z = 1); 0 when enable <= 0 or the mouse is
// not up yet, else 1.
int32_t GetPointerPosition(Float3* out, int32_t enable, const PointerLayout& layout);
// Kinds 0 and 3: on the frame the layout's button is released (a drag's
// release too), words 3, 4 = the cursor and word 6 = 2 in every record;
// answers count, else 0. Kinds 1 and 2: words 3, 4 = the frame's motion,
// 6, 7 = the cursor, 9, 10 = where the press began; answers count while
// the button is pressed, held, released or dragging, else 0. Other kinds
// answer 0.
int32_t FillPointerRecords(int32_t kind, PointerRecord* records, int32_t count, const PointerLayout& layout);
int32_t FillPointerRecordsInLayout(int32_t kind, PointerRecord* records, int32_t count,
                                   const PointerLayout& layout);
// In the interface layout with that button.
int32_t FillPointerRecordsUi(int32_t kind, PointerRecord* records, int32_t count, int32_t button);

// ------------------------------------------------------------ rectangles

// The record's rectangle with its anchors applied (anchors 0 in the result).
void RectFromRecord(NamedRect* out, const NamedRect& record);
// Whether a overlaps b; touching edges do not, and a point hits only
// strictly inside. On a hit the result, when given, says where a lies in b.
bool RectOverlap(const NamedRect& a, const NamedRect& b, RectOverlapResult* out);
// Anchors both, moves b by dx, dy, then RectOverlap.
bool RectOverlapWithOffset(const NamedRect& a, const NamedRect& b, float dx, float dy,
                           RectOverlapResult* out);
bool RectOverlapRecords(const NamedRect& a, const NamedRect& b, RectOverlapResult* out);
// The index of the first record the point hits, or -1. With results every
// record is tested and results[i].hit says whether record i was hit;
// without, the test stops at the first hit. offsets[i], when given, moves
// record i.
int32_t HitTestRectRecords(const NamedRect& point, const NamedRect* records, int32_t count,
                           const Float2* offsets, RectOverlapResult* results);
int32_t HitTestRecordList(const NamedRect& point, const NamedRect* records, int32_t count,
                          RectOverlapResult* results);
int32_t HitTestRectList(float x, float y, const NamedRect* records, int32_t count,
                        RectOverlapResult* results);
int32_t HitTestPointRects(float x, float y, const NamedRect* records, int32_t count, const Float2* offsets,
                          RectOverlapResult* results);

// ------------------------------------------------------------ the pointer

// The pointer's state and the rectangle table it holds. The pointer is
// active exactly while a table is set.
class PointerState {
 public:
  constexpr PointerState() = default;
  ~PointerState() { Reset(); }
  PointerState(const PointerState&) = delete;
  PointerState& operator=(const PointerState&) = delete;

  // Forgets the table and the positions; the pointer is inactive.
  void Clear();
  void Reset() { Clear(); }

  // The loaded rectangle file, size bytes of it read; a null table makes
  // the pointer inactive. The buffer must outlive its use here.
  void SetTable(const uint8_t* table, size_t size);
  const uint8_t* table() const { return table_; }
  size_t table_size() const { return table_size_; }

  // Once a frame: keeps the previous cursor and takes the new one in the
  // reference layout. -1 while inactive, else 0.
  int32_t Update();
  // 0 when active, -1 otherwise.
  int32_t CheckActive() const;
  Float2 current() const { return {x_, y_}; }
  Float2 previous() const { return {prev_x_, prev_y_}; }

  // Whether the event of that kind happened this frame, with the pointer's
  // position in the layout: 0 the position is known, 1 it moved since the
  // previous frame, 2 the layout's button was clicked (released), 3 the
  // left button is down. Other kinds answer false.
  bool PollEvent(int32_t kind, Float2* out, const PointerLayout& layout);
  bool PollEvent1080(int32_t kind, Float2* out);

  // The index of the first of the screen's named rectangles (at most 32
  // names) that the point hits, or -1; a name the screen does not hold
  // never hits.
  int32_t HitNamedRects(float x, float y, int32_t screen, const char* const* names, int32_t count,
                        RectOverlapResult* results);
  // The same for named rectangles moved by the items' offsets.
  int32_t HitRectItems(float x, float y, int32_t screen, const PointerRectItem* items, int32_t count,
                       RectOverlapResult* results);
  // The item the pointer moved into or clicked this frame, or -1.
  int32_t HitMoveList(int32_t screen, const PointerRectItem* items, int32_t count,
                      RectOverlapResult* results);
  int32_t HitClickList(int32_t screen, const PointerRectItem* items, int32_t count,
                       RectOverlapResult* results);

 private:
  const uint8_t* table_ = nullptr;
  size_t table_size_ = 0;
  float x_ = 0.0f, y_ = 0.0f;
  float prev_x_ = 0.0f, prev_y_ = 0.0f;
};

// The one pointer.
PointerState& GetPointerState();

// The named rectangle of the screen that the pointer moved into, clicked
// (in the frame the left button is released, a drag's release too) or
// holds the left button on; -1 when none or no such event. Reference
// layout.
int32_t PointerHitMove(int32_t screen, const char* const* names, int32_t count, RectOverlapResult* results);
int32_t PointerHitClick(int32_t screen, const char* const* names, int32_t count, RectOverlapResult* results);
int32_t PointerHitHold(int32_t screen, const char* const* names, int32_t count, RectOverlapResult* results);

// The rectangle table of the pointer: a packed asset file whose type-0
// entries are the screens (0 to 15 are used). A screen is a count N, N
// records and their names. Everything read is checked against the loaded
// file: a screen whose records do not fit in its entry (or that does not
// start on a 4-byte boundary, as the records are read in place) is
// missing, and a record whose name does not lie and end inside its screen
// has no name.
class PointerRectTable {
 public:
  static constexpr int32_t kScreenCount = 16;

  // Screen n's entry; null without a table or such a screen.
  static const uint8_t* Screen(int32_t n);
  // Its first record, or null.
  static const PointerRectRecord* Records(int32_t n);
  // The record's name, or null.
  static const char* RecordName(int32_t n, const PointerRectRecord* record);
  // N of screen n; 0 for n outside 0..15 or a missing screen.
  static int32_t Count(int32_t n);
  // The first record of screen n whose name contains text, or null.
  static const PointerRectRecord* FindByName(int32_t n, const char* text);
  static const NamedRect* FindRect(int32_t n, const char* text);
};
