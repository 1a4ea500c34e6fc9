#pragma once
// Character and enemy voices on their actions. Every character that speaks
// while acting does so through an action-voice player that knows its
// voice set (voice_tables.h), turns an action row into a random line of
// the set, keeps one current voice with a priority so that a weaker voice
// never cuts a stronger one, and lets the voice follow the speaker.
// Playable characters use CCharaActVoiceM, enemies CCharaActVoiceE; the
// plain CCharaActVoice, whose operations do nothing, stands in when no
// player is free.
//
// Characters ask GetActVoicePlayer for their player once and then call
// its virtual operations; the stage resets (ResetCharaActVoices),
// initialises (InitPartyActVoices) and updates (UpdatePartyActVoices) the
// players. Runs on the thread of the game's update passes; no locks.
#include <cstdint>

#include "sound/engine/sound_slot.h"
#include "sound/voice/voice_tables.h"
#include "system/vector_math.h"

// What the caller fills for every request.
struct VoiceSource {
  Float4 position;
  Float4 front;
  uint32_t ownerKey;   // the identity of the speaking object
  uint8_t positional;  // 1: place the voice at the position
};

class CCharaActVoice {
 public:
  virtual ~CCharaActVoice() = default;
  virtual void Init(bool flag, uint32_t name);
  virtual int PlayCueIndex(int cue_index, const VoiceSource* source, int priority);
  virtual int PlayAction(int row, const VoiceSource* source, int priority);
  virtual int PlayCueId(CueId cue_id, const VoiceSource* source, int priority);
  virtual void Stop();
  virtual bool IsPlaying();
  virtual int GetActionRow(int action);
  virtual bool Follow(const VoiceSource* source);
  // The bank index of the set; -1 here.
  virtual int SetVoiceSet(uint32_t name);
  virtual void SetPartner(uint32_t name);
};

// A playable character's player.
class CCharaActVoiceM : public CCharaActVoice {
 public:
  static constexpr int kActionCount = 17;
  static constexpr uint16_t kCooldownFrames = 15;

  void Init(bool flag, uint32_t name) override;
  int PlayCueIndex(int cue_index, const VoiceSource* source, int priority) override;
  int PlayAction(int row, const VoiceSource* source, int priority) override;
  int PlayCueId(CueId cue_id, const VoiceSource* source, int priority) override;
  void Stop() override;
  bool IsPlaying() override;
  int GetActionRow(int action) override;
  bool Follow(const VoiceSource* source) override;
  int SetVoiceSet(uint32_t key) override;
  void SetPartner(uint32_t name) override;

  // The per-frame step: forgets an ended voice, counts the cooldown down.
  void UpdateFrame();
  // No current voice, no cooldown.
  void ClearVoice();
  bool IsInitialised() const { return initialised_ != 0; }
  void MarkUninitialised() { initialised_ = 0; }

  CueId currentCueId() const { return currentCueId_; }
  int currentSlot() const { return currentSlot_; }
  const VoiceSetRecord* record() const { return record_; }
  uint32_t setKey() const { return setKey_; }
  int bankIndex() const { return bankIndex_; }
  uint16_t priority() const { return priority_; }
  uint16_t partnerKind() const { return partnerKind_; }
  uint16_t cooldown() const { return cooldown_; }
  bool isEnemySet() const { return enemySet_ != 0; }

 private:
  CueId currentCueId_ = 0;
  int32_t currentSlot_ = -1;
  const VoiceSetRecord* record_ = nullptr;
  uint32_t setKey_ = 0;
  int32_t bankIndex_ = -1;
  uint16_t priority_ = 0;
  uint16_t partnerKind_ = 0;
  uint16_t cooldown_ = 0;
  uint8_t enemySet_ = 0;
  uint8_t initialised_ = 0;
  uint8_t positional_ = 0;
};

// An enemy kind's player: up to eight voices at once, one per speaker.
class CCharaActVoiceE : public CCharaActVoice {
 public:
  static constexpr int kEntryCount = 8;
  static constexpr int kActionCount = 5;
  static constexpr int kChanceStep = 30;

  struct Entry {
    uint32_t ownerKey;
    CueId cueId;
    int32_t slot;  // -1 free
  };

  void Init(bool flag, uint32_t name) override;
  int PlayCueIndex(int cue_index, const VoiceSource* source, int priority) override;
  int PlayAction(int row, const VoiceSource* source, int priority) override;
  int PlayCueId(CueId cue_id, const VoiceSource* source, int priority) override;
  int GetActionRow(int action) override;
  bool Follow(const VoiceSource* source) override;

  // The per-frame step: the chance falls by 1, and the first entry whose
  // voice has ended is freed (one per frame).
  void UpdateFrame();
  void ClearEntries();
  bool IsInitialised() const { return initialised_ != 0; }
  void MarkUninitialised() { initialised_ = 0; }

  const Entry& entry(int i) const { return entries_[i]; }
  uint32_t setKey() const { return setKey_; }
  const VoiceSetRecord* record() const { return record_; }
  int chance() const { return chance_; }

 private:
  Entry* PlayingEntryOf(uint32_t owner_key);

  Entry entries_[kEntryCount] = {};
  const VoiceSetRecord* record_ = nullptr;
  uint32_t setKey_ = 0;
  int32_t bankIndex_ = -1;
  int32_t chance_ = 0;
  uint8_t initialised_ = 0;
};

inline constexpr int kPartyActVoices = 2;
inline constexpr int kEnemyActVoices = 8;

// name is a voice-set key. Party (nonParty false): the initialised party
// player of that set, else the first one not initialised. Others: the
// shared player for a character set, an enemy player for an enemy set.
// The plain object when none fits. The chosen player is initialised.
CCharaActVoice* GetActVoicePlayer(bool non_party, uint32_t name);
// Party player i (0 or 1); the plain object for any other i.
CCharaActVoice* GetPartyActVoice(int i);
// The shared player of other characters and enemy player i (0..7), for
// tools and tests; null outside the range.
CCharaActVoiceM* GetSharedActVoice();
CCharaActVoiceE* GetEnemyActVoice(int i);
CCharaActVoice* GetPlainActVoice();

// All eleven players not initialised, both mute flags clear.
void ResetCharaActVoices();
// The enemy players and the shared player not initialised.
void ResetEnemyActVoices();
// No current voices, no cooldowns, no enemy entries.
void InitPartyActVoices();
void UpdatePartyActVoices();
void StopPartyActVoices();
void SetStageEndVoiceMute(bool flag);
bool IsStageEndVoiceMute();
void SetEnemyVoiceMute(bool flag);
bool IsEnemyVoiceMute();

// -1 beyond hearing; else PlayCue3D at the source's position and front.
int PlayVoiceAt(CueId cue_id, int kind, const VoiceSource* source);

// The partner kind of two character numbers 0..9: 0 none, 1 or 2.
int PartnerKindOf(int a, int b);

// The enemy ids of the 30 enemy kinds as name keys, in the order the
// game's enemy-kind lookup uses; count 0 outside 0..29.
inline constexpr int kEnemyKindCount = 30;
int GetEnemyKindIdCount(int kind);
uint32_t GetEnemyKindIdKey(int kind, int i);
