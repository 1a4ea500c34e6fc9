/*
 * Builds, on first use, a table of per-cue rule words for a fixed list of banks and answers
 * lookups in it. RowDescs states the rules as ranges of cue indices, and the Table constructor
 * expands them into one dense CueRule array per bank and hashes the bank names into a parallel key
 * list. A caller turns a name hash into a row with FindKnownBankRow, then passes that row and a
 * cue index to GetCueRule. An unknown bank gives row -1, which GetCueRule accepts and answers with
 * an empty rule.
 */
#include "sound/engine/cue_rules.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "system/name_hash.h"

namespace {

// Which word of the rule a range sets, and the bits it or-s in.
enum Word { kTrigger, kDucked, kLimit, kFurther };

struct RuleRange {
  int16_t first, last;  // inclusive
  Word word;
  // Or-ed in, so overlapping ranges add up. In BGM, cues 2 to 27 get 3 from one kDucked range and
  // 4 from the other, which makes 7, while cue 1 gets only the 4.
  int32_t bits;
};

// Every range must end below cueCount, because the expansion indexes the rule array without
// checking. SYS_VOICE has 1485 cues, so 1484, used by its limit range, is the highest index it can
// name.
struct RowDesc {
  const char* name;
  int32_t cueCount;
  std::vector<RuleRange> ranges;
};

// Ranges of one word and bit set.
std::vector<RuleRange> Ranges(Word word, int32_t bits,
                              std::initializer_list<std::pair<int16_t, int16_t>> spans) {
  std::vector<RuleRange> out;
  for (const auto& [first, last] : spans) out.push_back({first, last, word, bits});
  return out;
}

std::vector<RuleRange> Join(std::initializer_list<std::vector<RuleRange>> parts) {
  std::vector<RuleRange> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The talk banks mark the cues that lower the music while they play.
RowDesc Talk(const char* name, int32_t cues, std::initializer_list<std::pair<int16_t, int16_t>> t) {
  return {name, cues, Ranges(kTrigger, 1, t)};
}

std::vector<RowDesc> RowDescs() {
  // Both ACTSE rows share these ranges. The bits are masks, not group numbers: 1, 2 and 4 select
  // limit groups 0, 1 and 2, so cues 21 to 74 belong to group 2.
  const std::vector<RuleRange> actse = Join({
      Ranges(kLimit, 1, {{152, 152}}),
      Ranges(kLimit, 2, {{79, 79}, {105, 105}, {154, 156}, {170, 170}, {174, 174}, {178, 181}}),
      Ranges(kLimit, 4, {{21, 74}, {111, 113}}),
      Ranges(kFurther, 1, {{182, 182}}),
  });
  // An entry's position is its row number, BGM being 0 and SYS_VOICEen 24. The entry count must
  // equal kKnownBankCount, which GetCueRule uses as its bound.
  std::vector<RowDesc> rows = {
      {"BGM", 62,
       Join({Ranges(kTrigger, 4, {{56, 56}}), Ranges(kDucked, 3, {{2, 27}, {38, 50}}),
             Ranges(kDucked, 4, {{1, 50}})})},
      Talk("n00", 286, {{39, 66}, {183, 210}}),
      Talk("n00en", 286, {{39, 66}, {183, 210}}),
      Talk("n01", 285, {{39, 66}, {183, 210}}),
      Talk("n01en", 285, {{38, 65}, {182, 209}}),
      Talk("n02", 285, {{39, 66}, {183, 210}}),
      Talk("n02en", 285, {{39, 66}, {183, 210}}),
      Talk("n03", 285, {{39, 66}, {186, 213}}),
      Talk("n03en", 285, {{39, 66}, {183, 210}}),
      Talk("n04", 285, {{38, 65}, {182, 209}}),
      Talk("n04en", 285, {{39, 66}, {183, 210}}),
      Talk("n05", 285, {{39, 66}, {183, 210}}),
      Talk("n05en", 285, {{39, 66}, {183, 210}}),
      Talk("n06", 285, {{39, 66}, {183, 210}}),
      Talk("n06en", 285, {{39, 66}, {183, 210}}),
      Talk("n07", 286, {{40, 67}, {184, 211}}),
      Talk("n07en", 286, {{39, 66}, {183, 210}}),
      Talk("n08", 129, {{39, 60}}),
      Talk("n08en", 129, {{39, 60}}),
      Talk("n09", 129, {{39, 60}}),
      Talk("n09en", 129, {{39, 60}}),
      {"ACTSE", 196, actse},
      {"ACTSEen", 196, actse},
      {"SYS_VOICE", 1485,
       Join({Ranges(kLimit, 4, {{2, 3}}), Ranges(kLimit, 8, {{1484, 1484}}), Ranges(kTrigger, 2, {{4, 92}}),
             Ranges(kTrigger, 1,
                    {{93, 93},     {100, 147},   {203, 203},   {210, 255},   {326, 326},   {333, 368},
                     {375, 414},   {474, 509},   {514, 552},   {611, 611},   {618, 653},   {660, 699},
                     {762, 762},   {769, 804},   {811, 848},   {904, 904},   {911, 945},   {952, 989},
                     {1045, 1046}, {1053, 1087}, {1094, 1131}, {1188, 1188}, {1195, 1230}, {1237, 1276},
                     {1335, 1366}, {1373, 1378}, {1385, 1421}}),
             Ranges(kTrigger, 4,
                    {{148, 202},
                     {256, 325},
                     {415, 469},
                     {557, 610},
                     {700, 761},
                     {849, 903},
                     {990, 1044},
                     {1132, 1187},
                     {1277, 1334},
                     {1422, 1477}})})},
      {"SYS_VOICEen", 1485,
       Join({Ranges(kLimit, 4, {{1482, 1483}}), Ranges(kLimit, 8, {{904, 904}}),
             Ranges(kTrigger, 1,
                    {{0, 1},
                     {8, 42},
                     {49, 87},
                     {94, 130},
                     {137, 176},
                     {183, 218},
                     {225, 263},
                     {270, 304},
                     {311, 349},
                     {356, 391},
                     {398, 436},
                     {443, 478},
                     {485, 525},
                     {532, 567},
                     {574, 612},
                     {619, 654},
                     {661, 701},
                     {708, 754},
                     {761, 808}}),
             Ranges(kTrigger, 2, {{809, 897}}), Ranges(kTrigger, 4, {{906, 1481}})})},
  };
  return rows;
}

// The three vectors run in parallel: index i is the same bank in each.
struct Table {
  std::vector<std::vector<CueRule>> arrays;
  std::vector<KnownBankRow> rows;
  std::vector<uint32_t> keys;

  Table() {
    for (const RowDesc& plan : RowDescs()) {
      std::vector<CueRule> rules(static_cast<std::size_t>(plan.cueCount), CueRule{0, 0, 0, 0});
      for (const RuleRange& r : plan.ranges) {
        for (int i = r.first; i <= r.last; ++i) {
          CueRule& rule = rules[static_cast<std::size_t>(i)];
          // Listed in the order of enum Word, whose value picks the entry; reordering one without
          // the other would set the wrong mask.
          int32_t* word[] = {&rule.triggerMask, &rule.duckedMask, &rule.limitMask, &rule.furtherMask};
          *word[r.word] |= r.bits;
        }
      }
      arrays.push_back(std::move(rules));
      rows.push_back({plan.name, plan.cueCount, nullptr});
      keys.push_back(HashName(plan.name));
    }
    // Each row points into its array's buffer, so the arrays must not be resized after this. A
    // copied Table would still point into the original.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].rules = arrays[i].data();
  }
};

const Table& GetTable() {
  static const Table table;
  return table;
}

}  // namespace

const KnownBankRow* KnownBankRules() { return GetTable().rows.data(); }

int FindKnownBankRow(uint32_t name_key) {
  const Table& t = GetTable();
  // A linear scan; if two names had the same hash, the earlier row would win.
  for (std::size_t i = 0; i < t.keys.size(); ++i) {
    if (t.keys[i] == name_key) return static_cast<int>(i);
  }
  return -1;
}

CueRule GetCueRule(int row, int cue_index) {
  if (row < 0 || row >= kKnownBankCount) return CueRule{0, 0, 0, 0};
  const KnownBankRow& r = KnownBankRules()[row];
  // The arrays end at the bank's cue count; a bank with more cues than its
  // row knows gives those no rules.
  if (cue_index < 0 || cue_index >= r.cueCount) return CueRule{0, 0, 0, 0};
  return r.rules[cue_index];
}
