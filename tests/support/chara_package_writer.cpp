#include "support/chara_package_writer.h"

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

}  // namespace qv::test
