/*
 * Two state machines speak voice lines in turn, each moved on by one update call per frame through
 * Start, WaitReady, WaitEnd and Gap until the last line ends. A start call only picks a table row
 * and sets the state; the next update prepares the cue. The cases fall through, so one update can
 * pass several states. Player A keeps its own cue and slot in g_a, while player B hands each cue
 * to the shared current voice, which other voice calls can replace. A line counter at its maximum
 * marks a finished run and makes the update return at once.
 */
#include "sound/voice/voice_sequence.h"

#include <iterator>

#include "sound/voice/voice.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

constexpr int kPlayerALines = 2;
constexpr int kPlayerBLines = kVoiceScriptLines;
constexpr float kPlayerAGap = 2.0f;
constexpr float kPlayerBGap = 5.0f;
constexpr float kVariantStartDelay = 60.0f;
constexpr int kScriptSearchLimit = 65535;
constexpr int kScriptKeyOfEvent[11] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4};

// Slot -1 keeps IsVoiceSequencePlaying false, and a start delay of -1 fails the > 0 test, so
// nothing waits.
constexpr VoiceSequencePlayer kPlayerAtStart = {kVoicePlayerIdle, 0, 0.0f, nullptr, 0, kNoCue, -1, -1.0f, 0};

VoiceSequencePlayer g_a = kPlayerAtStart;
VoiceScriptPlayer g_b = {kVoicePlayerIdle, 0, 0.0f, nullptr};

// r of the next three from first, drawn again while it is the current
// sequence.
int DrawOtherThan(int first) {
  // At most one of the three numbers is excluded, so the loop can end: with sequence 13 current
  // and first 12, it draws until 12 or 14 comes up.
  int n = first + RandomBelow(3);
  while (n == g_a.sequence) n = first + RandomBelow(3);
  return n;
}

}  // namespace

// ---------------------------------------------------------------- player A

bool StartVoiceSequence(int n, bool force) {
  if (n < 0 || n >= kVoiceSequenceCount) return false;
  // The number outlives its sequence, so a finished one is still refused without force until
  // another starts or the player is reset.
  if (!force && n == g_a.sequence) return false;
  g_a.lineCounter = 0;
  g_a.state = kVoicePlayerStart;
  // The row comes from the voice language of this moment and is kept for all lines of the
  // sequence.
  g_a.entry = &GetVoiceSequenceTable()[n];
  g_a.sequence = n;
  return true;
}

void SetVoiceSequenceVariant(int v) { g_a.variant = v; }

bool StartVoiceSequenceByVariant() {
  // Only this starter sets a delay. It is counted down in the Start state, so at 1 unit per frame
  // 60 updates pass and the 61st prepares the cue.
  g_a.startDelay = kVariantStartDelay;
  const int n = g_a.variant == 8 ? 27 : (g_a.variant == 7 ? 28 : 29);
  return StartVoiceSequence(n, false);
}

bool StartSequenceFrom6() { return StartVoiceSequence(6 + RandomBelow(3), false); }
bool StartSequenceFrom9() { return StartVoiceSequence(9 + RandomBelow(3), false); }
bool StartSequenceFrom12() { return StartVoiceSequence(DrawOtherThan(12), false); }
bool StartSequenceFrom15() { return StartVoiceSequence(15 + RandomBelow(3), false); }

bool StartSequenceFrom18Or12() {
  if (RandomBelow(2) != 0) return StartVoiceSequence(DrawOtherThan(18), false);
  return StartSequenceFrom12();
}

bool StartSequenceFrom30() { return StartVoiceSequence(30 + RandomBelow(3), false); }

bool RestartSequenceFrom21() {
  // StartVoiceSequence does not silence the old line, so it is stopped here while g_a.cueId still
  // names it.
  SoundStopCue(g_a.cueId, 0);
  return StartVoiceSequence(21 + RandomBelow(3), false);
}

bool RestartSequenceFrom24() {
  SoundStopCue(g_a.cueId, 0);
  return StartVoiceSequence(24 + RandomBelow(3), false);
}

void UpdateVoiceSequence() {
  if (g_a.lineCounter >= kPlayerALines) return;
  switch (g_a.state) {
    case kVoicePlayerGap:
      // With a gap of 2 and 1 unit per frame, the second update brings the timer to 0 and prepares
      // the next line in that same pass.
      g_a.gapTimer -= GetScaledFrameTime();
      if (g_a.gapTimer > 0.0f) return;
      g_a.state = kVoicePlayerStart;
      [[fallthrough]];
    case kVoicePlayerStart:
      if (g_a.startDelay > 0.0f) {
        g_a.startDelay -= GetScaledFrameTime();
        return;
      }
      g_a.state = kVoicePlayerWaitReady;
      g_a.gapTimer = 1.0f;
      // The cast keeps a table value above 32767 from turning negative. The voice bank index is
      // used as it stands; nothing here selects the bank.
      g_a.cueId = MakeVoiceCueId(static_cast<uint16_t>(g_a.entry->cue[g_a.lineCounter]));
      g_a.slot = SoundPrepareCue(g_a.cueId, kSoundEffect, -1, nullptr, 1.0f);
      if (g_a.slot < 0) {
        // Nothing will ever become ready: the player ends here.
        g_a.state = kVoicePlayerIdle;
        g_a.lineCounter = kPlayerALines;
        return;
      }
      [[fallthrough]];
    case kVoicePlayerWaitReady:
      if (!IsSlotReady(g_a.slot)) return;
      SoundPlayPreparedSlot(g_a.slot);
      g_a.state = kVoicePlayerWaitEnd;
      [[fallthrough]];
    case kVoicePlayerWaitEnd:
      // This test also runs in the pass that started the line, so the slot must count as active
      // right after SoundPlayPreparedSlot or the line is taken as finished.
      if (IsSlotActive(g_a.slot)) return;
      ++g_a.lineCounter;
      if (g_a.lineCounter < g_a.entry->lineCount) {
        g_a.state = kVoicePlayerGap;
        g_a.gapTimer = kPlayerAGap;
      } else {
        g_a.state = kVoicePlayerIdle;
        g_a.lineCounter = kPlayerALines;
      }
      return;
    default:
      return;
  }
}

