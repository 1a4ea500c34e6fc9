#pragma once
// The costume-break scene of the in-stage display: a short 3D animation
// over the stage while a stage-event sequence breaks a character's costume.
// The display package's "COSBRK_UI" model is animated once by its motion
// and material animation and drawn with the costume texture the sequence
// hands over, bound to sampler stage 1 where the model's second texture
// coordinates read it.
//
// Lifecycle, driven by the display: Init with the display, Setup once its
// package is set up, Open and Close from the sequences, Update once a frame
// and Step at the scene's update sections while the display is in its
// costume-break state, Draw first in the display's 3D pass, Release at the
// end of the stage.
//
// Threads: Open, Close, Update and Step on MainThread, Draw on DispThread;
// the scene keeps the two apart.
#include <cstddef>
#include <cstdint>

#include "ui/widgets/ui_layers.h"

class CRmd_Toon;
class CRmo;
class CTexture;
struct CatAssetInfo;
struct TextureRecord;

namespace ActUiCtrl {

class CCostumeBreak {
 public:
  static constexpr const char* kEntryName = "COSBRK_UI";
  // The package holds one motion with its material animation: entry 0.
  static constexpr int kMotionEntries = 1;
  static constexpr int kRow = 0;
  static constexpr int kTextureStage = 1;

  CCostumeBreak() = default;
  CCostumeBreak(const CCostumeBreak&) = delete;
  CCostumeBreak& operator=(const CCostumeBreak&) = delete;

  // The layer with one row; entries, texture and both bytes cleared.
  void Init();
  // The "COSBRK_UI" texture, model, motion and material animation of the
  // package (first of each); the model with its texture as the row.
  void Setup(const CatAssetInfo* package);
  // The layer released and the fields cleared.
  void Release();
  // Starts motion entry index (with the material animation after it) on
  // the row, keeps the texture, active and not finished. An index outside
  // the package's entries opens nothing.
  void Open(int index, TextureRecord* texture);
  // Inactive and finished: the drawing stops at once.
  void Close();
  // Once a frame in the costume-break state: a finished scene becomes
  // inactive; the layer's frame update; finished once the row's motion has
  // ended, so the scene shows one frame past its motion's end.
  void Update();
  // The layer's animation by dt, while active.
  void Step(float dt);
  // The texture to stage 1 (unless bound already), then the row while
  // active.
  void Draw();

  bool IsActive() const { return active_ != 0; }
  bool IsFinished() const { return finished_ != 0; }
  TextureRecord* GetTexture() const { return texture_; }
  CRmd_Toon* GetModel() const { return model_; }
  CRmo* GetMotion() const { return motion_; }
  const uint8_t* GetMatAnim() const { return mat_anim_; }
  CGame3DUi_Cat& GetLayer() { return layer_; }

 private:
  TextureRecord* texture_ = nullptr;
  CGame3DUi_Cat layer_;
  CTexture* model_texture_ = nullptr;
  CRmd_Toon* model_ = nullptr;
  CRmo* motion_ = nullptr;
  uint8_t* mat_anim_ = nullptr;
  size_t mat_anim_size_ = 0;
  uint8_t active_ = 0;
  uint8_t finished_ = 0;
};

}  // namespace ActUiCtrl
