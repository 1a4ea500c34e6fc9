/*
 * Turns a fixed-pitch outline font into a page of glyph coverage and a table of advances, then
 * checks, encodes, measures and draws text from them. RasteriseTextFont produces the TextFont that
 * the other functions read; BuildTextFont adds a check of the texts, and DefaultTextFont keeps one
 * result for the process. Loading and checking report failure by returning false with a message,
 * and a caller's font is replaced only on success.
 */
#include "support/text_font_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "support/image_files.h"

// The one place the rasteriser's code is compiled.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace qv::test {

namespace {

// The number of entries before the first character's advance in TextFont::width; it must match the
// list RasteriseTextFont starts the table with.
constexpr int kWidthHeader = 5;
// Clear texels above each glyph's ascent: neighbours stay apart under
// linear filtering.
constexpr int kTopMargin = 1;
// Texels across for one layout unit.
constexpr float kStretch = static_cast<float>(kTextFontCellPixels) / kTextFontPitch;

int CellOf(char c) {
  // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
  // signed. 'A' (0x41) gives cell 33.
  const int code = static_cast<unsigned char>(c);
  return code >= kTextFontFirstChar && code <= kTextFontLastChar ? code - kTextFontFirstChar : -1;
}

std::string MissingFont(const std::string& font_file, const std::string& why) {
  return "cannot read the test font " + font_file + " (" + why + "): install the Debian package " +
         kTextFontDebianPackage + " (scripts/setup.sh)";
}

// The code point of the UTF-8 sequence at text[at] and its length; a
// byte that starts no sequence stands for itself.
std::pair<uint32_t, int> DecodeUtf8(const std::string& text, size_t at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(at);
  int length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the text falls back to one byte, so the loop below never
  // reads past the end.
  if (at + static_cast<size_t>(length) > text.size()) length = 1;
  // Keeps the payload bits of the lead byte. For C3 A9 the length is 2 and the mask 0x1F, leaving
  // 3; the next byte adds 0x29, giving U+00E9.
  uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return {lead, 1};
    code = code << 6 | (b(at + i) & 0x3Fu);
  }
  return {code, length};
}

// Whether the file is a single TrueType font whose table directory and
// tables lie inside it: the rasteriser reads what they point at unchecked.
bool IsWholeOutlineFont(const std::vector<unsigned char>& file) {
  // Font files store numbers high byte first, whatever the host's order.
  const auto u16 = [&](size_t at) { return static_cast<uint32_t>(file[at] << 8 | file[at + 1]); };
  const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  if (file.size() < 12) return false;
  const uint32_t tag = u32(0);
  if (tag != 0x00010000u && tag != 0x74727565u /* "true" */) return false;
  const size_t tables = u16(4);
  // The whole directory must fit before its entries are read: 10 tables need 172 bytes.
  if (12 + 16 * tables > file.size()) return false;
  for (size_t t = 0; t < tables; ++t) {
    // 64-bit values keep offset + length from wrapping when both are large 32-bit numbers.
    const uint64_t offset = u32(12 + 16 * t + 8), length = u32(12 + 16 * t + 12);
    if (offset + length > file.size()) return false;
  }
  return tables > 0;
}

}  // namespace

// The size test makes a default-constructed font hold nothing, so Advance and Coverage do not
// index its empty vectors.
bool TextFont::Holds(char c) const { return CellOf(c) >= 0 && static_cast<size_t>(CellOf(c)) < chars.size(); }

int TextFont::Advance(char c) const {
  return Holds(c) ? width[static_cast<size_t>(kWidthHeader + CellOf(c))] : 0;
}

uint8_t TextFont::QuadCoverage(char c, int x, int y) const {
  if (x < 0 || x >= kTextFontPitch) return 0;
  // Samples at the middle of the layout unit. With 32 texels over 15 units, x = 0 reads texel 1
  // and x = 14 reads texel 30.
  return Coverage(c, static_cast<int>((static_cast<float>(x) + 0.5f) * kStretch), y);
}

