#pragma once
// CRmd: one model built in place on a block of "rmd0" data (rmd_format.h).
//
// Building (MakeData) checks the block, converts its vertex data in place
// to the layout the vertex programs read, makes one vertex buffer and one
// index buffer per draw range, and turns every mesh's shape command words
// into ShapeCommand records (material, draw range, bone palette, number)
// held in the ShapeDataBuffer together with the instance world matrices.
// The block stays the model's geometry: the owner keeps it alive and
// unchanged for the model's life, and builds one model per block.
//
// Drawing runs a mesh's records: a material record binds its shader
// variant, textures and texture vectors; a draw record draws its index
// range; a palette record uploads up to 32 skin matrices. Two material
// paths exist: the plain one (DrawMesh) with automatic texture scrolling,
// and the instance path (DrawMeshForInstance) that the game's model
// instance uses, with per-mesh culling, material opacity and the offsets
// material animation writes (mat_anim.h).
//
// The skeleton (bones, inverse bind matrices, pose, bone and skin
// matrices) is in rmd_skeleton.cpp. The owner's buffers receive bone and
// skin matrices; the model only points at them.
//
// The toon model derives from CRmd: it replaces MakeData,
// BindMaterialShaders, the destructor, Init and Release, and walks the same
// records for its outline pass through the protected members.
#include <cstddef>
#include <cstdint>

#include "graphics/device/texture_record.h"
#include "graphics/model/rmd_format.h"
#include "graphics/shader/shader_bank.h"
#include "platform/gfx/gfx_device.h"
#include "system/memory/memory.h"
#include "system/vector_math.h"

class CCamera;
class CTexture;
struct MatAnimData;

// One reserved command record of a mesh.
struct ShapeCommand {
  int32_t kind;                        // 1 empty, 2 material, 3 draw, 4 bone palette, 5 number
  int32_t shader_id;                   // material: the shader's id in the package, -1 absent
  RmdMaterial* material;               // kind 2
  const RmdDrawRange* range;           // kind 3
  const RmdBonePalette* palette;       // kind 4
  int32_t number;                      // kind 5
  qv::gfx::IndexBuffer* index_buffer;  // kind 3; null draws nothing
  uint32_t lowest;                     // lowest and highest vertex index of the range
  uint32_t highest;
  uint32_t attribute_flags;        // kind 2: what the variant was chosen for
  float u_phase[kRmdMaxBindings];  // automatic scroll phases per binding
  float v_phase[kRmdMaxBindings];
  ShaderVariantEntry* main;
  ShaderVariantEntry* outline;
  ShaderVariantEntry* alt_main;
  ShaderVariantEntry* alt_outline;
};

// One per RmdMesh, in data order.
struct MeshState {
  int16_t command_count;
  uint16_t cull_mode;  // 0 none, 1 clockwise, 2 counter-clockwise
  float box_min[3];
  float box_max[3];
  ShapeCommand* first;
};

class CRmd {
 public:
  // Load states.
  static constexpr int kLoadIdle = 0, kLoadOpen = 1, kLoadReading = 2, kLoadBuilt = 3;
  static constexpr int kMaxElements = 8;

  CRmd();
  CRmd(const CRmd&) = delete;
  CRmd& operator=(const CRmd&) = delete;

  // ------------------------------------------------------------ building
  // Builds the model on a block of size bytes; true when built. A block
  // that fails CheckRmdData is not touched and the model stays not loaded.
  virtual bool MakeData(void* data, size_t size, int matrix_capacity);
  // Releases index buffers and variants, frees the MeshState array.
  virtual void ReleaseShapes();
  // The element list, stride and vertex declaration of the layout.
  virtual void BuildVertexElements();
  // The shader variants of one material record, whose shader_id the build
  // has set; variant is the number passed to FindShaderVariant (the matrix
  // capacity).
  virtual void BindMaterialShaders(ShapeCommand* record, int variant);
  // ------------------------------------------------- per-command drawing
  virtual void BeginMaterial(ShapeCommand* record);
  virtual void DrawRange(ShapeCommand* record);
  virtual void SetMaterial(ShapeCommand* record);
  virtual void SetBonePalette(ShapeCommand* record, int ignored = 0);

