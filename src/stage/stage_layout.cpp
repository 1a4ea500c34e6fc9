/*
 * Turns the bytes of placed-object records into StageLayoutRecord values and answers questions
 * about their trigger areas. ReadStageLayoutRecord reads the header, then tries the family's
 * sections in order, and each section's reader fills one link. Each step starts at the position
 * the step before it returned, and a null position stops the chain. The data holds no corners:
 * SetRecordEventArea derives them from the transform and must run after the read, because reading
 * the header clears the whole record.
 */
#include "stage/stage_layout.h"

#include <cstring>

#include "system/name_hash.h"
#include "system/number_text.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

using Cursor = LayoutCursor;

// An enemy name (0..31 bytes) as its hash.
bool HashedName(Cursor* in, int32_t* out) {
  char name[kLayoutNameMax + 1];
  if (!in->Text(name, kLayoutNameMax)) return false;
  *out = static_cast<int32_t>(HashName(name));
  return true;
}

// A flag name: a length byte of 0..31 whose text must fit the 20-byte field.
bool FlagName(Cursor* in, char (&out)[kLayoutFlagNameBytes]) {
  char name[kLayoutNameMax + 1];
  int length = 0;
  // At most 19 characters pass, because the copy below also takes the terminator. A name of 20 to
  // 31 bytes is read whole but still fails the record.
  if (!in->Text(name, kLayoutNameMax, &length) || length >= kLayoutFlagNameBytes) return false;
  std::memcpy(out, name, static_cast<size_t>(length) + 1);
  return true;
}

// The data holds three floats, so the caller supplies w. The output is written only once all three
// were read.
bool Triple(Cursor* in, Float4* out, float w) {
  float v[3];
  for (float& f : v) {
    if (!in->F32(&f)) return false;
  }
  *out = {v[0], v[1], v[2], w};
  return true;
}

}  // namespace

void EventLink::Clear() {
  std::memset(this, 0, sizeof *this);
  // Kind 0 is a defined link kind, so zeroing alone would leave a live link behind.
  kind = -1;
}

void EventEndLink::Clear() {
  std::memset(this, 0, sizeof *this);
  kind = -1;
}

void StageLayoutRecord::Clear() {
  std::memset(name, 0, sizeof name);
  kind = number = -1;
  position = rotation = {0.0f, 0.0f, 0.0f, 0.0f};
  scale = {0.0f, 0.0f, 0.0f, 1.0f};
  link_a.Clear();
  link_b.Clear();
  end_link.Clear();
}

// At most one full turn is added or taken off. 270 degrees gives 4.712, which becomes -1.571; 900
// degrees gives 15.708 and stays out of range at 9.425.
float LayoutDegreesToRadians(float degrees) {
  float r = degrees * kPi / 180.0f;
  if (r <= -kPi) {
    r += kTwoPi;
  } else if (r > kPi) {
    r -= kTwoPi;
  }
  return r;
}

void ParseLayoutKind(const char* name, int length, const char* const* kinds, int kind_count, int32_t* kind,
                     int32_t* number) {
  *kind = -1;
  *number = -1;
  // The first prefix in list order wins, so a kind name that begins another must stand after the
  // longer one. With "Box" before "BoxBig", the name "BoxBig2" would match "Box" and pass "Big2"
  // on as the number.
  for (int i = 0; i < kind_count; ++i) {
    const auto n = static_cast<int>(std::strlen(kinds[i]));
    if (n > length || std::memcmp(name, kinds[i], static_cast<size_t>(n)) != 0) continue;
    *kind = i;
    if (length > n) *number = ParseDecimal(name + n, length - n);
    return;
  }
}