uint8_t TextFont::Coverage(char c, int x, int y) const {
  if (!Holds(c) || x < 0 || y < 0 || x >= kTextFontCellPixels || y >= kTextFontCellPixels) return 0;
  const int cell = CellOf(c);
  // 'A' is cell 33, so column 1 and row 2: its top-left texel is (32, 64) on the page.
  const int px = (cell % 16) * kTextFontCellPixels + x, py = (cell / 16) * kTextFontCellPixels + y;
  return coverage[static_cast<size_t>(py) * kTextFontTexturePixels + px];
}

bool RasteriseTextFont(const std::string& font_file, TextFont* font, std::string* error) {
  std::ifstream in(font_file, std::ios::binary);
  if (!in) return *error = MissingFont(font_file, "no such file"), false;
  // The extra parentheses around the first iterator stop this from being parsed as a function
  // declaration. The bytes must outlive info, which keeps a pointer into them.
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  // The bounds check must come first, as both stb_truetype calls read the file's tables.
  if (!IsWholeOutlineFont(file) ||
      !stbtt_InitFont(&info, file.data(), stbtt_GetFontOffsetForIndex(file.data(), 0))) {
    return *error = MissingFont(font_file, "not an outline font"), false;
  }
  // The scale that makes the advance of 'M' (every character's, in a
  // fixed-pitch font) the pitch.
  int m_advance = 0, m_bearing = 0;
  stbtt_GetCodepointHMetrics(&info, 'M', &m_advance, &m_bearing);
  if (m_advance <= 0) return *error = MissingFont(font_file, "no advance for 'M'"), false;
  // Layout units per font unit: an 'M' advance of 1200 would give 0.0125. The check above keeps
  // the divisor positive.
  const float scale = static_cast<float>(kTextFontPitch) / static_cast<float>(m_advance);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  TextFont f;
  // At scale 0.0125 an ascent of 2000 is 25 rows, which puts the baseline on row 26 below the
  // margin.
  f.baseline = kTopMargin + static_cast<int>(std::lround(static_cast<float>(ascent) * scale));
  f.width = {0, kTextFontPitch, kTextFontCellPixels, kTextFontLineHeight, kTextFontPitch};
  f.coverage.assign(static_cast<size_t>(kTextFontTexturePixels) * kTextFontTexturePixels, 0);
  for (int code = kTextFontFirstChar; code <= kTextFontLastChar; ++code) {
    const char c = static_cast<char>(code);
    // Glyph index 0 is the font's missing-glyph entry, so it counts as absent.
    if (stbtt_FindGlyphIndex(&info, code) == 0) {
      return *error = MissingFont(font_file, std::string("no glyph for '") + c + "'"), false;
    }
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, code, &advance, &bearing);
    // A fixed-pitch font: every advance is the pitch.
    if (std::lround(static_cast<float>(advance) * scale) != kTextFontPitch) {
      return *error = MissingFont(font_file, std::string("not of fixed pitch at '") + c + "'"), false;
    }
    // chars and width grow together, one entry per cell in code order; Holds and Advance rely on
    // this.
    f.chars += c;
    f.width.push_back(static_cast<uint8_t>(kTextFontPitch));
    // The pen origin at the cell's left: the quad is as wide as the advance.
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // Only the horizontal scale is stretched, so the advance fills 32 texels across while the
    // height stays one texel per unit. A blank glyph such as the space comes back with no pixels
    // and zero size, and the copy loops do not run.
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> bitmap(
        stbtt_GetCodepointBitmapSubpixel(&info, scale * kStretch, scale, 0.0f, 0.0f, code, &w, &h, &xoff,
                                         &yoff),
        [](unsigned char* p) { stbtt_FreeBitmap(p, nullptr); });
    const int cell = code - kTextFontFirstChar;
    const int left = (cell % 16) * kTextFontCellPixels, top = (cell / 16) * kTextFontCellPixels;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Inside the cell, a texel clear of its edges.
        const int cx = xoff + x, cy = f.baseline + yoff + y;
        // Ink outside texels 1 to 30 is dropped rather than written into a neighbouring cell, and
        // the clear border keeps filtering from mixing cells.
        if (cx < 1 || cy < 1 || cx >= kTextFontCellPixels - 1 || cy >= kTextFontCellPixels - 1) continue;
        f.coverage[static_cast<size_t>(top + cy) * kTextFontTexturePixels + left + cx] =
            bitmap.get()[static_cast<size_t>(y) * w + x];
      }
    }
  }
  *font = std::move(f);
  return true;
}

