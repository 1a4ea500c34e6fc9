#pragma once
// The script brain: the computer brain of every enemy, whose decisions come
// from its character's action table (the AiRecord the character's loader
// read from its "AI" chunk). The table sets, per level, the think times,
// attack chances and escape chance (the level records), and lists action
// entries that a decision picks from by weighted chance among those whose
// level, band, stance and conditions hold; entries can be forced, limited
// in uses, or chained to the next one.
//
// The table is the character's own data: it is trusted only as far as the
// reader checked it (an entry count of 0..50); levels outside 1..100 read
// the nearest level record, and entries whose weight is below -1 never
// qualify.
//
// Runs on the stage's update thread inside the brain's update; no locks.
#include <array>
#include <cstdint>

#include "chara/data/chara_records.h"
#include "stage/ai/brain_ai.h"

inline constexpr int kAiLevels = 100;
inline constexpr int kAiLevelWords = 22;
// Qualifying entries a pick weighs; later ones are not candidates.
inline constexpr int kScriptCandidates = 32;
inline constexpr int kScriptUseCounters = 128;

// The words of an action entry.
enum AiEntryWord : int {
  kAiLowestLevel = 0,
  kAiHighestLevel = 1,
  kAiBandAllowed = 2,  // 2..5: bands 0..3
  kAiStance = 6,
  kAiCondition = 7,  // 7..9: all three must hold
  kAiWeight = 10,    // 0 never, -1 forced, else the weight
  kAiUseLimit = 11,  // low 16 bits: the uses
  kAiUseLimit2 = 12,
  kAiActionType = 13,
  kAiActionParam = 14,
  kAiChain = 15,
};

// The action types of an entry.
enum AiActionType : int {
  kAiKeepNear = 0,
  kAiKeepMid = 1,
  kAiKeepFar = 2,
  kAiKeepOuter = 3,
  kAiRest = 4,
  kAiStrongAttack = 5,
  kAiAttack = 6,
  kAiStep = 7,
  kAiEscape = 8,
};

// One level record: p[0] .. p[21].
struct AiLevelParams {
  int32_t p[kAiLevelWords];
};

// The words of a level record that the brains read.
enum AiLevelWord : int {
  kAiComboChance = 0,
  kAiChainComboChance = 1,
  kAiNormalThreshold = 2,
  kAiGroupNormalThreshold = 3,
  kAiPairChance89 = 4,
  kAiPairChance1011 = 5,
  kAiBandChance = 6,  // 6..9 by band
  kAiThinkBase = 10,  // 10..13 by band
  kAiThinkBaseModeTwo = 14,
  kAiThinkReaction = 18,
  kAiThinkReactionModeTwo = 19,
  kAiEscapeChance = 20,
};

using AiUseCounters = std::array<int16_t, kScriptUseCounters>;

// What a decision reads of the brain and its character, gathered once
// when the decision is due.
struct ScriptSituation {
  int band_index = 3;  // ThinkBandIndex of the situation flags
  bool target_above = false;
  bool target_below = false;
  bool in_mode_two = false;
  bool in_reaction = false;
  bool frozen = false;  // status bit 2 or 3
  float hp_percent = 100.0f;
  bool hp_full = true;
  int32_t recent_hits = 0;
  bool target_attacking = false;  // a target character in action 3
  float target_action_time = 0.0f;
  float think_base = 0.0f;      // GetThinkBaseTime of this decision
  bool in_escape_dash = false;  // action 5
  bool visible = true;
  float time_on_field = 0.0f;
  int32_t frame_rate = 60;
  bool can_step = true;    // action 4 may start
  bool can_escape = true;  // action 5 may start
};

// The entry count the reader left, kept within 0..50.
int GetAiEntryCount(const AiRecord& table);
// The level record of the level kept within 1..100, in place and as words.
const uint8_t* GetAiLevelRecord(const AiRecord& table, int level);
AiLevelParams GetAiLevelParams(const AiRecord& table, int level);
// 0 near, 1 mid, 2 far, 3 none of the three flags.
int ThinkBandIndex(bool near_band, bool mid_band, bool far_band);
// The base of the next think interval: the reaction words in a hit
// reaction, else the band's word (of mode 2 in mode 2).
float GetThinkBaseTime(const AiLevelParams& params, int band_index, bool in_mode_two, bool in_reaction);
// Half a random time within 10 percent of the base.
float NewThinkInterval(float base);

bool StanceHolds(int32_t stance, const ScriptSituation& s);
bool ConditionHolds(int32_t condition, const ScriptSituation& s);
// The uses an entry starts with: the low 16 bits of its use limit.
int16_t InitialUses(const AiEntry& entry);
// Both limit words -1: never exhausted.
bool HasUnlimitedUses(const AiEntry& entry);
void FillUseCounters(const AiRecord& table, AiUseCounters* uses);
// Level, band, stance, conditions, uses, weight and type all allow it.
bool EntryQualifies(const AiEntry& entry, int level, const ScriptSituation& s, int16_t uses);
// The first qualifying forced entry, else one of the qualifying entries
// by weighted chance; -1 when none qualifies.
int PickWeightedEntry(const AiRecord& table, int level, const ScriptSituation& s, const AiUseCounters& uses);

class CScriptAI : public CBrainAI {
 public:
  CScriptAI();
  ~CScriptAI() override;

  // The computer brain's reset, no table (nor an entry of one), think and
  // move timers 0, no uses left; the escape timer runs on.
  void Reset() override;
  // The computer brain's clear, think and move timers and the interval 0
  // (so the next update decides), no current entry, uses from the table.
  void ClearState() override;
  // Nothing unless active with a character that neither ignores slow
  // motion nor is switched out; then the target, the timers, a decision
  // once the think timer reaches the interval, and Act.
  void Update(float dt) override;
  // A new action once the current one has ended.
  void Decide() override;
  // Binds the character's table (null: none) at the enemy's level: use
  // counters, band limits from its three limits, a first think interval,
  // and the lock range on the near limit (else the mid limit).
  virtual void SetActionTable(const AiRecord* table, int level, bool lock_on_near);
  // Escape, the chained entry, or a weighted pick; then starts it.
  virtual void ChooseAction();

  // A qualifying entry for this moment; -1 when none (or no table).
  int PickWeightedAction();
  // Carries out entry `index` and makes it the current one.
  void StartAction(int index);
  // Whether the current action has ended, by its type.
  bool HasActionEnded();
  // The think base time of the situation Perceive last saw.
  float CurrentThinkBase() const;
  // What the conditions read now.
  ScriptSituation GatherSituation() const;

  const AiRecord* GetActionTable() const { return pTable; }
  int32_t GetLevel() const { return iLevel; }
  float GetThinkTimer() const { return fThinkTimer; }
  float GetThinkInterval() const { return fThinkInterval; }
  float GetMoveTimer() const { return fMoveTimer; }
  float GetEscapeTimer() const { return fEscapeTimer; }
  int16_t GetUsesLeft(int index) const;
  const AiEntry* GetCurrentEntry() const { return pCurrentEntry; }
  int32_t GetCurrentIndex() const { return iCurrentIndex; }

 private:
  const AiRecord* pTable = nullptr;
  int32_t iLevel = 0;
  float fThinkTimer = 0.0f;
  float fThinkInterval = 0.0f;
  float fMoveTimer = 0.0f;
  // Not cleared by Reset: time since the last escape roll.
  float fEscapeTimer = 0.0f;
  AiUseCounters uses{};
  const AiEntry* pCurrentEntry = nullptr;
  int32_t iCurrentIndex = 0;
};
