#pragma once
// SystemSettings: the one record of user settings (volumes, voice language,
// camera, display switches, message speed, resolution and screen mode, the
// input device with two sets of key and pad bindings for 20 actions,
// cheats, voice switches per character, content-pack switches). Its 436
// bytes are a save format: the record sits at offset 4 of the system data
// block that the system save file carries, little-endian, no header.
//
// Every field sits behind a setter that clamps or filters its argument and
// a getter; nothing else writes the record but the whole-record copies. It
// holds its defaults from program start.
//
// Threads: the game's tasks (main thread) and the window thread's start-up
// read, client size and device switch touch it; the device switch runs
// after the frame's tasks, so the two never overlap. No lock.
#include <cstddef>
#include <cstdint>

constexpr int kSettingsActions = 20;
constexpr int kSettingsBindingSets = 2;
constexpr int kCheatCount = 6;
constexpr int kVoiceRows = 11;
constexpr int kDlcPacks = 7;
constexpr int kButtonMasks = 6;
constexpr int32_t kNoPadSource = 24;

struct SystemSettings {
  int32_t level[3];
  int32_t music_volume;
  int32_t effect_volume;
  int32_t voice_volume;
  int32_t movie_volume;
  int32_t voice_language;
  uint8_t camera_invert_y;
  uint8_t camera_invert_x;
  uint8_t padding_34[2];
  int32_t camera_speed;
  uint8_t damage_numbers_shown;
  uint8_t hp_gauge_shown;
  uint8_t mini_map_shown;
  uint8_t subtitles_shown;
  int32_t message_speed;
  int32_t message_auto;
  int32_t resolution_row;
  int32_t screen_mode;
  int32_t input_device;
  int32_t button_masks[kButtonMasks];
  int32_t keys[kSettingsBindingSets][kSettingsActions];         // set-major
  int32_t pad_sources[kSettingsBindingSets][kSettingsActions];  // set-major
  uint8_t cheats[kCheatCount];
  uint8_t voice_switches[kVoiceRows];
  uint8_t option_byte;
  uint8_t dlc_packs[kDlcPacks];
  uint8_t padding_433[3];
};
static_assert(sizeof(SystemSettings) == 436);
static_assert(offsetof(SystemSettings, level) == 0);
static_assert(offsetof(SystemSettings, music_volume) == 12);
static_assert(offsetof(SystemSettings, effect_volume) == 16);
static_assert(offsetof(SystemSettings, voice_volume) == 20);
static_assert(offsetof(SystemSettings, movie_volume) == 24);
static_assert(offsetof(SystemSettings, voice_language) == 28);
static_assert(offsetof(SystemSettings, camera_invert_y) == 32);
static_assert(offsetof(SystemSettings, camera_invert_x) == 33);
static_assert(offsetof(SystemSettings, camera_speed) == 36);
static_assert(offsetof(SystemSettings, damage_numbers_shown) == 40);
static_assert(offsetof(SystemSettings, subtitles_shown) == 43);
static_assert(offsetof(SystemSettings, message_speed) == 44);
static_assert(offsetof(SystemSettings, message_auto) == 48);
static_assert(offsetof(SystemSettings, resolution_row) == 52);
static_assert(offsetof(SystemSettings, screen_mode) == 56);
static_assert(offsetof(SystemSettings, input_device) == 60);
static_assert(offsetof(SystemSettings, button_masks) == 64);
static_assert(offsetof(SystemSettings, keys) == 88);
static_assert(offsetof(SystemSettings, pad_sources) == 248);
static_assert(offsetof(SystemSettings, cheats) == 408);
static_assert(offsetof(SystemSettings, voice_switches) == 414);
static_assert(offsetof(SystemSettings, option_byte) == 425);
static_assert(offsetof(SystemSettings, dlc_packs) == 426);
static_assert(offsetof(SystemSettings, padding_433) == 433);

