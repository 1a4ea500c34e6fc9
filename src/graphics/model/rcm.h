#pragma once
// Recorded camera paths: the motion container of graphics/model/motion_data.h
// (magic not checked) whose header word 0x0A is the offset of a lens block.
// Take 0's tracks are the eye node (0), the target node (1) and the lens
// node (2, translation z = focal length); group 0 of a track is its
// position, group 1 its rotation angles.
//
// A CRcm samples the key channels at every evaluation, with a search cursor
// per channel kept in the block. Binding sets the header's lens offset to
// 0 (the block is then marked bound); Unbind writes it back, so the block
// can be bound again.
//
// Use:
//   CRcm path;
//   path.Bind(block, size, nullptr, 0);
//   path.SetMatrixBuffer(matrices, 3);
//   bool done = path.Evaluate();   // once a frame
//   path.GetViewMatrix(&view); path.GetProjectionMatrix(&projection);
#include <cstddef>
#include <cstdint>

#include "graphics/model/motion_data.h"
#include "system/memory/memory.h"
#include "system/vector_math.h"

// Lens block, floats at these offsets from its start; other words unread.
inline constexpr size_t kRcmLensAspect = 0x30;
inline constexpr size_t kRcmLensNear = 0x34;
inline constexpr size_t kRcmLensFar = 0x38;
inline constexpr size_t kRcmLensFilmSize = 0x3C;     // inches
inline constexpr size_t kRcmLensFocalLength = 0x44;  // millimetres
inline constexpr size_t kRcmLensBytes = 0x48;

class CRcm {
 public:
  // One entry of a group table: the first channel record of a group.
  using GroupRef = uint8_t*;

  static constexpr float kDefaultAspect = 1.7777778f;
  static constexpr float kDefaultNear = 0.1f;
  static constexpr float kDefaultFar = 10000.0f;
  static constexpr float kDefaultFocalLength = 3.5f;
  static constexpr float kDefaultFilmSize = 24.0f;  // millimetres
  static constexpr float kDefaultFov = 0.6981317f;  // 40 degrees

  CRcm();
  virtual ~CRcm();
  CRcm(const CRcm&) = delete;
  CRcm& operator=(const CRcm&) = delete;

  // Binds a block of size bytes. table, when given, is the caller's group
  // table of table_bytes bytes (GetStateSize tells the size needed); without
  // one the object allocates its own. A block whose lens offset is 0 is
  // already bound: binding it again only re-points this object's table and
  // zeroes the cursors, keeping the lens values. False, with the block
  // untouched and the object not bound, for a block that does not hold
  // together, and for a bound block when this object has no table; a block
  // this object already holds stays held when it no longer holds together.
  virtual bool SetData(void* data, size_t size, GroupRef* table, size_t table_bytes);
  bool Bind(void* data, size_t size, GroupRef* table, size_t table_bytes);
  // Gives the block back in its file form; answers the restored lens offset.
  uint16_t Unbind();

  // The three channels of group (0 position, 1 angles) of a track at a whole
  // time, each times scale; w 1. Keys are steps. (0, 0, 0, 1) for a track or
  // group outside the table.
  virtual Float4* SampleChannel(Float4* out, int track, int group, int time, float scale);
  virtual bool HasFloatKeys() const;
  // 2 x atan2(filmSize, 2 x focal), film size in millimetres.
  virtual float FovFromFocalLength(float focal) const;

  virtual void Init();
  // Frees the group table (unless the caller gave it); the binding stays,
  // but nothing is evaluated until a table is bound again.
  virtual void Release();
  virtual bool IsLoaded() const;
  // Bytes of group table a block needs (3 entries per track of take 0); 0
  // for null data or a block that does not hold together.
  virtual size_t GetStateSize(const void* data, size_t size) const;

  // Evaluates the tracks at the current time into the matrix buffer and
  // advances the time by the speed. True when nothing could be evaluated
  // (not bound, no table or no matrix buffer), or when the time reached an
  // end this call (see SetTime); false otherwise. At most as many tracks as
  // the matrix buffer and the group table hold are evaluated.
  virtual bool Evaluate();
  // The view of the path turned by angles (about X, then Y, then Z) and
  // moved by offset.
  virtual Matrix44* GetPlacedViewMatrix(Matrix44* out, const Float4* offset, const Float4* angles);
  virtual Matrix44* GetViewMatrix(Matrix44* out);
  virtual Matrix44* GetProjectionMatrix(Matrix44* out);
  // Translation of matrix 0; (0, 0, 1, 1) without a buffer.
  virtual Float4* GetEye(Float4* out);
  // (0, 100, 0) turned by matrix 0 and normalised, w 0; (0, 100, 0, 1)
  // without a buffer.
  virtual Float4* GetUp(Float4* out);
  // Translation of matrix 1; (0, 0, 0, 1) without.
  virtual Float4* GetTarget(Float4* out);
  virtual float GetFov() const;
  virtual float GetAspect() const;
  virtual float GetNear() const;
  virtual float GetFar() const;
  // One matrix per track (count of them, at least three for a whole camera).
  virtual void SetMatrixBuffer(Matrix44* matrices, int count);
  virtual Matrix44* GetMatrixBuffer() const;
  // Take 0's counts; 0 when not bound.
  virtual int GetTrackCount() const;
  virtual int GetFrameCount() const;
  // time = x; at or past end - 1 it goes to start (loop) or stays at end - 1
  // (ended set when end reaches the frame count); below 0 it goes to start
  // (loop) or 0 (ended set when the speed is negative); both answer true.
  // A time below the previous one zeroes the cursors.
  virtual bool SetTime(float time);
  virtual float GetTime() const;
  virtual void SetStart(float start);
  virtual float GetStart() const;
  // A negative end means the frame count.
  virtual void SetEnd(float end);
  virtual float GetEnd() const;
  virtual void SetSpeed(float speed);
  virtual float GetSpeed() const;
  virtual void SetLoop(bool loop);
  virtual bool IsLoop() const;
  virtual void SetEnded(bool ended);
  virtual bool IsEnded() const;

  float GetFocalLength() const { return focal_length_; }
  float GetFilmSize() const { return film_size_; }

 private:
  static constexpr uint32_t kFlagLoop = 1;
  static constexpr uint32_t kFlagEnded = 2;

  int TableTracks() const;
  void PointTable();
  void ResetCursors();
  void FreeOwnTable();

  MotionBlock block_;  // its data is null while nothing is bound
  GroupRef* group_table_ = nullptr;
  Matrix44* matrix_buffer_ = nullptr;
  int matrix_count_ = 0;
  float time_ = 0.0f;
  float start_ = 0.0f;
  float end_ = 0.0f;
  float speed_ = 1.0f;
  uint32_t flags_ = 0;
  uint16_t saved_lens_offset_ = 0;
  float aspect_ = kDefaultAspect;
  float near_ = kDefaultNear;
  float far_ = kDefaultFar;
  float focal_length_ = kDefaultFocalLength;
  float film_size_ = kDefaultFilmSize;
  float fov_ = kDefaultFov;
  size_t table_bytes_ = 0;
  bool table_given_ = false;
  MemAllocInfo table_alloc_;
};