  virtual ~CRmd();
  // Resets every field to empty with the mode; frees nothing. Mode 1 picks
  // the simple shader ids; 2..5 enable the whole-model cull test, 2 also
  // the per-mesh test, 3..5 the fog parameters on the instance path.
  virtual void Init(int mode);
  // Releases everything, then Init(0).
  virtual void Release();
  // Around a device reset: -1 when not loaded, else 0.
  virtual int ReleaseDeviceResources();
  virtual int RestoreDeviceResources();
  virtual int AfterDeviceReset() { return 0; }
  virtual bool IsLoaded() const { return data_ != nullptr; }
  virtual bool HasBones() const { return bone_count_ > 0; }
  // A model file, step by step: 0 while loading and once built, -1 on
  // failure and when called again after the build.
  virtual int Load(const char* path, int matrix_capacity);
  // 0 built, -1 failure. The caller owns the data and keeps it alive.
  virtual int MakeFromMemory(void* data, size_t size, int ignored, int matrix_capacity);
  // 0 built, -1 failure; the model builds on its own copy (model memory).
  virtual int MakeFromCopy(const void* source, size_t size, int ignored, int matrix_capacity);

  // ------------------------------------------------------------ textures
  // Slot i = the object's record i; answers the object's texture count.
  virtual int SetTextures(const CTexture* object);
  virtual void SetOverrideTexture(int slot, const CTexture* object, int index);
  virtual int ClearOverrideTextures();
  virtual void SetTexture(TextureRecord* texture, int slot);
  virtual TextureRecord* FindStageTexture(int mesh, int stage) const;
  virtual TextureRecord* GetTexture(int slot) const;

  // ------------------------------------------------------------ skeleton
  // Parent (with its mark) and offset (x, y, z, 1); false past the bones.
  virtual bool GetBone(int bone, int* parent, Float4* offset) const;
  // mark adds 1000 to a parent below 1000, clearing it subtracts 1000 from
  // one at 1000 or more; a given offset replaces the bone's.
  virtual bool SetBone(int bone, bool mark, const Float4* offset);
  // Binds each bone to matrices[j] of the first joint j whose name hash
  // equals the bone's (a motion passes its joint name hashes in joint
  // order); bones without a joint keep their pointer. With no joints or no
  // matrices, or while the pose is not bound, every pose pointer is cleared
  // first.
  virtual void BindPose(const uint32_t* joint_names, int joint_count, const Matrix44* matrices);

  // ------------------------------------------------------------- culling
  virtual void ClearDrawPass() { draw_pass_ = 0; }
  virtual void SetAllMeshCull(int mode);
  virtual void SetMeshCull(int mesh, int mode);
  // -1 = each mesh's own mode, 0..2 = that mode for every mesh (plain path).
  virtual void SetCullOverride(int mode);
  // 0, 1, 2, or 3 for a mesh at or past the mesh count.
  virtual int GetMeshCull(int mesh) const;

