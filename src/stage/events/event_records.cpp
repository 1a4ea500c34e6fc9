// The event family of the stage layout records: its kind names and its
// sections, which set an event's parameters on top of the common record.
#include <cstring>

#include "stage/events/event_ctrl.h"
#include "system/name_hash.h"

namespace {

// The array length is fixed by kEventKindCount, so a kind added to the count without a name here
// leaves a null pointer at the end.
const char* const kEventKinds[kEventKindCount] = {
    "Start",    "ClearPos",  "CosBreakPos", "BossEvent1", "BossEvent2",   "Goal",      "WarpPos", "Effect",
    "BossJump", "AreaCheck", "AreaGoal",    "AreaEscape", "AreaTutorial", "AreaItem",  "AreaAdv", "AreaHelp",
    "AreaTalk", "AreaDock",  "AreaWarp",    "AreaFloor",  "AreaMission",  "AreaState", "AreaMenu"};

// Nineteen characters and the terminating null fill the field.
constexpr int kAdvNameMax = 19;

// The section readers share one signature with the common record, so they cast down here. This
// holds because ReadEventRecord passes an EventLayoutRecord; the section table must not be used
// with another record type.
EventLayoutRecord* Event(StageLayoutRecord* record) { return static_cast<EventLayoutRecord*>(record); }

// An i32 into *out, then link A.
const uint8_t* ValueThenLink(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record,
                             int32_t* out) {
  // The value is held back until the link has parsed, so a section cut short leaves *out as it
  // was.
  LayoutCursor in(data, end);
  int32_t value = 0;
  if (!in.I32(&value)) return nullptr;
  const uint8_t* next = ParseEventLink(in.Position(), end, &record->link_a);
  if (next != nullptr) *out = value;
  return next;
}

// An index into a table of `count` values; an index outside it is invalid
// data and reads as -1.
int32_t FromTable(int32_t index, const int32_t* table, int count) {
  return index >= 0 && index < count ? table[index] : -1;
}

const uint8_t* ReadAdvEvent(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  LayoutCursor in(data, end);
  char name[kLayoutNameMax + 1];
  int length = 0;
  // A name that does not fit its 20-byte field is invalid data.
  if (!in.Text(name, kLayoutNameMax, &length) || length > kAdvNameMax) return nullptr;
  const uint8_t* next = ParseEventLink(in.Position(), end, &record->link_a);
  // The local buffer has room for the longer layout limit, so the copy relies on the length check
  // above. The extra byte is the terminating null.
  if (next != nullptr) std::memcpy(Event(record)->adv_name, name, static_cast<size_t>(length) + 1);
  return next;
}

const uint8_t* ReadWarpOut(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  const uint8_t* next = ValueThenLink(data, end, record, &Event(record)->param_a);
  if (next != nullptr) Event(record)->warp_mode = 99;
  return next;
}

const uint8_t* ReadWarpFloor(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  LayoutCursor in(data, end);
  int32_t floor = 0, target = 0;
  if (!in.I32(&floor) || !in.I32(&target)) return nullptr;
  const uint8_t* next = ParseEventLink(in.Position(), end, &record->link_a);
  if (next == nullptr) return nullptr;
  EventLayoutRecord* e = Event(record);
  e->param_b = floor;
  e->param_a = target;
  // Depends on ClearEvent having stored field_variant before the sections are read. With floor 2,
  // variant 3 gives 1 in both fields and variant 1 gives 0.
  e->number = e->warp_mode = e->field_variant >= floor ? 1 : 0;
  return next;
}

const uint8_t* ReadPosWarp(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  static constexpr int32_t kTable[] = {0, 1};
  LayoutCursor in(data, end);
  int32_t index = 0;
  if (!in.I32(&index)) return nullptr;
  // This section has no link after its value, so the cursor's position is already the end of the
  // section.
  Event(record)->param_a = FromTable(index, kTable, 2);
  return in.Position();
}

const uint8_t* ReadPosRoom(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  LayoutCursor in(data, end);
  int32_t value = 0, index = 0;
  char name[kLayoutNameMax + 1];
  if (!in.I32(&value) || !in.I32(&index) || !in.Text(name, kLayoutNameMax)) return nullptr;
  EventLayoutRecord* e = Event(record);
  e->param_a = value;
  // The four indices 0 to 3 all read as 0; anything else is -1.
  e->param_b = index >= 0 && index < 4 ? 0 : -1;
  e->name_hash = static_cast<int32_t>(HashName(name));
  return in.Position();
}

const uint8_t* ReadMissionOut(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  LayoutCursor in(data, end);
  int32_t a = 0, b = 0, c = 0;
  if (!in.I32(&a) || !in.I32(&b) || !in.I32(&c)) return nullptr;
  const uint8_t* next = ParseEventLink(in.Position(), end, &record->link_a);
  if (next == nullptr) return nullptr;
  EventLayoutRecord* e = Event(record);
  e->mission[0] = a;
  e->mission[1] = c;
  // The second and third values trade places: 10, 20, 30 in the data are stored as 10, 30, 20.
  e->mission[2] = b;
  return next;
}

const uint8_t* ReadEffectOut(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  LayoutCursor in(data, end);
  int32_t index = 0;
  uint8_t attach = 0;
  if (!in.I32(&index) || !in.U8(&attach)) return nullptr;
  // Index 0 is the one accepted value. ReadEventRecord later tests param_a >= 0, so an event left
  // at -1 here does not get the link kind it gives to effects without a link.
  Event(record)->param_a = index == 0 ? 0 : -1;
  Event(record)->param_b = attach;
  return in.Position();
}

const uint8_t* ReadStateChange(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  int32_t status = -1;
  const uint8_t* next = ValueThenLink(data, end, record, &status);
  // Statuses 0 to 9 are kept as they are and others become -1, without failing the record.
  if (next != nullptr) Event(record)->param_a = status >= 0 && status < 10 ? status : -1;
  return next;
}

const uint8_t* ReadWarpMenu(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  return ValueThenLink(data, end, record, &Event(record)->param_a);
}

const uint8_t* ReadTutorialOut(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  static constexpr int32_t kTable[] = {12, 13, 14, 15};
  int32_t index = -1;
  const uint8_t* next = ValueThenLink(data, end, record, &index);
  // The index selects from the table: 2 in the data is stored as 14, and 4 is stored as -1.
  if (next != nullptr) Event(record)->param_a = FromTable(index, kTable, 4);
  return next;
}

const uint8_t* ReadEscapeOut(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  return ValueThenLink(data, end, record, &Event(record)->param_a);
}

const uint8_t* ReadItemOut(const uint8_t* data, const uint8_t* end, StageLayoutRecord* record) {
  return ValueThenLink(data, end, record, &Event(record)->param_a);
}

// Pairs a section's label with its reader. A reader gets the data behind the label and returns the
// position after its section, or null to reject the record.
const LayoutSection kEventSections[] = {
    {"AdvEvent", ReadAdvEvent},
    {"WarpOut", ReadWarpOut},
    {"WarpFloor", ReadWarpFloor},
    {"PosWarp", ReadPosWarp},
    {"PosRoom", ReadPosRoom},
    {"MissionOut", ReadMissionOut},
    {"AppearOut", ReadAppearOutSection},
    {"AppearOut2", ReadAppearOut2Section},
    {"EndOut", ReadEndOutSection},
    {"EffectOut", ReadEffectOut},
    {"StateChange", ReadStateChange},
    {"WarpMenu", ReadWarpMenu},
    {"TutorialOut", ReadTutorialOut},
    {"EscapeOut", ReadEscapeOut},
    {"ItemOut", ReadItemOut},
};

// The section count comes from the array's size, so a reader added to the table is counted without
// a further change.
const StageLayoutFamily kEventFamily{kEventKinds, kEventKindCount, kLayoutNameMax, kEventSections,
                                     static_cast<int>(sizeof kEventSections / sizeof kEventSections[0])};

}  // namespace

