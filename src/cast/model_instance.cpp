/*
 * Plays motions on a model it does not own and turns them into skinning matrices for the draws.
 * UpdateMotion samples the motion of each track and copies the results into the bones' local
 * matrices. UpdateSkeleton then has the model build model-space matrices from them and fills the
 * back skin buffer, and EndFrame swaps the two buffers so that the draws read the finished one. An
 * instance may take its pose from another with the same bone count instead. Builds and draws lend
 * the model this instance's arrays and afterwards put back the pointers they found.
 */
#include "cast/model_instance.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "graphics/model/rmd.h"
#include "graphics/model/rmo.h"
#include "graphics/model/toon_model.h"
#include "graphics/scene_setters.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"

namespace {

// Instances, casts and cast controllers take their arrays from this pool.
constexpr int kInstancePool = 2;

std::atomic<int32_t> g_next_instance_id{0};

// Rounds up to a multiple of 16: 24 becomes 32, and 32 stays 32.
int Align16(int x) { return (x + 15) & ~15; }

Matrix44 Identity() {
  Matrix44 m;
  SetIdentityMatrix(&m);
  return m;
}

// A block of the instance pool, or null when the pool has no room.
void* PoolBlock(int bytes) { return bytes > 0 ? MemoryMapAlloc(kInstancePool, bytes, 16) : nullptr; }

}  // namespace

ModelInstance::ModelInstance() {
  // The end frames and loop starts keep their values across Clear; they
  // start at 0.
  std::fill(std::begin(end_frame_), std::end(end_frame_), 0.0f);
  std::fill(std::begin(loop_start_), std::end(loop_start_), 0.0f);
  Clear();
}

ModelInstance::~ModelInstance() { Release(); }

// Must count exactly what Place takes for the same numbers, in any change to either. With 3 bones
// and 0 samples, c becomes 3 and the sum is kArrayCount * 192 + 32 for the bones, then 192 + 2 *
// 16 for the samples.
int ModelInstance::WorkBytes(int bones, int samples) {
  const int b = std::max(bones, 0);
  int c = samples != 0 ? samples : b;
  if (c < 1) c = 1;
  const int arrays = b >= 1 ? kArrayCount * Align16(64 * b) + Align16(8 * b) : 0;
  return arrays + Align16(64 * c) + 2 * Align16(4 * c);
}

// Only forgets the pointers and frees nothing, so Release has to free the owned blocks before it
// calls this.
void ModelInstance::Clear() {
  for (Matrix44*& a : arrays_) a = nullptr;
  share_source_ = nullptr;
  follow_source_ = 0;
  sample_matrices_ = nullptr;
  locals_valid_ = 0;
  buffer_valid_[0] = buffer_valid_[1] = 0;
  motions_changed_ = 0;
  front_index_ = 0;
  mesh_culling_ = 1;
  model_ = nullptr;
  texture_set_ = nullptr;
  toon_ = 0;
  // Each Clear draws a new number, so an instance that is created again does not keep its old id.
  // The counter can wrap to negative values, whose remainder is negative too; adding kInstanceIds
  // brings it back into 0..kInstanceIds - 1.
  instance_id_ = g_next_instance_id.fetch_add(1) % kInstanceIds;
  if (instance_id_ < 0) instance_id_ += kInstanceIds;
  material_strength_ = 1.0f;
  std::memset(material_places_, 0, sizeof material_places_);
  for (int t = 0; t < kTrackCount; ++t) {
    motion_[t] = previous_motion_[t] = nullptr;
    frame_[t] = previous_frame_[t] = blend_elapsed_[t] = 0.0f;
    loop_[t] = 0;
    speed_[t] = 1.0f;
    blend_frames_[t] = 10.0f;
  }
  std::fill(std::begin(list_ends_), std::end(list_ends_), 0);
  skeleton_list_length_ = 0;
  list_capacity_ = 0;
  channel_indices_ = bone_indices_ = previous_channel_map_ = offset_list_ = nullptr;
  move_bone_ = -1;
  offset_list_length_ = 0;
  model_flag_ = 0;
  camera_ = nullptr;
  visible_ = 1;
  owns_arrays_ = 0;
  sample_capacity_ = 0;
  mat_anim_.Reset();
}

