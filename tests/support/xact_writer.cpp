/*
 * Writes XACT global settings, sound banks and wave banks as little-endian bytes, from plans that
 * tests fill in. Each builder first reserves a zeroed header, then appends the sections while
 * noting where they start, and at last patches the counts and offsets into the header, since they
 * are known only then. Offsets count from the start of the bank itself, except those of waves,
 * which count from the wave data. BuildXgs also returns the offsets of its curves and presets as
 * codes. GlobalSettingsFile and BankFile put finished banks behind a 16-byte header of their own.
 */
#include "support/xact_writer.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qv::test {

namespace {

// An append-only buffer. Its size doubles as the offset of the next byte, so taking pos() before a
// write gives the address of what is written. The Set methods only overwrite bytes already there.
class Out {
 public:
  size_t pos() const { return b_.size(); }
  // Keeps the low 8 bits, which is what lets U16 and U32 pass shifted values straight through:
  // U16(0x1234) writes 34 12.
  void U8(uint32_t v) { b_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  void F32(float f) {
    uint32_t v;
    // Copies the bit pattern, not the value: 343.5f becomes 0x43ABC000 and is written as 00 C0 AB
    // 43.
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Zeros(size_t n) { b_.insert(b_.end(), n, 0); }
  void Text(const std::string& s) {
    b_.insert(b_.end(), s.begin(), s.end());
    U8(0);
  }
  // A name in a fixed 64-byte field.
  void Name64(const std::string& s) {
    std::vector<uint8_t> field(64, 0);
    // At most 63 bytes are copied, so a longer name is cut and the field still ends in a zero.
    std::memcpy(field.data(), s.data(), s.size() < 63 ? s.size() : 63);
    b_.insert(b_.end(), field.begin(), field.end());
  }
  void Bytes(const std::vector<uint8_t>& v) { b_.insert(b_.end(), v.begin(), v.end()); }
  // An alignment of 0 or 1 adds nothing; the test comes first so that 0 never reaches the modulo.
  void Align(uint32_t alignment) {
    while (alignment > 1 && b_.size() % alignment != 0) U8(0);
  }
  void Set16(size_t at, uint32_t v) { Put16(&b_, at, static_cast<uint16_t>(v)); }
  void Set32(size_t at, uint32_t v) { Put32(&b_, at, v); }
  // Leaves the writer without its bytes, so this is the last call on it. Offsets noted earlier
  // hold for the returned vector.
  std::vector<uint8_t> Take() { return std::move(b_); }

 private:
  std::vector<uint8_t> b_;
};

// Name index (offset per name, then 0xFFFF) followed by the names.
void IndexedNames(Out* o, const std::vector<std::string>& names) {
  // Each index entry takes 6 bytes, so the first name lies that many times the count further on.
  // With the index at 100 and the names "Global" and "Default", the entries hold 112 and 119. This
  // counts from the buffer's start, which must also be the start of the bank.
  uint32_t at = static_cast<uint32_t>(o->pos() + 6 * names.size());
  for (const std::string& n : names) {
    o->U32(at);
    o->U16(0xFFFF);
    at += static_cast<uint32_t>(n.size() + 1);
  }
  for (const std::string& n : names) o->Text(n);
}

}  // namespace

// Overwrites in place and never grows the vector: at + 1 must already be inside it.
void Put16(std::vector<uint8_t>* bytes, size_t at, uint16_t v) {
  (*bytes)[at] = static_cast<uint8_t>(v);
  (*bytes)[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
  Put16(bytes, at, static_cast<uint16_t>(v));
  Put16(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  // Each byte is widened before the shift; a plain uint8_t would be promoted to int, and a high
  // top byte would run into the sign bit.
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

// Parents are category indices: 0 is "Global", which itself has 0xFFFF for none. The order of both
// lists matters, because categories and variables are referred to by index.
XgsPlan GameGlobalSettings() {
  XgsPlan plan;
  plan.categories = {{"Global", 0xFFFF}, {"Default", 0}, {"Music", 0}, {"Voice", 0}};
  // A cue variable at index 0 would read back as the cue's instance count.
  plan.variables = {{"SpeedOfSound", 0x01, 343.5f, 0.0f, 1000000.0f},
                    {"Volume", 0x05, 100.0f, 0.0f, 100.0f},
                    {"Distance", 0x05, 0.0f, 0.0f, 1000000.0f},
                    {"DopplerPitchScalar", 0x05, 1.0f, 0.0f, 4.0f},
                    {"OrientationAngle", 0x05, 0.0f, -180.0f, 180.0f}};
  plan.curves = {{1, 0, {{0.0f, -9600.0f}, {100.0f, 0.0f}}}};
  return plan;
}

// The same variables and curve under a longer category list, in which "Music" moves from index 2
// to 3 and "Voice" from 3 to 4.
XgsPlan GameCategoryGlobalSettings() {
  XgsPlan plan = GameGlobalSettings();
  plan.categories = {{"Global", 0xFFFF}, {"Default", 0}, {"Spare", 0}, {"Music", 0}, {"Voice", 0}};
  // The number in the name is also the index: five categories come before, so "CharacterVoice5" is
  // number 5. "Effects" ends up at 19, for 20 in all.
  for (int c = 5; c <= 18; ++c) plan.categories.push_back({"CharacterVoice" + std::to_string(c), 0});
  plan.categories.push_back({"Effects", 0});
  return plan;
}

XgsFile BuildXgs(const XgsPlan& plan) {
  XgsFile file;
  Out o;
  // Header space, filled at the end: the seven counts run from byte 19 to 33, and eleven 4-byte
  // offsets take another 44, which makes 77.
  o.Zeros(77);
  const size_t cat = o.pos();
  for (const XgsCategory& c : plan.categories) {
    o.U8(c.instanceLimit);
    o.U16(0);
    o.U16(0);
    o.U8(0);
    o.U16(c.parent);
    o.U8(c.volume);
    o.U8(1);
  }
  const size_t var = o.pos();
  for (const XgsVariable& v : plan.variables) {
    o.U8(v.access);
    o.F32(v.initial);
    o.F32(v.min);
    o.F32(v.max);
  }
  const size_t rpc = o.pos();
  for (const XgsCurve& c : plan.curves) {
    // Taken before the first field is written, so the code is the offset of the curve's first
    // byte. A curve takes 5 bytes and 9 more per point, so one of two points is 23 bytes long.
    file.curveCodes.push_back(static_cast<uint32_t>(o.pos()));
    o.U16(c.variable);
    o.U8(static_cast<uint32_t>(c.points.size()));
    o.U16(c.parameter);
    for (const XgsCurvePoint& p : c.points) {
      o.F32(p.x);
      o.F32(p.y);
      o.U8(p.shape);
    }
  }
  const size_t preset = o.pos();
  uint32_t parameters = 0;
  for (uint16_t count : plan.presetParameters) {
    file.presetCodes.push_back(static_cast<uint32_t>(o.pos()));
    o.U8(0);
    o.U16(count);
    o.U16(0);
    // The sum over all presets sizes the parameter section below and goes into the header as the
    // last count.
    parameters += count;
  }
  const size_t param = o.pos();
  o.Zeros(size_t{parameters} * 15);
  // Nothing is written between this and cat_index, so both header fields get the same offset;
  // blob2 and var_index likewise.
  const size_t blob1 = o.pos();
  std::vector<std::string> names;
  for (const XgsCategory& c : plan.categories) names.push_back(c.name);
  const size_t cat_index = o.pos();
  IndexedNames(&o, names);
  const size_t cat_names = cat_index + 6 * names.size();
  const size_t blob2 = o.pos();
  // The list is used again; without the clear, the category names would come back in the variable
  // index.
  names.clear();
  for (const XgsVariable& v : plan.variables) names.push_back(v.name);
  const size_t var_index = o.pos();
  IndexedNames(&o, names);
  const size_t var_names = var_index + 6 * names.size();

  std::vector<uint8_t> b = o.Take();
  std::memcpy(b.data(), "XGSF", 4);
  Put16(&b, 4, 46);
  Put16(&b, 6, 42);
  b[18] = 3;
  const uint16_t counts[7] = {static_cast<uint16_t>(plan.categories.size()),
                              static_cast<uint16_t>(plan.variables.size()),
                              0,
                              0,
                              static_cast<uint16_t>(plan.curves.size()),
                              static_cast<uint16_t>(plan.presetParameters.size()),
                              static_cast<uint16_t>(parameters)};
  for (int i = 0; i < 7; ++i) Put16(&b, 19 + 2 * i, counts[i]);
  // The order the header wants, not the one the sections were written in: curves, presets and
  // parameters come last here but precede the names in the file.
  const size_t offsets[11] = {cat,       var,       blob1, cat_index, blob2, var_index,
                              cat_names, var_names, rpc,   preset,    param};
  for (int i = 0; i < 11; ++i) Put32(&b, kXgsOffsetFields + 4 * i, static_cast<uint32_t>(offsets[i]));
  file.bytes = std::move(b);
  return file;
}

XsbFile BuildXsb(const XsbPlan& plan) {
  XsbFile file;
  Out o;
  // The header ends with the 64-byte bank name at 74, hence 138. The wave bank names follow
  // directly, and the offset table below repeats the 138 for them.
  o.Zeros(138);
  for (const std::string& w : plan.waveBanks) o.Name64(w);

  file.layout.sounds = o.pos();
  // The file offset of each sound, by its index in the plan. Cues and variations refer to sounds
  // by these offsets, so the sounds have to be written first.
  std::vector<uint32_t> sound_codes;
  for (const XsbSound& s : plan.sounds) {
    const size_t start = o.pos();
    sound_codes.push_back(static_cast<uint32_t>(start));
    // The bits tell a reader which optional blocks follow: a complex sound with curves but no
    // presets has 0x03.
    const uint8_t flags =
        (s.complex ? 0x01 : 0) | (s.curveCodes.empty() ? 0 : 0x02) | (s.presetCodes.empty() ? 0 : 0x10);
    o.U8(flags);
    o.U16(s.category);
    o.U8(s.volume);
    o.U16(0);  // pitch
    o.U8(0);   // priority
    // A placeholder, set once the sound is complete. The length counts from the flags byte: a
    // simple sound without curves or presets takes 12 bytes.
    const size_t length = o.pos();
    o.U16(0);
    if (s.complex) {
      // A complex sound has a track count here in place of the wave, which is named in the track's
      // event further down.
      o.U8(1);
    } else {
      o.U16(s.wave);
      o.U8(s.waveBank);
    }
    if (!s.curveCodes.empty()) {
      // The size includes its own two bytes and the count byte: two codes make 3 + 8 = 11.
      o.U16(static_cast<uint32_t>(3 + 4 * s.curveCodes.size()));
      o.U8(static_cast<uint32_t>(s.curveCodes.size()));
      for (uint32_t c : s.curveCodes) o.U32(c);
    }
    if (!s.presetCodes.empty()) {
      o.U16(static_cast<uint32_t>(3 + 4 * s.presetCodes.size()));
      o.U8(static_cast<uint32_t>(s.presetCodes.size()));
      for (uint32_t c : s.presetCodes) o.U32(c);
    }
    if (s.complex) {
      o.U8(0xB4);
      // pos() is read before the field is written, so it is the field's own offset; the field and
      // the two 16-bit values after it make up the 8.
      o.U32(static_cast<uint32_t>(o.pos() + 8));  // the event block follows the track
      o.U16(0);
      o.U16(0);
      o.U8(1);   // one event
      o.U32(1);  // play wave at 0 ms
      o.U16(0);
      o.U8(0xFF);
      o.U8(0);
      o.U16(s.wave);
      o.U8(s.waveBank);
      o.U8(s.loopCount);
      o.U16(0);
      o.U16(0);
    }
    o.Set16(length, static_cast<uint32_t>(o.pos() - start));
    file.layout.soundBytes = o.pos() - start;
  }

  uint16_t simple = 0, complex = 0;
  file.layout.simpleCues = o.pos();
  // Five bytes per simple cue, a flag byte and the sound's offset. A target beyond the sounds
  // makes at() throw.
  for (const XsbCue& c : plan.cues) {
    if (c.variation) continue;
    if (complex > 0) throw std::logic_error("simple cues come first");
    o.U8(0x04);
    o.U32(sound_codes.at(c.target));
    ++simple;
  }
  file.layout.complexCues = o.pos();
  // Where each complex cue keeps the offset of its variation table. The tables come after all the
  // cues, so the fields stay 0 until then.
  std::vector<size_t> variation_fields;
  for (const XsbCue& c : plan.cues) {
    if (!c.variation) continue;
    // The target must equal the number of complex cues so far, which pairs table i with
    // variation_fields[i] in the loop below.
    if (c.target != complex) throw std::logic_error("one variation table per cue, in order");
    o.U8(0x00);
    variation_fields.push_back(o.pos());
    o.U32(0);
    o.U32(0xFFFFFFFF);
    o.U8(0xFF);
    o.U16(0);
    o.U16(0);
    o.U8(0);
    ++complex;
  }
  // Catches tables left over without a cue, whose index would run past variation_fields.
  if (complex != plan.variations.size()) throw std::logic_error("variation tables per cue");
  file.layout.variations = o.pos();
  for (size_t i = 0; i < plan.variations.size(); ++i) {
    const XsbVariation& v = plan.variations[i];
    o.Set32(variation_fields[i], static_cast<uint32_t>(o.pos()));
    o.U16(static_cast<uint32_t>(v.entries.size()));
    // The type sits above the low three bits, so type 3 is stored as 24.
    o.U16(static_cast<uint32_t>(v.type) << 3);
    o.U16(0);
    o.U16(0);
    for (uint16_t e : v.entries) {
      // Type 0 entries are wave indices in the table's wave bank; for other types they are indices
      // of sounds, turned into file offsets.
      if (v.type == 0) {
        o.U16(e);
        o.U8(v.waveBank);
      } else {
        o.U32(sound_codes.at(e));
      }
      o.U8(0);
      o.U8(255);
    }
  }
  file.layout.nameIndex = o.pos();
  // Counts the names with their terminators but not the 6-byte index entries.
  uint32_t name_bytes = 0;
  if (plan.names) {
    std::vector<std::string> names;
    for (const XsbCue& c : plan.cues) {
      names.push_back(c.name);
      name_bytes += static_cast<uint32_t>(c.name.size() + 1);
    }
    IndexedNames(&o, names);
  }
  // Worked out even when the plan has no names. Nothing is written then, and the header marks both
  // offsets as absent.
  file.layout.names = file.layout.nameIndex + 6 * plan.cues.size();

  std::vector<uint8_t> b = o.Take();
  std::memcpy(b.data(), "SDBK", 4);
  Put16(&b, 4, 46);
  Put16(&b, 6, 43);
  b[18] = 1;
  Put16(&b, kXsbSimpleCueCount, simple);
  Put16(&b, 21, complex);
  b[kXsbWaveBankCount] = static_cast<uint8_t>(plan.waveBanks.size());
  Put16(&b, kXsbSoundCount, static_cast<uint16_t>(plan.sounds.size()));
  Put16(&b, 30, static_cast<uint16_t>(name_bytes));
  const uint32_t none = 0xFFFFFFFF;
  // An absent cue, variation or name section is marked by 0xFFFFFFFF, not by 0. The layout still
  // records where such an empty section would have started.
  const uint32_t offsets[10] = {simple > 0 ? static_cast<uint32_t>(file.layout.simpleCues) : none,
                                complex > 0 ? static_cast<uint32_t>(file.layout.complexCues) : none,
                                plan.names ? static_cast<uint32_t>(file.layout.names) : none,
                                0,
                                complex > 0 ? static_cast<uint32_t>(file.layout.variations) : none,
                                none,
                                138,
                                none,
                                plan.names ? static_cast<uint32_t>(file.layout.nameIndex) : none,
                                static_cast<uint32_t>(file.layout.sounds)};
  for (int i = 0; i < 10; ++i) Put32(&b, kXsbOffsetFields + 4 * i, offsets[i]);
  // The header was zeroed, so stopping at 63 bytes leaves a terminator in the last byte before
  // 138.
  std::memcpy(b.data() + 74, plan.name.data(), plan.name.size() < 63 ? plan.name.size() : 63);
  file.bytes = std::move(b);
  return file;
}

XwbFile BuildXwb(const XwbPlan& plan) {
  XwbFile file;
  Out o;
  // Signature and two versions take 12 bytes, and five segments of offset and length take 40 more.
  o.Zeros(52);
  file.layout.bankData = o.pos();
  o.U32(plan.streaming ? 1 : 0);
  o.U32(static_cast<uint32_t>(plan.waves.size()));
  o.Name64(plan.name);
  o.U32(kXwbEntryBytes);
  o.U32(64);
  o.U32(plan.alignment);
  o.U32(0);
  o.U32(0);
  o.U32(0);
  file.layout.entries = o.pos();
  const size_t entry_bytes = kXwbEntryBytes * plan.waves.size();
  // Reserved now and filled in wave by wave below, when each offset is known.
  o.Zeros(entry_bytes);
  const size_t after_entries = o.pos();
  // Pads so that the wave data starts on the alignment. after_entries was noted before the padding
  // and serves the two empty segments.
  o.Align(plan.alignment);
  file.layout.waveData = o.pos();
  std::vector<uint8_t> b = o.Take();
  // Counts from the start of the wave data. As that start is aligned, aligning this value aligns
  // the place in the file too.
  uint32_t at = 0;
  for (size_t i = 0; i < plan.waves.size(); ++i) {
    const XwbWave& w = plan.waves[i];
    while (plan.alignment > 1 && at % plan.alignment != 0) ++at;
    // Fills the gap after the previous wave with zeros. With an alignment of 2048, a second wave
    // after one of 100 bytes starts at 2048.
    b.resize(file.layout.waveData + at, 0);
    b.insert(b.end(), w.data.begin(), w.data.end());
    // Bytes per sample frame, 4 for 16-bit stereo. It divides the data size below, so a wave needs
    // at least one channel.
    const uint32_t frame = w.channels * (w.sixteenBit ? 2 : 1);
    // Packs channels from bit 2, the rate from bit 5, the frame size from bit 23 and the 16-bit
    // flag at the top. Mono 16-bit at 44100 Hz gives 0x81158884. More than 7 channels would spill
    // into the rate.
    const uint32_t format =
        0 | (w.channels << 2) | (w.rate << 5) | (frame << 23) | (w.sixteenBit ? 0x80000000u : 0u);
    const size_t e = file.layout.entries + kXwbEntryBytes * i;
    // The length in frames, above four low bits left at zero: 400 bytes of 16-bit mono are 200
    // frames, stored as 3200.
    Put32(&b, e, static_cast<uint32_t>(w.data.size() / frame) << 4);
    Put32(&b, e + 4, format);
    Put32(&b, e + 8, at);
    Put32(&b, e + 12, static_cast<uint32_t>(w.data.size()));
    Put32(&b, e + 16, w.loopStart);
    Put32(&b, e + 20, w.loopLength);
    // No padding follows the last wave, so the final value is the exact length of the wave
    // segment.
    at += static_cast<uint32_t>(w.data.size());
  }
  std::memcpy(b.data(), "WBND", 4);
  Put32(&b, 4, 46);
  Put32(&b, 8, 44);
  const uint32_t segments[5][2] = {
      {static_cast<uint32_t>(file.layout.bankData), 96},
      {static_cast<uint32_t>(file.layout.entries), static_cast<uint32_t>(entry_bytes)},
      {static_cast<uint32_t>(after_entries), 0},
      {static_cast<uint32_t>(after_entries), 0},
      {static_cast<uint32_t>(file.layout.waveData), at}};
  for (int i = 0; i < 5; ++i) {
    Put32(&b, 12 + 8 * i, segments[i][0]);
    Put32(&b, 16 + 8 * i, segments[i][1]);
  }
  file.bytes = std::move(b);
  return file;
}

// Mono 16-bit samples, low byte first, starting at zero. The rate must not be 0, and an amplitude
// above 1 leaves the 16-bit range. At 1000 Hz and a rate of 8000, sample 2 is the peak, 32767 for
// amplitude 1, written as FF 7F.
std::vector<uint8_t> SineWave(float hertz, uint32_t rate, uint32_t samples, float amplitude) {
  std::vector<uint8_t> out;
  out.reserve(size_t{samples} * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * hertz * i / rate);
    const auto s = static_cast<int16_t>(std::lround(v));
    out.push_back(static_cast<uint8_t>(s & 0xFF));
    out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return out;
}

// The settings begin at byte 16, with the category count at byte 4 and the rest of the header
// zero. The count is taken as given, not read from the bytes.
std::vector<uint8_t> GlobalSettingsFile(const std::vector<uint8_t>& xgs, uint32_t categories) {
  std::vector<uint8_t> out(16, 0);
  Put32(&out, 4, categories);
  out.reserve(out.size() + xgs.size());
  out.insert(out.end(), xgs.begin(), xgs.end());
  return out;
}

std::vector<uint8_t> GameCategoryGlobalSettingsFile() {
  // One plan supplies both the bytes and the count, so the two agree.
  const XgsPlan plan = GameCategoryGlobalSettings();
  return GlobalSettingsFile(BuildXgs(plan).bytes, static_cast<uint32_t>(plan.categories.size()));
}

// The header holds the start and size of the sound bank, then of the wave bank. The sound bank's
// size leaves out the padding: one of 150 bytes ends at 166, and the wave bank starts at 176.
std::vector<uint8_t> BankFile(const std::vector<uint8_t>& xsb, const std::vector<uint8_t>& xwb) {
  std::vector<uint8_t> out(16, 0);
  Put32(&out, 0, 16);
  Put32(&out, 4, static_cast<uint32_t>(xsb.size()));
  out.reserve(out.size() + xsb.size());
  out.insert(out.end(), xsb.begin(), xsb.end());
  // The wave bank starts on a 16-byte boundary, as bank files place it.
  while (out.size() % 16 != 0) out.push_back(0);
  // Without a wave bank its start and size stay 0, though the padding is still there.
  if (!xwb.empty()) {
    Put32(&out, 8, static_cast<uint32_t>(out.size()));
    Put32(&out, 12, static_cast<uint32_t>(xwb.size()));
    out.insert(out.end(), xwb.begin(), xwb.end());
  }
  return out;
}

}  // namespace qv::test
