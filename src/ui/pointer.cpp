/*
 * Turns the mouse state into points of a layout and tests those points against named rectangles of
 * a table. A position goes from the input snapshot through ScaleToLayout or MapLetterboxed into
 * PollEvent, which adds the event test; the hit functions then copy the wanted rectangles into
 * shared scratch arrays and return the index of the first one hit. SetTable must come before the
 * rectangle lookups, and Update must run once a frame, since the move event compares with the
 * position it saved. Table reads go through ViewScreen, which checks a screen's bytes first.
 */
#include "ui/pointer.h"

#include <bit>
#include <cstring>

#include "assets/cat_asset.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/frame.h"
#include "input/input.h"

namespace {

constinit PointerState g_pointer;

constexpr int32_t kMaxNamedRects = 32;

// Scratch of the named-rectangle hit tests (main frame thread only).
NamedRect g_scratch_rects[kMaxNamedRects];
Float2 g_scratch_offsets[kMaxNamedRects];

// Words of a PointerRecord.
constexpr int kWordX = 3, kWordY = 4;
constexpr int kWordClickTag = 6;
constexpr int32_t kClickTag = 2;
// Word 6 has two meanings: the tag in a click record, the x position in a drag record. A reader
// must know which kind it asked for.
constexpr int kWordDragX = 6, kWordDragY = 7;
constexpr int kWordPressX = 9, kWordPressY = 10;

// The cursor (pixels) in layout units by the screen's size.
Float2 ScaleToLayout(float x, float y, const PointerLayout& layout) {
  // On a 1280 x 720 screen the UI layout (960 x 544, scale 2) turns cursor (640, 360) into (960,
  // 544): 640 * 2 * 960 / 1280 and 360 * 2 * 544 / 720.
  return {x * layout.scale * (layout.width / static_cast<float>(GetScreenWidth())),
          y * layout.scale * (layout.height / static_cast<float>(GetScreenHeight()))};
}

// The cursor in layout units by where it lies in the 16:9 picture.
Float2 MapLetterboxed(float x, float y, const PointerLayout& layout) {
  float u = 0.0f, v = 0.0f;
  PointerToLayout(x, y, &u, &v);
  return {layout.width * u * layout.scale, layout.height * v * layout.scale};
}

Float2 PositionInLayout(float x, float y, const PointerLayout& layout) {
  return IsLetterboxed() ? MapLetterboxed(x, y, layout) : ScaleToLayout(x, y, layout);
}

float Clamp01(float f) { return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f; }

// A point is a rectangle without size; anchor 0 keeps RectFromRecord from shifting it.
NamedRect PointRect(float x, float y) { return NamedRect{x, y, 0.0f, 0.0f, 0, 0, {0, 0}}; }

// For a record at x 500 with width 200, anchor 1 puts the left edge at 400 and anchor 2 at 300;
// other values leave it at 500.
float AnchorShift(uint8_t anchor, float size) {
  if (anchor == 1) return size * 0.5f;
  if (anchor == 2) return size;
  return 0.0f;
}

// Screen n of the table, checked: its bytes and its record count.
struct ScreenView {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t count = 0;
};

bool ViewScreen(int32_t n, ScreenView* out) {
  const PointerState& p = g_pointer;
  if (p.table() == nullptr) return false;
  int32_t bytes = 0;
  const uint8_t* entry = GetPackageEntry(p.table(), p.table_size(), n, &bytes);
  if (entry == nullptr || bytes < 4) return false;
  // The records are read in place; the table buffer itself is aligned.
  if (reinterpret_cast<uintptr_t>(entry) % alignof(PointerRectRecord) != 0) return false;
  uint32_t count = 0;
  std::memcpy(&count, entry, sizeof count);
  // Divides the room instead of multiplying the count: where size_t has 32 bits, a huge count
  // could overflow the product and pass.
  if (count > (static_cast<uint32_t>(bytes) - 4) / sizeof(PointerRectRecord)) return false;
  *out = ScreenView{entry, static_cast<uint32_t>(bytes), count};
  return true;
}

}  // namespace

