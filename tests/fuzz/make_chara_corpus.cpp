// Writes crafted character tables and records, good and broken: BOOTSTRAP
// packages for the chara-tables end-to-end test; with --packages,
// character packages for the chara-info end-to-end test; with --fuzz, the
// same entries (and worse ones) as inputs of the chara_records fuzz target,
// each behind the byte that chooses its reader.
// usage: make_chara_corpus FOLDER
//        make_chara_corpus --packages FOLDER
//        make_chara_corpus --fuzz FOLDER
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/cat_writer.h"
#include "support/chara_package_writer.h"
#include "support/chara_table_writer.h"
#include "support/name_key.h"

namespace {

using namespace qv::test;
using Bytes = std::vector<uint8_t>;

// Costumes, weapons, hair styles, accessories, level tables.
struct Tables {
  // The order is fixed: Package labels parts 0 to 3 as EQUIP_PARAM and part 4 as CHARA_PARAM, and
  // FuzzInput writes the lengths and the bytes in this same order.
  Bytes part[5];
};

// Builds the same tables on each call, so positions reported through layout hold for any copy of
// part 4. Pass null when nothing will be patched.
Tables GoodTables(LevelEntryLayout* layout = nullptr) {
  Tables t;
  t.part[0] =
      EquipEntry(std::vector<CostumeRowPlan>{{NameKey("cos_n00_00"), NameKey("n00"), NameKey("n00_00"), 100},
                                             {NameKey("cos_n00_01"), NameKey("n00"), NameKey("n00_01"), 0}});
  t.part[1] = EquipEntry(std::vector<WeaponRowPlan>{
      {NameKey("wep_n00_00"), NameKey("n00"), NameKey("w_n00_00"), {1, -2, 30, 4, 5}}});
  t.part[2] =
      EquipEntry(std::vector<HairRowPlan>{{NameKey("hair_n00_00"), NameKey("n00"), NameKey("n00_hair00")}});
  t.part[3] = EquipEntry(std::vector<AccessoryRowPlan>{{NameKey("acce000"), {100, 0, 0, 0, -5}, 0},
                                                       {NameKey("acce001"), {}, 1},
                                                       {NameKey("acce002"), {}, 23}});
  LevelTablePlan n00;
  n00.id = NameKey("n00");
  n00.move_speed = 42.5f;
  n00.skills = {{{1, 10}, {5, 11}, {10, 12}, {20, 13}}};
  n00.rows = {{100, 1, {1000, 100, 100, 100, 100}, 0}, {300, 2, {1100, 110, 120, 130, 140}, 25}};
  LevelTablePlan g00 = n00;
  g00.id = NameKey("g00");
  g00.radius = 90;
  // g00 is the last block and keeps a single row; level_rows_past_end relies on this when it
  // claims two.
  g00.rows.resize(1);
  t.part[4] = LevelTablesEntry({n00, g00}, layout);
  return t;
}

std::vector<CostumeRowPlan> ManyCostumes(int n) {
  std::vector<CostumeRowPlan> rows(n);
  // Keys run from 1 to n, so no two rows share a key and none has key 0.
  for (int i = 0; i < n; ++i) rows[i].key = static_cast<uint32_t>(i + 1);
  return rows;
}

// The broken variants: a name and the tables with one entry broken.
std::vector<std::pair<std::string, Tables>> Broken() {
  std::vector<std::pair<std::string, Tables>> cases;
  // Starts from fresh good tables and replaces one part, so a reader that refuses the case can
  // only be objecting to that part.
  auto add = [&cases](const std::string& name, int part, Bytes bytes) {
    Tables t = GoodTables();
    t.part[part] = std::move(bytes);
    cases.emplace_back(name, std::move(t));
  };
  LevelEntryLayout layout;
  const Tables good = GoodTables(&layout);
  // One row more than the capacity of 600, which costumes_600.bin fills exactly.
  add("costumes_601", 0, EquipEntry(ManyCostumes(601)));
  Bytes cut = good.part[1];
  // The count still claims the full row, but its last byte is gone.
  cut.pop_back();
  add("weapon_row_cut", 1, cut);
  Bytes wrap = good.part[2];
  // A count of 0x40000000 times any row size divisible by 4 is a multiple of 2^32, so a byte total
  // kept in 32 bits comes out as 0 and seems to fit.
  PokeU32(&wrap, 0, 0x40000000u);
  add("hair_count_wraps", 2, wrap);
  Bytes far = good.part[3];
  // An offset this close to 2^32 wraps when a size is added in 32 bits: 0xFFFFFFF8 + 8 gives 0.
  PokeU32(&far, 4, 0xFFFFFFF8u);
  add("accessory_rows_far", 3, far);
  // Six bytes hold the 32-bit word at offset 0 but only half of the one at offset 4.
  add("accessory_head_short", 3, Bytes(6, 0));
  Bytes many = good.part[4];
  PokeU32(&many, 0, 21);
  add("level_21_characters", 4, many);
  Bytes block = good.part[4];
  PokeU32(&block, layout.offset_table + 4, static_cast<uint32_t>(block.size()) - 4);
  add("level_block_past_end", 4, block);
  Bytes head = good.part[4];
  PokeU32(&head, layout.blocks[1], 0xFFFFFFF0u);
  add("level_head_past_end", 4, head);
  Bytes rows = good.part[4];
  // The second block, g00, was built with one row and ends the entry, so a count of 2 asks for a
  // row that is not there.
  PokeU32(&rows, layout.blocks[1] + 12, 2);
  add("level_rows_past_end", 4, rows);
  return cases;
}

Bytes Package(const Tables& t, bool with_levels = true) {
  CatPlan plan;
  std::vector<CatEntry> entries = {CatEntry::Bytes("GAMESTATUS", Bytes(8, 0))};
  // All four entries carry the same name, so only their order tells costumes, weapons, hair styles
  // and accessories apart.
  for (int p = 0; p < 4; ++p) entries.push_back(CatEntry::Bytes("EQUIP_PARAM", t.part[p]));
  if (with_levels) entries.push_back(CatEntry::Bytes("CHARA_PARAM", t.part[4]));
  plan.groups.push_back(CatGroup{9, std::move(entries), true});
  plan.names.present = true;
  return BuildCat(plan).bytes;
}

std::vector<CorpusFile> Packages() {
  std::vector<CorpusFile> files;
  files.push_back({"good.cat", Package(GoodTables())});
  files.push_back({"no_CHARA_PARAM.cat", Package(GoodTables(), false)});
  for (const auto& [name, tables] : Broken()) files.push_back({name + ".cat", Package(tables)});
  // A well-formed package that simply lacks the tables, unlike not_a_cat.cat below, which is nine
  // bytes of plain text.
  CatPlan none;
  none.groups.push_back(CatGroup{9, {CatEntry::Bytes("GAMESTATUS", Bytes(8, 0))}, true});
  none.names.present = true;
  files.push_back({"no_tables.cat", BuildCat(none).bytes});
  files.push_back({"not_a_cat.cat", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'c', 'a', 't'}});
  return files;
}

