/*
 * Checks XACT global settings, sound banks and wave banks before an engine is given them, and
 * collects the few facts the caller needs later. The first two formats are walked front to back
 * with a cursor, and the offset stored for a table must equal the place the walk has reached, so
 * tables lie in one fixed order. Settings are checked first, because a sound bank is then compared
 * with their curve, preset, category and variable lists. Wave banks are read through their segment
 * table instead, and a streamed one needs only its head in memory.
 */
#include "platform/audio/xact_data.h"

#include <algorithm>
#include <cstring>

#include "platform/core/byte_read.h"

namespace qv::audio {

namespace {

// Little-endian reads that never pass the end; the first read that would
// makes the cursor bad and every later read return 0.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t left() const { return ok_ ? size_ - pos_ : 0; }

  // n is 64 bits wide so that products like count * 26 arrive whole. pos_ never passes size_, so
  // the subtraction cannot wrap; adding n to pos_ instead could.
  bool Skip(uint64_t n) {
    if (!ok_ || n > size_ - pos_) return Fail();
    pos_ += static_cast<size_t>(n);
    return true;
  }
  uint8_t U8() { return static_cast<uint8_t>(Read(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Read(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Read(4)); }
  // A zero-terminated text that ends inside the data; its start.
  bool Text(size_t* start) {
    if (!ok_) return false;
    const void* end = std::memchr(data_ + pos_, 0, size_ - pos_);
    if (end == nullptr) return Fail();
    *start = pos_;
    pos_ = static_cast<size_t>(static_cast<const uint8_t*>(end) - data_) + 1;
    return true;
  }
  // Not bounded: the caller must know that the bytes are there, from left() or an earlier Text.
  const uint8_t* At(size_t offset) const { return data_ + offset; }

 private:
  bool Fail() {
    ok_ = false;
    return false;
  }
  uint64_t Read(int bytes) {
    // A failed read returns 0 without moving, so callers may read a whole record and test ok()
    // once before they use the values.
    if (!ok_ || static_cast<size_t>(bytes) > size_ - pos_) {
      Fail();
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t{data_[pos_ + i]} << (8 * i);
    pos_ += static_cast<size_t>(bytes);
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

bool Refuse(const char** why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

bool Contains(const std::vector<uint32_t>& codes, uint32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A fixed 64-byte name field that ends inside itself.
bool FixedName(const uint8_t* p, std::string* out) {
  // The caller must have 64 bytes at p; the longest name is 63 characters.
  const void* end = std::memchr(p, 0, 64);
  if (end == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(end) - p);
  return true;
}

// Content versions whose layout the checks below follow.
bool KnownContentVersion(uint32_t v) { return v >= 44 && v <= 46; }

// The reverb the engine builds from an effect preset reads this many
// parameters of it.
constexpr uint16_t kReverbParameters = 22;
// Curve parameters from this number on select an effect preset's parameter: 5 is its parameter 0
// and 26 its parameter 21.
constexpr uint16_t kRpcFirstDspParameter = 5;

// Reads a name index (offset per name, two ignored bytes) and then the
// names it points at; each offset must be where its name starts.
bool IndexedNames(Cursor* c, uint32_t index_offset, uint32_t names_offset, uint32_t count,
                  std::vector<std::string>* names) {
  // The walk must arrive at the index just here. With two names and the index at 100, the names
  // start at 100 + 2 * 6 = 112, and after a name of two letters the next must start at 115.
  if (c->pos() != index_offset) return false;
  std::vector<uint32_t> offsets(count);
  for (uint32_t i = 0; i < count; ++i) {
    offsets[i] = c->U32();
    c->U16();
  }
  if (!c->ok() || c->pos() != names_offset) return false;
  for (uint32_t i = 0; i < count; ++i) {
    size_t start = 0;
    if (!c->Text(&start) || start != offsets[i]) return false;
    if (names != nullptr) names->emplace_back(reinterpret_cast<const char*>(c->At(start)));
  }
  return true;
}

}  // namespace

// Walks the settings in file order and fills the layout on the way, with category_count last; the
// layout is to be used only when this returns true. Curve and preset codes are the file offsets of
// their records, which is how sound banks name them.
bool CheckGlobalSettings(const uint8_t* data, size_t size, GlobalSettingsLayout* out, const char** why) {
  *out = GlobalSettingsLayout{};
  // No settings are valid settings, with every count zero; a sound bank holding any sound is then
  // refused for its category.
  if (size == 0) return true;
  if (data == nullptr) return Refuse(why, "no data");
  Cursor c(data, size);
  if (c.U32() != 0x46534758) return Refuse(why, "not global settings");  // "XGSF"
  if (!KnownContentVersion(c.U16())) return Refuse(why, "content version");
  if (c.U16() != 42) return Refuse(why, "tool version");
  c.Skip(10);
  const uint8_t platform = c.U8();
  if (platform != 3 && platform != 7) return Refuse(why, "platform");
  const uint16_t categories = c.U16();
  const uint16_t variables = c.U16();
  const uint16_t blob1 = c.U16();
  const uint16_t blob2 = c.U16();
  const uint16_t rpcs = c.U16();
  const uint16_t presets = c.U16();
  c.U16();  // parameter count, not read by the engine
  uint32_t off[11];
  for (uint32_t& o : off) o = c.U32();
  // One test covers the header reads above, since a cut header leaves zeros and a bad cursor.
  if (!c.ok()) return Refuse(why, "header cut");
  enum { kCat, kVar, kBlob1, kCatIndex, kBlob2, kVarIndex, kCatNames, kVarNames, kRpc, kPreset, kParam };

  if (c.pos() != off[kCat]) return Refuse(why, "category offset");
  std::vector<uint16_t> parents(categories);
  for (uint16_t i = 0; i < categories; ++i) {
    c.Skip(6);
    parents[i] = c.U16();
    c.Skip(2);
  }
  if (!c.ok()) return Refuse(why, "categories cut");
  // Volume changes and category stops follow the parent chain.
  for (uint16_t i = 0; i < categories; ++i) {
    uint16_t at = i;
    for (uint32_t steps = 0; parents[at] != 0xFFFF; ++steps) {
      if (parents[at] >= categories) return Refuse(why, "category parent");
      // A chain without a loop visits each category once, so it has fewer steps than there are
      // categories. With three categories in a ring, the fourth hop has steps == 3 and is refused.
      if (steps >= categories) return Refuse(why, "category parent loop");
      at = parents[at];
    }
  }

  if (c.pos() != off[kVar]) return Refuse(why, "variable offset");
  for (uint16_t i = 0; i < variables; ++i) {
    // One access byte per variable; the list's size later serves as the variable count.
    out->variable_access.push_back(c.U8());
    c.Skip(12);
  }
  if (!c.ok()) return Refuse(why, "variables cut");

  // Kept until the presets are read, because which parameters are allowed depends on whether there
  // are any.
  std::vector<uint16_t> rpc_parameters;
  if (rpcs > 0) {
    if (c.pos() != off[kRpc]) return Refuse(why, "curve offset");
    for (uint16_t i = 0; i < rpcs; ++i) {
      out->rpc_codes.push_back(static_cast<uint32_t>(c.pos()));
      const uint16_t variable = c.U16();
      const uint8_t points = c.U8();
      rpc_parameters.push_back(c.U16());
      if (!c.ok()) return Refuse(why, "curves cut");
      if (variable >= variables) return Refuse(why, "curve variable");
      if (points == 0) return Refuse(why, "curve without points");
      if (!c.Skip(uint64_t{points} * 9)) return Refuse(why, "curves cut");
    }
  }

  if (presets > 0) {
    if (c.pos() != off[kPreset]) return Refuse(why, "preset offset");
    uint64_t parameters = 0;
    for (uint16_t i = 0; i < presets; ++i) {
      out->dsp_preset_codes.push_back(static_cast<uint32_t>(c.pos()));
      c.U8();
      const uint16_t count = c.U16();
      // Read as one 32-bit count by some engine versions.
      if (c.U16() != 0) return Refuse(why, "preset parameter count");
      if (count < kReverbParameters) return Refuse(why, "preset parameter count");
      parameters += count;
    }
    if (!c.ok()) return Refuse(why, "presets cut");
    if (c.pos() != off[kParam]) return Refuse(why, "parameter offset");
    // The parameters of all presets lie together after the last preset record, 15 bytes each; two
    // presets of 22 take 44 * 15 = 660 bytes.
    if (!c.Skip(parameters * 15)) return Refuse(why, "parameters cut");
  }
  for (uint16_t p : rpc_parameters) {
    // Without presets only parameters 0 to 4 pass; with them 5 to 26 do as well.
    if (p >= kRpcFirstDspParameter && (presets == 0 || p - kRpcFirstDspParameter >= kReverbParameters)) {
      return Refuse(why, "curve parameter");
    }
  }

  if (c.pos() != off[kBlob1] || !c.Skip(uint64_t{blob1} * 2)) return Refuse(why, "blob offset");
  if (!IndexedNames(&c, off[kCatIndex], off[kCatNames], categories, nullptr)) {
    return Refuse(why, "category names");
  }
  if (c.pos() != off[kBlob2] || !c.Skip(uint64_t{blob2} * 2)) return Refuse(why, "blob offset");
  if (!IndexedNames(&c, off[kVarIndex], off[kVarNames], variables, &out->variable_names)) {
    return Refuse(why, "variable names");
  }
  // Trailing bytes are refused too, so the walk has accounted for the whole buffer.
  if (c.pos() != size) return Refuse(why, "size");
  out->category_count = categories;
  return true;
}

namespace {

constexpr uint8_t kSoundComplex = 0x01;
constexpr uint8_t kSoundRpc = 0x02;
constexpr uint8_t kSoundTrackRpc = 0x04;
// Any of three bits brings a curve block; 0x08 alone brings one with no lists this reader knows,
// so its length must be 2.
constexpr uint8_t kSoundRpcBlock = 0x0E;
constexpr uint8_t kSoundDsp = 0x10;
constexpr uint8_t kCueSingleSound = 0x04;

// A sound is known by its file offset, which cues and variation tables use as its code. waves
// lists each wave it may play once.
struct SoundInfo {
  uint32_t code = 0;
  std::vector<WaveRef> waves;
};

// Checks one sound bank in a single pass. Each step returns null when it succeeds or the reason it
// failed, and the shared cursor carries the position from one to the next.
class SoundBankReader {
 public:
  SoundBankReader(const uint8_t* data, size_t size, const GlobalSettingsLayout& settings,
                  SoundBankLayout* out)
      : c_(data, size), size_(size), settings_(settings), out_(out) {}

  const char* Run();

 private:
  const char* Sound(SoundInfo* sound);
  const char* RpcCodes(int blocks);
  const char* Events(SoundInfo* sound);
  const char* Wave(SoundInfo* sound, uint16_t wave, uint8_t bank);
  const SoundInfo* FindSound(uint32_t code) const {
    for (const SoundInfo& s : sounds_) {
      if (s.code == code) return &s;
    }
    return nullptr;
  }

  Cursor c_;
  size_t size_;
  const GlobalSettingsLayout& settings_;
  SoundBankLayout* out_;
  uint8_t wave_banks_ = 0;
  // Sized and filled before any cue is read and not changed after, so pointers from FindSound stay
  // valid.
  std::vector<SoundInfo> sounds_;
};

const char* SoundBankReader::Wave(SoundInfo* sound, uint16_t wave, uint8_t bank) {
  if (bank >= wave_banks_) return "wave bank index";
  const WaveRef ref{bank, wave};
  // A wave played by several tracks or variations is listed once.
  if (std::find(sound->waves.begin(), sound->waves.end(), ref) == sound->waves.end()) {
    sound->waves.push_back(ref);
  }
  return nullptr;
}

const char* SoundBankReader::RpcCodes(int blocks) {
  for (int b = 0; b < blocks; ++b) {
    const uint8_t n = c_.U8();
    for (uint8_t i = 0; i < n; ++i) {
      const uint32_t code = c_.U32();
      // Tested before the lookup, as a cut read gives 0, which would be reported as an unknown
      // code.
      if (!c_.ok()) return "curve codes cut";
      if (!Contains(settings_.rpc_codes, code)) return "curve code";
    }
  }
  return c_.ok() ? nullptr : "curve codes cut";
}

const char* SoundBankReader::Events(SoundInfo* sound) {
  const uint8_t count = c_.U8();
  int play_events = 0;
  for (uint8_t i = 0; i < count; ++i) {
    // Each event opens with 7 bytes: information, a 16-bit value and a separator that must be
    // 0xFF. The low five bits of the information give the type, which sets how many bytes follow;
    // a wrong size would put every later event out of step.
    const uint32_t info = c_.U32();
    c_.U16();
    if (c_.U8() != 0xFF) return c_.ok() ? "event separator" : "events cut";
    const uint32_t type = info & 0x1F;
    switch (type) {
      case 0:  // stop
        c_.U8();
        break;
      case 1:    // play wave
      case 4: {  // play wave with effect variation
        c_.U8();
        const uint16_t wave = c_.U16();
        const uint8_t bank = c_.U8();
        c_.Skip(5);
        if (type == 4) c_.Skip(24);
        if (!c_.ok()) return "events cut";
        if (const char* e = Wave(sound, wave, bank)) return e;
        ++play_events;
        break;
      }
      case 3:    // play wave with track variation
      case 6: {  // the same with effect variation
        c_.Skip(6);
        if (type == 6) c_.Skip(24);
        const uint16_t tracks = c_.U16();
        c_.Skip(6);
        if (!c_.ok()) return "events cut";
        if (tracks == 0) return "track variation without tracks";
        for (uint16_t t = 0; t < tracks; ++t) {
          const uint16_t wave = c_.U16();
          const uint8_t bank = c_.U8();
          c_.Skip(2);
          if (!c_.ok()) return "events cut";
          if (const char* e = Wave(sound, wave, bank)) return e;
        }
        ++play_events;
        break;
      }
      case 7:     // pitch
      case 8:     // volume
      case 16:    // pitch, repeating
      case 17: {  // volume, repeating
        const uint8_t settings = c_.U8();
        c_.Skip(14);
        // Both forms of the settings take 14 bytes; only a repeating event with bit 0 clear has
        // four more.
        if ((settings & 1) == 0 && (type == 16 || type == 17)) c_.Skip(4);
        break;
      }
      case 9:  // marker
        c_.Skip(4);
        break;
      case 18:  // marker, repeating
        c_.Skip(8);
        break;
      default:
        // An unknown type has an unknown length, so the walk cannot go on past it.
        return "event type";
    }
    if (!c_.ok()) return "events cut";
  }
  if (!c_.ok()) return "events cut";
  // A track without a wave leaves the engine's per-frame work without the
  // wave state it expects.
  return play_events > 0 ? nullptr : "track without wave";
}

// Reads one sound: its fixed part, then one wave or a track count, then the optional curve block
// and effect presets, and for a complex sound the track table followed by each track's events.
const char* SoundBankReader::Sound(SoundInfo* sound) {
  sound->code = static_cast<uint32_t>(c_.pos());
  const uint8_t flags = c_.U8();
  const uint16_t category = c_.U16();
  c_.Skip(6);
  if (!c_.ok()) return "sounds cut";
  if (category >= settings_.category_count) return "sound category";
  // A simple sound has one implied track, which matters for the per-track curve lists.
  uint8_t tracks = 1;
  if (flags & kSoundComplex) {
    tracks = c_.U8();
  } else {
    const uint16_t wave = c_.U16();
    const uint8_t bank = c_.U8();
    if (!c_.ok()) return "sounds cut";
    if (const char* e = Wave(sound, wave, bank)) return e;
  }
  if (flags & kSoundRpcBlock) {
    const size_t start = c_.pos();
    const uint16_t length = c_.U16();
    if (const char* e = RpcCodes(flags & kSoundRpc ? 1 : 0)) return e;
    if (const char* e = RpcCodes(flags & kSoundTrackRpc ? tracks : 0)) return e;
    // The length counts its own two bytes: one list of two codes gives 2 + 1 + 2 * 4 = 11.
    if (c_.pos() - start != length) return "curve block length";
  }
  if (flags & kSoundDsp) {
    c_.Skip(2);
    const uint8_t n = c_.U8();
    for (uint8_t i = 0; i < n; ++i) {
      const uint32_t code = c_.U32();
      if (!c_.ok()) return "sounds cut";
      if (!Contains(settings_.dsp_preset_codes, code)) return "effect preset code";
    }
  }
  if (!c_.ok()) return "sounds cut";
  if (flags & kSoundComplex) {
    std::vector<uint32_t> codes(tracks);
    for (uint8_t t = 0; t < tracks; ++t) {
      c_.U8();
      // The track table comes whole before the events, so the event offsets are kept and compared
      // as the walk reaches each track.
      codes[t] = c_.U32();
      c_.Skip(4);
    }
    for (uint8_t t = 0; t < tracks; ++t) {
      if (!c_.ok()) return "sounds cut";
      if (c_.pos() != codes[t]) return "track event offset";
      if (const char* e = Events(sound)) return e;
    }
  }
  return c_.ok() ? nullptr : "sounds cut";
}

// Walks the bank in the order its tables are expected: wave bank names, sounds, simple cues,
// complex cues, variation tables, transitions, hash, cue names. Sounds must come before the
// variation tables, whose codes are resolved against the sounds already read. Only after the walk
// ends exactly at size_ are the wave lists of the cues built.
const char* SoundBankReader::Run() {
  if (c_.U32() != 0x4B424453) return "not a sound bank";  // "SDBK"
  if (!KnownContentVersion(c_.U16())) return "content version";
  if (c_.U16() != 43) return "tool version";
  c_.Skip(10);
  const uint8_t platform = c_.U8();
  if (platform != 0 && platform != 1 && platform != 3) return "platform";
  const uint16_t simple_cues = c_.U16();
  const uint16_t complex_cues = c_.U16();
  c_.U16();
  const uint16_t hash_entries = c_.U16();
  wave_banks_ = c_.U8();
  const uint16_t sound_count = c_.U16();
  c_.Skip(4);
  int32_t off[10];
  // Signed because -1 marks a missing table. Cast to size_t for the comparisons below, -1 matches
  // no position, so a table with entries cannot be marked missing.
  for (int32_t& o : off) o = static_cast<int32_t>(c_.U32());
  enum {
    kSimple,
    kComplex,
    kNames,
    kUnused,
    kVariations,
    kTransitions,
    kWaveBankNames,
    kHash,
    kNameIndex,
    kSounds
  };
  std::string bank_name;
  if (!c_.ok() || c_.left() < 64) return "header cut";
  if (!FixedName(c_.At(c_.pos()), &bank_name)) return "bank name";
  c_.Skip(64);
  const uint32_t cues = uint32_t{simple_cues} + complex_cues;
  // Cue indices are 16 bits with the top value meaning none.
  if (cues >= 0xFFFF) return "cue count";

  if (wave_banks_ > 0 && c_.pos() != static_cast<size_t>(off[kWaveBankNames])) {
    return "wave bank name offset";
  }
  for (uint8_t i = 0; i < wave_banks_; ++i) {
    std::string name;
    if (c_.left() < 64 || !FixedName(c_.At(c_.pos()), &name)) return "wave bank name";
    out_->wave_bank_names.push_back(name);
    c_.Skip(64);
  }

  if (sound_count > 0 && c_.pos() != static_cast<size_t>(off[kSounds])) return "sound offset";
  sounds_.resize(sound_count);
  for (SoundInfo& s : sounds_) {
    if (const char* e = Sound(&s)) return e;
  }

  struct CueEntry {
    uint8_t flags;
    uint32_t code;
  };
  // Simple cues come first in this list and complex ones follow, so the place in the list is the
  // cue index.
  std::vector<CueEntry> entries;
  if (simple_cues > 0 && c_.pos() != static_cast<size_t>(off[kSimple])) return "cue offset";
  for (uint16_t i = 0; i < simple_cues; ++i) {
    const uint8_t flags = c_.U8();
    const uint32_t code = c_.U32();
    if (!c_.ok()) return "cues cut";
    if ((flags & kCueSingleSound) == 0) return "simple cue flags";
    entries.push_back({flags, code});
  }
  if (complex_cues > 0 && c_.pos() != static_cast<size_t>(off[kComplex])) return "cue offset";
  uint32_t variation_tables = 0, transition_tables = 0;
  for (uint16_t i = 0; i < complex_cues; ++i) {
    const uint8_t flags = c_.U8();
    const uint32_t code = c_.U32();
    const uint32_t transition = c_.U32();
    c_.Skip(6);
    if (!c_.ok()) return "cues cut";
    // The header gives no table counts, so they are added up from the complex cues.
    if ((flags & kCueSingleSound) == 0) ++variation_tables;
    if (transition != 0xFFFFFFFF && transition != 0) ++transition_tables;
    entries.push_back({flags, code});
  }

  struct VariationTable {
    uint32_t code;
    std::vector<WaveRef> waves;
  };
  std::vector<VariationTable> tables;
  if (variation_tables > 0 && c_.pos() != static_cast<size_t>(off[kVariations])) {
    return "variation offset";
  }
  for (uint32_t i = 0; i < variation_tables; ++i) {
    VariationTable table{static_cast<uint32_t>(c_.pos()), {}};
    const uint16_t count = c_.U16();
    const uint16_t type = (c_.U16() >> 3) & 0x07;
    c_.U16();
    const int16_t variable = static_cast<int16_t>(c_.U16());
    if (!c_.ok()) return "variations cut";
    if (count == 0) return "empty variation table";
    if (type == 3 && (variable < 0 || static_cast<size_t>(variable) >= settings_.variable_access.size())) {
      return "variation variable";
    }
    SoundInfo gather;
    for (uint16_t k = 0; k < count; ++k) {
      switch (type) {
        case 0:
        case 4: {
          // Types 0 and 4 name waves directly, in entries of 5 and 3 bytes; types 1 and 3 name
          // sounds, in entries of 6 and 16.
          const uint16_t wave = c_.U16();
          const uint8_t bank = c_.U8();
          if (type == 0) c_.Skip(2);
          if (!c_.ok()) return "variations cut";
          if (const char* e = Wave(&gather, wave, bank)) return e;
          break;
        }
        case 1:
        case 3: {
          const uint32_t code = c_.U32();
          c_.Skip(type == 1 ? 2 : 12);
          if (!c_.ok()) return "variations cut";
          const SoundInfo* sound = FindSound(code);
          if (sound == nullptr) return "variation sound";
          // The result can be ignored: these waves passed the bank check when their sound was
          // read.
          for (const WaveRef& w : sound->waves) Wave(&gather, w.wave, w.bank);
          break;
        }
        default:
          return "variation type";
      }
    }
    table.waves = std::move(gather.waves);
    tables.push_back(std::move(table));
  }

  if (transition_tables > 0 && c_.pos() != static_cast<size_t>(off[kTransitions])) {
    return "transition offset";
  }
  for (uint32_t i = 0; i < transition_tables; ++i) {
    const uint32_t count = c_.U32();
    if (!c_.Skip(uint64_t{count} * 26)) return "transitions cut";
  }

  if (off[kHash] != -1) {
    if (c_.pos() != static_cast<size_t>(off[kHash])) return "hash offset";
    if (!c_.Skip(uint64_t{hash_entries} * 2)) return "hash cut";
  }
  // Names are found through the index, so the two tables must be both there or both missing.
  if ((off[kNameIndex] == -1) != (off[kNames] == -1)) return "cue names without index";
  if (off[kNames] != -1 && !IndexedNames(&c_, static_cast<uint32_t>(off[kNameIndex]),
                                         static_cast<uint32_t>(off[kNames]), cues, nullptr)) {
    return "cue names";
  }
  if (c_.pos() != size_) return "size";

  out_->cue_count = static_cast<uint16_t>(cues);
  // Cue i owns waves from cue_waves_begin[i] up to cue_waves_begin[i + 1], so the list has one
  // entry more than there are cues. Cues with 2, 1 and 3 waves give 0, 2, 3, 6.
  out_->cue_waves_begin.push_back(0);
  for (const CueEntry& e : entries) {
    const std::vector<WaveRef>* waves = nullptr;
    if (e.flags & kCueSingleSound) {
      const SoundInfo* sound = FindSound(e.code);
      if (sound == nullptr) return "cue sound";
      waves = &sound->waves;
    } else {
      for (const VariationTable& t : tables) {
        if (t.code == e.code) waves = &t.waves;
      }
      if (waves == nullptr) return "cue variation table";
    }
    out_->waves.insert(out_->waves.end(), waves->begin(), waves->end());
    out_->cue_waves_begin.push_back(static_cast<uint32_t>(out_->waves.size()));
  }
  return nullptr;
}

}  // namespace

bool CheckSoundBank(const uint8_t* data, size_t size, const GlobalSettingsLayout& settings,
                    SoundBankLayout* out, const char** why) {
  *out = SoundBankLayout{};
  if (data == nullptr || size == 0) return Refuse(why, "no data");
  SoundBankReader reader(data, size, settings, out);
  // The reader fills the layout as it goes, so a refusal resets it and no half-read layout gets
  // out.
  if (const char* e = reader.Run()) {
    *out = SoundBankLayout{};
    return Refuse(why, e);
  }
  return true;
}

namespace {

constexpr uint32_t kWaveBankStreaming = 0x00000001;
constexpr uint32_t kWaveBankEntryNames = 0x00010000;
constexpr uint32_t kWaveBankCompact = 0x00020000;
constexpr uint32_t kWaveBankSeekTables = 0x00080000;
constexpr uint32_t kBankDataBytes = 96;
constexpr uint32_t kEntryBytes = 24;
constexpr uint32_t kEntryNameBytes = 64;
constexpr uint32_t kMinSampleRate = 1000;
constexpr uint32_t kMaxSampleRate = 200000;

// Where one part of a wave bank lies, counted from the start of the file. Below, 0 is the bank
// data, 1 the entry table, 2 the seek tables, 3 the entry names and 4 the wave data.
struct Segment {
  uint32_t offset, length;
};

bool ReadSegments(const uint8_t* data, size_t size, Segment seg[5]) {
  if (data == nullptr || size < kWaveBankHeaderBytes) return false;
  if (ReadLe32(data) != 0x444E4257) return false;  // "WBND"
  // The last length ends at byte 52, which the header size test must cover.
  for (int i = 0; i < 5; ++i) seg[i] = {ReadLe32(data + 12 + 8 * i), ReadLe32(data + 16 + 8 * i)};
  return true;
}

// The samples an entry's play region holds, or 0 for a format the engine
// cannot play or a region that is not whole frames or blocks.
uint64_t RegionSamples(uint32_t format, uint32_t bytes) {
  const uint32_t tag = format & 0x3;
  const uint32_t channels = (format >> 2) & 0x7;
  const uint32_t rate = (format >> 5) & 0x3FFFF;
  const uint32_t align = (format >> 23) & 0xFF;
  const uint32_t wide = format >> 31;
  if (channels == 0 || rate < kMinSampleRate || rate > kMaxSampleRate) return 0;
  if (tag == 0) {  // PCM
    // 16-bit stereo has 4-byte frames: 4000 bytes are 1000 samples, and 4002 are refused.
    const uint32_t frame = channels * (wide ? 2 : 1);
    return bytes % frame == 0 ? bytes / frame : 0;
  }
  if (tag == 2) {  // ADPCM, mono or stereo
    if (channels > 2) return 0;
    // An alignment field of 48 gives 70 bytes per channel block and 63 * 2 + 2 = 128 samples; in
    // stereo the block is 140 bytes and still 128 samples long.
    const uint32_t channel_block = align + 22;
    const uint32_t block = channel_block * channels;
    const uint32_t per_block = (channel_block - 7) * 2 + 2;
    return bytes % block == 0 ? uint64_t{bytes / block} * per_block : 0;
  }
  return 0;
}

}  // namespace

// Tells a caller how much of the file CheckWaveBank needs, as far as the bytes given can say. The
// caller reads that much and asks again until the answer is no more than it holds; 0 means these
// are not wave bank headers.
uint64_t WaveBankHeadBytes(const uint8_t* data, size_t size) {
  Segment seg[5];
  if (!ReadSegments(data, size, seg)) return 0;
  const uint64_t bank_end = uint64_t{seg[0].offset} + kBankDataBytes;
  uint64_t need = std::max<uint64_t>(kWaveBankHeaderBytes, bank_end);
  // Until the bank data is in, the entry table's size is unknown.
  if (bank_end > size) return need;
  const uint8_t* bank = data + seg[0].offset;
  const uint32_t flags = ReadLe32(bank);
  const uint64_t count = ReadLe32(bank + 4);
  const uint64_t entry_bytes = std::min<uint32_t>(ReadLe32(bank + 72), kEntryBytes);
  need = std::max(need, seg[1].offset + count * entry_bytes);
  if (flags & kWaveBankEntryNames) need = std::max(need, seg[3].offset + count * kEntryNameBytes);
  return need;
}

// head must hold the headers, bank data, entry table and names; file_size is the length of the
// whole bank and bounds the wave data, which may be left out of head. The layout is filled only on
// success.
bool CheckWaveBank(const uint8_t* head, size_t head_size, uint64_t file_size, bool streaming,
                   WaveBankLayout* out, const char** why) {
  *out = WaveBankLayout{};
  Segment seg[5];
  if (head_size > file_size || !ReadSegments(head, head_size, seg)) {
    return Refuse(why, "not a wave bank");
  }
  const uint32_t version = ReadLe32(head + 4);
  const uint32_t header_version = ReadLe32(head + 8);
  if (!KnownContentVersion(version)) return Refuse(why, "content version");
  if (header_version < 42 || header_version > 44) return Refuse(why, "header version");
  if (uint64_t{seg[0].offset} + kBankDataBytes > head_size) return Refuse(why, "bank data cut");
  const uint8_t* bank = head + seg[0].offset;
  const uint32_t flags = ReadLe32(bank);
  const uint32_t count = ReadLe32(bank + 4);
  std::string name;
  if (!FixedName(bank + 8, &name)) return Refuse(why, "bank name");
  const uint32_t entry_bytes = ReadLe32(bank + 72);
  if (((flags & kWaveBankStreaming) != 0) != streaming) return Refuse(why, "streaming flag");
  if (flags & kWaveBankCompact) return Refuse(why, "compact entries");
  if ((flags & kWaveBankSeekTables) && seg[2].length > 0) return Refuse(why, "seek tables");
  if (entry_bytes > kEntryBytes) return Refuse(why, "entry size");
  // Done in 64 bits, as an offset near the 32-bit limit would wrap; this also covers the copies in
  // the loop below.
  if (uint64_t{seg[1].offset} + uint64_t{count} * entry_bytes > head_size) {
    return Refuse(why, "entries cut");
  }
  if ((flags & kWaveBankEntryNames) &&
      uint64_t{seg[3].offset} + uint64_t{count} * kEntryNameBytes > head_size) {
    return Refuse(why, "entry names cut");
  }
  if (uint64_t{seg[4].offset} + seg[4].length > file_size) return Refuse(why, "wave data cut");

  std::vector<uint8_t> channels;
  for (uint32_t i = 0; i < count; ++i) {
    // Zeroed so that fields a short entry leaves out read as 0, which the loop check accepts for
    // any duration.
    uint8_t entry[kEntryBytes] = {};
    std::memcpy(entry, head + seg[1].offset + uint64_t{i} * entry_bytes, entry_bytes);
    const uint32_t duration = ReadLe32(entry) >> 4;
    const uint32_t format = ReadLe32(entry + 4);
    const uint32_t offset = ReadLe32(entry + 8);
    // A short entry leaves the play length at the whole wave data.
    const uint32_t length = entry_bytes < 16 ? seg[4].length : ReadLe32(entry + 12);
    const uint32_t loop_start = ReadLe32(entry + 16);
    const uint32_t loop_length = ReadLe32(entry + 20);
    // Wave offsets count from the start of the wave data segment, not of the file.
    if (length == 0 || uint64_t{offset} + length > seg[4].length) {
      return Refuse(why, "wave outside wave data");
    }
    const uint64_t samples = RegionSamples(format, length);
    if (samples == 0) return Refuse(why, "wave format");
    channels.push_back(static_cast<uint8_t>((format >> 2) & 0x7));
    if (duration == 0 || duration > samples) return Refuse(why, "wave duration");
    // With a duration of 1000, a loop from 200 of 800 samples passes and one of 801 does not. A
    // loop length of 0 still needs its start inside the wave.
    if (loop_length == 0 ? loop_start >= duration : uint64_t{loop_start} + loop_length > duration) {
      return Refuse(why, "loop region");
    }
  }
  out->name = name;
  out->channels = std::move(channels);
  out->entry_count = count;
  out->streaming = streaming;
  return true;
}

}  // namespace qv::audio