// Lays the arrays out from `buffer`, which holds WorkBytes(b, c), or takes
// each from the pool when it is null (a failed block leaves its array null).
void ModelInstance::Place(uint8_t* buffer, int b, int c) {
  // Pieces are cut from the buffer one after another without a bounds check, since Create has
  // compared its size with WorkBytes. Each size is a multiple of 16, so the pieces are as well
  // aligned as the buffer's start, up to 16 bytes.
  uint8_t* next = buffer;
  auto take = [&](int bytes) -> void* {
    if (buffer == nullptr) return PoolBlock(bytes);
    void* at = next;
    next += bytes;
    return at;
  };
  if (b >= 1) {
    for (int i = 0; i < kArrayCount; ++i) arrays_[i] = static_cast<Matrix44*>(take(Align16(64 * b)));
    const Matrix44 identity = Identity();
    // The skin buffers get no start value: buffer_valid_ keeps them from the draws until a build
    // has filled them.
    for (int i : {kLocal, kOffset}) {
      if (arrays_[i] != nullptr) std::fill(arrays_[i], arrays_[i] + b, identity);
    }
    auto* list = static_cast<int32_t*>(take(Align16(8 * b)));
    if (list != nullptr) {
      // One block holds both lists, the channels in the first b entries and the bones in the next
      // b.
      channel_indices_ = list;
      bone_indices_ = list + b;
      for (int i = 0; i < b; ++i) channel_indices_[i] = bone_indices_[i] = i;
    }
    list_capacity_ = b;
  }
  sample_matrices_ = static_cast<Matrix44*>(take(Align16(64 * c)));
  if (sample_matrices_ != nullptr) std::fill(sample_matrices_, sample_matrices_ + c, Identity());
  if (previous_channel_map_ == nullptr) {
    previous_channel_map_ = static_cast<int32_t*>(take(Align16(4 * c)));
    if (previous_channel_map_ != nullptr) {
      for (int i = 0; i < c; ++i) previous_channel_map_[i] = i;
    }
  }
  if (offset_list_ == nullptr) {
    offset_list_ = static_cast<int32_t*>(take(Align16(4 * c)));
    if (offset_list_ != nullptr) std::fill(offset_list_, offset_list_ + c, -1);
  }
}

int ModelInstance::Create(CRmd* model, CTexture* texture_set, int sample_capacity, bool toon,
                          ModelInstance* share_with, uint8_t* buffer, int buffer_size) {
  // Runs before the null check, so creating with a null model still lets go of the old one. The
  // return value is the number of bytes used from `buffer`: 0 when the arrays are shared or come
  // from the pool.
  if (model_ != nullptr) Release();
  if (model == nullptr) return 0;
  model_ = model;
  texture_set_ = texture_set;
  model->UnmarkOverrideBones(nullptr, 0);
  const int b = model->GetBoneCount();
  int used = 0;
  // The arrays are indexed by bone, so sharing needs equal bone counts. The sharer copies only the
  // pointers and leaves owns_arrays_ at 0, so the source must outlive it. It gets no sample
  // matrices or index lists of its own.
  if (share_with != nullptr && share_with != this && share_with->GetBoneCount() == b) {
    share_source_ = share_with;
    for (int i = 0; i < kArrayCount; ++i) arrays_[i] = share_with->arrays_[i];
  } else {
    int c = sample_capacity != 0 ? sample_capacity : b;
    if (c < 1) c = 1;
    const int need = WorkBytes(b, c);
    // A buffer too small for the arrays is not used: they come from the
    // pool as without one, rather than being written past its end.
    if (buffer != nullptr && buffer_size >= need) {
      Place(buffer, b, c);
      used = need;
    } else {
      owns_arrays_ = 1;
      Place(nullptr, b, c);
    }
    sample_capacity_ = c;
  }
  model->SetLocalOverrides(sample_matrices_);
  if (toon) {
    toon_ = 1;
    SetToonParams(4, 0);
  }
  return used;
}

void ModelInstance::Release() {
  if (owns_arrays_ != 0) {
    // Only what this instance allocated: a sharing instance owns nothing.
    MemoryMapFree(kInstancePool, previous_channel_map_);
    MemoryMapFree(kInstancePool, offset_list_);
    MemoryMapFree(kInstancePool, sample_matrices_);
    // This frees bone_indices_ too, which points into the second half of the same block and must
    // not be freed by itself.
    MemoryMapFree(kInstancePool, channel_indices_);
    for (Matrix44* a : arrays_) MemoryMapFree(kInstancePool, a);
  }
  // The model may have been given other overrides since, so the pointer is taken back only while
  // it is still this instance's.
  if (model_ != nullptr && model_->GetLocalOverrides() == sample_matrices_)
    model_->SetLocalOverrides(nullptr);
  Clear();
}

void ModelInstance::SetTextures(CTexture* set) {
  if (model_ == nullptr || set == nullptr) return;
  model_->SetTextures(set);
  texture_set_ = set;
}

void ModelInstance::AttachMatAnim() { mat_anim_.Attach(model_); }

// ------------------------------------------------------- skinning buffers

Matrix44* ModelInstance::GetMatrixBuffer(int i) const {
  return i >= 0 && i < kArrayCount ? arrays_[i] : nullptr;
}

// After this GetFinalMatrices gives null until a new build has been finished and EndFrame has
// brought it to the front.
void ModelInstance::ResetBuffers() {
  front_index_ = 0;
  buffer_valid_[0] = buffer_valid_[1] = 0;
}

Matrix44* ModelInstance::GetFinalMatrices() const {
  // Only the front: the other buffer is the one UpdateSkeleton may be
  // writing on the update thread while a draw reads this.
  const int front = front_index_ & 1;
  return buffer_valid_[front] != 0 ? arrays_[front] : nullptr;
}

// ------------------------------------------------------------------ tracks

