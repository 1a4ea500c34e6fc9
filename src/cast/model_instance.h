#pragma once
// ModelInstance: one drawable copy of a model. It binds a CRmd and keeps
// what differs between copies: three motion tracks that cross-fade, the
// pose (local, model-space and skinning matrices), up to 16 texture
// overrides of named materials, an embedded material animation, toon
// values, a camera for view-volume tests and a visibility switch.
//
// Lifecycle: Clear (or construction), Create binds a model and places the
// matrix arrays (in the caller's buffer or in memory-map pool 2), the
// owner configures it, then every frame:
//   SetMotion / track setters (when the motion changes)
//   UpdateMotion(dt)                     update pass
//   SetLocalMatrix / SetOffsetMatrix     the owner's hand-posing
//   UpdateSkeleton(flags)                update pass
//   EndFrame(); AdvanceMatAnim(dt)       second update pass
//   Draw... on the drawing thread
// Release gives back what Create allocated; the instance may be created
// again.
//
// Threads: UpdateMotion and UpdateSkeleton write only the back skinning
// buffer (front index ^ 1) and the local and model-space arrays, which the
// draws do not read; the draws read GetFinalMatrices (the front buffer
// only). EndFrame flips the two buffers, copying the last finished pose
// into a front that has none, and must run where no draw can: in the
// second update pass, which the render lock keeps apart from drawing.
// SetSkinMatrix writes the front buffer, the one the draws read, so it too
// belongs where no draw runs. The draws push per-draw state (camera,
// matrices, skinning matrices, textures, draw option) into the shared CRmd
// and restore it, so one model is drawn by one instance at a time, on the
// drawing thread only.
//
// Motions keep per-instance output under the instance id (0..31): at most
// 32 instances playing the same motion at once have distinct ids.
#include <cstddef>
#include <cstdint>

#include "graphics/model/mat_anim.h"
#include "system/vector_math.h"

class CCamera;
class CRmd;
class CRmo;
class CTexture;

class ModelInstance {
 public:
  static constexpr int kTrackCount = 3;
  static constexpr int kMaterialPlaces = 16;
  static constexpr int kInstanceIds = 32;
  // Matrix arrays: the two skinning buffers, local, model-space, offset.
  enum MatrixArray { kSkin0 = 0, kSkin1 = 1, kLocal = 2, kModelSpace = 3, kOffset = 4, kArrayCount = 5 };

  // One texture override: texture `number` of a texture set in the
  // material's texture slot of one binding. A name hash of 0 marks a free
  // place. The set's pointer is kept as bytes so that a place stays 20
  // bytes, 4-aligned, and the record its fixed size.
  struct MaterialPlace {
    uint32_t name_hash;
    int16_t material;
    int16_t slot;
    int32_t number;
    uint8_t set_bytes[sizeof(CTexture*)];

    CTexture* GetSet() const;
    void SetSet(CTexture* set);
  };
  static_assert(sizeof(MaterialPlace) == 20);

  ModelInstance();
  ~ModelInstance();
  ModelInstance(const ModelInstance&) = delete;
  ModelInstance& operator=(const ModelInstance&) = delete;

  // Bytes Create takes from a caller's buffer for a model of `bones` bones
  // and sample capacity `samples` (0: as many as bones): 5 x 64b +
  // align16(8b) + 64c + 2 x align16(4c), every part 16-aligned.
  static int WorkBytes(int bones, int samples);

  // ------------------------------------------------------------ binding
  // Every field to its initial value; takes the next instance id (a
  // program-wide counter modulo 32). Frees nothing.
  void Clear();
  // Binds a model; returns the bytes taken from `buffer`. A shareWith
  // instance of the same bone count lends its matrix arrays (nothing is
  // placed, nothing taken). Without a buffer, or with one smaller than
  // WorkBytes, the arrays come from memory-map pool 2 and are owned. A null
  // model does nothing and returns 0.
  int Create(CRmd* model, CTexture* texture_set, int sample_capacity, bool toon, ModelInstance* share_with,
             uint8_t* buffer, int buffer_size);
  void Release();
  bool HasModel() const { return model_ != nullptr; }
  CRmd* GetModel() const { return model_; }
  // The texture set Create or SetTextures bound; null when none.
  CTexture* GetTextureSet() const { return texture_set_; }
  // With a model and a non-null set: hands the set to the model and keeps it.
  void SetTextures(CTexture* set);
  // The material animation plays on this instance's model.
  void AttachMatAnim();
  void SetVisible(uint8_t visible) { visible_ = visible; }
  bool IsVisible() const { return visible_ != 0; }
  void SetCamera(CCamera* camera) { camera_ = camera; }
  void SetMeshCulling(uint8_t on) { mesh_culling_ = on; }
  void SetModelFlag(uint8_t flag) { model_flag_ = flag; }
  // When set with a share source, the motion, skeleton, frame and
  // end-of-frame operations act on the source.
  void SetFollowSource(uint8_t follow) { follow_source_ = follow; }
  ModelInstance* GetShareSource() const { return share_source_; }
  // The instance whose pose this one takes (it draws with the source's
  // bone matrices); null for its own. A source of another bone count is
  // refused (its matrices would be read past their end) and clears it.
  void SetPoseSource(ModelInstance* source);
  int GetInstanceId() const { return instance_id_; }
  int GetSampleCapacity() const { return sample_capacity_; }
  bool OwnsArrays() const { return owns_arrays_ != 0; }

