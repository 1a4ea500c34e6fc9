// Choosing an attack from the character's attack table and starting it:
// the search over the two attack states with its links, masks and single
// retry of the start row, the special kinds answered without the table,
// and the attack start from the buffered requests.
#include <cstdint>
#include <initializer_list>

#include "chara/character/character.h"

namespace {

// Cell codes: 0 empty, 1 link, n >= 2 the attack of input kind n - 2.
constexpr int32_t kLinkCode = 1;
// Link mask bits: cells 0..12 of the next row, back to the basic group's
// first row, and on from the current state's row.
constexpr int32_t kCellBits = 0x1FFF;
constexpr int32_t kBackToBasic = 0x2000;
constexpr int32_t kFromCurrentRow = 0x4000;

constexpr int kLinkSpecialKind = 21;
constexpr int kSkillGroup = 4;
constexpr int kLinkSpecialGroup = 5;
constexpr float kLinkSpecialGauge = 50.0f;

// A search over a table whose links loop back onto rows already passed
// (away from the start row the seen marks do not apply) would never end:
// this many moves give the state up.
constexpr int kMaxSearchMoves = 4 * kAttackGroups * kAttackRows * kAttackCells;

bool IsSpecialKind(int kind) { return (kind >= 17 && kind <= 19) || kind == kLinkSpecialKind; }

int32_t RowCountOf(const AttackTable& table, int group) {
  const int32_t rows = table.iRowCount[group];
  if (rows < 0) return 0;
  return rows > kAttackRows ? kAttackRows : rows;
}

}  // namespace

bool CCharacter::HasAttack(int kind, int32_t* out_group, int32_t* out_row, int32_t* out_cell,
                           int32_t* out_slot,
                           float* out_cost) {  // 130
  if (IsCharacterDead(this) || pAttackTable == nullptr || pCurAttackCell == nullptr) return false;
  const AttackTable& table = *pAttackTable;
  const bool attacking = iAction == 3;
  const bool air = iMode == 2;
  const bool finisher = IsInAction(3, 5) || IsInAction(3, 4);
  // Unable to start an attack now: only the follow-ups of kinds 2 and 3 can
  // be found, so nothing else needs the table.
  const bool skip = !attacking && kind != 2 && kind != 3 && !CanStartAction(3, -1);
  if (skip) return false;

  int order[2] = {0, 1};
  if (attacking && (pCurAttackCell->iGroup == 2 || pCurAttackCell->iGroup == 3)) {
    order[0] = 1;
    order[1] = 0;
  }

  int32_t group = 0, row = 0, cell = 0, slot = 0;
  bool found = false;
  // A bit-14 link moves the search to the current state's row only the
  // first time in the whole search, not once per state.
  bool current_row_taken = false;
  const auto write = [&] {
    if (out_group != nullptr) *out_group = group;
    if (out_row != nullptr) *out_row = row;
    if (out_cell != nullptr) *out_cell = cell;
    if (out_slot != nullptr) *out_slot = slot;
  };

  for (int s : order) {
    slot = s;
    const AttackCellState& state = attackCells[s];
    bool seen[kAttackCells] = {};
    const AttackCell* link = nullptr;
    int32_t row_count = 0;
    bool rows_known = false;
    if (attacking && state.bActive != 0 && state.pGroupRows != nullptr && state.iGroup >= 0 &&
        state.iGroup < kAttackGroups) {
      group = state.iGroup;
      link = state.pCell;
      row_count = RowCountOf(table, group);
      row = state.iRow + 1;
      rows_known = true;
    }
    if (!rows_known) {
      if (state.bActive != 0 && kind != 1) return false;
      group = (s == 0 ? 0 : 2) + (air ? 1 : 0);
      link = nullptr;
      row_count = RowCountOf(table, group);
      row = 0;
    }
    const int32_t start_row = row;

    if (!finisher) {
      if (IsSpecialKind(kind) && air) continue;
    } else if (group != kSkillGroup && group != kLinkSpecialGroup) {
      write();
      return false;
    }

    const bool link_special =
        kind == kLinkSpecialKind && (!finisher || (IsInAction(3, 4) && IsInCancelWindow()));
    if (link_special) {
      group = kLinkSpecialGroup;
      row = cell = slot = 0;
      write();
      if (IsSecondForm()) return !HasAbility(0) || fFormGauge >= kLinkSpecialGauge;
      return GetFormByteB() && fFormGauge >= kLinkSpecialGauge;
    }
    if (kind >= 17 && kind <= 19) {
      group = kSkillGroup;
      row = slot = 0;
      const int32_t id = iSpecialAttack[kind - 17];
      if (id < 0) {
        write();
        return false;
      }
      const float cost = GetSkillValue(id);
      if (cost > fSkillGauge) {
        write();
        return false;
      }
      cell = id;
      if (out_cost != nullptr) *out_cost = cost;
      write();
      return true;
    }

    const int32_t wanted = kind >= 0 && kind <= 22 ? kind + 2 : 4;
    bool retry = false;
    for (int moves = 0; moves < kMaxSearchMoves && !found; ++moves) {
      const int32_t mask = link != nullptr ? link->words[4] : kCellBits;
      if (link != nullptr && (mask & kFromCurrentRow) != 0 && !current_row_taken) {
        current_row_taken = true;
        row = GetAttackCellValue();
      }
      if (mask == 0) {
        if (!retry) break;
        row = start_row;
        retry = false;
        continue;
      }
      if ((mask & kBackToBasic) != 0) {
        group = air ? 1 : 0;
        link = nullptr;
        row_count = RowCountOf(table, group);
        row = 0;
        continue;
      }
      if (row < 0 || row >= row_count) {
        if (!retry) break;
        row = start_row;
        retry = false;
        continue;
      }
      const AttackCell* next_link = nullptr;
      for (int c = 0; c < kAttackCells; ++c) {
        const AttackCell& candidate = table.cells[group][row][c];
        const int32_t code = candidate.words[0];
        if ((mask & (1 << c)) == 0 || code == 0) continue;
        // Widened: the required level is a data word and may be any value.
        if (static_cast<int64_t>(candidate.words[2]) - 1 > iLevel) continue;
        if (!TestCellCondition(candidate.words[3], skip)) continue;
        if (row == start_row && seen[c]) continue;
        if (code == wanted) {
          cell = c;
          found = true;
          break;
        }
        if (code == kLinkCode && next_link == nullptr) {
          next_link = &candidate;
          if (row == start_row) {
            seen[c] = true;
            retry = true;
          }
        }
      }
      if (found) break;
      if (next_link != nullptr) {
        link = next_link;
        ++row;
        continue;
      }
      if (!retry) break;
      row = start_row;
      retry = false;
      if (attacking) link = GetAttackCellWords();
    }
    if (found) break;
  }
  write();
  return found;
}

