/*
 * Merges repeated sound requests of the stage, starts them within a bounded set of tracked sounds,
 * and keeps the stage music and its title note going. PlaySoundAt files a request that
 * UpdateSoundRequests later turns into a PlayTrackedSound call, while stage voices go to
 * PlayTrackedSound directly. ChooseStageMusic picks the track, StartMusicTrack starts it, and
 * UpdateStageMusic restarts or swaps it. The state sits in g_requests and g_music without locks,
 * so calls belong on one thread. ResetStageSounds comes before CacheCameraManager, and
 * FindActionSoundBank before the action cues.
 */
#include "sound/stage_sound.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "assets/text_table.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "sound/engine/sound_engine.h"
#include "sound/positional_sound.h"
#include "sound/sound_front.h"
#include "sound/sound_hooks.h"
#include "sound/voice/chara_act_voice.h"
#include "sound/voice/voice.h"
#include "sound/voice/voice_tables.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

constexpr int kBgmBankIndex = 0;
constexpr int kBgmSearchCues = 62;
constexpr int kBgmTowerLastFloorCue = 26;
constexpr int kBgmTowerFirstCue = 14;
constexpr int kBgmTowerCues = 12;
constexpr int kBgmNoQuestCue = 30;
constexpr int kBgmQuestCue = 35;
constexpr int kMusicFadeSteps = 60;
constexpr int kShortFadeSteps = 30;
constexpr int kTrackNameBytes = 128;
constexpr int kActionSeCues[3] = {152, 163, 152};
constexpr int kActionSe151 = 151;
constexpr int kActionCue91 = 91;
// Alpha changes by this much per StepBgmNote call, whatever the frame time; the hold below counts
// down in scaled frame time.
constexpr float kNoteStep = 0.05f;
constexpr float kNoteHold = 90.0f;

// A request is live while its timer is above 0, a tracked record while active is not 0. liveCount
// and activeCount must match those numbers, because loops below stop early once they have seen
// that many.
struct RequestState {
  SoundRequest requests[kSoundRequestCount] = {};
  int liveCount = 0;
  TrackedSound tracked[kTrackedSoundCount] = {};
  int activeCount = 0;
  CameraManager* cameraManager = nullptr;
  bool paused = false;
  int actionBank = -1;
  CueId stageVoiceCue = kNoCue;
  int stageVoiceSlot = -1;
} g_requests;

// An empty name means no track, and characterMusicKey 0 no character theme. stopped and hold both
// keep UpdateStageMusic from acting; with follow false it still restarts a finished track but does
// not change to another.
struct MusicState {
  char track[kTrackNameBytes] = {};
  char alternative[kTrackNameBytes] = {};
  uint32_t characterMusicKey = 0;
  bool follow = false;
  bool stopped = false;
  bool alternativeWanted = false;
  bool hold = false;
  CueId cueId = kNoCue;
  char note[kBgmNoteBytes] = {};
  float alpha = 0.0f;
  float step = kNoteStep;
  float noteHold = kNoteHold;
} g_music;

// The eye of the stage's current camera; false without one.
bool CameraEye(Float4* eye) {
  if (g_requests.cameraManager == nullptr) return false;
  return SoundCurrentEye(g_requests.cameraManager, eye);
}

float SquaredDistance(const Float4& eye, const float* p) {
  const float dx = p[0] - eye.x;
  const float dy = p[1] - eye.y;
  const float dz = p[2] - eye.z;
  return dx * dx + dy * dy + dz * dz;
}

void Copy3(float* to, const float* from) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

void SetUpFront(float* to, const float* front) {
  if (front != nullptr) {
    Copy3(to, front);
  } else {
    to[0] = 0.0f;
    to[1] = 1.0f;
    to[2] = 0.0f;
  }
}

// to must hold kTrackNameBytes; a longer name is cut at 127 characters, and null becomes an empty
// string.
void CopyName(char* to, const char* name) {
  if (name == nullptr) {
    to[0] = '\0';
  } else {
    std::snprintf(to, kTrackNameBytes, "%s", name);
  }
}

