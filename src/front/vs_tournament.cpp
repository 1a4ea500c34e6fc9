/*
 * Holds the state of the versus tournament and the rules for filling and playing its bracket.
 * Entries go into slots through the search and monster checks; SetUpRound then reads the bracket
 * table to find a match's two fighters, and ApplyMatchResult knocks the loser out, which is what
 * lets the next SetUpRound find the survivors. The state is global, so it outlives the menu that
 * drives it.
 */
#include "front/vs_tournament.h"

#include "front/vs_bracket.h"
#include "front/vs_widgets.h"

namespace {

VsTournamentState g_vs_tournament{};
VsModeChoices g_vs_choices{};

}  // namespace

// Per match, the slots whose survivor can stand on each side. The last row sets the survivor of
// slots 0 to 3 against that of 4 to 9, so the matches have to be played in table order.
const VsBracketSide VsBracketTable[kVsRounds][2] = {
    {{1, {0}}, {1, {1}}},
    {{1, {2}}, {1, {3}}},
    {{1, {4}}, {1, {5}}},
    {{1, {6}}, {1, {7}}},
    {{1, {8}}, {1, {9}}},
    {{2, {0, 1}}, {2, {2, 3}}},
    {{2, {4, 5}}, {2, {6, 7}}},
    {{4, {4, 5, 6, 7}}, {2, {8, 9}}},
    {{4, {0, 1, 2, 3}}, {6, {4, 5, 6, 7, 8, 9}}},
};

const VsBracketPathRow VsBracketPath[kVsRounds][2] = {
    {{3, {0, 48, 0}, {109, 0, 63}, 2, {1, 3}}, {3, {0, -48, 0}, {109, 0, 63}, 2, {2, 4}}},
    {{3, {0, 48, 0}, {109, 0, 63}, 2, {5, 7}}, {3, {0, -48, 0}, {109, 0, 63}, 2, {6, 8}}},
    {{3, {0, 48, 0}, {109, 0, 63}, 2, {9, 11}}, {3, {0, -48, 0}, {109, 0, 63}, 2, {10, 12}}},
    {{3, {0, 48, 0}, {109, 0, 63}, 2, {13, 15}}, {3, {0, -48, 0}, {109, 0, 63}, 2, {14, 16}}},
    {{3, {0, 48, 0}, {109, 0, 125}, 2, {17, 19}}, {3, {0, -48, 0}, {109, 0, 125}, 2, {18, 20}}},
    {{2, {90, 0, 0}, {0, 125, 0}, 1, {22, -1}}, {2, {-90, 0, 0}, {0, 125, 0}, 1, {23, -1}}},
    {{2, {93, 0, 0}, {0, 62, 0}, 1, {25, -1}}, {2, {-93, 0, 0}, {0, 62, 0}, 1, {26, -1}}},
    {{2, {143, 0, 0}, {0, 62, 0}, 1, {27, -1}}, {2, {-143, 0, 0}, {0, 125, 0}, 1, {21, -1}}},
    {{2, {260, 0, 0}, {0, 125, 0}, 1, {24, -1}}, {2, {-260, 0, 0}, {0, 62, 0}, 1, {28, -1}}},
};

VsTournamentState& GetVsTournament() { return g_vs_tournament; }
VsModeChoices& GetVsChoices() { return g_vs_choices; }

void ResetVsGlobals() {
  g_vs_tournament = VsTournamentState{};
  g_vs_choices = VsModeChoices{};
}

// Looks at up to count slots after from, wrapping at both ends: with ten slots, 9 going up leads
// to 0 and 0 going down to 9. Returns -1 when none is empty.
int NextEmptySlot(int from, int count, int direction) {
  const int step = direction < 0 ? -1 : 1;
  // At most one round of the slots: with none empty the walk would never
  // end.
  const int steps = count < kVsSlots ? count : kVsSlots;
  int slot = from;
  for (int i = 0; i < steps; ++i) {
    slot = ((slot + step) % kVsSlots + kVsSlots) % kVsSlots;
    if (g_vs_tournament.entries[slot].chara < 0) return slot;
  }
  return -1;
}