float PointerRecord::Float(int i) const { return std::bit_cast<float>(word[i]); }
void PointerRecord::SetFloat(int i, float value) { word[i] = std::bit_cast<uint32_t>(value); }

void InitPointerLayout1080(PointerLayout* layout) { *layout = PointerLayout{1920.0f, 1080.0f, 1.0f, 0}; }

PointerLayout PointerLayoutUi(int32_t button) { return PointerLayout{960.0f, 544.0f, 2.0f, button}; }

// ------------------------------------------------------------ coordinates

void PointerToLayout(float x, float y, float* u, float* v) {
  const float w = static_cast<float>(GetDesktopWidth());
  const float h = static_cast<float>(GetDesktopHeight());
  float fit[4];  // left, right, top, bottom
  Fit16x9Viewport(fit, w, h);
  float fx = x / w, fy = y / h;
  if (IsFullScreenMode()) {
    fx = x / static_cast<float>(GetAdapterModeWidth());
    fy = y / static_cast<float>(GetAdapterModeHeight());
  }
  if (u != nullptr) *u = Clamp01((fx - fit[0]) / (fit[1] - fit[0]));
  // With a picture from 0.125 to 0.875 of the height, a cursor at 0.3125 gives (0.3125 - 0.125) /
  // 0.75 = 0.25, and one at 0.05, on the bar, is clamped to 0.
  if (v != nullptr) *v = Clamp01((fy - fit[2]) / (fit[3] - fit[2]));
}

int32_t GetPointerPosition(Float3* out, int32_t enable, const PointerLayout& layout) {
  if (enable <= 0 || !IsInputReady()) return 0;
  int32_t sx = 0, sy = 0;
  GetMouseSnapshot(&sx, &sy);
  const Float2 p = PositionInLayout(static_cast<float>(sx), static_cast<float>(sy), layout);
  *out = Float3{p.x, p.y, 1.0f};
  return 1;
}

// Kinds 0 and 3 report a click, 1 and 2 a drag. The records asked for all receive the same values;
// the return value is how many of them count, 0 when there is no event.
int32_t FillPointerRecords(int32_t kind, PointerRecord* records, int32_t count, const PointerLayout& layout) {
  const int button = layout.button == kPointerRightButton ? 1 : 0;
  switch (kind) {
    case 0:
    case 3: {
      // Unlike the decide button, the release of a drag counts as a click.
      if (IsMouseBlocked() || GetMouseButtonStateCode(button) != kMouseReleased) return 0;
      MouseButtonRecord r;
      GetMouseButtonRecord(&r, button);
      const Float2 p = PositionInLayout(static_cast<float>(r.x), static_cast<float>(r.y), layout);
      for (int32_t i = 0; i < count; ++i) {
        records[i].SetFloat(kWordX, p.x);
        records[i].SetFloat(kWordY, p.y);
        records[i].SetInt(kWordClickTag, kClickTag);
      }
      return count;
    }
    case 1:
    case 2: {
      MouseButtonRecord r;
      // Without a pair n is 0 and so is the result, though the loop still writes the records;
      // callers must go by the result.
      const int32_t n = GetMouseButtonPair(&r, button) ? 1 : 0;
      // The motion is a distance: it is scaled but never moved by the bars.
      const Float2 d = ScaleToLayout(static_cast<float>(r.dx), static_cast<float>(r.dy), layout);
      const Float2 p = PositionInLayout(static_cast<float>(r.x), static_cast<float>(r.y), layout);
      const Float2 press =
          PositionInLayout(static_cast<float>(r.press_x), static_cast<float>(r.press_y), layout);
      for (int32_t i = 0; i < count; ++i) {
        records[i].SetFloat(kWordX, d.x);
        records[i].SetFloat(kWordY, d.y);
        records[i].SetFloat(kWordDragX, p.x);
        records[i].SetFloat(kWordDragY, p.y);
        records[i].SetFloat(kWordPressX, press.x);
        records[i].SetFloat(kWordPressY, press.y);
      }
      return count * n;
    }
    default:
      return 0;
  }
}