void ModelInstance::SetMotion(CRmo* motion, bool loop, int track) {
  if (!ValidTrack(track)) return;
  ModelInstance* s = Target();
  // The outgoing motion and its frame are saved before the track is overwritten, as they are the
  // start of the cross-fade. The flag makes the next UpdateMotion rebuild the index lists, which
  // still hold channel numbers of the old motion.
  s->previous_motion_[track] = s->motion_[track];
  s->previous_frame_[track] = s->frame_[track];
  s->motions_changed_ = 1;
  // An old motion held at an end frame set below its length fades out
  // from the pose at that end frame.
  CRmo* old = s->motion_[track];
  // For a motion of 60 frames with its end frame set to 40, a saved frame of 45 becomes 40, while
  // one of 30 stays.
  if (old != nullptr && static_cast<float>(old->GetFrameCount()) > s->end_frame_[track] &&
      s->previous_frame_[track] >= s->end_frame_[track]) {
    s->previous_frame_[track] = s->end_frame_[track];
  }
  s->loop_start_[track] = 0.0f;
  s->frame_[track] = 0.0f;
  s->loop_[track] = loop ? 1 : 0;
  s->speed_[track] = 1.0f;
  s->end_frame_[track] = 0.0f;
  s->blend_elapsed_[track] = 0.0f;
  s->motion_[track] = motion;
  // A null motion leaves the end frame at 0, and UpdateMotion skips the track, so the old motion
  // does not fade out.
  if (motion != nullptr) {
    s->end_frame_[track] = static_cast<float>(motion->GetFrameCount());
    // The move bone's channel snaps to the new motion.
    if (s->move_bone_ >= 0) motion->SetJointBlended(s->move_bone_, false);
  }
}

void ModelInstance::SetFrame(float frame, int track) {
  if (!ValidTrack(track)) return;
  ModelInstance* s = Target();
  s->frame_[track] = frame;
  // A step of 0 samples the given frame without moving on, and the skeleton is built from it at
  // once. The other tracks are sampled again as well. A frame past the end is sampled first and
  // only then wrapped or clamped by AdvanceTrack. The new pose lands in the back buffer, so the
  // draws see it after EndFrame.
  s->UpdateMotion(0.0f);
  s->UpdateSkeleton(nullptr);
}

void ModelInstance::SetTrackLoopStart(float frame, int track) {
  if (ValidTrack(track)) loop_start_[track] = frame;
}

float ModelInstance::GetTrackLoopStart(int track) const {
  return ValidTrack(track) ? loop_start_[track] : 0.0f;
}

void ModelInstance::SetTrackEndFrame(float frame, int track) {
  if (ValidTrack(track)) end_frame_[track] = frame;
}

void ModelInstance::SetSpeed(float speed, int track) {
  if (ValidTrack(track)) Target()->speed_[track] = speed;
}

void ModelInstance::SetBlendFrames(float frames, int track) {
  if (ValidTrack(track)) Target()->blend_frames_[track] = frames;
}

float ModelInstance::GetFrame(int track) const { return ValidTrack(track) ? Target()->frame_[track] : 0.0f; }
float ModelInstance::GetEndFrame(int track) const {
  return ValidTrack(track) ? Target()->end_frame_[track] : 0.0f;
}
float ModelInstance::GetBlendFrames(int track) const {
  return ValidTrack(track) ? Target()->blend_frames_[track] : 0.0f;
}
float ModelInstance::GetSpeed(int track) const { return ValidTrack(track) ? Target()->speed_[track] : 0.0f; }
CRmo* ModelInstance::GetTrackMotion(int track) const { return ValidTrack(track) ? motion_[track] : nullptr; }

void ModelInstance::ResetTrack(int track) {
  if (!ValidTrack(track)) return;
  ModelInstance* s = Target();
  s->motion_[track] = s->previous_motion_[track] = nullptr;
  s->frame_[track] = s->previous_frame_[track] = 0.0f;
}

void ModelInstance::ResetMotions() {
  for (int t = 0; t < kTrackCount; ++t) ResetTrack(t);
}

bool ModelInstance::IsMotionFinished(int track) const {
  const ModelInstance* s = Target();
  if (s->model_ == nullptr || !ValidTrack(track)) return true;
  // A looping track is never finished, so this comes before the frame tests. Forward play counts
  // as finished one frame early: with end frame 60 from frame 59 on. Backward play has to reach
  // the end frame itself.
  if (s->loop_[track] != 0) return false;
  if (s->motion_[track] == nullptr) return true;
  if (s->speed_[track] < 0.0f) return s->frame_[track] <= s->end_frame_[track];
  return s->frame_[track] >= s->end_frame_[track] - 1.0f;
}

// --------------------------------------------------------------- per frame

