/*
 * Decodes a binary model image into a FaceContext and later gives back what that took. The header
 * settles byte order and version; the body reader then walks the image once from front to back,
 * the version deciding which sections exist and how their records are laid out. Counts read early
 * (layers, keys, vertices) size and bound later sections, so the reading order is the file's order
 * and cannot be changed. Arrays are attached to the face as soon as they are taken, so a failed
 * read leaves them there, with the last error set, for FaceReleaseModel to free. The optional
 * precomputed tables are only measured and checked here, and are handed on as a pointer into the
 * image.
 */
#include "face2d/runtime/model/face_model.h"

#include <cmath>
#include <cstring>

#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_swap.h"

namespace {

// Single values occupy 16 bytes in the image: the value in the first four, then twelve bytes that
// are skipped.
constexpr size_t kSlot = 16;
// Bytes that one lookup table takes in the image; the part beyond kFaceLookupSize is skipped.
constexpr size_t kLookupArea = 112;

// Bytes of a padded array of `bytes`: always followed by 16 - (bytes mod
// 16) bytes, so a whole 16 when it already ends on a boundary.
uint64_t Padded(uint64_t bytes) { return bytes + 16 - bytes % 16; }

// Copies the word out instead of casting the pointer, because a position in the image need not be
// aligned for a 32-bit read.
uint32_t Load32(const uint8_t* p, bool swapped) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return swapped ? FaceSwapValue32(v) : v;
}

// Reads forward through the image; every read is checked against its end.
class Cursor {
 public:
  // A start beyond the end is clamped to the end, which keeps at_ <= size_ and so keeps the
  // subtraction in left() from wrapping.
  Cursor(const uint8_t* base, size_t size, bool swapped, size_t at)
      : base_(base), size_(size), swapped_(swapped), at_(at <= size ? at : size) {}

  const uint8_t* here() const { return base_ + at_; }
  uint64_t left() const { return size_ - at_; }
  // Compares with what is left rather than adding to the position, so a huge byte count taken from
  // the file cannot overflow the test.
  bool Fits(uint64_t bytes) const { return bytes <= left(); }
  bool Skip(uint64_t bytes) {
    if (!Fits(bytes)) return false;
    at_ += static_cast<size_t>(bytes);
    return true;
  }
  // With zero bytes `out` may be null, as it is for an empty array, so memcpy is not called then.
  // A failed read leaves the position where it was.
  bool Raw(void* out, uint64_t bytes) {
    if (!Fits(bytes)) return false;
    if (bytes != 0) std::memcpy(out, here(), static_cast<size_t>(bytes));
    at_ += static_cast<size_t>(bytes);
    return true;
  }
  // Reads a bare word with no padding after it, which is how the precomputed tables are packed.
  bool Word(uint32_t* out) {
    if (!Fits(4)) return false;
    *out = Load32(here(), swapped_);
    at_ += 4;
    return true;
  }
  // The first word of a slot as stored (for records converted later).
  bool RawSlot(void* out) { return Fits(kSlot) && Raw(out, 4) && Skip(kSlot - 4); }
  // The whole slot must fit before anything is read: an image that ends inside the padding is
  // refused even though the value itself is there.
  bool SlotWord(uint32_t* out) { return Fits(kSlot) && Word(out) && Skip(kSlot - 4); }
  bool SlotI32(int32_t* out) {
    uint32_t v;
    if (!SlotWord(&v)) return false;
    std::memcpy(out, &v, 4);
    return true;
  }
  // The word is byte-swapped as an integer first and its bits copied into the float afterwards, so
  // no float ever holds the unswapped pattern.
  bool SlotF32(float* out) {
    uint32_t v;
    if (!SlotWord(&v)) return false;
    std::memcpy(out, &v, 4);
    return true;
  }
  // Consumes the array together with its padding: 12 bytes are followed by 4 skipped ones, 16
  // bytes by another 16, and an empty array still takes 16.
  bool PaddedRaw(void* out, uint64_t bytes) {
    return Fits(Padded(bytes)) && Raw(out, bytes) && Skip(Padded(bytes) - bytes);
  }

 private:
  const uint8_t* base_;
  size_t size_;
  bool swapped_;
  size_t at_;
};

FaceEyeOutline* Eyes(FaceContext* face) { return face->block.eyes; }

// A count of zero or less gives true without touching the pointer, so the null array of an empty
// mesh passes.
bool Finite(const float* values, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}
bool Finite(float value) { return std::isfinite(value); }
bool Finite(const float (*points)[2], int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!Finite(points[i], 2)) return false;
  }
  return true;
}

bool PartFinite(const FacePart& part) {
  return Finite(part.model_rect, 4) && Finite(part.tex_a, 4) && Finite(part.tex_b, 4);
}

