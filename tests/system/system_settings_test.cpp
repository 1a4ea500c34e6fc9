// The settings record: its bytes as the save file carries them, the rule of
// every setter, the mending of a record read from a file, and the whole-record
// copies the settings screen makes.
#include "system/system_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

namespace {

using RecordBytes = std::array<uint8_t, sizeof(SystemSettings)>;

// The keyboard table follows the six four-byte button masks: 64 + 6 * 4 = 88.
constexpr int kKeysOffset = 88;
// The pad table follows the keyboard table directly: 88 + 160 = 248. It ends at 408, where the
// cheat bytes begin.
constexpr int kPadSourcesOffset = 248;
// Size of one table, keyboard or pad: 2 sets * 20 actions * 4 bytes = 160.
constexpr int kBindingBytes = kSettingsBindingSets * kSettingsActions * 4;

// Snapshot of the live record as raw bytes. Comparing two of these catches stray writes anywhere,
// padding included, which a comparison field by field would miss.
RecordBytes Bytes() {
  RecordBytes bytes;
  CopySystemSettingsOut(bytes.data());
  return bytes;
}

// The same snapshot as Bytes, but typed. Changing the returned copy leaves the live settings alone
// until it is handed to CopySystemSettingsIn.
SystemSettings Record() {
  SystemSettings record;
  CopySystemSettingsOut(&record);
  return record;
}

// Little-endian; four-byte fields are signed.
int64_t ReadField(const RecordBytes& bytes, int offset, int width) {
  // Single bytes stay unsigned, so a stored 0xC3 reads as 195 and not as a negative number.
  if (width == 1) return bytes[offset];
  uint32_t value = 0;
  // Starts at the highest byte and shifts down to the lowest, so the result does not depend on the
  // host's byte order. The bytes 00 02 00 00 give 0x200, and four 0xFF bytes give -1 after the
  // cast.
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[offset + i];
  return static_cast<int32_t>(value);
}

// "" when the records differ only inside [offset, offset + width), else the
// first byte outside that differs.
std::string ChangedOutside(const RecordBytes& before, const RecordBytes& after, int offset, int width) {
  for (int i = 0; i < static_cast<int>(before.size()); ++i) {
    // Skips the window that is allowed to change. With width 0 the window is empty, so every byte
    // of the record has to match.
    if (i >= offset && i < offset + width) continue;
    if (before[i] != after[i]) {
      return "byte " + std::to_string(i) + " went from " + std::to_string(before[i]) + " to " +
             std::to_string(after[i]);
    }
  }
  return "";
}

// The settings live in one program-wide record, so each test starts from the defaults and puts
// them back afterwards. Otherwise a value left by one test would change what the next one reads.
class SystemSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSystemSettings(); }
  void TearDown() override { ResetSystemSettings(); }
};