// The kind decides which payload follows. Fields the kind does not use are zeroed, so a reused
// link keeps nothing old. On failure the link may be partly written, and only the null result
// tells the caller so.
const uint8_t* ParseEventLink(const uint8_t* data, const uint8_t* end, EventLink* link) {
  Cursor in(data, end);
  int32_t kind = -1;
  if (!in.I32(&kind)) return nullptr;
  link->kind = kind;
  link->value = link->button_mask = 0;
  std::memset(link->flag_name, 0, sizeof link->flag_name);
  switch (kind) {
    case 3:
    case 12:
      if (!HashedName(&in, &link->value)) return nullptr;
      break;
    case 5:
    case 15:
    case 16:
    case 17:
    case 18:
      if (!FlagName(&in, link->flag_name)) return nullptr;
      break;
    case 7:
    case 9:
      if (!in.I32(&link->button_mask)) return nullptr;
      break;
    case 8:
      // Two values follow here, the mask before the value, so the whole link takes 12 bytes.
      if (!in.I32(&link->button_mask) || !in.I32(&link->value)) return nullptr;
      break;
    // Kind -1 lands here too: a link marked as none still carries a four-byte value, which must be
    // read to keep the position right.
    default:
      if (!in.I32(&link->value)) return nullptr;
      break;
  }
  return in.Position();
}

const uint8_t* ParseEventEndLink(const uint8_t* data, const uint8_t* end, EventEndLink* end_link) {
  Cursor in(data, end);
  int32_t kind = -1;
  if (!in.I32(&kind)) return nullptr;
  end_link->kind = kind;
  end_link->value = 0;
  end_link->elapsed = 0.0f;
  std::memset(end_link->flag_name, 0, sizeof end_link->flag_name);
  switch (kind) {
    case 3:
    case 8:
      if (!HashedName(&in, &end_link->value)) return nullptr;
      break;
    case 5:
    case 6:
    case 7:
      if (!FlagName(&in, end_link->flag_name)) return nullptr;
      break;
    default:
      if (!in.I32(&end_link->value)) return nullptr;
      break;
  }
  return in.Position();
}

const uint8_t* ReadAppearOutSection(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  return ParseEventLink(data, end, &record->link_a);
}

const uint8_t* ReadAppearOut2Section(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  Cursor in(data, end);
  int32_t mode = 0;
  if (!in.I32(&mode)) return nullptr;
  // The mode stands before the link in the data. It is held back until the link has parsed, since
  // ParseEventLink does not touch combine_mode.
  const uint8_t* next = ParseEventLink(in.Position(), end, &record->link_b);
  if (next != nullptr) record->link_b.combine_mode = mode;
  return next;
}

const uint8_t* ReadEndOutSection(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  return ParseEventEndLink(data, end, &record->end_link);
}

const uint8_t* ReadLayoutHeader(const uint8_t* data, const uint8_t* end, const StageLayoutFamily& family,
                                StageLayoutRecord* record) {
  record->Clear();
  // The record's name buffer holds 63 characters and a terminator, so a larger family limit must
  // not reach Text.
  const int max = family.name_max < kLayoutObjectNameMax ? family.name_max : kLayoutObjectNameMax;
  Cursor in(data, end);
  int length = 0;
  Float4 rotation;
  if (!in.Text(record->name, max, &length) || !Triple(&in, &record->position, 0.0f) ||
      !Triple(&in, &rotation, 0.0f) || !Triple(&in, &record->scale, 1.0f)) {
    return nullptr;
  }
  // The angles were read into a local, so the record never holds degrees, even when a later field
  // fails.
  record->rotation = {LayoutDegreesToRadians(rotation.x), LayoutDegreesToRadians(rotation.y),
                      LayoutDegreesToRadians(rotation.z), 0.0f};
  ParseLayoutKind(record->name, length, family.kinds, family.kind_count, &record->kind, &record->number);
  return in.Position();
}

const uint8_t* MatchLayoutLabel(const uint8_t* data, const uint8_t* end, const char* label, int label_max,
                                bool* matched) {
  *matched = false;
  if (data == nullptr) return nullptr;
  // Sections are optional, so data that ends here is a complete record and not an error.
  if (end <= data) return data;
  const int n = static_cast<int8_t>(data[0]);
  // The length byte is signed, so 0x80 and above come out negative and are refused. The size check
  // leaves out the length byte itself.
  if (n < 0 || n > label_max || static_cast<size_t>(end - data) - 1 < static_cast<size_t>(n)) return nullptr;
  if (static_cast<size_t>(n) != std::strlen(label) ||
      std::memcmp(data + 1, label, static_cast<size_t>(n)) != 0)
    return data;
  *matched = true;
  return data + 1 + n;
}

