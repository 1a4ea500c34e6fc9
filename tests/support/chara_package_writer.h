#pragma once
// Character packages made from scratch: one cat file per label ("MODEL",
// "COS", "WEAPON_0"), each with named model entries built by the model
// writer and raw-data entries, among them the part entries "CHARA_ACC",
// "COS_ACC" and "WEAPON_PARAM": a 16-byte head (the record count, then
// 12 bytes) and 72-byte part records. Every reader of a package entry adds
// its entry here.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/cat_writer.h"
#include "support/rmd_writer.h"

namespace qv::test {

// One 72-byte part record, as the data holds it (angles in degrees).
struct CharaPartRecordPlan {
  int32_t part_slot = -1;
  uint32_t model_key = 0;
  uint32_t bone_key = 0;
  float offset[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  uint32_t part_key = 0;
  uint32_t flags = 0;
};
inline constexpr size_t kCharaPartRecordBytes = 72;
inline constexpr size_t kCharaPartHeadBytes = 16;

struct CharaPartEntryPlan {
  std::string name;  // "CHARA_ACC", "COS_ACC" or "WEAPON_PARAM"
  std::vector<CharaPartRecordPlan> records;
  // Written as the record count instead of the number of records.
  std::optional<int32_t> declared_count;
};

struct CharaModelEntryPlan {
  std::string name;  // "HAIR", "HEAD", "BODY", "BODYUP", "BODYDOWN"...
  RmdPlan model = TexturedQuadPlan();
};

// The cat file of one label.
struct CharaLabelPlan {
  std::vector<CharaModelEntryPlan> models;
  std::vector<CharaPartEntryPlan> part_entries;
  std::vector<CatEntry> raw_entries;  // any other raw-data entries
};

struct CharaPackagePlan {
  std::map<std::string, CharaLabelPlan> labels;  // by label
};

// The bytes of one part entry.
std::vector<uint8_t> BuildCharaPartEntry(const CharaPartEntryPlan& entry);
// One label's cat file: a model group (type 0) and a raw-data group (type
// 9), each only when it has entries, and the names group.
std::vector<uint8_t> BuildCharaLabelCat(const CharaLabelPlan& label);
// Every label's cat file, by label.
std::map<std::string, std::vector<uint8_t>> BuildCharaPackage(const CharaPackagePlan& plan);

// Part entries, good and broken (counts that do not fit, cut records, a
// cut head), for the part-slot loader's fuzz corpus.
struct CraftedCharaEntry {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<CraftedCharaEntry> CraftedCharaPartEntries();

}  // namespace qv::test