TEST_F(SystemSettingsTest, ResetWritesEveryDefaultAtItsOffset) {
  // A record full of junk first, so that every byte must be written by the
  // reset, padding included.
  RecordBytes junk;
  junk.fill(0xAB);
  CopySystemSettingsIn(junk.data());
  ResetSystemSettings();
  const RecordBytes bytes = Bytes();

  // One expected field: where it starts, how many bytes it takes and what ReadField must answer
  // there. The two binding tables are too long for rows and are checked by the loops further down.
  struct Row {
    int offset, width;
    int64_t value;
  };
  // clang-format off
  const Row rows[] = {
      {0, 4, 4}, {4, 4, 4}, {8, 4, 4},                                  // levels
      {12, 4, 100}, {16, 4, 100}, {20, 4, 100}, {24, 4, 100},           // volumes
      {28, 4, 0},                                                       // voice language
      {32, 1, 0}, {33, 1, 0},                                           // camera inversion
      {34, 1, 0}, {35, 1, 0},                                           // padding
      {36, 4, 1},                                                       // camera speed
      {40, 1, 1}, {41, 1, 1}, {42, 1, 1}, {43, 1, 1},                   // display switches
      {44, 4, 0},                                                       // message speed
      {48, 4, 0},                                                       // auto-advance
      {52, 4, 5},                                                       // resolution row
      {56, 4, 0},                                                       // screen mode
      {60, 4, 0},                                                       // input device
      {64, 4, 0x200}, {68, 4, 0x400}, {72, 4, 0x100},                   // button masks
      {76, 4, 0x800}, {80, 4, 0x40}, {84, 4, 0x80},
      {408, 1, 0}, {409, 1, 0}, {410, 1, 0},                            // cheats
      {411, 1, 0}, {412, 1, 0}, {413, 1, 0},
      {414, 1, 1}, {415, 1, 1}, {416, 1, 1}, {417, 1, 1}, {418, 1, 1},  // voice switches
      {419, 1, 1}, {420, 1, 1}, {421, 1, 1}, {422, 1, 1}, {423, 1, 1},
      {424, 1, 1},
      {425, 1, 1},                                                      // option byte
      {426, 1, 0}, {427, 1, 0}, {428, 1, 0}, {429, 1, 0},               // pack switches
      {430, 1, 0}, {431, 1, 0}, {432, 1, 0},
      {433, 1, 0}, {434, 1, 0}, {435, 1, 0},                            // padding
  };
  // clang-format on
  std::array<bool, sizeof(SystemSettings)> covered{};
  for (const Row& row : rows) {
    EXPECT_EQ(ReadField(bytes, row.offset, row.width), row.value) << "offset " << row.offset;
    // Marks the bytes this row accounts for, so that the check at the end can find a byte no
    // expectation mentions.
    for (int i = 0; i < row.width; ++i) covered[row.offset + i] = true;
  }

  // Written out as numbers, indexed by action, so that the stored bytes are checked against
  // something other than DefaultKeyBinding itself. Set 1 has no defaults of its own: its keys
  // start at 0 and its pad sources at kNoPadSource.
  const int32_t keys_set0[kSettingsActions] = {17,  31,  32, 30, 72, 76, 77, 75, 200, 208,
                                               205, 203, 23, 24, 38, 37, 16, 19, 15,  35};
  const int32_t pads_set0[kSettingsActions] = {14, 15, 17, 16, 18, 19, 21, 20, 2, 4,
                                               3,  5,  13, 10, 11, 12, 6,  7,  1, 0};
  for (int set = 0; set < kSettingsBindingSets; ++set) {
    for (int a = 0; a < kSettingsActions; ++a) {
      // Actions run fastest, then sets. Action 3 of set 1 is entry 23, so its key lies at 88 + 4 *
      // 23 = 180.
      const int key_offset = kKeysOffset + 4 * (set * kSettingsActions + a);
      const int pad_offset = kPadSourcesOffset + 4 * (set * kSettingsActions + a);
      EXPECT_EQ(ReadField(bytes, key_offset, 4), set == 0 ? keys_set0[a] : 0)
          << "key, set " << set << " action " << a;
      EXPECT_EQ(ReadField(bytes, pad_offset, 4), set == 0 ? pads_set0[a] : kNoPadSource)
          << "pad source, set " << set << " action " << a;
      // The last argument picks the table: 0 reads the keyboard, 1 the pad.
      EXPECT_EQ(GetKeyBinding(a, set, 0), set == 0 ? DefaultKeyBinding(a) : 0);
      EXPECT_EQ(GetKeyBinding(a, set, 1), set == 0 ? DefaultPadBinding(a) : kNoPadSource);
    }
  }
  // The two tables touch, so one run of 320 bytes, 88 to 407, covers both.
  for (int i = 0; i < 2 * kBindingBytes; ++i) covered[kKeysOffset + i] = true;

  // Fails when the record has a byte that neither the rows nor the binding tables describe, for
  // instance after a field is added to the struct without a row here.
  for (size_t i = 0; i < covered.size(); ++i) EXPECT_TRUE(covered[i]) << "byte " << i << " is in no row";
  EXPECT_EQ(DefaultKeyBinding(20), 0);
  // An action outside the table gives 0 for the pad too, not kNoPadSource.
  EXPECT_EQ(DefaultPadBinding(-1), 0);
}

