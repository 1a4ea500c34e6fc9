// The game's text calls and the colour markup.
#include "graphics/text/text_draw.h"

#include <cstddef>

#include "graphics/text/font.h"
#include "system/number_text.h"

namespace {

constexpr uint8_t kMarkup = 0x07;
constexpr uint32_t kTopLeftNoShadow = kTextNoShadow;
// Segments are copied into a fixed buffer; longer ones are cut.
constexpr int kSegmentBytes = 256;

uint8_t Byte(const char* p) { return static_cast<uint8_t>(*p); }

// The bytes 0xA0..0xDF left out here are cp932's one-byte katakana, so they stand alone and do not
// take the next byte with them.
bool IsTwoByte(uint8_t b) { return (b >= 0x7F && b <= 0x9F) || b >= 0xE0; }

// Bytes of the unit at p (a markup, a control byte or a visible character),
// never past the terminating zero.
int UnitLength(const char* p) {
  const uint8_t b = Byte(p);
  int want = 1;
  if (b == kMarkup) {
    // A colour markup is 0x07, 'c' and eight hex digits, 10 bytes in all. After 0x07 with any
    // other letter only the 0x07 itself is the unit, and the letter is then read as ordinary text.
    want = p[1] == 'c' ? 10 : p[1] == 'r' ? 2 : 1;
  } else if (b >= 0x20 && IsTwoByte(b)) {
    want = 2;
  }
  // Starts at one, so p must not point at the terminating zero. A markup cut short, such as 0x07
  // 'c' 'F' 'F' at the end of a text, gives 4 and not 10, and the caller's walk lands on the zero.
  int n = 1;
  while (n < want && p[n] != 0) ++n;
  return n;
}

bool IsVisible(uint8_t b) { return b >= 0x20; }

int CopyBounded(char* destination, size_t capacity, const char* source, int count, int skip) {
  size_t out = 0;
  int passed = 0, copied = 0;
  const char* p = source;
  while (*p != 0 && copied < count) {
    const int n = UnitLength(p);
    const bool visible = IsVisible(Byte(p));
    // Decided before the counters move, so control bytes and markup that follow the last skipped
    // character are copied too: "A\nB" with skip 1 and count 1 gives "\nB". The loop ends at the
    // count, so whatever follows the last copied character stays behind.
    const bool take = passed >= skip;
    if (visible) {
      if (take) {
        ++copied;
      } else {
        ++passed;
      }
    }
    if (take) {
      // A unit goes in whole or not at all, so a two-byte character is never split, and the
      // comparison keeps one byte for the zero: a 256-byte buffer takes at most 255.
      if (out + static_cast<size_t>(n) >= capacity) break;
      for (int i = 0; i < n; ++i) destination[out++] = p[i];
    }
    p += n;
  }
  destination[out] = 0;
  return copied;
}

struct Colour {
  float r, g, b, a;
};

// Cuts the text at each newline and markup and hands every piece to draw with its own pen and
// colour. With apply_colour false the markup still cuts the text and stays invisible, but the
// call's colour holds throughout.
template <typename DrawSegment>
void WalkMarkupText(const char* text, float x, float y, float scale_x, float scale_y, float line_spacing,
                    const Colour& call_colour, bool apply_colour, DrawSegment draw) {
  if (text == nullptr || *text == 0) return;
  Colour colour = call_colour;
  float pen_x = x, pen_y = y;
  int line = 0;
  // A line is 32 units high before scaling: a line_spacing of 4 with scale_y 0.5 gives steps of
  // 18.
  const float line_step = (32.0f + line_spacing) * scale_y;
  char segment[kSegmentBytes];
  const char* start = text;
  int chars = 0;
  auto flush = [&]() {
    CopyBounded(segment, sizeof segment, start, chars, 0);
    draw(segment, pen_x, pen_y, colour);
  };
  const char* p = text;
  while (*p != 0) {
    const uint8_t b = Byte(p);
    const int n = UnitLength(p);
    if (b == 0x0A) {
      flush();
      ++line;
      pen_x = x;
      // Worked out from the line number and the starting y, so rounding does not add up from line
      // to line.
      pen_y = y + static_cast<float>(line) * line_step;
      start = p + n;
      chars = 0;
    } else if (b == kMarkup) {
      flush();
      // Measures what flush has just left in segment, so it must come after it. The next piece
      // then starts where this one ended.
      pen_x += MeasureTextWidth(segment, scale_x);
      // Only a complete colour markup is 10 bytes long, so a truncated one changes nothing and no
      // digits are read past the zero. The alpha is multiplied by the call's: digits FF with a
      // call alpha of 0.5 give 0.5, which lets a whole text fade together.
      if (apply_colour && n == 10) {
        colour = {ParseHex(p + 2, 2) / 255.0f, ParseHex(p + 4, 2) / 255.0f, ParseHex(p + 6, 2) / 255.0f,
                  ParseHex(p + 8, 2) / 255.0f * call_colour.a};
      } else if (apply_colour && p[1] == 'r') {
        colour = call_colour;
      }
      start = p + n;
      chars = 0;
    } else if (IsVisible(b)) {
      ++chars;
    }
    p += n;
  }
  // The last piece has no newline or markup after it to set off its drawing.
  flush();
}

}  // namespace

