/*
 * Turns a condition's text into an operator code and an operand, next to a copy of the flag's
 * value, and later compares these stored numbers. EvaluateCondition never goes back to the flag
 * store, so a flag that changes after SetCondition counts only once the entry is set again.
 * ClearConditions comes first on a fresh list, because an entry whose text is null is not written
 * at all.
 */
#include "game/progress/condition.h"

#include <cstring>

#include "game/progress/flag_store.h"
#include "system/name_hash.h"

namespace {

constexpr int kPartBytes = 64;

bool ValidEntry(int i) { return i == 0 || i == 1; }

void SetEntry(ConditionList* list, int i, int32_t op, int32_t operand) {
  list->op[i] = op;
  list->operand[i] = operand;
}

}  // namespace

void ClearConditions(ConditionList* list) {
  if (list == nullptr) return;
  for (int i = 0; i < 2; ++i) {
    list->op[i] = -1;
    list->value[i] = 0;
    list->operand[i] = 0;
  }
}

void SetCondition(ConditionList* list, int i, const char* flag_name, const char* text) {
  if (list == nullptr || !ValidEntry(i) || text == nullptr) return;
  list->value[i] = GetFlagValue(flag_name);
  ParseConditionExpression(list, i, GetFlagKindByName(flag_name), text);
}

void ParseConditionExpression(ConditionList* list, int i, int flag_kind, const char* text) {
  if (list == nullptr || !ValidEntry(i) || text == nullptr) return;
  if (flag_kind == kFlagTwoBit && text[0] != 0) {
    struct Word {
      const char* text;
      int32_t op, operand;
    };
    // The operands are bits of a two-bit flag: 1 is unlocked and 2 is on, so "OFF" also holds for
    // a flag that is still locked.
    static constexpr Word kWords[] = {{"ON", 6, 2}, {"UNLOCK", 6, 1}, {"OFF", 7, 2}, {"LOCK", 7, 1}};
    for (const Word& w : kWords) {
      if (std::strcmp(text, w.text) == 0) return SetEntry(list, i, w.op, w.operand);
    }
  }
  // An unknown flag has kind -1 and takes the >= 1 form here; with its value of 0 the condition
  // fails.
  if (std::strcmp(text, "ON") == 0) return SetEntry(list, i, flag_kind == kFlagBit ? 0 : 3, 1);
  if (std::strcmp(text, "OFF") == 0) return SetEntry(list, i, 0, 0);
  // The flag's value is compared with the hash of the whole text, the 'q' included.
  if (text[0] == 'q') return SetEntry(list, i, 0, static_cast<int32_t>(HashName(text)));
  if (text[0] == 0) return SetEntry(list, i, -1, 0);

  // One pass: the operator runs up to the first digit or '-'; from there on
  // digits and '-' are the number and anything else is dropped.
  char op[kPartBytes] = {};
  char number[kPartBytes] = {};
  int op_length = 0, number_length = 0;
  bool in_number = false;
  // For ">=10" the operator part becomes ">=" and the number part "10", giving code 3 and operand
  // 10.
  for (const char* p = text; *p != 0; ++p) {
    const bool numeric = (*p >= '0' && *p <= '9') || *p == '-';
    if (numeric) in_number = true;
    if (!in_number) {
      if (op_length < kPartBytes - 1) op[op_length++] = *p;
    } else if (numeric && number_length < kPartBytes - 1) {
      number[number_length++] = *p;
    }
  }
  struct Operator {
    const char* text;
    int32_t op;
  };
  static constexpr Operator kOperators[] = {{"==", 0}, {"=", 0},  {">", 1},  {"<", 2},
                                            {">=", 3}, {"<=", 4}, {"!=", 5}, {"<>", 5}};
  // A bare number such as "5" means equality; text with neither a number nor a known operator
  // leaves the entry empty.
  int32_t code = number_length > 0 ? 0 : -1;
  for (const Operator& o : kOperators) {
    if (std::strcmp(op, o.text) == 0) code = o.op;
  }
  SetEntry(list, i, code, ParseDecimal(number, number_length));
}

bool EvaluateCondition(const ConditionList* list, int i) {
  if (list == nullptr || !ValidEntry(i)) return false;
  const int32_t value = list->value[i], operand = list->operand[i];
  switch (list->op[i]) {
    case 0:
      return value == operand;
    case 1:
      return value > operand;
    case 2:
      return value < operand;
    case 3:
      return value >= operand;
    case 4:
      return value <= operand;
    case 5:
      return value != operand;
    case 6:
      return (value & operand) != 0;
    case 7:
      return (value & operand) == 0;
    default:
      return false;
  }
}