  // ----------------------------------------------------- skinning buffers
  // Array 0..4 (MatrixArray); null outside or when absent.
  Matrix44* GetMatrixBuffer(int i) const;
  void SwapBuffers() { front_index_ ^= 1; }
  void ResetBuffers();
  // The front buffer when it holds a finished pose, else null. EndFrame
  // carries the last finished pose into a front that has none, so after
  // the first finished frame there is always one.
  Matrix44* GetFinalMatrices() const;
  int GetFrontIndex() const { return front_index_; }

  // --------------------------------------------------------------- tracks
  // Track 0..2; any other track is refused and nothing happens. Marked
  // "source": acts on the share source while following it.
  void SetMotion(CRmo* motion, bool loop, int track);  // source
  // Stores the frame, then UpdateMotion(0) and UpdateSkeleton(null).
  void SetFrame(float frame, int track);  // source
  void SetTrackLoopStart(float frame, int track);
  float GetTrackLoopStart(int track) const;  // 0 for a bad track
  void SetTrackEndFrame(float frame, int track);
  void SetSpeed(float speed, int track);         // source
  void SetBlendFrames(float frames, int track);  // source
  float GetFrame(int track) const;               // source; 0 for a bad track
  float GetEndFrame(int track) const;            // source
  float GetSpeed(int track) const;               // source
  float GetBlendFrames(int track) const;         // source; 0 for a bad track
  CRmo* GetTrackMotion(int track) const;
  void ResetTrack(int track);  // source
  void ResetMotions();
  // A forward track is finished at end frame - 1, a backward one at or
  // below its end frame; a looping track never; an empty track always.
  bool IsMotionFinished(int track) const;  // source

  // ------------------------------------------------------------ per frame
  void UpdateMotion(float dt);
  void UpdateSkeleton(const uint8_t* bone_flags);
  void EndFrame();
  void AdvanceMatAnim(float dt) { mat_anim_.Advance(dt); }

  // ---------------------------------------------------------------- bones
  // A bone outside 0..bone count - 1 does nothing (setters) or gives null
  // (getters).
  int GetBoneCount() const;  // source while following
  int FindBone(const char* name) const;
  int FindBoneByHash(uint32_t hash) const;
  Matrix44* GetLocalMatrix(int bone) const;
  Matrix44* GetBoneMatrix(int bone) const;
  Matrix44* GetOffsetMatrix(int bone) const;
  bool GetBonePosition(int bone, Float4* out) const;
  // out = identity, then the model-space matrix.
  void CopyBoneMatrix(int bone, Matrix44* out) const;
  // The bone's local matrix for this frame's skeleton: set it after
  // UpdateMotion and before UpdateSkeleton; the next UpdateMotion resets
  // it to identity.
  void SetLocalMatrix(int bone, const Matrix44& m);
  void SetBoneMatrix(int bone, const Matrix44& m);
  // Listed (at most sample-capacity bones) and applied by UpdateSkeleton.
  void SetOffsetMatrix(int bone, const Matrix44& m);
  void SetOffsetTranslation(int bone, const Float4& v);
  // Writes the front buffer: the buffer the draws read.
  void SetSkinMatrix(int bone, const Matrix44& m);
  // A joint's parent link (marked links are 1000 higher) and rest position.
  bool GetJointRest(Float4* position, int joint, int* link) const;
  bool SetJointRest(const Float4* position, int joint, bool mark);
  // The move bone: handed to the model now and to every motion started.
  void SetModelIndexValue(int bone);
  int GetMoveBone() const { return move_bone_; }
  void GetModelMatrix(Matrix44* out) const;
  void ResetModelState(int ignored);

