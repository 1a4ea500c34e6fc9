/*
 * Copies the rows of three fixed unlock tables, in table order, into plain UnlockName lists; each
 * call builds a new list.
 */
#include "unlock_names.h"

#include "game/progress/unlock_tables.h"

namespace qv::test {

std::vector<UnlockName> WeaponUnlockNames() {
  std::vector<UnlockName> out;
  for (const WeaponRow& row : kWeaponTable) out.push_back({row.name, row.character, row.fixed != 0});
  return out;
}

std::vector<UnlockName> SkillUnlockNames() {
  std::vector<UnlockName> out;
  // Skill rows are listed as not owned without their flag.
  for (const SkillRow& row : kSkillTable) out.push_back({row.name, row.character, false});
  return out;
}

std::vector<UnlockName> RewardUnlockNames() {
  std::vector<UnlockName> out;
  for (const MedalRewardRow& row : kMedalRewardTable) out.push_back({row.name, -1, row.fixed != 0});
  return out;
}

}  // namespace qv::test