// ------------------------------------------------------------ whole record
void CopySystemSettingsOut(void* destination);
void CopySystemSettingsIn(const void* source);
// Every field to its default, each through its setter; padding zero.
void ResetSystemSettings();
// After a record was copied in from a file: every field through its setter
// again; a field whose setter ignores a bad value takes its default, key
// codes outside 0..255 become 0 and pad sources outside 0..24 become 24.
void ClampSystemSettings();

// ----------------------------------------------------------- scalar fields
void SetLegacyLevel0(int value);  // clamped to 0..4
void SetLegacyLevel1(int value);
void SetLegacyLevel2(int value);
int GetLegacyLevel0();
int GetLegacyLevel1();
int GetLegacyLevel2();
// Volumes 0..100 (clamped); the scales read value / 100.
void SetMusicVolume(int volume);
void SetEffectVolume(int volume);
void SetVoiceVolume(int volume);
void SetMovieVolume(int volume);
int GetMusicVolume();
int GetEffectVolume();
int GetVoiceVolume();
int GetMovieVolume();
float GetMusicVolumeScale();
float GetEffectVolumeScale();
float GetVoiceVolumeScale();
float GetMovieVolumeScale();
// Auto-advance 0..100 (clamped).
void SetMessageAuto(int value);
int GetMessageAuto();
float GetMessageAutoScale();
// 0 the voice banks whose names end in "en", 1 the others; other values
// are ignored.
void SetVoiceLanguage(int language);
int GetVoiceLanguage();
void SetCameraInvertY(uint8_t on);
void SetCameraInvertX(uint8_t on);
bool IsCameraInvertY();
bool IsCameraInvertX();
// 0..2; other values are ignored.
void SetCameraSpeed(int speed);
int GetCameraSpeed();
// 0..3; other values are ignored.
void SetMessageSpeed(int speed);
int GetMessageSpeed();
void SetDamageNumbersShown(uint8_t on);
void SetHpGaugeShown(uint8_t on);
void SetMiniMapShown(uint8_t on);
void SetSubtitlesShown(uint8_t on);
bool IsDamageNumbersShown();
bool IsHpGaugeShown();
bool IsMiniMapShown();
bool IsSubtitlesShown();
// A row of the window-size table (0..9); a value outside stores 5.
void SetResolutionIndex(int index);
int GetResolutionIndex();
// 0 window, 1 full screen, 2 borderless desktop window; outside stores 0.
void SetDisplayMode(int mode);
int GetDisplayMode();
// 0 keyboard, 1 pad; outside stores 0.
void SetInputDevice(int device);
int GetInputDevice();
void SetPadOptionSwitch(uint8_t value);
uint8_t GetPadOptionSwitch();

// ---------------------------------------------------------- indexed fields
// Setters ignore an index out of range; getters give 0 for it.
void SetPadButtonMask(int index, int mask);  // 0..5
int GetPadButtonMask(int index);
void SetCheatEnabled(int index, uint8_t on);  // 0..5
bool IsCheatEnabled(int index);
void SetCharacterVoiceSwitch(int row, uint8_t on);  // 0..10
bool IsCharacterVoiceOn(int row);
void SetDlcPackSwitch(int index, uint8_t on);  // 0..6
bool IsDlcPackSwitchOn(int index);
void ClearDlcPackSwitches();

// ---------------------------------------------------------------- bindings
// Device 0 keyboard, 1 pad. An action outside 0..19 stores nothing; a set
// or device outside 0..1 becomes 0. The value is stored as given.
void SetKeyBinding(int action, int set, int value, int device);
// 0 for an action, set or device out of range.
int GetKeyBinding(int action, int set, int device);
void ResetKeyboardBindings();
void ResetPadBindings();
// The default key and pad source of set 0 for an action (0 outside).
int DefaultKeyBinding(int action);
int DefaultPadBinding(int action);
// A pad source of either set of any action; never 24 (none).
bool IsPadButtonBound(int id);
// The first action whose pad source in `set` is id; -1 when none or
// unbound.
int FindPadButtonAction(int id, int set);
