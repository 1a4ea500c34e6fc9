#pragma once
// The placed-object records of the stage data, which event points, enemy
// groups and field objects share: a header (a name whose prefix names the
// record's kind, then position, rotation in degrees and scale), then
// optional labelled sections in an order fixed by the record's family, and
// the two condition formats those sections carry (EventLink, EventEndLink).
//
// Little-endian i32 and f32, no padding. Every reader takes the end of the
// data with the data and answers the position after what it read, or null
// when the bytes are not a whole, valid record (a length outside its range,
// a flag name too long for its field, a record running past the end). It
// never reads past the end nor writes past a name buffer. Plain functions
// over caller-owned records: any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "system/vector_math.h"

// A bounded read position over layout bytes: every read checks the bytes
// it needs; a failed read leaves it failed (Position null).
class LayoutCursor {
 public:
  LayoutCursor(const uint8_t* data, const uint8_t* end) : p_(data), end_(end) {}
  bool Ok() const { return p_ != nullptr; }
  const uint8_t* Position() const { return p_; }
  std::size_t Left() const { return p_ != nullptr && end_ > p_ ? static_cast<std::size_t>(end_ - p_) : 0; }

  bool I32(int32_t* out) {
    if (!Take(4)) return false;
    std::memcpy(out, p_ - 4, 4);
    return true;
  }
  bool U8(uint8_t* out) {
    if (!Take(1)) return false;
    *out = p_[-1];
    return true;
  }
  bool F32(float* out) {
    if (!Take(4)) return false;
    std::memcpy(out, p_ - 4, 4);
    return true;
  }
  // A length byte (0..max) and that many bytes, copied into out and ended
  // with a zero (out holds max + 1 bytes).
  bool Text(char* out, int max, int* length = nullptr) {
    if (!Take(1)) return false;
    const int n = static_cast<int8_t>(p_[-1]);
    if (n < 0 || n > max || !Take(static_cast<std::size_t>(n))) return Fail();
    std::memcpy(out, p_ - n, static_cast<std::size_t>(n));
    out[n] = '\0';
    if (length != nullptr) *length = n;
    return true;
  }

 private:
  bool Take(std::size_t n) {
    if (p_ == nullptr || Left() < n) return Fail();
    p_ += n;
    return true;
  }
  bool Fail() {
    p_ = nullptr;
    return false;
  }

  const uint8_t* p_;
  const uint8_t* end_;
};

// The longest name a family allows: events and enemy groups 31, field
// objects 63. Labels follow the same limit.
inline constexpr int kLayoutNameMax = 31;
inline constexpr int kLayoutObjectNameMax = 63;
// A flag name's field, its terminator included.
inline constexpr int kLayoutFlagNameBytes = 20;
// Link kinds 0..18 and end kinds 0..9 are defined; others read the
// generic payload.
inline constexpr int kLinkKindCount = 19;
inline constexpr int kEndLinkKindCount = 10;

// A condition attached to a record. The corners are the owner's trigger
// area; kind -1 is no link.
struct EventLink {
  Float4 corners[4];
  int32_t kind;
  int32_t value;
  int32_t button_mask;
  int32_t combine_mode;  // link B only: 0 both links must hold, else either
  char flag_name[kLayoutFlagNameBytes];

  // No link: kind -1, everything else 0.
  void Clear();
};

// The condition that ends what a record started; kind -1 is none.
struct EventEndLink {
  int32_t kind;
  int32_t value;
  float elapsed;  // time accumulated while the condition is checked
  char flag_name[kLayoutFlagNameBytes];

  void Clear();
};

// The common part of every placed-object record.
struct StageLayoutRecord {
  char name[kLayoutObjectNameMax + 1];
  int32_t kind;     // the index in the family's kind list; -1 none matched
  int32_t number;   // the decimal after the kind's name; -1 without one
  Float4 position;  // w 0
  Float4 rotation;  // radians in (-pi, pi] for inputs in (-540, 540]; w 0
  Float4 scale;     // w 1; for events and enemy groups the area's full size
  EventLink link_a;
  EventLink link_b;
  EventEndLink end_link;

  // Empty name, kind and number -1, zero transform (scale w 1), no links.
  void Clear();
};

// One labelled section of a family: its label and the reader of its
// payload, which answers the position after it or null.
using LayoutSectionReader = const uint8_t* (*)(const uint8_t* data, const uint8_t* end,
                                               StageLayoutRecord* record);
struct LayoutSection {
  const char* label;
  LayoutSectionReader read;
};

// What a family reads: its ordered kind names, its name limit and its
// labelled sections in their fixed order.
struct StageLayoutFamily {
  const char* const* kinds;
  int kind_count;
  int name_max;
  const LayoutSection* sections;
  int section_count;
};

// The common sections: "AppearOut" (link A), "AppearOut2" (combine mode,
// then link B) and "EndOut" (the end link).
const uint8_t* ReadAppearOutSection(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record);
const uint8_t* ReadAppearOut2Section(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record);
const uint8_t* ReadEndOutSection(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record);

// Degrees to radians, then one correction step into (-pi, pi].
float LayoutDegreesToRadians(float degrees);

// The kind of a name: the index of the first kind name that is a prefix of
// it, -1 for none; the number is the decimal after that prefix (-1 when
// nothing follows it or nothing matched).
void ParseLayoutKind(const char* name, int length, const char* const* kinds, int kind_count, int32_t* kind,
                     int32_t* number);

// One EventLink (kind, then its payload) into link; the corners and the
// combine mode are left alone.
const uint8_t* ParseEventLink(const uint8_t* data, const uint8_t* end, EventLink* link);
// One EventEndLink; the accumulator starts at 0.
const uint8_t* ParseEventEndLink(const uint8_t* data, const uint8_t* end, EventEndLink* end_link);

// The header: the name (at most name_max bytes), its kind and number, and
// the transform. The record is cleared first.
const uint8_t* ReadLayoutHeader(const uint8_t* data, const uint8_t* end, const StageLayoutFamily& family,
                                StageLayoutRecord* record);
// The label in front of data when it is exactly `label`: *matched is set
// and the position after the label answered. Another label (or no bytes
// left) consumes nothing: data is answered with *matched false. A label
// length outside 0..label_max, or a label running past the end, gives null.
const uint8_t* MatchLayoutLabel(const uint8_t* data, const uint8_t* end, const char* label, int label_max,
                                bool* matched);
// Each expected section in turn, reading those present.
const uint8_t* ReadLayoutSections(const uint8_t* data, const uint8_t* end, const StageLayoutFamily& family,
                                  StageLayoutRecord* record);
// The header and the sections.
const uint8_t* ReadStageLayoutRecord(const uint8_t* data, const uint8_t* end, const StageLayoutFamily& family,
                                     StageLayoutRecord* record);

// The trigger area of a transform: the half sizes turned by the yaw; c0
// and c2 at the floor, c1 and c3 at the ceiling.
void BuildEventArea(const Float4& position, const Float4& rotation, const Float4& scale, Float4 corners[4]);
// The record's area into link A, copied into link B.
void SetRecordEventArea(StageLayoutRecord* record);
// Whether the point lies in the area of the four corners: edges, floor and
// ceiling count as inside; false without a point.
bool IsPointInEventArea(const Float4* point, const Float4* corners);
// Whether a record's trigger holds, from what its links answered: link A
// alone without a link B; with one, both (combine mode 0) or either.
bool CombineEventLinks(const StageLayoutRecord& record, bool link_a_holds, bool link_b_holds);
