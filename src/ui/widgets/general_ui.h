#pragma once
// GeneralUI<R, C>: a multi-model widget. R model instances share C clips
// (a motion and a material animation each) taken from one layout name of
// a UI package; a clip may name a follow-up clip that starts when it
// ends. A model can be placed by matrices that belong to someone else (a
// bone of another model of this widget or of another widget, or any
// matrix the owner keeps), and its bones are moved, scaled and read by
// name so that screens can lay text and icons over the 3D interface.
//
// Lifecycle: construct; SetMemoryPool, SetModelRemap and SetClipRemap
// while nothing is bound; SetFollowUp at any time; Bind, then CreateModel,
// SetClip or CopyFrom for the entries Bind excluded; attachments; then
// every frame Update (or UpdateMotions and UpdateSkeletons, or UpdateModel
// per model) and Draw (or DrawModel); Play and IsClipEnded drive the
// owner's steps. Release before destruction: the destructor frees no work
// buffer. A released widget may be bound again.
//
// Threads: the widget takes no lock. Update, UpdateSkeletons, UpdateModel
// and Play with restart flip the models' bone buffers (UpdateMotions too,
// when its follow-up step restarts a clip), and OffsetBone and
// SetBoneScale write the buffers the draws read, so owners call them where
// no draw of this widget can run: in the second update pass under the
// render lock, or on the display thread before drawing. Draw and DrawModel
// run on the display thread.
//
// Indices: a model index outside 0..R-1, a clip index outside 0..C-1 and
// a follow-up naming such a clip are ignored; getters then give null, -1,
// false, or true for IsClipEnded.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "cast/model_instance.h"
#include "system/vector_math.h"

class CRmd;
class CRmo;
class CTexture;
struct CatAssetInfo;
struct TextureRecord;

// The interface every multi-model widget answers; code that only talks to
// a widget holds one of these.
class GeneralUIBase {
 public:
  // A remap value: the entry is left out of Bind. As a follow-up word: no
  // follow-up.
  static constexpr int32_t kExcluded = 0x7FFFFFFF;
  static constexpr uint32_t kNoFollowUp = 0x7FFFFFFF;
  // The follow-up word's bit that starts its clip looping.
  static constexpr uint32_t kFollowUpLoops = 0x80000000u;

  virtual ~GeneralUIBase() = default;

