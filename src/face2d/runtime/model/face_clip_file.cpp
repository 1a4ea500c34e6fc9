/*
 * Turns a binary keyframe clip held in memory into an FaceClip the caller owns, and gives it back
 * later. The image stores one track after another, each holding one value per keyframe, while the
 * clip stores whole keyframes, so loading is mainly a transposition. Measuring comes first and
 * does all the refusing: header, sizes and finite floats are checked there, and the loader then
 * reads the same image without testing it again, so the bytes must not change during the call. The
 * finished clip keeps no pointer into the image. Its memory is reported on loading and taken off
 * again on freeing.
 */
#include "face2d/runtime/model/face_clip_file.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_model.h"
#include "face2d/runtime/model/face_swap.h"

namespace {

constexpr uint32_t kMagic = 0x4D414D42;  // "BMAM"
// The magic with its four bytes reversed: the file was written in the other byte order, so each
// word read after it has to be reversed too.
constexpr uint32_t kSwappedMagic = 0x424D414D;
// Track counts of the fixed groups. The size check, the finite check and the split into integer
// and float tracks all find tracks by these numbers, so FillKeys has to consume exactly as many
// per group.
constexpr int32_t kPoseTracks = 12;
constexpr int32_t kHostTracks = 3;
constexpr int32_t kVariantTracks = 10;
constexpr int32_t kKeepTracks = 4;

// The values given here stand when a version does not store the field: 32 layers below version 2,
// 35 parameters below version 3. The three positions are byte offsets from the start of the image.
struct Header {
  bool swapped = false;
  int32_t version = 0;
  float frame_rate = 0;
  int32_t tracks = 0;   // T
  int32_t layers = 32;  // A
  int32_t params = 35;  // B
  int32_t keys = 0;     // K
  int32_t loop_first = 0, loop_end = 0;
  int32_t settings_flag = 0;
  size_t settings_at = 0;
  size_t host_at = 0;
  size_t tracks_at = 0;
};

// Bounds-checked cursor over the image. A read that does not fit returns false and leaves both the
// position and the output as they were.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size, bool swapped) : bytes_(bytes), size_(size), swapped_(swapped) {}
  bool Word(uint32_t* out) {
    // The position is compared first because the subtraction is unsigned and would wrap. Comparing
    // what is left also avoids a sum that could overflow, which matters in Skip.
    if (at_ > size_ || size_ - at_ < 4) return false;
    std::memcpy(out, bytes_ + at_, 4);
    if (swapped_) *out = FaceSwapValue32(*out);
    at_ += 4;
    return true;
  }
  bool Int(int32_t* out) {
    uint32_t w = 0;
    if (!Word(&w)) return false;
    *out = static_cast<int32_t>(w);
    return true;
  }
  bool Float(float* out) {
    uint32_t w = 0;
    if (!Word(&w)) return false;
    // The bits are copied only after the swap, so reversed bytes are never handled as a float.
    std::memcpy(out, &w, 4);
    return true;
  }
  bool Skip(size_t bytes) {
    if (at_ > size_ || size_ - at_ < bytes) return false;
    at_ += bytes;
    return true;
  }
  size_t at() const { return at_; }

 private:
  const uint8_t* bytes_;
  size_t size_;
  bool swapped_;
  size_t at_ = 0;
};

size_t SettingsBytes(int32_t version) { return version >= 4 ? 88 : 84; }

// Versions 0 and 1 give 12 + 32 + 35 + 3 = 82 tracks; version 2 with 32 layers gives 82 + 14 = 96.
int64_t ExpectedTracks(const Header& h) {
  int64_t t = int64_t{kPoseTracks} + h.layers + h.params + kHostTracks;
  if (h.version >= 5) t += 1;
  if (h.version >= 2) t += kVariantTracks + kKeepTracks;
  return t;
}

