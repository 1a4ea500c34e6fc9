/*
 * Writes stage headers and a list of good and broken ones. BuildStageHeader lays out a plan in
 * reading order, using the two Put functions. The broken headers are either cuts of a good one or
 * are put together by hand with a length byte that does not fit, and whatever follows is kept well
 * formed where possible, so that the length is what gets refused.
 */
#include "support/stage_header_writer.h"

namespace qv::test {

// The length byte is written as given, not checked against the text.
void PutStageString(std::vector<uint8_t>* out, uint8_t length_byte, const std::string& bytes) {
  out->push_back(length_byte);
  out->insert(out->end(), bytes.begin(), bytes.end());
}

void PutStageU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> BuildStageHeader(const StageHeaderPlan& plan) {
  std::vector<uint8_t> out;
  if (plan.version) {
    PutStageString(&out, 4, "Ver.");
    PutStageU32(&out, plan.number);
    PutStageU32(&out, plan.kind);
    // Text follows kind 3 and no other kind. The cast keeps the low 8 bits, so 300 characters
    // would be announced as 44.
    if (plan.kind == 3) PutStageString(&out, static_cast<uint8_t>(plan.text.size()), plan.text);
  }
  PutStageString(&out, static_cast<uint8_t>(plan.name.size()), plan.name);
  PutStageU32(&out, plan.fieldNumber);
  PutStageU32(&out, plan.value);
  out.insert(out.end(), plan.layout.begin(), plan.layout.end());
  return out;
}

std::vector<CraftedStageHeader> CraftedStageHeaders() {
  std::vector<CraftedStageHeader> files;
  auto add = [&](const std::string& name, std::vector<uint8_t> bytes, bool accepted) {
    files.push_back({name, std::move(bytes), accepted});
  };
  StageHeaderPlan text_plan;
  text_plan.kind = 3;
  text_plan.text = "release 1.02";
  add("good_version_text", BuildStageHeader(text_plan), true);
  StageHeaderPlan plain;
  // Without the version part the header starts with the name, so a reader has to tell the two
  // forms apart by the first string.
  plain.version = false;
  add("good_no_version", BuildStageHeader(plain), true);

  add("empty", {}, false);
  {
    // Cut inside each part of a full header.
    const std::vector<uint8_t> full = BuildStageHeader(text_plan);
    // The full header has 42 bytes. The cuts fall after the first length byte, inside "Ver.",
    // inside the number, before the text's length byte, inside the text, before the last character
    // of the name and before the last byte of the value.
    for (size_t cut :
         {size_t{1}, size_t{3}, size_t{7}, size_t{13}, size_t{20}, full.size() - 9, full.size() - 1}) {
      add("cut_at_" + std::to_string(cut), {full.begin(), full.begin() + static_cast<long>(cut)}, false);
    }
  }
  {
    std::vector<uint8_t> b;
    // As a signed byte 0xF0 is -16.
    PutStageString(&b, 0xF0, "field");  // negative length
    PutStageU32(&b, 1);
    PutStageU32(&b, 0);
    add("negative_name_length", b, false);
  }
  {
    std::vector<uint8_t> b;
    PutStageString(&b, 32, std::string(32, 'n'));  // past the 31-byte field
    PutStageU32(&b, 1);
    PutStageU32(&b, 0);
    add("name_of_32", b, false);
  }
  {
    std::vector<uint8_t> b;
    PutStageString(&b, 4, "Ver.");
    PutStageU32(&b, 1);
    PutStageU32(&b, 3);
    PutStageString(&b, 20, std::string(20, 't'));  // past the 19-character text
    PutStageString(&b, 5, "field");
    PutStageU32(&b, 1);
    PutStageU32(&b, 0);
    add("version_text_of_20", b, false);
  }
  {
    std::vector<uint8_t> b;
    PutStageString(&b, 4, "Ver.");
    PutStageU32(&b, 1);
    PutStageU32(&b, 3);
    PutStageString(&b, 0x80, "text");  // -128
    add("negative_text_length", b, false);
  }
  {
    std::vector<uint8_t> b;
    // After the length byte 13 bytes remain, fewer than the 30 it announces.
    PutStageString(&b, 30, "field");  // says 30, holds 5 and two numbers
    PutStageU32(&b, 1);
    PutStageU32(&b, 0);
    add("name_past_the_end", b, false);
  }
  return files;
}

}  // namespace qv::test
