/*
 * Builds tone banks and global settings with the XACT writers, then derives a list of named files
 * from them, each marked with whether a reader should accept it. A broken file starts as a good
 * one and gets a small change, so a refusal points at one rule. Changes enter at three levels: in
 * the plan before writing, in the sound or wave bank before it is wrapped, or in the finished
 * file. Sound banks take their curve code from the game's settings, so banks and settings have to
 * come from the same plan.
 */
#include "support/sound_files.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace qv::test {

namespace {

// Size of the header before the settings data; positions inside the settings are added to it.
constexpr size_t kBankHeader = 16;

XgsFile GameXgs() { return BuildXgs(GameGlobalSettings()); }

// The category count is passed from the same plan as the bytes, so a changed plan keeps the two in
// step.
std::vector<uint8_t> SettingsFile(const XgsPlan& plan) {
  return GlobalSettingsFile(BuildXgs(plan).bytes, static_cast<uint32_t>(plan.categories.size()));
}

using XsbChange = std::function<void(std::vector<uint8_t>*, const XsbLayout&)>;
using XwbChange = std::function<void(std::vector<uint8_t>*, const XwbLayout&)>;
using BytesChange = std::function<void(std::vector<uint8_t>*)>;

// Changes the sound bank before BankFile wraps it, so a change that resizes the bank is wrapped at
// its new size. The layout holds positions from before the change, so a callback must use them
// before it inserts or removes bytes ahead of them.
CraftedSoundFile BankWithXsb(const std::string& name, bool accepted, const XsbChange& change,
                             const XsbPlan& plan = ToneSoundBankPlan()) {
  XsbFile xsb = BuildXsb(plan);
  change(&xsb.bytes, xsb.layout);
  return {name, CraftedSoundFile::kBank, BankFile(xsb.bytes, BuildXwb(ToneWaveBankPlan()).bytes), accepted};
}

// The counterpart for the wave bank; the sound bank beside it stays as the tone plan makes it.
CraftedSoundFile BankWithXwb(const std::string& name, bool accepted, const XwbChange& change) {
  XwbFile xwb = BuildXwb(ToneWaveBankPlan());
  change(&xwb.bytes, xwb.layout);
  return {name, CraftedSoundFile::kBank, BankFile(BuildXsb(ToneSoundBankPlan()).bytes, xwb.bytes), accepted};
}

// Changes the finished file, so positions count from the bank header and nothing brings the
// header's offsets and sizes up to date afterwards.
CraftedSoundFile Bank(const std::string& name, bool accepted, const BytesChange& change) {
  std::vector<uint8_t> bytes = ToneBankFile();
  change(&bytes);
  return {name, CraftedSoundFile::kBank, bytes, accepted};
}

// Works on finished bytes, for damage that a plan cannot express, such as a wrong signature or a
// cut file.
CraftedSoundFile Settings(const std::string& name, bool accepted, const BytesChange& change) {
  std::vector<uint8_t> bytes = GameGlobalSettingsFile();
  change(&bytes);
  return {name, CraftedSoundFile::kGlobalSettings, bytes, accepted};
}

// Changes the plan and then writes it, so counts and offsets agree with the change and the broken
// rule is one between records.
CraftedSoundFile SettingsPlan(const std::string& name, bool accepted,
                              const std::function<void(XgsPlan*)>& change) {
  XgsPlan plan = GameGlobalSettings();
  change(&plan);
  return {name, CraftedSoundFile::kGlobalSettings, SettingsFile(plan), accepted};
}

// Positions inside the tone bank's one looping sound (one track, one
// play-wave event), from its first byte.
enum SoundField : size_t {
  // The u16 category comes straight after the sound's flag byte, so this and later fields are not
  // aligned.
  kCategory = 1,
  kCurveLength = 10,
  kCurveCode = 13,
  kTrackEvents = 18,
  kEventInfo = 27,
  kEventSeparator = 33,
  kEventWaveBank = 37,
};

}  // namespace

std::vector<uint8_t> GameGlobalSettingsFile() { return SettingsFile(GameGlobalSettings()); }

