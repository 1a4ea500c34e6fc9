// Arbitrary condition texts (and a flag kind from the first byte) parsed
// into both entries of a list and evaluated: the parser reads the text to
// its end and never past its buffers.
#include <cstdint>
#include <string>

#include "game/progress/condition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const int kind = static_cast<int>(data[0] % 7) - 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ConditionList list;
  ClearConditions(&list);
  for (int i = 0; i < 2; ++i) {
    ParseConditionExpression(&list, i, kind, text.c_str());
    if (list.op[i] < -1 || list.op[i] > 7) __builtin_trap();
    (void)EvaluateCondition(&list, i);
  }
  (void)ParseDecimal(text.data(), static_cast<int>(text.size()));
  (void)ParseHex(text.data(), static_cast<int>(text.size()));
  return 0;
}
