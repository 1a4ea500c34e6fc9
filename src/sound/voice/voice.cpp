/*
 * Chooses and starts the system voice lines and keeps track of one current voice. A character and
 * a line number give a cue index from the tables, PlayVoiceCue adds the bank for the voice
 * language, and PlayVoiceCueId stores cue and slot in g_voice, where the stop, pause and ready
 * calls find them. The other functions mostly decide who speaks and which line. Those that go
 * through PlayCharaVoiceLineNow end the current voice first, whereas PlayLine alone starts a line
 * over it.
 */
#include "sound/voice/voice.h"

#include <iterator>
#include <type_traits>

#include "game/game_state.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "sound/sound_hooks.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

// Bounds the search of the key table should the closing row with character -1 not turn up earlier.
constexpr int kKeyVoiceSearchLimit = 65535;
constexpr int kKeyVoiceFallbackLine = 27;
constexpr int kKeyVoiceFixedLine = 28;
constexpr int kLeadLineFirst = 29;
constexpr int kAnswerLineFirst = 33;
constexpr int kLeadLines = 4;
constexpr int kFirstMissionLine = 12;
// Taken from the table's second dimension, so the accepted range in PlayMissionVoice follows the
// table's size.
constexpr int kMissionLines = std::extent_v<decltype(StageVoiceLines::mission), 1>;
constexpr int kTableVoiceLines[5] = {0, 10, 12, 11, 13};

// The defaults are also the reset state. The second form starts at 10 to match reaction character
// 0, as SetCurrentVoiceChara would set it.
struct VoiceState {
  int bankIndex = 0;
  CueId currentCue = kNoCue;
  int currentSlot = -1;
  int lineChara = -1;
  int keyChara = 0;
  int reactionChara = 0;
  int reactionSecondForm = 10;
  CueId leadCue = kNoCue;
} g_voice;

CGameRandom& Random() { return *GetGameRandom(); }

bool IsLanguageZero() { return GetVoiceLanguage() == 0; }

// Character and line numbers come from callers, hooks and the game state:
// one outside the tables has no line and plays nothing.
bool HasLine(int c, int n) { return GetCharaVoiceLines(c) != nullptr && n >= 0 && n < kVoiceLineCount; }

// Does not stop the current voice; callers that want it ended must do so first.
int PlayLine(int c, int n) {
  if (!HasLine(c, n)) return -1;
  return PlayVoiceCue(GetCharaVoiceLines(c)[n]);
}

// Party member 0's voice character, -1 (no voice) without a party.
int LeadMemberVoice() {
  if (GetPartySize() < 1) return -1;
  // Second forms stand 10 above the first: member 3 gives 3, or 13 in its second form.
  return GetPartyMemberId(0) + (IsPartyMemberSecondForm(0) ? 10 : 0);
}

// Voice group and bank names "g00".."g09", "n00".."n09" by number.
uint32_t GroupKey(char letter, int number, const char* ending) {
  // Holds one digit, so number must be 0..9. The zero-filled rest ends the text and leaves room
  // for the two letters of the ending: 'n', 3 and "en" give "n03en".
  char name[8] = {letter, '0', static_cast<char>('0' + number), 0, 0, 0, 0, 0};
  for (int i = 0; ending[i] != 0 && i < 2; ++i) name[3 + i] = ending[i];
  return HashName(name);
}

}  // namespace

// ------------------------------------------------------------ bank names

const char* GetBgmBank() { return "BGM"; }
const char* GetSystemSeBankName() { return "SYSTEM"; }
const char* GetSystemSoundBank() { return "SYSTEM"; }
const char* GetSystemVoiceBankName() { return IsLanguageZero() ? "SYS_VOICEen" : "SYS_VOICE"; }
const char* GetActSeBankName() { return IsLanguageZero() ? "ACTSEen" : "ACTSE"; }
const char* GetAdvVoiceBankName() { return IsLanguageZero() ? "ADV_VOICEen" : "ADV_VOICE"; }
const char* GetAdvSeBankName() { return "ADVSE"; }

// Maps either spelling of a group to its voice bank. The key of "g03" or "n03" becomes that of
// "n03en" for language 0 and of "n03" otherwise; a key of no group comes back unchanged.
uint32_t MapVoiceGroup(uint32_t key) {
  const char* ending = IsLanguageZero() ? "en" : "";
  for (int i = 0; i < 10; ++i) {
    if (key == GroupKey('g', i, "") || key == GroupKey('n', i, "")) return GroupKey('n', i, ending);
  }
  return key;
}

