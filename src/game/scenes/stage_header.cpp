/*
 * Decodes the variable-length header of a stage file with a bounds-checked cursor. Each read
 * either advances the cursor or returns a reason, which ReadStageHeader passes straight on. The
 * result is built in a local and copied out at the end, so a refused header leaves the caller's
 * struct unchanged.
 */
#include "game/scenes/stage_header.h"

#include <cstring>

#include "platform/core/byte_read.h"

namespace {

// A cursor over the header's bytes; every read is checked against the end.
class HeaderReader {
 public:
  HeaderReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // A string of at most max bytes into out (max + 1 bytes, NUL-ended).
  const char* String(char* out, int max) {
    if (at_ >= size_) return "a string's length byte lies past the end";
    const int length = static_cast<int8_t>(data_[at_]);
    if (length < 0) return "a string's length is negative";
    if (length > max) return "a string is longer than its field";
    // The test above ensures at_ < size_, so this cannot wrap. With size 10, at_ 4 and length 6, 5
    // bytes remain and the string is refused.
    if (size_ - at_ - 1 < static_cast<size_t>(length)) return "a string reaches past the end";
    std::memcpy(out, data_ + at_ + 1, static_cast<size_t>(length));
    out[length] = '\0';
    at_ += 1 + static_cast<size_t>(length);
    return nullptr;
  }

  const char* U32(uint32_t* out) {
    if (size_ - at_ < 4) return "a number reaches past the end";
    *out = ReadLe32(data_ + at_);
    at_ += 4;
    return nullptr;
  }

  void Rewind() { at_ = 0; }
  size_t Position() const { return at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

const char* ReadStageHeader(const uint8_t* data, size_t size, StageHeader* out) {
  if (data == nullptr || out == nullptr) return "no header";
  StageHeader h;
  HeaderReader r(data, size);
  char first[kStageStringMax + 1];
  if (const char* e = r.String(first, kStageStringMax)) return e;
  // Position 5 is one length byte plus four characters. It rules out a longer string with a NUL
  // after "Ver.", which strcmp alone would accept.
  if (std::strcmp(first, "Ver.") == 0 && r.Position() == 5) {
    h.hasVersion = true;
    if (const char* e = r.U32(&h.version)) return e;
    if (const char* e = r.U32(&h.kind)) return e;
    if (h.kind == kStageTextKind) {
      h.hasText = true;
      if (const char* e = r.String(h.text, kStageVersionTextMax)) return e;
    }
  } else {
    // No version part: the first string is the field name.
    r.Rewind();
  }
  if (const char* e = r.String(h.fieldName, kStageStringMax)) return e;
  if (const char* e = r.U32(&h.fieldNumber)) return e;
  if (const char* e = r.U32(&h.value)) return e;
  h.bytes = r.Position();
  *out = h;
  return nullptr;
}
