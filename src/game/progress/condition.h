#pragma once
// The condition language of the scenario tables and story scripts: a flag
// name and a text ("ON", ">=10", "qname", ...) become an entry of a
// two-entry list holding an operator code, the flag's value (taken when
// the entry is set) and an operand.
#include <cstdint>

#include "system/number_text.h"

// Operator codes: -1 empty (never holds), 0 ==, 1 >, 2 <, 3 >=, 4 <=, 5 !=,
// 6 (value & operand) != 0, 7 (value & operand) == 0. Signed 32-bit.
struct ConditionList {
  int32_t op[2];
  int32_t value[2];
  int32_t operand[2];
};

void ClearConditions(ConditionList* list);
// Entry i (0 or 1) takes the flag's current value (0 when unknown) and the
// text's operator and operand; a null text leaves the entry as it was.
void SetCondition(ConditionList* list, int i, const char* flag_name, const char* text);
// The text's operator and operand for a flag of `flag_kind` (-1 unknown).
// The operator and number parts are read into 64-character buffers; a
// longer text is cut there.
void ParseConditionExpression(ConditionList* list, int i, int flag_kind, const char* text);
// False for an entry outside 0..1 and for an empty entry.
bool EvaluateCondition(const ConditionList* list, int i);
