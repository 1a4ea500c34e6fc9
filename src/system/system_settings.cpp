/*
 * Keeps the user settings in one fixed-layout record inside the system data block, behind setters
 * that clamp, replace or drop bad values. A reset zeroes the record and stores the defaults
 * through those setters; a static object does this during static initialisation. Loading takes two
 * steps: CopySystemSettingsIn overwrites the record unchecked, then ClampSystemSettings brings its
 * numeric ranges back in order, which the getters rely on because they return what is stored.
 * Bindings are held per device in two sets, indexed by set and then action.
 */
#include "system/system_settings.h"

#include <cstring>

#include "system/files/save_blocks.h"

namespace {

// Set 0 defaults of the 20 actions: keyboard scan codes and pad sources.
constexpr int32_t kDefaultKeys[kSettingsActions] = {17,  31,  32, 30, 72, 76, 77, 75, 200, 208,
                                                    205, 203, 23, 24, 38, 37, 16, 19, 15,  35};
// No source appears twice, so under the defaults each one leads to a single action. Source 0 is a
// real one (action 19), so 0 cannot mark an empty pad slot; kNoPadSource does.
constexpr int32_t kDefaultPadSources[kSettingsActions] = {14, 15, 17, 16, 18, 19, 21, 20, 2, 4,
                                                          3,  5,  13, 10, 11, 12, 6,  7,  1, 0};
constexpr int32_t kDefaultMasks[kButtonMasks] = {0x200, 0x400, 0x100, 0x800, 0x40, 0x80};

// The record lives at offset 4 of the system data block.
SystemSettings& Record() { return GetSystemDataBlock()->settings; }

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }
float Scale(int32_t value) { return static_cast<float>(value) / 100.0f; }

// The record holds its defaults from program start.
struct DefaultsAtStart {
  // GetSystemDataBlock must already work at this point, during dynamic initialisation. The default
  // tables are constexpr and therefore ready. Static initialisers in other source files have no
  // fixed order relative to this one, so they should not count on the defaults.
  DefaultsAtStart() { ResetSystemSettings(); }
} g_defaults_at_start;

}  // namespace

void CopySystemSettingsOut(void* destination) {
  // The destination must have room for the whole 436-byte record, padding included.
  if (destination != nullptr) std::memcpy(destination, &Record(), sizeof(SystemSettings));
}

void CopySystemSettingsIn(const void* source) {
  // Values are taken as they come, with no range check. The source must supply all 436 bytes and
  // must not overlap the record, as memcpy requires.
  if (source != nullptr) std::memcpy(&Record(), source, sizeof(SystemSettings));
}

void ResetSystemSettings() {
  // Clears the padding too, which no setter reaches, so two freshly reset records are equal byte
  // for byte.
  std::memset(&Record(), 0, sizeof(SystemSettings));
  SetLegacyLevel0(4);
  SetLegacyLevel1(4);
  SetLegacyLevel2(4);
  SetMusicVolume(100);
  SetEffectVolume(100);
  SetVoiceVolume(100);
  SetMovieVolume(100);
  SetVoiceLanguage(0);
  SetCameraInvertY(0);
  SetCameraInvertX(0);
  SetCameraSpeed(1);
  SetDamageNumbersShown(1);
  SetHpGaugeShown(1);
  SetMiniMapShown(1);
  SetSubtitlesShown(1);
  SetMessageSpeed(0);
  SetMessageAuto(0);
  // Row 5 is also the fallback of SetResolutionIndex, so a reset and a repaired bad index end at
  // the same row.
  SetResolutionIndex(5);
  SetDisplayMode(0);
  SetInputDevice(0);
  for (int i = 0; i < kButtonMasks; ++i) SetPadButtonMask(i, kDefaultMasks[i]);
  ResetKeyboardBindings();
  ResetPadBindings();
  for (int i = 0; i < kCheatCount; ++i) SetCheatEnabled(i, 0);
  // Voice switches start on while cheats and pack switches start off, so an all-zero record is not
  // the default record.
  for (int r = 0; r < kVoiceRows; ++r) SetCharacterVoiceSwitch(r, 1);
  SetPadOptionSwitch(1);
  ClearDlcPackSwitches();
}

