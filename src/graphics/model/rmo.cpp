/*
 * Plays joint motion from a data block by baking its keys into tables and turning a frame into
 * joint matrices. Load, called repeatedly, or MakeFromMemory leads to MakeData, which checks the
 * block, builds the joint table and then bakes each keyed translation, rotation and scale group. A
 * baked group has one sample per key time and one row per frame that names the sample to use. The
 * Evaluate calls read those rows, write to the buffer given to SetTrack and then advance the
 * frame. The block stays in use after the build and is written to, so it must remain writable and
 * alive.
 */
#include "graphics/model/rmo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "graphics/scene_setters.h"
#include "system/files/file_io.h"

namespace {

constexpr uint16_t kBuiltMarkerOffset = 0x0A;
constexpr int kNoTime = 0xFFFF;  // the next time of an exhausted channel

// 17 becomes 32, while 0 and 16 stay as they are.
size_t RoundUp16(size_t n) { return (n + 15) & ~size_t{15}; }

// Weight 0 gives a and 1 gives b; the fourth component is set to 0.
Float4 Lerp3(const Float4& a, const Float4& b, float w) {
  return {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w, 0.0f};
}

// Groups are numbered 0 translation, 1 rotation and 2 scale throughout. Compact keys are stored in
// units that need a factor per group; float keys are used as they are.
float GroupScale(bool float_keys, int group) {
  if (float_keys) return 1.0f;
  if (group == 0) return kCompactTranslationScale;
  if (group == 1) return CompactRotationScale();
  return kCompactScaleScale;
}

// The value of a group without keys: no movement, no rotation, unit scale.
Float4 GroupDefault(int group) {
  return group == 2 ? Float4{1.0f, 1.0f, 1.0f, 0.0f} : Float4{0.0f, 0.0f, 0.0f, 0.0f};
}

}  // namespace

CRmo::CRmo() { Init(); }

CRmo::~CRmo() { Release(); }

// Frees nothing, so allocations have to be released before this runs. Frame, speed and track
// settings are left as they were.
void CRmo::Init() {
  ForgetBuild();
  load_state_ = kStateIdle;
  file_slot_ = -1;
  loop_ = 1;
}

void CRmo::Release() {
  // A load in flight reads into the data block: the close waits for it.
  if (file_slot_ >= 0) CFileIO::Close(file_slot_);
  file_slot_ = -1;
  // A position of 0 or more marks a live allocation. Memory given to MakeFromMemory is not held
  // here and stays with the caller.
  if (data_alloc_.position >= 0) CMemory::MemFree(&data_alloc_);
  ClearBuild();
  Init();
}

// Drops the tables but keeps the loaded file data, so MakeData can call it while working on that
// data.
void CRmo::ClearBuild() {
  if (joint_alloc_.position >= 0) CMemory::MemFree(&joint_alloc_);
  if (bake_alloc_.position >= 0) CMemory::MemFree(&bake_alloc_);
  ForgetBuild();
}

// Forgets the block and every table built on it; frees nothing.
void CRmo::ForgetBuild() {
  block_ = MotionBlock{};
  bound_ = false;
  joint_groups_ = nullptr;
  joint_names_ = nullptr;
  joint_enabled_ = nullptr;
  joint_blended_ = nullptr;
  frame_rows_ = nullptr;
  std::fill(std::begin(row_starts_), std::end(row_starts_), nullptr);
  samples_ = nullptr;
  std::fill(std::begin(sample_totals_), std::end(sample_totals_), 0);
  sample_capacity_ = 0;
  wide_rows_ = false;
}

bool CRmo::IsLoaded() const { return bound_; }

// Call it again until IsLoaded is true or it returns -1: 0 means both "still reading" and "just
// built". The path is used only when opening. If the open fails the state returns to idle, so a
// later call can retry; once built, a further call returns -1.
int CRmo::Load(const char* path) {
  switch (load_state_) {
    case kStateIdle:
      load_state_ = kStateOpen;
      [[fallthrough]];
    case kStateOpen: {
      file_slot_ = path != nullptr ? CFileIO::OpenRead(path) : -1;
      if (file_slot_ < 0) {
        load_state_ = kStateIdle;
        return -1;
      }
      const int32_t size = CFileIO::GetSize(file_slot_);
      if (size <= 0 || !CMemory::MemAlloc(&data_alloc_, size, kMemKindGeneral, 16, 0, "CRmo::Load")) {
        Release();
        return -1;
      }
      load_state_ = kStateReading;
      [[fallthrough]];
    }
    case kStateReading: {
      const int read = CFileIO::ReadEx(file_slot_, data_alloc_.block);
      if (read == 0) return 0;
      // The size is fetched before the close, because the slot is given up there and MakeData
      // still needs the length.
      const int32_t size = CFileIO::GetSize(file_slot_);
      CFileIO::Close(file_slot_);
      file_slot_ = -1;
      if (read < 0 || !MakeData(data_alloc_.block, static_cast<size_t>(size))) {
        Release();
        return -1;
      }
      load_state_ = kStateBuilt;
      return 0;
    }
    default:
      return -1;
  }
}

