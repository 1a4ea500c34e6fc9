#pragma once
// Skeletal motions ("rmo0" blocks, layout in graphics/model/motion_data.h).
//
// A CRmo binds one block and, once at the build, samples its key channels
// into a table of vectors per joint, channel group and frame (the
// JointBakeBuffer), so that evaluating a pose costs one table lookup per
// joint and group. Keys are steps: between two key times a channel keeps
// the earlier key's value; frames before a channel's first key take that key.
//
// Use:
//   CRmo motion;
//   motion.MakeFromMemory(block, size);        // or Load(path) once a frame
//   motion.SetTrack(matrices, 0, capacity);    // output of track 0
//   motion.Evaluate(0, true);                  // once a frame
// Each evaluation writes, for every enabled joint j below the track's
// capacity, matrices[j] = scaling(S) x rotation(R) with translation row
// T - the joint's bind offset (w 1), and then advances the frame by the
// speed. The matrices are the local poses a skeleton combines with its
// bones: joint j of the motion is named by GetJointNames()[j], so a model
// binds its bones by name to the track's matrices (joint names, joint
// count, matrices).
//
// The block is used in place and must outlive the motion. A build marks
// the block (header word 0x0A = 1) so that one block feeds one CRmo; the
// search cursors of its channels are written during the build and reset
// when the frame goes back.
#include <cstddef>
#include <cstdint>

#include "graphics/model/motion_data.h"
#include "system/memory/memory.h"
#include "system/vector_math.h"

// The base of motion objects; it has no code of its own.
class CRmoBase {
 public:
  virtual ~CRmoBase() = default;
};

class CRmo : public CRmoBase {
 public:
  static constexpr int kTrackCount = 32;
  // Load states.
  static constexpr int kStateIdle = 0;
  static constexpr int kStateOpen = 1;
  static constexpr int kStateReading = 2;
  static constexpr int kStateBuilt = 3;

  CRmo();
  ~CRmo() override;
  CRmo(const CRmo&) = delete;
  CRmo& operator=(const CRmo&) = delete;

  // Forgets the bound data and the build results (frees nothing); loop 1.
  // Tracks, frame and speed are kept.
  virtual void Init();
  // Frees owned data, the joint table and the bake buffer, then Init.
  virtual void Release();
  virtual bool IsLoaded() const;
  // Loads a motion file step by step; call once a frame. 0 while loading and
  // once built; -1 on failure (the motion is released) and when called after
  // the build. The block is allocated in memory kind 1 and owned.
  virtual int Load(const char* path);
  // Builds on caller-owned data of size bytes, which must stay while the
  // motion uses it. 0 built, -1 refused (bad or already built block).
  virtual int MakeFromMemory(void* data, size_t size);
  // The build itself; true when built. A refused block is left untouched
  // and the motion stays not loaded.
  bool MakeData(void* data, size_t size);

  // Take 0's track and frame counts; 0 when not loaded.
  virtual int GetJointCount() const;
  virtual int GetFrameCount() const;
  virtual void SetLoop(bool loop);
  virtual bool IsLoop() const;
  // Past the frame count the frame wraps by the frame count with loop set,
  // else stops at frame count - 1. A frame below the previous one resets
  // the search cursors.
  virtual void SetFrame(float frame);
  virtual float GetFrame() const;
  // Frames added by each evaluation.
  virtual void SetSpeed(float speed);
  virtual float GetSpeed() const;
  // Output matrices of track 0..31 (null detaches); the evaluation writes at
  // most capacity of them, one per joint. Other tracks are ignored.
  virtual void SetTrack(Matrix44* matrices, int track, int capacity);
  virtual Matrix44* GetTrack(int track) const;
  // The last joint EvaluateBlended evaluates on a track (0 after
  // construction); the owner sets it before each blended evaluation.
  void SetTrackJointLimit(int limit, int track);
  // Joints at or above the joint count are ignored (false for IsJointEnabled).
  virtual void SetJointEnabled(int joint, bool enabled);
  virtual void SetJointsEnabled(const int* joints, const bool* flags, int n);
  virtual bool IsJointEnabled(int joint) const;
  virtual void SetJointBlended(int joint, bool blended);
  // The joint name hashes, GetJointCount() of them in joint order (a copy
  // of the block's); null when not loaded. With GetJointCount() and a
  // track's matrices this is what a model's skeleton binds its bones to.
  // GetJointName reads one (0 outside 0..count-1).
  virtual const uint32_t* GetJointNames() const;
  uint32_t GetJointName(int joint) const;