int32_t FillPointerRecordsInLayout(int32_t kind, PointerRecord* records, int32_t count,
                                   const PointerLayout& layout) {
  return FillPointerRecords(kind, records, count, layout);
}

int32_t FillPointerRecordsUi(int32_t kind, PointerRecord* records, int32_t count, int32_t button) {
  return FillPointerRecordsInLayout(kind, records, count, PointerLayoutUi(button));
}

// ------------------------------------------------------------ rectangles

void RectFromRecord(NamedRect* out, const NamedRect& record) {
  *out = NamedRect{record.x - AnchorShift(record.anchor_x, record.width),
                   record.y - AnchorShift(record.anchor_y, record.height),
                   record.width,
                   record.height,
                   0,
                   0,
                   {0, 0}};
}

// Edges that only touch do not overlap, so a point must lie strictly inside: for x 100 and width
// 200, 100 and 300 miss while 101 hits. A rectangle without size can therefore not be hit by a
// point. On a miss out is left as it was.
bool RectOverlap(const NamedRect& a, const NamedRect& b, RectOverlapResult* out) {
  if (a.x >= b.x + b.width || b.x >= a.x + a.width || a.y >= b.y + b.height || b.y >= a.y + a.height) {
    return false;
  }
  if (out != nullptr) {
    // Fractions of b: a point at x 150 against x 100 and width 200 gives left and right 0.25.
    // Values below 0 or above 1 mean that a reaches past b.
    out->left = (a.x - b.x) / b.width;
    out->right = (a.x + a.width - b.x) / b.width;
    out->top = (a.y - b.y) / b.height;
    out->bottom = (a.y + a.height - b.y) / b.height;
    out->hit = true;
  }
  return true;
}

bool RectOverlapWithOffset(const NamedRect& a, const NamedRect& b, float dx, float dy,
                           RectOverlapResult* out) {
  NamedRect ra, rb;
  RectFromRecord(&ra, a);
  RectFromRecord(&rb, b);
  rb.x += dx;
  rb.y += dy;
  return RectOverlap(ra, rb, out);
}

bool RectOverlapRecords(const NamedRect& a, const NamedRect& b, RectOverlapResult* out) {
  return RectOverlapWithOffset(a, b, 0.0f, 0.0f, out);
}

// Returns the lowest index hit, or -1, so earlier records win where rectangles overlap. Without
// results it stops at that record; with results it goes on, so that each entry gets its own hit
// flag.
int32_t HitTestRectRecords(const NamedRect& point, const NamedRect* records, int32_t count,
                           const Float2* offsets, RectOverlapResult* results) {
  int32_t first = -1;
  for (int32_t i = 0; i < count; ++i) {
    const float dx = offsets != nullptr ? offsets[i].x : 0.0f;
    const float dy = offsets != nullptr ? offsets[i].y : 0.0f;
    if (results == nullptr) {
      if (RectOverlapWithOffset(point, records[i], dx, dy, nullptr)) return i;
      continue;
    }
    // RectOverlap does not touch the result on a miss, so an old hit would otherwise remain.
    results[i].hit = false;
    if (RectOverlapWithOffset(point, records[i], dx, dy, &results[i]) && first < 0) first = i;
  }
  return first;
}

int32_t HitTestRecordList(const NamedRect& point, const NamedRect* records, int32_t count,
                          RectOverlapResult* results) {
  return HitTestRectRecords(point, records, count, nullptr, results);
}

int32_t HitTestRectList(float x, float y, const NamedRect* records, int32_t count,
                        RectOverlapResult* results) {
  return HitTestRecordList(PointRect(x, y), records, count, results);
}

int32_t HitTestPointRects(float x, float y, const NamedRect* records, int32_t count, const Float2* offsets,
                          RectOverlapResult* results) {
  return HitTestRectRecords(PointRect(x, y), records, count, offsets, results);
}