// The slot number stays after the last line, so the state must be tested too. Gaps between lines
// count as playing.
bool IsVoiceSequencePlaying() { return g_a.slot >= 0 && g_a.state != kVoicePlayerIdle; }

void StopVoice(int steps) {
  g_a.state = kVoicePlayerIdle;
  SoundStopCue(g_a.cueId, steps);
}

void PlayTutorialVoice(int) {}

// The player's state is not changed, and WaitEnd takes an inactive slot for a finished line, so
// hold the updates until the resume.
void PauseSequenceVoice() {
  if (IsSlotActive(g_a.slot)) PauseCue(g_a.cueId, true);
}

// The cue comparison keeps a slot that has since passed to another cue from being resumed.
void ResumeSequenceVoice() {
  // A paused cue is no longer active; its slot still holds it.
  if (g_a.slot >= 0 && GetSlotCueId(g_a.slot) == g_a.cueId) PauseCue(g_a.cueId, false);
}

const VoiceSequencePlayer& GetVoiceSequencePlayer() { return g_a; }

// Stops no sound: a line still playing goes on, and the player no longer knows its cue.
void ResetVoiceSequencePlayer() { g_a = kPlayerAtStart; }

// ---------------------------------------------------------------- player B

void StartVoiceSequenceB(int a, int b, int key) {
  g_b.lineCounter = 0;
  g_b.state = kVoicePlayerStart;
  g_b.record = nullptr;
  // Records hold the lower character first, so (7, 2) is searched as 2 and 7. Equal characters
  // match no such record.
  const int lo = a < b ? a : b;
  const int hi = a < b ? b : a;
  const VoiceScriptRecord* table = GetVoiceScriptTable(0);
  for (int i = 0; i < kScriptSearchLimit && table[i].lineCount != 0; ++i) {
    if (table[i].key == key && table[i].charaA == lo && table[i].charaB == hi) {
      g_b.record = &table[i];
      return;
    }
  }
  // A failed search also ends the exchange that was running, but leaves its current line sounding.
  g_b.state = kVoicePlayerIdle;
}

int VoiceScriptKeyOfEvent(int event) {
  if (event < 0 || event >= static_cast<int>(std::size(kScriptKeyOfEvent))) return -1;
  return kScriptKeyOfEvent[event];
}

void StartVoiceSequenceBForEvent(int a, int b, int event) {
  StartVoiceSequenceB(a, b, VoiceScriptKeyOfEvent(event));
}

void UpdateVoiceSequenceB() {
  if (g_b.lineCounter >= kPlayerBLines) return;
  switch (g_b.state) {
    case kVoicePlayerGap:
      g_b.gapTimer -= GetScaledFrameTime();
      if (g_b.gapTimer > 0.0f) return;
      g_b.state = kVoicePlayerStart;
      [[fallthrough]];
    // The braces are needed because later case labels may not jump past the initialised constants
    // id and slot.
    case kVoicePlayerStart: {
      g_b.state = kVoicePlayerWaitReady;
      g_b.gapTimer = kPlayerBGap;
      const CueId id = MakeVoiceCueId(static_cast<uint16_t>(g_b.record->cue[g_b.lineCounter]));
      const int slot = SoundPrepareCue(id, kSoundEffect, -1, nullptr, 1.0f);
      // The player stores no slot itself: from here on, readiness and the end of the line are read
      // from the current voice.
      SetCurrentVoice(id, slot);
      if (slot < 0) {
        // Nothing will ever become ready: the player ends here.
        g_b.state = kVoicePlayerIdle;
        g_b.lineCounter = kPlayerBLines;
        return;
      }
      [[fallthrough]];
    }
    case kVoicePlayerWaitReady:
      if (!IsCurrentVoiceReady()) return;
      PlayPreparedCurrentVoice();
      g_b.state = kVoicePlayerWaitEnd;
      [[fallthrough]];
    case kVoicePlayerWaitEnd:
      if (IsCurrentVoicePlaying()) return;
      ++g_b.lineCounter;
      // With lineCount 3, the counter goes 1, 2 with a gap after each, then 3 ends the run and is
      // replaced by 7.
      if (g_b.lineCounter < g_b.record->lineCount) {
        g_b.state = kVoicePlayerGap;
        g_b.gapTimer = kPlayerBGap;
      } else {
        g_b.state = kVoicePlayerIdle;
        g_b.lineCounter = kPlayerBLines;
      }
      return;
    default:
      return;
  }
}

bool IsVoiceSequenceBPlaying() { return g_b.state != kVoicePlayerIdle; }

void StopVoiceSequenceB() {
  g_b.state = kVoicePlayerIdle;
  StopCurrentVoice();
}

void CancelVoiceSequenceB() { g_b.state = kVoicePlayerIdle; }

const VoiceScriptPlayer& GetVoiceScriptPlayer() { return g_b; }
