#pragma once
// Two small players that speak a short sequence of voice lines one after
// another: each line is prepared first and started only once the audio
// engine reports it ready, with a short gap between lines.
//
// Player A speaks the sequences of the voice-sequence table (at most 2
// lines; stages and the versus screens). Player B speaks the scripted
// exchanges of two characters from the voice-script table (at most 7
// lines; the partner-rank page) through the current voice of voice.h.
// Both take cue indices from the voice language's tables and make cue ids
// with the voice bank index. Their owners call the updates once per frame.
//
// Times count units of the scaled frame time (30 per second at normal
// game speed): player A leaves 2 units between lines, player B 5.
// A line whose cue cannot be prepared (its bank is not loaded) ends the
// player: it goes idle instead of waiting for a cue that never comes.
//
// Runs on the thread of the game's update passes; no locks.
#include <cstdint>

#include "sound/engine/sound_slot.h"
#include "sound/voice/voice_tables.h"

enum VoicePlayerState : int32_t {
  kVoicePlayerIdle = 0,
  kVoicePlayerGap = 1,
  kVoicePlayerStart = 2,
  kVoicePlayerWaitReady = 3,
  kVoicePlayerWaitEnd = 4,
};

// Player A.
struct VoiceSequencePlayer {
  int32_t state;
  int32_t lineCounter;
  float gapTimer;
  const VoiceSequenceEntry* entry;
  int32_t sequence;  // the current sequence number, 0 at program start
  CueId cueId;
  int32_t slot;
  float startDelay;  // -1 at program start
  int32_t variant;
};

// Sequence n (0..55) of the language's table: false, with nothing changed,
// for any other n and when force is false and n is already the current
// sequence.
bool StartVoiceSequence(int n, bool force);
void SetVoiceSequenceVariant(int v);
// After a start delay of 60 units: sequence 27 (variant 8), 28 (variant
// 7), else 29.
bool StartVoiceSequenceByVariant();
// Random starters (without force): 6, 9, 12, 15 or 30 and the next two.
// 12 draws again until it differs from the current sequence; 18Or12 takes
// 18..20 (likewise drawn again) or StartSequenceFrom12, one or the other.
bool StartSequenceFrom6();
bool StartSequenceFrom9();
bool StartSequenceFrom12();
bool StartSequenceFrom15();
bool StartSequenceFrom18Or12();
bool StartSequenceFrom30();
// Stop the player's voice at once, then start 21..23 or 24..26.
bool RestartSequenceFrom21();
bool RestartSequenceFrom24();
void UpdateVoiceSequence();
bool IsVoiceSequencePlaying();
// Idle, and the player's cue stopped (faded over steps updates).
void StopVoice(int steps);
// The voice line of tutorial n as it opens; the lines are not in the
// voice tables yet, so nothing plays.
void PlayTutorialVoice(int n);
void PauseSequenceVoice();
void ResumeSequenceVoice();
const VoiceSequencePlayer& GetVoiceSequencePlayer();
// Back to the program-start state (sequence 0, no start delay).
void ResetVoiceSequencePlayer();

// Player B.
struct VoiceScriptPlayer {
  int32_t state;
  int32_t lineCounter;
  float gapTimer;
  const VoiceScriptRecord* record;
};

// The script of characters a and b (either order) for key 0..4; idle when
// the table has none.
void StartVoiceSequenceB(int a, int b, int key);
// Event numbers 0..10 give keys 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4; other
// events -1, which has no script.
void StartVoiceSequenceBForEvent(int a, int b, int event);
int VoiceScriptKeyOfEvent(int event);
void UpdateVoiceSequenceB();
bool IsVoiceSequenceBPlaying();
// Idle and the current voice stopped.
void StopVoiceSequenceB();
// Idle; the line that plays goes on.
void CancelVoiceSequenceB();
const VoiceScriptPlayer& GetVoiceScriptPlayer();