// Whether every float of the model that the runtime reads (positions,
// sizes, angles, scales, weights, colours) is a number: one NaN or
// infinity spreads through the meshes into every slot matrix. The values
// whose meaning is open are stored as read and not asked.
bool ModelFinite(const FaceContext& f) {
  // Runs after every section has been read, swapped and range-checked, so the counts used as loop
  // bounds here already fit their arrays. Points beyond a list's count are not looked at.
  for (const FacePointList& list : f.block.lists) {
    if (!Finite(list.points, list.count)) return false;
  }
  for (const FaceEyeOutline& eye : f.block.eyes) {
    if (!Finite(eye.points, eye.count) || !Finite(eye.band_a) || !Finite(eye.band_b) ||
        !Finite(eye.iris, 3) || !Finite(eye.second_colour, 4)) {
      return false;
    }
  }
  if (!Finite(f.block.tail, kFaceTailWords) || !Finite(f.deform_frame, 8)) return false;
  for (int32_t i = 0; i < f.layer_count; ++i) {
    const FaceDeformLayer& layer = f.layers[i];
    if (!Finite(layer.weight)) return false;
    for (const FaceControlPoint& point : layer.points) {
      const float values[] = {point.centre_x, point.centre_y, point.move_x,  point.move_y,
                              point.radius_x, point.radius_y, point.rotation};
      if (!Finite(values, 7)) return false;
    }
    for (const FaceMotionChannel& c : f.layer_motions[i].channels) {
      const float values[] = {c.pivot_x, c.pivot_y, c.move_x, c.move_y};
      if (!Finite(values, 4) || !Finite(c.rotation, 3) || !Finite(c.scale, 2)) return false;
    }
  }
  for (int32_t i = 0; i < f.param_count; ++i) {
    const FaceKeyedParam& p = f.params[i];
    if (!Finite(p.value) || !Finite(p.softness) || !Finite(p.follow) || !Finite(p.centre_x) ||
        !Finite(p.centre_y) || !Finite(p.width) || !Finite(p.height)) {
      return false;
    }
  }
  // The same table size that ReadParts allocates: one entry for each key up to the highest, and 31
  // more.
  for (int32_t i = 0; i < f.key_count + 31; ++i) {
    if (!PartFinite(f.parts[i])) return false;
  }
  for (int32_t i = 0; i < f.variant_count; ++i) {
    if (!PartFinite(f.variants[i])) return false;
  }
  if (!FaceIdleSettingsFinite(f.idle_settings)) return false;
  for (const FaceLayerWave& wave : f.wave_table.entries) {
    if (!Finite(wave.speed) || !Finite(wave.amplitude)) return false;
  }
  if (!Finite(f.file_depth_scale) || !Finite(f.file_pivot_depth) || !Finite(f.mouth_depth) ||
      !Finite(f.file_eye_depth) || !Finite(f.look_limits, 4)) {
    return false;
  }
  // A row's layer count may be zero or negative, in which case it has no weight arrays; hence the
  // test before they are read.
  for (int32_t i = 0; i < f.mouth_row_count; ++i) {
    const FaceMouthRow& row = f.mouth_rows[i];
    for (const FaceMouthFade& fade : row.fades) {
      if (!Finite(fade.wave_scale)) return false;
    }
    if (row.layer_count > 0 &&
        (!Finite(row.edge_weights, row.layer_count) || !Finite(row.speaking_weights, row.layer_count))) {
      return false;
    }
  }
  // Two floats per vertex, multiplied in 64 bits because twice a large 32-bit count would
  // overflow.
  for (int32_t i = 0; i < f.mesh_count; ++i) {
    if (!Finite(f.meshes[i].vertices, 2 * int64_t{f.meshes[i].vertex_count})) return false;
  }
  return true;
}

// One pass over the body of an image. Each section method returns true, or false with error_ set
// through Bad or NoMemory, and later sections rely on fields that earlier ones stored in the face.
// The face must start out empty, since array pointers are overwritten without being freed and
// variant_count is counted up from its present value.
class BodyReader {
 public:
  // The body begins where the header ends: after two slots (32 bytes) below version 25, after six
  // (96 bytes) from there on.
  BodyReader(const uint8_t* base, size_t size, const FaceHeaderInfo& info, FaceContext* face)
      : cursor_(base, size, info.swapped != 0, info.version >= 25 ? 96 : 32),
        face_(face),
        version_(info.version),
        swapped_(info.swapped != 0) {}

  // 1, or 0 with the last error set.
  int Read(const uint8_t** precomputed) {
    if (!ReadAll(precomputed)) {
      FaceSetLastError(error_);
      return 0;
    }
    return 1;
  }

 private:
  // Returns false so that a check can be written as `condition || Bad()`, setting the error and
  // the result in one expression.
  bool Bad() {
    error_ = kFaceErrorBadFile;
    return false;
  }
  bool NoMemory() {
    error_ = kFaceErrorOutOfMemory;
    return false;
  }
  // A zero-filled array of count records; nothing is taken for none.
  template <class T>
  bool Take(T** out, uint64_t count) {
    *out = nullptr;
    // The zero fill matters to cleanup: when reading stops halfway through an array of rows or
    // meshes, the records not reached hold null pointers, so release finds nothing in them.
    if (count == 0) return true;
    // Refuses a count whose byte size would not fit in size_t, before the multiplication can wrap.
    if (count > SIZE_MAX / sizeof(T)) return NoMemory();
    *out = static_cast<T*>(FaceAllocZeroed(static_cast<size_t>(count), sizeof(T)));
    return *out != nullptr || NoMemory();
  }
  // A padded array of count values of `width` bytes, copied into a new
  // block (null for none).
  template <class T>
  bool TakeArray(T** out, int32_t count) {
    *out = nullptr;
    // Callers pass only counts already known not to be negative; a negative one would turn into a
    // huge unsigned number here.
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    // Checked before allocating, so a large count in a short image is refused as a bad file
    // instead of asking for the memory.
    if (!cursor_.Fits(Padded(bytes))) return Bad();
    if (!Take(out, static_cast<uint64_t>(count))) return false;
    return cursor_.PaddedRaw(*out, bytes) || Bad();
  }
  // For counts that must not be negative. The value is in native byte order at once, ready to size
  // what follows.
  bool Count(int32_t* out) { return (cursor_.SlotI32(out) && *out >= 0) || Bad(); }

  bool ReadAll(const uint8_t** precomputed) {
    // The chain follows the file order and stops at the first failure. The finite check needs the
    // whole model in place, and the precomputed tables come last because their sizes depend on the
    // layers, parameters and meshes.
    return ReadFlags() && ReadBlock() && ReadLayers() && ReadParams() && ReadParts() && ReadSettings() &&
           ReadMouthRows() && ReadSizePair() && ReadMeshes() && ReadMasks() &&
           (ModelFinite(*face_) || Bad()) && ReadPrecomputedFlag(precomputed);
  }

  bool ReadFlags() {
    if (!cursor_.SlotWord(&face_->flags)) return Bad();
    if (version_ >= 24 && !cursor_.SlotI32(&face_->eye_layout)) return Bad();
    return true;
  }