// Finds, for each driven channel of each track's motion, the bone of the
// same name: forward from the bone found last, then backward from it, so
// channels in skeleton order cost one step each.
void ModelInstance::RebuildOverrideList() {
  const int bones = model_->GetBoneCount();
  const RmdBone* records = model_->GetBones();
  int count = 0;
  // Track t owns the entries from list_ends_[t] up to, but not including, list_ends_[t + 1]. With
  // 3 matches on track 0 and 2 on track 1 the ends begin 0, 3, 5. What follows the last end is
  // left for bones posed by hand.
  list_ends_[0] = 0;
  for (int t = 0; t < kTrackCount; ++t) {
    CRmo* motion = motion_[t];
    if (motion != nullptr && channel_indices_ != nullptr && records != nullptr) {
      const uint32_t* keys = motion->GetJointNames();
      const int channels = motion->GetJointCount();
      int last = -1;
      for (int k = 0; k < channels && keys != nullptr; ++k) {
        // The tracks together share one entry per bone, so when `bones` entries are taken the
        // remaining channels, those of later tracks too, are left out.
        if (!motion->IsJointEnabled(k) || count >= bones) continue;
        int found = -1;
        for (int i = last + 1; i < bones && found < 0; ++i) {
          if (records[i].name_hash == keys[k]) found = i;
        }
        for (int i = last - 1; i >= 0 && found < 0; --i) {
          if (records[i].name_hash == keys[k]) found = i;
        }
        // With last = 4 the search runs 5, 6 and so on to the end, then 3, 2, 1, 0. A channel
        // without a bone of its name leaves `last` alone, so the next search starts from the same
        // place.
        if (found < 0) continue;
        if (count < list_capacity_) {
          channel_indices_[count] = k;
          bone_indices_[count] = found;
          ++count;
        }
        last = found;
      }
    }
    list_ends_[t + 1] = count;
  }
  // One map for all tracks: the last track with both motions stands.
  if (previous_channel_map_ != nullptr) {
    for (int t = 0; t < kTrackCount; ++t) {
      CRmo* motion = motion_[t];
      CRmo* previous = previous_motion_[t];
      if (motion == nullptr || previous == nullptr) continue;
      // Entry j names the channel of the previous motion that has the same joint name as channel j
      // of the current one, or -1 for none, so that the two poses can be paired in the cross-fade.
      // The map has sample_capacity_ entries, hence the limit.
      const int channels = std::min(motion->GetJointCount(), sample_capacity_);
      const int previous_channels = previous->GetJointCount();
      for (int j = 0; j < channels; ++j) {
        const uint32_t key = motion->GetJointName(j);
        int match = -1;
        for (int p = 0; p < previous_channels && match < 0; ++p) {
          if (previous->GetJointName(p) == key) match = p;
        }
        previous_channel_map_[j] = match;
      }
    }
  }
  motions_changed_ = 0;
}

void ModelInstance::AdvanceTrack(int t, float step) {
  float& f = frame_[t];
  f += step;
  if (loop_[t] != 0) {
    if (f > end_frame_[t]) {
      // With end frame 60, loop start 10 and frame 59, a step of 3 gives 62 - 60 + 10 = 12, so the
      // overshoot is kept. A step longer than the loop could still land past the end and goes to
      // the loop start instead.
      f = f - end_frame_[t] + loop_start_[t];
      if (f > end_frame_[t]) f = loop_start_[t];
    }
  } else if (speed_[t] < 0.0f) {
    // Backward play stops at the end frame, or at 0 if that is negative. SetMotion stores the
    // motion's length there, so a lower end frame must be set before playing backward; otherwise
    // the first step jumps to the length.
    if (f <= end_frame_[t]) f = end_frame_[t] < 0.0f ? 0.0f : end_frame_[t];
  } else if (f > end_frame_[t]) {
    f = end_frame_[t];
  }
}

void ModelInstance::SetPoseSource(ModelInstance* source) {
  const bool fits = source != nullptr && source != this && model_ != nullptr && source->model_ != nullptr &&
                    source->model_->GetBoneCount() == model_->GetBoneCount();
  // Unlike sharing in Create, this leaves the instance's own arrays in place. Passing null, or a
  // source that does not fit, therefore returns an instance that has arrays of its own to its own
  // tracks and pose.
  share_source_ = fits ? source : nullptr;
}

