// Writes crafted action tables, each after a level and situation word, as
// the corpus of the script_ai fuzz target: levels past the level records,
// weights below -1 and past 32 bits in sum, more qualifying entries than a
// pick weighs, counts past the entries, and chunks cut short.
// usage: make_script_ai_corpus FOLDER
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/chara_package_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::array<int32_t, 16>;

// Every band, stance 5 (not in a reaction), no conditions, no limit.
Words Entry(int32_t weight, int32_t lowest = 1, int32_t highest = 100) {
  return Words{lowest, highest, 1, 1, 1, 1, 5, 0, 0, 0, weight, -1, -1, 6, 0, 0};
}

Bytes Input(int32_t level, uint32_t bits, const Bytes& chunk) {
  Bytes out(8);
  qv::test::PatchU32(out, 0, static_cast<uint32_t>(level));
  qv::test::PatchU32(out, 4, bits);
  out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_script_ai_corpus FOLDER\n");
    return 1;
  }
  using qv::test::AiEntryPlan;
  using qv::test::BuildAiEntry;
  // Can step and escape, visible, full hit points.
  constexpr uint32_t kPlain = (1u << 21) | (1u << 22) | (1u << 23) | (100u << 8);
  std::vector<qv::test::CorpusFile> files;
  AiEntryPlan good;
  good.head = {350, 650, 1000};
  good.param_fill = 20;
  good.entries = {Entry(3), Entry(5), Entry(-1, 50, 60)};
  files.push_back({"good.bin", Input(10, kPlain, BuildAiEntry(good))});
  files.push_back({"level_0.bin", Input(0, kPlain, BuildAiEntry(good))});
  files.push_back({"level_1000.bin", Input(1000, kPlain, BuildAiEntry(good))});
  files.push_back({"level_negative.bin", Input(INT32_MIN, kPlain, BuildAiEntry(good))});
  files.push_back({"level_max.bin", Input(INT32_MAX, kPlain, BuildAiEntry(good))});
  AiEntryPlan bad_weights = good;
  bad_weights.entries = {Entry(-2), Entry(INT32_MIN), Entry(-7)};
  files.push_back({"weights_below_minus_1.bin", Input(10, kPlain, BuildAiEntry(bad_weights))});
  AiEntryPlan huge = good;
  huge.entries.assign(40, Entry(INT32_MAX));
  files.push_back({"weights_past_32_bits.bin", Input(10, kPlain, BuildAiEntry(huge))});
  AiEntryPlan many = good;
  many.entries.assign(45, Entry(1));
  files.push_back({"candidates_45.bin", Input(10, kPlain, BuildAiEntry(many))});
  many.entries.assign(60, Entry(2));
  files.push_back({"entries_60.bin", Input(10, kPlain, BuildAiEntry(many))});
  AiEntryPlan odd_words = good;
  odd_words.entries = {Words{-5, INT32_MAX, -1, 7, INT32_MIN, 1, 8, 20, 14, 13, 9, 2, 0, 99, -1, 1},
                       Words{1, 100, 1, 1, 1, 1, 8, 17, 18, 19, 4, 0x10000, 3, 7, 9, -1}};
  files.push_back({"odd_words.bin", Input(5, kPlain | 64u | 0x7u << 15, BuildAiEntry(odd_words))});
  AiEntryPlan counted = good;
  counted.declared_entries = 40;
  files.push_back({"count_past_entries.bin", Input(10, kPlain, BuildAiEntry(counted))});
  counted.declared_entries = -3;
  files.push_back({"count_negative.bin", Input(10, kPlain, BuildAiEntry(counted))});
  AiEntryPlan old = good;
  old.version = 100;
  files.push_back({"version_100.bin", Input(10, kPlain, BuildAiEntry(old))});
  Bytes cut = BuildAiEntry(good);
  cut.resize(cut.size() - 10);
  files.push_back({"entries_cut.bin", Input(10, kPlain, cut)});
  cut.resize(100);
  files.push_back({"levels_cut.bin", Input(10, kPlain, cut)});
  files.push_back({"version_only.bin", Input(10, kPlain, Bytes{101, 0, 0, 0})});
  return qv::test::WriteCorpusFolder(argv[1], files) ? 0 : 1;
}