// The block is used where it lies, not copied. An earlier build is released first, even if the new
// data then turns out to be unusable.
int CRmo::MakeFromMemory(void* data, size_t size) {
  if (bound_) Release();
  if (!MakeData(data, size)) return -1;
  load_state_ = kStateBuilt;
  return 0;
}

bool CRmo::MakeData(void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  if (bytes == nullptr || size < kMotionHeaderBytes) return false;
  if (std::memcmp(bytes, "rmo0", 4) != 0) return false;
  // The marker is set at the end of a successful build, so a block that has already been built on
  // is refused.
  if (MotionU16(bytes + kBuiltMarkerOffset) != 0) return false;
  MotionBlock block;
  if (!RelocateMotionBody(&block, bytes, size)) return false;
  // The joint names and bind offsets are read per joint of take 0.
  const uint64_t joints = static_cast<uint64_t>(block.trackCount);
  if (!MotionRangeInside(block, block.jointNamesOffset, joints * 4)) return false;
  if (block.bindTable != nullptr &&
      !MotionRangeInside(block, block.bindTableOffset, joints * kMotionBindRecordBytes)) {
    return false;
  }

  // All checks above work on a local block, so data they reject leaves an existing build
  // untouched.
  ClearBuild();
  block_ = block;
  // The joint table comes first because baking finds its channels through it.
  if (!BuildJointTable() || !BuildBakeBuffer()) {
    ClearBuild();
    return false;
  }
  bound_ = true;
  frame_ = 1.0f;
  speed_ = 1.0f;
  // Written last, so a failed build does not leave the block marked as built.
  PutMotionU16(bytes + kBuiltMarkerOffset, 1);
  return true;
}

bool CRmo::BuildJointTable() {
  const int joints = block_.trackCount;
  const size_t pointer_bytes = RoundUp16(size_t(joints) * 3 * sizeof(uint8_t*));
  // The names are copied so callers read them as aligned words.
  const size_t name_bytes = RoundUp16(size_t(joints) * 4);
  // One allocation holds three channel pointers per joint, the names and two flag bytes per joint.
  // With 8-byte pointers, 5 joints need 128 + 32 + 10 = 170 bytes.
  const size_t bytes = pointer_bytes + name_bytes + 2 * size_t(joints);
  if (!CMemory::MemAlloc(&joint_alloc_, static_cast<int32_t>(bytes), kMemKindGeneral, 16, 0,
                         "CRmo::MakeData Create Joints")) {
    return false;
  }
  auto* base = static_cast<uint8_t*>(joint_alloc_.block);
  if (base == nullptr) return true;  // no joints
  joint_groups_ = reinterpret_cast<uint8_t**>(base);
  joint_names_ = reinterpret_cast<uint32_t*>(base + pointer_bytes);
  joint_enabled_ = base + pointer_bytes + name_bytes;
  joint_blended_ = joint_enabled_ + joints;
  ResetMotionCursors(block_, joints);
  for (int j = 0; j < joints; ++j) {
    // A group is three neighbouring channels, x, y and z, so the pointer to its first is enough to
    // reach the others.
    for (int g = 0; g < 3; ++g) joint_groups_[j * 3 + g] = block_.TrackChannel(j, g * 3);
    joint_names_[j] = ReadLe32(block_.data + block_.jointNamesOffset + size_t(j) * 4);
    joint_enabled_[j] = 1;
    joint_blended_[j] = 1;
  }
  return true;
}

uint8_t* CRmo::GroupChannel(int joint, int group) const { return joint_groups_[joint * 3 + group]; }

// One keyed channel is enough. Groups that fail this have no rows or samples, so each reader of
// the baked tables must ask here first.
bool CRmo::GroupHasKeys(int joint, int group) const {
  const uint8_t* channel = GroupChannel(joint, group);
  for (int c = 0; c < 3; ++c) {
    if (ChannelKeyCount(channel + c * kMotionChannelBytes) != 0) return true;
  }
  return false;
}