void ModelInstance::UpdateMotion(float dt) {
  if (share_source_ != nullptr) {
    // Each call moves the source on by dt, so a source that is also updated directly, or by a
    // second follower, advances more than once. Without follow_source_ the source has to be
    // updated by someone else.
    if (follow_source_ != 0) share_source_->UpdateMotion(dt);
    return;
  }
  if (model_ == nullptr) return;
  Matrix44* local = arrays_[kLocal];
  const int bones = model_->GetBoneCount();
  // Bones posed by hand since the last call go back to identity.
  if (bone_indices_ != nullptr && local != nullptr) {
    // Has to run before the rebuild: the hand-posed entries are those after the old last end, and
    // the rebuild overwrites both the ends and the entries.
    for (int e = list_ends_[kTrackCount]; e < skeleton_list_length_; ++e) {
      const int bone = bone_indices_[e];
      if (bone >= 0 && bone < bones) SetIdentityMatrix(&local[bone]);
    }
  }
  if (motions_changed_ != 0) RebuildOverrideList();
  // This drops the hand-posed bones from the list, so SetLocalMatrix must be called again after
  // each UpdateMotion and before UpdateSkeleton for a bone to stay posed.
  skeleton_list_length_ = list_ends_[kTrackCount];

  bool any = false;
  for (int t = 0; t < kTrackCount; ++t) {
    CRmo* motion = motion_[t];
    if (motion == nullptr) continue;
    any = true;
    motion->SetTrack(sample_matrices_, instance_id_, sample_capacity_);
    motion->SetTrackJointLimit(motion->GetJointCount(), instance_id_);
    const float step = speed_[t] * dt;
    float w = 1.0f;
    CRmo* previous = previous_motion_[t];
    if (previous != nullptr) {
      if (blend_frames_[t] != 0.0f) {
        // The fade advances by the track's own step, so half speed doubles its length. With 10
        // blend frames and steps of 1, w is 0.1 on the first call and 0.9 on the ninth; on the
        // tenth the previous motion is dropped and w stays 1.
        blend_elapsed_[t] += step;
        if (blend_elapsed_[t] >= blend_frames_[t]) {
          blend_elapsed_[t] = blend_frames_[t];
          previous_motion_[t] = previous = nullptr;
        } else {
          w = blend_elapsed_[t] / blend_frames_[t];
        }
      } else {
        previous = nullptr;  // no cross-fade: the previous motion takes no part
      }
    }
    const bool interpolate = model_flag_ != 0;
    if (previous == motion) {
      // One motion at two frames: sampled at the earlier, mixed with its
      // own pose at the other; the track's frame keeps weight w.
      const bool track_first = frame_[t] <= previous_frame_[t];
      // With w = 0.25, frame 2 and previous frame 30, the motion is sampled at 2 with weight 0.25.
      // With the frames the other way round it is sampled at 2 with weight 0.75, which leaves 0.25
      // for the track's frame 30.
      motion->SetFrame(track_first ? frame_[t] : previous_frame_[t]);
      motion->EvaluateBlended(motion, track_first ? w : 1.0f - w,
                              track_first ? previous_frame_[t] : frame_[t], instance_id_,
                              previous_channel_map_, interpolate);
    } else {
      motion->SetFrame(frame_[t]);
      motion->EvaluateBlended(previous, w, previous_frame_[t], instance_id_, previous_channel_map_,
                              interpolate);
    }
    if (local != nullptr && sample_matrices_ != nullptr && channel_indices_ != nullptr) {
      // All tracks sample into the same matrices, so this copy must be done before the next track
      // is evaluated. Where two tracks drive one bone, the later track's matrix replaces the
      // earlier one; they are not mixed.
      for (int e = list_ends_[t]; e < list_ends_[t + 1]; ++e) {
        const int channel = channel_indices_[e];
        const int bone = bone_indices_[e];
        // Channels past the sample capacity were not sampled.
        if (channel < 0 || channel >= sample_capacity_ || bone < 0 || bone >= bones) continue;
        local[bone] = sample_matrices_[channel];
      }
    }
    // Advancing after the sampling lets a newly set motion show its frame 0. GetFrame afterwards
    // gives the frame to be sampled next, not the one just posed.
    AdvanceTrack(t, step);
  }
  // With no motion on any track UpdateSkeleton hands the model no local matrices, unless
  // SetLocalMatrix sets the flag again in between.
  locals_valid_ = any ? 1 : 0;
}

void ModelInstance::UpdateSkeleton(const uint8_t* bone_flags) {
  if (share_source_ != nullptr) {
    if (follow_source_ != 0) share_source_->UpdateSkeleton(bone_flags);
    return;
  }
  if (model_ == nullptr) return;
  const Matrix44* kept_source = model_->GetLocalOverrides();
  // The model points at this instance's arrays only for this build: a
  // pointer left behind would outlive the arrays.
  Matrix44* kept_output = model_->GetBoneMatrixBuffer();
  model_->SetLocalOverrides(locals_valid_ != 0 ? arrays_[kLocal] : nullptr);
  model_->SetBoneMatrixBuffer(arrays_[kModelSpace]);
  // The list covers track-driven and hand-posed bones alike. The unmark call below must get the
  // same list and length, or marks of this instance would remain on the model for its next build.
  model_->MarkOverrideBones(bone_indices_, skeleton_list_length_);
  model_->BuildSkeleton(bone_flags);
  model_->UnmarkOverrideBones(bone_indices_, skeleton_list_length_);
  // A front index of 0 gives back buffer 1, and 1 gives 0.
  const int back = (front_index_ & 1) ^ 1;
  // A buffer counts as finished only when its matrices were computed (a
  // pool that ran short may have left the model-space array out).
  if (arrays_[back] != nullptr && model_->HasBones() && arrays_[kModelSpace] != nullptr) {
    // Applied after the skeleton is built and before the skin matrices are computed, so offsets
    // show in the skin but take no part in the build. The model is told only of bones that
    // SetOffsetMatrix has listed.
    model_->ApplyBoneOffsets(arrays_[kOffset], offset_list_, offset_list_length_);
    model_->ComputeSkinMatrices(arrays_[back]);
    buffer_valid_[back] = 1;
  }
  model_->SetBoneMatrixBuffer(kept_output);
  model_->SetLocalOverrides(kept_source);
}

void ModelInstance::EndFrame() {
  if (follow_source_ != 0 && share_source_ != nullptr) share_source_->EndFrame();
  front_index_ ^= 1;
  // A sharer's arrays are its source's: only the owner carries its pose.
  if (share_source_ == nullptr) CarryPoseForward();
  // Runs for a sharer too, because only the pose is shared and the material animation is its own.
  mat_anim_.KeepFrame();
}

// The new front has never been finished (the first frames, or a skeleton
// not rebuilt every frame): it takes the last finished pose, so the draws
// keep showing it without reading the buffer the next build writes. Runs
// under the render lock with EndFrame, where no draw reads either buffer.
void ModelInstance::CarryPoseForward() {
  const int front = front_index_ & 1;
  const int other = front ^ 1;
  // The first build fills buffer 1, and EndFrame brings it to the front. If no build follows, the
  // next EndFrame brings up buffer 0, which was never filled, and it receives a copy of buffer 1.
  // With no finished buffer at all there is nothing to carry.
  if (buffer_valid_[front] != 0 || buffer_valid_[other] == 0) return;
  if (model_ == nullptr || arrays_[front] == nullptr || arrays_[other] == nullptr) return;
  std::copy(arrays_[other], arrays_[other] + model_->GetBoneCount(), arrays_[front]);
  buffer_valid_[front] = 1;
}

