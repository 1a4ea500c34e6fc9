/*
 * Turns up to two character builds into one figure that can be loaded, stepped and drawn, either
 * alone or with a partner character over it. SetBuild keeps a build and a file request for each
 * form, and BindFiles then picks the form and sets bPaired and bUseSecondBuild. Build, Present,
 * the step and the draw branch on those flags, so they need BindFiles first. The bound files have
 * to be loaded before Build, which looks its packages up in the resource store.
 */
#include "chara/viewer/viewer_playable.h"

#include "cast/model_instance.h"
#include "game/session_state.h"

namespace {

// Flag 8 of the cast word: with it a playable character draws no ground
// shadow.
constexpr int kCastNoShadow = 8;
// The partner's weapon entry, drawn at its first part matrix.
constexpr int kPartnerWeaponEntry = 5;
constexpr int32_t kViewerLevel = 1;
// The viewer's figure is never hidden near the camera.
constexpr float kNoCameraNearFade = -1.0f;

// The index alone does not pair: BindFiles also wants the second form, so index 8 in its normal
// form still shows one character.
bool IsPairedCharacter(int index) { return index == 8 || index == 9; }

// Points into the store's own slot, so the result is good only while that slot keeps its package.
// Null when there is no store or no slot matches the request.
CCatAsset* PackageOf(const CharaResourceRequest& request) {
  CharaResourceStore* store = GetCharaResourceStore();
  if (store == nullptr) return nullptr;
  CharaResourceSlot* slot = store->FindSlot(request);
  return slot != nullptr ? &slot->cat : nullptr;
}

void BindRequest(const CharaResourceRequest& request) {
  if (CharaResourceStore* store = GetCharaResourceStore()) store->BindFiles(request);
}

// The settings every loaded figure of the view gets.
void ApplyViewerSettings(CPlayableCharacter& c) {
  // The chains keep the figure's world translation and rotation.
  c.physics.bUseWorldTranslation = 1;
  c.physics.bUseWorldRotation = 1;
  c.SetCameraNearA(kNoCameraNearFade);
  c.ClearFlag(kCastNoShadow);
}

}  // namespace

CViewerPlayable2::CViewerPlayable2()
    : normalRequest{},
      secondRequest{},
      normalBuild{},
      secondBuild{},
      pShown(nullptr),
      iCharaIndex(0),
      bSecondForm(0),
      bPaired(0),
      bUseSecondBuild(0) {}

CViewerPlayable2::~CViewerPlayable2() = default;  // the partner goes first, as a member

// ------------------------------------------------------------ overrides

void CViewerPlayable2::Reset() {  // 1
  // Of the three form flags only this one is cleared; bPaired and bUseSecondBuild keep their
  // values until BindFiles sets all three again.
  bSecondForm = 0;
  CPlayableCharacter::Reset();
  SetKind(0);
  partner.Reset();
  partner.SetKind(0);
}

void CViewerPlayable2::Release() {  // 2
  CPlayableCharacter::Release();
  // Not tied to bPaired: BindFiles may already have cleared the flag for the next form while the
  // partner still holds what the last one loaded.
  partner.Release();
}

void CViewerPlayable2::Update(float dt) {  // 3
  if (bPaired != 0) {
    partner.UpdateSkeleton();
    partner.OnSkeletonUpdated();
  }
  CPlayableCharacter::Update(dt);
  UpdateMotion(dt);
  // Comes after UpdateMotion so that the skeleton is built from the motion just advanced. The
  // qualified name calls CCharacter's version directly, past any override.
  CCharacter::UpdateSkeleton();
}

void CViewerPlayable2::UpdateMotion(float dt) {  // 4
  CCharacter::UpdateMotion(dt);
  // Read after the motions have advanced, so the field holds this step's frame and not the one
  // before.
  fMotionFrame = GetCurrentMotionFrame();
}

void CViewerPlayable2::PostUpdate() {  // 8
  if (bPaired != 0) partner.PostUpdate();
  CPlayableCharacter::PostUpdate();
}

void CViewerPlayable2::StartAction(int action, int step, CameraManager* camera, int attack_kind,
                                   bool keep_frame) {  // 136
  if (bPaired != 0) partner.StartAction(action, step, camera, attack_kind, keep_frame);
  CCharacter::StartAction(action, step, camera, attack_kind, keep_frame);
}

void CViewerPlayable2::DrawModels(const Matrix44& view, const Matrix44& projection) {  // 46
  ModelPass(view, projection, false);
  // The second run repeats the whole pass, so head and hair are drawn again in their plain form
  // while the other models take the outline flag.
  if (TestFlag(kCastSecondPass)) ModelPass(view, projection, true);
}

// -------------------------------------------------------------- drawing

void CViewerPlayable2::ModelPass(const Matrix44& view, const Matrix44& projection, bool outline) {
  Matrix44 world;
  GetWorldMatrix(&world);
  const bool faded = ApplyFadeShaderValues();
  // Head and hair never take the outline.
  DrawHeadAndHair(view, projection, mHead, 1, false, false);
  if (bPaired == 0 && bDrawParts != 0) DrawParts(view, projection, 1, false, outline);
  DrawExtraParts(view, projection, 1, false, outline);
  DrawCostume(view, projection, world, 1, false, outline);
  // The viewer's fade value is taken back before the partner draws, because PartnerPass applies
  // and resets the partner's own.
  if (faded) ResetFadeShaderValue();
  if (bPaired != 0) {
    // The pose is copied at draw time, in each pass, right before the partner's draws use it.
    partner.CopyPoseFrom(*this);
    PartnerPass(view, projection, outline);
  }
}

