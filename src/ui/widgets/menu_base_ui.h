#pragma once
// CMenuBaseUi: the base of every layout-driven widget. A widget is a cast
// whose model entries ("parts") hold the models of one named layout of a
// UI package: the layout's model, texture set, motions and material
// animations are all entries under the layout's name. The layout is
// animated by numbered clips (by convention 0 in, 1 the loop that holds
// the shown state, 2 out); a clip is one motion and one material animation
// played on part 0, with a follow-up clip that starts by itself when the
// clip ends. A part that a clip starts is shown one draw late.
//
// Lifecycle: construct (memory pool 2), SetMemArea when the widget takes
// its work memory from another pool, Init, SetLayout, then any number of
// opens and closes while the owner calls Update(dt), Move() and Draw()
// every frame; Release, after which the widget may be bound again.
//
// Threads: Update runs in the owner's update pass and writes only the back
// bone buffers; Move and PlayAnim flip the bone buffers, so they run in the
// second update pass (under the render lock) where no Draw can run; Draw
// runs on the drawing thread. The widget takes no lock.
#include <cstddef>
#include <cstdint>

#include "cast/cast.h"
#include "system/vector_math.h"

class CRmo;
struct CatAssetInfo;

// One clip of a widget's clip table.
struct ClipTableEntry {
  float start_frame;  // also the loop start
  float end_frame;    // negative: the motion's own end
  uint8_t loop;
  CRmo* motion;                       // may be null
  const uint8_t* material_animation;  // may be null
  int32_t material_animation_size;
  int32_t follow_up;  // -1: none
};

// Bytes of the bone work buffer a widget gives a model of `nodes` nodes:
// six arrays of n matrices and four of n words, each 16-aligned.
int ModelWorkBytes(int nodes);

// Fills clip `n` from the package by index: the n-th motion and the n-th
// material animation named `layout`.
void FindClipByIndex(ClipTableEntry* clip, const CatAssetInfo* package, const char* layout, int n);
// Fills clip from the first motion and material animation named
// "<layout>_<clip_name>"; a name longer than the 31 characters the lookup
// formats finds nothing.
void FindClipByName(ClipTableEntry* clip, const CatAssetInfo* package, const char* layout,
                    const char* clip_name);
// Sets the table's clips 0..2 to the default in, loop and out clips (0 in
// with follow-up 1, 1 looping, 2 out), found by index.
void SetDefaultClips(ClipTableEntry* table, const CatAssetInfo* package, const char* layout);

class CMenuBaseUi : public CCast {
 public:
  static constexpr int kShowRequests = 16;
  static constexpr int kDefaultPool = 2;  // the widget allocates nothing itself

  CMenuBaseUi();
  ~CMenuBaseUi() override;

  // Init (the cast's Reset slot): the cast's defaults, no clip, no show
  // requests.
  void Reset() override;
  void Init() { Reset(); }
  // Releases the parts and clears the cast, then gives the widget's work
  // memory back to its pool.
  void Release() override;
  // Advances every part: motion and material animation, the pose hook
  // (OnMotionUpdated), then the skeleton.
  void Update(float dt) override;
  // Move (the cast's post-update slot): the follow-up step, the end of the
  // frame of every part, the world matrix. No colour fade.
  void PostUpdate() override;
  void Move() { PostUpdate(); }
  // Draws every part with its mesh-group tables; a part whose show request
  // is set becomes visible after its draw.
  void Draw(const Matrix44& view, const Matrix44& projection) override;

  // ----------------------------------------------------- slots 45..49
  // No clip, no show requests, every part hidden; motions stay as they are.
  virtual void ResetAnim();
  // Binds the first model of the layout name as part 0 (one part per model
  // of that name, the others without a model), every part hidden. A null
  // package or name changes nothing.
  virtual void SetLayout(const CatAssetInfo* package, const char* name);
  virtual bool Open() { return true; }
  virtual bool Close() { return IsAnimPlaying(); }
  // Entry n of the widget's clip table; the base has none.
  virtual ClipTableEntry* GetAnimInfo(int n) { return nullptr; }