// Each case resets the record, runs one setter and compares the bytes before and after. The
// setters follow different rules for a bad value: levels, volumes and auto-advance clamp to the
// nearest end, voice language, camera speed and message speed keep the old value, and resolution,
// display mode and input device fall back to the default. Binding values are stored unchecked, so
// a key of -5 goes in as it is.
TEST_F(SystemSettingsTest, EachSetterStoresByItsRuleAndTouchesOnlyItsField) {
  struct Case {
    const char* name;
    std::function<void()> set;
    int offset, width;  // width 0: nothing may change
    int64_t stored;
    // Answers in double so that integer, scale and yes/no getters fit one column; a true reads as
    // 1. It is null where there is nothing to read back.
    std::function<double()> read;  // what the getter then answers
    double read_value;
  };
  // Cases whose result equals the default first store another value, so
  // that an ignored value cannot pass for a clamped one.
  const Case cases[] = {
      {"level0 9",
       [] {
         SetLegacyLevel0(1);
         SetLegacyLevel0(9);
       },
       0, 4, 4, [] { return GetLegacyLevel0(); }, 4},
      {"level0 -1", [] { SetLegacyLevel0(-1); }, 0, 4, 0, [] { return GetLegacyLevel0(); }, 0},
      {"level1 2", [] { SetLegacyLevel1(2); }, 4, 4, 2, [] { return GetLegacyLevel1(); }, 2},
      {"level1 5",
       [] {
         SetLegacyLevel1(1);
         SetLegacyLevel1(5);
       },
       4, 4, 4, [] { return GetLegacyLevel1(); }, 4},
      {"level1 -7", [] { SetLegacyLevel1(-7); }, 4, 4, 0, [] { return GetLegacyLevel1(); }, 0},
      {"level2 INT_MAX",
       [] {
         SetLegacyLevel2(1);
         SetLegacyLevel2(INT_MAX);
       },
       8, 4, 4, [] { return GetLegacyLevel2(); }, 4},
      {"level2 0", [] { SetLegacyLevel2(0); }, 8, 4, 0, [] { return GetLegacyLevel2(); }, 0},

      {"music 150",
       [] {
         SetMusicVolume(30);
         SetMusicVolume(150);
       },
       12, 4, 100, [] { return GetMusicVolumeScale(); }, 1.0},
      {"music -3", [] { SetMusicVolume(-3); }, 12, 4, 0, [] { return GetMusicVolumeScale(); }, 0.0},
      {"music 25", [] { SetMusicVolume(25); }, 12, 4, 25, [] { return GetMusicVolume(); }, 25},
      {"effect 150",
       [] {
         SetEffectVolume(30);
         SetEffectVolume(150);
       },
       16, 4, 100, [] { return GetEffectVolumeScale(); }, 1.0},
      {"effect -3", [] { SetEffectVolume(-3); }, 16, 4, 0, [] { return GetEffectVolumeScale(); }, 0.0},
      {"effect 50", [] { SetEffectVolume(50); }, 16, 4, 50, [] { return GetEffectVolumeScale(); }, 0.5},
      {"voice 150",
       [] {
         SetVoiceVolume(30);
         SetVoiceVolume(150);
       },
       20, 4, 100, [] { return GetVoiceVolumeScale(); }, 1.0},
      {"voice -3", [] { SetVoiceVolume(-3); }, 20, 4, 0, [] { return GetVoiceVolumeScale(); }, 0.0},
      {"voice 75", [] { SetVoiceVolume(75); }, 20, 4, 75, [] { return GetVoiceVolume(); }, 75},
      {"movie 150",
       [] {
         SetMovieVolume(30);
         SetMovieVolume(150);
       },
       24, 4, 100, [] { return GetMovieVolumeScale(); }, 1.0},
      {"movie -3", [] { SetMovieVolume(-3); }, 24, 4, 0, [] { return GetMovieVolumeScale(); }, 0.0},
      {"movie 10", [] { SetMovieVolume(10); }, 24, 4, 10, [] { return GetMovieVolume(); }, 10},
      {"auto 150", [] { SetMessageAuto(150); }, 48, 4, 100, [] { return GetMessageAutoScale(); }, 1.0},
      {"auto -3",
       [] {
         // The default here is 0, so it is the low end that needs another value first; the
         // volumes, which default to 100, need it at the high end.
         SetMessageAuto(30);
         SetMessageAuto(-3);
       },
       48, 4, 0, [] { return GetMessageAutoScale(); }, 0.0},
      {"auto 40", [] { SetMessageAuto(40); }, 48, 4, 40, [] { return GetMessageAuto(); }, 40},

      {"voice language 1", [] { SetVoiceLanguage(1); }, 28, 4, 1, [] { return GetVoiceLanguage(); }, 1},
      {"voice language 2 left",
       [] {
         // The 1 must survive. Falling back to the default would give 0.
         SetVoiceLanguage(1);
         SetVoiceLanguage(2);
       },
       28, 4, 1, [] { return GetVoiceLanguage(); }, 1},
      {"voice language -1 left",
       [] {
         SetVoiceLanguage(1);
         SetVoiceLanguage(-1);
       },
       28, 4, 1, [] { return GetVoiceLanguage(); }, 1},
      {"camera speed 0", [] { SetCameraSpeed(0); }, 36, 4, 0, [] { return GetCameraSpeed(); }, 0},
      {"camera speed 5 left",
       [] {
         SetCameraSpeed(2);
         SetCameraSpeed(5);
       },
       36, 4, 2, [] { return GetCameraSpeed(); }, 2},
      {"camera speed -1 left",
       [] {
         SetCameraSpeed(0);
         SetCameraSpeed(-1);
       },
       36, 4, 0, [] { return GetCameraSpeed(); }, 0},
      {"message speed 3", [] { SetMessageSpeed(3); }, 44, 4, 3, [] { return GetMessageSpeed(); }, 3},
      {"message speed 4 left",
       [] {
         // The 2 tells the three rules apart: clamping the 4 would give 3, and falling back to the
         // default would give 0.
         SetMessageSpeed(2);
         SetMessageSpeed(4);
       },
       44, 4, 2, [] { return GetMessageSpeed(); }, 2},
      {"message speed -1 left",
       [] {
         // Again the old value stays: a clamp of -1 would give 0, which is also the default.
         SetMessageSpeed(3);
         SetMessageSpeed(-1);
       },
       44, 4, 3, [] { return GetMessageSpeed(); }, 3},

      {"resolution 9", [] { SetResolutionIndex(9); }, 52, 4, 9, [] { return GetResolutionIndex(); }, 9},
      {"resolution 0", [] { SetResolutionIndex(0); }, 52, 4, 0, [] { return GetResolutionIndex(); }, 0},
      {"resolution 10",
       [] {
         // The result must be the default row 5. An ignored 10 would leave 2, and a clamped one
         // would give the last row, 9.
         SetResolutionIndex(2);
         SetResolutionIndex(10);
       },
       52, 4, 5, [] { return GetResolutionIndex(); }, 5},
      {"resolution -1",
       [] {
         // At the low end a clamp would give 0, a valid row, so the 5 shows that the default is
         // used here as well.
         SetResolutionIndex(2);
         SetResolutionIndex(-1);
       },
       52, 4, 5, [] { return GetResolutionIndex(); }, 5},
      {"display mode 2", [] { SetDisplayMode(2); }, 56, 4, 2, [] { return GetDisplayMode(); }, 2},
      {"display mode 3",
       [] {
         // Neither the old 1 nor the highest mode 2 may come out, but the default 0.
         SetDisplayMode(1);
         SetDisplayMode(3);
       },
       56, 4, 0, [] { return GetDisplayMode(); }, 0},
      {"display mode -1",
       [] {
         SetDisplayMode(2);
         SetDisplayMode(-1);
       },
       56, 4, 0, [] { return GetDisplayMode(); }, 0},
      {"input device 1", [] { SetInputDevice(1); }, 60, 4, 1, [] { return GetInputDevice(); }, 1},
      {"input device 2",
       [] {
         // Storing 1 first matters because the expected 0 is already the value after a reset.
         SetInputDevice(1);
         SetInputDevice(2);
       },
       60, 4, 0, [] { return GetInputDevice(); }, 0},
      {"input device -1",
       [] {
         SetInputDevice(1);
         SetInputDevice(-1);
       },
       60, 4, 0, [] { return GetInputDevice(); }, 0},

      // Byte switches store the byte as given, not a normalised 0 or 1.
      {"invert y 0x80", [] { SetCameraInvertY(0x80); }, 32, 1, 0x80, [] { return IsCameraInvertY(); }, 1},
      {"invert x 2", [] { SetCameraInvertX(2); }, 33, 1, 2, [] { return IsCameraInvertX(); }, 1},
      {"damage numbers 0", [] { SetDamageNumbersShown(0); }, 40, 1, 0, [] { return IsDamageNumbersShown(); },
       0},
      {"damage numbers 0xFF", [] { SetDamageNumbersShown(0xFF); }, 40, 1, 0xFF,
       [] { return IsDamageNumbersShown(); }, 1},
      {"hp gauge 0", [] { SetHpGaugeShown(0); }, 41, 1, 0, [] { return IsHpGaugeShown(); }, 0},
      {"hp gauge 7", [] { SetHpGaugeShown(7); }, 41, 1, 7, [] { return IsHpGaugeShown(); }, 1},
      {"mini map 0", [] { SetMiniMapShown(0); }, 42, 1, 0, [] { return IsMiniMapShown(); }, 0},
      {"subtitles 0", [] { SetSubtitlesShown(0); }, 43, 1, 0, [] { return IsSubtitlesShown(); }, 0},
      {"subtitles 0x40", [] { SetSubtitlesShown(0x40); }, 43, 1, 0x40, [] { return IsSubtitlesShown(); }, 1},
      {"option byte 0xC3", [] { SetPadOptionSwitch(0xC3); }, 425, 1, 0xC3,
       [] { return GetPadOptionSwitch(); }, 0xC3},
      {"option byte 0", [] { SetPadOptionSwitch(0); }, 425, 1, 0, [] { return GetPadOptionSwitch(); }, 0},

      // Bindings: keys at 88 + 4 * (20 * set + action), pad sources at 248 + ...
      {"key action 20", [] { SetKeyBinding(20, 0, 17, 0); }, 0, 0, 0, nullptr, 0},
      {"key action -1", [] { SetKeyBinding(-1, 0, 17, 1); }, 0, 0, 0, nullptr, 0},
      {"key set 7 writes set 0", [] { SetKeyBinding(3, 7, 17, 0); }, 100, 4, 17,
       [] { return GetKeyBinding(3, 0, 0); }, 17},
      {"key set -1 writes set 0", [] { SetKeyBinding(3, -1, 99, 0); }, 100, 4, 99,
       [] { return GetKeyBinding(3, 0, 0); }, 99},
      {"device 9 writes the keyboard", [] { SetKeyBinding(3, 1, 5, 9); }, 180, 4, 5,
       [] { return GetKeyBinding(3, 1, 0); }, 5},
      {"pad set 0", [] { SetKeyBinding(4, 0, 13, 1); }, 264, 4, 13, [] { return GetKeyBinding(4, 0, 1); },
       13},
      {"pad set 1 as given", [] { SetKeyBinding(19, 1, 99, 1); }, 404, 4, 99,
       [] { return GetKeyBinding(19, 1, 1); }, 99},
      {"key as given", [] { SetKeyBinding(0, 0, -5, 0); }, 88, 4, -5, [] { return GetKeyBinding(0, 0, 0); },
       -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from the defaults, so that the order of the table does not matter and the
    // snapshot below holds no earlier case's value.
    ResetSystemSettings();
    const RecordBytes before = Bytes();
    c.set();
    const RecordBytes after = Bytes();
    // Checks the neighbours first: a setter that writes too wide or at the wrong offset is
    // reported by the byte it hit.
    EXPECT_EQ(ChangedOutside(before, after, c.offset, c.width), "");
    // A case of width 0 has no field to read. The comparison above has already required the whole
    // record to be unchanged.
    if (c.width > 0) {
      EXPECT_EQ(ReadField(after, c.offset, c.width), c.stored);
    }
    if (c.read) {
      // Goes through the public getter as well as the bytes, so a scale such as 50 / 100 = 0.5 and
      // the reduction of 0x80 to true are checked too.
      EXPECT_DOUBLE_EQ(c.read(), c.read_value);
    }
  }
}

// The getter is stricter than the setter. SetKeyBinding sends an unknown set to set 0 and an
// unknown device to the keyboard, while GetKeyBinding answers 0 for both.
TEST_F(SystemSettingsTest, BindingGettersAnswerZeroOutOfRange) {
  struct Case {
    int action, set, device;
  };
  // Set 2 of action 0 would be set 1's 24 if the set were not checked.
  const Case cases[] = {{0, 2, 1}, {0, -1, 0}, {20, 0, 0}, {-1, 0, 1}, {19, 2, 0}, {0, 0, 2}, {0, 0, -1}};
  // The record holds the defaults, so some of these places are not zero. Action 0 of set -1 would
  // lie at 88 - 80 = 8, the third level, whose default is 4.
  for (const Case& c : cases) {
    EXPECT_EQ(GetKeyBinding(c.action, c.set, c.device), 0)
        << "action " << c.action << " set " << c.set << " device " << c.device;
  }
}

TEST_F(SystemSettingsTest, IndexedFieldsTakeOnlyTheirIndices) {
  // One array inside the record, described by its length, start and element width, so that the
  // same loops can check all four families.
  struct Family {
    const char* name;
    int count, offset, width;
    std::function<void(int)> set;  // stores `value` at the index
    std::function<int(int)> get;
    int64_t value;
    // What the getter answers, which differs from the stored value for the byte switches: 0x81 in
    // a cheat reads as 1. Voice switches default to 1, so that family stores 0 to make a change
    // visible and its getter is negated to give 1.
    int read_value;
  };
  const Family families[] = {
      {"button masks", kButtonMasks, 64, 4, [](int i) { SetPadButtonMask(i, 0x12345); },
       [](int i) { return GetPadButtonMask(i); }, 0x12345, 0x12345},
      {"cheats", kCheatCount, 408, 1, [](int i) { SetCheatEnabled(i, 0x81); },
       [](int i) { return static_cast<int>(IsCheatEnabled(i)); }, 0x81, 1},
      {"voice switches", kVoiceRows, 414, 1, [](int i) { SetCharacterVoiceSwitch(i, 0); },
       [](int i) { return static_cast<int>(!IsCharacterVoiceOn(i)); }, 0, 1},
      {"pack switches", kDlcPacks, 426, 1, [](int i) { SetDlcPackSwitch(i, 3); },
       [](int i) { return static_cast<int>(IsDlcPackSwitchOn(i)); }, 3, 1},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    for (int i = 0; i < f.count; ++i) {
      // A fresh record for each index, so that a write landing on another element shows up against
      // the defaults.
      ResetSystemSettings();
      const RecordBytes before = Bytes();
      f.set(i);
      const RecordBytes after = Bytes();
      // Elements lie side by side: mask 5 is at 64 + 4 * 5 = 84, and pack switch 6 at 426 + 6 =
      // 432.
      const int offset = f.offset + f.width * i;
      EXPECT_EQ(ChangedOutside(before, after, offset, f.width), "") << "index " << i;
      EXPECT_EQ(ReadField(after, offset, f.width), f.value) << "index " << i;
      EXPECT_EQ(f.get(i), f.read_value) << "index " << i;
    }
    // Covers one before the array, the first two indices past it and both int limits. The limits
    // would also expose a bounds check that does arithmetic on the index before comparing it.
    for (int i : {-1, f.count, f.count + 1, INT_MAX, INT_MIN}) {
      ResetSystemSettings();
      const RecordBytes before = Bytes();
      f.set(i);
      // With an empty window nothing in the record may differ: a bad index is ignored, not
      // redirected to a valid element.
      EXPECT_EQ(ChangedOutside(before, Bytes(), 0, 0), "") << "index " << i;
    }
  }

  // Out of range the getters answer 0 even where the neighbouring bytes
  // are set: cheat 6 would read voice switch 0, voice switch 11 the option
  // byte, mask 6 the first key.
  ResetSystemSettings();
  // Lies just before the first button mask, so an unchecked index -1 would read 1 there.
  SetInputDevice(1);
  // The last cheat is the byte before voice switch 0, so it would be seen by voice switch -1.
  SetCheatEnabled(5, 1);
  SetDlcPackSwitch(0, 1);
  SetDlcPackSwitch(6, 1);
  RecordBytes padded = Bytes();
  // These bytes follow the last pack switch, so an unchecked pack 7 would read as on. No setter
  // used here reaches padding, so it is filled through a raw copy.
  padded[433] = padded[434] = padded[435] = 0xFF;
  CopySystemSettingsIn(padded.data());
  for (int i : {-1, kButtonMasks, INT_MAX, INT_MIN}) EXPECT_EQ(GetPadButtonMask(i), 0) << i;
  for (int i : {-1, kCheatCount, INT_MAX, INT_MIN}) EXPECT_FALSE(IsCheatEnabled(i)) << i;
  for (int i : {-1, kVoiceRows, INT_MAX, INT_MIN}) EXPECT_FALSE(IsCharacterVoiceOn(i)) << i;
  for (int i : {-1, kDlcPacks, INT_MAX, INT_MIN}) EXPECT_FALSE(IsDlcPackSwitchOn(i)) << i;
}

TEST_F(SystemSettingsTest, ClearDlcPackSwitchesClearsOnlyThePacks) {
  for (int i = 0; i < kDlcPacks; ++i) SetDlcPackSwitch(i, 1);
  // The option byte at 425 comes right before the pack switches. Together with the padding behind
  // them it shows a clear that starts too early or runs too far.
  SetPadOptionSwitch(0x5A);
  SetCharacterVoiceSwitch(10, 0x33);
  RecordBytes before = Bytes();
  before[433] = before[434] = before[435] = 0xEE;  // padding as a file may hold it
  // Loads the edited snapshot into the live record, so that `before` is exactly the state
  // ClearDlcPackSwitches starts from.
  CopySystemSettingsIn(before.data());

  ClearDlcPackSwitches();
  const RecordBytes after = Bytes();
  // Leaves the seven bytes from 426 to 432 free to change. Padding set to 0xEE must survive, since
  // clearing the packs does not mend the record.
  EXPECT_EQ(ChangedOutside(before, after, 426, kDlcPacks), "");
  for (int i = 0; i < kDlcPacks; ++i) {
    EXPECT_EQ(after[426 + i], 0) << i;
    EXPECT_FALSE(IsDlcPackSwitchOn(i)) << i;
  }
}

// A record read from a file holds anything; the mending brings every field
// back into its range and leaves values already in range alone.
TEST_F(SystemSettingsTest, ClampMendsEveryFieldOfAFileRecord) {
  // Filling the record with a single byte puts every field out of range at once, except those that
  // have no range. The fill also decides the sign of the four-byte fields and so the end they
  // clamp to: 0x19191919 is a large positive number and gives level 4 and volume 100.
  struct Pattern {
    uint8_t fill;           // every byte of the file record
    int32_t level, volume;  // what clamping the filled ints gives
  };
  // 0xFF.. is -1, 0x80.. a large negative int, 0x7F.. a large positive one.
  const Pattern patterns[] = {{0xFF, 0, 0}, {0x80, 0, 0}, {0x7F, 4, 100}, {0x19, 4, 100}};
  for (const Pattern& p : patterns) {
    SCOPED_TRACE(testing::Message() << "fill 0x" << std::hex << int{p.fill});
    RecordBytes file;
    file.fill(p.fill);
    // The copy takes the bytes as they are, so ClampSystemSettings has to follow whenever the
    // record comes from a file.
    CopySystemSettingsIn(file.data());
    ClampSystemSettings();
    const SystemSettings s = Record();

    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.level[i], p.level) << "level " << i;
    EXPECT_EQ(s.music_volume, p.volume);
    EXPECT_EQ(s.effect_volume, p.volume);
    EXPECT_EQ(s.voice_volume, p.volume);
    EXPECT_EQ(s.movie_volume, p.volume);
    EXPECT_EQ(s.message_auto, p.volume);
    // Fields whose setters ignore a bad value take their defaults.
    EXPECT_EQ(s.voice_language, 0);
    // Expects 1 for each fill, whether the stored number was negative or too large: this field
    // goes to its default and not to the nearest end.
    EXPECT_EQ(s.camera_speed, 1);
    EXPECT_EQ(s.message_speed, 0);
    EXPECT_EQ(s.resolution_row, 5);
    EXPECT_EQ(s.screen_mode, 0);
    EXPECT_EQ(s.input_device, 0);
    for (int set = 0; set < kSettingsBindingSets; ++set) {
      for (int a = 0; a < kSettingsActions; ++a) {
        // A bad binding does not get its action's default back. Both sets receive the values that
        // set 1 has after a reset, so action 0 of set 0 ends with key 0 and not 17.
        EXPECT_EQ(s.keys[set][a], 0) << "key, set " << set << " action " << a;
        EXPECT_EQ(s.pad_sources[set][a], kNoPadSource) << "pad source, set " << set << " action " << a;
      }
    }
    // Padding is zeroed along with the mending, so leftovers from a file do not stay in the
    // record.
    EXPECT_EQ(s.padding_34[0], 0);
    EXPECT_EQ(s.padding_34[1], 0);
    for (uint8_t b : s.padding_433) EXPECT_EQ(b, 0);
    // Byte switches and masks have no range: the file's values stand.
    EXPECT_EQ(s.camera_invert_y, p.fill);
    EXPECT_EQ(s.subtitles_shown, p.fill);
    EXPECT_EQ(s.cheats[0], p.fill);
    EXPECT_EQ(s.voice_switches[10], p.fill);
    EXPECT_EQ(s.option_byte, p.fill);
    EXPECT_EQ(s.dlc_packs[6], p.fill);
    uint32_t fill_int;
    // Builds the same repeated byte as an integer, to compare with a mask that must come through
    // unchanged.
    std::memset(&fill_int, p.fill, sizeof fill_int);
    EXPECT_EQ(static_cast<uint32_t>(s.button_masks[5]), fill_int);
  }
}