// The header by the version rules, with every count checked and the
// tracks known to fit in the image.
bool ReadHeader(const void* image, size_t size, Header* h) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (bytes == nullptr || size < 8) return false;
  uint32_t magic = 0;
  std::memcpy(&magic, bytes, 4);
  if (magic != kMagic && magic != kSwappedMagic) return false;
  h->swapped = magic == kSwappedMagic;
  Reader r(bytes, size, h->swapped);
  r.Skip(4);
  if (!r.Int(&h->version) || h->version < 0 || h->version > 5) return false;
  if (!r.Float(&h->frame_rate) || !std::isfinite(h->frame_rate) || !(h->frame_rate > 0.0f)) return false;
  if (!r.Int(&h->tracks)) return false;
  if (h->version >= 2 && !r.Int(&h->layers)) return false;
  if (h->version >= 3 && !r.Int(&h->params)) return false;
  if (!r.Int(&h->keys)) return false;
  if (h->version >= 2) {
    if (!r.Int(&h->loop_first) || !r.Int(&h->loop_end) || !r.Int(&h->settings_flag)) return false;
    h->settings_at = r.at();
    if (h->settings_flag != 0 && !r.Skip(SettingsBytes(h->version))) return false;
  }
  h->host_at = r.at();
  // Four floats, read by FaceLoadClip as two host values and two format values. In older versions
  // the tracks start right here.
  if (h->version >= 5 && !r.Skip(16)) return false;
  h->tracks_at = r.at();
  // The parameter limit protects the fixed params array of a keyframe, which FillKeys writes
  // without a check of its own.
  if (h->tracks < 0 || h->layers < 0 || h->params < 0 || h->params > kFaceClipParamSlots || h->keys < 1) {
    return false;
  }
  if (h->tracks != ExpectedTracks(*h)) return false;
  // T x K x 4 bytes must follow the header.
  const size_t room = size - h->tracks_at;
  // Two non-negative 32-bit counts cannot overflow a 64-bit product; dividing the room by 4 spares
  // the further multiplication that would need checking.
  return static_cast<uint64_t>(h->tracks) * static_cast<uint64_t>(h->keys) <= room / 4;
}

int64_t Round4(int64_t bytes) { return (bytes + 3) & ~int64_t{3}; }

bool Measure(const Header& h, int32_t* record_bytes, int32_t* work_bytes) {
  // Widened to 64 bits so that the products are exact when they are compared with the 32-bit limit
  // below. Version 1 with 10 keyframes has a work size of 82 x 8 + 10 x 82 x 4 = 3936 bytes.
  const int64_t keys = h.keys, layers = h.layers, tracks = h.tracks;
  const int64_t record = Round4(sizeof(FaceClip)) + Round4(keys * static_cast<int64_t>(sizeof(FaceClipKey))) +
                         Round4(keys * layers * 4);
  const int64_t work = Round4(tracks * 4 * 2) + Round4(keys * tracks * 4);
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (record > kMax || work > kMax) return false;
  *record_bytes = static_cast<int32_t>(record);
  *work_bytes = static_cast<int32_t>(work);
  return true;
}

// The settings block as stored: 88 bytes, or the 84-byte form whose one
// oscillator switch serves both oscillator groups.
FaceIdleSettings ReadSettings(const uint8_t* at, int32_t version, bool swapped) {
  uint32_t words[22];
  if (version >= 4) {
    std::memcpy(words, at, 88);
  } else {
    uint32_t file[21];
    std::memcpy(file, at, 84);
    std::memcpy(words, file, 19 * 4);
    // Word 18 of the short form lands in both 18 and 19, and the last two words move up by one.
    // Whole words are moved, so this works before the byte swap.
    words[19] = file[18];
    words[20] = file[19];
    words[21] = file[20];
  }
  FaceIdleSettings s;
  std::memcpy(&s, words, sizeof words);
  if (swapped) FaceSwapIdleSettings(&s);
  return s;
}

// Has no bounds check: callers pass only offsets that ReadHeader has shown to lie inside the
// image. The copy allows any alignment.
float WordFloat(const uint8_t* at, bool swapped) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  if (swapped) w = FaceSwapValue32(w);
  float v;
  std::memcpy(&v, &w, 4);
  return v;
}

// Whether every float the clip gives the face (the settings, the host
// values and the float tracks) is a number: the keyframes feed angles,
// offsets, scales and layer values straight into the face's matrices. The
// keep weights are clamped to 0..1 as they are read, not a number to 0.
bool FloatsFinite(const uint8_t* bytes, const Header& h) {
  if (h.version >= 2 && h.settings_flag != 0 &&
      !FaceIdleSettingsFinite(ReadSettings(bytes + h.settings_at, h.version, h.swapped))) {
    return false;
  }
  if (h.version >= 5) {
    for (size_t i = 0; i < 4; ++i) {
      if (!std::isfinite(WordFloat(bytes + h.host_at + 4 * i, h.swapped))) return false;
    }
  }
  // From version 2 the last fourteen tracks are the variants and the keeps.
  const int32_t checked = h.version >= 2 ? h.tracks - kVariantTracks - kKeepTracks : h.tracks;
  const size_t track_bytes = static_cast<size_t>(h.keys) * 4;
  // Integer tracks must stay out of this test: a stored -1 has all bits set, which as a float is
  // not a number, and the clip would be refused.
  for (int32_t t = 0; t < checked; ++t) {
    const uint8_t* track = bytes + h.tracks_at + static_cast<size_t>(t) * track_bytes;
    for (int32_t k = 0; k < h.keys; ++k) {
      if (!std::isfinite(WordFloat(track + 4 * static_cast<size_t>(k), h.swapped))) return false;
    }
  }
  return true;
}

