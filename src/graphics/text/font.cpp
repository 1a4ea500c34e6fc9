// Bitmap fonts and the text state.
#include "graphics/text/font.h"

#include <algorithm>
#include <cstring>

#include "graphics/draw/interface_quad.h"
#include "graphics/renderer.h"
#include "graphics/texture/texture.h"

namespace {

constexpr int kIconTexels = 64;

// Shared by all text calls. Placing and drawing read colour, depth and spacing from here rather
// than from arguments, so the text box functions must store theirs before the layout runs.
struct TextState {
  int selected_font = 0;
  int blend_mode[2] = {0, 0};
  float char_spacing = -1.0f;
  float line_spacing = 0.0f;
  float r = 1, g = 1, b = 1, a = 1;
  float shadow_r = 0, shadow_g = 0, shadow_b = 0, shadow_a = 1;
  float depth = 0.0f;
  int missing_narrow_cell = 0;
  int missing_wide_cell = 0;
};

TextState g_text;
FontTable g_fonts[2];
CTexture g_font_textures[2];
CTexture g_button_texture;
TextVertexObserver g_observer = nullptr;

bool IsLeadByte(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsNarrowByte(int b) { return (b >= 0x20 && b <= 0x7F) || (b >= 0xA0 && b <= 0xDF); }

// Packs both narrow ranges into one table: 0x20..0x7F gives 0..95 and 0xA0..0xDF gives 96..159, so
// 'A' (0x41) is 33. The byte must have passed IsNarrowByte first.
int NarrowIndex(int b) { return b <= 0x7F ? b - 0x20 : b - 0x40; }

// Leads 0x81..0x9F take rows 0..30 and 0xE0..0xFC rows 31..59, so code 0x8260 lands in row 1,
// column 32. Null when the lead is no lead byte or the trail is below 0x40.
GlyphEntry* WideEntry(FontTable& f, int lead, int trail) {
  if (!IsLeadByte(lead) || trail < 0x40 || trail > 0xFF) return nullptr;
  const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
  return &f.wide[row][trail - 0x40];
}

FontTable& Selected() { return g_fonts[g_text.selected_font]; }

uint8_t Byte(const char* p) { return static_cast<uint8_t>(*p); }

// A break is either a line feed or the two literal characters backslash and n. BreakLength relies
// on this test having passed.
bool IsBreak(const char* p) { return Byte(p) == 0x0A || (p[0] == '\\' && p[1] == 'n'); }
int BreakLength(const char* p) { return Byte(p) == 0x0A ? 1 : 2; }

// Full-width equivalents of the ASCII punctuation, searched in this order.
struct WideEquivalent {
  char c;
  uint16_t code;
};
constexpr WideEquivalent kWideEquivalents[] = {
    {'!', 0x8149}, {'"', 0x8168}, {'#', 0x8194},  {'$', 0x8190}, {'%', 0x8193}, {'&', 0x8195}, {'\'', 0x8166},
    {'(', 0x8169}, {')', 0x816A}, {'*', 0x8196},  {'+', 0x817B}, {',', 0x8143}, {'-', 0x817C}, {'.', 0x8144},
    {'/', 0x815E}, {':', 0x8146}, {';', 0x8147},  {'<', 0x8183}, {'=', 0x8181}, {'>', 0x8184}, {'?', 0x8148},
    {'@', 0x8197}, {'[', 0x816D}, {'\\', 0x818F}, {']', 0x816E}, {'^', 0x814F}, {'_', 0x8151}, {'`', 0x8165},
    {'{', 0x816F}, {'|', 0x8162}, {'}', 0x8170},  {'~', 0x8160},
};

// Glyphs waiting to be drawn, sorted by texture page because a batch binds a single page.
struct Layout {
  GlyphRecord records[kMaxFontPages][kGlyphBatchSize];
  bool narrow[kMaxFontPages][kGlyphBatchSize];
  int counts[kMaxFontPages];
};

// Places every glyph at its own origin; the shadow pass is black or, with
// shadow_colour, the state's shadow colour.
float DrawGlyphBatch(const GlyphRecord* records, const bool* narrow, int count, float y, float s, float t,
                     bool shadow, bool shadow_colour) {
  Vertex2D vertices[4 * kGlyphBatchSize];
  count = std::min(count, kGlyphBatchSize);
  if (count <= 0) return 0.0f;
  CTexture& object = g_font_textures[g_text.selected_font];
  // Without a texture the quads are still placed, since callers use the pen position that comes
  // back.
  const bool drawable = object.GetCount() > 0;
  const int page = records[0].cell >> 8;
  float pen = 0.0f;
  // Places the whole batch again for each pass, shifted by dx and dy. The pen left at the end is
  // that of the last glyph.
  auto pass = [&](float dx, float dy, float r, float g, float b) {
    for (int i = 0; i < count; ++i) {
      pen = PlaceGlyphQuad(&records[i], narrow[i], records[i].origin_x + dx, y + dy, s, t, &vertices[4 * i]);
      for (int k = 0; k < 4; ++k) {
        Vertex2D& v = vertices[4 * i + k];
        v.r = r;
        v.g = g;
        v.b = b;
        // The shadow fades with the text: both passes take the text's own alpha.
        v.a = g_text.a;
      }
    }
    if (!drawable) return;
    BindTexture(&object, page, 0);
    if (g_observer != nullptr) g_observer(vertices, 4 * count);
    DrawScreenVertices(vertices, 4 * count, true);
  };
  // The whole batch's shadow goes first, two layout units right and down, so it cannot cover a
  // neighbouring glyph of the same batch.
  if (shadow) {
    if (shadow_colour) {
      pass(2.0f, 2.0f, g_text.shadow_r, g_text.shadow_g, g_text.shadow_b);
    } else {
      pass(2.0f, 2.0f, 0.0f, 0.0f, 0.0f);
    }
  }
  pass(0.0f, 0.0f, g_text.r, g_text.g, g_text.b);
  return pen;
}

bool LayoutTextLines(const char* text, uint32_t flags, float x, float* y, float scale_x, float scale_y,
                     float origins[kMaxTextLines]) {
  // Top-left text needs no measuring, so this path succeeds even for an empty string.
  if ((flags & 0xF) == 0) {
    for (int i = 0; i < kMaxTextLines; ++i) origins[i] = x;
    return true;
  }
  float widths[kMaxTextLines] = {};
  float height = 0.0f;
  const int lines = MeasureText(text, widths, &height, scale_x, scale_y);
  if (lines == 0) return false;
  const int h = flags & 3;
  for (int i = 0; i < kMaxTextLines; ++i) {
    switch (h) {
      case 0:
        origins[i] = x;
        break;
      case 1:
        origins[i] = x - widths[i];
        break;
      case 2:
        origins[i] = x - widths[i] / 2.0f;
        break;
      default:
        origins[i] = 0.0f;
        break;
    }
  }
  const int v = (flags >> 2) & 3;
  if (v == 1) *y -= height;
  if (v == 2) *y -= height / 2.0f;
  return true;
}

// The Ex layout differs in its shadow colour and in icons 13 and 14.
void LayoutAndDrawText(const char* text, const float origins[kMaxTextLines], float y, float s, float t,
                       bool shadow, bool ex) {
  // Glyphs collect per page and are drawn when a batch fills, at an icon, at a line break and at
  // the end. Within a line, k counts characters, half counts half-width columns and pen is the
  // unscaled position; all of them restart at a break.
  Layout layout;
  std::memset(layout.counts, 0, sizeof(layout.counts));
  const FontTable* font = &Selected();
  int line = 0, k = 0, half = 0, flushed = 0;
  float pen = 0.0f, icon_offset = 0.0f, icon_pen = 0.0f;

  // Draws and empties every page. The icon branch uses the furthest pen and the running glyph
  // count to find where the text before it ended.
  auto flush = [&](float* largest) {
    for (int page = 0; page < kMaxFontPages; ++page) {
      const int n = layout.counts[page];
      if (n == 0) continue;
      const float p = DrawGlyphBatch(layout.records[page], layout.narrow[page], n, y, s, t, shadow, ex);
      if (largest != nullptr) *largest = std::max(*largest, p);
      flushed += n;
      layout.counts[page] = 0;
    }
  };

  const char* p = text;
  while (*p != 0) {
    GlyphRecord record{};
    record.index_in_line = static_cast<uint8_t>(k);
    record.line = static_cast<uint8_t>(line);
    record.half_column = static_cast<uint16_t>(half);
    record.pen_x = pen;
    // Glyphs after an icon keep their own pen and are moved right through the origin instead.
    // icon_offset is unscaled, hence the factor s.
    record.origin_x = icon_offset * s + origins[line];
    const uint8_t b0 = Byte(p);
    const DecodedTextChar c = DecodeTextChar(p);
    if (c.kind == kTextIcon) {
      float largest = 0.0f;
      // Pending text must go out before selected_font changes below, because a batch takes its
      // texture and metrics from the selected font.
      flush(&largest);
      // A pen of 40 after two glyphs with spacing -1 gives 38. A second icon directly after the
      // first flushes nothing, so icon_pen stays and icon_offset alone moves it on.
      if (largest > 0.0f) icon_pen = largest + static_cast<float>(flushed) * g_text.char_spacing;
      int number = -1;
      // "<b07" gives 7. The second digit is read only after the first proved to be one, so text
      // that stops early is not read past its end.
      if (p[2] >= '0' && p[2] <= '9' && p[3] >= '0' && p[3] <= '9') number = (p[2] - '0') * 10 + (p[3] - '0');
      const bool fixed_size = ex && (number == 13 || number == 14);
      SpriteParams icon{};
      // Sprite position and size are given as fractions of the layout, so layout units are divided
      // by its width and height.
      icon.x = ((icon_offset + icon_pen) * s + origins[line]) / kLayoutWidth;
      float top = (static_cast<float>(line * font->line_height) + g_text.line_spacing) * t + y;
      if (fixed_size) top -= 2.0f * t;
      icon.y = top / kLayoutHeight;
      icon.depth = g_text.depth;
      // Fixed-size icons stay 64 layout units wide and high whatever the text scale.
      icon.width = (fixed_size ? kIconTexels : kIconTexels * s) / kLayoutWidth;
      icon.height = (fixed_size ? kIconTexels : kIconTexels * t) / kLayoutHeight;
      icon.u_left = 0.0f;
      icon.u_right = 1.0f;
      icon.v_top = 0.0f;
      icon.v_bottom = 1.0f;
      icon.r = icon.g = icon.b = 1.0f;
      icon.a = g_text.a;
      SetBlendMode(0);
      BindTexture(&g_button_texture, number, 0);
      DrawSpriteEx(&icon, 0.0f);
      SetShaderKind(0);
      SetBlendMode(g_text.blend_mode[0]);
      // Text after an icon goes on in font 0 whichever font it began in, so the font pointer has
      // to be fetched again.
      g_text.selected_font = 0;
      font = &Selected();
      // The offset is multiplied by s when used, so a fixed width is divided by it first: at s =
      // 0.4 the icon adds 160, which comes out as 64 again. The test on s also avoids dividing by
      // zero.
      if (fixed_size && s > 0.0f) {
        icon_offset += kIconTexels / s + g_text.char_spacing;
      } else {
        icon_offset += kIconTexels + g_text.char_spacing;
      }
      p += c.length;
      continue;
    }
    // Advances before the tests below, so each continue already stands on the next character.
    p += c.length;
    if (c.kind == kTextNewline || c.kind == kTextEscapedBreak) {
      // Drawing the line here means the pen a later icon gets back comes only from glyphs of its
      // own line.
      flush(nullptr);
      ++line;
      k = half = flushed = 0;
      pen = icon_pen = icon_offset = 0.0f;
      // Lines past the origin table are cut rather than overrun it.
      if (line >= kMaxTextLines) return;
      continue;
    }
    ++k;
    const bool wide = c.kind == kTextWideGlyph || c.kind == kTextWideSpace;
    const bool narrow = !wide;
    // A non-proportional font shows single-byte characters with wide glyphs, so each one moves on
    // by two half columns as well.
    if (wide || !font->proportional) {
      half += 2;
    } else {
      half += 1;
      record.advance = static_cast<uint16_t>(GetNarrowGlyphWidth(b0));
    }
    // In a non-proportional font the column count alone makes the gap. Proportional spaces go on,
    // because their advance reaches the pen through PlaceGlyphQuad.
    if (!font->proportional && (c.kind == kTextNarrowSpace || c.kind == kTextWideSpace)) continue;
    record.cell = static_cast<uint16_t>(c.cell);
    Vertex2D trial[4];
    // This trial placement yields the pen for the next character and the corners for the screen
    // tests; the quad that is drawn is placed again in the batch.
    pen = PlaceGlyphQuad(&record, narrow, origins[line], y, s, t, trial);
    // Below the screen nothing further down can show, so the loop ends, but the final flush still
    // runs.
    if (trial[0].y > 1.0f) break;
    // Above the screen or past its right edge, the rest of this line is skipped; the break itself
    // is left for the next round.
    if (trial[2].y < 0.0f || trial[0].x > 1.0f) {
      p = SkipToLineEnd(p);
      continue;
    }
    // Left of the screen only this glyph is dropped, as later ones on the line may reach into
    // view.
    if (trial[1].x < 0.0f) continue;
    // The high byte of the cell is the texture page: cell 0x123 is cell 0x23 of page 1.
    const int page = record.cell >> 8;
    if (page >= kMaxFontPages) continue;
    int& n = layout.counts[page];
    layout.records[page][n] = record;
    layout.narrow[page][n] = narrow;
    // Drawing as soon as the batch is full keeps n inside the record arrays.
    if (++n == kGlyphBatchSize) {
      DrawGlyphBatch(layout.records[page], layout.narrow[page], n, y, s, t, shadow, ex);
      n = 0;
    }
  }
  flush(nullptr);
}

}  // namespace

// Drops both fonts, the button texture and the tables, so loading and BuildFontTable must come
// after it.
void InitTextState() {
  g_text = TextState{};
  ReleaseFonts();
  std::memset(g_fonts, 0, sizeof(g_fonts));
}

bool LoadFontTexture(const void* image_data, uint32_t size, int font) {
  if (font < 0 || font > 1) return false;
  CTexture& object = g_font_textures[font];
  // The old texture goes first, so a failed load does not bring it back.
  if (object.GetCount() > 0) object.Release();
  return object.LoadInMemory(image_data, size, "font") > 0;
}

bool LoadButtonTexture(const void* image_data, uint32_t size) {
  if (g_button_texture.GetCount() > 0) g_button_texture.Release();
  return g_button_texture.LoadInMemory(image_data, size, "button") > 0;
}

// The list names the characters in the order of their cells in the texture. With shared numbering,
// 'A', 0x8260, 'B' get cells 0, 1, 2; with separate numbering 'A' and 'B' get 0 and 1 and the wide
// character 0. Entries set by an earlier call are not cleared here.
bool BuildFontTable(const uint8_t* char_list, int length, const uint8_t* width_table, int font,
                    int blend_mode) {
  if (char_list == nullptr || font < 0 || font > 1) return false;
  FontTable& f = g_fonts[font];
  const uint8_t* advances = nullptr;
  if (width_table != nullptr) {
    f.separate_numbering = width_table[0] != 0 ? 1 : 0;
    f.cell_width = width_table[1];
    f.cell_height = width_table[2];
    f.line_height = width_table[3];
    f.wide_advance = width_table[4];
    // After the five header bytes comes one advance per narrow character in list order, so the
    // table must be at least that long.
    advances = width_table + 5;
  } else {
    f.separate_numbering = 0;
    f.cell_width = 64;
    f.cell_height = 64;
    f.line_height = 32;
    f.wide_advance = 32;
  }
  int n = 0, narrow_n = 0, wide_n = 0;
  bool any_narrow = false;
  for (int i = 0; i < length;) {
    const int b = char_list[i];
    if (IsLeadByte(b) && i + 1 < length) {
      if (GlyphEntry* e = WideEntry(f, b, char_list[i + 1])) {
        e->present = 1;
        e->advance = static_cast<uint8_t>(f.wide_advance);
        e->cell = static_cast<uint16_t>(f.separate_numbering ? wide_n : n);
      }
      // Counted even when the trail byte has no table entry, so that later characters keep their
      // cell numbers.
      ++n;
      ++wide_n;
      i += 2;
    } else if (IsNarrowByte(b)) {
      GlyphEntry& e = f.narrow[NarrowIndex(b)];
      e.present = 1;
      e.cell = static_cast<uint16_t>(f.separate_numbering ? narrow_n : n);
      e.advance = advances != nullptr ? advances[narrow_n] : 16;
      any_narrow = true;
      ++n;
      ++narrow_n;
      ++i;
    } else {
      // Other bytes, such as line ends or a lead byte that closes the list, take no cell.
      ++i;
    }
  }
  // A single narrow character makes the font proportional; a list of wide ones leaves the flag as
  // it was.
  if (any_narrow) f.proportional = 1;
  g_text.blend_mode[font] = blend_mode;
  return true;
}

void ReleaseFontTextures() {
  for (CTexture& t : g_font_textures) t.Release();
}

void ReleaseFonts() {
  ReleaseFontTextures();
  g_button_texture.Release();
}

// An index other than 0 or 1 keeps the current font, yet its blend mode is still applied.
void SelectFont(int font) {
  SetShaderKind(0);
  if (font == 0 || font == 1) g_text.selected_font = font;
  SetBlendMode(g_text.blend_mode[g_text.selected_font]);
}

int GetSelectedFont() { return g_text.selected_font; }

// Passing kKeepSpacing leaves that one value as it is.
void SetTextDrawParams(float char_spacing, float line_spacing) {
  if (char_spacing != kKeepSpacing) g_text.char_spacing = char_spacing;
  if (line_spacing != kKeepSpacing) g_text.line_spacing = line_spacing;
}

float GetCharSpacing() { return g_text.char_spacing; }
float GetLineSpacing() { return g_text.line_spacing; }
const FontTable* GetFontTable(int font) { return font == 0 || font == 1 ? &g_fonts[font] : nullptr; }
CTexture* GetFontTextureObject(int font) { return font == 0 || font == 1 ? &g_font_textures[font] : nullptr; }
CTexture* GetButtonTextureObject() { return &g_button_texture; }

// With separate numbering the wide cells start on page 1: cell 5 becomes 261. The substitute for a
// missing glyph is shifted the same way.
int GetWideGlyphCell(int code) {
  FontTable& f = Selected();
  const GlyphEntry* e = WideEntry(f, (code >> 8) & 0xFF, code & 0xFF);
  const int cell = e != nullptr && e->present ? e->cell : g_text.missing_wide_cell;
  return f.separate_numbering ? cell + 256 : cell;
}

int GetNarrowGlyphCell(int byte) {
  if (!IsNarrowByte(byte)) return g_text.missing_narrow_cell;
  const GlyphEntry& e = Selected().narrow[NarrowIndex(byte)];
  return e.present ? e.cell : g_text.missing_narrow_cell;
}

int GetNarrowGlyphWidth(int byte) {
  const FontTable& f = Selected();
  if (IsNarrowByte(byte) && f.narrow[NarrowIndex(byte)].present) return f.narrow[NarrowIndex(byte)].advance;
  // Without a space glyph either, the space's entry (zero) still answers.
  return f.narrow[0].advance;
}

// Classifies one character and says how many bytes it takes; the length never steps over the
// terminator. Breaks and icons are tested first, since their opening bytes are also ordinary
// characters.
DecodedTextChar DecodeTextChar(const char* text) {
  const uint8_t b0 = Byte(text);
  const uint8_t b1 = b0 != 0 ? Byte(text + 1) : 0;
  if (b0 == '\\' && b1 == 'n') return {kTextEscapedBreak, 0, 2};
  if (b0 == '<' && b1 == 'b') {
    // The two digits, when the text holds them before its end.
    int length = 2;
    if (text[2] != 0) length = text[3] != 0 ? 4 : 3;
    return {kTextIcon, 0, length};
  }
  if (IsLeadByte(b0)) {
    const int code = b0 * 256 + b1;
    // A lead byte at the end is consumed alone.
    const int length = b1 != 0 ? 2 : 1;
    return {code == 0x8140 ? kTextWideSpace : kTextWideGlyph, GetWideGlyphCell(code), length};
  }
  if (b0 == 0x0A) return {kTextNewline, 0, 1};
  // A proportional font has narrow cells of its own. Otherwise the byte is turned into its
  // full-width code below and looked up as a wide glyph.
  if (Selected().proportional)
    return {b0 == 0x20 ? kTextNarrowSpace : kTextNarrowGlyph, GetNarrowGlyphCell(b0), 1};
  if (b0 == 0x20) return {kTextNarrowSpace, 0, 1};
  int code = 0;
  if ((b0 >= '0' && b0 <= '9') || (b0 >= 'A' && b0 <= 'Z')) {
    // '0' (0x30) becomes 0x824F and 'A' (0x41) becomes 0x8260. Lower case needs an offset one
    // higher: 'a' (0x61) becomes 0x8281.
    code = b0 + 0x821F;
  } else if (b0 >= 'a' && b0 <= 'z') {
    code = b0 + 0x8220;
  } else {
    for (const WideEquivalent& w : kWideEquivalents) {
      if (static_cast<uint8_t>(w.c) == b0) {
        code = w.code;
        break;
      }
    }
  }
  // A byte without a full-width equivalent is treated as a space, so it takes room but draws
  // nothing.
  if (code == 0) return {kTextNarrowSpace, 0, 1};
  return {kTextNarrowGlyph, GetWideGlyphCell(code), 1};
}

// Returns the line count, at most kMaxTextLines, and fills whichever outputs are not null. The
// factors 0.4 and 0.5 are the ones the text boxes draw with, so a sum of 160 at scale 1 measures
// 64 wide.
int MeasureText(const char* text, float* line_widths, float* height, float scale_x, float scale_y) {
  // This writes the shared state, so a caller that needs its spacing afterwards must save it, as
  // DrawTextBox does.
  g_text.char_spacing = 0.0f;
  if (line_widths != nullptr) std::fill(line_widths, line_widths + kMaxTextLines, 0.0f);
  if (height != nullptr) *height = 0.0f;
  if (text == nullptr) return 0;
  const FontTable& f = Selected();
  int lines = 0, chars = 0, longest = 0;
  float sum = 0.0f;
  bool ended_in_break = false;
  // Lines beyond the table are still counted but store no width; the count is cut to the limit at
  // the end.
  auto end_line = [&]() {
    if (lines < kMaxTextLines && line_widths != nullptr) {
      line_widths[lines] =
          sum * 0.4f * scale_x + static_cast<float>(std::max(chars - 1, 0)) * g_text.char_spacing;
    }
    longest = std::max(longest, chars);
    ++lines;
    sum = 0.0f;
    chars = 0;
  };
  const char* p = text;
  while (*p != 0) {
    const uint8_t b = Byte(p);
    if (IsBreak(p)) {
      p += BreakLength(p);
      end_line();
      ended_in_break = true;
      continue;
    }
    ended_in_break = false;
    ++chars;
    if (!f.proportional) {
      sum += f.wide_advance;
      p += IsLeadByte(b) && p[1] != 0 ? 2 : 1;
    } else if (b == '<' && p[1] == 'b') {
      // An icon counts as 64 units before scaling, and its whole code is stepped over.
      sum += kIconTexels;
      p += DecodeTextChar(p).length;
    } else if (IsLeadByte(b)) {
      sum += f.wide_advance;
      p += p[1] != 0 ? 2 : 1;
    } else if (IsNarrowByte(b)) {
      sum += GetNarrowGlyphWidth(b);
      ++p;
    } else {
      sum += GetNarrowGlyphWidth(0x20);
      ++p;
    }
  }
  // A closing break adds no empty line: "A" followed by a break is one line. Text without one
  // still has its last line open here.
  if (!ended_in_break) end_line();
  lines = std::min(lines, kMaxTextLines);
  // Empty text, or text made of breaks only, measures as zero lines.
  if (longest == 0) {
    if (line_widths != nullptr) std::fill(line_widths, line_widths + kMaxTextLines, 0.0f);
    return 0;
  }
  if (height != nullptr) {
    *height =
        (static_cast<float>(lines * f.line_height) + static_cast<float>(lines - 1) * g_text.line_spacing) *
        0.5f * scale_y;
  }
  return lines;
}

// Counts characters rather than bytes, so a two-byte character is one, while an icon code such as
// "<b07" counts as four. Null text gives zeros.
void MeasureTextLines(const char* text, int* longest, int* breaks) {
  int most = 0, count = 0, chars = 0;
  for (const char* p = text; p != nullptr && *p != 0;) {
    if (IsBreak(p)) {
      p += BreakLength(p);
      ++count;
      chars = 0;
      continue;
    }
    ++chars;
    most = std::max(most, chars);
    p += IsLeadByte(Byte(p)) && p[1] != 0 ? 2 : 1;
  }
  if (longest != nullptr) *longest = most;
  if (breaks != nullptr) *breaks = count;
}

// Writes the four corners as fractions of the layout and returns the pen for the next character.
// Position within the line comes from the record, scale from s and t, and colour, depth and
// spacing from the text state.
float PlaceGlyphQuad(const GlyphRecord* record, bool narrow, float origin_x, float origin_y, float s, float t,
                     Vertex2D out[4]) {
  const FontTable& f = Selected();
  float left, right, top, bottom, next;
  if (f.proportional) {
    const float w = narrow ? record->advance : f.wide_advance;
    // The cell is centred on the glyph's advance, so neighbouring quads may overlap. With pen 100,
    // cell width 64 and advance 20, the quad spans 78..142 and the next pen is 120.
    left = record->pen_x - (static_cast<float>(f.cell_width) - w) / 2.0f;
    right = left + f.cell_width;
    top = static_cast<float>(record->line * f.line_height);
    bottom = top + f.cell_height;
    next = record->pen_x + w;
  } else {
    const float a = f.wide_advance;
    // Here the half column alone sets the position: column 4 with advance 32 starts at 64 and ends
    // at 96 when wide, 80 when narrow.
    left = record->half_column * a / 2.0f;
    right = (record->half_column + (narrow ? 1 : 2)) * a / 2.0f;
    top = static_cast<float>(record->line * f.line_height);
    bottom = static_cast<float>((record->line + 1) * f.line_height);
    next = a;
  }
  const int cell = record->cell;
  // A page is a grid of 16 by 16 cells: cell 0x123 is column 3, row 2, so u runs from 3/16 to
  // 4/16. The page bits are ignored here.
  const float u0 = static_cast<float>(cell & 0xF) / 16.0f, u1 = static_cast<float>((cell & 0xF) + 1) / 16.0f;
  const float v0 = static_cast<float>((cell >> 4) & 0xF) / 16.0f,
              v1 = static_cast<float>(((cell >> 4) & 0xF) + 1) / 16.0f;
  // Origins are cut to whole layout units (10.7 becomes 10), while the scaled offsets within the
  // text keep their fractions.
  const float ox = static_cast<float>(static_cast<int>(origin_x));
  const float oy = static_cast<float>(static_cast<int>(origin_y));
  const float xs[4] = {left, right, left, right};
  const float ys[4] = {top, top, bottom, bottom};
  for (int k = 0; k < 4; ++k) {
    // Spacing is added by character index, not through the pen: at s = 0.4 and spacing -1, the
    // third character moves by -0.8.
    const float X = xs[k] * s + record->index_in_line * s * g_text.char_spacing;
    const float Y = ys[k] * t + record->line * t * g_text.line_spacing;
    out[k].x = (ox + X) / kLayoutWidth;
    out[k].y = (oy + Y) / kLayoutHeight;
    out[k].z = g_text.depth;
    // Corners run top left, top right, bottom left, bottom right, so bit 0 of k picks the right
    // side and bit 1 the bottom.
    out[k].u = (k & 1) ? u1 : u0;
    out[k].v = (k >> 1) ? v1 : v0;
    out[k].r = g_text.r;
    out[k].g = g_text.g;
    out[k].b = g_text.b;
    out[k].a = g_text.a;
  }
  return next;
}

// Stops on the break or the terminator, not after it. Two-byte characters are stepped over whole,
// because a Shift-JIS trail byte can equal the backslash and would otherwise pass for the start of
// a break.
const char* SkipToLineEnd(const char* text) {
  const char* p = text;
  while (*p != 0 && !IsBreak(p)) p += IsLeadByte(Byte(p)) && p[1] != 0 ? 2 : 1;
  return p;
}

void SetTextVertexObserver(TextVertexObserver observer) { g_observer = observer; }

void DrawTextBox(const char* text, uint32_t flags, float x, float y, float r, float g, float b, float a,
                 float scale_x, float scale_y, float depth, float char_spacing, float line_spacing) {
  if (text == nullptr) return;
  // Both spacings are put back on the way out, whether or not anything was drawn; colour and depth
  // stay as this call set them.
  const float kept_char = g_text.char_spacing, kept_line = g_text.line_spacing;
  SetTextDrawParams(char_spacing, line_spacing);
  g_text.char_spacing = 0.0f;
  float origins[kMaxTextLines];
  if (LayoutTextLines(text, flags, x, &y, scale_x, scale_y, origins)) {
    g_text.r = r;
    g_text.g = g;
    g_text.b = b;
    g_text.a = a;
    g_text.depth = depth;
    LayoutAndDrawText(text, origins, y, 0.4f * scale_x, 0.5f * scale_y, (flags & kTextNoShadow) == 0, false);
  }
  g_text.char_spacing = kept_char;
  g_text.line_spacing = kept_line;
}

// Draws at the depth already in the text state. The shadow colour is stored there too and remains
// after the call.
void DrawTextBoxEx(const char* text, uint32_t flags, float x, float y, float r, float g, float b, float a,
                   float scale_x, float scale_y, float /*depth*/, float shadow_r, float shadow_g,
                   float shadow_b) {
  if (text == nullptr) return;
  float origins[kMaxTextLines];
  if (!LayoutTextLines(text, flags, x, &y, scale_x, scale_y, origins)) return;
  g_text.r = r;
  g_text.g = g;
  g_text.b = b;
  g_text.a = a;
  g_text.shadow_r = shadow_r;
  g_text.shadow_g = shadow_g;
  g_text.shadow_b = shadow_b;
  LayoutAndDrawText(text, origins, y, 0.4f * scale_x, 0.5f * scale_y, (flags & kTextNoShadow) == 0, true);
}