// Every cue refers to sound 0, so the number of cues changes the cue and name tables but not the
// sound. The wave bank name has to match the one in ToneWaveBankPlan, which is why both take the
// same options.
XsbPlan ToneSoundBankPlan(const ToneBankOptions& options) {
  XsbPlan plan;
  plan.waveBanks = {options.waveBankName};
  XsbSound sound;
  sound.complex = options.looping;
  // 255 stands for looping for ever; 0 plays the wave once.
  sound.loopCount = options.looping ? 255 : 0;
  // A sound stores a curve by its code in the settings, not by an index, so the settings are built
  // here to learn it. at(0) throws if the settings have no curve.
  sound.curveCodes = {GameXgs().curveCodes.at(0)};
  plan.sounds = {sound};
  for (int i = 0; i < options.cues; ++i) {
    // Room for "cue", the ten digits of the largest int and the terminator. Numbers from 1000 up
    // simply grow past three digits.
    char name[16];
    std::snprintf(name, sizeof name, "cue%03d", i);
    plan.cues.push_back({name, false, 0});
  }
  return plan;
}

XwbPlan ToneWaveBankPlan(const ToneBankOptions& options, bool streaming) {
  XwbPlan plan;
  plan.name = options.waveBankName;
  plan.streaming = streaming;
  // A streamed bank is read from disc in sectors, so its waves start at multiples of 2048 bytes;
  // in memory 4 is enough.
  plan.alignment = streaming ? 2048 : 4;
  XwbWave wave;
  wave.rate = kToneRate;
  // The default 11025 samples at 22050 Hz last half a second, which is 220 whole periods of 440
  // Hz, so the loop joins without a click. Another length may end in the middle of a period.
  wave.data = SineWave(kToneHertz, kToneRate, options.toneSamples, kToneAmplitude);
  plan.waves = {wave};
  return plan;
}

std::vector<uint8_t> ToneBankFile(const ToneBankOptions& options, bool streamed) {
  const std::vector<uint8_t> xsb = BuildXsb(ToneSoundBankPlan(options)).bytes;
  // A streamed bank passes an empty wave bank; its waves come from ToneWaveBankFile, which must be
  // given the same options.
  return BankFile(xsb, streamed ? std::vector<uint8_t>{} : BuildXwb(ToneWaveBankPlan(options)).bytes);
}

std::vector<uint8_t> ToneWaveBankFile(const ToneBankOptions& options) {
  return BuildXwb(ToneWaveBankPlan(options, true)).bytes;
}

