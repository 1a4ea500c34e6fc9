// The story scene's sound requests: effect, music and voice slots served
// once per frame, the message voice with the lip-sync of the portraits
// that speak it, and the fades of the scene's sounds.
#include <cstring>

#include "adv/adv_player.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"

namespace {

// Music that holds the scene's end while it sounds begins with this,
// except the one name below.
constexpr char kHeldMusicPrefix[] = "jin";
constexpr char kFreeMusic[] = "jin01";
constexpr int kMusicChangeFade = 30;
// In this game mode the scene leaves the music playing at its end.
constexpr int kMusicKeptGameMode = 1;
// Character ids that the lip-sync targets -2 and -3 stand for.
constexpr int32_t kTargetFirstFour = -2;
constexpr int32_t kTargetSecondFour = -3;

enum : int32_t { kActionPlay = 0, kActionStop = 1, kActionVolume = 2 };

bool IsCueOfCallbackDone(const CGameSoundCallback* callback) {
  return callback == nullptr || callback->handle < 0 || !IsCueSlotActive(callback->handle);
}

void FadeOutSlots(AdvSoundSlot* slots, int count, int steps) {
  for (int i = 0; i < count; ++i) {
    if (slots[i].handle >= 0) StopCueOfCallback(&slots[i].callback, steps);
  }
}

// A play request that started no cue frees its slot at once: the name
// would otherwise keep it taken for the rest of the scene.
void FreeIfNotStarted(AdvSoundSlot* s) {
  if (s->handle >= 0) return;
  s->Clear();
  s->handle = -1;
}

// Stop and volume requests, the same for effects and music.
void ServeStopOrVolume(AdvSoundSlot* s) {
  if (s->action == kActionStop && s->handle >= 0) StopCueOfCallback(&s->callback, s->fade_frames);
  if (s->action == kActionVolume) SetCueSlotVolume(s->handle, 1.0f);
}

}  // namespace

bool AdvPlayer::StartPendingVoice() {
  // 1. Housekeeping.
  bool fading = false;
  auto look_after = [&fading](AdvSoundSlot& s) {
    if (s.handle < 0) return;
    if (s.callback.handle < 0) {
      s.Clear();
      s.handle = -1;
    } else if (s.action == kActionStop) {
      fading = true;
    }
  };
  for (AdvSoundSlot& s : effects) look_after(s);
  for (AdvSoundSlot& s : music) look_after(s);
  // 2. The pending message voice.
  if (pending_voice != nullptr && current_voice_callback != nullptr && current_voice_callback->handle < 0) {
    if (pending_voice[0] != '\0') {
      voice_handle = PlayVoiceCueByName(GetAdvVoiceBankName(), pending_voice, current_voice_callback);
      if (voice_handle < 0)
        voice_handle = PlayVoiceCueByName(GetSystemVoiceBankName(), pending_voice, current_voice_callback);
      widgets.SetVoiceSlot(voice_handle);
      widgets.SetVoiceCallback(current_voice_callback);
    } else {
      widgets.SetVoiceSlot(-1);
    }
    if (voice_handle >= 0) {
      const LipSyncEntry entry =
          lipsync_table != nullptr ? lipsync_table->Find(pending_voice) : LipSyncEntry{};
      if (entry.data != nullptr) {
        auto start = [this, &entry](int32_t id) {
          if (id < 0 || id >= kAdvCharacterIds || !characters[id].shown) return;
          const int32_t p = PortraitOf(id);
          if (p < 0 || lipsyncing_count >= kAdvLipSyncPortraits) return;
          portraits[p].StartLipSync(entry);
          lipsyncing[lipsyncing_count++] = p;
        };
        for (const int32_t target : pending_targets) {
          if (target >= 0 && target < kAdvCharacterIds) {
            start(target);
          } else if (target == kTargetFirstFour) {
            for (int32_t id = 0; id < 4; ++id) start(id);
          } else if (target == kTargetSecondFour) {
            for (int32_t id = 4; id < 8; ++id) start(id);
          }
        }
      }
      lipsync_waiting = true;
    }
    pending_voice = nullptr;
  }
  // 3.
  if (lipsync_waiting && IsCueOfCallbackDone(current_voice_callback)) lipsync_waiting = false;
  return fading;
}

