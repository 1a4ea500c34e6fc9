#pragma once
// The records a character holds inside itself: the in-memory forms of its
// data entries (motion set, attack table, attack data, AI record), the
// per-frame damage and landed-hit summaries, the attack cell states, the
// timed modifiers, the part tables, the link slots and the three fades.
// Every block has a fixed capacity, so a character's data lives in the
// character: loading fills these in place and nothing is allocated. The
// variable arrays of the data stay in the loaded entries; the records keep
// (count, reference) pairs into them.
//
// Only the layout lives here; the readers and the behaviour that fill and
// use the records come with the operations that own them.
#include <cstdint>

#include "system/vector_math.h"

class CCast;
class CCharacter;

// A counted array inside a loaded entry.
struct CountedRef {
  int32_t count;
  const void* data;
};

// ------------------------------------------------------------ cue tables
// A cue name of a cue table, as the entry holds it. The entry's id word is
// not trusted or written: the id resolved at load is kept in CueTables.
struct CueNameEntry {
  char name[32];  // zero-terminated within the 32 bytes, or cut there
  int32_t iCueIdSlot;
};
static_assert(sizeof(CueNameEntry) == 36);

inline constexpr int kCueSetSlots = 8;
// Eight indices into table A (-1 empty), then eight reference slots that
// this program leaves alone: the indices are resolved on use.
struct CueSet {
  int32_t iIndex[kCueSetSlots];
  int32_t iReferenceSlot[kCueSetSlots];
};
static_assert(sizeof(CueSet) == 64);

// The most cue names per table whose ids are kept beside the entry.
inline constexpr int kCueNameCapacity = 512;

// The three cue tables of a motion set or of attack data: the tables are
// read in place; the ids resolved at load stay here, so the entry is never
// written to.
struct CueTables {
  const CueNameEntry* pTableA;
  int32_t iCountA;
  const CueSet* pSets;
  int32_t iSetCount;
  const CueNameEntry* pTableB;
  int32_t iCountB;
  int32_t iCueIdA[kCueNameCapacity];
  int32_t iCueIdB[kCueNameCapacity];
};

// ------------------------------------------------------------ motion set
inline constexpr int kMotionIdCount = 119;
inline constexpr int kMotionNameLists = 8;
inline constexpr int kMotionSetParts = 5;
inline constexpr int kTimelineArrays = 19;
inline constexpr int kEffectColourCapacity = 20;

// One motion id's row: words 0..7 indices into the eight motion groups (-1
// none), word 8 visibility bits, words 9..12 start frame, loop-start frame,
// play speed and blend frames, words 13 and 14 carried along.
struct MotionEntry {
  int32_t iGroupMotion[kMotionNameLists];
  uint32_t uVisibility;
  float fStartFrame;
  float fLoopStart;
  float fSpeed;
  float fBlendFrames;
  int32_t iExtra[2];
};
static_assert(sizeof(MotionEntry) == 60, "a motion entry is 15 words");

// Array 9 of a timeline (index 8): windows of motion frames that hide the
// character, frames at half rate; a negative frame means open-ended.
inline constexpr int kTimelineHideWindows = 8;
struct HideWindow {
  int32_t iGate;  // not read by the hiding
  int32_t iStart;
  int32_t iEnd;
};
static_assert(sizeof(HideWindow) == 12, "a hide window is 12 bytes");

// One motion id's timeline: a presence word (0: nothing runs), 19 counted
// arrays and the root-offset word.
struct TimelineRecord {
  int32_t iPresent;
  CountedRef arrays[kTimelineArrays];
  int32_t iRootOffset;
};

// An effect colour entry: the effect key and three colour variants of
// (red, green, blue, alpha), 0..255 each.
struct EffectColour {
  int32_t iEffectKey;
  uint16_t colours[3][4];
};
static_assert(sizeof(EffectColour) == 28);

struct MotionSetPart {
  int32_t iPartId;
  int32_t iModelIndex;  // -1 until the package loader binds the part
};

// At most this many names per motion-name list: the package loader keeps
// 32 motion objects per group.
inline constexpr int kMotionNamesPerList = 32;

struct MotionSet {
  int32_t iVersion;
  CueTables cueTables;
  MotionSetPart parts[kMotionSetParts];
  CountedRef nameLists[kMotionNameLists];  // groups 0..6 and the camera motions
  MotionEntry entries[kMotionIdCount];
  TimelineRecord timelines[kMotionIdCount];
  int32_t iColourCount;
  EffectColour colours[kEffectColourCapacity];
};

// ---------------------------------------------------------- attack table
inline constexpr int kAttackGroups = 6;
inline constexpr int kAttackRows = 16;
inline constexpr int kAttackCells = 13;

struct AttackCell {
  int32_t words[5];  // word 0 the input kind, word 1 the attack-data index
};
static_assert(sizeof(AttackCell) == 20);

struct AttackTable {
  AttackCell cells[kAttackGroups][kAttackRows][kAttackCells];
  int32_t iRowCount[kAttackGroups];
};
static_assert(sizeof(AttackCell) * kAttackCells == 260, "a row is 260 bytes");

// ----------------------------------------------------------- attack data
inline constexpr int kAttackRecordCount = 64;
inline constexpr int kAttackRecordArrays = 17;

struct AttackRecord {
  CountedRef arrays[kAttackRecordArrays];
};

struct AttackData {
  CueTables cueTables;
  int32_t iAttackCount;  // at most 64
  AttackRecord records[kAttackRecordCount];
};

// ------------------------------------------------------------- AI record
inline constexpr int kAiEntryCapacity = 50;

struct AiEntry {
  int32_t words[16];
};

