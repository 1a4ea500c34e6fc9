// Drawing a playable character: the head and hair at the head matrix under
// the character's own rim-light direction, the weapon and accessory parts
// at their attachment matrices, the costume with the meshes and textures of
// its break stage, the outline pass, the hit-point bar model and the blob
// shadow; and the matrices the draws and the attacks read (head, parts,
// bone world matrices), kept up to date on the update thread.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chara/camera_services.h"
#include "chara/facial_controller.h"
#include "chara/playable/playable_character.h"
#include "chara/stage_services.h"
#include "graphics/camera.h"
#include "graphics/draw/primitive.h"
#include "graphics/model/rmd.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/texture/texture.h"

namespace {

constexpr int kHairEntry = 0;
constexpr int kHeadEntry = 1;
constexpr int kBarEntry = 11;
// Part slots 5 to 8 map to mPartMatrixA[0] to [3]: LateUpdateEnd subtracts 5 from a weapon
// record's slot, so slot 6 writes matrix 1, and skips results outside 0 to 3.
constexpr int kFirstWeaponSlot = 5;
constexpr int kWeaponMatrices = 4;
// Cast flag 8: the cast casts no ground shadow.
constexpr int kCastNoShadow = 8;
// Ability 12 puts the shadow under the hips; ability 13 hides it.
constexpr int kAbilityShadowAtHips = 12;
constexpr int kAbilityNoShadow = 13;
// 30 degrees in radians, the yaw UpdateRimDirection adds to the head's backward direction.
constexpr float kRimYaw = 0.5235988f;
constexpr float kBarLift = 45.0f;
// The distance at which the bar is drawn at its own size. DrawHpBar scales by distance / 500, so
// at 1000 units the model is twice as large and looks about the same size on screen.
constexpr float kBarUnitDistance = 500.0f;
constexpr float kShadowHalfSize = 1.5f;

bool HasModel(const ModelInstance* m) { return m != nullptr && m->HasModel(); }

// Gives null for an instance without a model. The callers here also take null as "no such bone"
// and fall back to the world or identity matrix, so the result has to be tested before use.
const Matrix44* BoneMatrixOf(const ModelInstance* m, const char* name) {
  return HasModel(m) ? m->GetBoneMatrix(m->FindBone(name)) : nullptr;
}

// The rows 0..2 of m with a zero translation.
Matrix44 WithoutTranslation(const Matrix44& m) {
  Matrix44 out = m;
  // Row 3 holds the translation, since matrices here multiply row vectors. Its w stays 1, so the
  // result is still a regular transform that DrawHpBar can invert.
  out.r[3] = Float4{0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}

Float4 TranslationOf(const Matrix44& m) { return Float4{m.r[3].x, m.r[3].y, m.r[3].z, 1.0f}; }

// Every pass over the models with the outline switch: the colour-effect
// values around head and hair, the parts, the accessories and the costume.
// DrawModels adds the outline pass between the costume and the reset.
template <class AfterCostume>
void DrawModelSet(CPlayableCharacter& c, const Matrix44& view, const Matrix44& projection, bool outline,
                  AfterCostume after_costume) {
  Matrix44 world;
  c.GetWorldMatrix(&world);
  // One byte does two jobs: it goes down to the model draws as their flag, and culling is on only
  // while it is zero.
  const uint8_t flag = c.bIgnoreSlowMotion;
  const bool cull = flag == 0;
  // The result says whether there are values to take back, so the reset at the end runs only if
  // this call reported some. The outline pass started from after_costume goes through this
  // function again and applies and resets them for itself.
  const bool effect = c.ApplyFadeShaderValues();
  // The head uses mHead as LateUpdateEnd last left it, while the costume uses the world matrix
  // fetched just above. If the character moves between the update and the draw, the two come
  // apart.
  c.DrawHeadAndHair(view, projection, c.mHead, flag, cull, outline);
  if (c.bDrawParts != 0) c.DrawParts(view, projection, flag, cull, outline);
  c.DrawExtraParts(view, projection, flag, cull, outline);
  c.DrawCostume(view, projection, world, flag, cull, outline);
  after_costume();
  if (effect) c.ResetFadeShaderValue();
}

bool DrawInstance(ModelInstance* m, const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                  const int8_t* map, const uint8_t* visibility, uint8_t flag, bool cull, bool outline) {
  return outline ? m->DrawSecondPass(view, projection, world, map, visibility, flag, cull)
                 : m->Draw(view, projection, world, map, visibility, flag, cull);
}

// Stays null until SetShadowTextureSource is called. LoadResources asks for the texture once and
// keeps the pointer, so a source set after a character has loaded gives that character no shadow
// until it loads again.
CTexture* (*g_shadow_source)() = nullptr;

}  // namespace

void SetShadowTextureSource(CTexture* (*source)()) { g_shadow_source = source; }

CTexture* GetCharaShadowTexture() { return g_shadow_source != nullptr ? g_shadow_source() : nullptr; }

// ------------------------------------------------------------ entry points

void CPlayableCharacter::Draw(const Matrix44& view, const Matrix44& projection) {  // 12
  // IsDrawnInSecondPass splits the characters between this method and DrawPassB. The two test it
  // the opposite way round, so a character's models are drawn by one of them and not by both.
  if (bVisible == 0 || !TestFlag(kCastActive) || IsDrawnInSecondPass()) return;
  // The secondary-motion pose is written into the models before they draw.
  ApplyPhysicsPose();
  DrawModels(view, projection);
  // The bar is left out for a defeated character, before it has appeared, and while
  // bIgnoreSlowMotion is set. It comes after the models because it draws with depth writes off.
  if (bAppeared != 0 && !IsDefeated() && bDrawHpBar != 0 && bIgnoreSlowMotion == 0)
    DrawHpBar(view, projection);
  physics.DebugDraw(view, projection);
}

// The counterpart of Draw for characters held back from it. It writes the physics pose first for
// the same reason, but draws neither the hit-point bar nor the physics debug view.
void CPlayableCharacter::DrawPassB(const Matrix44& view, const Matrix44& projection) {  // 14
  if (bVisible == 0 || !TestFlag(kCastActive) || !IsDrawnInSecondPass()) return;
  ApplyPhysicsPose();
  DrawModels(view, projection);
}

void CPlayableCharacter::DrawPassC(const Matrix44& view, const Matrix44& projection) {  // 15
  if (bVisible == 0 || !TestFlag(kCastActive) || pCamera == nullptr) return;
  CCharacter::DrawPassC(view, projection);
}

void CPlayableCharacter::DrawModels(const Matrix44& view, const Matrix44& projection) {  // 46
  // The lambda runs after the costume and before the colour-effect reset. DrawSecondPass passes an
  // empty one, which is what ends the nesting after one level.
  DrawModelSet(*this, view, projection, false, [&] {
    if (TestFlag(kCastSecondPass)) DrawSecondPass(view, projection);
  });
}

void CPlayableCharacter::DrawSecondPass(const Matrix44& view, const Matrix44& projection) {  // 16
  // The outline pass itself never asks for another one.
  if (bVisible == 0 || !TestFlag(kCastActive)) return;
  DrawModelSet(*this, view, projection, true, [] {});
}

// ------------------------------------------------------------- the models

void CPlayableCharacter::DrawHeadAndHair(const Matrix44& view, const Matrix44& projection,
                                         const Matrix44& world, uint8_t flag, bool cull,
                                         bool outline) {  // own 9
  // Only the head is drawn between BeginDraw and EndDraw. The hair follows once the saved light is
  // back, so moving it before EndDraw would light it from the rim direction too.
  BeginDraw();
  DrawPart(kHeadEntry, view, projection, world, flag, cull, outline);
  EndDraw();
  DrawPart(kHairEntry, view, projection, world, flag, cull, outline);
}

// Saves character light 0 and sets it again with only the direction replaced by vRimDirection.
// Each call needs a matching EndDraw before the next BeginDraw, because there is one save buffer
// per character and a second call would overwrite it with the already changed light.
void CPlayableCharacter::BeginDraw() {  // own 5
  // Value-initialised for the case where no light 0 is set. EndDraw then sets this default block
  // instead of finding leftover bytes in the buffer.
  CharLight block{};
  if (const CharLight* current = FindCharLight(0)) block = *current;
  // The light is kept as raw bytes, so the buffer must match its size exactly; a change to
  // CharLight stops the build here.
  static_assert(sizeof block == sizeof savedRimBlock);
  std::memcpy(savedRimBlock, &block, sizeof savedRimBlock);
  block.direction = vRimDirection;
  SetCharLight(&block, 0);
  ModelInstance* head = GetModel(kHeadEntry);
  // The facial state is written into the head model just before the head is drawn.
  if (FacialController* facial = GetFacialController(); facial != nullptr && HasModel(head)) {
    facial->ApplyToModel(head);
  }
}

void CPlayableCharacter::EndDraw() {  // own 6
  CharLight block;
  std::memcpy(&block, savedRimBlock, sizeof block);
  SetCharLight(&block, 0);
}

// Draws an entry with its own mesh groups and visibility. An entry without a model draws nothing
// and returns false, so callers can pass entries that were never loaded.
bool CPlayableCharacter::DrawPart(int entry, const Matrix44& view, const Matrix44& projection,
                                  const Matrix44& world, uint8_t flag, bool cull, bool outline) {  // own 7
  ModelInstance* m = GetModel(entry);
  if (!HasModel(m)) return false;
  return DrawInstance(m, view, projection, world, GetMeshGroupMap(entry), GetGroupVisibility(entry), flag,
                      cull, outline);
}

void CPlayableCharacter::DrawParts(const Matrix44& view, const Matrix44& projection, uint8_t flag, bool cull,
                                   bool outline) {  // own 10
  for (int i = 0; i < GetPartCount(); ++i) {
    const int entry = GetPartId(i);
    // A negative id marks a place with no part in it. It is tested before the matrix is fetched or
    // the entry used as a model index.
    if (entry < 0 || !IsPartShown(i)) continue;
    const Matrix44* m = GetPartMatrix(i);
    if (m != nullptr) DrawPart(entry, view, projection, *m, flag, cull, outline);
  }
}

void CPlayableCharacter::DrawExtraParts(const Matrix44& view, const Matrix44& projection, uint8_t flag,
                                        bool cull, bool outline) {  // own 11
  for (int k = 0; k < GetExtraPartCapacity(); ++k) {
    const int entry = GetExtraPartId(k);
    if (entry < 0 || !IsExtraPartShown(k)) continue;
    const Matrix44* m = GetExtraPartMatrix(k);
    if (m != nullptr) DrawPart(entry, view, projection, *m, flag, cull, outline);
  }
}

void CPlayableCharacter::DrawCostume(const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                                     uint8_t flag, bool cull, bool outline) {  // own 8
  int32_t parts[2] = {-1, -1};
  const int count = GetBodyModelParts(parts);
  const int stages = BreakStageCount();
  // The stage entry lies inside the copied table whatever iBreakStage holds.
  const int stage = std::clamp(iBreakStage, 0, std::max(stages - 1, 0));
  // The entry for stage s starts kBreakStageEntryBytes * s past the table's head. With no stages
  // it is null, and the loop below draws the body with its own groups.
  const uint8_t* entry = stages > 0 ? pBreakTable + kBreakHeadBytes + kBreakStageEntryBytes * stage : nullptr;
  for (int p = 0; p < count; ++p) {
    ModelInstance* m = GetModel(parts[p]);
    if (!HasModel(m)) continue;
    const int meshes = m->GetModel()->GetMeshCount();
    // A model of more meshes than the map holds would read past it: such a
    // body draws with its own groups, as without a table.
    if (entry == nullptr || meshes > kBreakMeshLimit) {
      DrawPart(parts[p], view, projection, world, flag, cull, outline);
      continue;
    }
    // The map gives each mesh a group: 0 is hidden, 1 is shown. Meshes start hidden and the stage
    // lists the ones to show: an entry beginning 2, 3, 5 puts meshes 3 and 5 in group 1 and hides
    // the rest.
    int8_t map[kBreakMeshLimit] = {};
    // The count and the mesh numbers are bounded again here, although BreakTableError checked them
    // at load, because they index a fixed array on the stack.
    const int listed = std::min<int>(entry[0], kBreakListMax);
    for (int i = 0; i < listed; ++i) {
      if (entry[1 + i] < kBreakMeshLimit) map[entry[1 + i]] = 1;
    }
    static constexpr uint8_t kShownGroup[2] = {0, 1};
    // Set on each draw, since iBreakStage may have changed since the last one. The mesh map and
    // the textures come from the same clamped stage and so change together.
    m->SetTextures(&breakTextures[stage]);
    DrawInstance(m, view, projection, world, map, kShownGroup, flag, cull, outline);
  }
}

// ------------------------------------------------------------ the matrices

void CPlayableCharacter::LateUpdateEnd() {  // 11 UpdatePartMatrices
  const Matrix44 world = world_;
  const int body = GetBodyModelIndex();
  const ModelInstance* b = body >= 0 ? GetModel(body) : nullptr;
  if (!HasModel(b)) {
    // Without the body's bones the part matrices keep their last values.
    mHead = world;
    UpdateRimDirection();
    return;
  }
  if (const Matrix44* head = BoneMatrixOf(b, "head")) {
    // Bone first, then world: a bone matrix is relative to the model, and the first factor is the
    // one applied first.
    MultiplyMatrices(&mHead, head, &world);
  } else {
    mHead = world;
  }
  for (int k = 0; k < GetExtraPartCapacity(); ++k) {
    const AccessoryPartRecord* record = GetExtraPartRecord(k);
    if (record == nullptr || GetExtraPartId(k) < 0) continue;
    Matrix44* out = GetExtraPartMatrix(k);
    if (out == nullptr) continue;
    // If the bone is not found and its matrix is null, ComputePartMatrix hangs the part on the
    // character's world matrix instead.
    ComputePartMatrix(record, out, world, b->GetBoneMatrix(b->FindBoneByHash(record->uBoneKey)));
  }
  // The record count comes from loaded data, so it is held to the table's size before it is used
  // as a loop bound.
  const int weapons = std::clamp(partTable.iRecordCount, 0, kPartRecordsPerTable);
  for (int i = 0; i < weapons; ++i) {
    const PartRecord& record = partTable.records[i];
    const int index = record.iPartSlot - kFirstWeaponSlot;
    // A slot outside the four weapon matrices has no matrix to write.
    if (record.iPartSlot < 0 || index < 0 || index >= kWeaponMatrices) continue;
    ComputePartMatrix(&record, &mPartMatrixA[index], world,
                      b->GetBoneMatrix(b->FindBoneByHash(record.uBoneKey)));
  }
  UpdateRimDirection();
}

void CPlayableCharacter::ComputePartMatrix(const PartRecord* record, Matrix44* out, const Matrix44& world,
                                           const Matrix44* bone_matrix) {  // own 26
  if (record == nullptr || out == nullptr) return;
  Matrix44 base = world;
  if (bone_matrix != nullptr) MultiplyMatrices(&base, bone_matrix, &world);
  const Float4 angles{record->fRotation[0], record->fRotation[1], record->fRotation[2], 0.0f};
  const Float4 scale{record->fScale[0], record->fScale[1], record->fScale[2], 1.0f};
  const Float4 offset{record->fOffset[0], record->fOffset[1], record->fOffset[2], 0.0f};
  Matrix44 rotation, scaling, translation, rotated, local;
  MakeRotationMatrix(&rotation, &angles);
  MakeScalingMatrix(&scaling, &scale);
  MakeTranslationMatrix(&translation, &offset);
  // The factors apply in the order written: rotation, scaling, offset, then bone and world. The
  // offset comes after the scaling and is not enlarged by it: scale 2 with offset 10 still moves
  // the part 10 units in the bone's space.
  MultiplyMatrices(&rotated, &rotation, &scaling);
  MultiplyMatrices(&local, &rotated, &translation);
  MultiplyMatrices(out, &local, &base);
}

void CPlayableCharacter::UpdateRimDirection() {  // own 27
  const ModelInstance* body = GetModel(2);
  // Without a body model the last direction is kept, so the head goes on being lit as before.
  if (!HasModel(body)) return;
  Matrix44 head;
  SetIdentityMatrix(&head);
  if (const Matrix44* bone = BoneMatrixOf(body, "head")) head = *bone;
  Matrix44 m;
  MultiplyMatrices(&m, &head, &world_);
  // The translation is dropped so that transforming the vector only turns it. With it left in, the
  // character's position would be added to the direction.
  m = WithoutTranslation(m);
  const Float4 back{0.0f, 0.0f, -1.0f, 0.0f};
  Float4 d, turned;
  TransformPoint(&m, &d, &back);
  RotateYaw(&turned, &d, kRimYaw);
  // Takes out any scale that came in from the bone or world matrix. It has to come before w is
  // set, which is not part of the direction's length.
  NormalizeVector3(&d, &turned);
  d.w = 0.5f;
  vRimDirection = d;
}

void CPlayableCharacter::GetBoneWorldMatrix(Matrix44* out, int entry, int bone) {  // 40
  if (out == nullptr) return;
  const int body_index = GetBodyModelIndex();
  const ModelInstance* body = body_index >= 0 ? GetModel(body_index) : nullptr;
  const ModelInstance* m = GetModel(entry);
  if (!HasModel(body) || !HasModel(m)) return;
  const Matrix44 world = world_;
  // Identity is the answer when none of the branches below finds the bone, so once both models
  // exist the caller gets a defined matrix. If either model is missing, out is left untouched.
  SetIdentityMatrix(out);
  if (bone < 0) *out = world;
  if (entry == kHairEntry || entry == kHeadEntry) {
    const Matrix44* head = BoneMatrixOf(body, "head");
    const Matrix44* own = m->GetBoneMatrix(bone);
    // Head and hair have skeletons of their own that ride on the body's head bone, so the chain is
    // own bone, body head, world.
    if (head != nullptr && own != nullptr) {
      Matrix44 h;
      MultiplyMatrices(&h, head, &world);
      MultiplyMatrices(out, own, &h);
    }
  } else if (entry >= 2 && entry <= 4) {
    // The bone index names a bone of the body model whichever body entry.
    if (const Matrix44* own = body->GetBoneMatrix(bone)) MultiplyMatrices(out, own, &world);
  } else if (const Matrix44* own = m->GetBoneMatrix(bone)) {
    MultiplyMatrices(out, own, &mPartMatrixA[0]);
  }
}

// The matrix is relative to the model, not to the world; GetBoneWorldMatrix is the one that
// applies the character's placement.
Matrix44* CPlayableCharacter::GetBoneMatrixByName(int entry, const char* name) {  // own 23
  const ModelInstance* m = GetModel(entry);
  if (!HasModel(m) || name == nullptr) return nullptr;
  return m->GetBoneMatrix(FindBone(entry, name));
}

// --------------------------------------------------------- bar and shadow

void CPlayableCharacter::UpdateGaugeBar() {  // own 13
  ModelInstance* bar = GetModel(kBarEntry);
  if (!HasModel(bar)) return;
  bar->UpdateMotion(1.0f);
  // A maximum of zero gives an empty bar instead of a division by zero. 30 of 120 points gives
  // 0.25, and j_bar is then scaled to a quarter along x.
  const float r = fMaxHp > 0.0f ? std::clamp(fHp / fMaxHp, 0.0f, 1.0f) : 0.0f;
  const Float4 scale{r, 1.0f, 1.0f, 1.0f};
  Matrix44 m;
  MakeScalingMatrix(&m, &scale);
  bar->SetLocalMatrix(bar->FindBone("j_bar"), m);
  // Last, so that the bone matrices are built with the scaled j_bar.
  bar->UpdateSkeleton(nullptr);
}

void CPlayableCharacter::DrawHpBar(const Matrix44& view, const Matrix44& projection) {  // 47
  ModelInstance* bar = GetModel(kBarEntry);
  if (!HasModel(bar)) return;
  CCamera* camera = GetCharaCameraServices().current_camera(pCamera, nullptr, nullptr);
  if (camera == nullptr) return;
  Float4 eye{};
  Matrix44 camera_view;
  camera->GetEye(&eye);
  camera->GetView(&camera_view);
  const int body_index = GetBodyModelIndex();
  const ModelInstance* body = body_index >= 0 ? GetModel(body_index) : nullptr;
  if (!HasModel(body)) return;
  Matrix44 head = world_;
  if (const Matrix44* bone = BoneMatrixOf(body, "head")) MultiplyMatrices(&head, bone, &world_);
  Float4 point = TranslationOf(head);
  // The lift follows the character's height scale: at 1.2 the bar sits 54 units above the head
  // bone.
  point.y += scale_.y * kBarLift;
  const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
  const float s = std::sqrt(dx * dx + dy * dy + dz * dz) / kBarUnitDistance;

  // Facing the camera: the view's rotation undone.
  Matrix44 facing;
  const Matrix44 rotation = WithoutTranslation(camera_view);
  // A view rotation that cannot be inverted leaves the bar unturned instead of using an undefined
  // matrix.
  if (InvertMatrix(&facing, &rotation) == nullptr) SetIdentityMatrix(&facing);
  Matrix44 scaling, m;
  SetUniformScalingMatrix(&scaling, s);
  MultiplyMatrices(&m, &scaling, &facing);
  // The position is written after scaling and facing are combined, so neither of them moves the
  // anchor above the head.
  m.r[3] = point;

  SetZWrite(false);
  bar->Draw(view, projection, m, nullptr, nullptr, 0, true);
  SetZWrite(true);
}

void CPlayableCharacter::DrawPassA(const Matrix44& view, const Matrix44& projection) {  // 13 DrawGroundShadow
  if (bVisible == 0 || !TestFlag(kCastActive) || HasAbility(kAbilityNoShadow) || bDrawShadow == 0 ||
      TestFlag(kCastNoShadow) || pFieldCtrl == nullptr || pShadowTexture == nullptr) {
    return;
  }
  // The half width of the quad: a shadow size of 20 gives 30, so the quad spans 60 units before
  // the world matrix's own scale.
  const float size = GetShadowSize() * kShadowHalfSize;
  float quad[4][9] = {};
  const float corners[4][4] = {{-1, -1, 0, 0}, {-1, 1, 0, 1}, {1, -1, 1, 0}, {1, 1, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    float* v = quad[i];
    v[0] = corners[i][0] * size;
    // Raises the quad a little above the ground point so that it does not lie in the same plane as
    // the ground and flicker against it.
    v[1] = kShadowHalfSize;
    v[2] = corners[i][1] * size;
    v[3] = corners[i][2];
    v[4] = corners[i][3];
    v[5] = v[6] = v[7] = v[8] = 1.0f;
  }

  const Matrix44 world = world_;
  Float4 q = TranslationOf(world);
  if (HasAbility(kAbilityShadowAtHips)) {
    const int hips = FindBodyBoneByName("hips");
    if (hips >= 0) {
      Matrix44 m;
      GetBodyBoneMatrix(&m, hips);
      // Only x and z follow the hips. The height stays that of the character's origin, which is
      // where the ground search starts.
      q.x = m.r[3].x;
      q.z = m.r[3].z;
    }
  }
  Float4 point = q;
  // With bIgnoreSlowMotion set there is no ground search, and the shadow lies at the height of the
  // point itself.
  if (bIgnoreSlowMotion == 0) {
    // Where the field has no ground under the point there is nothing to
    // lay the shadow on.
    if (GetCharaStageServices().find_ground_point(pFieldCtrl, q, &point, true) == 0) return;
  }
  Matrix44 m = world;
  // Keeps the character's rotation and scale and replaces only the position.
  m.r[3] = Float4{point.x, point.y, point.z, 1.0f};

  SetShaderKind(0);
  SetZWrite(false);
  SetCullMode(1);
  SetPrimitiveViewMatrix(&view);
  SetPrimitiveProjMatrix(&projection);
  SetPrimitiveWorldMatrix(&m);
  SetPrimitiveVertexType(kPrimitiveTextured);
  SetPrimitiveMode(kPrimitiveStrip);
  SetAlphaTestEnable(false);
  SetStageTexture(pShadowTexture->GetTexture(0), 0);
  DrawPrimitives(quad, 4);
  // Depth writing is the one state put back here. A draw that follows must set its own cull mode,
  // alpha test and shader kind.
  SetZWrite(true);
}