  // ------------------------------------------------------ materials, toon
  // False without a model or material name, for a negative binding or
  // number, an unknown material, a binding the material lacks, or when all
  // 16 places hold other material and slot pairs.
  bool SetMaterialTexture(const char* material, int binding, CTexture* set, int number);
  void ApplyMaterialTextures();
  const MaterialPlace& GetMaterialPlace(int i) const { return material_places_[i]; }
  void PlayMatAnim(const void* data, size_t size, float speed, float start_frame, float end_frame);
  void SetMatAnimFrame(float frame);
  bool IsMatAnimFinished() const { return mat_anim_.IsFinished(); }
  CMatAnim& GetMatAnim() { return mat_anim_; }
  // Only for a toon model bound with the toon switch.
  void SetToonParams(int a, int b);
  bool GetToonParams(int* a, int* b) const;

  // ---------------------------------------------------------------- draws
  // False (nothing drawn) without a model or while invisible. A mesh-group
  // map holds one group number (0..127) per mesh; a mesh is shown when its
  // group is visible. Without a map every mesh is.
  bool Draw(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
            const int8_t* mesh_groups, const uint8_t* group_visible, uint8_t draw_option, bool cull);
  // Leaves the depth states to the caller (no BeginDraw); without a map all
  // meshes go in one call.
  bool DrawAllMeshes(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                     const int8_t* mesh_groups, const uint8_t* group_visible, uint8_t draw_option, bool cull);
  // The toon outline; false for an instance created without the toon switch.
  bool DrawSecondPass(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                      const int8_t* mesh_groups, const uint8_t* group_visible, uint8_t draw_option,
                      bool cull);
  // Each shown mesh with the colour its colour group chooses (1 colour1,
  // 2 colour2, 0 none); without a map all meshes go in one call,
  // uncoloured. Leaves the depth states to the caller (no BeginDraw).
  bool DrawWithMeshColours(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                           const int8_t* mesh_groups, const uint8_t* group_visible,
                           const int8_t* group_colour_choice, const int8_t* mesh_colour_groups,
                           const Float4* colour1, const Float4* colour2, uint8_t draw_option, bool cull);

 private:
  enum class DrawKind { kMeshes, kAllMeshes, kSecondPass, kColours };
  struct ColourArgs {
    const int8_t* group_choice;
    const int8_t* mesh_groups;
    const Float4* colour1;
    const Float4* colour2;
  };

  bool ValidTrack(int track) const { return track >= 0 && track < kTrackCount; }
  bool ValidBone(int bone) const;
  // This instance, or its share source while following it.
  ModelInstance* Target() { return follow_source_ != 0 && share_source_ != nullptr ? share_source_ : this; }
  const ModelInstance* Target() const {
    return follow_source_ != 0 && share_source_ != nullptr ? share_source_ : this;
  }
  void Place(uint8_t* buffer, int b, int c);
  void CarryPoseForward();
  void RebuildOverrideList();
  void AdvanceTrack(int t, float step);
  bool DrawCommon(DrawKind kind, const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                  const int8_t* mesh_groups, const uint8_t* group_visible, uint8_t draw_option, bool cull,
                  const ColourArgs* colours);

  Matrix44* arrays_[kArrayCount];
  ModelInstance* share_source_;
  uint8_t follow_source_;
  Matrix44* sample_matrices_;
  uint8_t locals_valid_;
  uint8_t buffer_valid_[2];
  uint8_t motions_changed_;
  int32_t front_index_;
  uint8_t mesh_culling_;
  CRmd* model_;
  CTexture* texture_set_;
  uint8_t toon_;
  int32_t instance_id_;
  float material_strength_;
  MaterialPlace material_places_[kMaterialPlaces];
  CRmo* motion_[kTrackCount];
  float frame_[kTrackCount];
  float end_frame_[kTrackCount];
  float loop_start_[kTrackCount];
  CRmo* previous_motion_[kTrackCount];
  float previous_frame_[kTrackCount];
  uint8_t loop_[kTrackCount];
  float speed_[kTrackCount];
  float blend_elapsed_[kTrackCount];
  float blend_frames_[kTrackCount];
  int32_t list_ends_[kTrackCount + 1];
  int32_t skeleton_list_length_;
  int32_t list_capacity_;
  int32_t* channel_indices_;
  int32_t* bone_indices_;
  int32_t* previous_channel_map_;
  int32_t* offset_list_;
  int32_t move_bone_;
  int32_t offset_list_length_;
  uint8_t model_flag_;
  CCamera* camera_;
  uint8_t visible_;
  uint8_t owns_arrays_;
  int32_t sample_capacity_;
  CMatAnim mat_anim_;
};

// What callers reserve per instance when they size work buffers.
constexpr size_t kModelInstanceBytes = 736;
static_assert(sizeof(ModelInstance) == kModelInstanceBytes);