TEST_F(SystemSettingsTest, ClampKeepsValuesInRangeAndMendsEachBadOne) {
  // Starts from the defaults, so that whatever is not assigned below is valid and has to come out
  // the same.
  SystemSettings file = Record();
  // In range at their edges: these must survive.
  file.level[0] = 0;
  file.level[1] = 4;
  file.level[2] = INT_MIN;
  file.music_volume = 0;
  file.effect_volume = 100;
  file.voice_volume = INT_MAX;
  file.movie_volume = -1;
  file.message_auto = 101;
  file.voice_language = 1;
  file.camera_speed = 2;
  file.message_speed = 3;
  file.resolution_row = 9;
  file.screen_mode = 2;
  file.input_device = 1;
  // Input and expected output by position. Keys are valid from 0 to 255, so 255 stays while 256
  // and all negative values become 0.
  const int32_t keys_in[] = {0, 255, 256, -1, INT_MAX, INT_MIN, 37};
  const int32_t keys_out[] = {0, 255, 0, 0, 0, 0, 37};
  // Pad sources are valid from 0 to 24. The 24 is kNoPadSource itself, so it is both the highest
  // value kept and the replacement for a bad one.
  const int32_t pads_in[] = {0, 24, 25, -1, INT_MAX, INT_MIN, 12};
  const int32_t pads_out[] = {0, 24, 24, 24, 24, 24, 12};
  for (int i = 0; i < 7; ++i) {
    // Set 1 as well, in the last actions, to catch a loop that stops early.
    file.keys[0][i] = file.keys[1][19 - i] = keys_in[i];
    // Set 0 takes the values in actions 0 to 6, and set 1 takes them mirrored in actions 19 down
    // to 13, so the first and the last entry of each table are both exercised.
    file.pad_sources[0][i] = file.pad_sources[1][19 - i] = pads_in[i];
  }
  file.padding_34[1] = 0x01;
  file.padding_433[0] = 0x80;
  CopySystemSettingsIn(&file);
  ClampSystemSettings();
  const SystemSettings s = Record();

  EXPECT_EQ(s.level[0], 0);
  EXPECT_EQ(s.level[1], 4);
  // INT_MIN clamps to the low end. Negating it or subtracting from it would overflow, so this also
  // covers a clamp that does more than compare.
  EXPECT_EQ(s.level[2], 0);
  EXPECT_EQ(s.music_volume, 0);
  EXPECT_EQ(s.effect_volume, 100);
  EXPECT_EQ(s.voice_volume, 100);
  EXPECT_EQ(s.movie_volume, 0);
  // 101 is one past the top and comes back to 100, just as -1 in the movie volume comes back to 0.
  EXPECT_EQ(s.message_auto, 100);
  EXPECT_EQ(s.voice_language, 1);
  EXPECT_EQ(s.camera_speed, 2);
  EXPECT_EQ(s.message_speed, 3);
  EXPECT_EQ(s.resolution_row, 9);
  EXPECT_EQ(s.screen_mode, 2);
  EXPECT_EQ(s.input_device, 1);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(s.keys[0][i], keys_out[i]) << keys_in[i];
    EXPECT_EQ(s.keys[1][19 - i], keys_out[i]) << keys_in[i];
    EXPECT_EQ(s.pad_sources[0][i], pads_out[i]) << pads_in[i];
    EXPECT_EQ(s.pad_sources[1][19 - i], pads_out[i]) << pads_in[i];
  }
  EXPECT_EQ(s.padding_34[1], 0);
  EXPECT_EQ(s.padding_433[0], 0);
  // Untouched defaults stay.
  EXPECT_EQ(s.keys[0][15], 37);
  EXPECT_EQ(s.pad_sources[1][0], kNoPadSource);

  // A record already in range comes out byte for byte.
  ResetSystemSettings();
  const RecordBytes defaults = Bytes();
  ClampSystemSettings();
  // Mending must change nothing in a fresh record, which also shows that the defaults themselves
  // lie within the accepted ranges.
  EXPECT_EQ(Bytes(), defaults);
}

