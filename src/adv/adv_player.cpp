#include "adv/adv_player.h"

#include <algorithm>
#include <cstring>

#include "assets/csv_table.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "system/game_mem.h"

namespace {

constexpr const char* kScriptAreas[] = {"adv_script", "adv_script_mem", "lipsync_mp", "script_csv"};
constexpr int kPackSlots = 3;
constexpr float kEndFadeFrames = 30.0f;

void ForgetHandle(CGameSoundCallback* callback) { callback->handle = -1; }

template <class Seek, size_t N>
int32_t CountUsed(const Seek (&seeks)[N]) {
  int32_t n = 0;
  for (const Seek& s : seeks) n += s.used ? 1 : 0;
  return n;
}

void StopFading(CGameSoundCallback* callback, int steps) {
  if (callback->handle >= 0) StopCueSlotFade(callback->handle, steps);
}

}  // namespace

void AdvPlayer::Reset() {
  // 1.
  start_hold = false;
  mode = 0;
  message_shown = false;
  message_time = 0.0f;
  // 2.
  csv_count = 0;
  csv_tables = nullptr;
  portraits = nullptr;
  portrait_count = 0;
  for (AdvCharacterState& c : characters) c = AdvCharacterState{};
  mobs = nullptr;
  mob_count = 0;
  backgrounds = nullptr;
  background_count = 0;
  background_shown = -1;
  std::fill(std::begin(background_rgba), std::end(background_rgba), 0.0f);
  // 3.
  voice_handle = -1;
  voice_callback_index = 0;
  for (CGameSoundCallback& c : voice_callbacks) ForgetHandle(&c);
  current_voice_callback = &voice_callbacks[0];
  voice_message_id = -1;
  pending_voice = nullptr;
  pending_targets[0] = pending_targets[1] = -1;
  // 4.
  lipsync_names.Clear();
  lipsyncing_count = 0;
  std::fill(std::begin(lipsyncing), std::end(lipsyncing), -1);
  // 5.
  auto_mode = GetAdvAutoFlag();
  skip_mode = GetAdvSkipFlag();
  read_skip_mode = GetAdvReadSkipFlag();
  names_shown = true;
  // 6.
  widgets.Reset();
  widgets.SetOwner(this);
  widgets.SetAutoMode(auto_mode);
  widgets.SetSkipMode(skip_mode);
  widgets.SetReadSkipMode(read_skip_mode);
  widgets.SetNameVisible(names_shown);
  // 7.
  zoom.Init();
  end_fade.Reset();
  // 8.
  fade_at_end = true;
  end_fade_started = false;
  window_hidden = false;
  news_mode = false;
  read_skip_hold = false;
  // 9.
  ResetInterpreter();
  // 10.
  packs.Init();
  packs.MakeBuff(kPackSlots);
  // 11.
  backlog = widgets.GetBackLog();
  script_data = nullptr;
  script_sizes = nullptr;
  script_names = nullptr;
  lipsync_waiting = false;
  // 12. While raised, the scene draws the cross-fade in its own order.
  SetSceneDrawsCrossFade(true);
}

void AdvPlayer::FreePictures() {
  if (backgrounds != nullptr) {
    for (int32_t i = 0; i < background_count; ++i) backgrounds[i].Release();
  }
  delete[] backgrounds;
  backgrounds = nullptr;
  background_count = 0;
  background_shown = -1;
  if (mobs != nullptr) {
    for (int32_t i = 0; i < mob_count; ++i) mobs[i].Release();
  }
  delete[] mobs;
  mobs = nullptr;
  mob_count = 0;
  if (portraits != nullptr) {
    for (int32_t i = 0; i < portrait_count; ++i) portraits[i].Release();
  }
  delete[] portraits;
  portraits = nullptr;
  portrait_count = 0;
}

void AdvPlayer::ReleaseSceneAssets() {
  mode = 0;
  message_shown = false;
  message_time = 0.0f;
  FreePictures();
}

void AdvPlayer::Release() {
  // 1.
  FadeOutAllSounds(kAdvSoundFadeSteps);
  for (CGameSoundCallback& c : voice_callbacks) ForgetHandle(&c);
  mode = 0;
  // 2.
  FreePictures();
  // 3.
  delete[] script_data;
  script_data = nullptr;
  delete[] script_sizes;
  script_sizes = nullptr;
  delete[] script_names;
  script_names = nullptr;
  script_count = 0;
  if (csv_tables != nullptr) {
    for (int32_t i = 0; i < csv_count; ++i) csv_tables[i].Release();
  }
  delete[] csv_tables;
  csv_tables = nullptr;
  csv_count = 0;
  // 4.
  ReleaseInterpreter();
  // 5.
  packs.Release();
  end_fade.Disable();
  zoom.Release();
  widgets.Release();
  lipsync_names.Release();
  // 6.
  for (const char* area : kScriptAreas) GetGameMem()->ReleaseArea(area);
  // 7.
  SetSceneDrawsCrossFade(false);
}