// The fuzz target's reader bytes.
uint8_t ReaderByte(const std::string& reader) {
  if (reader == "ANIME") return 1;
  if (reader == "ATTACK") return 2;
  if (reader == "AI") return 3;
  if (reader == "CHARA_PARAM") return 4;
  if (reader == "CHARA_SCALE") return 5;
  if (reader == "FACIAL") return 7;
  // Any name not matched above also lands here, so a crafted entry for a new reader would be sent
  // to reader 6 without an error unless a line is added for it.
  return 6;  // "DEMO_PARAM"
}

// Character packages: one of every entry the readers take, then one file
// per refused entry holding it alone.
std::vector<CorpusFile> CharaPackages() {
  std::vector<CorpusFile> files;
  CharaLabelPlan good;
  for (const CraftedRecordEntry& e : CraftedCharaRecordEntries()) {
    // Entries are picked by exact name; renaming one where it is crafted drops it from chara.cat
    // without any error.
    if (e.name == "anime_114" || e.name == "attack_103" || e.name == "ai_101" || e.name == "param_3_levels" ||
        e.name == "scale_2_items" || e.name == "demo_3_rules" || e.name == "facial_2_entries") {
      good.raw_entries.push_back(CatEntry::Bytes(e.reader, e.bytes));
    }
    // The same bytes go in under the label COMMON_ATK instead of the entry's own reader name.
    if (e.name == "attack_102") good.raw_entries.push_back(CatEntry::Bytes("COMMON_ATK", e.bytes));
  }
  CharaPartEntryPlan part;
  part.name = "CHARA_ACC";
  part.records.resize(2);
  // Declares three records while two are written, so the count and the contents disagree on
  // purpose.
  part.declared_count = 3;
  good.part_entries.push_back(part);
  // Six weapon records, of which the table keeps four.
  CharaPartEntryPlan weapons;
  weapons.name = "WEAPON_PARAM";
  // Each record gets its own values so that a mixed-up row shows: record 3 has keys 0xA3, 0xB3 and
  // 0xC3, x offset 3 and flags 0.
  for (int i = 0; i < 6; ++i) {
    CharaPartRecordPlan r;
    r.model_key = 0xA0u + static_cast<uint32_t>(i);
    r.bone_key = 0xB0u + static_cast<uint32_t>(i);
    r.part_key = 0xC0u + static_cast<uint32_t>(i);
    r.offset[0] = static_cast<float>(i);
    r.offset[2] = -2.5f;
    r.rotation[1] = 180.0f;
    r.scale[1] = 2.0f;
    r.flags = static_cast<uint32_t>(i % 2 == 0 ? 1 : 0);
    weapons.records.push_back(r);
  }
  good.part_entries.push_back(weapons);
  files.push_back({"chara.cat", BuildCharaLabelCat(good)});
  CharaLabelPlan none;
  none.raw_entries.push_back(CatEntry::Bytes("OTHER", Bytes(8, 0)));
  files.push_back({"no_chara.cat", BuildCharaLabelCat(none)});
  for (const CraftedRecordEntry& e : CraftedCharaRecordEntries()) {
    // Accepted entries get no file of their own here; FuzzInputs writes accepted and refused ones
    // alike.
    if (e.accepted) continue;
    CharaLabelPlan one;
    one.raw_entries.push_back(CatEntry::Bytes(e.reader, e.bytes));
    files.push_back({e.name + ".cat", BuildCharaLabelCat(one)});
  }
  return files;
}

