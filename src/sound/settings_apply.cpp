/*
 * Copies the volume scales and voice switches of the settings into engine categories, then has the
 * input bindings applied.
 */
#include "sound/settings_apply.h"

#include "input/input_settings.h"
#include "sound/sound_front.h"
#include "system/system_settings.h"

namespace {

constexpr int kMusicCategory = 3;
constexpr int kVoiceCategory = 4;
constexpr int kFirstCharacterCategory = 5;
constexpr int kEffectCategory = 19;
constexpr int kOtherVoiceCategories[] = {15, 16, 17, 18};

}  // namespace

void ApplySystemSettings() {
  SetSoundCategoryVolume(kMusicCategory, GetMusicVolumeScale());
  SetSoundCategoryVolume(kEffectCategory, GetEffectVolumeScale());
  const float voice = GetVoiceVolumeScale();
  SetSoundCategoryVolume(kVoiceCategory, voice);
  for (int row = 0; row < kVoiceRows; ++row) {
    // A row switched off is silenced in its own categories only; category 4 keeps the voice
    // volume.
    const float volume = IsCharacterVoiceOn(row) ? voice : 0.0f;
    // The last row spreads one volume over four categories; row 9, the last single one, goes to
    // 14.
    if (row < kVoiceRows - 1) {
      SetSoundCategoryVolume(kFirstCharacterCategory + row, volume);
    } else {
      for (int category : kOtherVoiceCategories) SetSoundCategoryVolume(category, volume);
    }
  }
  ApplyInputBindings();
}