void ClampSystemSettings() {
  SystemSettings& s = Record();
  for (int i = 0; i < 3; ++i) s.level[i] = Clamp(s.level[i], 0, 4);
  // Passing a field its own stored value repairs it: a music volume of 250 becomes 100, and one
  // already in range is rewritten unchanged.
  SetMusicVolume(s.music_volume);
  SetEffectVolume(s.effect_volume);
  SetVoiceVolume(s.voice_volume);
  SetMovieVolume(s.movie_volume);
  SetMessageAuto(s.message_auto);
  // These setters ignore a bad value instead of clamping it: a stored one
  // out of range takes the default.
  if (s.voice_language != 0 && s.voice_language != 1) s.voice_language = 0;
  if (s.camera_speed < 0 || s.camera_speed > 2) s.camera_speed = 1;
  if (s.message_speed < 0 || s.message_speed > 3) s.message_speed = 0;
  // These three replace a bad value instead of moving it to the nearest bound: a stored row of 12
  // becomes 5, a screen mode of 3 becomes 0.
  SetResolutionIndex(s.resolution_row);
  SetDisplayMode(s.screen_mode);
  SetInputDevice(s.input_device);
  for (int set = 0; set < kSettingsBindingSets; ++set) {
    for (int a = 0; a < kSettingsActions; ++a) {
      // 0 is what ResetKeyboardBindings puts in the second set, so a bad code ends up like an
      // empty key slot.
      if (s.keys[set][a] < 0 || s.keys[set][a] > 255) s.keys[set][a] = 0;
      // 24 itself passes the test because it is the marker for an empty slot.
      if (s.pad_sources[set][a] < 0 || s.pad_sources[set][a] > kNoPadSource)
        s.pad_sources[set][a] = kNoPadSource;
    }
  }
  // The padding may hold whatever bytes were copied in; zeroing it keeps them out of later copies.
  // On/off bytes need no repair, since their getters take any nonzero value as on.
  std::memset(s.padding_34, 0, sizeof s.padding_34);
  std::memset(s.padding_433, 0, sizeof s.padding_433);
}

// ------------------------------------------------------------ scalar fields

void SetLegacyLevel0(int value) { Record().level[0] = Clamp(value, 0, 4); }
void SetLegacyLevel1(int value) { Record().level[1] = Clamp(value, 0, 4); }
void SetLegacyLevel2(int value) { Record().level[2] = Clamp(value, 0, 4); }
int GetLegacyLevel0() { return Record().level[0]; }
int GetLegacyLevel1() { return Record().level[1]; }
int GetLegacyLevel2() { return Record().level[2]; }

// Volumes move to the nearer bound: -5 stores 0 and 130 stores 100. That keeps the matching scale
// between 0.0 and 1.0.
void SetMusicVolume(int volume) { Record().music_volume = Clamp(volume, 0, 100); }
void SetEffectVolume(int volume) { Record().effect_volume = Clamp(volume, 0, 100); }
void SetVoiceVolume(int volume) { Record().voice_volume = Clamp(volume, 0, 100); }
void SetMovieVolume(int volume) { Record().movie_volume = Clamp(volume, 0, 100); }
int GetMusicVolume() { return Record().music_volume; }
int GetEffectVolume() { return Record().effect_volume; }
int GetVoiceVolume() { return Record().voice_volume; }
int GetMovieVolume() { return Record().movie_volume; }
float GetMusicVolumeScale() { return Scale(Record().music_volume); }
float GetEffectVolumeScale() { return Scale(Record().effect_volume); }
float GetVoiceVolumeScale() { return Scale(Record().voice_volume); }
float GetMovieVolumeScale() { return Scale(Record().movie_volume); }

void SetMessageAuto(int value) { Record().message_auto = Clamp(value, 0, 100); }
int GetMessageAuto() { return Record().message_auto; }
float GetMessageAutoScale() { return Scale(Record().message_auto); }

void SetVoiceLanguage(int language) {
  // A rejected value leaves the previous choice in place and the caller gets no sign of it.
  if (language == 0 || language == 1) Record().voice_language = language;
}
int GetVoiceLanguage() { return Record().voice_language; }

// The byte is stored as given, not reduced to 0 or 1; only the getter turns it into a bool.
void SetCameraInvertY(uint8_t on) { Record().camera_invert_y = on; }
void SetCameraInvertX(uint8_t on) { Record().camera_invert_x = on; }
bool IsCameraInvertY() { return Record().camera_invert_y != 0; }
bool IsCameraInvertX() { return Record().camera_invert_x != 0; }

void SetCameraSpeed(int speed) {
  if (speed >= 0 && speed <= 2) Record().camera_speed = speed;
}
int GetCameraSpeed() { return Record().camera_speed; }

void SetMessageSpeed(int speed) {
  if (speed >= 0 && speed <= 3) Record().message_speed = speed;
}
int GetMessageSpeed() { return Record().message_speed; }

void SetDamageNumbersShown(uint8_t on) { Record().damage_numbers_shown = on; }
void SetHpGaugeShown(uint8_t on) { Record().hp_gauge_shown = on; }
void SetMiniMapShown(uint8_t on) { Record().mini_map_shown = on; }
void SetSubtitlesShown(uint8_t on) { Record().subtitles_shown = on; }
bool IsDamageNumbersShown() { return Record().damage_numbers_shown != 0; }
bool IsHpGaugeShown() { return Record().hp_gauge_shown != 0; }
bool IsMiniMapShown() { return Record().mini_map_shown != 0; }
bool IsSubtitlesShown() { return Record().subtitles_shown != 0; }

// Index 10 stores 5, not 9: a row past the end says nothing about which size was wanted, so the
// default row is used.
void SetResolutionIndex(int index) { Record().resolution_row = (index < 0 || index > 9) ? 5 : index; }
int GetResolutionIndex() { return Record().resolution_row; }

void SetDisplayMode(int mode) { Record().screen_mode = (mode < 0 || mode > 2) ? 0 : mode; }
int GetDisplayMode() { return Record().screen_mode; }

