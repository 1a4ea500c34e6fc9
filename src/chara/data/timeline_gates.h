#pragma once
// A timeline's gate list read in one walk: the gates that can refuse an id,
// each with the ids it covers (up to the end link the list implies). A
// phase that tests many entries of one timeline reads the list once rather
// than once per entry, and once per gate for the end links.
#include <cstdint>
#include <vector>

#include "chara/character/character.h"

class TimelineGates {
 public:
  // No record, or no gates: every id holds.
  explicit TimelineGates(const TimelineRecord* record);
  // Every gate covering the id holds its value test against the character.
  bool Holds(CCharacter& character, int32_t id) const;

 private:
  struct Span {
    int32_t first;
    int32_t last;  // negative: no end
    int32_t kind;
    CCharacter::GateValue value;
  };
  std::vector<Span> refusing_;
};
