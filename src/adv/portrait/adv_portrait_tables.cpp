/*
 * Holds the expression data of the portrait characters and answers lookups on it. Short lists of
 * rows are checked at compile time and expanded, on the first lookup that needs them, into dense
 * arrays indexed by character, expression, pose and clip. The getters test their arguments against
 * the per-character counts before indexing those arrays. ResolvePortraitExpression combines a row,
 * its part set and the character's whole table into the set of keys to switch off and on.
 */
#include "adv/portrait/adv_portrait_tables.h"

#include <array>

namespace {

// Each row is mouth layers, key count, keys. Zeros past the count are padding and not key 0, so
// readers must stop at the count.
constexpr PortraitPartSet kPartSets[kPortraitPartSets] = {
    {{5, 6, 7}, 0, {0, 0, 0}},    {{5, 6, 7}, 0, {0, 0, 0}},       {{10, 11, 12}, 3, {4, 5, 6}},
    {{13, 14, 15}, 3, {7, 8, 9}}, {{16, 17, 18}, 3, {10, 11, 12}}, {{16, 17, 18}, 3, {15, 16, 17}},
    {{5, 6, 7}, 3, {30, 34, 35}},
};

// Both count tables are indexed by character and bound what the getters accept. Raising a count
// exposes further neutral rows until rows are listed for them.
constexpr int16_t kExpressionCounts[kPortraitCharacters] = {31, 33, 26, 24, 27, 32, 27, 27, 27, 26, 26,
                                                            25, 20, 21, 19, 17, 19, 20, 23, 26, 26};
constexpr int16_t kPoseCounts[kPortraitCharacters] = {1, 2, 2, 2, 3, 1, 1, 1, 2, 2, 1,
                                                      2, 1, 1, 1, 1, 1, 2, 2, 2, 1};

// Dimensions of the dense arrays. The largest expression count, 33 for character 1, fills its
// dimension exactly, so a higher count needs this raised too.
constexpr int kMaxExpressions = 33;
constexpr int kMaxPoses = 3;
constexpr int kMaxClips = 32;

// The row every expression without one of its own takes: part set 1,
// variant 0, no keys (also row 0 of every character).
constexpr PortraitExpression kNeutral = {1, 0, 0, {0, 0, 0}};

// If two rows name the same character and expression, the later one wins, because Build copies
// them in list order.
struct ExpressionRow {
  int16_t character;
  int16_t expression;
  PortraitExpression row;
};

// The expression rows; add a character's rows here. Rows not listed, up to
// the character's count, are the neutral row.
constexpr ExpressionRow kExpressionRows[] = {
    {0, 0, {1, 0, 0, {}}},
    {0, 1, {1, 0, 1, {19}}},
    {0, 2, {1, 1, 0, {}}},
    {0, 3, {3, 1, 0, {}}},
    {0, 4, {1, 3, 0, {}}},
    {0, 5, {1, 2, 1, {19}}},
    {0, 6, {2, 2, 1, {20}}},
    {0, 7, {2, 0, 1, {20}}},
    {0, 8, {2, 1, 0, {}}},
    {0, 9, {2, 0, 0, {}}},
    {0, 10, {2, 0, 1, {19}}},
    {0, 11, {1, 2, 0, {}}},
    {0, 12, {1, 2, 1, {29}}},
    {0, 13, {3, 3, 1, {31}}},
    {0, 14, {2, 3, 1, {32}}},
    {0, 15, {3, 4, 1, {32}}},
    {0, 16, {2, 2, 1, {27}}},
    {0, 17, {2, 2, 2, {19, 27}}},
    {0, 18, {1, 3, 2, {18, 27}}},
    {0, 19, {3, 3, 1, {33}}},
    {0, 20, {2, 0, 2, {24, 27}}},
    {0, 21, {3, 1, 2, {25, 27}}},
    {0, 22, {1, 6, 2, {21, 28}}},
    {0, 23, {1, 7, 2, {22, 28}}},
    {0, 24, {2, 5, 2, {22, 28}}},
    {0, 25, {3, 5, 2, {21, 28}}},
    {0, 26, {3, 7, 3, {21, 28, 33}}},
    {0, 27, {1, 5, 2, {21, 28}}},
    {0, 28, {1, 7, 3, {26, 28, 32}}},
    {0, 29, {0, 8, 1, {23}}},
    {0, 30, {3, 0, 2, {24, 27}}},
};

// The expression number refers to the table of the same character.
struct ClipRow {
  int16_t character;
  int16_t pose;
  int16_t clip;
  int16_t expression;
};

// The expression each clip of a pose's package shows; add a pose's clips
// here. A pose without rows has no clip expressions.
constexpr ClipRow kClipRows[] = {
    {0, 0, 0, 4},
    {0, 0, 1, 7},
    {0, 0, 2, 3},
};

constexpr bool InRange(int v, int count) { return v >= 0 && v < count; }

// A row out of its bounds fails the build rather than a lookup.
constexpr bool RowsValid() {
  for (const ExpressionRow& r : kExpressionRows) {
    // The character has to be checked first, because the next test uses it as an index into the
    // counts.
    if (!InRange(r.character, kPortraitCharacters)) return false;
    if (!InRange(r.expression, kExpressionCounts[r.character])) return false;
    // The limit of 4 allows key counts 0..3, the capacity of the keys array.
    if (!InRange(r.row.part_set, kPortraitPartSets) || !InRange(r.row.count, 4)) return false;
    for (int k = 0; k < r.row.count; ++k)
      if (!InRange(r.row.keys[k], kPortraitKeyCount)) return false;
  }
  for (const ClipRow& c : kClipRows) {
    if (!InRange(c.character, kPortraitCharacters)) return false;
    if (!InRange(c.pose, kPoseCounts[c.character]) || !InRange(c.clip, kMaxClips)) return false;
    if (!InRange(c.expression, kExpressionCounts[c.character])) return false;
  }
  // The counts must fit the dense arrays too, as the getters check against the counts and not
  // against the array sizes.
  for (int16_t n : kExpressionCounts)
    if (n > kMaxExpressions) return false;
  for (int16_t n : kPoseCounts)
    if (n > kMaxPoses) return false;
  return true;
}
static_assert(RowsValid(), "a portrait expression or clip row is out of its bounds");

struct Tables {
  PortraitExpression rows[kPortraitCharacters][kMaxExpressions];
  PortraitClipExpression clips[kPortraitCharacters][kMaxPoses][kMaxClips];
  int16_t clip_counts[kPortraitCharacters][kMaxPoses];
};

// Order matters here: every slot becomes neutral, the listed rows overwrite theirs, and only then
// are clips filled, since a clip copies the part set from its finished expression row. Clip 1 of
// character 0, pose 0 shows expression 7 and so gets part set 2.
Tables Build() {
  Tables t{};
  for (auto& character : t.rows)
    for (PortraitExpression& row : character) row = kNeutral;
  for (const ExpressionRow& r : kExpressionRows) t.rows[r.character][r.expression] = r.row;
  // An expression of -1 marks a clip without an entry; GetPortraitClipExpression turns it into
  // null.
  for (auto& character : t.clips)
    for (auto& pose : character)
      for (PortraitClipExpression& c : pose) c = {-1, -1};
  for (const ClipRow& c : kClipRows) {
    t.clips[c.character][c.pose][c.clip] = {t.rows[c.character][c.expression].part_set, c.expression};
    int16_t& count = t.clip_counts[c.character][c.pose];
    // The count is the highest listed clip plus one, not the number of rows: listing clips 0 and 5
    // alone would give 6, with 1 to 4 left as gaps.
    if (c.clip + 1 > count) count = static_cast<int16_t>(c.clip + 1);
  }
  return t;
}

// The local static is initialised once even if several threads arrive together, and pointers into
// it stay valid while the program runs.
const Tables& GetTables() {
  static const Tables tables = Build();
  return tables;
}

}  // namespace