bool CCharacter::TestCellCondition(int32_t kind, bool skip) {
  if (skip) return false;
  switch (kind) {
    case 1:
      return bAttackHit != 0;
    case 2:
      return bAttackHit == 0;
    case 3:
      return pCurAttackCell != nullptr && (pCurAttackCell->iGroup == 2 || pCurAttackCell->iGroup == 3);
    default:
      return true;
  }
}

bool CCharacter::HasNoFollowUpAttack() {
  if (iAction != 3) return false;
  for (int kind = 0; kind < 4; ++kind) {
    if (HasAttack(kind)) return false;
  }
  return true;
}

void CCharacter::ClearAttackState(int n) {
  if (n < 0 || n > 1) return;
  attackCells[n] = AttackCellState{};
}

void CCharacter::ClearAttackStates() {
  ClearAttackState(0);
  ClearAttackState(1);
  pActionData = nullptr;
}

bool CCharacter::StartBufferedAttack(bool run_workers) {  // 163
  if (iAttackKind == -1 && iAttackKindB == -1) return false;
  if (iAction == 3 && !IsInCancelWindow()) return false;
  if (iAttackKindB != -1 && StartAttack(iAttackKindB, run_workers)) return true;
  return iAttackKind != -1 && StartAttack(iAttackKind, run_workers);
}

bool CCharacter::StartAttack(int kind, bool run_workers) {
  if (pAttackTable == nullptr || pAttackData == nullptr) return false;
  int32_t group = 0, row = 0, cell = 0, slot = 0;
  float cost = 0.0f;
  if (!HasAttack(kind, &group, &row, &cell, &slot, &cost)) return false;
  // The answer and the cell's data index come from data: a cell outside
  // the table or an index past the loaded attacks starts nothing.
  if (group < 0 || group >= kAttackGroups || row < 0 || row >= kAttackRows || cell < 0 ||
      cell >= kAttackCells || slot < 0 || slot > 1) {
    return false;
  }
  const AttackCell* chosen = &pAttackTable->cells[group][row][cell];
  const int32_t index = chosen->words[1];
  const int32_t count =
      pAttackData->iAttackCount < kAttackRecordCount ? pAttackData->iAttackCount : kAttackRecordCount;
  if (index < 0 || index >= count) return false;

  if (iMode == 1) ClearAttackState(slot == 0 ? 1 : 0);
  pPrevAttackCell = pCurAttackCell != nullptr ? pCurAttackCell->pCell : nullptr;
  if (run_workers && iAction == 3) RunAttackWorkers();

  AttackCellState& state = attackCells[slot];
  state.iGroup = group;
  state.pGroupRows = pAttackTable->cells[group][0];
  state.pCell = chosen;
  state.iGroupWord = pAttackTable->iRowCount[group];
  state.iRow = row;
  state.iCell = cell;
  state.bActive = 1;
  pCurAttackCell = &state;
  pActionData = &pAttackData->records[index];

  const bool air = iMode == 2;
  int step = air ? 2 : 0;
  if (kind == 2 || kind == 3) {
    step = iActionStep;
  } else if (group == kSkillGroup) {
    step = 4;
  } else if (group == kLinkSpecialGroup) {
    step = 5;
  } else {
    for (int32_t request : {iAttackKind, iAttackKindB}) {
      if (request == 0 || request == 10 || request == 12) {
        step = air ? 2 : 0;
        break;
      }
      if (request == 1 || request == 11 || request == 13) {
        step = air ? 3 : 1;
        break;
      }
    }
  }
  if (group == kSkillGroup && row == 0 && !HasAbility(5)) AddSkillGauge(-cost);
  StartAction(3, step, pCamera, kind, false);
  return true;
}

void CCharacter::RunAttackWorkers() {
  // The running attack's due work of this frame, done before its data is
  // replaced.
  StartDueSlowMotions();
  SpawnDueAttacks();
  PlaceAttackObjects();
  FireDueProjectiles();
  StartDueImpulses();
}