struct AiRecord {
  int32_t iVersion;  // 101
  int32_t head[3];
  uint8_t params[8800];
  int32_t iEntryCount;  // at most 50
  AiEntry entries[kAiEntryCapacity];
};

// ------------------------------------------------ damage and landed hits
// The hits a character took this frame, consumed by its damage step.
struct DamageRecord {
  uint8_t bPending;
  uint8_t bNoTurn;
  Float4 vKnock;
  float fKnockDamping;
  float fMoveScale;
  Float4 vAttackPosition;
  Float4 vAttackRotation;
  uint32_t uKindBits;
  int32_t iReaction;  // -1 none
  CCharacter* pAttacker;
  uint8_t bAttackerAbility3;
  float fBuildUp[5];
  float fStaggerSum;
  float fHitStopTime;
  float fShake;
  float fDamage;
  uint8_t bCritical;
};

// What the character's own attacks landed this frame.
struct LandedHitRecord {
  uint8_t bHitLanded;
  int32_t iImpactScore;
  float fHitShake;
  float fHitPause;
  float fDamageDealt;
  float fLastDamage;
  CCharacter* pDefeated[6];
  int32_t iDefeatCount;  // counts past six
  int32_t iHitCount;
  int32_t iLastAttackType;
};

// The attack-table cell an attack was chosen from.
struct AttackCellState {
  int32_t iGroup;
  const AttackCell* pGroupRows;
  const AttackCell* pCell;
  int32_t iGroupWord;
  int32_t iRow;
  int32_t iCell;
  uint8_t bActive;
};

// ------------------------------------------------------------- modifiers
inline constexpr int kModifierCount = 32;

// One modifier definition: a 40-byte status record of "GAMESTATUS".
struct ModifierDef {
  int32_t iKey;  // 0 is no key
  // 0 armour, 2 attack, 3 speed, 4 defence, 5 hit-point and 6 skill-gauge
  // regeneration
  int32_t iKind;
  float fRate;        // a factor; for kinds 5 and 6 a percentage of the maximum
  int32_t iDuration;  // seconds; 0 is instant
  int32_t iEffectId;  // negative for none
  uint32_t uBoneHash;
  char sSoundName[16];  // not always terminated
};
static_assert(sizeof(ModifierDef) == 40);

struct Modifier {
  int32_t iKey;  // 0 when free
  int32_t iKind;
  float fTimer;
  float fRate;
  int32_t iEffectId;      // -1 none
  int32_t iEffectHandle;  // -1 none
};

// ----------------------------------------------------------------- parts
inline constexpr int kPartRecordsPerTable = 4;
inline constexpr int kAccessoryRecords = 4;

// A 72-byte part record of "WEAPON_PARAM", "CHARA_ACC" and "COS_ACC".
struct PartRecord {
  int32_t iPartSlot;  // 5, 6 weapons; 7..10 accessories; -1 none
  uint32_t uModelKey;
  uint32_t uBoneKey;
  uint8_t unused0[4];
  float fOffset[3];
  float fRotation[3];  // degrees in the data, radians once loaded
  float fScale[3];
  uint32_t uPartKey;
  uint32_t uFlags;  // bit 0 shown at start, bit 1 shown now
  uint8_t unused1[12];
};
static_assert(sizeof(PartRecord) == 72);
using AccessoryPartRecord = PartRecord;

// The character's own weapon table.
struct PartTable {
  int32_t iWeaponKey;
  int32_t iSecondWord;
  int32_t iRecordCount;  // 0..4
  PartRecord records[kPartRecordsPerTable];
};
static_assert(sizeof(PartTable) == 300);

// ----------------------------------------------- part scales and links
// One item of "CHARA_SCALE": bone key 0 is the whole body, key 0 applies to
// every key.
struct PartScaleItem {
  uint32_t uBoneKey;
  uint32_t uKey;
  float fScale[3];
};
static_assert(sizeof(PartScaleItem) == 20);

// One rule of "DEMO_PARAM"; the words' meanings are UpdateLinkRules'.
inline constexpr int kLinkRuleWords = 15;
struct LinkRule {
  int32_t words[kLinkRuleWords];
};
static_assert(sizeof(LinkRule) == 60);

inline constexpr int kLinkSlots = 4;

struct LinkSlot {
  int32_t iValue;  // 0 not filled
  int32_t iParam;
  uint8_t bReady;
  uint8_t bTaken;
  uint8_t bMark;
};

// ----------------------------------------------------------------- fades
// Values run from 0 (the normal look) to 1 (fully faded).
struct ColourFade {
  uint8_t bActive;
  float fTimer;
  float fStartTime;
  float fEndTime;
  float fFrom;
  float fTo;
  float fValue;
};

struct NearFade {
  uint8_t bActive;
  float fTimer;  // 0..7.5
  float fValueA;
  float fValueB;
};

struct VanishFade {
  uint8_t bActive;
  uint8_t bDone;
  float fTimer;
  float fDuration;
};

// ---------------------------------------------------------- status record
// The status a level, build and equipment give; copied over the character's
// status members in one piece. (The game data's StatusRecord is the saved
// per-key status block, a different record.)
struct CharaStatusRecord {
  int32_t iLevel;
  float fMaxHp;
  float fHp;
  float fMaxSkillGauge;
  float fSkillGauge;
  float fFormGauge;
  float fMaxDurability;
  float fDurability;
  float fCritRate;
  float fPoise;
  float fUnused;
  float fAttackPower;
  float fDefence;
  float fStatusResist;
  float fPoiseMax;
  float fMoveSpeed;
  int32_t iRewardValue;  // set to 0 by the status computation
  int32_t iDropValueA;
  int32_t iDropValueB;
  int8_t cEquipEffect[16];
};
static_assert(sizeof(CharaStatusRecord) == 92);