  virtual int GetModelCount() const = 0;
  virtual int GetClipCount() const = 0;
  // The memory-map pool the work buffers come from; ignored while any
  // model holds a work buffer.
  virtual void SetMemoryPool(int pool) = 0;
  // Per model: motion, material animation, skeleton, buffer flip, then
  // the follow-up step (which restarts the next clip).
  virtual void Update(float dt) = 0;
  // Every model with the common UI camera at base x attach, attach alone,
  // or the identity.
  virtual void Draw() = 0;
  // Per model: motion and material animation, then the follow-up step.
  virtual void UpdateMotions(float dt) = 0;
  virtual void UpdateSkeletons() = 0;
  // The follow-up step first (no restart: this update advances the new
  // clip), then the model's motion, material animation, skeleton and flip.
  virtual void UpdateModel(int i, float dt) = 0;
  // Model i alone at its attach matrix (the base matrix is not applied).
  virtual void DrawModel(int i) = 0;
  // Fills the clips, then the models, from the entries named `name`; a
  // remap of kExcluded skips the entry. No clip is started.
  virtual void Bind(const CatAssetInfo* package, const char* name, bool visible) = 0;
  // Only for a model Bind excluded; joints below 1 count as 1.
  virtual void CreateModel(int i, CRmd* model, CTexture* textures, int joints, bool visible) = 0;
  // Only for a clip Bind excluded. The material animation is a block of
  // mat_anim_size bytes (or null).
  virtual void SetClip(int c, CRmo* motion, const uint8_t* mat_anim, int32_t mat_anim_size) = 0;
  // SetClip of clip_count clips of src, then CreateModel of model_count
  // models of src for the largest joint count of those clips.
  virtual void CopyFrom(int dst_model, int dst_clip, GeneralUIBase* src, int src_model, int src_clip,
                        int model_count, int clip_count, bool visible) = 0;
  // -1: entry i (or c); kExcluded: left out of Bind; else that entry.
  // Ignored once anything is bound.
  virtual void SetModelRemap(int i, int entry) = 0;
  virtual void SetClipRemap(int c, int entry) = 0;
  // next = kNoFollowUp with loop false removes the follow-up.
  virtual void SetFollowUp(int c, int next, bool loop) = 0;
  virtual ModelInstance* GetModel(int i) = 0;
  virtual CRmo* GetClipMotion(int c) const = 0;
  // The clip's material-animation block; its size through size_out when
  // given (0 for none).
  virtual const uint8_t* GetClipMatAnim(int c, int32_t* size_out) const = 0;
  // Releases the models, returns the work buffers to the pool and clears
  // clips, remaps, follow-ups and placements; the pool stays.
  virtual void Release() = 0;
  // Starts clip c on model i. With restart the model is shown one frame
  // step into the clip at once.
  virtual void Play(int i, int c, bool loop, bool restart) = 0;
  // True once a non-looping clip reached its end, and for a model without
  // motion or model.
  virtual bool IsClipEnded(int i) const = 0;
  virtual int GetCurrentClip(int i) const = 0;
  // Moves the bone's final matrix; the bone index, or -1 (nothing moved)
  // when the bone is absent.
  virtual int OffsetBone(int i, const char* bone, float x, float y, float z) = 0;
  // Moves the matrix model i is attached to (the owner's matrix).
  virtual void OffsetAttach(int i, float x, float y, float z) = 0;
  virtual void SetBoneLocalScale(int i, const char* bone, float x, float y, float z) = 0;
  virtual void SetBoneScale(int i, const char* bone, float x, float y, float z) = 0;
  // The bone's model-space position, through the base and attach matrices
  // when through_attach is set and the model is attached. (0, 0, 0, 1)
  // for a missing bone.
  virtual Float4 GetBonePosition(int i, const char* bone, bool through_attach) const = 0;
  virtual Float4 GetBoneFinalPosition(int i, const char* bone) const = 0;
  // Lengths of rows 0..2 of the model-space matrix, w 1; (1, 1, 1, 1) for
  // a missing bone.
  virtual Float4 GetBoneScale(int i, const char* bone) const = 0;
  // Texture slots of model i's texture set. A slot outside the set changes
  // nothing and gives null; a null texture is never written.
  virtual void SwapTextures(int i, int a, int b) = 0;
  virtual TextureRecord* SetTexture(int i, int slot, TextureRecord* texture) = 0;
  virtual TextureRecord* CopyTexture(int i, int slot, const CTexture* source, int source_slot) = 0;
  virtual void SetVisible(int i, bool visible) = 0;
  virtual bool IsVisible(int i) const = 0;
  // Attach: other's bone matrix; base: other's attach matrix.
  virtual void AttachModelToWidget(GeneralUIBase* other, int other_model, const char* bone, int i) = 0;
  // A null name means bone 0.
  virtual void AttachModelToBoneName(int src_model, const char* bone, int i) = 0;
  // Attach: the bone's model-space matrix; base: its final matrix (null
  // while src_model has none). A missing bone detaches.
  virtual void AttachModelToBone(int src_model, int bone, int i) = 0;
  virtual void DetachModel(int i) = 0;
  // The base matrix stays.
  virtual void SetAttachMatrix(int i, Matrix44* m) = 0;
  virtual Matrix44* GetBoneMatrix(int i, const char* bone) const = 0;
  virtual Matrix44* GetBoneFinalMatrix(int i, const char* bone) const = 0;
  virtual Matrix44* GetAttachMatrix(int i) const = 0;
};