  // ------------------------------------------------------------ matrices
  virtual void SetTransforms(const Matrix44* local, const Matrix44* worlds, const Matrix44* view,
                             const Matrix44* projection, int count);
  virtual void SetLocalMatrix(const Matrix44* local);
  // Ignored when count is above the matrix capacity.
  virtual void SetWorldMatrices(const Matrix44* worlds, int count);
  virtual void SetViewMatrix(const Matrix44* view);
  virtual void SetProjectionMatrix(const Matrix44* projection);
  // The owner's arrays of bone-count matrices (null: none).
  virtual void SetPoseMatrices(const Matrix44* matrices);
  virtual void SetBoneMatrixBuffer(Matrix44* matrices);
  virtual void SetSkinMatrixBuffer(Matrix44* matrices);
  virtual void GetWorldMatrix(Matrix44* out, int index) const;
  virtual void GetBoneMatrix(Matrix44* out, int bone) const;
  virtual void GetSkinMatrix(Matrix44* out, int bone) const;
  virtual int GetBoneCount() const { return bone_count_; }
  // First bone with the name hash, -1 when none.
  virtual int FindBone(uint32_t name_hash) const;
  virtual int FindBoneByName(const char* name) const;
  virtual int GetMeshCount() const { return mesh_count_; }
  virtual const RmdBone* GetBones() const { return bones_; }
  // Bone matrices from the pose; mask (optional) holds one byte per bone, 0
  // keeps that bone at its bind offset.
  virtual void UpdateBones(const uint8_t* mask);
  // Skin matrices (inverse bind x bone) and the texture scroll phases.
  virtual void Advance();

  // ------------------------------------------------------------- drawing
  virtual int BeginDraw();
  // 1 drawn; -1 not loaded, mesh out of range or the model colour clear.
  virtual int DrawMesh(int mesh);
  virtual int DrawAll();
  virtual int EndDraw();
  virtual void SetTextureScroll(int mesh, int slot, int u, int v);
  virtual void StopTextureScroll(int mesh, int slot);
  virtual void SetScrollFrozen(bool frozen) { scroll_frozen_ = frozen ? 1 : 0; }
  virtual void UpdateViewProjection();

  // ------------------------------------------------------ bounds and view
  // Mesh -1 (or none given) tests the whole model box.
  virtual bool IsMeshInView(int mesh, CCamera* camera, const Matrix44* world, const Float4* scale);
  virtual bool TestBounds(CCamera* camera, const Matrix44* world, const Float4* centre, const Float4* half);
  virtual bool GetMeshBounds(int mesh, Float4* centre, Float4* half, const Float4* scale) const;
  virtual bool IsMeshVisible(int mesh);
  virtual bool IsVisible();
  virtual void GetMeshCentre(Float4* out, int mesh) const;
  virtual void ScaleBoundsMax(const Float4* scale);

  // ----------------------------------------------------- instance path
  // 1 drawn, -1 skipped (not loaded, mesh out of range, colour clear,
  // culled).
  int DrawMeshForInstance(int mesh);
  int DrawAllForInstance();
  bool SetMaterialForInstance(ShapeCommand* record);
  void RunMeshCommands(int mesh, bool for_instance);
  void SetStageTexture(int stage, int slot);
  void SetFog();
  bool IsBoxVisible(const float box_min[3], const float box_max[3], const Float4* centre);

  // ------------------------------------------------------ material data
  // First material with the name hash, -1 when none.
  int FindMaterialByName(uint32_t name_hash) const;
  // Slot of binding 0..4 of a material; -1 when either is out of range.
  int GetMaterialTextureSlot(int material, int binding) const;
  int GetMaterialCount() const;
  RmdMaterial* GetMaterial(int index) const;
  // Material animation's writers (mat_anim.cpp): the keys of one frame
  // position into the materials. The data must have passed
  // CheckMatAnimData (CMatAnim::Play keeps only such data). Nothing when
  // not loaded.
  void ApplyMaterialOffsets(const MatAnimData* data, float frame);
  void ApplyMaterialAlphas(const MatAnimData* data, float frame, float strength, float* out_alpha);
  // Every material of the mesh gets the opacity; false when not loaded.
  bool SetMeshAlpha(int mesh, float alpha);
  void GetHeldBoneMatrix(Matrix44* out) const { *out = held_bone_matrix_; }