// ------------------------------------------------------------ the pointer

PointerState& GetPointerState() { return g_pointer; }

void PointerState::Clear() {
  table_ = nullptr;
  table_size_ = 0;
  x_ = y_ = prev_x_ = prev_y_ = 0.0f;
}

// Keeps the pointer without copying, so the buffer must stay alive until Clear or another SetTable
// replaces it.
void PointerState::SetTable(const uint8_t* table, size_t size) {
  table_ = table;
  table_size_ = table != nullptr ? size : 0;
}

// Shifts the last position into prev and reads a new one. If two calls read x 100 and then 120,
// prev is 100 and x 120, a move; a third call at 120 makes prev 120 as well, and the move is over.
// Without a readable position both stay as they are.
int32_t PointerState::Update() {
  if (table_ == nullptr) return -1;
  PointerLayout reference;
  InitPointerLayout1080(&reference);
  Float3 p;
  if (GetPointerPosition(&p, 1, reference) != 0) {
    prev_x_ = x_;
    prev_y_ = y_;
    x_ = p.x;
    y_ = p.y;
  }
  return 0;
}

int32_t PointerState::CheckActive() const { return table_ != nullptr ? 0 : -1; }

// Kinds are 0 position, 1 move, 2 click and 3 left button down. Kinds 0, 1 and 3 write out as soon
// as a position can be read, so out may be filled although the result is false.
bool PointerState::PollEvent(int32_t kind, Float2* out, const PointerLayout& layout) {
  Float3 p;
  switch (kind) {
    case 0:
      if (GetPointerPosition(&p, 1, layout) == 0) return false;
      *out = Float2{p.x, p.y};
      return true;
    case 1: {
      if (GetPointerPosition(&p, 1, layout) == 0) return false;
      *out = Float2{p.x, p.y};
      PointerLayout reference;
      InitPointerLayout1080(&reference);
      Float3 r;
      GetPointerPosition(&r, 1, reference);
      // Compared with prev and not with x_, which right after Update holds this same reading. The
      // test is made in 1080 units, as prev is, whatever layout the caller uses.
      return r.x != prev_x_ || r.y != prev_y_;
    }
    case 2: {
      PointerRecord record{};
      // A click is kind 0 for the record functions, kind 2 here. The button comes from layout,
      // unlike kind 3, which looks at the left button only.
      if (FillPointerRecordsInLayout(0, &record, 1, layout) < 1) return false;
      *out = Float2{record.Float(kWordX), record.Float(kWordY)};
      return true;
    }
    case 3: {
      if (GetPointerPosition(&p, 1, layout) == 0) return false;
      *out = Float2{p.x, p.y};
      const int32_t state = GetMouseLeftState();
      return state == kMousePressed || state == kMouseHeld;
    }
    default:
      return false;
  }
}

bool PointerState::PollEvent1080(int32_t kind, Float2* out) {
  PointerLayout reference;
  InitPointerLayout1080(&reference);
  return PollEvent(kind, out, reference);
}

int32_t PointerState::HitNamedRects(float x, float y, int32_t screen, const char* const* names, int32_t count,
                                    RectOverlapResult* results) {
  // Names past the 32nd are not tested, and their results are not written.
  if (count > kMaxNamedRects) count = kMaxNamedRects;
  std::memset(g_scratch_rects, 0, sizeof g_scratch_rects);
  for (int32_t i = 0; i < count; ++i) {
    // An unknown name leaves its slot zeroed: a rectangle without size, which no point hits. The
    // slot is kept so that the returned index is still the index into names.
    if (const NamedRect* r = PointerRectTable::FindRect(screen, names[i])) g_scratch_rects[i] = *r;
  }
  return HitTestRectList(x, y, g_scratch_rects, count, results);
}

