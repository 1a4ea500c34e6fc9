// The command builders, the built-in lists and their table, and the
// sequence player's set-up and lookups.
#include "stage/sequence/stage_event_sequence.h"

#include <array>
#include <bit>
#include <cstddef>

#include "stage/sequence/caption_strip.h"
#include "system/name_hash.h"

namespace {
// Keeps a float's exact bits in an integer parameter, so 1.0f is stored as 0x3F800000, not as 1. F
// turns it back.
int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }
}  // namespace

// The base of the other builders: whatever they don't set keeps the default from the command's
// definition.
StageEventCommand StageEventCommand::SetType(int32_t type) {
  StageEventCommand c;
  c.type = type;
  return c;
}

StageEventCommand StageEventCommand::Make1(int32_t type, int32_t p1) {
  StageEventCommand c = SetType(type);
  c.p[0] = p1;
  return c;
}

// The text goes into cue and leaves p alone. A literal 0 as second argument, as in Make1(15, 0),
// still picks the integer overload, because int is the exact match.
StageEventCommand StageEventCommand::Make1(int32_t type, const char* cue) {
  StageEventCommand c = SetType(type);
  c.cue = cue;
  return c;
}

StageEventCommand StageEventCommand::Make2(int32_t type, int32_t p1, int32_t p2) {
  StageEventCommand c = Make1(type, p1);
  c.p[1] = p2;
  return c;
}

// The third value is cut to a byte, 0 to 255. Use Make3Alt for anything wider, such as a name
// hash.
StageEventCommand StageEventCommand::Make3(int32_t type, int32_t p1, int32_t p2, uint8_t p3) {
  StageEventCommand c = Make2(type, p1, p2);
  c.p[2] = p3;
  return c;
}

StageEventCommand StageEventCommand::Make3Alt(int32_t type, int32_t p1, int32_t p2, int32_t p3) {
  StageEventCommand c = Make2(type, p1, p2);
  c.p[2] = p3;
  return c;
}

StageEventCommand StageEventCommand::Make5(int32_t type, int32_t p1, float p2, float p3, float p4,
                                           uint8_t p5) {
  StageEventCommand c = Make1(type, p1);
  c.p[1] = Bits(p2);
  c.p[2] = Bits(p3);
  c.p[3] = Bits(p4);
  c.p[4] = p5;
  return c;
}

StageEventCommand StageEventCommand::Make5Alt(int32_t type, int16_t low, int16_t high, float p2, float p3,
                                              float p4) {
  // Two 16-bit halves share p[0]: low 1 and high 1 give 0x00010001. The casts through uint16_t
  // stop a negative low half from spreading its sign over the high one, so -1 and 1 give
  // 0x0001FFFF.
  StageEventCommand c = SetType(type);
  c.p[0] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
  c.p[1] = Bits(p2);
  c.p[2] = Bits(p3);
  c.p[3] = Bits(p4);
  return c;
}

StageEventCommand StageEventCommand::Make6(int32_t type, int32_t p1, float p2, float p3, float p4, float p5,
                                           uint8_t p6) {
  // Floats fill p[1] to p[4], read back as F(2) to F(5), and the closing byte lands in p[5].
  StageEventCommand c = Make1(type, p1);
  c.p[1] = Bits(p2);
  c.p[2] = Bits(p3);
  c.p[3] = Bits(p4);
  c.p[4] = Bits(p5);
  c.p[5] = p6;
  return c;
}

// Here the first parameter is the float, so F(1) reads it and the other two are plain integers.
StageEventCommand StageEventCommand::Make3Float(int32_t type, float p1, int32_t p2, uint8_t p3) {
  StageEventCommand c = SetType(type);
  c.p[0] = Bits(p1);
  c.p[1] = p2;
  c.p[2] = p3;
  return c;
}

// The index counts from 1, so F(1) reads p[0]; outside 1 to 6 the answer is 0.0f. The bits are
// reinterpreted, not converted, so ask only for parameters that a builder stored as floats.
float StageEventCommand::F(int i) const { return i >= 1 && i <= 6 ? std::bit_cast<float>(p[i - 1]) : 0.0f; }

