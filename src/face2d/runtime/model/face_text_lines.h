#pragma once
// Line and value reading shared by the runtime's text formats (keyframe
// and overlay texts): lines end at any carriage return or line feed and
// empty lines are skipped; values are read off a line as the C scanners
// read them (blanks skipped first, a mismatch consumes nothing). Every read
// stays within the text's length; the text need not end in a zero.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace face_text {

inline bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One line: [begin, end).
struct Line {
  const char* begin;
  const char* end;
};

class Fields {
 public:
  explicit Fields(Line line) : at_(line.begin), end_(line.end) {}

  // "%d": an optional sign and digits; a value beyond 32 bits is no match.
  bool Int(int32_t* out) {
    const char* p = Sign();
    if (p == nullptr) return false;
    int64_t value = 0;
    const auto [next, error] = std::from_chars(p, end_, value);
    if (error != std::errc{} || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    at_ = next;
    return true;
  }
  // "%f": decimal or "inf"/"nan"; out of range gives 0 or infinity.
  bool Float(float* out) {
    const char* p = Sign();
    if (p == nullptr) return false;
    float value = 0.0f;
    const auto [next, error] = std::from_chars(p, end_, value);
    if (error == std::errc::invalid_argument) return false;
    *out = value;
    at_ = next;
    return true;
  }
  // "%s": a word of at least one non-blank character.
  bool Word() {
    Blanks();
    if (at_ == end_) return false;
    while (at_ < end_ && !Space(*at_)) ++at_;
    return true;
  }
  // A literal prefix, taken whole or not at all.
  bool Literal(const char* text) {
    const size_t n = std::strlen(text);
    if (static_cast<size_t>(end_ - at_) < n || std::memcmp(at_, text, n) != 0) return false;
    at_ += n;
    return true;
  }

 private:
  void Blanks() {
    while (at_ < end_ && Space(*at_)) ++at_;
  }
  // Past the blanks and a '+' (the converter takes only '-'); null for
  // "+-".
  const char* Sign() {
    Blanks();
    const char* p = at_;
    if (p < end_ && *p == '+') {
      ++p;
      if (p < end_ && *p == '-') return nullptr;
    }
    return p;
  }
  const char* at_;
  const char* end_;
};

class Lines {
 public:
  Lines(const char* text, size_t length) : at_(text), end_(text != nullptr ? text + length : text) { Skip(); }

  bool More() const { return at_ < end_; }
  // The current line (empty past the end).
  Line Current() const {
    const char* e = at_;
    while (e < end_ && *e != '\r' && *e != '\n') ++e;
    return {at_, e};
  }
  Fields Read() const { return Fields(Current()); }
  void Next() {
    at_ = Current().end;
    Skip();
  }
  // The lines from the current one to the end.
  int64_t Remaining() const {
    Lines copy = *this;
    int64_t n = 0;
    for (; copy.More(); copy.Next()) ++n;
    return n;
  }

 private:
  void Skip() {
    while (at_ < end_ && (*at_ == '\r' || *at_ == '\n')) ++at_;
  }
  const char* at_;
  const char* end_;
};

}  // namespace face_text