// ------------------------------------------------------------------- bones

bool ModelInstance::ValidBone(int bone) const {
  return model_ != nullptr && bone >= 0 && bone < model_->GetBoneCount();
}

int ModelInstance::GetBoneCount() const {
  const ModelInstance* s = Target();
  return s->model_ != nullptr ? s->model_->GetBoneCount() : 0;
}

int ModelInstance::FindBone(const char* name) const {
  return model_ != nullptr && name != nullptr ? model_->FindBone(HashName(name)) : -1;
}

int ModelInstance::FindBoneByHash(uint32_t hash) const {
  return model_ != nullptr ? model_->FindBone(hash) : -1;
}

// The pointer leads into the live array and is dead after Release. Writing through it does not
// enter the bone in the list that UpdateSkeleton marks; SetLocalMatrix does that.
Matrix44* ModelInstance::GetLocalMatrix(int bone) const {
  return ValidBone(bone) && arrays_[kLocal] != nullptr ? &arrays_[kLocal][bone] : nullptr;
}

Matrix44* ModelInstance::GetBoneMatrix(int bone) const {
  return ValidBone(bone) && arrays_[kModelSpace] != nullptr ? &arrays_[kModelSpace][bone] : nullptr;
}

Matrix44* ModelInstance::GetOffsetMatrix(int bone) const {
  return ValidBone(bone) && arrays_[kOffset] != nullptr ? &arrays_[kOffset][bone] : nullptr;
}

// Row 3 of the matrix is the translation, so the position is in model space and lacks the world
// matrix given to the draws. On failure `out` is left alone.
bool ModelInstance::GetBonePosition(int bone, Float4* out) const {
  const Matrix44* m = GetBoneMatrix(bone);
  if (m == nullptr || out == nullptr) return false;
  *out = m->r[3];
  return true;
}

void ModelInstance::CopyBoneMatrix(int bone, Matrix44* out) const {
  if (!ValidBone(bone) || out == nullptr) return;
  // Identity is the answer for a valid bone whose model-space array could not be allocated. An
  // invalid bone leaves `out` as it was.
  SetIdentityMatrix(out);
  if (const Matrix44* m = GetBoneMatrix(bone)) *out = *m;
}

void ModelInstance::SetLocalMatrix(int bone, const Matrix44& m) {
  if (!ValidBone(bone)) return;
  if (arrays_[kLocal] != nullptr) arrays_[kLocal][bone] = m;
  // A bone already in the list, such as one driven by a track, is not entered twice. When the list
  // is full the matrix is still stored, but a bone missing from the list will not be marked for
  // the build.
  if (bone_indices_ != nullptr && skeleton_list_length_ < list_capacity_) {
    int32_t* end = bone_indices_ + skeleton_list_length_;
    if (std::find(bone_indices_, end, bone) == end) bone_indices_[skeleton_list_length_++] = bone;
  }
  locals_valid_ = 1;
}

void ModelInstance::SetBoneMatrix(int bone, const Matrix44& m) {
  // The skin matrices were computed during UpdateSkeleton and do not follow this change;
  // SetSkinMatrix is the call that alters those.
  if (Matrix44* target = GetBoneMatrix(bone)) *target = m;
}

void ModelInstance::SetOffsetMatrix(int bone, const Matrix44& m) {
  Matrix44* target = GetOffsetMatrix(bone);
  if (target == nullptr) return;
  *target = m;
  if (offset_list_ == nullptr) return;
  int32_t* end = offset_list_ + offset_list_length_;
  // Each bone is listed once. UpdateMotion does not reset offsets as it does hand-posed local
  // matrices, so an offset goes into every later build until another is stored.
  if (std::find(offset_list_, end, bone) == end && offset_list_length_ < sample_capacity_) {
    offset_list_[offset_list_length_++] = bone;
  }
}

void ModelInstance::SetOffsetTranslation(int bone, const Float4& v) {
  // This does not list the bone, so a build uses the translation only if SetOffsetMatrix has been
  // called for that bone before.
  if (Matrix44* target = GetOffsetMatrix(bone)) target->r[3] = v;
}

void ModelInstance::SetSkinMatrix(int bone, const Matrix44& m) {
  // Writes to the front buffer, the one the draws are reading, so the change is visible without a
  // swap. It does not reach the back buffer, and is gone from view after the next EndFrame.
  Matrix44* front = arrays_[front_index_ & 1];
  if (!ValidBone(bone) || front == nullptr) return;
  model_->ComputeSkinMatrix(&front[bone], m, bone);
}

bool ModelInstance::GetJointRest(Float4* position, int joint, int* link) const {
  if (model_ == nullptr || position == nullptr || joint < 0) return false;
  return model_->GetBone(joint, link, position);
}

bool ModelInstance::SetJointRest(const Float4* position, int joint, bool mark) {
  if (model_ == nullptr || position == nullptr || joint < 0) return false;
  return model_->SetBone(joint, mark, position);
}