void CViewerPlayable2::PartnerPass(const Matrix44& view, const Matrix44& projection, bool outline) {
  Matrix44 world;
  // This is the viewer's world matrix, not the partner's: the partner's costume is placed where
  // the viewer stands, while its weapon goes by the partner's own part matrix.
  GetWorldMatrix(&world);
  const bool faded = partner.ApplyFadeShaderValues();
  partner.BindPartTable();
  partner.DrawPart(kPartnerWeaponEntry, view, projection, partner.mPartMatrixA[0], 1, false, outline);
  partner.DrawCostume(view, projection, world, 1, false, outline);
  if (faded) partner.ResetFadeShaderValue();
}

// ------------------------------------------------------ the viewer's calls

void CViewerPlayable2::SetBuild(int index, const CharacterBuild& build, bool second) {
  // One index serves both forms, so the two calls for a character must pass the same one;
  // BindFiles decides on pairing by the last index given.
  iCharaIndex = index;
  CharaResourceRequest& request = second ? secondRequest : normalRequest;
  if (second) {
    secondBuild = build;
    request.charaId = GetCharacterIdName(kSecondFormOffset + index);
  } else {
    normalBuild = build;
    request.charaId = GetCharacterIdName(index);
  }
  request.kind = 1;
  MakeCharaResourceRequest(build, &request);
}

void CViewerPlayable2::BindFiles(bool second_form) {
  bSecondForm = second_form ? 1 : 0;
  bPaired = 0;
  bUseSecondBuild = 0;
  // Index 8 with the second form binds both requests and leaves bUseSecondBuild 0. Index 3 with
  // the second form binds the second request alone and sets bUseSecondBuild. The normal form of
  // either binds the normal request alone.
  if (second_form && IsPairedCharacter(iCharaIndex)) bPaired = 1;
  if (bPaired != 0) {
    BindRequest(normalRequest);
    BindRequest(secondRequest);
  } else if (second_form) {
    bUseSecondBuild = 1;
    BindRequest(secondRequest);
  } else {
    BindRequest(normalRequest);
  }
  SetFacialController(&facial);
  pShown = this;
}

bool CViewerPlayable2::Build(uint8_t* buffer, int32_t size) {
  CharacterLoadOptions options{};
  // False for a pair as well: the viewer character then loads the normal build, and the partner
  // takes the second build further down.
  const bool second = bUseSecondBuild != 0;
  const CharaResourceRequest& request = second ? secondRequest : normalRequest;
  const CharacterBuild& build = second ? secondBuild : normalBuild;
  CCatAsset* package = PackageOf(request);

  SetEquipment(build);
  pCatAsset = package;
  LoadCharacterModelParts();
  if (bPaired != 0) {
    partner.SetEquipment(secondBuild);
    partner.pCatAsset = PackageOf(secondRequest);
    partner.LoadCharacterModelParts();
  }

  // Both loads share the one buffer: the viewer's load may take all of it,
  // the partner's only what the viewer's left.
  CharacterWorkBuffer work;
  work.data = buffer;
  work.size = buffer != nullptr ? size : 0;
  bool ok = LoadResources(request.charaId, kViewerLevel, &options, &work, package);
  ApplyViewerSettings(*this);

  const CostumeRow& row = FindCostumeRow(static_cast<uint32_t>(build.iCostume));
  // A costume with durability 0 starts at its last break stage: with 4 stages, index 3.
  if (pBreakTable != nullptr && row.iDurability == 0) iBreakStage = BreakStageCount() - 1;

  if (bPaired == 0) {
    bDrawParts = 1;
    PoseModelsFrom(nullptr);
  } else if (ok) {
    CharacterWorkBuffer rest;
    // The partner's part starts where the viewer's load ended: of 1000 bytes with 600 used, it
    // gets the 400 bytes from offset 600. Reached only when the first load succeeded, and a null
    // buffer stays null with size 0.
    rest.data = buffer != nullptr ? buffer + work.used : nullptr;
    rest.size = buffer != nullptr ? work.size - work.used : 0;
    ok = partner.LoadResources(secondRequest.charaId, kViewerLevel, &options, &rest, package);
    ApplyViewerSettings(partner);
    partner.PoseModelsFrom(this);
    partner.bDrawParts = 1;
    bDrawParts = 1;
  }
  if (!ok) {
    // A figure that does not fit is shown as none rather than half built.
    Release();
    return false;
  }
  return true;
}

void CViewerPlayable2::Present(CCamera* camera) {
  // Nothing to present until BindFiles has run once and set pShown.
  if (pShown == nullptr) return;
  pShown->SetupAndResetGauges();
  pShown->SetModelsCamera(camera);
  pShown->Appear();
  if (bPaired != 0) {
    partner.SetupAndResetGauges();
    partner.SetModelsCamera(camera);
    partner.Appear();
  }
}