  // ------------------------------------------- set by the model instance
  // The source of local override matrices, one per bone; null: none.
  void SetLocalOverrides(const Matrix44* matrices) { local_overrides_ = matrices; }
  const Matrix44* GetLocalOverrides() const { return local_overrides_; }
  // Each listed bone takes its local matrix from the overrides during the
  // next BuildSkeleton. Bones outside 0..bone count - 1 are skipped.
  void MarkOverrideBones(const int32_t* bones, int count);
  // Clears the marks of the listed bones, or of every bone when null.
  void UnmarkOverrideBones(const int32_t* bones, int count);
  bool IsOverrideMarked(int bone) const;
  // Model-space matrices into the bone matrix buffer: a marked bone
  // composes its override (plus its offset) unless flags are given and its
  // flag is 0; every other bone, and every bone while no override source
  // is set, takes its rest pose. The held bone keeps its rest pose and its
  // local matrix goes to the held-bone matrix. Nothing without a skeleton.
  void BuildSkeleton(const uint8_t* flags);
  // For each listed bone: bone matrix = offsets[bone] x bone matrix.
  void ApplyBoneOffsets(const Matrix44* offsets, const int32_t* bones, int count);
  // out[i] = inverse bind of bone i x bone matrix i, for every bone.
  void ComputeSkinMatrices(Matrix44* out) const;
  // out = inverse bind of the bone x m; false (nothing written) without a
  // skeleton or for a bone outside it.
  bool ComputeSkinMatrix(Matrix44* out, const Matrix44& m, int bone) const;
  Matrix44* GetSkinMatrixBuffer() const { return skin_matrices_; }
  Matrix44* GetBoneMatrixBuffer() const { return bone_matrices_; }
  // The model's own matrix (SetLocalMatrix).
  void GetModelMatrix(Matrix44* out) const { *out = local_matrix_; }
  void SetCullCamera(CCamera* camera) { cull_camera_ = camera; }
  void SetDrawFlag(uint8_t flag) { draw_flag_ = flag; }
  void SetHeldBone(int bone) { held_bone_ = bone; }
  void SetPoseBound(bool bound) { pose_bound_ = bound ? 1 : 0; }

  // ---------------------------------------------------------- read-outs
  int GetMode() const { return mode_; }
  // The mode word alone, without Init's reset (see Init).
  void SetMode(int mode) { mode_ = mode; }
  int GetLoadState() const { return load_state_; }
  uint32_t GetFlags() const { return flags_; }
  int GetPaletteSize() const { return palette_size_; }
  const MeshState* GetMeshState(int mesh) const;
  const VertexElementDesc* GetElements(int* count) const;
  int GetStride() const { return stride_; }
  int GetVertexDeclarationIndex() const { return vertex_declaration_; }
  const uint8_t* GetVertexData() const;
  uint32_t GetVertexCount() const;
  qv::gfx::VertexBuffer* GetVertexBuffer() const { return vertex_buffer_; }
  const Float4& GetBoxMin() const { return box_min_; }
  const Float4& GetBoxMax() const { return box_max_; }
  const Float4& GetBoxCentre() const { return box_centre_; }
  int GetMatrixCapacity() const { return matrix_capacity_; }
  int GetMatrixCount() const { return matrix_count_; }
  const Matrix44* GetInverseBind() const { return inverse_bind_; }
  const Matrix44* GetBonePose(int bone) const;
  void SetBonePose(int bone, const Matrix44* pose);

 protected:
  // A material's common start: clears the draw-ready flag, takes the world
  // (matrix 0, or the identity for instanced worlds) and lets the shader
  // control prepare; false without a current shader.
  bool PrepareMaterialDraw(ShapeCommand* record, Matrix44* world);
  void SetSceneMatrices(const Matrix44& world) const;
  // Loaded, the mesh exists and the model colour is not clear.
  bool IsMeshDrawable(int mesh) const;
  // The slot is 0..127 and holds a texture.
  bool SlotHasTexture(int32_t slot) const {
    return slot >= 0 && slot < kRmdTextureSlots && textures_[slot] != nullptr;
  }
  // Triangles of a draw record (16 bits of the count with 16-bit indices).
  uint32_t RangeTriangles(const ShapeCommand* record) const;
  // Draws a draw record's triangles from its index buffer; a draw refused
  // for lack of video memory sets render error bit 0.
  void SubmitRange(const ShapeCommand* record, uint32_t tris);
  // Calls fn(record, binding) for every binding of the mesh's materials
  // that uses texture slot `slot`.
  template <typename Fn>
  void ForEachBindingOfSlot(int mesh, int slot, Fn fn);
  // Steps of the build.
  void ConvertCompactVertices();
  bool InterleaveVertices();
  bool AllocMeshStates(int count);
  void CreateRangeBuffer(ShapeCommand* record);
  bool CreateVertexBuffer();
  // The element list of a material record, as the variant lookup wants it.
  int MaterialElements(const RmdMaterial* material, VertexElementDesc* out, uint32_t* flags) const;
  // The records of every mesh, in order.
  template <class F>
  void ForEachRecord(F&& f) {
    for (int m = 0; m < mesh_count_; ++m) {
      for (int i = 0; i < meshes_[m].command_count; ++i) f(m, &meshes_[m].first[i]);
    }
  }