void AdvPlayer::ServeEffectSlots() {
  for (AdvSoundSlot& s : effects) {
    if (!s.pending) continue;
    if (s.action == kActionPlay) {
      if (!IsSkipping()) {
        s.handle = PlaySe(GetAdvSeBankName(), s.name, &s.callback, s.fade_frames);
        if (s.handle < 0) s.handle = PlaySe(GetSystemSeBankName(), s.name, &s.callback, s.fade_frames);
      }
      FreeIfNotStarted(&s);
    } else {
      ServeStopOrVolume(&s);
    }
    s.pending = false;
  }
}

void AdvPlayer::ServeMusicSlots() {
  for (AdvSoundSlot& s : music) {
    if (!s.pending) continue;
    if (s.action == kActionPlay) {
      FadeOutMusic(kMusicChangeFade);
      s.handle = PlayBgm(s.name, &s.callback, s.fade_frames);
      // Such music must finish before the scene may end: as a slot asked
      // to stop it counts as fading for as long as it sounds.
      if (s.handle >= 0 && std::strncmp(s.name, kHeldMusicPrefix, 3) == 0 &&
          std::strcmp(s.name, kFreeMusic) != 0)
        s.action = kActionStop;
      FreeIfNotStarted(&s);
    } else {
      ServeStopOrVolume(&s);
    }
    s.pending = false;
  }
}

void AdvPlayer::ServeVoiceSlots() {
  for (AdvSoundSlot& s : voices) {
    if (!s.pending) continue;
    if (s.action == kActionPlay) {
      // The other voice slot's voice is stopped here, so its slot is
      // free for the next voice command.
      for (AdvSoundSlot& other : voices) {
        if (&other != &s && !other.pending) other.Clear();
      }
      const bool card_counting = mode == 11;
      QueueVoice(s.name, -1, -1, -1, card_counting);
      if (card_counting) mode = 12;
    } else if (s.action == kActionStop) {
      StopMessageVoice();
    } else if (s.action == kActionVolume) {
      if (voice_handle >= 0 && current_voice_callback != nullptr) SetCueSlotVolume(voice_handle, 1.0f);
    }
    s.pending = false;
  }
}

void AdvPlayer::QueueVoice(const char* name, int32_t message_id, int32_t first, int32_t second, bool keep) {
  StopLipSyncAndVoice();
  pending_voice = name;
  voice_message_id = message_id;
  pending_targets[0] = first;
  pending_targets[1] = second;
  if (!keep && IsSkipping())
    pending_voice = nullptr;
  else
    NextVoiceCallback();
}

void AdvPlayer::StopLipSyncAndVoice() {
  for (int32_t i = 0; i < lipsyncing_count && i < kAdvLipSyncPortraits; ++i) {
    if (lipsyncing[i] >= 0 && lipsyncing[i] < portrait_count) portraits[lipsyncing[i]].StopLipSync();
    lipsyncing[i] = -1;
  }
  lipsyncing_count = 0;
  StopMessageVoice();
}

void AdvPlayer::StopMessageVoice() {
  if (voice_handle < 0 || current_voice_callback == nullptr) return;
  StopCueOfCallback(current_voice_callback, 0);
  voice_handle = -1;
}

void AdvPlayer::FadeOutEffects(int steps) { FadeOutSlots(effects, kAdvEffectSlots, steps); }
void AdvPlayer::FadeOutMusic(int steps) { FadeOutSlots(music, kAdvMusicSlots, steps); }
void AdvPlayer::FadeOutVoiceSlots(int steps) { FadeOutSlots(voices, kAdvVoiceSlots, steps); }

void AdvPlayer::FadeOutAllSounds(int steps) {
  FadeOutEffects(steps);
  if (GetGameMode() != kMusicKeptGameMode) FadeOutMusic(steps);
  FadeOutVoiceSlots(steps);
  if (voice_handle >= 0 && current_voice_callback != nullptr)
    StopCueOfCallback(current_voice_callback, steps);
}

void AdvPlayer::NextVoiceCallback() {
  voice_callback_index = (voice_callback_index + 1) % 2;
  current_voice_callback = &voice_callbacks[voice_callback_index];
}