int32_t PointerState::HitRectItems(float x, float y, int32_t screen, const PointerRectItem* items,
                                   int32_t count, RectOverlapResult* results) {
  if (count > kMaxNamedRects) count = kMaxNamedRects;
  std::memset(g_scratch_rects, 0, sizeof g_scratch_rects);
  std::memset(g_scratch_offsets, 0, sizeof g_scratch_offsets);
  for (int32_t i = 0; i < count; ++i) {
    if (const NamedRect* r = PointerRectTable::FindRect(screen, items[i].name)) {
      g_scratch_rects[i] = *r;
      g_scratch_offsets[i] = Float2{items[i].offset_x, items[i].offset_y};
    }
  }
  return HitTestPointRects(x, y, g_scratch_rects, count, g_scratch_offsets, results);
}

int32_t PointerState::HitMoveList(int32_t screen, const PointerRectItem* items, int32_t count,
                                  RectOverlapResult* results) {
  Float2 p;
  if (!PollEvent1080(1, &p)) return -1;
  return HitRectItems(p.x, p.y, screen, items, count, results);
}

int32_t PointerState::HitClickList(int32_t screen, const PointerRectItem* items, int32_t count,
                                   RectOverlapResult* results) {
  Float2 p;
  if (!PollEvent1080(2, &p)) return -1;
  return HitRectItems(p.x, p.y, screen, items, count, results);
}

namespace {
int32_t HitOnEvent(int32_t kind, int32_t screen, const char* const* names, int32_t count,
                   RectOverlapResult* results) {
  Float2 p;
  if (!g_pointer.PollEvent1080(kind, &p)) return -1;
  return g_pointer.HitNamedRects(p.x, p.y, screen, names, count, results);
}
}  // namespace

int32_t PointerHitMove(int32_t screen, const char* const* names, int32_t count, RectOverlapResult* results) {
  return HitOnEvent(1, screen, names, count, results);
}

int32_t PointerHitClick(int32_t screen, const char* const* names, int32_t count, RectOverlapResult* results) {
  return HitOnEvent(2, screen, names, count, results);
}

int32_t PointerHitHold(int32_t screen, const char* const* names, int32_t count, RectOverlapResult* results) {
  return HitOnEvent(3, screen, names, count, results);
}

// ------------------------------------------------------------ the table

const uint8_t* PointerRectTable::Screen(int32_t n) {
  ScreenView s;
  return ViewScreen(n, &s) ? s.data : nullptr;
}

const PointerRectRecord* PointerRectTable::Records(int32_t n) {
  ScreenView s;
  if (!ViewScreen(n, &s)) return nullptr;
  return reinterpret_cast<const PointerRectRecord*>(s.data + 4);
}

const char* PointerRectTable::RecordName(int32_t n, const PointerRectRecord* record) {
  ScreenView s;
  if (record == nullptr || !ViewScreen(n, &s)) return nullptr;
  // The offset counts from the start of the screen's entry, so record must belong to screen n. A
  // name whose terminator is not inside the entry is refused.
  const uint32_t at = record->name_offset;
  if (at >= s.size || std::memchr(s.data + at, 0, s.size - at) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(s.data + at);
}

int32_t PointerRectTable::Count(int32_t n) {
  ScreenView s;
  if (n < 0 || n >= kScreenCount || !ViewScreen(n, &s)) return 0;
  return static_cast<int32_t>(s.count);
}

// Matches a part of the name and takes the first record in table order: "BTN_1" also finds
// "BTN_10" if that comes earlier. text must not be null. A screen that fails its checks has count
// 0, so null records are not read.
const PointerRectRecord* PointerRectTable::FindByName(int32_t n, const char* text) {
  const int32_t count = Count(n);
  const PointerRectRecord* records = Records(n);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = RecordName(n, &records[i]);
    if (name != nullptr && std::strstr(name, text) != nullptr) return &records[i];
  }
  return nullptr;
}

const NamedRect* PointerRectTable::FindRect(int32_t n, const char* text) {
  const PointerRectRecord* record = FindByName(n, text);
  return record != nullptr ? &record->rect : nullptr;
}