namespace {
using C = StageEventCommand;

// Filled by position, so the names must follow the field order of StageSequenceHashes; two swapped
// strings would still compile. It stands above the lists because their initialisers read it.
const StageSequenceHashes g_hashes{
    HashName("w0"),
    HashName("w1"),
    HashName("w2"),
    HashName("maptex"),
    HashName("mapbin"),
    HashName("proc_demoeffect"),
    HashName("demo_cosbreak00"),
    HashName("demo_cosbreak01"),
    HashName("demo_clear_single"),
    HashName("demo_clear_double"),
    HashName("demo_clear_double_g"),
    HashName("BossEvent1"),
    HashName("BossEvent2"),
    HashName("CLEAR_CAM_2P"),
    HashName("CLEAR_CAM_2P_G"),
    HashName("en27_00"),
    HashName("en28_00"),
    HashName("ITEM"),
    HashName("ITEM_COMMON"),
    HashName("ITEM_MEDAL"),
    HashName("ITEM_RIPO"),
    HashName("ITEM_KEY"),
    HashName("ITEM_KEY_A"),
    HashName("lback"),
};

// Keeps all 32 bits; a hash above 0x7FFFFFFF merely shows as negative and converts back unchanged.
int32_t H(uint32_t hash) { return static_cast<int32_t>(hash); }

// The costume break: lists A and B differ in the pose's step.
std::array<StageEventCommand, 20> CosBreakList(int pose_step) {
  // pose_step reaches only p[2] of the type 17 command; the other commands are the same in both
  // lists. The array size must match the number of entries: too many fail to compile, but too few
  // are silently padded with default commands, which Row would count as part of the list.
  const StageSequenceHashes& h = g_hashes;
  return {C::Make1(10, 1),
          C::Make2(24, 0, 0),
          C::Make1(15, 0),
          C::Make5(11, 41, 0.0f, 0.0f, 0.0f, 1),
          C::Make3(8, 0, 2, 0),
          C::Make2(22, 0, 30),
          C::Make1(26, 1),
          C::Make1(25, 0),
          C::Make1(16, 1),
          C::Make3Alt(17, 0, 9, pose_step),
          C::Make1(10, 0),
          C::Make2(18, 0, 2),
          C::Make2(22, 0, 1),
          C::Make3Alt(12, 0, 69, H(h.lback)),
          C::Make2(22, 2, 0),
          C::Make1(25, 1),
          C::Make5(11, 42, 0.0f, 0.0f, 0.0f, 0),
          C::Make2(24, 0, 0),
          C::Make1(16, 0),
          C::SetType(14)};
}

const std::array<StageEventCommand, 20> g_list_a = CosBreakList(0);
const std::array<StageEventCommand, 20> g_list_b = CosBreakList(1);

const std::array<StageEventCommand, 7> g_list_c{
    C::Make3(8, 0, 1, 1), C::Make3Alt(17, 0, 9, 2), C::SetType(29),  C::Make1(25, 0),
    C::Make2(22, 2, 0),   C::Make2(22, 0, 25),      C::Make1(25, 1),
};

// The two double lists differ only in the camera hash, which goes into p[1] of the type 27
// command. The last five commands repeat the end of list C.
std::array<StageEventCommand, 11> ClearDoubleList(uint32_t camera) {
  return {C::Make5Alt(19, 1, 1, 0.0f, 0.0f, 0.0f),
          C::Make3(8, 0, 1, 1),
          C::Make3(8, 1, 1, 1),
          C::Make3Alt(17, 0, 9, 2),
          C::Make3Alt(17, 1, 9, 3),
          C::Make2(27, 0, H(camera)),
          C::SetType(29),
          C::Make1(25, 0),
          C::Make2(22, 2, 0),
          C::Make2(22, 0, 25),
          C::Make1(25, 1)};
}

const std::array<StageEventCommand, 11> g_list_d = ClearDoubleList(g_hashes.clear_cam_2p);
const std::array<StageEventCommand, 11> g_list_e = ClearDoubleList(g_hashes.clear_cam_2p_g);

// As an example of the layout, the first type 9 command holds 0 in p[0], gives -75 from F(2), 300
// from F(4) and pi from F(5), and holds 1 in p[5].
const std::array<StageEventCommand, 20> g_list_f{
    C::Make5Alt(19, 1, 1, 0.0f, 0.0f, 0.0f),
    C::Make1(20, H(g_hashes.en27_00)),
    C::Make6(9, 0, -75.0f, 0.0f, 300.0f, 3.1415927f, 1),
    C::Make6(9, 1, 75.0f, 0.0f, 360.0f, 3.1415927f, 1),
    C::Make6(9, 2, 0.0f, 0.0f, -600.0f, 0.0f, 1),
    C::Make3Alt(17, 0, 0, 2),
    C::Make3Alt(17, 1, 0, 2),
    C::Make3Alt(17, 2, 9, 4),
    C::Make2(22, 0, 60),
    C::Make1(3, "99_05780"),
    C::Make2(22, 0, 240),
    C::Make1(3, "99_05790"),
    C::Make2(22, 0, 300),
    C::Make1(3, "99_05800"),
    C::Make2(22, 0, 90),
    C::Make1(3, "99_05810"),
    C::Make2(22, 0, 135),
    C::Make3Float(28, 45.0f, 0x000000FF, 0),
    C::Make2(22, 1, 0),
    C::Make2(22, 0, 25),
};

// Unlike list F, this one has a type 9 and a type 17 command for index 2 alone; 0 and 1 appear
// only in the type 21 commands at the start.
const std::array<StageEventCommand, 10> g_list_g{
    C::Make1(21, 0),
    C::Make1(21, 1),
    C::Make1(20, H(g_hashes.en28_00)),
    C::Make6(9, 2, 0.0f, 0.0f, 0.0f, 0.0f, 1),
    C::Make3Alt(17, 2, 9, 5),
    C::Make2(22, 0, 44),
    C::Make1(3, "99_07950"),
    C::Make2(22, 0, 210),
    C::Make1(3, "99_07960"),
    C::Make2(22, 2, 0),
};

template <std::size_t N>
StageEventSequenceDef Row(uint32_t name, const std::array<StageEventCommand, N>& list, int32_t mode,
                          uint8_t restore) {
  // The row points into the array instead of copying it, so a list must have static storage. The
  // length comes from the array's type and follows when a list is resized.
  return {name, list.data(), static_cast<int32_t>(N), mode, restore};
}

// A new sequence needs its list defined above and kStageEventSequenceRows raised to match; too
// small a constant fails to compile, too large a one adds rows with name 0. Only the two
// costume-break rows pass restore 1, and only boss_event2 passes mode 1.
const std::array<StageEventSequenceDef, kStageEventSequenceRows> g_table{
    Row(g_hashes.demo_cosbreak00, g_list_a, 0, 1),     Row(g_hashes.demo_cosbreak01, g_list_b, 0, 1),
    Row(g_hashes.demo_clear_single, g_list_c, 0, 0),   Row(g_hashes.demo_clear_double, g_list_d, 0, 0),
    Row(g_hashes.demo_clear_double_g, g_list_e, 0, 0), Row(g_hashes.boss_event1, g_list_f, 0, 0),
    Row(g_hashes.boss_event2, g_list_g, 1, 0),
};

}  // namespace