float Unit(float v) {
  // Written as a negated comparison because any comparison with NaN is false; testing v < 0 would
  // let NaN through.
  if (!(v >= 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Also used on a half-built clip: the keyframes are zero-filled, so those not reached yet hold
// null layer values.
void FreeKeys(FaceClip* clip) {
  for (int32_t k = 0; clip->keys != nullptr && k < clip->key_count; ++k) FaceFree(clip->keys[k].layer_values);
  FaceFree(clip->keys);
  clip->keys = nullptr;
}

// What the loader holds while it turns tracks into keyframes.
struct Work {
  int32_t tracks = 0;
  uint32_t** float_tracks = nullptr;
  uint32_t** int_tracks = nullptr;
  ~Work() {
    for (int32_t t = 0; float_tracks != nullptr && t < tracks; ++t) FaceFree(float_tracks[t]);
    for (int32_t t = 0; int_tracks != nullptr && t < tracks; ++t) FaceFree(int_tracks[t]);
    FaceFree(float_tracks);
    FaceFree(int_tracks);
  }
};

// Copies every track, byte-swapped in a swapped file; false when a copy
// cannot be taken.
bool CopyTracks(const uint8_t* bytes, const Header& h, Work* w) {
  w->float_tracks =
      static_cast<uint32_t**>(FaceAllocZeroed(static_cast<size_t>(h.tracks), sizeof(uint32_t*)));
  w->int_tracks = static_cast<uint32_t**>(FaceAllocZeroed(static_cast<size_t>(h.tracks), sizeof(uint32_t*)));
  w->tracks = h.tracks;
  if (w->float_tracks == nullptr || w->int_tracks == nullptr) return false;
  const size_t track_bytes = static_cast<size_t>(h.keys) * 4;
  // From version 2 the ten words before the last four tracks are integers.
  const int32_t first_int = h.version >= 2 ? h.tracks - kVariantTracks - kKeepTracks : h.tracks;
  const int32_t last_int = h.version >= 2 ? h.tracks - kKeepTracks : h.tracks;
  for (int32_t t = 0; t < h.tracks; ++t) {
    auto* copy = static_cast<uint32_t*>(FaceAlloc(track_bytes));
    if (copy == nullptr) return false;
    std::memcpy(copy, bytes + h.tracks_at + static_cast<size_t>(t) * track_bytes, track_bytes);
    if (h.swapped) FaceSwap32Array(copy, h.keys);
    (t >= first_int && t < last_int ? w->int_tracks : w->float_tracks)[t] = copy;
  }
  return true;
}

// The track must be a float one; an integer track has a null entry in this table.
float F(const Work& w, int32_t track, int32_t k) {
  float v;
  std::memcpy(&v, &w.float_tracks[track][k], 4);
  return v;
}

// The order of these reads is the file's track order, carried by t alone. With 32 layers and 35
// parameters, layers are tracks 12 to 43, parameters 44 to 78, offsets and scale 79 to 81. Version
// 2 then has variants at 82 to 91 and keeps at 92 to 95; version 5 puts host_value4 at 82 and
// moves those up by one.
void FillKeys(const Header& h, const Work& w, FaceClip* clip) {
  for (int32_t k = 0; k < h.keys; ++k) {
    FaceClipKey& key = clip->keys[k];
    int32_t t = 0;
    for (float& v : key.head_angles) v = F(w, t++, k);
    for (float& v : key.head_offset) v = F(w, t++, k);
    for (auto& eye : key.gaze) {
      eye[0] = F(w, t++, k);
      eye[1] = F(w, t++, k);
    }
    for (float& v : key.closure) v = F(w, t++, k);
    for (int32_t i = 0; i < h.layers; ++i) key.layer_values[i] = F(w, t++, k);
    for (int32_t i = 0; i < h.params; ++i) key.params[i] = F(w, t++, k);
    key.offset_x = F(w, t++, k);
    key.offset_y = F(w, t++, k);
    key.scale = F(w, t++, k);
    key.host_value4 = h.version >= 5 ? F(w, t++, k) : 0.0f;
    if (h.version >= 2) {
      for (int32_t& v : key.variants) v = static_cast<int32_t>(w.int_tracks[t++][k]);
      key.keep_head = Unit(F(w, t++, k));
      key.keep_gaze = Unit(F(w, t++, k));
      key.keep_closure = Unit(F(w, t++, k));
      key.keep_layers = Unit(F(w, t++, k));
    }
  }
}

}  // namespace

int FaceMeasureClip(const void* image, size_t size, int32_t* record_bytes, int32_t* work_bytes) {
  Header h;
  int32_t record = 0, work = 0;
  // The order matters: the float scan relies on the offsets and counts that ReadHeader has
  // accepted. Any refusal sets the bad-file error and leaves the outputs unwritten.
  if (!ReadHeader(image, size, &h) || !Measure(h, &record, &work) ||
      !FloatsFinite(static_cast<const uint8_t*>(image), h)) {
    FaceSetLastError(kFaceErrorBadFile);
    return 0;
  }
  if (record_bytes != nullptr) *record_bytes = record;
  if (work_bytes != nullptr) *work_bytes = work;
  return 1;
}

FaceClip* FaceLoadClip(const void* image, size_t size) {
  int32_t record_bytes = 0, work_bytes = 0;
  if (FaceMeasureClip(image, size, &record_bytes, &work_bytes) == 0) return nullptr;
  Header h;
  ReadHeader(image, size, &h);
  const auto* bytes = static_cast<const uint8_t*>(image);

  FaceReportUsage(record_bytes);
  // From here on only memory can fail. The usage reported just above is taken back, so a failed
  // load leaves the total unchanged.
  auto fail = [record_bytes](FaceClip* clip) -> FaceClip* {
    if (clip != nullptr) {
      FreeKeys(clip);
      FaceFree(clip);
    }
    FaceReportUsage(-record_bytes);
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  };
  auto* clip = static_cast<FaceClip*>(FaceAllocZeroed(1, sizeof(FaceClip)));
  if (clip == nullptr) return fail(nullptr);
  clip->record_bytes = record_bytes;
  clip->frame_rate = h.frame_rate;
  clip->layer_count = h.layers;
  clip->param_count = h.params;
  clip->keys = static_cast<FaceClipKey*>(FaceAllocZeroed(static_cast<size_t>(h.keys), sizeof(FaceClipKey)));
  if (clip->keys == nullptr) return fail(clip);
  clip->key_count = h.keys;
  for (int32_t k = 0; k < h.keys; ++k) {
    // At least one float is taken, so a null pointer means failure even for a clip without layers.
    const size_t count = h.layers > 0 ? static_cast<size_t>(h.layers) : 1;
    clip->keys[k].layer_values = static_cast<float*>(FaceAllocZeroed(count, sizeof(float)));
    if (clip->keys[k].layer_values == nullptr) return fail(clip);
  }

  // The loop section; the last two clamps keep it on keyframes that exist
  // even for a loop end of 0 or a single keyframe.
  if (h.version < 2) {
    clip->loop_first = 0;
    clip->loop_last = h.keys - 2;
  } else {
    clip->loop_first = h.loop_first;
    // Stored as an exclusive end, kept as the last index; the lowest integer is left alone because
    // subtracting 1 would overflow. With 10 keyframes, first 3 and end 20 give 3 to 8, while first
    // 9 and end 20 give 0 to 8.
    clip->loop_last = h.loop_end == std::numeric_limits<int32_t>::min() ? h.loop_end : h.loop_end - 1;
    if (clip->loop_first > clip->loop_last) clip->loop_first = clip->loop_last;
    if (h.keys - 2 < clip->loop_first) clip->loop_first = 0;
    if (h.keys - 2 < clip->loop_last) clip->loop_last = h.keys - 2;
  }
  if (clip->loop_last < 0) clip->loop_last = 0;
  if (clip->loop_first < 0) clip->loop_first = 0;

  if (h.version < 2) {
    clip->idle_settings = FaceDefaultIdleSettings();
  } else if (h.settings_flag != 0) {
    clip->idle_settings = ReadSettings(bytes + h.settings_at, h.version, h.swapped);
  }
  // The sway switches are forced on whatever the file holds. From version 2 without a settings
  // block, the settings stay zero-filled, switches included.
  if (h.version < 2 || h.settings_flag != 0) {
    for (int32_t& on : clip->idle_settings.sway_enabled) on = 1;
  }

  // These stand below version 5, where the host values stay 0 from the zero-filled record.
  clip->format_values[0] = clip->format_values[1] = 0.5f;
  if (h.version >= 5) {
    Reader r(bytes, size, h.swapped);
    r.Skip(h.host_at);
    r.Float(&clip->host_a);
    r.Float(&clip->host_b);
    r.Float(&clip->format_values[0]);
    r.Float(&clip->format_values[1]);
  }

  FaceReportUsage(work_bytes);
  // The inner function ends the life of the track copies before their usage is taken off below, on
  // success and on failure alike.
  const bool filled = [&] {
    Work work;
    if (!CopyTracks(bytes, h, &work)) return false;
    FillKeys(h, work, clip);
    return true;
  }();
  FaceReportUsage(-work_bytes);
  if (!filled) return fail(clip);
  return clip;
}

int FaceFreeClip(FaceClip* clip) {
  if (clip == nullptr) return 0;
  FreeKeys(clip);
  // Uses the size stored at load, so the amount taken off equals the amount added; it must be read
  // before the clip is freed.
  FaceReportUsage(-clip->record_bytes);
  FaceFree(clip);
  return 1;
}
