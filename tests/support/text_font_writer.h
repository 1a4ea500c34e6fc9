#pragma once
// A readable font for the font package ("BOOTSTRAP", "FONT"), rasterised
// from an outline font file with stb_truetype: the printable ASCII
// characters (0x20..0x7E) in cell order on one texture page of 16 x 16
// cells, cell n at column n % 16 and row n / 16, as the engine's font
// table numbers them.
//
// The engine draws a glyph's whole cell opaque (its texels' colour at the
// text's alpha) as a quad of the table's cell width, centred over the
// advance, so a cell wider than its advance would paint over its left
// neighbour's ink. The font is therefore a fixed-pitch one (DejaVu Sans
// Mono), whose true advance is the same for every character: the table's
// cell width is that advance, kTextFontPitch layout units, and the cell's
// kTextFontCellPixels texels are squeezed into it. A glyph is rasterised
// stretched by kTextFontCellPixels / kTextFontPitch across, so that it
// shows in its true shape, its pen origin at the cell's left and its
// baseline on row TextFont::baseline. A texel's coverage is its grey level
// and alpha (white ink, black clear texels); a cell is kTextFontCellPixels
// layout units high, one texel a unit down.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// The outline font the test data uses and the Debian package that brings it.
inline constexpr const char* kTextFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr const char* kTextFontDebianPackage = "fonts-dejavu-core";
inline constexpr int kTextFontFirstChar = 0x20;
inline constexpr int kTextFontLastChar = 0x7E;
inline constexpr int kTextFontCharCount = kTextFontLastChar - kTextFontFirstChar + 1;
inline constexpr int kTextFontTexturePixels = 512;
inline constexpr int kTextFontCellPixels = kTextFontTexturePixels / 16;
// Every character's advance, the cell's width in layout units; the line
// height.
inline constexpr int kTextFontPitch = 15;
inline constexpr int kTextFontLineHeight = 32;
// A texel of coverage at least this is ink.
inline constexpr int kTextFontInkCoverage = 128;

struct TextFont {
  // The "FILTER" list: the characters in cell order.
  std::string chars;
  // The "WIDTH" table: shared cell numbering, the cell's size in layout
  // units, the line height, the wide advance, then each character's
  // advance.
  std::vector<uint8_t> width;
  // The page's coverage, one byte a texel, rows top first.
  std::vector<uint8_t> coverage;
  // The baseline's texel row in a cell.
  int baseline = 0;

  bool Holds(char c) const;
  // The layout units the pen moves for c; 0 for a character not held.
  int Advance(char c) const;
  // Coverage of texel (x, y) of c's cell, from its top-left corner; 0 out
  // of the cell or for a character not held.
  uint8_t Coverage(char c, int x, int y) const;
  bool Ink(char c, int x, int y) const { return Coverage(c, x, y) >= kTextFontInkCoverage; }
  // The coverage at layout unit (x, y) of c's drawn quad (kTextFontPitch
  // wide, kTextFontCellPixels high): the nearest texel.
  uint8_t QuadCoverage(char c, int x, int y) const;
};

// Rasterises the font file; false, with a message naming the Debian
// package to install, when the file cannot be read or is not a font.
bool RasteriseTextFont(const std::string& font_file, TextFont* font, std::string* error);

// True when the font holds every character text draws (line breaks and
// carriage returns draw nothing); otherwise false and a message naming
// the first missing character, its code point and the text.
bool TextFontCovers(const TextFont& font, const std::string& text, std::string* error);

// The font rasterised from font_file, checked against every text; false
// with the message of the first fault.
bool BuildTextFont(const std::string& font_file, const std::vector<std::string>& texts, TextFont* font,
                   std::string* error);

// The "TEX" entry: a texture pack of the page, each texel's coverage as
// its grey level and alpha.
std::vector<uint8_t> TextFontTexture(const TextFont& font);

// The sum of text's advances in layout units.
int TextFontTextWidth(const TextFont& font, const std::string& text);
// Draws text into an RGBA picture (rows top first, one pixel a layout
// unit) in colour, blending by coverage, the pen starting at x and the
// cells' top at y, as the engine lays the glyphs side by side (the clear
// parts leave the picture as it is).
void DrawTextFontText(const TextFont& font, const std::string& text, int x, int y,
                      const std::array<uint8_t, 4>& colour, int width, int height,
                      std::vector<uint8_t>* rgba);

// The font of kTextFontFile, rasterised once a process; null, with the
// reason, when it cannot be read.
const TextFont* DefaultTextFont(std::string* error = nullptr);

}  // namespace qv::test