const StageEventSequenceDef* FindStageEventSequenceRow(uint32_t name) {
  // A linear search by name hash where the first match wins. The returned row belongs to the table
  // and must not be freed; an unknown name gives null.
  for (const StageEventSequenceDef& row : g_table)
    if (row.name == name) return &row;
  return nullptr;
}

// The bare pointer carries no length; kStageEventSequenceRows bounds it.
const StageEventSequenceDef* GetStageEventSequenceTable() { return g_table.data(); }
const StageSequenceHashes& GetStageSequenceHashes() { return g_hashes; }

void StageEventSequence::Init() {
  *this = StageEventSequence{};
  // The strip is shared and sits outside this object, so the assignment above doesn't reach it.
  // That assignment also drops the context, which therefore has to be set after Init.
  ClearCaptionRequest(GetCaptionStrip());
}

void StageEventSequence::Release() {
  ClearCaptionRequest(GetCaptionStrip());
  *this = StageEventSequence{};
}

void StageEventSequence::Reset() {
  // Copied out first because the assignment below wipes context_ too. Unlike Init and Release,
  // Reset keeps the context, except for its picture, and leaves the caption strip alone.
  const SequenceContext services = context_;
  *this = StageEventSequence{};
  context_ = services;
  context_.picture = nullptr;
}

void StageEventSequence::SetSlot(int slot, CCharacter* character) {
  // An out-of-range slot is ignored without a sign to the caller; storing null empties a valid
  // one.
  if (slot >= 0 && slot < kSlots) slots_[slot] = character;
}

CCharacter* StageEventSequence::GetSlot(int slot) const {
  // Null can mean an empty slot or an index out of range, so callers must check before use.
  return slot >= 0 && slot < kSlots ? slots_[slot] : nullptr;
}
