// The record entries of the character package writer.
#include <bit>
#include <cstring>

#include "support/chara_package_writer.h"

namespace qv::test {

namespace {

using Bytes = std::vector<uint8_t>;

// Size in bytes of one record in each of a timeline's 19 arrays, by array index. AddWords divides
// a size by 4 to get the word count, so the sizes must stay multiples of 4: array 4 holds 80-byte
// records, which is 20 words. A wrong size shifts whatever is written behind the array.
constexpr int32_t kTimelineBytes[19] = {16, 16, 20, 72, 80, 48, 20, 16, 12, 20,
                                        16, 36, 36, 16, 20, 20, 16, 20, 28};
// Record sizes for the 17 arrays of an attack. The samples size some records by hand to match: 34
// words for array 4 (136 bytes), 28 for array 5 (112) and 45 for array 6 (180).
constexpr int32_t kPairBytes[17] = {40, 36, 88, 56, 136, 112, 180, 32, 36, 64, 24, 24, 32, 24, 24, 16, 36};

template <typename T>
void Add(Bytes* out, T value) {
  // Copies the value's own bytes, so T alone sets the field's width and the host's byte order is
  // kept. Callers cast counts and spell out int32_t{0} because another type would change the
  // entry's length.
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof value);
}

// Pads a short record with zero words and drops words past the size, so a plan lists only the
// leading words it cares about. {1, 0, 4} at 28 bytes becomes those three words and four zeros.
void AddWords(Bytes* out, const std::vector<int32_t>& words, int32_t bytes) {
  for (int32_t w = 0; w < bytes / 4; ++w) Add(out, w < static_cast<int32_t>(words.size()) ? words[w] : 0);
}

// declared_count replaces only the number written in front; the records follow in full either way.
// This is how a crafted entry makes a count disagree with the data behind it.
void AddArray(Bytes* out, const RecordArrayPlan& plan, int32_t bytes) {
  Add(out, plan.declared_count.value_or(static_cast<int32_t>(plan.records.size())));
  for (const auto& record : plan.records) AddWords(out, record, bytes);
}

// One name takes 36 bytes: a 32-byte field and the id word. Shorter names are padded with zeros,
// while a name of 32 characters or more fills the field and leaves no terminating zero.
void AddNames(Bytes* out, const std::vector<std::string>& names, std::optional<int32_t> declared) {
  Add(out, declared.value_or(static_cast<int32_t>(names.size())));
  for (const std::string& name : names) {
    char field[32] = {};
    std::memcpy(field, name.data(), name.size() < sizeof field ? name.size() : sizeof field);
    out->insert(out->end(), field, field + sizeof field);
    Add(out, int32_t{0x7FFFFFFF});  // the id slot: the readers must not trust it
  }
}

void Append(Bytes* out, const Bytes& more) { out->insert(out->end(), more.begin(), more.end()); }

}  // namespace

Bytes BuildCueTables(const CueTablesPlan& plan) {
  Bytes out;
  AddNames(&out, plan.table_a, plan.declared_a);
  Add(&out, plan.declared_sets.value_or(static_cast<int32_t>(plan.sets.size())));
  for (const auto& set : plan.sets) {
    for (int32_t index : set) Add(&out, index);
    // Eight zero words close the set's record. With eight indices, as in the samples, one set
    // takes 64 bytes.
    for (int i = 0; i < 8; ++i) Add(&out, int32_t{0});
  }
  AddNames(&out, plan.table_b, plan.declared_b);
  return out;
}