void SetInputDevice(int device) { Record().input_device = (device < 0 || device > 1) ? 0 : device; }
int GetInputDevice() { return Record().input_device; }

void SetPadOptionSwitch(uint8_t value) { Record().option_byte = value; }
uint8_t GetPadOptionSwitch() { return Record().option_byte; }

// ----------------------------------------------------------- indexed fields

void SetPadButtonMask(int index, int mask) {
  // Only the index is checked; the mask is stored unfiltered.
  if (index >= 0 && index < kButtonMasks) Record().button_masks[index] = mask;
}
int GetPadButtonMask(int index) {
  return index >= 0 && index < kButtonMasks ? Record().button_masks[index] : 0;
}

void SetCheatEnabled(int index, uint8_t on) {
  if (index >= 0 && index < kCheatCount) Record().cheats[index] = on;
}
// The index test must stay first: && stops there, so a bad index never reads outside the array.
bool IsCheatEnabled(int index) { return index >= 0 && index < kCheatCount && Record().cheats[index] != 0; }

void SetCharacterVoiceSwitch(int row, uint8_t on) {
  if (row >= 0 && row < kVoiceRows) Record().voice_switches[row] = on;
}
// A row out of range reads as off, even though the real rows default to on.
bool IsCharacterVoiceOn(int row) { return row >= 0 && row < kVoiceRows && Record().voice_switches[row] != 0; }

void SetDlcPackSwitch(int index, uint8_t on) {
  if (index >= 0 && index < kDlcPacks) Record().dlc_packs[index] = on;
}
bool IsDlcPackSwitchOn(int index) {
  return index >= 0 && index < kDlcPacks && Record().dlc_packs[index] != 0;
}
void ClearDlcPackSwitches() {
  for (int i = 0; i < kDlcPacks; ++i) SetDlcPackSwitch(i, 0);
}

// ----------------------------------------------------------------- bindings

void SetKeyBinding(int action, int set, int value, int device) {
  if (action < 0 || action >= kSettingsActions) return;
  // Unlike a bad action, a bad set is not dropped: a call with set 5 overwrites the binding in set
  // 0.
  if (set < 0 || set >= kSettingsBindingSets) set = 0;
  if (device == 1) {
    Record().pad_sources[set][action] = value;
  } else {
    // Any device other than 1 lands here, so device 7 writes the keyboard table, whereas
    // GetKeyBinding answers 0 for that device.
    Record().keys[set][action] = value;
  }
}

int GetKeyBinding(int action, int set, int device) {
  // A bad set is refused here, not mapped to set 0 as in SetKeyBinding. The 0 returned can also be
  // a stored binding, such as pad source 0, so it does not by itself signal a bad argument.
  if (action < 0 || action >= kSettingsActions || set < 0 || set >= kSettingsBindingSets) return 0;
  if (device == 0) return Record().keys[set][action];
  if (device == 1) return Record().pad_sources[set][action];
  return 0;
}

void ResetKeyboardBindings() {
  for (int a = 0; a < kSettingsActions; ++a) {
    SetKeyBinding(a, 0, kDefaultKeys[a], 0);
    // The second keyboard set starts empty, with 0 in every slot.
    SetKeyBinding(a, 1, 0, 0);
  }
}

void ResetPadBindings() {
  for (int a = 0; a < kSettingsActions; ++a) {
    SetKeyBinding(a, 0, kDefaultPadSources[a], 1);
    // An empty pad slot needs kNoPadSource; a 0 here would bind source 0 to every action of the
    // second set.
    SetKeyBinding(a, 1, kNoPadSource, 1);
  }
}

int DefaultKeyBinding(int action) {
  return action >= 0 && action < kSettingsActions ? kDefaultKeys[action] : 0;
}

int DefaultPadBinding(int action) {
  // 0 is also the true default of action 19, so a caller that must tell the two apart has to check
  // the action itself.
  return action >= 0 && action < kSettingsActions ? kDefaultPadSources[action] : 0;
}

bool IsPadButtonBound(int id) {
  // Empty slots hold this same number, so without the test the scan would find one and report "no
  // source" as bound.
  if (id == kNoPadSource) return false;
  for (int set = 0; set < kSettingsBindingSets; ++set) {
    for (int a = 0; a < kSettingsActions; ++a) {
      if (Record().pad_sources[set][a] == id) return true;
    }
  }
  return false;
}

int FindPadButtonAction(int id, int set) {
  // The bound test covers both sets, so a source used only in set 1 passes it even when set is 0;
  // the search below then finds nothing and gives -1. It also turns away kNoPadSource, which would
  // otherwise match the first empty slot.
  if (!IsPadButtonBound(id) || set < 0 || set >= kSettingsBindingSets) return -1;
  for (int a = 0; a < kSettingsActions; ++a) {
    // SetKeyBinding does not look for duplicates, so one source may serve several actions; the
    // lowest action number wins. With the defaults, source 14 in set 0 gives action 0 and source 2
    // gives action 8.
    if (Record().pad_sources[set][a] == id) return a;
  }
  return -1;
}