// Just past either end of the fields whose setters ignore a bad value: a
// file's value there takes the field's default.
TEST_F(SystemSettingsTest, ClampGivesTheDefaultJustPastEachEndOfTheChoiceFields) {
  // Each row names one field by member pointer, with the bad value to store and the value expected
  // after mending. Only the default fits the upper ends of the two speeds: camera speed 3 becomes
  // 1 where a clamp would give 2, and message speed 4 becomes 0 where a clamp would give 3.
  const struct {
    const char* what;
    int32_t SystemSettings::*field;
    int32_t stored, mended;
  } cases[] = {
      {"voice language 2", &SystemSettings::voice_language, 2, 0},
      {"voice language -1", &SystemSettings::voice_language, -1, 0},
      {"camera speed 3", &SystemSettings::camera_speed, 3, 1},
      {"camera speed -1", &SystemSettings::camera_speed, -1, 1},
      {"message speed 4", &SystemSettings::message_speed, 4, 0},
      {"message speed -1", &SystemSettings::message_speed, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous row's field, so that the record holds a single bad value at a time.
    ResetSystemSettings();
    SystemSettings file = Record();
    file.*c.field = c.stored;
    CopySystemSettingsIn(&file);
    ClampSystemSettings();
    EXPECT_EQ(Record().*c.field, c.mended);
  }
}

// The settings screen copies the record out, lets the user change fields and,
// on cancel, copies the saved bytes back: nothing may be mended or lost.
TEST_F(SystemSettingsTest, CopyOutAndBackRestoresTheRecordByteForByte) {
  // Start from bytes no setter would write, padding included.
  RecordBytes start;
  // Neighbouring bytes differ by 37 modulo 256, so a copy that is shifted or skips a byte cannot
  // match. The sequence begins 11, 48, 85 and wraps at index 7, where 270 becomes 14.
  for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>(i * 37 + 11);
  CopySystemSettingsIn(start.data());
  RecordBytes saved;
  CopySystemSettingsOut(saved.data());
  // Levels, volumes and choices are far out of range here, and must still come back unchanged:
  // neither direction of the copy mends anything.
  EXPECT_EQ(saved, start);

  SetMusicVolume(40);
  SetCameraSpeed(2);
  SetKeyBinding(15, 1, 28, 0);
  // Makes sure that the edits reached the record; without a difference the restore below would
  // prove nothing.
  ASSERT_NE(Bytes(), saved);

  CopySystemSettingsIn(saved.data());
  // Compares with the starting bytes. The three edited fields must be undone, and the values that
  // no setter would write must be back as well.
  EXPECT_EQ(Bytes(), start);
}

}  // namespace
