/*
 * Draws one scenery model in the pass its draw group selects and keeps its animation, world matrix
 * and colour fade up to date. The three draw entry points test draw_group_ and share DrawModel, so
 * a model is drawn in at most one of them. DrawModel changes shared render state and puts it back
 * before it returns. The two name helpers turn a model entry's name into a draw group and into the
 * base name of its chunks.
 */
#include "stage/field/field.h"

#include <cstring>

#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_bank.h"
#include "system/frame_time.h"

namespace {

// The shader kind the field's models draw with.
constexpr int kFieldShaderKind = 3;
constexpr Float4 kFieldWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

// The order of the list decides, not the position in the name: "hill_A_B" gives 0 because "_B" is
// tried first.
int FieldDrawGroupOfName(const char* name) {
  const char* const groups[] = {"_B", "_N", "_A"};
  for (int g = 0; g < 3; ++g) {
    if (std::strstr(name, groups[g]) != nullptr) return g;
  }
  return kFieldBackground;
}

// The terminating null needs a byte too: "rock_N" gives "rock" and takes a size of at least 5.
// With size 0 nothing is written to out.
bool FieldChunkBase(const char* name, char* out, size_t size) {
  if (size == 0) return false;
  const size_t length = std::strcspn(name, "_");
  out[0] = '\0';
  if (length >= size) return false;
  std::memcpy(out, name, length);
  out[length] = '\0';
  return true;
}

CField::CField() {
  ClearFieldFields();
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  SetWorldMatrix(identity);
  SetKind(kFieldCastKind);
}

CField::~CField() { ClearFieldFields(); }

void CField::ClearFieldFields() {
  camera_ = nullptr;
  draw_group_ = kFieldBackground;
  spare_ = -1;
  touch_chunks_[0] = touch_chunks_[1] = touch_chunks_[2] = -1;
  model_option_ = 0;
}

void CField::Reset() {
  CCast::Reset();
  ClearFieldFields();
  SetKind(kFieldCastKind);
}

void CField::Release() {
  CCast::Release();
  ClearFieldFields();
}

void CField::Update(float dt) {
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (ModelInstance* m = GetModel(i)) m->AdvanceMatAnim(dt);
  }
  UpdateMotion(1.0f);
  UpdateSkeleton();
}

void CField::PostUpdate() {
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (ModelInstance* m = GetModel(i)) m->EndFrame();
  }
  UpdateWorldMatrix();
  UpdateFade(GetScaledFrameTime());
}

void CField::FixWorldMatrix() {
  MakeWorldMatrix(&world_, &scale_, &rotation_, &position_);
  // With this flag cleared, the UpdateWorldMatrix call in PostUpdate leaves the matrix made here
  // alone.
  ClearFlag(kCastWorldFromTransform);
}

void CField::DrawModel(const Matrix44& view, const Matrix44& projection, bool translucent) {
  ModelInstance* m = GetModel(0);
  if (m == nullptr) return;
  if (TestFlag(kCastFadingDown) || TestFlag(kCastFadingUp)) SetModelColour(&colour_);
  m->SetCamera(camera_);
  if (translucent) {
    Matrix44 identity;
    SetIdentityMatrix(&identity);
    SetZWrite(false);
    m->DrawAllMeshes(view, projection, identity, GetMeshGroupMap(0), GetGroupVisibility(0), 0, true);
    SetZWrite(true);
  } else {
    const int kept = GetShaderKind();
    SetShaderKind(kFieldShaderKind);
    m->Draw(view, projection, world_, GetMeshGroupMap(0), GetGroupVisibility(0), 0, true);
    SetShaderKind(kept);
  }
  // The model colour is shared by the draws, so a fade colour left in place would tint the next
  // model.
  SetModelColour(&kFieldWhite);
}

void CField::DrawBackground(const Matrix44& view, const Matrix44& projection) {
  if (draw_group_ == kFieldBackground) DrawModel(view, projection, false);
}

void CField::Draw(const Matrix44& view, const Matrix44& projection) {
  if (draw_group_ == kFieldNormal) DrawModel(view, projection, false);
}

void CField::DrawPassA(const Matrix44& view, const Matrix44& projection) {
  if (draw_group_ == kFieldTranslucent) DrawModel(view, projection, true);
}

void CField::SetTouchChunkIndex(int kind, int index) {
  if (kind >= 0 && kind < 3) touch_chunks_[kind] = index;
}

int CField::GetTouchChunkIndex(int kind) const { return kind >= 0 && kind < 3 ? touch_chunks_[kind] : -1; }