// What every GeneralUI<R, C> shares, out of the template.
namespace general_ui_internal {

// The n-th entry of its kind named `name` in the package; null (size 0)
// when there is none.
CRmd* FindModel(const CatAssetInfo* package, const char* name, int n);
CTexture* FindTextureSet(const CatAssetInfo* package, const char* name, int n);
CRmo* FindMotion(const CatAssetInfo* package, const char* name, int n);
const uint8_t* FindMatAnim(const CatAssetInfo* package, const char* name, int n, int32_t* size_out);
// Joints a clip's motion drives; 0 without one.
int JointCount(const CRmo* motion);
// Empties `model`, returns `buffer` to `pool`, then creates the model for
// `joints` sampled joints on a new work buffer from the pool (sized for
// the larger of the model's bones and the joints). The new buffer, or
// null when the pool had no room (the instance then takes its own).
void* CreateInstance(ModelInstance* model, void* buffer, int pool, CRmd* rmd, CTexture* textures, int joints,
                     bool visible);
void ReleaseInstance(ModelInstance* model, void* buffer, int pool);
void PlayClip(ModelInstance* model, CRmo* motion, const uint8_t* mat_anim, int32_t mat_anim_size, bool loop,
              bool restart);
// Motion, material animation, skeleton, then the buffer flip.
void StepInstance(ModelInstance* model, float dt);
// The common UI camera's view and projection as they are now.
void UiCameraMatrices(Matrix44* view, Matrix44* projection);
// base x attach when both are given, attach alone, else the identity.
void DrawPlaced(ModelInstance* model, const Matrix44& view, const Matrix44& projection, const Matrix44* base,
                const Matrix44* attach);
// The bone's matrix in the current final matrices; null when the bone is
// absent or the model has none.
Matrix44* FinalMatrix(const ModelInstance& model, int bone);
void SetDiagonal(Matrix44* m, float x, float y, float z);
void SwapTextureSlots(CTexture* set, int a, int b);
// The slot's old texture after `texture` (when not null) went in; null
// and nothing written for a slot outside the set.
TextureRecord* PutTexture(CTexture* set, int slot, TextureRecord* texture);
TextureRecord* TextureAt(const CTexture* set, int slot);
bool HasSlot(const CTexture* set, int slot);

}  // namespace general_ui_internal

template <int R, int C>
class GeneralUI : public GeneralUIBase {
  static_assert(R > 0 && C > 0);

 public:
  GeneralUI() {
    std::fill(std::begin(work_buffers_), std::end(work_buffers_), nullptr);
    std::fill(std::begin(attach_matrices_), std::end(attach_matrices_), nullptr);
    std::fill(std::begin(attach_base_matrices_), std::end(attach_base_matrices_), nullptr);
    std::fill(std::begin(clip_motions_), std::end(clip_motions_), nullptr);
    std::fill(std::begin(clip_mat_anims_), std::end(clip_mat_anims_), nullptr);
    std::fill(std::begin(clip_mat_anim_sizes_), std::end(clip_mat_anim_sizes_), 0);
    std::fill(std::begin(model_remap_), std::end(model_remap_), -1);
    std::fill(std::begin(clip_remap_), std::end(clip_remap_), -1);
    std::fill(std::begin(current_clips_), std::end(current_clips_), -1);
    std::fill(std::begin(follow_ups_), std::end(follow_ups_), kNoFollowUp);
  }
  GeneralUI(const GeneralUI&) = delete;
  GeneralUI& operator=(const GeneralUI&) = delete;
  ~GeneralUI() override = default;

  int GetModelCount() const override { return R; }
  int GetClipCount() const override { return C; }

  void SetMemoryPool(int pool) override {
    for (void* buffer : work_buffers_) {
      // Buffers already taken must go back to the pool they came from.
      if (buffer != nullptr) return;
    }
    memory_pool_ = pool;
  }

  void Update(float dt) override {
    for (int i = 0; i < R; ++i) {
      general_ui_internal::StepInstance(&models_[i], dt);
      StepFollowUp(i, true);
    }
  }

  void Draw() override {
    Matrix44 view, projection;
    general_ui_internal::UiCameraMatrices(&view, &projection);
    for (int i = 0; i < R; ++i) {
      general_ui_internal::DrawPlaced(&models_[i], view, projection, attach_base_matrices_[i],
                                      attach_matrices_[i]);
    }
  }

  void UpdateMotions(float dt) override {
    for (int i = 0; i < R; ++i) {
      models_[i].UpdateMotion(dt);
      models_[i].AdvanceMatAnim(dt);
      StepFollowUp(i, true);
    }
  }

  void UpdateSkeletons() override {
    for (ModelInstance& m : models_) {
      m.UpdateSkeleton(nullptr);
      m.EndFrame();
    }
  }

