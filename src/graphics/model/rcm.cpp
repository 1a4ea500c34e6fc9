/*
 * Plays a camera motion and turns it into view and projection matrices. SetData resolves the
 * block, reads the lens values and zeroes a header word to mark the block as bound; Unbind writes
 * that word back. Evaluate samples each track into the caller's matrix buffer and then moves the
 * time on. The getters read that buffer: matrix 0 holds the eye, matrix 1 the target, and the z
 * position of matrix 2 is the focal length. SetData and SetMatrixBuffer must therefore come before
 * Evaluate, and Evaluate before the getters.
 */
#include "graphics/model/rcm.h"

#include <algorithm>
#include <cmath>

#include "graphics/scene_setters.h"

namespace {

// This header word is non-zero while the block is in its file form and 0 while it is bound.
constexpr size_t kLensOffsetField = 0x0A;

Float4 Normalised3(const Float4& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A vector without length stays zero instead of being divided by zero.
  if (length <= 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {v.x / length, v.y / length, v.z / length, 0.0f};
}

}  // namespace

CRcm::CRcm() { Init(); }

// Frees the table only; the block's header word stays 0 unless Unbind ran first.
CRcm::~CRcm() { FreeOwnTable(); }

void CRcm::Init() {
  // Must run before table_given_ is cleared, otherwise a caller's table would be taken for an own
  // one.
  FreeOwnTable();
  block_ = MotionBlock{};
  group_table_ = nullptr;
  table_bytes_ = 0;
  table_given_ = false;
  matrix_buffer_ = nullptr;
  matrix_count_ = 0;
  time_ = 0.0f;
  start_ = 0.0f;
  end_ = 0.0f;
  speed_ = 1.0f;
  flags_ = 0;
  saved_lens_offset_ = 0;
  aspect_ = kDefaultAspect;
  near_ = kDefaultNear;
  far_ = kDefaultFar;
  focal_length_ = kDefaultFocalLength;
  film_size_ = kDefaultFilmSize;
  fov_ = kDefaultFov;
}

void CRcm::FreeOwnTable() {
  // A table handed in by the caller belongs to the caller and is neither freed nor forgotten here.
  if (table_given_) return;
  if (table_alloc_.position >= 0) CMemory::MemFree(&table_alloc_);
  group_table_ = nullptr;
  table_bytes_ = 0;
}

void CRcm::Release() { FreeOwnTable(); }

bool CRcm::IsLoaded() const { return block_.data != nullptr; }

size_t CRcm::GetStateSize(const void* data, size_t size) const {
  MotionBlock block;
  // Casting the const away is harmless because RelocateMotionBody writes nothing into the block.
  if (data == nullptr || !RelocateMotionBody(&block, static_cast<uint8_t*>(const_cast<void*>(data)), size)) {
    return 0;
  }
  return size_t(block.trackCount) * 3 * sizeof(GroupRef);
}

int CRcm::TableTracks() const {
  if (block_.data == nullptr || group_table_ == nullptr) return 0;
  // A table too short for all tracks limits playback instead of being overrun: room for 7 entries
  // serves 2 tracks.
  const size_t fits = table_bytes_ / (3 * sizeof(GroupRef));
  return static_cast<int>(std::min<size_t>(size_t(block_.trackCount), fits));
}

void CRcm::PointTable() {
  const int tracks = TableTracks();
  for (int t = 0; t < tracks; ++t) {
    // Each entry points at the x channel of a group, with y and z following it. Track 1's rotation
    // is entry 4 and points at channel 9 + 3 = 12 of the take.
    for (int g = 0; g < 3; ++g) group_table_[t * 3 + g] = block_.TrackChannel(t, g * 3);
  }
}

void CRcm::ResetCursors() { ResetMotionCursors(block_, TableTracks()); }

bool CRcm::SetData(void* data, size_t size, GroupRef* table, size_t table_bytes) {
  auto* bytes = static_cast<uint8_t*>(data);
  MotionBlock block;
  if (bytes == nullptr || !RelocateMotionBody(&block, bytes, size)) {
    // The block this object holds stays held, so that Unbind can still give
    // its lens offset back.
    if (bytes == nullptr || bytes != block_.data) block_ = MotionBlock{};
    return false;
  }
  const uint16_t lens_offset = MotionU16(bytes + kLensOffsetField);
  if (lens_offset == 0) {
    // Already bound: re-point a table at it, keeping the lens values.
    if (table != nullptr && table != group_table_) {
      // The own table has to go while table_given_ still says it is ours; after the switch it
      // could no longer be freed.
      FreeOwnTable();
      group_table_ = table;
      table_bytes_ = table_bytes;
      table_given_ = true;
    }
    // A block that is already bound needs a table, either passed in now or kept from before.
    if (group_table_ == nullptr) {
      block_ = MotionBlock{};
      return false;
    }
    // Start, end, speed and the saved lens offset also stay as they were on this path.
    block_ = block;
    PointTable();
    ResetCursors();
    return true;
  }
  // The whole lens record must fit before any of its fields is read.
  if (!MotionRangeInside(block, lens_offset, kRcmLensBytes)) {
    block_ = MotionBlock{};
    return false;
  }

  // Does nothing for a caller's table, so the flag is cleared separately before the new table is
  // chosen.
  FreeOwnTable();
  table_given_ = false;
  if (table != nullptr) {
    group_table_ = table;
    table_bytes_ = table_bytes;
    table_given_ = true;
  } else {
    const size_t bytes_needed = size_t(block.trackCount) * 3 * sizeof(GroupRef);
    if (!CMemory::MemAlloc(&table_alloc_, static_cast<int32_t>(bytes_needed), kMemKindGeneral, 16, 0,
                           "CRcm::SetData")) {
      block_ = MotionBlock{};
      return false;
    }
    group_table_ = static_cast<GroupRef*>(table_alloc_.block);
    table_bytes_ = group_table_ != nullptr ? bytes_needed : 0;
  }

  const uint8_t* lens = bytes + lens_offset;
  aspect_ = MotionF32(lens + kRcmLensAspect);
  near_ = MotionF32(lens + kRcmLensNear);
  far_ = MotionF32(lens + kRcmLensFar);
  focal_length_ = MotionF32(lens + kRcmLensFocalLength);
  film_size_ = MotionF32(lens + kRcmLensFilmSize) * 25.4f;
  // Uses film_size_, so it has to follow the line that sets it.
  fov_ = FovFromFocalLength(focal_length_);
  block_ = block;
  start_ = 0.0f;
  end_ = static_cast<float>(block.frameCount);
  // Both calls work through block_ and the table, which must be in place by now.
  PointTable();
  ResetCursors();
  // Saved before the word is zeroed, since Unbind has no other source for it. Marking the block
  // comes last, so the failures above leave its header as it was.
  saved_lens_offset_ = lens_offset;
  PutMotionU16(bytes + kLensOffsetField, 0);
  return true;
}

bool CRcm::Bind(void* data, size_t size, GroupRef* table, size_t table_bytes) {
  return SetData(data, size, table, table_bytes);
}

// Writes into the block, so the block's memory must still be valid when this is called.
uint16_t CRcm::Unbind() {
  if (block_.data == nullptr) return 0;
  const uint16_t restored = saved_lens_offset_;
  // The file form has every cursor at 0; the lens offset is written last in
  // case a channel record of a damaged block overlaps the header.
  ResetMotionCursors(block_, block_.trackCount);
  PutMotionU16(block_.data + kLensOffsetField, restored);
  FreeOwnTable();
  // FreeOwnTable leaves a caller's table in place, so the pointer is dropped here for both cases.
  group_table_ = nullptr;
  table_bytes_ = 0;
  table_given_ = false;
  block_ = MotionBlock{};
  saved_lens_offset_ = 0;
  return restored;
}

Float4* CRcm::SampleChannel(Float4* out, int track, int group, int time, float scale) {
  *out = {0.0f, 0.0f, 0.0f, 1.0f};
  // An invalid track or group gives the origin with w = 1.
  if (track < 0 || track >= TableTracks() || group < 0 || group > 2) return out;
  uint8_t* channel = group_table_[track * 3 + group];
  float v[3];
  for (int c = 0; c < 3; ++c) {
    // The x, y and z channel records lie next to each other; a channel without keys counts as 0.
    v[c] = SampleMotionChannel(block_, channel + c * kMotionChannelBytes, time, 0.0f) * scale;
  }
  *out = {v[0], v[1], v[2], 1.0f};
  return out;
}

bool CRcm::HasFloatKeys() const { return block_.data != nullptr && block_.floatKeys; }

// Film size 20 and focal length 10 give 2 * atan(1), a right angle. With atan2 a focal length of 0
// gives pi instead of a division by zero.
float CRcm::FovFromFocalLength(float focal) const { return 2.0f * std::atan2(film_size_, 2.0f * focal); }

bool CRcm::Evaluate() {
  // Answers as if an end had been reached, so a caller waiting for the end does not wait on a
  // camera that cannot play.
  if (block_.data == nullptr || group_table_ == nullptr || matrix_buffer_ == nullptr) return true;
  const int tracks = std::min(TableTracks(), matrix_count_);
  const float t = time_;
  const int whole = TruncMotionTime(t);
  // Time 5.5 blends frames 4 and 5 with weight 0.5.
  const int f0 = std::max(whole - 1, 0);
  // On the last frame there is no next one, so both samples are the same and the blend has no
  // effect.
  const int f1 = f0 + 1 >= block_.frameCount ? f0 : f0 + 1;
  const auto r = static_cast<float>(TruncMotionTime(t + 0.02f));
  // Just above a whole time the second sample is skipped: 5.01 lies between 4.97 and 5.03, while
  // 5.25 does not and is blended.
  const bool still = r - 0.03f < t && t < r + 0.03f;
  const float w = t - static_cast<float>(whole);
  const float position_scale = block_.floatKeys ? 1.0f : kCompactTranslationScale;
  const float angle_scale = block_.floatKeys ? 1.0f : CompactRotationScale();
  for (int i = 0; i < tracks; ++i) {
    Float4 p;
    Float4 a;
    SampleChannel(&p, i, 0, f0, position_scale);
    SampleChannel(&a, i, 1, f0, angle_scale);
    if (!still) {
      Float4 p1;
      // Reads one frame ahead; the next Evaluate may ask for f0 again, and the sampler allows for
      // that single step back.
      SampleChannel(&p1, i, 0, f1, position_scale);
      // Only the position is blended; the angles hold the values of f0.
      p = {p.x + (p1.x - p.x) * w, p.y + (p1.y - p.y) * w, p.z + (p1.z - p.z) * w, 1.0f};
    }
    Float4 q;
    QuatFromAngles(&q, &a);
    Matrix44& m = matrix_buffer_[i];
    MatrixFromQuat(&m, &q);
    m.r[3] = {p.x, p.y, p.z, 1.0f};
  }
  // With two tracks or fewer the field of view from the lens record stays in use.
  if (tracks > 2) fov_ = FovFromFocalLength(matrix_buffer_[2].r[3].z);
  // The time moves after sampling, so GetTime then names the time of the next Evaluate.
  return SetTime(time_ + speed_);
}

Float4* CRcm::GetEye(Float4* out) {
  if (matrix_buffer_ == nullptr || matrix_count_ < 1) {
    *out = {0.0f, 0.0f, 1.0f, 1.0f};
  } else {
    *out = matrix_buffer_[0].r[3];
  }
  return out;
}

Float4* CRcm::GetTarget(Float4* out) {
  if (matrix_buffer_ == nullptr || matrix_count_ < 2) {
    *out = {0.0f, 0.0f, 0.0f, 1.0f};
  } else {
    *out = matrix_buffer_[1].r[3];
  }
  return out;
}

Float4* CRcm::GetUp(Float4* out) {
  if (matrix_buffer_ == nullptr || matrix_count_ < 1) {
    *out = {0.0f, 100.0f, 0.0f, 1.0f};
    return out;
  }
  const Matrix44& m = matrix_buffer_[0];
  // Row 1 of the eye's matrix is its own y axis; w = 0 keeps the position out of it.
  const Float4 turned{100.0f * m.r[1].x, 100.0f * m.r[1].y, 100.0f * m.r[1].z, 0.0f};
  *out = Normalised3(turned);
  return out;
}

Matrix44* CRcm::GetViewMatrix(Matrix44* out) {
  Float4 eye, target, up;
  GetEye(&eye);
  GetTarget(&target);
  GetUp(&up);
  return SetLookAtMatrix(out, &eye, &target, &up);
}

Matrix44* CRcm::GetPlacedViewMatrix(Matrix44* out, const Float4* offset, const Float4* angles) {
  Float4 eye, target, up;
  GetEye(&eye);
  GetTarget(&target);
  GetUp(&up);
  Matrix44 turn;
  MakeRotationMatrixFromAngles(&turn, angles->x, angles->y, angles->z);
  TransformPoint(&turn, &eye, &eye);
  TransformPoint(&turn, &target, &target);
  TransformPoint(&turn, &up, &up);  // the turn has no translation: a direction too
  // The offset is added after the turn, so it is not rotated itself. The up vector gets no offset
  // because it is a direction.
  eye = {eye.x + offset->x, eye.y + offset->y, eye.z + offset->z, 1.0f};
  target = {target.x + offset->x, target.y + offset->y, target.z + offset->z, 1.0f};
  return SetLookAtMatrix(out, &eye, &target, &up);
}

Matrix44* CRcm::GetProjectionMatrix(Matrix44* out) {
  return SetPerspectiveFovMatrix(out, fov_, aspect_, near_, far_);
}

float CRcm::GetFov() const { return fov_; }
float CRcm::GetAspect() const { return aspect_; }
float CRcm::GetNear() const { return near_; }
float CRcm::GetFar() const { return far_; }

void CRcm::SetMatrixBuffer(Matrix44* matrices, int count) {
  matrix_buffer_ = matrices;
  // A null buffer or a negative count becomes 0, which makes the getters fall back to their fixed
  // vectors. The buffer stays the caller's and is not freed here.
  matrix_count_ = matrices != nullptr ? std::max(count, 0) : 0;
}

Matrix44* CRcm::GetMatrixBuffer() const { return matrix_buffer_; }
int CRcm::GetTrackCount() const { return block_.data != nullptr ? block_.trackCount : 0; }
int CRcm::GetFrameCount() const { return block_.data != nullptr ? block_.frameCount : 0; }

// The last time that can be held is end_ - 1: with end 100, setting 99 or more stays at 99, or
// returns to the start when looping. Returns true when either limit was met.
bool CRcm::SetTime(float time) {
  const float previous = time_;
  time_ = time;
  bool reached = false;
  const bool loop = (flags_ & kFlagLoop) != 0;
  if (time >= end_ - 1.0f) {
    if (loop) {
      time_ = start_;
    } else {
      time_ = end_ - 1.0f;
      // Stopping at an end set before the motion's last frame returns true but does not raise the
      // ended flag.
      if (end_ >= static_cast<float>(GetFrameCount())) flags_ |= kFlagEnded;
    }
    reached = true;
  } else if (time < 0.0f) {
    if (loop) {
      time_ = start_;
    } else {
      time_ = 0.0f;
      // Below zero counts as the end only when playing backwards.
      if (speed_ < 0.0f) flags_ |= kFlagEnded;
    }
    reached = true;
  }
  // The key search only runs forward, so after a step back the cursors must start again from the
  // first key.
  if (time_ < previous) ResetCursors();
  return reached;
}

float CRcm::GetTime() const { return time_; }
void CRcm::SetStart(float start) { start_ = start; }
float CRcm::GetStart() const { return start_; }
// A negative end stands for the whole motion.
void CRcm::SetEnd(float end) { end_ = end < 0.0f ? static_cast<float>(GetFrameCount()) : end; }
float CRcm::GetEnd() const { return end_; }
void CRcm::SetSpeed(float speed) { speed_ = speed; }
float CRcm::GetSpeed() const { return speed_; }
void CRcm::SetLoop(bool loop) { flags_ = loop ? (flags_ | kFlagLoop) : (flags_ & ~kFlagLoop); }
bool CRcm::IsLoop() const { return (flags_ & kFlagLoop) != 0; }
// SetTime raises this flag but never lowers it, so an owner that restarts the motion has to clear
// it here.
void CRcm::SetEnded(bool ended) { flags_ = ended ? (flags_ | kFlagEnded) : (flags_ & ~kFlagEnded); }
bool CRcm::IsEnded() const { return (flags_ & kFlagEnded) != 0; }