// ------------------------------------------------------------ voice state

void SelectSystemVoiceBank() { g_voice.bankIndex = FindSoundBank(GetSystemVoiceBankName()); }
int GetVoiceBankIndex() { return g_voice.bankIndex; }
// Lasts only until the next PlayVoiceCue, which selects the system voice bank again.
void SetVoiceBankIndex(int index) { g_voice.bankIndex = index; }

// Forgets the current voice without stopping it, so StopCurrentVoice can no longer reach it
// afterwards.
void ResetVoiceState() { g_voice = VoiceState{}; }

CueId MakeVoiceCueId(int cue_index) { return MakeBankCueId(g_voice.bankIndex, cue_index); }

// ---------------------------------------------------------- current voice

int PlayVoiceCueId(CueId cue_id) {
  // Replaces the stored voice without stopping it. A failed start is stored too, as slot -1.
  g_voice.currentCue = cue_id;
  g_voice.currentSlot = SoundPlayCue(cue_id, kSoundEffect, -1, nullptr, 1.0f, 0);
  return g_voice.currentSlot;
}

int PlayVoiceCue(int cue_index) {
  // Looked up at every start, so a changed voice language takes effect with the next line.
  SelectSystemVoiceBank();
  return PlayVoiceCueId(MakeVoiceCueId(cue_index));
}

// Makes a voice started elsewhere the current one, so that the stop, pause and ready calls act on
// it.
void SetCurrentVoice(CueId cue_id, int slot) {
  g_voice.currentCue = cue_id;
  g_voice.currentSlot = slot;
}

CueId GetCurrentVoiceCueId() { return g_voice.currentCue; }
int GetCurrentVoiceSlot() { return g_voice.currentSlot; }

void StopCurrentVoice() { SoundStopCue(g_voice.currentCue, 0); }

bool IsCurrentVoicePlaying() { return g_voice.currentCue != kNoCue && IsCuePlaying(g_voice.currentCue); }

bool IsVoicePlaying() { return IsCurrentVoicePlaying(); }

bool IsCurrentVoiceReady() { return IsSlotReady(g_voice.currentSlot); }

// Works on the stored slot, as the ready test does, while stop and pause go by the cue.
void PlayPreparedCurrentVoice() { SoundPlayPreparedSlot(g_voice.currentSlot); }

void PauseCurrentVoice() { PauseCue(g_voice.currentCue, true); }
void ResumeCurrentVoice() { PauseCue(g_voice.currentCue, false); }

// ------------------------------------------------------------ voice lines

int PlayVoiceLine(int n) { return PlayLine(RandomBelow(kVoiceCharaCount), n); }

void SetVoiceLineChara(int c) { g_voice.lineChara = c; }
int GetVoiceLineChara() { return g_voice.lineChara; }

int PlayVoiceLineOf(int n) {
  // With no character chosen the result is 0, unlike the -1 for a line that does not exist.
  if (g_voice.lineChara == -1) return 0;
  return PlayLine(g_voice.lineChara, n);
}

int PlayRandomCharaVoiceLine(int n) {
  // Never the same character twice running.
  static int previous = -1;
  // The first draw always stands, because previous starts at -1. It is kept outside g_voice, so
  // ResetVoiceState does not clear it.
  int c = Random().RangeInt(0, 17);
  while (c == previous) c = Random().RangeInt(0, 17);
  previous = c;
  return PlayCharaVoiceLineNow(c, n);
}

int PlayRandomCharaVoiceLine7() { return PlayRandomCharaVoiceLine(7); }

int PlayLoadingVoice(int kind) {
  // Over whatever voice is playing: the screen opens on the last scene's.
  switch (kind) {
    case 1:
      // Draws from characters 0..9 only, so no second form speaks here.
      return PlayLine(static_cast<int>(Random().NextPositive() % 10), 8);
    case 2:
      return PlayLine(LeadMemberVoice(), 9);
    default:
      return -1;
  }
}

int PlayCharaVoiceLine(int c, bool alt, int n) { return PlayCharaVoiceLineNow(alt ? c + 10 : c, n); }

