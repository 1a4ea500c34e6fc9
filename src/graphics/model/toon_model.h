#pragma once
// CRmd_Toon: the model of every packed asset's model entry. A CRmd with a
// second, optional pass that outlines it: each mesh is drawn again with
// its materials' outline variants, its faces culled the other way from
// the mesh pass and with a depth bias, so the faces the mesh pass hides
// form a contour around the model.
//
// The mesh pass is CRmd's, unchanged. The owner draws the outline as a
// pass of its own with the same matrices, cull camera and skin matrices:
//   model.BeginDraw(); model.DrawAllOutlines(0); model.EndDraw();
//   model.ClearOverrideTextures();
//
// The light, high-light and outline setters change program-wide scene
// parameters, not the model; the game's per-material set-up may overwrite
// the outline colour and parameters before a draw.
#include <cstddef>
#include <cstdint>

#include "graphics/device/device.h"
#include "graphics/model/rmd.h"
#include "system/memory/memory.h"
#include "system/vector_math.h"

class CRmd_Toon : public CRmd {
 public:
  // Outline shader ids: the plain outline, the outline of fogged models
  // (mode 3) and the outline of "RIM1" materials.
  static constexpr int kOutlineShader = 50;
  static constexpr int kOutlineFogShader = 86;
  static constexpr int kOutlineRimShader = 107;

  CRmd_Toon();
  ~CRmd_Toon() override;

  // CRmd's build, then one outline cull mode per mesh: the opposite of the
  // mesh's (1 -> 2, 2 -> 1), and 2 for a two-sided mesh.
  bool MakeData(void* data, size_t size, int matrix_capacity) override;
  // The main variant (no simple-mode remapping), and for a model with
  // normals whose binding 0 has a texture slot the outline variant (107
  // for "RIM1" materials, else 50; in mode 3 also the alternative 86).
  void BindMaterialShaders(ShapeCommand* record, int variant) override;
  // CRmd::Init, then no outline data and both bias words 0.
  void Init(int mode) override;
  // Frees the outline cull modes, then CRmd::Release.
  void Release() override;

  // --------------------------------------------- per-command outline steps
  void BeginOutline(ShapeCommand* record);
  void DrawOutlineRange(ShapeCommand* record);
  void SetOutlineMaterial(ShapeCommand* record);

  // ------------------------------------------ program-wide toon settings
  // Light 0's direction on the current shader control.
  void SetLightDirection(const Float4* v);
  void SetHighLightDirection(const Float4* v);
  void SetHighLightColour(const Float4* v);
  // Outline parameters (toon outline value x thickness, 0, 0, 0).
  void SetOutlineThickness(float thickness);
  void SetOutlineColour(const Float4* v);

  // The words handed to the device as slope-scaled and constant depth
  // bias during the outline draws (each the bit pattern of a float).
  void SetDepthBias(uint32_t slope, uint32_t bias);
  // Two values an owner keeps with the model (0, 0 after Init).
  void SetToonParams(int a, int b) {
    toon_a_ = a;
    toon_b_ = b;
  }
  void GetToonParams(int* a, int* b) const {
    if (a != nullptr) *a = toon_a_;
    if (b != nullptr) *b = toon_b_;
  }
  void GetDepthBias(uint32_t* slope, uint32_t* bias) const;

  // ------------------------------------------------------------ drawing
  // 1 drawn; -1 not loaded, mesh outside the mesh count, model colour
  // clear, or (with cull_test) the mesh not visible.
  int DrawOutlineMesh(int mesh, uint8_t cull_test);
  int DrawAllOutlines(uint8_t cull_test);
  // Mode 0 none, 1 clockwise, 2 counter-clockwise; a mesh outside the
  // count or another mode changes nothing.
  void SetOutlineCull(int mode, int mesh);
  void SetAllOutlineCull(int mode);
  // The outline cull mode of a mesh; -1 outside the count or before the
  // build.
  int GetOutlineCull(int mesh) const;

  // Registers the model's device buffers for release and restore around a
  // device reset (CRecoverResourceManager).
  RecoverableDeviceObject* GetRecoveryHook() { return &recovery_; }

 private:
  class RecoveryHook : public RecoverableDeviceObject {
   public:
    explicit RecoveryHook(CRmd* model) : model_(model) {}
    void ReleaseDeviceResources() override { model_->ReleaseDeviceResources(); }
    void RestoreDeviceResources() override { model_->RestoreDeviceResources(); }
    void AfterDeviceReset() override { model_->AfterDeviceReset(); }

   private:
    CRmd* model_;
  };

  void FreeOutlineCull();

  MemAllocInfo outline_alloc_;
  int32_t* outline_cull_ = nullptr;  // one per mesh after the build
  uint32_t slope_bias_ = 0;
  uint32_t depth_bias_ = 0;
  int toon_a_ = 0;
  int toon_b_ = 0;
  RecoveryHook recovery_{this};
};