  bool ReadBlock() {
    FaceModelBlock& block = face_->block;
    // From version 32 the block is stored whole in an area of 5280 bytes. Before that come 16
    // point lists, then an area of 592 bytes holding the eyes and a shorter tail.
    if (version_ >= 32) {
      if (!cursor_.Raw(&block, sizeof(block)) || !cursor_.Skip(5280 - sizeof(block))) return Bad();
      if (swapped_) FaceSwapModelBlock(&block);
    } else {
      // The tail grew from 56 to 64 bytes at version 20. The skip below subtracts whichever size
      // applies, so the area comes to 592 bytes in both cases, and the missing words stay zero
      // until the defaults are set.
      const size_t tail_bytes = version_ >= 20 ? 64 : 56;
      std::memset(&block.lists[16], 0, 2 * sizeof(FacePointList));
      std::memset(block.tail, 0, sizeof(block.tail));
      if (!cursor_.Raw(block.lists, 16 * sizeof(FacePointList)) ||
          !cursor_.Raw(block.eyes, sizeof(block.eyes)) || !cursor_.Raw(block.tail, tail_bytes) ||
          !cursor_.Skip(592 - sizeof(block.eyes) - tail_bytes)) {
        return Bad();
      }
      // Defaults in native byte order, for the late lists, the eyes and the grid scale, are
      // written only after this swap, which would otherwise reverse them.
      if (swapped_) FaceSwapModelBlock(&block);
      // Lists 16 and 17 came later: one point and none, all at the centre.
      for (int l = 16; l < 18; ++l) {
        block.lists[l].count = l == 16 ? 1 : 0;
        for (auto& p : block.lists[l].points) p[0] = p[1] = 0.5f;
      }
    }
    for (int e = 0; e < 2; ++e) {
      FaceEyeOutline& eye = Eyes(face_)[e];
      // These replace what was just copied from the file for the older versions. An image below
      // version 2 gets both sets of defaults.
      if (version_ < 20) {
        eye.value_220 = 40.0f / 255.0f;
        eye.second_colour[0] = 80.0f / 255.0f;
        eye.second_colour[1] = 40.0f / 255.0f;
        eye.second_colour[2] = 10.0f / 255.0f;
        eye.second_colour[3] = 0.43f;
      }
      if (version_ < 2) {
        eye.band_a = 0.2f;
        eye.band_b = 0.4f;
        eye.iris[0] = 80.0f / 255.0f;
        eye.iris[1] = 40.0f / 255.0f;
        eye.iris[2] = 10.0f / 255.0f;
      }
    }
    // The tail words missing from these files are zero at this point, and a grid scale of zero
    // would collapse the grid, so both scales become 1.
    if (version_ < 20) {
      block.tail[kFaceTailGridScaleX] = 1.0f;
      block.tail[kFaceTailGridScaleY] = 1.0f;
    }
    // The lists and outlines are fixed arrays inside the block, so their counts must be bounded
    // here, before any loop uses them.
    for (const FacePointList& list : block.lists) {
      if (list.count < 0 || list.count > kFacePointListPoints) return Bad();
    }
    for (const FaceEyeOutline& eye : block.eyes) {
      if (eye.count < 0 || eye.count > kFaceEyeOutlinePoints) return Bad();
    }
    return true;
  }

  bool ReadLayers() {
    int32_t n;
    if (!Count(&n) || !cursor_.Raw(face_->deform_frame, 32) || !cursor_.Skip(16)) return Bad();
    // Tests the space for all layers before allocating. The count is at most 2^31 - 1, so the
    // 64-bit product cannot overflow.
    if (!cursor_.Fits(static_cast<uint64_t>(n) * 528)) return Bad();
    if (!Take(&face_->layers, static_cast<uint64_t>(n))) return false;
    face_->layer_count = n;
    for (int32_t i = 0; i < n; ++i) {
      if (!cursor_.Raw(&face_->layers[i], sizeof(FaceDeformLayer)) || !cursor_.Skip(8)) return Bad();
    }
    if (swapped_) FaceSwapDeformLayers(face_->layers, n, face_->deform_frame);
    // Version 0 and 1 files number the masks differently: 1 becomes 3, 2 becomes 1, any other
    // nonzero value becomes 2, and 0 stays. The else chain is essential, because with separate
    // tests a 1 turned into 3 would go on to become 2. It has to follow the swap, as it compares
    // native values.
    if (version_ < 2) {
      for (int32_t i = 0; i < n; ++i) {
        for (FaceControlPoint& point : face_->layers[i].points) {
          if (point.mask == 1) {
            point.mask = 3;
          } else if (point.mask == 2) {
            point.mask = 1;
          } else if (point.mask != 0) {
            point.mask = 2;
          }
        }
      }
    }

    // The motions are a second run of n records after all the layers, not interleaved with them,
    // and are in the file only from version 16.
    if (version_ >= 16 && !cursor_.Fits(static_cast<uint64_t>(n) * 464)) return Bad();
    if (!Take(&face_->layer_motions, static_cast<uint64_t>(n))) return false;
    for (int32_t i = 0; i < n; ++i) {
      FaceLayerMotion& motion = face_->layer_motions[i];
      if (version_ >= 16) {
        if (!cursor_.Raw(&motion, sizeof(motion)) || !cursor_.Skip(16)) return Bad();
        continue;
      }
      // Older files have no motions, so each channel gets neutral values: the centre for pivot and
      // move, no rotation, scale 1. They are already in native order, which is why the swap below
      // is limited to version 16 and up.
      for (FaceMotionChannel& c : motion.channels) {
        c = FaceMotionChannel{};
        c.pivot_x = c.pivot_y = c.move_x = c.move_y = 0.5f;
        c.scale[0] = c.scale[1] = 1.0f;
      }
    }
    if (swapped_ && version_ >= 16) FaceSwapLayerMotions(face_->layer_motions, n);
    return true;
  }

  // Converts one entry of any of the three layouts to the current record. It does not move the
  // cursor: the caller has checked that all entries fit and skips each by its stored size.
  bool ReadParam(FaceKeyedParam* p) {
    const uint8_t* entry = cursor_.here();
    if (version_ >= 37) {
      std::memcpy(p, entry, sizeof(*p));
      if (swapped_) FaceSwapParamEntry(p);
      // Key 0 gets a follow of 1 whatever the file says, here and in the layout below version 7;
      // versions 7 to 36 keep the stored value.
      if (p->key == 0) p->follow = 1.0f;
    } else if (version_ >= 7) {
      *p = FaceKeyedParam{};
      // This layout lacks the 12 bytes at record offsets 20 to 31. The first 20 bytes go to the
      // start, the next 52 to offsets 32 to 83, and the gap keeps the zeros set just before.
      std::memcpy(p, entry, 20);
      std::memcpy(reinterpret_cast<uint8_t*>(p) + 32, entry + 20, 52);
      if (swapped_) FaceSwapParamEntry(p);
    } else {
      // The oldest layout has fifteen words, swapped one by one as they are loaded, so
      // FaceSwapParamEntry must not run on the result as well.
      uint32_t w[15];
      for (int i = 0; i < 15; ++i) w[i] = Load32(entry + 4 * i, swapped_);
      *p = FaceKeyedParam{};
      p->enabled = static_cast<uint8_t>(w[0] & 0xFF);
      std::memcpy(&p->key, &w[1], 16);  // key, depth map, mesh, mask bit
      std::memcpy(&p->blend_mode, &w[6], 4);
      std::memcpy(&p->follow, &w[7], 32);  // offsets 52..83
      p->value = 1.0f;
      p->softness = 0.0f;
      // Files this old store neither flag, so both are derived from the key: 1 for key 2,
      // otherwise 0.
      p->flag_a = p->flag_b = p->key == 2 ? 1 : 0;
      if (p->key == 0) p->follow = 1.0f;
    }
    // The key later indexes the parts table and sets its size, so a negative or too large one
    // makes the file bad.
    return p->key >= 0 && p->key <= kFaceMaxKey;
  }

