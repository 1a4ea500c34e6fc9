#pragma once
// The names and characters of the fixed unlock tables' rows, for flag
// tables made in tests (the unlock tables' header cannot share a file with
// the character tables').
#include <string>
#include <vector>

namespace qv::test {

struct UnlockName {
  std::string name;
  int character;  // -1 for rows of no character
  bool fixed;     // owned without its flag
};

std::vector<UnlockName> WeaponUnlockNames();
std::vector<UnlockName> SkillUnlockNames();
std::vector<UnlockName> RewardUnlockNames();

}  // namespace qv::test
