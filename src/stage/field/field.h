#pragma once
// One field model: a cast of the static scenery, drawn in one of three
// groups (background, normal, translucent) with the shader kind of the
// field, and the indices of its touch chunks in the touch-polygon store,
// one per query kind (walls, ceilings, ground; -1 for none). Only the first
// field model's indices are read by the collision queries, which take its
// world matrix as the chunks' matrix.
//
// The update and post-update run on the update thread, the draws on the
// drawing thread (CCast's rules).
#include <cstddef>
#include <cstdint>

#include "cast/cast.h"

class CCamera;

// The draw group of a field model.
enum FieldDrawGroup : int32_t {
  kFieldBackground = 0,   // DrawBackground, before every normal model
  kFieldNormal = 1,       // Draw
  kFieldTranslucent = 2,  // DrawPassA: no depth writes
};

// The draw group a model entry's name gives: the first of "_B", "_N", "_A"
// that occurs in it (0, 1, 2); 0 when none does.
int FieldDrawGroupOfName(const char* name);
// The base its chunks are named after: the name up to, not including, its
// first underscore (the whole name without one), into out of `size` bytes;
// false, out empty, when it does not fit.
bool FieldChunkBase(const char* name, char* out, size_t size);

class CField : public CCast {
 public:
  static constexpr int kFieldCastKind = 3;

  // No camera, group 0, no touch chunks, option byte 0, an identity world
  // matrix and cast kind 3.
  CField();
  ~CField() override;
  // The cast's defaults, cast kind 3, and the field's own fields as built.
  void Reset() override;
  // Frees the models; the field's own fields as built.
  void Release() override;
  // Material animations by the step, motions by exactly one frame (the
  // scenery animates per update whatever the game speed), then skeletons.
  void Update(float dt) override;
  // Ends every instance's frame, the world matrix (left alone once fixed)
  // and the colour fade by the scaled frame time.
  void PostUpdate() override;
  // Group 1 only.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  // Group 2 only: an identity world matrix, depth writes off.
  void DrawPassA(const Matrix44& view, const Matrix44& projection) override;
  // Group 0 only.
  virtual void DrawBackground(const Matrix44& view, const Matrix44& projection);

  // The world matrix from the transform, once: it is not recomputed per
  // frame afterwards.
  void FixWorldMatrix();
  void SetCamera(CCamera* camera) { camera_ = camera; }
  CCamera* GetCamera() const { return camera_; }
  int GetDrawGroup() const { return draw_group_; }
  void SetDrawGroup(int group) { draw_group_ = group; }
  uint8_t GetModelOption() const { return model_option_; }
  void SetModelOption(uint8_t option) { model_option_ = option; }

  // Kind 0..2; other kinds are ignored (set) or read as -1 (get).
  void SetTouchChunkIndex(int kind, int index);
  int GetTouchChunkIndex(int kind) const;

 private:
  void ClearFieldFields();
  // Model 0 with the field's shader kind and fade colour; no depth writes
  // and an identity world for the translucent group.
  void DrawModel(const Matrix44& view, const Matrix44& projection, bool translucent);

  CCamera* camera_;
  int32_t draw_group_;
  int32_t spare_;
  int32_t touch_chunks_[3];
  uint8_t model_option_;
};