  // ------------------------------------------------------------- clips
  // Plays clip `clip` on `part`: mode -1 motion and material animation, 0
  // the motion only, 1 the material animation only. The clip number is
  // kept even when the table has no such clip; then the part is hidden and
  // the result is false.
  bool PlayAnim(int part, int clip, float speed, int mode);
  void PlayLoop() { PlayAnim(0, 1, 1.0f, -1); }
  bool IsAnimEnd();
  // The same answer, for callers that hold a widget of another screen.
  bool IsAnimEndWrap() { return IsAnimEnd(); }
  int GetCurrentClip() const { return current_clip_; }
  int GetFollowUpClip() const { return follow_up_clip_; }
  bool IsAnimPlaying() const { return current_clip_ >= 0; }
  bool IsClipCurrent(int n) const { return current_clip_ == n; }
  bool IsShown() override { return current_clip_ == 0 || current_clip_ == 1; }
  bool IsInLoopClip() const { return current_clip_ == 1; }
  // The cursors' activation: clip 5 (then its loop 6) unless it already
  // plays; clip 7 only from 5 or 6.
  bool PlayActive();
  bool PlayInactive();
  // Parts below 16 only.
  void SetShowRequest(int part, uint8_t value);
  uint8_t GetShowRequest(int part) const;

  // The shared bodies derived widgets put into slots 46 to 49.
  bool PlayClip0() { return PlayAnim(0, 0, 1.0f, -1); }
  bool PlayOpenClip();
  bool PlayClip2() { return PlayAnim(0, 2, 1.0f, -1); }
  bool PlayClip3() { return PlayAnim(0, 3, 1.0f, -1); }
  bool PlayCloseClip();
  // The clip a widget returns to after a one-off clip (a scroll cursor's
  // flash); 0 after Init.
  void SetChosenClip(int clip) { chosen_clip_ = clip; }
  int GetChosenClip() const { return chosen_clip_; }
  bool PlayChosenClip() { return PlayAnim(0, chosen_clip_, 1.0f, -1); }
  // SetLayout, then the default three clips by index into GetAnimInfo(0..2).
  void SetLayoutDefaultClips(const CatAssetInfo* package, const char* name);

  // --------------------------------------------------------------- misc
  // The pool SetLayout takes the widget's work memory from; 2 (the
  // default) allocates nothing itself. Set before SetLayout.
  void SetMemArea(int pool) { memory_pool_ = pool; }
  int GetMemArea() const { return memory_pool_; }
  // The n-th model and texture set of the name as the widget's only part.
  void SetLayoutPart(const CatAssetInfo* package, const char* name, int n);
  // Draw with one mesh-group map and group visibility for every part.
  void DrawWithGroupTables(const Matrix44& view, const Matrix44& projection, const int8_t* mesh_groups,
                           const uint8_t* group_visible);

 protected:
  // Binds model n of the name into part 0 of `parts` parts.
  void BindLayout(const CatAssetInfo* package, const char* name, int parts, int n);
  // The same with the entry block from `pool` (2: the cast's own) and, when
  // the pool is not 2, part 0's bone work buffer from pool 0 of at least
  // `bone_bytes` bytes, more when the model needs more.
  void BindLayoutFrom(const CatAssetInfo* package, const char* name, int parts, int n, int pool,
                      int bone_bytes);
  bool PartHasModel(int part) const;
  void DrawParts(const Matrix44& view, const Matrix44& projection, const int8_t* mesh_groups,
                 const uint8_t* group_visible, bool own_tables);

  int32_t current_clip_;
  int32_t follow_up_clip_;
  int32_t memory_pool_;
  uint8_t show_requests_[kShowRequests];
  int32_t chosen_clip_ = 0;
  // Part 0's bone work buffer from pool 0, given back by Release so that a
  // widget bound again does not leak it.
  void* bone_work_buffer_ = nullptr;
  int32_t bone_work_bytes_ = 0;
  // The pool the entry block came from, for Release.
  int32_t entry_pool_ = kDefaultPool;

 public:
  // Part 0's bone work buffer and its size; null and 0 when the widget took
  // none.
  const void* GetBoneWorkBuffer() const { return bone_work_buffer_; }
  int GetBoneWorkBytes() const { return bone_work_bytes_; }
};

// A widget with a clip table of N entries as its own member: the shared
// GetAnimInfo bodies of tables of 3, 4 and 6 entries.
template <int N>
class CMenuClipUi : public CMenuBaseUi {
 public:
  ClipTableEntry* GetAnimInfo(int n) override { return n >= 0 && n < N ? &clips_[n] : nullptr; }

 protected:
  ClipTableEntry clips_[N] = {};
};

// The screen position (960 x 544, y down) of a point of the layout:
// (point x view x projection), divided by w, mapped to the screen. z and w
// of `out` are left as they were.
void ProjectToUiScreen(Float4* out, const Float4& point, const Matrix44& view, const Matrix44& projection);

// The n-th text with the label hash in text table 7 (accessory names) and
// in text table 17; null when absent.
const char* GetAccessoryName(uint32_t label_hash, int n);
const char* GetTableText17(uint32_t label_hash, int n);