  void UpdateModel(int i, float dt) override {
    if (!ValidModel(i)) return;
    StepFollowUp(i, false);
    general_ui_internal::StepInstance(&models_[i], dt);
  }

  void DrawModel(int i) override {
    if (!ValidModel(i)) return;
    Matrix44 view, projection;
    general_ui_internal::UiCameraMatrices(&view, &projection);
    general_ui_internal::DrawPlaced(&models_[i], view, projection, nullptr, attach_matrices_[i]);
  }

  void Bind(const CatAssetInfo* package, const char* name, bool visible) override;

  void CreateModel(int i, CRmd* model, CTexture* textures, int joints, bool visible) override {
    if (!ValidModel(i) || model_remap_[i] != kExcluded) return;
    work_buffers_[i] = general_ui_internal::CreateInstance(&models_[i], work_buffers_[i], memory_pool_, model,
                                                           textures, std::max(joints, 1), visible);
    bound_ = 1;
  }

  void SetClip(int c, CRmo* motion, const uint8_t* mat_anim, int32_t mat_anim_size) override {
    if (!ValidClip(c) || clip_remap_[c] != kExcluded) return;
    clip_motions_[c] = motion;
    clip_mat_anims_[c] = mat_anim;
    clip_mat_anim_sizes_[c] = mat_anim != nullptr ? std::max(mat_anim_size, 0) : 0;
    bound_ = 1;
  }

  void CopyFrom(int dst_model, int dst_clip, GeneralUIBase* src, int src_model, int src_clip, int model_count,
                int clip_count, bool visible) override;

  void SetModelRemap(int i, int entry) override {
    if (ValidModel(i) && bound_ == 0) model_remap_[i] = entry;
  }
  void SetClipRemap(int c, int entry) override {
    if (ValidClip(c) && bound_ == 0) clip_remap_[c] = entry;
  }
  void SetFollowUp(int c, int next, bool loop) override {
    if (!ValidClip(c)) return;
    follow_ups_[c] = (static_cast<uint32_t>(next) & kNoFollowUp) | (loop ? kFollowUpLoops : 0u);
  }

  ModelInstance* GetModel(int i) override { return ValidModel(i) ? &models_[i] : nullptr; }
  CRmo* GetClipMotion(int c) const override { return ValidClip(c) ? clip_motions_[c] : nullptr; }
  const uint8_t* GetClipMatAnim(int c, int32_t* size_out) const override {
    if (size_out != nullptr) *size_out = ValidClip(c) ? clip_mat_anim_sizes_[c] : 0;
    return ValidClip(c) ? clip_mat_anims_[c] : nullptr;
  }

  void Release() override {
    for (int i = 0; i < R; ++i) {
      general_ui_internal::ReleaseInstance(&models_[i], work_buffers_[i], memory_pool_);
      work_buffers_[i] = nullptr;
      attach_matrices_[i] = attach_base_matrices_[i] = nullptr;
      model_remap_[i] = current_clips_[i] = -1;
    }
    for (int c = 0; c < C; ++c) {
      clip_motions_[c] = nullptr;
      clip_mat_anims_[c] = nullptr;
      clip_mat_anim_sizes_[c] = 0;
      follow_ups_[c] = kNoFollowUp;
      clip_remap_[c] = -1;
    }
    bound_ = 0;
  }

  void Play(int i, int c, bool loop, bool restart) override {
    if (!ValidModel(i) || !ValidClip(c)) return;
    current_clips_[i] = c;
    general_ui_internal::PlayClip(&models_[i], clip_motions_[c], clip_mat_anims_[c], clip_mat_anim_sizes_[c],
                                  loop, restart);
  }

  bool IsClipEnded(int i) const override { return !ValidModel(i) || models_[i].IsMotionFinished(0); }
  int GetCurrentClip(int i) const override { return ValidModel(i) ? current_clips_[i] : -1; }

  int OffsetBone(int i, const char* bone, float x, float y, float z) override {
    const int b = FindBone(i, bone);
    if (b < 0) return -1;
    if (Matrix44* m = general_ui_internal::FinalMatrix(models_[i], b)) {
      m->r[3].x += x;
      m->r[3].y += y;
      m->r[3].z += z;
    }
    return b;
  }