const uint8_t* ReadLayoutSections(const uint8_t* data, const uint8_t* end, const StageLayoutFamily& family,
                                  StageLayoutRecord* record) {
  const uint8_t* p = data;
  // Each label is tried once, in family order. If the data holds the second section before the
  // first, the first try consumes nothing, the second section is read, and the first one's bytes
  // stay unread at the returned position.
  for (int i = 0; i < family.section_count && p != nullptr; ++i) {
    bool matched = false;
    p = MatchLayoutLabel(p, end, family.sections[i].label, family.name_max, &matched);
    if (p != nullptr && matched) p = family.sections[i].read(p, end, record);
  }
  return p;
}

const uint8_t* ReadStageLayoutRecord(const uint8_t* data, const uint8_t* end, const StageLayoutFamily& family,
                                     StageLayoutRecord* record) {
  const uint8_t* p = ReadLayoutHeader(data, end, family, record);
  return p != nullptr ? ReadLayoutSections(p, end, family, record) : nullptr;
}

// The corners run round the rectangle, so neighbours share a side. At the origin, without yaw and
// with scale (4, 2, 6), they are (2, -1, 3), (2, 1, -3), (-2, -1, -3) and (-2, 1, 3).
// IsPointInEventArea relies on this order and on the alternating heights.
void BuildEventArea(const Float4& position, const Float4& rotation, const Float4& scale, Float4 corners[4]) {
  const Float4 x{scale.x * 0.5f, 0.0f, 0.0f, 0.0f};
  const Float4 z{0.0f, 0.0f, scale.z * 0.5f, 0.0f};
  Float4 hx, hz;
  RotateYaw(&hx, &x, rotation.y);
  RotateYaw(&hz, &z, rotation.y);
  const Float4& p = position;
  corners[0] = {p.x + hx.x + hz.x, 0.0f, p.z + hx.z + hz.z, p.w};
  corners[1] = {p.x + hx.x - hz.x, 0.0f, p.z + hx.z - hz.z, p.w};
  corners[2] = {p.x - hx.x - hz.x, 0.0f, p.z - hx.z - hz.z, p.w};
  corners[3] = {p.x - hx.x + hz.x, 0.0f, p.z - hx.z + hz.z, p.w};
  const float floor = p.y - scale.y * 0.5f, ceiling = p.y + scale.y * 0.5f;
  corners[0].y = corners[2].y = floor;
  corners[1].y = corners[3].y = ceiling;
}

void SetRecordEventArea(StageLayoutRecord* record) {
  BuildEventArea(record->position, record->rotation, record->scale, record->link_a.corners);
  std::memcpy(record->link_b.corners, record->link_a.corners, sizeof record->link_a.corners);
}

bool IsPointInEventArea(const Float4* point, const Float4* corners) {
  if (point == nullptr) return false;
  if (corners[0].y > point->y || corners[1].y < point->y) return false;
  for (int i = 0; i < 4; ++i) {
    const Float4& a = corners[i];
    const Float4& b = corners[(i + 1) % 4];
    const float ex = b.x - a.x, ez = b.z - a.z;
    const float vx = point->x - a.x, vz = point->z - a.z;
    // A negative dot product puts the point behind the side's starting corner. In the 4 by 6 area
    // above, z = 4 fails on the first side: (0, -6) times an offset z of 1 gives -6. Four such
    // tests bound the area only because its corners are right angles.
    if (ex * vx + ez * vz < 0.0f) return false;
  }
  return true;
}

bool CombineEventLinks(const StageLayoutRecord& record, bool link_a_holds, bool link_b_holds) {
  // Without this test a record lacking link B, whose combine mode is 0 after Clear, would also
  // wait for link_b_holds.
  if (record.link_b.kind == -1) return link_a_holds;
  return record.link_b.combine_mode == 0 ? link_a_holds && link_b_holds : link_a_holds || link_b_holds;
}
