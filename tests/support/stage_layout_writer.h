#pragma once
// Stage layout data made from scratch: the placed-object records every
// record family shares (a name with a length byte, then position, rotation
// in degrees and scale as f32 triples, then labelled sections), the labels
// and links of their sections, the i32-counted blocks the stage package's
// "EVENT", "ENEMY" and "OBJECT" entries hold, and the stage package itself.
// Numbers little-endian, no padding.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct LayoutRecordPlan {
  std::string name;
  std::array<float, 3> position{};
  std::array<float, 3> rotation{};  // degrees
  std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
  std::vector<uint8_t> sections;  // labelled sections, written as they are
};

void PutLayoutI32(std::vector<uint8_t>* out, int32_t value);
void PutLayoutF32(std::vector<uint8_t>* out, float value);
// A length byte and the bytes: a label, a name or a flag name. The length
// byte is the text's own length unless given.
void PutLayoutText(std::vector<uint8_t>* out, const std::string& text, int length_byte = -1);
std::vector<uint8_t> BuildLayoutRecord(const LayoutRecordPlan& plan);
// An i32 count, then the records one after another.
std::vector<uint8_t> BuildLayoutBlock(const std::vector<std::vector<uint8_t>>& records);

// A stage package: one raw-data group whose entries "FIELD" (a stage
// header, tests/support/stage_header_writer.h), "EVENT", "ENEMY" and
// "OBJECT" are found by name; an empty entry is left out.
struct StagePackagePlan {
  std::vector<uint8_t> field;
  std::vector<uint8_t> event;
  std::vector<uint8_t> enemy;
  std::vector<uint8_t> object;
};
std::vector<uint8_t> BuildStagePackage(const StagePackagePlan& plan);

}  // namespace qv::test