int PlayCharaVoiceLine1(int c, bool alt) { return PlayCharaVoiceLine(c, alt, 1); }
int PlayCharaVoiceLine3(int c, bool alt) { return PlayCharaVoiceLine(c, alt, 3); }
int PlayCharaVoiceLine4(int c, bool alt) { return PlayCharaVoiceLine(c, alt, 4); }

int PlayCharaVoiceLine6(int c, bool alt) {
  // Character -1 stands for nobody in particular and hands the line to a random speaker.
  if (c == -1) return PlayRandomCharaVoiceLine(6);
  return PlayCharaVoiceLine(c, alt, 6);
}

int PlayCharaVoiceLineNow(int c, int n) {
  // Checked first, so a line that cannot play leaves the current voice on.
  if (!HasLine(c, n)) return -1;
  StopCurrentVoice();
  SetVoiceLineChara(c);
  const int slot = PlayVoiceLineOf(n);
  // Clears the chosen character again, so a choice made earlier with SetVoiceLineChara is lost
  // after this call.
  SetVoiceLineChara(-1);
  return slot;
}

// Leaves c chosen for later PlayVoiceLineOf calls and does not stop the current voice.
int PlayVoiceLine4Of(int c) {
  SetVoiceLineChara(c);
  return PlayVoiceLineOf(4);
}

int PlayCharaVoiceLineOfType(int c, bool alt, int type) {
  const int r = type == 0 ? Random().RangeInt(0, 2) : Random().RangeInt(0, 1);
  int line;
  switch (type) {
    case 0:
      line = 16 + r;
      break;
    case 1:
      line = 22 + r;
      break;
    case 2:
      line = 20 + r;
      break;
    case 3:
      line = 19;
      break;
    default:
      return -1;
  }
  return PlayCharaVoiceLine(c, alt, line);
}

int PlayTableVoiceLine(int i) {
  if (i < 0 || i >= static_cast<int>(std::size(kTableVoiceLines))) return -1;
  if (IsCurrentVoicePlaying()) StopCurrentVoice();
  return PlayVoiceLine(kTableVoiceLines[i]);
}

// ------------------------------------------------------------- key voices

void SetKeyVoiceChara(int c) { g_voice.keyChara = c; }

int PlayCharaKeyVoice(int key) {
  const CharaKeyVoiceRow* rows = GetCharaKeyVoiceTable();
  for (int i = 0; i < kKeyVoiceSearchLimit && rows[i].chara != -1; ++i) {
    if (rows[i].chara == g_voice.keyChara && rows[i].key == key) {
      return PlayVoiceCue(static_cast<uint16_t>(rows[i].cue));
    }
  }
  return PlayLine(g_voice.keyChara, kKeyVoiceFallbackLine);
}

int PlayKeyCharaLine28() { return PlayLine(g_voice.keyChara, kKeyVoiceFixedLine); }

// -------------------------------------------------------------- reactions

void SetCurrentVoiceChara(int c) {
  // Both numbers are set together so the reaction kinds can choose the form: c = 4 stores 4 and
  // 14.
  g_voice.reactionChara = c;
  g_voice.reactionSecondForm = c + 10;
}

int PlayReactionVoice(int kind) {
  const int r = RandomBelow(3);
  switch (kind) {
    case 0:
      return PlayLine(g_voice.reactionChara, 36 + r);
    case 1:
      return PlayLine(g_voice.reactionChara, 39 + r);
    case 2:
      return PlayLine(g_voice.reactionChara, 42 + r);
    case 3:
      return PlayLine(g_voice.reactionSecondForm, 39 + r);
    case 4:
      return PlayLine(g_voice.reactionSecondForm, 42 + r);
    default:
      return PlayVoiceCue(0);
  }
}

// ------------------------------------------------------------ menu voices

int PlayMenuVoice(int kind) {
  switch (kind) {
    case 0:
      return PlayVoiceLine(7);
    case 1:
      return PlayVoiceLine(8);
    case 2:
      // The speaker is whoever SetVoiceLineChara chose before; if none was chosen, nothing plays.
      return PlayVoiceLineOf(9);
    case 3:
      return PlayVoiceLine(15);
    case 4: {
      const int lead = SoundLeadFormId(true);
      if (GetPartySize() < 2) {
        SetVoiceLineChara(lead);
      } else {
        // With two or more members an odd number picks the lead and an even one the partner. The
        // choice stays set after the line.
        const int32_t v = Random().NextPositive();
        SetVoiceLineChara((v & 1) != 0 ? lead : SoundPartnerFormId(true));
      }
      return PlayVoiceLineOf(14);
    }
    case 5:
      return PlayVoiceLine(1);
    case 6:
      return PlayVoiceLine(2);
    default:
      // Starts nothing and returns the kind itself, so the result is not a slot here.
      return kind;
  }
}