// No offsets are written, so a reader reaches a part only by stepping over the ones before it. The
// version decides which parts exist: 105 gets the filler block and neither timelines nor colours,
// 110 gets colours, and 114 gets timelines and colours.
Bytes BuildMotionSetEntry(const MotionSetPlan& plan) {
  Bytes out;
  Add(&out, plan.version);
  Append(&out, BuildCueTables(plan.cues));
  for (uint32_t id : plan.part_ids) Add(&out, id);
  // The eight 16-bit counts stand together ahead of the lists, so they alone tell where one list
  // ends and the next begins. The sample plan gives 3, 1, 0, 0, 0, 0, 0, 2.
  for (int k = 0; k < 8; ++k) {
    Add(&out, plan.declared_list_counts[k].value_or(static_cast<int16_t>(plan.lists[k].size())));
  }
  for (const auto& list : plan.lists) {
    for (uint32_t hash : list) Add(&out, hash);
  }
  // Older versions carry this block before the rows. A reader that fails to skip it gets
  // 0xEEEEEEEE as row words instead of plausible zeros.
  if (plan.version < 106) out.insert(out.end(), 4480, 0xEE);
  // A row carries no id; its position is the id. So 119 rows are written whatever the plan holds,
  // default ones standing in for missing ids, and a plan row outside 0 to 118 never reaches the
  // entry.
  for (int id = 0; id < 119; ++id) {
    const auto found = plan.rows.find(id);
    const MotionRowPlan row = found != plan.rows.end() ? found->second : MotionRowPlan{};
    for (int32_t g : row.groups) Add(&out, g);
    Add(&out, row.visibility);
    for (float f : {row.start, row.loop_start, row.speed, row.blend}) Add(&out, f);
    Add(&out, int32_t{0});
    Add(&out, int32_t{0});
  }
  // Each id gets a flag word: 0 alone when it has no timeline, or 1 followed by the 19 arrays and
  // the root offset. Leaving out the 0 would move the later timelines to the wrong ids.
  if (plan.version == 114) {
    for (int id = 0; id < 119; ++id) {
      const auto found = plan.timelines.find(id);
      if (found == plan.timelines.end()) {
        Add(&out, int32_t{0});
        continue;
      }
      Add(&out, int32_t{1});
      for (int a = 0; a < 19; ++a) AddArray(&out, found->second.arrays[a], kTimelineBytes[a]);
      Add(&out, found->second.root_offset);
    }
  }
  if (plan.version >= 106) {
    // The number of slots is fixed by the version, not by the count. Two colours in version 114
    // give a count of 2, two planned slots and 18 default ones. Colours beyond the room are
    // dropped, though a count taken from the plan still includes them.
    const size_t room = plan.version == 114 ? 20 : 16;
    Add(&out, plan.declared_colour_count.value_or(static_cast<int32_t>(plan.colours.size())));
    for (size_t i = 0; i < room; ++i) {
      const ColourPlan colour = i < plan.colours.size() ? plan.colours[i] : ColourPlan{};
      Add(&out, colour.effect_key);
      for (const auto& variant : colour.colours) {
        for (uint16_t channel : variant) Add(&out, channel);
      }
    }
  }
  return out;
}

// A row is 13 cells of 20 bytes, so 260 bytes or 65 words. A group without rows still writes its
// count, which keeps the later groups in place.
Bytes BuildAttackTable(const std::array<AttackGroupPlan, 6>& groups) {
  Bytes out;
  for (const AttackGroupPlan& group : groups) {
    Add(&out, group.declared_rows.value_or(static_cast<int32_t>(group.rows.size())));
    for (const auto& row : group.rows) AddWords(&out, row, 13 * 20);
  }
  return out;
}

// Here the cue tables come after the attack groups, whereas a motion set has them right behind its
// version word.
Bytes BuildAttackEntry(const AttackEntryPlan& plan) {
  Bytes out;
  Add(&out, plan.version);
  Append(&out, BuildAttackTable(plan.groups));
  Append(&out, BuildCueTables(plan.cues));
  Add(&out, plan.declared_attacks.value_or(static_cast<int32_t>(plan.attacks.size())));
  for (const auto& attack : plan.attacks) {
    for (int p = 0; p < 17; ++p) {
      // Up to version 102 array 8 is absent altogether, count included. Writing even a 0 here
      // would make a reader take it for the count of array 9.
      if (p == 8 && plan.version <= 102) continue;
      AddArray(&out, attack[p], kPairBytes[p]);
    }
  }
  return out;
}