namespace {

// Walks the distinct key times of a group's three channels up to last, in
// the order the bake appends their samples; step(t) runs once per sample.
// Counting and baking share it, so the buffer always fits what is baked.
template <class Step>
int WalkGroupTimes(const MotionBlock& block, const uint8_t* group, int last, Step step) {
  const uint8_t* keys[3];
  uint32_t count[3];
  uint32_t index[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    const uint8_t* channel = group + c * kMotionChannelBytes;
    keys[c] = block.keys + size_t{ReadLe32(channel)} * block.keyBytes;
    count[c] = ChannelKeyCount(channel);
  }
  int previous = -1;
  int steps = 0;
  for (;;) {
    int next[3];
    for (int c = 0; c < 3; ++c) {
      next[c] = index[c] < count[c] ? MotionU16(keys[c] + size_t{index[c]} * block.keyBytes) : kNoTime;
    }
    const int t = std::min({next[0], next[1], next[2]});
    // An exhausted channel reports 0xFFFF, so this also ends the walk when every channel has run
    // out. With x keys at 0 and 10, y keys at 0 and 5 and no z keys, the steps are 0, 5 and 10.
    if (t > last) break;
    // A time is dropped as a repeat only if all three channels are at it again. A key doubled in a
    // single channel still makes a second sample for the same time.
    const bool repeat = next[0] == previous && next[1] == previous && next[2] == previous;
    for (int c = 0; c < 3; ++c) {
      if (next[c] == t) ++index[c];
    }
    if (repeat) continue;
    step(t);
    previous = t;
    ++steps;
  }
  return steps;
}

// The earliest key time of a group's channels.
int FirstGroupTime(const MotionBlock& block, const uint8_t* group) {
  int first = kNoTime;
  for (int c = 0; c < 3; ++c) {
    const uint8_t* channel = group + c * kMotionChannelBytes;
    if (ChannelKeyCount(channel) == 0) continue;
    first = std::min<int>(first, MotionU16(block.keys + size_t{ReadLe32(channel)} * block.keyBytes));
  }
  return first;
}

}  // namespace

int CRmo::CountGroupKeys(int joint, int group) const {
  const int steps = WalkGroupTimes(block_, GroupChannel(joint, group), block_.frameCount, [](int) {});
  // A group whose keys all lie after the last frame still gets its first
  // key as the one sample every frame reads.
  return std::max(steps, 1);
}

Float4 CRmo::SampleKeys(int joint, int group, int time) const {
  uint8_t* channel = GroupChannel(joint, group);
  const bool float_keys = block_.floatKeys;
  const float absent = group == 2 ? (float_keys ? 1.0f : 100.0f) : 0.0f;
  const float scale = GroupScale(float_keys, group);
  float v[3];
  for (int c = 0; c < 3; ++c) {
    v[c] = SampleMotionChannel(block_, channel + c * kMotionChannelBytes, time, absent) * scale;
    // Scales within 0.001 of zero become exactly zero: 0.0005 turns into 0.
    if (group == 2 && v[c] > -0.001f && v[c] < 0.001f) v[c] = 0.0f;
  }
  return {v[0], v[1], v[2], 0.0f};
}

