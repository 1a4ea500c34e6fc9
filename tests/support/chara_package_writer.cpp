#include "support/chara_package_writer.h"

#include <climits>
#include <cstring>

namespace qv::test {

namespace {

void PutBytes(std::vector<uint8_t>* out, size_t at, const void* data, size_t size) {
  std::memcpy(out->data() + at, data, size);
}

template <typename T>
void Put(std::vector<uint8_t>* out, size_t at, T value) {
  PutBytes(out, at, &value, sizeof value);
}

// The record's fields at their byte offsets.
void PutRecord(std::vector<uint8_t>* out, size_t at, const CharaPartRecordPlan& r) {
  Put(out, at + 0, r.part_slot);
  Put(out, at + 4, r.model_key);
  Put(out, at + 8, r.bone_key);
  for (int i = 0; i < 3; ++i) {
    Put(out, at + 16 + 4 * i, r.offset[i]);
    Put(out, at + 28 + 4 * i, r.rotation[i]);
    Put(out, at + 40 + 4 * i, r.scale[i]);
  }
  Put(out, at + 52, r.part_key);
  Put(out, at + 56, r.flags);
}

}  // namespace

std::vector<uint8_t> BuildCharaPartEntry(const CharaPartEntryPlan& entry) {
  std::vector<uint8_t> out(kCharaPartHeadBytes + kCharaPartRecordBytes * entry.records.size(), 0);
  Put(&out, 0, entry.declared_count.value_or(static_cast<int32_t>(entry.records.size())));
  for (size_t i = 0; i < entry.records.size(); ++i) {
    PutRecord(&out, kCharaPartHeadBytes + kCharaPartRecordBytes * i, entry.records[i]);
  }
  return out;
}

std::vector<uint8_t> BuildCharaLabelCat(const CharaLabelPlan& label) {
  CatPlan plan;
  CatGroup models;
  models.type = 0;
  models.entryNames = true;
  for (const CharaModelEntryPlan& m : label.models)
    models.entries.push_back(CatEntry::Bytes(m.name, BuildRmd(m.model)));
  CatGroup data;
  data.type = 9;
  data.entryNames = true;
  for (const CharaPartEntryPlan& e : label.part_entries) {
    data.entries.push_back(CatEntry::Bytes(e.name, BuildCharaPartEntry(e)));
  }
  for (const CatEntry& e : label.raw_entries) data.entries.push_back(e);
  if (!models.entries.empty()) plan.groups.push_back(models);
  if (!data.entries.empty()) plan.groups.push_back(data);
  // Entries are found by name through the names group.
  plan.names.present = true;
  return BuildCat(plan).bytes;
}

std::map<std::string, std::vector<uint8_t>> BuildCharaPackage(const CharaPackagePlan& plan) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& [name, label] : plan.labels) files[name] = BuildCharaLabelCat(label);
  return files;
}

std::vector<CraftedCharaEntry> CraftedCharaPartEntries() {
  auto entry = [](int records, std::optional<int32_t> declared) {
    CharaPartEntryPlan e;
    e.name = "CHARA_ACC";
    for (int i = 0; i < records; ++i) {
      CharaPartRecordPlan r;
      r.model_key = static_cast<uint32_t>(100 + i);
      r.rotation[1] = 90.0f;
      r.flags = static_cast<uint32_t>(i & 1);
      e.records.push_back(r);
    }
    e.declared_count = declared;
    return BuildCharaPartEntry(e);
  };
  std::vector<CraftedCharaEntry> files;
  files.push_back({"good_one", entry(1, std::nullopt)});
  files.push_back({"good_three", entry(3, std::nullopt)});
  files.push_back({"seven_records", entry(7, std::nullopt)});
  files.push_back({"no_records", entry(0, std::nullopt)});
  files.push_back({"negative_count", entry(2, -2)});
  files.push_back({"lowest_count", entry(2, INT32_MIN)});
  files.push_back({"count_past_the_entry", entry(2, 40)});
  files.push_back({"largest_count", entry(1, INT32_MAX)});
  std::vector<uint8_t> cut = entry(2, std::nullopt);
  cut.resize(cut.size() - 30);
  files.push_back({"cut_record", cut});
  std::vector<uint8_t> head = entry(1, std::nullopt);
  head.resize(9);
  files.push_back({"cut_head", head});
  files.push_back({"empty", {}});
  return files;
}

}  // namespace qv::test