Bytes BuildAiEntry(const AiEntryPlan& plan) {
  Bytes out;
  Add(&out, plan.version);
  for (int32_t w : plan.head) Add(&out, w);
  // Kept as an index and not a pointer, because the insert that follows may move the buffer.
  const size_t params = out.size();
  out.insert(out.end(), 8800, plan.param_fill);
  for (const auto& [level, words] : plan.levels) {
    // Levels count from 1 in blocks of 88 bytes: level 3 starts 176 bytes in, and level 100 ends
    // exactly at 8800. Other levels would be copied outside the block, so they are skipped.
    if (level < 1 || level > 100) continue;
    // Copies 88 bytes regardless of how many the words hold, so they must hold at least that many.
    std::memcpy(out.data() + params + static_cast<size_t>(level - 1) * 88, words.data(), 88);
  }
  Add(&out, plan.declared_entries.value_or(static_cast<int32_t>(plan.entries.size())));
  for (const auto& entry : plan.entries) {
    for (int32_t w : entry) Add(&out, w);
  }
  return out;
}

// Add takes each field's width from the plan member's type, so changing a member's type moves the
// fields behind it. The zeros fill slots that the plan has no value for.
Bytes BuildCharaLevelEntry(const CharaLevelEntryPlan& plan) {
  Bytes out;
  Add(&out, plan.max_hp);
  for (int16_t h : {plan.level, plan.attack, plan.defence, int16_t{0}, plan.push_share_b, plan.push_share_a,
                    plan.radius, plan.height, plan.resist, plan.poise_max}) {
    Add(&out, h);
  }
  Add(&out, int32_t{0});
  Add(&out, plan.move_speed);
  Add(&out, plan.reward);
  Add(&out, plan.equip_effect);
  Add(&out, plan.drop_a);
  Add(&out, plan.drop_b);
  Add(&out, int32_t{0});
  return out;
}

Bytes BuildCharaParamEntry(const CharaParamPlan& plan) {
  Bytes out;
  Add(&out, plan.chara_number);
  // Both kinds of entry share one count, and the short ones built from `levels` come first.
  const size_t count = plan.levels.size() + plan.entries.size();
  Add(&out, plan.declared_entries.value_or(static_cast<int32_t>(count)));
  for (int32_t w : plan.kept) Add(&out, w);
  for (size_t i = 0; i < plan.levels.size(); ++i) {
    // The short form is 48 bytes, zero except for the level at byte 4 and the entry's position at
    // byte 8. Levels {5, 3, 7} get positions 0, 1 and 2, so an entry can be told apart even when
    // the levels are out of order.
    Bytes entry(48, 0);
    std::memcpy(entry.data() + 4, &plan.levels[i], sizeof(int16_t));
    const int32_t index = static_cast<int32_t>(i);
    std::memcpy(entry.data() + 8, &index, sizeof index);
    Append(&out, entry);
  }
  for (const CharaLevelEntryPlan& e : plan.entries) Append(&out, BuildCharaLevelEntry(e));
  return out;
}

Bytes BuildCharaScaleEntry(const CharaScalePlan& plan) {
  Bytes out;
  Add(&out, plan.kept);
  Add(&out, plan.declared_items.value_or(static_cast<int32_t>(plan.items.size())));
  Add(&out, int32_t{0});
  Add(&out, plan.gauge_height);
  Add(&out, plan.scale_class);
  for (const PartScaleItemPlan& item : plan.items) {
    Add(&out, item.bone_key);
    Add(&out, item.key);
    for (float f : item.scale) Add(&out, f);
  }
  return out;
}

Bytes BuildDemoParamEntry(const DemoParamPlan& plan) {
  Bytes out;
  Add(&out, plan.declared_rules.value_or(static_cast<int32_t>(plan.rules.size())));
  // Three zero words fill the head up to 16 bytes, where the rules begin.
  for (int i = 0; i < 3; ++i) Add(&out, int32_t{0});
  for (const auto& rule : plan.rules) {
    for (int32_t w : rule) Add(&out, w);
  }
  return out;
}