  void OffsetAttach(int i, float x, float y, float z) override {
    Matrix44* m = GetAttachMatrix(i);
    if (m == nullptr) return;
    m->r[3].x += x;
    m->r[3].y += y;
    m->r[3].z += z;
  }

  void SetBoneLocalScale(int i, const char* bone, float x, float y, float z) override {
    const int b = FindBone(i, bone);
    if (b >= 0) general_ui_internal::SetDiagonal(models_[i].GetLocalMatrix(b), x, y, z);
  }

  void SetBoneScale(int i, const char* bone, float x, float y, float z) override {
    const int b = FindBone(i, bone);
    if (b >= 0) general_ui_internal::SetDiagonal(general_ui_internal::FinalMatrix(models_[i], b), x, y, z);
  }

  Float4 GetBonePosition(int i, const char* bone, bool through_attach) const override {
    const Matrix44* m = GetBoneMatrix(i, bone);
    if (m == nullptr) return Float4{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 p = m->r[3];
    // GetBoneMatrix has refused a bad index already; the compiler cannot
    // see that through the virtual call.
    if (through_attach && ValidModel(i) && attach_matrices_[i] != nullptr) {
      if (attach_base_matrices_[i] != nullptr) TransformPoint(attach_base_matrices_[i], &p, &p);
      TransformPoint(attach_matrices_[i], &p, &p);
    }
    return p;
  }

  Float4 GetBoneFinalPosition(int i, const char* bone) const override {
    const Matrix44* m = GetBoneFinalMatrix(i, bone);
    return m != nullptr ? m->r[3] : Float4{0.0f, 0.0f, 0.0f, 1.0f};
  }

  Float4 GetBoneScale(int i, const char* bone) const override {
    Float4 scale{1.0f, 1.0f, 1.0f, 1.0f};
    if (const Matrix44* m = GetBoneMatrix(i, bone)) GetMatrixScale(&scale, m);
    return scale;
  }

  void SwapTextures(int i, int a, int b) override {
    if (ValidModel(i)) general_ui_internal::SwapTextureSlots(models_[i].GetTextureSet(), a, b);
  }

  TextureRecord* SetTexture(int i, int slot, TextureRecord* texture) override {
    return ValidModel(i) ? general_ui_internal::PutTexture(models_[i].GetTextureSet(), slot, texture)
                         : nullptr;
  }

  TextureRecord* CopyTexture(int i, int slot, const CTexture* source, int source_slot) override {
    if (!ValidModel(i) || !general_ui_internal::HasSlot(source, source_slot)) return nullptr;
    return general_ui_internal::PutTexture(models_[i].GetTextureSet(), slot,
                                           general_ui_internal::TextureAt(source, source_slot));
  }

  void SetVisible(int i, bool visible) override {
    if (ValidModel(i)) models_[i].SetVisible(visible ? 1 : 0);
  }
  bool IsVisible(int i) const override { return ValidModel(i) && models_[i].IsVisible(); }

  void AttachModelToWidget(GeneralUIBase* other, int other_model, const char* bone, int i) override {
    if (!ValidModel(i) || other == nullptr) return;
    attach_matrices_[i] = other->GetBoneMatrix(other_model, bone);
    attach_base_matrices_[i] = other->GetAttachMatrix(other_model);
  }

  void AttachModelToBoneName(int src_model, const char* bone, int i) override {
    if (!ValidModel(src_model)) return;
    AttachModelToBone(src_model, bone != nullptr ? models_[src_model].FindBone(bone) : 0, i);
  }

  void AttachModelToBone(int src_model, int bone, int i) override {
    if (!ValidModel(i) || !ValidModel(src_model)) return;
    attach_matrices_[i] = models_[src_model].GetBoneMatrix(bone);
    attach_base_matrices_[i] =
        attach_matrices_[i] != nullptr ? general_ui_internal::FinalMatrix(models_[src_model], bone) : nullptr;
  }

  void DetachModel(int i) override {
    if (ValidModel(i)) attach_matrices_[i] = attach_base_matrices_[i] = nullptr;
  }

  void SetAttachMatrix(int i, Matrix44* m) override {
    if (ValidModel(i)) attach_matrices_[i] = m;
  }

  Matrix44* GetBoneMatrix(int i, const char* bone) const override {
    const int b = FindBone(i, bone);
    return b >= 0 ? models_[i].GetBoneMatrix(b) : nullptr;
  }

  Matrix44* GetBoneFinalMatrix(int i, const char* bone) const override {
    const int b = FindBone(i, bone);
    return b >= 0 ? general_ui_internal::FinalMatrix(models_[i], b) : nullptr;
  }

  Matrix44* GetAttachMatrix(int i) const override { return ValidModel(i) ? attach_matrices_[i] : nullptr; }

 private:
  static bool ValidModel(int i) { return i >= 0 && i < R; }
  static bool ValidClip(int c) { return c >= 0 && c < C; }
  int FindBone(int i, const char* bone) const { return ValidModel(i) ? models_[i].FindBone(bone) : -1; }

  // When model i's clip has ended and names a follow-up, that clip starts.
  void StepFollowUp(int i, bool restart) {
    const int current = current_clips_[i];
    if (!ValidClip(current) || !models_[i].IsMotionFinished(0)) return;
    const uint32_t word = follow_ups_[current];
    const int next = static_cast<int>(word & kNoFollowUp);
    if (word == kNoFollowUp || !ValidClip(next)) return;
    Play(i, next, (word & kFollowUpLoops) != 0, restart);
  }

  ModelInstance models_[R];
  void* work_buffers_[R];
  Matrix44* attach_matrices_[R];
  Matrix44* attach_base_matrices_[R];
  CRmo* clip_motions_[C];
  const uint8_t* clip_mat_anims_[C];
  int32_t clip_mat_anim_sizes_[C];
  int32_t memory_pool_ = 0;
  int32_t model_remap_[R];
  int32_t clip_remap_[C];
  int32_t current_clips_[R];
  uint32_t follow_ups_[C];
  uint8_t bound_ = 0;
};

template <int R, int C>
void GeneralUI<R, C>::Bind(const CatAssetInfo* package, const char* name, bool visible) {
  int joints = -1;
  for (int c = 0; c < C; ++c) {
    int entry = clip_remap_[c];
    if (entry == kExcluded) continue;
    if (entry == -1) entry = c;
    clip_mat_anims_[c] = general_ui_internal::FindMatAnim(package, name, entry, &clip_mat_anim_sizes_[c]);
    clip_motions_[c] = general_ui_internal::FindMotion(package, name, entry);
    joints = std::max(joints, general_ui_internal::JointCount(clip_motions_[c]));
  }
  if (joints <= 0) joints = 1;
  for (int i = 0; i < R; ++i) {
    int entry = model_remap_[i];
    if (entry == kExcluded) continue;
    if (entry == -1) entry = i;
    work_buffers_[i] = general_ui_internal::CreateInstance(
        &models_[i], work_buffers_[i], memory_pool_, general_ui_internal::FindModel(package, name, entry),
        general_ui_internal::FindTextureSet(package, name, entry), joints, visible);
    attach_matrices_[i] = attach_base_matrices_[i] = nullptr;
  }
  bound_ = 1;
}

template <int R, int C>
void GeneralUI<R, C>::CopyFrom(int dst_model, int dst_clip, GeneralUIBase* src, int src_model, int src_clip,
                               int model_count, int clip_count, bool visible) {
  if (src == nullptr) return;
  int joints = -1;
  for (int k = 0; k < clip_count; ++k) {
    const int from = src_clip + k;
    if (from < 0 || from >= src->GetClipCount()) continue;
    int32_t size = 0;
    const uint8_t* mat_anim = src->GetClipMatAnim(from, &size);
    CRmo* motion = src->GetClipMotion(from);
    SetClip(dst_clip + k, motion, mat_anim, size);
    joints = std::max(joints, general_ui_internal::JointCount(motion));
  }
  for (int k = 0; k < model_count; ++k) {
    const ModelInstance* from = src->GetModel(src_model + k);
    if (from == nullptr) continue;
    CreateModel(dst_model + k, from->GetModel(), from->GetTextureSet(), joints, visible);
  }
}