  bool ReadParams() {
    int32_t count = 0;
    // Stored bytes per entry for the three layouts that ReadParam understands.
    const uint64_t entry = version_ >= 37 ? 96 : version_ >= 7 ? 80 : 64;
    if (version_ >= 2) {
      if (!Count(&count)) return false;
      if (!cursor_.Fits(static_cast<uint64_t>(count) * entry)) return Bad();
    }
    // One zeroed record more than the count, so the pointer is not null even for a model without
    // keyed parameters.
    if (!Take(&face_->params, static_cast<uint64_t>(count) + 1)) return false;
    face_->param_count = count;
    int32_t key_count = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (!ReadParam(&face_->params[i])) return Bad();
      // One more than the highest key, not the number of parameters: keys 0, 2 and 5 give 6, and
      // with that a parts table of 37 entries.
      if (face_->params[i].key + 1 > key_count) key_count = face_->params[i].key + 1;
      cursor_.Skip(entry);
    }
    face_->key_count = key_count;
    return true;
  }

  bool ReadParts() {
    int32_t count = 0;
    if (version_ >= 3) {
      if (!Count(&count)) return false;
      if (!cursor_.Fits(static_cast<uint64_t>(count) * 64)) return Bad();
    }
    const int32_t table = face_->key_count + 31;
    if (!Take(&face_->parts, static_cast<uint64_t>(table)) ||
        !Take(&face_->part_states, static_cast<uint64_t>(table))) {
      return false;
    }
    // What a part holds when the file has no entry for it.
    const FacePart plain = {0, {0, 0}, {0, 0, 1, 1}, {-1, -1, -1, -1}, {0, 0, 1, 1}};
    for (int32_t i = 0; i < table; ++i) face_->parts[i] = plain;
    // Sized for the case that every entry is a variant; variant_count tells how many really are.
    if (!Take(&face_->variants, static_cast<uint64_t>(count)) ||
        !Take(&face_->variant_flags, static_cast<uint64_t>(count))) {
      return false;
    }
    face_->part_entry_count = count;
    for (int32_t i = 0; i < count; ++i) {
      FacePart part;
      const uint8_t* entry = cursor_.here();
      std::memcpy(&part, entry, sizeof(part));
      if (swapped_) FaceSwapPartEntry(&part);
      // Before version 18 the id is just the first byte of the entry. It is taken from the image
      // itself, because in a swapped file the conversion has already moved that byte.
      if (version_ < 18) part.id = entry[0];
      cursor_.Skip(64);
      // A first value of -1 marks a part without this rectangle, which is left alone. Otherwise
      // the vertical range is flipped and its ends exchanged to stay in order: 0.25 to 0.5 becomes
      // 0.5 to 0.75. The old start is saved because the first assignment overwrites it.
      if (part.tex_a[0] != -1.0f) {
        const float v0 = part.tex_a[1];
        part.tex_a[1] = 1.0f - part.tex_a[3];
        part.tex_a[3] = 1.0f - v0;
      }
      // High ids are appended to the variants in file order, while lower ones index the table
      // directly, where a later entry with the same id replaces an earlier one. An id between the
      // table's end and the first variant id has no place and refuses the file.
      if (part.id >= kFaceFirstVariantPartId) {
        face_->variants[face_->variant_count] = part;
        face_->variant_flags[face_->variant_count] = 1;
        ++face_->variant_count;
      } else if (part.id < table) {
        face_->parts[part.id] = part;
      } else {
        return Bad();
      }
    }
    return true;
  }

  bool ReadSettings() {
    face_->default_tables = 4;
    if (version_ >= 5 && !Count(&face_->default_tables)) return false;

    // Set before the version test, so files below version 6 end up with the defaults.
    face_->idle_settings = FaceDefaultIdleSettings();
    if (version_ >= 6) {
      uint32_t words[22];
      if (!cursor_.Fits(96)) return Bad();
      if (version_ >= 36) {
        cursor_.Raw(words, 88);
      } else {
        // Before version 36 the settings are one word shorter. Word 18 of the file fills both
        // words 18 and 19 of the record, and the last two move up by one: file word 20 lands in
        // word 21.
        uint32_t file[21];
        cursor_.Raw(file, 84);
        std::memcpy(words, file, 19 * 4);
        words[19] = file[18];
        words[20] = file[19];
        words[21] = file[20];
      }
      cursor_.Skip(96 - (version_ >= 36 ? 88 : 84));
      FaceIdleSettings settings;
      std::memcpy(&settings, words, sizeof(words));
      face_->idle_settings = settings;
      // The words were copied unconverted, including the duplicated one, so a single swap of the
      // finished record covers both layouts.
      if (swapped_) FaceSwapIdleSettings(&face_->idle_settings);
    }
    if (version_ >= 8) {
      if (!cursor_.Raw(&face_->wave_table, 96) || !cursor_.Skip(16)) return Bad();
      if (swapped_) FaceSwapWaveTable(&face_->wave_table);
    }
    if (version_ >= 22) {
      // Records that the two values came from the file, since a zero alone would not tell a stored
      // value from an absent one.
      face_->depth_pair_present = 1;
      if (!cursor_.SlotF32(&face_->file_depth_scale) || !cursor_.SlotF32(&face_->file_pivot_depth))
        return Bad();
    }
    if (version_ >= 38 && !cursor_.SlotF32(&face_->mouth_depth)) return Bad();
    if (version_ >= 39 && !cursor_.SlotF32(&face_->file_eye_depth)) return Bad();
    // Sections follow file order, not the order of versions: the limits come after the depth
    // values, though they are present from version 19 and the depths from 22 on. A version 20 file
    // therefore goes straight from the wave table to the limits.
    if (version_ >= 19) {
      face_->look_limits_present = 1;
      for (float& limit : face_->look_limits) {
        if (!cursor_.SlotF32(&limit)) return Bad();
      }
    }
    return true;
  }

  bool ReadMouthRows() {
    if (version_ < 21) return true;
    int32_t count;
    if (!Count(&count)) return false;
    // Each row takes at least its eleven slots and 32 bytes.
    if (static_cast<uint64_t>(count) > cursor_.left() / (11 * kSlot + 32)) return Bad();
    if (!Take(&face_->mouth_rows, static_cast<uint64_t>(count))) return false;
    // Set as soon as the array exists, before any row is read, so that release also visits the
    // arrays of rows read before a failure.
    face_->mouth_row_count = count;
    for (int32_t i = 0; i < count; ++i) {
      FaceMouthRow& row = face_->mouth_rows[i];
      if (!cursor_.SlotI32(&row.word0) || !cursor_.SlotI32(&row.lead_start) ||
          !cursor_.SlotI32(&row.lead_end)) {
        return Bad();
      }
      for (FaceMouthFade& fade : row.fades) {
        if (!cursor_.SlotF32(&fade.wave_scale) || !cursor_.SlotI32(&fade.time)) return Bad();
      }
      if (!cursor_.SlotI32(&row.layer_count)) return Bad();
      // With no layers the file holds no arrays at all, not even their padding, so TakeArray must
      // not be called: it would consume 16 bytes for each.
      if (row.layer_count > 0) {
        // Returns plain false because TakeArray has already chosen between a bad file and lack of
        // memory, and calling Bad() would hide the latter.
        if (!TakeArray(&row.layers, row.layer_count) || !TakeArray(&row.edge_weights, row.layer_count) ||
            !TakeArray(&row.speaking_weights, row.layer_count)) {
          return false;
        }
        if (swapped_) {
          FaceSwap32Array(row.layers, row.layer_count);
          FaceSwap32Array(row.edge_weights, row.layer_count);
          FaceSwap32Array(row.speaking_weights, row.layer_count);
        }
      }
      if (!cursor_.SlotI32(&row.extra_count)) return Bad();
      if (row.extra_count > 0) {
        for (int32_t*& extra : row.extra) {
          if (!TakeArray(&extra, row.extra_count)) return false;
          if (swapped_) FaceSwap32Array(extra, row.extra_count);
        }
      }
      if (!cursor_.Raw(row.raw, 16) || !cursor_.Skip(16)) return Bad();
    }
    return true;
  }

  // The entries are single bytes, so they need no conversion in a swapped file. The results of the
  // two reads are ignored because the whole area was tested first.
  bool ReadLookup(uint8_t** out) {
    if (!cursor_.Fits(kLookupArea)) return Bad();
    if (!Take(out, kFaceLookupSize)) return false;
    cursor_.Raw(*out, kFaceLookupSize);
    cursor_.Skip(kLookupArea - kFaceLookupSize);
    return true;
  }

  // Counts are converted on reading because they size the arrays that follow. The other words and
  // the array contents keep their stored order until FaceSwapMesh, so the range checks on them
  // have to wait until after it.
  bool ReadMesh(FaceMesh* mesh) {
    if (!cursor_.RawSlot(&mesh->first) || !Count(&mesh->extra_count) || !cursor_.RawSlot(&mesh->columns) ||
        !cursor_.RawSlot(&mesh->rows) || !cursor_.RawSlot(&mesh->words_4[0]) ||
        !cursor_.RawSlot(&mesh->words_4[1]) || !Count(&mesh->vertex_count)) {
      return Bad();
    }
    // The vertex array takes its padding even when empty.
    const uint64_t vertex_bytes = static_cast<uint64_t>(mesh->vertex_count) * 8;
    if (!cursor_.Fits(Padded(vertex_bytes))) return Bad();
    if (!Take(&mesh->vertices, static_cast<uint64_t>(mesh->vertex_count) * 2)) return false;
    cursor_.PaddedRaw(mesh->vertices, vertex_bytes);
    if (!Count(&mesh->id_count)) return false;
    // Unlike the vertices, an empty id, index or extra array is left out of the file together with
    // its padding.
    if (mesh->id_count != 0 && !TakeArray(&mesh->ids, mesh->id_count)) return false;
    if (!Count(&mesh->index_count)) return false;
    if (mesh->index_count != 0 && !TakeArray(&mesh->indices, mesh->index_count)) return false;
    if (!cursor_.RawSlot(&mesh->words_8[0]) || !cursor_.RawSlot(&mesh->words_8[1])) return Bad();
    if (mesh->extra_count != 0) {
      for (int32_t*& extra : mesh->extra) {
        if (!TakeArray(&extra, mesh->extra_count)) return false;
      }
    }
    if (!ReadLookup(&mesh->column_lookup) || !ReadLookup(&mesh->row_lookup)) return false;
    if (swapped_) FaceSwapMesh(mesh);

    if (mesh->columns < 0 || mesh->rows < 0) return Bad();
    // Ids and indices address the vertex array directly, so each must be below the vertex count;
    // with no vertices, any entry refuses the file.
    for (int32_t i = 0; i < mesh->id_count; ++i) {
      if (mesh->ids[i] >= mesh->vertex_count) return Bad();
    }
    for (int32_t i = 0; i < mesh->index_count; ++i) {
      if (mesh->indices[i] >= mesh->vertex_count) return Bad();
    }
    for (int k = 0; k < kFaceLookupSize; ++k) {
      // The bound is inclusive: a lookup entry may equal the number of columns or rows, which
      // names the far edge of the grid.
      if (mesh->column_lookup[k] > mesh->columns || mesh->row_lookup[k] > mesh->rows) return Bad();
    }
    return true;
  }

  // An outline refers to the vertices of mesh 0 in two steps: ids name vertices, and indices name
  // positions in the id list. With ids 4 and 9, index 1 means vertex 9. Each level is checked
  // against its own limit below, after the swap.
  bool ReadOutline(FaceMeshOutline* outline, int32_t base_vertices) {
    if (!cursor_.RawSlot(&outline->width) || !cursor_.RawSlot(&outline->height)) return Bad();
    if (!Count(&outline->id_count)) return false;
    if (outline->id_count > 0 && !TakeArray(&outline->ids, outline->id_count)) return false;
    if (!Count(&outline->index_count)) return false;
    if (outline->index_count > 0 && !TakeArray(&outline->indices, outline->index_count)) return false;
    for (int32_t& word : outline->words) {
      if (!cursor_.RawSlot(&word)) return Bad();
    }
    if (!Count(&outline->array_count)) return false;
    if (outline->array_count != 0) {
      for (int32_t*& array : outline->arrays) {
        if (!TakeArray(&array, outline->array_count)) return false;
      }
    }
    if (swapped_) FaceSwapMeshOutline(outline);
    for (int32_t i = 0; i < outline->id_count; ++i) {
      if (outline->ids[i] >= base_vertices) return Bad();
    }
    for (int32_t i = 0; i < outline->index_count; ++i) {
      if (outline->indices[i] >= outline->id_count) return Bad();
    }
    return true;
  }

  bool ReadSizePair() {
    if (version_ < 23) return true;
    return (cursor_.SlotI32(&face_->size_pair[0]) && cursor_.SlotI32(&face_->size_pair[1])) || Bad();
  }

  bool ReadMeshes() {
    if (version_ < 9) return true;
    int32_t count;
    // One slot ahead of the count is passed over unread.
    if (!cursor_.Skip(kSlot) || !Count(&count)) return Bad();
    // Each mesh takes at least eleven slots, an empty vertex array and its
    // two lookups.
    if (static_cast<uint64_t>(count) > cursor_.left() / (11 * kSlot + 16 + 2 * kLookupArea)) return Bad();
    if (!Take(&face_->meshes, static_cast<uint64_t>(count))) return false;
    face_->mesh_count = count;
    for (int32_t i = 0; i < count; ++i) {
      if (!ReadMesh(&face_->meshes[i])) return false;
    }
    // Without meshes there is no mesh 0 for outlines to refer to, and the file holds none, so
    // reading goes on with the masks.
    if (count == 0) return true;
    // The column and row searches walk mesh 0 and every mesh a keyed
    // parameter names: those need at least one cell and their whole grid of
    // rest vertices. A mesh nothing names may be empty.
    for (int32_t i = 0; i < count; ++i) {
      bool walked = i == 0;
      for (int32_t p = 0; p < face_->param_count && !walked; ++p) walked = face_->params[p].mesh == i;
      const FaceMesh& mesh = face_->meshes[i];
      // A grid has one more vertex than cells in each direction: 4 columns and 3 rows need 5 x 4 =
      // 20 vertices. The product is formed in 64 bits because both factors come from the file.
      const int64_t grid = (static_cast<int64_t>(mesh.columns) + 1) * (static_cast<int64_t>(mesh.rows) + 1);
      if (walked && (mesh.columns < 1 || mesh.rows < 1 || mesh.vertex_count < grid)) return Bad();
    }
    for (FaceMeshOutline& outline : face_->outlines) {
      if (!ReadOutline(&outline, face_->meshes[0].vertex_count)) return false;
    }
    return true;
  }

  bool ReadMasks() {
    if (version_ < 17) return true;
    int32_t count;
    if (!Count(&count)) return false;
    // A mask holds one byte per layer, so this section can only be read once the layer count is
    // known. With 20 layers each mask takes 32 bytes in the file.
    const uint64_t bytes = static_cast<uint64_t>(face_->layer_count);
    if (static_cast<uint64_t>(count) > cursor_.left() / Padded(bytes)) return Bad();
    if (!Take(&face_->masks, static_cast<uint64_t>(count))) return false;
    face_->mask_count = count;
    for (int32_t i = 0; i < count; ++i) {
      // With no layers the pointer stays null, while the read below still passes the 16 bytes of
      // padding that an empty mask has.
      if (!Take(&face_->masks[i], bytes)) return false;
      cursor_.PaddedRaw(face_->masks[i], bytes);
    }
    return true;
  }

  bool ReadPrecomputedFlag(const uint8_t** precomputed);

  Cursor cursor_;
  FaceContext* face_;
  int32_t version_;
  bool swapped_;
  // Kept here until Read reports it, so the section methods leave the global last error alone.
  int32_t error_ = kFaceErrorNone;
};