// Works in two passes: the first counts keyed groups and samples to size one allocation, the
// second fills it. The layout is frame rows, then three start tables, then samples of three
// floats.
bool CRmo::BuildBakeBuffer() {
  const int joints = block_.trackCount;
  const int frames = block_.frameCount;
  uint64_t keyed = 0;
  uint64_t totals[3] = {0, 0, 0};
  for (int j = 0; j < joints; ++j) {
    for (int g = 0; g < 3; ++g) {
      if (!GroupHasKeys(j, g)) continue;
      ++keyed;
      totals[g] += static_cast<uint64_t>(CountGroupKeys(j, g));
    }
  }
  // Frames run from 0 to the frame count inclusive, hence the extra row: 4 keyed groups over 30
  // frames need 4 x 31 = 124 rows.
  const uint64_t rows = keyed * (uint64_t(frames) + 1);
  // Row starts use 16 bits while they fit. At 100 frames, 648 keyed groups need 65448 rows and
  // stay narrow; 649 need 65549 and switch to 32 bits.
  wide_rows_ = rows > 65535;
  const uint64_t row_bytes = RoundUp16(rows * 4);
  const uint64_t start_bytes = RoundUp16(uint64_t(joints) * (wide_rows_ ? 4 : 2));
  const uint64_t sample_count = totals[0] + totals[1] + totals[2];
  const uint64_t sample_bytes = RoundUp16(sample_count * 12);
  const uint64_t bytes = row_bytes + 3 * start_bytes + sample_bytes;
  // The allocator takes a signed 32-bit size, and this is the largest multiple of 16 that fits.
  if (bytes > 0x7FFFFFF0u) return false;
  if (!CMemory::MemAlloc(&bake_alloc_, static_cast<int32_t>(bytes), kMemKindGeneral, 16, 0,
                         "Joint Calc Anim")) {
    return false;
  }
  for (int g = 0; g < 3; ++g) sample_totals_[g] = static_cast<int>(totals[g]);
  sample_capacity_ = static_cast<uint32_t>(sample_count);
  auto* base = static_cast<uint8_t*>(bake_alloc_.block);
  if (base == nullptr) return true;  // no joints
  frame_rows_ = reinterpret_cast<uint32_t*>(base);
  for (int g = 0; g < 3; ++g) row_starts_[g] = base + row_bytes + g * start_bytes;
  samples_ = reinterpret_cast<float*>(base + row_bytes + 3 * start_bytes);

  uint32_t row = 0;
  uint32_t next_sample = 0;
  for (int j = 0; j < joints; ++j) {
    for (int g = 0; g < 3; ++g) {
      if (wide_rows_) {
        // The start is stored even for a keyless group, where it is merely the row at which the
        // next keyed group begins.
        static_cast<uint32_t*>(row_starts_[g])[j] = row;
      } else {
        static_cast<uint16_t*>(row_starts_[g])[j] = static_cast<uint16_t>(row);
      }
      if (!GroupHasKeys(j, g)) continue;
      BakeGroup(j, g, row, &next_sample);
      row += static_cast<uint32_t>(frames) + 1;
    }
  }
  return true;
}

// Fills one row for each frame with the sample in force there. Keys at 3 and 7 over 10 frames give
// sample 0 for frames 0 to 6 and sample 1 for 7 to 10: a frame between keys holds the earlier one.
void CRmo::BakeGroup(int joint, int group, uint32_t row_start, uint32_t* next_sample) {
  const int frames = block_.frameCount;
  uint32_t* rows = frame_rows_ + row_start;
  int filled = 0;  // the first frame without a row yet
  int64_t last = -1;
  auto append = [&](int t) {
    const Float4 v = SampleKeys(joint, group, t);
    // Cursor writes land in the data; where a damaged block's key data
    // overlaps its channel records they can change later key times, so the
    // samples counted before are a hard limit.
    if (*next_sample >= sample_capacity_) {
      return last >= 0 ? static_cast<uint32_t>(last) : sample_capacity_ - 1;
    }
    const uint32_t index = (*next_sample)++;
    samples_[size_t{index} * 3 + 0] = v.x;
    samples_[size_t{index} * 3 + 1] = v.y;
    samples_[size_t{index} * 3 + 2] = v.z;
    return index;
  };
  WalkGroupTimes(block_, GroupChannel(joint, group), frames, [&](int t) {
    const uint32_t index = append(t);
    // Frames before the first key time take the first sample.
    const uint32_t before = last < 0 ? index : static_cast<uint32_t>(last);
    for (; filled < t; ++filled) rows[filled] = before;
    rows[t] = index;
    // A second step at the same time overwrites that frame's row with the later sample, and max
    // keeps the fill position from moving back.
    filled = std::max(filled, t + 1);
    last = index;
  });
  // Reached when every key lies after the last frame; CountGroupKeys reserved one sample for this
  // case.
  if (last < 0) last = append(FirstGroupTime(block_, GroupChannel(joint, group)));
  for (; filled <= frames; ++filled) rows[filled] = static_cast<uint32_t>(last);
}

uint32_t CRmo::RowStart(int group, int joint) const {
  if (wide_rows_) return static_cast<const uint32_t*>(row_starts_[group])[joint];
  return static_cast<const uint16_t*>(row_starts_[group])[joint];
}

// Two lookups: the group's row start plus the frame gives a sample index, which gives three
// floats. Frames outside the motion are clamped to its ends, and an invalid joint, an unbuilt
// motion or a keyless group yields the default.
Float4 CRmo::SampleGroup(int joint, int group, int frame) const {
  if (!bound_ || joint < 0 || joint >= block_.trackCount || group < 0 || group > 2 ||
      !GroupHasKeys(joint, group)) {
    return GroupDefault(group);
  }
  const int f = std::clamp(frame, 0, block_.frameCount);
  const uint32_t sample = frame_rows_[RowStart(group, joint) + static_cast<uint32_t>(f)];
  const float* v = samples_ + size_t{sample} * 3;
  return {v[0], v[1], v[2], 0.0f};
}

