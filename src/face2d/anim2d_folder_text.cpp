#include "face2d/anim2d_folder_text.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A scanf-like reader over text that need not end in a NUL: whitespace is
// skipped before each item and nothing is read past the end.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool Int(int32_t* out) {
    SkipSpace();
    size_t at = pos_;
    bool negative = false;
    if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) negative = text_[at++] == '-';
    const size_t digits = at;
    int64_t value = 0;
    while (at < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at]))) {
      value = value * 10 + (text_[at++] - '0');
      if (value > int64_t{INT32_MAX} + 1) return false;  // does not fit: refused, not wrapped
    }
    if (at == digits) return false;
    if (negative) value = -value;
    if (value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    pos_ = at;
    return true;
  }

  bool Float(float* out) {
    SkipSpace();
    // Longer than any number a float can spell usefully; the rest of a
    // longer word is left for the next item, as a width would.
    constexpr size_t kWidth = 64;
    const std::string word(text_.substr(pos_, std::min(kWidth, WordEnd() - pos_)));
    if (word.empty()) return false;
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    if (end == word.c_str()) return false;
    *out = value;
    pos_ += static_cast<size_t>(end - word.c_str());
    return true;
  }

  bool Word(std::string* out) {
    SkipSpace();
    const size_t end = WordEnd();
    if (end == pos_) return false;
    *out = std::string(text_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
  }

 private:
  static bool Space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
  void SkipSpace() {
    while (pos_ < text_.size() && Space(text_[pos_])) ++pos_;
  }
  size_t WordEnd() const {
    size_t end = pos_;
    while (end < text_.size() && !Space(text_[end]) && text_[end] != '\0') ++end;
    return end;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// The text up to its first NUL: what a C reader of the file would see.
std::string_view UpToNul(const char* text, size_t size) {
  if (text == nullptr) return {};
  const void* nul = std::memchr(text, '\0', size);
  return {text, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size};
}

}  // namespace

bool Anim2DParseConfig(const char* text, size_t size, float* depth_scale, float* pivot_depth) {
  Scanner scan(UpToNul(text, size));
  int32_t unused = 0;
  float a = 0, b = 0;
  if (!scan.Int(&unused) || !scan.Int(&unused) || !scan.Float(&a) || !scan.Float(&b)) return false;
  *depth_scale = a;
  *pivot_depth = b;
  return true;
}

std::vector<Anim2DLayerLine> Anim2DParseLayerList(const char* text, size_t size) {
  std::vector<Anim2DLayerLine> lines;
  if (text == nullptr) return lines;
  Anim2DLayerSection section = Anim2DLayerSection::kDraw;
  int32_t draw_lines = 0;
  size_t at = 0;
  while (at < size) {
    // A line read as into a 512-byte buffer: up to its line feed, at most
    // 511 characters; then cut at the first CR, LF or NUL.
    size_t end = at;
    while (end < size && end - at < static_cast<size_t>(kAnim2DLineLength) && text[end] != '\n') ++end;
    if (end < size && text[end] == '\n' && end - at < static_cast<size_t>(kAnim2DLineLength)) ++end;
    std::string_view line(text + at, end - at);
    at = end;
    const size_t cut = line.find_first_of(std::string_view("\r\n\0", 3));
    if (cut != std::string_view::npos) line = line.substr(0, cut);
    if (line.empty()) continue;
    if (line[0] == ';') {
      if (line == ";DRAW") section = Anim2DLayerSection::kDraw;
      if (line == ";ZMAP") section = Anim2DLayerSection::kDepthMap;
      if (line == ";TORSOMAP") section = Anim2DLayerSection::kTorsoMap;
      continue;
    }
    Scanner scan(line);
    Anim2DLayerLine entry;
    entry.section = section;
    std::string first, second;
    if (!scan.Int(&entry.number) || !scan.Word(&first)) continue;
    const bool third = scan.Word(&second);
    switch (section) {
      case Anim2DLayerSection::kDraw:
        if (draw_lines >= kAnim2DDrawLines) continue;
        ++draw_lines;
        if (third) {
          entry.name = first;
          entry.file = second;
        } else {
          entry.file = first;
        }
        break;
      case Anim2DLayerSection::kDepthMap:
        if (!third || entry.number < kAnim2DFirstDepthMap || entry.number > kAnim2DLastDepthMap) continue;
        entry.file = first;
        break;
      case Anim2DLayerSection::kTorsoMap:
        if (entry.number < 0 || entry.number > kAnim2DLastTorsoMap) continue;
        entry.file = first;
        break;
    }
    lines.push_back(std::move(entry));
  }
  return lines;
}

std::string Anim2DFolderPath(const std::string& folder, const std::string& file) {
  if (file.empty() || file[0] == '/') return {};
  size_t start = 0;
  while (start <= file.size()) {
    size_t slash = file.find('/', start);
    if (slash == std::string::npos) slash = file.size();
    if (file.compare(start, slash - start, "..") == 0) return {};
    start = slash + 1;
  }
  return folder + "/" + file;
}
