#include "support/stage_layout_writer.h"

#include <cstring>

#include "support/cat_writer.h"

namespace qv::test {

void PutLayoutI32(std::vector<uint8_t>* out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void PutLayoutF32(std::vector<uint8_t>* out, float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutLayoutI32(out, bits);
}

void PutLayoutText(std::vector<uint8_t>* out, const std::string& text, int length_byte) {
  out->push_back(static_cast<uint8_t>(length_byte < 0 ? static_cast<int>(text.size()) : length_byte));
  out->insert(out->end(), text.begin(), text.end());
}

std::vector<uint8_t> BuildLayoutRecord(const LayoutRecordPlan& plan) {
  std::vector<uint8_t> out;
  PutLayoutText(&out, plan.name);
  for (const auto* triple : {&plan.position, &plan.rotation, &plan.scale}) {
    for (float v : *triple) PutLayoutF32(&out, v);
  }
  out.insert(out.end(), plan.sections.begin(), plan.sections.end());
  return out;
}

std::vector<uint8_t> BuildLayoutBlock(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> out;
  PutLayoutI32(&out, static_cast<int32_t>(records.size()));
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

std::vector<uint8_t> BuildStagePackage(const StagePackagePlan& plan) {
  CatGroup group;
  group.type = 9;
  group.entryNames = true;
  const std::pair<const char*, const std::vector<uint8_t>*> entries[] = {
      {"FIELD", &plan.field}, {"EVENT", &plan.event}, {"ENEMY", &plan.enemy}, {"OBJECT", &plan.object}};
  for (const auto& [name, bytes] : entries) {
    if (!bytes->empty()) group.entries.push_back(CatEntry::Bytes(name, *bytes));
  }
  CatPlan cat;
  cat.groups.push_back(group);
  cat.names.present = true;
  return BuildCat(cat).bytes;
}

}  // namespace qv::test