// The precomputed tables' sizes follow from the face: the targets are the
// keyed parameters and, after them, one implicit target (key 131, mesh 0,
// mask bit 1, maps 0); a model without keyed parameters has none.
class PrecomputedSizes {
 public:
  explicit PrecomputedSizes(const FaceContext* face) : face_(face) {
    targets_ = face->param_count > 0 ? face->param_count + 1 : 0;
  }

  // Counts come back in 64 bits, so callers can multiply or convert them without overflow at 32
  // bits.
  int64_t MeshVertices(int32_t mesh) const {
    if (face_->mesh_count > 0) return face_->meshes[mesh].vertex_count;
    const FaceSystemState& grid = FaceGetSystem();  // the default mesh covers the shared grid
    return (static_cast<int64_t>(grid.columns) + 1) * (grid.rows + 1);
  }
  int32_t Key(int32_t t) const { return t < face_->param_count ? face_->params[t].key : 131; }
  int32_t Mesh(int32_t t) const {
    if (t >= face_->param_count) return 0;
    const int32_t m = face_->params[t].mesh;
    // A mesh number outside the model's meshes falls back to mesh 0, so the result can index the
    // mesh array whenever there is one.
    return m >= 0 && m < face_->mesh_count ? m : 0;
  }
  int32_t MaskBit(int32_t t) const { return t < face_->param_count ? face_->params[t].mask_bit : 1; }
  int32_t DepthMap(int32_t t) const { return t < face_->param_count ? face_->params[t].depth_map : 0; }
  int32_t TorsoMap(int32_t t) const { return t < face_->param_count ? face_->params[t].torso_map : 0; }
  int32_t targets() const { return targets_; }