// Held characters are single bytes, so the scan moves bytewise; UTF-8 is decoded only to name the
// character that fails. An empty text passes.
bool TextFontCovers(const TextFont& font, const std::string& text, std::string* error) {
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '\n' || c == '\r' || font.Holds(c)) {
      ++at;
      continue;
    }
    const auto [code, length] = DecodeUtf8(text, at);
    char point[16];
    std::snprintf(point, sizeof point, "U+%04X", code);
    *error = "the test font has no glyph for '" + text.substr(at, static_cast<size_t>(length)) + "' (" +
             point + ") in text \"" + text + "\"";
    return false;
  }
  return true;
}

bool BuildTextFont(const std::string& font_file, const std::vector<std::string>& texts, TextFont* font,
                   std::string* error) {
  // Works on a local font so that a text failing the check leaves the caller's font as it was.
  TextFont f;
  if (!RasteriseTextFont(font_file, &f, error)) return false;
  for (const std::string& text : texts) {
    if (!TextFontCovers(f, text, error)) return false;
  }
  *font = std::move(f);
  return true;
}

std::vector<uint8_t> TextFontTexture(const TextFont& font) {
  std::vector<uint8_t> rgba;
  rgba.reserve(font.coverage.size() * 4);
  // Clear texels black as well: the font's blend mode may add the colour
  // without weighing it by alpha.
  for (const uint8_t a : font.coverage) rgba.insert(rgba.end(), {a, a, a, a});
  return MakeTexturePack({MakePng(kTextFontTexturePixels, kTextFontTexturePixels, rgba)});
}

// Line breaks advance by 0 and do not restart the sum, so "A\nB" measures 30, the same as "AB".
int TextFontTextWidth(const TextFont& font, const std::string& text) {
  int sum = 0;
  for (const char c : text) sum += font.Advance(c);
  return sum;
}

// rgba must already hold width * height * 4 bytes. Pixels outside the picture are clipped one by
// one, and a line break neither draws nor moves the pen to a new row.
void DrawTextFontText(const TextFont& font, const std::string& text, int x, int y,
                      const std::array<uint8_t, 4>& colour, int width, int height,
                      std::vector<uint8_t>* rgba) {
  int pen = x;
  for (const char c : text) {
    const int advance = font.Advance(c);
    for (int cy = 0; cy < kTextFontCellPixels; ++cy) {
      for (int cx = 0; cx < advance; ++cx) {
        const int px = pen + cx, py = y + cy;
        const int a = font.QuadCoverage(c, cx, cy);
        if (a == 0 || px < 0 || py < 0 || px >= width || py >= height) continue;
        uint8_t* p = &(*rgba)[(static_cast<size_t>(py) * width + px) * 4];
        // Coverage alone weighs the colour; colour[3] plays no part here. Colour 200 at coverage
        // 128 over 50 gives (25600 + 6350) / 255 = 125.
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((colour[k] * a + p[k] * (255 - a)) / 255);
        // Alpha takes the larger value, so drawing on an opaque picture leaves it opaque.
        p[3] = std::max(p[3], static_cast<uint8_t>(colour[3] * a / 255));
      }
    }
    pen += advance;
  }
}

const TextFont* DefaultTextFont(std::string* error) {
  // Must stand before font, whose initialiser writes the reason into it. It is kept because a
  // failed load is not tried again: later calls return null with the same message.
  static std::string why;
  static const std::unique_ptr<TextFont> font = [] {
    auto f = std::make_unique<TextFont>();
    if (!RasteriseTextFont(kTextFontFile, f.get(), &why)) f.reset();
    return f;
  }();
  if (font == nullptr && error != nullptr) *error = why;
  // The static pointer keeps ownership; callers must not delete the font.
  return font.get();
}

}  // namespace qv::test
