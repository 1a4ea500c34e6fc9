// Every voice table of both voice languages, in one place. Set 0 serves
// voice language 0 (banks ending in "en"), set 1 every other language.
//
// The cue indices follow the cue order of the voice bank files. Only the
// rows known so far are filled; the others stand as 0 (cue 0 of the bank)
// until they are copied from those files:
// - voice-line tables of characters 0..17: all 45 lines;
// - key-voice tables: 6 of 114 rows per language;
// - voice-sequence tables: entries 2..54 (their line counts are known);
// - voice-script tables: 1 of 225 records per language;
// - line tables of the character and enemy voice sets: all lines.
// The stage and mission lines and the row tables of the voice sets are
// complete.
#include <cstddef>
#include <cstdio>

#include "sound/voice/voice_tables.h"
#include "system/name_hash.h"

namespace {

// ------------------------------------------------------ voice-line tables

// Characters 0..17 of each set; 18 and 19 use 8 and 9.
constexpr uint16_t kCharaLines[2][18][kVoiceLineCount] = {};

// ------------------------------------------------------- key-voice tables

constexpr CharaKeyVoiceRow kKeyVoices0[] = {
    {0, 0, 68}, {0, 10, 68}, {0, 1, 66}, {0, 11, 66}, {0, 4, 67}, {0, 14, 67}, {-1, 0, 0},
};
// Rows come in pairs that share a line: second values 0 and 10 both give 1403. The row starting
// with -1 closes the list; MakeSet hands on a bare pointer without a count, so new rows must go
// before it.
constexpr CharaKeyVoiceRow kKeyVoices1[] = {
    {0, 0, 1403}, {0, 10, 1403}, {0, 1, 1402}, {0, 11, 1402}, {0, 4, 1335}, {0, 14, 1335}, {-1, 0, 0},
};

// -------------------------------------------------- voice-sequence tables

// Entries 0..47 speak two lines, 48..55 one.
constexpr VoiceSequenceEntry SequenceRow(int i, int16_t a, int16_t b) {
  // The cast is needed because the conditional yields an int, which the braces would reject as
  // narrowing. Index 47 gets count 2, index 48 count 1.
  return VoiceSequenceEntry{static_cast<int16_t>(i < 48 ? 2 : 1), {a, b}};
}

// A plain array cannot be returned from a function; wrapped in a struct it can, so MakeSequences
// is able to build the whole table at compile time.
struct SequenceTable {
  VoiceSequenceEntry rows[kVoiceSequenceCount];
};

constexpr SequenceTable MakeSequences(VoiceSequenceEntry first, VoiceSequenceEntry second,
                                      VoiceSequenceEntry last) {
  SequenceTable t{};
  // This pass has to come before the three assignments, or it would wipe the known entries. It
  // keeps the line counts right for entries whose cues are still 0.
  for (int i = 0; i < kVoiceSequenceCount; ++i) t.rows[i] = SequenceRow(i, 0, 0);
  t.rows[0] = first;
  t.rows[1] = second;
  t.rows[kVoiceSequenceCount - 1] = last;
  return t;
}

constexpr SequenceTable kSequences0 = MakeSequences({2, {821, 866}}, {2, {822, 867}}, {1, {615, 0}});
constexpr SequenceTable kSequences1 = MakeSequences({2, {61, 15}}, {2, {62, 16}}, {1, {329, 0}});

// ---------------------------------------------------- voice-script tables

constexpr VoiceScriptRecord kScripts0[] = {
    {0, 1, 0, 2, {906, 963, 0, 0, 0, 0, 0}},
    {0, 0, 0, 0, {}},
};
// The fourth value, 2, matches the two filled cues 1422 and 1277. The all-zero record ends the
// list, which is passed on without a length.
constexpr VoiceScriptRecord kScripts1[] = {
    {0, 1, 0, 2, {1422, 1277, 0, 0, 0, 0, 0}},
    {0, 0, 0, 0, {}},
};

// ------------------------------------------------- stage and mission lines

constexpr StageVoiceLines kStageLines0 = {{903, 904, 905},
                                          {746, 753},
                                          {801, 808},
                                          {811, 813, 814, 857, 858, 859},
                                          {{747, 748, 749, 750}, {802, 803, 804, 805}},
                                          {1484, 1482, 1483}};
constexpr StageVoiceLines kStageLines1 = {{1483, 1484, 0},
                                          {248, 255},
                                          {140, 147},
                                          {51, 53, 54, 6, 7, 8},
                                          {{249, 250, 251, 252}, {141, 142, 143, 144}},
                                          {1, 2, 3}};

// ------------------------------------------- row tables of the voice sets

constexpr int32_t L0_4[] = {0, 1, 2, 3, 4};
// The names spell out the numbers a list holds. The character lists together hold 0..122 and
// 124..127 once each; 123 is in none of them.
constexpr int32_t L5[] = {5};
constexpr int32_t L6_10[] = {6, 7, 8, 9, 10};
constexpr int32_t L11_15[] = {11, 12, 13, 14, 15};
constexpr int32_t L16_19[] = {16, 17, 18, 19};
constexpr int32_t L20_24[] = {20, 21, 22, 23, 24};
constexpr int32_t L25_28[] = {25, 26, 27, 28};
constexpr int32_t L29[] = {29};
constexpr int32_t L30_34[] = {30, 31, 32, 33, 34};
constexpr int32_t L35_39[] = {35, 36, 37, 38, 39};
constexpr int32_t L40_42[] = {40, 41, 42};
constexpr int32_t L43_45_127[] = {43, 44, 45, 127};
constexpr int32_t L46_48[] = {46, 47, 48};
constexpr int32_t L49_52[] = {49, 50, 51, 52};
constexpr int32_t L53_55[] = {53, 54, 55};
constexpr int32_t L56_58[] = {56, 57, 58};
constexpr int32_t L59_60[] = {59, 60};
constexpr int32_t L61_65[] = {61, 62, 63, 64, 65};
constexpr int32_t L66_71[] = {66, 67, 68, 69, 70, 71};
constexpr int32_t L72_77[] = {72, 73, 74, 75, 76, 77};
constexpr int32_t L78_83[] = {78, 79, 80, 81, 82, 83};
constexpr int32_t L84_87[] = {84, 85, 86, 87};
constexpr int32_t L88_93[] = {88, 89, 90, 91, 92, 93};
constexpr int32_t L94_96[] = {94, 95, 96};
constexpr int32_t L97_99[] = {97, 98, 99};
constexpr int32_t L100_102[] = {100, 101, 102};
constexpr int32_t L103_105[] = {103, 104, 105};
constexpr int32_t L106_108[] = {106, 107, 108};
constexpr int32_t L109_110[] = {109, 110};
constexpr int32_t L111_116[] = {111, 112, 113, 114, 115, 116};
constexpr int32_t L117_118[] = {117, 118};
constexpr int32_t L119_121[] = {119, 120, 121};
constexpr int32_t L122[] = {122};
constexpr int32_t L124[] = {124};
constexpr int32_t L125[] = {125};
constexpr int32_t L126[] = {126};

// Counts the entries from the array's own size, so a list can grow without a second edit. The
// argument must be a real array: with a pointer, sizeof would measure the pointer.
#define ROW(list) \
  VoiceLineRow { list, static_cast<uint16_t>(sizeof(list) / sizeof(list[0])) }
// An empty row keeps its place in the table. Leaving it out would shift the rows behind it to
// lower indices.
#define NO_ROW \
  VoiceLineRow { nullptr, 0 }

// Rows 0..35 of a character set; rows 15 and 16 differ between sets.
#define CHARA_ROWS(row15, row16)                                                                       \
  {                                                                                                    \
    ROW(L100_102), ROW(L84_87), ROW(L88_93), ROW(L16_19), ROW(L103_105), ROW(L106_108), ROW(L6_10),    \
        ROW(L11_15), ROW(L20_24), ROW(L94_96), ROW(L97_99), ROW(L25_28), ROW(L30_34), ROW(L35_39),     \
        ROW(L40_42), row15, row16, ROW(L49_52), ROW(L53_55), ROW(L0_4), ROW(L5), ROW(L111_116),        \
        ROW(L109_110), ROW(L117_118), ROW(L119_121), ROW(L122), ROW(L56_58), ROW(L59_60), ROW(L61_65), \
        ROW(L66_71), ROW(L72_77), ROW(L78_83), ROW(L29), ROW(L124), ROW(L125), ROW(L126)               \
  }

// "n00".."n07" and "g08", "g09".
constexpr VoiceLineRow kCharaRows[kCharaVoiceSetRows] = CHARA_ROWS(ROW(L43_45_127), NO_ROW);
// "g00".."g07": row 16 speaks too.
constexpr VoiceLineRow kCharaRowsG[kCharaVoiceSetRows] = CHARA_ROWS(ROW(L43_45_127), ROW(L46_48));
// "n08", "n09".
constexpr VoiceLineRow kCharaRowsN89[kCharaVoiceSetRows] = CHARA_ROWS(ROW(L46_48), NO_ROW);

constexpr int32_t L1[] = {1};
constexpr int32_t L10[] = {10};
constexpr int32_t L10_12[] = {10, 11, 12};
constexpr int32_t L5_9[] = {5, 6, 7, 8, 9};
constexpr int32_t L2_4_0[] = {2, 3, 4, 0};

constexpr VoiceLineRow kEnemyRows7[] = {ROW(L10), NO_ROW, NO_ROW, NO_ROW, NO_ROW, NO_ROW, ROW(L1)};
constexpr VoiceLineRow kEnemyRows8[] = {NO_ROW, ROW(L5_9), ROW(L5_9),   NO_ROW,
                                        NO_ROW, NO_ROW,    ROW(L2_4_0), ROW(L5_9)};
// Differs from kEnemyRows8 in row 0 alone, which holds 10..12 instead of being empty.
// EnemyRowCount tells the tables apart by address.
constexpr VoiceLineRow kEnemyRows8Call[] = {ROW(L10_12), ROW(L5_9), ROW(L5_9),   NO_ROW,
                                            NO_ROW,      NO_ROW,    ROW(L2_4_0), ROW(L5_9)};

#undef CHARA_ROWS
#undef NO_ROW
#undef ROW

// ------------------------------------------ line tables of the voice sets

// Per set: "n00".."n09", then "g00".."g07" ("g08" and "g09" use "n08" and
// "n09").
constexpr int kCharaLineTables = 18;
// Indexed by set, line table and line. Lists picks the middle index: n00..n09 take 0..9 and
// g00..g07 take 10..17.
constexpr uint16_t kCharaSetLines[2][kCharaLineTables][kCharaVoiceSetLines] = {};

// One table per enemy kind; en07, en08, en17, en20, en21 and en23 share one.
constexpr int kEnemyLineTables = 19;
// The middle index is lineTable of kEnemySets, whose highest value is 18. A larger one needs
// kEnemyLineTables raised with it, as Lists does no range check.
constexpr uint16_t kEnemySetLines[2][kEnemyLineTables][kEnemyVoiceSetLines] = {};

// One enemy voice set, described once for both languages; Lists turns each plan into one record
// per language.
struct EnemySetPlan {
  const char* name;
  int lineTable;
  // Must be one of the three enemy row arrays, since EnemyRowCount recovers the length from the
  // address.
  const VoiceLineRow* rows;
};

template <size_t N>
constexpr uint16_t RowCount(const VoiceLineRow (&)[N]) {
  return static_cast<uint16_t>(N);
}

// Lists keeps this order in enemyList. It is not sorted by name: en09_00 stands before en01_00,
// and en17_02 before en17_01. Too many rows for kEnemyVoiceSetCount fail to compile, while too few
// leave entries with a null name and null rows that Lists would still process.
const EnemySetPlan kEnemySets[kEnemyVoiceSetCount] = {
    {"en00_00", 0, kEnemyRows7},  {"en00_01", 0, kEnemyRows7},  {"en00_02", 0, kEnemyRows7},
    {"en00_03", 1, kEnemyRows7},  {"en09_00", 1, kEnemyRows7},  {"en01_00", 2, kEnemyRows7},
    {"en01_01", 2, kEnemyRows7},  {"en01_02", 2, kEnemyRows7},  {"en01_03", 2, kEnemyRows7},
    {"en01_04", 2, kEnemyRows7},  {"en01_05", 2, kEnemyRows7},  {"en01_06", 2, kEnemyRows7},
    {"en01_07", 2, kEnemyRows7},  {"en04_00", 3, kEnemyRows7},  {"en04_01", 3, kEnemyRows7},
    {"en04_02", 3, kEnemyRows7},  {"en05_00", 4, kEnemyRows7},  {"en05_01", 4, kEnemyRows7},
    {"en05_02", 4, kEnemyRows7},  {"en06_00", 5, kEnemyRows7},  {"en06_01", 5, kEnemyRows7},
    {"en06_02", 5, kEnemyRows7},  {"en07_00", 6, kEnemyRows7},  {"en07_01", 6, kEnemyRows7},
    {"en07_02", 6, kEnemyRows7},  {"en08_00", 6, kEnemyRows7},  {"en08_01", 6, kEnemyRows7},
    {"en08_02", 6, kEnemyRows7},  {"en10_00", 7, kEnemyRows7},  {"en11_00", 8, kEnemyRows7},
    {"en12_00", 9, kEnemyRows7},  {"en13_00", 10, kEnemyRows7}, {"en13_01", 10, kEnemyRows7},
    {"en13_02", 10, kEnemyRows7}, {"en14_00", 11, kEnemyRows7}, {"en14_01", 11, kEnemyRows7},
    {"en14_02", 11, kEnemyRows7}, {"en14_03", 11, kEnemyRows7}, {"en15_00", 12, kEnemyRows7},
    {"en15_01", 12, kEnemyRows7}, {"en15_02", 12, kEnemyRows7}, {"en15_03", 12, kEnemyRows7},
    {"en16_00", 13, kEnemyRows7}, {"en16_01", 13, kEnemyRows7}, {"en16_02", 13, kEnemyRows7},
    {"en17_00", 6, kEnemyRows7},  {"en17_02", 6, kEnemyRows7},  {"en17_01", 6, kEnemyRows7},
    {"en18_00", 14, kEnemyRows7}, {"en18_01", 14, kEnemyRows7}, {"en18_02", 14, kEnemyRows7},
    {"en19_00", 15, kEnemyRows7}, {"en19_01", 15, kEnemyRows7}, {"en19_02", 15, kEnemyRows7},
    {"en19_03", 15, kEnemyRows7}, {"en20_00", 6, kEnemyRows7},  {"en20_01", 6, kEnemyRows7},
    {"en20_02", 6, kEnemyRows7},  {"en20_03", 6, kEnemyRows7},  {"en21_00", 6, kEnemyRows7},
    {"en21_01", 6, kEnemyRows7},  {"en21_02", 6, kEnemyRows7},  {"en21_03", 6, kEnemyRows7},
    {"en22_00", 16, kEnemyRows7}, {"en22_01", 16, kEnemyRows7}, {"en22_02", 16, kEnemyRows7},
    {"en23_00", 6, kEnemyRows7},  {"en23_01", 6, kEnemyRows7},  {"en23_02", 6, kEnemyRows7},
    {"en23_03", 6, kEnemyRows7},  {"en23_04", 6, kEnemyRows7},  {"en24_00", 17, kEnemyRows7},
    {"en24_01", 17, kEnemyRows7}, {"en24_02", 17, kEnemyRows7}, {"en24_03", 17, kEnemyRows7},
    {"en27_00", 18, kEnemyRows8}, {"en28_00", 18, kEnemyRows8}, {"en29_00", 18, kEnemyRows8Call},
};

// A plan keeps a bare pointer without a length, so the address decides: kEnemyRows7 gives 7, the
// other two tables give 8.
uint16_t EnemyRowCount(const VoiceLineRow* rows) {
  if (rows == kEnemyRows7) return RowCount(kEnemyRows7);
  if (rows == kEnemyRows8) return RowCount(kEnemyRows8);
  // Whatever matched neither test lands here, so a fourth row table needs a test of its own above.
  return RowCount(kEnemyRows8Call);
}

// -------------------------------------------------------- the record lists

struct VoiceSetLists {
  VoiceSetRecord chara[2][kCharaVoiceSetCount];
  // One slot more than there are records. It is not filled by Lists and stays null, which gives
  // the list its end.
  const VoiceSetRecord* charaList[2][kCharaVoiceSetCount + 1];
  VoiceSetRecord enemy[2][kEnemyVoiceSetCount];
  const VoiceSetRecord* enemyList[2][kEnemyVoiceSetCount + 1];
};

// Built before the program's entry, so the name keys are ready for every
// caller; the function-local form keeps it independent of the order in
// which the other files' statics are built.
const VoiceSetLists& Lists() {
  static const VoiceSetLists lists = [] {
    VoiceSetLists l{};
    char name[8];
    for (int set = 0; set < 2; ++set) {
      for (int i = 0; i < kCharaVoiceSetCount; ++i) {
        const bool group = i >= 10;
        const int number = i % 10;
        std::snprintf(name, sizeof name, "%c%02d", group ? 'g' : 'n', number);
        // g00..g07 have tables of their own at 10..17, while g08 and g09 fall back to 8 and 9. So
        // index 13 gives table 13, and index 18 gives table 8.
        const int line_table = group && number < 8 ? 10 + number : number;
        // Rows do not follow the lines for g08 and g09: they share the lines of n08 and n09 but
        // use kCharaRows, where row 15 is 43..45 and 127, not kCharaRowsN89 with 46..48.
        const VoiceLineRow* rows =
            group ? (number < 8 ? kCharaRowsG : kCharaRows) : (number < 8 ? kCharaRows : kCharaRowsN89);
        l.chara[set][i] = VoiceSetRecord{HashName(name), kCharaSetLines[set][line_table], rows,
                                         kCharaVoiceSetLines, kCharaVoiceSetRows};
        l.charaList[set][i] = &l.chara[set][i];
      }
      for (int i = 0; i < kEnemyVoiceSetCount; ++i) {
        const EnemySetPlan& p = kEnemySets[i];
        // Both languages share the plan's name and rows; the line table alone depends on set.
        l.enemy[set][i] = VoiceSetRecord{HashName(p.name), kEnemySetLines[set][p.lineTable], p.rows,
                                         kEnemyVoiceSetLines, EnemyRowCount(p.rows)};
        l.enemyList[set][i] = &l.enemy[set][i];
      }
    }
    return l;
  }();
  return lists;
}

// Nothing reads this reference; its initializer is the point. Without it the names would be
// formatted and hashed on the first call instead.
[[maybe_unused]] const VoiceSetLists& g_built_at_start = Lists();

// Collects pointers to the static tables of one language. set must be 0 or 1, because it indexes
// kCharaLines and the lists directly.
VoiceTableSet MakeSet(int set) {
  VoiceTableSet t{};
  for (int c = 0; c < kVoiceCharaCount; ++c) {
    // kCharaLines has 18 tables, so the last two characters are folded back: 18 - 10 = 8 and 19 -
    // 10 = 9.
    const int from = c >= 18 ? c - 10 : c;
    t.charaLines[c] = kCharaLines[set][from];
  }
  t.keyVoices = set == 0 ? kKeyVoices0 : kKeyVoices1;
  t.sequences = set == 0 ? kSequences0.rows : kSequences1.rows;
  t.scripts = set == 0 ? kScripts0 : kScripts1;
  t.stageLines = set == 0 ? &kStageLines0 : &kStageLines1;
  t.charaSets = Lists().charaList[set];
  t.enemySets = Lists().enemyList[set];
  return t;
}

}  // namespace

const VoiceTableSet& BuiltInVoiceTables(int set) {
  // Both languages are built together on the first call. The references handed out stay valid for
  // the rest of the run, so callers may keep them.
  static const VoiceTableSet sets[2] = {MakeSet(0), MakeSet(1)};
  // Values other than 0 all land on index 1, so 5 or -1 cannot run outside the array.
  return sets[set == 0 ? 0 : 1];
}