  // Vertices of key k: those of the mesh of the last target with that key.
  int64_t KeyVertices(int32_t key) const {
    // Without targets each key is measured by mesh 0. Otherwise the loop runs on past a match so
    // that the last one wins, and a key that no target has gives 0, an empty table.
    if (targets_ == 0) return MeshVertices(0);
    int64_t vertices = 0;
    for (int32_t t = 0; t < targets_; ++t) {
      if (Key(t) == key) vertices = MeshVertices(Mesh(t));
    }
    return vertices;
  }

  // Whether target t shares the position slot opened by `first`. Mesh and mask bit must match in
  // all versions; the rest concerns plain targets (mesh 0, bit 0). Three of them with keys 0, 3
  // and 5 share one slot below version 23, take one each from 23 to 34, and from 35 on make two:
  // key 0 alone, 3 and 5 together.
  bool JoinsPosition(int32_t t, int32_t first, int32_t version) const {
    const int32_t m = Mesh(t), b = MaskBit(t);
    if (m != Mesh(first) || b != MaskBit(first)) return false;
    const bool plain = m == 0 && b == 0;
    if (version < 23) return true;
    if (version < 35) return !plain;
    return !plain || (Key(t) != 0 && Key(first) != 0);
  }

  // The first target of every slot, in order of first use.
  template <class Joins>
  int32_t Slots(int32_t* firsts, Joins joins, bool skip_key1) const {
    // Each target is compared only with the first target of each slot found so far and opens a new
    // slot when none accepts it. `firsts` needs room for targets_ entries, as every target may
    // open its own.
    int32_t count = 0;
    for (int32_t t = 0; t < targets_; ++t) {
      if (skip_key1 && Key(t) == 1) continue;
      bool joined = false;
      for (int32_t s = 0; s < count && !joined; ++s) joined = joins(t, firsts[s]);
      if (!joined) firsts[count++] = t;
    }
    return count;
  }