const char* OrNull(const char* name) { return name[0] != '\0' ? name : nullptr; }

// The name of "BGM" cue i, copied into to (empty when there is none).
void BgmCueName(char* to, int cue_index) { CopyName(to, SoundGetCueName(kBgmBankIndex, cue_index)); }

// The track the stage wants now.
const char* WantedTrack() {
  // A character theme goes before the alternative, which goes before the stage's own track. The
  // result may point into g_music.
  if (g_music.characterMusicKey != 0) {
    if (const char* music = GetCharacterTheme(g_music.characterMusicKey)) return music;
  }
  if (g_music.alternativeWanted && g_music.alternative[0] != '\0') return g_music.alternative;
  return OrNull(g_music.track);
}

const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The live request of the cue, or -1.
int FindLiveRequest(CueId cue_id) {
  int seen = 0;
  for (int i = 0; i < kSoundRequestCount && seen < g_requests.liveCount; ++i) {
    const SoundRequest& r = g_requests.requests[i];
    if (r.timer <= 0.0f) continue;
    ++seen;
    if (r.cueId == cue_id) return i;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- set-up

void ResetStageSounds() {
  // No stop call is made here for sounds still playing. The action bank and the stage voice's cue
  // and slot are kept; the camera manager is dropped, so hearing checks let sounds through until
  // CacheCameraManager runs again.
  for (SoundRequest& r : g_requests.requests) r = SoundRequest{};
  for (TrackedSound& t : g_requests.tracked) t = TrackedSound{};
  g_requests.liveCount = 0;
  g_requests.activeCount = 0;
  g_requests.cameraManager = nullptr;
  g_requests.paused = false;
  ResetCharaActVoices();
}

void ResetStageSoundsAgain() { ResetStageSounds(); }

void CacheCameraManager() { g_requests.cameraManager = SoundCameraManager(); }

int FindActionSoundBank() {
  g_requests.actionBank = FindSoundBank(GetActSeBankName());
  return g_requests.actionBank;
}

// Bank 0 is left out of this pause, so the music plays on. Requests can still be filed meanwhile;
// their timers stand still and UpdateSoundRequests starts them after the pause.
void SetSoundPause(bool flag) {
  g_requests.paused = flag;
  if (flag) {
    PauseSounds(false, kNoCue);
  } else {
    ResumeAllSounds();
  }
}

void StopAllGameSounds() { StopSoundBanks(true, true); }

// Without a position or a camera the sound counts as heard. Squares are compared to avoid a root:
// with a hearing distance of 10, an offset of (6, 8, 0) tests 100 > 100, so a sound right at the
// limit is still heard.
bool IsBeyondHearing(const float* position) {
  Float4 eye;
  if (position == nullptr || !CameraEye(&eye)) return false;
  const float hearing = GetHearingDistance();
  return SquaredDistance(eye, position) > hearing * hearing;
}

// -------------------------------------------------------------- requests

int PlaySoundAt(CueId cue_id, int priority, const float* position, const float* front) {
  // The result is a request index, not an engine slot, or -1 when the place is too far or the
  // table is full. Nothing plays until UpdateSoundRequests runs.
  if (IsBeyondHearing(position)) return -1;
  if (const int i = FindLiveRequest(cue_id); i >= 0) {
    SoundRequest& r = g_requests.requests[i];
    // A repeat raises the count but neither renews the timer nor changes the priority. A request
    // first made without a place stays without one.
    ++r.count;
    Float4 eye;
    // The nearest of the merged places is the one heard.
    if (position != nullptr && r.positional != 0 && CameraEye(&eye) &&
        SquaredDistance(eye, position) < SquaredDistance(eye, r.position)) {
      Copy3(r.position, position);
      SetUpFront(r.front, front);
    }
    return i;
  }
  for (int i = 0; i < kSoundRequestCount; ++i) {
    SoundRequest& r = g_requests.requests[i];
    if (r.timer > 0.0f) continue;
    // Clears what the expired request left, above all positional, which is not written below when
    // position is null.
    r = SoundRequest{};
    r.cueId = cue_id;
    r.timer = kSoundRequestLife;
    r.count = 1;
    r.playedCount = 0;
    r.priority = priority;
    if (position != nullptr) {
      r.positional = 1;
      Copy3(r.position, position);
      SetUpFront(r.front, front);
    }
    ++g_requests.liveCount;
    return i;
  }
  return -1;
}

// Starts the cue at once and returns the engine slot, or -1 when the cue already holds
// kTrackedSoundsPerCue records or the engine does not start it. It makes no hearing check;
// PlayTrackedSoundAt adds one.
int PlayTrackedSound(CueId cue_id, int priority, const float* position, const float* front) {
  int holding = 0;
  for (const TrackedSound& t : g_requests.tracked) {
    if (t.active != 0 && t.cueId == cue_id) ++holding;
  }
  if (holding >= kTrackedSoundsPerCue) return -1;

  int record = -1;
  if (g_requests.activeCount < kTrackedSoundCount) {
    for (int i = 0; i < kTrackedSoundCount; ++i) {
      if (g_requests.tracked[i].active == 0) {
        record = i;
        break;
      }
    }
  } else {
    // With no record free, the lowest priority gives way, and among equals the oldest. Priorities
    // 2, 1, 1 with ages 10, 5, 40 move record from 0 to 1 to 2.
    for (int i = 0; i < kTrackedSoundCount; ++i) {
      const TrackedSound& t = g_requests.tracked[i];
      if (t.active == 0) continue;
      if (record < 0 || t.priority < g_requests.tracked[record].priority ||
          (t.priority == g_requests.tracked[record].priority && t.age > g_requests.tracked[record].age)) {
        record = i;
      }
    }
    if (record >= 0) {
      TrackedSound& victim = g_requests.tracked[record];
      StopCueId(victim.cueId, 0);
      // Freed before the new cue starts, so a failed start leaves an empty record and a count that
      // still fits.
      victim.active = 0;
      --g_requests.activeCount;
    }
  }
  if (record < 0) return -1;

  int slot;
  // A position without a front plays as an unplaced sound. Placed requests do not meet this case,
  // as SetUpFront gives them (0, 1, 0) when the caller passed no front.
  if (position != nullptr && front != nullptr) {
    slot = PlayCue3D(cue_id, position, front, nullptr, kSoundPositional, -1, nullptr, 1.0f, 0);
  } else {
    const int kind = priority >= kTrackedVoicePriority ? kSoundVoice : kSoundEffect;
    slot = SoundPlayCue(cue_id, kind, -1, nullptr, 1.0f, 0);
  }
  if (slot < 0) return -1;
  TrackedSound& t = g_requests.tracked[record];
  t.active = 1;
  t.cueId = cue_id;
  t.priority = priority;
  t.age = 0.0f;
  t.slot = slot;
  ++g_requests.activeCount;
  return slot;
}

int PlayTrackedSoundAt(CueId cue_id, int priority, const float* position, const float* front) {
  if (IsBeyondHearing(position)) return -1;
  return PlayTrackedSound(cue_id, priority, position, front);
}

void MoveTrackedSound(int slot, const float* position, const float* front) {
  SoundUpdateCue3D(slot, position, front, nullptr);
}

bool IsTrackedSoundActive(int slot) { return IsCueSlotActive(slot); }

void StopCueSlotNow(int slot) { StopCueSlotFade(slot, 0); }

void UpdateSoundRequests() {
  if (g_requests.paused) return;
  const float frame = GetFrameTime();
  // A copy, because liveCount itself falls inside the loop as requests expire.
  int live = g_requests.liveCount;
  for (int i = 0; i < kSoundRequestCount && live > 0; ++i) {
    SoundRequest& r = g_requests.requests[i];
    if (r.timer <= 0.0f) continue;
    --live;
    // Plays on the first pass, then again when the count enters a new group of
    // kRequestsPerInstance. For a group size of 4, counts 1 to 3 share one instance (quotient 0)
    // and the fourth request starts another (quotient 1).
    if (r.playedCount == 0 || r.playedCount / kRequestsPerInstance != r.count / kRequestsPerInstance) {
      if (r.positional != 0) {
        PlayTrackedSound(r.cueId, r.priority, r.position, r.front);
      } else {
        PlayTrackedSound(r.cueId, r.priority, nullptr, nullptr);
      }
      // Set even when PlayTrackedSound gave -1, so a refused start is not retried at the next
      // update. The renewed timer keeps the entry open for later repeats to merge into.
      r.playedCount = r.count;
      r.timer = kSoundRequestLife;
    }
    r.timer -= frame;
    if (r.timer <= 0.0f) --g_requests.liveCount;
  }
  int active = g_requests.activeCount;
  for (int i = 0; i < kTrackedSoundCount && active > 0; ++i) {
    TrackedSound& t = g_requests.tracked[i];
    if (t.active == 0) continue;
    --active;
    // A sound ages while its slot is active; once the slot ends, its record is given back and
    // makes room under the total and per-cue limits.
    if (IsCueSlotActive(t.slot)) {
      t.age += frame;
    } else {
      t.active = 0;
      --g_requests.activeCount;
    }
  }
}

CueId ActionCueId(int cue_index) { return MakeBankCueId(g_requests.actionBank, cue_index); }

// Goes through the request table, so the result is a request index. Values 0 and 2 share cue 152
// and merge with each other while the request lives.
int PlayActionSe(int i) {
  if (i < 0 || i >= static_cast<int>(std::size(kActionSeCues))) return -1;
  return PlaySoundAt(ActionCueId(kActionSeCues[i]), 1, nullptr, nullptr);
}

int PlayActionSe151() {
  const CueId cue = ActionCueId(kActionSe151);
  // Unlike in PlayActionSe, a repeat is dropped rather than counted, so it cannot lead to a second
  // instance while the request lives.
  if (FindLiveRequest(cue) >= 0) return -1;
  return PlaySoundAt(cue, 2, nullptr, nullptr);
}

CueId GetActionCue91() { return ActionCueId(kActionCue91); }

// ---------------------------------------------------------- stage voices

namespace {
// Stage voices skip the request table and start at once. Cue and slot are stored even when the
// start fails, with slot -1.
int PlayStageVoiceCue(int cue_index) {
  const CueId cue = MakeVoiceCueId(cue_index);
  const int slot = PlayTrackedSound(cue, kStageVoicePriority, nullptr, nullptr);
  g_requests.stageVoiceCue = cue;
  g_requests.stageVoiceSlot = slot;
  return slot;
}
}  // namespace

int PlayStageVoiceLine(int n) {
  const StageVoiceLines& lines = GetStageVoiceLines();
  if (n < 0 || n >= static_cast<int>(std::size(lines.stage))) return -1;
  return PlayStageVoiceCue(lines.stage[n]);
}

int PlayFlaggedStageVoiceLine(int n, int flag) {
  const StageVoiceLines& lines = GetStageVoiceLines();
  const int32_t* table = flag != 0 ? lines.flaggedSet : lines.flaggedClear;
  if (n < 0 || n >= static_cast<int>(std::size(lines.flaggedSet))) return -1;
  return PlayStageVoiceCue(table[n]);
}

bool IsStageVoicePlaying() { return IsSoundPlaying(g_requests.stageVoiceCue); }

void StopStageVoiceLine() {
  if (IsStageVoicePlaying()) StopCueSlotNow(g_requests.stageVoiceSlot);
}

// ----------------------------------------------------------------- music

void StartStageMusic() {
  g_music.follow = true;
  g_music.stopped = false;
  g_music.alternativeWanted = false;
  // This sets follow anew: it ends up true just for a quest event whose QuestEventNoFollow is 0.
  ChooseStageMusic();
  if (g_music.track[0] == '\0') return;
  StartMusicTrack(g_music.track);
  g_music.characterMusicKey = 0;
  g_music.hold = false;
}

void ChooseStageMusic() {
  g_music.follow = false;
  g_music.alternative[0] = '\0';
  const int mode = GetGameMode();
  if (mode == 1) {
    CopyName(g_music.track, "051_Tessaridun");
    return;
  }
  if (mode == 2) {
    // The last floor has cue 26 to itself; other floors draw from 14 to 25, given a RandomBelow
    // result of 0 to 11.
    BgmCueName(g_music.track,
               IsLastTowerFloor() ? kBgmTowerLastFloorCue : kBgmTowerFirstCue + RandomBelow(kBgmTowerCues));
    return;
  }
  const QuestEvent* event = GetQuestEvent(-1);
  if (event == nullptr) {
    BgmCueName(g_music.track, kBgmNoQuestCue);
    return;
  }
  if (QuestEventNoFollow(event) == 0) g_music.follow = true;
  // Cue 35 is the default, overwritten when the event's key names a track. The alternative has no
  // default: an unmatched key leaves it empty, and WantedTrack then passes over it.
  BgmCueName(g_music.track, kBgmQuestCue);
  if (const char* found = FindBgmTrackName(QuestEventMusicKey(event))) {
    CopyName(g_music.track, found);
  }
  CopyName(g_music.alternative, FindBgmTrackName(QuestEventAltMusicKey(event)));
}

void StartMusicTrack(const char* name) {
  // name may be the front end's own copy of the current name, which
  // PlayBgm overwrites: work from a copy.
  char track[kTrackNameBytes];
  CopyName(track, name);
  // Kept so that UpdateStageMusic can ask whether this cue is still playing.
  g_music.cueId = FindCueIdInBank(GetBgmBank(), track);
  PlayBgm(track, nullptr, kMusicFadeSteps);
  MakeBgmNote(track);
  ResetBgmNote();
}

void UpdateStageMusic() {
  // These flags are tested first, because after a fade-out the cue no longer plays and the next
  // line would start it again.
  if (g_music.stopped || g_music.hold) return;
  if (!IsSoundPlaying(g_music.cueId)) StartMusicTrack(GetCurrentBgmName());
  if (!g_music.follow) return;
  const char* wanted = WantedTrack();
  // The wish lasts for one following update. To keep the alternative playing,
  // UseAlternativeStageMusic has to be called again before the next one, or the music falls back
  // to the stage's track.
  g_music.alternativeWanted = false;
  if (wanted == nullptr || std::strcmp(wanted, GetCurrentBgmName()) == 0) return;
  // The stop goes first: it acts on the track now current, which StartMusicTrack replaces.
  StopCurrentBgm(kMusicFadeSteps);
  StartMusicTrack(wanted);
}

void FadeOutStageMusic() {
  g_music.hold = true;
  StopCurrentBgm(kMusicFadeSteps);
}

void StopBgmFade30() {
  g_music.hold = true;
  StopCurrentBgm(kShortFadeSteps);
}

void SetStageMusicHold(bool flag) { g_music.hold = flag; }

void PlayQuestClearJingle() {
  // Without the hold, UpdateStageMusic could find the stage cue silent and start a track over the
  // jingle. The hold lasts until SetStageMusicHold(false) or a StartStageMusic that finds a track.
  g_music.hold = true;
  PlayBgmCue(GetQuestClearJingle(), nullptr, kMusicFadeSteps);
}

void StopStageMusic() {
  // Music that does not follow is left playing, but with stopped set it is not restarted when it
  // ends.
  if (g_music.follow) StopCurrentBgm(kMusicFadeSteps);
  g_music.stopped = true;
}

void ClearStageMusicStopped() { g_music.stopped = false; }
void MarkStageMusicStopped() { g_music.stopped = true; }
void StopFollowingStageMusic() { g_music.follow = false; }
void UseAlternativeStageMusic() { g_music.alternativeWanted = true; }

const char* SetCharacterMusic(uint32_t key) {
  const char* name = GetCharacterTheme(key);
  // A key without a theme clears the previous one, and following music then returns to the stage's
  // own choice.
  g_music.characterMusicKey = name != nullptr ? key : 0;
  return name;
}

// Hashes the names of cues 0 to 61 in turn and returns the first match, or null. Key 0 stands for
// no track and is not searched.
const char* FindBgmTrackName(uint32_t key) {
  if (key == 0) return nullptr;
  for (int i = 0; i < kBgmSearchCues; ++i) {
    const char* name = SoundGetCueName(kBgmBankIndex, i);
    if (name != nullptr && HashName(name) == key) return name;
  }
  return nullptr;
}

// ------------------------------------------------------ now-playing note

void MakeBgmNote(const char* name) {
  const char* lead = TextOrEmpty(GetSystemText("BGM_NOTE", 0));
  // Track names begin with a three-digit number; a name that does not
  // names no title.
  const bool numbered = name != nullptr && name[0] != '\0' &&
                        std::isdigit(static_cast<unsigned char>(name[1])) &&
                        std::isdigit(static_cast<unsigned char>(name[2]));
  const char* title = "";
  if (numbered) {
    // The second and third characters make the number, and title labels count from 0:
    // "051_Tessaridun" gives 10 * 5 + 1 = 51 and the label SOUND_TITLE_50.
    const int n = 10 * (name[1] - '0') + (name[2] - '0');
    char label[24];  // room for any int, though n - 1 is -1..98
    std::snprintf(label, sizeof label, "SOUND_TITLE_%02d", n - 1);
    title = TextOrEmpty(GetLabelText(kTextSound, label, 0));
  }
  std::snprintf(g_music.note, sizeof g_music.note, "%s%s", lead, title);
}

void ResetBgmNote() {
  g_music.alpha = 0.0f;
  g_music.step = kNoteStep;
  g_music.noteHold = kNoteHold;
}

// Alpha climbs from 0 in about twenty calls, is pinned at 1 while noteHold runs down, then falls.
// False means the text has been cleared; step stays negative after that, so further calls also
// give false until ResetBgmNote.
bool StepBgmNote() {
  g_music.alpha += g_music.step;
  if (g_music.alpha < 0.0f) {
    g_music.alpha = 0.0f;
    g_music.note[0] = '\0';
    return false;
  }
  if (g_music.alpha > 1.0f) {
    // With a scaled frame time of 1, the hold of 90 reaches 0 at the 90th pass here and drops
    // below it at the 91st, which turns the step around.
    g_music.noteHold -= GetScaledFrameTime();
    g_music.alpha = 1.0f;
    if (g_music.noteHold < 0.0f) g_music.step = -kNoteStep;
  }
  return true;
}

// ---------------------------------------------------------------- state

StageMusicState GetStageMusicState() {
  // The names are pointers into g_music, null when empty, so a later ChooseStageMusic changes the
  // text they show.
  return StageMusicState{OrNull(g_music.track),
                         OrNull(g_music.alternative),
                         g_music.characterMusicKey,
                         g_music.follow,
                         g_music.stopped,
                         g_music.alternativeWanted,
                         g_music.hold,
                         g_music.cueId};
}

const char* GetBgmNoteText() { return g_music.note; }
float GetBgmNoteAlpha() { return g_music.alpha; }
float GetBgmNoteStep() { return g_music.step; }
float GetBgmNoteHold() { return g_music.noteHold; }

const SoundRequest* GetSoundRequest(int i) {
  return i >= 0 && i < kSoundRequestCount ? &g_requests.requests[i] : nullptr;
}
int GetLiveSoundRequestCount() { return g_requests.liveCount; }
const TrackedSound* GetTrackedSound(int i) {
  return i >= 0 && i < kTrackedSoundCount ? &g_requests.tracked[i] : nullptr;
}
int GetActiveTrackedSoundCount() { return g_requests.activeCount; }
int GetActionSoundBank() { return g_requests.actionBank; }