void ModelInstance::SetModelIndexValue(int bone) {
  if (model_ == nullptr) {
    move_bone_ = -1;
    return;
  }
  model_->SetHeldBone(bone);
  // Kept for SetMotion, which reads it when a motion is set; a motion already playing is not
  // touched.
  move_bone_ = bone;
}

void ModelInstance::GetModelMatrix(Matrix44* out) const {
  if (out == nullptr) return;
  if (model_ != nullptr) {
    model_->GetModelMatrix(out);
  } else {
    SetIdentityMatrix(out);
  }
}

void ModelInstance::ResetModelState(int) {
  if (model_ != nullptr) model_->ClearDrawPass();
}

// -------------------------------------------------------- materials, toon

bool ModelInstance::SetMaterialTexture(const char* material, int binding, CTexture* set, int number) {
  if (model_ == nullptr || material == nullptr || binding < 0 || number < 0) return false;
  const uint32_t hash = HashName(material);
  const int index = model_->FindMaterialByName(hash);
  if (index < 0) return false;
  const int slot = model_->GetMaterialTextureSlot(index, binding);
  if (slot < 0) return false;
  if (index > INT16_MAX || slot > INT16_MAX) return false;  // no place can name it
  for (MaterialPlace& place : material_places_) {
    // Places fill from the front, and a name hash of 0 marks a free one. A match is therefore met
    // before any free place, and a repeated call replaces its earlier entry. When all places hold
    // other pairs the call returns false.
    if (place.name_hash == 0 || (place.name_hash == hash && place.slot == slot)) {
      place.name_hash = hash;
      place.material = static_cast<int16_t>(index);
      place.slot = static_cast<int16_t>(slot);
      place.number = number;
      place.SetSet(set);
      return true;
    }
  }
  return false;
}

CTexture* ModelInstance::MaterialPlace::GetSet() const {
  CTexture* set;
  // The pointer is stored as plain bytes, and copying them is valid whatever their alignment.
  std::memcpy(&set, set_bytes, sizeof set);
  return set;
}

void ModelInstance::MaterialPlace::SetSet(CTexture* set) { std::memcpy(set_bytes, &set, sizeof set); }

void ModelInstance::ApplyMaterialTextures() {
  if (model_ == nullptr) return;
  // Textures are set on the model, not kept per draw, so each draw sets the base set again and
  // then this instance's overrides. DrawCommon clears the overrides when it is done.
  model_->SetTextures(texture_set_);
  for (const MaterialPlace& place : material_places_) {
    if (place.name_hash != 0) model_->SetOverrideTexture(place.slot, place.GetSet(), place.number);
  }
}

void ModelInstance::PlayMatAnim(const void* data, size_t size, float speed, float start_frame,
                                float end_frame) {
  mat_anim_.Play(data, size, speed, start_frame, end_frame);
}

void ModelInstance::SetMatAnimFrame(float frame) {
  mat_anim_.SetFrame(0, frame);
  mat_anim_.SetFrame(1, frame);
}

void ModelInstance::SetToonParams(int a, int b) {
  if (toon_ == 0 || model_ == nullptr) return;
  // toon_ records what Create was asked for, while the cast tells whether the model is of the toon
  // type; both must hold.
  if (auto* toon = dynamic_cast<CRmd_Toon*>(model_)) toon->SetToonParams(a, b);
}

bool ModelInstance::GetToonParams(int* a, int* b) const {
  if (toon_ == 0 || model_ == nullptr) return false;
  const auto* toon = dynamic_cast<const CRmd_Toon*>(model_);
  if (toon == nullptr) return false;
  toon->GetToonParams(a, b);
  return true;
}

// ------------------------------------------------------------------- draws

namespace {

// A group number outside 0..127 names no group: its meshes stay hidden.
bool Shown(const int8_t* mesh_groups, const uint8_t* group_visible, int mesh) {
  if (mesh_groups == nullptr || group_visible == nullptr) return true;
  // An int8_t cannot exceed 127, so only the lower bound needs a test. `group_visible` must have
  // an entry for each group number that the map uses.
  const int group = mesh_groups[mesh];
  return group >= 0 && group_visible[group] != 0;
}

}  // namespace