void DrawTextAt(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                float scale_y, uint32_t flags, float depth, float char_spacing, float line_spacing) {
  DrawTextBox(text, flags, x, y, r, g, b, a, scale_x, scale_y, depth, char_spacing, line_spacing);
}

void DrawTextAtEx(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                  float scale_y, uint32_t flags, float depth, float shadow_r, float shadow_g,
                  float shadow_b) {
  DrawTextBoxEx(text, flags, x, y, r, g, b, a, scale_x, scale_y, depth, shadow_r, shadow_g, shadow_b);
}

float MeasureTextWidth(const char* text, float scale_x) {
  float widths[kMaxTextLines] = {};
  float height = 0.0f;
  // The height is thrown away, so its scale does not matter. The array needs its full
  // kMaxTextLines entries although only the first is returned.
  MeasureText(text, widths, &height, scale_x, 1.0f);
  return widths[0];
}

int CountTextChars(const char* text) {
  int count = 0;
  for (const char* p = text; p != nullptr && *p != 0; p += UnitLength(p)) {
    if (IsVisible(Byte(p))) ++count;
  }
  return count;
}

int CopyTextChars(char* destination, const char* source, int count, int skip) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    *destination = 0;
    return 0;
  }
  // The largest size_t switches the capacity check off, so the caller must provide room for all
  // copied bytes, markup included, and the zero.
  return CopyBounded(destination, static_cast<size_t>(-1), source, count, skip);
}

void DrawColourMarkupText(const char* text, float x, float y, float r, float g, float b, float a,
                          float scale_x, float scale_y, float depth, float char_spacing, float line_spacing) {
  WalkMarkupText(text, x, y, scale_x, scale_y, line_spacing, {r, g, b, a}, true,
                 [&](const char* segment, float px, float py, const Colour& c) {
                   DrawTextAt(segment, px, py, c.r, c.g, c.b, c.a, scale_x, scale_y, kTopLeftNoShadow, depth,
                              char_spacing, line_spacing);
                 });
}

void DrawBacklogText(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                     float scale_y, float depth, float shadow_r, float shadow_g, float shadow_b,
                     float char_spacing, float line_spacing) {
  // Set before the walk because DrawTextAtEx has no spacing arguments to pass on.
  SetTextDrawParams(char_spacing, line_spacing);
  WalkMarkupText(text, x, y, scale_x, scale_y, line_spacing, {r, g, b, a}, false,
                 [&](const char* segment, float px, float py, const Colour& c) {
                   DrawTextAtEx(segment, px, py, c.r, c.g, c.b, c.a, scale_x, scale_y, kTopLeftNoShadow,
                                depth, shadow_r, shadow_g, shadow_b);
                 });
}
