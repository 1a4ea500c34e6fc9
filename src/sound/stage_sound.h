#pragma once
// The action stage's sounds. Effect sounds are not started directly:
// casts, characters and the stage request them with PlaySoundAt, requests
// of one cue in quick succession merge into one of 10 request records,
// and UpdateSoundRequests starts them once per frame through a table of
// 18 tracked sounds that caps instances per cue (6) and, when full,
// replaces the least important sound. The stage voice lines play through
// the same table. The stage music: the track chosen by game mode and
// quest, its upkeep with cross-fades, the quest-clear jingle and the
// now-playing note shown when a track starts.
//
// Times are 30-per-second frame-time units: requests and tracked sounds
// count the unscaled frame time, the note the scaled one.
//
// The stage calls ResetStageSounds, CacheCameraManager,
// FindActionSoundBank and StartStageMusic when it starts,
// UpdateSoundRequests and UpdateStageMusic every frame, DrawBgmNote
// (ui/widgets/bgm_note.h, which steps the note kept here) from its display. Runs on
// the thread of the game's update passes (the note's step in the draw pass
// touches only the note); no locks.
#include <cstdint>

#include "sound/engine/sound_slot.h"

inline constexpr int kSoundRequestCount = 10;
inline constexpr int kTrackedSoundCount = 18;
inline constexpr int kTrackedSoundsPerCue = 6;
inline constexpr float kSoundRequestLife = 6.0f;
// Requests of one cue merged within a life start one more instance at
// every sixth.
inline constexpr int kRequestsPerInstance = 6;
// Tracked sounds of this priority or more play as voices.
inline constexpr int kTrackedVoicePriority = 3;
inline constexpr int kStageVoicePriority = 4;
inline constexpr int kBgmNoteBytes = 128;

struct SoundRequest {
  CueId cueId;
  int32_t count;        // requests merged into the record
  float timer;          // remaining life; free at 0 or less
  int32_t playedCount;  // count at the last start, 0 before the first
  uint8_t positional;
  float position[3];
  float front[3];  // (0, 1, 0) when the request gave none
  int32_t priority;
};

struct TrackedSound {
  uint8_t active;
  CueId cueId;
  int32_t priority;  // lower values are replaced first
  float age;         // since the start
  int32_t slot;
};

// Set-up.
// Both tables empty, no camera manager, no pause, the action voices reset.
void ResetStageSounds();
void ResetStageSoundsAgain();
void CacheCameraManager();
// The entry of "ACTSEen" or "ACTSE" by voice language; remembered.
int FindActionSoundBank();
void SetSoundPause(bool flag);
void StopAllGameSounds();

// True when a camera manager is known and position lies farther than the
// hearing distance from its current camera's eye.
bool IsBeyondHearing(const float* position);

// Requests. position and front point at three floats or are null. The
// record number 0..9, or -1 beyond hearing or with a full queue. Nothing
// starts until the next UpdateSoundRequests.
int PlaySoundAt(CueId cue_id, int priority, const float* position, const float* front);
// Starts at once through the tracked table; the slot or -1. -1 while 6
// instances of the cue play. position without front plays unplaced.
int PlayTrackedSound(CueId cue_id, int priority, const float* position, const float* front);
// The same after the hearing check.
int PlayTrackedSoundAt(CueId cue_id, int priority, const float* position, const float* front);
void MoveTrackedSound(int slot, const float* position, const float* front);
bool IsTrackedSoundActive(int slot);
void StopCueSlotNow(int slot);
void UpdateSoundRequests();

// Action-effect cues of the remembered bank. PlayActionSe: i 0..2; -1 for
// any other i.
int PlayActionSe(int i);
int PlayActionSe151();
CueId GetActionCue91();
CueId ActionCueId(int cue_index);

// Stage voices of the voice tables through the tracked table (priority 4,
// no position). n indexes the table's lines: 0..2 for the stage lines,
// 0..1 for the flagged ones; any other n plays nothing and gives -1.
int PlayStageVoiceLine(int n);
int PlayFlaggedStageVoiceLine(int n, int flag);
bool IsStageVoicePlaying();
void StopStageVoiceLine();

// Music.
void StartStageMusic();
void ChooseStageMusic();
void StartMusicTrack(const char* name);
void UpdateStageMusic();
void FadeOutStageMusic();
void StopBgmFade30();
void SetStageMusicHold(bool flag);
void PlayQuestClearJingle();
void StopStageMusic();
void ClearStageMusicStopped();
void MarkStageMusicStopped();
void StopFollowingStageMusic();
void UseAlternativeStageMusic();
const char* SetCharacterMusic(uint32_t key);
// The first of cues 0..61 of bank 0 ("BGM") whose name hashes to key;
// null for key 0 or no match.
const char* FindBgmTrackName(uint32_t key);

// The now-playing note.
void MakeBgmNote(const char* name);
void ResetBgmNote();
// One drawn frame of the note's fade: in by the step, held at full for 90
// units of scaled frame time, then out. False once it has faded out (the
// text is emptied): nothing is drawn then.
bool StepBgmNote();

// State for tools and tests.
struct StageMusicState {
  const char* track;           // the chosen track, or null
  const char* alternative;     // or null
  uint32_t characterMusicKey;  // 0 none
  bool follow, stopped, alternativeWanted, hold;
  CueId cueId;
};
StageMusicState GetStageMusicState();
// The note: its text, alpha, alpha step and hold time.
const char* GetBgmNoteText();
float GetBgmNoteAlpha();
float GetBgmNoteStep();
float GetBgmNoteHold();
const SoundRequest* GetSoundRequest(int i);
int GetLiveSoundRequestCount();
const TrackedSound* GetTrackedSound(int i);
int GetActiveTrackedSoundCount();
int GetActionSoundBank();