int32_t GetPortraitExpressionCount(int32_t character) {
  return InRange(character, kPortraitCharacters) ? kExpressionCounts[character] : 0;
}

int32_t GetPortraitPoseCount(int32_t character) {
  return InRange(character, kPortraitCharacters) ? kPoseCounts[character] : 0;
}

const PortraitExpression* GetPortraitExpression(int32_t character, int32_t expression) {
  // A bad character gives a count of 0, which no expression number can pass, so this one test
  // covers both arguments.
  if (!InRange(expression, GetPortraitExpressionCount(character))) return nullptr;
  return &GetTables().rows[character][expression];
}

const PortraitPartSet* GetPortraitPartSet(int32_t part_set) {
  return InRange(part_set, kPortraitPartSets) ? &kPartSets[part_set] : nullptr;
}

int32_t GetPortraitClipCount(int32_t character, int32_t pose) {
  if (!InRange(pose, GetPortraitPoseCount(character))) return 0;
  return GetTables().clip_counts[character][pose];
}

const PortraitClipExpression* GetPortraitClipExpression(int32_t character, int32_t pose, int32_t clip) {
  if (!InRange(clip, GetPortraitClipCount(character, pose))) return nullptr;
  const PortraitClipExpression& c = GetTables().clips[character][pose][clip];
  // A gap between listed clips has no expression either.
  return c.expression < 0 ? nullptr : &c;
}

bool ResolvePortraitExpression(int32_t character, int32_t expression, PortraitExpressionChange* out) {
  const PortraitExpression* row = GetPortraitExpression(character, expression);
  if (row == nullptr || out == nullptr) return false;
  // The result is built in a local and copied out at the end, after the failure checks.
  PortraitExpressionChange change;
  const auto add_keys = [](std::bitset<kPortraitKeyCount>* bits, const int16_t* keys, int count) {
    for (int k = 0; k < count; ++k) bits->set(static_cast<size_t>(keys[k]));
  };
  // The whole table is walked because the face may be showing any expression of this character,
  // and its keys have to go. Rows that share keys just set the same bit again.
  for (int e = 0; e < GetPortraitExpressionCount(character); ++e) {
    const PortraitExpression& any = GetTables().rows[character][e];
    add_keys(&change.keys_off, any.keys, any.count);
    const PortraitPartSet& set = kPartSets[any.part_set];
    add_keys(&change.keys_off, set.keys, set.count);
  }
  const PortraitPartSet& set = kPartSets[row->part_set];
  // The chosen row was part of the walk above, so these keys are in keys_off as well; a caller
  // must switch off before switching on. Expression 17 of character 0 turns on 4, 5, 6 from part
  // set 2 and 19, 27 from its own row.
  add_keys(&change.keys_on, set.keys, set.count);
  add_keys(&change.keys_on, row->keys, row->count);
  change.variant = row->variant;
  change.part_set = row->part_set;
  for (int i = 0; i < 3; ++i) change.mouth_layers[i] = set.mouth_layers[i];
  *out = change;
  return true;
}