  // Data.
  MemAllocInfo data_alloc_;  // the block, when the model owns it
  uint8_t* data_ = nullptr;  // null: not loaded
  size_t data_size_ = 0;
  qv::gfx::VertexBuffer* vertex_buffer_ = nullptr;
  MemAllocInfo shape_data_;  // "CRmd::MakeData Create ShapeDataBuffer"
  MemAllocInfo mesh_alloc_;  // the MeshState array
  // Section pointers resolved from the header.
  RmdMesh* mesh_data_ = nullptr;
  const uint16_t* command_words_ = nullptr;
  RmdBonePalette* palettes_ = nullptr;
  RmdMaterial* materials_ = nullptr;
  uint32_t material_count_ = 0;
  const RmdDrawRange* draw_ranges_ = nullptr;
  const uint8_t* indices_ = nullptr;
  uint8_t* vertices_ = nullptr;
  uint32_t vertex_count_ = 0;
  const uint8_t* texture_table_ = nullptr;

  int mode_ = 0;
  CCamera* cull_camera_ = nullptr;
  Matrix44 view_projection_;
  TextureRecord* textures_[kRmdTextureSlots];
  TextureRecord* overrides_[kRmdTextureSlots];
  char file_name_[64];
  uint32_t flags_ = 0;
  int palette_size_ = 0;
  const Matrix44* inverse_bind_ = nullptr;
  int inverse_bind_count_ = 0;
  RmdBone* bones_ = nullptr;
  int bone_count_ = 0;
  MeshState* meshes_ = nullptr;
  int mesh_count_ = 0;
  int matrix_capacity_ = 0;
  int matrix_count_ = 0;
  Float4 box_min_, box_max_, box_centre_;
  VertexElementDesc elements_[kMaxElements];
  int element_count_ = 0;
  int stride_ = 0;
  Matrix44 local_matrix_, view_matrix_, projection_matrix_;
  Matrix44* world_matrices_ = nullptr;
  const Matrix44** bone_poses_ = nullptr;  // per bone, in the ShapeDataBuffer
  uint8_t* override_marks_ = nullptr;      // per bone, in the ShapeDataBuffer
  const Matrix44* local_overrides_ = nullptr;
  const Matrix44* pose_matrices_ = nullptr;
  Matrix44* bone_matrices_ = nullptr;
  Matrix44* skin_matrices_ = nullptr;
  ShaderVariantEntry* current_shader_ = nullptr;
  int vertex_declaration_ = -1;
  uint8_t scroll_frozen_ = 0;
  int held_bone_ = -1;
  Matrix44 held_bone_matrix_;
  int load_state_ = kLoadIdle;
  int file_slot_ = -1;
  bool owns_data_ = false;
  int cull_override_ = -1;
  uint8_t draw_ready_ = 0;
  uint8_t draw_pass_ = 0;
  uint8_t pose_bound_ = 0;
  uint8_t draw_flag_ = 0;
};

// The material opacity and the first shininess value the instance path
// sets (program-wide game shader parameters).
void SetMaterialShininess(float value);