int RunVoiceCallback(int i) {
  switch (i) {
    case 1:
      SetVoiceLineChara(Random().NextPositive() % 10);
      return PlayMenuVoice(1);
    case 2:
      // No party, no member 0 to speak.
      if (GetPartySize() < 1) return -1;
      SetVoiceLineChara(GetPartyMemberId(0) + (IsPartyMemberSecondForm(0) ? 10 : 0));
      return PlayVoiceLineOf(9);
    default:
      return 0;
  }
}

// ------------------------------------------------ stage and mission voices

int PlayLeadVoiceLine(int i) {
  const int lead = SoundLeadFormId(true);
  // Without a line nothing plays, and no other voice is taken for the lead.
  if (i < 0 || i >= kLeadLines || !HasLine(lead, kLeadLineFirst + i)) return -1;
  const int slot = PlayCharaVoiceLineNow(lead, kLeadLineFirst + i);
  // Kept apart from the current voice, so PlayAnswerVoiceLine can still stop the lead line after
  // another voice has become current.
  g_voice.leadCue = g_voice.currentCue;
  return slot;
}

int PlayAnswerVoiceLine(int c) {
  // No answer for a character outside the tables: the lead line plays on.
  if (GetCharaVoiceLines(c) == nullptr) return -1;
  if (g_voice.leadCue >= 0 && IsCuePlaying(g_voice.leadCue)) SoundStopCue(g_voice.leadCue, 0);
  // Forgotten once answered, so a second answer does not try to stop the lead line again.
  g_voice.leadCue = kNoCue;
  return PlayCharaVoiceLineNow(c, kAnswerLineFirst + Random().RangeInt(0, 2));
}

// 0 and 1 are rows of the mission table; 2 means that the mission has no lines of its own, and
// PlayMissionVoice refuses it.
int GetMissionVoiceIndex() {
  const int mission = GetCurrentMissionId();
  if (mission == MakeMissionId(0, kMissionNumber)) return 0;
  if (mission == MakeMissionId(1, kMissionNumber)) return 1;
  return 2;
}

int PlayMissionVoice(int n) {
  const int m = GetMissionVoiceIndex();
  if (m > 1 || n < kFirstMissionLine || n >= kFirstMissionLine + kMissionLines) return -1;
  StopCurrentVoice();
  return PlayVoiceCue(GetStageVoiceLines().mission[m][n - kFirstMissionLine]);
}

int PlayRandomSixLine() { return PlayVoiceCue(GetStageVoiceLines().random[RandomBelow(6)]); }

int PlaySpecialVoice() {
  StopCurrentVoice();
  return PlayVoiceCue(GetStageVoiceLines().special[0]);
}

int PlaySpecialVoiceOf(int c, bool flag) {
  if (c >= 0 && c <= 9) return PlayCharaVoiceLineNow(c, flag ? 4 : 5);
  StopCurrentVoice();
  return PlayVoiceCue(GetStageVoiceLines().special[flag ? 1 : 2]);
}

int PlayLeadOrRandomLine4(bool flag) {
  if (flag) return PlayCharaVoiceLineNow(SoundLeadFormId(true), 4);
  return PlayRandomCharaVoiceLine(1);
}

int PlayLeadOrRandomLine1(bool flag) {
  if (flag) return PlayCharaVoiceLineNow(SoundLeadFormId(true), 1);
  return PlayRandomCharaVoiceLine(2);
}

// Takes the lead from the party list, not from SoundLeadFormId. With an empty party the character
// is -1: nothing plays and the current voice goes on.
int PlayConfirmVoice(bool lead) {
  return lead ? PlayCharaVoiceLineNow(LeadMemberVoice(), 4) : PlayRandomCharaVoiceLine(1);
}

int PlayDeclineVoice(bool lead) {
  return lead ? PlayCharaVoiceLineNow(LeadMemberVoice(), 1) : PlayRandomCharaVoiceLine(2);
}

CueId GetLeadLineCueId() { return g_voice.leadCue; }