  // Writes the pose at the current frame into the track's matrices and
  // advances the frame. With interpolate, a frame between two whole frames
  // mixes them (rotations by slerp); a frame within 0.03 of a whole frame
  // uses the truncated frame alone. Joint 0 gets scale and translation only.
  // Nothing happens when not loaded or the track has no matrices.
  virtual void Evaluate(int track, bool interpolate);
  virtual void EvaluateTrack0(bool interpolate);
  // Evaluate, blended with another motion: when other is loaded and weight
  // is below 1, every joint with jointBlended set mixes the other motion's
  // pose of joint jointMap[j] (sampled at otherFrame truncated; -1, a null
  // map or a joint outside the other motion give translation 0, rotation 0,
  // scale 1) as (1 - weight) x other + weight x own. Joints after the track's
  // joint limit are skipped; every joint, joint 0 included, is rotated.
  virtual void EvaluateBlended(const CRmo* other, float weight, float other_frame, int track,
                               const int* joint_map, bool interpolate);

  // The value of group (0 translation, 1 rotation, 2 scale) of a joint at a
  // whole frame (clamped to 0..frame count), as the evaluation reads it.
  // (0,0,0), (0,0,0) or (1,1,1) for a group without keys or when not loaded.
  Float4 SampleGroup(int joint, int group, int frame) const;
  int GetLoadState() const { return load_state_; }
  bool UsesWideRows() const { return wide_rows_; }
  // Distinct sampled vectors of the build, per group kind.
  int GetSampleCount(int group) const;

 private:
  struct Pose {
    Float4 t, r, s;
  };

  // Frees the joint table and bake buffer and forgets the bound block.
  void ClearBuild();
  void ForgetBuild();
  bool BuildJointTable();
  bool BuildBakeBuffer();
  int CountGroupKeys(int joint, int group) const;
  void BakeGroup(int joint, int group, uint32_t row_start, uint32_t* next_sample);
  Float4 SampleKeys(int joint, int group, int time) const;
  uint8_t* GroupChannel(int joint, int group) const;
  bool GroupHasKeys(int joint, int group) const;
  uint32_t RowStart(int group, int joint) const;
  Pose PoseAt(int joint, int frame) const;
  void ResetCursors();
  void EvaluatePose(const CRmo* other, float weight, float other_frame, int track, const int* joint_map,
                    bool interpolate, bool blended);

  // data
  MemAllocInfo data_alloc_;
  MotionBlock block_;
  bool bound_ = false;
  // tracks
  Matrix44* tracks_[kTrackCount] = {};
  int track_capacity_[kTrackCount] = {};
  float frame_ = 0.0f;
  float speed_ = 1.0f;
  // joint table: three group channel pointers per joint, then the flags
  MemAllocInfo joint_alloc_;
  uint8_t** joint_groups_ = nullptr;
  uint32_t* joint_names_ = nullptr;
  uint8_t* joint_enabled_ = nullptr;
  uint8_t* joint_blended_ = nullptr;
  // JointBakeBuffer
  MemAllocInfo bake_alloc_;
  uint32_t* frame_rows_ = nullptr;
  void* row_starts_[3] = {};
  float* samples_ = nullptr;  // three floats per sample
  int sample_totals_[3] = {};
  uint32_t sample_capacity_ = 0;
  bool wide_rows_ = false;
  int load_state_ = kStateIdle;
  int file_slot_ = -1;
  uint8_t loop_ = 1;
  int track_joint_limit_[kTrackCount] = {};
};