Bytes BuildFacialEntry(const FacialPlan& plan) {
  Bytes out;
  // The three counts stand together in the head, so a reader can check them before it touches a
  // pattern.
  Add(&out, plan.declared_eyes.value_or(static_cast<int32_t>(plan.eyes.size())));
  Add(&out, plan.declared_mouths.value_or(static_cast<int32_t>(plan.mouths.size())));
  Add(&out, plan.declared_entries.value_or(static_cast<int32_t>(plan.entries.size())));
  Add(&out, int32_t{0});
  // Eye patterns run straight into mouth patterns with nothing between them. A wrong eye count
  // therefore misplaces the mouths and the entries too.
  for (const auto* patterns : {&plan.eyes, &plan.mouths}) {
    for (const FacialPatternPlan& p : *patterns) {
      out.push_back(static_cast<uint8_t>(p.frame_count));
      for (int8_t f : p.frames) out.push_back(static_cast<uint8_t>(f));
    }
  }
  for (const FacialEntryPlan& e : plan.entries) {
    Add(&out, e.id);
    out.push_back(static_cast<uint8_t>(e.eye));
    out.push_back(static_cast<uint8_t>(e.mouth));
    // Two zero bytes round the eye and mouth indices up to a full word.
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

// Builds one plan for any version: the cues, lists and rows are the same throughout, the timeline
// is added for 114 alone and the colours from 106 on. BuildMotionSetEntry applies the same limits
// when it writes.
MotionSetPlan SampleMotionSetPlan(int32_t version) {
  MotionSetPlan plan;
  plan.version = version;
  plan.cues.table_a = {"step", "swing", "shout"};
  plan.cues.sets = {{0, 2, -1, -1, -1, -1, -1, -1}};
  plan.cues.table_b = {"land"};
  plan.part_ids = {11, 12, 13, 14, 15};
  plan.lists[0] = {0x100, 0x101, 0x102};
  plan.lists[1] = {0x200};
  plan.lists[7] = {0x700, 0x701};
  MotionRowPlan idle;
  idle.groups[0] = 0;
  idle.start = 12.5f;
  idle.loop_start = -1.0f;
  plan.rows[0] = idle;
  MotionRowPlan walk;
  walk.groups = {1, 0, -1, -1, -1, -1, -1, 1};
  walk.start = 3.0f;
  walk.loop_start = 4.0f;
  plan.rows[5] = walk;
  if (version == 114) {
    // Attached to id 5, the id of the walk row. In array 4, word 2 is the table-A index and word 6
    // the cue set. The second record's 7 and 3 lie past the three names and the single set, so it
    // resolves to nothing.
    TimelinePlan timeline;
    // A timed voice naming table-A entry 1 and cue set 0; one naming
    // nothing.
    timeline.arrays[4].records = {{0, 10, 1, -1, -1, -1, 0, -1, -1, -1}, {0, 20, 7, -1, -1, -1, 3}};
    timeline.arrays[5].records = {{0, 0, 0, 0, 0, -1, -1, -1}};
    timeline.arrays[8].records = {{0, 4, 8}};
    // Kinds 0, 1, 4, 2, 4 with first ids 1 to 5.
    timeline.arrays[18].records = {{1, 0, 0}, {2, 0, 1}, {3, 0, 4}, {4, 0, 2}, {5, 0, 4}};
    timeline.root_offset = 9;
    plan.timelines[5] = timeline;
  }
  if (version >= 106) {
    ColourPlan colour;
    colour.effect_key = 77;
    colour.colours[0][0] = 255;
    // The second colour is a default one, so the count is 2 although only the first slot holds set
    // values.
    plan.colours = {colour, ColourPlan{}};
  }
  return plan;
}

AttackEntryPlan SampleAttackPlan(int32_t version) {
  AttackEntryPlan plan;
  plan.version = version;
  for (int g = 0; g < 6; ++g) {
    // Group g gets g % 3 + 1 rows, so the groups have 1, 2, 3, 1, 2 and 3. The third word makes a
    // row recognisable: row 1 of group 4 is {4, 1, 401}.
    for (int r = 0; r <= g % 3; ++r) plan.groups[g].rows.push_back({g, r, 100 * g + r});
  }
  plan.cues.table_a = {"hit_small", "hit_large", "whoosh"};
  plan.cues.sets = {{1, -1, -1, -1, -1, -1, -1, -1}, {0, 1, 2, -1, -1, -1, -1, -1}};
  plan.cues.table_b = {"break"};
  std::array<RecordArrayPlan, 17> attack;
  // Every array starts with one record led by its own index, so a reader that mixes up two arrays
  // shows it. Arrays 4, 5, 6 and 16 are replaced below.
  for (int p = 0; p < 17; ++p) attack[p].records = {{p, 1}};
  // Links of pairs 4, 5 and 6 to table-A entry 2 and cue set 1.
  std::vector<int32_t> second(34, 0), window(28, 0), event(45, 0);
  // The link words sit at a different place in each array: 19 and 20 here, 17 and 18 in the
  // window, 28 and 29 in the event.
  second[19] = 2, second[20] = 1;
  window[17] = 2, window[18] = 1;
  event[28] = 2, event[29] = 1;
  attack[4].records = {second};
  attack[5].records = {window};
  attack[6].records = {event};
  // Gate entries of kinds 0, 1, 4, 2, 4 with first ids 1 to 5.
  attack[16].records = {{0, 0, 1, 0, 0}, {0, 0, 2, 0, 1}, {0, 0, 3, 0, 4}, {0, 0, 4, 0, 2}, {0, 0, 5, 0, 4}};
  plan.attacks = {attack, attack};
  // The second attack keeps only two gate entries, which makes it differ from the first.
  plan.attacks[1][16].records = {{0, 0, 1, 0, 0}, {0, 0, 2, 0, 1}};
  return plan;
}

AttackEntryPlan PlayableAttackPlan(const PlayableAttack& attack) {
  // Record words are int32_t, so a float has to go in as its bit pattern: 1.0f becomes 0x3F800000.
  // A plain conversion would store 1, which reads back as a tiny float.
  const auto bits = [](float v) { return std::bit_cast<int32_t>(v); };
  AttackEntryPlan plan;
  // Cell 0 of the ground group's first row: the single press of button A
  // (input kind 0, code 2) starts attack 0, at any level, unconditionally.
  plan.groups[0].rows.push_back({2, 0, 0, 0, 0});
  std::array<RecordArrayPlan, 17> record;
  // The motion: `motion_id` from its first frame, not looping; the motion
  // entry's own loop start, speed, blend and carried word.
  record[0].records = {
      {0, 0, 0, attack.motion_id, 0, bits(0.0f), bits(-2.0f), bits(-2.0f), bits(-2.0f), bits(-2.0f)}};
  // The hit area: a sphere about the character's middle (model -1), the
  // offset turned with the character.
  std::vector<int32_t> area(22, 0);
  area[3] = 0;
  area[4] = bits(attack.radius);
  area[7] = -1;
  area[8] = bits(attack.offset[0]);
  area[9] = bits(attack.offset[1]);
  area[10] = bits(attack.offset[2]);
  record[2].records = {area};
  // The window: one hit from the motion's first frame to its end, of the
  // damage rate given, the light reaction (0), no knock, the first area.
  std::vector<int32_t> window(28, 0);
  window[4] = -1;
  window[5] = 1;
  window[7] = attack.damage_rate;
  window[19] = window[20] = -1;
  window[24] = window[25] = 0;
  record[5].records = {window};
  plan.attacks = {record};
  return plan;
}

// Each case pairs an entry with the reader it is for and whether that reader should accept it.
// Most cases start from a fresh sample plan and change one thing, so a refusal has a single cause.
std::vector<CraftedRecordEntry> CraftedCharaRecordEntries() {
  std::vector<CraftedRecordEntry> out;
  auto add = [&out](std::string name, std::string reader, Bytes bytes, bool accepted) {
    out.push_back({std::move(name), std::move(reader), std::move(bytes), accepted});
  };
  auto cut = [](Bytes bytes, size_t n) {
    // The test keeps the subtraction from wrapping round when n exceeds the size; the result is
    // then empty.
    bytes.resize(bytes.size() > n ? bytes.size() - n : 0);
    return bytes;
  };

  // Motion sets.
  for (int32_t version : {105, 110, 114}) {
    add("anime_" + std::to_string(version), "ANIME", BuildMotionSetEntry(SampleMotionSetPlan(version)), true);
  }
  add("anime_cut_colours", "ANIME", cut(BuildMotionSetEntry(SampleMotionSetPlan()), 1), false);
  MotionSetPlan m = SampleMotionSetPlan();
  m.cues.declared_a = -1;
  add("anime_cue_count_negative", "ANIME", BuildMotionSetEntry(m), false);
  m = SampleMotionSetPlan();
  // At 64 bytes a set, this count overflows a 32-bit byte total, so a reader has to compare it
  // with the bytes left without multiplying in 32 bits.
  m.cues.declared_sets = 0x7FFFFFFF;
  add("anime_cue_sets_past_end", "ANIME", BuildMotionSetEntry(m), false);
  m = SampleMotionSetPlan();
  m.cues.declared_b = 513;
  add("anime_cue_table_too_long", "ANIME", BuildMotionSetEntry(m), false);
  m = SampleMotionSetPlan();
  // The 33 hashes are really written and the count is true, so only a limit on the list's length
  // can refuse this entry.
  m.lists[2].assign(33, 0x300);
  add("anime_list_33_names", "ANIME", BuildMotionSetEntry(m), false);
  m = SampleMotionSetPlan();
  m.declared_list_counts[3] = -2;
  add("anime_list_negative", "ANIME", BuildMotionSetEntry(m), false);
  m = SampleMotionSetPlan();
  m.declared_colour_count = 21;
  add("anime_21_colours", "ANIME", BuildMotionSetEntry(m), false);
  m = SampleMotionSetPlan(110);
  // Version 110 has 16 slots, so 17 is one too many here, though the 20 slots of version 114 would
  // hold it.
  m.declared_colour_count = 17;
  add("anime_110_17_colours", "ANIME", BuildMotionSetEntry(m), false);
  m = SampleMotionSetPlan();
  // Array 11 has 36-byte records, so the total is 0x240000000 bytes. Cut to 32 bits it would be
  // 0x40000000, still positive.
  m.timelines[5].arrays[11].declared_count = 0x10000000;
  add("anime_timeline_array_past_end", "ANIME", BuildMotionSetEntry(m), false);
  m = SampleMotionSetPlan();
  // These links point past the tables or below zero, yet the entry is expected to load: a link
  // that names nothing is no reason to refuse it.
  m.timelines[5].arrays[4].records[0][2] = 99;
  m.timelines[5].arrays[4].records[0][6] = -7;
  m.timelines[5].arrays[5].records[0][4] = 4;
  add("anime_links_name_nothing", "ANIME", BuildMotionSetEntry(m), true);
  add("anime_version_only", "ANIME", Bytes{114, 0, 0, 0}, false);

  // Attack entries.
  add("attack_103", "ATTACK", BuildAttackEntry(SampleAttackPlan(103)), true);
  add("attack_102", "ATTACK", BuildAttackEntry(SampleAttackPlan(102)), true);
  AttackEntryPlan a = SampleAttackPlan();
  a.groups[1].rows.assign(20, {1, 2, 3});
  add("attack_group_20_rows", "ATTACK", BuildAttackEntry(a), true);
  a = SampleAttackPlan();
  a.groups[2].declared_rows = -1;
  add("attack_group_negative", "ATTACK", BuildAttackEntry(a), false);
  a = SampleAttackPlan();
  a.groups[5].declared_rows = 1000;
  add("attack_group_past_end", "ATTACK", BuildAttackEntry(a), false);
  a = SampleAttackPlan();
  a.declared_attacks = -3;
  add("attack_count_negative", "ATTACK", BuildAttackEntry(a), false);
  a = SampleAttackPlan();
  // Two attacks are written and they are the last part, so a third one meets the end of the data.
  a.declared_attacks = 3;
  add("attack_count_past_end", "ATTACK", BuildAttackEntry(a), false);
  a = SampleAttackPlan();
  a.attacks.resize(70, a.attacks[0]);
  add("attack_70_attacks", "ATTACK", BuildAttackEntry(a), true);
  a = SampleAttackPlan();
  a.attacks[1][9].declared_count = -1;
  add("attack_pair_negative", "ATTACK", BuildAttackEntry(a), false);
  a = SampleAttackPlan();
  // 0x01000000 records of 180 bytes make 0xB4000000 bytes, which is negative as a signed 32-bit
  // number.
  a.attacks[0][6].declared_count = 0x01000000;
  add("attack_pair_past_end", "ATTACK", BuildAttackEntry(a), false);
  a = SampleAttackPlan();
  // 3 is the first index past table A's three names, and 2 below is the first past the two cue
  // sets. The event's link is negative instead.
  a.attacks[0][4].records[0][19] = 3;
  a.attacks[0][5].records[0][18] = 2;
  a.attacks[0][6].records[0][28] = -5;
  add("attack_links_name_nothing", "ATTACK", BuildAttackEntry(a), true);
  // The last attack takes 1064 bytes in version 103 and 1024 in 102. Without the final 900, the
  // data ends inside its array 2 record in either case.
  add("attack_cut_short", "ATTACK", cut(BuildAttackEntry(SampleAttackPlan()), 900), false);

  // AI records.
  AiEntryPlan ai;
  ai.entries.assign(3, {1, 2, 3});
  add("ai_101", "AI", BuildAiEntry(ai), true);
  AiEntryPlan old = ai;
  old.version = 100;
  add("ai_100", "AI", BuildAiEntry(old), true);
  AiEntryPlan many = ai;
  many.entries.assign(60, {4});
  add("ai_60_entries", "AI", BuildAiEntry(many), true);
  // Removes only the last word of the last entry, leaving the count at 3.
  add("ai_cut_entries", "AI", cut(BuildAiEntry(ai), 4), false);
  add("ai_cut_params", "AI", cut(BuildAiEntry(AiEntryPlan{}), 100), false);
  AiEntryPlan negative = ai;
  negative.declared_entries = -1;
  add("ai_count_negative", "AI", BuildAiEntry(negative), false);

  // Parameter blocks, part scales and link rules: counts are cut, never
  // refused.
  CharaParamPlan param;
  param.chara_number = 3;
  param.levels = {5, 3, 7};
  add("param_3_levels", "CHARA_PARAM", BuildCharaParamEntry(param), true);
  // The same plan is reused with its three levels, and only the declared count changes between the
  // cases.
  param.declared_entries = 9;
  add("param_count_past_end", "CHARA_PARAM", BuildCharaParamEntry(param), true);
  param.declared_entries = -4;
  add("param_count_negative", "CHARA_PARAM", BuildCharaParamEntry(param), true);
  // Ten bytes of value 1. With braces this would be a vector of the two bytes 10 and 1.
  add("param_head_short", "CHARA_PARAM", Bytes(10, 1), true);
  CharaScalePlan scale;
  scale.scale_class = 2;
  scale.items = {{0, 0, {1.2f, 1.2f, 1.2f}}, {0xB0B0, 5, {2, 2, 2}}};
  add("scale_2_items", "CHARA_SCALE", BuildCharaScaleEntry(scale), true);
  scale.declared_items = 0x7FFFFFFF;
  add("scale_count_past_end", "CHARA_SCALE", BuildCharaScaleEntry(scale), true);
  DemoParamPlan demo;
  demo.rules = {{0, 7, 0, 3}, {0, 9, 0, 4}, {5, 1}};
  add("demo_3_rules", "DEMO_PARAM", BuildDemoParamEntry(demo), true);
  demo.declared_rules = -1;
  add("demo_count_negative", "DEMO_PARAM", BuildDemoParamEntry(demo), true);
  // A rule is made of whole 4-byte words, so this count times the rule's size is a multiple of
  // 2^32 and wraps to 0 in 32 bits.
  demo.declared_rules = 0x40000000;
  add("demo_count_past_end", "DEMO_PARAM", BuildDemoParamEntry(demo), true);

  FacialPlan facial;
  facial.eyes = {{3, {0, 1, 2}}, {1, {3, 0, 0}}};
  facial.mouths = {{1, {0, 0, 0}}};
  facial.entries = {{10, 0, 0}, {11, 1, 0}};
  add("facial_2_entries", "FACIAL", BuildFacialEntry(facial), true);
  FacialPlan bad = facial;
  bad.declared_eyes = 33;
  add("facial_eyes_over_table", "FACIAL", BuildFacialEntry(bad), false);
  bad = facial;
  bad.declared_entries = -1;
  add("facial_entries_negative", "FACIAL", BuildFacialEntry(bad), false);
  bad = facial;
  bad.declared_entries = 3;
  add("facial_entries_past_end", "FACIAL", BuildFacialEntry(bad), false);
  bad = facial;
  // One mouth pattern is written, so 0 is the only valid mouth index.
  bad.entries[1].mouth = 1;
  add("facial_mouth_not_loaded", "FACIAL", BuildFacialEntry(bad), false);
  bad = facial;
  // Stored as the byte 0xFF, which is out of range whether it is read as -1 or as 255.
  bad.entries[0].eye = -1;
  add("facial_eye_negative", "FACIAL", BuildFacialEntry(bad), false);
  return out;
}

}  // namespace qv::test