 private:
  const FaceContext* face_;
  int32_t targets_;
};

// Walks the tables to prove that they fit and hold only finite numbers, and stores none of them.
// The caller receives their start, just past the flag slot, still in the file's byte order. Any
// flag but 1 means no tables, which is not an error.
bool BodyReader::ReadPrecomputedFlag(const uint8_t** precomputed) {
  if (version_ < 4) return true;
  int32_t flag;
  if (!cursor_.SlotI32(&flag)) return Bad();
  if (flag != 1) return true;
  const uint8_t* start = cursor_.here();

  PrecomputedSizes sizes(face_);
  const int32_t targets = sizes.targets();
  const uint64_t layers = static_cast<uint64_t>(face_->layer_count);
  // The tables are copied into the face at creation: each of their floats
  // must be a number, as the model's own.
  auto floats = [this](uint64_t count) {
    // Tested once for the whole run, so the word reads in the loop cannot fail.
    if (count > cursor_.left() / 4) return false;
    for (uint64_t i = 0; i < count; ++i) {
      uint32_t word = 0;
      float value;
      cursor_.Word(&word);
      std::memcpy(&value, &word, 4);
      if (!std::isfinite(value)) return false;
    }
    return true;
  };
  if (!cursor_.Skip(8) || !floats(static_cast<uint64_t>(sizes.KeyVertices(0))) ||
      !floats(static_cast<uint64_t>(sizes.KeyVertices(2)))) {
    return Bad();
  }
  // Scratch list reused for each grouping below. The extra entry keeps the allocation from being
  // empty when there are no targets.
  int32_t* firsts = nullptr;
  if (!Take(&firsts, static_cast<uint64_t>(targets) + 1)) return false;
  bool fits = true;
  // Displacements: N x D pairs per position slot.
  const int32_t positions = sizes.Slots(
      firsts, [&](int32_t t, int32_t f) { return sizes.JoinsPosition(t, f, version_); }, version_ < 33);
  // From here on a failure only clears `fits` instead of returning, so every path reaches the
  // FaceFree below.
  for (int32_t s = 0; s < positions && fits; ++s) {
    const uint64_t vertices = static_cast<uint64_t>(sizes.MeshVertices(sizes.Mesh(firsts[s])));
    fits = floats(layers * 2 * vertices);  // both bounded by the image, so no overflow
  }
  // Torso weights: per mesh before version 37, then per torso slot.
  if (fits && version_ < 37) {
    // A model without meshes still has one torso table, for the default mesh over the shared grid.
    const int32_t meshes = face_->mesh_count > 0 ? face_->mesh_count : 1;
    for (int32_t m = 0; m < meshes && fits; ++m) fits = floats(static_cast<uint64_t>(sizes.MeshVertices(m)));
  } else if (fits) {
    const int32_t torsos = sizes.Slots(
        firsts,
        [&](int32_t t, int32_t f) {
          return sizes.Mesh(t) == sizes.Mesh(f) && sizes.TorsoMap(t) == sizes.TorsoMap(f);
        },
        false);
    for (int32_t s = 0; s < torsos && fits; ++s) {
      fits = floats(static_cast<uint64_t>(sizes.MeshVertices(sizes.Mesh(firsts[s]))));
    }
  }
  // Counted depth tables, each sized by the first target of its slot.
  int32_t depths = 3;
  // Without targets there are three fixed depth tables. Otherwise this grouping must be the last
  // to fill `firsts`, because the loop below looks up table numbers in it.
  if (fits && targets > 0) {
    depths = sizes.Slots(
        firsts,
        [&](int32_t t, int32_t f) {
          return sizes.Mesh(t) == sizes.Mesh(f) && sizes.DepthMap(t) == sizes.DepthMap(f);
        },
        false);
  }
  uint32_t count = 0;
  fits = fits && cursor_.Word(&count) && count <= INT32_MAX;
  for (uint32_t i = 0; i < count && fits; ++i) {
    uint32_t table;
    // Each table is preceded by its number, which has to name an existing slot before it can index
    // `firsts`.
    fits = cursor_.Word(&table) && table < static_cast<uint32_t>(depths);
    if (!fits) break;
    // In a model without targets table 1 has no values, while tables 0 and 2 cover mesh 0.
    const int64_t vertices = targets > 0  ? sizes.MeshVertices(sizes.Mesh(firsts[table]))
                             : table == 1 ? 0
                                          : sizes.MeshVertices(0);
    fits = floats(static_cast<uint64_t>(vertices));
  }
  FaceFree(firsts);
  if (!fits) return Bad();
  *precomputed = start;
  return true;
}

// Leaves the pointers as they are, because the caller frees the array holding the mesh right
// after.
void FreeMesh(FaceMesh* mesh) {
  FaceFree(mesh->vertices);
  FaceFree(mesh->ids);
  FaceFree(mesh->indices);
  for (int32_t* extra : mesh->extra) FaceFree(extra);
  FaceFree(mesh->column_lookup);
  FaceFree(mesh->row_lookup);
}

// Outlines live inside the face itself rather than in a freed array, so they are reset to keep a
// second release from freeing the same arrays again.
void FreeOutline(FaceMeshOutline* outline) {
  FaceFree(outline->ids);
  FaceFree(outline->indices);
  for (int32_t* array : outline->arrays) FaceFree(array);
  *outline = FaceMeshOutline{};
}

}  // namespace

// The settings of a model whose file has none; fields not assigned here stay zero.
FaceIdleSettings FaceDefaultIdleSettings() {
  FaceIdleSettings s{};
  for (int i = 0; i < 3; ++i) {
    s.sway_enabled[i] = 1;
    s.sway_speed[i] = 1.0f;
    s.sway_amplitude[i] = 6.0f;
  }
  s.blink_enabled = 1;
  s.blink_interval_scale = 1.0f;
  s.blink_weights[0] = 5;
  s.blink_weights[1] = 1;
  s.blink_weights[2] = 1;
  s.gaze_enabled = 1;
  s.gaze_time_scale = 1.0f;
  s.gaze_limit_x = 0.1f;
  s.gaze_limit_y = 0.05f;
  s.oscillators_enabled = 1;
  s.oscillator0_enabled = 1;
  s.oscillator_scale_a = 1.0f;
  s.oscillator_scale_b = 1.0f;
  return s;
}

