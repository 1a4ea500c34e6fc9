#pragma once
// Bitmap fonts and the text state: two font tables indexed by cp932 codes,
// measuring and laying out text boxes, and drawing glyphs as screen quads
// batched by texture page.
#include <cstdint>

#include "graphics/draw/sprite.h"

class CTexture;

struct GlyphEntry {
  uint8_t present;
  uint8_t advance;
  uint16_t cell;
};

struct FontTable {
  GlyphEntry wide[60][192];
  GlyphEntry narrow[160];
  uint16_t cell_width;
  uint16_t cell_height;
  uint16_t wide_advance;
  uint16_t line_height;
  uint8_t proportional;
  uint8_t separate_numbering;
};

enum TextCharKind : int {
  kTextNewline = 1,
  kTextNarrowGlyph = 2,
  kTextNarrowSpace = 3,
  kTextWideGlyph = 6,
  kTextWideSpace = 7,
  kTextEscapedBreak = 8,
  kTextIcon = 10,
};

struct DecodedTextChar {
  int kind;
  int cell;
  int length;  // bytes consumed, never past the terminating zero
};

struct GlyphRecord {
  uint8_t index_in_line;
  uint8_t line;
  uint16_t half_column;
  uint16_t cell;
  uint16_t advance;
  float pen_x;
  float origin_x;
};

constexpr int kMaxTextLines = 64;
constexpr int kMaxFontPages = 16;
constexpr int kGlyphBatchSize = 64;
constexpr float kKeepSpacing = -64.0f;
// Bit 31 of a text box's flags: no shadow.
constexpr uint32_t kTextNoShadow = 0x80000000u;

// Start-up and loading.
void InitTextState();
bool LoadFontTexture(const void* image_data, uint32_t size, int font);
bool LoadButtonTexture(const void* image_data, uint32_t size);
bool BuildFontTable(const uint8_t* char_list, int length, const uint8_t* width_table, int font,
                    int blend_mode);
void ReleaseFontTextures();
void ReleaseFonts();

// Selection and state.
void SelectFont(int font);
int GetSelectedFont();
void SetTextDrawParams(float char_spacing, float line_spacing);
float GetCharSpacing();
float GetLineSpacing();
const FontTable* GetFontTable(int font);
CTexture* GetFontTextureObject(int font);
CTexture* GetButtonTextureObject();

// Lookups on the selected font.
int GetWideGlyphCell(int code);
int GetNarrowGlyphCell(int byte);
int GetNarrowGlyphWidth(int byte);
// The kind and cell of the character at text; bytes consumed follow the kind.
DecodedTextChar DecodeTextChar(const char* text);

// Measuring. line_widths holds kMaxTextLines floats or is null.
int MeasureText(const char* text, float* line_widths, float* height, float scale_x, float scale_y);
void MeasureTextLines(const char* text, int* longest, int* breaks);

// Text boxes. Flags: bits 0..1 horizontal alignment, bits 2..3 vertical,
// bit 31 no shadow.
void DrawTextBox(const char* text, uint32_t flags, float x, float y, float r, float g, float b, float a,
                 float scale_x, float scale_y, float depth, float char_spacing, float line_spacing);
void DrawTextBoxEx(const char* text, uint32_t flags, float x, float y, float r, float g, float b, float a,
                   float scale_x, float scale_y, float depth, float shadow_r, float shadow_g, float shadow_b);

// Internal steps, open for the tests.
// Places one glyph's quad; returns the next pen (texels).
float PlaceGlyphQuad(const GlyphRecord* record, bool narrow, float origin_x, float origin_y, float s, float t,
                     Vertex2D out[4]);
const char* SkipToLineEnd(const char* text);

// Sees every glyph batch handed to the screen-vertex drawer (null: none).
using TextVertexObserver = void (*)(const Vertex2D* vertices, int count);
void SetTextVertexObserver(TextVertexObserver observer);
