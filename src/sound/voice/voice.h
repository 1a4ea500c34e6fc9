#pragma once
// Voices by language: the bank names of the voice language, the voice
// groups of character voice sets, the one current voice that menus, scenes
// and stages play through the system voice bank, and the operations that
// pick a character's voice line.
//
// The voice language (GetVoiceLanguage) is read at every call; a change
// takes effect at the next voice. Cue indices come from the language's
// tables (voice_tables.h) and become cue ids with the voice bank index,
// which PlayVoiceCue looks up again before every voice.
//
// Voice characters: 0..9 the ten characters, 10..19 their second forms
// (18 and 19 speak the lines of 8 and 9); lines 0..44. A character or line
// number outside them (from the caller, a hook or the game state) plays
// nothing and gives -1; the operations that stop the current voice first
// leave it playing then.
//
// Runs on the thread of the game's update passes; no locks.
#include <cstdint>

#include "sound/engine/sound_slot.h"
#include "sound/voice/voice_tables.h"

// Bank names of the voice language: "BGM", "SYSTEM", "SYS_VOICEen" or
// "SYS_VOICE", "ACTSEen" or "ACTSE", "ADV_VOICEen" or "ADV_VOICE",
// "ADVSE".
const char* GetBgmBank();
const char* GetSystemSeBankName();
const char* GetSystemSoundBank();
const char* GetSystemVoiceBankName();
const char* GetActSeBankName();
const char* GetAdvVoiceBankName();
const char* GetAdvSeBankName();

// The key of the bank to load for a voice group key: "g00".."g09" and
// "n00".."n09" give "n00en".."n09en" in language 0; in the other language
// "g00".."g09" give "n00".."n09" and "n00".."n09" stay. Any other key is
// returned unchanged.
uint32_t MapVoiceGroup(uint32_t key);

// The voice bank index: FindSoundBank of the system voice bank's name.
void SelectSystemVoiceBank();
int GetVoiceBankIndex();
void SetVoiceBankIndex(int index);
// Voice bank index 0, no current voice, no chosen characters.
void ResetVoiceState();

// ((voice bank index & 0xFFF) << 16) | (cueIndex & 0xFFFF).
CueId MakeVoiceCueId(int cue_index);

// The current voice.
// Remembers cueId as the current voice and plays it; the slot or -1.
int PlayVoiceCueId(CueId cue_id);
// SelectSystemVoiceBank, then PlayVoiceCueId of the index.
int PlayVoiceCue(int cue_index);
// Remembers a prepared cue as the current voice (the voice players).
void SetCurrentVoice(CueId cue_id, int slot);
CueId GetCurrentVoiceCueId();
int GetCurrentVoiceSlot();
void StopCurrentVoice();
// False when there is no current voice.
bool IsCurrentVoicePlaying();
bool IsVoicePlaying();
// Its slot is prepared or playing.
bool IsCurrentVoiceReady();
void PlayPreparedCurrentVoice();
void PauseCurrentVoice();
void ResumeCurrentVoice();

// Voice lines. The "chosen line character" is the one PlayVoiceLineOf
// speaks for; -1 when none.
// Line n of a random voice character 0..19.
int PlayVoiceLine(int n);
void SetVoiceLineChara(int c);
int GetVoiceLineChara();
// Line n of the chosen character; 0, and nothing played, without one.
int PlayVoiceLineOf(int n);
// Line n of a random character 0..17, after stopping the current voice.
int PlayRandomCharaVoiceLine(int n);
// Line 7 of a random character: the notice of a newly opened feature.
int PlayRandomCharaVoiceLine7();
// The loading screen's voice, without stopping the current one: kind 1
// line 8 of a random character 0..9, kind 2 line 9 of party member 0 (its
// second form's when it starts in it); kind 0 (and any other) nothing, -1.
int PlayLoadingVoice(int kind);
// Stops the current voice and plays line n of c (of c + 10 when alt).
int PlayCharaVoiceLine(int c, bool alt, int n);
int PlayCharaVoiceLine1(int c, bool alt);
int PlayCharaVoiceLine3(int c, bool alt);
int PlayCharaVoiceLine4(int c, bool alt);
// c -1: line 6 of a random character.
int PlayCharaVoiceLine6(int c, bool alt);
int PlayCharaVoiceLineNow(int c, int n);
// Chooses c and plays its line 4; the choice stays.
int PlayVoiceLine4Of(int c);
// Type 0: lines 16..18, 1: 22..23, 2: 20..21, 3: 19; other types nothing.
int PlayCharaVoiceLineOfType(int c, bool alt, int type);
// i 0..4: lines 0, 10, 12, 11, 13 of a random character; -1 for other i.
int PlayTableVoiceLine(int i);

// Key voices: the key-voice table's cue for (key-voice character, key),
// else line 27 of the key-voice character.
void SetKeyVoiceChara(int c);
int PlayCharaKeyVoice(int key);
int PlayKeyCharaLine28();

// Reactions of the character set with SetCurrentVoiceChara: kind 0 lines
// 36..38, 1 39..41, 2 42..44; kinds 3 and 4 lines 39..41 and 42..44 of
// its second form; other kinds cue 0.
void SetCurrentVoiceChara(int c);
int PlayReactionVoice(int kind);

// Menu voices 0..6; other kinds play nothing and return kind.
int PlayMenuVoice(int kind);
// 0 nothing; 1 a random character's menu voice 1; 2 line 9 of party
// member 0 (-1 with no party).
int RunVoiceCallback(int i);

// Stage and mission voices.
// Line 29 + i (i 0..3, else -1) of the lead form; remembered as the lead
// line.
int PlayLeadVoiceLine(int i);
// Stops a lead line that still plays, then line 33..35 of c.
int PlayAnswerVoiceLine(int c);
// 0 or 1 for missions MakeMissionId(0, 0) and (1, 0), 2 for any other.
int GetMissionVoiceIndex();
// Missions MakeMissionId(0, 0) and (1, 0) only: mission line n - 12 for
// n 12..15. Otherwise -1, with the current voice left playing.
int PlayMissionVoice(int n);
int PlayRandomSixLine();
int PlaySpecialVoice();
int PlaySpecialVoiceOf(int c, bool flag);
int PlayLeadOrRandomLine4(bool flag);
int PlayLeadOrRandomLine1(bool flag);

// The voiced answers of the system message window. With lead: line 4
// (confirm) or line 1 (decline) of party member 0, of its second form when
// it is in that form; with no party nothing plays and -1 comes back.
// Without lead: line 1 (confirm) or 2 (decline) of a random character.
int PlayConfirmVoice(bool lead);
int PlayDeclineVoice(bool lead);

// The remembered lead line (-1 none).
CueId GetLeadLineCueId();