// Five uint32 lengths, then the parts, behind reader byte 0.
Bytes FuzzInput(const Tables& t) {
  // The head is 1 + 5 * 4 = 21 bytes, so the first part starts at byte 21. The lengths are copied
  // in the byte order of the machine running this tool.
  Bytes out = {0};
  for (const Bytes& part : t.part) {
    const uint32_t length = static_cast<uint32_t>(part.size());
    const auto* p = reinterpret_cast<const uint8_t*>(&length);
    out.insert(out.end(), p, p + 4);
  }
  for (const Bytes& part : t.part) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<CorpusFile> FuzzInputs() {
  std::vector<CorpusFile> files;
  files.push_back({"good.bin", FuzzInput(GoodTables())});
  for (const auto& [name, tables] : Broken()) files.push_back({name + ".bin", FuzzInput(tables)});
  // Costumes at the capacity: the append after the install is refused.
  Tables full = GoodTables();
  full.part[0] = EquipEntry(ManyCostumes(600));
  files.push_back({"costumes_600.bin", FuzzInput(full)});
  Tables twenty = GoodTables();
  std::vector<LevelTablePlan> levels(20);
  // Ids 0 to 19 are all distinct; level_21_characters claims one character more than this.
  for (int c = 0; c < 20; ++c) levels[c].id = static_cast<uint32_t>(c);
  twenty.part[4] = LevelTablesEntry(levels);
  files.push_back({"level_20_characters.bin", FuzzInput(twenty)});
  const Bytes good = FuzzInput(GoodTables());
  // 12 bytes are the reader byte, two whole lengths and three bytes of the third.
  files.push_back({"cut_in_the_head.bin", Bytes(good.begin(), good.begin() + 12)});
  // The level tables come last, so dropping 30 bytes from the end shortens them while their stated
  // length stays the same.
  files.push_back({"cut_in_the_levels.bin", Bytes(good.begin(), good.end() - 30)});
  // Just the 21-byte head: reader byte 0, then five lengths of 0xFFFFFFFF with no part bytes
  // behind them. Added up in 32 bits, such lengths would wrap.
  Bytes lengths(21, 0xFF);
  lengths[0] = 0;
  files.push_back({"lengths_4294967295.bin", lengths});
  files.push_back({"empty.bin", {}});
  for (const CraftedRecordEntry& e : CraftedCharaRecordEntries()) {
    Bytes input = {ReaderByte(e.reader)};
    input.insert(input.end(), e.bytes.begin(), e.bytes.end());
    files.push_back({"record_" + e.name + ".bin", input});
  }
  // Gives each reader from 1 to 8 an entry of zero bytes, since the input ends right after the
  // reader byte.
  for (uint8_t reader = 1; reader <= 8; ++reader) {
    files.push_back({"record_" + std::to_string(reader) + "_empty.bin", Bytes{reader}});
  }
  // Weapon tables behind reader byte 8: the part entries, good and broken.
  for (const CraftedCharaEntry& e : CraftedCharaPartEntries()) {
    Bytes input = {8};
    input.insert(input.end(), e.bytes.begin(), e.bytes.end());
    files.push_back({"weapon_" + e.name + ".bin", input});
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  // The test for a leading dash keeps a lone --fuzz or --packages from being taken as the folder
  // name; it falls through to the usage text instead.
  if (argc == 2 && argv[1][0] != '-') {
    return qv::test::WriteCorpusFolder(argv[1], Packages()) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--fuzz") == 0) {
    return qv::test::WriteCorpusFolder(argv[2], FuzzInputs()) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--packages") == 0) {
    return qv::test::WriteCorpusFolder(argv[2], CharaPackages()) ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: make_chara_corpus FOLDER\n       make_chara_corpus --packages FOLDER\n"
               "       make_chara_corpus --fuzz FOLDER\n");
  return 1;
}