void AdvPlayer::ResetInterpreter() {
  script.Reset();
  script_index = 0;
  read_tracking = false;
  read_row = 0;
  script_list = nullptr;
  std::fill(std::begin(tables), std::end(tables), nullptr);
  blank_request = -1;
  wait_counter = -1;
  open_levels = 0;
  message_pending = false;
  close_talk = false;
  last_message_number = -1;
  background_pending = false;
  place_pending = false;
  close_place_name = false;
  chapter_pending = false;
  banner_pending = false;
  close_all = false;
  last_command = -1;
  std::fill(std::begin(command_enabled), std::end(command_enabled), true);
  for (auto& s : portrait_seeks) s = AdvPortraitSeek{};
  for (auto& s : mob_seeks) s = AdvMobSeek{};
  for (auto& s : background_seeks) s = AdvBackgroundSeek{};
  for (auto& q : portrait_queue) q = AdvPortraitRequest{};
  for (auto& q : mob_queue) q = AdvMobRequest{};
  for (auto& q : pose_clip_queue) q = AdvPoseClipRequest{};
  for (auto* queue : {&expression_queue, &pose_queue, &effect_queue}) {
    for (auto& q : *queue) q = AdvTimedRequest{};
  }
  auto reset_slot = [](AdvSoundSlot& s) {
    ForgetHandle(&s.callback);
    s.name[0] = '\0';
    s.handle = -1;
    s.reserved = 0.0f;
    s.fade_frames = 0;
    s.volume = 100;
    s.action = -1;
    s.count = 0;
    s.pending = false;
  };
  for (AdvSoundSlot& s : music) reset_slot(s);
  for (AdvSoundSlot& s : effects) reset_slot(s);
  for (AdvSoundSlot& s : voices) reset_slot(s);
  ending = false;
  shake_pending = false;
  zoom_pending = false;
  next_scene = false;
  name_display_request = -1;
  portrait_restore_request = -1;
  script_fade.Reset();
}

void AdvPlayer::ReleaseInterpreter() {
  script.Clear();
  open_levels = 0;
  script_list = nullptr;
  script_fade.Disable();
  for (AdvSoundSlot& s : music) ForgetHandle(&s.callback);
  for (AdvSoundSlot& s : effects) ForgetHandle(&s.callback);
  for (AdvSoundSlot& s : voices) ForgetHandle(&s.callback);
}

void AdvPlayer::FadeOutAllSounds(int steps) {
  for (AdvSoundSlot& s : music) StopFading(&s.callback, steps);
  for (AdvSoundSlot& s : effects) StopFading(&s.callback, steps);
  for (AdvSoundSlot& s : voices) StopFading(&s.callback, steps);
  for (CGameSoundCallback& c : voice_callbacks) StopFading(&c, steps);
}

// The packs, the scene start and the pictures load nothing yet: no script
// opens, so a scene ends on its first update.
bool AdvPlayer::LoadPacks(int32_t kind) {
  scenario_kind = kind;
  script_kind = kind;
  return true;
}

void AdvPlayer::BindPacks() {}

int32_t AdvPlayer::StartSceneByName(const char* name, bool fade, bool hold) {
  (void)name;
  fade_at_end = fade;
  start_hold = hold;
  return scene_index;
}

void AdvPlayer::StartSceneByIndex(int32_t index, bool fade) {
  (void)index;
  fade_at_end = fade;
}

int32_t AdvPlayer::CountPortraits() {
  portrait_count = std::min(CountUsed(portrait_seeks), kAdvMaxPortraits);
  portraits = portrait_count > 0 ? new AdvPortrait[portrait_count] : nullptr;
  return portrait_count;
}

int32_t AdvPlayer::CountBackgrounds() {
  background_count = CountUsed(background_seeks);
  backgrounds = background_count > 0 ? new AdvPicture[background_count] : nullptr;
  return background_count;
}

int32_t AdvPlayer::CountMobs() {
  mob_count = CountUsed(mob_seeks);
  mobs = mob_count > 0 ? new AdvPicture[mob_count] : nullptr;
  return mob_count;
}

void AdvPlayer::LoadPortrait(int32_t i) {
  if (i < 0 || i >= portrait_count) return;
  const AdvPortraitSeek& seek = portrait_seeks[i];
  portraits[i].Init(i, seek.index, seek.character, seek.pose);
}

void AdvPlayer::FinishPortrait(int32_t) {}

void AdvPlayer::LoadBackground(int32_t i) {
  if (i >= 0 && i < background_count) backgrounds[i].Init();
}

void AdvPlayer::FinishBackground(int32_t) {}

void AdvPlayer::LoadMob(int32_t i) {
  if (i >= 0 && i < mob_count) mobs[i].Init();
}

void AdvPlayer::FinishMob(int32_t) {}

void AdvPlayer::Tick() {}

int AdvPlayer::Update() {
  int result = kAdvRunning;
  if (next_scene) {
    next_scene = false;
    read_skip_hold = false;
    return kAdvNextScene;
  }
  if (start_hold) {
    start_hold = false;
    read_skip_hold = true;
  }
  if (ending) {
    ending = false;
    FadeOutAllSounds(kAdvSoundFadeSteps);
    return kAdvEndingAsked;
  }
  if (IsScriptEnded()) {
    if (fade_at_end && !end_fade_started) {
      end_fade.FadeOut(kEndFadeFrames, 1.0f);
      FadeOutAllSounds(kAdvSoundFadeSteps);
      end_fade_started = true;
    }
    if (!fade_at_end || end_fade.IsIdle()) result = kAdvScriptEnded;
  }
  end_fade.Update(1.0f);
  return result;
}

void AdvPlayer::Draw() {}