// Keeps the monster out of the first opponent slot and away from another monster in the same pair.
// Whether the slot is free is not tested here.
bool CanPlaceMonster(int slot) {
  if (!IsVsSlot(slot) || slot == kVsFirstOpponentSlot) return false;
  return g_vs_tournament.entries[PairSlot(slot)].chara != VsMonsterCharaId;
}

bool HasMonsterPlace() {
  for (int slot = 0; slot < kVsSlots; ++slot) {
    if (g_vs_tournament.entries[slot].chara >= 0) continue;
    const int pair = PairSlot(slot);
    if (pair != VsPlayerSlot && g_vs_tournament.entries[pair].chara != VsMonsterCharaId) return true;
  }
  return false;
}

// Characters and orders stay, so the same line-up can be played again.
void ResetTournament(CVsMenuTournamentUi* bracket) {
  VsTournamentState& t = g_vs_tournament;
  for (VsEntry& e : t.entries) {
    e.inTournament = 1;
    e.offsetX = 0.0f;
    e.offsetY = 0.0f;
  }
  t.round = 0;
  if (bracket != nullptr) {
    bracket->ClearLines();
    bracket->ApplyLines();
  } else {
    for (uint8_t& flag : t.lineFlags) flag = 0;
    // Group 0 is the frame, which stays lit.
    t.lineFlags[0] = 1;
  }
}

// The caller lowers entryCount first; the entry whose order equals it is emptied. Without a match
// nothing changes and 0 is returned.
int TakeBackLastEntry() {
  VsTournamentState& t = g_vs_tournament;
  for (VsEntry& e : t.entries) {
    if (e.order != t.entryCount) continue;
    const int chara = e.chara;
    e.chara = kVsEmpty;
    e.order = -1;
    return chara;
  }
  return 0;
}

void SetUpRound() {
  VsTournamentState& t = g_vs_tournament;
  t.playerMatch = 0;
  t.monsterMatch = 0;
  t.playerSide = -1;
  if (t.round < 0 || t.round >= kVsRounds) return;
  for (int side = 0; side < 2; ++side) {
    t.fighterChara[side] = kVsEmpty;
    t.fighterSlot[side] = -1;
    const VsBracketSide& list = VsBracketTable[t.round][side];
    for (int i = 0; i < list.count; ++i) {
      const int slot = list.slots[i];
      const VsEntry& e = t.entries[slot];
      // The first entry still in is the fighter, which relies on earlier matches having left one
      // per side.
      if (e.inTournament == 0) continue;
      t.fighterChara[side] = e.chara;
      t.fighterSlot[side] = slot;
      if (e.isPlayer != 0) {
        t.playerMatch = 1;
        t.playerSide = side;
      } else if (e.chara == VsMonsterCharaId) {
        t.monsterMatch = 1;
      }
      break;
    }
  }
  // Side ^ 1 is the other side.
  if (t.playerMatch != 0) t.opponentChara = t.fighterChara[t.playerSide ^ 1];
}

// Outcome 0 keeps the winnerSide already set, 1 gives the match to the player's side, anything
// higher to the other. With the player on side 1, outcome 2 makes side 0 the winner and sets
// playerLost.
void ApplyMatchResult(int match_outcome, CVsMenuResult* result) {
  VsTournamentState& t = g_vs_tournament;
  t.playerLost = 0;
  if (result != nullptr) {
    for (int side = 0; side < 2; ++side) {
      result->SetPortrait(side ^ 1, t.fighterChara[side]);
      result->SetName(side, t.fighterChara[side]);
    }
  }
  // Without the player's side in this match an outcome names no side: the
  // controller's choice stands.
  if (match_outcome > 0 && (t.playerSide == 0 || t.playerSide == 1)) {
    if (match_outcome == 1) {
      t.winnerSide = t.playerSide;
    } else {
      t.playerLost = 1;
      t.winnerSide = t.playerSide ^ 1;
    }
  }
  if (result != nullptr) result->SetWinner(t.winnerSide);
  // Without a valid winner nobody is knocked out.
  if (t.winnerSide != 0 && t.winnerSide != 1) return;
  const int loser = t.fighterSlot[t.winnerSide ^ 1];
  if (IsVsSlot(loser)) t.entries[loser].inTournament = 0;
}