CRmo::Pose CRmo::PoseAt(int joint, int frame) const {
  return {SampleGroup(joint, 0, frame), SampleGroup(joint, 1, frame), SampleGroup(joint, 2, frame)};
}

int CRmo::GetSampleCount(int group) const { return group >= 0 && group < 3 ? sample_totals_[group] : 0; }

int CRmo::GetJointCount() const { return bound_ ? block_.trackCount : 0; }
int CRmo::GetFrameCount() const { return bound_ ? block_.frameCount : 0; }
void CRmo::SetLoop(bool loop) { loop_ = loop ? 1 : 0; }
bool CRmo::IsLoop() const { return loop_ != 0; }

void CRmo::SetFrame(float frame) {
  const float old = frame_;
  frame_ = frame;
  const auto last = static_cast<float>(GetFrameCount());
  // With 30 frames, 30 itself is still allowed; 30.5 goes to 0.5 when looping and to 29 otherwise.
  if (frame_ > last) frame_ = loop_ != 0 ? frame_ - last : last - 1.0f;
  // Channel cursors are reset whenever time moves backwards, a loop wrap included.
  if (frame_ < old) ResetCursors();
}

float CRmo::GetFrame() const { return frame_; }
void CRmo::SetSpeed(float speed) { speed_ = speed; }
float CRmo::GetSpeed() const { return speed_; }

// The buffer belongs to the caller. Capacity caps the joints written in an evaluation, so a null
// buffer or a negative capacity ends as 0.
void CRmo::SetTrack(Matrix44* matrices, int track, int capacity) {
  if (track < 0 || track >= kTrackCount) return;
  tracks_[track] = matrices;
  track_capacity_[track] = matrices != nullptr ? std::max(capacity, 0) : 0;
}

Matrix44* CRmo::GetTrack(int track) const {
  return track >= 0 && track < kTrackCount ? tracks_[track] : nullptr;
}

void CRmo::SetTrackJointLimit(int limit, int track) {
  if (track >= 0 && track < kTrackCount) track_joint_limit_[track] = limit;
}

void CRmo::SetJointEnabled(int joint, bool enabled) {
  // The joint count is 0 until a build succeeds, which keeps this from touching the null flag
  // tables. A new build enables every joint again.
  if (joint >= 0 && joint < GetJointCount()) joint_enabled_[joint] = enabled ? 1 : 0;
}

void CRmo::SetJointsEnabled(const int* joints, const bool* flags, int n) {
  if (joints == nullptr || flags == nullptr) return;
  for (int i = 0; i < n; ++i) SetJointEnabled(joints[i], flags[i]);
}

bool CRmo::IsJointEnabled(int joint) const {
  return joint >= 0 && joint < GetJointCount() && joint_enabled_[joint] != 0;
}

// A joint switched off here keeps this motion's own pose during EvaluateBlended.
void CRmo::SetJointBlended(int joint, bool blended) {
  if (joint >= 0 && joint < GetJointCount()) joint_blended_[joint] = blended ? 1 : 0;
}

const uint32_t* CRmo::GetJointNames() const { return bound_ ? joint_names_ : nullptr; }

uint32_t CRmo::GetJointName(int joint) const {
  if (joint < 0 || joint >= GetJointCount()) return 0;
  return joint_names_[joint];
}

void CRmo::ResetCursors() {
  if (bound_) ResetMotionCursors(block_, block_.trackCount);
}

// The plain form differs from the blended one in more than the missing partner: joint 0 gets no
// rotation and the track's joint limit is not applied.
void CRmo::Evaluate(int track, bool interpolate) {
  EvaluatePose(nullptr, 1.0f, 0.0f, track, nullptr, interpolate, false);
}

void CRmo::EvaluateTrack0(bool interpolate) { Evaluate(0, interpolate); }

// The weight is this motion's share: 1 leaves out the other motion and 0 takes its pose entirely.
// The other motion is sampled at a whole frame, without interpolation, and its own frame does not
// advance.
void CRmo::EvaluateBlended(const CRmo* other, float weight, float other_frame, int track,
                           const int* joint_map, bool interpolate) {
  EvaluatePose(other, weight, other_frame, track, joint_map, interpolate, true);
}