// Sets the event fields to "none" before a read, so a section missing from the data leaves -1, 0
// or an empty name and not what an earlier record stored. The variant is kept for the sections
// that compare against it.
void EventLayoutRecord::ClearEvent(int32_t variant) {
  Clear();
  param_a = param_b = warp_mode = -1;
  name_hash = 0;
  std::memset(adv_name, 0, sizeof adv_name);
  mission[0] = mission[1] = mission[2] = -1;
  field_variant = variant;
}

const StageLayoutFamily& EventLayoutFamily() { return kEventFamily; }

const uint8_t* ReadEventRecord(const uint8_t* data, const uint8_t* end, int32_t field_variant,
                               EventLayoutRecord* record) {
  // Clearing must come before the sections, which write just the fields they carry and already
  // read field_variant.
  record->ClearEvent(field_variant);
  const uint8_t* p = ReadLayoutHeader(data, end, kEventFamily, record);
  if (p == nullptr) return nullptr;
  // The header cleared the common part only; the event part stays cleared.
  p = ReadLayoutSections(p, end, kEventFamily, record);
  if (p == nullptr) return nullptr;
  // An Effect event that plays on its own: always satisfied.
  if (record->kind == kEventEffect && record->param_a >= 0 && record->link_a.kind == -1)
    record->link_a.kind = 6;
  return p;
}