bool ModelInstance::DrawCommon(DrawKind kind, const Matrix44& view, const Matrix44& projection,
                               const Matrix44& world, const int8_t* mesh_groups, const uint8_t* group_visible,
                               uint8_t draw_option, bool cull, const ColourArgs* colours) {
  if (model_ == nullptr || visible_ == 0) return false;
  auto* toon_model = kind == DrawKind::kSecondPass ? dynamic_cast<CRmd_Toon*>(model_) : nullptr;
  // Fails before anything is set on the model, as only a toon model created with toon on has this
  // pass.
  if (kind == DrawKind::kSecondPass && (toon_ == 0 || toon_model == nullptr)) return false;
  CRmd* model = model_;
  // The camera and matrices go first because the view tests below depend on them. Textures and the
  // skin buffer follow only after those tests, so an early return has neither to undo. True means
  // that the draw went through, even if each single mesh was hidden.
  model->SetCullCamera(camera_);
  model->SetProjectionMatrix(&projection);
  model->SetViewMatrix(&view);
  model->SetWorldMatrices(&world, 1);
  model->UpdateViewProjection();
  if (cull) {
    if (!model->IsVisible()) return false;
    if (kind != DrawKind::kColours && !model->IsMeshInView(-1, camera_, &world, nullptr)) return false;
  }
  ApplyMaterialTextures();
  if (kind != DrawKind::kSecondPass) mat_anim_.Apply(&material_strength_);
  // Without a map the group visibility is ignored.
  if (mesh_groups == nullptr) group_visible = nullptr;
  // A sharer's own front index and valid flags do not describe the source's buffers, so the source
  // is asked for its finished pose. If it has none, the model keeps the skin buffer it already
  // had.
  const ModelInstance* skin_owner = share_source_ != nullptr ? share_source_ : this;
  Matrix44* skin = skin_owner->GetFinalMatrices();
  Matrix44* kept_skin = model->GetSkinMatrixBuffer();
  if (skin != nullptr) model->SetSkinMatrixBuffer(skin);
  model->SetDrawFlag(draw_option);

  const int meshes = model->GetMeshCount();
  // A mesh is tested only if the caller, the instance and a camera all allow it. kAllMeshes and
  // kColours do not use this test, and neither does a second pass without a group map.
  auto culled = [&](int i) {
    return cull && mesh_culling_ != 0 && camera_ != nullptr &&
           !model->IsMeshInView(i, camera_, &world, nullptr);
  };
  switch (kind) {
    case DrawKind::kMeshes:
      model->BeginDraw();
      for (int i = 0; i < meshes; ++i) {
        if (Shown(mesh_groups, group_visible, i) && !culled(i)) model->DrawMeshForInstance(i);
      }
      break;
    case DrawKind::kAllMeshes:
      if (mesh_groups == nullptr) {
        model->DrawAllForInstance();
      } else {
        for (int i = 0; i < meshes; ++i) {
          if (Shown(mesh_groups, group_visible, i)) model->DrawMeshForInstance(i);
        }
      }
      break;
    case DrawKind::kSecondPass:
      model->BeginDraw();
      if (mesh_groups == nullptr) {
        toon_model->DrawAllOutlines(0);
      } else {
        for (int i = 0; i < meshes; ++i) {
          if (Shown(mesh_groups, group_visible, i) && !culled(i)) toon_model->DrawOutlineMesh(i, 0);
        }
      }
      break;
    case DrawKind::kColours:
      if (mesh_groups == nullptr) {
        model->DrawAllForInstance();
        break;
      }
      for (int i = 0; i < meshes; ++i) {
        if (!Shown(mesh_groups, group_visible, i)) continue;
        // This map is separate from the one that decides visibility. A mesh in colour group 3 with
        // group_choice[3] = 2 is drawn in colour2. Any choice other than 1 or 2, a negative group
        // or a missing table leaves the colour alone.
        int choice = 0;
        if (colours->group_choice != nullptr && colours->mesh_groups != nullptr) {
          const int group = colours->mesh_groups[i];
          if (group >= 0) choice = colours->group_choice[group];
        }
        const Float4* colour = choice == 1 ? colours->colour1 : choice == 2 ? colours->colour2 : nullptr;
        if (colour != nullptr) SetModelColour(colour);
        model->DrawMeshForInstance(i);
        if (colour != nullptr) {
          // SetModelColour writes to the scene parameters, which outlast this mesh, so without the
          // return to white the next mesh without a colour would be tinted too.
          const Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
          SetModelColour(&white);
        }
      }
      break;
  }
  model->EndDraw();
  // The skin buffer belongs to an instance, so the model must not keep pointing at it after the
  // draw.
  model->SetSkinMatrixBuffer(kept_skin);
  model->ClearOverrideTextures();
  return true;
}

bool ModelInstance::Draw(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                         const int8_t* mesh_groups, const uint8_t* group_visible, uint8_t draw_option,
                         bool cull) {
  return DrawCommon(DrawKind::kMeshes, view, projection, world, mesh_groups, group_visible, draw_option, cull,
                    nullptr);
}

bool ModelInstance::DrawAllMeshes(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                                  const int8_t* mesh_groups, const uint8_t* group_visible,
                                  uint8_t draw_option, bool cull) {
  return DrawCommon(DrawKind::kAllMeshes, view, projection, world, mesh_groups, group_visible, draw_option,
                    cull, nullptr);
}

bool ModelInstance::DrawSecondPass(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                                   const int8_t* mesh_groups, const uint8_t* group_visible,
                                   uint8_t draw_option, bool cull) {
  return DrawCommon(DrawKind::kSecondPass, view, projection, world, mesh_groups, group_visible, draw_option,
                    cull, nullptr);
}

bool ModelInstance::DrawWithMeshColours(const Matrix44& view, const Matrix44& projection,
                                        const Matrix44& world, const int8_t* mesh_groups,
                                        const uint8_t* group_visible, const int8_t* group_colour_choice,
                                        const int8_t* mesh_colour_groups, const Float4* colour1,
                                        const Float4* colour2, uint8_t draw_option, bool cull) {
  // DrawCommon reads this record without a null check for kColours, the only kind that uses it;
  // the other draws pass null. The record lives just for this call.
  const ColourArgs colours{group_colour_choice, mesh_colour_groups, colour1, colour2};
  return DrawCommon(DrawKind::kColours, view, projection, world, mesh_groups, group_visible, draw_option,
                    cull, &colours);
}