// Looks at the float fields only, since the integer switches and weights cannot be NaN or
// infinite.
bool FaceIdleSettingsFinite(const FaceIdleSettings& s) {
  return Finite(s.sway_speed, 3) && Finite(s.sway_amplitude, 3) && Finite(s.blink_interval_scale) &&
         Finite(s.gaze_time_scale) && Finite(s.gaze_limit_x) && Finite(s.gaze_limit_y) &&
         Finite(s.oscillator_scale_a) && Finite(s.oscillator_scale_b);
}

// Needs the first 32 bytes: the magic at offset 0 and the version at 16. `info` is cleared first
// and filled only after all checks, so on failure it is all zero.
int FaceReadHeader(const void* image, size_t size, FaceHeaderInfo* info) {
  const auto* bytes = static_cast<const uint8_t*>(image);
  *info = FaceHeaderInfo{};
  if (bytes == nullptr || size < 32) {
    FaceSetLastError(kFaceErrorBadFile);
    return 0;
  }
  // Loaded without swapping, so the comparison itself reveals the byte order: a match only after
  // reversal means that every later word must be swapped.
  const uint32_t magic = Load32(bytes, false);
  bool swapped = false;
  if (magic != kFaceModelMagic) {
    if (FaceSwapValue32(magic) != kFaceModelMagic) {
      FaceSetLastError(kFaceErrorBadFile);
      return 0;
    }
    swapped = true;
  }
  const auto version = static_cast<int32_t>(Load32(bytes + 16, swapped));
  // From version 25 the header has four more slots and ends at byte 96, so a shorter image is
  // refused before they are read.
  if (version < 0 || version > kFaceModelMaxVersion || (version >= 25 && size < 96)) {
    FaceSetLastError(kFaceErrorBadFile);
    return 0;
  }
  info->swapped = swapped ? 1 : 0;
  info->version = version;
  if (version < 25) return 1;
  info->sizes_present = 1;
  info->memory_estimate = static_cast<int32_t>(Load32(bytes + 32, swapped));
  info->record_size = static_cast<int32_t>(Load32(bytes + 48, swapped));
  return 1;
}

// `face` must come in empty. On failure it keeps whatever was taken so far, and the caller gives
// that back with FaceReleaseModel. The pointer in *precomputed leads into `image`, so it is good
// only as long as the image is, and it stays null unless the whole body was accepted.
int FaceReadBody(const void* image, size_t size, FaceContext* face, const uint8_t** precomputed) {
  if (precomputed != nullptr) *precomputed = nullptr;
  FaceHeaderInfo info;
  if (!FaceReadHeader(image, size, &info)) return 0;
  const auto* bytes = static_cast<const uint8_t*>(image);
  face->version = info.version;
  face->byte_swapped = info.swapped;
  if (info.version >= 25) {
    const auto size_a = static_cast<int32_t>(Load32(bytes + 64, info.swapped != 0));
    const auto size_b = static_cast<int32_t>(Load32(bytes + 80, info.swapped != 0));
    if (size_a < 0 || size_b < 0) {
      FaceSetLastError(kFaceErrorBadFile);
      return 0;
    }
    // A size above the limit is not an error: it counts as 0 and the work area is simply not
    // taken. Only a negative size refuses the file.
    face->size_a = size_a <= kFaceMaxWorkBytes ? size_a : 0;
    face->size_b = size_b <= kFaceMaxWorkBytes ? size_b : 0;
    for (void*& area : face->position_work) {
      if (face->size_a > 0 && (area = FaceAlloc(static_cast<size_t>(face->size_a))) == nullptr) {
        FaceSetLastError(kFaceErrorOutOfMemory);
        return 0;
      }
    }
    if (face->size_b > 0 && (face->colour_work = FaceAlloc(static_cast<size_t>(face->size_b))) == nullptr) {
      FaceSetLastError(kFaceErrorOutOfMemory);
      return 0;
    }
  }
  const uint8_t* tables = nullptr;
  BodyReader reader(bytes, size, info, face);
  if (!reader.Read(&tables)) return 0;
  if (precomputed != nullptr) *precomputed = tables;
  return 1;
}

// Works on a complete face as well as on one whose reading stopped halfway. Element arrays are
// freed before the array that points to them, and a count is cleared only after the loop that
// needs it. Pointers are then nulled, so a repeated call finds nothing left to free.
void FaceReleaseModel(FaceContext* face) {
  if (face == nullptr) return;
  FaceFree(face->params);
  face->params = nullptr;
  face->param_count = 0;
  face->key_count = 0;
  FaceFree(face->layers);
  FaceFree(face->layer_motions);
  face->layers = nullptr;
  face->layer_motions = nullptr;
  // The null test covers a count without its array, and entries not reached by a failed read are
  // null from the zero fill.
  for (int32_t i = 0; face->masks != nullptr && i < face->mask_count; ++i) FaceFree(face->masks[i]);
  FaceFree(face->masks);
  face->masks = nullptr;
  face->mask_count = 0;
  face->layer_count = 0;
  FaceFree(face->parts);
  FaceFree(face->part_states);
  FaceFree(face->variants);
  FaceFree(face->variant_flags);
  face->parts = nullptr;
  face->part_states = nullptr;
  face->variants = nullptr;
  face->variant_flags = nullptr;
  face->part_entry_count = 0;
  face->variant_count = 0;
  for (int32_t i = 0; face->mouth_rows != nullptr && i < face->mouth_row_count; ++i) {
    FaceMouthRow& row = face->mouth_rows[i];
    FaceFree(row.layers);
    FaceFree(row.edge_weights);
    FaceFree(row.speaking_weights);
    for (int32_t* extra : row.extra) FaceFree(extra);
  }
  FaceFree(face->mouth_rows);
  face->mouth_rows = nullptr;
  face->mouth_row_count = 0;
  for (int32_t i = 0; face->meshes != nullptr && i < face->mesh_count; ++i) FreeMesh(&face->meshes[i]);
  FaceFree(face->meshes);
  face->meshes = nullptr;
  face->mesh_count = 0;
  // Done whether or not there were meshes, because the outlines are part of the face and not of
  // the mesh array.
  for (FaceMeshOutline& outline : face->outlines) FreeOutline(&outline);
  for (void*& area : face->position_work) {
    FaceFree(area);
    area = nullptr;
  }
  FaceFree(face->colour_work);
  face->colour_work = nullptr;
}