void CRmo::EvaluatePose(const CRmo* other, float weight, float other_frame, int track, const int* joint_map,
                        bool interpolate, bool blended) {
  if (!bound_ || track < 0 || track >= kTrackCount || tracks_[track] == nullptr) return;
  Matrix44* out = tracks_[track];
  const int joints = block_.trackCount;
  const int frames = block_.frameCount;
  const float frame = frame_;
  const int f0 = TruncMotionTime(frame);
  int f1 = f0 + 1;
  const auto r = static_cast<float>(TruncMotionTime(frame + 0.02f));
  // Close to a whole frame the baked sample is used directly. Frame 5.02 has r = 5 and lies within
  // 0.03, so it reads frame 5 alone; 5.5 mixes frames 5 and 6 at weight 0.5.
  const bool interp = interpolate && !(r - 0.03f < frame && frame < r + 0.03f);
  if (interp && f1 > frames) f1 = loop_ != 0 ? 0 : frames;
  const float w = frame - static_cast<float>(f0);
  const bool blend = blended && other != nullptr && other->IsLoaded() && weight < 1.0f;
  const int other_f = TruncMotionTime(other_frame);

  int last = joints - 1;
  // The limit acts as the last joint index, itself included: 10 evaluates joints 0 to 10.
  if (blended && track_joint_limit_[track] < joints) last = track_joint_limit_[track];
  last = std::min(last, track_capacity_[track] - 1);

  for (int j = 0; j <= last; ++j) {
    // The matrix of a disabled joint keeps whatever the buffer held before.
    if (joint_enabled_[j] == 0) continue;
    const Pose p0 = PoseAt(j, f0);
    Float4 t = p0.t;
    Float4 s = p0.s;
    Pose p1{};
    if (interp) {
      p1 = PoseAt(j, f1);
      t = Lerp3(p0.t, p1.t, w);
      s = Lerp3(p0.s, p1.s, w);
    }
    const bool blend_joint = blend && joint_blended_[j] != 0;
    const bool rotate = blended || j != 0;
    // A blended call that neither interpolates nor mixes this joint builds its rotation straight
    // from the angles. Where a joint is mixed this is true, so q is filled before the mix below
    // reads it.
    const bool via_quat = blended ? (interp || blend_joint) : true;
    Float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    if (rotate && via_quat) {
      QuatFromAngles(&q, &p0.r);
      if (interp) {
        Float4 q1;
        QuatFromAngles(&q1, &p1.r);
        SlerpQuat(&q, &q, &q1, w);
      }
    }
    if (blend_joint) {
      // A joint with no counterpart, or any joint when no map is given, mixes with the default
      // pose rather than being left alone.
      Pose o{GroupDefault(0), GroupDefault(1), GroupDefault(2)};
      const int mapped = joint_map != nullptr ? joint_map[j] : -1;
      if (mapped >= 0 && mapped < other->GetJointCount()) o = other->PoseAt(mapped, other_f);
      // At weight 0.25, an x of 10 in the other motion and 20 in this one give 12.5.
      t = Lerp3(o.t, t, weight);
      s = Lerp3(o.s, s, weight);
      Float4 qo;
      QuatFromAngles(&qo, &o.r);
      SlerpQuat(&q, &qo, &q, weight);
    }

    Matrix44 m;
    const Float4 scale{s.x, s.y, s.z, 1.0f};
    MakeScalingMatrix(&m, &scale);
    if (rotate) {
      Matrix44 rotation;
      if (via_quat) {
        MatrixFromQuat(&rotation, &q);
      } else {
        MakeRotationMatrixFromAngles(&rotation, p0.r.x, p0.r.y, p0.r.z);
      }
      MultiplyMatrices(&m, &m, &rotation);
    }
    Float4 translation{t.x, t.y, t.z, 1.0f};
    // Removes the bind offset from the translation; on the skeleton side PosePlusOffset adds the
    // bone's own offset to a pose.
    if (block_.bindTable != nullptr) {
      const uint8_t* bind = block_.bindTable + size_t(j) * kMotionBindRecordBytes;
      translation.x -= MotionF32(bind + 4);
      translation.y -= MotionF32(bind + 8);
      translation.z -= MotionF32(bind + 12);
    }
    // Set after the scale and rotation product, so neither of them affects the translation.
    m.r[3] = translation;
    out[j] = m;
  }
  // Each evaluation that gets this far advances time, so filling two tracks moves the motion by
  // two steps. A call rejected at the top leaves the frame as it was.
  SetFrame(frame_ + speed_);
}
