#pragma once
// Stage headers (the start of a stage file's "FIELD" entry) made from
// scratch: strings as a length byte and that many bytes, u32 numbers
// little-endian and unaligned, then the stage's layout bytes. And crafted
// headers, good and broken, for the unit tests and the fuzz corpus.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct StageHeaderPlan {
  bool version = true;  // the "Ver." part
  uint32_t number = 1;
  uint32_t kind = 2;
  std::string text;  // written when kind is 3
  std::string name = "field01";
  uint32_t fieldNumber = 1;
  uint32_t value = 0;
  std::vector<uint8_t> layout;  // what follows the header
};

std::vector<uint8_t> BuildStageHeader(const StageHeaderPlan& plan);
// A string whose length byte may differ from its bytes.
void PutStageString(std::vector<uint8_t>* out, uint8_t length_byte, const std::string& bytes);
void PutStageU32(std::vector<uint8_t>* out, uint32_t value);

struct CraftedStageHeader {
  std::string name;
  std::vector<uint8_t> bytes;
  bool accepted;
};
std::vector<CraftedStageHeader> CraftedStageHeaders();

}  // namespace qv::test
