#pragma once
// The versus tournament: ten entry slots on a fixed bracket of nine rounds,
// the rules that fill the slots, the two fighters of each round and the
// removal of the loser. The state lives in plain globals of the versus
// unit, not in the versus menu or its widgets, so that it survives while
// the menu is released for a match or a story scene.
//
// Slot values below 0 are markers an empty icon shows: -1 empty, -2 the
// player's slot before the player's character is known, -3 blank. The
// player's entry always sits in slot 4; slot 5 is the player's first
// opponent. Character id 18 is the monster entry.
//
// Threads: main thread only.
#include <cstdint>

class CVsMenuTournamentUi;
class CVsMenuResult;

inline constexpr int kVsSlots = 10;
inline constexpr int VsPlayerSlot = 4;
inline constexpr int kVsFirstOpponentSlot = 5;
inline constexpr int kVsRounds = 9;
inline constexpr int kVsFinalRound = 8;
inline constexpr int VsMonsterCharaId = 18;
inline constexpr int kVsCharaIds = 19;  // 0..17 characters, 18 the monster
inline constexpr int kVsEmpty = -1;
inline constexpr int kVsPlayerPending = -2;
inline constexpr int kVsBlank = -3;
inline constexpr int kVsLineGroups = 30;
inline constexpr float kVsIconSpeed = 5.0f;  // layout units per frame on each axis
inline constexpr int kVsDrawCandidates = 19;

constexpr int PairSlot(int slot) { return slot ^ 1; }
constexpr bool IsVsSlot(int slot) { return slot >= 0 && slot < kVsSlots; }
constexpr bool IsVsChara(int id) { return id >= 0 && id < kVsCharaIds; }

struct VsEntry {
  uint8_t inTournament;  // 1 while the entry has not lost
  uint8_t isPlayer;
  int32_t chara;  // 0..18, or a marker -1, -2, -3
  float offsetX;  // the icon's offset from its bracket node
  float offsetY;
  int32_t order;  // place in the order of manual placement (0 the player's), -1 when not placed by hand
};
static_assert(sizeof(VsEntry) == 20);

struct VsDrawPair {
  int32_t chara;
  int32_t key;
};

struct VsTournamentState {
  VsEntry entries[kVsSlots];
  uint8_t lineFlags[kVsLineGroups];  // 1 where a line group is lit
  int32_t round;
  int32_t entryCount;  // entries placed by hand so far, the player's included
  int32_t placeChara;  // the character being placed
  int32_t fighterChara[2];
  int32_t fighterSlot[2];
  uint8_t playerMatch;   // the player's entry fights this round
  int32_t playerSide;    // -1 when it does not fight
  uint8_t monsterMatch;  // a fighter other than the player's is the monster
  int32_t opponentChara;
  int32_t winnerSide;
  uint8_t playerLost;
  VsDrawPair draw[kVsDrawCandidates];
};

// The choices that hold for the whole versus run; -1 at program start.
struct VsModeChoices {
  int32_t vsDifficulty = -1;
  int32_t vsEntryMethod = -1;  // 0 by hand, 1 random
  int32_t vsPlayerChara = -1;
};

VsTournamentState& GetVsTournament();
VsModeChoices& GetVsChoices();
// Both back to their program-start values (for tests and a new run).
void ResetVsGlobals();

// For each round and side, the slots whose first surviving entry fights
// for that side.
struct VsBracketSide {
  int32_t count;
  int32_t slots[6];
};
extern const VsBracketSide VsBracketTable[kVsRounds][2];

// How the winner's icon moves along the bracket and which line groups
// light up, by round and winning side.
struct VsBracketPathRow {
  int32_t segments;  // 2 or 3
  float xSteps[3];
  float ySteps[3];
  int32_t lineCount;  // 1 or 2
  int32_t lines[2];   // -1 where unused
};
extern const VsBracketPathRow VsBracketPath[kVsRounds][2];

// Slot rules. A slot outside 0..9 is never empty nor a monster place.
// The next slot from `from` by `direction` (+1 or -1, wrapping over the
// ten slots) whose value is below 0; -1 when none is met within `count`
// steps.
int NextEmptySlot(int from, int count, int direction);
bool CanPlaceMonster(int slot);
bool HasMonsterPlace();

// Every entry back in the tournament with offsets 0, round 0, the lines
// cleared; the bracket, when given, lights the cleared lines on its model.
// Characters, markers, player flags and orders stay.
void ResetTournament(CVsMenuTournamentUi* bracket);
// The entry placed last by hand (order == entryCount) becomes empty;
// its former character, or 0 when no entry matched.
int TakeBackLastEntry();
// The two fighters of the current round.
void SetUpRound();
// Decides the winner side from the stage's outcome (1 the player won, any
// other positive value the player lost, 0 the winner side already set
// stands) and removes the loser. The result widget, when given, gets both
// fighters and the winner side.
void ApplyMatchResult(int match_outcome, CVsMenuResult* result);