std::vector<CraftedSoundFile> CraftedSoundFiles() {
  using V = std::vector<uint8_t>;
  std::vector<CraftedSoundFile> f;
  // The one curve code the tone sound uses; adding 1 to it below gives a code at which no curve
  // starts.
  const uint32_t curve = GameXgs().curveCodes.at(0);

  // Bank files and their headers.
  f.push_back(Bank("good_tone_bank.bin", true, [](V*) {}));
  f.push_back({"good_streamed_bank.bin", CraftedSoundFile::kBank, ToneBankFile({}, true), true});
  {
    // Without looping the sound is written in the simple form, so this covers the reader's other
    // sound layout.
    ToneBankOptions once;
    once.looping = false;
    f.push_back({"good_simple_sound_bank.bin", CraftedSoundFile::kBank, ToneBankFile(once), true});
  }
  {
    // This plan is shared by the next files and changed halfway. The files before the second
    // assignment use a type 0 table, those after it a type 1 table, so their order matters.
    XsbPlan plan = ToneSoundBankPlan();
    plan.cues.push_back({"varied", true, 0});
    plan.variations = {{0, {0, 0}, 0}};
    f.push_back(BankWithXsb(
        "good_variation_bank.bin", true, [](V*, const XsbLayout&) {}, plan));
    // The table starts with a u16 entry count, and a cue that picks from no entries has nothing to
    // play.
    f.push_back(BankWithXsb(
        "xsb_variation_empty.bin", false, [](V* b, const XsbLayout& l) { Put16(b, l.variations, 0); }, plan));
    // The table type sits above the low three bits of the second u16, so 2 << 3 writes type 2
    // where the good files use 0 and 1.
    f.push_back(BankWithXsb(
        "xsb_variation_type.bin", false, [](V* b, const XsbLayout& l) { Put16(b, l.variations + 2, 2 << 3); },
        plan));
    plan.variations = {{1, {0}, 0}};
    f.push_back(BankWithXsb(
        "good_sound_variation_bank.bin", true, [](V*, const XsbLayout&) {}, plan));
    // In a type 1 table the entries follow 8 bytes of head and hold sound codes. A code is the
    // byte position of a sound, so sounds + 1 lands inside one.
    f.push_back(BankWithXsb(
        "xsb_variation_sound_code.bin", false,
        [](V* b, const XsbLayout& l) { Put32(b, l.variations + 8, static_cast<uint32_t>(l.sounds + 1)); },
        plan));
  }
  f.push_back({"bank_empty.bin", CraftedSoundFile::kBank, {}, false});
  // The header has four u32 fields, 16 bytes; ten bytes end inside the third.
  f.push_back(Bank("bank_header_cut.bin", false, [](V* b) { b->resize(10); }));
  // An offset equal to the file size is the first one outside, and the untouched size then reaches
  // past the end.
  f.push_back(Bank("bank_sound_offset_past_end.bin", false,
                   [](V* b) { Put32(b, 0, static_cast<uint32_t>(b->size())); }));
  f.push_back(Bank("bank_sound_size_past_end.bin", false,
                   [](V* b) { Put32(b, 4, static_cast<uint32_t>(b->size())); }));
  // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so a check on the plain sum would find the end inside
  // the file. The reader has to compare without overflow.
  f.push_back(Bank("bank_sound_range_wraps.bin", false, [](V* b) {
    Put32(b, 0, 0xFFFFFFF0u);
    Put32(b, 4, 0x20);
  }));
  f.push_back(Bank("bank_sound_size_zero.bin", false, [](V* b) { Put32(b, 4, 0); }));
  f.push_back(Bank("bank_wave_offset_past_end.bin", false,
                   [](V* b) { Put32(b, 8, static_cast<uint32_t>(b->size())); }));
  f.push_back(Bank("bank_wave_size_past_end.bin", false,
                   [](V* b) { Put32(b, 12, static_cast<uint32_t>(b->size())); }));
  // The same for the wave bank: 0xFFFFFF00 + 0x200 wraps round to 0x100.
  f.push_back(Bank("bank_wave_range_wraps.bin", false, [](V* b) {
    Put32(b, 8, 0xFFFFFF00u);
    Put32(b, 12, 0x200);
  }));
  // The sound range becomes a copy of the wave range, so it lies within the file and the refusal
  // must come from the contents.
  f.push_back(Bank("bank_sound_bank_is_wave_bank.bin", false, [](V* b) {
    Put32(b, 0, Get32(*b, 8));
    Put32(b, 4, Get32(*b, 12));
  }));

  // Sound banks.
  f.push_back(BankWithXsb("xsb_not_a_sound_bank.bin", false, [](V* b, const XsbLayout&) { (*b)[0] = 'X'; }));
  f.push_back(BankWithXsb("xsb_tool_version.bin", false, [](V* b, const XsbLayout&) { Put16(b, 6, 44); }));
  f.push_back(BankWithXsb("xsb_content_version.bin", false, [](V* b, const XsbLayout&) { Put16(b, 4, 40); }));
  // The tenth offset field gives the start of the sounds; one byte more no longer matches where
  // they are.
  f.push_back(BankWithXsb("xsb_sound_offset.bin", false, [](V* b, const XsbLayout& l) {
    Put32(b, kXsbOffsetFields + 4 * 9, static_cast<uint32_t>(l.sounds + 1));
  }));
  // A simple cue is a flag byte and a u32 code, so adding 5 makes the table seem to start one
  // whole entry late.
  f.push_back(BankWithXsb("xsb_cue_offset.bin", false, [](V* b, const XsbLayout& l) {
    Put32(b, kXsbOffsetFields, static_cast<uint32_t>(l.simpleCues + 5));
  }));
  f.push_back(BankWithXsb("xsb_sound_count_huge.bin", false,
                          [](V* b, const XsbLayout&) { Put16(b, kXsbSoundCount, 0xFFFF); }));
  f.push_back(BankWithXsb("xsb_cue_count_huge.bin", false,
                          [](V* b, const XsbLayout&) { Put16(b, kXsbSimpleCueCount, 0xFFFF); }));
  f.push_back(BankWithXsb("xsb_wave_bank_count_huge.bin", false,
                          [](V* b, const XsbLayout&) { (*b)[kXsbWaveBankCount] = 0xFF; }));
  f.push_back(BankWithXsb("xsb_simple_cue_flags.bin", false,
                          [](V* b, const XsbLayout& l) { (*b)[l.simpleCues] = 0; }));
  // The cue's code follows its flag byte and must be the start of a sound, not a place inside it.
  f.push_back(BankWithXsb("xsb_cue_sound_code.bin", false, [](V* b, const XsbLayout& l) {
    Put32(b, l.simpleCues + 1, static_cast<uint32_t>(l.sounds + 1));
  }));
  f.push_back(BankWithXsb("xsb_sound_category.bin", false,
                          [](V* b, const XsbLayout& l) { Put16(b, l.sounds + kCategory, 4); }));
  // 0xFFFF often stands for "none" in such tables, but a sound without a category is expected to
  // be refused like one with an unknown category.
  f.push_back(BankWithXsb("xsb_sound_category_none.bin", false,
                          [](V* b, const XsbLayout& l) { Put16(b, l.sounds + kCategory, 0xFFFF); }));
  f.push_back(BankWithXsb("xsb_curve_code.bin", false,
                          [curve](V* b, const XsbLayout& l) { Put32(b, l.sounds + kCurveCode, curve + 1); }));
  f.push_back(BankWithXsb("xsb_curve_block_length.bin", false,
                          [](V* b, const XsbLayout& l) { Put16(b, l.sounds + kCurveLength, 9); }));
  f.push_back(BankWithXsb("xsb_effect_preset.bin", false, [](V* b, const XsbLayout& l) {
    (*b)[l.sounds] |= 0x10;  // reads a preset block the settings have no preset for
  }));
  // Reads the stored position and adds 1, so the events are expected one byte after their real
  // start.
  f.push_back(BankWithXsb("xsb_track_event_offset.bin", false, [](V* b, const XsbLayout& l) {
    Put32(b, l.sounds + kTrackEvents, Get32(*b, l.sounds + kTrackEvents) + 1);
  }));
  f.push_back(BankWithXsb("xsb_event_type.bin", false,
                          [](V* b, const XsbLayout& l) { Put32(b, l.sounds + kEventInfo, 2); }));
  f.push_back(BankWithXsb("xsb_event_separator.bin", false,
                          [](V* b, const XsbLayout& l) { (*b)[l.sounds + kEventSeparator] = 0; }));
  f.push_back(BankWithXsb("xsb_track_without_wave.bin", false,
                          [](V* b, const XsbLayout& l) { Put32(b, l.sounds + kEventInfo, 9); }));
  // The tone bank names one wave bank, so 0 is the only valid index.
  f.push_back(BankWithXsb("xsb_wave_bank_index.bin", false,
                          [](V* b, const XsbLayout& l) { (*b)[l.sounds + kEventWaveBank] = 1; }));
  // The name field is the 64 bytes from 74 to 137; filling all of it leaves no terminator inside.
  f.push_back(BankWithXsb("xsb_bank_name_unterminated.bin", false,
                          [](V* b, const XsbLayout&) { std::fill(b->begin() + 74, b->begin() + 138, 'A'); }));
  // The wave bank's name is the next 64 bytes, 138 to 201.
  f.push_back(BankWithXsb("xsb_wave_bank_name_unterminated.bin", false, [](V* b, const XsbLayout&) {
    std::fill(b->begin() + 138, b->begin() + 202, 'A');
  }));
  // The first index entry must point at the start of a name; one byte on, "cue000" would read as
  // "ue000".
  f.push_back(BankWithXsb("xsb_name_index.bin", false, [](V* b, const XsbLayout& l) {
    Put32(b, l.nameIndex, static_cast<uint32_t>(l.names + 1));
  }));
  // The ninth offset field is set to the value for "absent" while the names themselves stay in the
  // file.
  f.push_back(BankWithXsb("xsb_names_without_index.bin", false,
                          [](V* b, const XsbLayout&) { Put32(b, kXsbOffsetFields + 4 * 8, 0xFFFFFFFF); }));
  // The last byte of the bank is the terminator of the last cue name, so replacing it lets the
  // name run to the end.
  f.push_back(
      BankWithXsb("xsb_last_name_unterminated.bin", false, [](V* b, const XsbLayout&) { b->back() = 'x'; }));
  f.push_back(BankWithXsb("xsb_trailing_byte.bin", false, [](V* b, const XsbLayout&) { b->push_back(0); }));
  // Twenty bytes into the sound is halfway through the u32 at kTrackEvents, which takes bytes 18
  // to 21.
  f.push_back(
      BankWithXsb("xsb_cut_short.bin", false, [](V* b, const XsbLayout& l) { b->resize(l.sounds + 20); }));

  // Wave banks held in the bank file.
  f.push_back(BankWithXwb("xwb_not_a_wave_bank.bin", false, [](V* b, const XwbLayout&) { (*b)[0] = 'X'; }));
  f.push_back(BankWithXwb("xwb_header_version.bin", false, [](V* b, const XwbLayout&) { Put32(b, 8, 45); }));
  // Segment 0's offset is moved to 40 bytes before the end, too little room for bank data whose
  // name alone ends at byte 72.
  f.push_back(BankWithXwb("xwb_bank_data_past_end.bin", false, [](V* b, const XwbLayout&) {
    Put32(b, 12, static_cast<uint32_t>(b->size() - 40));
  }));
  // The bank data holds flags and the entry count, 8 bytes, and then a 64-byte name; filling it
  // all removes the terminator.
  f.push_back(BankWithXwb("xwb_bank_name_unterminated.bin", false, [](V* b, const XwbLayout& l) {
    std::fill(b->begin() + static_cast<long>(l.bankData) + 8, b->begin() + static_cast<long>(l.bankData) + 72,
              'A');
  }));
  f.push_back(BankWithXwb("xwb_entry_size_above_24.bin", false,
                          [](V* b, const XwbLayout& l) { Put32(b, l.bankData + 72, 28); }));
  // 0x10000000 entries of 24 bytes need more than 32 bits, so the size must be worked out in a
  // wider type or checked by division.
  f.push_back(BankWithXwb("xwb_entry_count_huge.bin", false,
                          [](V* b, const XwbLayout& l) { Put32(b, l.bankData + 4, 0x10000000); }));
  // The flag is added with OR, so the bank's other flags stay as they were.
  f.push_back(BankWithXwb("xwb_compact.bin", false, [](V* b, const XwbLayout& l) {
    Put32(b, l.bankData, Get32(*b, l.bankData) | 0x20000);
  }));
  // Segments are pairs of offset and length from byte 12 on, so the length of segment 2 is at 12 +
  // 16 + 4 = 32. Flag and length are set together so that they agree.
  f.push_back(BankWithXwb("xwb_seek_tables.bin", false, [](V* b, const XwbLayout& l) {
    Put32(b, l.bankData, Get32(*b, l.bankData) | 0x80000);
    Put32(b, 12 + 8 * 2 + 4, 8);
  }));
  // Sets the entry-names flag and moves segment 3 to the very end of the file, where no names can
  // be.
  f.push_back(BankWithXwb("xwb_entry_names_past_end.bin", false, [](V* b, const XwbLayout& l) {
    Put32(b, l.bankData, Get32(*b, l.bankData) | 0x10000);
    Put32(b, 12 + 8 * 3, static_cast<uint32_t>(b->size()));
  }));
  // Bit 0 marks a streaming bank, which contradicts its place inside a bank file.
  f.push_back(BankWithXwb("xwb_streaming_in_memory.bin", false,
                          [](V* b, const XwbLayout& l) { Put32(b, l.bankData, Get32(*b, l.bankData) | 1); }));
  // Lengthens segment 4, the wave data at the end of the file, by 2 bytes that are not there.
  f.push_back(BankWithXwb("xwb_wave_data_past_file.bin", false, [](V* b, const XwbLayout&) {
    Put32(b, 12 + 8 * 4 + 4, Get32(*b, 12 + 8 * 4 + 4) + 2);
  }));
  // The wave keeps its length but starts 4 bytes later, so it ends after the wave data.
  f.push_back(BankWithXwb("xwb_wave_outside_data.bin", false,
                          [](V* b, const XwbLayout& l) { Put32(b, l.entries + 8, 4); }));
  f.push_back(BankWithXwb("xwb_wave_empty.bin", false,
                          [](V* b, const XwbLayout& l) { Put32(b, l.entries + 12, 0); }));
  // One byte less leaves half of a 16-bit sample at the end.
  f.push_back(BankWithXwb("xwb_wave_odd_length.bin", false, [](V* b, const XwbLayout& l) {
    Put32(b, l.entries + 12, Get32(*b, l.entries + 12) - 1);
  }));
  // The low two bits of the packed format are the codec, with 0 for PCM; setting bit 0 turns it
  // into XMA.
  f.push_back(BankWithXwb("xwb_format_xma.bin", false, [](V* b, const XwbLayout& l) {
    Put32(b, l.entries + 4, Get32(*b, l.entries + 4) | 1);
  }));
  // The channel count takes three bits from bit 2 on; the mask clears it and keeps codec and rate.
  f.push_back(BankWithXwb("xwb_zero_channels.bin", false, [](V* b, const XwbLayout& l) {
    Put32(b, l.entries + 4, Get32(*b, l.entries + 4) & ~(7u << 2));
  }));
  // The rate takes 18 bits from bit 5 on.
  f.push_back(BankWithXwb("xwb_rate_zero.bin", false, [](V* b, const XwbLayout& l) {
    Put32(b, l.entries + 4, Get32(*b, l.entries + 4) & ~(0x3FFFFu << 5));
  }));
  // The duration is stored above four flag bits, so adding 16 claims one sample more than the wave
  // has.
  f.push_back(BankWithXwb("xwb_duration_too_long.bin", false, [](V* b, const XwbLayout& l) {
    Put32(b, l.entries, Get32(*b, l.entries) + (1u << 4));
  }));
  // With 11025 samples the loop starts at 11015 and runs for 20, ending ten samples after the
  // wave.
  f.push_back(BankWithXwb("xwb_loop_past_end.bin", false, [](V* b, const XwbLayout& l) {
    const uint32_t samples = Get32(*b, l.entries) >> 4;
    Put32(b, l.entries + 16, samples - 10);
    Put32(b, l.entries + 20, 20);
  }));
  // Ten bytes into the first entry is halfway through its third u32.
  f.push_back(
      BankWithXwb("xwb_cut_short.bin", false, [](V* b, const XwbLayout& l) { b->resize(l.entries + 10); }));

  // Global settings files.
  f.push_back(Settings("settings_good.bin", true, [](V*) {}));
  // Exactly the 16 header bytes with no settings after them still count as a good file, while the
  // ten bytes of the next one do not.
  f.push_back(Settings("settings_header_only.bin", true, [](V* b) { b->resize(16); }));
  f.push_back(Settings("settings_shorter_than_header.bin", false, [](V* b) { b->resize(10); }));
  f.push_back(Settings("xgs_not_settings.bin", false, [](V* b) { (*b)[kBankHeader] = 'Z'; }));
  // 42 + 256 is 0x012A, whose low byte is still 42, so a reader that compares one byte would miss
  // the change.
  f.push_back(Settings("xgs_tool_version.bin", false, [](V* b) { Put16(b, kBankHeader + 6, 42 + 256); }));
  f.push_back(Settings("xgs_platform.bin", false, [](V* b) { (*b)[kBankHeader + 18] = 4; }));
  f.push_back(Settings("xgs_category_offset.bin", false, [](V* b) {
    Put32(b, kBankHeader + kXgsOffsetFields, Get32(*b, kBankHeader + kXgsOffsetFields) + 1);
  }));
  f.push_back(
      Settings("xgs_category_count_huge.bin", false, [](V* b) { Put16(b, kBankHeader + 19, 0xFFFF); }));
  f.push_back(
      Settings("xgs_variable_count_huge.bin", false, [](V* b) { Put16(b, kBankHeader + 21, 0x4000); }));
  f.push_back(Settings("xgs_trailing_byte.bin", false, [](V* b) { b->push_back(0); }));
  f.push_back(Settings("xgs_last_name_unterminated.bin", false, [](V* b) { b->back() = 'x'; }));
  f.push_back(Settings("xgs_cut_short.bin", false, [](V* b) { b->resize(kBankHeader + 100); }));
  // Categories 1 and 2 are each other's parent, so a walk up the parents would never reach a root.
  f.push_back(SettingsPlan("xgs_parent_loop.bin", false, [](XgsPlan* s) {
    s->categories[1].parent = 2;
    s->categories[2].parent = 1;
  }));
  // The shortest loop: category 3 is its own parent.
  f.push_back(SettingsPlan("xgs_parent_itself.bin", false, [](XgsPlan* s) { s->categories[3].parent = 3; }));
  f.push_back(
      SettingsPlan("xgs_parent_past_end.bin", false, [](XgsPlan* s) { s->categories[1].parent = 9; }));
  f.push_back(SettingsPlan("xgs_curve_variable.bin", false, [](XgsPlan* s) { s->curves[0].variable = 99; }));
  f.push_back(
      SettingsPlan("xgs_curve_without_points.bin", false, [](XgsPlan* s) { s->curves[0].points.clear(); }));
  f.push_back(SettingsPlan("xgs_curve_effect_without_preset.bin", false,
                           [](XgsPlan* s) { s->curves[0].parameter = 5; }));
  f.push_back(SettingsPlan("xgs_preset_too_few_parameters.bin", false,
                           [](XgsPlan* s) { s->presetParameters = {21}; }));
  return f;
}

}  // namespace qv::test
